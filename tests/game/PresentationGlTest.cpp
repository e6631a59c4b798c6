// The battle presentation drawn on GL (SDL's offscreen driver) with the demo fonts and atlases,
// read back at pixels computed from the parts' geometry: the message banner's band and strips
// and its text only while open, the unit panel in its team's colour with its frame, pips, fuel
// cells and attack mark, and a floating text at its projected point.
#include "HeadlessProgram.h"
#include "MainPixels.h"

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/LevelParts.h"
#include "battle/Team.h"
#include "battle/Unit.h"
#include "battle/UnitBasicParams.h"
#include "battle/UnitServices.h"
#include "game/Comic.h"
#include "game/GlobalAssets.h"
#include "game/HelpIcons.h"
#include "game/MessageBanner.h"
#include "game/SceneryFader.h"
#include "game/UnitInfoPanel.h"
#include "game/Weather.h"
#include "render/RenderTarget.h"
#include "scene/Camera.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"
#include "ui/Font.h"
#include "units/UnitBase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#ifdef ZYFOR_PROGRAM_DIR

namespace {

int Channel(uint32_t rgb, int shift)
{
    return int(rgb >> shift & 0xFF);
}

// The colour darkened by alpha a (0..255) of black over it.
uint32_t Darkened(uint32_t rgb, float a)
{
    uint32_t out = 0;
    for (int shift : {16, 8, 0})
        out |= uint32_t(float(Channel(rgb, shift)) * (1.0f - a / 255.0f) + 0.5f) << shift;
    return out;
}

bool Bright(uint32_t rgb)
{
    return Channel(rgb, 16) > 200 && Channel(rgb, 8) > 200 && Channel(rgb, 0) > 200;
}

int BrightIn(const MainPixels& p, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x)
            n += Bright(p.At(x, y));
    return n;
}

class PresentationGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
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
    // The map to blue's first turn, a few frames on. The coast has no weather: its view stays
    // the same from frame to frame.
    bool StartMap(const char* map, int passes = 200)
    {
        if (!program->StartSkirmish(map, passes) || !program->SettleTurn())
            return false;
        for (int i = 0; i < 3; ++i)
            if (!program->Pass())
                return false;
        return true;
    }
    void TearDown() override { program.reset(); }

    std::unique_ptr<headless::Program> program;
};

} // namespace

TEST_F(PresentationGlTest, BannerBandStripsAndTextOnlyWhileOpen)
{
    ASSERT_TRUE(StartMap("Coast"));
    Game& game = *program->game;
    const MainPixels before = ReadMainPixels(game);
    MessageBanner* banner = game.GetMessageBanner();
    EngineString text;
    text.AssignText("HOLD THE BRIDGE");
    banner->Show(text, 3.0f);
    ASSERT_TRUE(banner->IsShowing());
    ASSERT_TRUE(program->Pass(20.0));
    const MainPixels opening = ReadMainPixels(game);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(program->Pass(20.0));
    const MainPixels open = ReadMainPixels(game);

    const Font* font = GetGameFont(FONT_MAIN);
    ASSERT_NE(font, nullptr);
    const int lines = banner->GetLines().GetCount();
    ASSERT_EQ(lines, 1);
    const int bandHeight = lines * font->GetLineSpacing() + 20;
    const int h = bandHeight / 2;
    const int y0 = int(float(open.height) * 0.6f);
    const int x0 = open.width / 2 - banner->GetWidth() / 2;
    // Darkest along the centre line, most transparent at the edges, row by row.
    for (int row : {y0 - 1, y0 - h / 2, y0 + h / 2, y0}) {
        const float t =
            row < y0 ? (float(row - (y0 - h)) + 0.5f) / float(h) : 1.0f - (float(row - y0) + 0.5f) / float(h);
        const float alpha = 64.0f + (255.0f - 64.0f) * t;
        ExpectRgbNear(open.At(x0 + 3, row), Darkened(before.At(x0 + 3, row), alpha), 10,
                      "band row " + std::to_string(row));
    }
    // Beside the band the view is untouched.
    ExpectRgbNear(open.At(x0 - 3, y0), before.At(x0 - 3, y0), 2, "left of the band");
    // The edge strips: the zoomer sheet's row 648 (0xD0B070) centred on the band's edges.
    ExpectRgbNear(open.At(open.width / 2, y0 - h - 3), 0xD0B070u, 4, "upper strip");
    ExpectRgbNear(open.At(open.width / 2, y0 + h + 2), 0xD0B070u, 4, "lower strip");
    // The text is drawn only once the band is fully open.
    const int textBox[4] = {x0, y0 - h + 4, x0 + banner->GetWidth(), y0 + h - 4};
    EXPECT_EQ(BrightIn(opening, textBox[0], textBox[1], textBox[2], textBox[3]), 0);
    EXPECT_GT(BrightIn(open, textBox[0], textBox[1], textBox[2], textBox[3]), 20);
    banner->Clear();
}

