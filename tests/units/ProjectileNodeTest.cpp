// What the projectiles show: their nodes under the world scene, the matrices they write each frame,
// rockets hidden until they start, the barrage's trail, and flights without a node where models or
// the scene are missing.
#include <cmath>

#include "ProjectileTestSupport.h"
#include "core/DataFile.h"
#include "core/DataTestSupport.h"

namespace {

using namespace projtest;

// The smallest model file: one transform node "Root".
const std::vector<uint8_t> kMinimalModel = {
    0x0e, 0x0b, 0xef, 0xbe, 0x12, 0x01, 0x00,                                     // magic, version, count
    0x04, 0x52, 0x6f, 0x6f, 0x74, 0x00, 0x00, 0x00, 0x00,                         // names, kind 0
    0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // x axis
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x00,       // y axis
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3f,       // z axis
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,       // translation
    0xff, 0xff, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // level .. remap
};

class ProjectileNodes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedRoot_ = GetDataRoot();
        for (const char* name : {"Projectiles/CanonBall", "Projectiles/Rocket", "Projectiles/FireSpit",
                                 "Projectiles/Grenade", "Particles/Rocket"})
            folder_.Write(std::string(name) + ".CNT", kMinimalModel);
        SetDataRoot(folder_.Root());
        LoadProjectileModels();
    }
    void TearDown() override
    {
        ReleaseProjectileModels();
        SetDataRoot(savedRoot_);
    }

    datatest::ScratchFolder folder_;
    std::string savedRoot_;
};

float Difference(const Matrix4& a, const Matrix4& b)
{
    float d = 0.0f;
    for (int r = 0; r < 4; ++r)
        d = std::max(d, (a.row[r] - b.row[r]).Length());
    return d;
}

TEST_F(ProjectileNodes, ModelsLoadAndGoAgain)
{
    for (int m = 0; m < PROJECTILE_MODEL_COUNT; ++m)
        EXPECT_NE(GetProjectileModel(m), nullptr) << m;
    EXPECT_EQ(GetProjectileModel(PROJECTILE_MODEL_COUNT), nullptr);
    ReleaseProjectileModels();
    for (int m = 0; m < PROJECTILE_MODEL_COUNT; ++m)
        EXPECT_EQ(GetProjectileModel(m), nullptr) << m;
}

TEST_F(ProjectileNodes, ShotNodeFollowsTheFlightAndGoesWithIt)
{
    ProjectileBattle b;
    RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_MED_TANK, 4, 4);
    RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 7, 4);
    const int slot = b.Projectiles().FireShot(a.GetTopPosition(), a, t, 0.06f);
    const auto* shot = dynamic_cast<const ShotProjectile*>(b.Projectiles().GetProjectile(slot));
    ASSERT_NE(shot, nullptr);
    SceneNode* node = shot->GetNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetParent(), b.game.world);
    EXPECT_EQ(node->GetType(), NodeMesh);
    EXPECT_EQ(node->name.ToBytes(), "Proj");
    for (int i = 0; i < 3; ++i)
        b.StepOnce();
    b.Projectiles().UpdateTransforms();
    Matrix4 expected;
    expected.SetScaling(0.06f, 0.06f, 0.06f);
    expected.row[3].Set(shot->GetPosition().x, shot->GetPosition().y, shot->GetPosition().z);
    expected.row[3].w = 1.0f;
    EXPECT_LT(Difference(node->local, expected), 1e-6f);
    // The world scene's own update keeps what the projectile wrote.
    UpdateWorldMatrices(b.game.world, IdentityMatrix());
    EXPECT_LT((node->world.row[3] - shot->GetPosition()).Length(), 1e-6f);
    b.RunUntilIdle();
    EXPECT_EQ(b.game.world->GetChildCount(), 0);
}

