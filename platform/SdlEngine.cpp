// The SDL engine: window, single-instance lock, event pump and frame.
#include "platform/SdlEngine.h"

#include "core/AppEventQueue.h"
#include "core/ArchiveList.h"
#include "core/InputDevice.h"
#include "core/SaveDataBlob.h"
#include "core/SaveStorage.h"
#include "platform/CrashHandler.h"
#include "platform/EngineIcon.h"
#include "platform/PosixSaveStorage.h"
#include "platform/PosixZipArchive.h"
#include "platform/ProgramFolder.h"
#include "platform/SdlInputDevice.h"
#include "platform/SteadyFrameTimer.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kDefaultWidth = 960;
constexpr int kDefaultHeight = 640;
constexpr Uint32 kVideoSystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER;

// The cast gives null both when no engine exists and when the engine is of another class, so
// callers have one thing to test.
SdlEngine* PlatformEngine()
{
    return dynamic_cast<SdlEngine*>(GetEngine());
}

Engine* CreateRootStep(const AppConfig&)
{
    return new SdlEngine();
}

int CreateTimerStep(Engine& engine)
{
    engine.Parts().timer = new SteadyFrameTimer();
    return 1;
}

int DataRootStep(Engine&)
{
    // Without a readable program path the data root stays as it was (the working folder).
    SetDataRootFromExe();
    return 1;
}

// Ownership moves from the unique_ptr to the engine's parts with release, and
// DeleteSaveStorageStep frees it. Returning 0 reports that no storage object could be made; the
// result of InitSaveStorage is ignored.
int SaveStorageStep(Engine& engine)
{
    std::unique_ptr<SaveStorage> storage = CreatePosixSaveStorage(EngineConfig().title);
    if (!storage)
        return 0;
    // A folder that cannot be made leaves saving to fail later with its own state codes.
    InitSaveStorage(*storage);
    engine.Parts().saveStorage = storage.release();
    return 1;
}

void DeleteSaveStorageStep(Engine& engine)
{
    // The save blob must let go of the storage before the delete, or it would keep a pointer to a
    // freed object.
    if (engine.Parts().saveDataBlob)
        engine.Parts().saveDataBlob->SetStorage(nullptr);
    delete engine.Parts().saveStorage;
    engine.Parts().saveStorage = nullptr;
}

int MountArchivesStep(Engine& engine)
{
    if (ArchiveList* archives = engine.Parts().archives)
        MountProgramArchives(*archives);
    return 1;
}

// Has to run after the window is made: the device keeps the window pointer it gets here, and with
// a null one CentreMouse does nothing.
int CreateInputStep(Engine& engine)
{
    auto* sdl = dynamic_cast<SdlEngine*>(&engine);
    engine.Parts().inputDevices[0] = new SdlInputDevice(sdl ? sdl->Window() : nullptr);
    return 1;
}

} // namespace

bool InitPlatformVideo()
{
    // SDL counts each SDL_InitSubSystem call, so this test keeps repeated calls from raising that
    // count. All the flags must be set; video alone is not enough.
    if (SDL_WasInit(kVideoSystems) == kVideoSystems)
        return true;
    return SDL_InitSubSystem(kVideoSystems) == 0;
}

int GetDesktopWidth()
{
    if (!InitPlatformVideo())
        return 0;
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return 0;
    return mode.w;
}

void ShowSystemCursorNow(int show)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    if (show)
        SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

const char* PlatformErrorText()
{
    return SDL_GetError();
}

void ShowPlatformMessage(const char* title, const char* text)
{
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    // Nobody can click a box away under the offscreen and dummy drivers, so the text goes to
    // stderr even if DISPLAY is set. A box that SDL fails to show also falls through to stderr.
    const bool headless =
        driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (display && !headless &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title ? title : "", text ? text : "", nullptr) == 0)
        return;
    std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
}

SDL_Window* PlatformWindow()
{
    SdlEngine* engine = PlatformEngine();
    return engine ? engine->Window() : nullptr;
}

// Save storage is the only step given a delete function here; the others get just their create
// entry, so their delete entries stay as the caller's table had them.
void InstallPlatformSteps(EngineSteps& steps)
{
    steps.createRoot = &CreateRootStep;
    steps.step[EngineStepFrameTimer].create = &CreateTimerStep;
    steps.step[EngineStepDataRoot].create = &DataRootStep;
    steps.step[EngineStepSaveStorage] = {&SaveStorageStep, &DeleteSaveStorageStep};
    steps.step[EngineStepMountArchives].create = &MountArchivesStep;
    steps.step[EngineStepInputDevice].create = &CreateInputStep;
}

SdlEngine::SdlEngine() = default;

SdlEngine::~SdlEngine()
{
    if (mouseCapture_)
        SDL_CaptureMouse(SDL_FALSE);
    mouseCapture_ = 0;
    // Shutdown comes before the window is destroyed, since the GL context made on that window must
    // stay valid until then. The lock is released last, so a second copy cannot get it while this
    // one still has its window.
    Shutdown();
    if (window_ && ownsWindow_)
        SDL_DestroyWindow(window_);
    window_ = nullptr;
    instanceLock_.Release();
}

