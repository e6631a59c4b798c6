// The repair task: the choice between a supply Truck and a pad, the Truck's drive, an
// aircraft's flight, and the landing and take-off beside the Truck.
#include "ai/AiRepairTask.h"

#include <algorithm>

#include "ai/AiUnitTasks.h"
#include "ai/ComputerPlayer.h"
#include "battle/HexGrid.h"
#include "battle/MapObjectList.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "units/UnitBase.h"
#include "units/UnitTables.h"
#include "units/UnitTypes.h"

namespace {

// Also covers a failed cast or lookup, since null counts as not alive.
bool IsAlive(const Unit* unit)
{
    return unit && unit->GetState() != UNIT_DEAD && unit->GetState() != UNIT_DYING;
}

// Aircraft come down only on plain land; a feature on the hex rules it out.
bool CanLandOn(const HexCell& cell)
{
    return cell.terrain == TERRAIN_LAND && cell.objectKind != CELL_OBJECT_FEATURE;
}

} // namespace

AiRepairTask::AiRepairTask(ComputerPlayer& player, Unit& unit)
    : player_(player), unit_(unit.GetId()), teamKind_(unit.GetTeam() ? unit.GetTeam()->GetKind() : 0)
{
}

// Both units may carry this task's serial: the supplier, and an aircraft that Plan sent flying.
// Each tag is cleared only if it is still this task's.
AiRepairTask::~AiRepairTask()
{
    ReleaseSupplier();
    if (Unit* unit = player_.GetTeam().FindUnitById(unit_); unit && unit->GetAiTag() == GetSerial())
        unit->SetAiTag(0);
}

// Clears the request flag too, so that Plan may ask for a new Truck.
void AiRepairTask::ReleaseSupplier()
{
    if (supplier_ != 0)
        if (Unit* truck = player_.GetTeam().FindUnitById(supplier_);
            truck && truck->GetAiTag() == GetSerial())
            truck->SetAiTag(0);
    supplier_ = 0;
    supplierRequested_ = false;
}

// Replaces the current supplier. An unknown id leaves the task without one.
void AiRepairTask::AssignUnit(int unitId)
{
    ReleaseSupplier();
    Unit* truck = player_.GetTeam().FindUnitById(unitId);
    if (!truck)
        return;
    truck->SetAiTag(GetSerial());
    supplier_ = unitId;
}

