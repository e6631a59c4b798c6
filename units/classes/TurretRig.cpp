// The turreted vehicles and warships: their constant tables, the rig built from the type's
// model, aiming, the return home, the per-frame pose and the weapons.
#include "units/classes/TurretRig.h"

#include <cmath>

#include "battle/BattleHosts.h"
#include "battle/HexCoord.h"
#include "battle/Team.h"
#include "core/FrameTimer.h"
#include "scene/ParticleEmitter.h"
#include "scene/SceneNode.h"
#include "units/ProjectileLaunch.h"
#include "units/ProjectileManager.h"
#include "units/UnitResources.h"

namespace {

// Given only in the MLRS and Artillery rows; the others hold 0 and so fall back to the base
// class's sounds.
constexpr int kWheeledMove = 29;
constexpr int kWheeledStop = 30;

// clang-format off
const TurretRigTable kTables[] = {
    // type, root, turret, gun, hull, left, right, material,
    // yaw snap/divisor, elevation, fixed, pitch snap/step, home yaw snap/step, home pitch snap/step,
    // recoil decay/slide, placement, weapon, muzzle, shot scale, move/stop sound
    {UT_LIGHT_TANK, "LightTank", "tank_turret", "tank_barrels", "Unit", "tank_wheels_left", "tank_wheels_right",
     "standardmaterial", 2.0f, 10.0f, TURRET_ELEVATION_AIMED, 0.0f, 1.1f, 0.5f, 3.0f, 2.0f, 0.7f, 0.3f,
     0.9f, 0.1f, TURRET_KEEPS_TRANSLATION, TURRET_SHOT, -0.27f, 0.05f, 0, 0},
    {UT_MED_TANK, "MedTank", "tank_turret", "tank_barrrel", "Unit", "tank_track_left", "tank_track_right",
     "Material", 2.0f, 10.0f, TURRET_ELEVATION_AIMED, 0.0f, 1.1f, 0.5f, 3.0f, 2.0f, 0.7f, 0.3f,
     0.9f, 0.1f, TURRET_KEEPS_TRANSLATION, TURRET_SHOT, -0.3f, 0.06f, 0, 0},
    {UT_HEAVY_TANK, "HeavyTank", "tank_turret", "tank_barrel", "Unit", "tank_wheel_left", "tank_wheel_right",
     "Material", 2.0f, 10.0f, TURRET_ELEVATION_AIMED, 0.0f, 1.1f, 0.5f, 3.0f, 2.0f, 0.7f, 0.3f,
     0.9f, 0.2f, TURRET_KEEPS_TRANSLATION, TURRET_SHOT, -0.5f, 0.07f, 0, 0},
    {UT_MLRS, "MLRS", "artillery_gun", nullptr, "Unit", "artillery_wheels_left", "artillery_wheels_right",
     "standardmaterial", 2.0f, 10.0f, TURRET_ELEVATION_NONE, 0.0f, 0.0f, 0.0f, 3.0f, 2.0f, 0.0f, 0.0f,
     0.8f, 0.05f, TURRET_AT_REST, TURRET_BARRAGE, 0.0f, 0.0f, kWheeledMove, kWheeledStop},
    {UT_ARTILLERY, "Artillery", "artillery_heavy_body_turret", "artillery_heavy_missile_holder", "Unit",
     "artillery_heavy_wheels_left", "artillery_heavy_body_right",
     "standardmaterial", 2.0f, 10.0f, TURRET_ELEVATION_FIXED, SHELL_FIRE_ANGLE, 1.1f, 1.0f, 3.0f, 2.0f, 1.1f, 1.0f,
     0.99f, 0.2f, TURRET_AT_MODEL_POINT, TURRET_SHELL, -0.3f, 0.0f, kWheeledMove, kWheeledStop},
    {UT_ANTIAIR, "AntiAir", "antiaircraft_turret", "antiaircraft_guns", "Unit", "antiaircraft_track_left",
     "antiaircraft_track_right",
     "standardmaterial", 1.0f, 20.0f, TURRET_ELEVATION_AIMED, 0.0f, 1.1f, 0.5f, 3.0f, 2.0f, 0.7f, 0.3f,
     0.9f, 0.1f, TURRET_KEEPS_TRANSLATION, TURRET_FLAK, 0.0f, 0.0f, 0, 0},
    {UT_DESTROYER, "Destroyer", "destroyer_turret", "destroyer_gun", "Unit", nullptr, nullptr,
     "destoyer", 1.0f, 20.0f, TURRET_ELEVATION_AIMED, 0.0f, 1.1f, 0.5f, 3.0f, 2.0f, 0.7f, 0.3f,
     0.9f, 0.1f, TURRET_KEEPS_TRANSLATION, TURRET_SHOT, -0.27f, 0.05f, 0, 0},
    {UT_CRUISER, "Cruiser", "crusier_turret", "cruiser_gun", "Unit", nullptr, nullptr,
     "cruiser", 1.0f, 20.0f, TURRET_ELEVATION_FIXED, SHELL_FIRE_ANGLE, 1.1f, 1.0f, 3.0f, 2.0f, 1.1f, 1.0f,
     0.99f, 0.2f, TURRET_AT_REST, TURRET_SHELL, -0.3f, 0.0f, 0, 0},
    {UT_AEGIS, "Aegis", "antiair_turret", "antiair_guns", "Unit", nullptr, nullptr,
     "anitair boat", 1.0f, 20.0f, TURRET_ELEVATION_AIMED, 0.0f, 1.1f, 0.5f, 3.0f, 2.0f, 0.7f, 0.3f,
     0.9f, 0.1f, TURRET_KEEPS_TRANSLATION, TURRET_FLAK, 0.0f, 0.0f, 0, 0},
};
// clang-format on

// The tracers of the flak guns, beside each other at the muzzles.
constexpr float kTracerSide = 0.1f;
constexpr float kTracerForward = -0.27f;

SceneNode* FindPart(SceneNode* root, const char* name)
{
    // A null name in the table means the type has no such part; the null result is kept and the
    // posing code skips it.
    return name ? FindNodeByExactName(root, name) : nullptr;
}

// Hangs the part directly under the root, so the hull's squash does not reach it.
void Rehang(SceneNode* root, SceneNode* part)
{
    if (part && part != root)
        AttachChild(root, part);
}

// Snaps onto the goal below the snap difference, else moves the step towards it; the
// difference left (0 once on it).
float StepTowards(float& angle, float goal, float snap, float step)
{
    // The difference is signed from angle to goal. With snap 1.1 and step 0.5, a gun at 0 with
    // goal 5 goes to 0.5, 1.0 and so on up to 4.0, where the 1.0 left is below the snap and it
    // lands on 5. Keep the step no larger than the snap, or the angle can step past its goal.
    const float d = AngleDifferenceDeg(angle, goal);
    if (std::fabs(d) < snap) {
        angle += d;
        return 0.0f;
    }
    // The value returned is the difference before this step, so a caller sees 0 only from a call
    // that snapped.
    angle += d > 0.0f ? step : -step;
    return d;
}

bool EffectFinished(SceneNode* effect)
{
    // A copy nothing shows (no scene took it) or one without emitters has nothing to wait for.
    if (!effect || !effect->GetParent())
        return true;
    // Starts as true and is only ever cleared, so one running emitter anywhere in the effect keeps
    // it unfinished.
    bool finished = true;
    VisitNodes(
        effect,
        [](SceneNode* n, void* user) {
            if (ParticleEmitter* e = n->GetEmitter())
                if (!e->IsFinished())
                    *static_cast<bool*>(user) = false;
            return 1;
        },
        &finished);
    return finished;
}

SceneNode* WorldSceneOf(const UnitBase& unit)
{
    // Null for a unit without a team; its effects are then placed but never attached, and
    // EffectFinished counts them as done.
    return unit.GetTeam() ? unit.GetTeam()->GetHosts().Game().GetWorldScene() : nullptr;
}

} // namespace

