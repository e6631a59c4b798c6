// The weighted bag's storage growth and its draw.
#include "ai/WeightedBag.h"

#include <algorithm>
#include <utility>

#include "core/RandomStream.h"

WeightedBag::WeightedBag(int capacity)
{
    Reset(capacity);
}

void WeightedBag::Reset(int capacity)
{
    count_ = 0;
    undrawn_ = 0;
    capacity_ = std::max(capacity, 0);
    values_.reset(capacity_ > 0 ? new int[capacity_] : nullptr);
}

void WeightedBag::Add(int value, int n)
{
    if (n <= 0)
        return;
    int count = count_ + n;
    if (count > capacity_) {
        // Growing by about half keeps repeated small adds from copying each time: a full capacity
        // of 4 becomes 7, or exactly 14 if ten more are added.
        int capacity = capacity_ * 3 / 2 + 1;
        if (capacity < count)
            capacity = count;
        std::unique_ptr<int[]> values(new int[capacity]);
        std::copy(values_.get(), values_.get() + count_, values.get());
        values_ = std::move(values);
        capacity_ = capacity;
    }
    std::fill(values_.get() + count_, values_.get() + count, value);
    count_ = count;
    // Values already drawn are still in the array, so this starts a new round over all of them.
    undrawn_ = count_ - 1;
}

int WeightedBag::Draw(RandomStream& random)
{
    if (count_ == 0)
        return 0;
    if (undrawn_ > 0) {
        int i = RandomInt(0, undrawn_, random);
        int drawn = values_[i];
        // The swap keeps the drawn value for the next round: 5, 7, 9 with i = 0 becomes 9, 7, 5,
        // and undrawn_ falls to 1.
        values_[i] = values_[undrawn_];
        values_[undrawn_] = drawn;
        --undrawn_;
        return drawn;
    }
    // The last undrawn value sits at index 0, so it takes no number from the random stream, and
    // the next draw starts a new round.
    undrawn_ = count_ - 1;
    return values_[0];
}