TEST_F(ProjectileNodes, SalvoRocketsAreHiddenUntilTheyStart)
{
    ProjectileBattle b;
    RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_FIGHTER, 4, 4);
    RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 9, 4);
    b.Projectiles().FireRocketSalvo(LaunchAt(a.GetTopPosition(), Vec3(1.0f, 0.0f, 0.0f)), a, t);
    auto hidden = [&](int i) {
        const SceneNode* n = b.Projectiles().GetProjectile(i)->GetNode();
        EXPECT_NE(n, nullptr);
        return n && (n->flags & NodeFlagHidden) != 0;
    };
    // Not even drawn once at the launcher before the first step.
    EXPECT_FALSE(hidden(0));
    for (int i = 1; i < 8; ++i)
        EXPECT_TRUE(hidden(i)) << i;
    for (int s = 1; s <= 4; ++s) {
        b.StepOnce();
        EXPECT_EQ(hidden(1), s < 4) << s;
        EXPECT_TRUE(hidden(2)) << s;
    }
    b.Projectiles().UpdateTransforms();
    const auto* r = dynamic_cast<const RocketSalvoProjectile*>(b.Projectiles().GetProjectile(0));
    ASSERT_NE(r, nullptr);
    Matrix4 expected;
    expected.SetIdentity();
    expected.SetFromDirection(r->GetDirection());
    expected.row[3].Assign(r->GetPosition());
    EXPECT_LT(Difference(r->GetNode()->local, expected), 1e-6f);
}

TEST_F(ProjectileNodes, BarrageTrailHangsBehindItsRocket)
{
    ProjectileBattle b;
    RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_MLRS, 4, 4);
    RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 9, 4);
    const Vec3 up(0.3f, 0.9f, 0.3f);
    b.Projectiles().FireRocketBarrage(LaunchAt(a.GetTopPosition(), up), a, t);
    const auto* r = dynamic_cast<const RocketBarrageProjectile*>(b.Projectiles().GetProjectile(0));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->GetTrail(), nullptr);
    EXPECT_EQ(r->GetTrail()->GetParent(), r->GetNode());
    // A rocket waiting for its start shows neither itself nor its exhaust.
    const auto* second = dynamic_cast<const RocketBarrageProjectile*>(b.Projectiles().GetProjectile(1));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->GetTrail(), nullptr);
    for (int i = 1; i <= 30; ++i) {
        EXPECT_EQ((second->GetNode()->flags & NodeFlagHidden) != 0, i <= 8) << i;
        EXPECT_EQ(second->GetTrail()->IsEnabled(), i > 8) << i;
        EXPECT_FALSE(r->GetNode()->flags & NodeFlagHidden);
        EXPECT_TRUE(r->GetTrail()->IsEnabled());
        b.StepOnce();
    }
    b.Projectiles().UpdateTransforms();
    const Matrix4& rocket = r->GetNode()->world;
    EXPECT_LT((rocket.row[3] - r->GetPosition()).Length(), 1e-6f);
    // The trail: the rocket's matrix turned 180 degrees about X, then 0.3 along its own Z.
    Matrix4 trail;
    rocket.RotatedX(180.0f, trail);
    trail.Translate(0.0f, 0.0f, 0.3f);
    EXPECT_LT(Difference(r->GetTrail()->world, trail), 1e-5f);
    b.Projectiles().Clear();
    EXPECT_EQ(b.game.world->GetChildCount(), 0);
}

// Without its model, or without a world scene, a projectile has no node and flies the same.
TEST_F(ProjectileNodes, MissingModelsOrSceneLeaveTheFlightAlone)
{
    int hitSteps[3] = {};
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        if (run == 1)
            ReleaseProjectileModels();
        ProjectileBattle b(run != 2);
        RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_MLRS, 4, 4);
        RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 9, 4);
        b.Projectiles().FireRocketBarrage(LaunchAt(a.GetTopPosition(), Vec3(0.0f, 1.0f, 0.2f)), a, t);
        const Projectile* p = b.Projectiles().GetProjectile(0);
        EXPECT_EQ(p->GetNode() != nullptr, run == 0);
        b.Projectiles().UpdateTransforms();
        b.RunUntilIdle();
        ASSERT_EQ(t.hits.size(), 6u);
        hitSteps[run] = t.hits.back().step;
    }
    EXPECT_EQ(hitSteps[1], hitSteps[0]);
    EXPECT_EQ(hitSteps[2], hitSteps[0]);
}

} // namespace
