// The engine over SDL2: the window (created for OpenGL so the GPU layer can make its context on
// it), the single-instance lock, the event pump that stands in for the window procedure, focus,
// the wheel, mouse capture, the cursor, full screen, and the frame.
//
// InstallPlatformSteps fills the root, timer, data-root, window and input slots of a step
// table; the program calls it (and the later libraries' installers) before CreateEngine.
#pragma once

#include "core/Engine.h"
#include "platform/InstanceLock.h"

#include <string>

struct SDL_Window;
union SDL_Event;
class SdlInputDevice;

class SdlEngine : public Engine
{
public:
    SdlEngine();
    ~SdlEngine() override;

    int Frame(const FrameRect* rects, int count) override;
    void ToggleFullScreen() override;
    int Platform() const override { return platformId_ ? platformId_ : 1; }
    int BonePaletteSize() const override { return 40; }
    int HasFocus() const override { return focus_; }
    int TakeWheelDelta() override;
    void SetMouseCapture(int on) override;
    // 1 created, 0 another copy holds the lock, -1 the window could not be made.
    int CreateMainWindow() override;

    // Sets the client size, centres the window on the usable desktop, shows it and re-centres
    // the mouse (the render device calls it after every device creation or reset).
    void ResizeAndCentre(int width, int height) override;
    // Grabs the cursor into the window (full screen after a device reset).
    void ConfineCursor(int width, int height) override;
    void UpdateClientOrigin();
    void ApplyWindowStyle();
    // Takes every waiting event (not with a host window).
    void PumpEvents();
    // One event, as the window procedure would see it.
    void HandleEvent(const SDL_Event& event);

    SDL_Window* Window() const { return window_; }
    SdlInputDevice* SdlInput() const;
    bool OwnsWindow() const { return ownsWindow_; }

private:
    void RequestClose();
    void SetIcon();

    SDL_Window* window_ = nullptr;
    bool ownsWindow_ = false;
    InstanceLock instanceLock_;
};

// The engine's window for platform code (the GPU layer makes its GL context on it); null
// without an engine.
SDL_Window* PlatformWindow();

// Fills the platform's slots: root object, frame timer, data root, save storage, input device
// and archive mounting (the window comes through Engine::CreateMainWindow).
void InstallPlatformSteps(EngineSteps& steps);

// Starts SDL's video, events and game-controller parts if they are not running (idempotent);
// false when SDL cannot start.
bool InitPlatformVideo();

// The desktop width in pixels (0 when unknown); the program picks the window size with it.
int GetDesktopWidth();

// Shows or hides the system cursor (the arrow when shown).
void ShowSystemCursorNow(int show);

// The platform's last error text (empty when none).
const char* PlatformErrorText();

// A message box when a display is there; otherwise the text goes to stderr.
void ShowPlatformMessage(const char* title, const char* text);
