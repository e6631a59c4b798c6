// The twelve unit orders and the battle's makers for them.
#include "units/UnitOrders.h"

#include "battle/BattleHosts.h"
#include "battle/HexGrid.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "battle/UnitServices.h"
#include "core/RandomStream.h"
#include "scene/Animation.h"
#include "scene/ParticleEmitter.h"
#include "scene/SceneNode.h"
#include "units/UnitBase.h"
#include "units/UnitResources.h"

namespace {

// Taken off a timer once per Update call, whatever the real time between calls, so durations come
// out in whole steps: 0.5f is used up after 25 subtractions.
constexpr float kStep = 0.02f;
constexpr float kAimSeconds = 0.5f;
constexpr float kCloseSeconds = 0.5f;
constexpr float kResupplySeconds = 0.25f;
// Not counted down in these orders: this and the capture time go to StartCapture, and the owner's
// StepCapture calls report when the capture is done.
constexpr float kSuckDelaySeconds = 0.25f;
constexpr float kCaptureSeconds = 2.0f;

// Speech lines after a kill: 36 + (random & 3).
constexpr int kKillSpeech = 36;

// Every unit the units make is a UnitBase; anything else (a battle test's own unit) has none of
// the operations an order needs.
UnitBase* AsUnitBase(Unit* unit)
{
    // Gives null for a null unit as well as for a unit of another class, so callers can pass a
    // lookup's result straight in and test once.
    return dynamic_cast<UnitBase*>(unit);
}

// Null when the order has no owner or the owner is no UnitBase; the orders that use it then report
// done at once, which lets the queue move on.
UnitBase* OwnerOf(const UnitAction& order)
{
    return AsUnitBase(order.GetOwner());
}

// The unit of the owner's battle with the id; null for id 0 or when it is gone.
UnitBase* FindInBattle(const Unit& owner, int id)
{
    if (id == 0 || !owner.GetTeam())
        return nullptr;
    return AsUnitBase(owner.GetTeam()->FindUnitInBattle(id));
}

// Null for a unit without a team; GridOf passes that null on, so callers test the final pointer
// alone.
TeamList* ListOf(const Unit& unit)
{
    return unit.GetTeam() ? unit.GetTeam()->GetTeamList() : nullptr;
}

HexGrid* GridOf(const Unit& unit)
{
    TeamList* list = ListOf(unit);
    return list ? list->GetGrid() : nullptr;
}

uint32_t ProfileFlagsOf(const Unit& unit)
{
    // Without a team the flags read as 0, which means zoom battles off and instant moves off: such
    // a unit skips the wait for the fire animation but still runs the closing timer.
    return unit.GetTeam() ? unit.GetTeam()->GetHosts().Profile().GetFlags() : 0;
}

bool ZoomBattlesOff(const Unit& unit)
{
    return (ProfileFlagsOf(unit) & PROFILE_FLAG_BATTLE_ZOOM) == 0;
}

bool InstantMoves(const Unit& unit)
{
    return (ProfileFlagsOf(unit) & PROFILE_FLAG_INSTANT_MOVE) != 0;
}

bool FastForward()
{
    return GetUnitsHost().IsFastForward();
}

// A route of one step from a hex to its neighbour; false when the two are not neighbours.
bool MakeOneStepRoute(HexCoord from, HexCoord to, Route& out)
{
    const int dir = HexDirectionBetween(from, to);
    // Directions run from 0 to 5. Anything outside means the hexes are not adjacent, and out is
    // left untouched, so callers must test the result unless they checked adjacency themselves.
    if (dir < 0 || dir > 5)
        return false;
    // Starts from an empty route so that no steps or cursor of an earlier one remain behind the
    // single step written here.
    out = Route();
    out.start = from;
    out.stepCount = 1;
    out.directions[0] = dir;
    out.totalCost = 1.0f;
    return true;
}

// The Engineer faces the target's direction, its model turned and placed on its hex.
void FaceDirection(UnitBase& unit, int dir)
{
    unit.SetFacing(dir);
    unit.SetHex(unit.GetHex());
}

} // namespace

// ---- Attack ---------------------------------------------------------------------------------------

