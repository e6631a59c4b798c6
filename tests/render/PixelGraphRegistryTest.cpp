// The registry's draw path, the nodes' constant uploads and the lighting constants, recorded by
// a context double on the null device (shaders are compiled by glslang into a scratch cache).
#include "render/PixelGraphRegistry.h"
#include "core/DataFile.h"
#include "platform/gpu/GpuDevice.h"
#include "render/LightConstants.h"
#include "render/Material.h"
#include "render/ShaderCache.h"
#include "render/ShaderTemplates.h"
#include "render/ShaderText.h"
#include "render/TextureTable.h"

#include "../core/DataTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace {

using Vec4 = std::array<float, 4>;

// Plays the draw context and the light sink at once and notes what it is told. The maps keep the
// last value per register or stage, while shadowMaps and fixedKinds keep each call in order.
// Nothing is reset between draws, so a test that wants to prove a value was not set must clear the
// map or pointer first.
class RecordingContext : public EffectDrawContext, public LightConstantSink
{
public:
    std::map<int, Vec4> pixel, vertexVectors;
    std::map<int, Matrix4> vertexMatrices;
    std::map<int, int> textures, filters, addresses;
    std::vector<int> shadowMaps;
    // Borrowed pointers: they are compared by the tests and not released here.
    GpuVertexShader* vertexShader = nullptr;
    GpuPixelShader* pixelShader = nullptr;
    std::vector<int> fixedKinds;
    // Minus one means the mode was not set yet, since 0 is a real value for these.
    int depthTest = -1, depthWrite = -1, blendOff = 0, alphaOff = 0, mask = -1, splitUploads = 0;
    double clock = 0.0;
    // A made-up address that serves as an identity to compare with; it must not be dereferenced or
    // released.
    GpuVertexShader* fixed = reinterpret_cast<GpuVertexShader*>(0x10);

    void SetPixelConstant(int reg, float x, float y, float z, float w) override { pixel[reg] = {x, y, z, w}; }
    void SetVertexMatrix(int reg, const Matrix4& m) override { vertexMatrices[reg] = m; }
    void SetTexture(int stage, int id) override { textures[stage] = id; }
    void SetSamplerFilter(int stage, int f) override { filters[stage] = f; }
    void SetSamplerAddress(int stage, int m) override { addresses[stage] = m; }
    // The two placeholder ids differ so that a test can tell whether a flat or a cube texture was
    // asked for.
    int PlaceholderTexture() override { return 901; }
    int PlaceholderCubeMap() override { return 902; }
    double GameMilliseconds() override { return clock; }
    void SetVertexVector(int reg, float x, float y, float z, float w) override
    {
        vertexVectors[reg] = {x, y, z, w};
    }
    void SetVertexShader(GpuVertexShader* s) override { vertexShader = s; }
    void SetPixelShader(GpuPixelShader* s) override { pixelShader = s; }
    // Logs the kind before handing out the one fake shader, so the kind can be checked even though
    // the pointer is the same for each.
    GpuVertexShader* FixedVertexShader(int kind) override
    {
        fixedKinds.push_back(kind);
        return fixed;
    }
    void SetDepthMode(int test, int write, int) override
    {
        depthTest = test;
        depthWrite = write;
    }
    void SetBlendOff() override { ++blendOff; }
    void SetAlphaTestOff() override { ++alphaOff; }
    void SetColourWriteMask(int m) override { mask = m; }
    // Compiles the first text it is given and returns that shader from then on, whatever text
    // comes later. After a failed compile the pointer stays null and the next call tries again.
    GpuPixelShader* SharedDepthPixelShader(const char* text) override
    {
        if (!depth && text)
            depth = CompilePixelShader(text);
        return depth;
    }
    // Owned by the context but released by the fixture's TearDown, because it must go before the
    // device.
    GpuPixelShader* depth = nullptr;
    void BindShadowMap(int stage, const RenderLayer&) override { shadowMaps.push_back(stage); }
    void SetShadowSplitConstants() override { ++splitUploads; }
    // Stores a default matrix merely to mark the register as written; tests look at the presence
    // of the key, not at the values.
    void SetSpotLightTextureMatrix(const Matrix4&, const RenderLayer&, int reg) override
    {
        vertexMatrices[reg] = Matrix4();
    }
};

