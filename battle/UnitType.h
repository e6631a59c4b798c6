// The unit types as the battle map sees them: the shared type that rows of the unit tables,
// map unit-start cells and threat entries are indexed by. The per-type constants and the
// tables themselves live with the units; the map needs only the numbering and the one
// predicate that changes how a step is costed (aircraft fly over terrain rules).
#pragma once

#include <cstdint>

enum UnitType : int32_t
{
    UT_NONE = 0,
    UT_TROOPER = 1,
    UT_ENGINEER = 2,
    UT_LIGHT_TANK = 3,
    UT_MED_TANK = 4,
    UT_HEAVY_TANK = 5,
    UT_MLRS = 6,
    UT_ARTILLERY = 7,
    UT_APC = 8,
    UT_TRUCK = 9,
    UT_FERRY = 10,
    UT_SKYHOOK = 11,
    UT_BOMBER = 12,
    UT_FIGHTER = 13,
    UT_SNIPER = 14,
    UT_ANTIAIR = 15,
    UT_GRENADIER = 16,
    UT_GRUNT = 17,
    UT_SUBMARINE = 18,
    UT_DESTROYER = 19,
    UT_CRUISER = 20,
    UT_AEGIS = 21,
    UT_GENERAL = 22,
    UT_SUPERSOLDIER = 23,
    UT_DOOR = 24,
};

// Entries of every per-type table: index 0 (none) plus the 24 types.
inline constexpr int UNIT_TYPE_COUNT = 25;

inline constexpr bool IsValidUnitType(int type)
{
    return type >= UT_TROOPER && type <= UT_DOOR;
}

// Skyhook, Bomber and Fighter.
inline constexpr bool IsAirType(int type)
{
    return type >= UT_SKYHOOK && type <= UT_FIGHTER;
}
