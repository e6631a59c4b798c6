// The app event queue: how the window and the render device tell the game's main loop about a
// close request or a restored device. A fixed first-in first-out array; when it is full the
// oldest event is dropped, so pushing never blocks or fails. Main thread only, no lock.
#pragma once

#include <cstdint>

enum AppEventCode : int32_t
{
    AppEventNone = 0,
    AppEventDeviceRestored = 1, // the render device came back after a lost device
    AppEventCloseRequested = 3, // the user asked to close the window
};

struct AppEvent
{
    int32_t code = 0;
    int32_t a = 0; // always 0
    int32_t b = 0; // always 0
};

constexpr int kAppEventQueueCapacity = 100;

// Appends {code, 0, 0}; on a full queue the oldest event is lost first.
void PushAppEvent(int32_t code);

// Moves the oldest event into `event` and returns 1; an empty queue gives {0, 0, 0} and 0.
int PopAppEvent(AppEvent& event);

// Events waiting.
int AppEventCount();

// Drops every waiting event (engine start and tests).
void ClearAppEvents();
