// A path over the hex grid: a start hex and up to 127 steps given as directions.
#pragma once

#include <cstdint>

#include "battle/HexCoord.h"

inline constexpr int ROUTE_MAX_STEPS = 127;
inline constexpr int ROUTE_DIRECTION_SLOTS = 128;

struct Route
{
    HexCoord start;
    int32_t stepCount = 0; // 0..127
    int32_t cursor = 0;    // steps a walking unit has taken; the search leaves it 0
    int32_t directions[ROUTE_DIRECTION_SLOTS] = {};
    float totalCost = 0.0f;

    void Clear() { *this = Route(); }
};

// The hexes of a route in walking order, the start first.
struct RouteHexList
{
    int32_t count = 0; // steps + 1
    HexCoord hexes[ROUTE_DIRECTION_SLOTS];
};
