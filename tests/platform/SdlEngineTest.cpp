// The SDL engine under SDL's offscreen driver, with injected events.
#include "platform/SdlEngine.h"

#include "PlatformTestSupport.h"
#include "core/AppEventQueue.h"
#include "core/FrameTimer.h"
#include "core/InputDevice.h"
#include "platform/InstanceLock.h"
#include "platform/SdlInputDevice.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>

namespace {

// The title also goes into the lock's file name and the save folder, so the tests that build those
// paths must use the same one.
AppConfig GameConfig()
{
    AppConfig config;
    config.title = "Marrowick";
    config.company = "Corvanth";
    config.windowed = 1;
    config.width = 960;
    config.height = 640;
    config.caption = 1;
    return config;
}

// The platform steps are written over the default table, so the defaults have to be there first.
EngineSteps PlatformSteps()
{
    EngineSteps steps = DefaultEngineSteps();
    InstallPlatformSteps(steps);
    return steps;
}

// Gives a test a running engine of its own. The scratch environment is a member, so its variables
// are set before SetUp creates the engine, and its folders are removed after TearDown has deleted
// it.
class SdlEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The event queue is shared by the whole process; events left by another test would be
        // popped here.
        ClearAppEvents();
        engine = CreateEngine(GameConfig(), PlatformSteps());
        ASSERT_NE(engine, nullptr) << EngineStepName(LastCreateEngineFailedStep()) << ": " << SDL_GetError();
        // The tests need ResizeAndCentre and SdlInput, which are reached through the SDL class.
        sdl = dynamic_cast<SdlEngine*>(engine);
        ASSERT_NE(sdl, nullptr);
    }
    void TearDown() override
    {
        // Deletes whatever engine exists, which is none when SetUp failed; deleting null does
        // nothing.
        delete GetEngine();
        ClearAppEvents();
    }

    void PushWindowEvent(Uint8 which)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = which;
        // The event carries the id of the engine's window, as a real one from SDL would.
        e.window.windowID = SDL_GetWindowID(PlatformWindow());
        SDL_PushEvent(&e);
    }
    void PushKey(SDL_Scancode scancode, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        // Only the scancode is filled in, not the key symbol, so keys have to be mapped by their
        // position.
        e.key.keysym.scancode = scancode;
        e.key.windowID = SDL_GetWindowID(PlatformWindow());
        SDL_PushEvent(&e);
    }
    void PushWheel(int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.x = x;
        e.wheel.y = y;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
    }
    // A frame a little later on the clock, so edges and helds move on.
    void Frame()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        engine->Frame(nullptr, 0);
    }

    ScratchEnvironment env;
    Engine* engine = nullptr;
    SdlEngine* sdl = nullptr;
};

TEST_F(SdlEngineTest, OpensAGlCapableWindowOfTheConfiguredSize)
{
    SDL_Window* window = PlatformWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Marrowick");
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 640);
    EXPECT_EQ(engine->ScreenWidth(), 960);
    EXPECT_EQ(engine->IsFullScreen(), 0);
    EXPECT_EQ(engine->Platform(), 1);
    EXPECT_EQ(engine->BonePaletteSize(), 40);
    EXPECT_NE(engine->Timer(), nullptr);
    EXPECT_NE(engine->Input(), nullptr);
    EXPECT_NE(engine->Parts().saveStorage, nullptr);
    // Creating the engine has already made the save folder.
    EXPECT_TRUE(std::filesystem::is_directory(env.data + "/Marrowick"));
    // While an engine exists, asking again returns the same one; it does not fail on the lock that
    // the engine itself holds.
    EXPECT_EQ(CreateEngine(GameConfig(), PlatformSteps()), engine);
}

TEST_F(SdlEngineTest, CloseRequestHidesTheWindowAndQueuesOneQuitEvent)
{
    // SDL follows the closing of the last window with a quit event of its own. Both are pushed in
    // one frame, and the game must still see a single close request, so the second pop finds
    // nothing.
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    Frame();
    AppEvent event;
    ASSERT_EQ(PopAppEvent(event), 1);
    EXPECT_EQ(event.code, AppEventCloseRequested);
    EXPECT_EQ(PopAppEvent(event), 0);
    EXPECT_TRUE(SDL_GetWindowFlags(PlatformWindow()) & SDL_WINDOW_HIDDEN);
}

