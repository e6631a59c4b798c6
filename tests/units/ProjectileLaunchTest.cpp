// Launches: the volleys' layouts and shares, the launch sounds and cowers of each weapon, and the
// ballistic launch speed against the closed form of the same flight.
#include <cmath>
#include <functional>

#include "ProjectileTestSupport.h"
#include "units/ProjectileLaunch.h"

namespace {

using namespace projtest;

// A launch transform turned and tilted, so its own axes differ from the world's.
Matrix4 TurnedLaunch()
{
    // Turning about Y and then tilting about X leaves no launch axis along its world counterpart
    // except the side axis's level height, so a volley laid out in world axes would miss the
    // expected slots.
    Matrix4 m = RotationYMatrix(30.0f);
    m.RotateX(-20.0f);
    m.row[3].Set(2.0f, 1.5f, -3.0f);
    return m;
}

// Walks from the launch origin in row 3 by x along row 0 and y along row 1. Row 2, the direction
// of fire, takes no part, so every expected slot lies in the plane across the launch axis.
Vec3 Along(const Matrix4& m, float x, float y)
{
    return Vec3(m.row[3].x + m.row[0].x * x + m.row[1].x * y, m.row[3].y + m.row[0].y * x + m.row[1].y * y,
                m.row[3].z + m.row[0].z * x + m.row[1].z * y);
}

// Gives a distance and not a yes or no: callers compare it with their own tolerance.
float Near(const Vec3& a, const Vec3& b)
{
    return (a - b).Length();
}

// Each volley is checked twice: straight after the launch call, while delays and places are still
// untouched by a step, and again once all its projectiles have landed.
TEST(ProjectileLaunch, VolleysLayOutTheirProjectilesAndShareTheDamage)
{
    struct Slot
    {
        float x, y; // along the launch transform's own axes
        int delay;  // start delay or countdown
    };
    // The name also picks the launch call: "salvo" and "barrage" are matched by text, and any
    // other name fires flak.
    struct Case
    {
        const char* name;
        int count;
        std::vector<Slot> slots;
        // Cowers recorded for the whole volley and not for each rocket, so eight salvo rockets
        // still give one.
        int cowers;
    };
    // Slot i starts at step 4i in the salvo, 8i in the barrage and 16 + 8i for flak. The salvo
    // swaps sides on each rocket; the barrage runs through three columns while swapping between
    // two heights, so its six places are all different.
    const Case cases[] = {
        {"salvo",
         8,
         {{-0.25f, 0, 0},
          {0.25f, 0, 4},
          {-0.25f, 0, 8},
          {0.25f, 0, 12},
          {-0.25f, 0, 16},
          {0.25f, 0, 20},
          {-0.25f, 0, 24},
          {0.25f, 0, 28}},
         1},
        {"barrage",
         6,
         {{-0.15f, -0.05f, 0},
          {0.0f, 0.05f, 8},
          {0.15f, -0.05f, 16},
          {-0.15f, 0.05f, 24},
          {0.0f, -0.05f, 32},
          {0.15f, 0.05f, 40}},
         1},
        {"flak", 6, {{0, 0, 16}, {0, 0, 24}, {0, 0, 32}, {0, 0, 40}, {0, 0, 48}, {0, 0, 56}}, 0},
    };
    const Matrix4 launch = TurnedLaunch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new battle for each case keeps slots counting from 0 and stops hits, cowers and sounds
        // carrying over.
        ProjectileBattle b;
        RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_MLRS, 4, 4, false, 0.72f);
        RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 9, 4);
        ProjectileManager& p = b.Projectiles();
        const std::string name = c.name;
        // The volley calls return how many projectiles they launched, unlike the single launches
        // in the next test, which return a slot.
        const int flying = name == "salvo"     ? p.FireRocketSalvo(launch, a, t)
                           : name == "barrage" ? p.FireRocketBarrage(launch, a, t)
                                               : p.FireFlak(a, t);
        ASSERT_EQ(flying, c.count);
        EXPECT_EQ(p.CountLive(), c.count);
        for (int i = 0; i < c.count; ++i) {
            SCOPED_TRACE(i);
            const Projectile* proj = p.GetProjectile(i);
            ASSERT_NE(proj, nullptr);
            // The attacker's 0.72 is split evenly: 0.09 for each of eight rockets, 0.12 for each
            // of six.
            EXPECT_FLOAT_EQ(proj->GetDamage(), 0.72f / float(c.count));
            EXPECT_EQ(proj->GetTargetId(), t.GetId());
            EXPECT_EQ(proj->GetAttackerId(), a.GetId());
            const Slot& s = c.slots[size_t(i)];
            if (const auto* r = dynamic_cast<const RocketSalvoProjectile*>(proj)) {
                EXPECT_EQ(r->GetDelay(), s.delay);
                EXPECT_LT(Near(r->GetPosition(), Along(launch, s.x, s.y)), 1e-5f);
                // Salvo rockets aim from their own slot, so the two sides converge on the target's
                // top point. Barrage rockets ignore the target here and all leave along the launch
                // axis.
                Vec3 towards = t.GetTopPosition() - r->GetPosition();
                towards.Normalise();
                EXPECT_LT(Near(r->GetDirection(), towards), 1e-5f);
            } else if (const auto* r = dynamic_cast<const RocketBarrageProjectile*>(proj)) {
                EXPECT_EQ(r->GetDelay(), s.delay);
                EXPECT_LT(Near(r->GetPosition(), Along(launch, s.x, s.y)), 1e-5f);
                EXPECT_LT(Near(r->GetDirection(), launch.row[2]), 1e-6f);
                // A barrage rocket is launched at rest, even the first one, whose delay is 0.
                EXPECT_EQ(r->GetSpeed(), 0.0f);
            } else {
                const auto* f = dynamic_cast<const FlakProjectile*>(proj);
                ASSERT_NE(f, nullptr);
                EXPECT_EQ(f->GetCountdown(), s.delay);
            }
        }
        // The recorded ids must all be the attacker's; with no cowers expected this compares
        // against an empty list.
        EXPECT_EQ(t.cowers, std::vector<int>(size_t(c.cowers), a.GetId()));
        // The volley plays nothing at launch: its rockets sound when they start.
        EXPECT_TRUE(b.host.sounds.empty());
        b.RunUntilIdle();
        // One hit for each projectile: none may be lost on the way or land twice.
        ASSERT_EQ(t.hits.size(), size_t(c.count));
        float total = 0.0f;
        for (const Hit& h : t.hits)
            total += h.damage;
        EXPECT_NEAR(total, 0.72f, 1e-5f);
    }
}