class PixelGraphRegistryTest : public ::testing::Test
{
protected:
    // The order matters: the data root and the device have to be in place before textures and
    // nodes are created on them.
    void SetUp() override
    {
        SetDataRoot(folder_.Root());
        device_ = CreateNullGpuDevice();
        SetShaderCompileDevice(device_);
        SetTextureDevice(device_);
        InitTextures(64);
        registry_.CreateNodes();
        identity_.SetIdentity();
        context_.textures.clear();
    }
    void TearDown() override
    {
        // The nodes' shaders go before the device they were made on.
        owned_.reset();
        // This shader was compiled on device_ as well, and the context has no destructor to
        // release it.
        if (context_.depth)
            context_.depth->Release();
        // The textures are shut down while their device is still set and alive; the device
        // pointers are cleared before the device is deleted.
        ShutdownTextures();
        SetTextureDevice(nullptr);
        SetShaderCompileDevice(nullptr);
        delete device_;
        SetDataRoot("");
    }
    // Draws with the fixture's camera and an identity object matrix. The result is 1 when the mesh
    // can be drawn and 0 when it is refused.
    int Draw(const Material& m, bool skinned = false, bool instanced = false)
    {
        return registry_.DrawMeshWithNode(context_, m, camera_, identity_, skinned, instanced);
    }

    datatest::ScratchFolder folder_;
    GpuDevice* device_ = nullptr;
    // Held by pointer so that TearDown can destroy the registry ahead of the device. The reference
    // below binds to it during construction, so it must be declared after it, and it dangles once
    // owned_ is reset.
    std::unique_ptr<PixelGraphRegistry> owned_ = std::make_unique<PixelGraphRegistry>();
    PixelGraphRegistry& registry_ = *owned_;
    RecordingContext context_;
    CameraLightView camera_;
    Matrix4 identity_;
};

TEST_F(PixelGraphRegistryTest, NodesSitAtTheirIndicesAndTagsFindThem)
{
    // Each tag is split into two 32-bit words, which must lead back to the same index, and the
    // node at that index must carry the tag as its text.
    for (int i = 0; i < PixelGraphNodeCount; ++i) {
        uint32_t a = 0, b = 0;
        NodeTagWords(kNodeTags[i], a, b);
        EXPECT_EQ(registry_.FindNode(a, b), i);
        EXPECT_STREQ(registry_.Node(i)->TagText(), kNodeTags[i]);
    }
    uint32_t a = 0, b = 0;
    NodeTagWords("NOSUCHTG", a, b);
    // An unknown tag yields 0, the same answer as for the first node, so a caller cannot tell the
    // two apart from the result.
    EXPECT_EQ(registry_.FindNode(a, b), 0);
    EXPECT_EQ(PixelGraphRegistry::kCreationOrder[3], NodeFur);
    // Indices outside the table, on either side, fall back to node 0 and not to null.
    EXPECT_EQ(registry_.Node(99), registry_.Node(0));
    EXPECT_EQ(registry_.Node(-1), registry_.Node(0));
    EXPECT_EQ(registry_.Node(NodeFur)->Descriptor().name.ToBytes(), "PXG_FUR");
    EXPECT_EQ(registry_.Node(NodeWater)->Descriptor().colours[1].parameters[3].maximum, 16.0f);
}

