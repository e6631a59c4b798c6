/*
 * Collects 2D rectangles in fixed arrays during a frame and replays them, sorted, through a render
 * target. Callers fill the entry that Add hands out, and Flush draws from it, so an entry must be
 * complete before its queue is flushed.
 */
#include "render/RenderQueue.h"

#include "render/RenderTarget.h"

#include <algorithm>

namespace {

QueueEntry g_scratch;

} // namespace

QueueEntry* RenderQueueScratchEntry()
{
    return &g_scratch;
}

QueueEntry* RenderQueue::Add()
{
    // With 64 entries in use, a further rectangle goes into the scratch entry and is dropped, so
    // the array is not overrun.
    if (count_ >= kCapacity)
        return &g_scratch;
    QueueEntry* entry = &entries_[count_++];
    *entry = QueueEntry{};
    return entry;
}

void RenderQueue::Flush()
{
    if (count_ == 0)
        return;
    for (int i = 0; i < count_; ++i)
        order_[i] = &entries_[i];
    // Stable, so that equal keys draw in the order they were queued and a frame is reproducible.
    std::stable_sort(order_, order_ + count_,
                     [](const QueueEntry* a, const QueueEntry* b) { return a->sortKey > b->sortKey; });
    const int count = count_;
    // Emptied before the target is tested, so a queue without one discards its entries. The loop
    // reads entries that an Add made while drawing would overwrite.
    count_ = 0;
    if (!target_)
        return;
    for (int i = 0; i < count; ++i) {
        const QueueEntry& e = *order_[i];
        if (e.type == kQueueTextureRect)
            target_->DrawTextureRect(e.destination, e.first, e.textureId, e.colour, e.blendMode, 0);
        else if (e.type == kQueueGradientRect)
            target_->FillRectGradient(e.first, e.corners[0], e.corners[1], e.corners[2], e.corners[3],
                                      e.blendMode);
    }
}

RenderQueueSet* CreateRenderQueues(RenderTarget* target)
{
    auto* set = new RenderQueueSet();
    for (RenderQueue& queue : set->queues)
        queue.SetTarget(target);
    return set;
}

void DestroyRenderQueues(RenderQueueSet* set)
{
    delete set;
}
