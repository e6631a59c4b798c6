// Picking and triangle gathering: the tree paths against the linear paths on a terrain with
// the asset tool's tree, gathering against a clipping test written here, rays exactly through
// the corners and edges of a ground grid and of the coast map's model, the edge cases, and two
// threads gathering from one mesh.
#include "MeshTestSupport.h"

#include "core/RandomStream.h"
#include "core/TriangleList.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "tools/zyfor-assets/MeshTrees.h"

#ifdef ZYFOR_PROGRAM_DIR
#include "DemoSceneTestBase.h"
#endif

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <tuple>

namespace {

class MeshQueryTest : public MeshTableTest
{
protected:
    // A rolling 48 x 48 terrain of 10 x 10 units in the XZ plane, with its tree.
    Mesh* Terrain()
    {
        Mesh* mesh = GetMesh(CreateGridMesh("Terrain", 10, 10, 1, 48));
        for (MeshVertex& v : mesh->geometry->vertices)
            v.position.y = 0.4f * std::sin(v.position.x * 1.3f) * std::cos(v.position.z * 0.7f);
        BuildMesh(*mesh);
        EXPECT_TRUE(BuildAabbTree(*mesh, 6));
        return mesh;
    }
};

// Whether the triangle meets the box: the triangle clipped by the six planes keeps a point.
bool ClipsIntoBox(const Vec3 corners[3], const BoundingBox& box)
{
    std::vector<Vec3> poly(corners, corners + 3);
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            auto inside = [&](const Vec3& p) {
                const float v = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
                const float limit = side == 0 ? (axis == 0   ? box.min.x
                                                 : axis == 1 ? box.min.y
                                                             : box.min.z)
                                              : (axis == 0   ? box.max.x
                                                 : axis == 1 ? box.max.y
                                                             : box.max.z);
                return side == 0 ? v - limit : limit - v;
            };
            std::vector<Vec3> out;
            for (size_t i = 0; i < poly.size(); ++i) {
                const Vec3& a = poly[i];
                const Vec3& b = poly[(i + 1) % poly.size()];
                const float da = inside(a), db = inside(b);
                if (da >= 0)
                    out.push_back(a);
                if ((da >= 0) != (db >= 0))
                    out.push_back(a + (b - a) * (da / (da - db)));
            }
            poly = std::move(out);
            if (poly.empty())
                return false;
        }
    return true;
}

std::set<int> Gather(const Mesh& mesh, const Matrix4& toQuery, const BoundingBox& box)
{
    TriangleList list;
    GatherQuery query{box, &list};
    GatherMeshTriangles(mesh, nullptr, 0, toQuery, IdentityMatrix(), query);
    std::set<int> out;
    for (int i = 0; i < list.Count(); ++i)
        out.insert(list.Entry(i).triangle);
    return out;
}

// Every corner and every edge midpoint of the mesh inside its surface as a ray along `down`
// sees it, once each, in mesh space: of the triangles that face the ray (the tree path takes
// only those), the edges two of them share running opposite ways (so that they lie on either
// side of it as the ray sees them, not folded onto one side), and the corners all of whose
// edges are such. On a rim or a fold a rounding may let a ray pass outside; inside, one of the
// triangles that share the point must take it.
std::vector<Vec3> InnerCornersAndMidpoints(const Mesh& mesh, const Vec3& down)
{
    using Key = std::tuple<float, float, float>;
    auto key = [](const Vec3& p) { return Key(p.x, p.y, p.z); };
    // Per edge, how often it runs each way.
    std::map<std::pair<Key, Key>, std::pair<int, int>> edges;
    auto count = [&](const Vec3& a, const Vec3& b) -> std::pair<int, int>& {
        return edges[std::minmax(key(a), key(b))];
    };
    auto inner = [&](const Vec3& a, const Vec3& b) { return count(a, b) == std::pair<int, int>(1, 1); };
    std::vector<std::array<Vec3, 3>> facing;
    for (int t = 0; t < mesh.TriangleCount(); ++t) {
        std::array<Vec3, 3> c;
        mesh.GetTriangle(t, c.data());
        if (!(mesh.drawData->triangles[size_t(t)].normal.Dot(down) < -1e-3f * down.Length()))
            continue; // edge-on or turned away
        facing.push_back(c);
        for (int i = 0; i < 3; ++i) {
            const Vec3& next = c[(i + 1) % 3];
            std::pair<int, int>& ways = count(c[i], next);
            ++(key(c[i]) < key(next) ? ways.first : ways.second);
        }
    }
    std::set<Key> rim;
    for (const auto& [edge, ways] : edges)
        if (ways != std::pair<int, int>(1, 1)) {
            rim.insert(edge.first);
            rim.insert(edge.second);
        }
    std::set<Key> seen;
    std::vector<Vec3> out;
    auto add = [&](const Vec3& p) {
        if (seen.insert(key(p)).second)
            out.push_back(p);
    };
    for (const auto& c : facing)
        for (int i = 0; i < 3; ++i) {
            const Vec3& next = c[(i + 1) % 3];
            if (!rim.count(key(c[i])))
                add(c[i]);
            if (inner(c[i], next))
                add((c[i] + next) * 0.5f);
        }
    return out;
}

