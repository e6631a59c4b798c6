// Per-type constants, categories, carry rules and keys.
#include <gtest/gtest.h>

#include "units/UnitTypes.h"

namespace {

// The free function and the traits agree on the types up to 23 listed here but part after that:
// 24, 25 and -1 give category 2 from the function and 0 from the traits, so one can't stand in for
// the other.
TEST(UnitTypes, CategoriesByTypeAndByUnit)
{
    struct Case
    {
        int type;
        int category; // the free function
        int own;      // what the type's units answer
    } cases[] = {{0, 0, 0},  {1, 5, 5},  {2, 5, 5},  {3, 2, 2},  {8, 2, 2},  {10, 4, 4},
                 {11, 3, 3}, {13, 3, 3}, {14, 5, 5}, {15, 2, 2}, {18, 4, 4}, {21, 4, 4},
                 {22, 5, 5}, {23, 5, 5}, {24, 2, 0}, {25, 2, 0}, {-1, 2, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(UnitCategoryOfType(c.type), c.category) << c.type;
        EXPECT_EQ(GetUnitTypeTraits(c.type).category, c.own) << c.type;
    }
}

TEST(UnitTypes, Predicates)
{
    // Starts and ends outside the valid 1 to 24, so -1, 0, 25 and 26 must answer false to the air
    // and sea predicates rather than fail.
    for (int t = -1; t <= 26; ++t) {
        EXPECT_EQ(IsAirType(t), t >= 11 && t <= 13) << t;
        EXPECT_EQ(IsSeaType(t), t == 10 || (t >= 18 && t <= 21)) << t;
        EXPECT_EQ(GetUnitTypeTraits(t).aircraft, IsAirType(t)) << t;
    }
    // Indexed by type number, with entry 0 only a filler since the loop starts at 1. The unarmed
    // types are 2, 8, 9, 10, 11 and 24.
    const bool noWeapon[] = {false, false, true,  false, false, false, false, false, true,
                             true,  true,  true,  false, false, false, false, false, false,
                             false, false, false, false, false, false, true};
    // Same indexing: 8, 10 and 11 carry units, and all three are also unarmed above.
    const bool transport[] = {false, false, false, false, false, false, false, false, true,
                              false, true,  true,  false, false, false, false, false, false,
                              false, false, false, false, false, false, false};
    for (int t = 1; t <= 24; ++t) {
        EXPECT_EQ(GetUnitTypeTraits(t).hasWeapon, !noWeapon[t]) << t;
        EXPECT_EQ(GetUnitTypeTraits(t).transport, transport[t]) << t;
    }
    EXPECT_EQ(GetUnitTypeTraits(UT_FERRY).domain, UNIT_DOMAIN_SEA);
    EXPECT_EQ(GetUnitTypeTraits(UT_BOMBER).domain, UNIT_DOMAIN_AIR);
    EXPECT_TRUE(GetUnitTypeTraits(UT_FIGHTER).attacksAir);
    EXPECT_FALSE(GetUnitTypeTraits(UT_DOOR).landCapable);
}

TEST(UnitTypes, CarryRules)
{
    for (int cargo = 0; cargo <= 25; ++cargo) {
        bool infantry = cargo == 1 || cargo == 2 || cargo == 14 || cargo == 16 || cargo == 17 ||
                        cargo == 22 || cargo == 23;
        bool valid = cargo >= 1 && cargo <= 24;
        EXPECT_EQ(CanCarryType(UT_APC, cargo), infantry) << cargo;
        // The ferry refuses 10 to 13 but accepts 18 to 21, which the skyhook also refuses: cargo
        // 19 passes here and fails below.
        EXPECT_EQ(CanCarryType(UT_FERRY, cargo), valid && (cargo < 10 || cargo > 13)) << cargo;
        EXPECT_EQ(CanCarryType(UT_SKYHOOK, cargo),
                  valid && (cargo < 10 || cargo > 13) && (cargo < 18 || cargo > 21))
            << cargo;
        EXPECT_FALSE(CanCarryType(UT_TRUCK, cargo));
    }
}

TEST(UnitTypes, Keys)
{
    EXPECT_EQ(GetUnitTypeKey(UT_TROOPER), "UT_TROOPER");
    EXPECT_EQ(GetUnitTypeKey(UT_LIGHT_TANK), "UT_LIGHT_TANK");
    EXPECT_EQ(GetUnitTypeKey(UT_DOOR), "UT_DOOR");
    EXPECT_EQ(GetUnitTypeKey(0), "");
    EXPECT_EQ(GetUnitTypeKey(25), "");
    // The round trip also proves the keys distinct, because two types sharing one could not both
    // come back as themselves.
    for (int t = 1; t <= 24; ++t)
        EXPECT_EQ(UnitTypeFromKey(GetUnitTypeKey(t)), t);
    // Lookup ignores case but needs the whole key, so one extra letter gives UT_NONE.
    EXPECT_EQ(UnitTypeFromKey("ut_sniper"), UT_SNIPER);
    EXPECT_EQ(UnitTypeFromKey("UT_SNIPERS"), UT_NONE);
    EXPECT_EQ(UnitTypeFromKey(""), UT_NONE);
}

} // namespace
