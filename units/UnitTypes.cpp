// Constant per-type properties.
#include "units/UnitTypes.h"

#include "core/AsciiText.h"

namespace {

// Answers questions about a unit type from its number alone, using constant tables indexed by
// UnitType. The traits and key lookups send an invalid type to row 0, so they need no error path.
// UnitTypeFromKey goes the other way, from text to number, by searching the key table. Nothing
// here changes at run time, so the order of calls does not matter.
constexpr UnitDomain L = UNIT_DOMAIN_LAND;
constexpr UnitDomain A = UNIT_DOMAIN_AIR;
constexpr UnitDomain S = UNIT_DOMAIN_SEA;
constexpr UnitCategory N0 = UNIT_CATEGORY_NONE;
constexpr UnitCategory VE = UNIT_CATEGORY_VEHICLE;
constexpr UnitCategory AI = UNIT_CATEGORY_AIR;
constexpr UnitCategory SE = UNIT_CATEGORY_SEA;
constexpr UnitCategory IN = UNIT_CATEGORY_INFANTRY;

// domain, category, land, infantry-or-aircraft, water, land (alternative), aircraft,
// non-ferry sea or air, attacks surface, attacks air, weapon, infantry, transport.
constexpr UnitTypeTraits kTraits[UNIT_TYPE_COUNT] = {
    {},
    {L, IN, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0}, // Trooper
    {L, IN, 1, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0}, // Engineer
    {L, VE, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0}, // LightTank
    {L, VE, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0}, // MedTank
    {L, VE, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0}, // HeavyTank
    {L, VE, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0}, // Mlrs
    {L, VE, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0}, // Artillery
    {L, VE, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, // Apc
    {L, VE, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0}, // Truck
    {S, SE, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, // Ferry
    {A, AI, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1}, // Skyhook
    {A, AI, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0}, // Bomber
    {A, AI, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, // Fighter
    {L, IN, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0}, // Sniper
    {L, VE, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}, // AntiAir
    {L, IN, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0}, // Grenadier
    {L, IN, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0}, // Grunt
    {S, SE, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}, // Submarine
    {S, SE, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}, // Destroyer
    {S, SE, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0, 0}, // Cruiser
    {S, SE, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0}, // Aegis
    {L, IN, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0}, // General
    {L, IN, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0}, // SuperSoldier
    {L, N0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, // Door
};

// Keys must be upper case, because UnitTypeFromKey raises only the caller's text before comparing.
// The order must follow UnitType, since the index found is the type returned.
constexpr std::string_view kKeys[UNIT_TYPE_COUNT] = {
    "",
    "UT_TROOPER",
    "UT_ENGINEER",
    "UT_LIGHT_TANK",
    "UT_MED_TANK",
    "UT_HEAVY_TANK",
    "UT_MLRS",
    "UT_ARTILLERY",
    "UT_APC",
    "UT_TRUCK",
    "UT_FERRY",
    "UT_SKYHOOK",
    "UT_BOMBER",
    "UT_FIGHTER",
    "UT_SNIPER",
    "UT_ANTIAIR",
    "UT_GRENADIER",
    "UT_GRUNT",
    "UT_SUBMARINE",
    "UT_DESTROYER",
    "UT_CRUISER",
    "UT_AEGIS",
    "UT_GENERAL",
    "UT_SUPERSOLDIER",
    "UT_DOOR",
};

} // namespace

const UnitTypeTraits& GetUnitTypeTraits(int type)
{
    return kTraits[IsValidUnitType(type) ? type : 0];
}

// Does not consult kTraits, so the two can differ: UT_DOOR has category none there but ends up as
// a vehicle here. Type 0 is tested first because whatever matches no test falls through to
// vehicle.
int UnitCategoryOfType(int type)
{
    if (type == UT_NONE)
        return UNIT_CATEGORY_NONE;
    if (IsInfantryType(type))
        return UNIT_CATEGORY_INFANTRY;
    if (IsSeaType(type))
        return UNIT_CATEGORY_SEA;
    if (IsAirType(type))
        return UNIT_CATEGORY_AIR;
    return UNIT_CATEGORY_VEHICLE;
}

bool CanCarryType(int carrier, int cargo)
{
    return TypeCanCarry(carrier, cargo);
}

std::string_view GetUnitTypeKey(int type)
{
    return kKeys[IsValidUnitType(type) ? type : 0];
}

// Compares lengths first, which also keeps key[i] in range. For "ut_mlrs" (7 characters) the
// longer "UT_TROOPER" is skipped, and type 6 matches once each letter is raised. An empty key
// matches nothing, as the search starts at type 1.
UnitType UnitTypeFromKey(std::string_view key)
{
    for (int t = UT_TROOPER; t <= UT_DOOR; ++t) {
        std::string_view k = kKeys[t];
        if (k.size() != key.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < k.size() && same; ++i)
            same = AsciiUpper(key[i]) == k[i];
        if (same)
            return UnitType(t);
    }
    return UT_NONE;
}
