// Pixels of generated pixel shaders on the GL back end (SDL's offscreen driver), against values
// worked out here from the lighting formulas. A small vertex shader of the test's own hands the
// pixel shader a fixed world position, normal and texture coordinates over the whole target, so
// each case is one lit surface point.
//
// GL refuses constants declared out of register order today, so the test declares the generated
// uniforms sorted by register (the registers, and so the shader's meaning, stay the same).
#include "GlTestDevice.h"
#include "ShaderTextFixtures.h"
#include "platform/gpu/GpuShaderCompiler.h"
#include "render/PixelGraphNode.h"
#include "render/ShaderTemplates.h"
#include "render/ShaderText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Vertex
{
    float x, y, z;
    uint32_t colour;
};

const char* kSurfaceVs =
    "uniform float4 NormalIn:register(c1);\n"
    "uniform float4 WorldIn:register(c2);\n"
    "uniform float4 UVIn:register(c3);\n"
    "struct VS_IN{float4 Pos:POSITION0; float4 Col:COLOR0;};\n"
    "struct VS_OUT{float4 ProjPos:POSITION0; float4 Col:COLOR0; float4 NormW:TEXCOORD7;\n"
    " float4 PosW:TEXCOORD6; float2 UV1:TEXCOORD0; float2 UV2:TEXCOORD1;};\n"
    "VS_OUT main(VS_IN In){VS_OUT Out; Out.ProjPos=float4(In.Pos.xyz,1); Out.Col=In.Col;\n"
    " Out.NormW=NormalIn; Out.PosW=WorldIn; Out.UV1=UVIn.xy; Out.UV2=UVIn.zw; return Out;}\n";

class GeneratedShaderPixels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owned_ = MakeTestGlDevice();
        device_ = owned_.get();
        if (!device_)
            GTEST_SKIP() << "no GL 4.5 context";
        vs_ = Compile(kSurfaceVs, true);
        ASSERT_NE(vs_, nullptr);
        const GpuVertexElement elements[] = {{0, 0, GPUDECLTYPE_FLOAT3, 0, GPUDECLUSAGE_POSITION, 0},
                                             {0, 12, GPUDECLTYPE_D3DCOLOR, 0, GPUDECLUSAGE_COLOR, 0},
                                             GPUDECL_END};
        ASSERT_EQ(device_->CreateVertexDeclaration(elements, &decl_), GPU_OK);
        Keep(decl_);
    }
    void TearDown() override
    {
        for (GpuObject* o : objects_)
            o->Release();
    }

    template <typename T> T* Keep(T* o)
    {
        if (o)
            objects_.push_back(o);
        return o;
    }
    GpuObject* Compile(const std::string& text, bool vertex)
    {
        std::vector<uint32_t> code;
        std::string errors;
        if (!GpuCompileShader(text.data(), text.size(), "main", vertex ? "vs_3_0" : "ps_3_0", &code,
                              &errors)) {
            ADD_FAILURE() << errors << "\n" << text;
            return nullptr;
        }
        if (vertex) {
            GpuVertexShader* s = nullptr;
            device_->CreateVertexShader(code.data(), code.size(), &s);
            return Keep(s);
        }
        GpuPixelShader* s = nullptr;
        device_->CreatePixelShader(code.data(), code.size(), &s);
        return Keep(s);
    }

    void Pixel(int reg, float x, float y, float z, float w)
    {
        const float v[4] = {x, y, z, w};
        device_->SetPixelShaderConstantF(uint32_t(reg), v, 1);
    }
    // The surface point every pixel shows.
    void Surface(float nx, float ny, float nz, float px, float py, float pz, float u1 = 0, float v1 = 0,
                 float u2 = 0, float v2 = 0)
    {
        const float values[12] = {nx, ny, nz, 0, px, py, pz, 1, u1, v1, u2, v2};
        device_->SetVertexShaderConstantF(1, values, 3);
    }

    // A texture of w x h texels from 0xAARRGGBB values, sampled with the filter on stage 0.
    void Texture(int w, int h, const std::vector<uint32_t>& texels, uint32_t filter)
    {
        GpuTexture* t = nullptr;
        ASSERT_EQ(
            device_->CreateTexture(uint32_t(w), uint32_t(h), 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, &t),
            GPU_OK);
        Keep(t);
        GpuLockedRect locked{};
        ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), GPU_OK);
        for (int y = 0; y < h; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, texels.data() + y * w,
                        size_t(w) * 4);
        t->UnlockRect(0);
        device_->SetTexture(0, t);
        device_->SetSamplerState(0, GPUSAMP_MINFILTER, filter);
        device_->SetSamplerState(0, GPUSAMP_MAGFILTER, filter);
        device_->SetSamplerState(0, GPUSAMP_MIPFILTER, GPUTEXF_NONE);
    }

    // Draws the node's pixel shader over the target; the centre pixel (0xAARRGGBB).
    uint32_t Draw(int node, int flags, int model)
    {
        ShaderTextBuffer text;
        EXPECT_TRUE(MakePixelGraphNode(node)->WritePixelShader(text, flags, model, false));
        return DrawText(text.ToString(), vs_);
    }
    uint32_t DrawText(const std::string& pixelText, GpuObject* vs)
    {
        auto* ps =
            static_cast<GpuPixelShader*>(Compile(shadertest::SortUniformsByRegister(pixelText), false));
        if (!ps || !vs)
            return 0xDEADBEEF;
        device_->SetVertexShader(static_cast<GpuVertexShader*>(vs));
        device_->SetPixelShader(ps);
        device_->SetVertexDeclaration(decl_);
        device_->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        const Vertex quad[6] = {{-1, 1, 0.5f, 0xFFFFFFFF},  {1, 1, 0.5f, 0xFFFFFFFF},
                                {-1, -1, 0.5f, 0xFFFFFFFF}, {1, 1, 0.5f, 0xFFFFFFFF},
                                {1, -1, 0.5f, 0xFFFFFFFF},  {-1, -1, 0.5f, 0xFFFFFFFF}};
        EXPECT_EQ(device_->DrawPrimitiveUP(GPUPT_TRIANGLELIST, 2, quad, sizeof(Vertex)), GPU_OK);
        GpuSurface* bb = nullptr;
        device_->GetBackBuffer(0, 0, &bb);
        std::vector<uint8_t> bytes;
        device_->ReadSurface(bb, &bytes);
        bb->Release();
        if (bytes.size() < 16 * 16 * 4)
            return 0xDEADBEEF;
        uint32_t p;
        std::memcpy(&p, bytes.data() + (8 * 16 + 8) * 4, 4);
        return p;
    }

    static int Byte(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
    static void ExpectRgb(uint32_t pixel, float r, float g, float b)
    {
        EXPECT_NEAR(int((pixel >> 16) & 0xFF), Byte(r), 2) << std::hex << pixel;
        EXPECT_NEAR(int((pixel >> 8) & 0xFF), Byte(g), 2) << std::hex << pixel;
        EXPECT_NEAR(int(pixel & 0xFF), Byte(b), 2) << std::hex << pixel;
    }

    std::unique_ptr<GpuDevice> owned_; // declared first: destroyed after the objects are released
    GpuDevice* device_ = nullptr;
    GpuObject* vs_ = nullptr;
    GpuVertexDeclaration* decl_ = nullptr;
    std::vector<GpuObject*> objects_;
};

