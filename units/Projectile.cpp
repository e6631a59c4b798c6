// The projectile base and the flights, hits and impacts of the eight kinds.
#include "units/Projectile.h"

#include <cmath>

#include "battle/BattleHosts.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/RandomStream.h"
#include "scene/SceneNode.h"
#include "units/UnitBase.h"
#include "units/UnitResources.h"
#include "units/UnitsHost.h"

namespace {

// Vectors no longer than this count as having no direction, which keeps the divisions by length
// away from zero.
constexpr float kDirectionEpsilon = 1.1920929e-7f;

constexpr float kShotSpeed = 8.0f;
constexpr float kSalvoSpeed = 15.0f;
constexpr float kBarrageTopSpeed = 7.0f;
// Added once per step and not scaled by the step time, unlike the speeds above, so a different
// step length changes how soon the rocket reaches top speed.
constexpr float kBarrageAcceleration = 0.02f;
constexpr float kBarrageHoming = 0.35f;
// Delays and countdowns stop counting here, so each moment below passes once.
constexpr int kDelayFloor = -100;

constexpr int kBulletHitStep = 13;
// Negative values count steps after the launch at delay 0: the salvo rocket reports two steps
// after it, the barrage rocket twenty.
constexpr int kSalvoFiredDelay = -2;
constexpr int kBarrageFiredDelay = -20;
constexpr int kFlakFiredCountdown = 20;

Vec3 TopOf(const UnitBase& unit)
{
    return unit.GetTopPosition();
}

// A unit without a team has no route to a scene and gives null.
SceneNode* WorldSceneOf(const UnitBase& unit)
{
    const Team* team = unit.GetTeam();
    return team ? team->GetHosts().Game().GetWorldScene() : nullptr;
}

Matrix4 Oriented(const Vec3& direction, const Vec3& position)
{
    Matrix4 m;
    m.SetIdentity();
    m.SetFromDirection(direction);
    m.row[3].Assign(position);
    return m;
}

bool IsDyingNow(const UnitBase& unit)
{
    return unit.GetState() == UNIT_DYING;
}

} // namespace

// ---- Unit references -------------------------------------------------------------------------------

ProjectileUnitRef::ProjectileUnitRef(const Unit& unit) : id_(unit.GetId()), team_(unit.GetTeam())
{
    // The list is fetched once and kept, so both it and the team must outlive this reference.
    list_ = team_ ? team_->GetTeamList() : nullptr;
}

// Looks the unit up by id on each call instead of keeping a pointer to it. The team is searched
// only when there is no list. The result is null for id 0, for an id not found and for a unit that
// is no UnitBase, so callers test it each time.
UnitBase* ProjectileUnitRef::Get() const
{
    if (id_ == 0)
        return nullptr;
    Unit* unit = list_ ? list_->FindUnitById(id_) : team_ ? team_->FindUnitById(id_) : nullptr;
    return dynamic_cast<UnitBase*>(unit);
}

// Writes v scaled to length 1, or leaves direction untouched when v is too short: (0, 3, 4) gives
// (0, 0.6, 0.8), while (0, 0, 0) keeps the old value. Callers therefore put a usable default in
// direction first.
void NormaliseOrKeep(const Vec3& v, Vec3& direction)
{
    const float length = v.Length();
    if (length > kDirectionEpsilon)
        direction.Set(v.x / length, v.y / length, v.z / length);
}

// ---- Base ------------------------------------------------------------------------------------------

Projectile::Projectile(const UnitBase& attacker, const UnitBase& target, float damage)
    : attacker_(attacker), target_(target), damage_(damage)
{
    // The aim point is fixed here and the flights below do not follow the target. Damage goes to
    // the unit itself at the hit, wherever it stands by then.
    aim_ = TopOf(target);
    world_ = WorldSceneOf(attacker);
    // Without a scene from either unit there is no node. The projectile still flies and deals
    // damage, so the methods that touch node_ test it first.
    if (!world_)
        world_ = WorldSceneOf(target);
    if (world_) {
        node_ = NodeInit(NodeMesh, "Proj");
        AttachChild(world_, node_);
    }
}

