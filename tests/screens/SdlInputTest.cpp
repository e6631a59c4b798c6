// The battle's screens driven through a real SDL engine (the offscreen video driver, the null
// render back end, a clock the test sets): SDL mouse events open and answer the pause screen,
// the surrender question and the turn menu; keys and a virtual game controller change nothing
// on a screen, even with the pointer resting on a button.
#include "ScreensTestSupport.h"
#include "platform/SdlEngine.h"
#include "platform/gpu/GpuDevice.h"
#include "render/RenderDevice.h"
#include "render/RenderSteps.h"
#include "ui/UiSteps.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace screentest;

namespace {

// The frame-timer step's create callback receives only the engine, so it leaves the timer here for
// SetUp to pick up. Each SetUp replaces the pointer, and nothing may use it once that test's
// engine is gone.
ManualTimer* g_sdlScreensTimer = nullptr;

// Ignores the requested present parameters. The back buffer has the same 1024 x 768 size as the
// window and PictureTarget, so one set of coordinates serves all three.
GpuDevice* SdlScreensNullDevice(Engine&, const GpuPresentParameters&)
{
    GpuNullConfig config;
    config.backBufferWidth = 1024;
    config.backBufferHeight = 768;
    return CreateNullGpuDevice(config);
}

class ScreensSdlInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The last argument 0 keeps a value already in the environment, so a driver chosen from
        // outside wins over these defaults.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // The offscreen driver never gives SDL's own keyboard focus, without which SDL drops
        // pad input.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        gametest::Log().clear();
        EngineSteps steps = DefaultEngineSteps();
        InstallPlatformSteps(steps);
        InstallRenderSteps(steps);
        InstallUiSteps(steps);
        // Replaced after the three installs, so none of them can put another timer back. From here
        // time moves only when the test changes nowMs.
        steps.step[EngineStepFrameTimer].create = [](Engine& e) {
            g_sdlScreensTimer = new ManualTimer();
            e.Parts().timer = g_sdlScreensTimer;
            return 1;
        };
        // Must be in place before CreateEngine runs the steps. The setting is global, so TearDown
        // clears it for later tests.
        SetGpuDeviceFactory(&SdlScreensNullDevice);
        AppConfig config;
        config.title = "ScreensSdlInput";
        config.windowed = 1;
        config.width = 1024;
        config.height = 768;
        engine = CreateEngine(config, steps);
        // A failed assertion here ends SetUp. gtest then skips the test body but still runs
        // TearDown, where resetting an empty game and deleting a null engine do nothing.
        ASSERT_NE(engine, nullptr) << EngineStepName(LastCreateEngineFailedStep()) << ": " << SDL_GetError();
        timer = g_sdlScreensTimer;
        timer->nowMs = 1000.0;
        // The window's focus event is made by hand and queued. The engine handles it in the Frame
        // call below, which is why HasFocus is checked only after that frame.
        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        focus.window.windowID = SDL_GetWindowID(PlatformWindow());
        SDL_PushEvent(&focus);
        engine->Frame(nullptr, 0);
        ASSERT_EQ(engine->HasFocus(), 1);
        engine->Input()->SetMouseCursor(0, 1);