const TurretRigTable* FindTurretRigTable(int type)
{
    // The rows are static, so the pointer handed out stays valid for as long as a rig refers to
    // it.
    for (const TurretRigTable& t : kTables)
        if (t.type == type)
            return &t;
    return nullptr;
}

const TurretRigTable* TurretRigTables(int& count)
{
    count = int(sizeof(kTables) / sizeof(kTables[0]));
    return kTables;
}

// ---- Construction --------------------------------------------------------------------------------

TurretRig::TurretRig(const TurretRigTable& table, Team* team) : UnitBase(team), table_(table)
{
    // Only the shared prototype is read: this may run on the planning thread.
    SceneNode* root = NodeInit(NodeTransform, table_.root);
    // Without a prototype the bare root still becomes the model, and the part lookups below find
    // nothing to pose.
    if (SceneNode* prototype = GetUnitPrototype(table_.type))
        if (SceneNode* copy = CloneNode(prototype, 1))
            AttachChild(root, copy);
    turret_ = FindPart(root, table_.turret);
    gun_ = FindPart(root, table_.gun);
    hull_ = FindPart(root, table_.hull);
    left_ = FindPart(root, table_.left);
    right_ = FindPart(root, table_.right);
    Rehang(root, turret_);
    Rehang(root, left_);
    Rehang(root, right_);
    // Has to follow the rehanging and precede the copies below, which read world rows. The root
    // has no parent and gets the identity, so world space here is model space.
    UpdateWorldMatrices(root, IdentityMatrix());
    if (gun_) {
        gunRest_ = gun_->local.row[3];
        aimOrigin_ = gun_->world.row[3];
    }
    if (turret_)
        turretRest_ =
            table_.placement == TURRET_AT_MODEL_POINT ? turret_->world.row[3] : turret_->local.row[3];
    SetModel(root);
}

