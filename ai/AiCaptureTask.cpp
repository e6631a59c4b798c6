// The capture task: the structure's weight, the Engineer it finds or buys, the Engineer's walk
// and capture, and the diversion to a nearer structure when an armed enemy is close.
#include "ai/AiCaptureTask.h"

#include <algorithm>
#include <climits>

#include "ai/AiUnitTasks.h"
#include "ai/ComputerPlayer.h"
#include "battle/HexGrid.h"
#include "battle/MapObjectList.h"
#include "battle/PathSearch.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/RandomStream.h"
#include "units/UnitBase.h"
#include "units/UnitOrders.h"

namespace {

// Starting value of the cheapest-route search in Evaluate; a best cost still at or above it means
// no route was found.
constexpr float kNoRoute = 1000000.0f;

// Starting weight by structure type. Evaluate then shrinks it with distance for every type except
// the HQ, so these values order the targets at equal distance.
float BaseWeight(int type)
{
    switch (type) {
    case STRUCTURE_FACTORY:
        return 1.1f;
    case STRUCTURE_AIRPORT:
    case STRUCTURE_DOCKYARD:
        return 0.9f;
    case STRUCTURE_BARRACKS:
        return 1.2f;
    case STRUCTURE_HQ:
        return 2.0f;
    case STRUCTURE_REFINERY:
        return 1.3f;
    default:
        return 0.8f;
    }
}

// Expands the route into hexes and takes the last one. A route that expands to nothing counts as
// ending where it starts, so callers always get a hex to compare.
HexCoord RouteEnd(const Route& route)
{
    RouteHexList hexes;
    HexGrid::RouteToHexList(hexes, route);
    return hexes.count > 0 ? hexes.hexes[hexes.count - 1] : route.start;
}

// Null counts as not alive. A bought unit still in UNIT_UNPLACED counts as alive, which Plan and
// Step rely on when they handle a purchase waiting on its pad.
bool IsAlive(const Unit* unit)
{
    return unit && unit->GetState() != UNIT_DEAD && unit->GetState() != UNIT_DYING;
}

} // namespace

// firstOwner_ is read once here and not updated later. Evaluate compares it with the current owner
// to tell a home structure from a foreign one.
AiCaptureTask::AiCaptureTask(ComputerPlayer& player, int teamKind, Structure& structure)
    : player_(player), teamKind_(teamKind), firstOwner_(structure.GetTeam()), structure_(&structure)
{
}

AiCaptureTask::~AiCaptureTask()
{
    // ReleaseEngineer returns early when no Engineer is held, so the orders are dropped separately
    // as well.
    ReleaseEngineer();
    DropPreparedOrders();
}

void AiCaptureTask::DropPreparedOrders()
{
    moveOrder_.reset();
    captureOrder_.reset();
}

// Gives the Engineer back to the other tasks. The prepared orders were made for this unit, so they
// go with it; without an Engineer nothing is touched.
void AiCaptureTask::ReleaseEngineer()
{
    if (engineer_ == 0)
        return;
    // The tag is cleared only while it still carries this task's serial. If another task has
    // tagged the unit since, that claim must stand.
    if (Unit* unit = player_.GetTeam().FindUnitById(engineer_); unit && unit->GetAiTag() == GetSerial())
        unit->SetAiTag(0);
    DropPreparedOrders();
    engineer_ = 0;
}

// Takes over a unit, such as a purchase handed in through TakePurchase. The previous Engineer is
// released first, and an unknown id leaves the task with none.
void AiCaptureTask::AssignUnit(int unitId)
{
    ReleaseEngineer();
    Unit* unit = player_.GetTeam().FindUnitById(unitId);
    if (!unit)
        return;
    unit->SetAiTag(GetSerial());
    engineer_ = unitId;
}

float AiCaptureTask::ReadAggro() const
{
    return player_.GetAiConfig(AICFG_ENGINEER_AGRO);
}

