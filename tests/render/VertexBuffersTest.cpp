// Dynamic vertex buffers, the vertex-shader manager and its fixed shaders, and the pixel-shader
// state, on the null back end.
#include "core/EngineString.h"
#include "render/DynamicVertexBuffer.h"
#include "render/PixelShaderState.h"
#include "render/RenderTestSupport.h"
#include "render/ShaderCache.h"
#include "render/VertexDeclSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A fatal failure in SetUp keeps the test body from running, so the tests can use the engine from
// Start() without checking it.
class VertexBuffersTest : public RenderEngineTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
};

} // namespace

// Lock rounds the write position up to the kind's stride, reports the vertex index of that byte
// and moves past the data. At 256, kind 4 (32 bytes) gets vertex 256 / 32 = 8 and leaves 288. When
// the data doesn't fit in the rest, a wrapping buffer starts again at 0 and the other kind
// refuses; a refusal leaves the position alone.
TEST_F(VertexBuffersTest, LocksAppendAlignedAndWrapOrRefuse)
{
    struct Step
    {
        const char* what;
        int kind;
        uint32_t count;
        bool restartFirst;
        bool ok;
        // Counted in vertices of this step's kind, not bytes; compared only when the lock
        // succeeds.
        uint32_t first;
        uint32_t position; // write position afterwards
    };
    // Each table runs on a fresh 1024-byte buffer; the position carries from step to step.
    struct Table
    {
        bool wrap;
        std::vector<Step> steps;
    };
    // 65 vertices of 16 bytes are 1040, too many even after a wrap. The 0x10000000 count overflows
    // a 32-bit byte size, which could then look small enough to fit. In the second table 992 + 48
    // passes 1024, but 992 + 32 ends exactly on it.
    const Table tables[] = {
        {true,
         {{"100 bytes of kind 1", 1, 6, false, true, 0, 96},
          {"aligned to 16", 2, 10, false, true, 6, 256},
          {"kind 4 aligns to 32", 4, 1, false, true, 8, 288},
          {"ends exactly at the end", 4, 23, false, true, 9, 1024},
          {"one more wraps to 0", 2, 1, false, true, 0, 16},
          {"after a restart from 0", 2, 2, true, true, 0, 32},
          {"kind 0", 0, 1, false, false, 0, 32},
          {"kind 8", 8, 1, false, false, 0, 32},
          {"larger than the buffer", 2, 65, false, false, 0, 32},
          {"count times stride past 32 bits", 7, 0x10000000u, false, false, 0, 32},
          {"nothing", 2, 0, false, false, 0, 32}}},
        {false,
         {{"fills", 2, 62, false, true, 0, 992},
          {"does not fit: refused", 2, 3, false, false, 0, 992},
          {"still fits", 2, 2, false, true, 62, 1024}}},
    };
    for (const Table& table : tables) {
        DynamicVertexBuffer buffer(1024, table.wrap);
        for (const Step& step : table.steps) {
            SCOPED_TRACE(step.what);
            if (step.restartFirst)
                buffer.Restart();
            uint32_t first = 12345;
            void* data = buffer.Lock(step.kind, step.count, &first);
            EXPECT_EQ(data != nullptr, step.ok);
            if (data) {
                EXPECT_EQ(first, step.first);
                std::memset(data, 0xAB, step.count * VertexDeclStride(step.kind));
                buffer.Unlock();
            }
            EXPECT_EQ(buffer.WritePosition(), step.position);
            // Holds after a refusal too: a failed Lock needs no Unlock.
            EXPECT_FALSE(buffer.Locked());
        }
    }
}

TEST_F(VertexBuffersTest, SharedBufferMatchesTheWorkedExample)
{
    DynamicVertexBuffer* shared = SharedVertexBuffer();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->Size(), kSharedVertexBufferSize);
    uint32_t first = 0;
    ASSERT_NE(shared->Lock(1, 6, &first), nullptr); // 96 bytes
    shared->Unlock();
    // Kind 3 takes 4 bytes a vertex, which leaves the position off a 16-byte boundary. 100 then
    // rounds up to 112, vertex 112 / 16 = 7, and ten vertices end at 112 + 160 = 272.
    ASSERT_NE(shared->Lock(3, 1, &first), nullptr); // 4 more: 100 bytes written
    shared->Unlock();
    // The write position is rounded up to the stride: byte 112, vertex 7.
    ASSERT_NE(shared->Lock(2, 10, &first), nullptr);
    shared->Unlock();
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(shared->WritePosition(), 272u);
}

