// One unit's record: its planned orders, destination, marks, hold and transport request, and the
// player's queries and updates over the records and the target table.
#include "ai/AiUnitRecord.h"

#include <algorithm>

#include "ai/ComputerPlayer.h"
#include "battle/HexGrid.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "units/UnitBase.h"
#include "units/UnitOrders.h"
#include "units/UnitTypes.h"

// ---- AiUnitRecord ---------------------------------------------------------------------------------

AiUnitRecord::AiUnitRecord(Unit& unit, ComputerPlayer* owner)
    : hex_(unit.GetHex()), unit_(&unit), owner_(owner), unitId_(unit.GetId())
{
}

// Defined here because UnitAction is only declared in the header: destroying orders_ needs the
// complete type from UnitOrders.h.
AiUnitRecord::~AiUnitRecord() = default;

bool AiUnitRecord::IsAirborne() const
{
    return unit_ && unit_->IsAirborne();
}

// Orders fill the array from slot 0 and a null never gets in, so IssueOrders can use each of the
// first orderCount_ entries without a check. The caller gives up ownership even when the order is
// refused.
void AiUnitRecord::QueueAction(std::unique_ptr<UnitAction> order)
{
    if (!order || orderCount_ >= AI_RECORD_ORDERS)
        return; // deleted
    orders_[orderCount_++] = std::move(order);
}

void AiUnitRecord::DropOrders()
{
    for (std::unique_ptr<UnitAction>& o : orders_)
        o.reset();
    orderCount_ = 0;
}

// Empties the queue into the unit, in the order planned. Each order moves out of its slot, so a
// second call finds nothing and returns false; AiUnitTask::Step relies on that answer to decide
// whether to pause.
bool AiUnitRecord::IssueOrders()
{
    if (orderCount_ == 0 || !unit_)
        return false;
    Team* team = unit_->GetTeam();
    TeamList* list = team ? team->GetTeamList() : nullptr;
    HexGrid* grid = list ? list->GetGrid() : nullptr;
    bool moved = false;
    for (int i = 0; i < orderCount_; ++i) {
        std::unique_ptr<UnitAction> order = std::move(orders_[i]);
        // The kind alone decides the camera's behaviour; the cast and the grid are needed only for
        // drawing the route, so a move without a grid is still followed.
        if (order->GetKind() == UNIT_ACTION_ROUTE_MOVE) {
            moved = true;
            if (auto* move = dynamic_cast<RouteMoveAction*>(order.get()); move && grid) {
                RouteHexList hexes;
                HexGrid::RouteToHexList(hexes, move->GetRoute());
                HexScratchLayer& layer = grid->MainLayer();
                // The overlay is indexed by cell, so an invalid hex must be skipped or the write
                // would land outside the layer. The flag is or-ed in to keep other overlay bits.
                for (int k = 0; k < hexes.count; ++k)
                    if (IsValidHex(hexes.hexes[k]))
                        layer.overlay[HexCellIndex(hexes.hexes[k])] |= HEX_OVERLAY_CAPTURE;
            }
        }
        // Ownership passes to the unit here, so the route has to be read before this line.
        unit_->QueueAction(std::move(order));
    }
    orderCount_ = 0;
    if (team) {
        // One camera request covers the whole batch: with an attack and a move queued, the move
        // wins and the camera follows.
        CameraHost& camera = team->GetHosts().Camera();
        if (moved)
            camera.FollowUnit(*team, *unit_);
        else
            camera.FlyToUnit(*team, *unit_);
    }
    return true;
}

// Leaves out untouched when no destination is set.
bool AiUnitRecord::GetDestination(HexCoord& out) const
{
    if (!hasDestination_)
        return false;
    out = destination_;
    return true;
}

// Moves hex_ along with the destination, so GetHex gives the planned end hex rather than where the
// unit stands. ResetRecord brings hex_ back to the real position.
void AiUnitRecord::SetDestination(HexCoord hex)
{
    hasDestination_ = true;
    destination_ = hex;
    hex_ = hex;
}

// Runs on every record at the end of a planning pass. The queued orders stay, since the tasks
// issue them only afterwards, and hex_ keeps its planned value.
void AiUnitRecord::ClearPlan()
{
    hasDestination_ = false;
    leaveMark_ = false;
}

// Only ever sets the mark; a unit off a hotspot keeps a mark it already had, until ClearPlan.
void AiUnitRecord::NoteHotspot()
{
    const Team* team = unit_ ? unit_->GetTeam() : nullptr;
    const TeamList* list = team ? team->GetTeamList() : nullptr;
    const HexGrid* grid = list ? list->GetGrid() : nullptr;
    if (grid && grid->GetCell(unit_->GetHex())->hotspot)
        leaveMark_ = true;
}

// Releasing a hold does not bring the old tag back; the unit stays untagged until something claims
// it.
void AiUnitRecord::SetHold(bool hold)
{
    held_ = hold;
    if (hold && unit_)
        unit_->SetAiTag(0);
}

