// The asset tool's scene writer read back by the engine's reader: every kind block in each
// version the tool offers, the wrapper, refusals of what a version cannot hold, and the dump.
#include "MeshTestSupport.h"

#include "scene/ParticleEmitter.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "scene/Spline.h"
#include "tools/zyfor-assets/SceneCommands.h"

#include "core/DataTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Turns text descriptions into model files and checks them by loading them with ParseModelFile, by
// comparing them with the bytes the tool's own program writes, and by dumping them as text. Two
// descriptions feed most of this: this one, which builds at each version tried from 0 to 18, and a
// second one that older versions refuse. Two more spaces of indentation put a line below the node
// above it. The fixture owns the last tree read, so a new Read deletes the tree the previous one
// returned.
const char* const kEveryKind = R"(# one of each kind
node transform Root
  node mesh Crate
    mesh Props/Crate
    at 1 2 3
  node marker Spot
  node emitter Sparks
    emit rate 12.5
    emit columns 4
    emit framecount 10
    emit rows 3
    key FF102030
    key 80FFFFFF
    emit material Fx/Spark
  node box Volume
    bounds -1 -2 -3 1 2 3
  node path Route
    spline 0 1
    knot 0 0 0
    knot 1 0 0
    knot 1 0 1
  node lod Far
    node decal Mark
)";

// The remap has three entries for two stored frames, so it can name a frame twice: 1 0 1 loads as
// two matrices and the list {1, 0, 1}.
const char* const kNewer = R"(node transform Root
  node animatedmesh Body
    mesh Units/Body
    bone 2
    extra 7 0.5 1.5
    frame 1 0 0 0 1 0 0 0 1 0 1 0
    frame 1 0 0 0 1 0 0 0 1 0 2 0
    remap 1 0 1
)";

class SceneToolTest : public MeshTableTest
{
protected:
    // Node pointers from an earlier call are dead after this one. When ParseModelFile returns
    // null, root_ holds null too, and deleting that later does nothing.
    SceneNode* Read(const std::vector<unsigned char>& bytes)
    {
        delete root_;
        root_ = ParseModelFile(bytes.data(), bytes.size(), "Tool/Model");
        return root_;
    }
    void TearDown() override
    {
        // Deleted before the base tears down the mesh table that the tree's mesh nodes refer to.
        delete root_;
        MeshTableTest::TearDown();
    }
    SceneNode* root_ = nullptr;
};

TEST_F(SceneToolTest, EveryKindInEachVersion)
{
    for (int version : {0, 3, 13, 17, 18}) {
        for (bool wrapper : {false, true}) {
            std::vector<unsigned char> bytes, again;
            std::string error;
            ASSERT_TRUE(BuildSceneFile(kEveryKind, version, wrapper, bytes, &error)) << error;
            ASSERT_TRUE(BuildSceneFile(kEveryKind, version, wrapper, again, &error));
            EXPECT_EQ(bytes, again); // the same bytes on every run
            SceneNode* root = Read(bytes);
            ASSERT_NE(root, nullptr) << version << wrapper;
            // Crate, Spot, Sparks, Volume, Route and Far; Mark is indented one step further and so
            // belongs to Far.
            ASSERT_EQ(root->GetChildCount(), 6);
            EXPECT_EQ(root->GetChild(0)->local.row[3].y, 2.0f);
            const ParticleEmitter* e = root->GetChild(2)->GetEmitter();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->settings.rate, 12.5f);
            EXPECT_EQ(e->settings.gradientKeyCount, 2);
            EXPECT_EQ(e->settings.gradientKeys[0], 0xFF102030u);
            // A field the version lacks is dropped here without an error: the 3 reads back as 0 at
            // versions 0 and 3, and as 3 from 13 on. The remap in kNewer is refused instead.
            EXPECT_EQ(e->settings.rows, version >= 9 ? 3 : 0);
            EXPECT_EQ(e->fileValues[0], 1);
            EXPECT_EQ(root->GetChild(3)->GetBox()->min.z, -3.0f);
            const Spline& path = *root->GetChild(4)->spline;
            EXPECT_EQ(path.KnotCount(), 3);
            EXPECT_EQ(path.kind, SplinePolyline);
            EXPECT_FALSE(root->GetChild(5)->IsEnabled()); // kinds without data load switched off
            EXPECT_EQ(root->GetChild(5)->GetChildCount(), 1);
        }
    }
}

