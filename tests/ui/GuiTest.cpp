// GUI windows driven through the engine: an SDL engine under the offscreen driver with the render
// device on the null back end, a frame timer the test sets, and injected SDL events (focus,
// motion, buttons, keys) and a virtual game pad; the window's codes go to a recording callback
// and its drawing to a recording target and font.
#include "ui/Gui.h"
#include "GuiTestSupport.h"
#include "UiTestSupport.h"
#include "core/Engine.h"
#include "core/EngineTestSupport.h"
#include "platform/PlatformTestSupport.h"
#include "platform/SdlEngine.h"
#include "platform/gpu/GpuDevice.h"
#include "render/RenderDevice.h"
#include "render/RenderSteps.h"
#include "render/RenderTarget.h"
#include "ui/DebugDisplay.h"
#include "ui/Text.h"
#include "ui/UiSteps.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using uitest::CodeRecorder;
using uitest::RecordingTarget;

// Carries the frame timer out of the engine step that creates it: that step's lambda captures
// nothing, so SetUp reads the pointer back from here once CreateEngine has returned.
ManualTimer* g_timer = nullptr;

// Ignores the engine and the presentation parameters. The tests compare calls made on a recording
// target, not pixels, so the null device is enough for the engine to start.
GpuDevice* NullFactory(Engine&, const GpuPresentParameters&)
{
    return CreateNullGpuDevice();
}

// Each test gets a fresh engine whose clock moves when the test says so. The input helpers queue
// an SDL event and run one frame, so by the time a helper returns, the codes it caused are in
// `rec.log`. Windows are locals of the test body and are gone before TearDown deletes the engine.
class GuiTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // SDL drops joystick events while the application has no focus unless this hint is set. It
        // goes in before the engine exists, so it already holds when the engine starts SDL.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        EngineSteps steps = DefaultEngineSteps();
        InstallPlatformSteps(steps);
        InstallRenderSteps(steps);
        InstallUiSteps(steps);
        // Assigned after the Install calls, so that none of them can replace it. With this timer
        // the time between frames is exactly what Step adds, which the spring-back, blink and
        // tooltip tests count on.
        steps.step[EngineStepFrameTimer].create = [](Engine& e) {
            g_timer = new ManualTimer();
            e.Parts().timer = g_timer;
            return 1;
        };
        SetGpuDeviceFactory(&NullFactory);
        AppConfig config;
        config.title = "GuiTest";
        config.windowed = 1;
        config.width = 640;
        config.height = 480;
        engine = CreateEngine(config, steps);
        // A fatal failure here skips the test body, but GoogleTest still runs TearDown, which then
        // deletes a null engine without effect.
        ASSERT_NE(engine, nullptr) << EngineStepName(LastCreateEngineFailedStep()) << ": " << SDL_GetError();
        timer = g_timer;
        input = engine->Input();
        ASSERT_NE(input, nullptr);
        // Focus is given by a synthetic event addressed to the engine's own window. The Step after
        // it lets a frame take the event in, and HasFocus confirms that before any test sends
        // input.
        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        focus.window.windowID = SDL_GetWindowID(PlatformWindow());
        SDL_PushEvent(&focus);
        Step();
        ASSERT_EQ(engine->HasFocus(), 1);
        // The second argument shows the cursor. Windows take no pointer input while it is hidden,
        // as NoPointerInputWhileTheCursorIsHidden checks by passing 0, so the pointer tests depend
        // on this call.
        input->SetMouseCursor(0, 1);
        // Set before any window exists, because Init already sends a code to the callback.
        uitest::ActiveRecorder() = &rec;
        font = uitest::MakeSyntheticFont();
    }
    // The recorder and the font are members of the fixture and die after this method, so the
    // global pointers to them are cleared first. The engine goes before the device factory is
    // reset and before `env` gives up its folders.
    void TearDown() override
    {
        uitest::ActiveRecorder() = nullptr;
        SetGuiFont(nullptr);
        delete engine;
        SetGpuDeviceFactory(nullptr);
    }

    // One frame `ms` later on the clock.
    void Step(double ms = 16.0)
    {
        // The clock moves before the frame runs, so the frame sees the new time. Step(0) therefore
        // gives a frame in which no time has passed.
        timer->nowMs += ms;
        engine->Frame(nullptr, 0);
    }
    // Queues the motion in window pixels, then runs a 16 ms frame that delivers it. Hover codes
    // from the move are logged when this returns.
    void Move(int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
        Step();
    }
    // The event carries its own position, so a press can land on a control without a Move before
    // it; the window then sends the hover code between the action and the press.
    void Button(bool down, int x, int y)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
        Step();
    }
    // Takes two frames, one for the press and one for the release, so 32 ms pass on the clock.
    void Click(int x, int y)
    {
        Button(true, x, y);
        Button(false, x, y);
    }
    // Sets the scancode but no keycode, and addresses the event to the engine's window. One frame
    // runs per call, so a key stays held across later Steps until it is called again with false.
    void Key(SDL_Scancode scancode, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        e.key.windowID = SDL_GetWindowID(PlatformWindow());
        SDL_PushEvent(&e);
        Step();
    }
    void Tap(SDL_Scancode scancode)
    {
        Key(scancode, true);
        Key(scancode, false);
    }
    // A window at (100, 100) of 300 x 200 with the recording callback.
    void OpenWindow(GuiWindow& w, int keys = 0, int spatial = 0, int left = 100, int modal = 0)
    {
        // `keys` turns on key and pad navigation, and `spatial` makes focus moves go by position
        // instead of list order. A failed ASSERT leaves this helper but not the calling test.
        ASSERT_EQ(w.Init("Window", left, 100, 300, 200, &uitest::RecordingCallback, keys, spatial), 1);
        w.SetOpen(1, modal);
    }

    // Declared first, so it is constructed before the other members and before SetUp creates the
    // engine, and destroyed after them.
    ScratchEnvironment env; // own instance lock and save folders, the offscreen driver
    Engine* engine = nullptr;
    ManualTimer* timer = nullptr;
    InputDevice* input = nullptr;
    CodeRecorder rec;
    std::unique_ptr<uitest::RecordingFont> font;
};

// ---- Pointer -----------------------------------------------------------------------------------