Projectile::~Projectile()
{
    DropNode();
}

// The damage part shared by the kinds. Their own hits call it first and then look the target up
// again, because the damage may have changed or removed it. The attacker passed on may be null.
void Projectile::OnHit()
{
    if (UnitBase* target = Target())
        target->TakeDamage(damage_, Attacker());
}

void Projectile::NotifyFired() const
{
    if (UnitBase* attacker = Attacker())
        attacker->OnWeaponFired();
}

void Projectile::PlaySound(int id) const
{
    GetUnitsHost().PlayLevelSound(id, false);
}

// Copies mesh and material indices from the loaded model onto the projectile's own node. The mesh
// index is taken from mesh nodes only. A missing model drops the node, and the flight goes on
// unseen.
void Projectile::TakeModel(int model)
{
    if (!node_)
        return;
    const SceneNode* root = GetProjectileModel(model);
    if (!root) {
        DropNode();
        return;
    }
    if (root->GetType() == NodeMesh || root->GetType() == NodeAnimatedMesh)
        node_->SetPayload(root->GetMeshIndex());
    node_->SetMaterialIndex(root->GetMaterialIndex());
}

void Projectile::DropNode()
{
    if (!node_)
        return;
    // The parent must let go of the node before it is deleted. The pointer is then cleared, so a
    // second call, such as the destructor's after a constructor has dropped the node, does
    // nothing.
    DetachNode(node_);
    delete node_;
    node_ = nullptr;
}

void Projectile::SetHidden(bool hidden) const
{
    if (!node_)
        return;
    if (hidden)
        node_->flags |= NodeFlagHidden;
    else
        node_->flags &= ~uint32_t(NodeFlagHidden);
}

void Projectile::PlaceNode(const Matrix4& m) const
{
    if (!node_)
        return;
    node_->local = m;
    // The world matrix derives from the local one, so it is refreshed as soon as that changes.
    UpdateWorldFromParent(node_);
}

// Infantry gets its sound and blood in any state, while a vehicle already dying stays silent.
// Callers deal the damage first, so the state read here is the one after the hit.
void Projectile::PlayImpactOn(const UnitBase& target, const Vec3& top, int vehicleSound) const
{
    if (target.IsInfantry()) {
        PlaySound(SOUND_INFANTRY_IMPACT);
        PlaceEffect(EFFECT_BLOOD_SPLAT_SMALL, top);
    } else if (!IsDyingNow(target)) {
        PlaySound(vehicleSound);
    }
}

SceneNode* Projectile::PlaceEffect(int effect, const Vec3& at) const
{
    return SpawnUnitEffect(effect, world_, at);
}

// ---- Bullet ----------------------------------------------------------------------------------------

BulletProjectile::BulletProjectile(float damage, const UnitBase& attacker, const UnitBase& target)
    : Projectile(attacker, target, damage), back_(0.0f, 0.0f, 1.0f)
{
    // A bullet is not drawn, so the node made by the base goes at once.
    DropNode();
    NormaliseOrKeep(TopOf(attacker) - aim_, back_);
}

// Nothing moves: the bullet reports firing while steps_ is 0 and hits when the count reaches 13,
// whatever the distance to the target.
bool BulletProjectile::Update()
{
    if (steps_ == 0)
        NotifyFired();
    ++steps_;
    if (steps_ < kBulletHitStep)
        return false;
    OnHit();
    return true;
}

void BulletProjectile::OnHit()
{
    Projectile::OnHit();
    const UnitBase* target = Target();
    if (!target)
        return;
    const Vec3 top = TopOf(*target);
    if (target->IsInfantry()) {
        PlaySound(SOUND_HEAD_SHOT);
        PlaceEffect(EFFECT_BLOOD_SPLAT_SMALL, top);
        return;
    }
    PlaySound(SOUND_RICOCHET);
    // The spark flies back towards the shooter.
    if (const UnitBase* attacker = Attacker())
        NormaliseOrKeep(TopOf(*attacker) - top, back_);
    // If the attacker is gone, back_ still holds the direction found at construction.
    if (SceneNode* effect = PlaceEffect(EFFECT_RICOCHET, top)) {
        effect->local = Oriented(back_, top);
        UpdateWorldFromParent(effect);
    }
}

