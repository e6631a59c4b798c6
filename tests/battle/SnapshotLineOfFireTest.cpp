// Line of fire over a collision snapshot of a small scene: flat ground and a box wall, checked
// against the test's own copy of the wall's and ground's triangles; and the snapshot's index
// against gathering every entry, on a tiled ground with turned and scaled scenery and on the demo
// maps' models.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "battle/HexGrid.h"
#include "battle/SnapshotLineOfFire.h"
#include "scene/Mesh.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "scene/ScenePick.h"
#include "scene/SceneSteps.h"

#ifdef ZYFOR_PROGRAM_DIR
#include "scene/DemoSceneTestBase.h"
#endif

namespace {

// The wall: x in [-0.1, 0.1], y in [0, 1], z in [-2, 2]; the ground: y = 0 over [-10, 10]^2.
const Vec3 kWallMin(-0.1f, 0.0f, -2.0f), kWallMax(0.1f, 1.0f, 2.0f);

// Scene fixture shared by the two wall tests. SetUp builds a fresh tree of one ground and one wall
// node and takes the snapshot once, so a test that changed the tree afterwards would have to
// update the world matrices and take it again.
class SnapshotLineOfFireTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The mesh table has to stand before the two meshes are made, as the nodes carry only mesh
        // numbers into it.
        InitMeshTable(16);
        SetSceneMeshHooks(MeshTableSceneHooks());
        root = NodeInit(NodeTransform, "Map");
        Add(CreateGridMesh("Ground", 20, 20, 1, 4), "Ground");
        Add(CreateBoxMesh(kWallMin, kWallMax, "Wall", 0), "Wall");
        // Snapshot entries carry world matrices, so these are worked out before Take.
        UpdateWorldMatrices(root, IdentityMatrix());
        snapshot.Take(root);
    }
    void TearDown() override
    {
        // SetUp undone in reverse: the nodes go while the hooks and the mesh table that their
        // payloads refer to are still there.
        delete root;
        SetSceneMeshHooks(SceneMeshHooks());
        ShutdownMeshTable();
    }
    void Add(int mesh, const char* name)
    {
        // A fatal check leaves only this function. SetUp would carry on without the node, with the
        // failure already recorded.
        ASSERT_NE(mesh, 0);
        SceneNode* node = NodeInit(NodeMesh, name);
        node->SetPayload(mesh);
        AttachChild(root, node);
    }

    // The same scene as plain triangles: the wall's twelve and the ground's two.
    static std::vector<Vec3> OwnTriangles()
    {
        const Vec3& a = kWallMin;
        const Vec3& b = kWallMax;
        // Bit 0 of the corner number picks x, bit 1 y and bit 2 z, a set bit meaning the maximum.
        // Corner 5 is binary 101, so (0.1, 0, 2).
        auto corner = [&](int i) { return Vec3(i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z); };
        // Each face lists its corners in order round the edge, so neighbours differ in one bit and
        // the corners 0, 1, 2 and 0, 2, 3 of the list split it into two triangles that cover it
        // without overlap.
        const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                 {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        std::vector<Vec3> t;
        for (const auto& f : faces)
            for (int k : {f[0], f[1], f[2], f[0], f[2], f[3]})
                t.push_back(corner(k));
        // Two triangles split along one diagonal cover the same flat square as the grid mesh,
        // however finely that one is cut.
        for (const Vec3& v : {Vec3(-10, 0, -10), Vec3(10, 0, -10), Vec3(10, 0, 10), Vec3(-10, 0, -10),
                              Vec3(10, 0, 10), Vec3(-10, 0, 10)})
            t.push_back(v);
        return t;
    }

    SceneNode* root = nullptr;
    CollisionSnapshot snapshot;
};

