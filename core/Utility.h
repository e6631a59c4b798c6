// Small utilities: rounding a size to a power of two, a point-in-rectangle test and two sort
// helpers.
#pragma once

#include <cstdint>

#include "core/MathTypes.h"

// The smallest power of two p, from 2 up, with p + p / 2 >= n: 100 gives 128, 90 gives 64,
// 3 gives 2; values beyond 1.5 x 2^31 give 0x80000000.
uint32_t NearestPowerOfTwo(uint32_t n);

struct IntRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// 1 when x <= px < x + width and y <= py < y + height.
int RectContainsPoint(const IntRect& rect, int px, int py);
inline int RectContainsPoint(const IntRect& rect, const IntPair& point)
{
    return RectContainsPoint(rect, point.a, point.b);
}

// The C library's quicksort; nothing happens for fewer than 2 elements or an element size of
// 0 or less. The order of equal elements is not kept.
void SortArray(int count, int (*compare)(const void*, const void*), int elementSize, void* array);

// A record that SortIndicesByPosition orders: a position and a tie-breaking int.
struct PositionRecord
{
    const Vec3* position = nullptr;
    int value = 0;
};

// Sorts indices into records ascending by position (x, then y, then z, differences within
// 0.0001 counting as equal), equal positions by ascending value. Indices outside 0..count-1
// must not occur.
void SortIndicesByPosition(int count, int* indices, const PositionRecord* records);