TEST_F(PixelGraphRegistryTest, UnlitMaterialsDrawWithoutLightsAndLitOnesGetTheirValues)
{
    // These flags are in force for both draws below. The unlit material must ignore them, the lit
    // one must pick its vertex shader by them. The shader checks rely on a node returning the same
    // pointer when asked again with the same arguments.
    registry_.SetLightFlags(0x21);
    Material unlit("u", NodeTexture, 0, 0, 0);
    ASSERT_EQ(Draw(unlit), 1);
    // Model 0: flags 0, so the plain vertex shader of flags 0 is the one bound.
    EXPECT_EQ(context_.vertexShader, registry_.Node(NodeTexture)->CreateVertexShader(false, false, 0, false));
    // Register 6 carries the lit ambient colour, so an unlit draw must leave it unwritten.
    EXPECT_EQ(context_.pixel.count(6), 0u);

    Material blinn("b", NodeTexture, 2, 0, 0);
    blinn.ambientColour = ArgbFromRgba(200, 100, 50, 128);
    blinn.specularPower = 3.0f;
    blinn.specularIntensity = 0.5f;
    blinn.uvTransform[2] = 0.25f;
    // Ambient is colour times tint plus add for red, green and blue: blue is 50 / 255 * 2 = 100 /
    // 255. Alpha skips the tint, so the 0.1 here has no effect and only the 0.25 is added.
    camera_.tint = ColourF(0.5f, 1.0f, 2.0f, 0.1f);
    camera_.add = ColourF(0.1f, 0.0f, 0.0f, 0.25f);
    ASSERT_EQ(Draw(blinn), 1);
    EXPECT_EQ(context_.vertexShader,
              registry_.Node(NodeTexture)->CreateVertexShader(false, false, 0x21, false));
    const Vec4& ambient = context_.pixel[6];
    EXPECT_NEAR(ambient[0], 200 / 255.0f * 0.5f + 0.1f, 1e-6);
    EXPECT_NEAR(ambient[1], 100 / 255.0f, 1e-6);
    EXPECT_NEAR(ambient[2], 100 / 255.0f, 1e-6);
    EXPECT_NEAR(ambient[3], 128 / 255.0f + 0.25f, 1e-6);
    // A specular power of 3 is uploaded as 9, with the intensity beside it in y.
    EXPECT_EQ(context_.pixel[9], (Vec4{9.0f, 0.5f, 0, 0}));
    // The test sets no colour for this register, so the 240 comes from the material's defaults.
    EXPECT_NEAR(context_.pixel[7][0], 240 / 255.0f, 1e-6);
    // The changed third element arrives in z; the other three show the default transform.
    EXPECT_EQ(context_.vertexVectors[30], (Vec4{1, 1, 0.25f, 0}));
    // The texture node bound its empty slot with the placeholder and linear mips.
    EXPECT_EQ(context_.textures[0], 901);
    EXPECT_EQ(context_.filters[0], 2);

    Material cook("c", NodeTexture, 3, 0, 0);
    ASSERT_EQ(Draw(cook), 1);
    // Model 3 puts its values in register 10, here from an untouched material.
    EXPECT_NEAR(context_.pixel[10][0], 0.6f, 1e-6);
    EXPECT_NEAR(context_.pixel[10][1], 0.3f, 1e-6);
    EXPECT_NEAR(context_.pixel[10][2], 0.9f, 1e-6);
}

TEST_F(PixelGraphRegistryTest, SkinnedWinsOverInstancedAndBumpGetsThePlaceholder)
{
    // Both skinned and instanced are requested, and the variant bound must be the skinned one with
    // instancing off. The inequality below proves that the two variants are different shaders, so
    // the match means something.
    Material m("s", NodeJustColour, 1, 0, 0);
    m.flags = MaterialBump;
    ASSERT_EQ(Draw(m, true, true), 1);
    EXPECT_EQ(context_.vertexShader, registry_.Node(0)->CreateVertexShader(true, false, 0, true));
    EXPECT_NE(context_.vertexShader, registry_.Node(0)->CreateVertexShader(false, true, 0, true));
    // Stage 6 is the bump map's. An empty slot gets the flat placeholder, with filter 2 and
    // address mode 1.
    EXPECT_EQ(context_.textures[6], 901);
    EXPECT_EQ(context_.filters[6], 2);
    EXPECT_EQ(context_.addresses[6], 1);
    m.bumpMap = 7;
    Draw(m);
    EXPECT_EQ(context_.textures[6], 7);
}

