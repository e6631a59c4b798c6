// The transport task: the transport's choice, its legs, and the loading and unloading.
#include "ai/AiTransportTask.h"

#include <algorithm>

#include "ai/AiUnitTasks.h"
#include "ai/ComputerPlayer.h"
#include "battle/HexGrid.h"
#include "battle/MapObjectList.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "units/UnitBase.h"
#include "units/UnitOrders.h"

namespace {

// Carries a passenger through stages that two threads advance in turn. Evaluate weighs the trip,
// Plan claims a transport and queues its move to a pickup or drop hex, and Step issues those
// orders and then queues the loading or unloading. The two sides meet in stage_, legDone_ and
// legHex_, and Step loads or unloads only after a finished leg. A claim is this task's serial
// written into the transport's AI tag. Both units are kept as ids and looked up again on each use,
// because either may be gone by then.
constexpr float kNoRoute = 1000000.0f;

// Null counts as not alive, so the result of a failed lookup can be passed straight in.
bool IsAlive(const Unit* unit)
{
    return unit && unit->GetState() != UNIT_DEAD && unit->GetState() != UNIT_DYING;
}

// A hex is never its own neighbour here, so two equal hexes give false.
bool IsNeighbour(HexCoord a, HexCoord b)
{
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        if (HexNeighbour(a, dir, n) && n != a && n == b)
            return true;
    }
    return false;
}

} // namespace

AiTransportTask::AiTransportTask(ComputerPlayer& player, Unit& passenger, HexCoord goal)
    : player_(player), passenger_(passenger.GetId()), goal_(goal),
      teamKind_(passenger.GetTeam() ? passenger.GetTeam()->GetKind() : 0)
{
    // A passenger that is already aboard starts at the carrying stage, which makes Evaluate weigh
    // the trip by the distance left to the goal.
    if (Unit* carrier = passenger.GetCarrier()) {
        transport_ = carrier->GetId();
        stage_ = AI_TRANSPORT_CARRYING;
    }
}

AiTransportTask::~AiTransportTask()
{
    // Deleting the task must give up the claim, or the transport would keep the serial of a task
    // that is gone.
    ReleaseTransport();
}

void AiTransportTask::ReleaseTransport()
{
    // The tag is cleared only while it still holds this serial; a transport tagged by another task
    // since then keeps its new tag.
    if (transport_ != 0)
        if (Unit* t = player_.GetTeam().FindUnitById(transport_); t && t->GetAiTag() == GetSerial())
            t->SetAiTag(0);
    transport_ = 0;
    transportRequested_ = false;
}

void AiTransportTask::AssignTransport(int unitId)
{
    // The old claim goes first, so that one task never leaves two transports tagged. If the new id
    // is unknown, the task ends up with no transport and no open request, and Plan may ask again.
    ReleaseTransport();
    const TeamList* list = player_.GetTeamList();
    Unit* t = list ? list->FindUnitById(unitId) : nullptr;
    if (!t)
        return;
    t->SetAiTag(GetSerial());
    transport_ = unitId;
    transportRequested_ = false;
}

// Scans the whole map for the free hex nearest to the given one. The result is written only when
// some hex qualifies, and on equal distance the first in index order stays.
bool AiTransportTask::FindDropHex(HexCoord near, int transportType, HexCoord& out)
{
    const HexGrid* grid = player_.GetGrid();
    TeamList* list = player_.GetTeamList();
    if (!grid || !list)
        return false;
    const HexCell* goalCell = grid->GetCell(goal_);
    // Shore counts as land. For such a goal the drop must lie on the goal's own land mass, so that
    // the passenger is not put ashore on the wrong side of the water.
    bool landGoal = goalCell->terrain == TERRAIN_LAND || goalCell->terrain == TERRAIN_SHORE;
    int best = -1;
    bool found = false;
    for (int index = 0; index < HEX_CELL_COUNT; ++index) {
        HexCoord h = MakeHexCoord(index % HEX_COLUMNS, index / HEX_COLUMNS);
        if (!IsValidHex(h))
            continue;
        if (Unit* u = list->FindUnitAt(h, &player_)) {
            if (u->GetTeam() && u->GetTeam()->GetKind() == teamKind_)
                if (AiUnitRecord* r = player_.FindUnitRecord(u->GetId()))
                    r->MarkLeave();
            continue;
        }
        const HexCell* cell = grid->GetCell(h);
        if (landGoal && cell->landMass != goalCell->landMass)
            continue;
        // A Ferry may unload at shore hexes only; other types take any hex that passed the tests
        // above.
        if (transportType == UT_FERRY && cell->terrain != TERRAIN_SHORE)
            continue;
        int d = HexDistance(near, h);
        if (!found || d < best) {
            best = d;
            out = h;
            found = true;
        }
    }
    return found;
}

