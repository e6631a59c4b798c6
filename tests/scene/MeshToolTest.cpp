// The asset tool's meshes: the demo inputs build, give the same bytes twice, read back and
// write again unchanged, and older layouts read as the same mesh.
#include "MeshTestSupport.h"

#include "core/ByteBuffer.h"
#include "scene/Skeleton.h"
#include "tools/zyfor-assets/MeshCommands.h"
#include "tools/zyfor-assets/MeshTrees.h"

#include <fstream>
#include <sstream>

namespace {

std::string DemoInput(const char* name)
{
    std::ifstream in(std::string(ZYFOR_SOURCE_DIR) + "/data/meshes/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class MeshToolTest : public ::testing::Test
{
protected:
    void SetUp() override { InitMeshTable(64); }
    void TearDown() override
    {
        ShutdownMeshTable();
        SetMeshMaterialHooks({});
    }

    std::vector<unsigned char> Build(const char* input, int version = 15, bool header = false)
    {
        std::string error;
        Mesh* mesh = BuildMeshFromText(DemoInput(input), "Units/Trooper/Unit", &error);
        EXPECT_NE(mesh, nullptr) << error;
        if (!mesh)
            return {};
        std::vector<unsigned char> bytes = MeshFileBytes(*mesh, version, header);
        DestroyMesh(mesh);
        return bytes;
    }
};

TEST_F(MeshToolTest, DemoSkinnedMeshIsStableAndReadsBackUnchanged)
{
    const std::vector<unsigned char> first = Build("Trooper.txt");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(Build("Trooper.txt"), first);
    Mesh* mesh = CreateMesh("$$$$", 0, 0);
    ASSERT_TRUE(ReadMdl(*mesh, first.data(), first.size(), "Units/Trooper/Unit"));
    EXPECT_EQ(mesh->vertexFormat, 5);
    EXPECT_EQ(mesh->BatchCount(), 2);
    EXPECT_EQ(mesh->Batch(0)->vertexFormat, 5);
    ASSERT_NE(mesh->skeleton, nullptr);
    EXPECT_EQ(mesh->skeleton->root, 1);
    EXPECT_EQ(mesh->skeleton->bones[2].remap, (std::vector<uint16_t>{0, 1, 0, 2}));
    std::unique_ptr<ByteBuffer> again = WriteMdl(*mesh);
    EXPECT_EQ(std::vector<unsigned char>(again->Data(), again->Data() + again->Size()), first);
    std::string dump;
    EXPECT_TRUE(DumpMeshFile(first, dump));
    EXPECT_NE(dump.find("Units/Trooper/Body"), std::string::npos);
}

TEST_F(MeshToolTest, OlderLayoutsReadAsTheSameMesh)
{
    for (int version : {8, 10, 13, 14}) {
        SCOPED_TRACE(version);
        std::string error;
        Mesh* ground = BuildGeneratedMesh("grid", "Maps/Demo/Ground");
        ASSERT_TRUE(BuildAabbTree(*ground, 8));
        ASSERT_TRUE(BuildMeshOctree(*ground));
        for (bool header : {false, true}) {
            const std::vector<unsigned char> bytes = MeshFileBytes(*ground, version, header);
            Mesh* mesh = CreateMesh("$$$$", 0, 0);
            ASSERT_TRUE(ReadMdl(*mesh, bytes.data(), bytes.size(), "Maps/Demo/Ground"));
            EXPECT_EQ(mesh->TriangleCount(), ground->TriangleCount());
            EXPECT_EQ(mesh->tree != nullptr, version >= 9);
            EXPECT_EQ(mesh->octree != nullptr, version >= 14);
            EXPECT_EQ(mesh->Batch(0)->vertices, ground->Batch(0)->vertices);
            DestroyMesh(mesh);
        }
        DestroyMesh(ground);
    }
    // Old layouts cannot hold skinned vertices.
    EXPECT_TRUE(Build("Trooper.txt", 10).empty());
    EXPECT_FALSE(Build("Rifle.txt", 10).empty());
}

TEST_F(MeshToolTest, BadGeometryLinesAreReported)
{
    std::string error;
    EXPECT_EQ(BuildMeshFromText("v 0 0 0\nf 0 1 2\n", "Bad", &error), nullptr);
    EXPECT_NE(error.find("line 2"), std::string::npos);
    EXPECT_EQ(BuildMeshFromText("bone 5\n", "Bad", &error), nullptr);
    EXPECT_EQ(CountMeshes(), 0);
}

} // namespace
