// Scene file reader from hand-assembled bytes: the minimal file, wrapper and magic, the spare
// bytes of the oldest layout, level linking, each kind block's size, refusals and truncations,
// and the lookups a load makes (materials, meshes, the animation text).
#include "MeshTestSupport.h"

#include "core/ByteReader.h"
#include "core/DataFile.h"
#include "core/DataTestSupport.h"
#include "scene/Animation.h"
#include "scene/ParticleEmitter.h"
#include "scene/ParticleStore.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "scene/SceneSteps.h"
#include "scene/Spline.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The smallest file: version 18, one enabled transform "Root" with an identity matrix.
const std::vector<uint8_t> kMinimal = {
    0x0e, 0x0b, 0xef, 0xbe, 0x12, 0x01, 0x00,                                     // magic, version, count
    0x04, 0x52, 0x6f, 0x6f, 0x74, 0x00, 0x00, 0x00, 0x00,                         // names, kind 0
    0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // x axis
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00,       // y axis
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f,       // z axis
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // translation
    0xff, 0xff, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // level .. remap
};

// Little-endian bytes assembled field by field, as the tests spell each record out.
struct Bytes
{
    // The record so far. Each writer below appends here and returns the object, so a chain of
    // calls reads in file order.
    std::vector<uint8_t> b;

