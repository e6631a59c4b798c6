// The projectiles that carry every attack to its target: the base with its attacker, target,
// damage and node, and the eight kinds the weapons fire. A projectile never misses: when its
// flight ends, at its aim point or when its step budget runs out, it hits.
//
// Flight state lives in the projectile, apart from its node: a projectile made where there is
// no world scene (headless runs) has no node and flies, fires and hits all the same; its node,
// when it has one, only shows the flight. Node and impact-effect transforms are written as local
// matrices under the world scene, so the scene's own matrix update keeps them.
//
// Attacker and target are held by unit id and looked up whenever they are needed: a projectile
// flies for up to 160 steps, long enough for either to be gone. A gone attacker is not told it
// fired; a gone target takes no damage and shows no impact.
//
// Main thread only: made by the launch operations, stepped by ProjectileManager::Step, placed
// by ProjectileManager::UpdateTransforms.
#pragma once

#include "core/MathTypes.h"

class SceneNode;
class Team;
class TeamList;
class Unit;
class UnitBase;

// One fixed step in seconds, as the flights integrate it.
inline constexpr float PROJECTILE_STEP_SECONDS = 0.02f;
inline constexpr float PROJECTILE_GRAVITY = 9.80665f;

// LEVEL sounds of the projectiles and their launches.
enum ProjectileSound : int
{
    SOUND_SHOT_LAUNCH = 1,          // "Sound\AAFire4": a shot fired by a machine
    SOUND_SHOT_LAUNCH_INFANTRY = 4, // "Sound\RPGFire2"
    SOUND_GRENADE_TOSS = 5,
    SOUND_BARRAGE_LAUNCH = 6,
    SOUND_SHELL_LAUNCH = 7,
    SOUND_SALVO_LAUNCH = 8,
    SOUND_BOMB_DROP = 10,
    SOUND_RICOCHET = 11,
    SOUND_HEAD_SHOT = 12,
    SOUND_SHOT_IMPACT = 13,
    SOUND_INFANTRY_IMPACT = 14,
    SOUND_BARRAGE_IMPACT = 15,
    SOUND_SALVO_IMPACT = 16,
    SOUND_SHELL_IMPACT = 17,
    SOUND_BOMB_IMPACT = 18,
    SOUND_FLAK_BURST = 19,
};

// The projectile models, in load order.
enum ProjectileModel : int
{
    PROJECTILE_MODEL_CANON_BALL = 0, // "Projectiles/CanonBall"
    PROJECTILE_MODEL_ROCKET,         // "Projectiles/Rocket"
    PROJECTILE_MODEL_FIRE_SPIT,      // "Projectiles/FireSpit"
    PROJECTILE_MODEL_GRENADE,        // "Projectiles/Grenade"
    PROJECTILE_MODEL_ROCKET_TRAIL,   // "Particles/Rocket"
    PROJECTILE_MODEL_COUNT
};

// A unit named by its id, looked up in its battle at each use.
class ProjectileUnitRef
{
public:
    ProjectileUnitRef() = default;
    explicit ProjectileUnitRef(const Unit& unit);

    int GetId() const { return id_; }
    // The unit with the id in the battle's teams (its own team's alone outside a battle); null
    // when it is gone or is no unit of the units' classes.
    UnitBase* Get() const;

private:
    int id_ = 0;
    TeamList* list_ = nullptr;
    Team* team_ = nullptr;
};

// direction = v / |v|, or unchanged when v is too short to have a direction.
void NormaliseOrKeep(const Vec3& v, Vec3& direction);

class Projectile
{
public:
    // Takes the ids of attacker and target and the damage; makes the node "Proj" (a mesh node)
    // under the attacker's world scene, none when there is no world scene.
    Projectile(const UnitBase& attacker, const UnitBase& target, float damage);
    virtual ~Projectile();
    Projectile(const Projectile&) = delete;
    Projectile& operator=(const Projectile&) = delete;

    // One fixed step of flight; true when the projectile has hit and is finished.
    virtual bool Update() = 0;
    // Writes the node's matrices from the flight state; once per drawn frame.
    virtual void UpdateTransform() = 0;
    // The impact: the target takes the damage. Each kind adds its effect and sound.
    virtual void OnHit();

    float GetDamage() const { return damage_; }
    int GetAttackerId() const { return attacker_.GetId(); }
    int GetTargetId() const { return target_.GetId(); }
    SceneNode* GetNode() const { return node_; }
    // The target's top point when the projectile was made (bullets and flak bursts keep it too,
    // for their impact direction and tests).
    const Vec3& GetAimPoint() const { return aim_; }

protected:
    UnitBase* Attacker() const { return attacker_.Get(); }
    UnitBase* Target() const { return target_.Get(); }
    // The attacker's OnWeaponFired, when it is still there.
    void NotifyFired() const;
    void PlaySound(int id) const;
    // Gives the node the model's root mesh (mesh and animated-mesh roots only) and material; a
    // missing model drops the node.
    void TakeModel(int model);
    void DropNode();
    void SetHidden(bool hidden) const;
    // Writes the node's local matrix and brings its subtree's world matrices up to date.
    void PlaceNode(const Matrix4& m) const;
    // An impact effect under the world scene at the target's top point, turned -90 degrees
    // about X; null when the effect or the scene is missing.
    SceneNode* PlaceEffect(int effect, const Vec3& at) const;
    // What a hit at the target's top point sounds like: infantry's impact sound and a small blood
    // splat, else the given sound while the target is not dying.
    void PlayImpactOn(const UnitBase& target, const Vec3& top, int vehicleSound) const;
    SceneNode* World() const { return world_; }

