// A capture task stands for one structure for the whole battle: it sends an Engineer to take
// the structure when another side holds it, or back to it when another side is taking what the
// computer side held at the start. An Engineer that meets an armed enemy on the way turns to a
// structure it can take this very turn.
#pragma once

#include <memory>

#include "ai/AiTask.h"
#include "battle/HexCoord.h"
#include "battle/Route.h"

class CaptureStructureAction;
class ComputerPlayer;
class RouteMoveAction;
class Structure;

class AiCaptureTask : public AiTask
{
public:
    AiCaptureTask(ComputerPlayer& player, int teamKind, Structure& structure);
    ~AiCaptureTask() override;

    AiTaskType GetType() const override { return AI_TASK_CAPTURE; }
    void Evaluate() override;
    void Plan() override;
    int Step(bool first) override;
    bool TakePurchase(int unitId) override
    {
        AssignUnit(unitId);
        return true;
    }

    void ReleaseEngineer();
    void AssignUnit(int unitId);
    int GetEngineerId() const { return engineer_; }
    int GetCoolDown() const { return coolDown_; }
    Structure* GetStructure() const { return structure_; }
    Structure* GetDivertedStructure() const { return diverted_; }
    bool HasPreparedMove() const { return moveOrder_ != nullptr; }
    bool HasPreparedCapture() const { return captureOrder_ != nullptr; }

private:
    void DropPreparedOrders();
    // Engineer aggro as the mission sets it (0: no Engineers bought for captures).
    float ReadAggro() const;
    // A build pad of a producer another side owns: a foe standing there dies at that side's turn start.
    bool IsFoesPad(HexCoord hex) const;
    // Steps of the route the Engineer walks this turn: up to the last hex it can reach.
    int ReachableSteps(const Route& route, bool stopAtUnits);
    bool TryDiversion(Unit& engineer);

    ComputerPlayer& player_;
    int teamKind_;
    int firstOwner_;
    Structure* structure_;
    Structure* diverted_ = nullptr;
    int engineer_ = 0;
    Route route_;
    int coolDown_ = 0;
    std::unique_ptr<RouteMoveAction> moveOrder_;
    std::unique_ptr<CaptureStructureAction> captureOrder_;
    HexCoord endHex_ = NO_HEX;
};