TEST_F(PresentationGlTest, UnitPanelInTeamColourWithPipsCellsAndMark)
{
    ASSERT_TRUE(StartMap("Coast"));
    Game& game = *program->game;
    Team* blue = program->Current();
    ASSERT_NE(blue, nullptr);
    Unit* unit = nullptr;
    for (int i = 0; i < TEAM_UNIT_SLOTS && !unit; ++i)
        if (Unit* u = blue->GetUnit(i)) {
            const UnitBasicParams* p = GetBasicParams(int(u->GetType()));
            if (p && p->maxAmmo >= 2 && p->maxFuel > 0.0f && !u->GetCargo() && u->GetType() != UT_ENGINEER)
                unit = u;
        }
    ASSERT_NE(unit, nullptr) << "no blue unit with rounds and fuel";
    const UnitBasicParams* params = GetBasicParams(int(unit->GetType()));
    unit->Fields().ammo = 1;
    unit->Fields().fuel = params->maxFuel;
    game.GetUnitInfoPanel()->SetUnit(unit);
    ASSERT_TRUE(program->Pass());
    const MainPixels full = ReadMainPixels(game);
    const int py = full.height - 112;
    ExpectRgbNear(full.At(240, full.height - 6), blue->GetColour() & 0xFFFFFFu, 4, "panel background");
    // The frame's left edge (2 pixels of 0xE8E8E8), below the 32-pixel type icon.
    ExpectRgbNear(full.At(7, py + 6 + 45), 0xE8E8E8u, 4, "icon frame");
    // The type icon in the team colour (a mid-grey disc, colourised).
    ExpectRgbNear(full.At(6 + 16, py + 6 + 16), blue->GetColour() & 0xFFFFFFu, 6, "type icon");
    // Pips: cut from the in-game sheet's cell at (130, 120) (0xC060E0), one left, then dark.
    ExpectRgbNear(full.At(68 + 5, py + 34 + 16), 0xC060E0u, 4, "full pip");
    ExpectRgbNear(full.At(68 + 20 + 5, py + 34 + 16), Darkened(0xC060E0u, 255.0f - 64.0f), 4, "empty pip");
    // Full fuel: five cells of the sheet's (98, 120) cell (0xE0C040), 24 pixels apart.
    for (int i = 0; i < 5; ++i)
        ExpectRgbNear(full.At(68 + i * 24 + 5, py + 66 + 16), 0xE0C040u, 4, "fuel cell " + std::to_string(i));
    if (unit->CanAttackNow())
        ExpectRgbNear(full.At(24 + 16, py + 64 + 16), 0xA0A0A0u, 4, "attack mark");

    // Four percent of fuel: a single red cell from the zoomer sheet.
    unit->Fields().fuel = params->maxFuel * 0.04f;
    ASSERT_TRUE(program->Pass());
    const MainPixels low = ReadMainPixels(game);
    ExpectRgbNear(low.At(68 + 5, py + 66 + 16), 0xFF0000u, 4, "red cell");
    EXPECT_NE(low.At(68 + 24 + 5, py + 66 + 16), 0xE0C040u);
    game.GetUnitInfoPanel()->SetUnit(nullptr);
}