TurretRig::~TurretRig()
{
    // The fire sound is looped and would outlive the unit if it were not stopped here.
    StopFireSound();
    // The effects hang under the world scene and not under the unit's model, so they are taken out
    // of it before being deleted; otherwise the scene would keep dangling children.
    for (SceneNode*& effect : effects_) {
        if (effect) {
            DetachNode(effect);
            delete effect;
        }
        effect = nullptr;
    }
}

int TurretRig::GetMoveSoundId() const
{
    return table_.moveSound ? table_.moveSound : UnitBase::GetMoveSoundId();
}

int TurretRig::GetStopSoundId() const
{
    return table_.stopSound ? table_.stopSound : UnitBase::GetStopSoundId();
}

// ---- Aiming ----------------------------------------------------------------------------------------

bool TurretRig::TurnToFace(const Unit& target)
{
    // Clearing the flag makes IsFireFinished false until the next OnWeaponFired, so do not aim
    // again while waiting for a shot to end.
    recoil_ = 0.0f;
    fired_ = false;
    const Vec2 a = GetMapPoint();
    const Vec2 b(target.Fields().position.x, target.Fields().position.z);
    // Map y is world z. atan2 gives -180 to 180 degrees; adding 360 and taking the remainder
    // brings that to 0 up to 360, so -90 becomes 270 and 90 stays 90.
    const float bearing = std::fmod(std::atan2(b.y - a.y, b.x - a.x) * 57.29578f + 360.0f, 360.0f);
    const float hull = float(DirectionToAngle(GetFacing()));
    // The yaw is relative to the hull and counts the other way: the turret's map heading is hull
    // minus yaw. A positive difference therefore lowers the yaw, here and in both branches below.
    float e = AngleDifferenceDeg(hull - yaw_, bearing);
    if (std::fabs(e) < table_.yawSnap) {
        yaw_ -= e;
        e = 0.0f;
    } else {
        // With hull 90, yaw 0, bearing 150 and divisor 10, the difference is 60 and the yaw
        // becomes -6, which leaves 54 for the next call. The step shrinks with the difference and
        // would never arrive by itself, hence the snap above.
        const float s = std::fabs(e) / table_.yawDivisor;
        yaw_ += e > 0.0f ? -s : s;
    }

    // Stays 0 for a rig without elevation, so only the yaw decides when it is on target.
    float p = 0.0f;
    if (table_.elevation != TURRET_ELEVATION_NONE) {
        float elevation = table_.fixedElevation;
        if (table_.elevation == TURRET_ELEVATION_AIMED) {
            const UnitBase* other = dynamic_cast<const UnitBase*>(&target);
            const Vec3& tp = target.Fields().position;
            const Vec3 aim = other ? other->GetTopPosition() : Vec3(tp.x, tp.y + 0.3f, tp.z);
            // The origin offset is not turned with the facing; the elevation is taken against
            // the whole length of the line, as the guns have always aimed.
            const Vec3 v = aim - (GetGroundPosition() + aimOrigin_);
            // A target 1 up and 1 away gives a line of length 1.41 and about 35 degrees, not 45.
            // The length is never less than the height, so the result stays within 45 degrees
            // either way.
            elevation = std::atan2(v.y, v.Length()) * 57.29578f;
        }
        p = StepTowards(pitch_, elevation, table_.pitchSnap, table_.pitchStep);
    }
    // Comparing with exact 0 works because snapping sets or returns a literal 0. During a battle
    // zoom the rig keeps tracking but does not report ready.
    return e == 0.0f && p == 0.0f && !GetUnitsHost().IsBattleZoomActive();
}