// ---- Shot ------------------------------------------------------------------------------------------

ShotProjectile::ShotProjectile(float damage, float scale, const Vec3& start, const UnitBase& attacker,
                               const UnitBase& target)
    : Projectile(attacker, target, damage), scale_(scale)
{
    TakeModel(PROJECTILE_MODEL_CANON_BALL);
    position_.Assign(start);
    // A start on the aim point leaves direction_ at its initial value.
    NormaliseOrKeep(aim_ - start, direction_);
}

bool ShotProjectile::Update()
{
    if (steps_ == 0)
        NotifyFired();
    ++steps_;
    const float before = (position_ - aim_).LengthSquared();
    position_.AddInPlace(direction_ * (PROJECTILE_STEP_SECONDS * kShotSpeed));
    --stepsLeft_;
    const float after = (position_ - aim_).LengthSquared();
    // A step can jump over the hit radius of 0.25 (0.0625 squared), so a growing distance also
    // counts as arrival. With a step of 0.7 from 0.3 before the aim point, the shot ends 0.4
    // behind it: 0.09 is less than 0.16, and it hits. Running out of steps is a hit too.
    if (before < after || after < 0.0625f || stepsLeft_ <= 0) {
        OnHit();
        return true;
    }
    return false;
}

void ShotProjectile::UpdateTransform()
{
    Matrix4 m;
    // The ball needs no heading, only its size. The scaling is set first and the position is then
    // written into the last row.
    m.SetScaling(scale_, scale_, scale_);
    m.row[3].Set(position_.x, position_.y, position_.z);
    m.row[3].w = 1.0f;
    PlaceNode(m);
}

void ShotProjectile::OnHit()
{
    Projectile::OnHit();
    const UnitBase* target = Target();
    if (!target)
        return;
    const Vec3 top = TopOf(*target);
    PlayImpactOn(*target, top, SOUND_SHOT_IMPACT);
    PlaceEffect(EFFECT_EXPLOSION_MISSILE, top);
}

// ---- Bomb, shell, grenade --------------------------------------------------------------------------

BallisticProjectile::BallisticProjectile(float damage, float speed, const Vec3& launchPoint,
                                         const Vec3& launchDirection, const UnitBase& attacker,
                                         const UnitBase& target, int budget, float hitDistanceSq)
    : Projectile(attacker, target, damage), speed_(speed), stepsLeft_(budget), hitDistanceSq_(hitDistanceSq)
{
    position_.Assign(launchPoint);
    // A launch transform without a forward axis throws nothing forward: the projectile drops.
    Vec3 direction;
    launchDirection.SafeNormalised(direction);
    // Velocity is kept per step, not per second: at speed 10 and a step of 0.05 seconds it would
    // be 0.5. Update can then add it to the position directly.
    velocity_ = direction * (speed * PROJECTILE_STEP_SECONDS);
    NormaliseOrKeep(velocity_, heading_);
}

bool BallisticProjectile::Update()
{
    if (launched_ == 0)
        NotifyFired();
    launched_ = 1;
    // Gravity is multiplied by the step time twice, once to get a change of speed and once to
    // bring it to the per-step unit of velocity_. The velocity changes before the position;
    // swapping the two would alter the arc.
    velocity_.AddInPlace(Vec3(0.0f, -PROJECTILE_GRAVITY, 0.0f) * PROJECTILE_STEP_SECONDS *
                         PROJECTILE_STEP_SECONDS);
    position_.AddInPlace(velocity_);
    --stepsLeft_;
    // There is no overshoot test as in the shot: an arc that misses the radius flies on until its
    // steps run out. That end also calls OnHit, so the target takes the damage even then.
    if ((position_ - aim_).LengthSquared() < hitDistanceSq_ || stepsLeft_ <= 0) {
        OnHit();
        return true;
    }
    return false;
}

