// The records of a saved battle that the teams and structures read back. The save code reads
// and writes the bytes field by field; these are the decoded values.
#pragma once

#include <cstdint>

#include "battle/HexCoord.h"

// One saved unit, in the order the save holds its fields.
struct SavedUnitRecord
{
    int32_t type = 0; // UnitType; 0 = empty record
    int32_t id = 0;
    HexCoord hex;
    int32_t facing = 0;
    int32_t cargoId = 0;
    int32_t carrierId = 0;
    float health = 0.0f;
    float movePoints = 0.0f;
    int32_t hold = 0;
    int32_t promotion = 0;
    int32_t actionsTaken = 0;
    int32_t kills = 0;
    float fuel = 0.0f;
    int32_t ammo = 0;
    int32_t airborne = 0;
};

inline constexpr int SAVED_STRUCTURE_RECORDS = 64;

// One saved structure: its type (0 = record not in use), owner and capture progress.
struct SavedStructureRecord
{
    int32_t type = 0;
    int32_t owner = 0;
    HexCoord hex;
    float capturePoints = 0.0f;
    int32_t capturingTeam = 0;
};