TEST_F(GuiTest, AClickOnAButtonSendsPressAndRelease)
{
    GuiWindow w;
    w.Init("Window", 100, 100, 300, 200, &uitest::RecordingCallback, 0, 0);
    // Init reports itself with code 1, before the window has been opened.
    EXPECT_EQ(rec.log, "1:0");
    w.AddButton(7, IntRect{10, 10, 80, 30}, "OK", 0, nullptr, nullptr);
    rec.Clear();
    // The opening value is passed on in code 2, so 5 comes back as "2:5".
    w.SetOpen(5, 0);
    EXPECT_EQ(rec.log, "2:5");
    rec.Clear();
    // Control rectangles are relative to the window: the button covers x 110 to 190 and y 110 to
    // 140 on screen, so (120, 120) is on it.
    Move(120, 120);
    EXPECT_EQ(rec.log, "12:7");
    rec.Clear();
    Click(120, 120);
    // One press gives two codes: 8:4, the accept action for the window, then 9:7 for the button
    // under the pointer. The release adds 11:7:0 a frame later.
    EXPECT_EQ(rec.log, "8:4 9:7 11:7:0");
    // The game never saw the click.
    EXPECT_EQ(input->ReadKey(1).justPressed, 0);
}

TEST_F(GuiTest, PointerCasesOfTheWindowInput)
{
    struct Case
    {
        const char* name;
        void (*script)(GuiTest& t);
        const char* codes;
    };
    // The button covers (110, 110) to (190, 140) and the window (100, 100) to (400, 300). So (20,
    // 20) is outside both and gives no 8:4, while (300, 250) is on the window background and gives
    // 8:4 without a press code. A click needs both the press and the release on the button;
    // leaving it in between is allowed.
    const Case cases[] = {
        {"press begun outside never clicks",
         [](GuiTest& t) {
             t.Button(true, 20, 20);
             t.Move(120, 120);
             t.Button(false, 120, 120);
         },
         "12:7"},
        {"moving off before the release sends no release",
         [](GuiTest& t) {
             t.Button(true, 120, 120);
             t.Move(300, 250);
             t.Button(false, 300, 250);
         },
         "8:4 12:7 9:7"},
        {"moving back before the release clicks",
         [](GuiTest& t) {
             t.Button(true, 120, 120);
             t.Move(300, 250);
             t.Move(121, 121);
             t.Button(false, 121, 121);
         },
         "8:4 12:7 9:7 12:7 11:7:0"},
        {"a press begun on the window background is no click",
         [](GuiTest& t) {
             t.Button(true, 300, 250);
             t.Move(120, 120);
             t.Button(false, 120, 120);
         },
         "8:4 12:7"},
    };
    for (const Case& c : cases) {
        GuiWindow w;
        OpenWindow(w);
        w.AddButton(7, IntRect{10, 10, 80, 30}, "OK", 0, nullptr, nullptr);
        // Parks the pointer off the window, so that the next arrival on the button counts as a new
        // hover and sends 12:7 again.
        Move(5, 5);
        rec.Clear();
        c.script(*this);
        EXPECT_EQ(rec.log, c.codes) << c.name;
        // Runs one more frame with the button up and the pointer outside, so no press or hover is
        // carried into the next case.
        Button(false, 5, 5);
    }
}

TEST_F(GuiTest, ModalWindowsAloneGetThePointer)
{
    // The windows lie side by side, the plain one at x 0 to 300 and the modal one at 320 to 620.
    // (20, 120) is thus on the plain window's button and (340, 120) on the modal one's.
    GuiWindow plain, modal;
    OpenWindow(plain, 0, 0, 0);
    plain.AddButton(1, IntRect{10, 10, 80, 30}, "A", 0, nullptr, nullptr);
    OpenWindow(modal, 0, 0, 320, 1);
    modal.AddButton(2, IntRect{10, 10, 80, 30}, "B", 0, nullptr, nullptr);
    rec.Clear();
    Move(20, 120);
    Click(20, 120);
    // Only the modal window hears of the press (as every window given the pointer does), and
    // the other window's button is neither pressed nor clicked.
    EXPECT_EQ(rec.log, "8:4");
    rec.Clear();
    Move(340, 120);
    Click(340, 120);
    EXPECT_EQ(rec.log, "12:2 8:4 9:2 11:2:0");
}

TEST_F(GuiTest, AnAnsweredPressIsIgnoredUntilRelease)
{
    GuiWindow w;
    OpenWindow(w);
    w.AddButton(7, IntRect{10, 10, 80, 30}, "OK", 0, nullptr, nullptr);
    Move(120, 120);
    // Makes the callback answer code 9 with 1. The press counts as dealt with: the release on the
    // same button brings no 11, although `answer[9]` is back to 0 by then.
    rec.answer[9] = 1;
    rec.Clear();
    Button(true, 120, 120);
    rec.answer[9] = 0;
    Move(122, 122);
    Button(false, 122, 122);
    EXPECT_EQ(rec.log, "8:4 9:7");
    // The next press is heard again.
    rec.Clear();
    Click(122, 122);
    EXPECT_EQ(rec.log, "8:4 9:7 11:7:0");
    // So is an answered code 8: the press goes no further.
    rec.answer[8] = 1;
    rec.Clear();
    Click(122, 122);
    EXPECT_EQ(rec.log, "8:4");
}

TEST_F(GuiTest, NoPointerInputWhileTheCursorIsHidden)
{
    GuiWindow w;
    OpenWindow(w);
    w.AddButton(7, IntRect{10, 10, 80, 30}, "OK", 0, nullptr, nullptr);
    // Undoes what SetUp turned on. The window stays open and the pointer still crosses the button,
    // yet not even a hover code is sent.
    input->SetMouseCursor(0, 0);
    rec.Clear();
    Move(120, 120);
    Click(120, 120);
    EXPECT_EQ(rec.log, "");
}

