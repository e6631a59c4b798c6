// The game's own entry drawing on GL (SDL's offscreen driver), read back: the boot splash
// centred on black, and blue's first turn on the coast skirmish with a blue unit over the land
// at the pixel its position projects to, and a hex of a selected unit's move reach tinted by its
// marker.
#include "HeadlessProgram.h"
#include "MainPixels.h"

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "render/RenderTarget.h"
#include "scene/Camera.h"
#include "scene/SceneNode.h"
#include "units/UnitBase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#ifdef ZYFOR_PROGRAM_DIR

namespace {

class GameGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One GL device kept to the end of the process: the driver stays loaded, so what it
        // allocates for itself is still attributable (and suppressed) when leaks are checked.
        static GpuDevice* keeper = [] {
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            return CreateHiddenGlGpuDevice(16, 16);
        }();
        if (!keeper)
            GTEST_SKIP() << "no GL 4.5 context";
        program = std::make_unique<headless::Program>(std::string(), &headless::GlDevice);
        if (!program->Start())
            GTEST_SKIP() << "no GL 4.5 context";
    }
    void TearDown() override { program.reset(); }

    std::unique_ptr<headless::Program> program;
};

TEST_F(GameGlTest, SplashIsCentredOnBlack)
{
    // The start draws the splash and shows it before the global assets load; nothing has drawn
    // over it yet.
    const MainPixels p = ReadMainPixels(*program->game);
    ASSERT_GT(p.width, 256);
    ASSERT_GT(p.height, 256);
    const int ox = p.width / 2 - 128, oy = p.height / 2 - 128;
    const struct
    {
        int x, y;
        uint32_t rgb;
        const char* what;
    } probes[] = {
        {ox + 232, oy + 128, 0xD8B040u, "ring, right"},
        {ox + 23, oy + 128, 0xD8B040u, "ring, left"},
        {ox + 135, oy + 80, 0xC03030u, "pennant"},
        {ox + 124, oy + 140, 0xE0E0E0u, "pole"},
        {ox + 60, oy + 128, 0x000000u, "inside the ring"},
        {ox - 20, oy + 128, 0x000000u, "left of the splash"},
        {ox + 128, oy + 280, 0x000000u, "below the splash"},
        {5, 5, 0x000000u, "corner"},
        {p.width - 5, p.height - 5, 0x000000u, "far corner"},
    };
    for (const auto& probe : probes)
        ExpectRgbNear(p.At(probe.x, probe.y), probe.rgb, 4, probe.what);
}

TEST_F(GameGlTest, CoastFirstTurnShowsABlueUnitOverTheLand)
{
    ASSERT_TRUE(program->StartSkirmish("Coast"));
    Team* blue = program->Current();
    ASSERT_NE(blue, nullptr);
    // The camera glides from the map's origin to blue's view hex.
    ASSERT_TRUE(program->SettleTurn());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(program->Pass());
    const MainPixels shown = ReadMainPixels(*program->game);
    // The first blue unit in view, well inside the frame, at the pixel its position projects to.
    SkyCamera* camera = program->game->GetCamera();
    UnitBase* unit = nullptr;
    int x = 0, y = 0;
    for (int i = 0; i < TEAM_UNIT_SLOTS && !unit; ++i)
        if (auto* u = static_cast<UnitBase*>(blue->GetUnit(i)))
            if (camera->WorldToScreen(u->Fields().position, x, y) && x >= 16 && y >= 16 &&
                x < shown.width - 16 && y < shown.height - 16)
                unit = u;
    ASSERT_NE(unit, nullptr) << "no blue unit in view";
    // Hidden, the same pixel shows the land under it.
    SceneNode* model = unit->GetModel();
    ASSERT_NE(model, nullptr);
    model->flags &= ~uint32_t(NodeFlagEnabled);
    ASSERT_TRUE(program->Pass());
    const MainPixels hidden = ReadMainPixels(*program->game);
    model->flags |= NodeFlagEnabled;
    const uint32_t u = shown.At(x, y), land = hidden.At(x, y);
    EXPECT_NE(u, land) << std::hex << u;
    // The unit wears its side's colour: more blue than red.
    EXPECT_GT(int(u & 0xFF), int(u >> 16 & 0xFF)) << std::hex << u << " over " << land;
}