TEST_F(PresentationGlTest, FloatingTextRisesFromItsProjectedPoint)
{
    ASSERT_TRUE(StartMap("Coast"));
    Game& game = *program->game;
    Team* blue = program->Current();
    SkyCamera* camera = game.GetCamera();
    UnitBase* unit = nullptr;
    int x = 0, y = 0;
    for (int i = 0; i < TEAM_UNIT_SLOTS && !unit; ++i)
        if (auto* u = static_cast<UnitBase*>(blue->GetUnit(i)))
            if (camera->WorldToScreen(u->GetTopPosition(), x, y) && x >= 40 && y >= 40 &&
                x < game.GetRenderer()->Width() - 40 && y < game.GetRenderer()->Height() - 150)
                unit = u;
    ASSERT_NE(unit, nullptr) << "no blue unit in view";
    const MainPixels before = ReadMainPixels(game);
    game.GetLevel()->GetFloatingText()->Add("888", unit->GetTopPosition());
    ASSERT_TRUE(program->Pass());
    const MainPixels shown = ReadMainPixels(game);
    // Centred on the point, standing on it (baseline alignment).
    const int font = GetGameFont(FONT_MAIN)->GetHeight();
    EXPECT_GT(BrightIn(shown, x - 20, y - font - 2, x + 20, y + 2),
              BrightIn(before, x - 20, y - font - 2, x + 20, y + 2) + 8);
    EXPECT_EQ(BrightIn(shown, x + 60, y - font - 2, x + 100, y + 2),
              BrightIn(before, x + 60, y - font - 2, x + 100, y + 2));
}