TEST_F(GuiTest, AClickMovesTheFocus)
{
    GuiWindow w;
    OpenWindow(w);
    w.AddButton(1, IntRect{10, 10, 80, 30}, "A", 0, nullptr, nullptr);
    w.AddButton(2, IntRect{10, 50, 80, 30}, "B", 0, nullptr, nullptr);
    // OpenWindow opened the window while it had no controls, so it is opened again to give the
    // first button the focus.
    w.SetOpen(1, 0);
    ASSERT_EQ(w.GetFocusedControl()->id, 1);
    Move(120, 160);
    rec.Clear();
    Click(120, 160);
    // The focus code 6:2 comes between the action and the press, so the button already has the
    // focus when its owner hears 9:2.
    EXPECT_EQ(rec.log, "8:4 6:2 9:2 11:2:0");
    EXPECT_EQ(w.GetFocusedControl()->id, 2);
}

// ---- Focus ---------------------------------------------------------------------------------------

TEST_F(GuiTest, OpeningFocusesTheFirstButtonAdded)
{
    // The list box is added before the buttons and still does not get the focus on opening: a
    // button is preferred, and among the buttons the first one added.
    GuiWindow w;
    OpenWindow(w);
    w.AddListBox(9, IntRect{200, 10, 80, 100}, 0, nullptr, nullptr);
    for (int id : {1, 2, 3})
        w.AddButton(id, IntRect{10, 10 + 40 * id, 80, 30}, "B", 0, nullptr, nullptr);
    w.SetOpen(1, 0);
    ASSERT_NE(w.GetFocusedControl(), nullptr);
    EXPECT_EQ(w.GetFocusedControl()->id, 1);
    // Reopened, the control focused last keeps the focus.
    w.FocusControl(3);
    w.SetOpen(0, 0);
    w.SetOpen(1, 0);
    EXPECT_EQ(w.GetFocusedControl()->id, 3);
    // The control is remembered across closing, but its focus time starts again from zero.
    EXPECT_EQ(w.focused->focusTime, 0.0f);
}

TEST_F(GuiTest, SpatialMovesPreferTheSameColumn)
{
    GuiWindow w;
    OpenWindow(w, 1, 1);
    w.AddButton(1, IntRect{0, 0, 50, 20}, "from", 0, nullptr, nullptr);
    w.AddButton(2, IntRect{60, 40, 50, 20}, "near, aside", 0, nullptr, nullptr);
    w.AddButton(3, IntRect{0, 100, 50, 20}, "below", 0, nullptr, nullptr);
    w.AddButton(4, IntRect{0, -100, 50, 20}, "above", 0, nullptr, nullptr);
    w.FocusControl(1);
    // Button 2 is nearer to button 1 in a straight line, about 72 pixels for (60, 40) against 100
    // for (0, 100). Button 3 wins because it shares the left edge.
    EXPECT_EQ(w.MoveFocusByDistance(0, 1), 1);
    EXPECT_EQ(w.GetFocusedControl()->id, 3);
    w.FocusControl(1);
    EXPECT_EQ(w.MoveFocusByDistance(1, 0), 1);
    EXPECT_EQ(w.GetFocusedControl()->id, 2);
    // Equal left edges never qualify: nothing to the left.
    w.FocusControl(1);
    // With no candidate the call returns 0 and the focus stays where it was.
    EXPECT_EQ(w.MoveFocusByDistance(-1, 0), 0);
    EXPECT_EQ(w.GetFocusedControl()->id, 1);
    // A tie goes to the first in list order (the latest added).
    w.AddButton(5, IntRect{0, 100, 50, 20}, "twin", 0, nullptr, nullptr);
    w.FocusControl(1);
    w.MoveFocusByDistance(0, 1);
    EXPECT_EQ(w.GetFocusedControl()->id, 5);
}

TEST_F(GuiTest, DisablingTheFocusedButtonMovesTheFocusOn)
{
    GuiWindow w;
    OpenWindow(w);
    GuiButton* a = w.AddButton(1, IntRect{0, 0, 50, 20}, "A", 0, nullptr, nullptr);
    GuiButton* b = w.AddButton(2, IntRect{0, 30, 50, 20}, "B", 0, nullptr, nullptr);
    w.AddButton(3, IntRect{0, 60, 50, 20}, "C", 0, nullptr, nullptr);
    a->SetDisabled(1);
    w.FocusControl(3);
    b->SetDisabled(1);
    // FocusControl accepts a disabled control. Disabling it once more then looks for a successor,
    // finds none and leaves the focus on 2.
    w.FocusControl(2);
    // The list runs C, B, A: past B only A, which is disabled too.
    b->SetDisabled(1);
    EXPECT_EQ(w.GetFocusedControl()->id, 2);
    a->SetDisabled(0);
    w.FocusControl(3);
    // From C the search passes B, still disabled, and ends at A, which was enabled again just
    // before. Any non-zero value disables, here 2.
    w.GetFocusedControl()->SetDisabled(2);
    EXPECT_EQ(w.GetFocusedControl()->id, 1);
}

TEST_F(GuiTest, WindowWithoutFocusableControlsSendsNoFocusCode)
{
    GuiWindow w;
    OpenWindow(w, 1, 0);
    rec.Clear();
    Tap(SDL_SCANCODE_DOWN);
    Tap(SDL_SCANCODE_RIGHT);
    // The number after 8 is the action: 0 up, 1 down, 2 left, 3 right, 4 accept and 5 back. The
    // window hears of the action even when there is no control to move to, and a key's release
    // sends nothing here.
    EXPECT_EQ(rec.log, "8:1 8:3");
}

// ---- Keys and pad ----------------------------------------------------------------------------------

