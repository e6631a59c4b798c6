// Picking and gathering through node trees: which nodes each walk tests, the world-space
// results, the collision snapshot against the live queries (also while another thread moves the
// live tree), picking through a camera, and the octree walk against testing every batch.
#include "MeshTestSupport.h"

#include "core/TriangleList.h"
#include "render/MeshBatch.h"
#include "scene/Camera.h"
#include "scene/SceneNode.h"
#include "scene/ScenePick.h"
#include "scene/SceneSteps.h"
#include "tools/zyfor-assets/MeshTrees.h"

#include <cmath>
#include <random>
#include <set>
#include <thread>
#include <tuple>

namespace {

// Builds one small scene of known nodes and checks ray picking, box gathering, camera picking and
// octree culling against hand-worked values or a second way of computing the same answer. The
// fixture creates the meshes, hangs the nodes under one root and updates the world matrices; the
// tests then query that tree directly, through a CollisionSnapshot or through a SkyCamera. Results
// are compared by node pointer, so a hit in a snapshot must name the live node. The box display
// and the scene mesh hooks are global settings, which TearDown resets after deleting the tree.
Matrix4 Translation(float x, float y, float z)
{
    Matrix4 m = IdentityMatrix();
    m.row[3].Set(x, y, z);
    return m;
}

Matrix4 Pose(const Vec3& position, const Vec3& forward)
{
    // Callers pass directions of differing lengths, such as (1, -0.2, 1), so the vector is
    // normalised before the basis is built from it.
    Vec3 unit;
    forward.Normalised(unit);
    Matrix4 pose = BasisFromDirectionAndUp(AxisY, unit);
    // Row 3 holds the position and is written last, because the assignment above fills the whole
    // matrix.
    pose.row[3].Set(position.x, position.y, position.z);
    return pose;
}

using Gathered = std::set<std::tuple<const SceneNode*, int, float, float, float>>;

// Reduces a list to a set, so two gatherings compare equal whatever order their triangles came in.
// A triangle is identified by its node, its index and the position of its first corner. Equal
// entries merge, so a caller that cares about repeats has to compare Count() as well.
Gathered Entries(const TriangleList& list)
{
    Gathered out;
    for (int i = 0; i < list.Count(); ++i) {
        const TriangleEntry& e = list.Entry(i);
        out.insert({e.node, e.triangle, e.points[0].x, e.points[0].y, e.points[0].z});
    }
    return out;
}

class ScenePickTest : public MeshTableTest
{
protected:
    void SetUp() override
    {
        MeshTableTest::SetUp();
        SetSceneMeshHooks(MeshTableSceneHooks());
        BuildScene();
    }
    void TearDown() override
    {
        // The tree goes first, while the hooks and the mesh table its nodes refer to are still in
        // place. The other node pointers point into this tree and are not deleted on their own.
        delete root;
        SetBoxDisplay(0);
        SetSceneMeshHooks(SceneMeshHooks());
        MeshTableTest::TearDown();
    }

    // Sets the local matrix only; the world matrix follows at the next UpdateWorldMatrices. A mesh
    // of 0 leaves the node without a payload.
    SceneNode* Add(SceneNode* parent, int type, const char* name, const Matrix4& local, int mesh = 0)
    {
        SceneNode* node = NodeInit(type, name);
        node->local = local;
        if (mesh)
            node->SetPayload(mesh);
        AttachChild(parent, node);
        return node;
    }