#ifdef ZYFOR_SCENES_TOOL
// The tool's program, in a process of its own, writes the bytes built here.
TEST_F(SceneToolTest, TheToolsProgramWritesTheSameBytes)
{
    datatest::ScratchFolder folder;
    struct Case
    {
        const char* description;
        int version;
        bool wrapper;
    } cases[] = {{kEveryKind, 0, false}, {kEveryKind, 17, true}, {kEveryKind, 18, false}, {kNewer, 18, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::vector<unsigned char> expected;
        std::string error;
        ASSERT_TRUE(BuildSceneFile(c.description, c.version, c.wrapper, expected, &error)) << error;
        // The cases share one input name and one output name, so each run replaces the files of
        // the one before.
        const std::string input = folder.Write("scene.txt", c.description);
        std::vector<std::string> arguments = {"scene", input, folder.Root() + "out.CNT", "--version",
                                              std::to_string(c.version)};
        if (c.wrapper)
            arguments.push_back("--wrapper");
        ASSERT_TRUE(datatest::RunProgram(ZYFOR_SCENES_TOOL, arguments));
        const std::vector<uint8_t> written = datatest::ReadFile(folder.Path("out.CNT"));
        // The form of std::equal with both ends given returns false when the lengths differ, so a
        // file that is cut short or has extra bytes fails as well.
        EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin(), expected.end()))
            << written.size() << " bytes written, " << expected.size() << " built";
    }
}
#endif

TEST_F(SceneToolTest, NewerFieldsNeedTheirVersions)
{
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(BuildSceneFile(kNewer, 18, false, bytes, &error)) << error;
    SceneNode* root = Read(bytes);
    ASSERT_NE(root, nullptr);
    const SceneNode* body = root->GetChild(0);
    EXPECT_EQ(body->boneAttachment, 2);
    // Asserted rather than expected, because the next line dereferences the pointer.
    ASSERT_TRUE(body->frameMatrices);
    EXPECT_EQ(body->frameMatrices->size(), 2u);
    EXPECT_EQ(*body->frameRemap, (std::vector<uint16_t>{1, 0, 1}));
    EXPECT_FALSE(BuildSceneFile(kNewer, 12, false, bytes, &error)); // remap from 13
    EXPECT_FALSE(BuildSceneFile(kNewer, 3, false, bytes, &error));
    // The refusals from here on are a child indented by four spaces where two are due, a property
    // with no node above it, an unknown emit field and a version past 18.
    EXPECT_FALSE(BuildSceneFile("node transform A\n    node transform B\n", 18, false, bytes, &error));
    EXPECT_FALSE(BuildSceneFile("mesh X\n", 18, false, bytes, &error));
    EXPECT_FALSE(BuildSceneFile("node transform A\n  emit nonsense 1\n", 18, false, bytes, &error));
    EXPECT_FALSE(BuildSceneFile(kNewer, 19, false, bytes, &error));
}

TEST_F(SceneToolTest, DumpListsTheTree)
{
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(BuildSceneFile(kEveryKind, 17, true, bytes, nullptr));
    std::string text;
    ASSERT_TRUE(DumpSceneFile(bytes, text));
    EXPECT_NE(text.find("wrapper\nversion 17\n"), std::string::npos) << text;
    // The dump indents by two spaces for each level: Crate, directly below the root, gets two, and
    // Mark, below Far, gets four.
    EXPECT_NE(text.find("  mesh \"Crate\""), std::string::npos) << text;
    EXPECT_NE(text.find("spline 0 knots 3"), std::string::npos) << text;
    EXPECT_NE(text.find("    decal \"Mark\""), std::string::npos) << text;
    ASSERT_TRUE(BuildSceneFile(kEveryKind, 18, false, bytes, nullptr));
    // With the last byte cut off, the dump must report failure rather than accept the part it
    // could read.
    EXPECT_FALSE(DumpSceneFile(std::vector<unsigned char>(bytes.begin(), bytes.end() - 1), text));
}

} // namespace
