/*
 * Puts a GL device on the platform's window, passing null through when no window exists yet.
 */
#include "platform/EngineGpuDevice.h"

#include "platform/SdlEngine.h"
#include "platform/gpu/GlGpuDevice.h"

GpuDevice* CreateEngineWindowGpuDevice(const GpuPresentParameters& params)
{
    SDL_Window* window = PlatformWindow();
    return window ? CreateGlGpuDevice(window, params) : nullptr;
}