// A ray from above through each point, down the given slant: the tree path and the linear path
// both hit, at the same fraction, no later than the point. Returns the rays tested.
int PickThroughEveryPoint(Mesh& mesh, const Matrix4& world, const std::vector<Vec3>& points, const Vec3& down)
{
    int rays = 0;
    for (const Vec3& local : points) {
        const Vec3 p = TransformPoint(world, local);
        const RaySegment ray = RaySegment::FromPoints(p - down * 2.0f, p + down * 2.0f);
        float treeBest = 1.0f, lineBest = 1.0f;
        MeshHit treeHit, lineHit;
        const int viaTree = PickMesh(mesh, ray, treeBest, treeHit, nullptr, 0, world, 0);
        std::unique_ptr<AabbTree> tree = std::move(mesh.tree);
        const int linear = PickMesh(mesh, ray, lineBest, lineHit, nullptr, 0, world, 0);
        mesh.tree = std::move(tree);
        EXPECT_EQ(viaTree, 1) << "tree path " << local.x << " " << local.y << " " << local.z;
        EXPECT_EQ(linear, 1) << "linear path " << local.x << " " << local.y << " " << local.z;
        EXPECT_NEAR(treeBest, lineBest, 1e-5f) << local.x << " " << local.y << " " << local.z;
        EXPECT_LE(treeBest, 0.5f + 1e-5f) << local.x << " " << local.y << " " << local.z;
        if (::testing::Test::HasFailure())
            return rays;
        ++rays;
    }
    return rays;
}

TEST_F(MeshQueryTest, RaysThroughEveryCornerAndEdgeOfAGroundGridHit)
{
    // A flat grid of uneven cell sizes and the rolling terrain, each as it stands and on a
    // moved, turned node; straight down, slanted along the rows and slanted across them.
    Mesh* flat = GetMesh(CreateGridMesh("Ground", 13.7f, 9.3f, 1, 24));
    ASSERT_TRUE(BuildAabbTree(*flat, 4));
    Mesh* rolling = GetMesh(CreateGridMesh("Rolling", 10, 10, 1, 16));
    for (MeshVertex& v : rolling->geometry->vertices)
        v.position.y = 0.4f * std::sin(v.position.x * 1.3f) * std::cos(v.position.z * 0.7f);
    BuildMesh(*rolling);
    ASSERT_TRUE(BuildAabbTree(*rolling, 6));
    Matrix4 moved = RotationYMatrix(33.0f);
    moved.row[3].Set(17.25f, 0.3f, -41.1f);
    for (Mesh* mesh : {flat, rolling}) {
        const float up = mesh->drawData->triangles[0].normal.y > 0 ? 1.0f : -1.0f;
        for (const Matrix4& world : {IdentityMatrix(), moved})
            for (const Vec3& slant : {Vec3(0, -1, 0), Vec3(0.3f, -1, 0), Vec3(0.21f, -1, -0.37f)}) {
                const Vec3 down = slant * up;
                const std::vector<Vec3> points = InnerCornersAndMidpoints(*mesh, down);
                // A 24 x 24 grid: 23 x 23 inner corners; 25 x 24 edges each way and 24 x 24
                // diagonals, less the 4 x 24 on the rim.
                if (mesh == flat) {
                    ASSERT_EQ(points.size(), size_t(23 * 23 + 2 * 25 * 24 + 24 * 24 - 4 * 24));
                }
                ASSERT_EQ(PickThroughEveryPoint(*mesh, world, points, down), int(points.size()))
                    << mesh->name << " down " << down.x << " " << down.y << " " << down.z << " turned "
                    << world.row[0].z;
            }
    }
}