TEST_F(PixelGraphRegistryTest, BadNodeIndexAndUnknownLightingModel)
{
    // Index 42 lies beyond the table, so the draw succeeds with node 0's shaders.
    Material far("f", 42, 1, 0, 0);
    EXPECT_EQ(Draw(far), 1);
    EXPECT_EQ(context_.pixelShader, registry_.Node(0)->CreatePixelShader(0, 1, false));
    Material odd("o", NodeTexture, 7, 0, 0);
    // The draw above left a shader and constants behind; they are cleared to show that an unknown
    // lighting model is refused before anything reaches the context.
    context_.vertexShader = nullptr;
    context_.pixel.clear();
    EXPECT_EQ(Draw(odd), 0);
    EXPECT_EQ(context_.vertexShader, nullptr);
    EXPECT_TRUE(context_.pixel.empty());
    // The bad index is answered by node 0 here too, which allows instancing; the fur and atlas
    // tile nodes do not.
    EXPECT_EQ(registry_.CanInstance(far), 1);
    EXPECT_EQ(registry_.CanInstance(Material("fur", NodeFur, 1, 0, 0)), 0);
    EXPECT_EQ(registry_.CanInstance(Material("tsfd", NodeAtlasTile, 1, 0, 0)), 0);
}

// A node whose pixel text never compiles.
class BrokenNode : public PixelGraphNode
{
public:
    BrokenNode() : PixelGraphNode("BROKEN") {}
    // Reports success, so a failed draw can be put down to the pixel shader alone.
    int SetConstants(NodeDrawContext&, const Material&, const Matrix4&, bool, bool) override { return 1; }
    // Writes the standard vertex text, which compiles, so the vertex half of the node works.
    bool WriteVertexShader(ShaderTextBuffer& text, bool skinned, bool instanced, int flags,
                           bool bump) const override
    {
        WriteStandardVertexShader(text, skinned, instanced, flags, bump);
        return true;
    }
    // Returns true because text was produced; the failure is meant to come later, from the
    // compiler.
    bool WritePixelShader(ShaderTextBuffer& text, int, int, bool) const override
    {
        text.Clear();
        EmitShaderLine(text, "%s", "float4 main( this is not a shader");
        return true;
    }
    int SupportsInstancing() const override { return 1; }
};

TEST_F(PixelGraphRegistryTest, AFailedCompileIsNotRepeated)
{
    auto owned = std::make_unique<BrokenNode>();
    BrokenNode& node = *owned;
    Material m("m", 0, 1, 0, 0);
    // Without a compiling device nothing is remembered as failed.
    SetShaderCompileDevice(nullptr);
    EXPECT_EQ(registry_.DrawWithNode(context_, node, m, camera_, identity_, false, false, 0, 1, false), 0);
    EXPECT_EQ(node.CreateVertexShader(false, false, 0, false), nullptr);
    SetShaderCompileDevice(device_);
    EXPECT_EQ(registry_.DrawWithNode(context_, node, m, camera_, identity_, false, false, 0, 1, false), 0);
    // The vertex shader was bound although the draw as a whole returned 0.
    EXPECT_NE(context_.vertexShader, nullptr);
    // Both counters are read after the first real failure. Three more draws must leave them
    // unchanged, since a retry on each frame would compile the same bad text again and again.
    const int compiles = node.CompileCount();
    const uint64_t failures = GetShaderCacheStats().failures;
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(registry_.DrawWithNode(context_, node, m, camera_, identity_, false, false, 0, 1, false),
                  0);
    EXPECT_EQ(node.CompileCount(), compiles);
    EXPECT_EQ(GetShaderCacheStats().failures, failures);
    // The node holds a vertex shader made on device_, so it must be gone before TearDown deletes
    // the device.
    owned.reset();
}

