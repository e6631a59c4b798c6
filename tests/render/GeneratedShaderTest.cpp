// The generated shader texts, as whitespace-normalised lines against the lines they must hold,
// and every node's texts through glslang on the null device.
#include "ShaderTextFixtures.h"
#include "core/DataFile.h"
#include "platform/gpu/GpuDevice.h"
#include "render/PixelGraphNode.h"
#include "render/ShaderCache.h"
#include "render/ShaderTemplates.h"
#include "render/ShaderText.h"

#include "../core/DataTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using shadertest::CountLines;
using shadertest::FindLine;
using shadertest::NormalisedLines;

namespace {

// Keeps only the lines that begin with "uniform ", in the order they were written; rfind with
// position 0 tests the start of the line and nothing further along. Comparing the result with a
// whole list therefore pins registers, order and the absence of extra declarations at once.
std::vector<std::string> Uniforms(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind("uniform ", 0) == 0)
            out.push_back(l);
    return out;
}

// The node number must be one that MakePixelGraphNode knows, since the result is used without a
// null test. A refused combination is recorded as a failure but does not stop the calling test.
std::vector<std::string> PixelText(int node, int flags, int model, bool bump)
{
    ShaderTextBuffer text;
    EXPECT_TRUE(MakePixelGraphNode(node)->WritePixelShader(text, flags, model, bump));
    return NormalisedLines(text);
}

// Goes to the shared standard vertex shader writer without a node. Nodes with additions of their
// own, such as 5 and 8, are tested through their WriteVertexShader instead.
std::vector<std::string> VertexText(bool skinned, bool instanced, int flags, bool bump)
{
    ShaderTextBuffer text;
    WriteStandardVertexShader(text, skinned, instanced, flags, bump);
    return NormalisedLines(text);
}

TEST(GeneratedShaderText, StandardVertexShaderForOneShadowedDirectionalLight)
{
    // 0x21 is 0x01, the directional light, plus 0x20, its split shadow.
    std::vector<std::string> lines = VertexText(false, false, 0x21, false);
    // The order is that of writing, not of register number: c30 stands before c8. Code that needs
    // rising registers has to sort the declarations itself.
    EXPECT_EQ(Uniforms(lines), (std::vector<std::string>{"uniform float4x4 Proj:register(c0);",
                                                         "uniform float4 UVOffset:register(c30);",
                                                         "uniform float4x4 ModelToWorld:register(c8);",
                                                         "uniform float4x4 WorldToCam:register(c26);"}));
    int out = FindLine(lines, "struct VS_OUT");
    // The search starts at the output struct so that the end of an earlier struct is not taken for
    // its end. A missing end gives -1, which the assertion stops before it is used as an index.
    int end = FindLine(lines, "};", out);
    ASSERT_GT(end, out);
    // Without bump the output struct ends at the second UV set, and BiNormW must not be declared
    // at all.
    EXPECT_EQ(lines[end - 1], "float2 UV2:TEXCOORD1;");
    EXPECT_EQ(FindLine(lines, "float3 BiNormW:TEXCOORD8;"), -1);
    int ret = FindLine(lines, "return Out;");
    ASSERT_GT(ret, 0);
    // The view depth shares a register with the normal, in its w component, and is the last thing
    // written before the return. The shadow lookup picks its split by such a depth.
    EXPECT_EQ(lines[ret - 1], "Out.NormW.w=mul(WorldPos,WorldToCam).z;");
    EXPECT_EQ(lines.back(), "}");
    EXPECT_NE(FindLine(lines, "VS_OUT main (VS_IN In)"), -1);
    // The division brings an input of 4095 to 1 before the scale and offset are applied. With
    // UVOffset (0.5, 0.5, 0.25, 0), an input x of 4095 gives 1 * 0.5 + 0.25 = 0.75.
    EXPECT_NE(FindLine(lines, "Out.UV1=(In.UV1/4095)*UVOffset.xy+UVOffset.zw;"), -1);
}