// Weighs the repair from the danger around the unit and the cheapest source of supplies, and
// decides between Truck and pad. The choice is left in toPad_ and meetingHex_ for Plan and Step.
void AiRepairTask::Evaluate()
{
    auto* unit = dynamic_cast<UnitBase*>(player_.GetTeam().FindUnitById(unit_));
    const HexGrid* grid = player_.GetGrid();
    // A unit that is dead or needs no supplies gets weight 0, which makes Plan do nothing and Step
    // report the task as done.
    if (!IsAlive(unit) || !grid || !unit->NeedsSupplies(0.6f, false)) {
        weight_ = 0.0f;
        return;
    }
    HexCoord at = unit->GetHex();
    const HexScratchLayer& layer = player_.GetLayer();
    float danger = 0.0f;
    int neighbours = 0;
    for (int dir = 0; dir < 6; ++dir) {
        HexCell cell;
        HexCoord n;
        if (!grid->GetNeighbourCellCopy(at, dir, cell) || !HexNeighbour(at, dir, n) || !IsValidHex(n))
            continue;
        danger += float(layer.threat[HexCellIndex(n)][UT_TRUCK]);
        ++neighbours;
    }
    // Mean threat to a Truck over the valid neighbours, scaled down: a sum of 1200 over 6 hexes
    // gives 0.2. The test avoids a division by 0.
    danger = neighbours ? danger / float(neighbours) * 0.001f : 0.0f;

    const TeamList* list = player_.GetTeamList();
    float best = 100000.0f;
    Route route;
    MapObjectList trucks;
    trucks.AddUnitsOfType(list, UT_TRUCK, teamKind_);
    for (int i = 0; i < trucks.GetCount(); ++i)
        if (const Unit* t = trucks.GetUnit(i);
            t && player_.FindRoute(t->GetHex(), at, route, UT_TRUCK, 0, true))
            best = std::min(best, route.totalCost);
    // Kept apart because best goes on to include the pads, and the choice below compares the two.
    float truckBest = best;
    const Structure* bestPad = nullptr;
    MapObjectList pads;
    pads.AddStructures(player_.GetStructures(), STRUCTURE_BUILD_PAD, teamKind_);
    int category = UnitCategoryOfType(unit->GetType());
    for (int i = 0; i < pads.GetCount(); ++i) {
        const Structure* pad = pads.GetStructure(i);
        const Structure* parent = pad ? pad->GetParent() : nullptr;
        // A pad serves the unit if it belongs to a producer of the unit's own category or to a
        // repair structure.
        if (!parent || (parent->GetType() != category && parent->GetType() != STRUCTURE_REPAIR))
            continue;
        if (player_.FindRoute(at, pad->GetHex(), route, unit->GetType(), 0, false) &&
            route.totalCost < best) {
            best = route.totalCost;
            bestPad = pad;
        }
    }
    toPad_ = false;
    float fuel = unit->Fields().fuel;
    // A pad must beat the nearest Truck and be within the fuel left, compared in whole blocks of
    // 15. A cost of 40 gives 2 blocks, so fuel 50 (3 blocks) is enough while fuel 44 (2 blocks) is
    // not.
    if (bestPad && truckBest > best && fuel > 30.0f && int(best) / 15 < int(fuel) / 15) {
        toPad_ = true;
        meetingHex_ = bestPad->GetHex();
    }
    // With neither a Truck nor a usable pad, a Truck would have to be built, so the routes to the
    // Factories are taken into account.
    if (trucks.GetCount() == 0 && !toPad_) {
        MapObjectList factories;
        factories.AddStructures(player_.GetStructures(), STRUCTURE_FACTORY, teamKind_);
        for (int i = 0; i < factories.GetCount(); ++i)
            if (const Structure* f = factories.GetStructure(i);
                f && player_.FindRoute(at, f->GetHex(), route, UT_TRUCK, 0, true))
                best = std::min(best, route.totalCost);
    }
    // Nothing in reach must not weigh more than a Truck next door: the route term stops at 0.
    float inner = (1.0f - danger) + 0.5f * std::max(0.0f, 1.0f - best / 200.0f);
    // With danger 0.2 and a route cost of 100, inner is 0.8 + 0.25 = 1.05 and the weight about
    // 1.10.
    weight_ = inner * inner;
    // Weight 0 would be read by Step as finished, so a unit in need keeps a small one.
    if (weight_ == 0.0f)
        weight_ = 0.01f;
    bool noMaximum = false;
    float share = unit->GetFuelShare(noMaximum);
    if (!noMaximum) {
        // Low fuel outweighs the terms above. The cases exclude each other: an aircraft at 0.1
        // gets 3, not 5.
        if (IsAirType(unit->GetType()) && share < 0.3f)
            weight_ += 3.0f;
        else if (share < 0.2f)
            weight_ += 2.0f;
    }
}

