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

// Trooper, Engineer, Sniper, Grenadier, Grunt, General and SuperSoldier.
inline constexpr bool IsInfantryType(int type)
{
    return type == UT_TROOPER || type == UT_ENGINEER || type == UT_SNIPER || type == UT_GRENADIER ||
           type == UT_GRUNT || type == UT_GENERAL || type == UT_SUPERSOLDIER;
}

// What a transport may carry: APC the infantry; Ferry all but 10..13; Skyhook all but 10..13
// and the warships 18..21; other types nothing.
inline constexpr bool TypeCanCarry(int carrier, int cargo)
{
    if (!IsValidUnitType(cargo))
        return false;
    switch (carrier) {
    case UT_APC:
        return IsInfantryType(cargo);
    case UT_FERRY:
        return cargo < UT_FERRY || cargo > UT_FIGHTER;
    case UT_SKYHOOK:
        return (cargo < UT_FERRY || cargo > UT_FIGHTER) && !(cargo >= UT_SUBMARINE && cargo <= UT_AEGIS);
    default:
        return false;
    }
}