    Bytes& U8(int v) { return b.push_back(uint8_t(v)), *this; }
    // Low byte first. A negative value is masked byte by byte, so a level of -1 goes out as ff ff,
    // the root mark seen in kMinimal.
    Bytes& U16(int v) { return U8(v & 0xff).U8((v >> 8) & 0xff); }
    Bytes& U32(uint32_t v) { return U16(int(v & 0xffff)).U16(int(v >> 16)); }
    Bytes& F32(float f)
    {
        uint32_t v;
        // Copies the bit pattern instead of converting the number: 1.0f becomes 0x3f800000 and is
        // written 00 00 80 3f.
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Bytes& Str(const std::string& s)
    {
        // The length is a single byte with no terminator after the text, so names here must stay
        // below 256 bytes or the prefix wraps.
        U8(int(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& Zeros(size_t n) { return b.insert(b.end(), n, 0), *this; }
    // Twelve floats, 48 bytes: the three axes of an identity rotation, then the translation. There
    // is no fourth column in the file.
    Bytes& Matrix(float tx = 0, float ty = 0, float tz = 0)
    {
        F32(1).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1);
        return F32(tx).F32(ty).F32(tz);
    }
    Bytes& Header(int version, int count)
    {
        // Version 0 has neither magic nor version byte, so such a file starts directly with its
        // record count: 2 header bytes instead of 7.
        if (version > 0)
            U32(kSceneFileMagic).U8(version);
        return U16(count);
    }
    // Fields 1-16 with empty extras, no bone, frames or remap.
    Bytes& Node(int version, const std::string& name, int kind, int level, const std::string& mesh = "",
                const std::string& material = "", uint32_t flags = NodeFlagEnabled)
    {
        Str(name).Str(mesh).Str(material).U16(kind).Matrix().U16(level).U32(flags);
        // The oldest layout carries six extra bytes after the flags. Versions 1 to 3 have nothing
        // at this place.
        if (version == 0)
            Zeros(6);
        // The count of extra values, then the bone attachment. With a count of zero the value byte
        // and the floats that would follow the count are absent.
        if (version >= 4)
            U8(0).U16(0);
        // The number of frame matrices, zero here, so none follow.
        if (version >= 11)
            U16(0);
        // The number of frame remap entries, also zero. For version 18 the tail after the flags is
        // therefore 3 + 2 + 2 = 7 bytes.
        if (version >= 13)
            U16(0);
        return *this;
    }
    // An emitter record without colour keys and with an empty material.
    Bytes& Emitter(int version, int frameCount, int columns, uint16_t playForward = 1, uint16_t sort = 0)
    {
        // The two play values exist from version 8. For an older version the arguments are dropped
        // silently, which the version 7 case of the play and sort test relies on.
        if (version >= 8)
            U16(playForward).U16(sort);
        // The U32 between the zero runs is the colour key count. Keys would follow it directly, so
        // with zero keys the next 56 bytes close up behind it.
        Zeros(32).U32(0).Zeros(8 + 16 + 24 + 8);
        if (version >= 9) {
            // Sprite sheet layout: frames, then columns, and from version 14 a stored row count.
            // The 7 is chosen to differ from any row count the tests' frames and columns would
            // give.
            U32(uint32_t(frameCount)).U32(uint32_t(columns));
            if (version >= 14)
                U32(7);
            Zeros(8);
        }
        if (version >= 15)
            Zeros(16);
        if (version >= 16)
            Zeros(16);
        Str("");
        // Before version 18 a string stands on either side of the last byte. A non-empty text
        // takes four bytes with its length, so a reader that skipped it wrongly would lose its
        // place.
        if (version < 18)
            Str("old");
        U8(1);
        if (version < 18)
            Str("old");
        return *this;
    }
};

// Lists the direct children in their stored order, so a comparison checks both which nodes are
// there and how they are ordered.
std::vector<std::string> ChildNames(const SceneNode* node)
{
    std::vector<std::string> names;
    for (const SceneNode* child : node->children)
        names.push_back(child->name.ToBytes());
    return names;
}

// Points the loader at a scratch data folder and the test mesh table, and owns the last parsed
// tree. Global settings changed in SetUp are put back in TearDown so that later tests start from
// the same state.
class SceneFileTest : public MeshTableTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because the hooks set next answer from the mesh table it
        // prepares.
        MeshTableTest::SetUp();
        SetSceneMeshHooks(MeshTableSceneHooks());
        savedRoot_ = GetDataRoot();
        SetDataRoot(folder_.Root());
    }
    void TearDown() override
    {
        // The tree goes before the hooks and the mesh table, so its nodes are destroyed while what
        // they were loaded against is still in place. The base teardown comes last, mirroring
        // SetUp.
        delete root_;
        SetDataRoot(savedRoot_);
        SetSceneMeshHooks(SceneMeshHooks());
        MeshTableTest::TearDown();
    }
    SceneNode* Parse(const std::vector<uint8_t>& bytes, const char* path = "Units/Test/Model.CNT")
    {
        // Frees the previous tree, so a pointer from an earlier Parse is dead after the next call.
        // A refused file stores null here, which makes the following delete harmless.
        delete root_;
        root_ = ParseModelFile(bytes.data(), bytes.size(), path);
        return root_;
    }

    datatest::ScratchFolder folder_;
    std::string savedRoot_;
    SceneNode* root_ = nullptr;
};

TEST_F(SceneFileTest, MinimalFileWithAndWithoutWrapper)
{
    ASSERT_EQ(kMinimal.size(), 77u);
    // An eight-byte wrapper in front of the same file. Its second word is the total length less
    // 16: 77 + 8 - 16 = 69.
    std::vector<uint8_t> wrapped = {0x01, 0, 0, 0, uint8_t(kMinimal.size() + 8 - 16), 0, 0, 0};
    wrapped.insert(wrapped.end(), kMinimal.begin(), kMinimal.end());
    // Both pointers need one type for the braced list to be deduced, hence the cast that adds
    // const to the second.
    for (const std::vector<uint8_t>* bytes : {&kMinimal, const_cast<const std::vector<uint8_t>*>(&wrapped)}) {
        SceneNode* root = Parse(*bytes);
        ASSERT_NE(root, nullptr);
        // The record says "Root", but the first node takes the model's path without its extension.
        EXPECT_EQ(root->name.ToBytes(), "Units/Test/Model");
        EXPECT_EQ(root->GetType(), NodeTransform);
        EXPECT_EQ(root->flags, uint32_t(NodeFlagEnabled));
        EXPECT_EQ(root->GetChildCount(), 0);
        EXPECT_EQ(root->local.row[0].x, 1.0f);
        EXPECT_EQ(root->local.row[2].z, 1.0f);
        // The file has no world matrix, so this checks that loading filled it in.
        EXPECT_EQ(root->world.row[1].y, 1.0f);
    }
}

TEST_F(SceneFileTest, VersionZeroHasNoMagicAndSpareBytes)
{
    Bytes file;
    // Two records, so a reader that overlooked the six spare bytes of the first would start the
    // second in the wrong place.
    file.Header(0, 2).Node(0, "R", NodeTransform, -1).Node(0, "A", NodeTransform, 0, "", "", 0);
    SceneNode* root = Parse(file.b);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(ChildNames(root), std::vector<std::string>{"A"});
    EXPECT_FALSE(root->GetChild(0)->IsEnabled()); // the file's flags replace the initial ones
    // The byte removed is the last spare byte of "A". The refusal shows that the spare bytes are
    // required even at the end of the file.
    file.b.pop_back();
    EXPECT_EQ(Parse(file.b), nullptr);
}

TEST_F(SceneFileTest, LevelsLinkDepthFirst)
{
    Bytes file;
    file.Header(18, 6);
    const char* names[] = {"R", "A", "B", "C", "D", "E"};
    // A level is one less than the node's depth: -1 is the root and 0 its child. "E" jumps from 0
    // to 2 and hangs below "D", the nearest record above it, and not below "C", the last one seen
    // at level 1, which belongs to "A".
    const int levels[] = {-1, 0, 1, 1, 0, 2};
    for (int i = 0; i < 6; ++i)
        file.Node(18, names[i], NodeTransform, levels[i]);
    SceneNode* root = Parse(file.b);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(ChildNames(root->GetChild(0)), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(ChildNames(root->GetChild(1)), std::vector<std::string>{"E"});
}

TEST_F(SceneFileTest, LaterRootsHangBelowTheFirst)
{
    // A record before the root, then a second root with a child of its own.
    Bytes file;
    // "Early" comes before there is a root to hang it on, yet ends up as the first child of "R".
    // "Second" is also marked as a root and becomes a sibling of "Early", and "Inner" then counts
    // its level from "Second".
    file.Header(18, 4)
        .Node(18, "Early", NodeTransform, 0)
        .Node(18, "R", NodeTransform, -1)
        .Node(18, "Second", NodeTransform, -1)
        .Node(18, "Inner", NodeTransform, 0);
    SceneNode* root = Parse(file.b);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"Early", "Second"}));
    EXPECT_EQ(ChildNames(root->GetChild(1)), std::vector<std::string>{"Inner"});
}

