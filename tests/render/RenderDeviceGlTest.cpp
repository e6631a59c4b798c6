// The render device drawing on the GL back end (SDL's offscreen driver), read back from the
// back buffer: coloured lines, the sky shader's far plane, instanced batches and skinning.
#include "platform/gpu/GlGpuDevice.h"
#include "render/DynamicVertexBuffer.h"
#include "render/Material.h"
#include "render/MeshBatch.h"
#include "render/PixelShaderState.h"
#include "render/RenderTestSupport.h"
#include "render/VertexDeclSet.h"
#include "render/VertexPacking.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// One GL device kept to the end of the process, so the driver stays loaded and its own
// allocations can be told from ours.
bool GlAvailable()
{
    // The initialiser runs on the first call alone, so one attempt decides for the whole process:
    // after a failure each later test skips without trying again.
    static GpuDevice* keeper = [] {
        // The final 0 keeps a driver already named in the environment. The variable has to be set
        // before the device is created, because SDL reads it when its video part starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return CreateHiddenGlGpuDevice(1, 1);
    }();
    return keeper != nullptr;
}

class RenderDeviceGlTest : public RenderEngineTest
{
protected:
    void SetUp() override
    {
        if (!GlAvailable())
            GTEST_SKIP() << "no GL 4.5 context";
        NextTestDevice().gl = true;
        ASSERT_TRUE(Start(1, kWidth, kHeight));
        registry->pixelShader = CompileTestPixelShader(kWhitePixelShaderText);
        ASSERT_NE(registry->pixelShader, nullptr);
        // With both matrices at identity a mesh position reaches clip space unchanged, so the
        // tests can place geometry directly in device coordinates from -1 to 1.
        Shaders().SetMatrixConstant(IdentityMatrix(), kVsRegProj);
        Shaders().SetMatrixConstant(IdentityMatrix(), kVsRegModelToWorld);
    }

    void ClearBackBuffer(float z = 1.0f)
    {
        Device().Gpu()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, 0xFF000000u, z, 0);
    }

    // 0xRRGGBB of each back-buffer pixel, rows from the top.
    std::vector<uint32_t> ReadBack()
    {
        GpuSurface* back = nullptr;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> pixels;
        // A failure returns an empty vector. Callers assert on its size before using At, which
        // would throw on it.
        if (GpuFailed(Device().Gpu()->GetBackBuffer(0, 0, &back)))
            return pixels;
        Device().Gpu()->ReadSurface(back, &bytes);
        back->Release();
        pixels.resize(bytes.size() / 4);
        std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
        for (uint32_t& p : pixels)
            p &= 0x00FFFFFFu;
        return pixels;
    }

    // The pixel at normalised device coordinates (x right, y up).
    static uint32_t At(const std::vector<uint32_t>& pixels, float x, float y)
    {
        // For (0.5, 0.5) the column is 1.5 * 0.5 * 64 = 48 and the row 0.5 * 0.5 * 48 = 12. Keep x
        // below 1 and y above -1: x = 1 gives column 64, which lands in the next row, and y = -1
        // gives row 48, past the end.
        const int column = int((x + 1.0f) * 0.5f * kWidth);
        const int row = int((1.0f - y) * 0.5f * kHeight);
        return pixels.at(size_t(row) * kWidth + size_t(column));
    }
};

// Fills the batch with a white square centred on the origin at depth 0.5, reaching size to each
// side. The two triangles share the diagonal from corner 0 to corner 2.
void MakeQuad(MeshBatch& batch, int format, float size)
{
    const float corners[4][2] = {{-size, -size}, {size, -size}, {size, size}, {-size, size}};
    const uint32_t stride = VertexFormatStride(format);
    batch.vertexFormat = format;
    batch.vertexCount = 4;
    batch.indexCount = 6;
    batch.vertices.assign(4 * stride, 0);
    const float uv[2] = {0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        const Vec3 p(corners[i][0], corners[i][1], 0.5f);
        if (format == kVertexFormatSkinned) {
            const int bones[4] = {2, 0, 0, 0};
            const float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
            PackSkinnedVertex(&batch.vertices[size_t(i) * stride], p, bones, weights, AxisZ, AxisX,
                              0xFFFFFFFFu, uv, uv);
        } else {
            PackVertex(&batch.vertices[size_t(i) * stride], p, 0xFFFFFFFFu, format, AxisZ, AxisX, uv, uv);
        }
    }
    batch.indices = {0, 1, 2, 0, 2, 3};
}

} // namespace

TEST_F(RenderDeviceGlTest, ColouredLinesLightTheirPixels)
{
    ClearBackBuffer();
    // A height of 0.02 gives row 0.98 * 0.5 * 48 = 23.5, the middle of row 23, instead of the edge
    // between two rows at 0.
    const ColouredVertex lines[4] = {{-1.0f, 0.02f, 0.5f, 0xFFFF0000u},
                                     {1.0f, 0.02f, 0.5f, 0xFFFF0000u},
                                     {-0.5f, -1.0f, 0.5f, 0xFF00FF00u},
                                     {-0.5f, 1.0f, 0.5f, 0xFF00FF00u}};
    Device().DrawColouredPrimitives(lines, 4);
    const std::vector<uint32_t> pixels = ReadBack();
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
    int red = 0, green = 0, other = 0;
    for (uint32_t p : pixels) {
        red += p == 0xFF0000u;
        green += p == 0x00FF00u;
        other += p != 0 && p != 0xFF0000u && p != 0x00FF00u;
    }
    // Four pixels of slack cover the line ends, whose coverage is up to the rasteriser, and the
    // one pixel where the other line crosses.
    EXPECT_GE(red, kWidth - 4);
    EXPECT_GE(green, kHeight - 4);
    EXPECT_LE(other, 1); // the crossing pixel
    EXPECT_EQ(At(pixels, 0.5f, 0.5f), 0u);
}

