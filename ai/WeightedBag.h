// A multiset of ints drawn at random without replacement: a value added n times is n times as
// likely, and once every value has been drawn the bag starts again.
#pragma once

#include <memory>

class RandomStream;

class WeightedBag
{
public:
    explicit WeightedBag(int capacity = 0);
    // Empty, with storage for the capacity (none for 0).
    void Reset(int capacity);
    // n copies of the value; every value may be drawn again afterwards.
    void Add(int value, int n);
    void AddOne(int value) { Add(value, 1); }
    // 0 when empty.
    int Draw(RandomStream& random);
    void Clear() { count_ = 0; }
    int GetCount() const { return count_; }
    int GetCapacity() const { return capacity_; }

private:
    int count_ = 0;
    int undrawn_ = 0; // values at this index and below have not been drawn yet
    int capacity_ = 0;
    std::unique_ptr<int[]> values_;
};