TEST_F(PixelGraphRegistryTest, ShadowPassChoosesTheNodeShadersForSeeThroughTextures)
{
    Material half("h", NodeTexture, 1, 0, 0);
    // An alpha below 1 makes the material see-through, so its shadow has to come from the node's
    // own shaders and no fixed kind may be requested.
    half.colours[0].a = 0.5f;
    ASSERT_EQ(registry_.DrawShadowCaster(context_, half, camera_, identity_, false, false), 1);
    EXPECT_TRUE(context_.fixedKinds.empty());
    EXPECT_EQ(context_.vertexShader, registry_.Node(NodeTexture)->CreateShadowVertexShader(false, false));
    EXPECT_EQ(context_.pixelShader, registry_.Node(NodeTexture)->CreateShadowPixelShader());
    EXPECT_EQ(context_.depthTest, 1);
    EXPECT_EQ(context_.depthWrite, 1);
    // Mask 15 enables the four colour channels.
    EXPECT_EQ(context_.mask, 15);
    EXPECT_EQ(context_.textures[0], 901); // DrawExtra bound the texture

    Material opaque("o", NodeTexture, 1, 0, 0);
    // A fully opaque texture leads to the fixed vertex shader and the shared depth pixel shader
    // instead.
    opaque.textures[0] = MakeCheckerTexture(ColourWhite, ColourWhite, 8);
    ASSERT_EQ(registry_.DrawShadowCaster(context_, opaque, camera_, identity_, true, true), 1);
    // Kind 11 is the skinned one and wins although instancing was asked for too; below, 10 is
    // instanced and 9 plain.
    EXPECT_EQ(context_.fixedKinds, (std::vector<int>{11}));
    EXPECT_EQ(context_.vertexShader, context_.fixed);
    EXPECT_NE(context_.pixelShader, registry_.Node(NodeTexture)->CreateShadowPixelShader());
    registry_.DrawShadowCaster(context_, opaque, camera_, identity_, false, true);
    registry_.DrawShadowCaster(context_, Material("j", NodeJustColour, 0, 0, 0), camera_, identity_, false,
                               false);
    EXPECT_EQ(context_.fixedKinds, (std::vector<int>{11, 10, 9}));

    // Half-transparent texels are enough to select the node's shaders, without any change to the
    // material's colours.
    opaque.textures[0] = MakeCheckerTexture(0x80FFFFFF, ColourWhite, 8);
    EXPECT_EQ(registry_.Node(NodeTexture)->HasShadowShaders(opaque), 1);
}

TEST_F(PixelGraphRegistryTest, NodeConstantsFollowTheGameClock)
{
    context_.clock = 100000.0; // 100 s
    Material water("w", NodeFoggedWater, 1, 0, 0);
    // The first component is 0 here but is replaced on upload: register 1 gets the clock in
    // seconds and register 2 gets 1, while the other three pass through.
    water.colours[1] = ColourF(0, 0.1f, 0.2f, 2.0f);
    ASSERT_EQ(Draw(water), 1);
    EXPECT_EQ(context_.pixel[1], (Vec4{100.0f, 0.1f, 0.2f, 2.0f}));
    EXPECT_EQ(context_.pixel[2], (Vec4{1.0f, 0.1f, 0.2f, 2.0f}));
    for (int slot : {0, 2, 3, 4})
        EXPECT_EQ(context_.textures[slot], 901) << slot;
    // Slot 1 must not be bound at all, not even with a placeholder.
    EXPECT_EQ(context_.textures.count(1), 0u);

    Material fog("f", NodeFoggedTerrain, 0, 0, 0);
    Draw(fog);
    EXPECT_NEAR(context_.pixel[1][0], 1.0f, 1e-6); // one tile per 100 s

    Material atlas("a", NodeAtlasTile, 0, 0, 0);
    // Stage 0 still holds an id from the draws above, so the map is emptied before the atlas is
    // drawn.
    context_.textures.clear();
    Draw(atlas);
    EXPECT_EQ(context_.textures[0], 0); // no placeholder
    EXPECT_EQ(context_.filters[0], 3);

    Material fur("u", NodeFur, 1, 0, 0);
    Matrix4 object;
    object.SetTranslation(1, 2, 3);
    // A stray value in the fourth column. The uploaded matrix must show 0 there and 1 in the last
    // row, while the translation in row 3 is kept.
    object.row[0].w = 5.0f;
    registry_.DrawMeshWithNode(context_, fur, camera_, object, false, false);
    EXPECT_EQ(context_.vertexMatrices[12].row[3].x, 1.0f);
    EXPECT_EQ(context_.vertexMatrices[12].row[0].w, 0.0f);
    EXPECT_EQ(context_.vertexMatrices[12].row[3].w, 1.0f);
}