bool AiTransportTask::FindPickupHex(const Unit& passenger, const Unit& transport, HexCoord& out)
{
    HexCoord at = passenger.GetHex();
    HexCoord dest;
    // A planned destination counts before the present hex, since the passenger will be there when
    // the transport comes. Types other than the Ferry meet it on that very hex.
    if (player_.GetUnitDestination(passenger.GetId(), dest))
        at = dest;
    if (transport.GetType() != UT_FERRY) {
        out = at;
        return IsValidHex(at);
    }
    const HexGrid* grid = player_.GetGrid();
    TeamList* list = player_.GetTeamList();
    if (!grid || !list)
        return false;
    int area = grid->GetCell(passenger.GetHex())->landMass;
    bool found = false;
    int best = 0;
    for (int index = 0; index < HEX_CELL_COUNT; ++index) {
        HexCoord h = HexFromCellIndex(index);
        if (!IsValidHex(h))
            continue;
        const HexCell* cell = grid->GetCell(h);
        if (cell->terrain != TERRAIN_SHORE || cell->landMass != area)
            continue;
        Unit* there = list->FindUnitAt(h, &player_);
        // The passenger may itself be standing on the pickup shore; any other unit rules the hex
        // out.
        if (there && there->GetId() != passenger.GetId())
            continue;
        // Distance is measured from the Ferry, not the passenger, so the shore nearest to the
        // Ferry wins.
        int d = HexDistance(transport.GetHex(), h);
        if (!found || d < best) {
            best = d;
            out = h;
            found = true;
        }
    }
    return found;
}

void AiTransportTask::Evaluate()
{
    const TeamList* list = player_.GetTeamList();
    const HexGrid* grid = player_.GetGrid();
    Unit* passenger = player_.GetTeam().FindUnitById(passenger_);
    if (!IsAlive(passenger) || !grid) {
        // Nothing below may read the passenger.
        weight_ = 0.0f;
        return;
    }
    bool sameArea = grid->GetCell(passenger->GetHex())->landMass == grid->GetCell(goal_)->landMass;
    MapObjectList candidates;
    candidates.AddUnitsOfType(list, UT_SKYHOOK, teamKind_);
    if (sameArea && IsInfantryType(passenger->GetType())) {
        candidates.AddUnitsOfType(list, UT_APC, teamKind_);
        // The flag starts true and is never set back, so from here on Plan keeps an APC in its
        // search.
        apcRuledOut_ = false;
    }
    float m = kNoRoute;
    Route route;
    for (int i = 0; i < candidates.GetCount(); ++i)
        if (const Unit* c = candidates.GetUnit(i);
            c && player_.FindRoute(goal_, c->GetHex(), route, c->GetType(), 0, false))
            m = std::min(m, route.totalCost);
    // The passenger's own route is tested for sea only when no candidate has a route and the goal
    // is on another land mass. Index 0, its start hex, is left out. Once raised, the flag stays
    // and lets Plan look for or order a Ferry.
    if (m >= kNoRoute && !sameArea &&
        player_.FindRouteLenient(passenger->GetHex(), goal_, route, passenger->GetType(), 0, false)) {
        RouteHexList hexes;
        HexGrid::RouteToHexList(hexes, route);
        for (int i = 1; i < hexes.count; ++i)
            if (grid->GetCell(hexes.hexes[i])->terrain == TERRAIN_SEA)
                seaCrossing_ = true;
    }
    // A cost of 50 gives 0.75 and a cost of 200 gives 0. In the same area without any route the
    // cost is still 1000000 and the weight -4999, which makes Step end the task unless the stage
    // replaces the weight below.
    if (m <= 200.0f || sameArea)
        weight_ = 1.0f - m / 200.0f;
    else
        weight_ = 0.1f; // a far transport, or none yet: the passenger still needs one
    Unit* transport = transport_ ? player_.GetTeam().FindUnitById(transport_) : nullptr;
    if (stage_ == AI_TRANSPORT_READY) {
        weight_ = 0.1f;
        // Two hexes between transport and passenger give 0.3; from four hexes on the weight stays
        // at 0.1.
        if (transport)
            weight_ =
                0.5f - std::min(0.1f * float(HexDistance(transport->GetHex(), passenger->GetHex())), 0.4f);
    } else if (stage_ >= AI_TRANSPORT_LOADING && stage_ <= AI_TRANSPORT_UNLOADING) {
        // Three hexes from the goal give 0.6, and from four on it stays at 0.5, so a trip under
        // way never weighs less than one still waiting to load.
        weight_ = 0.9f - std::min(0.1f * float(HexDistance(passenger->GetHex(), goal_)), 0.4f);
    }
}

