// How a unit walks its route hex by hex in fixed steps (move points, fuel, jumps, splashes,
// trigger cells), how aircraft ease to their flight height, the transport's load state machine
// and how a carried unit follows its carrier, the layers units block each other in, and the
// supply queries and refills.
#include <algorithm>
#include <cmath>
#include <string>

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/LevelParts.h"
#include "battle/MissionScript.h"
#include "battle/StringTable.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/RandomStream.h"
#include "scene/Animation.h"
#include "scene/SceneNode.h"
#include "units/UnitBase.h"
#include "units/UnitResources.h"
#include "units/UnitTables.h"

namespace {

// Units sink this far into a river.
constexpr float kRiverSink = 0.2f;
// Cargo hangs this far below an aircraft, which hovers this far above the ground to pick up
// and set down.
constexpr float kCargoDrop = 1.1f;
// Fixed steps a loading hover lasts.
constexpr int kHoverSteps = 25;
// No jump or boarding animation holds a unit longer than this many fixed steps (5 s): one that
// never reports its end must not hold up the turn.
constexpr int kAnimationWaitLimit = 250;

// Stands for any hex that is off the map or has no grid, so CellOf can return a reference and its
// callers need no null test.
const HexCell kNoCell{};

const UnitBasicParams& ParamsOf(const Unit& unit)
{
    return GetUnitTables().GetBasicParams(unit.GetType());
}

const HexCell& CellOf(const HexGrid* grid, HexCoord hex)
{
    return grid && IsValidHex(hex) ? *grid->GetCell(hex) : kNoCell;
}

// The surface point of a hex, sunk on River.
Vec3 SurfacePoint(const HexGrid* grid, HexCoord hex)
{
    Vec3 p;
    if (grid && IsValidHex(hex)) {
        p = grid->HexToWorldOnSurface(hex);
    } else {
        // Without a usable grid cell the point still gets its place on the plane, at height 0.
        const Vec2 w = HexToWorld(hex);
        p = Vec3(w.x, 0.0f, w.y);
    }
    if (CellOf(grid, hex).terrain == TERRAIN_RIVER)
        p.y -= kRiverSink;
    return p;
}

UnitBase* AsUnitBase(Unit* unit)
{
    return dynamic_cast<UnitBase*>(unit);
}

// Writes fields no placement depends on (the flight height), without telling the team list's
// hex index that places may have changed: aircraft ease their height every step.
UnitFields& HeightFields(UnitBase& unit)
{
    return const_cast<UnitFields&>(static_cast<const UnitBase&>(unit).Fields());
}

} // namespace

// ---- Walking -------------------------------------------------------------------------------------

bool UnitBase::IsMoveDone() const
{
    // A scripted move ignores move points and ends only with its route or when the unit goes idle.
    // The step count is clamped so that the cursor can't be led past the route's slots.
    const UnitFields& f = Fields();
    const int steps = std::clamp(int(route_.stepCount), 0, ROUTE_MAX_STEPS);
    return (f.scripted == 0 && f.movePoints <= 0.0f) || route_.cursor >= steps || route_.cursor < 0 ||
           f.state == UNIT_IDLE;
}