AttackAction::AttackAction(int targetId, bool counterAttack)
    : targetId_(targetId), counterAttack_(counterAttack ? 1 : 0)
{
}

// Runs once, at the end of phase 5. The order takes its one round here and not at the moment of
// firing, so an attack cut short because its target is gone does not reach the subtraction.
void AttackAction::Close(UnitBase& owner)
{
    // A shot still held back leaves before the ammunition is spent, so none is lost.
    owner.ReleasePendingShot();
    // Types without an ammunition maximum count down too; their ammunition is never asked.
    owner.Fields().ammo -= 1;
    GetUnitsHost().EndBattleZoom();
    zoomStarted_ = false;
}

bool AttackAction::Update(bool first)
{
    UnitBase* owner = OwnerOf(*this);
    if (!owner)
        return true;
    // Looked up again on each step, since the target may leave the battle between two steps; the
    // pointer must not be kept in the order.
    UnitBase* target = FindInBattle(*owner, targetId_);
    if (!target) {
        // The zoom this order started ends with it, or the camera would hold the turn.
        if (zoomStarted_)
            GetUnitsHost().EndBattleZoom();
        zoomStarted_ = false;
        return true;
    }
    if (first) {
        // Counted before the check for a dead target, so an attack that finds its target already
        // dead still uses up an action. It returns before the zoom starts and so has no zoom to
        // end.
        owner->Fields().actionsTaken += 1;
        if (target->GetState() == UNIT_DEAD)
            return true;
        phase_ = 1;
        waitSteps_ = 0;
        GetUnitsHost().StartBattleZoom(*owner, *target);
        zoomStarted_ = true;
    }

    switch (phase_) {
    case 1:
        // TurnToFace is asked once per step until it reports that the owner faces the target. The
        // aim timer is set at that moment and first counted down on the next step.
        if (owner->TurnToFace(*target)) {
            timer_ = kAimSeconds;
            phase_ = 2;
        }
        return false;
    case 2:
        // Subtracts before testing, so the shot leaves on the same step that brings the timer to
        // zero or below. Phase 5 tests first and therefore takes one step more for the same 0.5 s.
        timer_ -= kStep;
        if (timer_ <= 0.0f) {
            owner->FireAt(*target);
            phase_ = 3;
            waitSteps_ = 0;
        }
        return false;
    case 3: {
        // A shot held back for an animation nobody waits for now must still leave, before the
        // projectiles are asked.
        if (ZoomBattlesOff(*owner) || FastForward())
            owner->ReleasePendingShot();
        // Zoom off or fast forward replaces only the wait for the fire animation. Projectiles
        // still in flight hold the order in every case, so the target's state is not judged before
        // they are done.
        const bool shotOver =
            (ZoomBattlesOff(*owner) || FastForward() || owner->IsFireFinished()) && !AreProjectilesBusy();
        // A dying target also keeps the order here, so that the kill check below sees the final
        // UNIT_DEAD and not the state on the way to it. The 250th waiting step jumps to phase 5,
        // past the cheer and the counter-attack.
        if (!shotOver || target->GetState() == UNIT_DYING) {
            // A shot or a death that never finishes (a missing animation or effect) gives up
            // its wait; the attack then closes as usual.
            if (++waitSteps_ >= ORDER_WAIT_LIMIT_STEPS) {
                timer_ = kCloseSeconds;
                phase_ = 5;
            }
            return false;
        }
        if (target->GetState() == UNIT_DEAD) {
            owner->PlayAction("w00t");
            GetUnitsHost().PlaySpeech(kKillSpeech + int(RandomRaw(0) & 3u), owner->GetTeamKind());
        }
        owner->UpdateIdle();
        // A dead target never strikes back: its queue would wake it as Acting.
        if (!counterAttack_ && target->GetState() != UNIT_DEAD && target->CanCounterAttack(owner)) {
            // The counter-attack goes into the target's own queue with the roles swapped and is
            // stepped there. This order stays in phase 4 and just watches the target's fire and
            // the projectiles.
            target->QueueAction(std::make_unique<AttackAction>(owner->GetId(), true));
            phase_ = 4;
            waitSteps_ = 0;
        } else {
            timer_ = kCloseSeconds;
            phase_ = 5;
        }
        return false;
    }
    case 4: {
        owner->UpdateIdle();
        const bool over =
            (ZoomBattlesOff(*owner) || FastForward() || target->IsFireFinished()) && !AreProjectilesBusy();
        // The count goes up only on steps where the wait is not over. At the 250th such step the
        // order closes without the counter-attack having been seen to finish.
        if (over || ++waitSteps_ >= ORDER_WAIT_LIMIT_STEPS) {
            timer_ = kCloseSeconds;
            phase_ = 5;
        }
        return false;
    }
    case 5:
        owner->UpdateIdle();
        // Zeroing the timer before the test lets the order close on this very step.
        if (InstantMoves(*owner) || FastForward())
            timer_ = 0.0f;
        // Tested before the subtraction: from 0.5 s, 25 steps bring the timer to zero and the 26th
        // closes. Close must run just once, as it spends ammunition and ends the zoom.
        if (timer_ <= 0.0f) {
            Close(*owner);
            return true;
        }
        timer_ -= kStep;
        if (timer_ < 0.0f)
            timer_ = 0.0f;
        return false;
    // Phase 0 lands here when Update is called without a first step before it; the order ends
    // without firing.
    default:
        return true;
    }
}