void TurretRig::CentreTurret()
{
    // With home snap 3 and step 2, a yaw of 10 goes to 8, 6, 4 and 2, then snaps to 0 on the fifth
    // call.
    if (yaw_ != 0.0f)
        StepTowards(yaw_, 0.0f, table_.homeYawSnap, table_.homeYawStep);
    if (table_.elevation != TURRET_ELEVATION_NONE && pitch_ != 0.0f)
        StepTowards(pitch_, 0.0f, table_.homePitchSnap, table_.homePitchStep);
}

void TurretRig::UpdateMove()
{
    UnitBase::UpdateMove();
    CentreTurret();
}

// ---- Frame -------------------------------------------------------------------------------------------

float TurretRig::Wobble()
{
    const FrameTimer* timer = GetUnitsHost().GetFrameTimer();
    // No wobble without a timer: the scale factors in PoseRig are then exactly 1.
    if (!timer)
        return 0.0f;
    return (timer->SmoothPulse(TURRET_WOBBLE_PERIOD) - 0.5f) * TURRET_WOBBLE_AMPLITUDE;
}

void TurretRig::PoseRig()
{
    // Decays per call and not by elapsed time. OnWeaponFired sets 1, so with decay 0.9 and slide
    // 0.1 the first frame drawn is at 0.09 and the next at 0.081.
    recoil_ *= table_.recoilDecay;
    const float c = Wobble();
    const float slide = recoil_ * table_.recoilSlide;
    if (turret_) {
        // Read before the rotation is rebuilt, then written back. The launcher needs a fixed rest
        // row here, since its recoil slide would otherwise add up from frame to frame.
        const Vec3 kept = table_.placement == TURRET_KEEPS_TRANSLATION ? turret_->local.row[3] : turretRest_;
        turret_->local.SetRotationY(yaw_);
        turret_->local.Scale(1.0f, 1.0f + c, 1.0f);
        turret_->local.row[3] = kept;
        // The launcher is its own gun: it slides back on firing.
        if (!gun_ && table_.elevation == TURRET_ELEVATION_NONE)
            turret_->local.Translate(0.0f, 0.0f, slide);
    }
    if (gun_) {
        gun_->local.SetRotationX(pitch_);
        // Starts from the built position each frame, so the slide below is an offset from rest and
        // does not accumulate.
        gun_->local.row[3] = gunRest_;
        gun_->local.Translate(0.0f, 0.0f, slide);
    }
    if (hull_) {
        const Vec3 kept = hull_->local.row[3];
        // Length and width change in opposite directions: a wobble of 0.01 gives 1.01 along X and
        // 0.99 along Z. Setting the scale afresh keeps it from compounding.
        hull_->local.SetScaling(1.0f + c, 1.0f, 1.0f - c);
        hull_->local.row[3] = kept;
    }
}

void TurretRig::UpdateFrame()
{
    // Posed before the base's frame work, so that work finds this frame's angles in the local
    // matrices.
    PoseRig();
    UnitBase::UpdateFrame();
    if (table_.weapon == TURRET_FLAK && fireTime_ != 0.0f) {
        fireTime_ -= FrameDelta();
        // Frame times add up to the second exactly often enough: at 0 the fire is over too.
        if (fireTime_ <= 0.0f) {
            // Clamped to exactly 0 because IsFireFinished and the test above compare with 0.
            fireTime_ = 0.0f;
            StopFireSound();
        }
    }
}

void TurretRig::StopFireSound()
{
    // Handle 0 means nothing is playing; resetting it below makes repeated calls harmless.
    if (fireSound_ != 0)
        GetUnitsHost().StopSound(fireSound_);
    fireSound_ = 0;
}

// ---- Weapons -------------------------------------------------------------------------------------------

Matrix4 TurretRig::MuzzleBase() const
{
    if (gun_)
        return gun_->world;
    if (turret_)
        return turret_->world;
    if (GetModel())
        return GetModel()->world;
    Matrix4 m = IdentityMatrix();
    m.row[3].Assign(Fields().position);
    return m;
}