// The delta in a shower at blue's first turn, a unit selected: rain, the INTEL banner, a help
// icon, the panel and a floating text in one picture; the icon gone after its tap.
TEST_F(PresentationGlTest, DeltaShowerScenario)
{
    ASSERT_TRUE(StartMap("Delta", 5000));
    Game& game = *program->game;
    Level* level = game.GetLevel();
    auto* weather = dynamic_cast<GameWeather*>(level->GetWeather());
    ASSERT_NE(weather, nullptr);
    ASSERT_NE(weather->GetRain(), nullptr);
    // The shower: a full one from the next tick on.
    weather->GetRain()->SetIntensity(1000, 1000, 1);

    Team* blue = program->Current();
    SkyCamera* camera = game.GetCamera();
    const int width = game.GetRenderer()->Width(), height = game.GetRenderer()->Height();
    UnitBase* unit = nullptr;
    int ux = 0, uy = 0;
    for (int i = 0; i < TEAM_UNIT_SLOTS && !unit; ++i)
        if (auto* u = static_cast<UnitBase*>(blue->GetUnit(i)))
            if (camera->WorldToScreen(u->GetTopPosition(), ux, uy) && ux >= 60 && uy >= 60 &&
                ux < width - 60 && uy < height * 0.6f - 60)
                unit = u;
    ASSERT_NE(unit, nullptr) << "no blue unit in view";
    // A help icon on a free hex in view, away from the unit.
    const HexGrid& grid = level->GetHexGrid();
    HexCoord iconHex = NO_HEX;
    int ix = 0, iy = 0;
    for (int dc = -3; dc <= 3 && iconHex == NO_HEX; ++dc)
        for (int dr = -3; dr <= 3 && iconHex == NO_HEX; ++dr) {
            const HexCoord h = MakeHexCoord(unit->GetHex().column + dc, unit->GetHex().row + dr);
            if (!IsValidHex(h) || (std::abs(dc) < 2 && std::abs(dr) < 2))
                continue;
            Vec3 p = grid.HexToWorldOnSurface(h);
            p.y += 0.6f;
            if (camera->WorldToScreen(p, ix, iy) && ix > 40 && iy > 40 && ix < width - 40 &&
                iy < height * 0.6f - 60 && std::abs(ix - ux) > 50)
                iconHex = h;
        }
    ASSERT_NE(iconHex, NO_HEX) << "no hex in view for the icon";
    EngineString intel;
    intel.AssignText("INTEL: enemy armour moving up the river");
    level->GetHelpIcons()->Add(iconHex, intel, 4.0f);
    game.GetUnitInfoPanel()->SetUnit(unit);
    game.GetMessageBanner()->Show(intel, 5.0f);
    level->GetFloatingText()->Add("+50", unit->GetTopPosition());
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(program->Pass());
    const MainPixels shown = ReadMainPixels(game);
    EXPECT_GT(weather->GetRain()->GetCurrentIntensity(), 900);

    // The banner's strip, the panel in blue's colour, the diamond at its hex, the text.
    const Font* font = GetGameFont(FONT_MAIN);
    const int h = (game.GetMessageBanner()->GetLines().GetCount() * font->GetLineSpacing() + 20) / 2;
    ExpectRgbNear(shown.At(width / 2, int(height * 0.6f) - h - 3), 0xD0B070u, 24, "banner strip");
    ExpectRgbNear(shown.At(240, height - 6), blue->GetColour() & 0xFFFFFFu, 24, "panel");
    const uint32_t diamond = shown.At(ix, iy);
    EXPECT_GT(Channel(diamond, 16), 150) << std::hex << diamond;
    EXPECT_GT(Channel(diamond, 16), Channel(diamond, 0) + 60) << std::hex << diamond;
    EXPECT_GT(BrightIn(shown, ux - 20, uy - font->GetHeight() - 4, ux + 20, uy + 2), 4);

    // Rain: the same frame dry differs along the falling lines.
    game.GetProfile()->SetFlags(game.GetProfile()->GetFlags() | kWeatherOffFlag);
    ASSERT_TRUE(program->Pass());
    const MainPixels dry = ReadMainPixels(game);
    int wet = 0;
    for (int y = 0; y < int(height * 0.5f); ++y)
        for (int x = 0; x < width; ++x)
            for (int shift : {16, 8, 0})
                if (std::abs(Channel(shown.At(x, y), shift) - Channel(dry.At(x, y), shift)) > 4) {
                    ++wet;
                    break;
                }
    EXPECT_GT(wet, 200) << "no rain lines";

    // A tap on the icon's hex: the effect plays, the diamond is gone.
    ASSERT_EQ(level->GetHelpIcons()->TriggerAt(iconHex), 1);
    EXPECT_EQ(game.GetExplosionScene()->GetChildCount(), 1);
    ASSERT_TRUE(program->Pass());
    const MainPixels tapped = ReadMainPixels(game);
    const uint32_t ground = tapped.At(ix, iy);
    EXPECT_FALSE(Channel(ground, 16) > 150 && Channel(ground, 16) > Channel(ground, 0) + 60)
        << std::hex << ground;
    // The effect plays on, then goes once its sparks have died.
    auto* icons = static_cast<GameHelpIcons*>(level->GetHelpIcons());
    EXPECT_EQ(icons->GetEffectCount(), 1);
    for (int i = 0; i < 100 && icons->GetEffectCount() > 0; ++i)
        ASSERT_TRUE(program->Pass());
    EXPECT_EQ(icons->GetEffectCount(), 0);
    EXPECT_EQ(game.GetExplosionScene()->GetChildCount(), 0);
    game.GetUnitInfoPanel()->SetUnit(nullptr);
}