// Makes one fixed step of the walk. A moveStep of 0 starts a hex by choosing between a jump and a
// run, later calls shift the unit, and the finishing call enters the hex, settles points, triggers
// and position, and closes the route if it is over.
void UnitBase::UpdateMove()
{
    // A carried unit goes where its carrier takes it.
    if (GetCarrier())
        return;
    // A move that is already over (no steps, no move points) starts no hex step: no turn, no
    // shift and no engine sound that nothing would stop.
    if (Fields().moveStep == 0 && IsMoveDone())
        return;
    HexGrid* grid = GetGrid();
    UnitsHost& host = GetUnitsHost();
    const UnitBasicParams& params = ParamsOf(*this);
    // At least one step per hex, because the shift below divides by n.
    const int n = std::max(params.stepsPerHex, 1);
    // Scripted moves keep their full length even when waits are shortened.
    const bool shortened = Fields().scripted == 0 && AreWaitsShortened();
    const int cursor = std::clamp(int(route_.cursor), 0, ROUTE_DIRECTION_SLOTS - 1);
    HexCoord next;

    if (Fields().moveStep == 0) {
        hexStepDone_ = 0;
        SetFacing(route_.directions[cursor]);
        modelYaw_ = RoundAngleTo5(DirectionToAngle(GetFacing()));
        HexNeighbour(Fields().hex, GetFacing(), next);
        const HexCell& from = CellOf(grid, Fields().hex);
        const HexCell& to = CellOf(grid, next);
        // A jump is needed where the level changes or where exactly one of the two hexes is river;
        // going from river to river on one level is an ordinary walk.
        const bool climb =
            from.level != to.level || ((from.terrain == TERRAIN_RIVER) != (to.terrain == TERRAIN_RIVER));
        // If the jump animation can't be played, the unit walks the step instead, so the jump
        // branch below can rely on having a controller.
        if (climb && GetAnimController() && ::PlayAction(*GetAnimController(), "jump", 1)) {
            host.PlaySpeech(int(RandomRaw(0) & 3u), GetTeamKind());
            jumping_ = 1;
            Fields().moveStep = 1;
            StopMoveSound();
        } else {
            // A run that starts sets moveStep to 1, so with n = 10 the hex takes nine shifts of a
            // tenth, and the final placing on the surface point covers the rest. Without the
            // animation it takes all ten.
            if (GetAnimController() && ::PlayAction(*GetAnimController(), "run", 0))
                Fields().moveStep = 1;
            // The looping sound is started once and carries on from hex to hex until the route
            // ends or a jump stops it.
            if (moveSound_ == 0)
                moveSound_ = host.PlayLevelSound(GetMoveSoundId(), true);
        }
    }
    // Worked out again on every call, since the block above fills it only on the first step of a
    // hex. The facing holds the direction in between.
    HexNeighbour(Fields().hex, GetFacing(), next);

    if (jumping_) {
        UnitFields& f = Fields();
        if (shortened) {
            f.moveStep = n;
            hexStepDone_ = 1;
        } else {
            const float h0 = SurfacePoint(grid, f.hex).y;
            const float h1 = SurfacePoint(grid, next).y;
            // Only the height changes during a jump; x and z wait for the landing. The height
            // moves by a fortieth of the difference each step, so a rise of 0.4 has gained 0.2 at
            // step 20, and the clamp limits a long animation to one unit either way.
            f.position.y = h0 + std::clamp((h1 - h0) * float(f.moveStep) / 40.0f, -1.0f, 1.0f);
            if (GetAnimController()->TakeEnded() || f.moveStep >= kAnimationWaitLimit)
                hexStepDone_ = 1;
            else
                ++f.moveStep;
        }
    } else {
        UnitFields& f = Fields();
        SetFacing(route_.directions[cursor]);
        const Vec3 a = SurfacePoint(grid, f.hex);
        const Vec2 b = HexToWorld(next);
        // The unit's hex stays the one it is leaving until the step is done, so each shift is the
        // same nth part of the way. Vec2 holds the world z in its y.
        f.position.x += (b.x - a.x) / float(n);
        f.position.z += (b.y - a.z) / float(n);
        // Infantry keep the height of the hex they are leaving until they are placed on the new
        // one.
        if (IsInfantry())
            f.position.y = a.y;
        ++f.moveStep;
        if (shortened) {
            f.moveStep = n;
            hexStepDone_ = 1;
        } else if (f.moveStep >= n) {
            hexStepDone_ = 1;
        }
    }

    if (hexStepDone_) {
        // Back to 0, so that the next call starts the next hex with a fresh choice of jump or run.
        Fields().moveStep = 0;
        SetFacing(route_.directions[cursor]);
        HexCoord entered;
        HexNeighbour(Fields().hex, GetFacing(), entered);
        SetHex(entered);
        ++route_.cursor;
        const HexCell& cell = CellOf(grid, entered);
        UnitFields& f = Fields();
        if (cell.terrain == TERRAIN_RIVER && !IsAirborne()) {
            SceneNode* effects = GetTeam() ? GetTeam()->GetHosts().Game().GetExplosionScene() : nullptr;
            SpawnUnitEffect(EFFECT_SPLASH_SMALL, effects, f.position + Vec3(0.0f, 0.01f, 0.0f));
            host.PlayLevelSound(38, false);
        }
        if (f.scripted == 0 && grid && IsValidHex(entered)) {
            // The points left are read from the grid's main layer, not subtracted here, so that
            // layer must still hold this unit's values while it walks. A rest below 1 counts as 0
            // and ends the move.
            const float left = grid->MainLayer().movePoints[HexCellIndex(entered)];
            f.movePoints = left < 1.0f ? 0.0f : left;
        }
        if (jumping_) {
            if (GetAnimController())
                GetAnimController()->RestartClock();
            jumping_ = 0;
        }
        // Aircraft don't set off trigger cells, even when landed. The script runs with the unit
        // already on the new hex, and what it does to the unit's points or state counts in the
        // IsMoveDone test below.
        if (!IsAircraft() && cell.triggerScript) {
            Level* level = GetLevel();
            if (MissionScriptSet* scripts = level ? level->GetScriptSet() : nullptr)
                scripts->RunCellTrigger(entered);
        }
        // Placing the unit exactly on the surface point removes rounding from the shifts and
        // completes a jump or a shortened step.
        Fields().position = SurfacePoint(grid, entered);
        if (IsMoveDone()) {
            if (moveSound_ != 0)
                host.FadeOutSound(moveSound_, 0.5f);
            moveSound_ = 0;
            if (const int stop = GetStopSoundId())
                host.PlayLevelSound(stop, false);
            if (GetType() != UT_ENGINEER && grid)
                grid->CountTargetsInRange(*this);
            UnitFields& g = Fields();
            // Fuel is charged once, for the whole route: starting with 6 points and ending with
            // 2.5 costs 3.5. A rest of 0.5 was already cut to 0, so that move costs the full 6.
            g.fuel = std::max(g.fuel - (g.moveStartPoints - g.movePoints), 0.0f);
        }
    }
    if (SceneNode* model = GetModel(); model && !GetCarrier()) {
        // The rotation replaces the whole matrix, so the position has to be written into its last
        // row afterwards.
        model->local = RotationYMatrix(270.0f - float(modelYaw_));
        model->local.row[3].Assign(Fields().position);
    }
}