TEST_F(GuiTest, KeysMoveAlongTheListOnTheirPressOnly)
{
    GuiWindow w;
    OpenWindow(w, 1, 0);
    for (int id : {1, 2, 3})
        w.AddButton(id, IntRect{10, 40 * id, 80, 30}, "B", 0, nullptr, nullptr);
    w.SetOpen(1, 0);
    rec.Clear();
    // Down goes back along the list (towards later-added controls); held, it moves once.
    Key(SDL_SCANCODE_DOWN, true);
    // Thirty frames of 50 ms hold the key for another 1.5 seconds, and the log must still show a
    // single move.
    for (int i = 0; i < 30; ++i)
        Step(50);
    Key(SDL_SCANCODE_DOWN, false);
    EXPECT_EQ(rec.log, "8:1 6:2");
    Tap(SDL_SCANCODE_DOWN);
    Tap(SDL_SCANCODE_DOWN);
    Tap(SDL_SCANCODE_UP);
    // The second Down finds the focus on 3, the end of the list. It does not wrap round, but code
    // 6 is sent again for the same control.
    EXPECT_EQ(rec.log, "8:1 6:2 8:1 6:3 8:1 6:3 8:0 6:2");
    rec.Clear();
    Tap(SDL_SCANCODE_ESCAPE);
    Tap(SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(rec.log, "8:5 8:5");
    // An answered action goes no further.
    rec.answer[8] = 1;
    // The callback now answers the action itself, so no 6 follows 8:0 and the focus stays on 2.
    rec.Clear();
    Tap(SDL_SCANCODE_UP);
    EXPECT_EQ(rec.log, "8:0");
    EXPECT_EQ(w.GetFocusedControl()->id, 2);
}

TEST_F(GuiTest, AcceptHeldKeepsTheButtonPressed)
{
    GuiWindow w;
    OpenWindow(w, 1, 0);
    GuiButton* b = w.AddButton(4, IntRect{10, 10, 80, 30}, "B", 0, nullptr, nullptr);
    w.SetOpen(1, 0);
    // Moves the pointer away from the window, so the pressed state below can come from the key
    // alone.
    Move(5, 5);
    rec.Clear();
    Key(SDL_SCANCODE_RETURN, true);
    for (int i = 0; i < 5; ++i) {
        Step();
        EXPECT_EQ(b->IsPressed(), 1) << i;
    }
    Key(SDL_SCANCODE_RETURN, false);
    EXPECT_EQ(b->IsPressed(), 0);
    // However many frames the key is held, the press is sent once; the release code follows when
    // the key goes up.
    EXPECT_EQ(rec.log, "8:4 9:4 11:4:0");
}

TEST_F(GuiTest, TheGameReadsNoKeysWhileAWindowTakesThem)
{
    GuiWindow w;
    OpenWindow(w, 1, 0);
    // The key is left held on purpose. The window hides it from the game while open, and after
    // closing the same key reads as down without a new key event.
    Key(SDL_SCANCODE_A, true);
    EXPECT_EQ(input->IsActive(), 0);
    EXPECT_EQ(input->ReadKey(65).down, 0);
    w.SetOpen(0, 0);
    Step();
    EXPECT_EQ(input->IsActive(), 1);
    EXPECT_EQ(input->ReadKey(65).down, 1);
    // A window without key navigation leaves the keys to the game.
    GuiWindow pointerOnly;
    OpenWindow(pointerOnly, 0, 0);
    Step();
    EXPECT_EQ(input->IsActive(), 1);
}

TEST_F(GuiTest, SlidersStepAndListsMoveTheirSelectionByKey)
{
    GuiWindow w;
    OpenWindow(w, 1, 0);
    GuiSlider* s = w.AddSlider(5, IntRect{10, 10, 200, 20}, "S", 0, nullptr, nullptr);
    // Three steps give the values 0 to 2.
    s->SetStepCount(3);
    GuiListBox* list = w.AddListBox(6, IntRect{10, 40, 200, 100}, 0, nullptr, nullptr);
    list->AddItem(EngineString("one"), 1);
    list->AddItem(EngineString("two"), 2);
    w.FocusControl(5);
    rec.Clear();
    Tap(SDL_SCANCODE_LEFT);
    Tap(SDL_SCANCODE_RIGHT);
    Tap(SDL_SCANCODE_RIGHT);
    Tap(SDL_SCANCODE_RIGHT);
    // Left at 0 and the third Right at 2 change nothing, so they send the action without a code
    // 13.
    EXPECT_EQ(rec.log, "8:2 8:3 13:5:1 8:3 13:5:2 8:3");
    w.FocusControl(6);
    rec.Clear();
    Tap(SDL_SCANCODE_UP);
    Tap(SDL_SCANCODE_DOWN);
    Tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(list->GetSelection(), 1);
    Tap(SDL_SCANCODE_RETURN);
    // Up at the first row and Down at the last leave the selection alone, but the list keeps the
    // focus and 6:6 is sent each time. The final 11:6:1 carries the row index 1, not the item's
    // value, which is 2.
    EXPECT_EQ(rec.log, "8:0 6:6 8:1 6:6 8:1 6:6 8:4 9:6 11:6:1");
}

// A game pad made with SDL's virtual joystick interface, attached and opened for the lifetime of
// the object. Set changes the pad's state, which SDL reports at the next event pump; Push queues a
// finished event. Check Ok before using either, since both need the open joystick.
class VirtualPad
{
public:
    VirtualPad()
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        // Described as a game controller with SDL's full set of axes and buttons, so that a
        // controller button number can be used directly as the joystick button number in Set.
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        if (index_ >= 0)
            joystick_ = SDL_JoystickOpen(index_);
    }
    // Closes the joystick before detaching its device, and skips whichever step never succeeded in
    // the constructor.
    ~VirtualPad()
    {
        if (joystick_)
            SDL_JoystickClose(joystick_);
        if (index_ >= 0)
            SDL_JoystickDetachVirtual(index_);
    }
    bool Ok() const { return joystick_ != nullptr; }
    void Set(SDL_GameControllerButton button, bool down)
    {
        SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
    }
    // The pad's button event as SDL would deliver it, without changing the pad's state (the
    // virtual pad reports only the state it has when events are pumped).
    void Push(SDL_GameControllerButton button, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        // SDL identifies the pad in button events by its instance id, which is not the device
        // index kept in `index_`.
        e.cbutton.which = SDL_JoystickInstanceID(joystick_);
        e.cbutton.button = uint8_t(button);
        e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }

private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

TEST_F(GuiTest, ThePadNavigatesAsTheKeysDo)
{
    VirtualPad pad;
    ASSERT_TRUE(pad.Ok()) << SDL_GetError();
    // Runs a frame so that the engine can take in the pad's arrival before the first button is
    // sent.
    Step();
    GuiWindow w;
    OpenWindow(w, 1, 1);
    w.AddButton(1, IntRect{10, 10, 80, 30}, "A", 0, nullptr, nullptr);
    w.AddButton(2, IntRect{10, 60, 80, 30}, "B", 0, nullptr, nullptr);
    w.AddButton(3, IntRect{110, 60, 80, 30}, "C", 0, nullptr, nullptr);
    w.SetOpen(1, 0);
    rec.Clear();
    // The state must be pumped between down and up; setting both before one frame would leave SDL
    // nothing to report.
    const auto tap = [&](SDL_GameControllerButton b) {
        pad.Set(b, true);
        Step();
        pad.Set(b, false);
        Step();
    };
    tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    tap(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
    tap(SDL_CONTROLLER_BUTTON_A);
    tap(SDL_CONTROLLER_BUTTON_B);
    // Down goes to 2, which is straight below 1, and Right to 3. Up from 3 has nothing in its own
    // column, so it takes 1, the control above and to the left.
    EXPECT_EQ(rec.log, "8:1 6:2 8:3 6:3 8:0 6:1 8:4 9:1 11:1:0 8:5");
}

// ---- Presses shorter than a frame ------------------------------------------------------------------

// A press released before its frame ends (a tap, a quick click at a low frame rate) counts as down
// in that frame, and its release shows in the next, from the mouse, a key or the pad.
TEST_F(GuiTest, APressReleasedWithinOneFrameClicksTheButton)
{
    VirtualPad pad;
    ASSERT_TRUE(pad.Ok()) << SDL_GetError();
    Step();
    GuiWindow w;
    OpenWindow(w, 1, 0);
    w.AddButton(7, IntRect{10, 10, 80, 30}, "OK", 0, nullptr, nullptr);
    w.SetOpen(1, 0);
    // The pointer rests on the button, which also has the focus, so mouse, key and pad all act on
    // the same control. The hover code is sent here and cleared from the log before the first
    // source.
    Move(120, 120);
    // This and `key` queue events without running a frame, unlike Button and Key, so a press and
    // its release can fall into the same frame.
    const auto mouse = [](bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = 120;
        e.button.y = 120;
        SDL_PushEvent(&e);
    };
    const auto key = [this](bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = SDL_SCANCODE_RETURN;
        e.key.windowID = SDL_GetWindowID(PlatformWindow());
        SDL_PushEvent(&e);
    };
    const struct
    {
        const char* name;
        // A std::function, because some of the sources are lambdas with captures and could not be
        // held as plain function pointers.
        std::function<void(bool)> push;
    } sources[] = {
        {"mouse", mouse},
        {"key", key},
        {"pad", [&pad](bool down) { pad.Push(SDL_CONTROLLER_BUTTON_A, down); }},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        rec.Clear();
        source.push(true);
        source.push(false);
        Step();
        EXPECT_EQ(rec.log, "8:4 9:7");
        Step();
        EXPECT_EQ(rec.log, "8:4 9:7 11:7:0");
        // A third frame proves that the delayed release is delivered once.
        Step();
        EXPECT_EQ(rec.log, "8:4 9:7 11:7:0");
    }
}

// Presses faster than frames are kept apart: each shows as a press and a release in frames of its
// own, so two clicks in one frame are two clicks, one after the other.
TEST_F(GuiTest, TwoClicksWithinOneFrameAreTwoClicksInTheFramesAfter)
{
    GuiWindow w;
    OpenWindow(w);
    w.AddButton(7, IntRect{10, 10, 80, 30}, "OK", 0, nullptr, nullptr);
    Move(120, 120);
    rec.Clear();
    // All four events are queued before the first frame runs, with the press and release of both
    // clicks in order.
    for (bool down : {true, false, true, false}) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = 120;
        e.button.y = 120;
        SDL_PushEvent(&e);
    }
    // What each frame adds to the log; the leading spaces are the separators between entries. The
    // fifth frame adds nothing because the queued clicks are used up.
    const char* const frames[] = {"8:4 9:7", " 11:7:0", " 8:4 9:7", " 11:7:0", ""};
    std::string expected;
    for (const char* frame : frames) {
        Step();
        expected += frame;
        EXPECT_EQ(rec.log, expected);
    }
}

// ---- Controls ----------------------------------------------------------------------------------------

TEST_F(GuiTest, ListRowsPressDragAndSpringBack)
{
    GuiWindow w;
    OpenWindow(w);
    GuiListBox* list = w.AddListBox(6, IntRect{10, 10, 200, 160}, 0, nullptr, nullptr);
    list->SetVisibleRows(5);
    EXPECT_EQ(list->GetRowHeight(), 32);
    for (int i = 0; i < 8; ++i)
        list->AddItem(EngineString("row"), i);
    // A row is 160 / 5 = 32 pixels high and the list starts at y 110, so row 3 covers 206 to 238
    // and `row3` is 210, four pixels inside it.
    const int x = 150, row3 = 100 + 10 + 3 * 32 + 4;
    Move(x, row3);
    rec.Clear();
    Button(true, x, row3);
    Move(x, row3 + 5);
    // Dragging the pointer down lowers the offset by the same distance. Five pixels still count as
    // a click, so the release below selects row 3.
    EXPECT_EQ(list->GetScrollOffset(), -5);
    Button(false, x, row3 + 5);
    EXPECT_EQ(rec.log, "8:4 9:6 11:6:3");
    EXPECT_EQ(list->GetSelection(), 3);
    // Put back by hand, since nothing has drawn the list and the spring-back happens while
    // drawing.
    list->scroll = 0;

    rec.Clear();
    Button(true, x, row3 - 32);
    Move(x, row3 - 32 + 10);
    Button(false, x, row3 - 32 + 10);
    // The ten-pixel move turns the press into a drag: no release code is sent and the selection
    // stays on row 3.
    EXPECT_EQ(rec.log, "8:4 9:6");
    EXPECT_EQ(list->GetSelection(), 3);
    EXPECT_EQ(list->GetScrollOffset(), -10);

    // Back at 2000 pixels a second on the game clock (16 ms: 32 pixels), never below one pixel
    // a frame, never past the rest position.
    RecordingTarget target;
    list->scroll = -70;
    for (int expected : {-38, -6, 0}) {
        Step(16);
        DrawGui(&target);
        EXPECT_EQ(list->GetScrollOffset(), expected);
    }
    // The lowest rest position is (8 - 5) * 32 = 96, and the list starts two pixels past it. No
    // time passes in Step(0), so the one-pixel minimum applies and 98 becomes 97.
    list->scroll = (8 - 5) * 32 + 2;
    Step(0);
    DrawGui(&target);
    EXPECT_EQ(list->GetScrollOffset(), 3 * 32 + 1);
}

TEST_F(GuiTest, ListRowsAndItemsOutOfRange)
{
    GuiWindow w;
    OpenWindow(w);
    GuiListBox* list = w.AddListBox(6, IntRect{0, 0, 100, 50}, 0, nullptr, nullptr);
    list->SetVisibleRows(0);
    EXPECT_EQ(list->visibleRows, 1);
    // Eighty rows in 50 pixels would give a height of 0 by integer division; the height is kept at
    // 1, so it can still be divided by.
    list->SetVisibleRows(80);
    EXPECT_EQ(list->GetRowHeight(), 1);
    list->SetVisibleRows(5);
    for (int i = 0; i < 40; ++i)
        list->AddItem(EngineString("r"), i);
    EXPECT_EQ(list->GetCount(), 40);
    EXPECT_EQ(list->GetItem(39).value, 39);
    // An index past the end is stored as it is, and the selected item then reads as empty. A
    // negative index is ignored, so the 50 is still there further down.
    list->SetSelection(50);
    EXPECT_EQ(list->GetSelection(), 50);
    EXPECT_TRUE(list->GetSelectedItem().text.IsEmpty());
    EXPECT_TRUE(list->GetItem(-1).text.IsEmpty());
    list->SetSelection(-2);
    EXPECT_EQ(list->GetSelection(), 50);
    // Over-scrolled down from the top: the space above row 0 is no row.
    list->scroll = -15;
    // Five rows in 50 pixels are 10 high. With the offset at -15, y 5 lies ten pixels above row 0,
    // and y 15 is exactly its top.
    EXPECT_EQ(list->RowAt(5), -1);
    EXPECT_EQ(list->RowAt(15), 0);
    list->Clear();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetSelection(), 0);
    EXPECT_TRUE(list->GetSelectedItem().text.IsEmpty());
}

