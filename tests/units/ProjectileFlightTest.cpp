// Projectile flights: when each kind tells its attacker it fired, when it hits and what it plays,
// the ballistic arcs, the rockets' starts, ramps and homing, the busy test, a full set, units
// that are gone, vectors with no direction, and clearing mid-flight.
#include <cmath>
#include <functional>

#include "ProjectileTestSupport.h"
#include "battle/UnitServices.h"
#include "units/ProjectileLaunch.h"

namespace {

using namespace projtest;

bool IsFinite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Vec3 Horizontal(const Vec3& from, const Vec3& to)
{
    Vec3 d(to.x - from.x, 0.0f, to.z - from.z);
    d.Normalise();
    return d;
}

// The forward axis raised by the angle over the horizontal direction.
Vec3 Raised(const Vec3& horizontal, float degrees)
{
    const float r = degrees * 0.017453292f;
    return Vec3(horizontal.x * std::cos(r), std::sin(r), horizontal.z * std::cos(r));
}

std::vector<int> HitSteps(const RecordingUnit& unit)
{
    std::vector<int> steps;
    for (const Hit& h : unit.hits)
        steps.push_back(h.step);
    return steps;
}

// Each kind's moments, one projectile (or volley) fired on step 0 at a tank or a trooper.
TEST(ProjectileFlight, EachKindFiresAndHitsOnItsSteps)
{
    struct Case
    {
        const char* name;
        bool infantryTarget;
        std::function<void(ProjectileManager&, RecordingUnit&, RecordingUnit&)> fire;
        std::vector<int> fired;
        std::vector<int> hits;
        std::vector<SoundEvent> sounds;
    };
    auto shotFrom2 = [](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
        p.FireShot(t.GetTopPosition() - Vec3(2.0f, 0.0f, 0.0f), a, t, 0.06f);
    };
    const Case cases[] = {
        {"bullet at a tank",
         false,
         [](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
             p.FireBullet(a.GetTopPosition(), a, t);
         },
         {1},
         {13},
         {{13, SOUND_RICOCHET}}},
        {"bullet at a trooper",
         true,
         [](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
             p.FireBullet(a.GetTopPosition(), a, t);
         },
         {1},
         {13},
         {{13, SOUND_HEAD_SHOT}}},
        // 0.16 units a step: 1.76 after 11 steps, 0.24 short and inside the hit distance.
        {"shot at a tank", false, shotFrom2, {1}, {11}, {{0, SOUND_SHOT_LAUNCH}, {11, SOUND_SHOT_IMPACT}}},
        {"shot at a trooper",
         true,
         shotFrom2,
         {1},
         {11},
         {{0, SOUND_SHOT_LAUNCH}, {11, SOUND_INFANTRY_IMPACT}}},
        // Countdowns 16 .. 56: the first two burst without telling the gun.
        {"flak",
         false,
         [](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) { p.FireFlak(a, t); },
         {4, 12, 20, 28, 36},
         {16, 24, 32, 40, 48, 56},
         {{16, 19}, {24, 19}, {32, 19}, {40, 19}, {48, 19}, {56, 19}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectileBattle b;
        RecordingUnit& attacker = b.Spawn(TEAM_BLUE, UT_MED_TANK, 4, 4);
        RecordingUnit& target =
            b.Spawn(TEAM_GREEN, c.infantryTarget ? UT_TROOPER : UT_MED_TANK, 6, 4, c.infantryTarget);
        c.fire(b.Projectiles(), attacker, target);
        b.RunUntilIdle();
        EXPECT_EQ(attacker.fired, c.fired);
        EXPECT_EQ(HitSteps(target), c.hits);
        ASSERT_EQ(b.host.sounds.size(), c.sounds.size());
        for (size_t i = 0; i < c.sounds.size(); ++i) {
            EXPECT_EQ(b.host.sounds[i].step, c.sounds[i].step) << i;
            EXPECT_EQ(b.host.sounds[i].id, c.sounds[i].id) << i;
        }
        for (const Hit& h : target.hits)
            EXPECT_EQ(h.attackerId, attacker.GetId());
    }
}

TEST(ProjectileFlight, ShotStopsShortOrPastTheAimPoint)
{
    ProjectileBattle b;
    RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_MED_TANK, 4, 4);
    RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 6, 4);
    const Vec3 aim = t.GetTopPosition();
    const int slot = b.Projectiles().FireShot(aim - Vec3(2.0f, 0.0f, 0.0f), a, t, 0.06f);
    for (int i = 0; i < 10; ++i)
        b.StepOnce();
    const auto* shot = dynamic_cast<const ShotProjectile*>(b.Projectiles().GetProjectile(slot));
    ASSERT_NE(shot, nullptr);
    EXPECT_NEAR(aim.x - shot->GetPosition().x, 0.40f, 1e-4f);
    b.StepOnce();
    EXPECT_EQ(b.Projectiles().GetProjectile(slot), nullptr);
    EXPECT_EQ(HitSteps(t), std::vector<int>{11});
}

// Raised by their own angle, grenades and shells come down on the aim point after the flight time
// of the launch speed, unless the step budget ends first; speeds 0 and -1 fly out the budget.
TEST(ProjectileFlight, BallisticArcsComeDownOnTheAimPointOrRunOutTheirBudget)
{
    struct Case
    {
        const char* name;
        int kind; // 0 bomb, 1 grenade, 2 shell
        float angle;
        float distance;
        float rise;  // aim height over the launch point
        float raise; // the launch axis's own elevation
        int hitStep; // 0: the flight time of the speed
        bool landsOnAim;
    };
    const Case cases[] = {
        {"grenade 45 at 3 units", 1, 45.0f, 3.0f, 0.0f, 45.0f, 0, true},
        {"grenade 45 at 10 units", 1, 45.0f, 10.0f, 0.0f, 45.0f, 0, true},
        {"shell 60 at 4 units, 1 up", 2, 60.0f, 4.0f, 1.0f, 60.0f, 0, true},
        // About 1.88 s of flight against a 1.6 s budget.
        {"shell 60 at 10 units", 2, 60.0f, 10.0f, 0.0f, 60.0f, 80, false},
        {"shell above the line of fire", 2, 60.0f, 10.0f, 20.0f, 60.0f, 80, false},
        {"grenade on the line of fire", 1, 45.0f, 4.0f, 4.0f, 45.0f, 120, false},
        {"bomb 10 at 3 units, 1 down", 0, 10.0f, 3.0f, -1.0f, 10.0f, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectileBattle b;
        RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_ARTILLERY, 4, 4);
        RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 8, 4);
        const Vec3 aim = t.GetTopPosition();
        const Vec3 along = Horizontal(a.GetTopPosition(), aim);
        const Vec3 launch = aim - along * c.distance - Vec3(0.0f, c.rise, 0.0f);
        const Matrix4 m = LaunchAt(launch, Raised(along, c.raise));
        const float speed = BallisticLaunchSpeed(c.angle, launch, aim);
        ProjectileManager& p = b.Projectiles();
        const int slot = c.kind == 0   ? p.DropBomb(c.angle, m, a, t)
                         : c.kind == 1 ? p.ThrowGrenade(c.angle, m, a, t)
                                       : p.FireShell(c.angle, m, a, t);
        const auto* flight = dynamic_cast<const BallisticProjectile*>(p.GetProjectile(slot));
        ASSERT_NE(flight, nullptr);
        EXPECT_FLOAT_EQ(flight->GetSpeed(), speed);
        Vec3 last;
        while (p.GetProjectile(slot)) {
            last = flight->GetPosition();
            b.StepOnce();
        }
        ASSERT_EQ(t.hits.size(), 1u);
        EXPECT_EQ(a.fired, std::vector<int>{1});
        if (c.landsOnAim) {
            const float horizontal = c.distance;
            const float tanA = std::tan(c.angle * 0.017453292f);
            const float seconds = std::sqrt(2.0f * (horizontal * tanA - c.rise) / PROJECTILE_GRAVITY);
            // It hits on the way down, inside its hit distance, before the arc reaches the aim
            // point and well before its budget ends.
            const float steps = seconds / PROJECTILE_STEP_SECONDS;
            EXPECT_LE(t.hits[0].step, steps + 1.0f);
            EXPECT_GE(t.hits[0].step, steps * 0.8f);
            EXPECT_LT(t.hits[0].step, c.kind == 1 ? 120 : 80);
            const float radius = c.kind == 1 ? 0.6f : 0.5f;
            EXPECT_LT((last - aim).Length(), radius + std::fabs(speed) * PROJECTILE_STEP_SECONDS);
        } else {
            EXPECT_EQ(t.hits[0].step, c.hitStep);
        }
        EXPECT_TRUE(IsFinite(last));
    }
}

