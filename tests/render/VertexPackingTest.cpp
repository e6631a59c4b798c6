// Packing of normals, tangents, texture words and bones, and the de-duplicating vertex store
// against a plain linear scan.
#include "render/VertexPacking.h"
#include "render/MeshBatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

// Puts b0 in the lowest byte, so Bytes(127, 127, 254, 0) is 0x00FE7F7F. Arguments must lie in 0 to
// 255, since a larger or negative one would spill into the bytes above it. The casts come before
// the shifts so that a b3 of 128 or more does not shift into the sign of an int.
uint32_t Bytes(int b0, int b1, int b2, int b3)
{
    return uint32_t(b0) | (uint32_t(b1) << 8) | (uint32_t(b2) << 16) | (uint32_t(b3) << 24);
}

// What the store must agree with: the first stored vertex within 0.0001 on x, y and z whose
// other bytes are equal.
int LinearFindOrAdd(std::vector<uint8_t>& store, uint32_t stride, const uint8_t* vertex)
{
    const size_t count = store.size() / stride;
    float p[3];
    std::memcpy(p, vertex, 12);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* s = store.data() + i * stride;
        float q[3];
        std::memcpy(q, s, 12);
        // The tolerance holds per axis, and a NaN coordinate matches nothing because its
        // comparison is false. Nearness does not chain: x values 0, 0.00008 and 0.00016 share or
        // split depending on which was stored first, so the scan must return the lowest index. The
        // stride must be at least 12, or the memcmp length wraps.
        if (std::fabs(q[0] - p[0]) <= 0.0001f && std::fabs(q[1] - p[1]) <= 0.0001f &&
            std::fabs(q[2] - p[2]) <= 0.0001f && std::memcmp(s + 12, vertex + 12, stride - 12) == 0)
            return int(i);
    }
    // The vertex must not point into the store, because the insert may move the bytes it reads.
    // The count taken before the insert is the new vertex's index.
    store.insert(store.end(), vertex, vertex + stride);
    return int(count);
}

// The axes agree in handedness: Z x X is Y, which is the bitangent, so the tangent sign comes out
// as +1 unless a test changes a sum.
VertexCorner Corner(float x, float y, float z)
{
    VertexCorner c;
    c.position = Vec3(x, y, z);
    c.normal = AxisZ;
    c.tangentSum = AxisX;
    c.bitangentSum = AxisY;
    c.colour = 0xFFFFFFFFu;
    return c;
}

} // namespace