TEST_F(SdlEngineTest, WheelCountsVerticalNotchesOnly)
{
    const struct
    {
        int x;
        int y;
        // The size of a turn does not count, only its direction: 3 gives 1 and -2 gives -1.
        // Sideways movement gives 0.
        int steps;
    } cases[] = {{0, 1, 1}, {0, 3, 1}, {0, -2, -1}, {4, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        PushWheel(c.x, c.y);
        Frame();
        EXPECT_EQ(engine->TakeWheelDelta(), c.steps) << c.x << "," << c.y;
        // Taking the delta also clears it.
        EXPECT_EQ(engine->TakeWheelDelta(), 0);
    }
}

TEST_F(SdlEngineTest, KeysAndButtonsReachTheirVirtualKeySlots)
{
    // Focus has to come first, in a frame of its own, because input is gated by it.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Frame();
    ASSERT_EQ(engine->HasFocus(), 1);
    InputDevice* input = engine->Input();

    PushKey(SDL_SCANCODE_A, true);
    PushKey(SDL_SCANCODE_RSHIFT, true);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_RIGHT;
    click.button.state = SDL_PRESSED;
    SDL_PushEvent(&click);
    Frame();
    // These are Windows virtual-key codes: 65 is A, 16 is either Shift, 161 the right Shift and 2
    // the right mouse button. One right Shift press fills both Shift slots, while 160, the left
    // Shift, stays up.
    for (int vk : {65, 16, 161, 2}) {
        const KeyState s = input->ReadKey(vk);
        EXPECT_EQ(s.down, 1) << vk;
        EXPECT_EQ(s.justPressed, 1) << vk;
    }
    EXPECT_EQ(input->ReadKey(160).down, 0);

    PushKey(SDL_SCANCODE_A, false);
    Frame();
    const KeyState released = input->ReadKey(65);
    EXPECT_EQ(released.down, 0);
    EXPECT_EQ(released.justReleased, 1);

    // Losing the focus lets go of everything still held.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Frame();
    EXPECT_EQ(engine->HasFocus(), 0);
    // No release was sent for Shift or the mouse button, so it is the loss of focus that lets them
    // go. Without that they would stay down after the player switched away.
    EXPECT_EQ(input->ReadKey(16).down, 0);
    EXPECT_EQ(input->ReadKey(2).down, 0);
}

TEST_F(SdlEngineTest, GameControllerIsPadZeroInTheXInputLayout)
{
    // The offscreen driver never gives SDL's own keyboard focus, without which SDL drops pad
    // input; the engine's focus gate is the one under test.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    // The test opens the virtual device itself because it needs a handle to set buttons and axes.
    SDL_Joystick* stick = SDL_JoystickOpen(device);
    ASSERT_NE(stick, nullptr);
    // The engine learns of the new device from the events handled in this frame.
    Frame();
    ASSERT_EQ(sdl->SdlInput()->ConnectedPads(), 1);

    // The virtual controller's buttons and axes are numbered as SDL's game-controller ones.
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    // SDL counts down as positive and the XInput layout counts up as positive, so -32768 has to
    // come out as 1.
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    Frame();
    InputDevice* input = engine->Input();
    EXPECT_EQ(input->ReadKey(PadA).down, 1);
    EXPECT_EQ(input->ReadKey(PadDpadLeft).down, 1);
    EXPECT_EQ(input->ReadKey(PadB).down, 0);
    const KeyState trigger = input->ReadKey(PadRightTrigger);
    EXPECT_EQ(trigger.analogue, 1);
    // The trigger's range of 0 to 32767 is brought down to 0 to 255.
    EXPECT_EQ(trigger.value, 255);
    EXPECT_FLOAT_EQ(input->StickAxis(1), 1.0f); // pushed up
    EXPECT_FLOAT_EQ(input->StickAxis(0), 0.0f);

    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(device);
    // Frames for the removal to reach the input device; the A button, still held when the device
    // went, must then read as up.
    Frame();
    Frame();
    EXPECT_EQ(sdl->SdlInput()->ConnectedPads(), 0);
    EXPECT_EQ(input->ReadKey(PadA).down, 0);
}

// The hook is a plain function with no data of its own, so the count is a global, reset by the
// test.
int g_hookCalls = 0;
int SwallowWheel(const void* platformEvent)
{
    const auto* event = static_cast<const SDL_Event*>(platformEvent);
    ++g_hookCalls;
    // A result of 1 swallows the event, and 0 lets it through to the engine.
    return event->type == SDL_MOUSEWHEEL ? 1 : 0;
}

// Not on the fixture, since the hook has to be in the configuration before the engine is created.
TEST(SdlEngineHookTest, MessageHookSeesEventsFirst)
{
    ScratchEnvironment env;
    AppConfig config = GameConfig();
    config.messageHook = &SwallowWheel;
    g_hookCalls = 0;
    Engine* engine = CreateEngine(config, PlatformSteps());
    ASSERT_NE(engine, nullptr);
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 1;
    SDL_PushEvent(&e);
    engine->Frame(nullptr, 0);
    // SDL may have queued window events of its own, so the exact count is not fixed.
    EXPECT_GE(g_hookCalls, 1);
    EXPECT_EQ(engine->TakeWheelDelta(), 0);
    delete engine;
}

TEST_F(SdlEngineTest, RelativeMouseIsMeasuredFromTheCentre)
{
    InputDevice* input = engine->Input();
    input->CentreMouse();
    const MousePoint absolute = input->GetMousePosition(0);
    // The centre of the 960 by 640 window. Motion to (500, 300) then reads as (20, -20) relative
    // to it.
    EXPECT_EQ(absolute.x, 480);
    EXPECT_EQ(absolute.y, 320);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 500;
    motion.motion.y = 300;
    SDL_PushEvent(&motion);
    Frame();
    const MousePoint relative = input->GetMousePosition(1);
    EXPECT_EQ(relative.x, 20);
    EXPECT_EQ(relative.y, -20);
}

TEST_F(SdlEngineTest, FullScreenFlagFollowsTheWindow)
{
    for (int i = 0; i < 2; ++i) {
        engine->ToggleFullScreen();
        // The flag is compared with what the window really did, because a video driver may refuse
        // the change. Two rounds go there and back.
        const bool windowFull = (SDL_GetWindowFlags(PlatformWindow()) & SDL_WINDOW_FULLSCREEN) != 0;
        EXPECT_EQ(engine->IsFullScreen() != 0, windowFull) << i;
    }
}

TEST_F(SdlEngineTest, FrameTicksTheTimer)
{
    const double before = engine->Timer()->RealNowMs();
    Frame();
    Frame();
    EXPECT_GT(engine->Timer()->RealNowMs(), before);
    // Exactly the two frames above, so creating the engine presents none.
    EXPECT_EQ(engine->PresentedFrameCount(), 2);
}

// A step that returns 0 counts as failed.
int FailStep(Engine&)
{
    return 0;
}

TEST(SdlEngineStartTest, FailedStepClosesTheWindowAndReleasesTheLock)
{
    ScratchEnvironment env;
    EngineSteps steps = PlatformSteps();
    // Failing at the render device shows that what went before is undone: no engine, no window,
    // and a lock that can be taken again.
    steps.step[EngineStepRenderDevice].create = &FailStep;
    EXPECT_EQ(CreateEngine(GameConfig(), steps), nullptr);
    EXPECT_EQ(LastCreateEngineStatus(), EngineCreateStatus::StepFailed);
    EXPECT_EQ(LastCreateEngineFailedStep(), EngineStepRenderDevice);
    EXPECT_EQ(GetEngine(), nullptr);
    EXPECT_EQ(PlatformWindow(), nullptr);
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire(InstanceLockPath("Marrowick", env.data)), InstanceLock::Acquired);
}

