// Mesh file reading from byte tables written here field by field (never by the writer), the
// upgrades of old versions, material lookups, skeleton frames, and damaged files refused.
#include "MeshTestSupport.h"

#include "core/ByteBuffer.h"
#include "render/VertexPacking.h"
#include "scene/Skeleton.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Appends fields to a byte vector in little-endian order, whatever the host's own order. Each call
// returns the object, so a chain of calls reads in the order of the fields in the file.
// MinimalFile and MakeFile build whole mesh files with it, and some tests use it for expected
// vertex bytes.
struct Bytes
{
    std::vector<uint8_t> b;
    Bytes& U8(int v)
    {
        // Only the low byte is kept, so U16(-1) writes FF FF. The negative counts and links of the
        // damaged files rely on this.
        b.push_back(uint8_t(v));
        return *this;
    }
    Bytes& U16(int v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    Bytes& U32(uint32_t v) { return U16(int(v & 0xFFFF)).U16(int(v >> 16)); }
    Bytes& F32(float f)
    {
        // The float's bit pattern is copied, not its value converted: 1.0f is 0x3F800000 and is
        // written as 00 00 80 3F.
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return U32(u);
    }
    Bytes& V3(float x, float y, float z) { return F32(x).F32(y).F32(z); }
    Bytes& Str(const std::string& s)
    {
        // A length byte comes first and no terminator follows, so "Skin" takes 5 bytes and an
        // empty string is a single 0. Lengths above 255 would be cut to their low byte.
        U8(int(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& Raw(std::initializer_list<int> values)
    {
        for (int v : values)
            U8(v);
        return *this;
    }
};

// The smallest useful file: one format-4 triangle on the default material, no skeleton, no
// trees: 222 bytes.
std::vector<uint8_t> MinimalFile()
{
    // The sections add up to the 222 bytes: 4 for the file's start, 30 for the batch's fields, 96
    // for three vertices of 32 bytes, 6 for the indices, 36 for the triangle list, 40 for radius,
    // box and centre, and 10 zero bytes for the absent bones, tree and octree.
    Bytes f;
    f.Raw({0x0f, 0x04, 0x01, 0x00});
    f.Raw({0x04, 0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00});
    f.V3(0.25f, 0.25f, 0).F32(0.75f);
    f.Raw({0x00, 0x00, 0x60, 0x00, 0x00, 0x00});
    const float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (const auto& p : positions) {
        f.V3(p[0], p[1], p[2]);
        f.Raw({0x7f, 0x7f, 0x00, 0x00, 0xfe, 0x7f, 0x7f, 0xfe, 0xff, 0xff, 0xff, 0xff});
        f.U32(0x0FFF0000).U32(0x00000FFF);
    }
    f.Raw({0x00, 0x00, 0x01, 0x00, 0x02, 0x00});
    f.U32(1).U16(0).U16(0).U32(0).U32(1).U32(2).F32(0).V3(0, 0, -1);
    f.F32(0.75f).V3(0, 0, -0.001f).V3(1, 1, 0.001f).V3(0.5f, 0.5f, 0);
    f.Raw({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    return f.b;
}

// A file of any version with fields that the damaged-file cases change one at a time.
struct FileSpec
{
    // The defaults together give a file that reads without error, so a case that changes one field
    // is refused because of that field.
    int version = 15;
    int batchCount = 1;
    int format = 4;
    int vertexCount = 3;
    // Added to the stated vertex byte count only; the vertices written stay the same.
    int byteCountDelta = 0;
    int lastIndex = 2;
    std::string material;
    std::vector<uint8_t> boneIds;
    uint8_t vertexBone = 0;
    int triangleBatch = 0;
    uint32_t triangleVertex = 2;
    int bones = 0;
    int bone1Parent = 1;
    int frames = 2;
    // The second of a bone's two remap entries. It is a frame index, so with 2 frames 1 is the
    // last valid value.
    int remapEntry = 1;
    Vec3 frame0{1, 2, 3};
    bool tree = false;
    // A link of 0 means no child, a positive n means node n - 1 and a negative one means leaf -n -
    // 1. So -1 is leaf 0, -2 is past the only leaf, and 1 would make the root a child.
    int rootLinks[2] = {-1, 0};
    bool secondNode = false;
    int secondLinks[2] = {-1, 0};
    // The leaf takes leafCount entries of the tree's index list from leafFirst on. That list has
    // the single entry treeIndex, which must name a triangle of the file, here only 0.
    uint32_t leafFirst = 0, leafCount = 1, treeIndex = 0;
    bool octree = false;
    int cellBatches = 1;
    int rootCell = 0;
    // Octree children count from 0 with 0xFFFF for none, unlike the tree's links. With one node, 0
    // would be the root itself and 1 is out of range.
    int rootChild = 0xFFFF;
};

// Writes the sections in file order and adds or leaves out fields by version, so one FileSpec can
// describe an old file or a new one. Values go in unchecked, which is what lets the damaged cases
// through to the reader.
std::vector<uint8_t> MakeFile(const FileSpec& s)
{
    Bytes f;
    f.U8(s.version);
    if (s.version < 12)
        f.Str("OldName");
    f.U8(s.format).U16(s.batchCount);
    const uint32_t stride = VertexFormatStride(s.format);
    for (int b = 0; b < std::max(s.batchCount, 0); ++b) {
        f.U16(s.format).U32(uint32_t(s.vertexCount));
        // Three 16-bit fields come and go with the version. A version 8 batch has this one and the
        // one below version 11, so its vertex and index counts are followed by 4 extra bytes in
        // all.
        if (s.version < 10)
            f.U16(0);
        f.U16(3);
        if (s.version < 6)
            f.U16(0);
        if (s.version < 11)
            f.U16(0);
        f.V3(0, 0, 0).F32(1).Str(s.material);
        if (s.version > 12) {
            f.U8(int(s.boneIds.size()));
            for (uint8_t id : s.boneIds)
                f.U8(id);
        }
        // The stated size is stride times vertex count, 32 * 3 = 96 for format 4, before the delta
        // is added.
        f.U32(uint32_t(int(stride) * s.vertexCount + s.byteCountDelta));
        for (int v = 0; v < s.vertexCount; ++v) {
            // The comparisons give the corners (0, 0, 0), (1, 0, 0) and (0, 1, 0); later vertices
            // repeat the origin.
            f.V3(float(v == 1), float(v == 2), 0);
            // Position fills bytes 0 to 11. Byte 15, the fourth of the normal word, gets the
            // recognisable 0x55, and bytes 32 to 35 hold the vertex's bone numbers. Format 4 ends
            // at 32 bytes, so vertexBone has no effect there.
            for (uint32_t k = 12; k < stride; ++k)
                f.U8(k >= 32 && k < 36 ? s.vertexBone : k == 15 ? 0x55 : 0x7f);
        }
        f.U16(0).U16(1).U16(s.lastIndex);
    }
    f.U32(1).U16(s.triangleBatch).U16(1).U32(0).U32(1).U32(s.triangleVertex).F32(0).V3(0, 0, 1);
    f.F32(1).V3(0, 0, 0).V3(1, 1, 0).V3(0.5f, 0.5f, 0);
    f.U16(s.bones);
    // This extra field stands before the bones only if there are some; an old file without bones
    // goes straight on to the next section.
    if (s.bones && s.version < 15)
        f.U16(0);
    for (int bone = 0; bone < s.bones; ++bone) {
        f.U16(s.frames).U16(bone == 1 ? s.bone1Parent : 0);
        for (int k = 0; k < s.frames; ++k) {
            // Three rows of a unit matrix and then the origin, 48 bytes a frame. Frame k lies at y
            // + 5 * k, so by default frame 1 is at (1, 7, 3).
            f.V3(1, 0, 0).V3(0, 1, 0).V3(0, 0, 1);
            f.V3(s.frame0.x, s.frame0.y + 5.0f * float(k), s.frame0.z);
        }
        if (s.version >= 15)
            f.U16(2).U16(0).U16(s.remapEntry);
    }
    if (s.version >= 9) {
        if (!s.tree) {
            f.U32(0);
        } else {
            // Counts of nodes, leaves and index entries come first and their records follow in the
            // same order. A file without a tree has a single zero count instead.
            f.U32(s.secondNode ? 2 : 1).U32(1).U32(1);
            f.V3(0, 0, 0).V3(1, 1, 1).U16(s.rootLinks[0]).U16(s.rootLinks[1]);
            if (s.secondNode)
                f.V3(0, 0, 0).V3(1, 1, 1).U16(s.secondLinks[0]).U16(s.secondLinks[1]);
            f.V3(0, 0, 0).V3(1, 1, 1).U32(s.leafFirst).U32(s.leafCount);
            f.U32(s.treeIndex);
        }
    }
    if (s.version >= 14) {
        if (!s.octree) {
            f.U32(0);
        } else {
            f.U32(1).U32(1);
            f.U16(0).U16(s.cellBatches).V3(0, 0, 0).V3(1, 1, 1);
            // Centre and half size, the cell, then eight child links, of which the loop below
            // writes the last seven as none.
            f.V3(0.5f, 0.5f, 0.5f).F32(0.5f).U16(s.rootCell).U16(s.rootChild);
            for (int k = 1; k < 8; ++k)
                f.U16(0xFFFF);
        }
    }
    return f.b;
}

class MeshFileTest : public MeshTableTest
{
protected:
    // Reads into a newly created mesh and takes it out of the table again on failure, so a refused
    // file leaves CountMeshes unchanged. A mesh that was read stays in the table. The path becomes
    // the mesh's name, and its folder is where materials are looked up.
    Mesh* Read(const std::vector<uint8_t>& bytes, const char* path = "Units/Tank/Unit")
    {
        Mesh* mesh = CreateMesh("$$$$", 0, 0);
        if (!ReadMdl(*mesh, bytes.data(), bytes.size(), path)) {
            DestroyMesh(mesh);
            return nullptr;
        }
        return mesh;
    }
};

TEST_F(MeshFileTest, MinimalFileReadsAndWritesBackTheSameBytes)
{
    const std::vector<uint8_t> file = MinimalFile();
    ASSERT_EQ(file.size(), 222u);
    Mesh* mesh = Read(file);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name, "Units/Tank/Unit");
    EXPECT_EQ(mesh->fileVersion, 15);
    ASSERT_EQ(mesh->BatchCount(), 1);
    const MeshBatch& batch = *mesh->Batch(0);
    EXPECT_EQ(batch.vertexCount, 3);
    EXPECT_EQ(batch.material, 0);
    EXPECT_EQ(batch.bones, nullptr);
    // The vertices start at 4 + 8 + 16 + 6 = 34 and end at 34 + 3 * 32 = 130. Format 4 of version
    // 15 is kept byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 34, file.begin() + 130), batch.vertices);
    EXPECT_EQ(batch.indices, (std::vector<uint16_t>{0, 1, 2}));
    ASSERT_EQ(mesh->TriangleCount(), 1);
    Vec3 corners[3], normal;
    mesh->GetTriangle(0, corners);
    EXPECT_EQ(corners[1].x, 1.0f);
    mesh->GetNormal(0, 0, normal);
    EXPECT_NEAR(normal.z, -1.0f, 1e-6f);
    EXPECT_EQ(mesh->radius, 0.75f);
    EXPECT_EQ(mesh->box.max.x, 1.0f);
    EXPECT_EQ(mesh->skeleton, nullptr);
    EXPECT_EQ(mesh->tree, nullptr);

    // Comparing the whole output also covers the fields that no check above names.
    std::unique_ptr<ByteBuffer> out = WriteMdl(*mesh);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(out->Data(), out->Data() + out->Size()), file);
}

TEST_F(MeshFileTest, HeaderIsSkippedOnlyWhenBothWordsMatch)
{
    std::vector<uint8_t> file = MinimalFile();
    Bytes header;
    // The second word must be the size of the whole file, header included, less 16: here 222 + 8 -
    // 16 = 214.
    header.U32(3).U32(uint32_t(file.size() + 8 - 16));
    file.insert(file.begin(), header.b.begin(), header.b.end());
    Mesh* mesh = Read(file);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->BatchCount(), 1);

    // Version 3, empty name, format 0, no batches, no triangles: its first word reads 3 but the
    // second does not give the size, so it is read from byte 0.
    Bytes old;
    // These 51 bytes would need 35 as second word, but bytes 4 to 7 are all 0. The file ends after
    // the bone count, as version 3 has neither tree nor octree.
    old.Raw({0x03, 0x00, 0x00, 0x00, 0x00}).U32(0).F32(2.5f).V3(0, 0, 0).V3(1, 1, 1).V3(0, 0, 0).U16(0);
    Mesh* v3 = Read(old.b);
    ASSERT_NE(v3, nullptr);
    EXPECT_EQ(v3->fileVersion, 3);
    EXPECT_EQ(v3->radius, 2.5f);
}

TEST_F(MeshFileTest, OlderVersionsHaveFewerFields)
{
    struct Case
    {
        int version;
        bool tree;
        bool octree;
    };
    // The versions lie on both sides of the changes: the tree comes in at 9, the octree at 14 and
    // the remap lists at 15, so none of the three has a remap.
    for (const Case c : {Case{8, false, false}, Case{13, true, false}, Case{14, true, true}}) {
        SCOPED_TRACE(c.version);
        FileSpec spec;
        spec.version = c.version;
        spec.bones = 2;
        spec.tree = c.tree;
        spec.octree = c.octree;
        Mesh* mesh = Read(MakeFile(spec));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->tree != nullptr, c.tree);
        EXPECT_EQ(mesh->octree != nullptr, c.octree);
        ASSERT_NE(mesh->skeleton, nullptr);
        EXPECT_EQ(mesh->skeleton->bones[1].RemapCount(), 0);
        // One byte short of the last field is refused.
        std::vector<uint8_t> cut = MakeFile(spec);
        cut.pop_back();
        EXPECT_EQ(Read(cut), nullptr);
    }
}

TEST_F(MeshFileTest, OldFormatOneVerticesBecomeMeshVertices)
{
    Bytes f;
    f.U8(10).Str("Old").U8(1).U16(1);
    f.U16(1).U32(100).U16(3).U16(0).V3(0, 0, 0).F32(1).Str("");
    f.U32(1600);
    // y starts at 1 because the tangent comes from the position: (0, 1, 0) crossed with +X is (0,
    // 0, -1), while a vertex at the origin would give no direction. Each vertex takes 16 bytes
    // here and 32 after the upgrade, hence 1600 and 3200.
    for (int v = 0; v < 100; ++v)
        f.V3(0, float(v + 1), 0).Raw({0x7f, 0x7f, 0x00, 0x99});
    f.U16(0).U16(1).U16(2);
    f.U32(0).F32(1).V3(0, 0, 0).V3(1, 1, 1).V3(0, 0, 0).U16(0).U32(0);
    Mesh* mesh = Read(f.b);
    ASSERT_NE(mesh, nullptr);
    const MeshBatch& batch = *mesh->Batch(0);
    EXPECT_EQ(batch.vertexFormat, 4);
    ASSERT_EQ(batch.vertices.size(), 3200u);
    // Position, the normal word without its old fourth byte, the tangent from the position
    // crossed with +X, white, both texture sets at 0.
    Bytes expected;
    expected.V3(0, 1, 0).Raw({0x7f, 0x7f, 0x00, 0x00, 0x7f, 0x7f, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff});
    expected.U32(0).U32(0);
    EXPECT_EQ(std::vector<uint8_t>(batch.vertices.begin(), batch.vertices.begin() + 32), expected.b);
}

TEST_F(MeshFileTest, OldFormatFourLosesTheFourthNormalByteAndOldSkinnedIsRefused)
{
    FileSpec spec;
    spec.version = 10;
    Mesh* mesh = Read(MakeFile(spec));
    ASSERT_NE(mesh, nullptr);
    // Version 10 clears the 0x55 that MakeFile put in byte 15, and version 11 below keeps it, so
    // the change lies between the two.
    EXPECT_EQ(mesh->Batch(0)->vertices[15], 0);
    spec.version = 11;
    EXPECT_EQ(Read(MakeFile(spec))->Batch(0)->vertices[15], 0x55);
    spec.version = 10;
    spec.format = 5;
    EXPECT_EQ(Read(MakeFile(spec)), nullptr);
}

TEST_F(MeshFileTest, MaterialNamesAreLookedUpByVersion)
{
    struct Case
    {
        int version;
        const char* name;
        std::vector<std::string> loads;
    };
    // Each case lists the lookups in order, all of which fail. From version 11 on the name is
    // tried as it stands, then its last part in the mesh's folder. In version 10 a name without a
    // slash gets the folder already on the first try, so the same name is asked for twice.
    const Case cases[] = {
        {11, "Skin", {"Skin", "Units/Tank/Skin"}},
        {10, "Skin", {"Units/Tank/Skin", "Units/Tank/Skin"}},
        {10, "Shared/Skin", {"Shared/Skin", "Units/Tank/Skin"}},
        {15, "Skin", {"Skin", "Units/Tank/Skin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The list grows with every lookup, so it is emptied before each file.
        materials.loads.clear();
        FileSpec spec;
        spec.version = c.version;
        spec.material = c.name;
        Mesh* mesh = Read(MakeFile(spec));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(materials.loads, c.loads);
        EXPECT_EQ(mesh->Batch(0)->material, 0);
    }
    materials.known = {"Units/Tank/Skin"};
    materials.loads.clear();
    FileSpec spec;
    spec.material = "Skin";
    Mesh* mesh = Read(MakeFile(spec));
    ASSERT_NE(mesh, nullptr);
    EXPECT_GE(mesh->Batch(0)->material, 2);
    EXPECT_EQ(materials.loads, (std::vector<std::string>{"Skin", "Units/Tank/Skin"}));
}

TEST_F(MeshFileTest, FramesAreStoredRelativeToFrameZero)
{
    FileSpec spec;
    spec.bones = 2;
    Mesh* mesh = Read(MakeFile(spec));
    ASSERT_NE(mesh, nullptr);
    const Skeleton& skeleton = *mesh->skeleton;
    ASSERT_EQ(skeleton.BoneCount(), 2);
    const SkeletonBone& bone = skeleton.bones[1];
    EXPECT_EQ(bone.parent, 1);
    // Frame 0 relative to itself is the identity, so the point must stay where it is.
    const Vec3 zero = TransformPoint(bone.frames[0], Vec3(4, 4, 4));
    EXPECT_NEAR((zero - Vec3(4, 4, 4)).Length(), 0.0f, 1e-5f);
    // Frame 0 is at (1, 2, 3) and frame 1 at (1, 7, 3), which leaves a shift of (0, 5, 0).
    const Vec3 one = TransformPoint(bone.frames[1], Vec3(0, 0, 0));
    EXPECT_NEAR((one - Vec3(0, 5, 0)).Length(), 0.0f, 1e-5f);
    EXPECT_EQ(bone.remap, (std::vector<uint16_t>{0, 1}));

    // A singular frame 0 still loads, with finite matrices.
    spec.frame0 = Vec3(0, 0, 0);
    std::vector<uint8_t> file = MakeFile(spec);
    Bytes zeros;
    zeros.V3(0, 0, 0).V3(0, 0, 0).V3(0, 0, 0);
    // Counts back from the end: 4 bytes each for the absent octree and tree, then two bones of 4 +
    // 2 * 48 + 6 = 106 bytes, then forward over bone 0's frame count and parent. That is 434 - 8 -
    // 212 + 4 = 218, where the rows of its frame 0 begin.
    const size_t firstFrame = file.size() - 4 - 4 - (2 * (4 + 2 * 48 + 6)) + 4;
    std::copy(zeros.b.begin(), zeros.b.end(), file.begin() + long(firstFrame));
    Mesh* singular = Read(file);
    ASSERT_NE(singular, nullptr);
    for (const SkeletonBone& b : singular->skeleton->bones)
        for (const Matrix4& m : b.frames)
            for (const Vec3& row : m.row)
                EXPECT_TRUE(std::isfinite(row.x) && std::isfinite(row.y) && std::isfinite(row.z));
}

TEST_F(MeshFileTest, BoneIdsPastFortyAreDroppedAndVertexBonesClamped)
{
    FileSpec spec;
    spec.format = 5;
    // Only 40 of the 45 ids are kept, so 39 is the last usable bone number and the vertex's 200 is
    // brought down to it.
    spec.vertexBone = 200;
    for (int i = 0; i < 45; ++i)
        spec.boneIds.push_back(uint8_t(i));
    Mesh* mesh = Read(MakeFile(spec));
    ASSERT_NE(mesh, nullptr);
    const MeshBatch& batch = *mesh->Batch(0);
    ASSERT_NE(batch.bones, nullptr);
    EXPECT_EQ(batch.bones->count, 40);
    EXPECT_EQ(batch.bones->ids[39], 39);
    EXPECT_EQ(batch.vertices[32], 39);
}

TEST_F(MeshFileTest, DamagedFilesAreRefused)
{
    // Most wrong values are just one past the valid range, so a bound that is off by one would let
    // them through. In "two parents" the second node is a child of the root and of itself.
    const std::pair<const char*, std::function<void(FileSpec&)>> cases[] = {
        {"negative batch count", [](FileSpec& s) { s.batchCount = -1; }},
        {"format 0", [](FileSpec& s) { s.format = 0; }},
        {"format 6", [](FileSpec& s) { s.format = 6; }},
        {"byte count off by one", [](FileSpec& s) { s.byteCountDelta = 1; }},
        {"index past the vertices", [](FileSpec& s) { s.lastIndex = 3; }},
        {"triangle batch", [](FileSpec& s) { s.triangleBatch = 1; }},
        {"triangle vertex", [](FileSpec& s) { s.triangleVertex = 3; }},
        {"bone parent", [](FileSpec& s) { s.bones = 2, s.bone1Parent = 2; }},
        {"negative frame count", [](FileSpec& s) { s.bones = 1, s.frames = -1; }},
        {"remap past the frames", [](FileSpec& s) { s.bones = 2, s.remapEntry = 2; }},
        {"leaf link", [](FileSpec& s) { s.tree = true, s.rootLinks[0] = -2; }},
        {"internal link", [](FileSpec& s) { s.tree = true, s.rootLinks[1] = 2; }},
        {"root as a child", [](FileSpec& s) { s.tree = true, s.rootLinks[1] = 1; }},
        {"two parents",
         [](FileSpec& s) { s.tree = s.secondNode = true, s.rootLinks[1] = 2, s.secondLinks[1] = 2; }},
        {"leaf range", [](FileSpec& s) { s.tree = true, s.leafCount = 2; }},
        {"tree triangle", [](FileSpec& s) { s.tree = true, s.treeIndex = 1; }},
        {"cell batches", [](FileSpec& s) { s.octree = true, s.cellBatches = 2; }},
        {"octree cell", [](FileSpec& s) { s.octree = true, s.rootCell = 1; }},
        {"octree child", [](FileSpec& s) { s.octree = true, s.rootChild = 1; }},
        {"octree root as a child", [](FileSpec& s) { s.octree = true, s.rootChild = 0; }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        FileSpec spec;
        change(spec);
        EXPECT_EQ(Read(MakeFile(spec)), nullptr);
        EXPECT_EQ(CountMeshes(), 0); // the slot is released
    }
    FileSpec whole;
    whole.bones = 2;
    whole.tree = whole.octree = true;
    std::vector<uint8_t> file = MakeFile(whole);
    // The uncut file has to read first; otherwise the loop would prove nothing about its cuts.
    ASSERT_NE(Read(file), nullptr);
    // Covers every shorter length, from an empty buffer to 571 of the 572 bytes, so the reader's
    // end check is tried inside each section.
    for (size_t n = 0; n < file.size(); ++n)
        ASSERT_EQ(Read(std::vector<uint8_t>(file.begin(), file.begin() + long(n))), nullptr) << n;
    // Bytes after the last field are ignored.
    file.push_back(0xAB);
    EXPECT_NE(Read(file), nullptr);
}

TEST_F(MeshFileTest, ReadWriteReadKeepsEverything)
{
    FileSpec spec;
    spec.format = 5;
    spec.boneIds = {1, 0};
    spec.bones = 2;
    spec.tree = spec.octree = true;
    // Set before the read, so the batch holds a real material whose name the writer has to find
    // again.
    materials.known = {"Units/Tank/Skin"};
    spec.material = "Skin";
    Mesh* mesh = Read(MakeFile(spec));
    ASSERT_NE(mesh, nullptr);
    std::unique_ptr<ByteBuffer> first = WriteMdl(*mesh);
    Mesh* again = Read(std::vector<uint8_t>(first->Data(), first->Data() + first->Size()));
    ASSERT_NE(again, nullptr);
    std::unique_ptr<ByteBuffer> second = WriteMdl(*again);
    // Two written files are compared, not the input with the first, so this checks that a further
    // read and write changes nothing.
    EXPECT_EQ(std::vector<uint8_t>(first->Data(), first->Data() + first->Size()),
              std::vector<uint8_t>(second->Data(), second->Data() + second->Size()));
    EXPECT_EQ(again->Batch(0)->material, mesh->Batch(0)->material);
    EXPECT_EQ(again->skeleton->bones[1].frames[1].row[3].y, mesh->skeleton->bones[1].frames[1].row[3].y);

    // A material name longer than a length byte holds refuses the write.
    materials.table[size_t(mesh->Batch(0)->material - 1)]->name = std::string(300, 'x').c_str();
    EXPECT_EQ(WriteMdl(*mesh), nullptr);
}

} // namespace

namespace {

TEST_F(MeshFileTest, DamagedCorpusFilesAreRefused)
{
    const std::filesystem::path folder = std::filesystem::path(ZYFOR_TEST_DATA_DIR) / "damaged" / "meshes";
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Flipped bits may land in a value the reader cannot judge (a coordinate).
        if (entry.path().filename().string().starts_with("box-flipped"))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        EXPECT_EQ(Read(bytes), nullptr) << entry.path().filename();
        ++checked;
    }
    // A folder that lost its files would otherwise pass without a single check.
    EXPECT_GT(checked, 10);
    EXPECT_EQ(CountMeshes(), 0);
}

} // namespace