TEST_F(VertexBuffersTest, RegistryHolds128AndAResetReleasesOnlyThose)
{
    // The shared buffer holds one entry.
    std::vector<std::unique_ptr<DynamicVertexBuffer>> buffers;
    // The shared buffer already has a place, so 127 of these are registered and the last is not.
    // That one can still be locked, but ReleaseDynamicBuffers doesn't reach it. Destroying the
    // buffers frees their places again.
    for (int i = 0; i < 128; ++i)
        buffers.push_back(std::make_unique<DynamicVertexBuffer>(64, false));
    EXPECT_EQ(RegisteredDynamicBufferCount(), 128);
    EXPECT_FALSE(buffers.back()->Registered());
    uint32_t first = 0;
    EXPECT_NE(buffers.back()->Lock(2, 1, &first), nullptr);
    buffers.back()->Unlock();
    ReleaseDynamicBuffers();
    EXPECT_EQ(buffers.front()->Buffer(), nullptr);
    EXPECT_NE(buffers.back()->Buffer(), nullptr); // not registered: kept
    buffers.clear();
    EXPECT_EQ(RegisteredDynamicBufferCount(), 1);
    // A released buffer makes its GPU buffer again at the next lock.
    EXPECT_NE(SharedVertexBuffer()->Lock(2, 1, &first), nullptr);
    SharedVertexBuffer()->Unlock();
}

TEST_F(VertexBuffersTest, LocksFailWhileAResetIsPending)
{
    DynamicVertexBuffer buffer(256, true);
    Calls().Inner()->GetNullControl()->InjectDeviceLost();
    // The injected loss is picked up while a frame runs. From then on the device waits for its
    // reset, and Lock must return null.
    engine->Frame(nullptr, 0);
    ASSERT_TRUE(Device().ResetPending());
    uint32_t first = 0;
    EXPECT_EQ(buffer.Lock(2, 1, &first), nullptr);
    EXPECT_EQ(buffer.Buffer(), nullptr);
}

// The manager uploads only values that differ from the last ones it sent. The counts are running
// totals since Clear: 4 for a matrix, 1 for a vector.
TEST_F(VertexBuffersTest, ConstantCacheUploadsOnlyChanges)
{
    VertexShaderManager& vs = Shaders();
    Matrix4 m = RotationYMatrix(30.0f);
    m.SetTranslation(1.0f, 2.0f, 3.0f);
    Calls().Clear();
    vs.SetMatrixConstant(m, kVsRegModelToWorld);
    vs.SetMatrixConstant(m, kVsRegModelToWorld);
    EXPECT_EQ(Calls().Count(Sent::VsConstants), 4u);
    // The registers hold the transpose: register 8 + c is column c.
    float reg[16];
    Calls().Inner()->GetVertexShaderConstantF(kVsRegModelToWorld, reg, 4);
    EXPECT_FLOAT_EQ(reg[0 * 4 + 3], 1.0f);
    EXPECT_FLOAT_EQ(reg[1 * 4 + 3], 2.0f);
    EXPECT_FLOAT_EQ(reg[2 * 4 + 3], 3.0f);
    EXPECT_FLOAT_EQ(reg[3 * 4 + 3], 0.0f + m.row[3].w);
    // One element changed: all four again.
    m.row[1].y += 0.5f;
    vs.SetMatrixConstant(m, kVsRegModelToWorld);
    EXPECT_EQ(Calls().Count(Sent::VsConstants), 8u);
    // After a state reset the same matrix goes again.
    Device().ResetStateCache();
    vs.SetMatrixConstant(m, kVsRegModelToWorld);
    EXPECT_EQ(Calls().Count(Sent::VsConstants), 12u);
    // Registers past the file are ignored.
    vs.SetMatrixConstant(m, 253);
    vs.SetVectorConstant(Vec4{1, 2, 3, 4}, 256);
    // First register plus count wraps to 0 here, so a check on the sum alone would let it through.
    // The matrix at 253 would need registers 253 to 256 and is dropped whole, not cut to the three
    // that fit.
    vs.SetVectorConstant(Vec4{1, 2, 3, 4}, 0xFFFFFFFFu);
    EXPECT_EQ(Calls().Count(Sent::VsConstants), 12u);
    vs.SetVectorConstant(Vec4{1, 2, 3, 4}, 255);
    vs.SetVectorConstant(Vec4{1, 2, 3, 4}, 255);
    EXPECT_EQ(Calls().Count(Sent::VsConstants), 13u);
    // Shell parameters are cleared once, then left.
    vs.ClearShellParams();
    vs.ClearShellParams();
    EXPECT_EQ(Calls().Count(Sent::VsConstants), 14u);
}