TEST_F(SceneFileTest, DepthLimit)
{
    // Levels 0 to 15 below the root load, which makes 17 records in one chain. One more record, at
    // level 16, refuses the whole file.
    for (int depth : {16, 17}) {
        Bytes file;
        file.Header(18, depth + 1).Node(18, "R", NodeTransform, -1);
        for (int level = 0; level < depth; ++level)
            file.Node(18, "N" + std::to_string(level), NodeTransform, level);
        EXPECT_EQ(Parse(file.b) != nullptr, depth == 16) << depth;
    }
}

TEST_F(SceneFileTest, KindBlocks)
{
    // Marker sizes by version; each file has a second record after the block to prove its size.
    const struct
    {
        int version;
        size_t bytes;
    } markers[] = {{1, 21}, {2, 26}, {3, 30}, {5, 30}, {6, 18}, {10, 34}, {12, 22}, {18, 22}};
    // The sizes go up and down between versions, so the block cannot be treated as growing. A
    // block read too short or too long would make "T" start at the wrong byte.
    for (const auto& m : markers) {
        Bytes file;
        file.Header(m.version, 2)
            .Node(m.version, "R", NodeMarker, -1)
            .Zeros(m.bytes)
            .Node(m.version, "T", 0, 0);
        SceneNode* root = Parse(file.b);
        ASSERT_NE(root, nullptr) << m.version;
        EXPECT_EQ(ChildNames(root), std::vector<std::string>{"T"}) << m.version;
        EXPECT_TRUE(root->IsEnabled());
    }
    // Kinds stored without data load disabled and read no block.
    for (int kind : {int(NodeDecal), int(NodeParticleBuffer), int(NodeLodGroup), int(NodeParticleSystem),
                     int(NodeMarker2), 12, 77}) {
        Bytes file;
        // "K" is the last record and no block follows it, so a reader that expected one would run
        // out of bytes. Its flags in the file say enabled, which shows that the kind overrides
        // them.
        file.Header(18, 2).Node(18, "R", 0, -1).Node(18, "K", kind, 0);
        SceneNode* root = Parse(file.b);
        ASSERT_NE(root, nullptr) << kind;
        EXPECT_FALSE(root->GetChild(0)->IsEnabled()) << kind;
    }
    Bytes box;
    // The minimum corner comes first, then the maximum, so -2 is min.y and the last float, 6, is
    // max.z.
    box.Header(18, 1).Node(18, "B", NodeBox, -1).F32(-1).F32(-2).F32(-3).F32(4).F32(5).F32(6);
    SceneNode* root = Parse(box.b);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetBox()->min.y, -2.0f);
    EXPECT_EQ(root->GetBox()->max.z, 6.0f);

    // Paths: tension only from version 7.
    for (int version : {6, 7}) {
        Bytes path;
        // The second U32 is the knot count. From version 7 the tension stands between it and the
        // points.
        path.Header(version, 1).Node(version, "P", NodePath, -1).U32(1).U32(2);
        if (version >= 7)
            path.F32(0.25f);
        path.F32(1).F32(2).F32(3).F32(4).F32(5).F32(6);
        root = Parse(path.b);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->spline->KnotCount(), 2);
        EXPECT_EQ(root->spline->knots[1].position.z, 6.0f);
        // A version 6 path gets a tension of 1. Reading the field there anyway would take the
        // first point's x for it.
        EXPECT_EQ(root->spline->tension, version >= 7 ? 0.25f : 1.0f);
    }
}

