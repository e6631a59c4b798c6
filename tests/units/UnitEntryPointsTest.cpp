// The units' rows and prices reach the battle through its entry points.
#include <gtest/gtest.h>

#include "battle/Unit.h"
#include "battle/UnitServices.h"
#include "units/UnitTables.h"

namespace {

// Start-up installs the units' entry points once; so does every test of this folder.
class InstalledEntryPoints : public ::testing::Environment
{
public:
    void SetUp() override { InstallUnitEntryPoints(); }
};
const ::testing::Environment* const kInstalled =
    ::testing::AddGlobalTestEnvironment(new InstalledEntryPoints);

TEST(UnitEntryPoints, BattleReadsTheUnitsRowsAndPrices)
{
    TableCellRows rows(25, std::vector<std::string>(12, "0"));
    rows[UT_GRUNT][1] = "7";
    rows[UT_GRUNT][9] = "150";
    rows[UT_TROOPER][9] = "120";
    GetUnitTables().LoadBasicParams(rows);
    EXPECT_EQ(GetBasicParams(UT_GRUNT)->movePoints, 7.0f);
    EXPECT_EQ(GetBasicParams(UT_GRUNT), &GetUnitTables().GetBasicParams(UT_GRUNT));
    EXPECT_EQ(GetBasicParams(99)->movePoints, 0.0f);
    // Priced 0 rows count as free, so only the trooper and grunt need a price here.
    EXPECT_EQ(CheapestInfantryCost([](UnitType t) { return t == UT_GRUNT || t == UT_TROOPER; }), 120);
    EXPECT_EQ(CheapestInfantryCost([](UnitType t) { return t == UT_GRUNT; }), 150);
    EXPECT_EQ(CheapestSeaUnitCost([](UnitType) { return false; }), UNIT_COST_NONE);
    // What the units do not make yet stays neutral.
    EXPECT_EQ(CreateUnit(UT_GRUNT, nullptr, 0), nullptr);
    EXPECT_EQ(MakeMoveAction(MakeHexCoord(1, 1)), nullptr);
    GetUnitTables().Clear();
}

} // namespace
