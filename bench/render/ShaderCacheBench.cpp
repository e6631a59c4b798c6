// Starting with a filled shader cache: every shader of a start-up set is created from its cache
// file without running the compiler (counter "compiles" stays 0), against a cold start that
// compiles them all.
#include "render/ShaderCache.h"

#include "core/DataFile.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShaderCompiler.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> StartupTexts()
{
    std::vector<std::string> texts;
    for (int i = 0; i < 24; ++i)
        texts.push_back("sampler2D Tex0:register(s0);\nfloat4 Col0:register(c" + std::to_string(i) +
                        ");\nfloat4 main(float2 T:TEXCOORD0):COLOR\n{\n\treturn tex2D(Tex0,T)*Col0;\n}\n");
    return texts;
}

fs::path TemporaryRoot()
{
    std::random_device rd;
    fs::path root = fs::temp_directory_path() / ("zyfor-cachebench-" + std::to_string(rd()));
    fs::create_directories(root);
    return root;
}

// One start: a new device, every start-up shader compiled through the cache.
void Start(const std::vector<std::string>& texts)
{
    GpuDevice* device = CreateNullGpuDevice();
    SetShaderCompileDevice(device);
    for (const std::string& t : texts)
        if (GpuPixelShader* ps = CompilePixelShader(t.c_str()))
            ps->Release();
    SetShaderCompileDevice(nullptr);
    delete device;
}

void BM_StartWithFilledCache(benchmark::State& state)
{
    fs::path root = TemporaryRoot();
    SetDataRoot(root.string());
    auto texts = StartupTexts();
    Start(texts); // fills the cache
    uint64_t before = GpuShaderCompileCount();
    for (auto _ : state)
        Start(texts);
    state.counters["compiles"] = double(GpuShaderCompileCount() - before);
    state.counters["shaders"] = double(texts.size());
    SetDataRoot("");
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_StartWithFilledCache)->Unit(benchmark::kMillisecond);

void BM_StartWithEmptyCache(benchmark::State& state)
{
    fs::path root = TemporaryRoot();
    SetDataRoot(root.string());
    auto texts = StartupTexts();
    uint64_t before = GpuShaderCompileCount();
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(root / "ShaderCache", ec);
        state.ResumeTiming();
        Start(texts);
    }
    state.counters["compiles"] =
        benchmark::Counter(double(GpuShaderCompileCount() - before), benchmark::Counter::kAvgIterations);
    SetDataRoot("");
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_StartWithEmptyCache)->Unit(benchmark::kMillisecond);

} // namespace
