// Feeds arbitrary bytes to the animation text reader, then plays every action it read at a
// range of clock values, as a model's controller would.
#include "core/ScriptReader.h"
#include "scene/Animation.h"
#include "tests/core/EngineTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
    ManualTimer clock;
    int actions = 0;
    for (AnimAction* action = copy.first; action && actions < 64; action = action->next, ++actions) {
        AnimController controller(nullptr, &clock);
        controller.SetActions(&copy);
        clock.TickTo(0.0);
        const std::string name = action->name.ToBytes();
        // A name holding a NUL cannot be asked for by 8-bit text.
        if (!PlayAction(controller, name.c_str(), 1))
            continue;
        for (double seconds : clocks) {
            clock.TickTo(seconds * 1000.0);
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