SdlInputDevice* SdlEngine::SdlInput() const
{
    return dynamic_cast<SdlInputDevice*>(Input());
}

// A host window is taken as it is: no SDL start, no lock and no icon, and the size is read from
// it. Otherwise the order is SDL, GL library, lock, hidden window, then size and show; a window
// that cannot be made gives the lock back.
int SdlEngine::CreateMainWindow()
{
    const AppConfig& config = EngineConfig();
    if (config.hostWindow) {
        window_ = static_cast<SDL_Window*>(config.hostWindow);
        ownsWindow_ = false;
        focus_ = 1;
        fullScreen_ = config.windowed ? 0 : 1;
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        SetScreenSize(w, h);
        return 1;
    }
    if (!InitPlatformVideo())
        return -1;
    // SDL and the GL driver stay loaded for the rest of the process: unloading the driver at
    // every engine teardown would leave its own allocations behind in an unloaded library.
    static bool glLoaded = false;
    if (!glLoaded)
        glLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
    fullScreen_ = config.windowed ? 0 : 1;

    const std::string saveFolder = SaveFolderForTitle(config.title ? config.title : "");
    CrashHandler::SetFallbackFolder(saveFolder.c_str());
    // The lock is asked for before any window exists, so a second copy never flashes one. Only
    // HeldElsewhere stops the start; every other result goes on.
    if (instanceLock_.Acquire(InstanceLockPath(config.title, saveFolder)) == InstanceLock::HeldElsewhere)
        return 0;

    const int width = config.width > 0 ? config.width : kDefaultWidth;
    const int height = config.height > 0 ? config.height : kDefaultHeight;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (fullScreen_)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    else if (!config.caption)
        flags |= SDL_WINDOW_BORDERLESS;
    window_ = SDL_CreateWindow(config.title ? config.title : "", SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_) {
        instanceLock_.Release();
        return -1;
    }
    ownsWindow_ = true;
    SetIcon();
    SDL_DisableScreenSaver();
    if (fullScreen_) {
        SDL_ShowWindow(window_);
        int w = 0, h = 0;
        // Desktop full screen ignores the asked size: on a 1920x1080 desktop a 960x640 request
        // gives 1920x1080, so the real size is read back.
        SDL_GetWindowSize(window_, &w, &h);
        SetScreenSize(w, h);
    } else {
        SetScreenSize(width, height);
        ResizeAndCentre(width, height);
    }
    focus_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) ? 1 : 0;
    UpdateClientOrigin();
    return 1;
}

void SdlEngine::SetIcon()
{
    if (!window_)
        return;
    const AppConfig& config = EngineConfig();
    // SDL takes one icon; the large one looks right at every size the desktop asks for.
    const AppIcon* icon = config.largeIcon ? config.largeIcon : config.smallIcon;
    // These two live outside the if because icon may point into them until the surface is freed.
    std::vector<uint32_t> own;
    AppIcon ownIcon;
    if (!icon) {
        own = DrawEngineIcon(64);
        ownIcon = AppIcon{64, 64, own.data()};
        icon = &ownIcon;
    }
    // The surface borrows the pixels instead of copying them, with a row pitch of four bytes a
    // pixel: 64 pixels give 256 bytes. SDL_SetWindowIcon makes its own copy, so surface and pixels
    // may go afterwards.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon->pixels), icon->width, icon->height, 32,
                                           icon->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
        SDL_SetWindowIcon(window_, surface);
        SDL_FreeSurface(surface);
    }
}

void SdlEngine::ResizeAndCentre(int width, int height)
{
    if (!window_ || !ownsWindow_)
        return;
    SDL_SetWindowSize(window_, width, height);
    SDL_Rect work{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    // Usable bounds leave out desktop panels. With work at (0, 27) sized 1920x1053 and a 960x640
    // window, the position is 0 + 960 - 480 = 480 and 27 + 526 - 320 = 233. A failed display index
    // falls back to display 0.
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &work) == 0 && work.w > 0 && work.h > 0)
        SDL_SetWindowPosition(window_, work.x + work.w / 2 - width / 2, work.y + work.h / 2 - height / 2);
    else
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_ShowWindow(window_);
    UpdateClientOrigin();
    if (InputDevice* input = Input())
        input->CentreMouse();
}

void SdlEngine::ConfineCursor(int, int)
{
    // The window covers the screen in full screen, so a grab confines the cursor to it.
    if (window_ && ownsWindow_)
        SDL_SetWindowGrab(window_, SDL_TRUE);
}

void SdlEngine::UpdateClientOrigin()
{
    if (fullScreen_ || !window_) {
        clientOriginX_ = 0;
        clientOriginY_ = 0;
        return;
    }
    SDL_GetWindowPosition(window_, &clientOriginX_, &clientOriginY_);
}

