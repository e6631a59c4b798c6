// The task kinds the computer player plays with.
#include "ai/AiCaptureTask.h"
#include "ai/AiRepairTask.h"
#include "ai/AiSquadTask.h"
#include "ai/AiTask.h"
#include "ai/AiTransportTask.h"
#include "ai/AiUnitTasks.h"
#include "ai/ComputerPlayer.h"
#include "battle/Team.h"

// Fills the default maker set: it starts from the placeholders and then overwrites the entries
// with lambdas that construct the real task classes. Each lambda hands its caller sole ownership
// of a new task through the base pointer, while the task keeps working with the player it was
// given.
AiTaskMakers MakeComputerTaskMakers()
{
    AiTaskMakers m = MakePlaceholderTaskMakers();
    m.unit = [](ComputerPlayer& player, Unit& unit) -> std::unique_ptr<AiTask> {
        return std::make_unique<AiUnitTask>(player, unit);
    };
    m.building = [](ComputerPlayer& player, int unitId, HexCoord hex) -> std::unique_ptr<AiTask> {
        return std::make_unique<AiBuildingTask>(player, unitId, hex);
    };
    m.capture = [](ComputerPlayer& player, Structure& structure) -> std::unique_ptr<AiTask> {
        // The side's kind is read when the task is made, not when the maker is installed, so one
        // maker set serves every player.
        return std::make_unique<AiCaptureTask>(player, player.GetTeam().GetKind(), structure);
    };
    m.repair = [](ComputerPlayer& player, Unit& unit) -> std::unique_ptr<AiTask> {
        return std::make_unique<AiRepairTask>(player, unit);
    };
    m.transport = [](ComputerPlayer& player, Unit& unit, HexCoord goal) -> std::unique_ptr<AiTask> {
        return std::make_unique<AiTransportTask>(player, unit, goal);
    };
    m.squad = [](ComputerPlayer& player, float strength, HexCoord hex) -> std::unique_ptr<AiTask> {
        return std::make_unique<AiSquadTask>(player, player.GetTeam().GetKind(), strength, hex);
    };
    return m;
}