// One neighbour the unit can afford is enough. A cost of 0 or less means the step can't be made,
// not that it is free.
bool UnitBase::HasReachableNeighbour() const
{
    const HexGrid* grid = GetGrid();
    if (!grid)
        return false;
    const HexCoord hex = GetHex();
    const float points = GetMovePoints();
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        if (!HexNeighbour(hex, dir, n))
            continue;
        const float cost = grid->GetStepCost(hex, n, GetType());
        if (cost > 0.0f && cost <= points)
            return true;
    }
    return false;
}

bool UnitBase::CanMove() const
{
    return HasReachableNeighbour();
}

// A type that can use both land and water sounds like a land vehicle; 31 is left for those that
// can use water only.
int UnitBase::GetMoveSoundId() const
{
    if (IsAirborne())
        return 33;
    if (IsInfantry())
        return 26;
    if (!IsWaterCapable() || IsLandCapable())
        return 27;
    return 31;
}

// Follows the same order as GetMoveSoundId; 0 means that no stop sound is played.
int UnitBase::GetStopSoundId() const
{
    if (IsAirborne() || IsInfantry())
        return 0;
    if (!IsWaterCapable() || IsLandCapable())
        return 28;
    return 32;
}

// The position keeps the surface height even in flight, and while the unit is airborne
// groundHeight holds the height it is really at.
Vec3 UnitBase::GetGroundPosition() const
{
    Vec3 p = Fields().position;
    if (Fields().airborne != 0)
        p.y = Fields().groundHeight;
    return p;
}