        InstallScreenEntryPoints({});
        InstallScreens();
        // The screens are created through these hooks, so they go in before the Game is built and
        // enters STATE_BOOT.
        InstallGlobalAssetHooks(ScreensOnlyHooks());
        game = std::make_unique<Game>(engine);
        // The game draws into the recording target, not through the SDL engine's own renderer.
        // Only input and timing take the real path.
        game->SetRenderer(&target);
        RefreshScreenMetrics(&target);
        game->SetMusic(&music);
        game->SetTurnAnnouncer(std::make_unique<gametest::RecordingAnnouncer>());
        game->SetSavedBattles(std::make_unique<gametest::RecordingSaves>());
        game->SetGameState(STATE_BOOT);
        CloseAllGuiWindows();
        game->SetGameMode(GAME_MODE_SKIRMISH);
        gametest::AdoptMap(*game, gametest::SkirmishMap(
                                      {{2, 2, STRUCTURE_HQ, TEAM_BLUE}, {9, 9, STRUCTURE_HQ, TEAM_GREEN}}));
        game->SetGameState(STATE_TURN_START);
        game->SetGameState(STATE_TURN);
        GetScreenEntryPoints().openBattleBars();
        // Thirty frames of 1/60 s are 500 ms, enough for the bars to come to rest before the first
        // click.
        Frames(30);
    }
    void TearDown() override
    {
        // The test's own handle is closed before the virtual device behind it is detached. Both
        // are skipped in tests that never call AttachPad.
        if (stick)
            SDL_JoystickClose(stick);
        if (pad >= 0)
            SDL_JoystickDetachVirtual(pad);
        // Reset by hand because the game holds pointers to music and target. Those members are
        // declared after it, so C++ would destroy them first. The engine it was built on must also
        // still exist here.
        game.reset();
        DestroyScreens();
        delete engine;
        SetGpuDeviceFactory(nullptr);
        InstallScreenEntryPoints({});
        InstallGlobalAssetHooks(DefaultGlobalAssetHooks());
    }

    // One engine frame (SDL's events, the input, the GUI's input) and the GUI's drawing.
    void Frame(double ms = 1000.0 / 60.0)
    {
        // The clock moves before the engine's frame, so that frame already sees the new time.
        timer->nowMs += ms;
        engine->Frame(nullptr, 0);
        // Forgetting first leaves only the latest frame's pictures in the target.
        target.Forget();
        DrawGui(&target);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    // Each event gets a frame of its own, so a press and its release never fall into the same
    // frame, where the GUI might miss the press.
    void Push(SDL_Event& e)
    {
        SDL_PushEvent(&e);
        Frame();
    }
    void Move(int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(PlatformWindow());
        e.motion.x = x;
        e.motion.y = y;
        Push(e);
    }
    void Button(bool down, int x, int y)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(PlatformWindow());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        Push(e);
    }
    // The move has its own frame, so the pointer is already over the control when the button goes
    // down. With the final frame a click takes four frames, about 67 ms.
    void Click(int x, int y)
    {
        Move(x, y);
        Button(true, x, y);
        Button(false, x, y);
        Frame();
    }
    // Control positions are relative to their window. A window at (100, 50) with an 80 x 40
    // control at (20, 30) gives (160, 100). A missing window also ends up as a null control, so
    // one check covers both. ASSERT_NE needs a void function, so a failure is recorded and (0, 0)
    // returned.
    SDL_Point Centre(ScreenWindow& screen, int id)
    {
        GuiWindow* w = screen.GetWindow();
        GuiControl* c = w ? w->FindControl(id) : nullptr;
        EXPECT_NE(c, nullptr) << id;
        return c ? SDL_Point{w->x + c->x + c->width / 2, w->y + c->y + c->height / 2} : SDL_Point{0, 0};
    }
    void ClickControl(ScreenWindow& screen, int id)
    {
        const SDL_Point p = Centre(screen, id);
        Click(p.x, p.y);
    }
    void Tap(SDL_Scancode scancode)
    {
        for (bool down : {true, false}) {
            // Runs on the second pass: the key-down has had its frame and the key-up is not yet
            // pushed, so the key must still read as held.
            if (!down)
                keysSeen += engine->Input()->ReadKey(13).down + engine->Input()->ReadKey(27).down;
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = scancode;
            e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
            e.key.windowID = SDL_GetWindowID(PlatformWindow());
            Push(e);
        }
    }
    // A virtual game controller, attached once a test.
    bool AttachPad()
    {
        // Returns a device index, or a negative value on failure. TearDown relies on that sign to
        // know whether there is a device to detach.
        pad = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
        if (pad < 0)
            return false;
        stick = SDL_JoystickOpen(pad);
        // Gives the engine frames in which to notice the new device before any button is pressed.
        Frames(2);
        return stick != nullptr;
    }
    void PressPad(int button)
    {
        // This sets the device's state and pushes no event itself. SDL reports the change when it
        // next updates its joysticks, hence the frames before the button is read.
        SDL_JoystickSetVirtualButton(stick, button, 1);
        Frames(2);
        // Read while the button is still held. Only A is counted, so the other buttons must leave
        // padSeen as it was.
        padSeen += engine->Input()->ReadKey(PadA).down;
        SDL_JoystickSetVirtualButton(stick, button, 0);
        Frames(2);
    }
    void Settle() { Frames(30); }

    gametest::UnitTablesFixture tables;
    Engine* engine = nullptr;
    ManualTimer* timer = nullptr;
    std::unique_ptr<Game> game;
    gametest::RecordingMusic music;
    PictureTarget target;
    int pad = -1;
    SDL_Joystick* stick = nullptr;
    int keysSeen = 0; // frames Return or Escape was down
    int padSeen = 0;  // frames the pad's A was down
};