    // A rolling terrain with its tree, a crate on it, a transform shown as a box, a box node,
    // a disabled crate and a crate below a node that skips itself.
    void BuildScene()
    {
        const int terrain = CreateGridMesh("Ground", 10, 10, 1, 24);
        Mesh* mesh = GetMesh(terrain);
        // Heights stay within -0.3 and 0.3, which keeps the crate's top at 1 and the marker at 2
        // clear of the ground. The vertices move before BuildMesh and BuildAabbTree, so that both
        // see the final shape.
        for (MeshVertex& v : mesh->geometry->vertices)
            v.position.y = 0.3f * std::sin(v.position.x * 1.1f) * std::cos(v.position.z * 0.9f);
        BuildMesh(*mesh);
        ASSERT_TRUE(BuildAabbTree(*mesh, 6));
        // This local hides the member of the same name, hence this->crate below. Placed at (2, 0,
        // 1), the crate fills x 1.5 to 2.5, y 0 to 1 and z 0.5 to 1.5.
        const int crate = CreateBoxMesh(Vec3(-0.5f, 0, -0.5f), Vec3(0.5f, 1, 0.5f), "Crate", 0);
        root = NodeInit(NodeTransform, "World");
        ground = Add(root, NodeMesh, "Ground", IdentityMatrix(), terrain);
        this->crate = Add(root, NodeMesh, "Crate", Translation(2, 0, 1), crate);
        marker = Add(root, NodeTransform, "Marker", Translation(-3, 2, -3));
        marker->flags |= NodeFlagShowAsBox | NodeFlagDrawBounds;
        box = Add(root, NodeBox, "Volume", Translation(3, 0, -3));
        *box->box = BoundingBox(Vec3(-0.5f, 0, -0.5f), Vec3(0.5f, 2, 0.5f));
        disabled = Add(root, NodeMesh, "Off", Translation(-2, 0, 2), crate);
        disabled->flags = 0;
        SceneNode* skip = Add(root, NodeTransform, "Skip", IdentityMatrix());
        skip->flags |= NodeFlagSkipSelf;
        hidden = Add(skip, NodeMesh, "Below", Translation(0, 0, -4), crate);
        UpdateWorldMatrices(root, IdentityMatrix());
    }

    // Straight down through (x, z).
    static Ray Down(float x, float z) { return Ray{Vec3(x, 10, z), Vec3(0, -20, 0)}; }

    // Turns a miss into null instead of handing back whatever the result held, so a test can
    // compare the outcome with a node or nullptr.
    SceneNode* Picked(const Ray& ray)
    {
        Vec3 point;
        float fraction = 0;
        PickResult result;
        return PickRay(point, fraction, result, root, ray) ? result.node : nullptr;
    }