TEST(GeneratedShaderText, SkinnedAndInstancedDeclaresBonesAndRowsButNoModelMatrix)
{
    std::vector<std::string> lines = VertexText(true, true, 0, true);
    // A float4x4 takes four constant registers, so 40 bones fill 160 of them, c33 to c192. Another
    // vertex constant placed in that range would overlap the palette.
    EXPECT_NE(FindLine(lines, "uniform float4x4 BonePalette[40]:register(c33);"), -1);
    // An instanced shader builds ModelToWorld as a local from the vertex rows, so the uniform of
    // the same name has to go.
    EXPECT_EQ(FindLine(lines, "uniform float4x4 ModelToWorld:register(c8);"), -1);
    for (const char* input : {"float3 Row1:POSITION1;", "float3 Row4:POSITION4;",
                              "int4 BoneIndex:BLENDINDICES0;", "float4 BoneWeight:BLENDWEIGHT0;"})
        EXPECT_NE(FindLine(lines, input), -1) << input;
    // Each row input has three components, and the text supplies the fourth: 0 for the first three
    // rows, 1 for Row4. As positions are multiplied from the left, Row4 carries the translation.
    EXPECT_NE(FindLine(lines,
                       "float4x4 ModelToWorld=float4x4(float4(In.Row1,0),float4(In.Row2,0),float4(In.Row3,0),"
                       "float4(In.Row4,1));"),
              -1);
    // The bump directions are skinned like the normal, then the handedness applied.
    int bi = FindLine(lines, "BoneNorm1=mul(BiNormal.xyz,(float3x3)BonePalette[In.BoneIndex.x]);");
    int hand = FindLine(lines, "BiNormal.xyz*=TanNormal.w;");
    EXPECT_GT(bi, 0);
    EXPECT_GT(hand, bi);
    // With no shadow flag the depth slot is still written, as zero, so every component of the
    // output has a value.
    EXPECT_EQ(lines[FindLine(lines, "return Out;") - 1], "Out.NormW.w=0;");
}

TEST(GeneratedShaderText, SplitShadowFlagAloneStillWritesTheViewDepth)
{
    // The depth and its matrix depend on bit 0x20 itself, not on the directional light bit 0x01
    // being set with it.
    std::vector<std::string> lines = VertexText(false, false, 0x20, false);
    EXPECT_NE(FindLine(lines, "Out.NormW.w=mul(WorldPos,WorldToCam).z;"), -1);
    EXPECT_NE(FindLine(lines, "uniform float4x4 WorldToCam:register(c26);"), -1);
}