TEST_F(PixelGraphRegistryTest, MaterialTexturesSampleByKindFlagAndAddressMode)
{
    NodeDrawContext& c = context_;
    const MaterialDescriptor& texture = registry_.Node(NodeTexture)->Descriptor();
    Material m("t", NodeTexture, 1, 0, 0);
    m.textures[0] = MakeCheckerTexture(ColourWhite, ColourWhite, 8);
    // An address mode that is set is passed on unchanged, and the point sampling flag selects
    // filter 0. With mode 0 and no flag, the defaults are mode 1 and filter 2.
    m.addressModes[0] = 3;
    m.flags = MaterialPointSampling;
    BindMaterialTexture(c, 0, m, texture);
    EXPECT_EQ(context_.filters[0], 0);
    EXPECT_EQ(context_.addresses[0], 3);
    m.addressModes[0] = 0;
    m.flags = 0;
    BindMaterialTexture(c, 0, m, texture);
    EXPECT_EQ(context_.filters[0], 2);
    EXPECT_EQ(context_.addresses[0], 1);

    // The node's descriptor is const, so a copy is edited. Slot 2 of the material is empty, and
    // its cube kind decides which placeholder is bound.
    MaterialDescriptor cube = texture;
    cube.textures[2].kind = MaterialDescriptor::TextureSlotKindCubeMap;
    BindMaterialTexture(c, 2, m, cube);
    EXPECT_EQ(context_.textures[2], 902);
}

TEST(LightConstants, FlagsRegistersAndSpotValues)
{
    RecordingContext sink;
    RenderLayer layers[5] = {RenderLayer(0), RenderLayer(1), RenderLayer(2), RenderLayer(3), RenderLayer(4)};
    CameraLightView camera;
    for (int i = 0; i < 5; ++i)
        camera.layers[i] = &layers[i];
    camera.position = Vec3(1, 2, 3);
    // With no layer enabled the flags are 0 and the camera position, with w set to 1, is the one
    // pixel constant written.
    EXPECT_EQ(SetLightConstants(sink, camera), 0);
    EXPECT_EQ(sink.pixel[11], (Vec4{1, 2, 3, 1}));
    EXPECT_EQ(sink.pixel.size(), 1u);

    layers[0].enabled = 1;
    // The third row of the view matrix is uploaded as the light's direction.
    layers[0].viewMatrix.row[2] = Vec3(0, -1, 0);
    layers[0].colour = ArgbFromRgba(255, 0, 51, 102);
    // Layer 0 sets two bits, 0x01 and 0x20, and binds its shadow map at stage 7.
    EXPECT_EQ(SetLightConstants(sink, camera), 0x21);
    EXPECT_EQ(sink.pixel[17], (Vec4{0, -1, 0, 1}));
    EXPECT_NEAR(sink.pixel[18][2], 0.2f, 1e-6);
    EXPECT_NEAR(sink.pixel[18][3], 0.4f, 1e-6);
    EXPECT_EQ(sink.pixel[12], (Vec4{0.001f, 0, 0, 0})); // the shadow bias
    EXPECT_EQ(sink.shadowMaps, (std::vector<int>{7}));
    EXPECT_EQ(sink.filters[7], 1);
    EXPECT_EQ(sink.addresses[7], 3);
    EXPECT_EQ(sink.splitUploads, 1);
    EXPECT_EQ(sink.vertexMatrices.count(26), 1u);

    layers[1].enabled = 1;
    layers[1].angle = 90.0f;
    layers[1].scale = 2.0f;
    layers[1].SetDistance(30.0f);
    layers[2].enabled = 1;
    // This layer is enabled without shadows; 0x7F is the sum of flags once the five layers are on.
    layers[2].castsShadows = 0;
    layers[3].enabled = 1;
    layers[4].enabled = 1;
    EXPECT_EQ(SetLightConstants(sink, camera), 0x7F);
    // For a 90 degree cone, x is cos 45 = 0.7071 and y is 1 / (1 - 0.7071) = 3.414; scale and
    // distance follow in z and w.
    EXPECT_NEAR(sink.pixel[22][0], 0.7071f, 1e-4);
    EXPECT_NEAR(sink.pixel[22][1], 3.414f, 1e-3);
    EXPECT_EQ(sink.pixel[22][2], 2.0f);
    EXPECT_EQ(sink.pixel[22][3], 30.0f);
    EXPECT_EQ(sink.pixel[13], (Vec4{0.05f, 0, 0, 0}));
    EXPECT_EQ(sink.vertexMatrices.count(18), 1u);
    EXPECT_EQ(sink.pixel[29], (Vec4{0, 0, 1, 20}));

    float values[4];
    // At angle 0 the cosine is 1, so 1 / (1 - cos) would divide by zero; the value must stay
    // finite.
    SpotLightValues(0.0f, 1.0f, 5.0f, values);
    EXPECT_TRUE(std::isfinite(values[1]));
    EXPECT_EQ(values[0], 1.0f);
}