void BallisticProjectile::UpdateTransform()
{
    // The nose follows the velocity and so tips over along the arc.
    NormaliseOrKeep(velocity_, heading_);
    PlaceNode(Oriented(heading_, position_));
}

// Shared by shell and grenade. The base hit is named explicitly, since a plain OnHit call would
// dispatch to the derived class, which calls back into this method without end.
void BallisticProjectile::ShellImpact()
{
    Projectile::OnHit();
    const UnitBase* target = Target();
    if (!target)
        return;
    const Vec3 top = TopOf(*target);
    PlayImpactOn(*target, top, SOUND_SHELL_IMPACT);
    PlaceEffect(EFFECT_EXPLOSION_GRENADE, top);
}

BombProjectile::BombProjectile(float damage, float speed, const Vec3& launchPoint,
                               const Vec3& launchDirection, const UnitBase& attacker, const UnitBase& target)
    : BallisticProjectile(damage, speed, launchPoint, launchDirection, attacker, target, 80, 0.25f)
{
    TakeModel(PROJECTILE_MODEL_ROCKET);
}

void BombProjectile::OnHit()
{
    Projectile::OnHit();
    const UnitBase* target = Target();
    if (!target)
        return;
    // Unlike the shell, the bomb sounds the same on infantry, vehicles and dying units.
    PlaySound(SOUND_BOMB_IMPACT);
    PlaceEffect(EFFECT_EXPLOSION_GRENADE, TopOf(*target));
}

ShellProjectile::ShellProjectile(float damage, float speed, const Vec3& launchPoint,
                                 const Vec3& launchDirection, const UnitBase& attacker,
                                 const UnitBase& target)
    : BallisticProjectile(damage, speed, launchPoint, launchDirection, attacker, target, 80, 0.25f)
{
    TakeModel(PROJECTILE_MODEL_ROCKET);
}

void ShellProjectile::OnHit()
{
    ShellImpact();
}

// The grenade gets 120 steps and a radius of 0.6 (0.36 squared), against 80 steps and 0.5 for bomb
// and shell.
GrenadeProjectile::GrenadeProjectile(float damage, float speed, const Vec3& launchPoint,
                                     const Vec3& launchDirection, const UnitBase& attacker,
                                     const UnitBase& target)
    : BallisticProjectile(damage, speed, launchPoint, launchDirection, attacker, target, 120, 0.36f)
{
    TakeModel(PROJECTILE_MODEL_GRENADE);
}

void GrenadeProjectile::OnHit()
{
    ShellImpact();
}

// ---- Salvo rocket ----------------------------------------------------------------------------------

RocketSalvoProjectile::RocketSalvoProjectile(float damage, int startDelay, const Vec3& launchPoint,
                                             const UnitBase& attacker, const UnitBase& target,
                                             const Vec3& fallbackDirection)
    : Projectile(attacker, target, damage), delay_(startDelay), direction_(0.0f, 0.0f, 1.0f)
{
    TakeModel(PROJECTILE_MODEL_FIRE_SPIT);
    position_.Assign(launchPoint);
    // Order matters: the direction to the aim point overwrites the fallback when it has a length.
    // The fallback counts only for a launch on the aim point, and (0, 0, 1) only when both are too
    // short.
    NormaliseOrKeep(fallbackDirection, direction_);
    NormaliseOrKeep(aim_ - position_, direction_);
    // Unseen until its first step says whether it starts.
    SetHidden(startDelay > 1);
}