TEST_F(SnapshotLineOfFireTest, CasesAroundTheWall)
{
    const SnapshotLineOfFire fire(&snapshot);
    struct Row
    {
        Vec3 a, b;
        bool clear;
        const char* what;
    };
    // The shortfalls quoted below fit 0.05 plus a hundredth of the length at each end: 0.11 for 6,
    // 0.0805 for 3.05. A firer at x 0.05 thus starts testing at 0.16, beyond the face at 0.1,
    // while one at -0.05 starts at 0.06 and still crosses it. At length 0.1 the two ends would
    // take 0.102, more than the whole shot, so nothing is left to hit.
    const Row rows[] = {
        {Vec3(-3, 1.04f, 0), Vec3(3, 1.04f, 0), false, "0.04 over the top"},
        {Vec3(-3, 1.06f, 0), Vec3(3, 1.06f, 0), true, "0.06 over the top"},
        {Vec3(-3, 0.5f, 0), Vec3(3, 0.5f, 0), false, "through the wall"},
        {Vec3(-3, 0.5f, 2.2f), Vec3(3, 0.5f, 2.2f), true, "past its end"},
        // Length 6: the box stops 0.11 short of each end, so a firer 0.05 inside the wall's
        // face does not see it; 0.15 inside it does.
        {Vec3(0.05f, 0.5f, 0), Vec3(6.05f, 0.5f, 0), true, "firer 0.05 inside the face"},
        {Vec3(-0.05f, 0.5f, 0), Vec3(5.95f, 0.5f, 0), false, "firer 0.15 inside the face"},
        {Vec3(-5.95f, 0.5f, 0), Vec3(0.05f, 0.5f, 0), false, "target 0.15 inside the near face"},
        {Vec3(-6.15f, 0.5f, 0), Vec3(-0.05f, 0.5f, 0), true, "target 0.05 inside the near face"},
        // Length 3.05 and 3.15: 0.0805 and 0.0815 short.
        {Vec3(5, 3, 5), Vec3(5, -0.05f, 5), true, "ground 0.05 above the target"},
        {Vec3(5, 3, 5), Vec3(5, -0.15f, 5), false, "ground 0.15 above the target"},
        {Vec3(0, 3, 0), Vec3(0, -0.5f, 0), false, "straight down into the wall"},
        {Vec3(5, 3, 5), Vec3(5, 0.5f, 5), true, "straight down short of the ground"},
        {Vec3(5, 3, 5), Vec3(5, -1, 5), false, "straight down through the ground"},
        {Vec3(-0.05f, 0.5f, 0), Vec3(0.05f, 0.5f, 0), true, "0.1 apart inside the wall"},
        {Vec3(1, 0.5f, 1), Vec3(1, 0.5f, 1), true, "one point"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(fire.HasLineOfFire(row.a, row.b), row.clear) << row.what;
    // Without a snapshot nothing can block: this is the shot that the wall stops in the third row.
    EXPECT_TRUE(SnapshotLineOfFire(nullptr).HasLineOfFire(Vec3(-3, 0.5f, 0), Vec3(3, 0.5f, 0)));
}

// Only the triangles are the test's own here. The reference still uses BoxLineOfFire and
// TriangleTouchesBox, so this compares how triangles are found, while the fixed rows above pin the
// box itself.
TEST_F(SnapshotLineOfFireTest, AgreesWithTheTestsOwnTriangles)
{
    const std::vector<Vec3> own = OwnTriangles();
    // The callback answers whether anything touches the box. It holds the triangle list by
    // reference, so the list must outlive the reference.
    const BoxLineOfFire reference([&own](const LineOfFireBox& box) {
        for (size_t i = 0; i + 2 < own.size(); i += 3)
            if (TriangleTouchesBox(box, own[i], own[i + 1], own[i + 2]))
                return true;
        return false;
    });
    const SnapshotLineOfFire fire(&snapshot);
    std::mt19937 random(21);
    // Heights run from below the ground to above the wall's top at 1, and z goes past the wall's
    // ends at 2, so shots can cross the ground, hit the wall, or miss over or around it.
    std::uniform_real_distribution<float> xz(-4, 4), y(-0.3f, 1.6f);
    int blocked = 0;
    for (int i = 0; i < 400; ++i) {
        const Vec3 a(xz(random), y(random), xz(random)), b(xz(random), y(random), xz(random));
        const bool clear = fire.HasLineOfFire(a, b);
        ASSERT_EQ(clear, reference.HasLineOfFire(a, b))
            << a.x << " " << a.y << " " << a.z << " -> " << b.x << " " << b.y << " " << b.z;
        blocked += clear ? 0 : 1;
    }
    // Between a tenth and nine tenths must be blocked, or agreement would prove little. The bounds
    // are wide because the distributions, and the order in which constructor arguments are drawn,
    // may differ between standard libraries and compilers for the same seed.
    EXPECT_GT(blocked, 40);
    EXPECT_LT(blocked, 360);
}

// The index answers as gathering every entry of the snapshot does; returns the blocked count.
int CompareWithTheGather(const CollisionSnapshot& snapshot, const std::vector<std::pair<Vec3, Vec3>>& shots)
{
    const BoxLineOfFire gathered(
        [&snapshot](const LineOfFireBox& box) { return GatheredTriangleInBox(snapshot, box); });
    const SnapshotLineOfFire indexed(&snapshot);
    int blocked = 0;
    for (const auto& [a, b] : shots) {
        const bool clear = indexed.HasLineOfFire(a, b);
        // A fatal check needs a void function, so this one records the mismatch and the test below
        // it stops the loop.
        EXPECT_EQ(clear, gathered.HasLineOfFire(a, b))
            << a.x << " " << a.y << " " << a.z << " -> " << b.x << " " << b.y << " " << b.z;
        // HasFailure covers the whole running test, so an earlier failure also ends the comparison
        // after one shot. The -1 then falls below the callers' lower bounds.
        if (::testing::Test::HasFailure())
            return -1;
        blocked += clear ? 0 : 1;
    }
    return blocked;
}

// Shots between random points of the box, half of them short (under 3 apart).
std::vector<std::pair<Vec3, Vec3>> RandomShots(const BoundingBox& within, int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(within.min.x, within.max.x), y(within.min.y, within.max.y),
        z(within.min.z, within.max.z), near(-3.0f, 3.0f);
    std::vector<std::pair<Vec3, Vec3>> shots;
    for (int i = 0; i < count; ++i) {
        const Vec3 a(x(random), y(random), z(random));
        // Odd shots join two points of the box. Even ones move up to 3 along x and z and 0.9 in
        // height from the first point, so their far end may lie outside the box.
        const Vec3 b = i % 2 ? Vec3(x(random), y(random), z(random))
                             : a + Vec3(near(random), near(random) * 0.3f, near(random));
        shots.push_back({a, b});
    }
    return shots;
}

TEST(SnapshotIndex, AnswersAsTheGatherOnTilesAndScenery)
{
    InitMeshTable(64);
    SetSceneMeshHooks(MeshTableSceneHooks());
    {
        // This inner block ends the tree and the snapshot before the hooks are reset and the mesh
        // table is shut down.
        auto root = std::make_unique<SceneNode>(NodeTransform, "Map");
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        auto add = [&](SceneNode* parent, int mesh, const Matrix4& local) {
            SceneNode* node = new SceneNode(NodeMesh, "M");
            node->SetPayload(mesh);
            node->local = local;
            AttachChild(parent, node);
            return node;
        };
        // Ground tiles at uneven heights, some shared meshes, one tile sloped.
        const int tile = CreateGridMesh("Tile", 8.0f, 8.0f, 1, 8);
        // Six columns by five rows make 30 tiles. The mesh is centred on its origin, hence the
        // half-tile offset of 4.
        for (float x = -24.0f; x < 24.0f; x += 8.0f)
            for (float z = -20.0f; z < 20.0f; z += 8.0f) {
                Matrix4 m;
                m.SetTranslation(x + 4.0f, unit(random) * 0.5f, z + 4.0f);
                add(root.get(), tile, m);
            }
        Matrix4 slope = RotationXMatrix(20.0f);
        slope.row[3].Set(0.0f, 1.0f, 0.0f);
        add(root.get(), tile, slope);
        // Scenery turned, scaled and nested under a moved group.
        const int box = CreateBoxMesh(Vec3(-0.2f, 0.0f, -0.2f), Vec3(0.2f, 0.8f, 0.2f), "Scenery", 0);
        SceneNode* group = new SceneNode(NodeTransform, "Group");
        group->local.SetTranslation(1.0f, 0.0f, -2.0f);
        AttachChild(root.get(), group);
        for (int i = 0; i < 300; ++i) {
            Matrix4 m = RotationYMatrix(unit(random) * 360.0f);
            const float scale = 0.5f + unit(random) * 2.0f;
            // Scaling only the three axis rows leaves the position in row 3 alone. The factor runs
            // from 0.5 to 2.5, so the boxes stand 0.4 to 2 high.
            for (int r = 0; r < 3; ++r)
                m.row[r] = m.row[r] * scale;
            m.row[3].Set(-24.0f + 48.0f * unit(random), unit(random) * 0.5f, -20.0f + 40.0f * unit(random));
            m.row[3].w = 1.0f;
            // Every third box hangs under the group, 100 of the 300, and gets its shift of (1, 0,
            // -2) through the world matrices.
            add(i % 3 ? root.get() : group, box, m);
        }
        UpdateWorldMatrices(root.get(), IdentityMatrix());
        CollisionSnapshot snapshot;
        snapshot.Take(root.get());
        const std::vector<std::pair<Vec3, Vec3>> shots =
            RandomShots(BoundingBox(Vec3(-25, -0.2f, -21), Vec3(25, 2.0f, 21)), 10000, 3);
        const int blocked = CompareWithTheGather(snapshot, shots);
        EXPECT_GT(blocked, 2000);
        EXPECT_LT(blocked, 8000);
        // A fifth of them also against every triangle of the scene, put in the world here.
        std::vector<Vec3> own;
        for (int i = 0; i < snapshot.EntryCount(); ++i) {
            const CollisionEntry& e = snapshot.Entry(i);
            if (e.type == NodeTransform)
                continue; // the map and the group: no bounds drawn, nothing to hit
            for (int t = 0; e.mesh && t < e.mesh->TriangleCount(); ++t) {
                Vec3 c[3];
                e.mesh->GetTriangle(t, c);
                for (const Vec3& p : c)
                    own.push_back(TransformPoint(e.world, p));
            }
        }
        // Guards the brute-force list itself: 30 flat tiles and the slope at 128 triangles each,
        // plus 300 boxes at 12, give 7568 triangles. A lost entry would otherwise go missing from
        // both sides of the comparison.
        ASSERT_EQ(own.size(), size_t(3 * (31 * 128 + 300 * 12)));
        const BoxLineOfFire reference([&own](const LineOfFireBox& box) {
            for (size_t i = 0; i + 2 < own.size(); i += 3)
                if (TriangleTouchesBox(box, own[i], own[i + 1], own[i + 2]))
                    return true;
            return false;
        });
        const SnapshotLineOfFire indexed(&snapshot);
        // A step of 5 alternates even and odd indices, so the 2000 shots checked are half short
        // and half long.
        for (size_t i = 0; i < shots.size(); i += 5)
            ASSERT_EQ(indexed.HasLineOfFire(shots[i].first, shots[i].second),
                      reference.HasLineOfFire(shots[i].first, shots[i].second))
                << i;
        // Cleared, it blocks nothing.
        snapshot.Clear();
        EXPECT_TRUE(SnapshotLineOfFire(&snapshot).HasLineOfFire(Vec3(-3, 0.5f, 0), Vec3(3, 0.1f, 0)));
    }
    SetSceneMeshHooks(SceneMeshHooks());
    ShutdownMeshTable();
}

#ifdef ZYFOR_PROGRAM_DIR
// The parameter is the map's folder name under Campaigns/Skirmish.
class SnapshotIndexDemoTest : public DemoSceneTestBase<::testing::TestWithParam<const char*>>
{
};

// Shots as the computer player fires them (0.5 above one hex to 0.5 above another up to ten
// away) and shots between random points over the map, the wooded tops included.
TEST_P(SnapshotIndexDemoTest, AnswersAsTheGatherOnTheMapModel)
{
    const std::string folder = std::string("Campaigns/Skirmish/") + GetParam();
    HexGrid grid;
    ASSERT_TRUE(grid.LoadHexMap(folder));
    root_ = LoadModel(folder + "/Map");
    ASSERT_NE(root_, nullptr);
    UpdateWorldMatrices(root_, IdentityMatrix());
    CollisionSnapshot snapshot;
    snapshot.Take(root_);
    std::mt19937 random(11);
    std::vector<std::pair<Vec3, Vec3>> shots;
    // Rejected draws are simply drawn again until there are 5000 shots.
    while (shots.size() < 5000) {
        const HexCoord a = HexFromCellIndex(int(random() % HEX_CELL_COUNT));
        HexCoord c = a;
        // A random walk of one to ten steps. A step off the map or onto an invalid hex is used up
        // without moving, so the target is at most ten hexes away and may end back on the start.
        for (int steps = 1 + int(random() % 10); steps > 0; --steps) {
            HexCoord n;
            if (HexNeighbour(c, int(random() % 6), n) && IsValidHex(n))
                c = n;
        }
        if (!IsValidHex(a) || c == a)
            continue;
        shots.push_back(
            {grid.HexToWorldAtLevel(a) + Vec3(0, 0.5f, 0), grid.HexToWorldOnSurface(c) + Vec3(0, 0.5f, 0)});
    }
    const Mesh* mesh = GetNodeMesh(root_);
    ASSERT_NE(mesh, nullptr);
    BoundingBox over = mesh->box;
    // The extra height lets random shots pass above the model's highest point.
    over.max.y += 1.5f;
    for (const auto& shot : RandomShots(over, 5000, 5))
        shots.push_back(shot);
    const int blocked = CompareWithTheGather(snapshot, shots);
    // Looser limits than for the built scene, 5 to 95 percent of 10000, since the share depends on
    // each map's terrain.
    EXPECT_GT(blocked, 500);
    EXPECT_LT(blocked, 9500);
}

INSTANTIATE_TEST_SUITE_P(DemoMaps, SnapshotIndexDemoTest, ::testing::Values("Coast", "Delta"));
#endif

} // namespace