TEST_F(SceneFileTest, EmitterRecords)
{
    // Version 18 without keys or material: 150 bytes.
    Bytes e18;
    e18.Emitter(18, 0, 0);
    EXPECT_EQ(e18.b.size(), 150u);
    const struct
    {
        int version, count, columns, rows;
    } cases[] = {{13, 10, 4, 3}, {13, 10, 0, 0}, {13, 10, -2, 0}, {9, 1, 1, 1},
                 {14, 10, 4, 7}, {18, 10, 4, 7}, {4, 5, 5, 0}};
    // Before version 14 the row count is worked out: 10 frames in 4 columns need 3 rows, rounded
    // up. Zero or negative columns give 0 rows instead of a division. From version 14 the stored 7
    // is kept although 3 would do, and version 4 has no sheet fields, so its 5 and 5 never reach
    // the file.
    for (const auto& c : cases) {
        Bytes file;
        file.Header(c.version, 1)
            .Node(c.version, "E", NodeEmitter, -1)
            .Emitter(c.version, c.count, c.columns);
        SceneNode* root = Parse(file.b);
        ASSERT_NE(root, nullptr) << c.version;
        ASSERT_NE(root->GetEmitter(), nullptr);
        const EmitterSettings& s = root->GetEmitter()->settings;
        EXPECT_EQ(s.rows, c.rows) << c.version << " " << c.columns;
        EXPECT_EQ(s.flatSprites, 1);
        EXPECT_EQ(root->GetEmitter()->fileValues[0], 1);
        // Loaded ready to play: a pool of at least one slot and a sprite store.
        EXPECT_GE(root->GetEmitter()->SlotCount(), 1);
        EXPECT_NE(root->GetEmitter()->sprites, nullptr);
    }
    // Eight colour keys read; nine refuse the file.
    for (int keys : {8, 9}) {
        Bytes file;
        // Written by hand because Emitter stores no keys. The two U16 values are play direction
        // and sorting, and the last U32 is the key count.
        file.Header(18, 1).Node(18, "E", NodeEmitter, -1).U16(1).U16(0).Zeros(32).U32(uint32_t(keys));
        for (int k = 0; k < keys; ++k)
            file.U32(0xff000000u + uint32_t(k));
        // The same tail that Emitter writes for version 18: 56 + 20 + 16 + 16 zero bytes, an empty
        // material and a byte. Nine keys are thus refused for their number and not for missing
        // data.
        file.Zeros(4 + 4 + 16 + 24 + 4 + 4).Zeros(20).Zeros(16).Zeros(16).Str("").U8(0);
        SceneNode* root = Parse(file.b);
        EXPECT_EQ(root != nullptr, keys == 8);
        if (root) {
            EXPECT_EQ(root->GetEmitter()->settings.gradientKeys[7], 0xff000007u);
        }
    }
}