// Ignored while a transport task is linked. Before that, a repeated request simply replaces the
// goal.
void AiUnitRecord::RequestTransport(HexCoord goal)
{
    if (transportTask_ != 0)
        return;
    // A carried unit counts against the transport limit from now on: the player counts the
    // carried units whose request waits (GetTransportTaskCount).
    transportWanted_ = true;
    transportGoal_ = goal;
}

// A linked transport task is required even for a carried unit. On the task path unitIdOut may be
// written as 0 together with a false result, so callers must check the result first.
bool AiUnitRecord::GetCarrierTarget(int& unitIdOut) const
{
    if (transportTask_ == 0)
        return false;
    if (Unit* carrier = unit_ ? unit_->GetCarrier() : nullptr) {
        unitIdOut = carrier->GetId();
        return true;
    }
    const AiTask* task = owner_ ? owner_->FindTask(transportTask_) : nullptr;
    if (!task)
        return false;
    unitIdOut = task->GetTransportUnitId();
    return unitIdOut != 0;
}

// ---- The player's records -------------------------------------------------------------------------

void ComputerPlayer::AddUnit(Unit& unit)
{
    LockGuard guard(recordsLock_);
    for (std::unique_ptr<AiUnitRecord>& r : records_)
        if (!r) {
            r = std::make_unique<AiUnitRecord>(unit, this);
            return;
        }
}

void ComputerPlayer::RemoveUnit(int unitId)
{
    LockGuard guard(recordsLock_);
    // Compares the id copied at construction, so the unit itself is not touched.
    for (std::unique_ptr<AiUnitRecord>& r : records_)
        if (r && r->unitId_ == unitId) {
            r.reset();
            return;
        }
}

// The lock covers the search, not the use of the result: the pointer is good only until RemoveUnit
// frees that slot.
AiUnitRecord* ComputerPlayer::FindUnitRecord(int unitId) const
{
    LockGuard guard(recordsLock_);
    for (const std::unique_ptr<AiUnitRecord>& r : records_)
        if (r && r->unitId_ == unitId)
            return r.get();
    return nullptr;
}

AiUnitRecord* ComputerPlayer::GetRecord(int slot) const
{
    LockGuard guard(recordsLock_);
    return slot >= 0 && slot < AI_RECORD_SLOTS ? records_[slot].get() : nullptr;
}

// A ground unit bound for the hex is returned at once, while an airborne one is only remembered
// and returned if no ground unit turns up. With airborneOnly, ground units are passed over.
Unit* ComputerPlayer::FindUnitHeadingTo(HexCoord hex, bool airborneOnly) const
{
    LockGuard guard(recordsLock_);
    Unit* airborne = nullptr;
    for (const std::unique_ptr<AiUnitRecord>& r : records_) {
        if (!r || !r->hasDestination_ || r->destination_ != hex || !r->unit_)
            continue;
        if (r->unit_->IsAirborne())
            airborne = r->unit_;
        else if (!airborneOnly)
            return r->unit_;
    }
    return airborne;
}

bool ComputerPlayer::GetUnitDestination(int unitId, HexCoord& out) const
{
    const AiUnitRecord* r = FindUnitRecord(unitId);
    return r && r->GetDestination(out);
}

void ComputerPlayer::SetUnitDestination(int unitId, HexCoord hex)
{
    if (AiUnitRecord* r = FindUnitRecord(unitId))
        r->SetDestination(hex);
}

bool ComputerPlayer::IsUnitMarked(int unitId) const
{
    const AiUnitRecord* r = FindUnitRecord(unitId);
    return r && r->GetLeaveMark();
}

void ComputerPlayer::MarkUnit(int unitId)
{
    if (AiUnitRecord* r = FindUnitRecord(unitId))
        r->MarkLeave();
}

bool ComputerPlayer::IsUnitHeld(int unitId) const
{
    const AiUnitRecord* r = FindUnitRecord(unitId);
    return r && r->IsHeld();
}

// Sets the flag first, so it holds even when the squad lists can't be touched yet. Otherwise the
// unit is taken out of the first squad that reports having had it.
void ComputerPlayer::SetUnitHold(int unitId, bool hold)
{
    AiUnitRecord* r = FindUnitRecord(unitId);
    if (!r)
        return;
    r->SetHold(hold);
    // The task list is the planner's while it thinks; a hold then waits for the next pass,
    // whose squads leave held units out.
    if (!hold || IsThinking())
        return;
    for (const std::unique_ptr<AiTask>& t : tasks_)
        if (t->GetType() == AI_TASK_SQUAD && t->DropMember(unitId))
            return;
}

int ComputerPlayer::FindTargetEntry(int unitId) const
{
    // Free entries carry id 0, so without the second test a search for 0 would return a free entry
    // as a match.
    for (int i = 0; i < AI_RECORD_SLOTS; ++i)
        if (targets_[i].unitId == unitId && unitId != 0)
            return i;
    return -1;
}

