// The achievement popup and the campaign map on GL (SDL's offscreen driver), read back: the
// popup's flash and then its icon and panel at the bottom of the front end; the campaign map's
// picture, the markers' tints (the current mission's pulse, the first open one's green) and a
// played mission's medal.
#include "HeadlessProgram.h"
#include "MainPixels.h"

#include "game/Achievements.h"
#include "game/Campaign.h"
#include "game/GlobalAssets.h"
#include "render/RenderTarget.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#ifdef ZYFOR_PROGRAM_DIR

namespace {

// The achievements sheet's icon colour of an id, as its cell table draws it.
uint32_t IconColour(int id)
{
    const double h = id / 16.0, s = 0.6, v = 0.9;
    const int i = int(h * 6.0);
    const double f = h * 6.0 - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = 0, g = 0, b = 0;
    switch (i % 6) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
    return uint32_t(int(r * 255)) << 16 | uint32_t(int(g * 255)) << 8 | uint32_t(int(b * 255));
}

class ProgressGl : public ::testing::Test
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
    void TearDown() override { program.reset(); }
    std::unique_ptr<headless::Program> program;
};

} // namespace

TEST_F(ProgressGl, ThePopupFlashesThenShowsItsIconOnItsPanel)
{
    Game& game = *program->game;
    ASSERT_EQ(game.GetGameState(), STATE_FRONT_END);
    ASSERT_NE(game.GetAchievements()->GetIconSheet(), 0);
    ASSERT_EQ(game.GetAchievements()->AwardAchievement(14), 1);
    ASSERT_TRUE(program->Pass(20.0));
    const MainPixels flash = ReadMainPixels(game);
    const int cx = flash.width / 2, y0 = flash.height - 180;
    const uint32_t icon = IconColour(14);
    // Four additive layers of near white over the icon: every channel saturates.
    ExpectRgbNear(flash.At(cx - 247 + 32, y0 + 8 + 32), 0xFFFFFF, 3, "icon in the flash");
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(program->Pass(20.0));
    const MainPixels steady = ReadMainPixels(game);
    ExpectRgbNear(steady.At(cx - 247 + 32, y0 + 8 + 32), icon, 3, "icon");
    // The panel (0xE0202830) over what the front end drew beneath it.
    const MainPixels* p = &steady;
    const uint32_t panel = p->At(cx + 200, y0 + 70);
    EXPECT_LT(int(panel >> 16 & 0xFF), 0x40) << std::hex << panel;
    EXPECT_GE(int(panel & 0xFF), int(panel >> 16 & 0xFF)) << std::hex << panel;
    // Gone after its five seconds.
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(program->Pass(100.0));
    EXPECT_FLOAT_EQ(game.GetAchievements()->GetPopupTimeLeft(), 0.0f);
}

TEST_F(ProgressGl, TheCampaignMapShowsItsPictureMarkersAndMedals)
{
    Game& game = *program->game;
    ASSERT_EQ(game.SelectCampaign("Standard"), 1);
    Campaign& c = *game.GetCampaign();
    ASSERT_NE(c.GetMapTexture(), 0);
    // Mission 0 played with gold, mission 1 the first open one, mission 2 locked.
    c.SelectMission(0);
    bool best = false;
    c.RecordMissionResult(1, 1, best);
    c.RestartMapView(0.0f);
    ASSERT_EQ(c.GetFirstOpen(), 1);
    RenderTarget& rt = *game.GetRenderer();
    // A viewport as large as the picture, so that both markers are in it (the view does not
    // scroll then).
    CampaignMapLayout whole;
    whole.width = whole.height = 1023;
    c.SetMapLayout(whole);
    // The glide arrives, then one frame is read.
    for (int i = 0; i < 100 && c.GetScrollMode() == 0; ++i)
        c.UpdateMapView(0, 0, false, 0.1f);
    rt.BeginClear(0xFF000000u);
    c.DrawCampaignMap(rt, 0, 0, false, nullptr);
    rt.End();
    const MainPixels p = ReadMainPixels(game);
    const int vx = p.width / 2 - 426, vy = p.height / 2 - 213;
    const int sx = int(c.GetScrollX()), sy = int(c.GetScrollY());
    const auto marker = [&](int i, int dx, int dy) {
        return p.At(vx + sx + c.GetMission(i).markerX + dx, vy + sy + c.GetMission(i).markerY + dy);
    };
    // Mission 1 is current: its marker shows the pulse's first colour (no clock: its start).
    ExpectRgbNear(marker(1, 0, 0), 0xFFE600, 4, "current mission");
    // The played mission's disc in its tint below the medal, the medal at its centre.
    ExpectRgbNear(marker(0, 0, 45), 0x1096DC, 4, "played mission");
    ExpectRgbNear(marker(0, 0, 0), 0xD4AF37, 4, "gold medal");
    // The picture: its sea border and its land squares, and nothing left of the viewport.
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);
    ExpectRgbNear(p.At(vx + 10, vy + 10), 0x2A4A7A, 2, "sea border");
    ExpectRgbNear(p.At(vx + 64, vy + 300), 0x5C8A44, 2, "land square");
    ExpectRgbNear(p.At(vx + 192, vy + 300), 0x4E7A3A, 2, "the next land square");
    EXPECT_EQ(p.At(vx - 5, vy + 10), 0u);
}

#endif