TEST_F(SceneFileTest, EmitterPlaysAndSortsAsItsFileSays)
{
    // Versions before 8 have neither value: forward and unsorted.
    const struct
    {
        int version;
        uint16_t playForward, sort;
        int forward, sorted;
    } cases[] = {{7, 0, 1, 1, 0}, {8, 0, 1, 0, 1}, {18, 0, 1, 0, 1}, {18, 1, 0, 1, 0}, {18, 0xFFFF, 3, 1, 1}};
    // The version 7 row passes 0 and 1, which Emitter does not write, so the results are the
    // defaults. The 0xFFFF and 3 of the last row come out as 1: a nonzero value is reduced to a
    // plain flag.
    for (const auto& c : cases) {
        Bytes file;
        file.Header(c.version, 1)
            .Node(c.version, "E", NodeEmitter, -1)
            .Emitter(c.version, 1, 1, c.playForward, c.sort);
        SceneNode* root = Parse(file.b);
        ASSERT_NE(root, nullptr) << c.version;
        const ParticleEmitter* e = root->GetEmitter();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->playForward, c.forward) << c.version << " " << c.playForward;
        EXPECT_EQ(e->sortSprites, c.sorted) << c.version << " " << c.sort;
        // The store made at load has the file's sorting.
        ASSERT_NE(e->sprites, nullptr);
        EXPECT_EQ(e->sprites->GetSort(), c.sorted) << c.version << " " << c.sort;
    }
}

TEST_F(SceneFileTest, ExtrasFramesAndRemap)
{
    // Builds one record whose three optional tails are filled in. Frame f is moved f along x, so a
    // matrix can be recognised by its translation.
    auto file = [](int extras, int frames, std::vector<int> remap) {
        Bytes b;
        b.Header(18, 1).Str("R").Str("").Str("").U16(0).Matrix().U16(-1).U32(NodeFlagEnabled);
        b.U8(extras);
        if (extras > 0) {
            // The leading value is a byte in the file and is present only when there are extras.
            b.U8(9);
            for (int i = 0; i < extras; ++i)
                b.F32(float(i + 1));
        }
        b.U16(3).U16(frames);
        for (int f = 0; f < frames; ++f)
            b.Matrix(float(f), 0, 0);
        b.U16(int(remap.size()));
        for (int r : remap)
            b.U16(r);
        return b.b;
    };
    SceneNode* root = Parse(file(2, 3, {2, 0, 1}));
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->extra);
    int32_t value;
    float second;
    std::memcpy(&value, root->extra->data(), 4);
    // In memory the byte has become a 32-bit integer at offset 0 and the floats start at offset 4,
    // so offset 8 is the second float.
    std::memcpy(&second, root->extra->data() + 8, 4);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(second, 2.0f);
    EXPECT_EQ(root->boneAttachment, 3);
    ASSERT_TRUE(root->frameMatrices);
    EXPECT_EQ((*root->frameMatrices)[2].row[3].x, 2.0f);
    EXPECT_EQ(*root->frameRemap, (std::vector<uint16_t>{2, 0, 1}));

    // Eight extra floats are the limit. The remap must also point at existing frames: entry 3 with
    // three frames is one too far, and with no frames even entry 0 has nothing to name.
    EXPECT_NE(Parse(file(8, 0, {})), nullptr);
    EXPECT_EQ(Parse(file(9, 0, {})), nullptr);
    EXPECT_EQ(Parse(file(0, 3, {3})), nullptr);
    EXPECT_EQ(Parse(file(0, 0, {0})), nullptr);
}

