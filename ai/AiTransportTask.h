// A transport task carries one unit, the passenger, to a goal it cannot reach well on its own:
// on another land mass or across the sea. It finds a free Skyhook, APC or Ferry of the side (or
// asks for one), plans the transport's legs to a pickup hex and to a drop hex in the goal's
// area, and on the main thread has the passenger loaded and unloaded, over as many turns as the
// trip takes.
#pragma once

#include "ai/AiTask.h"
#include "battle/HexCoord.h"

class ComputerPlayer;
class Unit;

enum AiTransportStage : int
{
    AI_TRANSPORT_NEW = 0,
    AI_TRANSPORT_TO_PICKUP = 1,
    AI_TRANSPORT_READY = 2,
    AI_TRANSPORT_LOADING = 3,
    AI_TRANSPORT_CARRYING = 4,
    AI_TRANSPORT_UNLOADING = 5,
};

class AiTransportTask : public AiTask
{
public:
    AiTransportTask(ComputerPlayer& player, Unit& passenger, HexCoord goal);
    ~AiTransportTask() override;

    AiTaskType GetType() const override { return AI_TASK_TRANSPORT; }
    void Evaluate() override;
    void Plan() override;
    int Step(bool first) override;
    bool TakePurchase(int unitId) override
    {
        AssignTransport(unitId);
        return true;
    }
    int GetTransportUnitId() const override { return transport_; }

    void ReleaseTransport();
    void AssignTransport(int unitId);
    bool FindDropHex(HexCoord near, int transportType, HexCoord& out);
    bool FindPickupHex(const Unit& passenger, const Unit& transport, HexCoord& out);

    int GetPassengerId() const { return passenger_; }
    int GetStage() const { return stage_; }
    bool IsLegDone() const { return legDone_; }
    bool IsSeaCrossing() const { return seaCrossing_; }
    bool IsTransportRequested() const { return transportRequested_; }

private:
    ComputerPlayer& player_;
    int transport_ = 0;
    int passenger_;
    HexCoord goal_;
    HexCoord legHex_ = NO_HEX;
    int teamKind_;
    bool apcRuledOut_ = true;
    bool seaCrossing_ = false;
    int stage_ = AI_TRANSPORT_NEW;
    bool legDone_ = false;
    bool transportRequested_ = false;
};
