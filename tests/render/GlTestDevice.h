// The GL device of the render tests (SDL's offscreen driver): one for the whole process, kept
// to the end, so the GL driver stays loaded and what it allocates for itself stays reachable
// when leaks are checked. Null when no GL 4.5 context can be made.
#pragma once

#include "platform/gpu/GlGpuDevice.h"

#include <cstdlib>

inline GpuDevice* SharedGlDevice()
{
    static GpuDevice* device = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return CreateHiddenGlGpuDevice(16, 16);
    }();
    return device;
}
