// Picking and triangle gathering: the tree paths against the linear paths on a terrain with
// the asset tool's tree, gathering against a clipping test written here, the edge cases, and
// two threads gathering from one mesh.
#include "MeshTestSupport.h"

#include "core/RandomStream.h"
#include "core/TriangleList.h"
#include "tools/zyfor-assets/MeshTrees.h"

#include <cmath>
#include <random>
#include <set>
#include <thread>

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
    Mesh* mesh = CreateMesh("Sliver", 3, 1);
    mesh->geometry->vertices[1].position = Vec3(1, 0, 0);
    mesh->geometry->vertices[2].position = Vec3(2, 0, 0);
    mesh->geometry->faces[0].v[1] = 1;
    mesh->geometry->faces[0].v[2] = 2;
    BuildMesh(*mesh);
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

} // namespace