void AiTransportTask::Plan()
{
    Team& team = player_.GetTeam();
    Unit* passenger = team.FindUnitById(passenger_);
    TeamList* list = player_.GetTeamList();
    if (!IsAlive(passenger) || !list) {
        weight_ = 0.0f;
        return;
    }
    // Cleared before the early returns below, so that a leg which could not be planned never makes
    // Step load or unload.
    legDone_ = false;
    if (transport_ != 0) {
        Unit* t = team.FindUnitById(transport_);
        // A claim lasts only while the transport lives, carries this serial and has not been
        // discarded; otherwise a new search follows at once.
        if (!IsAlive(t) || t->GetAiTag() != GetSerial() || player_.IsDiscarded(transport_))
            transport_ = 0;
        else
            transportRequested_ = false;
    }
    if (transport_ == 0) {
        Route route;
        // The searches share one route, so each cost is saved before the next search overwrites
        // it. A Skyhook at 40 loses to an APC at 30, and a Ferry must then cost less than 30; on a
        // tie the earlier type stays.
        Unit* best = team.FindClosestUnitOfType(passenger->GetHex(), UT_SKYHOOK, route, 0, false, true);
        float bestCost = best ? route.totalCost : kNoRoute;
        if (!apcRuledOut_)
            if (Unit* apc = team.FindClosestUnitOfType(passenger->GetHex(), UT_APC, route, 0, true, true);
                apc && (!best || route.totalCost < bestCost)) {
                best = apc;
                bestCost = route.totalCost;
            }
        if (seaCrossing_)
            if (Unit* ferry = team.FindClosestUnitOfType(passenger->GetHex(), UT_FERRY, route, 0, true, true);
                ferry && (!best || route.totalCost < bestCost))
                best = ferry;
        if (best) {
            best->SetAiTag(GetSerial());
            transport_ = best->GetId();
        }
    }
    if (transport_ == 0) {
        // The flag allows one order at a time, so later turns do not buy a second transport while
        // the first is awaited.
        if (!transportRequested_) {
            transportRequested_ = true;
            int type = seaCrossing_ ? UT_FERRY : (apcRuledOut_ ? UT_SKYHOOK : UT_APC);
            player_.AddProduction(type, weight_, GetSerial(), passenger->GetHex());
        }
        return;
    }
    Unit* transport = team.FindUnitById(transport_);
    if (transport->GetState() == UNIT_UNPLACED) {
        Unit* there = list->FindUnitAt(transport->GetHex(), &player_);
        // Another unit now holds the hex where the transport was to appear, so it is given up and
        // the next plan starts the search afresh.
        if (there && there != transport) {
            player_.DiscardUnit(transport_);
            ReleaseTransport();
            return;
        }
    }
    AiUnitRecord* transportRecord = player_.FindUnitRecord(transport_);
    AiUnitRecord* passengerRecord = player_.FindUnitRecord(passenger_);
    if (!transportRecord)
        return;
    bool skyhook = transport->GetType() == UT_SKYHOOK;
    bool boarding = passenger->GetCarrier() == transport;
    // For an APC or Ferry a queued board order is enough, so the drop leg can be planned before
    // the passenger is aboard. A Skyhook does the loading itself, so there only a passenger
    // already aboard counts.
    if (!boarding && !skyhook && passengerRecord)
        for (int i = 0; i < passengerRecord->GetOrderCount(); ++i)
            boarding = boarding || passengerRecord->GetOrder(i)->GetKind() == ACTION_BOARD;
    if (boarding) {
        stage_ = AI_TRANSPORT_CARRYING;
        HexCoord drop;
        if (!FindDropHex(transport->GetHex(), transport->GetType(), drop))
            return;
        legHex_ = drop;
        bool reached = transportRecord->PlanMoveTo(drop, true, !skyhook, 1);
        HexCoord end;
        if (!transportRecord->GetDestination(end))
            end = transport->GetHex();
        // A Ferry has also finished its leg when it ends beside the drop hex, since it unloads
        // onto a neighbouring one.
        if (reached || (transport->GetType() == UT_FERRY && IsNeighbour(end, drop))) {
            legDone_ = true;
            player_.SetUnitDestination(passenger_, drop);
        }
        return;
    }
    // Set before the search, so that a failure leaves a stage which Step passes over in its
    // default case.
    stage_ = AI_TRANSPORT_TO_PICKUP;
    HexCoord pickup;
    if (!FindPickupHex(*passenger, *transport, pickup))
        return;
    legHex_ = pickup;
    bool reached = transportRecord->PlanMoveTo(pickup, true, !skyhook, 1);
    if (transport->GetType() != UT_FERRY) {
        if (reached) {
            legDone_ = true;
            stage_ = AI_TRANSPORT_READY;
        }
        return;
    }
    stage_ = AI_TRANSPORT_READY;
    HexCoord end;
    if (!transportRecord->GetDestination(end))
        end = transport->GetHex();
    HexCoord passengerAt = passenger->GetHex();
    HexCoord dest;
    if (player_.GetUnitDestination(passenger_, dest))
        passengerAt = dest;
    // Ending beside either the passenger's present hex or its planned one will do. The one that
    // matched becomes its destination, the planned hex first.
    if (IsNeighbour(end, passenger->GetHex()) || IsNeighbour(end, passengerAt)) {
        legDone_ = true;
        player_.SetUnitDestination(passenger_,
                                   IsNeighbour(end, passengerAt) ? passengerAt : passenger->GetHex());
    }
}