TEST(GeneratedShaderText, TexturedBlinnUnderAShadowedDirectionalLight)
{
    ShaderTextBuffer raw;
    ASSERT_TRUE(MakePixelGraphNode(1)->WritePixelShader(raw, 0x21, 2, false));
    // The matrix array's line carries an extra line break.
    EXPECT_NE(raw.ToString().find("PSSM_4x4[4]:register(c34);\n\n"), std::string::npos);
    std::vector<std::string> lines = NormalisedLines(raw);
    // The groups follow the writing order: camera, shadow, material, light, then the node's own
    // texture and colour. The four matrices take 16 registers, c34 to c49, right after SplitDist
    // at c33. Samplers are numbered apart from constants, so s7 and c7 can both be used.
    EXPECT_EQ(Uniforms(lines),
              (std::vector<std::string>{
                  "uniform float4 CamPosWorld:register(c11);",
                  "uniform float4 ShadowParams_LT_DIRECTIONAL:register(c12);",
                  "uniform float4 SplitDist:register(c33);", "uniform float4x4 PSSM_4x4[4]:register(c34);",
                  "uniform sampler ShadowMap_LT_DIRECTIONAL:register(s7);",
                  "uniform float4 Ambient:register(c6);", "uniform float4 Diffuse:register(c7);",
                  "uniform float4 Specular:register(c8);", "uniform float4 SpecularValues:register(c9);",
                  "uniform float4 LightDir_LT_DIRECTIONAL:register(c17);",
                  "uniform float4 LightCol_LT_DIRECTIONAL:register(c18);",
                  "uniform sampler Tex0:register(s0);", "uniform float4 Col0:register(c0);"}));
    // The neighbouring samples go into the components of Samples, each with the bias added, and
    // one comparison tests all four. With a stored depth of 0.500 and a bias of 0.001, a point at
    // 0.5005 counts as lit and one at 0.502 does not. SplitDist.x and SplitDist.w are the first
    // and last of the split limits.
    for (const char* line :
         {"Samples.g=tex2D(ShadowMap_LT_DIRECTIONAL,P+float2(0.000488,0) ).r+ShadowParams_LT_DIRECTIONAL.x;",
          "Samples.a=tex2D(ShadowMap_LT_DIRECTIONAL,P+float2(0.000488,0.000488) "
          ").r+ShadowParams_LT_DIRECTIONAL.x;",
          "if (ViewDepth<SplitDist.x)", "if (ViewDepth<SplitDist.w)", "float ShadowPix=1;",
          "float4 Lit=ShadPos.z<Samples;", "CalculatedSpecular.a-=SpecGlow*SpecGlow*ShadowPix;",
          "float4 MainPix=tex2D(Tex0,In.UV1)*Col0;"})
        EXPECT_NE(FindLine(lines, line), -1) << line;
    // The last line is the closing brace, so the return statement is at size() - 2; the assertion
    // keeps that index valid.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "return float4( MainPix.rgb*Lighting + Specular.rgb*CalculatedSpecular.rgb "
              ",MainPix.a*CalculatedSpecular.a);");

    std::vector<std::string> bumped = PixelText(1, 0x21, 2, true);
    // With bump on, the BumpMap sampler is declared ahead of all other uniforms, and the normal
    // comes from the map through TangentSpace.
    EXPECT_EQ(Uniforms(bumped)[0], "uniform sampler BumpMap:register(s6);");
    EXPECT_NE(FindLine(bumped, "float3 Normal=normalize(mul(BumpNormal,TangentSpace));"), -1);
}

TEST(GeneratedShaderText, UnlitPlainColourIsThreeLines)
{
    std::vector<std::string> lines = PixelText(0, 0, 0, false);
    int main = FindLine(lines, "float4 main (PS_IN In):COLOR");
    ASSERT_GE(main, 0);
    // Starting at main + 2 skips the signature and the opening brace, so the comparison covers the
    // whole body. Normal is written even though the unlit return does not use it.
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + main + 2, lines.end()),
        (std::vector<std::string>{"float4 MainPix=MatColour;", "float3 Normal=normalize(In.NormWorld.xyz);",
                                  "return float4(MainPix*In.VertCol);", "}"}));
    // CamPosWorld is declared for the unlit shader too, although its body never reads it.
    EXPECT_EQ(Uniforms(lines), (std::vector<std::string>{"uniform float4 CamPosWorld:register(c11);",
                                                         "uniform float4 MatColour:register(c0);"}));
}

