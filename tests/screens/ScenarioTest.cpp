// The game on the demo archive, headless on the null device and offscreen on GL, with the
// screens installed: a skirmish paused and resumed, a turn ended and the battle surrendered,
// all by mouse; on GL each screen's picture is read back.
#include "ScreensTestSupport.h"
#include "game/HeadlessProgram.h"

#include <gtest/gtest.h>

#include <set>

#ifdef ZYFOR_PROGRAM_DIR

using namespace screentest;

namespace {

// On the null device, or on GL (true).
class ScreensScenario : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam()) {
            static GpuDevice* keeper = [] {
                setenv("SDL_VIDEODRIVER", "offscreen", 0);
                return CreateHiddenGlGpuDevice(16, 16);
            }();
            if (!keeper)
                GTEST_SKIP() << "no GL 4.5 context";
        }
        InstallScreenEntryPoints({});
        InstallScreens();
        program = std::make_unique<headless::Program>(std::string(), GetParam() ? &headless::GlDevice
                                                                                : &headless::NullDevice);
        ASSERT_TRUE(program->Start());
        // The pointer the test moves, in place of the program's scripted input.
        InputDevice*& slot = GetEngine()->Parts().inputDevices[0];
        original = slot;
        slot = &pointer;
        pointer.SetMouseCursor(0, 1);
    }
    void TearDown() override
    {
        if (GetEngine())
            GetEngine()->Parts().inputDevices[0] = original;
        program.reset();
        InstallScreenEntryPoints({});
    }
    void Passes(int n)
    {
        for (int i = 0; i < n; ++i)
            program->Pass(20.0);
    }
    // Press and release at the point, two passes each.
    void Click(int x, int y)
    {
        pointer.at = MousePoint{x, y};
        Passes(2);
        pointer.SetKey(1, true);
        Passes(2);
        pointer.SetKey(1, false);
        Passes(2);
    }
    void ClickControl(ScreenWindow& screen, int id)
    {
        GuiWindow* w = screen.GetWindow();
        GuiControl* c = w ? w->FindControl(id) : nullptr;
        ASSERT_NE(c, nullptr);
        Click(w->x + c->x + c->width / 2, w->y + c->y + c->height / 2);
    }
    // On GL: the frame on the screen is no single colour (every seventh pixel sampled).
    void ExpectPicture(const char* what)
    {
        if (!GetParam())
            return;
        Game& game = *program->game;
        std::vector<uint8_t> bytes;
        ASSERT_EQ(game.GetEngine()->Parts().renderDevice->Gpu()->ReadSurface(
                      game.GetRenderer()->CurrentColourSurface(), &bytes),
                  GPU_OK);
        std::set<uint32_t> colours;
        for (size_t i = 0; i + 3 < bytes.size(); i += 4 * 7)
            colours.insert(uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16);
        EXPECT_GT(colours.size(), 8u) << what;
    }

    std::unique_ptr<headless::Program> program;
    PointerInput pointer;
    InputDevice* original = nullptr;
};

} // namespace

TEST_P(ScreensScenario, SkirmishPauseResumeEndTurnAndSurrenderByMouse)
{
    Game& game = *program->game;
    ScreenSet& s = TheScreens();
    ASSERT_NE(s.pause, nullptr);
    // Every atlas and text the screens use is in the archive.
    for (int atlas : {ATLAS_INGAME_UI, ATLAS_UI_BITS, ATLAS_BUTTON_BITS, ATLAS_ZOOMER, ATLAS_CHOICE_BACK}) {
        EXPECT_NE(GetGuiAtlas(atlas), 0) << GuiAtlasName(atlas);
    }
    for (int type = 0; type < 40; ++type) {
        if (*ScreenTitleKey(type)) {
            EXPECT_NE(LookupString(ScreenTitleKey(type)).ToUtf8(), "No String") << type;
        }
    }
    for (const char* key :
         {"MC_TITLE", "MC_CANCEL", "MC_ATTACK", "GEN_DAY", "GEN_DAYP", "GEN_YES", "GEN_NO", "GEN_RESUME",
          "MM_SETTINGS", "SAVE", "STATEOBJ", "QUITLEVEL", "TURN_END", "CONFIRM_SURRENDER"}) {
        EXPECT_NE(LookupString(key).ToUtf8(), "No String") << key;
    }
    EXPECT_TRUE(s.mainMenu->IsActive());
    CloseAllGuiWindows();

    ASSERT_TRUE(program->StartSkirmish("Coast"));
    Passes(20);
    ASSERT_TRUE(s.statusBar->IsActive());
    EXPECT_EQ(s.statusBar->slideOffset, 0.0f);
    ExpectPicture("the battle and its bars");

    Click(56, 56);
    ASSERT_TRUE(s.pause->IsActive());
    EXPECT_TRUE(game.IsPaused());
    Passes(20);
    ExpectPicture("pause");
    ClickControl(*s.pause, PauseScreen::kResume);
    EXPECT_FALSE(s.pause->IsActive());
    EXPECT_FALSE(game.IsPaused());
    Passes(20);

    const int width = GetScreenMetrics().width;
    Click(width - 56, 56);
    ASSERT_TRUE(s.turnMenu->IsActive());
    Passes(20);
    EXPECT_NE(s.turnMenu->portrait, 0);
    ExpectPicture("turn menu");
    ClickControl(*s.turnMenu, TurnMenuScreen::kYes);
    EXPECT_FALSE(s.turnMenu->IsActive());
    EXPECT_EQ(s.turnMenu->portrait, 0);
    EXPECT_TRUE(program->PassUntil([&] { return program->BluesTurn(); }, 3000));
    Passes(20);

    Click(56, 56);
    Passes(20);
    ClickControl(*s.pause, PauseScreen::kQuit);
    ASSERT_TRUE(s.confirm->IsActive());
    Passes(20);
    ExpectPicture("surrender question");
    ClickControl(*s.confirm, ConfirmScreen::kYes);
    EXPECT_EQ(game.GetGameState(), STATE_FRONT_END);
    EXPECT_EQ(game.GetTeamList(), nullptr);
    EXPECT_FALSE(game.IsPaused());
    EXPECT_TRUE(s.mainMenu->IsActive());
    Passes(20);
    ExpectPicture("front end");
}

INSTANTIATE_TEST_SUITE_P(Devices, ScreensScenario, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Gl" : "Null";
                         });

#endif