TEST(ProjectileFlight, SalvoRocketsStartHiddenAndApart)
{
    ProjectileBattle b;
    RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_FIGHTER, 4, 4);
    RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 6, 4);
    const Vec3 from = a.GetTopPosition() + Vec3(0.0f, 1.0f, 0.0f);
    ASSERT_EQ(b.Projectiles().FireRocketSalvo(LaunchAt(from, Horizontal(from, t.GetTopPosition())), a, t), 8);
    b.RunUntilIdle();
    // Rocket i starts on step 4i; the first starts without its sound.
    std::vector<SoundEvent> launches;
    for (const SoundEvent& s : b.host.sounds)
        if (s.id == SOUND_SALVO_LAUNCH)
            launches.push_back(s);
    ASSERT_EQ(launches.size(), 7u);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(launches[size_t(i - 1)].step, 4 * i);
    ASSERT_EQ(t.hits.size(), 8u);
    // Each tells the fighter at its second step and again at its hit.
    EXPECT_EQ(a.fired.size(), 16u);
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(std::find(a.fired.begin(), a.fired.end(), 4 * i + 2), a.fired.end()) << i;
    for (size_t i = 1; i < 8; ++i)
        EXPECT_GE(t.hits[i].step, t.hits[i - 1].step);
}

TEST(ProjectileFlight, BarrageRampsToFullSpeedThenHomes)
{
    ProjectileBattle b;
    RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_MLRS, 4, 4);
    RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 8, 4);
    // Launched steeply upwards, so only the homing brings the rockets down.
    const Vec3 from = a.GetTopPosition();
    const Vec3 launchAxis = Raised(Horizontal(from, t.GetTopPosition()), 70.0f);
    const Matrix4 m = LaunchAt(from, launchAxis);
    ASSERT_EQ(b.Projectiles().FireRocketBarrage(m, a, t), 6);
    const auto* first = dynamic_cast<const RocketBarrageProjectile*>(b.Projectiles().GetProjectile(0));
    ASSERT_NE(first, nullptr);
    for (int n = 1; n <= 30; ++n) {
        b.StepOnce();
        const float expected = std::min(0.01f * float(n) * float(n + 1), 7.0f);
        EXPECT_NEAR(first->GetSpeed(), expected, 1e-3f) << n;
        const Vec3 d = first->GetDirection();
        const float turned = (d - launchAxis).Length();
        if (n < 26) {
            EXPECT_NEAR(turned, 0.0f, 1e-6f) << n;
        } else {
            EXPECT_GT(turned, 1e-3f) << n;
        }
    }
    b.RunUntilIdle();
    ASSERT_EQ(t.hits.size(), 6u);
    for (const Hit& h : t.hits)
        EXPECT_LE(h.step, 8 * 5 + 120);
    std::vector<int> launches;
    for (const SoundEvent& s : b.host.sounds)
        if (s.id == SOUND_BARRAGE_LAUNCH)
            launches.push_back(s.step);
    EXPECT_EQ(launches, (std::vector<int>{8, 16, 24, 32, 40}));
    // Each rocket tells the launcher on its 20th moving step.
    EXPECT_EQ(a.fired, (std::vector<int>{20, 28, 36, 44, 52, 60}));
}