// Sets weight_ in a fixed order: a veto for captures that would lose the battle, the base weight,
// the distance factor, then the bonuses. The bonuses come after the factor, so an urgent structure
// can regain weight even when distance has brought it to 0.
void AiCaptureTask::Evaluate()
{
    if (!structure_) {
        weight_ = 0.0f;
        return;
    }
    int type = structure_->GetType();
    // The Engineer is let go so that a capture that does not lose the battle can have it.
    if (structure_->GetTeam() != teamKind_ && player_.CaptureWouldLose(*structure_)) {
        weight_ = 0.0f;
        ReleaseEngineer();
        return;
    }
    weight_ = BaseWeight(type);
    const TeamList* list = player_.GetTeamList();
    StructureManager* structures = player_.GetStructures();
    HexCoord target = structure_->GetHex();

    // Cheapest route from an own Engineer to the structure. Only when the side has no Engineer are
    // the first pads of its Barracks tried instead, as the place a bought one would start from.
    float best = kNoRoute;
    MapObjectList engineers;
    engineers.AddUnitsOfType(list, UT_ENGINEER, teamKind_);
    bool hasEngineer = engineers.GetCount() > 0;
    Route route;
    for (int i = 0; i < engineers.GetCount(); ++i)
        if (const Unit* u = engineers.GetUnit(i);
            u && player_.FindRoute(u->GetHex(), target, route, UT_ENGINEER, 0, true))
            best = std::min(best, route.totalCost);
    // Filled even when an Engineer exists, because the count also decides the first-Barracks bonus
    // below.
    MapObjectList barracks;
    barracks.AddStructures(structures, STRUCTURE_BARRACKS, teamKind_);
    if (!hasEngineer)
        for (int i = 0; i < barracks.GetCount(); ++i) {
            const Structure* b = barracks.GetStructure(i);
            // A Barracks without a pad can send no Engineer: it is no start.
            const Structure* pad = b && b != structure_ ? b->GetFirstPad() : nullptr;
            if (pad && player_.FindRouteLenient(pad->GetHex(), target, route, UT_ENGINEER, 0, true))
                best = std::min(best, route.totalCost);
        }

    float aggro = ReadAggro();
    // A zero or negative setting still gives a reach of 6000 here. Plan reads the setting afresh,
    // so a setting of 0 still buys no Engineers.
    if (aggro <= 0.0f)
        aggro = 10.0f;
    // A mission's aggro may be anything: the reach saturates.
    double reachValue = std::clamp(600.0 * double(aggro), 0.0, double(INT_MAX));
    // The clamp comes before this conversion because converting a double outside the range of int
    // is undefined.
    int reach = int(reachValue);
    // The HQ skips the distance factor and keeps its 2.0 even when no route exists.
    if (type != STRUCTURE_HQ) {
        // The test for a reach of 0 also guards the division below.
        if (reach == 0 || best >= kNoRoute || best >= float(reach))
            weight_ = 0.0f;
        else {
            // The weight falls with the square of the distance. With aggro 1 the reach is 600; a
            // route cost of 150 gives f = 0.75, so a Barracks drops from 1.2 to 1.2 * 0.5625 =
            // 0.675.
            float f = 1.0f - best / float(reach);
            weight_ *= f * f;
        }
    }

    MapObjectList factories;
    factories.AddStructures(structures, STRUCTURE_FACTORY, teamKind_);
    // The first Barracks or Factory of the side is worth far more than the distance factor can
    // give. Clearing the cool-down lets Plan ask for an Engineer without waiting.
    if (type == STRUCTURE_BARRACKS && barracks.GetCount() == 0 && hasEngineer) {
        weight_ += 10.0f;
        coolDown_ = 0;
    } else if (type == STRUCTURE_FACTORY && factories.GetCount() == 0) {
        weight_ += 5.0f;
        coolDown_ = 0;
    }
    int owner = structure_->GetTeam();
    int capturing = structure_->GetCapturingTeam();
    // A home structure in other hands. This adds up with the 100 below when a third side is
    // capturing it, giving 108 on top of the distance-scaled weight.
    if (firstOwner_ == teamKind_ && owner != teamKind_) {
        weight_ += 8.0f;
        coolDown_ = 0;
    }
    if (firstOwner_ == teamKind_) {
        if (capturing != 0 && capturing != teamKind_) {
            weight_ += 100.0f;
            coolDown_ = 0;
        } else if (capturing == 0 && owner == teamKind_) {
            // A lost home structure keeps its weight: nothing else would ever send an Engineer
            // to start taking it back.
            weight_ = 0.0f;
        }
    }
    // Applies to a home structure just set to 0 as well, so a positive weight does not prove there
    // is something to capture. Plan and Step therefore test owner and capturing side themselves.
    if (aggro > 10.0f)
        weight_ += 5.0f;
    // Counts Evaluate calls. The early returns above leave it unchanged.
    if (coolDown_ > 0)
        --coolDown_;
}