TEST(SdlEngineStartTest, LockHeldElsewhereMeansAlreadyRunning)
{
    ScratchEnvironment env;
    InstanceLock other;
    ASSERT_EQ(other.Acquire(InstanceLockPath("Marrowick", env.data)), InstanceLock::Acquired);
    // Another holder of the lock has its own status, so a caller can tell a second copy from a
    // real failure.
    EXPECT_EQ(CreateEngine(GameConfig(), PlatformSteps()), nullptr);
    EXPECT_EQ(LastCreateEngineStatus(), EngineCreateStatus::AlreadyRunning);
    EXPECT_EQ(GetEngine(), nullptr);
}

TEST(SdlEngineStartTest, HostWindowIsUsedWithoutPumpOrLock)
{
    ScratchEnvironment env;
    // The host makes its window before the engine exists, so video has to be started here.
    ASSERT_TRUE(InitPlatformVideo());
    SDL_Window* host = SDL_CreateWindow("host", 0, 0, 320, 200, SDL_WINDOW_HIDDEN);
    ASSERT_NE(host, nullptr);
    AppConfig config = GameConfig();
    config.hostWindow = host;
    Engine* engine = CreateEngine(config, PlatformSteps());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(PlatformWindow(), host);
    // A host's window counts as focused without any focus event, and the screen takes the host's
    // 320 instead of the configured 960.
    EXPECT_EQ(engine->HasFocus(), 1);
    EXPECT_EQ(engine->ScreenWidth(), 320);

    // Drops what creating the window queued, so that the quit event is the one thing left to look
    // for.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    engine->Frame(nullptr, 0);
    AppEvent event;
    EXPECT_EQ(PopAppEvent(event), 0);
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1); // still waiting

    InstanceLock lock;
    // The lock can be taken while the engine is still running, so the engine does not hold it.
    EXPECT_EQ(lock.Acquire(InstanceLockPath("Marrowick", env.data)), InstanceLock::Acquired);
    delete engine;
    // The window belongs to the host, so it is destroyed here, after the engine that used it.
    SDL_DestroyWindow(host);
}