// Busy from the launch of a volley to the end of the step in which its last projectile hits;
// the battle's busy test and its action-in-progress test read it through the entry points.
TEST(ProjectileFlight, BusyUntilTheLastHit)
{
    ProjectileBattle b;
    RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_ANTIAIR, 4, 4);
    RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_FIGHTER, 6, 4);
    EXPECT_EQ(b.Projectiles().IsBusy(), 0);
    EXPECT_FALSE(AreProjectilesBusy());
    b.Projectiles().FireFlak(a, t);
    EXPECT_EQ(b.Projectiles().IsBusy(), 1);
    EXPECT_TRUE(AreProjectilesBusy());
    EXPECT_TRUE(b.list->IsActionInProgress());
    for (int i = 1; i < 56; ++i) {
        b.StepOnce();
        EXPECT_EQ(b.Projectiles().IsBusy(), 1) << i;
    }
    EXPECT_EQ(b.Projectiles().CountLive(), 1);
    b.StepOnce();
    EXPECT_EQ(b.Projectiles().IsBusy(), 0);
    EXPECT_FALSE(AreProjectilesBusy());
    EXPECT_FALSE(b.list->IsActionInProgress());
    EXPECT_EQ(t.hits.size(), 6u);
}

// With every slot taken a launch neither touches the projectiles in flight nor leaves anyone
// waiting: that projectile's attacker is told it fired and its target takes the damage at once.
TEST(ProjectileFlight, FullSetResolvesTheLaunchAtOnce)
{
    struct Case
    {
        const char* name;
        std::function<int(ProjectileManager&, RecordingUnit&, RecordingUnit&)> fire;
        int flying;   // of the second launch
        int resolved; // hits on step 0
        float share;  // of 0.6
    };
    const Matrix4 m = LaunchAt(Vec3(0.0f, 1.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f));
    const Case cases[] = {
        {"shot",
         [](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
             return p.FireShot(a.GetTopPosition(), a, t, 0.05f) >= 0 ? 1 : 0;
         },
         0, 1, 1.0f},
        {"bullet",
         [](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
             return p.FireBullet(a.GetTopPosition(), a, t) >= 0 ? 1 : 0;
         },
         0, 1, 1.0f},
        {"shell",
         [m](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
             return p.FireShell(60.0f, m, a, t) >= 0 ? 1 : 0;
         },
         0, 1, 1.0f},
        {"barrage",
         [m](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
             return p.FireRocketBarrage(m, a, t);
         },
         0, 6, 1.0f / 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectileBattle b;
        RecordingUnit& fighter = b.Spawn(TEAM_BLUE, UT_FIGHTER, 4, 4);
        RecordingUnit& gunner = b.Spawn(TEAM_BLUE, UT_MLRS, 4, 6, false, 0.6f);
        RecordingUnit& first = b.Spawn(TEAM_GREEN, UT_MED_TANK, 8, 4);
        RecordingUnit& second = b.Spawn(TEAM_GREEN, UT_HEAVY_TANK, 8, 6);
        ASSERT_EQ(b.Projectiles().FireRocketSalvo(m, fighter, first), 8);
        EXPECT_EQ(b.Projectiles().FindFreeSlot(), -1);
        EXPECT_EQ(c.fire(b.Projectiles(), gunner, second), c.flying);
        EXPECT_EQ(gunner.fired, std::vector<int>(size_t(c.resolved), 0));
        ASSERT_EQ(second.hits.size(), size_t(c.resolved));
        for (const Hit& h : second.hits) {
            EXPECT_EQ(h.step, 0);
            EXPECT_FLOAT_EQ(h.damage, 0.6f * c.share);
            EXPECT_EQ(h.attackerId, gunner.GetId());
        }
        EXPECT_EQ(b.Projectiles().CountLive(), 8);
        b.RunUntilIdle();
        EXPECT_EQ(first.hits.size(), 8u);
        for (const Hit& h : first.hits)
            EXPECT_FLOAT_EQ(h.damage, 0.6f / 8.0f);
    }

    // A volley that finds some slots free flies those and resolves the rest.
    ProjectileBattle b;
    RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_MLRS, 4, 4);
    RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 8, 4);
    for (int i = 0; i < 5; ++i)
        b.Projectiles().FireBullet(a.GetTopPosition(), a, t);
    EXPECT_EQ(b.Projectiles().FireRocketBarrage(m, a, t), 3);
    EXPECT_EQ(t.hits.size(), 3u);
    b.RunUntilIdle();
    EXPECT_EQ(t.hits.size(), 5u + 6u);
}

