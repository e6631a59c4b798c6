// The unit orders: the twelve kinds of the battle's UnitAction that a unit's runner steps once
// per fixed step of 0.02 s until they report done. The human turn input, the computer player,
// the mission scripts and other orders make them (an attack queues the counter-attack, a move
// queues a resupply, boarding and unloading queue the drive orders).
//
// Orders name other units by id and look them up at every step, because an order may wait
// behind others in its queue and its units may be gone by the time it runs: an order whose
// carrier, cargo or target is gone ends. Structures live as long as the level, so a structure
// capture keeps its structure. The owner is the unit whose queue holds the order.
//
// Timers are float seconds counted down by 0.02f per step; the step counts the game relies on
// (the aim fires on the 25th step, a 0.25 s delay ends on the 13th) come from that float
// arithmetic. Every wait on an animation or a shot has a limit of 250 steps, or counts a
// missing action as ended, so no order can hold a turn for ever.
//
// Everything here runs on the main thread; only the serial counter is shared with the planning
// thread, which makes orders too.
#pragma once

#include <cstdint>
#include <memory>

#include "battle/HexCoord.h"
#include "battle/Route.h"
#include "battle/Unit.h"

class Structure;
class UnitBase;
struct UnitEntryPoints;

enum UnitActionKind : int32_t
{
    ACTION_ATTACK = 0,
    ACTION_ROUTE_MOVE = 1,
    ACTION_CAPTURE_STRUCTURE = 2,
    ACTION_CAPTURE_UNIT = 3,
    ACTION_LOAD_CARGO = 4,
    ACTION_RESUPPLY = 5,
    ACTION_BOARD = 6,
    ACTION_UNLOAD_CARGO = 7,
    ACTION_DRIVE_ABOARD = 8,
    ACTION_DRIVE_OFF = 9,
    ACTION_MOVE = 10,
    ACTION_KILL = 11,
};
static_assert(ACTION_ROUTE_MOVE == UNIT_ACTION_ROUTE_MOVE && ACTION_LOAD_CARGO == UNIT_ACTION_LOAD_CARGO &&
              ACTION_MOVE == UNIT_ACTION_MOVE && ACTION_KILL == UNIT_ACTION_KILL);

// Steps a wait on an animation, a shot or a counter-attack lasts at most (5 s).
inline constexpr int ORDER_WAIT_LIMIT_STEPS = 250;

// The owner attacks the target: turn, aim 0.5 s, fire, wait for the shot, maybe let the target
// strike back, close 0.5 s.
class AttackAction : public UnitAction
{
public:
    // A counter-attack never brings one of its own.
    explicit AttackAction(int targetId, bool counterAttack = false);
    bool Update(bool first) override;
    int GetKind() const override { return ACTION_ATTACK; }

    int GetTargetId() const { return targetId_; }
    // 0 before the first step, then 1 turning, 2 aiming, 3 waiting for the shot, 4 waiting for
    // the counter-attack, 5 closing.
    int GetPhase() const { return phase_; }
    float GetTimer() const { return timer_; }
    bool IsCounterAttack() const { return counterAttack_ != 0; }

private:
    void Close(UnitBase& owner);

    int32_t targetId_ = 0;
    int32_t phase_ = 0;
    float timer_ = 0.0f;
    int32_t counterAttack_ = 0;
    int32_t waitSteps_ = 0; // steps spent in phase 3 or 4
    bool zoomStarted_ = false;
};

// What the four move orders share: the track smoke, the set-up on the first step, the walk and
// the end.
class MoveOrderBase : public UnitAction
{
public:
    bool Update(bool first) override;

protected:
    // The first step's range fill and route; false ends the order without moving.
    virtual bool PrepareRoute(UnitBase& owner);
    // Called every step before the walk; false: the order ends (a unit it needs is gone).
    virtual bool StillValid(UnitBase& owner)
    {
        (void)owner;
        return true;
    }
    virtual bool LeavesTransport() const { return false; }
    virtual void OnArrived(UnitBase& owner) { (void)owner; }

    Route route_;

private:
    void StopTrackSmoke(UnitBase& owner);
};

// Kind 1: follows a copy of the route.
class RouteMoveAction : public MoveOrderBase
{
public:
    explicit RouteMoveAction(const Route& route) { route_ = route; }
    int GetKind() const override { return ACTION_ROUTE_MOVE; }
    const Route& GetRoute() const { return route_; }

protected:
    bool LeavesTransport() const override { return true; }
    void OnArrived(UnitBase& owner) override;
};

