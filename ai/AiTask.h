// The computer player's tasks: small objects that live in their player's task list from turn
// to turn, weigh themselves and plan on the planning thread, and carry out their plan on the
// main thread one fixed step at a time.
//
// The six kinds are made through AiTaskMakers, so the planning pass, the fronts and the unit
// records name a kind without knowing its class. A kind without a class of its own is a
// placeholder that plans nothing: a capture task stays for the battle, every other kind ends at
// its first step.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "battle/HexCoord.h"

class ComputerPlayer;
class Structure;
class Unit;

enum AiTaskType : int
{
    AI_TASK_CAPTURE = 1,
    AI_TASK_SQUAD = 2,
    AI_TASK_UNIT = 3,
    AI_TASK_REPAIR = 4,
    AI_TASK_TRANSPORT = 5,
    AI_TASK_BUILDING = 6,
};

// What AiTask::Step answers the turn machine.
enum AiStepResult : int
{
    AI_STEP_DONE = 0,                // delete the task; the next one runs at the next fixed step
    AI_STEP_NEXT_NOW = 1,            // the next task runs in this fixed step
    AI_STEP_NEXT_AFTER_PAUSE = 2,    // the next task, after a pause
    AI_STEP_AGAIN = 3,               // this task again at the next fixed step
    AI_STEP_PAUSE_THEN_AGAIN = 4,    // a pause, then this task again
    AI_STEP_RESTART = 5,             // this task at the next fixed step, as if for the first time
    AI_STEP_RESTART_AFTER_PAUSE = 6, // a pause, then this task as if for the first time
};

class AiTask
{
public:
    // Takes the next serial.
    AiTask();
    virtual ~AiTask() = default;
    AiTask(const AiTask&) = delete;
    AiTask& operator=(const AiTask&) = delete;

    virtual AiTaskType GetType() const = 0;
    // Sets the weight (planning thread).
    virtual void Evaluate() {}
    // Plans its units' orders (planning thread).
    virtual void Plan() {}
    // One step on the main thread: an AiStepResult (any other value runs the task again).
    virtual int Step(bool first) = 0;
    // A unit bought for this task in this pass; false: nobody takes it (a building task
    // deploys it instead).
    virtual bool TakePurchase(int unitId)
    {
        (void)unitId;
        return false;
    }
    // The hex of the front a squad stands for; NO_HEX for other kinds.
    virtual HexCoord GetFrontHex() const { return NO_HEX; }
    // A transport task's transport unit; 0 when it has none (or for other kinds).
    virtual int GetTransportUnitId() const { return 0; }
    // A squad drops the unit when it is a member (a held unit); true when it was.
    virtual bool DropMember(int unitId)
    {
        (void)unitId;
        return false;
    }

    float GetWeight() const { return weight_; }
    void SetWeight(float weight) { weight_ = weight; }
    int GetSerial() const { return serial_; }

    // The serial the next task takes (tasks are made on both threads, never at once).
    static int PeekNextSerial();

protected:
    float weight_ = 0.0f;

private:
    int serial_;
};

// Lower kinds first; unit tasks by rising serial, the others by falling weight.
int CompareTasks(const AiTask& a, const AiTask& b);

struct AiTaskMakers
{
    std::function<std::unique_ptr<AiTask>(ComputerPlayer&, Structure&)> capture;
    std::function<std::unique_ptr<AiTask>(ComputerPlayer&, float strength, HexCoord hex)> squad;
    std::function<std::unique_ptr<AiTask>(ComputerPlayer&, Unit&)> unit;
    std::function<std::unique_ptr<AiTask>(ComputerPlayer&, Unit&)> repair;
    std::function<std::unique_ptr<AiTask>(ComputerPlayer&, Unit&, HexCoord goal)> transport;
    std::function<std::unique_ptr<AiTask>(ComputerPlayer&, int unitId, HexCoord hex)> building;
};

// The placeholders of every kind.
AiTaskMakers MakePlaceholderTaskMakers();
// The kinds the computer player plays with (the default of the makers in use).
AiTaskMakers MakeComputerTaskMakers();
// The makers in use; an empty entry makes no task of its kind.
const AiTaskMakers& GetAiTaskMakers();
// Replaces the makers (main thread, while no planner runs).
void InstallAiTaskMakers(const AiTaskMakers& makers);
