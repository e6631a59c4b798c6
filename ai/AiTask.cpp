// The task base: serials, the order of the list, the makers and the placeholder kinds.
#include "ai/AiTask.h"

namespace {

// The last serial handed out; the first task ever made gets 1, and no serial is used twice.
std::atomic<int> gLastTaskSerial{0};

// A kind whose own class is not installed: it plans nothing and takes every purchase it is
// given, so that none is deployed twice.
class PlaceholderTask : public AiTask
{
public:
    PlaceholderTask(AiTaskType type, bool stays) : type_(type), stays_(stays) {}
    AiTaskType GetType() const override { return type_; }
    int Step(bool first) override
    {
        (void)first;
        return stays_ ? AI_STEP_NEXT_NOW : AI_STEP_DONE;
    }
    bool TakePurchase(int unitId) override
    {
        (void)unitId;
        return type_ != AI_TASK_SQUAD;
    }
    HexCoord GetFrontHex() const override { return hex_; }
    void SetFrontHex(HexCoord hex) { hex_ = hex; }

private:
    AiTaskType type_;
    bool stays_;
    HexCoord hex_ = NO_HEX;
};

AiTaskMakers& InstalledMakers()
{
    static AiTaskMakers makers = MakeComputerTaskMakers();
    return makers;
}

} // namespace

AiTask::AiTask() : serial_(gLastTaskSerial.fetch_add(1, std::memory_order_relaxed) + 1) {}

int AiTask::PeekNextSerial()
{
    return gLastTaskSerial.load(std::memory_order_relaxed) + 1;
}

int CompareTasks(const AiTask& a, const AiTask& b)
{
    if (a.GetType() != b.GetType())
        return a.GetType() < b.GetType() ? -1 : 1;
    if (a.GetType() == AI_TASK_UNIT)
        return a.GetSerial() < b.GetSerial() ? -1 : (a.GetSerial() > b.GetSerial() ? 1 : 0);
    if (a.GetWeight() != b.GetWeight())
        return a.GetWeight() > b.GetWeight() ? -1 : 1;
    return 0;
}

AiTaskMakers MakePlaceholderTaskMakers()
{
    AiTaskMakers m;
    m.capture = [](ComputerPlayer&, Structure&) {
        return std::make_unique<PlaceholderTask>(AI_TASK_CAPTURE, true);
    };
    m.squad = [](ComputerPlayer&, float, HexCoord hex) {
        auto task = std::make_unique<PlaceholderTask>(AI_TASK_SQUAD, false);
        task->SetFrontHex(hex);
        return task;
    };
    m.unit = [](ComputerPlayer&, Unit&) { return std::make_unique<PlaceholderTask>(AI_TASK_UNIT, false); };
    m.repair = [](ComputerPlayer&, Unit&) {
        return std::make_unique<PlaceholderTask>(AI_TASK_REPAIR, false);
    };
    m.transport = [](ComputerPlayer&, Unit&, HexCoord) {
        return std::make_unique<PlaceholderTask>(AI_TASK_TRANSPORT, false);
    };
    m.building = [](ComputerPlayer&, int, HexCoord) {
        return std::make_unique<PlaceholderTask>(AI_TASK_BUILDING, false);
    };
    return m;
}

const AiTaskMakers& GetAiTaskMakers()
{
    return InstalledMakers();
}

void InstallAiTaskMakers(const AiTaskMakers& makers)
{
    InstalledMakers() = makers;
}