TEST(LightConstants, AWorldPointThroughASplitMatrixLandsInItsQuarter)
{
    Matrix4 light;
    light.SetIdentity();
    light.SetTranslation(10, 0, 0);
    Matrix4 m;
    // Width 20 around x = 10 and depth 0 to 100. The point is 5 off the axis each way, 5 / 20 =
    // 0.25, so x becomes 0.5 + 0.25 and y, which runs downwards in the map, 0.5 - 0.25. Both carry
    // a small offset of 0.000122, and depth 50 gives 0.5.
    MakeSplitTextureMatrix(light, 20.0f, 0.0f, 100.0f, m);
    // (15, 5) is a quarter of the width right of and above the light's axis.
    Matrix4 p;
    p.SetIdentity();
    // Multiplies a row vector by the matrix, with w taken as 1, so row 3 is the translation.
    auto apply = [&](float x, float y, float z, float out[4]) {
        for (int j = 0; j < 4; ++j)
            out[j] = x * m.At(0, j) + y * m.At(1, j) + z * m.At(2, j) + m.At(3, j);
    };
    float t[4];
    apply(15, 5, 50, t);
    EXPECT_NEAR(t[0], 0.750122f, 1e-5);
    EXPECT_NEAR(t[1], 0.250122f, 1e-5);
    EXPECT_NEAR(t[2], 0.5f, 1e-5);
    // The pixel shader halves it and moves split 3 to the bottom-right quarter.
    float u = t[0] * 0.5f + 0.5f, v = t[1] * 0.5f + 0.5f;
    // With the numbers above, u is about 0.875 and v about 0.625.
    EXPECT_GT(u, 0.5f);
    EXPECT_GT(v, 0.5f);
    EXPECT_LT(u, 1.0f);
    EXPECT_LT(v, 1.0f);

    Matrix4 spot;
    MakeSpotTextureMatrix(light, 90.0f, 10.0f, spot);
    // On the axis at distance 5: the centre of the map after the divide by w.
    float s[4];
    // The point is (10, 0, 5): x = 10 lies on the axis of the translated light, and the y row
    // drops out because y is 0.
    for (int j = 0; j < 4; ++j)
        s[j] = 10 * spot.At(0, j) + 5 * spot.At(2, j) + spot.At(3, j);
    EXPECT_NEAR(s[0] / s[3], 0.500244f, 1e-5);
    EXPECT_NEAR(s[1] / s[3], 0.500244f, 1e-5);
}

} // namespace