// ---- Layers ------------------------------------------------------------------------------------------

bool UnitBase::IsInLayer(int airborne) const
{
    // An aircraft is in the air layer or the surface layer according to its flight state; other
    // units can only be in the surface layer.
    if (IsAircraft())
        return IsAirborne() == (airborne != 0);
    return airborne == 0 && !IsAirborne();
}

bool UnitBase::IsBlockedBy(const Unit* other) const
{
    if (!other || other == this)
        return false;
    // The other unit's layer decides: a landed aircraft blocks a truck, while one flying overhead
    // does not.
    return IsInLayer(other->IsAirborne() ? 1 : 0);
}

// ---- Flight ------------------------------------------------------------------------------------------

void UnitBase::SetAirborne(int flag)
{
    if (!IsAircraft())
        return;
    const bool up = flag != 0;
    // Taking off remembers the height it starts from; a second take-off keeps it.
    if (up && Fields().airborne == 0)
        HeightFields(*this).groundHeight = Fields().position.y;
    Fields().airborne = up ? 1 : 0;
    // A threshold of 1.0 means that anything short of full counts, so landing next to a supplier
    // refills the aircraft at once.
    if (!up && NeedsSupplies(1.0f, false) && FindAdjacentSupplier())
        Resupply(0);
}

void UnitBase::UpdateFlightHeight()
{
    // During loading UpdateLoading steers the height, and easing it here as well would work
    // against the descent.
    if (!IsAirType(GetType()) || GetState() == UNIT_DYING || loadState_ != UNIT_LOAD_NONE)
        return;
    const HexGrid* grid = GetGrid();
    float target = grid ? grid->GetStandHeight(Fields().hex, IsAirborne()) : 0.0f;
    float rate = 0.1f;
    // A loaded aircraft flies higher by the length its cargo hangs down, and eases at half the
    // rate.
    if (Fields().cargoId != 0) {
        target += kCargoDrop;
        rate *= 0.5f;
    }
    float& height = HeightFields(*this).groundHeight;
    // Each step closes a tenth of the gap, so 2.0 becomes 1.8 and then 1.62. A height that is not
    // finite would stay so through the easing, so it is set straight to the target.
    height = std::isfinite(height) ? height + (target - height) * rate : target;
}

// ---- Loading -------------------------------------------------------------------------------------------

void UnitBase::StartLoading(UnitBase& cargo)
{
    // Both ids are set before anything moves, and from then on the cargo's own UpdateMove leaves
    // it to the carrier.
    Fields().cargoId = cargo.GetId();
    cargo.Fields().carrierId = GetId();
    loadWait_ = 0;
    // An aircraft has to come down first, so the cargo stays where it is and UpdateLoading does
    // the rest.
    if (IsAircraft()) {
        loadState_ = UNIT_LOAD_PICKUP_DESCEND;
        return;
    }
    // The direction must be taken before the cargo is put on the carrier's hex, while the two
    // still differ. A result of 6 is no direction and leaves the facing alone.
    const int dir = HexDirectionBetween(cargo.Fields().hex, Fields().hex);
    if (dir != 6)
        cargo.SetFacing(dir);
    cargo.SetHex(Fields().hex);
    bool boarding = false;
    if (AnimController* anim = cargo.GetAnimController()) {
        UnitFields& f = cargo.Fields();
        // Boarding costs 10 move points, but not below zero: 12 leaves 2, and 6 leaves 0.
        f.movePoints = std::max(f.movePoints - 10.0f, 0.0f);
        boarding = ::PlayAction(*anim, "embark", 0) != 0;
    }
    // Without a boarding animation to wait for, the loading ends at its next step.
    loadState_ = UNIT_LOAD_BOARDING;
    loadWait_ = boarding ? 0 : 1;
}

