// Small utilities: power-of-two rounding, rectangle test and the sort helpers.
#include "core/Utility.h"

#include <cstdlib>

// Helpers that keep no state between calls. For the index sort, SortIndicesByPosition hands the
// inclusive range 0..count-1 to QuickSort, which partitions ranges of 8 or more and leaves shorter
// ones to InsertionSort. Both compare through CompareRecords and move only the indices, so the
// records stay in place.
uint32_t NearestPowerOfTwo(uint32_t n)
{
    uint64_t p = 2;
    // A tie stays low: 96 equals 64 + 32 and gives 64, while 97 gives 128.
    while (p + p / 2 < n) {
        p <<= 1;
        // 2^31 is the largest power of two the result can hold; 2^32 would be cut to 0.
        if (p >= 0x80000000u)
            return 0x80000000u;
    }
    return static_cast<uint32_t>(p);
}

int RectContainsPoint(const IntRect& rect, int px, int py)
{
    // In 64 bits, so a rectangle reaching past the int range does not wrap.
    const int64_t right = static_cast<int64_t>(rect.x) + rect.width;
    const int64_t bottom = static_cast<int64_t>(rect.y) + rect.height;
    // The right and bottom edges are outside, so a width or height of 0 or less contains nothing.
    return (px >= rect.x && px < right && py >= rect.y && py < bottom) ? 1 : 0;
}

void SortArray(int count, int (*compare)(const void*, const void*), int elementSize, void* array)
{
    if (count < 2 || elementSize <= 0 || compare == nullptr || array == nullptr)
        return;
    std::qsort(array, static_cast<size_t>(count), static_cast<size_t>(elementSize), compare);
}

namespace {

// Negative when record i sorts before record j.
int CompareRecords(const PositionRecord* records, int i, int j)
{
    const PositionRecord& a = records[i];
    const PositionRecord& b = records[j];
    const int byPosition = CompareVec3(*a.position, *b.position);
    if (byPosition != 0)
        return byPosition;
    return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
}

void InsertionSort(int* indices, int lo, int hi, const PositionRecord* records)
{
    for (int i = lo + 1; i <= hi; ++i) {
        const int v = indices[i];
        int j = i - 1;
        while (j >= lo && CompareRecords(records, indices[j], v) > 0) {
            indices[j + 1] = indices[j];
            --j;
        }
        indices[j + 1] = v;
    }
}

void QuickSort(int* indices, int lo, int hi, const PositionRecord* records)
{
    // Recurse into the smaller side and loop on the larger, so the depth stays logarithmic.
    while (hi - lo + 1 >= 8) {
        // The pivot is held by value because the swaps below may move its slot.
        const int pivot = indices[lo + (hi - lo) / 2];
        int i = lo;
        int j = hi;
        while (i <= j) {
            while (CompareRecords(records, indices[i], pivot) < 0)
                ++i;
            while (CompareRecords(records, indices[j], pivot) > 0)
                --j;
            // Equal elements are swapped too, and i == j steps both past the middle, leaving lo..j
            // and i..hi to sort.
            if (i <= j) {
                const int t = indices[i];
                indices[i] = indices[j];
                indices[j] = t;
                ++i;
                --j;
            }
        }
        if (j - lo < hi - i) {
            QuickSort(indices, lo, j, records);
            lo = i;
        } else {
            QuickSort(indices, i, hi, records);
            hi = j;
        }
    }
    // Fewer than 8 indices are left here; an empty or single range passes through untouched.
    InsertionSort(indices, lo, hi, records);
}

} // namespace

void SortIndicesByPosition(int count, int* indices, const PositionRecord* records)
{
    if (count < 2 || indices == nullptr || records == nullptr)
        return;
    QuickSort(indices, 0, count - 1, records);
}
