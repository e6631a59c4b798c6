/*
 * Fills the engine's start-up table with create and destroy pairs that make the renderer's parts
 * and keep them in the engine's parts record, where the other steps and the frame hooks look them
 * up. A create step returns 1 to go on; the device step returns -1 when it fails. The vertex
 * declarations take the GPU device from the render device, so their step has to follow the device
 * step to get one.
 */
#include "render/RenderSteps.h"

#include "core/Engine.h"
#include "render/DynamicVertexBuffer.h"
#include "render/PixelShaderState.h"
#include "render/RenderDevice.h"
#include "render/TextureTable.h"
#include "render/VertexDeclSet.h"
#include "render/VertexShaderManager.h"

namespace {

int CreateVertexShadersStep(Engine& engine)
{
    engine.Parts().vertexShaders = new VertexShaderManager();
    return 1;
}

void DestroyVertexShadersStep(Engine& engine)
{
    // A null pointer here means the create step did not run or the part is already gone, and
    // nothing is released.
    if (VertexShaderManager* vertex = engine.Parts().vertexShaders) {
        vertex->Release();
        delete vertex;
    }
    engine.Parts().vertexShaders = nullptr;
}

int CreatePixelShadersStep(Engine& engine)
{
    engine.Parts().pixelShaders = new PixelShaderState();
    return 1;
}

void DestroyPixelShadersStep(Engine& engine)
{
    if (PixelShaderState* pixel = engine.Parts().pixelShaders) {
        pixel->Release();
        delete pixel;
    }
    engine.Parts().pixelShaders = nullptr;
}

int CreateRenderDeviceStep(Engine& engine)
{
    auto* device = new RenderDevice(engine);
    // Stored before Create runs, so that code Create reaches can already find the device through
    // the engine's parts. The failure path below takes the pointer back.
    engine.Parts().renderDevice = device;
    if (device->Create())
        return 1;
    // No device, no display mode or no depth format: the start-up fails.
    delete device;
    engine.Parts().renderDevice = nullptr;
    return -1;
}

void DestroyRenderDeviceStep(Engine& engine)
{
    delete engine.Parts().renderDevice;
    engine.Parts().renderDevice = nullptr;
}

int CreateVertexDeclsStep(Engine& engine)
{
    RenderDevice* device = engine.Parts().renderDevice;
    // Without a render device the set is built on a null GPU device and the step still reports
    // success.
    engine.Parts().vertexDecls = new VertexDeclSet(device ? device->Gpu() : nullptr);
    return 1;
}

void DestroyVertexDeclsStep(Engine& engine)
{
    delete engine.Parts().vertexDecls;
    engine.Parts().vertexDecls = nullptr;
}

int CreateSharedBufferStep(Engine&)
{
    // A buffer the device cannot make leaves immediate drawing to do nothing.
    CreateSharedVertexBuffer();
    return 1;
}

void DestroySharedBufferStep(Engine&)
{
    DestroySharedVertexBuffer();
}

int PresentFrame(Engine& engine, const FrameRect*, int)
{
    // The back buffer is shown as drawn; rectangles are not presented on their own.
    RenderDevice* device = engine.Parts().renderDevice;
    // Without a render device the frame counts as shown, so the caller does not see a failed
    // present.
    return device ? device->EndFrameAndPresent() : 1;
}

int ChangeDisplayMode(Engine& engine, int fullScreen, int width, int height)
{
    RenderDevice* device = engine.Parts().renderDevice;
    // 0 tells the caller that the mode was refused, which is also the answer when there is no
    // device to change.
    return device ? device->ChangeDisplayMode(fullScreen, width, height) : 0;
}

} // namespace

void InstallRenderSteps(EngineSteps& steps)
{
    steps.step[EngineStepVertexShaderManager] = {&CreateVertexShadersStep, &DestroyVertexShadersStep};
    steps.step[EngineStepPixelShaderState] = {&CreatePixelShadersStep, &DestroyPixelShadersStep};
    steps.step[EngineStepRenderDevice] = {&CreateRenderDeviceStep, &DestroyRenderDeviceStep};
    steps.step[EngineStepVertexDeclSet] = {&CreateVertexDeclsStep, &DestroyVertexDeclsStep};
    steps.step[EngineStepSharedVertexBuffer] = {&CreateSharedBufferStep, &DestroySharedBufferStep};
    // The table takes its size from the engine's configuration (1024 when that is 0).
    steps.step[EngineStepResourceTables] = {[](Engine&) {
                                                InitTextures();
                                                return 1;
                                            },
                                            [](Engine&) { ShutdownTextures(); }};
    steps.purge.textures = &PurgeTextures;
    steps.purge.dynamicBuffers = &ReleaseDynamicBuffers;
    steps.frame.present = &PresentFrame;
    steps.changeDisplayMode = &ChangeDisplayMode;
}