// Looks up the pad at the hex and judges it by its parent structure. Pads of neutral producers,
// and hexes without a structure, do not count.
bool AiCaptureTask::IsFoesPad(HexCoord hex) const
{
    StructureManager* structures = player_.GetStructures();
    const Structure* pad = structures ? structures->FindAt(hex) : nullptr;
    const Structure* producer = pad && pad->GetType() == STRUCTURE_BUILD_PAD ? pad->GetParent() : nullptr;
    return producer && producer->IsProducer() && producer->GetTeam() != teamKind_ &&
           producer->GetTeam() != TEAM_NEUTRAL;
}

// Floods the Engineer's movement range into the shared scratch layer and counts route hexes until
// the first one outside it. The layer's earlier move points and overlay flags are lost. Returns 0
// when the Engineer, grid or team list is missing.
int AiCaptureTask::ReachableSteps(const Route& route, bool stopAtUnits)
{
    Unit* engineer = player_.GetTeam().FindUnitById(engineer_);
    HexGrid* grid = player_.GetGrid();
    TeamList* list = player_.GetTeamList();
    if (!engineer || !grid || !list)
        return 0;
    HexScratchLayer& layer = player_.GetLayer();
    // Move points left by an earlier fill would otherwise make unreachable hexes look reachable.
    grid->FillMovePoints(0.0f, &layer);
    grid->ClearOverlayFlags(0xFFFF, &layer);
    grid->FloodMoveRange(engineer->GetHex(), *engineer, engineer->GetMovePoints(), player_.GetFillContext());
    RouteHexList hexes;
    HexGrid::RouteToHexList(hexes, route);
    int steps = 0;
    // Hex 0 is the Engineer's own hex, so counting starts at 1 and the result can be used directly
    // as a stepCount.
    for (int i = 1; i < hexes.count; ++i) {
        HexCoord h = hexes.hexes[i];
        if (!IsValidHex(h) || !(layer.movePoints[HexCellIndex(h)] > 1.0f))
            break;
        // Used for the fallback route of Plan. Another unit on the ground ends the walk one hex
        // before it; an airborne unit does not block.
        if (stopAtUnits) {
            Unit* there = list->FindUnitAt(h, &player_);
            if (there && there != engineer && !there->IsAirborne())
                break;
        }
        ++steps;
    }
    return steps;
}

// Looks for an armed enemy within 6 hexes, then for the cheapest structure to capture instead.
// Orders, destination and reservation are set only once a candidate is accepted, so after a false
// result Plan can continue with the task's own structure.
bool AiCaptureTask::TryDiversion(Unit& engineer)
{
    HexGrid* grid = player_.GetGrid();
    TeamList* list = player_.GetTeamList();
    StructureManager* structures = player_.GetStructures();
    if (!grid || !list || !structures || !IsValidHex(engineer.GetHex()))
        return false;
    FillContext context = player_.GetFillContext();
    HexScratchLayer& layer = *context.layer;
    // Flags from an earlier marking would be read as hexes near the Engineer.
    grid->ClearOverlayFlags(0xFFFF, &layer);
    grid->ClearStepMarks(&layer);
    grid->MarkHexesWithin(engineer.GetHex(), 0, 6, context);
    bool threatened = false;
    for (int i = 0; i < HEX_CELL_COUNT && !threatened; ++i) {
        HexCoord h = HexFromCellIndex(i);
        if (!IsValidHex(h) || !(layer.overlay[i] & HEX_OVERLAY_ATTACK))
            continue;
        Unit* u = list->FindUnitAt(h, &player_);
        const Team* team = u ? u->GetTeam() : nullptr;
        threatened =
            team && team->GetKind() != TEAM_NEUTRAL && team->GetKind() != teamKind_ && u->HasWeapon();
    }
    if (!threatened)
        return false;
    Structure* candidate = nullptr;
    Route best;
    Route route;
    for (int s = 0; s < STRUCTURE_SLOTS; ++s) {
        // A stop request ends the search before anything has been prepared.
        if (player_.IsStopRequested())
            return false;
        Structure* st = structures->GetStructure(s);
        // Reserved structures are already the target of another diversion. The task's own
        // structure is not excluded, so it can be the one chosen.
        if (!st || st->GetTeam() == teamKind_ || st->IsReservedByAi() ||
            st->GetType() == STRUCTURE_BUILD_PAD || player_.CaptureWouldLose(*st))
            continue;
        if (player_.FindRoute(engineer.GetHex(), st->GetHex(), route, UT_ENGINEER, 2, true) &&
            (!candidate || route.totalCost < best.totalCost)) {
            candidate = st;
            best = route;
        }
    }
    // Only the cheapest candidate is tested, and its whole route must fit into this turn: with 5
    // steps and 4 reachable the diversion is refused.
    if (!candidate || ReachableSteps(best, false) < best.stepCount)
        return false;
    diverted_ = candidate;
    // A route of 0 steps means the Engineer is already in place and needs just the capture order.
    if (best.stepCount > 0)
        moveOrder_ = std::make_unique<RouteMoveAction>(best);
    RouteHexList hexes;
    HexGrid::RouteToHexList(hexes, best);
    endHex_ = hexes.count > 0 ? hexes.hexes[hexes.count - 1] : engineer.GetHex();
    player_.SetUnitDestination(engineer_, endHex_);
    captureOrder_ = std::make_unique<CaptureStructureAction>(candidate);
    // Keeps other Engineers away: TryDiversion skips a reserved structure, and Plan of the task
    // for that structure releases its Engineer.
    candidate->SetReservedByAi();
    return true;
}

