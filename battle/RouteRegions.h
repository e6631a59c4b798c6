// The route regions kept with a grid: per movement class, a label per cell such that two cells
// with different labels are never joined by a route, whatever the units do.
#pragma once

#include <cstdint>

#include "battle/HexCoord.h"
#include "battle/UnitType.h"

struct RouteRegionTable
{
    // A movement class: bit i set when cost column i (feature, raised feature, paved, land,
    // sea, shore, river) is passable, bit 7 for a flying mover.
    static constexpr uint32_t kAirBit = 0x80;
    static constexpr uint32_t kSeaBit = 1u << 4;

    // What the labels were built from, per cell: the fields the movement rules read. A grid
    // whose cells were handed out for writing compares them before it trusts the labels.
    struct CellSource
    {
        int32_t terrain;
        int32_t objectKind;
        int32_t subType;
        int32_t level;
        int32_t paved;
        bool operator==(const CellSource&) const = default;
    };

    int count = 0;
    uint32_t key[UNIT_TYPE_COUNT] = {};
    uint16_t label[UNIT_TYPE_COUNT][HEX_CELL_COUNT] = {};
    CellSource source[HEX_CELL_COUNT] = {};
};