// ---- Moves ----------------------------------------------------------------------------------------

bool MoveOrderBase::PrepareRoute(UnitBase& owner)
{
    // The route came with the order, so only the grid's move range is worked out afresh. A missing
    // grid is no failure here: the walk goes ahead with the route as given.
    if (HexGrid* grid = GridOf(owner)) {
        grid->FillMovePoints(0.0f);
        grid->ComputeMoveRange(owner);
        grid->ClearOverlayFlags(0xFFFF);
    }
    return true;
}

// Stops the emitter but leaves the node with the unit, so the next move can use it again. The
// node's type is checked first because the smoke node need not be an emitter.
void MoveOrderBase::StopTrackSmoke(UnitBase& owner)
{
    SceneNode* smoke = owner.GetTrackSmoke();
    if (smoke && smoke->GetType() == NodeEmitter && smoke->GetEmitter())
        smoke->GetEmitter()->Stop();
}

bool MoveOrderBase::Update(bool first)
{
    UnitBase* owner = OwnerOf(*this);
    if (!owner)
        return true;
    // Tested before anything of this step is done, the first step included, so a drive whose
    // carrier is gone stops the sound and smoke and leaves the unit's route and position as they
    // are.
    if (!StillValid(*owner)) {
        owner->StopMoveSound();
        StopTrackSmoke(*owner);
        return true;
    }
    SceneNode* model = owner->GetModel();
    // Tried on any step where the unit has a model but no smoke yet. Infantry, aircraft and
    // water-capable units get none.
    if (!owner->GetTrackSmoke() && model && !owner->IsInfantry() && !owner->IsAircraft() &&
        !owner->IsWaterCapable())
        owner->SetTrackSmoke(SpawnUnitEffect(EFFECT_TRACK_SMOKE, model, Vec3(0.0f, 0.0f, 0.0f)));

    if (first) {
        // Must come before the route is copied below, because MoveAction fills route_ in this
        // call. On failure the order ends with the owner's route, hex and carrier link unchanged
        // by this method.
        if (!PrepareRoute(*owner)) {
            StopTrackSmoke(*owner);
            return true;
        }
        // The owner walks its own copy, and the cursor is reset on that copy, so a route that was
        // partly walked before starts again from its first step.
        owner->GetRoute() = route_;
        owner->GetRoute().cursor = 0;
        owner->SetAirborne(1);
        UnitFields& f = owner->Fields();
        // Recorded after PrepareRoute and before the first UpdateMove, so it holds the points the
        // unit has as the walk begins.
        f.moveStartPoints = owner->GetMovePoints();
        f.hex = route_.start;
        if (LeavesTransport() && f.carrierId != 0) {
            // The link is kept on both sides and must be cut on both. The carrier's side is
            // cleared only if it still names this unit; otherwise a different cargo taken aboard
            // since then would be lost.
            if (Unit* carrier = owner->GetCarrier(); carrier && carrier->Fields().cargoId == owner->GetId())
                carrier->Fields().cargoId = 0;
            f.carrierId = 0;
        }
        owner->SetModelYaw(DirectionToAngle(owner->GetFacing()));
        f.moveStep = 0;
        if (SceneNode* smoke = owner->GetTrackSmoke(); smoke && model) {
            // The smoke may still hang under another node, so it is moved to the current model
            // before its local matrix is set, which is relative to the parent.
            if (smoke->GetParent() != model) {
                DetachNode(smoke);
                AttachChild(model, smoke);
            }
            // Under the model, which turns itself: the smoke only lies flat.
            smoke->local = RotationXMatrix(-90.0f);
            // Undoes the stop left by the end of an earlier move, since the same emitter serves
            // again.
            if (smoke->GetType() == NodeEmitter && smoke->GetEmitter())
                smoke->GetEmitter()->stop = 0;
        }
    }

    // Runs on the first step too, right after the set-up, so a move can begin and end within one
    // call.
    owner->UpdateMove();
    if (!owner->IsMoveDone())
        return false;
    OnArrived(*owner);
    StopTrackSmoke(*owner);
    return true;
}