int OpenMenuCount()
{
    int open = 0;
    // The cast gives null for an empty slot and for a screen that is not a MenuScreen, so the open
    // battle bars do not count.
    for (int i = 0; i < kScreenCount; ++i)
        if (auto* m = dynamic_cast<MenuScreen*>(ScreenAt(i)); m && m->IsActive())
            ++open;
    return open;
}

constexpr int kPauseX = 56, kPauseY = 56;        // the status bar's pause button
// 968 is 1024 - 56, so the two buttons mirror each other across the screen's width.
constexpr int kTurnMenuX = 968, kTurnMenuY = 56; // the button bar's turn-menu button

} // namespace

TEST_F(ScreensSdlInput, PauseSurrenderAndTurnMenuBySdlMouse)
{
    ScreenSet& s = TheScreens();
    Click(kPauseX, kPauseY);
    ASSERT_TRUE(s.pause->IsActive());
    // The pause screen zooms out of the point that was clicked.
    EXPECT_EQ(s.pause->startX, float(kPauseX));
    EXPECT_TRUE(game->IsPaused());
    Settle();
    EXPECT_FALSE(s.statusBar->IsActive());
    ClickControl(*s.pause, PauseScreen::kResume);
    EXPECT_FALSE(s.pause->IsActive());
    EXPECT_FALSE(game->IsPaused());
    EXPECT_TRUE(s.statusBar->IsActive());
    Settle();

    // Surrender's "no" goes back to pause, zooming from the pointer, still paused.
    Click(kPauseX, kPauseY);
    Settle();
    ClickControl(*s.pause, PauseScreen::kQuit);
    ASSERT_TRUE(s.confirm->IsActive());
    EXPECT_TRUE(game->IsPaused());
    Settle();
    // Taken before the click, because the click closes the window the position is computed from.
    const SDL_Point no = Centre(*s.confirm, ConfirmScreen::kNo);
    ClickControl(*s.confirm, ConfirmScreen::kNo);
    EXPECT_FALSE(s.confirm->IsActive());
    ASSERT_TRUE(s.pause->IsActive());
    // Checked with no Settle in between: half a second later the screen would already be
    // MENU_SCREEN_OPEN.
    EXPECT_EQ(s.pause->state, MENU_SCREEN_OPENING);
    EXPECT_EQ(s.pause->startX, float(no.x));
    EXPECT_EQ(s.pause->startY, float(no.y));
    EXPECT_TRUE(game->IsPaused());
    Settle();
    ClickControl(*s.pause, PauseScreen::kResume);
    EXPECT_FALSE(game->IsPaused());
    Settle();

    // The turn menu's "yes" ends the turn.
    const Team* before = game->GetTeamList()->GetCurrentTeam();
    Click(kTurnMenuX, kTurnMenuY);
    ASSERT_TRUE(s.turnMenu->IsActive());
    EXPECT_TRUE(game->IsPaused());
    Settle();
    ClickControl(*s.turnMenu, TurnMenuScreen::kYes);
    EXPECT_FALSE(s.turnMenu->IsActive());
    EXPECT_FALSE(game->IsPaused());
    EXPECT_EQ(game->GetGameState(), STATE_TURN_START);
    // The turn has passed to another team by the time the click returns, with no extra frames.
    EXPECT_NE(game->GetTeamList()->GetCurrentTeam(), before);
}