TEST_F(GuiTest, SliderLayoutAndDrag)
{
    GuiWindow w;
    OpenWindow(w);
    GuiSlider* s = w.AddSlider(5, IntRect{20, 30, 200, 20}, "S", 0, nullptr, nullptr);
    s->SetStepCount(11);
    EXPECT_EQ(s->GetKnobRect().width, 20);
    // DragTo takes the pointer in screen pixels, then the window's corner. The knob is 20 wide and
    // centred on the pointer, which leaves 180 pixels of travel in ten steps of 18. Pointer offset
    // 10 gives 0, offset 190 gives 10, and offset 100 puts the knob at 90, so 90 / 18 = 5.
    s->DragTo(100 + 20 + 10, 0, 100, 100);
    EXPECT_EQ(s->GetValue(), 0);
    s->DragTo(100 + 20 + 190, 0, 100, 100);
    EXPECT_EQ(s->GetValue(), 10);
    EXPECT_EQ(s->GetKnobRect().x, 20 + 180);
    s->DragTo(100 + 20 + 100, 0, 100, 100);
    EXPECT_EQ(s->GetValue(), 5);

    // Dragged with the mouse: the value on the press, on every frame, and with the release.
    const int y = 100 + 30 + 5;
    Move(100 + 20 + 10, y);
    rec.Clear();
    Button(true, 100 + 20 + 10, y);
    Move(100 + 20 + 190, y);
    Button(false, 100 + 20 + 190, y);
    // The value is sent before the press code and before the release code, so the owner already
    // has it when either arrives. It is repeated in the release frame although it is still 10.
    EXPECT_EQ(rec.log, "8:4 13:5:0 9:5 13:5:10 13:5:10 11:5:10");

    // A drag cut short by closing the window does not come back as a release when it opens.
    Button(true, 100 + 20 + 10, y);
    // The release that follows happens while the window is closed, so the window has to forget the
    // press on closing.
    w.SetOpen(0, 0);
    Button(false, 100 + 20 + 10, y);
    rec.Clear();
    w.SetOpen(1, 0);
    Step();
    EXPECT_EQ(rec.log, "2:1");

    s->SetValue(7);
    // Fewer steps pull the value back into range: 7 becomes 2 with three steps. A count of 0 is
    // raised to 1, which leaves 0 as the only value.
    s->SetStepCount(3);
    EXPECT_EQ(s->GetValue(), 2);
    s->SetStepCount(0);
    EXPECT_EQ(s->steps, 1);
    EXPECT_EQ(s->GetValue(), 0);
    // A knob longer than the slider is thick: every pointer gives a position that exists.
    GuiSlider* v = w.AddSlider(8, IntRect{0, 0, 20, 300}, "V", 0, nullptr, nullptr);
    v->SetHorizontal(0);
    v->SetStepCount(2);
    v->SetKnobSize(200);
    // The 200-pixel knob leaves 100 pixels of travel in a slider 300 high. The pointer runs from
    // above the slider to below it, so both ends are tested for clamping to 0 or 1.
    for (int py = -50; py < 400; py += 7) {
        v->DragTo(0, py, 0, 0);
        EXPECT_GE(v->GetValue(), 0);
        EXPECT_LE(v->GetValue(), 1);
    }
}

