// What the planner has written down for one of its units: the orders planned for it (held here
// until its task issues them on the main thread), where it ends its move, whether it must leave
// its hex, whether it waits for a transport, and whether a mission script holds it.
//
// Records are written on the planning thread during a pass and on the main thread outside it
// (issuing, the end-of-turn reset, adds and removals).
#pragma once

#include <memory>

#include "battle/HexCoord.h"
#include "battle/Route.h"

class ComputerPlayer;
class Unit;
class UnitAction;

inline constexpr int AI_RECORD_ORDERS = 6;

// One entry of the target table: the planned damage on an enemy unit and the squad that has
// claimed it.
struct PlannedDamageEntry
{
    int unitId = 0; // 0: free
    float damage = 0.0f;
    int claim = 0;
};

class AiUnitRecord
{
public:
    AiUnitRecord(Unit& unit, ComputerPlayer* owner);
    ~AiUnitRecord();
    AiUnitRecord(const AiUnitRecord&) = delete;
    AiUnitRecord& operator=(const AiUnitRecord&) = delete;

    Unit* GetUnit() const { return unit_; }
    int GetUnitId() const { return unitId_; }
    bool IsAirborne() const;
    HexCoord GetHex() const { return hex_; }

    // Appends a planned order; one beyond the sixth is deleted.
    void QueueAction(std::unique_ptr<UnitAction> order);
    void DropOrders();
    int GetOrderCount() const { return orderCount_; }
    UnitAction* GetOrder(int i) const { return i >= 0 && i < orderCount_ ? orders_[i].get() : nullptr; }
    // Main thread: hands the queued orders to the unit; a route move marks its hexes on the
    // grid's main layer (the hexes drawn during a computer turn), and the camera follows a move
    // or flies to the unit. False when nothing was queued.
    bool IssueOrders();

    bool GetDestination(HexCoord& out) const;
    void SetDestination(HexCoord hex);
    void ClearPlan();
    bool GetLeaveMark() const { return leaveMark_; }
    void MarkLeave() { leaveMark_ = true; }
    // The leave mark when the unit stands on a hotspot hex.
    void NoteHotspot();
    // Holding clears the unit's AI tag, so no task keeps it.
    void SetHold(bool hold);
    bool IsHeld() const { return held_; }

    void RequestTransport(HexCoord goal);
    bool IsTransportWanted() const { return transportWanted_; }
    HexCoord GetTransportGoal() const { return transportGoal_; }
    // The carrier's id when carried, else the linked transport task's transport (when set).
    bool GetCarrierTarget(int& unitIdOut) const;

    // ---- Planning (planning thread, except ShouldLand) -----------------------------------------
    // The best target the unit could attack from hex (NO_HEX: where it stands), an aircraft as
    // airborne; the unit itself is not moved. score: 0 without one, up to about 1.2 for partial
    // damage, 1.0 for a kill, 100.0 for a General or an Engineer in reach.
    Unit* ChooseTarget(float& score, HexCoord from = NO_HEX);
    // A free unit's best move and attack this turn; true when orders were planned.
    bool PlanUnit();
    // Towards goal, cut at the best hex reachable this turn, attacking on the way unless
    // noAttack; true when the move reaches the end of the route.
    bool PlanMoveTo(HexCoord goal, bool noAttack, bool stopShort, int occupiedMode);
    bool PlanAttackInPlace();
    // A passenger walks up to its carrier's meeting hex; false when it has no carrier.
    bool PlanBoarding();
    // Main thread, after an aircraft's move: whether it should land where it stands.
    bool ShouldLand() const;
    // Queues an attack on the target and adds the damage it is expected to do to the table.
    void PlanAttack(Unit& target);
    // Queues a move along the route (one of at least a step) and sets the destination.
    void PlanMove(const Route& route);

    int GetRepairTask() const { return repairTask_; }
    void SetRepairTask(int serial) { repairTask_ = serial; }
    int GetTransportTask() const { return transportTask_; }
    void SetTransportTask(int serial) { transportTask_ = serial; }

private:
    friend class ComputerPlayer;

    HexCoord hex_;
    Unit* unit_;
    ComputerPlayer* owner_;
    int orderCount_ = 0;
    std::unique_ptr<UnitAction> orders_[AI_RECORD_ORDERS];
    int unitId_ = 0;
    int repairTask_ = 0;
    int transportTask_ = 0;
    bool hasDestination_ = false;
    HexCoord destination_;
    bool leaveMark_ = false;
    bool transportWanted_ = false;
    bool held_ = false;
    HexCoord transportGoal_;
};