// The default comic on GL: Jenkins (coat 0x3C5A2A, a badge 0xE0C020 on the picture's right)
// slides in mirrored from the left, the bubble (0xF4F4EC) shows, and its text types from light
// to dark.
TEST_F(PresentationGlTest, ComicCharacterBubbleAndTyping)
{
    Game& game = *program->game;
    RenderTarget& rt = *game.GetRenderer();
    Comic comic(&game);
    comic.Start("Campaigns/NoSuchMission");
    ASSERT_EQ(comic.GetEventCount(), 3);
    auto frame = [&](double ms) {
        headless::Clock()->TickTo(headless::Clock()->nowMs + ms);
        rt.BeginClear(0xFF000000u);
        const int more = comic.Tick(rt);
        rt.End();
        return more;
    };
    frame(20.0);
    double t = 0.0;
    while (t < 0.56) {
        frame(20.0);
        t += 0.02;
    }
    const MainPixels early = ReadMainPixels(game);
    while (t < 1.0 - 0.03) {
        frame(20.0);
        t += 0.02;
    }
    const MainPixels typed = ReadMainPixels(game);

    const ComicSlot& jenkins = comic.GetSlot(0);
    ASSERT_NE(jenkins.picture, 0) << "no Comic/Jenkins";
    EXPECT_EQ(jenkins.facing, 1);
    const float s = jenkins.scale;
    const int px = int(jenkins.x), py = int(jenkins.y);
    ExpectRgbNear(typed.At(px, py + int((300 - 384) * s)), 0x3C5A2Au, 6, "coat");
    // Mirrored: the badge shows left of the centre line.
    ExpectRgbNear(typed.At(px - int((312 - 256) * s), py + int((272 - 384) * s)), 0xE0C020u, 6,
                  "badge, mirrored");
    ExpectRgbNear(typed.At(px + int((312 - 256) * s), py + int((272 - 384) * s)), 0x3C5A2Au, 6,
                  "no badge right");

    // The bubble under the characters and its text, light at first, dark once typed.
    const int bx = typed.width / 2 - 251, by = typed.height - 166 - 40;
    ExpectRgbNear(typed.At(bx + 4, by + 4), 0xF4F4ECu, 6, "bubble");
    auto darkIn = [&](const MainPixels& p) {
        int n = 0;
        for (int y = by + 40; y < by + 100; ++y)
            for (int x = bx + 20; x < bx + 480; ++x)
                n += Channel(p.At(x, y), 16) < 80 && Channel(p.At(x, y), 8) < 80;
        return n;
    };
    EXPECT_LT(darkIn(early), darkIn(typed) / 4);
    EXPECT_GT(darkIn(typed), 30);
}

// Snow on the frost map at GL: flakes within 8 units of the camera brighten the pixels they
// project to.
TEST_F(PresentationGlTest, SnowFlakesAtTheirProjectedPoints)
{
    ASSERT_TRUE(StartMap("Frost"));
    Game& game = *program->game;
    auto* weather = dynamic_cast<GameWeather*>(game.GetLevel()->GetWeather());
    ASSERT_NE(weather, nullptr);
    ASSERT_NE(weather->GetSnow(), nullptr);
    // Snow keeps the scene undarkened.
    EXPECT_EQ(game.GetCamera()->Tint(), 0xFFFFFFFFu);
    // The flakes as drawn: the frame's update runs before its drawing, so hold the clock.
    ASSERT_TRUE(program->Pass(0.0));
    const MainPixels snowy = ReadMainPixels(game);
    game.GetProfile()->SetFlags(game.GetProfile()->GetFlags() | kWeatherOffFlag);
    ASSERT_TRUE(program->Pass(0.0));
    const MainPixels dry = ReadMainPixels(game);
    SkyCamera* camera = game.GetCamera();
    const Vec3 eye = camera->GetView()->Pose().row[3];
    int near = 0, brighter = 0;
    for (int i = 0; i < SnowEffect::kFlakes; ++i) {
        const Vec3& p = weather->GetSnow()->GetFlake(i).position;
        const float dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
        if (dx * dx + dy * dy + dz * dz > 8.0f * 8.0f)
            continue;
        int x = 0, y = 0;
        if (!camera->WorldToScreen(p, x, y) || x < 1 || y < 1 || x >= snowy.width - 1 ||
            y >= snowy.height - 1)
            continue;
        ++near;
        int best = 0;
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox)
                best =
                    std::max(best, Channel(snowy.At(x + ox, y + oy), 8) - Channel(dry.At(x + ox, y + oy), 8));
        brighter += best > 3;
    }
    ASSERT_GT(near, 5) << "eye " << eye.x << "," << eye.y << "," << eye.z;
    EXPECT_GT(brighter * 2, near) << brighter << " of " << near;
}