TEST(GeneratedShaderText, FiveLightsWithThreeShadowsMakeFiveBlocksAndThreeLookups)
{
    // 0xFF sets all eight bits, five lights and three shadows; model 3 is the Cook-Torrance one.
    std::vector<std::string> lines = PixelText(1, 0xFF, 3, true);
    // The three lookups are one for the directional light and one for each spot; the point lights
    // have none. The next two counts split them up: one picks a split, two start from
    // GradientClamp.
    EXPECT_EQ(CountLines(lines, "float ShadowPix=1;"), 3);
    // Split starts at 4, one past the last index of the four matrices.
    EXPECT_EQ(CountLines(lines, "int Split=4;"), 1);
    EXPECT_EQ(CountLines(lines, "float Bias=GradientClamp;"), 2);
    EXPECT_EQ(CountLines(lines, "float Atten=saturate(dot(-Normal.xyz,LightDir_LT_DIRECTIONAL.xyz));"), 1);
    EXPECT_EQ(CountLines(lines, "float3 Incidence=In.PosWorld.xyz-LightPos_LT_SPOT_1.xyz;"), 1);
    EXPECT_EQ(CountLines(lines, "float3 Incidence=In.PosWorld.xyz-LightPos_LT_SPOT_2.xyz;"), 1);
    EXPECT_EQ(CountLines(lines, "float3 Incidence=In.PosWorld.xyz-LightPos_LT_POINT_1.xyz;"), 1);
    EXPECT_EQ(CountLines(lines, "float3 Incidence=In.PosWorld.xyz-LightPos_LT_POINT_2.xyz;"), 1);
    EXPECT_EQ(CountLines(lines, "Samples.g=tex2D(ShadowMap_LT_SPOT_2,P+float2(0.000244,0) ).r+Bias;"), 1);
    // The directional Cook-Torrance guards G2; the spot and point ones do not.
    EXPECT_EQ(CountLines(lines, "float Munk = saturate(NdotH)+0.00001;"), 1);
    // Four is two spots plus two points; the directional block is the fifth.
    EXPECT_EQ(CountLines(lines, "float G2 = 2 * NdotH * NdotL / NdotH;"), 4);
    EXPECT_EQ(CountLines(lines, "float Cook=(F*D*G/(NdotL*NdotV));"), 2);
    // The raw text keeps the directional D line's four spaces and the spot's five.
    ShaderTextBuffer raw;
    // Normalising would fold the runs of spaces together, so the two spellings can be told apart
    // only in the raw text. Neither search string can match the other spelling.
    MakePixelGraphNode(1)->WritePixelShader(raw, 0xFF, 3, true);
    EXPECT_NE(raw.ToString().find("float D    = C"), std::string::npos);
    EXPECT_NE(raw.ToString().find("float D     = C"), std::string::npos);
}