TEST_F(SceneFileTest, RefusedHeadersAndCounts)
{
    EXPECT_EQ(Parse({}), nullptr);
    EXPECT_EQ(Parse(Bytes().Header(18, 0).b), nullptr);
    EXPECT_EQ(Parse(Bytes().Header(18, 2001).b), nullptr);
    // A whole version 18 record follows the header, so it is the version number that refuses this
    // file.
    EXPECT_EQ(Parse(Bytes().Header(19, 1).Node(18, "R", 0, -1).b), nullptr);
    // A path asking for more points than the file holds.
    for (uint32_t count : {3u, 0x7fffffffu, 0xffffffffu}) {
        Bytes path;
        // The 24 bytes hold two points of 12 bytes. Three points are a plain shortage. The two
        // large counts, multiplied by 12, no longer fit in 32 bits, and the last is -1 if read as
        // signed, so a size check done in a narrow type could let them through.
        path.Header(18, 1).Node(18, "P", NodePath, -1).U32(0).U32(count).F32(1).Zeros(24);
        EXPECT_EQ(Parse(path.b), nullptr) << count;
    }
}

TEST_F(SceneFileTest, EveryTruncationIsRefused)
{
    Bytes file;
    file.Header(18, 5).Node(18, "R", 0, -1).Node(18, "E", NodeEmitter, 0).Emitter(18, 4, 2);
    file.Node(18, "P", NodePath, 1).U32(1).U32(2).F32(0.5f).Zeros(24);
    file.Node(18, "B", NodeBox, 0).Zeros(24).Node(18, "M", NodeMesh, 0, "Nowhere/Rock");
    // The uncut file must load first, otherwise the refusals below would prove nothing.
    ASSERT_NE(Parse(file.b), nullptr);
    for (size_t size = 0; size < file.b.size(); ++size) {
        // A separate vector of exactly this many bytes, so a read past the cut does not quietly
        // find the rest of the file.
        const std::vector<uint8_t> cut(file.b.begin(), file.b.begin() + std::ptrdiff_t(size));
        EXPECT_EQ(Parse(cut), nullptr) << size;
    }
}

TEST_F(SceneFileTest, MeshAndMaterialLookups)
{
    materials.known = {"Units/Test/Stone"};
    const int meshesBefore = CountMeshes();
    Bytes file;
    file.Header(18, 3)
        .Node(18, "R", NodeMesh, -1, "Props/Crate", "Tex/Stone")
        .Node(18, "Empty", NodeMesh, 0)
        .Node(18, "Anim", NodeAnimatedMesh, 0, "Props/Crate");
    SceneNode* root = Parse(file.b);
    ASSERT_NE(root, nullptr);
    // The name from the file is tried first, then its last part in the model's own folder. Only
    // the second is known here.
    EXPECT_EQ(materials.loads, (std::vector<std::string>{"Tex/Stone", "Units/Test/Stone"}));
    EXPECT_GT(root->GetMaterialIndex(), 1);
    // The missing mesh is a unit box named after it, and stays enabled.
    Mesh* mesh = GetNodeMesh(root);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name, "Props/Crate");
    EXPECT_EQ(mesh->box.max.x, 0.5f);
    EXPECT_TRUE(root->IsEnabled());
    EXPECT_FALSE(root->GetChild(0)->IsEnabled()); // no mesh name
    EXPECT_EQ(root->GetChild(1)->GetMeshIndex(), root->GetMeshIndex());
    // Two nodes name "Props/Crate" but one placeholder was added, and the node without a mesh name
    // added none.
    EXPECT_EQ(CountMeshes(), meshesBefore + 1);
    // A second model finds the placeholder by name.
    Bytes other;
    other.Header(18, 1).Node(18, "Other", NodeMesh, -1, "Props/Crate");
    const int index = root->GetMeshIndex();
    // Calls the parser directly because Parse would delete the first model, whose mesh index is
    // being compared. This tree is therefore deleted by hand below.
    SceneNode* second = ParseModelFile(other.b.data(), other.b.size(), "Other");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetMeshIndex(), index);
    EXPECT_EQ(CountMeshes(), meshesBefore + 1);
    delete second;
}