TEST_F(GuiTest, TheRegistryHoldsSixtyFourWindows)
{
    std::vector<std::unique_ptr<GuiWindow>> windows;
    for (int i = 0; i < kGuiWindowSlots; ++i) {
        windows.push_back(std::make_unique<GuiWindow>());
        ASSERT_EQ(windows.back()->Init("W", 0, 0, 10, 10, nullptr, 0, 0), 1);
        // An id is the registry place plus one, which leaves 0 to mean a window without a place,
        // as `extra` shows.
        EXPECT_EQ(windows.back()->id, i + 1);
    }
    GuiWindow extra;
    EXPECT_EQ(extra.Init("X", 0, 0, 10, 10, &uitest::RecordingCallback, 0, 0), 0);
    EXPECT_EQ(extra.id, 0);
    EXPECT_EQ(rec.log, "");
    // Frees the place of id 11. The failed window can be initialised again, and it takes the freed
    // place with its id.
    windows[10]->Destroy();
    EXPECT_EQ(extra.Init("X", 0, 0, 10, 10, nullptr, 0, 0), 1);
    EXPECT_EQ(extra.id, 11);
}

TEST_F(GuiTest, ClosingEveryWindowAndThePointer)
{
    GuiWindow a, b;
    OpenWindow(a);
    OpenWindow(b, 0, 0, 320, 1);
    rec.Clear();
    CloseAllGuiWindows();
    // Both windows hear code 2 with 0, the modal one included.
    EXPECT_EQ(rec.log, "2:0 2:0");
    EXPECT_EQ(a.IsOpen(), 0);
    EXPECT_EQ(b.IsOpen(), 0);
    EXPECT_EQ(ActiveGuiWindow(), nullptr);
    // The GUI pointer follows the mouse even when no window is open.
    Move(33, 44);
    EXPECT_EQ(GetGuiPointer().x, 33);
    EXPECT_EQ(GetGuiPointer().y, 44);
    // A window without a registry place opens but never becomes the active window.
    std::vector<std::unique_ptr<GuiWindow>> fill;
    // Starts at 2 because `a` and `b` are closed but still hold their places, so these windows
    // fill exactly the rest of the registry.
    for (int i = 2; i < kGuiWindowSlots; ++i) {
        fill.push_back(std::make_unique<GuiWindow>());
        fill.back()->Init("W", 0, 0, 1, 1, nullptr, 0, 0);
    }
    GuiWindow extra;
    EXPECT_EQ(extra.Init("X", 0, 0, 10, 10, nullptr, 1, 0), 0);
    extra.SetOpen(1, 0);
    EXPECT_EQ(ActiveGuiWindow(), nullptr);
}