TEST_F(MeshQueryTest, TreeAndLinearPicksAgree)
{
    Mesh* mesh = Terrain();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(-4.4f, 4.4f);
    // Rays from above land on front faces when the faces look up, else from below.
    const float up = mesh->drawData->triangles[0].normal.y > 0 ? 1.0f : -1.0f;
    int agreedTriangles = 0;
    for (int i = 0; i < 10000; ++i) {
        const float x = across(random), z = across(random);
        const RaySegment ray = RaySegment::FromPoints(
            Vec3(x, 5 * up, z), Vec3(x + across(random) * 0.1f, -5 * up, z + across(random) * 0.1f));
        float treeBest = 1.0f, lineBest = 1.0f;
        MeshHit treeHit, lineHit;
        const int viaTree = PickMesh(*mesh, ray, treeBest, treeHit, nullptr, 0, IdentityMatrix(), 0);
        std::unique_ptr<AabbTree> tree = std::move(mesh->tree);
        const int linear = PickMesh(*mesh, ray, lineBest, lineHit, nullptr, 0, IdentityMatrix(), 0);
        mesh->tree = std::move(tree);
        ASSERT_EQ(viaTree, 1) << i;
        ASSERT_EQ(linear, 1) << i;
        EXPECT_NEAR(treeBest, lineBest, 1e-4f) << i;
        if (treeHit.triangle == lineHit.triangle)
            ++agreedTriangles;
        else
            EXPECT_NEAR(treeBest, lineBest, 1e-5f) << "different triangles off a shared edge " << i;
    }
    EXPECT_GT(agreedTriangles, 9900);
}

TEST_F(MeshQueryTest, TreeGatheringIsLinearGatheringClippedExactly)
{
    Mesh* mesh = Terrain();
    std::mt19937 random(3);
    std::uniform_real_distribution<float> across(-5.5f, 5.5f), size(0.05f, 1.5f), angle(0, 360);
    for (int i = 0; i < 300; ++i) {
        const Matrix4 toQuery = i % 2 ? RotationYMatrix(angle(random)) : IdentityMatrix();
        const Vec3 c(across(random), across(random) * 0.1f, across(random));
        const Vec3 h(size(random), size(random) * 0.3f, size(random));
        const BoundingBox box(c - h, c + h);
        const std::set<int> viaTree = Gather(*mesh, toQuery, box);
        std::unique_ptr<AabbTree> tree = std::move(mesh->tree);
        const std::set<int> linear = Gather(*mesh, toQuery, box);
        mesh->tree = std::move(tree);
        std::set<int> expected;
        for (int t : linear) {
            Vec3 corners[3];
            mesh->GetTriangle(t, corners);
            for (Vec3& p : corners)
                p = TransformPoint(toQuery, p);
            if (ClipsIntoBox(corners, box))
                expected.insert(t);
        }
        EXPECT_EQ(viaTree, expected) << i;
    }
}

TEST_F(MeshQueryTest, GatheringEdgeCases)
{
    Mesh* grid = GetMesh(CreateGridMesh("Flat", 2, 2, 1, 1)); // y = 0, x and z in [-1, 1]
    ASSERT_TRUE(BuildAabbTree(*grid, 4));
    // Lying exactly on the box's top face counts.
    EXPECT_EQ(
        Gather(*grid, IdentityMatrix(), BoundingBox(Vec3(-0.5f, -1, -0.5f), Vec3(0.5f, 0, 0.5f))).size(), 2u);
    // Beyond the diagonal (x + z > 0 side of a triangle's corner): only its own bounding box
    // overlaps. Through the tree it is not gathered, linearly it is.
    const BoundingBox corner(Vec3(0.7f, -0.1f, 0.7f), Vec3(0.95f, 0.1f, 0.95f));
    const std::set<int> viaTree = Gather(*grid, IdentityMatrix(), corner);
    std::unique_ptr<AabbTree> tree = std::move(grid->tree);
    const std::set<int> linear = Gather(*grid, IdentityMatrix(), corner);
    grid->tree = std::move(tree);
    EXPECT_EQ(linear.size(), 2u);
    EXPECT_EQ(viaTree.size(), 1u);

    // A material flagged not pickable is skipped.
    const int hidden = materials.Add("Hidden");
    materials.table.back()->flags = MaterialNotPickable;
    grid->Batch(0)->material = hidden;
    EXPECT_TRUE(Gather(*grid, IdentityMatrix(), BoundingBox(Vec3(-1, -1, -1), Vec3(1, 1, 1))).empty());
}