TEST_F(GeneratedShaderPixels, LambertAtAKnownLightAngle)
{
    // The light falls 60 degrees off the normal: the cosine is 0.5.
    const float s = std::sin(60.0f * 3.14159265f / 180.0f), c = 0.5f;
    Surface(0, 0, -1, 0, 0, 0);
    Pixel(0, 1, 1, 1, 1);            // MatColour
    Pixel(6, 0.1f, 0.1f, 0.1f, 1);   // Ambient
    Pixel(7, 0.8f, 0.8f, 0.8f, 1);   // Diffuse
    Pixel(11, 0, 0, -10, 1);         // CamPosWorld
    Pixel(17, s, 0, c, 1);           // LightDir
    Pixel(18, 1.0f, 0.5f, 0.25f, 1); // LightCol
    uint32_t p = Draw(0, 0x01, 1);
    ExpectRgb(p, 0.1f + 0.8f * 0.5f * 1.0f, 0.1f + 0.8f * 0.5f * 0.5f, 0.1f + 0.8f * 0.5f * 0.25f);
    // Unlit: the colour times the vertex colour, whatever the lights.
    Pixel(0, 0.25f, 0.5f, 0.75f, 1);
    ExpectRgb(Draw(0, 0x01, 0), 0.25f, 0.5f, 0.75f);
}

TEST_F(GeneratedShaderPixels, BlinnHighlightFacingTheCamera)
{
    Surface(0, 0, -1, 0, 0, 0);
    Pixel(0, 0.2f, 0.2f, 0.2f, 1);
    Pixel(6, 0, 0, 0, 1);
    Pixel(7, 0.5f, 0.5f, 0.5f, 1);
    Pixel(8, 1, 1, 1, 1);        // Specular
    Pixel(9, 16.0f, 0.5f, 0, 0); // SpecularValues: exponent, intensity
    Pixel(11, 0, 0, -10, 1);
    Pixel(17, 0, 0, 1, 1);
    Pixel(18, 1, 1, 1, 0.5f);
    // Half vector on the normal: Spec = intensity; lit = 0.2 x (0 + 0.5 x 1) + 1 x 0.5.
    ExpectRgb(Draw(0, 0x01, 2), 0.6f, 0.6f, 0.6f);
    // Off to the side the highlight fades: the camera 45 degrees away.
    Pixel(11, 10, 0, -10, 1);
    const float half = std::cos(22.5f * 3.14159265f / 180.0f);
    const float spec = std::pow(half, 16.0f) * 0.5f;
    ExpectRgb(Draw(0, 0x01, 2), 0.1f + spec, 0.1f + spec, 0.1f + spec);
}