// The coast's first tree seen low from in front of a fight beyond it: drawn blended at the
// fade factor between its own look and what stands behind it, and opaque again after a reset.
TEST_F(PresentationGlTest, TreeBeforeTheFightBlendsAtItsFactor)
{
    ASSERT_TRUE(StartMap("Coast"));
    Game& game = *program->game;
    auto* fader = dynamic_cast<GameSceneryFader*>(game.GetLevel()->GetSceneryFader());
    ASSERT_NE(fader, nullptr);
    ASSERT_GT(fader->GetCount(), 0) << "no trees on the coast";
    const GameSceneryFader::Entry& tree = fader->GetEntry(0);
    ASSERT_NE(tree.ownMaterial, 0);
    const Vec3 c = tree.centre;
    Matrix4 pose;
    pose.SetLookAt(Vec3(c.x - 2.5f, c.y + 0.6f, c.z), Vec3(c.x + 4.0f, c.y - 0.2f, c.z), 0.0f);
    SkyCamera* camera = game.GetCamera();
    RenderTarget& rt = *game.GetRenderer();
    auto frame = [&] {
        camera->GetView()->SetPose(pose);
        camera->Update();
        game.GetLightSet()->Build(&pose);
        rt.BeginClear(0xFF003F7Fu);
        rt.DrawObject(game.GetLightSet(), camera);
        rt.End();
        return ReadMainPixels(game);
    };
    camera->GetView()->SetPose(pose);
    camera->Update();
    int x = 0, y = 0;
    ASSERT_TRUE(camera->WorldToScreen(c, x, y));
    fader->SetTarget(Vec3(c.x + 4.0f, c.y, c.z), 0.5f);
    fader->UpdateFrom(pose);
    const float f = fader->FadeFactor(pose, tree.centre, tree.radius);
    ASSERT_LT(f, 1.0f);
    ASSERT_EQ(tree.node->materialOverride, tree.fadedMaterial);
    const MainPixels faded = frame();
    fader->Reset();
    EXPECT_EQ(tree.node->materialOverride, 0);
    const MainPixels opaque = frame();
    tree.node->flags &= ~uint32_t(NodeFlagEnabled);
    const MainPixels behind = frame();
    tree.node->flags |= NodeFlagEnabled;
    ASSERT_NE(opaque.At(x, y), behind.At(x, y)) << "the tree is not at its projected point";
    for (int shift : {16, 8, 0}) {
        const float want =
            f * float(Channel(opaque.At(x, y), shift)) + (1.0f - f) * float(Channel(behind.At(x, y), shift));
        EXPECT_NEAR(float(Channel(faded.At(x, y), shift)), want, 8.0f)
            << std::hex << faded.At(x, y) << " between " << opaque.At(x, y) << " and " << behind.At(x, y)
            << " at f " << f;
    }
}

// The rain's lighting on GL: a full shower's tint and added grey reach the lit ground's
// ambient, and a dry sky gives the lighting back exactly.
TEST_F(PresentationGlTest, ShowerLightingReachesTheGroundAndGoesBack)
{
    ASSERT_TRUE(StartMap("Coast"));
    Game& game = *program->game;
    GameWeather rain(0, &game);
    SkyCamera* camera = game.GetCamera();
    RenderTarget& rt = *game.GetRenderer();
    const Matrix4 pose = camera->GetView()->Pose();
    auto frame = [&](float x) {
        rain.ApplyLighting(x);
        game.GetLightSet()->Build(&pose);
        rt.BeginClear(0xFF003F7Fu);
        rt.DrawObject(game.GetLightSet(), camera);
        rt.End();
        return ReadMainPixels(game);
    };
    const MainPixels dry = frame(0.0f);
    const MainPixels wet = frame(1.0f);
    const MainPixels again = frame(0.0f);
    // Lit pixels (the land and the models) change; dry again, every one comes back.
    int wetChanged = 0, changed = 0;
    for (size_t i = 0; i < dry.rgb.size(); ++i) {
        wetChanged += wet.rgb[i] != dry.rgb[i];
        changed += again.rgb[i] != dry.rgb[i];
    }
    EXPECT_GT(wetChanged, int(dry.rgb.size() / 5));
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(camera->Tint(), 0xFFFFFFFFu);
}

#endif
