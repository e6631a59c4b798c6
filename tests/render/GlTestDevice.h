// GL devices of the render tests (SDL's offscreen driver). One device is kept for the whole
// process, so the GL driver stays loaded and what it allocates for itself stays reachable when
// leaks are checked; each test draws on a device of its own, whose context is current from its
// creation (a device destroyed by another test leaves no context current behind it).
#pragma once

#include "platform/gpu/GlGpuDevice.h"

#include <cstdlib>
#include <memory>

inline GpuDevice* SharedGlDevice()
{
    static GpuDevice* device = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return CreateHiddenGlGpuDevice(16, 16);
    }();
    return device;
}

// A 16 x 16 device for one test; null without GL 4.5.
inline std::unique_ptr<GpuDevice> MakeTestGlDevice()
{
    if (!SharedGlDevice())
        return nullptr;
    return std::unique_ptr<GpuDevice>(CreateHiddenGlGpuDevice(16, 16));
}