TEST(VertexPacking, NormalsAndTextureWords)
{
    struct NormalCase
    {
        Vec3 in;
        uint32_t word;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The words fit a clamp to -1..1 followed by (v + 1) x 127 with the fraction dropped: 0.5
    // gives 190.5 and is stored as 190, -2 clamps to byte 0, and NaN counts as 0 and gives 127.
    const NormalCase normals[] = {
        {Vec3(0, 0, 1), Bytes(127, 127, 254, 0)},
        {Vec3(-2, 0.5f, 1), Bytes(0, 190, 254, 0)},
        {Vec3(nan, 0, -1), Bytes(127, 127, 0, 0)},
        {Vec3(INFINITY, -INFINITY, 0), Bytes(254, 0, 127, 0)},
    };
    for (const NormalCase& c : normals)
        EXPECT_EQ(PackNormal(c.in), c.word) << c.in.x;
    const Vec3 back = UnpackNormal(Bytes(127, 127, 254, 0));
    EXPECT_FLOAT_EQ(back.x, 0.0f);
    EXPECT_NEAR(back.z, 1.0f, 1e-6f); // the scale is the float 0.00787402
    float four[4];
    UnpackNormal4(Bytes(127, 254, 0, 254), four);
    EXPECT_NEAR(four[1], 1.0f, 1e-6f);
    EXPECT_NEAR(four[2], -1.0f, 1e-6f);
    EXPECT_NEAR(four[3], 1.0f, 1e-6f);

    struct UvCase
    {
        float u, v;
        uint32_t word;
    };
    // u fills the low half and v the high half, each as the value x 4095 cut to 16 bits. 0.5 gives
    // 2047.5, so 2047; 16.5 gives 67567, and 67567 - 65536 = 2031.
    const UvCase uvs[] = {
        {0.5f, 1.0f, 2047u | (4095u << 16)},
        {16.5f, 0.0f, 2031u},          // wraps past 65535
        {-1.0f, 0.0f, 65536u - 4095u}, // low bits of the negative value
        {nan, INFINITY, 0u},           // not a number: 0
        {1e30f, 0.25f, 1023u << 16},
    };
    for (const UvCase& c : uvs)
        EXPECT_EQ(PackUv16(c.u, c.v), c.word) << c.u;

    uint8_t quad[16];
    PackPositionUvVertex(quad, Vec3(1, 2, 3), 0.5f, 1.0f);
    uint32_t word;
    std::memcpy(&word, quad + 12, 4);
    EXPECT_EQ(word, 2047u | (4095u << 16));
}

TEST(VertexPacking, TangentSignFollowsTheBitangent)
{
    VertexCorner c = Corner(0, 0, 0);
    // Removing the part along the normal (0, 0, 1) leaves (2, 0, 0), which normalises to X, hence
    // the bytes 254, 127, 127. The top byte holds the sign: 254 for +1, 0 for -1.
    c.tangentSum = Vec3(2, 0, 1); // not orthogonal to the normal: made so
    EXPECT_EQ(PackTangentWord(c), Bytes(254, 127, 127, 254));
    c.bitangentSum = Vec3(0, -1, 0);
    EXPECT_EQ(PackTangentWord(c) >> 24, 0u);
    c.bitangentSum = Vec3(1, 0, 0); // (n x t') . b is exactly 0: +1
    EXPECT_EQ(PackTangentWord(c) >> 24, 0xFEu);
    c.tangentSum = Vec3(0, 0, 0); // undecided everywhere: no crash, +1
    EXPECT_EQ(PackTangentWord(c) >> 24, 0xFEu);
}

TEST(VertexPacking, VerticesShareOnlyWhenEveryByteAgrees)
{
    VertexStore store;
    store.Reset(kVertexFormatMesh);
    const int a = FindOrAddVertex(Corner(1, 1, 1), store, nullptr);
    // 0.00005 apart is within the tolerance, so the first vertex is returned and nothing is added.
    // The next corner is 0.0002 away and gets its own index.
    EXPECT_EQ(FindOrAddVertex(Corner(1.00005f, 1, 1), store, nullptr), a);
    EXPECT_EQ(FindOrAddVertex(Corner(1.0002f, 1, 1), store, nullptr), a + 1);
    VertexCorner coloured = Corner(1, 1, 1);
    coloured.colour = 0xFFFFFFFEu;
    EXPECT_EQ(FindOrAddVertex(coloured, store, nullptr), a + 2);
    VertexCorner uv = Corner(1, 1, 1);
    // One step of the packed coordinate, the smallest change that still alters the stored bytes.
    uv.uv[1][1] = 1.0f / 4095.0f;
    EXPECT_EQ(FindOrAddVertex(uv, store, nullptr), a + 3);
    EXPECT_EQ(store.Count(), 4);

    // Bones become palette positions; an id the set lacks becomes 0.
    store.Reset(kVertexFormatSkinned);
    BoneSet set;
    set.count = 3;
    // The position in ids is what gets stored: 9 is 0, 4 is 1 and 7 is 2, so the corner's bones 7,
    // 4, 9, 2 become 2, 1, 0, 0.
    set.ids[0] = 9;
    set.ids[1] = 4;
    set.ids[2] = 7;
    VertexCorner skinned = Corner(0, 0, 0);
    const uint8_t bones[4] = {7, 4, 9, 2};
    std::memcpy(skinned.bones, bones, 4);
    skinned.weights[0] = 200;
    ASSERT_EQ(FindOrAddVertex(skinned, store, &set), 0);
    const UnpackedVertex v = UnpackVertex(store.Bytes(), kVertexFormatSkinned);
    EXPECT_EQ(v.bones[0], 2);
    EXPECT_EQ(v.bones[1], 1);
    EXPECT_EQ(v.bones[2], 0);
    EXPECT_EQ(v.bones[3], 0);
    EXPECT_EQ(v.weights[0], 200);
    store.Reset(0);
    EXPECT_EQ(FindOrAddVertex(skinned, store, nullptr), -1);
}

TEST(VertexPacking, StoreReturnsTheLinearScansIndices)
{
    // Clustered positions with many near misses around the tolerance, a few attribute
    // variants, and positions far from the origin where a float step exceeds the tolerance.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> grid(0, 40);
    std::uniform_int_distribution<int> jitter(-3, 3);
    std::uniform_int_distribution<int> variant(0, 2);
    // Near 5000 neighbouring floats are about 0.00049 apart, so there two different values never
    // fall within the tolerance.
    const float offsets[] = {0.0f, 5000.0f};
    for (float offset : offsets) {
        VertexStore store;
        store.Reset(kVertexFormatMesh);
        std::vector<uint8_t> linear;
        for (int i = 0; i < 20000; ++i) {
            // The x jitter reaches 0.00012 either way, so two corners of one grid point can be up
            // to 0.00024 apart and fall on both sides of the tolerance. C++ does not fix the order
            // of these draws, so another compiler may produce other corners from the same seed.
            VertexCorner c = Corner(offset + float(grid(random)) * 0.01f + float(jitter(random)) * 0.00004f,
                                    float(grid(random)) * 0.003f, offset + float(jitter(random)) * 0.00005f);
            c.colour = 0xFF000000u | uint32_t(variant(random));
            uint8_t vertex[40];
            BuildCornerVertex(c, kVertexFormatMesh, nullptr, vertex);
            const int expected = LinearFindOrAdd(linear, 32, vertex);
            // Stops at the first difference, since after it the two stores would hold different
            // vertices and later indices would mean nothing.
            ASSERT_EQ(store.FindOrAdd(vertex), expected) << i;
        }
        EXPECT_EQ(size_t(store.Count()) * 32, linear.size());
        // Equal bytes also show that a match leaves the stored vertex as it was instead of
        // overwriting it with the newer one.
        EXPECT_EQ(store.Data(), linear);
    }
}

TEST(VertexPacking, StoreStopsAt65535Vertices)
{
    VertexStore store;
    store.Reset(kVertexFormatColour);
    uint8_t vertex[16] = {};
    for (int i = 0; i < 65535; ++i) {
        // Whole numbers up to 65534 are exact as floats and 1 apart, so no two of these vertices
        // merge and the indices run without gaps.
        const float x = float(i);
        std::memcpy(vertex, &x, 4);
        ASSERT_EQ(store.FindOrAdd(vertex), i);
    }
    // Far from each stored x, so the full store cannot answer with an existing vertex and has to
    // refuse. Asking twice shows that the refused vertex was not kept.
    const float x = 1e6f;
    std::memcpy(vertex, &x, 4);
    EXPECT_EQ(store.FindOrAdd(vertex), -1);
    EXPECT_EQ(store.FindOrAdd(vertex + 0), -1);
}

TEST(VertexPacking, WholeVertexUnpackAndRepack)
{
    const float uv0[2] = {0.25f, 0.5f};
    const float uv1[2] = {1.0f, 0.0f};
    uint8_t mesh[40];
    PackVertex(mesh, Vec3(1, 2, 3), 0x80112233u, kVertexFormatMesh, AxisY, AxisX, uv0, uv1);
    UnpackedVertex v = UnpackVertex(mesh, kVertexFormatMesh);
    EXPECT_EQ(v.colour, 0x80112233u);
    EXPECT_NEAR(v.normal[1], 1.0f, 1e-6f);
    EXPECT_NEAR(v.tangent[0], 1.0f, 1e-6f);
    EXPECT_NEAR(v.tangent[3], -1.0f, 1e-6f); // PackVertex leaves the sign byte 0
    // Packing drops the fraction: 0.25 x 4095 = 1023.75 becomes 1023, so the value read back is
    // less than one step low.
    EXPECT_NEAR(v.uv[0][0], 0.25f, 1.0f / 4095);
    EXPECT_NEAR(v.uv[1][0], 1.0f, 1.0f / 4095);

    // Bone numbers keep their low byte, so 259 becomes 3. Weights scale by 255 with the fraction
    // dropped, so 0.5 gives 127.
    const int bones[4] = {1, 2, 259, 0};
    const float weights[4] = {1.0f, 0.5f, 0.0f, 0.0f};
    PackSkinnedVertex(mesh, Vec3(1, 2, 3), bones, weights, AxisY, AxisX, 0xFFFFFFFFu, uv0, uv1);
    v = UnpackVertex(mesh, kVertexFormatSkinned);
    EXPECT_EQ(v.bones[2], 3);
    EXPECT_EQ(v.weights[0], 255);
    EXPECT_EQ(v.weights[1], 127);

    // Formats without a normal take it from the position; the origin gets fixed axes.
    uint8_t coloured[16] = {};
    std::memcpy(coloured + 12, "\x44\x33\x22\x11", 4);
    v = UnpackVertex(coloured, kVertexFormatColour);
    EXPECT_EQ(v.colour, 0x11223344u);
    EXPECT_EQ(v.normal[1], 1.0f);
    EXPECT_EQ(v.tangent[0], 1.0f);
    // Normalising the zero position would divide by zero, which is why the origin needs its own
    // case.
    for (float f : v.normal)
        EXPECT_FALSE(std::isnan(f));
    uint8_t textured[16] = {};
    const float x = 3.0f;
    std::memcpy(textured, &x, 4);
    v = UnpackVertex(textured, kVertexFormatTexture);
    EXPECT_EQ(v.colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v.normal[0], 1.0f);
    EXPECT_FLOAT_EQ(v.tangent[0], 1.0f); // (3,0,0) x X is zero: the fallback
}
