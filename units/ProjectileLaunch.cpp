// The launch operations of the weapons and the ballistic launch speed.
#include "units/ProjectileLaunch.h"

#include <cmath>

#include "units/ProjectileManager.h"
#include "units/UnitBase.h"
#include "units/UnitsHost.h"

namespace {

// Turns a weapon's attack into projectiles: each launch reads the damage, builds the matching kind
// and hands it to Launch, which stores it in a free slot or, with none, resolves the attack on the
// spot. Ballistic weapons first get a speed from BallisticLaunchSpeed and share LaunchBallistic.
// Volleys loop over Launch and give each projectile a share of the damage, its own delay and, for
// rockets, its own offset. Launch sounds and cowering come after the Launch calls, whether or not
// a slot was free.
void PlayLaunchSound(int id)
{
    GetUnitsHost().PlayLevelSound(id, false);
}

Vec3 Forward(const Matrix4& m)
{
    return Vec3(m.row[2].x, m.row[2].y, m.row[2].z);
}

Vec3 Origin(const Matrix4& m)
{
    return Vec3(m.row[3].x, m.row[3].y, m.row[3].z);
}

} // namespace

// Splits the flight into d = v*c*T and h = v*s*T + gy*T^2/2, cancels the speed v to find the time,
// then puts the time back to get v. At 45 degrees with d = 10 and h = 0, t is about 1.02, the
// flight time 1.43 s and the speed 9.9 units per second.
float BallisticLaunchSpeed(float angleDegrees, const Vec3& launchPoint, const Vec3& aimPoint)
{
    const float c = std::cos(angleDegrees * 0.017453292f);
    const float s = std::sin(angleDegrees * 0.017453292f);
    const float epsilon = 1.1920929e-7f;
    const float dx = aimPoint.x - launchPoint.x;
    const float dz = aimPoint.z - launchPoint.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    const float h = aimPoint.y - launchPoint.y;
    // Gravity in the vertical plane through both points.
    const float gx = 0.0f;
    const float gy = -PROJECTILE_GRAVITY;
    const float denominator = c * gy - s * gx;
    if (std::fabs(denominator) < epsilon)
        return 0.0f;
    // Half the squared flight time: t = T^2 / 2.
    const float t = (h * c - d * s) / denominator;
    // With a positive cosine the denominator is negative, so a negative t means h*c > d*s: the
    // straight line of fire passes below the aim point, and the square root further down would
    // have no real value. At 45 degrees, d = 1 and h = 2 give t of about -0.1.
    if (t < -epsilon)
        return -1.0f;
    if (t < epsilon)
        return 0.0f;
    const float flightTime = std::sqrt(2.0f * t);
    if (std::fabs(c) > epsilon)
        return (d - gx * t) / (flightTime * c);
    return (h - gy * t) / (flightTime * s);
}

// make runs before Launch returns, so the callers' lambdas may capture their locals by reference.
// With no free slot it is not called and no projectile is built.
template <typename Make>
int ProjectileManager::Launch(UnitBase& attacker, UnitBase& target, float damage, Make make)
{
    const int slot = FindFreeSlot();
    if (slot < 0) {
        attacker.OnWeaponFired();
        target.TakeDamage(damage, &attacker);
        return -1;
    }
    slots_[slot] = make(damage);
    return slot;
}

int ProjectileManager::FireBullet(const Vec3& start, UnitBase& attacker, UnitBase& target)
{
    (void)start; // a bullet has no flight to start
    return Launch(attacker, target, attacker.GetAttackDamage(target),
                  [&](float damage) { return std::make_unique<BulletProjectile>(damage, attacker, target); });
}

int ProjectileManager::FireShot(const Vec3& start, UnitBase& attacker, UnitBase& target, float scale)
{
    const int slot = Launch(attacker, target, attacker.GetAttackDamage(target), [&](float damage) {
        return std::make_unique<ShotProjectile>(damage, scale, start, attacker, target);
    });
    PlayLaunchSound(attacker.IsInfantry() ? SOUND_SHOT_LAUNCH_INFANTRY : SOUND_SHOT_LAUNCH);
    return slot;
}

