// The unit task and the building task.
#include "ai/AiUnitTasks.h"

#include "ai/ComputerPlayer.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "units/ProjectileManager.h"
#include "units/UnitBase.h"
#include "units/UnitsHost.h"

namespace {

// A dying unit does not count as gone: the steps keep waiting on it until the fighting around it
// has played out.
bool IsGone(const Unit* unit)
{
    return !unit || unit->GetState() == UNIT_DEAD;
}

bool IsIdleOrDead(const Unit* unit)
{
    return !unit || unit->GetState() == UNIT_DEAD || unit->GetState() == UNIT_DYING || !unit->IsBusy();
}

} // namespace

// A unit already on the map passes straight through, with true unless it is dying or dead.
bool DeployPurchase(Unit& unit)
{
    if (unit.GetState() != UNIT_UNPLACED)
        return unit.GetState() != UNIT_DEAD && unit.GetState() != UNIT_DYING;
    Team* team = unit.GetTeam();
    TeamList* list = team ? team->GetTeamList() : nullptr;
    // The pad as it is now: a unit that walked onto it since the plan keeps it.
    Unit* there = list ? list->FindUnitAt(unit.GetHex()) : nullptr;
    // The search can return the purchase itself, which must not count as a blocker.
    if (there && there != &unit) {
        unit.Die(1, nullptr);
        return false;
    }
    if (team)
        team->GetHosts().Camera().FlyToHex(unit.GetHex());
    unit.Deploy();
    return true;
}

// Both tasks check this before they report done. StepTasks then ends the battle zoom and starts
// the next task, which would cut a running attack short.
bool IsCombatBusy(const ComputerPlayer& player)
{
    const ProjectileManager* projectiles = GetUnitsHost().GetProjectiles();
    if (projectiles && projectiles->IsBusy())
        return true;
    return player.GetTeam().GetHosts().Game().IsBattleZoomPending();
}

// ---- AiUnitTask ---------------------------------------------------------------------------------

AiUnitTask::AiUnitTask(ComputerPlayer& player, Unit& unit) : player_(player), unitId_(unit.GetId()) {}

// The orders stay in the record until Step issues them, so whether anything was planned shows only
// there.
void AiUnitTask::Plan()
{
    if (AiUnitRecord* record = player_.FindUnitRecord(unitId_))
        record->PlanUnit();
}

int AiUnitTask::Step(bool first)
{
    Unit* unit = player_.GetTeam().FindUnitById(unitId_);
    if (IsGone(unit))
        return AI_STEP_DONE;
    // The pause answer leaves the next call with first false, so orders go out once. With nothing
    // to issue, control falls through and an idle unit can finish in this same step.
    if (first) {
        AiUnitRecord* record = player_.FindUnitRecord(unitId_);
        if (record && record->IssueOrders()) {
            if (auto* base = dynamic_cast<UnitBase*>(unit))
                base->StartWaitTimer();
            return AI_STEP_PAUSE_THEN_AGAIN;
        }
    }
    if (IsIdleOrDead(unit) && !IsCombatBusy(player_))
        return AI_STEP_DONE;
    return AI_STEP_AGAIN;
}

// ---- AiBuildingTask -----------------------------------------------------------------------------

AiBuildingTask::AiBuildingTask(ComputerPlayer& player, int unitId, HexCoord hex) : player_(player)
{
    // A missing or teamless unit leaves unitId_ at 0, which makes the weight 0 and lets Step end
    // the task at once.
    const TeamList* list = player.GetTeamList();
    const Unit* unit = list ? list->FindUnitById(unitId) : nullptr;
    if (unit && unit->GetTeam()) {
        unitId_ = unitId;
        hex_ = hex;
        teamKind_ = unit->GetTeam()->GetKind();
    }
}

// Handles two cases: a purchase still waiting to be placed, and a placed unit standing on its own
// side's build pad. A placed unit anywhere else gets no orders. Zeroing the id and the weight
// gives the task up.
void AiBuildingTask::Plan()
{
    Unit* unit = unitId_ ? player_.GetTeam().FindUnitById(unitId_) : nullptr;
    AiUnitRecord* record = unit ? player_.FindUnitRecord(unitId_) : nullptr;
    if (IsGone(unit) || !record || player_.IsDiscarded(unitId_)) {
        unitId_ = 0;
        weight_ = 0.0f;
        return;
    }
    if (unit->GetState() == UNIT_UNPLACED) {
        const TeamList* list = player_.GetTeamList();
        // Asked with the player's view, whereas DeployPurchase checks the pad again when the unit
        // is really placed.
        Unit* there = list ? list->FindUnitAt(unit->GetHex(), &player_) : nullptr;
        if (there && there != unit) {
            // Killed by the main thread when the pass ends; it was never paid for.
            player_.DiscardUnit(unitId_);
            unitId_ = 0;
            weight_ = 0.0f;
            return;
        }
        record->MarkLeave();
        // A purchase with no move still books its pad as destination, so FindUnitHeadingTo reports
        // that hex as taken.
        if (!record->PlanUnit())
            player_.SetUnitDestination(unitId_, hex_);
        return;
    }
    const StructureManager* structures = player_.GetStructures();
    const Structure* s = structures ? structures->FindAt(unit->GetHex()) : nullptr;
    if (s && s->GetType() == STRUCTURE_BUILD_PAD && s->GetTeam() == teamKind_) {
        record->MarkLeave();
        record->PlanUnit();
    }
}

// A purchase with orders gets two first calls: one deploys it, and the restart answer makes the
// call after the pause first again, which issues the orders. Without orders it deploys, pauses and
// then only waits to be idle.
int AiBuildingTask::Step(bool first)
{
    if (weight_ <= 0.0f || unitId_ == 0)
        return AI_STEP_DONE;
    Unit* unit = player_.GetTeam().FindUnitById(unitId_);
    if (IsGone(unit))
        return AI_STEP_DONE;
    AiUnitRecord* record = player_.FindUnitRecord(unitId_);
    if (first && unit->GetState() == UNIT_UNPLACED) {
        if (!DeployPurchase(*unit)) {
            // The purchase was not placed, so its planned orders must not linger in the record.
            if (record)
                record->DropOrders();
            return AI_STEP_DONE;
        }
        return record && record->GetOrderCount() > 0 ? AI_STEP_RESTART_AFTER_PAUSE : AI_STEP_PAUSE_THEN_AGAIN;
    }
    if (first) {
        // A grounded aircraft is lifted before its orders are handed over, so they start from the
        // air.
        if (unit->IsAircraft() && !unit->IsAirborne())
            unit->SetAirborne(1);
        if (record)
            record->IssueOrders();
        // Returned even when nothing was issued; the idle check comes at the next step.
        return AI_STEP_AGAIN;
    }
    if (IsIdleOrDead(unit) && !IsCombatBusy(player_))
        return AI_STEP_DONE;
    return AI_STEP_AGAIN;
}
