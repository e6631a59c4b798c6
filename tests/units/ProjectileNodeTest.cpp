// What the projectiles show: their nodes under the world scene, the matrices they write each frame,
// rockets hidden until they start, the barrage's trail, and flights without a node where models or
// the scene are missing.
#include <cmath>
#include <functional>

#include "ProjectileTestSupport.h"
#include "core/DataFile.h"
#include "core/DataTestSupport.h"
#include "units/UnitResources.h"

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

// Gives each test a data folder of its own holding the same minimal model under every projectile
// model's name, so the nodes can be tested without the real assets.
class ProjectileNodes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The data root is shared by the whole process, so it is read before being replaced and
        // put back in TearDown; otherwise later tests would look in this scratch folder.
        savedRoot_ = GetDataRoot();
        for (const char* name : {"Projectiles/CanonBall", "Projectiles/Rocket", "Projectiles/FireSpit",
                                 "Projectiles/Grenade", "Particles/Rocket"})
            folder_.Write(std::string(name) + ".CNT", kMinimalModel);
        // The root has to point at the folder, with its files already written, before the models
        // load.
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

// Takes the largest distance between matching rows, so one tolerance bounds the axes and the
// position alike.
float Difference(const Matrix4& a, const Matrix4& b)
{
    float d = 0.0f;
    for (int r = 0; r < 4; ++r)
        d = std::max(d, (a.row[r] - b.row[r]).Length());
    return d;
}

// The index one past the last model must give null and not read beyond the table. TearDown
// releases the models a second time after this test, so releasing with nothing loaded has to work
// too.
TEST_F(ProjectileNodes, ModelsLoadAndGoAgain)
{
    for (int m = 0; m < PROJECTILE_MODEL_COUNT; ++m)
        EXPECT_NE(GetProjectileModel(m), nullptr) << m;
    EXPECT_EQ(GetProjectileModel(PROJECTILE_MODEL_COUNT), nullptr);
    ReleaseProjectileModels();
    for (int m = 0; m < PROJECTILE_MODEL_COUNT; ++m)
        EXPECT_EQ(GetProjectileModel(m), nullptr) << m;
}

// Follows one shot from launch to impact, checking that its node is attached, placed and finally
// removed.
TEST_F(ProjectileNodes, ShotNodeFollowsTheFlightAndGoesWithIt)
{
    ProjectileBattle b;
    RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_MED_TANK, 4, 4);
    RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 7, 4);
    const int slot = b.Projectiles().FireShot(a.GetTopPosition(), a, t, 0.06f);
    const auto* shot = dynamic_cast<const ShotProjectile*>(b.Projectiles().GetProjectile(slot));
    ASSERT_NE(shot, nullptr);
    // A borrowed pointer: the node goes when the shot lands, so neither it nor the shot is touched
    // after RunUntilIdle.
    SceneNode* node = shot->GetNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetParent(), b.game.world);
    EXPECT_EQ(node->GetType(), NodeMesh);
    EXPECT_EQ(node->name.ToBytes(), "Proj");
    for (int i = 0; i < 3; ++i)
        b.StepOnce();
    // The steps move the shot itself; its node is compared only once UpdateTransforms has written
    // the new position into it.
    b.Projectiles().UpdateTransforms();
    Matrix4 expected;
    // A shot's matrix holds scale and position but no turn. The 0.06 is the size handed to
    // FireShot.
    expected.SetScaling(0.06f, 0.06f, 0.06f);
    expected.row[3].Set(shot->GetPosition().x, shot->GetPosition().y, shot->GetPosition().z);
    expected.row[3].w = 1.0f;
    EXPECT_LT(Difference(node->local, expected), 1e-6f);
    // The world scene's own update keeps what the projectile wrote.
    UpdateWorldMatrices(b.game.world, IdentityMatrix());
    EXPECT_LT((node->world.row[3] - shot->GetPosition()).Length(), 1e-6f);
    b.RunUntilIdle();
    // The unit effects are not loaded in this fixture, so the impact leaves nothing behind and the
    // world must be empty again.
    EXPECT_EQ(b.game.world->GetChildCount(), 0);
}