TEST(GeneratedShaderText, NodeBodiesAndOwnShaders)
{
    // The order matters for the colour: the ground is built first, the unlit case then multiplies
    // it by the vertex colour, and the fog coordinates come after both.
    std::vector<std::string> terrain = PixelText(4, 0, 0, false);
    int ground = FindLine(terrain, "float4 MainPix=float4(GroundPixel,1);");
    int unlit = FindLine(terrain, "MainPix*=In.VertCol;");
    int fog = FindLine(terrain, "float2 FogPixUV2=In.UV2*5+float2(0,Params1.x+0.5F);");
    EXPECT_GT(unlit, ground);
    EXPECT_GT(fog, unlit);
    EXPECT_EQ(terrain[terrain.size() - 2], "return MainPix;");

    // Bump is passed as false, yet the water shader still takes the tangent input and does not use
    // the plain interpolated normal. It also declares no BumpMap at s6, so its normal does not
    // depend on the bump argument.
    std::vector<std::string> water = PixelText(5, 0x01, 2, false);
    EXPECT_EQ(FindLine(water, "uniform sampler BumpMap:register(s6);"), -1);
    EXPECT_NE(FindLine(water, "float3 TanNormWorld:TEXCOORD9;"), -1);
    // The eighth power keeps only values of Grid near 1: 0.9 falls to about 0.43 and 0.5 to about
    // 0.004.
    EXPECT_NE(FindLine(water, "CalculatedSpecular.rgb*=Grid*Grid*Grid*Grid*Grid*Grid*Grid*Grid;"), -1);
    EXPECT_EQ(FindLine(water, "float3 Normal=normalize(In.NormWorld.xyz);"), -1);
    ShaderTextBuffer vs;
    // The vertex side must write BiNormW even without bump, unlike the standard shader, to match
    // what the water pixel shader expects.
    MakePixelGraphNode(5)->WriteVertexShader(vs, false, false, 0, false);
    EXPECT_NE(FindLine(NormalisedLines(vs), "float3 BiNormW:TEXCOORD8;"), -1);

    std::vector<std::string> foggedWater = PixelText(6, 0, 1, false);
    EXPECT_EQ(CountLines(foggedWater, "float FogVal=tex2D(Tex2,In.UV2).a;"), 1);
    EXPECT_NE(FindLine(foggedWater, "float2 FogPixUV1=In.UV2*5+float2(Params2.x,0);"), -1);

    std::vector<std::string> atlas = PixelText(7, 0xFF, 3, true);
    // UV1 repeats within a tile every two units, and UV2 chooses the tile in steps of an eighth of
    // the texture. With UV1.x = 5 and UV2.x = 3, fmod(2.5, 1) is 0.5 and (0.5 + 3) * 0.125 =
    // 0.4375.
    EXPECT_NE(FindLine(atlas, "float2 BlockUV=(fmod(In.UV1*0.5F,1)+In.UV2)*0.125F;"), -1);
    // Equal texts at both extremes show that this node ignores lights, model and bump.
    EXPECT_EQ(atlas, PixelText(7, 0, 0, false));

    std::vector<std::string> fur = PixelText(8, 0x01, 1, false);
    // The factor runs from 0.5 at FurParams.x = 0 to 2 at 1, so it darkens at one end and
    // brightens at the other; 0.5 gives 1.25.
    EXPECT_NE(FindLine(fur, "float Shadow=lerp(0.5,2,FurParams.x);"), -1);
    ShaderTextBuffer furVs;
    MakePixelGraphNode(8)->WriteVertexShader(furVs, false, false, 0, false);
    std::vector<std::string> furLines = NormalisedLines(furVs);
    EXPECT_NE(FindLine(furLines, "uniform float4x4 WorldToModel:register(c12);"), -1);
    EXPECT_NE(FindLine(furLines, "InPos.xyz+=FurForce*Displacement;"), -1);

    ShaderTextBuffer shadow;
    ASSERT_TRUE(MakePixelGraphNode(1)->WriteShadowPixelShader(shadow));
    // clip discards the pixel when its argument is negative, so clip (-1) always discards once it
    // is reached.
    EXPECT_NE(FindLine(NormalisedLines(shadow), "clip (-1);"), -1);
    // False means the node has no shadow pixel shader of its own; the compile test uses the same
    // result to decide whether to ask for one.
    EXPECT_FALSE(MakePixelGraphNode(0)->WriteShadowPixelShader(shadow));

    ShaderTextBuffer depth;
    WriteDepthPixelShader(depth);
    EXPECT_EQ(NormalisedLines(depth),
              (std::vector<std::string>{"float4 main(", "float ShadowMapDepth:TEXCOORD0", "):COLOR", "{",
                                        "return ShadowMapDepth;", "}"}));
    // The blank line after the closing brace is lost in normalising, so it is checked on the raw
    // text.
    EXPECT_EQ(depth.ToString().substr(depth.Length() - 3), "}\n\n");
}

TEST(GeneratedShaderText, LightingModelsOutsideTheFiveHaveNoText)
{
    ShaderTextBuffer text;
    for (int node = 0; node < PixelGraphNodeCount; ++node) {
        // Valid models are 0 to 4, so these values lie just below, just above and far above the
        // range. Writing must report false and creating must return null, for each node.
        for (int model : {-1, 5, 9, 255}) {
            EXPECT_FALSE(MakePixelGraphNode(node)->WritePixelShader(text, 0x21, model, false)) << node;
            EXPECT_EQ(MakePixelGraphNode(node)->CreatePixelShader(0x21, model, false), nullptr);
        }
    }
    EXPECT_EQ(MakePixelGraphNode(9), nullptr);
    EXPECT_EQ(MakePixelGraphNode(-1), nullptr);
}

