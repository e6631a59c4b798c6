// Generated shaders: writing the text of the whole sweep (every node, every light set the
// lighting constants can make, models 0-4, bump, three vertex variants, shadow shaders), and
// making shaders through the on-disk cache on the null device: the demo materials' start-up set
// warm, and the whole sweep cold and warm. Counter "compiles" counts compiler runs.
#include "core/DataFile.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShaderCompiler.h"
#include "render/Material.h"
#include "render/PixelGraphNode.h"
#include "render/PixelGraphRegistry.h"
#include "render/ShaderCache.h"
#include "render/ShaderTemplates.h"
#include "render/ShaderText.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Flag bits 0x20, 0x40 and 0x80 are accepted only together with 0x01, 0x02 and 0x04 in that order,
// so 0x21 passes and 0x20 is dropped. Each of the three pairs allows 3 states and bits 0x08 and
// 0x10 are free, which leaves 3 * 3 * 3 * 4 = 108 of the 256 values.
std::vector<int> LightSets()
{
    std::vector<int> sets;
    for (int f = 0; f < 256; ++f)
        if ((!(f & 0x20) || (f & 0x01)) && (!(f & 0x40) || (f & 0x02)) && (!(f & 0x80) || (f & 0x04)))
            sets.push_back(f);
    return sets;
}

// A set holds equal texts once, so a shader that several combinations share is requested once per
// pass of MakeAll().
struct SweepTexts
{
    std::set<std::string> pixel;
    std::set<std::string> vertex;
};

// Writes every text of the sweep; `keep` collects them merged by content.
size_t WriteSweep(SweepTexts* keep)
{
    static const std::vector<int> sets = LightSets();
    // One buffer is reused for all the texts. The sum of lengths relies on each write starting it
    // afresh.
    ShaderTextBuffer text;
    size_t bytes = 0;
    for (int n = 0; n < PixelGraphNodeCount; ++n) {
        std::unique_ptr<PixelGraphNode> node = MakePixelGraphNode(n);
        for (int flags : sets) {
            for (int bump = 0; bump < 2; ++bump) {
                for (int model = 0; model < 5; ++model) {
                    // 108 light sets, 2 bump values and 5 + 3 texts make 1,728 per node before
                    // merging.
                    node->WritePixelShader(text, flags, model, bump);
                    bytes += text.Length();
                    if (keep)
                        keep->pixel.insert(text.ToString());
                }
                for (int variant = 0; variant < 3; ++variant) {
                    node->WriteVertexShader(text, variant == 1, variant == 2, flags, bump);
                    bytes += text.Length();
                    if (keep)
                        keep->vertex.insert(text.ToString());
                }
            }
        }
        // The writer stands first in the condition so that it also runs when nothing is kept, and
        // the timed pass does the same writing as the collecting one. On false the buffer is not
        // collected.
        if (node->WriteShadowPixelShader(text) && keep)
            keep->pixel.insert(text.ToString());
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i < 2; ++i)
                if (node->WriteShadowVertexShader(text, s, i) && keep)
                    keep->vertex.insert(text.ToString());
    }
    return bytes;
}

void BM_SweepText(benchmark::State& state)
{
    size_t bytes = 0;
    // Passing null leaves the copying into strings and sets out of the timing; the untimed run
    // below collects them. The byte count covers texts before merging, the two text counts after
    // it.
    for (auto _ : state)
        bytes = WriteSweep(nullptr);
    SweepTexts texts;
    WriteSweep(&texts);
    state.counters["bytes"] = double(bytes);
    state.counters["pixelTexts"] = double(texts.pixel.size());
    state.counters["vertexTexts"] = double(texts.vertex.size());
}
BENCHMARK(BM_SweepText)->Unit(benchmark::kMillisecond);

fs::path TemporaryRoot()
{
    std::random_device rd;
    fs::path root = fs::temp_directory_path() / ("zyfor-shaderbench-" + std::to_string(rd()));
    fs::create_directories(root);
    return root;
}

template <typename T> void Drop(T* shader)
{
    if (shader)
        shader->Release();
}