TEST_F(GuiTest, DestroyingAWindowDestroysItsControls)
{
    // Static, so that the lambda passed as the destroy callback can count without a capture. It is
    // reset on entry because it keeps its value if the test is run again in the same process.
    static int destroyed = 0;
    destroyed = 0;
    GuiWindow w;
    OpenWindow(w);
    for (int i = 0; i < 3; ++i)
        w.AddButton(
            i, IntRect{}, "B", 0, [](GuiWindow*, GuiControl*) { ++destroyed; }, nullptr);
    EXPECT_EQ(ActiveGuiWindow(), &w);
    w.Destroy();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(ActiveGuiWindow(), nullptr);
    EXPECT_EQ(GuiWindowAt(0), nullptr);
}

// ---- Drawing --------------------------------------------------------------------------------------

// What the font records for one aligned text in a colour.
std::string TextLog(Font& font, int x, const char* text, TextAlign align, int y, ArgbColour colour)
{
    // Works for a RecordingFont only, the font type of this fixture. The log and colour slot 0 are
    // restored before returning, because callers build their expectation from the same font whose
    // log they are about to search.
    auto& recording = static_cast<uitest::RecordingFont&>(font);
    const std::string kept = recording.log;
    recording.log.clear();
    const ArgbColour slot = font.colourSlots[0];
    font.SetColourSlot(0, colour);
    DrawTextAligned(nullptr, font, x, EngineString(text), align, y);
    font.SetColourSlot(0, slot);
    std::string out = recording.log;
    recording.log = kept;
    return out;
}

TEST_F(GuiTest, WindowsDrawTheirFrameTitleAndControls)
{
    SetGuiFont(font.get());
    GuiWindow w;
    OpenWindow(w);
    GuiButton* normal = w.AddButton(1, IntRect{10, 30, 80, 20}, "N", 0, nullptr, nullptr);
    GuiButton* focused = w.AddButton(2, IntRect{10, 60, 80, 20}, "F", 0, nullptr, nullptr);
    (void)normal;
    focused->SetFocus(1);
    RecordingTarget target;
    // 128 * 11 = 1408, an odd multiple of 128, so bit 7 is set. Frame is called directly because
    // Step would add its own time to the value.
    timer->nowMs = 128 * 11; // bit 7 set: the light blink
    engine->Frame(nullptr, 0);
    // Set directly, after the frame, so the button is drawn pressed without any input behind it.
    focused->pressed = 1;
    font->log.clear();
    DrawGui(&target);
    // The window comes first, then its title bar and the buttons in the order they were added. The
    // pressed button at (110, 160) is drawn two pixels smaller on every side, hence 112,162,76,16.
    EXPECT_EQ(target.Fills(), "100,100,300,200=ff808080 100,100,300,20=ff606060 110,130,80,20=ff606060 "
                              "112,162,76,16=ffa0b4b4");
    // The title is centred at 100 + 300 / 2 = 250 in the font's own colour. The button texts are
    // white and centred one pixel left of the middle, 39 of 80 pixels in.
    const std::string expected = TextLog(*font, 250, "Window", 0x86, 101, font->colourSlots[0]) + " " +
                                 TextLog(*font, 100 + 10 + 39, "N", 0x26, 140, ColourWhite) + " " +
                                 TextLog(*font, 100 + 10 + 39, "F", 0x26, 170, ColourWhite);
    EXPECT_EQ(font->log, expected);

    // Hovered: the blink, light and dark by bit 7 of the game clock.
    Move(120, 135);
    // 21 is odd and 22 even, so bit 7 is set at the first time and clear at the second: light,
    // then dark.
    for (double now : {128.0 * 21, 128.0 * 22}) {
        timer->nowMs = now;
        engine->Frame(nullptr, 0);
        target.calls.clear();
        DrawGui(&target);
        const std::string fills = target.Fills();
        EXPECT_NE(fills.find(now == 128.0 * 21 ? "110,130,80,20=ffc8c8c8" : "110,130,80,20=ff646464"),
                  std::string::npos)
            << fills;
    }
    // Code 3 and code 4 take the drawing over.
    rec.answer[3] = 1;
    rec.answer[4] = 1;
    target.calls.clear();
    DrawGui(&target);
    EXPECT_EQ(target.Fills(), "");
}

