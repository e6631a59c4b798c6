// The aircraft classes: rotors, the frame at the flight height, the Skyhook's carrying, the
// Fighter's and the Bomber's weapons and their crash.
#include "units/classes/AirUnits.h"

#include <cmath>

#include "battle/Team.h"
#include "core/FrameTimer.h"
#include "core/RandomStream.h"
#include "scene/SceneNode.h"
#include "units/ProjectileLaunch.h"
#include "units/ProjectileManager.h"
#include "units/classes/UnitClassMakers.h"

namespace {

// The launch transforms of the weapons, from the model's world matrix: the Fighter's rockets
// leave from under the nose, the Bomber's bombs from the model turned over.
constexpr float kSalvoTurnX = 210.0f;
constexpr float kSalvoDrop = -0.1f;
constexpr float kBombTurnX = 180.0f;
// The dying spin grows by frame time times this, in degrees.
constexpr float kFighterSpinRate = 10.0f;
constexpr float kBomberSpinRate = 20.0f;

// The rotor angle for the clock, reduced to one turn first: the clock grows without end, and
// the product in single precision would lose the blades' motion within minutes.
float RotorAngle(float rate, float seconds)
{
    return float(std::fmod(double(rate) * double(seconds), 360.0));
}

} // namespace

// ---- Helicopters -----------------------------------------------------------------------------------

HelicopterUnit::HelicopterUnit(Team* team, UnitType type, const char* firstRotor, const char* secondRotor)
    : UnitBase(team), type_(type)
{
    BuildModelFromPrototype();
    if (SceneNode* model = GetModel()) {
        firstRotor_ = FindNodeByNamePart(model, firstRotor);
        secondRotor_ = FindNodeByNamePart(model, secondRotor);
    }
}

bool HelicopterUnit::PlaceModel()
{
    const UnitState state = GetState();
    SceneNode* model = GetModel();
    if (state == UNIT_UNPLACED || state == UNIT_DEAD || !model)
        return false;
    if (!model->GetParent() && GetTeam())
        if (SceneNode* world = GetTeam()->GetHosts().Game().GetWorldScene())
            AttachChild(world, model);
    Vec3 at = Fields().position;
    at.y = Fields().groundHeight;
    model->local.row[3].Assign(at);
    if (hitShake_ > 0.0f) {
        hitShake_ -= FrameDelta();
        if (hitShake_ < 0.0f)
            hitShake_ = 0.0f;
        model->local.row[3].x += RandomFloat(-0.05f, 0.05f, 0);
        model->local.row[3].z += RandomFloat(-0.05f, 0.05f, 0);
    }
    return true;
}

void HelicopterUnit::SpinRotor(SceneNode* rotor, RotorAxis axis, float rate, float seconds)
{
    if (!rotor)
        return;
    const Vec3 keep = rotor->local.row[3];
    const float angle = RotorAngle(rate, seconds);
    if (axis == ROTOR_ABOUT_Y) {
        rotor->local.SetRotationY(angle);
    } else {
        rotor->local.SetRotationX(angle);
        rotor->local.RotateZ(90.0f);
    }
    rotor->local.row[3].Assign(keep);
}

float HelicopterUnit::ClockSeconds() const
{
    const FrameTimer* timer = GetUnitsHost().GetFrameTimer();
    return timer ? timer->Seconds(0) : 0.0f;
}

// ---- Skyhook --------------------------------------------------------------------------------------

SkyhookUnit::SkyhookUnit(Team* team)
    : HelicopterUnit(team, UT_SKYHOOK, "Helicopter_blades_01", "Helicopter_blades_02")
{
}

bool SkyhookUnit::CanCarryType(UnitType type) const
{
    if (!IsValidUnitType(type))
        return false;
    const bool ferryOrAircraft = type >= UT_FERRY && type <= UT_FIGHTER;
    const bool warship = type >= UT_SUBMARINE && type <= UT_AEGIS;
    return !ferryOrAircraft && !warship;
}

void SkyhookUnit::UpdateFrame()
{
    if (!PlaceModel())
        return;
    const float t = ClockSeconds();
    SpinRotor(GetFirstRotor(), ROTOR_ABOUT_Y, AIRCRAFT_ROTOR_RATE, t);
    SpinRotor(GetSecondRotor(), ROTOR_ABOUT_Y, -AIRCRAFT_ROTOR_RATE, t);
    UpdateWorldFromParent(GetModel());
    UpdateTint();
    SyncCargo();
}

// ---- Fighter and Bomber -----------------------------------------------------------------------------

CrashingHelicopter::CrashingHelicopter(Team* team, UnitType type, const char* mainRotor,
                                       const char* tailRotor, float spinRate)
    : HelicopterUnit(team, type, mainRotor, tailRotor), spinRate_(spinRate)
{
}