TEST_F(MeshQueryTest, PickEdgeCases)
{
    Mesh* grid = GetMesh(CreateGridMesh("Flat", 2, 2, 1, 1));
    const bool facesUp = grid->drawData->triangles[0].normal.y > 0;
    const float front = facesUp ? 1.0f : -1.0f;
    float best = 1;
    MeshHit hit;
    // From behind: the linear path reports it, the tree path only when asked or culling is off.
    const RaySegment behind = RaySegment::FromPoints(Vec3(0.2f, -front, 0.3f), Vec3(0.2f, front, 0.3f));
    EXPECT_EQ(PickMesh(*grid, behind, best, hit, nullptr, 0, IdentityMatrix(), 0), 1);
    EXPECT_NEAR(best, 0.5f, 1e-5f);
    ASSERT_TRUE(BuildAabbTree(*grid, 4));
    best = 1;
    EXPECT_EQ(PickMesh(*grid, behind, best, hit, nullptr, 0, IdentityMatrix(), 0), 0);
    EXPECT_EQ(PickMesh(*grid, behind, best, hit, nullptr, 0, IdentityMatrix(), 1), 1);
    EXPECT_EQ(hit.backFace, 1);
    const int twoSided = materials.Add("TwoSided");
    materials.table.back()->cullMode = 1;
    grid->Batch(0)->material = twoSided;
    best = 1;
    EXPECT_EQ(PickMesh(*grid, behind, best, hit, nullptr, 0, IdentityMatrix(), 0), 1);
    EXPECT_EQ(hit.material, twoSided);

    // Starting inside the mesh box still tests the triangles.
    std::unique_ptr<AabbTree> tree = std::move(grid->tree);
    best = 1;
    const RaySegment inside =
        RaySegment::FromPoints(Vec3(0.1f, 0.0005f * front, 0.1f), Vec3(0.1f, -front, 0.1f));
    EXPECT_EQ(PickMesh(*grid, inside, best, hit, nullptr, 0, IdentityMatrix(), 0), 1);
    grid->tree = std::move(tree);

    // A node turned so that its matrix diagonal is zero is still picked.
    const Matrix4 turn = RotationYMatrix(90);
    Matrix4 permuted;
    MultiplyAffine(RotationXMatrix(90), permuted, turn);
    ASSERT_NEAR(std::fabs(permuted.row[0].x) + std::fabs(permuted.row[1].y) + std::fabs(permuted.row[2].z),
                0.0f, 1e-6f);
    Vec3 target = TransformPoint(permuted, Vec3(0.3f, 0, 0.2f));
    Vec3 normal = TransformDirection(permuted, Vec3(0, front, 0));
    best = 1;
    const RaySegment turned = RaySegment::FromPoints(target + normal * 2.0f, target - normal * 2.0f);
    EXPECT_EQ(PickMesh(*grid, turned, best, hit, nullptr, 0, permuted, 0), 1);
    EXPECT_NEAR(best, 0.5f, 1e-4f);

    // A box node behind the origin is not picked; in front it reports the collision material.
    const BoundingBox unit(Vec3(-0.5f, -0.5f, -0.5f), Vec3(0.5f, 0.5f, 0.5f));
    best = 1;
    EXPECT_EQ(PickBoxNode(hit, unit, RaySegment::FromPoints(Vec3(0, 0, 2), Vec3(0, 0, 5)), best, nullptr,
                          IdentityMatrix()),
              0);
    CreateCollisionVolumeMesh();
    EXPECT_EQ(PickBoxNode(hit, unit, RaySegment::FromPoints(Vec3(0, 0, -2), Vec3(0, 0, 2)), best, nullptr,
                          IdentityMatrix()),
              1);
    EXPECT_NEAR(best, 0.375f, 1e-6f);
    EXPECT_EQ(hit.triangle, -1);
    EXPECT_EQ(hit.material, CollisionVolumeMaterial());
    EXPECT_NE(hit.material, 0);
}

