// The task kinds the computer player plays with.
#include "ai/AiTask.h"
#include "ai/AiUnitTasks.h"

AiTaskMakers MakeComputerTaskMakers()
{
    AiTaskMakers m = MakePlaceholderTaskMakers();
    m.unit = [](ComputerPlayer& player, Unit& unit) -> std::unique_ptr<AiTask> {
        return std::make_unique<AiUnitTask>(player, unit);
    };
    m.building = [](ComputerPlayer& player, int unitId, HexCoord hex) -> std::unique_ptr<AiTask> {
        return std::make_unique<AiBuildingTask>(player, unitId, hex);
    };
    return m;
}
