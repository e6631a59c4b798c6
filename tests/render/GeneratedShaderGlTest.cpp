// The whole sweep of generated shaders on the GL back end (SDL's offscreen driver): for each node,
// every light set the lighting constants can make, lighting models 0-4, bump on and off and the
// three vertex variants, each text compiled once (texts are merged by content), validated and
// created by the driver, and each pair a draw would use linked by it.
#include "GlTestDevice.h"
#include "ShaderTextFixtures.h"
#include "core/DataFile.h"
#include "render/PixelGraphNode.h"
#include "render/ShaderCache.h"
#include "render/ShaderText.h"

#include "../core/DataTestSupport.h"
#include "SanitizedBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<int> SweepLightSets()
{
    // Under the sanitizers the sweep takes three light sets only.
    if (testbuild::kSanitized)
        return {0x00, 0x21, 0xFF};
    return shadertest::ReachableLightSets();
}

class GeneratedShaderGl : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        device_ = MakeTestGlDevice();
        if (!device_)
            GTEST_SKIP() << "no GL 4.5 context";
        SetDataRoot(folder_.Root());
        SetShaderCompileDevice(device_.get());
    }
    void TearDown() override
    {
        SetShaderCompileDevice(nullptr);
        SetDataRoot("");
    }
    datatest::ScratchFolder folder_;
    std::unique_ptr<GpuDevice> device_;
};

// Every text of the node's sweep, merged by content, and the (vertex, pixel) pairs a draw would
// link: a pixel text with the node's vertex texts of the same light flags and bump in each
// variant, the shadow pixel text with each shadow vertex text. Pairs are merged too.
struct NodeSweep
{
    std::vector<std::string> pixel, vertex;
    std::set<std::pair<int, int>> pairs; // (vertex index, pixel index)
};

int Keep(std::map<std::string, int>& seen, std::vector<std::string>& into, const ShaderTextBuffer& text)
{
    auto [at, added] = seen.emplace(text.ToString(), int(into.size()));
    if (added)
        into.push_back(at->first);
    return at->second;
}

NodeSweep SweepTexts(int index)
{
    std::unique_ptr<PixelGraphNode> node = MakePixelGraphNode(index);
    NodeSweep sweep;
    std::map<std::string, int> pixelSeen, vertexSeen;
    auto pixel = [&](const ShaderTextBuffer& t) { return Keep(pixelSeen, sweep.pixel, t); };
    auto vertex = [&](const ShaderTextBuffer& t) { return Keep(vertexSeen, sweep.vertex, t); };
    ShaderTextBuffer text;
    for (int flags : SweepLightSets()) {
        for (int bump = 0; bump < 2; ++bump) {
            std::vector<int> variants;
            for (int variant = 0; variant < 3; ++variant)
                if (node->WriteVertexShader(text, variant == 1, variant == 2, flags, bump))
                    variants.push_back(vertex(text));
            for (int model = 0; model < 5; ++model) {
                if (!node->WritePixelShader(text, flags, model, bump))
                    continue;
                const int p = pixel(text);
                for (int v : variants)
                    sweep.pairs.emplace(v, p);
            }
        }
    }
    std::vector<int> shadowVertex;
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 2; ++i)
            if (node->WriteShadowVertexShader(text, s, i))
                shadowVertex.push_back(vertex(text));
    if (node->WriteShadowPixelShader(text)) {
        const int p = pixel(text);
        for (int v : shadowVertex)
            sweep.pairs.emplace(v, p);
    }
    return sweep;
}