TEST(SdlEngineStartTest, WindowStyleFollowsTheModeAndCaption)
{
    const struct
    {
        int windowed;
        int caption;
        bool borderless;
        // Without a caption a window is borderless. Full screen is not, whatever the caption says.
        bool fullScreen;
    } cases[] = {{1, 1, false, false}, {1, 0, true, false}, {0, 1, false, true}};
    for (const auto& c : cases) {
        ScratchEnvironment env;
        AppConfig config = GameConfig();
        config.windowed = c.windowed;
        config.caption = c.caption;
        Engine* engine = CreateEngine(config, PlatformSteps());
        ASSERT_NE(engine, nullptr) << SDL_GetError();
        const Uint32 flags = SDL_GetWindowFlags(PlatformWindow());
        EXPECT_EQ((flags & SDL_WINDOW_BORDERLESS) != 0, c.borderless) << c.windowed << c.caption;
        EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN) != 0, c.fullScreen) << c.windowed << c.caption;
        EXPECT_EQ(engine->IsFullScreen(), c.fullScreen ? 1 : 0);
        if (c.fullScreen) {
            // Full screen runs at the desktop's size, with the client origin at the corner.
            EXPECT_GT(engine->ScreenWidth(), 0);
            EXPECT_EQ(engine->ClientOriginX(), 0);
            EXPECT_EQ(engine->ClientOriginY(), 0);
        }
        // Must happen before the next round, or CreateEngine would hand back this engine with the
        // old style.
        delete engine;
    }
}

TEST_F(SdlEngineTest, ResizeCentresTheWindowOnTheUsableDesktop)
{
    SDL_Rect work{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &work), 0);
    const struct
    {
        int width;
        // The odd size shows how the halves are rounded. On a desktop 1024 wide starting at 0, a
        // width of 801 gives 512 - 400 = 112, whereas halving the difference would give 111.
        int height;
    } cases[] = {{960, 640}, {1024, 768}, {801, 601}, {320, 200}};
    for (const auto& c : cases) {
        sdl->ResizeAndCentre(c.width, c.height);
        int w = 0, h = 0, x = 0, y = 0;
        SDL_GetWindowSize(PlatformWindow(), &w, &h);
        SDL_GetWindowPosition(PlatformWindow(), &x, &y);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // Integer halving of both the desktop and the window.
        EXPECT_EQ(x, work.x + work.w / 2 - c.width / 2) << c.width;
        EXPECT_EQ(y, work.y + work.h / 2 - c.height / 2) << c.height;
        EXPECT_EQ(engine->ClientOriginX(), x);
        EXPECT_EQ(engine->ClientOriginY(), y);
        EXPECT_TRUE(SDL_GetWindowFlags(PlatformWindow()) & SDL_WINDOW_SHOWN);
    }
}

#ifdef ZYFOR_SMOKE_PROGRAM

// The smoke program in a child process; its stdout comes back through `outFd`.
pid_t StartSmoke(std::initializer_list<const char*> args, int& outFd)
{
    int pipeFds[2];
    // With O_CLOEXEC both ends close when a child starts its program, but the copy that dup2 puts
    // on stdout stays open. A smoke program started later therefore does not hold an earlier one's
    // pipe.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(ZYFOR_SMOKE_PROGRAM));
        for (const char* a : args)
            argv.push_back(const_cast<char*>(a));
        // execv needs a null pointer after the last argument.
        argv.push_back(nullptr);
        execv(ZYFOR_SMOKE_PROGRAM, argv.data());
        // Reached only if execv failed. 127 is what a shell reports for a command it cannot find,
        // and it makes the checks for exit status 0 fail.
        _exit(127);
    }
    // While the parent held this end open, reading would not report the end of the child's output.
    close(pipeFds[1]);
    outFd = pipeFds[0];
    return child;
}