TEST_F(MeshQueryTest, DegenerateTrianglesAreSkippedByTheTreePath)
{
    Mesh* mesh = OneTriangleMesh("Sliver", Vec3(1, 0, 0), Vec3(2, 0, 0));
    ASSERT_TRUE(BuildAabbTree(*mesh, 4));
    float best = 1;
    MeshHit hit;
    EXPECT_EQ(PickMesh(*mesh, RaySegment::FromPoints(Vec3(1, 0, 1), Vec3(1, 0, -1)), best, hit, nullptr, 0,
                       IdentityMatrix(), 1),
              0);
}

TEST_F(MeshQueryTest, BoxTests)
{
    const BoundingBox box(Vec3(0, 0, 0), Vec3(1, 2, 3));
    const BoundingBox moved = TransformBoundingBox(box, RotationYMatrix(90));
    EXPECT_NEAR(moved.max.x - moved.min.x, 3.0f, 1e-5f);
    EXPECT_NEAR(moved.max.z - moved.min.z, 1.0f, 1e-5f);
    EXPECT_TRUE(BoxesOverlap(box, BoundingBox(Vec3(1, 2, 3), Vec3(4, 4, 4))));
    EXPECT_FALSE(BoxesOverlap(box, BoundingBox(Vec3(1.01f, 0, 0), Vec3(4, 4, 4))));
    float t = -1;
    // Ties go to the lower axis.
    EXPECT_EQ(SegmentBoxEntry(Vec3(-1, -1, 1), Vec3(2, 2, 0), box, t), 1);
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_EQ(SegmentBoxEntry(Vec3(0.5f, 1, 1), Vec3(9, 9, 9), box, t), 2);
    EXPECT_EQ(t, 0.0f);
    EXPECT_EQ(SegmentBoxEntry(Vec3(2, 1, 1), Vec3(1, 0, 0), box, t), 0);
    const RaySegment away = RaySegment::FromPoints(Vec3(0, 0, 5), Vec3(0, 0, 10));
    EXPECT_FALSE(SegmentMayHitSphere(Vec3(0, 0, 0), away, 1));
    EXPECT_TRUE(SegmentMayHitSphere(Vec3(0, 0, 4.5f), away, 1));
    EXPECT_TRUE(SegmentOverlapsBox(Vec3(0.5f, 1, 1), Vec3(0, 0, 0.1f), box));
    EXPECT_FALSE(SegmentOverlapsBox(Vec3(3, 3, 1), Vec3(0.5f, -0.5f, 0), box));
}

TEST_F(MeshQueryTest, TwoThreadsGatherFromOneMesh)
{
    const Mesh* mesh = Terrain();
    const BoundingBox box(Vec3(-1, -1, -1), Vec3(1.5f, 1, 1));
    const std::set<int> expected = Gather(*mesh, IdentityMatrix(), box);
    ASSERT_FALSE(expected.empty());
    std::set<int> results[2];
    std::thread other([&] {
        for (int i = 0; i < 50; ++i)
            results[1] = Gather(*mesh, IdentityMatrix(), box);
    });
    for (int i = 0; i < 50; ++i)
        results[0] = Gather(*mesh, IdentityMatrix(), box);
    other.join();
    EXPECT_EQ(results[0], expected);
    EXPECT_EQ(results[1], expected);
}

#ifdef ZYFOR_PROGRAM_DIR
class MeshQueryDemoTest : public DemoSceneTestBase<>
{
};

TEST_F(MeshQueryDemoTest, RaysThroughEveryCornerAndEdgeOfTheCoastModelHit)
{
    root_ = LoadModel("Campaigns/Skirmish/Coast/Map");
    ASSERT_NE(root_, nullptr);
    Mesh* mesh = GetNodeMesh(root_);
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(mesh->tree);
    // The ground faces up; from above, straight down as the mouse picks hexes, and slanted.
    for (const Vec3& down : {Vec3(0, -1, 0), Vec3(0.3f, -1, 0.2f)}) {
        const std::vector<Vec3> points = InnerCornersAndMidpoints(*mesh, down);
        printf("%d triangles %d points\n", mesh->TriangleCount(), int(points.size()));
        ASSERT_GT(points.size(), 500u);
        EXPECT_EQ(PickThroughEveryPoint(*mesh, IdentityMatrix(), points, down), int(points.size()));
    }
}
#endif

} // namespace