// Reads fullScreen_, so it has to run after the flag has its new value; borders come back only in
// windowed mode with a caption.
void SdlEngine::ApplyWindowStyle()
{
    if (!window_ || !ownsWindow_)
        return;
    const AppConfig& config = EngineConfig();
    SDL_SetWindowBordered(window_, (!fullScreen_ && config.caption) ? SDL_TRUE : SDL_FALSE);
    SetIcon();
    SDL_SetWindowTitle(window_, config.title ? config.title : "");
    SDL_ShowWindow(window_);
}

void SdlEngine::ToggleFullScreen()
{
    if (!window_ || !ownsWindow_)
        return;
    const AppConfig& config = EngineConfig();
    // This step is optional. When set, it must accept the new mode, and a zero result puts the
    // window back; when absent, the screen size is set here instead.
    const auto changeMode = Steps().changeDisplayMode;
    // The flag flips only once the new mode is in place, so flag, window and device agree.
    if (!fullScreen_) {
        const int display = SDL_GetWindowDisplayIndex(window_);
        SDL_DisplayMode desktop{}, nearest{};
        if (display < 0 || SDL_GetDesktopDisplayMode(display, &desktop) != 0 || desktop.w <= 0 ||
            desktop.h <= 0)
            return;
        if (!SDL_GetClosestDisplayMode(display, &desktop, &nearest))
            return;
        // The display mode is set before full screen is entered, because SDL_WINDOW_FULLSCREEN
        // switches to the mode stored on the window.
        if (SDL_SetWindowDisplayMode(window_, &nearest) != 0 ||
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) != 0)
            return;
        if (changeMode && !changeMode(*this, 1, nearest.w, nearest.h)) {
            SDL_SetWindowFullscreen(window_, 0);
            return;
        }
        fullScreen_ = 1;
        if (!changeMode)
            SetScreenSize(nearest.w, nearest.h);
    } else {
        if (SDL_SetWindowFullscreen(window_, 0) != 0)
            return;
        const int width = config.width > 0 ? config.width : kDefaultWidth;
        const int height = config.height > 0 ? config.height : kDefaultHeight;
        if (changeMode && !changeMode(*this, 0, width, height)) {
            SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN);
            return;
        }
        fullScreen_ = 0;
        if (!changeMode) {
            SetScreenSize(width, height);
            ResizeAndCentre(width, height);
        }
    }
    ApplyWindowStyle();
    UpdateClientOrigin();
}

// Reading empties the counter, so each wheel step is handed out once; a second call before new
// events gives 0.
int SdlEngine::TakeWheelDelta()
{
    const int delta = wheelAccumulator_;
    wheelAccumulator_ = 0;
    return delta;
}

void SdlEngine::SetMouseCapture(int on)
{
    if (window_ && ownsWindow_)
        SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
    mouseCapture_ = on ? 1 : 0;
}

void SdlEngine::RequestClose()
{
    // The window is hidden, not destroyed: the GL context on it stays valid until shutdown,
    // and the program keeps running until its loop pops the event.
    if (!window_ || !ownsWindow_)
        return;
    // The hidden flag doubles as a mark that closing was already asked for. SDL sends SDL_QUIT
    // after the last window's close event, and without this test one click could push two
    // AppEventCloseRequested events.
    if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN)) {
        SDL_HideWindow(window_);
        PushAppEvent(AppEventCloseRequested);
    }
}

void SdlEngine::HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        RequestClose();
        break;
    case SDL_WINDOWEVENT:
        // Events of other windows in the process are dropped, so their closing or focus does not
        // act on this engine.
        if (window_ && event.window.windowID != SDL_GetWindowID(window_))
            break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            RequestClose();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focus_ = 1;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focus_ = 0;
            // Key releases go to another window once focus is lost; without this, a key held at
            // that moment would stay down.
            if (SdlInputDevice* input = SdlInput())
                input->ReleaseAll();
            break;
        case SDL_WINDOWEVENT_MOVED:
            UpdateClientOrigin();
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEWHEEL: {
        // Taken as delivered: with natural scrolling chosen, SDL reports the flipped direction,
        // as the Windows wheel message carries the user's setting, so zoom follows the user's
        // choice. Horizontal-only scrolling (y == 0) is not a zoom step.
        const int y = event.wheel.y;
        // One event is one step whatever its size: y = 3 and then y = -1 leaves the counter where
        // it was.
        if (y > 0)
            ++wheelAccumulator_;
        else if (y < 0)
            --wheelAccumulator_;
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        if (SdlInputDevice* input = SdlInput())
            input->HandleEvent(event);
        break;
    default:
        break;
    }
}

void SdlEngine::PumpEvents()
{
    const AppMessageHook hook = EngineConfig().messageHook;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // The hook sees the event first, and a nonzero result keeps it from HandleEvent.
        if (hook && hook(&event))
            continue;
        HandleEvent(event);
    }
}

// Events come before the frame sequence, so it works with this frame's input and focus. With a
// host window the queue is left to the host, which can pass events to HandleEvent itself.
int SdlEngine::Frame(const FrameRect* rects, int count)
{
    if (!EngineConfig().hostWindow)
        PumpEvents();
    return RunFrameSequence(rects, count);
}