TEST_F(GameGlTest, TheAnnouncerHalfwayShowsTheBandTheBarsAndTheVehicle)
{
    ASSERT_TRUE(program->StartSkirmish("Coast"));
    TurnAnnouncer& announcer = *program->game->GetTurnAnnouncer();
    announcer.Show(EngineString(""), 0);
    // Fifty 20 ms frames: the frame of the last pass draws it at p = 0.5.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(program->Pass());
    ASSERT_NEAR(announcer.GetTimeLeft(), 1.0f, 1e-4);
    const MainPixels shown = ReadMainPixels(*program->game);
    const int w = shown.width, h = shown.height;
    // The band is fully dark along the middle row, away from the vehicle.
    for (int x : {4, w / 8, w - w / 8, w - 4})
        ExpectRgbNear(shown.At(x, h / 2), 0x000000u, 8, "middle row");
    // Both bars in full, from the sheet's row 648, 85 above and below the middle.
    for (int x : {4, w / 2, w - 4}) {
        ExpectRgbNear(shown.At(x, h / 2 - 85 - 2 + 4), 0xD0B070u, 8, "upper bar");
        ExpectRgbNear(shown.At(x, h / 2 + 85 - 2 + 4), 0xD0B070u, 8, "lower bar");
    }
    // The vehicle stands at x = 0.5 x 6 - 3.5 in the announcer's scene.
    Camera& camera = *announcer.GetCamera();
    int vx = 0, vy = 0, ox = 0, oy = 0;
    ASSERT_TRUE(camera.WorldToScreen(Vec3(-0.5f, 0.15f, 0.0f), vx, vy));
    ASSERT_TRUE(camera.WorldToScreen(Vec3(2.0f, 0.15f, 0.0f), ox, oy));
    int lit = 0, litAway = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            lit += (shown.At(vx + dx, vy + dy) & 0xF0F0F0u) != 0;
            litAway += (shown.At(ox + dx, oy + dy) & 0xF0F0F0u) != 0;
        }
    EXPECT_GT(lit, 10) << std::hex << shown.At(vx, vy);
    EXPECT_EQ(litAway, 0) << std::hex << shown.At(ox, oy);
}

TEST_F(GameGlTest, CoastFirstTurnTintsAReachHexWithItsMarker)
{
    ASSERT_TRUE(program->StartSkirmish("Coast"));
    ASSERT_TRUE(program->SettleTurn());
    Team* blue = program->Current();
    ASSERT_NE(blue, nullptr);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(program->Pass());
    Game& game = *program->game;
    HexGrid& grid = game.GetLevel()->GetHexGrid();
    const TeamList& teams = *game.GetTeamList();
    // Selecting a unit fills its ranges on the grid; the frame's overlays draw them.
    UnitBase* grunt = nullptr;
    for (int i = 0; i < TEAM_UNIT_SLOTS && !grunt; ++i)
        if (auto* u = static_cast<UnitBase*>(blue->GetUnit(i)); u && u->GetType() == UT_GRUNT && u->CanMove())
            grunt = u;
    ASSERT_NE(grunt, nullptr);
    grid.MarkUnitRanges(*grunt, true);
    // A land hex of the reach, well inside the frame, with no unit or structure on it or next to
    // it (a model there could stand over its centre).
    SkyCamera* camera = game.GetCamera();
    const int width = game.GetRenderer()->Width(), height = game.GetRenderer()->Height();
    auto clear = [&](HexCoord h) {
        return !teams.ScanUnitAt(h) && !teams.ScanAirUnitAt(h) && !teams.FindStructureAt(h);
    };
    HexCoord reach = NO_HEX;
    int x = 0, y = 0;
    for (int i = 0; i < HEX_CELL_COUNT && !IsValidHex(reach); ++i) {
        const HexCoord h = HexFromCellIndex(i);
        if (!IsValidHex(h) || !(grid.GetOverlayFlags(h) & HEX_OVERLAY_MOVE) ||
            grid.GetCell(h)->terrain != TERRAIN_LAND || !clear(h))
            continue;
        bool free = true;
        for (int d = 0; d < 6 && free; ++d) {
            HexCoord n;
            free = !HexNeighbour(h, d, n) || clear(n);
        }
        if (free && camera->WorldToScreen(grid.HexToWorldOnSurface(h), x, y) && x >= 16 && y >= 16 &&
            x < width - 16 && y < height - 16)
            reach = h;
    }
    ASSERT_TRUE(IsValidHex(reach)) << "no free reach hex of the grunt in view";
    // The frames are drawn straight, with no pass between them, so nothing else moves.
    ASSERT_NE(game.RenderFrame(0, 0), 0);
    const MainPixels selected = ReadMainPixels(game);
    grid.ClearOverlayFlags(0xFFFF);
    ASSERT_NE(game.RenderFrame(0, 0), 0);
    const MainPixels none = ReadMainPixels(game);
    const uint32_t tinted = selected.At(x, y), plain = none.At(x, y);
    EXPECT_NE(tinted, plain) << std::hex << tinted;
    // The move marker is green: it adds green and takes from red and blue.
    EXPECT_GT(int(tinted >> 8 & 0xFF), int(plain >> 8 & 0xFF) + 8) << std::hex << tinted << " over " << plain;
    EXPECT_LE(int(tinted >> 16 & 0xFF), int(plain >> 16 & 0xFF)) << std::hex << tinted << " over " << plain;
    EXPECT_LE(int(tinted & 0xFF), int(plain & 0xFF)) << std::hex << tinted << " over " << plain;
}

} // namespace

#endif
