// The line-of-fire box against a scene the test builds itself: flat ground and a box wall, shots
// just over the wall's top, walls near either end, vertical and very short shots, and the grid's
// filter with and without a test.
#include <gtest/gtest.h>

#include <vector>

#include "BattleFakes.h"
#include "battle/LineOfFire.h"

namespace {

struct Triangle
{
    Vec3 a, b, c;
};

struct TestScene
{
    std::vector<Triangle> triangles;

    void AddQuad(const Vec3& p, const Vec3& q, const Vec3& r, const Vec3& s)
    {
        triangles.push_back({p, q, r});
        triangles.push_back({p, r, s});
    }
    // An axis-aligned box as twelve triangles.
    void AddBox(const Vec3& lo, const Vec3& hi)
    {
        Vec3 v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = Vec3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        AddQuad(v[0], v[1], v[3], v[2]);
        AddQuad(v[4], v[5], v[7], v[6]);
        AddQuad(v[0], v[1], v[5], v[4]);
        AddQuad(v[2], v[3], v[7], v[6]);
        AddQuad(v[0], v[2], v[6], v[4]);
        AddQuad(v[1], v[3], v[7], v[5]);
    }
    void AddGround(float y) { AddQuad({-30, y, -30}, {30, y, -30}, {30, y, 30}, {-30, y, 30}); }
    BoxLineOfFire Provider() const
    {
        return BoxLineOfFire([this](const LineOfFireBox& box) {
            for (const Triangle& t : triangles)
                if (TriangleTouchesBox(box, t.a, t.b, t.c))
                    return true;
            return false;
        });
    }
};

TEST(LineOfFire, ShotsOverAndBesideAWall)
{
    TestScene scene;
    scene.AddGround(0.0f);
    // A thin wall across the x axis at x 0, 1.0 high, z from -2 to 2.
    scene.AddBox({-0.005f, 0.0f, -2.0f}, {0.005f, 1.0f, 2.0f});
    BoxLineOfFire lof = scene.Provider();

    struct Shot
    {
        const char* name;
        Vec3 from, to;
        bool clear;
    };
    const Shot shots[] = {
        {"0.04 over the top", {-3, 1.04f, 0}, {3, 1.04f, 0}, false},
        {"0.06 over the top", {-3, 1.06f, 0}, {3, 1.06f, 0}, true},
        {"through the wall", {-3, 0.5f, 0}, {3, 0.5f, 0}, false},
        {"beside the wall", {-3, 0.5f, 2.2f}, {3, 0.5f, 2.2f}, true},
        {"slanting down onto the ground short of the far end", {-3, 3, 3}, {3, 0.3f, 3}, true},
        // |d| = 4: the box stops 0.09 short of each end.
        {"a wall 0.07 from the firer is unseen", {-0.075f, 0.5f, 0}, {3.925f, 0.5f, 0}, true},
        {"a wall 0.12 from the firer blocks", {-0.125f, 0.5f, 0}, {3.875f, 0.5f, 0}, false},
        {"a wall 0.07 from the target is unseen", {-3.925f, 0.5f, 0}, {0.075f, 0.5f, 0}, true},
        {"a wall 0.12 from the target blocks", {-3.875f, 0.5f, 0}, {0.125f, 0.5f, 0}, false},
        {"straight down through a roof", {5, 3, 5}, {5, 1, 5}, true},
        {"under 0.102 apart, through the wall", {-0.05f, 0.5f, 0}, {0.05f, 0.5f, 0}, true},
        {"the same point", {1, 1, 1}, {1, 1, 1}, true},
    };
    for (const Shot& s : shots)
        EXPECT_EQ(lof.HasLineOfFire(s.from, s.to), s.clear) << s.name;

    scene.AddBox({4.5f, 1.9f, 4.5f}, {5.5f, 2.0f, 5.5f});
    EXPECT_FALSE(lof.HasLineOfFire({5, 3, 5}, {5, 1, 5})) << "straight down through a roof";
    EXPECT_FALSE(lof.HasLineOfFire({5, 1, 5}, {5, 3, 5})) << "straight up through a roof";
}

TEST(LineOfFire, BoxFollowsTheShot)
{
    LineOfFireBox box;
    ASSERT_TRUE(BuildLineOfFireBox({0, 0, 0}, {0, 0, 10}, box));
    EXPECT_FLOAT_EQ(box.half.z, 4.85f);
    EXPECT_FLOAT_EQ(box.centre.z, 5.0f);
    EXPECT_NEAR(box.axis[2].z, 1.0f, 1e-6f);
    EXPECT_FALSE(BuildLineOfFireBox({0, 0, 0}, {0, 0.1f, 0}, box));
    EXPECT_TRUE(BuildLineOfFireBox({0, 0, 0}, {0, 0.11f, 0}, box));
}

TEST(LineOfFire, GridFilterTestsFromThePoseAndSkipsGates)
{
    BattleWorld w;
    w.Grid().SetTeamList(&w.list);
    w.factory.rows[UT_TROOPER].minRange = 1;
    w.factory.rows[UT_TROOPER].maxRange = 2;
    w.factory.rows[UT_TROOPER].lineOfFire = 1;
    Unit* u = w.Spawn(TEAM_BLUE, UT_TROOPER, 10, 10);
    w.Spawn(TEAM_ENEMY, UT_DOOR, 10, 12);
    // No test: every shot is clear and marked tested.
    w.Grid().MarkAttackRange(*u, false, false);
    HexCoord near;
    HexNeighbour(u->GetHex(), 3, near);
    EXPECT_EQ(w.Grid().GetOverlayFlags(near) & (HEX_OVERLAY_ATTACK | HEX_OVERLAY_LINE_TESTED),
              HEX_OVERLAY_ATTACK | HEX_OVERLAY_LINE_TESTED);

    // A wall everywhere but above the gate's hex.
    std::vector<Vec3> shotsFrom;
    BoxLineOfFire walls([&](const LineOfFireBox& box) {
        shotsFrom.push_back(box.centre);
        return true;
    });
    w.Grid().SetLineOfFire(&walls);
    w.Grid().MainLayer().Clear();
    w.Grid().MarkAttackRange(*u, false, false);
    int attack = 0;
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        attack += (w.Grid().MainLayer().overlay[i] & HEX_OVERLAY_ATTACK) ? 1 : 0;
    EXPECT_EQ(attack, 1); // the gate's hex, never tested
    EXPECT_TRUE(w.Grid().GetOverlayFlags(MakeHexCoord(10, 12)) & HEX_OVERLAY_ATTACK);

    // From a pose two hexes away the shots start there.
    w.Grid().MainLayer().Clear();
    shotsFrom.clear();
    FillContext pose;
    pose.pose.hex = MakeHexCoord(30, 10);
    w.Grid().MarkAttackRangeFrom(*u, u->GetHex(), false, false, pose);
    ASSERT_FALSE(shotsFrom.empty());
    Vec2 far = HexToWorld(pose.pose.hex);
    // Every box lies halfway between the pose and a target next to the unit.
    float halfway = (far.x + HexToWorld(u->GetHex()).x) * 0.5f;
    for (const Vec3& c : shotsFrom)
        EXPECT_NEAR(c.x, halfway, 1.0f);
    w.Grid().SetLineOfFire(nullptr);
}

} // namespace
