// Feeds arbitrary bytes to the animation text reader, then plays every action it read at a
// range of clock values, as a model's controller would.
#include "core/FrameTimer.h"
#include "core/ScriptReader.h"
#include "scene/Animation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class FuzzClock : public FrameTimer
{
public:
    uint32_t RawTicks() override { return 1; }
    double ElapsedMilliseconds() override { return nowMs; }
    double nowMs = 0.0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptReader reader;
    reader.OpenBytes(std::span<const uint8_t>(data, size), "fuzz");
    ActionList list;
    ParseAnimText(list, reader);

    // A copy must stand on its own once the source is gone.
    ActionList copy = CopyActionList(list);
    FreeActionList(list);

    static const double clocks[] = {0.0, 0.05, 0.4, 1.0, 7.25, 3600.0, 1e7, -2.0};
    FuzzClock clock;
    int actions = 0;
    for (AnimAction* action = copy.first; action && actions < 64; action = action->next, ++actions) {
        AnimController controller(nullptr, &clock);
        controller.SetActions(&copy);
        clock.nowMs = 0.0;
        clock.Update();
        const std::string name = action->name.ToBytes();
        // A name holding a NUL cannot be asked for by 8-bit text.
        if (!PlayAction(controller, name.c_str(), 1))
            continue;
        for (double seconds : clocks) {
            clock.nowMs = seconds * 1000.0;
            clock.Update();
            const int frame = controller.CurrentFrame();
            if (frame < 0 || frame > kMaxAnimFrame)
                std::abort();
            controller.TakeEnded();
            controller.IsActionOver();
        }
    }
    FreeActionList(copy);
    return 0;
}