// Units are looked up when they are needed: a target gone takes nothing and shows nothing, an
// attacker gone is not told it fired; either way the projectile ends on its step.
TEST(ProjectileFlight, GoneUnitsAreLeftAlone)
{
    using Fire = std::function<void(ProjectileManager&, RecordingUnit&, RecordingUnit&)>;
    const Matrix4 m = LaunchAt(Vec3(0.0f, 1.0f, 0.0f), Vec3(1.0f, 0.0f, 0.0f));
    const Fire bullet = [](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
        p.FireBullet(a.GetTopPosition(), a, t);
    };
    const Fire salvo = [m](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
        p.FireRocketSalvo(m, a, t);
    };
    const Fire flak = [](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) { p.FireFlak(a, t); };
    struct Case
    {
        const char* name;
        bool removeTarget;
        Fire fire;
        int steps; // 0: not checked
    };
    const Case cases[] = {
        {"bullet, target gone", true, bullet, 13}, {"flak, target gone", true, flak, 56},
        {"salvo, target gone", true, salvo, 0},    {"bullet, attacker gone", false, bullet, 13},
        {"flak, attacker gone", false, flak, 56},  {"salvo, attacker gone", false, salvo, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectileBattle b;
        RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_ANTIAIR, 4, 4);
        RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 8, 4);
        c.fire(b.Projectiles(), a, t);
        const int targetId = t.GetId();
        b.Remove(c.removeTarget ? t : a); // a or t dangles from here on
        const int steps = b.RunUntilIdle();
        if (c.steps) {
            EXPECT_EQ(steps, c.steps);
        }
        EXPECT_EQ(b.Projectiles().IsBusy(), 0);
        if (c.removeTarget) {
            for (const SoundEvent& s : b.host.sounds)
                EXPECT_EQ(s.id, SOUND_SALVO_LAUNCH); // no impact
            continue;
        }
        // The hits still land, with no attacker named.
        const auto* target = dynamic_cast<const RecordingUnit*>(b.list->FindUnitById(targetId));
        ASSERT_NE(target, nullptr);
        EXPECT_FALSE(target->hits.empty());
        for (const Hit& h : target->hits)
            EXPECT_EQ(h.attackerId, 0);
    }
}