template <typename Kind>
int ProjectileManager::LaunchBallistic(float angle, const Matrix4& launch, UnitBase& attacker,
                                       UnitBase& target, int sound)
{
    const Vec3 point = Origin(launch);
    const float speed = BallisticLaunchSpeed(angle, point, target.GetTopPosition());
    const int slot = Launch(attacker, target, attacker.GetAttackDamage(target), [&](float damage) {
        return std::make_unique<Kind>(damage, speed, point, Forward(launch), attacker, target);
    });
    PlayLaunchSound(sound);
    target.Cower(&attacker);
    return slot;
}

int ProjectileManager::DropBomb(float angle, const Matrix4& launch, UnitBase& attacker, UnitBase& target)
{
    return LaunchBallistic<BombProjectile>(angle, launch, attacker, target, SOUND_BOMB_DROP);
}

int ProjectileManager::ThrowGrenade(float angle, const Matrix4& launch, UnitBase& attacker, UnitBase& target)
{
    return LaunchBallistic<GrenadeProjectile>(angle, launch, attacker, target, SOUND_GRENADE_TOSS);
}

int ProjectileManager::FireShell(float angle, const Matrix4& launch, UnitBase& attacker, UnitBase& target)
{
    return LaunchBallistic<ShellProjectile>(angle, launch, attacker, target, SOUND_SHELL_LAUNCH);
}

int ProjectileManager::FireRocketSalvo(const Matrix4& launch, UnitBase& attacker, UnitBase& target)
{
    int flying = 0;
    for (int i = 0; i < SALVO_ROCKETS; ++i) {
        // Each rocket starts from a fresh copy of the launch matrix; moving one shared matrix
        // would add the offsets up.
        Matrix4 m = launch;
        m.Translate(SALVO_SIDE_OFFSETS[i % 2], 0.0f, 0.0f);
        // The damage is read again for each rocket, after any earlier rocket without a slot has
        // already hit.
        const float share = attacker.GetAttackDamage(target) / float(SALVO_ROCKETS);
        const int slot = Launch(attacker, target, share, [&](float damage) {
            // Rocket i waits 4 * i steps, from 0 to 28, so the salvo leaves one by one.
            return std::make_unique<RocketSalvoProjectile>(damage, SALVO_DELAY_STEPS * i, Origin(m), attacker,
                                                           target, Forward(m));
        });
        // With three slots already taken, five rockets fly, three hit at once and the result is 5.
        flying += slot >= 0 ? 1 : 0;
    }
    target.Cower(&attacker);
    return flying;
}

int ProjectileManager::FireFlak(UnitBase& attacker, UnitBase& target)
{
    int flying = 0;
    for (int i = 0; i < FLAK_BURSTS; ++i) {
        const float share = attacker.GetAttackDamage(target) / float(FLAK_BURSTS);
        const int slot = Launch(attacker, target, share, [&](float damage) {
            // The countdowns run 16, 24, 32, 40, 48 and 56 steps.
            return std::make_unique<FlakProjectile>(damage, FLAK_FIRST_COUNTDOWN + FLAK_COUNTDOWN_STEPS * i,
                                                    attacker, target);
        });
        flying += slot >= 0 ? 1 : 0;
    }
    return flying;
}

int ProjectileManager::FireRocketBarrage(const Matrix4& launch, UnitBase& attacker, UnitBase& target)
{
    int flying = 0;
    for (int i = 0; i < BARRAGE_ROCKETS; ++i) {
        Matrix4 m = launch;
        m.Translate(BARRAGE_OFFSETS_X[i], BARRAGE_OFFSETS_Y[i], 0.0f);
        const float share = attacker.GetAttackDamage(target) / float(BARRAGE_ROCKETS);
        const int slot = Launch(attacker, target, share, [&](float damage) {
            return std::make_unique<RocketBarrageProjectile>(damage, BARRAGE_DELAY_STEPS * i, Origin(m),
                                                             Forward(m), attacker, target);
        });
        flying += slot >= 0 ? 1 : 0;
    }
    target.Cower(&attacker);
    return flying;
}