TEST_F(ProjectileNodes, SalvoRocketsAreHiddenUntilTheyStart)
{
    ProjectileBattle b;
    RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_FIGHTER, 4, 4);
    RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 9, 4);
    b.Projectiles().FireRocketSalvo(LaunchAt(a.GetTopPosition(), Vec3(1.0f, 0.0f, 0.0f)), a, t);
    // A missing node fails the test and then counts as not hidden, which avoids reading flags
    // through null.
    auto hidden = [&](int i) {
        const SceneNode* n = b.Projectiles().GetProjectile(i)->GetNode();
        EXPECT_NE(n, nullptr);
        return n && (n->flags & NodeFlagHidden) != 0;
    };
    // Not even drawn once at the launcher before the first step.
    EXPECT_FALSE(hidden(0));
    for (int i = 1; i < 8; ++i)
        EXPECT_TRUE(hidden(i)) << i;
    // Rocket 1 has a delay of 4: it is hidden after steps 1 to 3 and shown after step 4. Rocket 2,
    // with a delay of 8, stays hidden throughout.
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
    // A rocket is turned to its flight direction and, unlike the shot, keeps its full size.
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
    // Being a child of the rocket's node, the trail is removed together with it.
    EXPECT_EQ(r->GetTrail()->GetParent(), r->GetNode());
    // A rocket waiting for its start shows neither itself nor its exhaust.
    const auto* second = dynamic_cast<const RocketBarrageProjectile*>(b.Projectiles().GetProjectile(1));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->GetTrail(), nullptr);
    // The checks come before the step, so round i sees the state after i - 1 steps. With a delay
    // of 8 the second rocket is still hidden in round 8, after seven steps, and appears in round
    // 9. The first rocket must still be flying after all 30, as it is read below.
    for (int i = 1; i <= 30; ++i) {
        EXPECT_EQ((second->GetNode()->flags & NodeFlagHidden) != 0, i <= 8) << i;
        EXPECT_EQ(second->GetTrail()->IsEnabled(), i > 8) << i;
        EXPECT_FALSE(r->GetNode()->flags & NodeFlagHidden);
        EXPECT_TRUE(r->GetTrail()->IsEnabled());
        b.StepOnce();
    }
    b.Projectiles().UpdateTransforms();
    // The world matrices are read without a call to UpdateWorldMatrices, so UpdateTransforms alone
    // has to bring rocket and trail up to date. This is a reference into the node and ends with
    // the Clear below.
    const Matrix4& rocket = r->GetNode()->world;
    EXPECT_LT((rocket.row[3] - r->GetPosition()).Length(), 1e-6f);
    // The trail: the rocket's matrix turned 180 degrees about X, then 0.3 along its own Z.
    Matrix4 trail;
    rocket.RotatedX(180.0f, trail);
    // The half turn leaves this Z pointing out of the rocket's tail, so the shift puts the trail
    // behind it. Shifting before the turn would put it in front.
    trail.Translate(0.0f, 0.0f, 0.3f);
    EXPECT_LT(Difference(r->GetTrail()->world, trail), 1e-5f);
    // Clearing in mid-flight must take the nodes away too, not just the projectiles.
    b.Projectiles().Clear();
    EXPECT_EQ(b.game.world->GetChildCount(), 0);
}

// Without its model, or without a world scene, a projectile has no node and flies the same.
TEST_F(ProjectileNodes, MissingModelsOrSceneLeaveTheFlightAlone)
{
    // Run 0 has models and scene, run 1 has no models, and run 2 has neither, as the models
    // released in run 1 are not loaded again. The order of the runs therefore matters.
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
        // With no node to write to, this call must simply do nothing to the flight.
        b.Projectiles().UpdateTransforms();
        b.RunUntilIdle();
        ASSERT_EQ(t.hits.size(), 6u);
        // The step of the last of the six hits, so it covers the start delays as well as the
        // flights.
        hitSteps[run] = t.hits.back().step;
    }
    EXPECT_EQ(hitSteps[1], hitSteps[0]);
    EXPECT_EQ(hitSteps[2], hitSteps[0]);
}

