// 2D quads through a render target on the null back end: 2,000 DrawTexture calls a frame,
// alternating two textures and two blend modes, with the GPU layer's state cache in the loop.
// Goal: under 2 us a quad (the frame's clear and resolve, pixel work of the null device, are
// left out). Reports the back-end calls each quad costs.
#include "core/DataFile.h"
#include "core/Engine.h"
#include "platform/gpu/GpuDevice.h"
#include "render/RenderDevice.h"
#include "render/RenderSteps.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "tests/core/DataTestSupport.h"
#include "tests/core/EngineTestSupport.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kQuadsPerFrame = 2000;

GpuDevice* MakeNullDevice(Engine&, const GpuPresentParameters& params)
{
    GpuNullConfig config;
    config.backBufferWidth = params.backBufferWidth ? params.backBufferWidth : 1024;
    config.backBufferHeight = params.backBufferHeight ? params.backBufferHeight : 768;
    return CreateNullGpuDevice(config);
}

void BM_DrawTextureQuads(benchmark::State& state)
{
    datatest::ScratchFolder data; // compiled shaders are cached here
    SetDataRoot(data.Root());
    EngineSteps steps = DefaultEngineSteps();
    steps.createRoot = [](const AppConfig&) -> Engine* { return new HeadlessEngine(); };
    InstallRenderSteps(steps);
    SetGpuDeviceFactory(&MakeNullDevice);
    AppConfig config;
    config.title = "RenderTargetBench";
    config.windowed = 1;
    config.width = 1024;
    config.height = 768;
    config.textureTableSize = 64;
    Engine* engine = CreateEngine(config, steps);
    RenderTarget* main = engine ? engine->MainRenderTarget() : nullptr;
    if (!main) {
        state.SkipWithError("no engine");
        delete engine;
        SetGpuDeviceFactory(nullptr);
        SetDataRoot("");
        return;
    }
    const int textures[2] = {MakeCheckerTexture(0xFFFFFFFFu, 0xFF000000u, 64),
                             MakeCheckerTexture(0xFFFF0000u, 0xFF0000FFu, 32)};
    auto quads2000 = [&] {
        for (int i = 0; i < kQuadsPerFrame; ++i)
            main->DrawTexture(float((i * 37) % 960), float((i * 53) % 700), textures[i & 1], ColourWhite,
                              (i & 2) ? kBlendAlpha : kBlendOff, 0);
    };
    // The clear and the resolve are the null device's pixel work, once a frame: outside the loop.
    main->BeginClear(0xFF000000u);
    quads2000(); // shaders compiled and caches filled
    GpuDevice* gpu = engine->Parts().renderDevice->Gpu();
    const uint64_t before = gpu->GetStats().TotalCalls();
    for (auto _ : state)
        quads2000();
    const double quads = double(state.iterations()) * kQuadsPerFrame;
    state.SetItemsProcessed(int64_t(quads));
    // Seconds per quad (shown in the benchmark's own units).
    state.counters["per_quad"] =
        benchmark::Counter(quads, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["backend_calls_per_quad"] = double(gpu->GetStats().TotalCalls() - before) / quads;
    main->End();
    delete engine;
    SetGpuDeviceFactory(nullptr);
    SetDataRoot("");
}
BENCHMARK(BM_DrawTextureQuads)->Unit(benchmark::kMillisecond);

} // namespace