int AiTransportTask::Step(bool first)
{
    // Evaluate and Plan set the weight to zero when the passenger is gone, and this is where that
    // ends the task.
    if (weight_ <= 0.0f)
        return AI_STEP_DONE;
    Team& team = player_.GetTeam();
    Unit* transport = transport_ ? team.FindUnitById(transport_) : nullptr;
    if (!IsAlive(transport))
        return AI_STEP_NEXT_NOW;
    AiUnitRecord* transportRecord = player_.FindUnitRecord(transport_);
    if (first) {
        if (transport->GetState() == UNIT_UNPLACED) {
            if (!DeployPurchase(*transport)) {
                ReleaseTransport();
                return AI_STEP_NEXT_NOW;
            }
            // With orders waiting, the task restarts so that first is true again and they get
            // issued; without any, it goes on straight to the stages.
            return transportRecord && transportRecord->GetOrderCount() > 0 ? AI_STEP_RESTART_AFTER_PAUSE
                                                                           : AI_STEP_PAUSE_THEN_AGAIN;
        }
        if (transportRecord && transportRecord->IssueOrders()) {
            team.GetHosts().Camera().FlyToUnit(team, *transport);
            if (auto* base = dynamic_cast<UnitBase*>(transport))
                base->StartWaitTimer();
        }
    }
    Unit* passenger = team.FindUnitById(passenger_);
    if (!IsAlive(passenger))
        return AI_STEP_DONE;
    bool skyhook = transport->GetType() == UT_SKYHOOK;
    switch (stage_) {
    case AI_TRANSPORT_READY:
        if (transport->IsBusy())
            return AI_STEP_AGAIN;
        if (!legDone_)
            return AI_STEP_NEXT_NOW;
        // The action goes to whichever unit does the work: a Skyhook lifts the passenger, while an
        // APC or Ferry is boarded by it.
        if (skyhook)
            transport->QueueAction(std::make_unique<LoadCargoAction>(passenger_));
        else
            passenger->QueueAction(std::make_unique<BoardAction>(transport_));
        stage_ = AI_TRANSPORT_LOADING;
        return AI_STEP_AGAIN;
    case AI_TRANSPORT_LOADING:
        // The stage is left at loading; the next Plan finds the passenger aboard and changes it to
        // carrying.
        return !transport->IsBusy() && !passenger->IsBusy() ? AI_STEP_NEXT_NOW : AI_STEP_AGAIN;
    case AI_TRANSPORT_CARRYING:
        if (transport->IsBusy())
            return AI_STEP_AGAIN;
        if (!legDone_)
            return AI_STEP_NEXT_NOW;
        if (skyhook) {
            transport->QueueAction(std::make_unique<LoadCargoAction>(0));
        } else {
            transport->QueueAction(std::make_unique<UnloadCargoAction>(legHex_));
            if (auto* base = dynamic_cast<UnitBase*>(passenger))
                base->StartWaitTimer();
        }
        stage_ = AI_TRANSPORT_UNLOADING;
        return AI_STEP_AGAIN;
    case AI_TRANSPORT_UNLOADING:
        // Both units must be idle before the task is deleted, because its destructor then frees
        // the transport.
        return !transport->IsBusy() && !passenger->IsBusy() ? AI_STEP_DONE : AI_STEP_AGAIN;
    default:
        return AI_STEP_NEXT_NOW;
    }
}
