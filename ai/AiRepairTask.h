// A repair task gets fuel and ammunition to one unit that runs short: it brings a supply Truck
// next to the unit (buying one when none is free), or sends the unit to one of its side's pads
// when that is the cheaper trip. An aircraft that cannot land where it stands flies to the
// meeting hex itself. The unit keeps its other tasks; only such an aircraft is tagged.
#pragma once

#include "ai/AiTask.h"
#include "battle/HexCoord.h"

class ComputerPlayer;
class Unit;

class AiRepairTask : public AiTask
{
public:
    AiRepairTask(ComputerPlayer& player, Unit& unit);
    ~AiRepairTask() override;

    AiTaskType GetType() const override { return AI_TASK_REPAIR; }
    void Evaluate() override;
    void Plan() override;
    int Step(bool first) override;
    bool TakePurchase(int unitId) override
    {
        AssignUnit(unitId);
        return true;
    }

    void ReleaseSupplier();
    void AssignUnit(int unitId);
    int GetUnitId() const { return unit_; }
    int GetSupplierId() const { return supplier_; }
    bool IsGoingToPad() const { return toPad_; }
    bool IsSupplierRequested() const { return supplierRequested_; }
    HexCoord GetMeetingHex() const { return meetingHex_; }

private:
    // Lands or launches the side's own aircraft on the meeting hex's neighbours; whether the
    // unit to resupply was among them.
    bool SetNeighboursAirborne(int flag, bool& anyChanged);

    ComputerPlayer& player_;
    int unit_;
    int supplier_ = 0;
    int teamKind_;
    HexCoord meetingHex_ = NO_HEX;
    bool toPad_ = false;
    bool supplierRequested_ = false;
};