// Finds or requests a Truck unless a pad was chosen, then plans the aircraft's flight or the
// Truck's drive. The moves are stored in the unit records and issued by Step.
void AiRepairTask::Plan()
{
    if (weight_ <= 0.0f || unit_ == 0)
        return;
    Team& team = player_.GetTeam();
    Unit* unit = team.FindUnitById(unit_);
    const HexGrid* grid = player_.GetGrid();
    TeamList* list = player_.GetTeamList();
    if (!IsAlive(unit) || !grid || !list) {
        weight_ = 0.0f;
        return;
    }
    if (!toPad_) {
        if (supplier_ != 0) {
            Unit* truck = team.FindUnitById(supplier_);
            // A Truck that died, was discarded or now belongs to another task is forgotten without
            // touching its tag.
            if (!IsAlive(truck) || truck->GetAiTag() != GetSerial() || player_.IsDiscarded(supplier_))
                supplier_ = 0;
            else
                supplierRequested_ = false;
        }
        if (supplier_ == 0) {
            Route route;
            Unit* truck = team.FindClosestUnitOfType(unit->GetHex(), UT_TRUCK, route, 0, true, true);
            if (truck) {
                truck->SetAiTag(GetSerial());
                supplier_ = truck->GetId();
                supplierRequested_ = false;
                meetingHex_ = truck->GetHex();
            } else {
                // Asked for once only, because PrunePurchases carries the requests of repair tasks
                // over to later passes. Repeating it would queue a second Truck.
                if (!supplierRequested_)
                    player_.AddProduction(UT_TRUCK, weight_, GetSerial(), unit->GetHex());
                supplierRequested_ = true;
                return;
            }
        }
    }
    Unit* truck = supplier_ ? team.FindUnitById(supplier_) : nullptr;
    if (truck && truck->GetState() == UNIT_UNPLACED) {
        Unit* there = list->FindUnitAt(truck->GetHex(), &player_);
        // The bought Truck's pad is occupied by another unit. It is discarded first, as
        // ReleaseSupplier clears the id.
        if (there && there != truck) {
            player_.DiscardUnit(supplier_);
            ReleaseSupplier();
            return;
        }
    }
    AiUnitRecord* record = player_.FindUnitRecord(unit_);
    if (IsAirType(unit->GetType()) && record) {
        bool sameArea = grid->GetCell(meetingHex_)->landMass == grid->GetCell(unit->GetHex())->landMass;
        bool ok = sameArea;
        if (sameArea)
            if (Unit* under = list->FindUnitAt(unit->GetHex(), &player_);
                under && under != unit && under->GetTeam() == unit->GetTeam())
                player_.MarkUnit(under->GetId());
        // The aircraft flies itself when it heads for a pad, or when it shares the meeting hex's
        // land mass but hovers where it cannot land. Its old orders are dropped before the new
        // move is planned, and the Truck is given up.
        if (toPad_ || (ok && !CanLandOn(*grid->GetCell(unit->GetHex())))) {
            unit->SetAiTag(GetSerial());
            record->DropOrders();
            record->PlanMoveTo(meetingHex_, true, !toPad_, 1);
            if (truck && truck->GetAiTag() == GetSerial())
                truck->SetAiTag(0);
            supplier_ = 0;
            return;
        }
    }
    if (!truck || toPad_)
        return;
    HexCoord meet;
    // The Truck drives to where the unit is going, if that is known, and otherwise to where it
    // stands now.
    if (!player_.GetUnitDestination(unit_, meet))
        meet = unit->GetHex();
    if (AiUnitRecord* truckRecord = player_.FindUnitRecord(supplier_)) {
        truckRecord->PlanMoveTo(meet, true, true, 0);
        // The planned move may end short of the unit, so the meeting hex is taken from the Truck's
        // actual destination, or from its present hex if it has none.
        if (!truckRecord->GetDestination(meetingHex_))
            meetingHex_ = truck->GetHex();
    }
}

// Lands (flag 0) or launches (flag 1) the side's aircraft on the six hexes around the meeting hex.
// The two results are separate: the return value says whether the served unit stands there,
// anyChanged whether an aircraft changed state.
bool AiRepairTask::SetNeighboursAirborne(int flag, bool& anyChanged)
{
    anyChanged = false;
    bool servedUnit = false;
    const HexGrid* grid = player_.GetGrid();
    if (!grid || !IsValidHex(meetingHex_))
        return false;
    Team& team = player_.GetTeam();
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        if (!HexNeighbour(meetingHex_, dir, n) || n == meetingHex_ || !IsValidHex(n))
            continue;
        // Only the side's own aircraft, and only where no ground unit stands beneath them.
        for (int slot = 0; slot < TEAM_UNIT_SLOTS; ++slot) {
            Unit* u = team.GetUnit(slot);
            if (!IsAlive(u) || u->GetHex() != n)
                continue;
            // Among the units beside the meeting hex, whatever their kind.
            if (u->GetId() == unit_)
                servedUnit = true;
            if (!IsAirType(u->GetType()))
                continue;
            // Landing needs an airborne aircraft above a suitable hex; take-off below needs one on
            // the ground. Anything else is left alone and does not set anyChanged.
            if (flag == 0 && (!u->IsAirborne() || !CanLandOn(*grid->GetCell(n))))
                continue;
            if (flag == 1 && u->IsAirborne())
                continue;
            bool groundUnit = false;
            // An aircraft already landed counts as well, so of two above the same hex only the
            // first comes down. Take-off is not held back by this.
            for (int k = 0; k < TEAM_UNIT_SLOTS && !groundUnit; ++k)
                if (Unit* g = team.GetUnit(k); IsAlive(g) && g != u && g->GetHex() == n && !g->IsAirborne())
                    groundUnit = true;
            if (groundUnit && flag == 0)
                continue;
            u->SetAirborne(flag);
            anyChanged = true;
        }
    }
    return servedUnit;
}