// The delay is lowered before it is tested. A start delay of 3 gives two hidden steps, then the
// launch sound and first movement in the third at delay 0, and the fired report in the fifth at
// -2.
bool RocketSalvoProjectile::Update()
{
    if (delay_ > kDelayFloor)
        --delay_;
    if (delay_ == kSalvoFiredDelay)
        NotifyFired();
    if (delay_ == 0)
        PlaySound(SOUND_SALVO_LAUNCH);
    if (delay_ > 0) {
        SetHidden(true);
        return false;
    }
    SetHidden(false);
    position_.AddInPlace(direction_ * (PROJECTILE_STEP_SECONDS * kSalvoSpeed));
    // Waiting steps return earlier, so the budget counts flight steps only.
    --stepsLeft_;
    if ((position_ - aim_).LengthSquared() < 0.0625f || stepsLeft_ <= 0) {
        NotifyFired();
        OnHit();
        return true;
    }
    return false;
}

void RocketSalvoProjectile::UpdateTransform()
{
    PlaceNode(Oriented(direction_, position_));
}

void RocketSalvoProjectile::OnHit()
{
    Projectile::OnHit();
    const UnitBase* target = Target();
    if (!target)
        return;
    const Vec3 top = TopOf(*target);
    // Infantry gets blood without an explosion here, while the shot and shell hits place their
    // explosion on infantry as well.
    if (target->IsInfantry()) {
        PlaySound(SOUND_INFANTRY_IMPACT);
        PlaceEffect(EFFECT_BLOOD_SPLAT_SMALL, top);
        return;
    }
    if (!IsDyingNow(*target))
        PlaySound(SOUND_SALVO_IMPACT);
    PlaceEffect(EFFECT_EXPLOSION_MISSILE, top);
}

// ---- Flak burst ------------------------------------------------------------------------------------

FlakProjectile::FlakProjectile(float damage, int countdown, const UnitBase& attacker, const UnitBase& target)
    : Projectile(attacker, target, damage), countdown_(countdown)
{
    DropNode();
}

// Bursts when the countdown reaches exactly 0. One that starts at 0 or below passes that moment by
// and ends through the step budget instead. The fired report at 20 needs a countdown that starts
// above 20.
bool FlakProjectile::Update()
{
    if (countdown_ > kDelayFloor)
        --countdown_;
    if (countdown_ == kFlakFiredCountdown)
        NotifyFired();
    --stepsLeft_;
    if (countdown_ == 0 || stepsLeft_ <= 0) {
        OnHit();
        return true;
    }
    return false;
}

void FlakProjectile::OnHit()
{
    Projectile::OnHit();
    const UnitBase* target = Target();
    if (!target)
        return;
    PlaySound(SOUND_FLAK_BURST);
    // Drawn whether or not a scene shows the burst, so a seeded battle plays the same either way.
    const float pitch = RandomFloat(0.0f, 360.0f, 0);
    // Separate statements fix the order of the two draws; as arguments of one call their order
    // would be open.
    const float turn = RandomFloat(0.0f, 360.0f, 0);
    const Vec3 top = TopOf(*target);
    if (SceneNode* effect = PlaceEffect(EFFECT_RICOCHET, top)) {
        Matrix4 m;
        m.SetIdentity();
        m.SetRotationX(pitch);
        m.RotateY(turn);
        // The position is written last, so the turn cannot swing it about the origin.
        m.row[3].Assign(top);
        effect->local = m;
        UpdateWorldFromParent(effect);
    }
}

// ---- Barrage rocket --------------------------------------------------------------------------------

