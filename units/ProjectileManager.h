// The set of projectiles in flight: eight owning slots, searched linearly. The game owns one
// (the units reach it through UnitsHost::GetProjectiles) and steps it once per fixed step after
// the teams' units have run their orders (TeamList::Step), places its projectiles once per drawn
// frame, and clears it when a battle is torn down, before the teams and the world scene go:
// projectiles look their units up in the battle's teams and hang their nodes under the scene.
//
// A unit fires through one launch operation per weapon (bodies in ProjectileLaunch.cpp). Each
// computes the attack's damage for every projectile it makes, stores the projectile in a free
// slot and plays its launch sound. A projectile that finds no free slot is resolved at once,
// without a flight or anything to see: the attacker is told it fired and the target takes the
// damage, so no damage is lost and no unit waits for a shot that never starts.
//
// Main thread only.
#pragma once

#include <memory>

#include "core/MathTypes.h"
#include "units/Projectile.h"

class UnitBase;

inline constexpr int PROJECTILE_SLOTS = 8;

class ProjectileManager
{
public:
    ProjectileManager();
    virtual ~ProjectileManager();
    ProjectileManager(const ProjectileManager&) = delete;
    ProjectileManager& operator=(const ProjectileManager&) = delete;

    // The first empty slot from 0; -1 when all eight hold a projectile.
    int FindFreeSlot() const;
    // One fixed step: each live projectile, slots 0 to 7, flies one step; one that hits is
    // deleted at once and its slot emptied.
    void Step();
    // Once per drawn frame: each live projectile writes its node's matrices.
    void UpdateTransforms();
    // Deletes every live projectile, with no damage dealt.
    void Clear();
    // 1 while any slot holds a projectile.
    int IsBusy() const;
    Projectile* GetProjectile(int slot) const;
    int CountLive() const;

    // ---- Launches (ProjectileLaunch.cpp); each returns the slot used, -1 when the projectile
    // was resolved at once for want of a slot ------------------------------------------------------
    // A bullet with the full damage; no sound (the firing unit plays its own).
    int FireBullet(const Vec3& start, UnitBase& attacker, UnitBase& target);
    // A shot with the full damage and the model scale; sound 4 from infantry, else 1.
    int FireShot(const Vec3& start, UnitBase& attacker, UnitBase& target, float scale);
    // Ballistic launches at an elevation angle in degrees, along the launch transform's forward
    // axis (row 2) from its translation (row 3), at BallisticLaunchSpeed; sound 10, 5 or 7; the
    // target cowers.
    int DropBomb(float angle, const Matrix4& launch, UnitBase& attacker, UnitBase& target);
    int ThrowGrenade(float angle, const Matrix4& launch, UnitBase& attacker, UnitBase& target);
    int FireShell(float angle, const Matrix4& launch, UnitBase& attacker, UnitBase& target);
    // Volleys: eight salvo rockets, six flak bursts, six barrage rockets, each with its share of
    // the damage; the number resolved at once is left out of the count returned (the rockets and
    // bursts that fly). The salvo and the barrage make the target cower once.
    int FireRocketSalvo(const Matrix4& launch, UnitBase& attacker, UnitBase& target);
    int FireFlak(UnitBase& attacker, UnitBase& target);
    int FireRocketBarrage(const Matrix4& launch, UnitBase& attacker, UnitBase& target);

private:
    // The projectile made by make() in a free slot, or, with none, the attacker told it fired
    // and the target hit at once. The slot, or -1.
    template <typename Make> int Launch(UnitBase& attacker, UnitBase& target, float damage, Make make);
    // A projectile of the kind thrown at the angle from the launch matrix towards the target's
    // top, with its launch sound; the target cowers. The slot, or -1.
    template <typename Kind>
    int LaunchBallistic(float angle, const Matrix4& launch, UnitBase& attacker, UnitBase& target, int sound);

    std::unique_ptr<Projectile> slots_[PROJECTILE_SLOTS];
};

// Loads the five projectile models ("Projectiles/CanonBall", "Projectiles/Rocket",
// "Projectiles/FireSpit", "Projectiles/Grenade" and the trail "Particles/Rocket") with the unit
// resources; a missing one leaves its projectiles without a node.
void LoadProjectileModels();
// Frees them; no projectile may be alive.
void ReleaseProjectileModels();