// The first call issues the orders of both units and lands aircraft near the meeting hex. Later
// calls wait for the Truck, launch the aircraft again and finish once the served unit is beside
// it.
int AiRepairTask::Step(bool first)
{
    if (weight_ <= 0.0f)
        return AI_STEP_DONE;
    Team& team = player_.GetTeam();
    Unit* truck = supplier_ ? team.FindUnitById(supplier_) : nullptr;
    // A repair on a pad goes on without a Truck; any other ends for this turn when the Truck is
    // gone.
    if (!toPad_ && !IsAlive(truck)) {
        ReleaseSupplier();
        return AI_STEP_NEXT_NOW;
    }
    Unit* unit = team.FindUnitById(unit_);
    if (first) {
        AiUnitRecord* record = player_.FindUnitRecord(unit_);
        bool issued = record && IsAlive(unit) && record->IssueOrders();
        // No orders and no Truck leave nothing to wait for.
        if (!issued && !truck)
            return AI_STEP_NEXT_NOW;
        if (truck) {
            team.GetHosts().Camera().FlyToUnit(team, *truck);
            AiUnitRecord* truckRecord = player_.FindUnitRecord(supplier_);
            // A bought Truck is deployed before its orders are issued. If it has any, the restart
            // brings Step back here with first set.
            if (truck->GetState() == UNIT_UNPLACED) {
                if (!DeployPurchase(*truck)) {
                    ReleaseSupplier();
                    return AI_STEP_NEXT_NOW;
                }
                return truckRecord && truckRecord->GetOrderCount() > 0 ? AI_STEP_RESTART_AFTER_PAUSE
                                                                       : AI_STEP_PAUSE_THEN_AGAIN;
            }
            if (auto* base = dynamic_cast<UnitBase*>(truck))
                base->StartWaitTimer();
            if (truckRecord)
                truckRecord->IssueOrders();
            bool landed = false;
            SetNeighboursAirborne(0, landed);
            // A pause follows only if an aircraft really came down.
            if (landed)
                return AI_STEP_PAUSE_THEN_AGAIN;
        }
    }
    if (truck && !truck->IsBusy()) {
        bool launched = false;
        // The Truck has stopped, so the aircraft beside it take off again. If the served unit is
        // among the neighbours the task is complete; otherwise Step keeps polling while that unit
        // is still moving.
        if (SetNeighboursAirborne(1, launched))
            return AI_STEP_DONE;
        if (!IsAlive(unit) || !unit->IsBusy())
            return AI_STEP_NEXT_NOW;
    }
    if (!truck || truck->IsBusy()) {
        if (!IsAlive(unit))
            return AI_STEP_DONE;
        if (!unit->IsBusy()) {
            if (unit->GetHex() == meetingHex_) {
                // An aircraft that reached the meeting hex lands first; the next call finds it on
                // the ground and, at a pad, ends the task.
                if (unit->IsAirborne()) {
                    unit->SetAirborne(0);
                    return AI_STEP_PAUSE_THEN_AGAIN;
                }
                if (toPad_ && IsAirType(unit->GetType()))
                    return AI_STEP_DONE;
            }
            if (!truck)
                return AI_STEP_NEXT_NOW;
        }
    }
    return AI_STEP_AGAIN;
}
