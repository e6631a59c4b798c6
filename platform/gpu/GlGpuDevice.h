// Creation of the GL back end of the GPU layer in an SDL2 window (platform side only: the
// engine's window code hands its window over; the renderer sees only GpuDevice).
#pragma once

#include "platform/gpu/GpuDevice.h"

struct SDL_Window;

// Asks SDL for an OpenGL 4.5 core context; call before the window is created with
// SDL_WINDOW_OPENGL (the context itself is made by CreateGlGpuDevice).
void PrepareGlGpuWindowAttributes();

// Makes a GL 4.5 core context in the window and a device on it, with a back buffer of the
// size in params (0: the window's drawable size). Null when no such context can be made; the
// window is left as it was. The device owns the context and deletes it when destroyed.
GpuDevice* CreateGlGpuDevice(SDL_Window* window, const GpuPresentParameters& params);

// A device in a hidden window of its own, made and destroyed with the device (tools, tests and
// benchmarks; under SDL_VIDEODRIVER=offscreen no display is needed). Null without GL 4.5.
GpuDevice* CreateHiddenGlGpuDevice(uint32_t width, uint32_t height);
