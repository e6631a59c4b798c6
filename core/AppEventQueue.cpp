// The process-wide app event queue.
#include "core/AppEventQueue.h"

namespace {

struct AppEventQueue
{
    AppEvent events[kAppEventQueueCapacity];
    int count = 0;
};

// The function-local static is built on the first call, so a push made during another file's
// static initialisation still finds a constructed queue.
AppEventQueue& Queue()
{
    static AppEventQueue queue;
    return queue;
}

} // namespace

void PushAppEvent(int32_t code)
{
    AppEventQueue& q = Queue();
    if (q.count == kAppEventQueueCapacity) {
        // Shifting drops slot 0 and lowers count from 100 to 99, so the append below lands in the
        // last slot.
        for (int i = 1; i < kAppEventQueueCapacity; ++i)
            q.events[i - 1] = q.events[i];
        --q.count;
    }
    q.events[q.count] = AppEvent{code, 0, 0};
    ++q.count;
}

int PopAppEvent(AppEvent& event)
{
    AppEventQueue& q = Queue();
    if (q.count == 0) {
        event = AppEvent{};
        return 0;
    }
    event = q.events[0];
    for (int i = 1; i < q.count; ++i)
        q.events[i - 1] = q.events[i];
    --q.count;
    // Clears the slot the shift vacated, which still holds a copy of the last event.
    q.events[q.count] = AppEvent{};
    return 1;
}

int AppEventCount()
{
    return Queue().count;
}

void ClearAppEvents()
{
    AppEventQueue& q = Queue();
    for (AppEvent& e : q.events)
        e = AppEvent{};
    q.count = 0;
}
