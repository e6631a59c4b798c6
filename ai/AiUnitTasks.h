// The tasks of single units: a free armed unit plans its own move and attack, and a unit with no
// role (a purchase nobody took, an idle unarmed unit) is deployed and moved off the build pad.
// Units are held by id from the plan to the steps, so a unit gone in between is only missed.
#pragma once

#include "ai/AiTask.h"
#include "battle/HexCoord.h"

class ComputerPlayer;
class Unit;

// Main thread: places an unplaced purchase on its pad (paying for it) unless another unit stands
// there now, in which case the purchase is killed unpaid. True when the unit is on the map.
bool DeployPurchase(Unit& unit);
// Whether shots still fly or a battle zoom is pending: a unit's attack has not played out.
bool IsCombatBusy(const ComputerPlayer& player);

class AiUnitTask : public AiTask
{
public:
    AiUnitTask(ComputerPlayer& player, Unit& unit);
    AiTaskType GetType() const override { return AI_TASK_UNIT; }
    void Evaluate() override { weight_ = 0.2f; }
    void Plan() override;
    int Step(bool first) override;
    int GetUnitId() const { return unitId_; }

private:
    ComputerPlayer& player_;
    int unitId_;
};

class AiBuildingTask : public AiTask
{
public:
    AiBuildingTask(ComputerPlayer& player, int unitId, HexCoord hex);
    AiTaskType GetType() const override { return AI_TASK_BUILDING; }
    void Evaluate() override { weight_ = unitId_ != 0 ? 0.1f : 0.0f; }
    void Plan() override;
    int Step(bool first) override;
    int GetUnitId() const { return unitId_; }

private:
    ComputerPlayer& player_;
    int unitId_ = 0;
    int teamKind_ = 0;
    HexCoord hex_ = NO_HEX;
};