// Secures an Engineer or asks for one, tries a diversion, and otherwise routes to the structure.
// The results are moveOrder_ and captureOrder_, which Step hands to the unit's record later.
void AiCaptureTask::Plan()
{
    // What an earlier plan prepared and no step handed over goes now.
    DropPreparedOrders();
    if (weight_ <= 0.001f || !structure_)
        return;
    int owner = structure_->GetTeam();
    int capturing = structure_->GetCapturingTeam();
    if (owner == teamKind_ && (capturing == 0 || capturing == teamKind_))
        return;
    Team& team = player_.GetTeam();
    if (engineer_ != 0) {
        Unit* unit = team.FindUnitById(engineer_);
        // The Engineer is lost when it died, was tagged by another task or was discarded. The
        // cool-down then delays the next purchase, except for the HQ; a free Engineer already on
        // the map can still be taken at once.
        if (!IsAlive(unit) || unit->GetAiTag() != GetSerial() || player_.IsDiscarded(engineer_)) {
            engineer_ = 0;
            if (structure_->GetType() != STRUCTURE_HQ)
                coolDown_ = RandomInt(2, 4, player_.GetRandom());
        }
    }
    if (engineer_ == 0) {
        Route route;
        Unit* found = team.FindClosestUnitOfType(structure_->GetHex(), UT_ENGINEER, route, 0, true, true);
        if (found) {
            found->SetAiTag(GetSerial());
            engineer_ = found->GetId();
        } else {
            float aggro = ReadAggro();
            // Aggro 0 forbids buying, and 10 or more ignores the cool-down. The serial marks this
            // task as the requester.
            if (aggro != 0.0f && (coolDown_ == 0 || aggro >= 10.0f))
                player_.AddProduction(UT_ENGINEER, weight_, GetSerial(), structure_->GetHex());
            return;
        }
    }
    if (structure_->IsReservedByAi()) {
        ReleaseEngineer();
        return;
    }
    Unit* engineer = team.FindUnitById(engineer_);
    if (!engineer)
        return;
    if (engineer->GetState() == UNIT_UNPLACED) {
        const TeamList* list = player_.GetTeamList();
        Unit* there = list ? list->FindUnitAt(engineer->GetHex(), &player_) : nullptr;
        // Another unit now stands on the pad where the purchase waits. It is discarded before the
        // release, because ReleaseEngineer sets engineer_ to 0.
        if (there && there != engineer) {
            player_.DiscardUnit(engineer_);
            ReleaseEngineer();
            return;
        }
    }
    diverted_ = nullptr;
    if (TryDiversion(*engineer))
        return;

    Route route;
    HexCoord from = engineer->GetHex();
    // The route context is shared, so danger cost must be switched off again after these searches.
    // No return may be added in between.
    player_.GetRouteContext().SetDangerCost(true);
    bool fallback = false;
    bool found = player_.FindRoute(from, structure_->GetHex(), route, UT_ENGINEER, 2, true);
    if (!found) {
        // Second attempt with mode 1. The choice is remembered because ReachableSteps must then
        // stop at units in the way.
        found = player_.FindRoute(from, structure_->GetHex(), route, UT_ENGINEER, 1, true);
        fallback = found;
    }
    // A structure that takes two captures keeps the Engineer beside it into the owner's turn, and a
    // foe standing on the owner's pad then dies: it waits on another side of the structure.
    if (found && IsFoesPad(RouteEnd(route))) {
        const int mode = fallback ? 1 : 2;
        Route beside;
        float cheapest = 0.0f;
        bool besideFound = false;
        // Takes the cheapest neighbour of the structure that is not such a pad. An Engineer
        // already on one can stay there, and a search ending on a different hex is rejected. If no
        // side qualifies, the route to the pad is kept.
        for (int dir = 0; dir < 6; ++dir) {
            HexCoord next;
            if (!HexNeighbour(structure_->GetHex(), dir, next) || IsFoesPad(next))
                continue;
            Route candidate;
            if (next == from) {
                candidate.start = from;
            } else if (!player_.FindRoute(from, next, candidate, UT_ENGINEER, mode, false) ||
                       RouteEnd(candidate) != next) {
                continue;
            }
            if (!besideFound || candidate.totalCost < cheapest) {
                beside = candidate;
                cheapest = candidate.totalCost;
                besideFound = true;
            }
        }
        if (besideFound)
            route = beside;
    }
    player_.GetRouteContext().SetDangerCost(false);
    if (!found) {
        ReleaseEngineer();
        return;
    }
    // Kept before the route is shortened. With 9 steps of which 4 are reachable, stepCount becomes
    // 4, the comparison at the end fails and no capture order is made this turn.
    int full = route.stepCount;
    if (full > 0) {
        int steps = ReachableSteps(route, fallback);
        if (steps == 0) {
            endHex_ = from;
            player_.SetUnitDestination(engineer_, from);
        } else {
            route.stepCount = steps;
            moveOrder_ = std::make_unique<RouteMoveAction>(route);
            RouteHexList hexes;
            HexGrid::RouteToHexList(hexes, route);
            endHex_ = hexes.hexes[hexes.count - 1];
            player_.SetUnitDestination(engineer_, endHex_);
        }
    } else {
        endHex_ = from;
    }
    route_ = route;
    if (route.stepCount == full)
        captureOrder_ = std::make_unique<CaptureStructureAction>(structure_);
}