TEST_F(ScreensSdlInput, KeysAndPadChangeNothingOnAScreen)
{
    ScreenSet& s = TheScreens();
    ASSERT_TRUE(AttachPad()) << SDL_GetError();
    struct Case
    {
        const char* name;
        int opener; // 0: the pause button, 1: the turn-menu button, 2: pause then surrender
        int restOn;
    };
    // The cases share one battle, so each must end unpaused with the bars back, or the next
    // opening click finds no button.
    for (const Case& c : {Case{"pause", 0, PauseScreen::kResume}, Case{"turn menu", 1, TurnMenuScreen::kYes},
                          Case{"surrender", 2, ConfirmScreen::kYes}}) {
        SCOPED_TRACE(c.name);
        Click(c.opener == 1 ? kTurnMenuX : kPauseX, c.opener == 1 ? kTurnMenuY : kPauseY);
        Settle();
        if (c.opener == 2) {
            ClickControl(*s.pause, PauseScreen::kQuit);
            Settle();
        }
        // The three screens have different types, so each is cast to the common base to give the
        // conditional a single type.
        MenuScreen* screen = c.opener == 0   ? static_cast<MenuScreen*>(s.pause)
                             : c.opener == 1 ? static_cast<MenuScreen*>(s.turnMenu)
                                             : static_cast<MenuScreen*>(s.confirm);
        ASSERT_TRUE(screen->IsActive());
        // The pointer rests on a button: a keyboard or pad "press" would have something to act on.
        const SDL_Point p = Centre(*screen, c.restOn);
        Move(p.x, p.y);
        Frames(2);
        const int state = game->GetGameState();
        for (SDL_Scancode key :
             {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_SPACE, SDL_SCANCODE_ESCAPE,
              SDL_SCANCODE_TAB, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT,
              SDL_SCANCODE_Y, SDL_SCANCODE_N, SDL_SCANCODE_BACKSPACE})
            Tap(key);
        for (int button : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
                           SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_BACK,
                           SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                           SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT})
            PressPad(button);
        Settle();
        // The presses reached the engine's input.
        EXPECT_EQ(keysSeen, 3); // Return, the keypad's Enter and Escape
        // Without these counts the checks below would also pass if no key or button had ever
        // arrived.
        EXPECT_EQ(padSeen, 1);
        // Both counters run on across the loop, so they start again from zero for the next case.
        keysSeen = padSeen = 0;
        EXPECT_TRUE(screen->IsActive());
        EXPECT_EQ(screen->state, MENU_SCREEN_OPEN);
        EXPECT_EQ(OpenMenuCount(), 1);
        EXPECT_TRUE(game->IsPaused());
        EXPECT_EQ(game->GetGameState(), state);
        EXPECT_FALSE(s.statusBar->IsActive());
        // The mouse still answers: the screen's way out.
        if (c.opener == 0) {
            ClickControl(*s.pause, PauseScreen::kResume);
        } else if (c.opener == 1) {
            ClickControl(*s.turnMenu, TurnMenuScreen::kNo);
        } else {
            // Surrender's "no" leads back to the pause screen, so this case needs a second click
            // to reach the battle.
            ClickControl(*s.confirm, ConfirmScreen::kNo);
            Settle();
            ClickControl(*s.pause, PauseScreen::kResume);
        }
        EXPECT_FALSE(game->IsPaused());
        EXPECT_EQ(OpenMenuCount(), 0);
        Settle();
    }
}