// No vector without a length turns into a direction: a shot or a salvo started on its aim point
// keeps its direction and hits at once, a ricochet between units on one point stays finite.
TEST(ProjectileFlight, VectorsWithoutDirectionKeepTheLastOne)
{
    struct Case
    {
        Vec3 v;
        Vec3 before;
        Vec3 after;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}},
        {{1e-9f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {{0.0f, 3.0f, 4.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.6f, 0.8f}},
    };
    for (const Case& c : cases) {
        Vec3 d = c.before;
        NormaliseOrKeep(c.v, d);
        EXPECT_NEAR((d - c.after).Length(), 0.0f, 1e-6f);
    }

    ProjectileBattle b;
    RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_FIGHTER, 4, 4);
    RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 4, 4); // one point
    const Vec3 aim = t.GetTopPosition();
    const ShotProjectile shot(0.1f, 0.06f, aim, a, t);
    EXPECT_TRUE(IsFinite(shot.GetDirection()));
    EXPECT_NEAR(shot.GetDirection().Length(), 1.0f, 1e-6f);
    const RocketSalvoProjectile rocket(0.1f, 0, aim, a, t, Vec3(0.0f, 0.0f, -2.0f));
    EXPECT_NEAR((rocket.GetDirection() - Vec3(0.0f, 0.0f, -1.0f)).Length(), 0.0f, 1e-6f);
    // Fired from the aim point, a shot has passed it after one step, and hits.
    b.Projectiles().FireShot(aim, a, t, 0.06f);
    b.Projectiles().FireBullet(aim, a, t);
    b.RunUntilIdle();
    EXPECT_EQ(HitSteps(t), (std::vector<int>{1, 13}));
}

TEST(ProjectileFlight, ClearDropsTheFlightsWithoutDamage)
{
    ProjectileBattle b;
    RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_FIGHTER, 4, 4);
    RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 8, 4);
    b.Projectiles().FireRocketSalvo(LaunchAt(a.GetTopPosition(), Vec3(1.0f, 0.0f, 0.0f)), a, t);
    for (int i = 0; i < 10; ++i)
        b.StepOnce();
    b.Projectiles().Clear();
    EXPECT_EQ(b.Projectiles().IsBusy(), 0);
    b.RunUntilIdle();
    EXPECT_TRUE(t.hits.empty());
    EXPECT_EQ(b.game.world->GetChildCount(), 0);
}

// A dying target still takes every later projectile of the volley; the kinds that skip their
// impact sound for a dying target do so from the hit that makes it die.
TEST(ProjectileFlight, DyingTargetTakesTheRestWithoutImpactSounds)
{
    for (bool dies : {false, true}) {
        SCOPED_TRACE(dies);
        ProjectileBattle b;
        RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_FIGHTER, 4, 4);
        RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 8, 4);
        t.dieOnHit = dies;
        b.Projectiles().FireRocketSalvo(LaunchAt(a.GetTopPosition(), Vec3(1.0f, 0.0f, 0.0f)), a, t);
        b.RunUntilIdle();
        EXPECT_EQ(t.hits.size(), 8u);
        int impacts = 0;
        for (int id : b.host.SoundIds())
            impacts += id == SOUND_SALVO_IMPACT ? 1 : 0;
        EXPECT_EQ(impacts, dies ? 0 : 8);
    }
}

} // namespace