TEST_F(RenderDeviceGlTest, SkyVerticesLandOnTheFarPlane)
{
    // The three cases pin the sky's depth at 1: it passes less-or-equal against 1, fails less
    // against 1, and fails less-or-equal against 0.999.
    struct Case
    {
        float clearZ;
        uint32_t func;
        bool lit;
    };
    const Case cases[] = {
        {1.0f, GPUCMP_LESSEQUAL, true}, {1.0f, GPUCMP_LESS, false}, {0.999f, GPUCMP_LESSEQUAL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.func);
        ClearBackBuffer(c.clearZ);
        Device().SetBlendMode(kBlendOff);
        Device().SetAlphaTest(0, 0);
        Device().SetCullMode(GPUCULL_NONE);
        Device().SetDepthMode(1, 0, 0);
        // Comes after SetDepthMode, which sets the depth function to less-or-equal itself and
        // would undo the choice made here.
        Device().SetRenderStateCached(c.func, GPURS_ZFUNC);
        Shaders().GetFixedVertexShader(kFixedVsSky);
        engine->Parts().pixelShaders->SetPixelShader(registry->pixelShader);
        engine->Parts().vertexDecls->Select(2);
        uint32_t first = 0;
        // Lock returns room for three vertices and stores in first where they begin in the shared
        // buffer; the draw needs that index. The 2 given to Select, Lock and DrawDynamic is the
        // same vertex format, that of ColouredVertex.
        auto* v = static_cast<ColouredVertex*>(SharedVertexBuffer()->Lock(2, 3, &first));
        ASSERT_NE(v, nullptr);
        // At z = 0.5, x and y of 0.4 reach 0.8 of the screen once divided by z.
        v[0] = {-0.4f, -0.4f, 0.5f, 0};
        v[1] = {0.4f, -0.4f, 0.5f, 0};
        v[2] = {0.0f, 0.4f, 0.5f, 0};
        SharedVertexBuffer()->Unlock();
        Device().DrawDynamic(GPUPT_TRIANGLELIST, first, 1, nullptr, 2);
        const std::vector<uint32_t> pixels = ReadBack();
        ASSERT_FALSE(pixels.empty());
        // This point is inside the triangle with or without the division by z, so it tests depth
        // alone.
        EXPECT_EQ(At(pixels, 0.0f, -0.2f) == 0xFFFFFFu, c.lit);
        // Divided by z: a point at 0.7 of the screen is inside.
        EXPECT_EQ(At(pixels, -0.6f, -0.7f) == 0xFFFFFFu, c.lit);
    }
}

TEST_F(RenderDeviceGlTest, EachInstanceAtItsRowsTranslation)
{
    ClearBackBuffer();
    MeshBatch batch;
    MakeQuad(batch, kVertexFormatMesh, 0.1f);
    Material material("Instances", 1, 0, 0, 0);
    material.cullMode = GPUCULL_NONE;
    Matrix4 worlds[2];
    worlds[0].SetIdentity();
    worlds[0].SetTranslation(-0.5f, 0.5f, 0.0f);
    worlds[1].SetIdentity();
    worlds[1].SetTranslation(0.5f, -0.5f, 0.0f);
    Device().DrawInstancedBatch(material, batch, worlds, 2, nullptr);
    const std::vector<uint32_t> pixels = ReadBack();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(At(pixels, -0.5f, 0.5f), 0xFFFFFFu);
    EXPECT_EQ(At(pixels, 0.5f, -0.5f), 0xFFFFFFu);
    // The centre would be lit if the translations were ignored, and (0.5, 0.5) if the x of one
    // instance were paired with the y of the other.
    EXPECT_EQ(At(pixels, 0.0f, 0.0f), 0u);
    EXPECT_EQ(At(pixels, 0.5f, 0.5f), 0u);
}

// Disabled until the GPU layer accepts constants declared out of register order (the skinned
// shader declares BonePalette at c33 before Proj at c0).
TEST_F(RenderDeviceGlTest, DISABLED_SkinnedVertexFollowsItsPaletteEntry)
{
    ClearBackBuffer();
    MeshBatch batch;
    MakeQuad(batch, kVertexFormatSkinned, 0.1f);
    Material material("Skinned", 1, 0, 0, 0);
    material.cullMode = GPUCULL_NONE;
    Matrix4 palette[3];
    for (Matrix4& m : palette)
        m.SetIdentity();
    // Entries 0 and 1 are wrong answers with places of their own: the quad would show at the
    // centre or at (-0.5, 0), both checked below.
    palette[1].SetTranslation(-0.5f, 0.0f, 0.0f);
    palette[2].SetTranslation(0.5f, 0.5f, 0.0f);
    const BonePalette bones{palette, 3};
    Device().DrawMeshBatch(batch, IdentityMatrix(), material, nullptr, 0, &bones, 0);
    EXPECT_EQ(registry->lastSkinned, 1);
    EXPECT_NE(Shaders().FixedShader(kFixedVsSkinned), nullptr);
    EXPECT_EQ(Device().Gpu()->GetStats().skippedDraws, 0u);
    const std::vector<uint32_t> pixels = ReadBack();
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(At(pixels, 0.5f, 0.5f), 0xFFFFFFu);
    EXPECT_EQ(At(pixels, 0.0f, 0.0f), 0u);
    EXPECT_EQ(At(pixels, -0.5f, 0.0f), 0u);
}