void CrashingHelicopter::PlayDeathEffects(Unit* killer)
{
    (void)killer;
    hitShake_ = 0.0f;
    fallSpeed_ = AIRCRAFT_CRASH_START_SPEED;
    spinAngle_ = 0.0f;
    GetUnitsHost().PlayLevelSound(AIRCRAFT_CRASH_SOUND, false);
}

bool CrashingHelicopter::IsDeathFinished() const
{
    // The crash changes the unit as the runner asks; this object is never made const.
    CrashingHelicopter& self = const_cast<CrashingHelicopter&>(*this);
    UnitFields& f = self.Fields();
    fallSpeed_ -= AIRCRAFT_CRASH_GRAVITY;
    f.groundHeight += fallSpeed_;
    // A height that is no number (a damaged battle) would never reach the ground.
    if (f.position.y <= f.groundHeight && std::isfinite(f.groundHeight))
        return false;
    f.groundHeight = f.position.y;
    if (SceneNode* model = GetModel())
        model->local.row[3].Assign(f.position);
    f.airborne = 0;
    self.UnitBase::PlayDeathEffects(nullptr);
    return true;
}

void CrashingHelicopter::UpdateFrame()
{
    if (!PlaceModel())
        return;
    SceneNode* model = GetModel();
    if (GetState() == UNIT_DYING) {
        const float dt = FrameDelta();
        spinAngle_ += dt * spinRate_;
        model->local.RotateY(spinAngle_);
        model->local.RotateX(dt * AIRCRAFT_CRASH_TUMBLE_RATE);
    }
    const float t = ClockSeconds();
    SpinRotor(GetFirstRotor(), ROTOR_ABOUT_Y, AIRCRAFT_ROTOR_RATE, t);
    SpinRotor(GetSecondRotor(), ROTOR_TAIL, -AIRCRAFT_ROTOR_RATE, t);
    UpdateWorldFromParent(model);
    UpdateTint();
}

Matrix4 CrashingHelicopter::ModelWorldMatrix() const
{
    SceneNode* model = GetModel();
    if (!model)
        return IdentityMatrix();
    // A turn made in this fixed step shows in the world matrix only at the next frame.
    UpdateWorldFromParent(model);
    return model->world;
}

BomberUnit::BomberUnit(Team* team)
    : CrashingHelicopter(team, UT_BOMBER, "bomber_blades_01", "bomber_blades_02", kBomberSpinRate)
{
}

void BomberUnit::FireAt(Unit& target)
{
    UnitBase* victim = dynamic_cast<UnitBase*>(&target);
    ProjectileManager* projectiles = GetUnitsHost().GetProjectiles();
    if (!victim || !projectiles)
        return;
    Matrix4 m = ModelWorldMatrix();
    m.RotateX(kBombTurnX);
    projectiles->DropBomb(BOMB_DROP_ANGLE, m, *this, *victim);
}

FighterUnit::FighterUnit(Team* team)
    : CrashingHelicopter(team, UT_FIGHTER, "fighter_blades_01", "fighter_blades_02", kFighterSpinRate)
{
}

void FighterUnit::FireAt(Unit& target)
{
    UnitBase* victim = dynamic_cast<UnitBase*>(&target);
    ProjectileManager* projectiles = GetUnitsHost().GetProjectiles();
    if (!victim || !projectiles) {
        // Nothing can fly: the attack must not wait for a salvo that never leaves.
        fired_ = true;
        return;
    }
    Matrix4 m = ModelWorldMatrix();
    m.RotateX(kSalvoTurnX);
    m.Translate(0.0f, kSalvoDrop, 0.0f);
    projectiles->FireRocketSalvo(m, *this, *victim);
}

void FighterUnit::OnWeaponFired()
{
    recoil_ = 1.0f;
    fired_ = true;
}

bool FighterUnit::TurnToFace(const Unit& target)
{
    recoil_ = 0.0f;
    fired_ = false;
    return CrashingHelicopter::TurnToFace(target);
}

void FighterUnit::UpdateFrame()
{
    const UnitState state = GetState();
    if (state == UNIT_UNPLACED || state == UNIT_DEAD)
        return;
    recoil_ *= 0.9f;
    CrashingHelicopter::UpdateFrame();
}

// ---- Maker -------------------------------------------------------------------------------------------

std::unique_ptr<UnitBase> MakeAirUnit(UnitType type, Team* team)
{
    switch (type) {
    case UT_SKYHOOK:
        return std::make_unique<SkyhookUnit>(team);
    case UT_BOMBER:
        return std::make_unique<BomberUnit>(team);
    case UT_FIGHTER:
        return std::make_unique<FighterUnit>(team);
    default:
        return nullptr;
    }
}
