/*
 * Supplies the device, shader registry and engine start-up that renderer tests run on. The fixture
 * installs a factory, and engine creation calls it to wrap a null or hidden GL device in a
 * counting one. File-level globals carry the settings in and the device and timer back out, so
 * settings must be changed before the engine is started. Teardown puts the engine's registry back,
 * deletes the engine and resets most of those globals.
 */
#include "render/RenderTestSupport.h"

#include "core/DataFile.h"
#include "platform/gpu/GlGpuDevice.h"
#include "render/Material.h"
#include "render/PixelShaderState.h"
#include "render/ShaderCache.h"

#include <cstdlib>
#include <cstring>

const char* const kWhitePixelShaderText = "float4 main():COLOR\n{\n\treturn float4(1,1,1,1);\n}\n";

namespace {

TestDeviceSettings g_settings;
CountingGpuDevice* g_last = nullptr;
ManualTimer* g_timer = nullptr;

int64_t g_liveAtDeletion = -1;

} // namespace

// Runs before the base destructor, while `inner_` can still be queried for its counts.
CountingGpuDevice::~CountingGpuDevice()
{
    g_liveAtDeletion = Live();
}

int64_t LiveObjectsAtDeviceDeletion()
{
    return g_liveAtDeletion;
}

int FixedShaderRegistry::DrawMeshWithNode(Material& material, const Camera* camera, const Matrix4&,
                                          int skinned, int instanced)
{
    ++draws;
    lastSkinned = skinned;
    lastInstanced = instanced;
    lastNode = material.nodeIndex;
    lastCamera = camera;
    // Skinning wins over instancing: with both set to 1, kFixedVsSkinned is chosen.
    if (VertexShaderManager* vertex = EngineVertexShaders())
        vertex->GetFixedVertexShader(skinned ? kFixedVsSkinned
                                             : (instanced ? kFixedVsInstancedTexture : kFixedVsWorldTexture));
    if (pixelShader)
        if (PixelShaderState* pixel = EnginePixelShaders())
            pixel->SetPixelShader(pixelShader);
    return 1;
}

TestDeviceSettings& NextTestDevice()
{
    return g_settings;
}

CountingGpuDevice* LastTestDevice()
{
    return g_last;
}

GpuDevice* TestDeviceFactory(Engine&, const GpuPresentParameters& params)
{
    // Cleared first, so a failed creation leaves null here and not the previous device.
    g_last = nullptr;
    if (g_settings.failDevice)
        return nullptr;
    GpuDevice* inner = nullptr;
    if (g_settings.gl) {
        // The final 0 keeps a driver already set in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        inner = CreateHiddenGlGpuDevice(params.backBufferWidth ? params.backBufferWidth : 64,
                                        params.backBufferHeight ? params.backBufferHeight : 48);
        if (!inner)
            return nullptr;
    } else {
        // Works on a copy, so the sizes filled in here don't alter the stored settings. A zero
        // width or height keeps the configured value.
        GpuNullConfig config = g_settings.null;
        if (params.backBufferWidth)
            config.backBufferWidth = params.backBufferWidth;
        if (params.backBufferHeight)
            config.backBufferHeight = params.backBufferHeight;
        inner = CreateNullGpuDevice(config);
    }
    g_last = new CountingGpuDevice(inner);
    g_last->refuseDepth = g_settings.refuseDepth;
    return g_last;
}

GpuPixelShader* CompileTestPixelShader(const char* text)
{
    return CompilePixelShader(text);
}

bool RenderEngineTest::StartGl(int width, int height)
{
    // One GL device kept for the process keeps the driver loaded for leak checks.
    if (!GlTestDeviceAvailable())
        return false;
    // Must precede Start, because the factory reads the flag while the engine is being created.
    NextTestDevice().gl = true;
    if (!Start(1, width, height))
        return false;
    engine->Parts().effects = engineRegistry_;
    return true;
}

bool RenderEngineTest::Start(int windowed, int width, int height)
{
    EngineSteps steps = DefaultEngineSteps();
    steps.createRoot = [](const AppConfig&) -> Engine* { return new RenderTestEngine(); };
    steps.step[EngineStepFrameTimer].create = [](Engine& e) {
        // The lambda captures nothing, so the timer reaches the fixture through `g_timer`.
        g_timer = new ManualTimer();
        e.Parts().timer = g_timer;
        return 1;
    };
    InstallRenderSteps(steps);
    InstallMoreSteps(steps);
    SetGpuDeviceFactory(&TestDeviceFactory);
    SetDataRoot(data.Root());
    config.title = "RenderDeviceTest";
    config.windowed = windowed;
    config.width = width;
    config.height = height;
    config.textureTableSize = 64;
    engine = static_cast<RenderTestEngine*>(CreateEngine(config, steps));
    if (!engine)
        return false;
    timer = g_timer;
    // The engine's own registry is put aside for the test's and back before shutdown.
    engineRegistry_ = engine->Parts().effects;
    registry = new FixedShaderRegistry();
    engine->Parts().effects = registry;
    return true;
}

void RenderEngineTest::TearDown()
{
    if (engine) {
        engine->Parts().effects = engineRegistry_;
        engineRegistry_ = nullptr;
        // The test's shader is released before the engine is deleted, so it isn't left for the
        // engine's shutdown to find.
        if (registry)
            GpuSafeRelease(registry->pixelShader);
        delete registry;
        registry = nullptr;
        delete engine;
        engine = nullptr;
    }
    SetGpuDeviceFactory(nullptr);
    SetDataRoot("");
    // Keeps one test's choices, such as `failDevice`, out of the next. The live-object count is
    // left alone and can still be read afterwards.
    g_settings = TestDeviceSettings();
    g_last = nullptr;
    g_timer = nullptr;
}

bool GlTestDeviceAvailable()
{
    // Initialised once per process, so a failure is remembered too and later calls return false
    // without a retry.
    static GpuDevice* keeper = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return CreateHiddenGlGpuDevice(1, 1);
    }();
    return keeper != nullptr;
}

std::vector<uint32_t> ReadSurfacePixels(GpuDevice& gpu, GpuSurface* surface)
{
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> pixels;
    if (!surface || GpuFailed(gpu.ReadSurface(surface, &bytes)))
        return pixels;
    // Four bytes make one pixel: a 64x48 surface of 12288 bytes gives 3072 entries.
    pixels.resize(bytes.size() / 4);
    std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
    // Drops the top byte, so 0xFF336699 compares equal to 0x336699.
    for (uint32_t& p : pixels)
        p &= 0x00FFFFFFu;
    return pixels;
}

std::vector<uint32_t> ReadBackBufferPixels(GpuDevice& gpu)
{
    GpuSurface* back = nullptr;
    if (GpuFailed(gpu.GetBackBuffer(0, 0, &back)))
        return {};
    std::vector<uint32_t> pixels = ReadSurfacePixels(gpu, back);
    back->Release();
    return pixels;
}