// Kind 10: walks to the destination, the route worked out on the first step.
class MoveAction : public MoveOrderBase
{
public:
    explicit MoveAction(HexCoord destination) : destination_(destination) {}
    int GetKind() const override { return ACTION_MOVE; }
    bool GetDestination(HexCoord& out) const override
    {
        out = destination_;
        return true;
    }

protected:
    bool PrepareRoute(UnitBase& owner) override;
    bool LeavesTransport() const override { return true; }
    void OnArrived(UnitBase& owner) override;

private:
    HexCoord destination_;
};

// Kind 8: a vehicle drives onto the carrier (a Ferry) and is loaded when it arrives.
class DriveAboardAction : public MoveOrderBase
{
public:
    DriveAboardAction(const Route& route, int carrierId) : carrierId_(carrierId) { route_ = route; }
    int GetKind() const override { return ACTION_DRIVE_ABOARD; }
    int GetCarrierId() const { return carrierId_; }

protected:
    bool StillValid(UnitBase& owner) override;
    void OnArrived(UnitBase& owner) override;

private:
    int32_t carrierId_ = 0;
};

// Kind 9: a vehicle drives off a Ferry; the move points it had are given back at the end.
class DriveOffAction : public MoveOrderBase
{
public:
    explicit DriveOffAction(const Route& route) { route_ = route; }
    int GetKind() const override { return ACTION_DRIVE_OFF; }

protected:
    bool PrepareRoute(UnitBase& owner) override;
    void OnArrived(UnitBase& owner) override;

private:
    float savedMovePoints_ = 0.0f;
};

// Kind 2: the Engineer captures a structure next to it.
class CaptureStructureAction : public UnitAction
{
public:
    explicit CaptureStructureAction(Structure* structure) : structure_(structure) {}
    bool Update(bool first) override;
    int GetKind() const override { return ACTION_CAPTURE_STRUCTURE; }

private:
    Structure* structure_ = nullptr;
};

// Kind 3: the Engineer (the owner) captures a unit next to it.
class CaptureUnitAction : public UnitAction
{
public:
    explicit CaptureUnitAction(int targetId) : targetId_(targetId) {}
    bool Update(bool first) override;
    int GetKind() const override { return ACTION_CAPTURE_UNIT; }
    int GetTargetId() const { return targetId_; }

private:
    int32_t targetId_ = 0;
};

// Kind 4, on the carrier: loads the cargo, or with id 0 unloads what it carries by air.
class LoadCargoAction : public UnitAction
{
public:
    explicit LoadCargoAction(int cargoId) : cargoId_(cargoId) {}
    bool Update(bool first) override;
    int GetKind() const override { return ACTION_LOAD_CARGO; }
    int GetCargoId() const { return cargoId_; }

private:
    int32_t cargoId_ = 0;
};

// Kind 5, on a Truck after its move: after 0.25 s refills every needy friendly neighbour on the
// ground.
class ResupplyAction : public UnitAction
{
public:
    ResupplyAction() = default;
    bool Update(bool first) override;
    int GetKind() const override { return ACTION_RESUPPLY; }

private:
    float timer_ = 0.0f;
};

// Kind 6, on the unit that boards: a vehicle drives onto a Ferry, anything else is loaded by
// the carrier. Done in one step.
class BoardAction : public UnitAction
{
public:
    explicit BoardAction(int carrierId) : carrierId_(carrierId) {}
    bool Update(bool first) override;
    int GetKind() const override { return ACTION_BOARD; }
    int GetCarrierId() const { return carrierId_; }

private:
    int32_t carrierId_ = 0;
};

// Kind 7, on the carrier: puts its cargo on the destination hex next to it.
class UnloadCargoAction : public UnitAction
{
public:
    explicit UnloadCargoAction(HexCoord destination) : destination_(destination) {}
    bool Update(bool first) override;
    int GetKind() const override { return ACTION_UNLOAD_CARGO; }
    HexCoord GetDestinationHex() const { return destination_; }

private:
    HexCoord destination_;
    int32_t cargoId_ = 0; // taken at the first step
    int32_t waitSteps_ = 0;
};

// Kind 11: the owner dies without a killer; finished 1 removes it at once, without effects.
class KillAction : public UnitAction
{
public:
    explicit KillAction(int finished) : finished_(finished) {}
    bool Update(bool first) override;
    int GetKind() const override { return ACTION_KILL; }

private:
    int32_t finished_ = 0;
};

// Fills the battle's order makers (move, route move, load cargo, kill).
void InstallUnitOrderMakers(UnitEntryPoints& entries);