// The first call deploys a purchase or issues the prepared orders; later calls poll until the
// Engineer is no longer busy.
int AiCaptureTask::Step(bool first)
{
    if (weight_ <= 0.001f)
        return AI_STEP_NEXT_NOW;
    if (first && structure_) {
        int capturing = structure_->GetCapturingTeam();
        // Ownership is tested again because it may have changed since Plan. The Engineer is then
        // free for other tasks.
        if (structure_->GetTeam() == teamKind_ && (capturing == 0 || capturing == teamKind_)) {
            DropPreparedOrders();
            ReleaseEngineer();
            return AI_STEP_NEXT_NOW;
        }
    }
    Unit* engineer = engineer_ ? player_.GetTeam().FindUnitById(engineer_) : nullptr;
    if (!IsAlive(engineer))
        return AI_STEP_NEXT_NOW;
    if (first) {
        bool prepared = moveOrder_ || captureOrder_;
        // A purchase must stand on the map before it can take orders. Orders already prepared are
        // kept for the restart, when Step runs with first set again.
        if (engineer->GetState() == UNIT_UNPLACED) {
            if (!DeployPurchase(*engineer)) {
                DropPreparedOrders();
                return AI_STEP_NEXT_NOW;
            }
            return prepared ? AI_STEP_RESTART_AFTER_PAUSE : AI_STEP_PAUSE_THEN_AGAIN;
        }
        if (prepared) {
            engineer->GetTeam()->GetHosts().Camera().FlyToUnit(*engineer->GetTeam(), *engineer);
            if (auto* base = dynamic_cast<UnitBase*>(engineer))
                base->StartWaitTimer();
            if (AiUnitRecord* record = player_.FindUnitRecord(engineer_)) {
                // The move is queued ahead of the capture, since the Engineer has to arrive first.
                if (moveOrder_)
                    record->QueueAction(std::move(moveOrder_));
                if (captureOrder_)
                    record->QueueAction(std::move(captureOrder_));
                record->IssueOrders();
            }
            // Clears what was not moved out, which happens when the unit has no record.
            DropPreparedOrders();
        }
    }
    if (!engineer->IsBusy())
        return AI_STEP_NEXT_AFTER_PAUSE;
    return AI_STEP_AGAIN;
}