namespace {

// At the end of a walk: a Truck resupplies its neighbours, a unit beside a supplier refills.
void ResupplyAfterMove(UnitBase& owner)
{
    // Queued, not done here: the neighbours are refilled by a separate order with its own delay,
    // while the owner's own refill below happens at once.
    if (owner.HasUnitToResupply())
        owner.QueueAction(std::make_unique<ResupplyAction>());
    if (owner.NeedsSupplies(1.0f, false) && owner.FindAdjacentSupplier())
        owner.Resupply(0);
}

} // namespace

void RouteMoveAction::OnArrived(UnitBase& owner)
{
    ResupplyAfterMove(owner);
}

bool MoveAction::PrepareRoute(UnitBase& owner)
{
    // Unlike the shared version, this one cannot go on without a grid, because there is no route
    // until FindRoute has made one.
    HexGrid* grid = GridOf(owner);
    if (!grid)
        return false;
    const HexCoord from = owner.GetHex();
    grid->FillMovePoints(0.0f);
    // The range is flooded from where the unit stands when the order begins, not when it was made,
    // and with the maximum move points, not those left. FindRoute comes after it and writes
    // route_, which the shared first step then copies.
    grid->FloodMoveRange(from, owner, owner.GetMaxMovePoints());
    const bool found = grid->FindRoute(from, destination_, route_, owner.GetType(), 2, false);
    // The range fill leaves no marks behind, whether or not the move goes ahead.
    grid->ClearOverlayFlags(0xFFFF);
    return found;
}

void MoveAction::OnArrived(UnitBase& owner)
{
    ResupplyAfterMove(owner);
}

bool DriveAboardAction::StillValid(UnitBase& owner)
{
    return FindInBattle(owner, carrierId_) != nullptr;
}

void DriveAboardAction::OnArrived(UnitBase& owner)
{
    // Looked up again because UpdateMove has run since the check at the start of this step.
    if (UnitBase* carrier = FindInBattle(owner, carrierId_))
        carrier->StartLoading(owner);
}

bool DriveOffAction::PrepareRoute(UnitBase& owner)
{
    // Saved before the walk can charge for the step. A unit that starts with 3 points has 3 again
    // on arrival, whatever UpdateMove took.
    savedMovePoints_ = owner.GetMovePoints();
    return MoveOrderBase::PrepareRoute(owner);
}

void DriveOffAction::OnArrived(UnitBase& owner)
{
    // Driving off a ferry costs no move points.
    owner.SetMovePoints(savedMovePoints_);
}

// ---- Captures -------------------------------------------------------------------------------------

