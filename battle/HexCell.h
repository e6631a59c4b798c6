// One cell of the battle map and the per-play scratch fields that fills and searches write.
//
// A `HexCell` holds what the map file and the mission give a hex and changes only through
// script and save state (trigger, hotspot, reservation). Everything a range fill, the threat
// map or the selection display writes lives in a `HexScratchLayer` instead, so the computer
// player can plan on a layer of its own while the main thread draws and fills the main layer.
#pragma once

#include <cstdint>
#include <cstring>

#include "battle/HexCoord.h"
#include "battle/UnitType.h"

class MissionScript;

enum TerrainKind : int32_t
{
    TERRAIN_NONE = 0, // no cell: off the playable area
    TERRAIN_SEA = 1,
    TERRAIN_BLOCKED = 2,
    TERRAIN_LAND = 3,
    TERRAIN_SHORE = 4,
    TERRAIN_RIVER = 5,
};

enum CellObjectKind : int32_t
{
    CELL_OBJECT_NONE = 0,
    CELL_OBJECT_FEATURE = 1,
    CELL_OBJECT_STRUCTURE = 3,
    CELL_OBJECT_UNIT_START = 4,
};

// Feature sub-types with a meaning of their own.
inline constexpr int FEATURE_RAISED = 2;     // own cost column, half a level higher
inline constexpr int FEATURE_WALL_FIRST = 4; // 4..8 are wall pieces
inline constexpr int FEATURE_DOOR_PLACE = 6; // a wall gate is spawned here
inline constexpr int FEATURE_REMOVED = 7;    // erased when the map loads
inline constexpr int FEATURE_WALL_LAST = 8;
// Structure sub-type of the build pad, the only structure a unit may enter.
inline constexpr int STRUCTURE_BUILD_PAD = 1;
inline constexpr int STRUCTURE_TYPE_LAST = 11;
// Team kinds 0..4: neutral, blue, green, yellow, enemy.
inline constexpr int TEAM_KIND_COUNT = 5;

enum HexOverlayFlags : uint16_t
{
    HEX_OVERLAY_MOVE = 0x0001,
    HEX_OVERLAY_ATTACK = 0x0002,
    HEX_OVERLAY_ROUTE = 0x0004,
    HEX_OVERLAY_LANDING = 0x0008,
    HEX_OVERLAY_CAPTURE = 0x0010,
    HEX_OVERLAY_EMBARK = 0x0040,
    HEX_OVERLAY_UNLOAD = 0x0080,
    HEX_OVERLAY_FERRY_LANDING = 0x0100, // a Sea cell holding an empty Ferry
    HEX_OVERLAY_ATTACK_COPY = 0x0200,
    HEX_OVERLAY_CAPTURE_COPY = 0x0400,
    HEX_OVERLAY_CAPTURE_AFTER_MOVE = 0x0800,
    HEX_OVERLAY_ATTACK_AFTER_MOVE = 0x1000,
    HEX_OVERLAY_LINE_TESTED = 0x2000,
};

struct HexCell
{
    float height = 0.0f; // surface height in world units
    int32_t terrain = TERRAIN_NONE;
    int32_t objectKind = CELL_OBJECT_NONE;
    int32_t owner = 0;   // team kind of a structure, unit start or door place (0..4)
    int32_t subType = 0; // feature sub-type, structure type or unit type
    int32_t level = 0;   // height step; a level is 0.25 world units
    int32_t paved = 0;   // 0 or 1
    uint8_t orientation = 0;
    uint8_t hold = 0; // units spawned here for a computer side hold their position
    MissionScript* triggerScript = nullptr;
    int32_t landMass = 0;
    int32_t hotspot = 0;
    int32_t scriptReservation = 0;
};

// The per-play fields of every cell, indexed by HexCellIndex.
struct HexScratchLayer
{
    uint16_t overlay[HEX_CELL_COUNT];
    // Steps of the recursive range fills; 16 bits, since ranges from damaged tables reach far
    // beyond 255 and a wrapped mark would make a visited hex look new.
    uint16_t stepMark[HEX_CELL_COUNT];
    float movePoints[HEX_CELL_COUNT];
    float unitWeight[HEX_CELL_COUNT];
    // Threat against each unit type, read scaled by 0.01.
    uint16_t threat[HEX_CELL_COUNT][UNIT_TYPE_COUNT];
    // What the fill running on this layer has seen: the fill's number per cell (the cell was
    // entered in this fill when it matches) and, for the move fills, the best move points the
    // fill brought there. Fills with equal results to a plain recursion use them to skip walks
    // that can change nothing.
    uint32_t fillStamp[HEX_CELL_COUNT];
    float fillBest[HEX_CELL_COUNT];
    uint32_t fillNumber;
    // Cells entered by the fills on this layer, for measurements.
    uint32_t fillEntries;

    // Starts a fill: a number no cell carries yet.
    uint32_t BeginFill()
    {
        if (++fillNumber == 0) {
            std::memset(fillStamp, 0, sizeof(fillStamp));
            fillNumber = 1;
        }
        return fillNumber;
    }

    HexScratchLayer() { Clear(); }

    void Clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
    void ClearOverlayFlags(uint16_t mask)
    {
        for (uint16_t& f : overlay)
            f = uint16_t(f & ~mask);
    }
    void ClearStepMarks() { std::memset(stepMark, 0, sizeof(stepMark)); }
    void FillMovePoints(float value)
    {
        for (float& p : movePoints)
            p = value;
    }
    void ClearThreatAndWeight()
    {
        std::memset(threat, 0, sizeof(threat));
        std::memset(unitWeight, 0, sizeof(unitWeight));
    }
    uint16_t OverlayAt(HexCoord h) const { return IsValidHex(h) ? overlay[HexCellIndex(h)] : 0; }
};