// The texts as generated: every uniform block declares its constants out of register order
// (Proj c0, UVOffset c30, ModelToWorld c8; CamPosWorld c11, then Ambient c6). Each pair is then
// linked without drawing, as its first draw would link it. The driver's compiled code is what
// grows, so the pairs go by pixel text and each shader (with the programs linked from it) is
// released as soon as its last pair is checked: only the shaders of a few light sets live at once.
TEST_P(GeneratedShaderGl, EveryLightSetModelAndVariantIsCreatedAndLinked)
{
    const NodeSweep sweep = SweepTexts(GetParam());
    std::vector<std::pair<int, int>> pairs; // (pixel index, vertex index), by pixel text
    std::vector<int> pixelUses(sweep.pixel.size()), vertexUses(sweep.vertex.size());
    for (const auto& [v, p] : sweep.pairs) {
        pairs.emplace_back(p, v);
        ++pixelUses[size_t(p)];
        ++vertexUses[size_t(v)];
    }
    std::sort(pairs.begin(), pairs.end());

    // Texts no pair uses are compiled and released at once.
    int failed = 0;
    for (size_t p = 0; p < sweep.pixel.size(); ++p)
        if (pixelUses[p] == 0) {
            GpuPixelShader* ps = CompilePixelShader(sweep.pixel[p].c_str());
            failed += !ps;
            GpuSafeRelease(ps);
        }
    for (size_t v = 0; v < sweep.vertex.size(); ++v)
        if (vertexUses[v] == 0) {
            GpuVertexShader* vs = CompileVertexShaderText(sweep.vertex[v].c_str(), sweep.vertex[v].size());
            failed += !vs;
            GpuSafeRelease(vs);
        }

    // Each text is compiled at its first pair; a text that does not compile is not tried again.
    std::vector<GpuPixelShader*> pixel(sweep.pixel.size(), nullptr);
    std::vector<GpuVertexShader*> vertex(sweep.vertex.size(), nullptr);
    std::vector<bool> pixelTried(sweep.pixel.size()), vertexTried(sweep.vertex.size());
    int unlinked = 0;
    size_t mostAlive = 0, alive = 0;
    std::string firstError;
    for (const auto& [p, v] : pairs) {
        if (!pixelTried[size_t(p)]) {
            pixelTried[size_t(p)] = true;
            pixel[size_t(p)] = CompilePixelShader(sweep.pixel[size_t(p)].c_str());
            failed += !pixel[size_t(p)];
            alive += pixel[size_t(p)] != nullptr;
        }
        if (!vertexTried[size_t(v)]) {
            vertexTried[size_t(v)] = true;
            const std::string& t = sweep.vertex[size_t(v)];
            vertex[size_t(v)] = CompileVertexShaderText(t.c_str(), t.size());
            failed += !vertex[size_t(v)];
            alive += vertex[size_t(v)] != nullptr;
        }
        mostAlive = std::max(mostAlive, alive);
        if (vertex[size_t(v)] && pixel[size_t(p)]) {
            std::string error;
            if (device_->LinkShaders(vertex[size_t(v)], pixel[size_t(p)], &error) != GPU_OK &&
                unlinked++ == 0)
                firstError = error;
        }
        // Releasing a shader frees every program linked from it.
        if (--pixelUses[size_t(p)] == 0 && pixel[size_t(p)]) {
            GpuSafeRelease(pixel[size_t(p)]);
            --alive;
        }
        if (--vertexUses[size_t(v)] == 0 && vertex[size_t(v)]) {
            GpuSafeRelease(vertex[size_t(v)]);
            --alive;
        }
    }
    EXPECT_EQ(failed, 0) << "of " << sweep.pixel.size() << " pixel and " << sweep.vertex.size()
                         << " vertex texts";
    EXPECT_EQ(unlinked, 0) << "of " << sweep.pairs.size() << " pairs; the first: " << firstError;
    EXPECT_EQ(alive, 0u);
    RecordProperty("texts", int(sweep.pixel.size() + sweep.vertex.size()));
    RecordProperty("pairs", int(sweep.pairs.size()));
    RecordProperty("mostShadersAlive", int(mostAlive));
}

INSTANTIATE_TEST_SUITE_P(Nodes, GeneratedShaderGl, ::testing::Range(0, PixelGraphNodeCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kNodeTags[info.param]);
                         });

} // namespace