RocketBarrageProjectile::RocketBarrageProjectile(float damage, int startDelay, const Vec3& launchPoint,
                                                 const Vec3& launchDirection, const UnitBase& attacker,
                                                 const UnitBase& target)
    : Projectile(attacker, target, damage), delay_(startDelay)
{
    TakeModel(PROJECTILE_MODEL_ROCKET);
    position_.Assign(launchPoint);
    // Taken over with its length, which scales the movement until homing first normalises it.
    // heading_ is the unit copy used for drawing.
    direction_.Assign(launchDirection);
    NormaliseOrKeep(direction_, heading_);
    // The node is missing when there is no scene or no rocket model, and then there is nothing to
    // hang the exhaust on.
    if (SceneNode* node = GetNode()) {
        if (const SceneNode* trail = GetProjectileModel(PROJECTILE_MODEL_ROCKET_TRAIL)) {
            trail_ = CloneNode(trail, 1);
            if (trail_) {
                // Behind the rocket, pointing back along its flight.
                Matrix4 m = RotationXMatrix(180.0f);
                m.Translate(0.0f, 0.0f, 0.3f);
                trail_->local = m;
                AttachChild(node, trail_);
            }
        }
    }
    // The first Update lowers the delay before testing it, so a delay of 1 already starts in that
    // step.
    ShowRocket(startDelay <= 1);
}

void RocketBarrageProjectile::ShowRocket(bool shown)
{
    SetHidden(!shown);
    // The hidden flag covers the rocket's own mesh only; the exhaust waits for the start too.
    if (trail_) {
        if (shown)
            trail_->flags |= NodeFlagEnabled;
        else
            trail_->flags &= ~uint32_t(NodeFlagEnabled);
    }
}

bool RocketBarrageProjectile::Update()
{
    if (delay_ > kDelayFloor)
        --delay_;
    if (delay_ == 0)
        PlaySound(SOUND_BARRAGE_LAUNCH);
    if (delay_ == kBarrageFiredDelay)
        NotifyFired();
    if (delay_ > 0) {
        ShowRocket(false);
        return false;
    }
    ShowRocket(true);
    // Both values grow per step, so the speed rises faster and faster. Starting from zero it would
    // be 0.02, 0.06, 0.12 and so on, 6.5 after 25 steps and capped at 7 in the 26th.
    acceleration_ += kBarrageAcceleration;
    speed_ += acceleration_;
    if (speed_ > kBarrageTopSpeed)
        speed_ = kBarrageTopSpeed;
    // The exact comparison holds because the cap assigns this very constant. Until then the rocket
    // flies straight.
    if (speed_ == kBarrageTopSpeed) {
        // Homing: turn a little towards the aim point each step; on the aim point itself there
        // is nothing to turn to, and the rocket keeps its direction.
        const Vec3 toAim = aim_ - position_;
        const float distance = toAim.Length();
        if (distance > kDirectionEpsilon) {
            const Vec3 towards(toAim.x / distance, toAim.y / distance, toAim.z / distance);
            // A pull of 0.35 at right angles to the flight turns it by about 19 degrees in one
            // step. Flying directly away from the aim point, the sum keeps its direction (1 - 0.35
            // = 0.65) and the rocket does not turn.
            NormaliseOrKeep(direction_ + towards * kBarrageHoming, direction_);
        }
    }
    --stepsLeft_;
    position_.AddInPlace(direction_ * (PROJECTILE_STEP_SECONDS * speed_));
    // The budget also ends a rocket that circles the aim point without coming within 0.25 of it.
    if ((position_ - aim_).LengthSquared() < 0.0625f || stepsLeft_ <= 0) {
        OnHit();
        return true;
    }
    return false;
}

void RocketBarrageProjectile::UpdateTransform()
{
    NormaliseOrKeep(direction_, heading_);
    PlaceNode(Oriented(heading_, position_));
}

void RocketBarrageProjectile::OnHit()
{
    Projectile::OnHit();
    const UnitBase* target = Target();
    if (!target)
        return;
    const Vec3 top = TopOf(*target);
    PlayImpactOn(*target, top, SOUND_BARRAGE_IMPACT);
    Vec3 at = top;
    // Scatters the explosion by up to 0.2 along each axis. The three draws are made whether or not
    // there is a scene, which keeps the random sequence the same either way.
    at.x += RandomFloat(-0.2f, 0.2f, 0);
    at.y += RandomFloat(-0.2f, 0.2f, 0);
    at.z += RandomFloat(-0.2f, 0.2f, 0);
    PlaceEffect(EFFECT_EXPLOSION_BARRAGE, at);
}
