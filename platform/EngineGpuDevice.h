// The GPU device of the engine's window, for the render device (which includes no window code).
#pragma once

#include "platform/gpu/GpuDevice.h"

// A GL device on the engine window with the given back buffer (null without an engine window
// or without GL 4.5).
GpuDevice* CreateEngineWindowGpuDevice(const GpuPresentParameters& params);
