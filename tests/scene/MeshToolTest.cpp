// The asset tool's meshes: the demo inputs build, give the same bytes twice, read back and
// write again unchanged, and older layouts read as the same mesh.
#include "MeshTestSupport.h"

#include "core/ByteBuffer.h"
#include "core/DataTestSupport.h"
#include "scene/Skeleton.h"
#include "tools/zyfor-assets/MeshCommands.h"
#include "tools/zyfor-assets/MeshTrees.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened gives an empty string here, not a failure.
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

    // Parses the input, writes the mesh in the given layout and destroys it, so only the bytes
    // outlive the call. An empty result means that the build failed, which also fails the test, or
    // that the writer had no bytes to give for this layout.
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
    // A second build in the same process must match byte for byte, which would catch output that
    // depends on addresses, leftover state or unset memory.
    EXPECT_EQ(Build("Trooper.txt"), first);
    Mesh* mesh = CreateMesh("$$$$", 0, 0);
    ASSERT_TRUE(ReadMdl(*mesh, first.data(), first.size(), "Units/Trooper/Unit"));
    EXPECT_EQ(mesh->vertexFormat, 5);
    EXPECT_EQ(mesh->BatchCount(), 2);
    EXPECT_EQ(mesh->Batch(0)->vertexFormat, 5);
    ASSERT_NE(mesh->skeleton, nullptr);
    EXPECT_EQ(mesh->skeleton->root, 1);
    EXPECT_EQ(mesh->skeleton->bones[2].remap, (std::vector<uint16_t>{0, 1, 0, 2}));
    // Writing the mesh that was just read must give the first bytes again, so whatever the writer
    // stores has to survive the reader. WriteMdl's default layout therefore has to be the one
    // Build uses by default, version 15 without a header.
    std::unique_ptr<ByteBuffer> again = WriteMdl(*mesh);
    EXPECT_EQ(std::vector<unsigned char>(again->Data(), again->Data() + again->Size()), first);
    std::string dump;
    EXPECT_TRUE(DumpMeshFile(first, dump));
    EXPECT_NE(dump.find("Units/Trooper/Body"), std::string::npos);
}

#ifdef ZYFOR_ASSETS_TOOL
// The tool's program, in a process of its own, writes the bytes built here.
TEST_F(MeshToolTest, TheToolsProgramWritesTheSameBytes)
{
    datatest::ScratchFolder folder;
    const std::string meshes = std::string(ZYFOR_SOURCE_DIR) + "/data/meshes/";
    // The name is tried as a generator first and as a demo file second. Failure is returned as an
    // empty vector because ASSERT macros need a function that returns void; the caller asserts
    // instead.
    auto inProcess = [this](const char* input, int version, bool header, int leaf, bool octree) {
        Mesh* mesh = BuildGeneratedMesh(input, "Demo/Mesh");
        if (!mesh)
            mesh = BuildMeshFromText(DemoInput(input), "Demo/Mesh", nullptr);
        if (!mesh)
            return std::vector<unsigned char>();
        EXPECT_TRUE(leaf == 0 || BuildAabbTree(*mesh, leaf));
        EXPECT_TRUE(!octree || BuildMeshOctree(*mesh));
        std::vector<unsigned char> bytes = MeshFileBytes(*mesh, version, header);
        DestroyMesh(mesh);
        return bytes;
    };
    struct Case
    {
        const char* input; // a generator or a file of data/meshes/
        int version;
        bool header;
        int leaf;
        bool octree;
    } cases[] = {
        {"Trooper.txt", 15, false, 8, false},
        {"Rifle.txt", 15, true, 0, false},
        {"grid", 15, false, 8, true},
        {"sphere", 10, false, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::vector<unsigned char> expected = inProcess(c.input, c.version, c.header, c.leaf, c.octree);
        ASSERT_FALSE(expected.empty());
        // A dot marks a file: "Trooper.txt" gets the folder in front, while "grid" is passed on as
        // it is.
        const bool generated = std::string(c.input).find('.') == std::string::npos;
        std::vector<std::string> arguments = {"mesh",
                                              generated ? c.input : meshes + c.input,
                                              folder.Root() + "out.MDL",
                                              "--name",
                                              "Demo/Mesh",
                                              "--version",
                                              std::to_string(c.version)};
        if (c.header)
            arguments.push_back("--header");
        if (c.leaf > 0)
            arguments.insert(arguments.end(), {"--tree", std::to_string(c.leaf)});
        if (c.octree)
            arguments.push_back("--octree");
        // The cases share one out.MDL, so a failed run has to stop the test here; the next line
        // could otherwise read the file of the case before.
        ASSERT_TRUE(datatest::RunProgram(ZYFOR_ASSETS_TOOL, arguments));
        const std::vector<uint8_t> written = datatest::ReadFile(folder.Path("out.MDL"));
        // The form of std::equal with both ends also compares the lengths, so a file cut short
        // fails.
        EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin(), expected.end()))
            << written.size() << " bytes written, " << expected.size() << " built";
    }
}
#endif