// Advances the loading by one fixed step. It returns true only on the step that finishes a
// pick-up, set-down or boarding, and false both while one is running and when there is none.
bool UnitBase::UpdateLoading()
{
    switch (loadState_) {
    case UNIT_LOAD_PICKUP_DESCEND:
    case UNIT_LOAD_DROP_DESCEND: {
        const HexGrid* grid = GetGrid();
        const float target = (grid ? grid->GetStandHeight(Fields().hex, false) : 0.0f) + kCargoDrop;
        float& height = HeightFields(*this).groundHeight;
        if (!std::isfinite(height))
            height = target;
        const float d = (target - height) * 0.1f;
        height += d;
        // The descent counts as finished once a step is under 0.001, which is a gap of less than
        // 0.01. From a gap of 1.0 that takes about 45 steps.
        if (std::fabs(d) < 0.001f) {
            loadWait_ = kHoverSteps;
            if (loadState_ == UNIT_LOAD_PICKUP_DESCEND) {
                loadState_ = UNIT_LOAD_PICKUP_HOLD;
            } else {
                loadState_ = UNIT_LOAD_DROP_HOLD;
                // The release: the cargo stands on the carrier's hex from this step on, not
                // only once a frame has synced it.
                Unit* cargo = GetCargo();
                // The cargo is looked up before its id is cleared. With its carrierId at 0 as
                // well, the cargo can walk by itself again.
                Fields().cargoId = 0;
                if (cargo) {
                    cargo->Fields().carrierId = 0;
                    cargo->SetFacing(GetFacing());
                    cargo->SetHex(Fields().hex);
                }
            }
        }
        return false;
    }
    case UNIT_LOAD_PICKUP_HOLD:
        // With 25 steps to wait, the first 24 calls return false and the 25th ends the hover.
        if (--loadWait_ > 0)
            return false;
        loadWait_ = 0;
        loadState_ = UNIT_LOAD_NONE;
        if (Unit* cargo = GetCargo())
            cargo->PlayAction(IsAircraft() ? "dangle" : "embark");
        return true;
    case UNIT_LOAD_DROP_HOLD:
        if (--loadWait_ > 0)
            return false;
        loadWait_ = 0;
        loadState_ = UNIT_LOAD_NONE;
        return true;
    case UNIT_LOAD_BOARDING: {
        UnitBase* cargo = AsUnitBase(GetCargo());
        // In boarding, a positive loadWait_ means there is no animation to wait for; otherwise the
        // count runs down from 0 and its negative is the number of steps waited.
        bool ended = !cargo || loadWait_ > 0 || !cargo->GetAnimController();
        if (!ended) {
            ended = cargo->GetAnimController()->TakeEnded() != 0 || -loadWait_ >= kAnimationWaitLimit;
            --loadWait_;
        }
        if (!ended)
            return false;
        if (cargo) {
            cargo->SetHex(Fields().hex);
            cargo->PlayAction(GetType() == UT_APC ? "drive" : "idle");
        }
        loadWait_ = 0;
        loadState_ = UNIT_LOAD_NONE;
        return true;
    }
    default:
        return false;
    }
}

// Keeps the cargo's model, hex, facing and position with its carrier. The guard against cargo ==
// this covers a unit whose cargo id leads back to itself.
void UnitBase::SyncCargo()
{
    UnitBase* cargo = AsUnitBase(GetCargo());
    if (!cargo || cargo == this)
        return;
    SceneNode* own = GetModel();
    SceneNode* theirs = cargo->GetModel();
    if (IsAircraft()) {
        // Until the aircraft has come down, the cargo still stands on the ground and must not be
        // pulled up to it.
        if (loadState_ == UNIT_LOAD_PICKUP_DESCEND)
            return;
        Vec3 at = Fields().position;
        at.y = Fields().groundHeight - kCargoDrop;
        if (own && theirs) {
            // The whole matrix is copied first and then lowered, so the cargo turns with the
            // aircraft and hangs straight below where its model is drawn.
            theirs->local = own->local;
            theirs->local.row[3].y = at.y;
            at = theirs->local.row[3];
        }
        if (cargo->GetFacing() != GetFacing())
            cargo->SetFacing(GetFacing());
        // Writing through Fields() tells the hex index that places may have changed, so it is done
        // only when the hex really differs, while the position goes through HeightFields.
        if (cargo->Fields().hex != Fields().hex)
            cargo->Fields().hex = Fields().hex;
        HeightFields(*cargo).position = at;
        return;
    }
    // While boarding, the cargo's model is left alone so that it doesn't take over the carrier's
    // matrix before its animation ends.
    if (loadState_ == UNIT_LOAD_BOARDING)
        return;
    if (own && theirs)
        theirs->local = own->local;
    if (cargo->GetFacing() != GetFacing())
        cargo->SetFacing(GetFacing());
    if (cargo->Fields().hex != Fields().hex)
        cargo->Fields().hex = Fields().hex;
    HeightFields(*cargo).position = Fields().position;
}