// The first request for a kind creates and binds its shader; the second finds it bound and sends
// nothing. The sky shader copies z into w so that the depth after the divide, z / w, is 1.
TEST_F(VertexBuffersTest, EveryFixedVertexShaderCompilesAndBindsOnce)
{
    VertexShaderManager& vs = Shaders();
    for (int kind = 1; kind <= kFixedVertexShaderKinds; ++kind) {
        SCOPED_TRACE(kind);
        Calls().Clear();
        vs.GetFixedVertexShader(kind);
        ASSERT_NE(vs.FixedShader(kind), nullptr) << FixedVertexShaderText(kind).ToBytes();
        EXPECT_EQ(vs.Current(), vs.FixedShader(kind));
        EXPECT_EQ(Calls().Count(Sent::VertexShader), 1u);
        vs.GetFixedVertexShader(kind);
        EXPECT_EQ(Calls().Count(Sent::VertexShader), 1u);
        EXPECT_EQ(Calls().Count(Sent::Create), 1u);
        EXPECT_EQ(vs.Text().Length(), 0);
    }
    // Kinds outside 1..11 bind nothing and leave the slots.
    Calls().Clear();
    vs.GetFixedVertexShader(12);
    vs.GetFixedVertexShader(0);
    EXPECT_EQ(Calls().Total(), 0u);
    EXPECT_EQ(vs.FixedShader(12), nullptr);
    // The sky's vertex lands on the far plane.
    EXPECT_NE(FixedVertexShaderText(kFixedVsSky).ToBytes().find("\tOut.Position.w=Out.Position.z;\n"),
              std::string::npos);
    EXPECT_EQ(FixedVertexShaderText(12).Length(), 0);
}

TEST_F(VertexBuffersTest, PixelShaderStateBindsOnChangeAndCompilesOnce)
{
    PixelShaderState& ps = *engine->Parts().pixelShaders;
    engine->Counters() = FrameCounters{};
    Calls().Clear();
    SetVertexColourShader();
    SetVertexColourShader();
    EXPECT_EQ(Calls().Count(Sent::PixelShader), 1u);
    EXPECT_EQ(Calls().Count(Sent::Create), 2u); // the pixel shader and vertex kind 2
    // Sets counts requests and changes counts real binds, hence 2 and 1 for two equal calls.
    EXPECT_EQ(engine->Counters().pixelShaderSets, 2);
    EXPECT_EQ(engine->Counters().pixelShaderChanges, 1);
    EXPECT_EQ(ps.Current(), ps.FixedSlot(kFixedPsVertexColour));
    EXPECT_EQ(Shaders().Current(), Shaders().FixedShader(kFixedVsScreenColour));
    // The slot count itself is one past the last slot; it and -1 give null.
    EXPECT_EQ(ps.FixedShader(kFixedPixelShaderSlots, kVertexColourPixelShaderText), nullptr);
    EXPECT_EQ(ps.FixedShader(-1, kVertexColourPixelShaderText), nullptr);

    SetPixelShaderColour(0x80FF0000u, 5);
    SetPixelShaderVec3(Vec3(1, 2, 3), 6);
    float c[8];
    Calls().Inner()->GetPixelShaderConstantF(5, c, 2);
    // The colour is 0xAARRGGBB but fills the register as red, green, blue, alpha: 0xFF gives about
    // 1 and 0x80 about 0.502. A Vec3 gets 1 as its fourth value.
    EXPECT_FLOAT_EQ(c[0], 1.0f * 255 * 0.00392157f);
    EXPECT_FLOAT_EQ(c[3], 128 * 0.00392157f);
    EXPECT_FLOAT_EQ(c[7], 1.0f);
    Calls().Clear();
    SetPixelShaderMatrix(IdentityMatrix(), 221); // would pass register 223
    SetPixelShaderColour(0, 224);
    EXPECT_EQ(Calls().Count(Sent::PsConstants), 0u);
    // Four registers from 220 end on 223, the last one. From 221 they would reach 224, so nothing
    // is sent.
    SetPixelShaderMatrix(IdentityMatrix(), 220);
    EXPECT_EQ(Calls().Count(Sent::PsConstants), 4u);
}

TEST(MatrixHelpers, ProductTransposeAndRowVectors)
{
    float values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = float(i + 1);
    const Matrix4 a = MakeMatrix4(values);
    EXPECT_EQ(a.row[1].y, 6.0f);
    const Matrix4 t = TransposeMatrix4(a);
    EXPECT_EQ(t.row[0].y, 5.0f);
    const Matrix4 p = MultiplyMatrix4(a, IdentityMatrix());
    EXPECT_EQ(std::memcmp(&p, &a, sizeof a), 0);
    const Matrix4 sq = MultiplyMatrix4(a, a);
    EXPECT_EQ(sq.row[0].x, 1 * 1 + 2 * 5 + 3 * 9 + 4 * 13.0f);
    // Vectors are rows on the left of the matrix: 1 in x and w adds rows 0 and 3, so x is 1 + 13 =
    // 14. A column vector would give 1 + 4 = 5.
    const Vec4 v = TransformVec4(Vec4{1, 0, 0, 1}, a);
    EXPECT_TRUE(Vec4Equals(v, Vec4{14, 16, 18, 20}));
}