void TurretRig::PlaceEffects(const int (&effects)[2], const Matrix4 (&at)[2])
{
    SceneNode* world = WorldSceneOf(*this);
    for (int i = 0; i < 2; ++i) {
        // Each copy is made once and reused, so the effect ids of later calls are ignored. That
        // holds because a rig's weapon, and with it the pair of effects, never changes.
        if (!effects_[i])
            if (SceneNode* prototype = GetUnitEffectPrototype(effects[i]))
                effects_[i] = CloneNode(prototype, 1);
        // A missing prototype leaves the slot null, which EffectFinished takes as finished.
        if (!effects_[i])
            continue;
        effects_[i]->local = at[i];
        effects_[i]->world = at[i];
        // Attaching again restarts the emitters: every shot replays them.
        if (world) {
            AttachChild(world, effects_[i]);
            UpdateWorldFromParent(effects_[i]);
        }
    }
}

void TurretRig::FireAt(Unit& target)
{
    ProjectileManager* projectiles = GetUnitsHost().GetProjectiles();
    // Null when the target is not a UnitBase. Then, as without a projectile manager, nothing is
    // launched and the case falls through to the end of the method.
    UnitBase* victim = dynamic_cast<UnitBase*>(&target);
    const Matrix4 base = MuzzleBase();
    switch (table_.weapon) {
    case TURRET_SHOT:
    case TURRET_SHELL: {
        Matrix4 m = base;
        // Moved before the half turn, while Z is still the gun's own; after the turn the same
        // offset would point the opposite way.
        m.Translate(0.0f, 0.0f, table_.muzzleOffset);
        m.RotateX(180.0f);
        const Matrix4 at[2] = {m, m};
        PlaceEffects({EFFECT_MUZZLE_FLASH_SMALL, EFFECT_MUZZLE_EXHAUST}, at);
        if (projectiles && victim) {
            if (table_.weapon == TURRET_SHOT) {
                projectiles->FireShot(m.row[3], *this, *victim, table_.shotScale);
            } else {
                // Starts again from the unshifted base: the muzzle offset moves a shell's effects
                // but not its launch point.
                Matrix4 launch = base;
                launch.RotateX(180.0f);
                projectiles->FireShell(SHELL_FIRE_ANGLE, launch, *this, *victim);
            }
            // Leaves without marking the shot as fired; recoil and the fired flag wait for
            // OnWeaponFired.
            return;
        }
        break;
    }
    case TURRET_FLAK: {
        // Ends a loop still running before its handle is overwritten, after which it could no
        // longer be stopped.
        StopFireSound();
        fireTime_ = TURRET_FIRE_SECONDS;
        fireSound_ = GetUnitsHost().PlayLevelSound(TURRET_FIRE_SOUND, true);
        Matrix4 at[2] = {base, base};
        at[0].Translate(-kTracerSide, 0.0f, kTracerForward);
        at[1].Translate(kTracerSide, 0.0f, kTracerForward);
        at[0].RotateX(180.0f);
        at[1].RotateX(180.0f);
        PlaceEffects({EFFECT_COMBO_TRACER, EFFECT_COMBO_TRACER}, at);
        if (projectiles && victim) {
            projectiles->FireFlak(*this, *victim);
            return;
        }
        break;
    }
    case TURRET_BARRAGE: {
        Matrix4 m = base;
        // Turned first and moved second, so the offset runs along the tilted axes, unlike the
        // cannons' offset.
        m.RotateX(210.0f);
        m.Translate(0.0f, -0.25f, 0.15f);
        if (projectiles && victim) {
            projectiles->FireRocketBarrage(m, *this, *victim);
            return;
        }
        break;
    }
    }
    // Nothing could be launched: the shot counts as gone, so the attack does not wait for it.
    OnWeaponFired();
}

void TurretRig::OnWeaponFired()
{
    recoil_ = 1.0f;
    fired_ = true;
}

bool TurretRig::IsFireFinished() const
{
    // Before the shot the fire time can be 0 and the effects absent, which would pass the checks
    // below, so the flag has to be tested first.
    if (!fired_)
        return false;
    switch (table_.weapon) {
    case TURRET_FLAK:
        return fireTime_ == 0.0f;
    case TURRET_BARRAGE:
        return true;
    default:
        return EffectFinished(effects_[0]) && EffectFinished(effects_[1]);
    }
}