TEST_F(GuiTest, AWindowWithoutAFontDrawsNoText)
{
    GuiWindow w;
    OpenWindow(w);
    w.AddButton(1, IntRect{10, 30, 80, 20}, "N", 0, nullptr, nullptr);
    w.AddListBox(2, IntRect{10, 60, 80, 40}, 0, nullptr, nullptr)->AddItem(EngineString("x"), 0);
    RecordingTarget target;
    DrawGui(&target);
    // Without a font the title bar's fill is missing too, and the list box draws nothing even
    // though it has an item. The window and the button keep their fills.
    EXPECT_EQ(target.Fills(), "100,100,300,200=ff808080 110,130,80,20=ff606060");
}

TEST_F(GuiTest, ListRowsAreSkippedAboveAndStoppedBelow)
{
    SetGuiFont(font.get());
    GuiWindow w;
    OpenWindow(w);
    GuiListBox* list = w.AddListBox(2, IntRect{10, 20, 100, 60}, 0, nullptr, nullptr);
    list->SetVisibleRows(3);
    for (int i = 0; i < 10; ++i)
        list->AddItem(EngineString("r"), i);
    list->SetSelection(2);
    list->items[3].pressed = 1;
    // Rows are 60 / 3 = 20 high and the list starts at y 120, so row n has its top at 90 + 20n.
    // Row 0 ends at 110 and is skipped, row 1 straddles the upper edge, row 4 the lower edge at
    // 180, and row 5 would start at 190.
    list->scroll = 30;
    list->dragging = 1; // no spring-back while dragged
    RecordingTarget target;
    DrawGui(&target);
    // Rows 1 (partly visible) to 4; the scissor around them.
    ASSERT_GE(target.calls.size(), 3u);
    EXPECT_EQ(target.calls[2].kind, uitest::TargetCall::Scissor);
    EXPECT_EQ(target.calls[2].rect.y, 120);
    EXPECT_EQ(target.calls.back().kind, uitest::TargetCall::NoScissor);
    // Rows 1 and 4 are filled at full height and left to the scissor to cut. Selected row 2 and
    // pressed row 3 have colours of their own.
    EXPECT_EQ(target.Fills(), "100,100,300,200=ff808080 100,100,300,20=ff606060 110,120,100,60=ff808080 "
                              "110,110,100,20=ff969696 110,130,100,20=ffa0b4b4 110,150,100,20=ff808080 "
                              "110,170,100,20=ff969696");
    // Row texts centred, top-aligned, in their colours; the font's slot 0 is given back.
    const ArgbColour slot0 = font->colourSlots[0];
    EXPECT_NE(font->log.find(TextLog(*font, 159, "r", 0x86, 130 + 1, ColourWhite)), std::string::npos);
    EXPECT_NE(font->log.find(TextLog(*font, 159, "r", 0x86, 150 + 1, ArgbFromRgb(64, 64, 64))),
              std::string::npos);
    EXPECT_EQ(font->colourSlots[0], slot0);
}

TEST_F(GuiTest, TheActiveWindowIsDrawnLast)
{
    GuiWindow a, b, c;
    OpenWindow(a);
    OpenWindow(b);
    OpenWindow(c);
    // Opening a window that is already open makes it the active one, which moves it behind `b` and
    // `c` in the drawing order.
    a.SetOpen(1, 0);
    RecordingTarget target;
    DrawGui(&target);
    ASSERT_EQ(rec.windows.size(), 3u);
    EXPECT_EQ(rec.windows[0], &b);
    EXPECT_EQ(rec.windows[1], &c);
    EXPECT_EQ(rec.windows[2], &a);
    // A closed window draws nothing.
    b.SetOpen(0, 0);
    rec.Clear();
    DrawGui(&target);
    EXPECT_EQ(rec.windows.size(), 2u);
}

TEST_F(GuiTest, TooltipsAfterHalfASecondUnlessTheOwnerSaysNo)
{
    SetGuiFont(font.get());
    GuiWindow w;
    OpenWindow(w);
    w.AddButton(1, IntRect{10, 30, 80, 20}, "N", 0, nullptr, "tip");
    RecordingTarget target;
    // The box takes the button's x and width and starts five pixels below it: 130 + 20 + 5 = 155.
    const std::string box = "110,155,80,20=40404040";
    Move(120, 135);
    // The frame in Move and eight of 50 ms stay short of half a second; the three further frames
    // go past it. Those three are not drawn, so hover time is counted by frames and not by
    // drawing.
    for (int i = 0; i < 8; ++i) {
        Step(50);
        target.calls.clear();
        DrawGui(&target);
    }
    EXPECT_EQ(target.Fills().find(box), std::string::npos) << "0.45 s";
    for (int i = 0; i < 3; ++i)
        Step(50);
    target.calls.clear();
    DrawGui(&target);
    EXPECT_NE(target.Fills().find(box), std::string::npos) << "0.6 s";
    // A non-zero answer to code 5 suppresses the tooltip although the hover time is long enough.
    rec.answer[5] = 1;
    target.calls.clear();
    DrawGui(&target);
    EXPECT_EQ(target.Fills().find(box), std::string::npos);
    // A long frame counts 0.1 s at most.
    rec.answer[5] = 0;
    // Leaving the button and coming back starts the hover time again. The 2000 ms frame then adds
    // no more than 100 ms, which is not enough for the tooltip.
    Move(5, 5);
    Move(120, 135);
    Step(2000);
    target.calls.clear();
    DrawGui(&target);
    EXPECT_EQ(target.Fills().find(box), std::string::npos);
}

TEST_F(GuiTest, TheRenderTargetsHooksDrawTheGuiAndTheDebugDisplays)
{
    RenderTarget* main = engine->MainRenderTarget();
    ASSERT_NE(main, nullptr);
    GuiWindow w;
    OpenWindow(w);
    rec.Clear();
    // Reaches the GUI through the hook alone, with no DrawGui call from the test. The window must
    // be drawn once, and `main` must become the GUI's target.
    main->EndFrame();
    ASSERT_EQ(rec.windows.size(), 1u);
    EXPECT_EQ(GuiRenderTarget(), main);

    // The debug display writes with the default font, which is set separately from the GUI font.
    // It is cleared again at the end because the font belongs to the fixture.
    SetDefaultFont(font.get());
    SetDebugTextShown(1);
    SetDebugTextLine(0, "Hi");
    font->log.clear();
    main->DrawOverlays();
    EXPECT_EQ(font->log.substr(0, 1), "H");
    ClearDebugText();
    ClearDefaultFont();
}

} // namespace