// Single launches are looked at before any step, so the recorded sounds are those of the launch
// alone.
TEST(ProjectileLaunch, EachWeaponPlaysItsSoundAndMakesItsTargetCower)
{
    using Fire = std::function<int(ProjectileManager&, RecordingUnit&, RecordingUnit&)>;
    const Matrix4 launch = TurnedLaunch();
    struct Case
    {
        // For the ballistic weapons this text also selects the launch angle further down, so
        // renaming a case means changing that choice too.
        const char* name;
        // Decides between the two shot sounds.
        bool infantryAttacker;
        Fire fire;
        std::vector<int> sounds;
        bool cowers;
    };
    const Case cases[] = {
        {"shot from a tank",
         false,
         [](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
             // The last argument does not set the damage, which stays the attacker's 0.45 in the
             // check below.
             return p.FireShot(a.GetTopPosition(), a, t, 0.07f);
         },
         {SOUND_SHOT_LAUNCH},
         false},
        {"shot from a trooper",
         true,
         [](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
             return p.FireShot(a.GetTopPosition(), a, t, 0.06f);
         },
         {SOUND_SHOT_LAUNCH_INFANTRY},
         false},
        {"bullet",
         true,
         [](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
             return p.FireBullet(a.GetTopPosition(), a, t);
         },
         {},
         false},
        {"bomb",
         false,
         [launch](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
             return p.DropBomb(BOMB_DROP_ANGLE, launch, a, t);
         },
         {SOUND_BOMB_DROP},
         true},
        {"grenade",
         true,
         [launch](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
             return p.ThrowGrenade(GRENADE_THROW_ANGLE, launch, a, t);
         },
         {SOUND_GRENADE_TOSS},
         true},
        {"shell",
         false,
         [launch](ProjectileManager& p, RecordingUnit& a, RecordingUnit& t) {
             return p.FireShell(SHELL_FIRE_ANGLE, launch, a, t);
         },
         {SOUND_SHELL_LAUNCH},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectileBattle b;
        RecordingUnit& a = b.Spawn(TEAM_BLUE, UT_MED_TANK, 4, 4, c.infantryAttacker, 0.45f);
        RecordingUnit& t = b.Spawn(TEAM_GREEN, UT_MED_TANK, 7, 5);
        const int slot = c.fire(b.Projectiles(), a, t);
        ASSERT_EQ(slot, 0);
        EXPECT_FLOAT_EQ(b.Projectiles().GetProjectile(0)->GetDamage(), 0.45f);
        EXPECT_EQ(b.host.SoundIds(), c.sounds);
        EXPECT_EQ(t.cowers.size(), c.cowers ? 1u : 0u);
        // A ballistic projectile leaves along the launch axis at the speed for its angle.
        if (const auto* f = dynamic_cast<const BallisticProjectile*>(b.Projectiles().GetProjectile(0))) {
            // Anything that is neither "bomb" nor "grenade" is measured with the shell's angle, so
            // a new ballistic case needs its own branch.
            const float angle = std::string(c.name) == "bomb"      ? BOMB_DROP_ANGLE
                                : std::string(c.name) == "grenade" ? GRENADE_THROW_ANGLE
                                                                   : SHELL_FIRE_ANGLE;
            const float speed = BallisticLaunchSpeed(angle, launch.row[3], t.GetTopPosition());
            EXPECT_FLOAT_EQ(f->GetSpeed(), speed);
            // The stored velocity is the speed times 0.02 along the unit launch axis: a speed of
            // 10 gives a vector 0.2 long.
            EXPECT_LT(Near(f->GetVelocity(), launch.row[2] * (speed * 0.02f)), 1e-5f);
            EXPECT_LT(Near(f->GetPosition(), launch.row[3]), 1e-6f);
        }
    }
}

// v = d / cos(a) * sqrt(g / (2 (d tan(a) - h))) for an aim point d away and h higher, below the
// line of fire d tan(a); -1 above that line and 0 on it.
double ClosedFormSpeed(double degrees, double d, double h)
{
    const double a = degrees * 3.14159265358979323846 / 180.0;
    const double g = 9.80665;
    // Only meaningful while d tan(a) exceeds h, as the root has no real value above the line. For
    // 45 degrees, d = 10 and h = 0 it is 14.142 * sqrt(9.80665 / 20), about 9.90.
    return d / std::cos(a) * std::sqrt(g / (2.0 * (d * std::tan(a) - h)));
}

// Compares the launch speed with the formula over 125 mixes of angle, distance and height, then
// checks the aims that have no speed.
TEST(ProjectileLaunch, BallisticSpeedMatchesTheClosedForm)
{
    const Vec3 launch(1.0f, 2.0f, -1.0f);
    for (float angle : {10.0f, 30.0f, 45.0f, 60.0f, 75.0f})
        for (float d : {0.5f, 2.0f, 5.0f, 10.0f, 17.0f})
            for (float hShare : {-2.0f, -0.5f, 0.0f, 0.5f, 0.9f}) {
                // Heights as shares of the line of fire's rise over the distance.
                const double rise = double(d) * std::tan(double(angle) * 3.14159265358979323846 / 180.0);
                // Shares stay below 1 to keep the aim under the line of fire. At 45 degrees and
                // distance 10 the rise is 10, so 0.9 puts the aim at height 9, where the speed
                // climbs steeply.
                const float h = float(rise * hShare);
                // Aim points all around the launch point: only the horizontal distance counts.
                const float turn = angle * 7.0f + d;
                const Vec3 aim(launch.x + d * std::cos(turn), launch.y + h, launch.z + d * std::sin(turn));
                const float v = BallisticLaunchSpeed(angle, launch, aim);
                const double expected = ClosedFormSpeed(angle, d, h);
                // The tolerance grows with the speed: 0.002 at a speed of 10.
                EXPECT_NEAR(v, expected, expected * 2e-4) << angle << " " << d << " " << h;
            }
    // The worked values.
    EXPECT_NEAR(BallisticLaunchSpeed(45.0f, Vec3(0, 0, 0), Vec3(10, 0, 0)), 9.90f, 0.005f);
    EXPECT_NEAR(BallisticLaunchSpeed(60.0f, Vec3(0, 0, 0), Vec3(0, 1, 10)), 10.96f, 0.005f);

    // Aims on or above the line of fire. At 10 degrees and distance 3 the line rises only about
    // 0.53, so a height of 1 is out of reach.
    struct Edge
    {
        float angle;
        Vec3 aim;
        float speed;
    } edges[] = {
        {60.0f, {10.0f, 20.0f, 0.0f}, -1.0f}, // above a line that rises about 17.3
        {45.0f, {0.0f, 30.0f, 1.0f}, -1.0f},  {10.0f, {3.0f, 1.0f, 0.0f}, -1.0f},
        {45.0f, {10.0f, 10.0f, 0.0f}, 0.0f},                                     // on the line
        {45.0f, {0.0f, 3.0f, -3.0f}, 0.0f},   {30.0f, {0.0f, 0.0f, 0.0f}, 0.0f}, // on the launch point
    };
    // Compared exactly, since -1 and 0 are markers here and not measured speeds.
    for (const Edge& e : edges)
        EXPECT_EQ(BallisticLaunchSpeed(e.angle, Vec3(0, 0, 0), e.aim), e.speed)
            << e.angle << " " << e.aim.x << " " << e.aim.y << " " << e.aim.z;
}

} // namespace