// Reads until `text` appears or the child's output ends; false after `seconds`.
bool ReadUntil(int fd, const std::string& text, std::string& output, int seconds)
{
    // A blocking read could wait past the deadline.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<size_t>(n));
        else if (n == 0)
            return output.find(text) != std::string::npos;
        // The whole output is searched, as the text may be split between two reads.
        if (output.find(text) != std::string::npos)
            return true;
        // Nothing to read yet, so it waits briefly before trying again.
        if (n < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The child's wait status, or -1 when it has not ended within `seconds` (it is then killed).
int WaitFor(pid_t child, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(child, &status, WNOHANG) == child)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    // Collects the killed child so that it does not stay behind as a zombie. The -1 returned does
    // not pass WIFEXITED, so callers that check it report a failure.
    waitpid(child, &status, 0);
    return -1;
}

TEST(SmokeProgramTest, RunsItsFramesAndExitsZero)
{
    ScratchEnvironment env;
    int out = -1;
    const pid_t child = StartSmoke({"--frames", "5"}, out);
    ASSERT_GT(child, 0);
    std::string output;
    // Reading stops once "frames" has appeared, so the lines checked below must have been printed
    // by then.
    ReadUntil(out, "frames", output, 30);
    close(out);
    const int status = WaitFor(child, 30);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(output.find("zyfor-smoke: running"), std::string::npos) << output;
    EXPECT_NE(output.find("zyfor-smoke: 5 frames"), std::string::npos) << output;
    // Started through the render device, which drew the lines.
    EXPECT_NE(output.find("zyfor-smoke: graphics GL"), std::string::npos) << output;
    // The absence of a zero count alone would also pass if the line were missing, so the next
    // check asks for the line itself.
    EXPECT_EQ(output.find("lines light 0 pixels"), std::string::npos) << output;
    EXPECT_NE(output.find("lines light "), std::string::npos) << output;
}

TEST(SmokeProgramTest, SecondCopyExitsAtOnceAndClosingEndsTheFirst)
{
    // The children inherit these variables, so both copies look for the lock in the same folder.
    ScratchEnvironment env;
    int firstOut = -1;
    const pid_t first = StartSmoke({}, firstOut);
    ASSERT_GT(first, 0);
    std::string firstOutput;
    // Once the first copy says it is running it holds the lock. Starting the second any earlier
    // would leave open which of them wins.
    ASSERT_TRUE(ReadUntil(firstOut, "running", firstOutput, 30)) << firstOutput;

    int secondOut = -1;
    // So many frames that a copy which wrongly ran would be likely to outlast the wait below
    // instead of ending by itself.
    const pid_t second = StartSmoke({"--frames", "100000"}, secondOut);
    ASSERT_GT(second, 0);
    const int secondStatus = WaitFor(second, 10);
    std::string secondOutput;
    ReadUntil(secondOut, "running", secondOutput, 1);
    close(secondOut);
    ASSERT_TRUE(WIFEXITED(secondStatus)) << secondStatus;
    EXPECT_EQ(WEXITSTATUS(secondStatus), 0);
    EXPECT_EQ(secondOutput.find("running"), std::string::npos) << secondOutput;

    // SIGTERM reaches the program as a close request, like the window's close box.
    kill(first, SIGTERM);
    const int firstStatus = WaitFor(first, 30);
    // The pipe keeps what the program wrote, so it can be read after the program has ended.
    ReadUntil(firstOut, "frames", firstOutput, 2);
    close(firstOut);
    ASSERT_TRUE(WIFEXITED(firstStatus)) << firstStatus;
    EXPECT_EQ(WEXITSTATUS(firstStatus), 0);
    EXPECT_NE(firstOutput.find("frames"), std::string::npos) << firstOutput;
}

TEST(SmokeProgramTest, SecondCopyOfARunningEngineExitsZero)
{
    ScratchEnvironment env;
    // This time the lock is held by an engine in the test process, under the same title.
    Engine* engine = CreateEngine(GameConfig(), PlatformSteps());
    ASSERT_NE(engine, nullptr);
    int out = -1;
    const pid_t child = StartSmoke({"--frames", "100000"}, out);
    ASSERT_GT(child, 0);
    const int status = WaitFor(child, 10);
    close(out);
    // Deleted before the checks, because a failed ASSERT returns at once and would leave the
    // engine to the tests that follow.
    delete engine;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

#endif

} // namespace
