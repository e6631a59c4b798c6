// Line of fire over a collision snapshot of a small scene: flat ground and a box wall, checked
// against the test's own copy of the wall's and ground's triangles.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "battle/SnapshotLineOfFire.h"
#include "scene/Mesh.h"
#include "scene/SceneNode.h"
#include "scene/ScenePick.h"
#include "scene/SceneSteps.h"

namespace {

// The wall: x in [-0.1, 0.1], y in [0, 1], z in [-2, 2]; the ground: y = 0 over [-10, 10]^2.
const Vec3 kWallMin(-0.1f, 0.0f, -2.0f), kWallMax(0.1f, 1.0f, 2.0f);

class SnapshotLineOfFireTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitMeshTable(16);
        SetSceneMeshHooks(MeshTableSceneHooks());
        root = NodeInit(NodeTransform, "Map");
        Add(CreateGridMesh("Ground", 20, 20, 1, 4), "Ground");
        Add(CreateBoxMesh(kWallMin, kWallMax, "Wall", 0), "Wall");
        UpdateWorldMatrices(root, IdentityMatrix());
        snapshot.Take(root);
    }
    void TearDown() override
    {
        delete root;
        SetSceneMeshHooks(SceneMeshHooks());
        ShutdownMeshTable();
    }
    void Add(int mesh, const char* name)
    {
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
        auto corner = [&](int i) { return Vec3(i & 1 ? b.x : a.x, i & 2 ? b.y : a.y, i & 4 ? b.z : a.z); };
        const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                 {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        std::vector<Vec3> t;
        for (const auto& f : faces)
            for (int k : {f[0], f[1], f[2], f[0], f[2], f[3]})
                t.push_back(corner(k));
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
    EXPECT_TRUE(SnapshotLineOfFire(nullptr).HasLineOfFire(Vec3(-3, 0.5f, 0), Vec3(3, 0.5f, 0)));
}

TEST_F(SnapshotLineOfFireTest, AgreesWithTheTestsOwnTriangles)
{
    const std::vector<Vec3> own = OwnTriangles();
    const BoxLineOfFire reference([&own](const LineOfFireBox& box) {
        for (size_t i = 0; i + 2 < own.size(); i += 3)
            if (TriangleTouchesBox(box, own[i], own[i + 1], own[i + 2]))
                return true;
        return false;
    });
    const SnapshotLineOfFire fire(&snapshot);
    std::mt19937 random(21);
    std::uniform_real_distribution<float> xz(-4, 4), y(-0.3f, 1.6f);
    int blocked = 0;
    for (int i = 0; i < 400; ++i) {
        const Vec3 a(xz(random), y(random), xz(random)), b(xz(random), y(random), xz(random));
        const bool clear = fire.HasLineOfFire(a, b);
        ASSERT_EQ(clear, reference.HasLineOfFire(a, b))
            << a.x << " " << a.y << " " << a.z << " -> " << b.x << " " << b.y << " " << b.z;
        blocked += clear ? 0 : 1;
    }
    EXPECT_GT(blocked, 40);
    EXPECT_LT(blocked, 360);
}

} // namespace