    SceneNode* root = nullptr;
    SceneNode* ground = nullptr;
    SceneNode* crate = nullptr;
    SceneNode* marker = nullptr;
    SceneNode* box = nullptr;
    SceneNode* disabled = nullptr;
    SceneNode* hidden = nullptr;
};

// The rays run from y 10 down to y -10, so the highest node that takes part wins. At (-2, 2) the
// disabled crate's top at 1 would hide the ground if it were tested.
TEST_F(ScenePickTest, PickRayTestsTheNodesItShould)
{
    EXPECT_EQ(Picked(Down(2, 1)), crate); // the crate lies above the ground
    EXPECT_EQ(Picked(Down(0.3f, 0.2f)), ground);
    EXPECT_EQ(Picked(Down(-3, -3)), marker); // shown as the unit cube
    EXPECT_EQ(Picked(Down(-2, 2)), ground);  // the disabled crate is passed over
    EXPECT_EQ(Picked(Down(0, -4)), ground);  // and so is all below a node skipping itself
    EXPECT_EQ(Picked(Down(3, -3)), ground);  // boxes only with the box display on
    SetBoxDisplay(1);
    EXPECT_EQ(Picked(Down(3, -3)), box);
    EXPECT_EQ(Picked(Down(20, 20)), nullptr);
    EXPECT_EQ(Picked(Ray{Vec3(0, 10, 0), Vec3(0, 5, 0)}), nullptr); // pointing away
}

TEST_F(ScenePickTest, PickRayResultIsInWorldSpace)
{
    Vec3 point;
    float fraction = -1;
    PickResult result;
    ASSERT_EQ(PickRay(point, fraction, result, root, Down(2.1f, 0.8f)), 1);
    EXPECT_EQ(result.node, crate);
    EXPECT_NEAR(point.y, 1.0f, 1e-4f); // the crate's top
    EXPECT_NEAR(point.x, 2.1f, 1e-4f);
    // The fraction is a share of the ray's whole vector, not a length: starting at y 10 and going
    // down 20, the top at y 1 is 9 / 20 = 0.45 of the way.
    EXPECT_NEAR(fraction, 9.0f / 20.0f, 1e-4f);
    ASSERT_GE(result.triangle, 0);
    EXPECT_NEAR(result.normal.y, 1.0f, 1e-4f);
    for (const Vec3& c : result.corners) {
        EXPECT_NEAR(c.y, 1.0f, 1e-4f);
        EXPECT_GE(c.x, 1.49f); // moved by the node's matrix
    }
    // The plane is kept as a normal and d, where the normal's dot product with a point on the
    // plane gives d; for the upward normal at y 1 that is 1.
    EXPECT_NEAR(result.d, result.normal.Dot(result.corners[0]), 1e-4f);

    // A box hit has no triangle.
    SetBoxDisplay(1);
    ASSERT_EQ(PickRay(point, fraction, result, root, Down(3, -3)), 1);
    EXPECT_EQ(result.triangle, -1);
    EXPECT_NEAR(point.y, 2.0f, 1e-4f);
}

TEST_F(ScenePickTest, GatheringFollowsTheFrame)
{
    TriangleList list;
    // A thin box standing on the crate's footprint, in a frame turned about Y.
    Matrix4 frame = RotationYMatrix(30);
    frame.row[3].Set(2, 0.5f, 1);
    // With the frame at y 0.5 the box spans y -0.5 to 1.5, which takes in the ground and the
    // crate's full height. Its corners lie about 0.28 from the axis, less than the crate's half
    // width of 0.5, so it stays inside the footprint at any turn.
    const BoundingBox query(Vec3(-0.2f, -1, -0.2f), Vec3(0.2f, 1, 0.2f));
    CollectTrianglesInBox(query, list, root, frame);
    std::set<const SceneNode*> nodes;
    for (int i = 0; i < list.Count(); ++i)
        nodes.insert(list.Entry(i).node);
    EXPECT_EQ(nodes, (std::set<const SceneNode*>{ground, crate}));
    // The same query again replaces the list's contents.
    const int count = list.Count();
    CollectTrianglesInBox(query, list, root, frame);
    EXPECT_EQ(list.Count(), count);

    // Transforms count only when drawn with their bounds; skipping nodes still lead on.
    const BoundingBox around(Vec3(-0.6f, -0.6f, -0.6f), Vec3(0.6f, 0.6f, 0.6f));
    CollectTrianglesInBox(around, list, root, Translation(-3, 2, -3));
    ASSERT_GT(list.Count(), 0);
    EXPECT_EQ(list.Entry(0).node, marker);
    // NodeFlagShowAsBox stays set, so the empty result below shows that this flag alone is not
    // enough for gathering.
    marker->flags &= ~uint32_t(NodeFlagDrawBounds);
    EXPECT_EQ(CollectTrianglesInBox(around, list, root, Translation(-3, 2, -3)).Count(), 0);
    // The query now starts at y 0.35, just above the ground's limit of 0.3, and still cuts the
    // crate's top at 1. Gathering reaches this crate although a ray pick passes it over.
    CollectTrianglesInBox(around, list, root, Translation(0, 0.95f, -4));
    nodes.clear();
    for (int i = 0; i < list.Count(); ++i)
        nodes.insert(list.Entry(i).node);
    EXPECT_EQ(nodes, std::set<const SceneNode*>{hidden});
    EXPECT_EQ(CollectTrianglesInBox(around, list, nullptr, IdentityMatrix()).Count(), 0);
}

TEST_F(ScenePickTest, SnapshotAnswersAsTheLiveTree)
{
    // Switched on before Take, so that the box node can take part on both sides.
    SetBoxDisplay(1);
    CollisionSnapshot snapshot;
    snapshot.Take(root);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> at(-5.5f, 5.5f);
    TriangleList live, copy;
    for (int i = 0; i < 200; ++i) {
        // The order in which arguments inside Vec3(...) are evaluated is unspecified, so compilers
        // may draw different rays from one seed; the comparison still holds because both queries
        // get the same ray. The starts spread over 11 units and the ground over 10, so some can
        // miss.
        const Ray ray{Vec3(at(random), 4, at(random)), Vec3(at(random), -8, at(random))};
        Vec3 p1, p2;
        float f1 = -1, f2 = -1;
        PickResult r1, r2;
        ASSERT_EQ(PickRay(p1, f1, r1, root, ray), snapshot.PickRay(p2, f2, r2, ray));
        EXPECT_EQ(r1.node, r2.node);
        EXPECT_EQ(r1.triangle, r2.triangle);
        EXPECT_EQ(f1, f2);
        EXPECT_EQ(p1.x, p2.x);
        EXPECT_EQ(r1.normal.y, r2.normal.y);

        Matrix4 frame = RotationYMatrix(at(random) * 30);
        frame.row[3].Set(at(random), 0, at(random));
        const BoundingBox box(Vec3(-0.4f, -1, -0.7f), Vec3(0.4f, 1.5f, 0.7f));
        CollectTrianglesInBox(box, live, root, frame);
        snapshot.CollectTrianglesInBox(box, copy, frame);
        // Compared before the entries, because Entries merges equal triangles and would hide one
        // listed twice.
        ASSERT_EQ(live.Count(), copy.Count());
        EXPECT_EQ(Entries(live), Entries(copy));
    }
}

TEST_F(ScenePickTest, SnapshotQueriesWhileTheLiveTreeMoves)
{
    CollisionSnapshot snapshot;
    snapshot.Take(root);
    const BoundingBox box(Vec3(-0.6f, -1, -0.6f), Vec3(0.6f, 2, 0.6f));
    TriangleList expectedList;
    // Taken from the live tree before the thread starts, with the crate still at x 2.
    CollectTrianglesInBox(box, expectedList, root, Translation(2, 0, 1));
    const Gathered expected = Entries(expectedList);
    ASSERT_FALSE(expected.empty());

    // The lambda holds the snapshot, box and expected by reference, so they must outlive the
    // thread. Its own code compares the crate's address without reading the node, which the main
    // thread is changing. A failed ASSERT in here ends the lambda alone, not the test.
    std::thread planner([&] {
        TriangleList list;
        for (int i = 0; i < 300; ++i) {
            snapshot.CollectTrianglesInBox(box, list, Translation(2, 0, 1));
            ASSERT_EQ(Entries(list), expected);
            Vec3 point;
            float fraction;
            PickResult result;
            ASSERT_EQ(snapshot.PickRay(point, fraction, result, Down(2, 1)), 1);
            ASSERT_EQ(result.node, crate);
        }
    });
    for (int i = 0; i < 300; ++i) {
        // The crate drifts from x 2 to 4.99, so a query that read live matrices would stop
        // matching the expected entries.
        crate->local.row[3].Set(2 + 0.01f * float(i), 0, 1);
        UpdateWorldMatrices(root, IdentityMatrix());
    }
    // Nothing between the thread's start and this call returns early; a std::thread destroyed
    // while still joinable ends the program.
    planner.join();
}

TEST_F(ScenePickTest, PickAtScreenFollowsThePixelsRay)
{
    SkyCamera camera(IntRect{0, 0, 640, 480}, 0.0f, 1.0f, 100.0f);
    // Pose builds its basis from AxisY and the forward vector, which would be parallel if the view
    // went straight down; the 0.001 in z keeps them apart.
    camera.GetView()->SetPose(Pose({2, 8, 1.001f}, {0, -1, 0.001f}));
    camera.Update();
    Ray ray;
    PickResult result;
    Vec3 point;
    ASSERT_EQ(camera.PickAtScreen(&ray, 320, 240, result, point, root), 1);
    EXPECT_EQ(result.node, crate);
    EXPECT_NEAR(point.y, 1.0f, 1e-3f);
    EXPECT_NEAR(ray.origin.x, 2.0f, 1e-3f);
    EXPECT_EQ(camera.PickAtScreen(nullptr, 320, 240, result, point, nullptr), 0);
    EXPECT_EQ(camera.PickAtScreen(nullptr, 0, 0, result, point, root), 1);
    EXPECT_EQ(result.node, ground);
}

class OctreeWalkTest : public ScenePickTest
{
};

TEST_F(OctreeWalkTest, ToolOctreeYieldsTheBatchesEverySphereTestFinds)
{
    // A ground of nine materials in three by three patches: nine batches in different places.
    for (int i = 0; i < 9; ++i)
        materials.Add(("Patch" + std::to_string(i)).c_str());
    Mesh* mesh = GetMesh(CreateGridMesh("Patches", 30, 30, 1, 30));
    for (MeshFace& face : mesh->geometry->faces) {
        const Vec3& p = mesh->geometry->vertices[size_t(face.v[0])].position;
        // Maps -15 to 15 onto 0 to 2, with min catching the far edge, where 15 gives 3. A first
        // corner at x -4, z 15 gives column 1, row 2 and material 2 + 6 + 1 = 9.
        const int column = std::min(2, int((p.x + 15) / 10)), row = std::min(2, int((p.z + 15) / 10));
        face.material = 2 + row * 3 + column;
    }
    BuildMesh(*mesh);
    ASSERT_EQ(mesh->BatchCount(), 9);
    ASSERT_TRUE(BuildMeshOctree(*mesh, 16)); // one cell: the walk below checks the root alone
    SceneNode* node = Add(root, NodeMesh, "Patches", IdentityMatrix(), mesh->tableIndex);

    struct Seen
    {
        std::set<std::pair<int, int>> batches;
        // Static, so it can be passed as a plain function pointer; the Seen to fill comes back
        // through user.
        static void Add(void* user, SceneNode*, int batch, int material)
        {
            static_cast<Seen*>(user)->batches.insert({batch, material});
        }
    };
    const struct
    {
        Vec3 position, forward;
    } views[] = {{{0, 20, 0}, {0, -1, 0.01f}}, {{-14, 3, -14}, {1, -0.2f, 1}}, {{14, 2, 0}, {1, 0, 0}},
                 {{0, 2, -30}, {0, -0.1f, 1}}, {{12, 5, 12}, {-1, -1, -0.2f}}, {{0, 3, 80}, {0, 0, 1}}};
    int partial = 0;
    for (const auto& v : views) {
        SkyCamera camera(IntRect{0, 0, 400, 300}, 0.0f, 0.5f, 60.0f);
        camera.GetView()->SetPose(Pose(v.position, v.forward));
        camera.Update();
        Seen seen;
        // The counter runs on from one walk to the next, so its rise is what gets compared.
        const int before = MeshOctreeCellCounter();
        CullMeshOctree(camera, node, Seen::Add, &seen);
        std::set<std::pair<int, int>> expected;
        SetCurrentFrustumCamera(&camera);
        // The walk reaches the cell through the root's cube; its batches need the cell's box too.
        const OctreeNode& top = mesh->octree->nodes[0];
        const Vec3 half(top.halfSize, top.halfSize, top.halfSize);
        const bool reached = IsBoxInCurrentFrustum(BoundingBox(top.centre - half, top.centre + half));
        // A negative cell becomes a huge size_t, so this one check covers both ends of the index
        // used next.
        ASSERT_LT(size_t(top.cell), mesh->octree->cells.size());
        const OctreeCell& cell = mesh->octree->cells[top.cell];
        const bool boxVisible = reached && IsBoxInCurrentFrustum(BoundingBox(cell.min, cell.max));
        SetCurrentFrustumCamera(nullptr);
        // Batch spheres widened by the margin the render list's own cull adds.
        for (int b = 0; b < mesh->BatchCount() && boxVisible; ++b)
            if (camera.IsSphereVisible(mesh->Batch(b)->centre, mesh->Batch(b)->radius + CullMargin()))
                expected.insert({b, mesh->Batch(b)->material});
        EXPECT_EQ(seen.batches, expected) << v.position.x << " " << v.position.z;
        // The cell counts as soon as its cube is reached, even if its own box or all its batches
        // are then culled.
        EXPECT_EQ(MeshOctreeCellCounter() - before, reached ? 1 : 0);
        EXPECT_EQ(CurrentFrustumCamera(), nullptr);
        partial += !expected.empty() && expected.size() < 9;
    }
    EXPECT_GE(partial, 2); // views that see some patches only
    // Batches of material 0 draw with the node's material, and its override comes first.
    SkyCamera camera(IntRect{0, 0, 400, 300}, 0.0f, 0.5f, 60.0f);
    camera.GetView()->SetPose(Pose({0, 20, 0}, {0, -1, 0.01f}));
    camera.Update();
    // The patches carry materials 2 to 10, yet the walk must report 5 for each batch it yields.
    node->materialOverride = 5;
    Seen seen;
    CullMeshOctree(camera, node, Seen::Add, &seen);
    ASSERT_FALSE(seen.batches.empty());
    for (const auto& [batch, material] : seen.batches)
        EXPECT_EQ(material, 5);
    // Without an octree nothing is walked.
    Seen none;
    CullMeshOctree(camera, crate, Seen::Add, &none);
    EXPECT_TRUE(none.batches.empty());
}

} // namespace