// Every node's texts through glslang, for a set of light combinations that exercises every
// block and shadow, on the null device (which validates what the compiler made).
class GeneratedShaderCompile : public ::testing::TestWithParam<int>
{
protected:
    // Runs afresh for each node, with its own scratch folder and null device. The device must be
    // registered before the first Create call, because the nodes compile through the registered
    // one and are not handed it.
    void SetUp() override
    {
        SetDataRoot(folder_.Root());
        device_ = CreateNullGpuDevice();
        SetShaderCompileDevice(device_);
    }
    // The registered pointer is cleared before the device is deleted, so it never points at a dead
    // device. The data root is reset while the scratch folder still exists, since members are
    // destroyed only after TearDown.
    void TearDown() override
    {
        SetShaderCompileDevice(nullptr);
        delete device_;
        SetDataRoot("");
    }
    datatest::ScratchFolder folder_;
    // Owned by the fixture and deleted in TearDown; the compile code only borrows it.
    GpuDevice* device_ = nullptr;
};

TEST_P(GeneratedShaderCompile, EveryModelVariantAndBumpCompiles)
{
    std::unique_ptr<PixelGraphNode> node = MakePixelGraphNode(GetParam());
    // 0x1F sets the low five bits without the shadow bits above them, and 0xFF adds those three.
    // With two bump settings this asks each node for 8 * 2 * 5 = 80 pixel and 8 * 2 * 3 = 48
    // vertex shaders.
    for (int flags : {0x00, 0x01, 0x21, 0x02, 0x46, 0x18, 0x1F, 0xFF}) {
        for (int bump = 0; bump < 2; ++bump) {
            for (int model = 0; model < 5; ++model)
                EXPECT_NE(node->CreatePixelShader(flags, model, bump), nullptr)
                    << "flags " << flags << " model " << model << " bump " << bump;
            // Variant 0 is plain, 1 is skinned and 2 is instanced.
            for (int variant = 0; variant < 3; ++variant)
                EXPECT_NE(node->CreateVertexShader(variant == 1, variant == 2, flags, bump), nullptr)
                    << "flags " << flags << " variant " << variant << " bump " << bump;
        }
    }
    // The text is written only to learn whether the node has a shadow shader; the buffer itself is
    // not used afterwards.
    ShaderTextBuffer probe;
    if (node->WriteShadowPixelShader(probe)) {
        EXPECT_NE(node->CreateShadowPixelShader(), nullptr);
        // Covers all four pairs, including skinned and instanced together.
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i < 2; ++i)
                EXPECT_NE(node->CreateShadowVertexShader(s, i), nullptr);
    }
    // A second request is a cache read, not a compile.
    int compiles = node->CompileCount();
    // The loops above have already asked for this combination, so it must not raise the count.
    node->CreatePixelShader(0x21, 2, false);
    node->CreateVertexShader(true, true, 0x21, false);
    EXPECT_EQ(node->CompileCount(), compiles);
}

// Range leaves out its end value, so the nodes run from 0 to PixelGraphNodeCount - 1.
INSTANTIATE_TEST_SUITE_P(Nodes, GeneratedShaderCompile, ::testing::Range(0, PixelGraphNodeCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // The tag becomes part of the test name, so kNodeTags needs an entry
                             // for every node, each unique and made of characters GoogleTest
                             // accepts in names.
                             return std::string(kNodeTags[info.param]);
                         });

TEST(GeneratedShaderText, DepthShaderCompiles)
{
    datatest::ScratchFolder folder;
    SetDataRoot(folder.Root());
    GpuDevice* device = CreateNullGpuDevice();
    SetShaderCompileDevice(device);
    ShaderTextBuffer depth;
    WriteDepthPixelShader(depth);
    // The depth shader belongs to no node, so its text goes straight to the compiler, and the
    // caller owns the result. It is released before the device that made it is deleted.
    GpuPixelShader* shader = CompilePixelShader(depth.Text());
    EXPECT_NE(shader, nullptr);
    if (shader)
        shader->Release();
    SetShaderCompileDevice(nullptr);
    delete device;
    SetDataRoot("");
}

} // namespace