// The impact effects of each kind, cloned under the world scene at the target's top point.
class ProjectileImpacts : public ProjectileNodes
{
protected:
    void SetUp() override
    {
        // The effect files must exist before the resources load. Effects numbered below the small
        // blood splat get no file here.
        for (int e = EFFECT_BLOOD_SPLAT_SMALL; e < UNIT_EFFECT_COUNT; ++e)
            folder_.Write(std::string(GetUnitEffectPath(e)) + ".CNT", kMinimalModel);
        ProjectileNodes::SetUp();
        // Comes after the base SetUp, which points the data root at the folder these effects are
        // read from.
        LoadUnitResources();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, releasing the effects before the base class puts the old data
        // root back.
        ReleaseUnitResources();
        ProjectileNodes::TearDown();
    }
};

// The effects under the world scene, by name, leaving out the projectiles' own nodes.
std::vector<std::string> Effects(const SceneNode* world)
{
    std::vector<std::string> names;
    for (int i = 0; i < world->GetChildCount(); ++i) {
        const std::string name = world->GetChild(i)->name.ToBytes();
        // Cuts the name after its first slash, so "Folder/Ricochet" becomes "Ricochet". Without a
        // slash, find gives npos, adding 1 wraps to 0 and the whole name is kept.
        if (name != "Proj")
            names.push_back(name.substr(name.find('/') + 1));
    }
    return names;
}

