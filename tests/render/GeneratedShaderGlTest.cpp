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

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Under the sanitizers the sweep takes three light sets only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::vector<int> SweepLightSets()
{
    if (kSanitized)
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

template <typename Shader> void ReleaseAll(std::vector<Shader*>& shaders)
{
    for (Shader* s : shaders)
        if (s)
            s->Release();
    shaders.clear();
}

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
// linked without drawing, as its first draw would link it.
TEST_P(GeneratedShaderGl, EveryLightSetModelAndVariantIsCreatedAndLinked)
{
    const NodeSweep sweep = SweepTexts(GetParam());
    std::vector<GpuPixelShader*> pixel;
    std::vector<GpuVertexShader*> vertex;
    int failed = 0;
    for (const std::string& t : sweep.pixel) {
        pixel.push_back(CompilePixelShader(t.c_str()));
        failed += !pixel.back();
    }
    for (const std::string& t : sweep.vertex) {
        vertex.push_back(CompileVertexShaderText(t.c_str(), t.size()));
        failed += !vertex.back();
    }
    EXPECT_EQ(failed, 0) << "of " << pixel.size() << " pixel and " << vertex.size() << " vertex texts";
    int unlinked = 0;
    std::string firstError;
    for (const auto& [v, p] : sweep.pairs) {
        if (!vertex[size_t(v)] || !pixel[size_t(p)])
            continue;
        std::string error;
        if (device_->LinkShaders(vertex[size_t(v)], pixel[size_t(p)], &error) != GPU_OK && unlinked++ == 0)
            firstError = error;
    }
    EXPECT_EQ(unlinked, 0) << "of " << sweep.pairs.size() << " pairs; the first: " << firstError;
    ReleaseAll(pixel);
    ReleaseAll(vertex);
}

INSTANTIATE_TEST_SUITE_P(Nodes, GeneratedShaderGl, ::testing::Range(0, PixelGraphNodeCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kNodeTags[info.param]);
                         });

} // namespace
