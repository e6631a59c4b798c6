// Deferred 2D rectangles of a render target: eight queues of 64 entries, drawn when the target
// ends its frame, queue 1 first and queue 8 last, each sorted so that the textured rectangles
// come first, grouped by texture (highest id first), and the gradient rectangles after them.
// Callers use the queue number as a drawing layer.
#pragma once

#include "core/Colour.h"
#include "core/Utility.h"

#include <cstdint>

class RenderTarget;

enum QueueEntryType : int
{
    kQueueTextureRect = 1,
    kQueueGradientRect = 2,
};

struct QueueEntry
{
    int type = 0;
    // The texture id of a textured rectangle, 0 for a gradient.
    int sortKey = 0;
    // Textured: the source rectangle in texels; gradient: the rectangle to fill.
    IntRect first;
    // Textured: the destination rectangle.
    IntRect destination;
    // Gradient: top-left, top-right, bottom-left, bottom-right.
    ArgbColour corners[4] = {};
    ArgbColour colour = 0;
    int textureId = 0;
    int blendMode = 0;
};

class RenderQueue
{
public:
    static constexpr int kCapacity = 64;

    explicit RenderQueue(RenderTarget* target = nullptr) : target_(target) {}
    void SetTarget(RenderTarget* target) { target_ = target; }
    // The next free entry; a full queue hands out the shared scratch entry, which is never
    // drawn and which the next such call overwrites.
    QueueEntry* Add();
    // Sorts (highest key first, equal keys in the order queued), draws every entry through the
    // target and empties the queue.
    void Flush();
    void Empty() { count_ = 0; }
    int Count() const { return count_; }

private:
    RenderTarget* target_;
    int count_ = 0;
    QueueEntry entries_[kCapacity];
    QueueEntry* order_[kCapacity] = {};
};

// The eight queues of a target (queue numbers 1..8).
struct RenderQueueSet
{
    static constexpr int kQueues = 8;
    RenderQueue queues[kQueues];
};

RenderQueueSet* CreateRenderQueues(RenderTarget* target);
void DestroyRenderQueues(RenderQueueSet* set);
// The shared entry that full queues and queue numbers outside 1..8 hand out.
QueueEntry* RenderQueueScratchEntry();