bool CaptureStructureAction::Update(bool first)
{
    UnitBase* owner = OwnerOf(*this);
    if (!owner || !structure_)
        return true;
    if (first) {
        HexGrid* grid = GridOf(*owner);
        const int dir = grid ? grid->FindDirectionToStructure(owner->GetFacing(), owner->GetHex(), structure_)
                             : HEX_NO_DIRECTION;
        // Checked before the action is counted, so an Engineer that is no longer next to the
        // structure, or has no grid, ends the order at no cost.
        if (dir < 0 || dir > 5)
            return true;
        FaceDirection(*owner, dir);
        owner->StartCapture(kSuckDelaySeconds, kCaptureSeconds);
        owner->Fields().actionsTaken += 1;
    }
    // Called on the first step as well, directly after StartCapture; its result is the order's
    // own, so true ends the capture.
    return owner->StepCaptureStructure(*structure_);
}

bool CaptureUnitAction::Update(bool first)
{
    UnitBase* owner = OwnerOf(*this);
    if (!owner)
        return true;
    // A target that leaves the battle halfway through ends the capture on that step, before
    // StepCaptureUnit is given a null.
    UnitBase* target = FindInBattle(*owner, targetId_);
    if (!target)
        return true;
    if (first) {
        HexGrid* grid = GridOf(*owner);
        const int dir =
            grid ? grid->FindDirectionToUnit(owner->GetFacing(), owner->GetHex(), target) : HEX_NO_DIRECTION;
        if (dir < 0 || dir > 5)
            return true;
        FaceDirection(*owner, dir);
        owner->StartCapture(kSuckDelaySeconds, kCaptureSeconds);
        owner->Fields().actionsTaken += 1;
    }
    return owner->StepCaptureUnit(*target);
}

// ---- Transport and supplies -------------------------------------------------------------------------

bool LoadCargoAction::Update(bool first)
{
    UnitBase* carrier = OwnerOf(*this);
    if (!carrier)
        return true;
    UnitBase* cargo = nullptr;
    // Keeps the two meanings of a null cargo apart. Id 0 asks for unloading and goes on; an id
    // such as 7 that is no longer found ends the order, which would otherwise start unloading
    // instead.
    if (cargoId_ != 0) {
        cargo = FindInBattle(*carrier, cargoId_);
        if (!cargo)
            return true;
    }
    if (first) {
        if (cargo)
            carrier->StartLoading(*cargo);
        else
            carrier->StartUnloading();
    }
    // The first step only chooses the direction; loading and unloading then share this one update,
    // which says when the order is done.
    return carrier->UpdateLoading();
}

bool ResupplyAction::Update(bool first)
{
    UnitBase* owner = OwnerOf(*this);
    if (!owner)
        return true;
    if (first) {
        if (Team* team = owner->GetTeam())
            team->GetHosts().Camera().FlyToUnit(*team, *owner);
        timer_ = kResupplySeconds;
        // The first call sets the timer without counting it down. The 13 counts follow, 12 of
        // which leave about 0.01 s, so the supplies are handed out on the 14th call.
        return false;
    }
    timer_ -= kStep;
    if (timer_ > 0.0f)
        return false;
    TeamList* list = ListOf(*owner);
    if (!list)
        return true;
    // Read after the delay, as are the neighbours, so the supplies go to whoever stands beside the
    // Truck at that moment.
    const HexCoord hex = owner->GetHex();
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        // At the edge of the map a direction may have no hex; it is skipped and the other
        // directions are still tried.
        if (!HexNeighbour(hex, dir, n))
            continue;
        UnitBase* unit = AsUnitBase(list->FindUnitAt(n));
        if (unit && unit->GetTeamKind() == owner->GetTeamKind() && !unit->IsAirborne() &&
            unit->NeedsSupplies(1.0f, false))
            unit->Resupply(0);
    }
    return true;
}

bool BoardAction::Update(bool first)
{
    (void)first;
    UnitBase* owner = OwnerOf(*this);
    if (!owner)
        return true;
    UnitBase* carrier = FindInBattle(*owner, carrierId_);
    if (!carrier)
        return true;
    // Infantry boards a Ferry the same way it boards other carriers, through the carrier's loading
    // order below.
    if (carrier->GetType() == UT_FERRY && !owner->IsInfantry()) {
        Route route;
        // If the two are not neighbours by now, nothing is queued and the boarding just ends, with
        // the vehicle where it was.
        if (MakeOneStepRoute(owner->GetHex(), carrier->GetHex(), route))
            owner->QueueAction(std::make_unique<DriveAboardAction>(route, carrier->GetId()));
        return true;
    }
    // Goes into the carrier's queue, so it waits behind the carrier's earlier orders. It takes the
    // id because the boarding unit may be gone by then.
    carrier->QueueAction(std::make_unique<LoadCargoAction>(owner->GetId()));
    return true;
}