// One start on a fresh device: the shaders of the given texts through the cache.
void MakeAll(const SweepTexts& texts)
{
    GpuDevice* device = CreateNullGpuDevice();
    // The compile calls take no device argument, so it is set for them first, and cleared again
    // before the device is deleted.
    SetShaderCompileDevice(device);
    for (const std::string& t : texts.pixel)
        Drop(CompilePixelShader(t.c_str()));
    for (const std::string& t : texts.vertex)
        Drop(CompileVertexShaderText(t.c_str(), t.size()));
    SetShaderCompileDevice(nullptr);
    delete device;
}

// The demo materials' nodes and lighting models (data/materials/demo.txt), bump where set.
struct DemoMaterial
{
    int node, model;
    bool bump;
};
const DemoMaterial kDemo[] = {{0, 1, false}, {0, 0, false}, {1, 2, false}, {1, 3, true},
                              {1, 1, false}, {2, 1, false}, {8, 1, false}, {3, 1, false},
                              {4, 4, false}, {5, 2, false}, {6, 2, false}, {7, 0, false}};

// The demo's start-up set under flags 0x21 in three vertex variants with the shadow shaders.
SweepTexts DemoTexts()
{
    SweepTexts texts;
    ShaderTextBuffer text;
    for (const DemoMaterial& d : kDemo) {
        std::unique_ptr<PixelGraphNode> node = MakePixelGraphNode(d.node);
        const int flags = d.model ? 0x21 : 0;
        node->WritePixelShader(text, flags, d.model, d.bump);
        texts.pixel.insert(text.ToString());
        for (int variant = 0; variant < 3; ++variant) {
            node->WriteVertexShader(text, variant == 1, variant == 2, flags, d.bump);
            texts.vertex.insert(text.ToString());
        }
        // Materials with the same node ask for the same shadow texts, as these calls take neither
        // model nor bump. The sets merge them.
        if (node->WriteShadowPixelShader(text))
            texts.pixel.insert(text.ToString());
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i < 2; ++i)
                if (node->WriteShadowVertexShader(text, s, i))
                    texts.vertex.insert(text.ToString());
    }
    WriteDepthPixelShader(text);
    texts.pixel.insert(text.ToString());
    return texts;
}

void RunWarm(benchmark::State& state, const SweepTexts& texts)
{
    fs::path root = TemporaryRoot();
    SetDataRoot(root.string());
    MakeAll(texts); // fills the cache
    // Read after the untimed fill, so the counter covers the timed passes and stays 0 when the
    // cache serves every shader.
    uint64_t before = GpuShaderCompileCount();
    for (auto _ : state)
        MakeAll(texts);
    state.counters["compiles"] = double(GpuShaderCompileCount() - before);
    state.counters["shaders"] = double(texts.pixel.size() + texts.vertex.size());
    // The factor 1e-3 turns the result from seconds into milliseconds: 200 shaders in 0.1 s a pass
    // give 0.1 / 0.2 = 0.5 ms each.
    state.counters["perShaderMs"] =
        benchmark::Counter(double(texts.pixel.size() + texts.vertex.size()) * 1e-3,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    SetDataRoot("");
    // With an error code, a failed removal is reported there instead of thrown.
    std::error_code ec;
    fs::remove_all(root, ec);
}

void BM_DemoWarmStart(benchmark::State& state)
{
    RunWarm(state, DemoTexts());
}
BENCHMARK(BM_DemoWarmStart)->Unit(benchmark::kMillisecond);

void BM_SweepWarm(benchmark::State& state)
{
    SweepTexts texts;
    WriteSweep(&texts);
    RunWarm(state, texts);
}
// A fixed count keeps the library from calling the function again with larger counts, which would
// repeat the sweep and the cache fill.
BENCHMARK(BM_SweepWarm)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SweepCold(benchmark::State& state)
{
    SweepTexts texts;
    WriteSweep(&texts);
    fs::path root = TemporaryRoot();
    SetDataRoot(root.string());
    uint64_t before = GpuShaderCompileCount();
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        // Emptying the cache is kept out of the timing but must come before each pass, or a second
        // iteration would find the first one's shaders. The folder name has to match the one the
        // shader cache uses under the data root.
        fs::remove_all(root / "ShaderCache", ec);
        state.ResumeTiming();
        MakeAll(texts);
    }
    state.counters["compiles"] = double(GpuShaderCompileCount() - before);
    state.counters["shaders"] = double(texts.pixel.size() + texts.vertex.size());
    SetDataRoot("");
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_SweepCold)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
