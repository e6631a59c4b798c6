// The pause screen drawn on GL (SDL's offscreen driver) over a skirmish and read back: the
// demo atlases' cells land where the layout puts them, mirrored on the right-hand column.
#include "ScreensTestSupport.h"
#include "game/HeadlessProgram.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#ifdef ZYFOR_PROGRAM_DIR

using namespace screentest;

namespace {

// A cell's colour (0xRRGGBB) from the button-bits table.
uint32_t CellColour(const std::string& name)
{
    std::ifstream in(std::string(ZYFOR_SOURCE_DIR) + "/data/gui/ButtonBits.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind, cell, colour;
        int x, y, w, h;
        if (words >> kind >> cell >> x >> y >> w >> h >> colour && kind == "cell" && cell == name)
            return uint32_t(std::stoul(colour, nullptr, 16)) & 0xFFFFFFu;
    }
    ADD_FAILURE() << "no cell " << name;
    return 0;
}

uint32_t PixelAt(Game& game, const std::vector<uint8_t>& bytes, int x, int y)
{
    const size_t i = (size_t(y) * size_t(game.GetRenderer()->Width()) + size_t(x)) * 4;
    // The surface reads back as blue, green, red, alpha.
    return i + 3 < bytes.size()
               ? uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i])
               : 0xFFFFFFFFu;
}

void ExpectNear(uint32_t got, uint32_t want, const char* what)
{
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), 6)
            << std::hex << got << " for " << want << ": " << what;
}

} // namespace

TEST(ScreensGl, PauseScreenCellsOverASkirmish)
{
    static GpuDevice* keeper = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return CreateHiddenGlGpuDevice(16, 16);
    }();
    if (!keeper)
        GTEST_SKIP() << "no GL 4.5 context";
    InstallScreenEntryPoints({});
    InstallScreens();
    auto program = std::make_unique<headless::Program>(std::string(), &headless::GlDevice);
    if (!program->Start())
        GTEST_SKIP() << "no GL 4.5 context";
    Game& game = *program->game;
    CloseAllGuiWindows();
    ASSERT_TRUE(program->StartSkirmish("Coast"));
    OpenScreen(*TheScreens().pause, SCREEN_PAUSE, 0, 0);
    for (int i = 0; i < 30; ++i)
        program->Pass(20.0);
    ASSERT_EQ(TheScreens().pause->state, MENU_SCREEN_OPEN);

    std::vector<uint8_t> bytes;
    ASSERT_EQ(game.GetEngine()->Parts().renderDevice->Gpu()->ReadSurface(
                  game.GetRenderer()->CurrentColourSurface(), &bytes),
              GPU_OK);
    const ScreenMetrics& m = GetScreenMetrics();
    const int fx = m.halfWidth - 480, fy = m.halfHeight - 320;
    std::set<uint32_t> colours;
    for (int y = 0; y < game.GetRenderer()->Height(); y += 7)
        for (int x = 0; x < game.GetRenderer()->Width(); x += 7)
            colours.insert(PixelAt(game, bytes, x, y));
    EXPECT_GT(colours.size(), 8u);

    // Settings (left column): the strip ends at the button's right edge, the holder at its left
    // with the icon (2) on it.
    const IntRect settings = GetMenuButtonRect(0);
    const int sx = fx + settings.x, sy = fy + settings.y, mid = sy + settings.height / 2;
    ExpectNear(PixelAt(game, bytes, sx + settings.width - 6, sy + 6), CellColour("menustrip"), "left strip");
    ExpectNear(PixelAt(game, bytes, sx + 57 - 34, mid), CellColour("icon2"), "left icon's frame");
    // Resume (right column): mirrored, the strip runs from the left edge, the holder and icon 6
    // sit at the right end.
    const IntRect resume = GetMenuButtonRect(7);
    const int rx = fx + resume.x, ry = fy + resume.y, rmid = ry + resume.height / 2;
    ExpectNear(PixelAt(game, bytes, rx + 6, ry + 6), CellColour("menustrip"), "right strip");
    ExpectNear(PixelAt(game, bytes, rx + resume.width - 57, rmid), CellColour("icon6"), "right icon");
    program.reset();
    InstallScreenEntryPoints({});
}

#endif