TEST_F(MeshToolTest, OlderLayoutsReadAsTheSameMesh)
{
    // The versions lie on both sides of the two limits checked below: 8 has neither tree nor
    // octree, 10 and 13 have the tree alone, and 14 has both.
    for (int version : {8, 10, 13, 14}) {
        SCOPED_TRACE(version);
        std::string error;
        Mesh* ground = BuildGeneratedMesh("grid", "Maps/Demo/Ground");
        // Both structures are built on the source mesh, so one that is absent after reading was
        // left out by the layout.
        ASSERT_TRUE(BuildAabbTree(*ground, 8));
        ASSERT_TRUE(BuildMeshOctree(*ground));
        // ReadMdl is not told whether a header is present and has to work it out from the bytes.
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
    // The control for the line above: version 10 does accept a mesh built from text, so the empty
    // result there is not a refusal of such meshes in general.
    EXPECT_FALSE(Build("Rifle.txt", 10).empty());
}

TEST_F(MeshToolTest, OctreeCellsHoldEveryBatchOnceAndTrianglesFollowTheBatches)
{
    Mesh* map = BuildGeneratedMesh("grid", "Maps/Demo/Big");
    // 8 x 8 tiles of their own materials, so 64 batches spread over the plane.
    for (int f = 0; f < map->geometry->FaceCount(); ++f) {
        // Two faces form one quad and 16 quads form a row; each material covers 2 x 2 quads. Face
        // 70 is quad 35, in row 2 and column 3, so it gets material 1 x 8 + 1 = 9.
        const int cell = f / 2, row = cell / 16, column = cell % 16;
        map->geometry->faces[size_t(f)].material = (row / 2) * 8 + column / 2;
    }
    // The batches follow the face materials, so they are rebuilt after the change.
    BuildMesh(*map);
    ASSERT_EQ(map->BatchCount(), 64);
    std::vector<std::array<Vec3, 3>> before(size_t(map->TriangleCount()));
    for (int t = 0; t < map->TriangleCount(); ++t)
        map->GetTriangle(t, before[size_t(t)].data());
    ASSERT_TRUE(BuildMeshOctree(*map, 4));
    std::vector<int> seen(64, 0);
    for (const OctreeNode& node : map->octree->nodes) {
        if (node.cell == kOctreeNone)
            continue;
        const OctreeCell& cell = map->octree->cells[node.cell];
        // This has to be an ASSERT, because the loop below indexes `seen` and the batches with
        // these numbers.
        ASSERT_LE(cell.firstBatch + cell.batchCount, 64);
        for (int b = cell.firstBatch; b < cell.firstBatch + cell.batchCount; ++b) {
            ++seen[size_t(b)];
            // A node is a cube, so the largest offset along one axis decides whether the batch's
            // centre is inside. Only the centre is tested; the batch itself may reach over the
            // edge.
            const Vec3 offset = map->Batch(b)->centre - node.centre;
            EXPECT_LE(std::max({std::fabs(offset.x), std::fabs(offset.y), std::fabs(offset.z)}),
                      node.halfSize + 1e-4f);
        }
    }
    // A batch missing from the cells would show as 0 and one held by two cells as 2.
    EXPECT_EQ(seen, std::vector<int>(64, 1));
    // With a single cell the checks above would say little, so the tree must really have split.
    EXPECT_GT(map->octree->cells.size(), 1u);
    for (int t = 0; t < map->TriangleCount(); ++t) {
        Vec3 corners[3];
        map->GetTriangle(t, corners);
        // The distance must be exactly 0: triangle t keeps its corners bit for bit, so an index
        // taken before the octree was built still names the same triangle.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ((corners[c] - before[size_t(t)][size_t(c)]).Length(), 0.0f);
    }
    const std::vector<unsigned char> bytes = MeshFileBytes(*map, 15, false);
    Mesh* read = CreateMesh("$$$$", 0, 0);
    ASSERT_TRUE(ReadMdl(*read, bytes.data(), bytes.size(), "Maps/Demo/Big"));
    EXPECT_EQ(read->octree->nodes.size(), map->octree->nodes.size());
}

TEST_F(MeshToolTest, BadGeometryLinesAreReported)
{
    std::string error;
    // Only one vertex exists, so the face on the second line refers to missing ones. The message
    // counts lines from 1.
    EXPECT_EQ(BuildMeshFromText("v 0 0 0\nf 0 1 2\n", "Bad", &error), nullptr);
    EXPECT_NE(error.find("line 2"), std::string::npos);
    EXPECT_EQ(BuildMeshFromText("bone 5\n", "Bad", &error), nullptr);
    // Both failed builds must leave nothing behind in the mesh table.
    EXPECT_EQ(CountMeshes(), 0);
}

} // namespace
