// The front end drawn on GL (SDL's offscreen driver) at 1024 x 768 and read back: the main
// menu's button strip, the map list's row strips, and the skirmish screen's thumbnail, cut by
// 5 pixels, with the title plate halving it.
#include "ScreensTestSupport.h"
#include "core/DataFile.h"
#include "game/HeadlessProgram.h"
#include "render/PngFile.h"
#include "screens/FrontEndScreens.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#ifdef ZYFOR_PROGRAM_DIR

using namespace screentest;

namespace {

uint32_t FrontEndCell(const std::string& name)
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

struct FrontEndGl
{
    std::unique_ptr<headless::Program> program;
    std::vector<uint8_t> bytes;

    bool Start()
    {
        static GpuDevice* keeper = [] {
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            return CreateHiddenGlGpuDevice(16, 16);
        }();
        if (!keeper)
            return false;
        InstallScreenEntryPoints({});
        InstallScreens();
        program = std::make_unique<headless::Program>(std::string(), &headless::GlDevice);
        if (!program->Start())
            return false;
        CloseAllGuiWindows();
        return true;
    }
    ~FrontEndGl()
    {
        program.reset();
        InstallScreenEntryPoints({});
    }
    void Show(MenuScreen& screen, int type)
    {
        CloseAllGuiWindows();
        OpenScreen(screen, type, 0, 0);
        for (int i = 0; i < 30; ++i)
            program->Pass(20.0);
        Game& game = *program->game;
        bytes.clear();
        ASSERT_EQ(game.GetEngine()->Parts().renderDevice->Gpu()->ReadSurface(
                      game.GetRenderer()->CurrentColourSurface(), &bytes),
                  GPU_OK);
    }
    uint32_t At(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(program->game->GetRenderer()->Width()) + size_t(x)) * 4;
        return i + 3 < bytes.size()
                   ? uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i])
                   : 0xFFFFFFFFu;
    }
};

void ExpectNearColour(uint32_t got, uint32_t want, const char* what, int tolerance = 6)
{
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), tolerance)
            << std::hex << got << " for " << want << ": " << what;
}

} // namespace

TEST(FrontEndGlTest, MenuStripsListRowsAndTheThumbnailPlate)
{
    FrontEndGl gl;
    if (!gl.Start())
        GTEST_SKIP() << "no GL 4.5 context";
    ScreenSet& s = TheScreens();
    const ScreenMetrics& m = GetScreenMetrics();
    const int fx = m.halfWidth - 480, fy = m.halfHeight - 320;

    gl.Show(*s.mainMenu, SCREEN_MAIN_MENU);
    const IntRect play = GetMenuButtonRect(1); // right column: the strip runs from its left edge
    ExpectNearColour(gl.At(fx + play.x + 6, fy + play.y + 6), FrontEndCell("menustrip"), "main menu strip");

    auto& picker = static_cast<PickMapScreen&>(*s.pickMap);
    gl.Show(picker, SCREEN_PICK_MAP_SKIRMISH);
    // The second row's strip (below the part the list's frame covers), inside the scissor.
    const IntRect list = GetHalfPanelRect(4, false);
    const auto* box = static_cast<GuiListBox*>(picker.GetWindow()->FindControl(PickMapScreen::kList));
    ASSERT_GE(box->GetCount(), 2);
    ExpectNearColour(gl.At(fx + list.x + 11 + 5, fy + list.y + box->GetRowHeight() + 10),
                     FrontEndCell("maprow"), "map row strip");

    // The current map's thumbnail on the skirmish screen, against the picture's own pixels.
    ASSERT_GT(picker.GetMapCount(), 0);
    picker.SelectMap(picker.GetMap(0).folder.ToUtf8());
    ASSERT_NE(picker.GetCurrentMap().thumbnail, 0);
    std::vector<uint8_t> png;
    ASSERT_TRUE(ReadDataFile(picker.GetCurrentMap().folder.ToUtf8() + "/thumbnail.png", png));
    int w = 0, h = 0, alpha = 0;
    std::vector<uint32_t> pixels;
    ASSERT_EQ(DecodePng(png.data(), png.size(), w, h, alpha, pixels), PngError::None);
    ASSERT_EQ(w, 431);
    ASSERT_EQ(h, 245);
    gl.Show(*s.skirmish, SCREEN_SKIRMISH_OPTIONS);
    // Outside the plate the picture shows as it is; inside the plate at half brightness; past
    // the cut (its last 5 columns) it is not drawn at all.
    const int u = 100, v = 120;
    ExpectNearColour(gl.At(fx + 40 + u, fy + 100 + v), pixels[size_t(v) * 431 + u] & 0xFFFFFF, "thumbnail");
    const int pu = 140 - 40, pv = 309 - 100; // inside the plate's left end, below its text
    const uint32_t under = pixels[size_t(pv) * 431 + pu];
    const uint32_t half =
        ((under >> 16 & 0xFF) / 2) << 16 | ((under >> 8 & 0xFF) / 2) << 8 | (under & 0xFF) / 2;
    ExpectNearColour(gl.At(fx + 140, fy + 309), half, "plate halves the thumbnail", 8);
    const uint32_t lastColumn = pixels[size_t(v) * 431 + 429] & 0xFFFFFF;
    const uint32_t beyond = gl.At(fx + 40 + 429, fy + 100 + v);
    if (lastColumn != 0x101010u) {
        EXPECT_NE(beyond, lastColumn);
    }
}

#endif