// ---- Supplies ----------------------------------------------------------------------------------------

void UnitBase::Resupply(int silent)
{
    // Fuel and ammunition are filled in either case. Silent leaves out the wait timer with its
    // flash, the text, the effect and the sound, as a promotion does because it shows its own.
    const UnitBasicParams& p = ParamsOf(*this);
    Fields().fuel = p.maxFuel;
    Fields().ammo = p.maxAmmo;
    if (silent)
        return;
    StartWaitTimer();
    const Vec3 top = GetTopPosition();
    Level* level = GetLevel();
    if (FloatingText* texts = level ? level->GetFloatingText() : nullptr)
        texts->Add("@X[005]" + LookupString("SUPPLY").ToBytes(), top);
    SceneNode* effects = GetTeam() ? GetTeam()->GetHosts().Game().GetExplosionScene() : nullptr;
    SpawnUnitEffect(EFFECT_RESUPPLY, effects, top);
    GetUnitsHost().PlayLevelSound(37, false);
}

// The comparison is strict, so a full unit needs nothing even at a threshold of 1.0, while 3
// rounds of 4 do. A supply without a maximum is not counted.
bool UnitBase::NeedsSupplies(float threshold, bool ignoreAmmo) const
{
    const UnitBasicParams& p = ParamsOf(*this);
    if (p.maxAmmo > 0 && !ignoreAmmo && float(Fields().ammo) / float(p.maxAmmo) < threshold)
        return true;
    return p.maxFuel > 0.0f && Fields().fuel / p.maxFuel < threshold;
}

bool UnitBase::HasAmmo() const
{
    // A type with no ammunition maximum doesn't use any up, so it counts as having ammunition.
    return Fields().ammo > 0 || ParamsOf(*this).maxAmmo == 0;
}

float UnitBase::GetAmmoShare(bool& noMaximum) const
{
    const int maximum = ParamsOf(*this).maxAmmo;
    noMaximum = maximum == 0;
    if (noMaximum)
        return 1.0f;
    return std::clamp(float(Fields().ammo) / float(maximum), 0.0f, 1.0f);
}

float UnitBase::GetFuelShare(bool& noMaximum) const
{
    const float maximum = ParamsOf(*this).maxFuel;
    noMaximum = !(maximum > 0.0f);
    if (noMaximum)
        return 1.0f;
    const float share = Fields().fuel / maximum;
    // Written as a comparison so that a share that is not a number gives 0, where a clamp would
    // let it through.
    return share > 0.0f ? std::min(share, 1.0f) : 0.0f;
}

float UnitBase::GetHealthShare() const
{
    const float h = GetHealth();
    return h > 0.0f ? std::min(h, 1.0f) : 0.0f;
}

// Searches the neighbours in direction order and returns the first unit that agrees to supply this
// one, so with several suppliers around, the lowest direction wins.
UnitBase* UnitBase::FindAdjacentSupplier() const
{
    const TeamList* list = GetTeamList();
    if (!list)
        return nullptr;
    const HexCoord hex = GetHex();
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        if (!HexNeighbour(hex, dir, n))
            continue;
        UnitBase* u = AsUnitBase(list->FindUnitAt(n));
        if (u && u != this && u->CanResupply(*this))
            return u;
    }
    return nullptr;
}