namespace {

// The cargo stands on the destination, off its carrier.
void FinishUnload(UnitBase& cargo, HexCoord destination)
{
    cargo.Fields().carrierId = 0;
    cargo.SetHex(destination);
    cargo.PlayAction("idle");
}

} // namespace

bool UnloadCargoAction::Update(bool first)
{
    UnitBase* carrier = OwnerOf(*this);
    if (!carrier)
        return true;
    if (first) {
        UnitBase* cargo = AsUnitBase(carrier->GetCargo());
        // Nothing aboard, or a destination that is no neighbour: nothing to unload.
        const HexCoord from = carrier->GetHex();
        const int dir = HexDirectionBetween(from, destination_);
        if (!cargo || dir < 0 || dir > 5)
            return true;
        // Kept because the carrier's link is cleared during this step, after which the carrier can
        // no longer lead to the cargo.
        cargoId_ = cargo->GetId();
        if (carrier->GetType() == UT_FERRY && !cargo->IsInfantry()) {
            Route route;
            // The result needs no test: the direction between the same two hexes was found to be 0
            // to 5 above.
            MakeOneStepRoute(from, destination_, route);
            // Both sides of the link are cut before the drive is queued, since DriveOffAction does
            // not leave a transport itself.
            carrier->Fields().cargoId = 0;
            cargo->Fields().carrierId = 0;
            cargo->QueueAction(std::make_unique<DriveOffAction>(route));
            return true;
        }
        cargo->SetFacing(dir);
        // The cargo plays its animation from the carrier's hex, turned towards the destination,
        // and is moved there by FinishUnload. The carrier is free from now on, while the cargo
        // still names it until then.
        cargo->SetHex(from);
        carrier->Fields().cargoId = 0;
        // A cargo without a controller (a vehicle under a Skyhook) or without the action has
        // nothing to wait for.
        AnimController* anim = cargo->GetAnimController();
        if (!anim || !PlayAction(*anim, "disembark", 1)) {
            FinishUnload(*cargo, destination_);
            return true;
        }
        waitSteps_ = 0;
        return false;
    }
    UnitBase* cargo = FindInBattle(*carrier, cargoId_);
    if (!cargo)
        return true;
    AnimController* anim = cargo->GetAnimController();
    // The wait ends when the controller is gone, when the animation has ended or on the 250th
    // waiting step. In each case the cargo is still put on its destination, so it cannot stay
    // between the two hexes.
    if (anim && !anim->TakeEnded() && ++waitSteps_ < ORDER_WAIT_LIMIT_STEPS)
        return false;
    FinishUnload(*cargo, destination_);
    return true;
}

// ---- Kill -------------------------------------------------------------------------------------------

bool KillAction::Update(bool first)
{
    (void)first;
    // Takes the owner as a plain Unit, without the cast the other orders use, so units that are no
    // UnitBase can be killed too.
    if (Unit* owner = GetOwner())
        owner->Die(finished_, nullptr);
    return true;
}

// ---- Makers -----------------------------------------------------------------------------------------

void InstallUnitOrderMakers(UnitEntryPoints& entries)
{
    entries.moveAction = [](HexCoord destination) -> std::unique_ptr<UnitAction> {
        return std::make_unique<MoveAction>(destination);
    };
    entries.routeMoveAction = [](const Route& route) -> std::unique_ptr<UnitAction> {
        return std::make_unique<RouteMoveAction>(route);
    };
    entries.loadCargoAction = [](Unit* cargo) -> std::unique_ptr<UnitAction> {
        // A null cargo becomes id 0, which LoadCargoAction takes as the request to unload.
        return std::make_unique<LoadCargoAction>(cargo ? cargo->GetId() : 0);
    };
    entries.killAction = [](int finished) -> std::unique_ptr<UnitAction> {
        return std::make_unique<KillAction>(finished);
    };
}