TEST_F(GeneratedShaderPixels, InAndOutOfASpotConeAndAPointLightsRange)
{
    Surface(0, 0, -1, 0, 0, 0);
    Pixel(0, 1, 1, 1, 1);
    Pixel(6, 0, 0, 0, 1);
    Pixel(7, 1, 1, 1, 1);
    Pixel(11, 0, 0, -10, 1);
    Pixel(19, 0, 0, 1, 1);  // spot direction
    Pixel(20, 0, 0, -5, 1); // spot position
    Pixel(21, 1, 1, 1, 1);
    Pixel(22, 0.70710678f, 1.0f / (1.0f - 0.70710678f), 1.0f, 100.0f); // a 90-degree cone
    // On the axis: cone term 1, range term 1 - 5 / 100.
    ExpectRgb(Draw(0, 0x02, 1), 0.95f, 0.95f, 0.95f);
    // 63 degrees off the axis, outside the 45-degree half angle: dark.
    Surface(0, 0, -1, 10, 0, 0);
    ExpectRgb(Draw(0, 0x02, 1), 0, 0, 0);

    Surface(0, 0, -1, 0, 0, 0);
    Pixel(27, 0, 0, -5, 1); // point position
    Pixel(28, 1, 0.5f, 1, 1);
    Pixel(29, 0, 0, 1, 10); // exponent 1, range 10: half way
    ExpectRgb(Draw(0, 0x08, 1), 0.5f, 0.25f, 0.5f);
    Pixel(29, 0, 0, 1, 4); // out of range
    ExpectRgb(Draw(0, 0x08, 1), 0, 0, 0);
}

TEST_F(GeneratedShaderPixels, AtlasTileSamplesTheTileTheSecondUvSetPicks)
{
    // A linear ramp (texel i holds (i + 0.5) / 64 in red and green) filtered linearly gives back
    // the sample point itself.
    std::vector<uint32_t> ramp(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ramp[y * 64 + x] = 0xFF000000u | uint32_t(std::lround((x + 0.5) / 64 * 255)) << 16 |
                               uint32_t(std::lround((y + 0.5) / 64 * 255)) << 8;
    Texture(64, 64, ramp, GPUTEXF_LINEAR);
    Pixel(0, 1, 1, 1, 1);
    Surface(0, 0, -1, 0, 0, 0, 3.0f, 0.5f, 0.125f, 0.25f);
    // ((fmod(1.5, 1) + 0.125) x 0.125, (fmod(0.25, 1) + 0.25) x 0.125) = (0.078125, 0.0625).
    ExpectRgb(Draw(NodeAtlasTile, 0, 0), 0.078125f, 0.0625f, 0.0f);
}

TEST_F(GeneratedShaderPixels, ShadowOfACutOutTextureStopsAtHalfAlpha)
{
    GpuObject* vs =
        Compile("uniform float4 UVIn:register(c3);\n"
                "struct VS_OUT{float4 ProjPos:POSITION0; float Depth:TEXCOORD6; float2 UV1:TEXCOORD0;};\n"
                "VS_OUT main(float4 Pos:POSITION0){VS_OUT Out; Out.ProjPos=float4(Pos.xyz,1);\n"
                " Out.Depth=0.4; Out.UV1=UVIn.xy; return Out;}\n",
                true);
    ASSERT_NE(vs, nullptr);
    // Left texel a quarter opaque, right texel three quarters.
    Texture(2, 1, {0x40FFFFFFu, 0xBFFFFFFFu}, GPUTEXF_POINT);
    ShaderTextBuffer text;
    ASSERT_TRUE(MakePixelGraphNode(NodeTexture)->WriteShadowPixelShader(text));
    Pixel(0, 1, 1, 1, 1);
    Surface(0, 0, 0, 0, 0, 0, 0.75f, 0.5f);
    ExpectRgb(DrawText(text.ToString(), vs), 0.4f, 0.4f, 0.4f);
    Surface(0, 0, 0, 0, 0, 0, 0.25f, 0.5f);
    ExpectRgb(DrawText(text.ToString(), vs), 0, 0, 0); // clipped: the clear colour stays
    // A colour of alpha 0.5 halves the texel: 0.375 is cut too.
    Pixel(0, 1, 1, 1, 0.5f);
    Surface(0, 0, 0, 0, 0, 0, 0.75f, 0.5f);
    ExpectRgb(DrawText(text.ToString(), vs), 0, 0, 0);
}

} // namespace