float ComputerPlayer::GetPlannedDamage(int unitId) const
{
    int i = FindTargetEntry(unitId);
    return i >= 0 ? targets_[i].damage : 0.0f;
}

// Sums the damage of all attacks planned on one unit: 30 and then 20 leave a single entry with 50.
// BeginTurn clears the table.
void ComputerPlayer::AddPlannedDamage(int unitId, float amount)
{
    if (unitId == 0)
        return;
    int i = FindTargetEntry(unitId);
    // Runs only when the unit has no entry yet, and stops once i is set. The new entry starts
    // unclaimed.
    for (int k = 0; i < 0 && k < AI_RECORD_SLOTS; ++k)
        if (targets_[k].unitId == 0) {
            targets_[k] = {unitId, 0.0f, 0};
            i = k;
        }
    if (i < 0)
        return; // the table is full: the unit counts as unharmed
    targets_[i].damage += amount;
}

int ComputerPlayer::GetClaim(int unitId) const
{
    int i = FindTargetEntry(unitId);
    return i >= 0 ? targets_[i].claim : 0;
}

void ComputerPlayer::SetClaim(int unitId, int serial)
{
    if (unitId == 0)
        return;
    // Entries are filled from the front and freed only all together, so reaching a free one proves
    // the unit has no entry further on. A claim on a full table is dropped.
    for (PlannedDamageEntry& e : targets_)
        if (e.unitId == 0 || e.unitId == unitId) {
            e.unitId = unitId;
            e.claim = serial;
            return;
        }
}

// ---- The end-of-turn reset --------------------------------------------------------------------

void ComputerPlayer::ResetRecordsForTurn()
{
    // Carried units whose request waits count against the limit until their task is made; the
    // count is taken afresh each sweep, so nothing stored can drift.
    int carriedWaiting = 0;
    {
        // The block releases the lock before the sweep below, where GetRecord takes it again for
        // each slot.
        LockGuard guard(recordsLock_);
        for (const std::unique_ptr<AiUnitRecord>& r : records_)
            if (r && r->transportWanted_ && r->transportTask_ == 0 && r->unit_ && r->unit_->GetCarrier())
                ++carriedWaiting;
    }
    for (int slot = 0; slot < AI_RECORD_SLOTS; ++slot)
        if (AiUnitRecord* r = GetRecord(slot))
            ResetRecord(*r, carriedWaiting);
}

// Orders and destination go first, then new repair and transport tasks are made, and finally links
// to tasks no longer listed are cleared. A dying or dead unit's record is left as it is.
void ComputerPlayer::ResetRecord(AiUnitRecord& r, int& carriedWaiting)
{
    Unit* unit = r.unit_;
    if (!unit || unit->GetState() == UNIT_DYING || unit->GetState() == UNIT_DEAD)
        return;
    r.DropOrders();
    r.hasDestination_ = false;
    const AiTaskMakers& makers = GetAiTaskMakers();
    if (r.repairTask_ == 0 && r.transportTask_ == 0 && makers.repair) {
        const auto* base = dynamic_cast<const UnitBase*>(unit);
        if (base && base->NeedsSupplies(0.6f, false)) {
            // The serial is read before the push: a task the full list refuses is deleted.
            std::unique_ptr<AiTask> task = makers.repair(*this, *unit);
            int serial = task ? task->GetSerial() : 0;
            if (PushTask(std::move(task)))
                r.repairTask_ = serial;
        }
    }
    if (r.transportWanted_ && !IsSeaType(unit->GetType()) && makers.transport) {
        bool carried = unit->GetCarrier() != nullptr;
        int count = 0;
        for (const std::unique_ptr<AiTask>& t : tasks_)
            count += t->GetType() == AI_TASK_TRANSPORT ? 1 : 0;
        // A carried unit is let through even at the limit, since carriedWaiting already includes
        // it. With 2 tasks and 2 carried units waiting the sum is 4: an uncarried unit is refused,
        // while a carried one makes it 3 tasks and 1 waiting, still 4. A refused request stays set
        // and is tried again at the next sweep.
        if (count + carriedWaiting < 4 || carried) {
            std::unique_ptr<AiTask> task = makers.transport(*this, *unit, r.transportGoal_);
            int serial = task ? task->GetSerial() : 0;
            if (PushTask(std::move(task))) {
                r.transportTask_ = serial;
                r.transportWanted_ = false;
                if (carried && carriedWaiting > 0)
                    --carriedWaiting;
            }
        }
    }
    // Serials outlive their tasks, so a link whose task has left the list is zeroed; a nonzero one
    // would block new requests.
    if (r.repairTask_ && !FindTask(r.repairTask_))
        r.repairTask_ = 0;
    if (r.transportTask_ && !FindTask(r.transportTask_))
        r.transportTask_ = 0;
    // The planned hex may differ from where the unit ended up, so the next pass starts from its
    // real position.
    r.hex_ = unit->GetHex();
}