TEST_F(SceneFileTest, AnimationTextOfTheFirstNode)
{
    folder_.Write(
        "Units/Trooper/ZyforTrooper.TXT",
        "[ANIMATION_V1]\n[ACTION]\nidle\nloop\n0-3,0.1\n[ACTION]\nDefault\nloop\n4-7,0.1\n[ENDANIMATION]\n");
    folder_.Write("Units/Other/ZyforModel.TXT",
                  "[ANIMATION_V1]\n[ACTION]\nwalk\nloop\n0-3,0.1\n[ENDANIMATION]\n");
    // The first node's own folder and name, unique suffix cut.
    Bytes named;
    named.Header(18, 1).Node(18, "Units/Trooper/Trooper_$$2", 0, -1);
    // The path given here has an animation text of its own, so finding "idle" shows that the first
    // node's name is tried before the model's path. "Trooper_$$2" is looked up as "Trooper".
    SceneNode* root = Parse(named.b, "Units/Other/Model");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->controller, nullptr);
    // "Default" is the second action in the text, so it was started by its name and not by its
    // position.
    EXPECT_EQ(root->controller->GetActionName().ToBytes(), "Default");
    ASSERT_TRUE(root->actions);
    EXPECT_NE(FindAction(*root->actions, "idle"), nullptr);
    // Else the model's folder and file name; no "default" leaves the controller idle.
    Bytes plain;
    plain.Header(18, 1).Node(18, "Unrelated", 0, -1);
    root = Parse(plain.b, "Units/Other/Model");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->controller, nullptr);
    // The text was found and the controller made, but with no default action there is nothing
    // current to play.
    EXPECT_EQ(root->controller->Current(), nullptr);
    EXPECT_NE(FindAction(*root->actions, "walk"), nullptr);
    // Neither: no controller on a transform.
    root = Parse(plain.b, "Units/None/Model");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->controller, nullptr);
}

TEST_F(SceneFileTest, LoadModelReadsTheDataFile)
{
    folder_.Write("Maps/Small/Map.CNT", kMinimal);
    // The file on disk ends in .CNT, so the extension passed in is replaced before the lookup, and
    // the node's name carries neither.
    SceneNode* root = LoadModel("Maps/Small/Map.MDL");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name.ToBytes(), "Maps/Small/Map");
    delete root;
    EXPECT_EQ(LoadModel("Maps/Small/Missing"), nullptr);
}

TEST(SceneFileHelpers, ByteStringStopsAtZero)
{
    const uint8_t bytes[] = {5, 'a', 'b', 0, 'c', 'd', 2, 'x'};
    ByteReader r(bytes, sizeof bytes);
    EngineString s;
    // The length says 5 but the text ends at the zero, giving "ab". The reader still moves past
    // the whole field, 1 + 5 = 6 bytes, so the next field is found. That one claims 2 bytes with 1
    // left, which returns 0 and marks the reader as failed.
    EXPECT_EQ(ReadByteString(r, s), 2);
    EXPECT_EQ(s.ToBytes(), "ab");
    EXPECT_EQ(r.Position(), 6u);
    EXPECT_EQ(ReadByteString(r, s), 0);
    EXPECT_FALSE(r.Ok());
}

} // namespace