    Vec3 aim_;

private:
    ProjectileUnitRef attacker_;
    ProjectileUnitRef target_;
    float damage_ = 0.0f;
    SceneNode* node_ = nullptr;
    SceneNode* world_ = nullptr;
};

// A sniper's or grunt's bullet: no model, no flight; it hits on its 13th step.
class BulletProjectile : public Projectile
{
public:
    BulletProjectile(float damage, const UnitBase& attacker, const UnitBase& target);
    bool Update() override;
    void UpdateTransform() override {}
    void OnHit() override;
    int GetStepCount() const { return steps_; }

private:
    int steps_ = 0;
    Vec3 back_; // towards the attacker, kept for an impact with no direction of its own
};

// A straight shot at 8 units per second.
class ShotProjectile : public Projectile
{
public:
    ShotProjectile(float damage, float scale, const Vec3& start, const UnitBase& attacker,
                   const UnitBase& target);
    bool Update() override;
    void UpdateTransform() override;
    void OnHit() override;
    const Vec3& GetPosition() const { return position_; }
    const Vec3& GetDirection() const { return direction_; }
    int GetStepsLeft() const { return stepsLeft_; }

private:
    Vec3 position_;
    Vec3 direction_{0.0f, 0.0f, 1.0f};
    float scale_ = 1.0f;
    int steps_ = 0;
    int stepsLeft_ = 80;
};

// The ballistic flight shared by bombs, shells and grenades: launched along a direction at a
// speed, pulled down by gravity.
class BallisticProjectile : public Projectile
{
public:
    BallisticProjectile(float damage, float speed, const Vec3& launchPoint, const Vec3& launchDirection,
                        const UnitBase& attacker, const UnitBase& target, int budget, float hitDistanceSq);
    bool Update() override;
    void UpdateTransform() override;
    const Vec3& GetPosition() const { return position_; }
    const Vec3& GetVelocity() const { return velocity_; }
    float GetSpeed() const { return speed_; }
    int GetStepsLeft() const { return stepsLeft_; }

protected:
    // Infantry: sound 14 and the blood splat; else, unless now Dying, sound 17; then the
    // grenade explosion.
    void ShellImpact();

private:
    float speed_ = 0.0f;
    Vec3 position_;
    Vec3 velocity_; // per step
    Vec3 heading_{0.0f, 0.0f, 1.0f};
    int launched_ = 0;
    int stepsLeft_ = 0;
    float hitDistanceSq_ = 0.0f;
};

class BombProjectile : public BallisticProjectile
{
public:
    BombProjectile(float damage, float speed, const Vec3& launchPoint, const Vec3& launchDirection,
                   const UnitBase& attacker, const UnitBase& target);
    void OnHit() override;
};

class ShellProjectile : public BallisticProjectile
{
public:
    ShellProjectile(float damage, float speed, const Vec3& launchPoint, const Vec3& launchDirection,
                    const UnitBase& attacker, const UnitBase& target);
    void OnHit() override;
};

class GrenadeProjectile : public BallisticProjectile
{
public:
    GrenadeProjectile(float damage, float speed, const Vec3& launchPoint, const Vec3& launchDirection,
                      const UnitBase& attacker, const UnitBase& target);
    void OnHit() override;
};

// One rocket of a fighter's salvo: hidden until its start, then straight at 15 units per second.
class RocketSalvoProjectile : public Projectile
{
public:
    // fallbackDirection flies the rocket when it starts on its aim point.
    RocketSalvoProjectile(float damage, int startDelay, const Vec3& launchPoint, const UnitBase& attacker,
                          const UnitBase& target, const Vec3& fallbackDirection = Vec3(0.0f, 0.0f, 1.0f));
    bool Update() override;
    void UpdateTransform() override;
    void OnHit() override;
    int GetDelay() const { return delay_; }
    const Vec3& GetPosition() const { return position_; }
    const Vec3& GetDirection() const { return direction_; }

private:
    int delay_ = 0;
    Vec3 position_;
    Vec3 direction_;
    int stepsLeft_ = 80;
};

// One burst of an anti-aircraft volley: no model, no flight; it bursts when its countdown ends.
class FlakProjectile : public Projectile
{
public:
    FlakProjectile(float damage, int countdown, const UnitBase& attacker, const UnitBase& target);
    bool Update() override;
    void UpdateTransform() override {}
    void OnHit() override;
    int GetCountdown() const { return countdown_; }

private:
    int countdown_ = 0;
    int stepsLeft_ = 80;
};

// One rocket of a launcher's barrage: hidden until its start, then accelerating to 7 units per
// second and homing on its aim point once at full speed, with an exhaust trail.
class RocketBarrageProjectile : public Projectile
{
public:
    RocketBarrageProjectile(float damage, int startDelay, const Vec3& launchPoint,
                            const Vec3& launchDirection, const UnitBase& attacker, const UnitBase& target);
    bool Update() override;
    void UpdateTransform() override;
    void OnHit() override;
    int GetDelay() const { return delay_; }
    float GetSpeed() const { return speed_; }
    const Vec3& GetPosition() const { return position_; }
    const Vec3& GetDirection() const { return direction_; }
    SceneNode* GetTrail() const { return trail_; }

private:
    void ShowRocket(bool shown);

    int delay_ = 0;
    float speed_ = 0.0f;
    float acceleration_ = 0.0f;
    Vec3 position_;
    Vec3 direction_;
    Vec3 heading_{0.0f, 0.0f, 1.0f};
    SceneNode* trail_ = nullptr; // a child of the node, deleted with it
    int stepsLeft_ = 120;
};

// The prototype of a projectile model; null when missing or not loaded.
SceneNode* GetProjectileModel(int model);