// Fires each weapon at one target and compares what is left in the world and what was heard, both
// in order.
TEST_F(ProjectileImpacts, EachKindLeavesItsEffects)
{
    using Fire = std::function<void(ProjectileManager&, RecordingUnit&, RecordingUnit&)>;
    const Fire bullet = [](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
        p.FireBullet(a.GetTopPosition(), a, t);
    };
    const Fire shot = [](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
        p.FireShot(a.GetTopPosition(), a, t, 0.06f);
    };
    const Fire bomb = [](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
        p.DropBomb(10.0f, LaunchAt(a.GetTopPosition(), Vec3(1, 0, 0)), a, t);
    };
    const Fire shell = [](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
        p.FireShell(60.0f, LaunchAt(a.GetTopPosition(), Vec3(1, 1, 0)), a, t);
    };
    struct Case
    {
        const char* name;
        Fire fire;
        // Whether the target is infantry; it changes the effects and sounds of the impact. The
        // attacker is the same in all cases.
        bool infantry;
        std::vector<std::string> effects;
        // Everything heard from launch to impact, so launch sounds come first; the bullet has only
        // its impact sound.
        std::vector<int> sounds;
    };
    const Case cases[] = {
        {"bullet at infantry", bullet, true, {"BloodSplatSmall"}, {SOUND_HEAD_SHOT}},
        {"bullet at a tank", bullet, false, {"Ricochet"}, {SOUND_RICOCHET}},
        {"shot at infantry",
         shot,
         true,
         {"BloodSplatSmall", "ComboExplosion_missile"},
         {SOUND_SHOT_LAUNCH, SOUND_INFANTRY_IMPACT}},
        {"shot at a tank", shot, false, {"ComboExplosion_missile"}, {SOUND_SHOT_LAUNCH, SOUND_SHOT_IMPACT}},
        {"bomb at infantry", bomb, true, {"ComboExplosion_grenade"}, {SOUND_BOMB_DROP, SOUND_BOMB_IMPACT}},
        {"shell at a tank",
         shell,
         false,
         {"ComboExplosion_grenade"},
         {SOUND_SHELL_LAUNCH, SOUND_SHELL_IMPACT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectileBattle b;
        RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_MED_TANK, 4, 4);
        RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 6, 5, c.infantry);
        c.fire(b.Projectiles(), a, t);
        b.RunUntilIdle();
        EXPECT_EQ(Effects(b.game.world), c.effects);
        EXPECT_EQ(b.host.SoundIds(), c.sounds);
        // At the target's top point; the bullet's spark turned back towards the shooter.
        const SceneNode* last = b.game.world->GetChild(b.game.world->GetChildCount() - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_LT((last->world.row[3] - t.GetTopPosition()).Length(), 1e-5f);
        if (std::string(c.name) == "bullet at a tank") {
            // From the target to the shooter, the reverse of the bullet's path; the spark's Z axis
            // must match it.
            Vec3 back = a.GetTopPosition() - t.GetTopPosition();
            back.Normalise();
            EXPECT_LT((last->world.row[2] - back).Length(), 1e-5f);
        }
        // Effects stay in the world until released, so they are dropped here while this round's
        // battle still exists.
        ReleaseUnitEffects();
    }
}

// A salvo rocket hitting infantry shows only the blood splat; the barrage's explosion lands
// within 0.2 of the top point on each axis; a flak burst's spark is turned at random.
TEST_F(ProjectileImpacts, VolleyImpacts)
{
    // All three volleys share this battle, so the effects are released after each one to keep the
    // next count its own.
    ProjectileBattle b;
    RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_FIGHTER, 4, 4);
    RecordingUnit& trooper = b.Spawn(TEAM_GREEN, UT_TROOPER, 6, 5, true);
    RecordingUnit& tank = b.Spawn(TEAM_GREEN, UT_MED_TANK, 8, 5);
    b.Projectiles().FireRocketSalvo(LaunchAt(a.GetTopPosition(), Vec3(1, 0, 0)), a, trooper);
    b.RunUntilIdle();
    EXPECT_EQ(Effects(b.game.world), std::vector<std::string>(8, "BloodSplatSmall"));
    ReleaseUnitEffects();

    b.Projectiles().FireRocketBarrage(LaunchAt(a.GetTopPosition(), Vec3(0, 1, 0)), a, tank);
    b.RunUntilIdle();
    ASSERT_EQ(Effects(b.game.world), std::vector<std::string>(6, "ComboExplosion_barrage"));
    const Vec3 top = tank.GetTopPosition();
    // No projectile nodes are left once the battle is idle, so children 0 to 5 are the six
    // explosions.
    for (int i = 0; i < 6; ++i) {
        const Vec3 at = b.game.world->GetChild(i)->world.row[3];
        EXPECT_LE(std::fabs(at.x - top.x), 0.2f + 1e-5f);
        EXPECT_LE(std::fabs(at.y - top.y), 0.2f + 1e-5f);
        EXPECT_LE(std::fabs(at.z - top.z), 0.2f + 1e-5f);
        // An explosion exactly on the top point would mean that no random offset was applied.
        EXPECT_GT((at - top).Length(), 0.0f);
    }
    ReleaseUnitEffects();

    b.Projectiles().FireFlak(a, tank);
    b.RunUntilIdle();
    ASSERT_EQ(Effects(b.game.world), std::vector<std::string>(6, "Ricochet"));
    for (int i = 0; i < 6; ++i) {
        const Matrix4& m = b.game.world->GetChild(i)->world;
        EXPECT_LT((m.row[3] - top).Length(), 1e-5f);
        // However it is turned, the spark must keep an unscaled X axis at a right angle to its Y
        // axis.
        EXPECT_NEAR(m.row[0].Length(), 1.0f, 1e-5f);
        EXPECT_NEAR(m.row[0].Dot(m.row[1]), 0.0f, 1e-5f);
    }
    // Two sparks of the same burst must face different ways, which a fixed turn would fail.
    EXPECT_GT((b.game.world->GetChild(0)->world.row[2] - b.game.world->GetChild(1)->world.row[2]).Length(),
              1e-3f);
    ReleaseUnitEffects();
}

} // namespace
