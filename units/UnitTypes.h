// The unit vocabulary: domains, categories, the constant properties of each type and what a
// transport may carry. The numbering itself (UnitType) is shared with the battle map.
#pragma once

#include <cstdint>
#include <string_view>

#include "battle/UnitType.h"

enum UnitDomain : int32_t
{
    UNIT_DOMAIN_LAND = 0,
    UNIT_DOMAIN_AIR = 1,
    UNIT_DOMAIN_SEA = 2,
};

enum UnitCategory : int32_t
{
    UNIT_CATEGORY_NONE = 0,
    UNIT_CATEGORY_VEHICLE = 2,
    UNIT_CATEGORY_AIR = 3,
    UNIT_CATEGORY_SEA = 4,
    UNIT_CATEGORY_INFANTRY = 5,
};

// What each unit class answers for its type.
struct UnitTypeTraits
{
    UnitDomain domain = UNIT_DOMAIN_LAND;
    UnitCategory category = UNIT_CATEGORY_NONE;
    bool landCapable = false;
    bool infantryOrAircraft = false;
    bool waterCapable = false;
    bool landCapableAlt = false;
    bool aircraft = false;
    bool nonFerrySeaOrAir = false;
    bool attacksSurface = false;
    bool attacksAir = false;
    bool hasWeapon = false;
    bool infantry = false;
    bool transport = false;
};

// All false, category none, for a value outside 1..24.
const UnitTypeTraits& GetUnitTypeTraits(int type);

// Ferry and the four warships.
inline constexpr bool IsSeaType(int type)
{
    return type == UT_FERRY || (type >= UT_SUBMARINE && type <= UT_AEGIS);
}

// The category by type alone, for where no unit is at hand: 0 for type 0; infantry, sea and
// air as their types; every other value is a vehicle, the Door (whose own category is none)
// and values above 24 included.
int UnitCategoryOfType(int type);

// APC: the seven infantry types; Ferry: all but 10..13; Skyhook: all but 10..13 and 18..21.
bool CanCarryType(int carrier, int cargo);

// "UT_TROOPER" ... "UT_DOOR"; empty for other values.
std::string_view GetUnitTypeKey(int type);
// The type of a key, matched without regard to case; UT_NONE when it names none.
UnitType UnitTypeFromKey(std::string_view key);
