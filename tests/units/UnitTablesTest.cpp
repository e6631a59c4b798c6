// Unit tables from rows of cells: columns, fallbacks for missing and damaged cells, the
// damage factors, the terrain costs the grid reads and the cheapest-cost queries.
#include <gtest/gtest.h>

#include "units/UnitTables.h"

namespace {

// A header row, then one row per type named in column 0.
TableCellRows BasicRows()
{
    TableCellRows rows;
    rows.push_back({"Type", "Move", "Feat", "Feat2", "Raised", "Land",  "Sea",  "Shore", "River", "Price",
                    "Min",  "Max",  "Lof",  "Fuel",  "Ammo",   "Steps", "VInf", "VVeh",  "VAir",  "VSea"});
    for (int t = 1; t <= 24; ++t) {
        std::vector<std::string> row{"T" + std::to_string(t)};
        row.push_back(std::to_string(t) + ".5"); // move points
        for (int c = 2; c <= 8; ++c)
            row.push_back(std::to_string(c));
        row.push_back(std::to_string(100 * t)); // price
        for (const char* v : {"1", "3", "7", "40.5", "9", "12", "1", "2", "3", "4"})
            row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

TEST(UnitTables, ReadsEveryColumn)
{
    UnitTables tables;
    tables.LoadBasicParams(BasicRows());
    const UnitBasicParams& p = tables.GetBasicParams(UT_APC);
    EXPECT_EQ(p.movePoints, 8.5f);
    EXPECT_EQ(p.featureCost, 2.0f);
    EXPECT_EQ(p.feature2Cost, 3.0f);
    EXPECT_EQ(p.raisedCost, 4.0f);
    EXPECT_EQ(p.landCost, 5.0f);
    EXPECT_EQ(p.seaCost, 6.0f);
    EXPECT_EQ(p.shoreCost, 7.0f);
    EXPECT_EQ(p.riverCost, 8.0f);
    EXPECT_EQ(p.price, 800);
    EXPECT_EQ(p.minRange, 1);
    EXPECT_EQ(p.maxRange, 3);
    EXPECT_EQ(p.lineOfFire, 1); // any non-zero cell reads as 1
    EXPECT_EQ(p.maxFuel, 40.5f);
    EXPECT_EQ(p.maxAmmo, 9);
    EXPECT_EQ(p.stepsPerHex, 12);
    EXPECT_EQ(p.versus[0], 1);
    EXPECT_EQ(p.versus[3], 4);
    EXPECT_EQ(tables.GetUnitCost(UT_DOOR), 2400);

    UnitTerrainCosts c = tables.GetTerrainCosts(UT_APC);
    EXPECT_EQ(c.feature, 2.0f);
    EXPECT_EQ(c.feature2, 3.0f);
    EXPECT_EQ(c.paved, 4.0f);
    EXPECT_EQ(c.land, 5.0f);
    EXPECT_EQ(c.sea, 6.0f);
    EXPECT_EQ(c.shore, 7.0f);
    EXPECT_EQ(c.river, 8.0f);
}

TEST(UnitTables, MissingAndDamagedCellsFallBack)
{
    TableCellRows rows = BasicRows();
    rows.resize(10);       // only types 1..9
    rows[3].resize(6);     // type 3: fewer than 19 columns
    rows[4][5] = "-3";     // negative cost
    rows[4][9] = "-50";    // negative price
    rows[5][5] = "forest"; // not a number
    rows[6][5] = "nan";    // not a cost
    rows[7][15] = "0";     // no steps per hex
    rows[8][12] = "-1";    // a line-of-fire flag is any non-zero value
    rows[9][12] = "0";
    rows[2][15] = "2147483647"; // a walk of a hex that would never end
    UnitTables tables;
    tables.LoadBasicParams(rows);
    EXPECT_EQ(tables.GetBasicParams(3).landCost, 5.0f);
    EXPECT_EQ(tables.GetBasicParams(3).seaCost, 0.0f);
    EXPECT_EQ(tables.GetBasicParams(3).price, 0);
    EXPECT_EQ(tables.GetBasicParams(4).landCost, 0.0f);
    EXPECT_EQ(tables.GetBasicParams(4).price, 0);
    EXPECT_EQ(tables.GetBasicParams(5).landCost, 0.0f);
    EXPECT_EQ(tables.GetBasicParams(6).landCost, 0.0f);
    EXPECT_EQ(tables.GetBasicParams(7).stepsPerHex, 1);
    EXPECT_EQ(tables.GetBasicParams(3).stepsPerHex, 1);
    EXPECT_EQ(tables.GetBasicParams(2).stepsPerHex, 250);
    EXPECT_EQ(tables.GetBasicParams(8).lineOfFire, 1);
    EXPECT_EQ(tables.GetBasicParams(9).lineOfFire, 0);
    EXPECT_EQ(tables.GetBasicParams(UT_FERRY).movePoints, 0.0f); // a row the file lacks
    // Types outside 1..24 answer a zero row rather than reading past the table.
    EXPECT_EQ(tables.GetBasicParams(0).landCost, 0.0f);
    EXPECT_EQ(tables.GetBasicParams(25).price, 0);
    EXPECT_EQ(tables.GetBasicParams(-7).movePoints, 0.0f);
    EXPECT_EQ(tables.GetTerrainCosts(UnitType(99)).land, 0.0f);
    // An unreadable table leaves everything zero.
    tables.LoadBasicParams({});
    EXPECT_EQ(tables.GetBasicParams(UT_TROOPER).movePoints, 0.0f);
    EXPECT_EQ(tables.GetBasicParams(UT_TROOPER).landCost, 0.0f);
}

TEST(UnitTables, DamageInHundredths)
{
    TableCellRows rows{{"Damage", "x"}};
    for (int a = 1; a <= 24; ++a) {
        std::vector<std::string> row{"A"};
        for (int t = 1; t <= 24; ++t)
            row.push_back(a == 3 && t == 5 ? "100" : a == 3 && t == 6 ? "-40" : std::to_string(a + t));
        rows.push_back(row);
    }
    UnitTables tables;
    tables.LoadDamage(rows);
    EXPECT_FLOAT_EQ(tables.GetDamage(3, 5), 1.0f);
    EXPECT_EQ(tables.GetDamage(3, 6), 0.0f); // negative damage would heal
    EXPECT_FLOAT_EQ(tables.GetDamage(24, 24), 0.48f);
    EXPECT_FLOAT_EQ(tables.GetDamage(1, 2), 0.03f);
    EXPECT_EQ(tables.GetDamage(0, 5), 0.0f);
    EXPECT_EQ(tables.GetDamage(5, 25), 0.0f);
    rows.resize(3);
    tables.LoadDamage(rows);
    EXPECT_EQ(tables.GetDamage(5, 5), 0.0f);
}

TEST(UnitTables, CheapestCostsCountWhatTheShopsSell)
{
    UnitTables& tables = GetUnitTables();
    TableCellRows rows = BasicRows();
    rows[UT_GENERAL][9] = "5"; // not sold in any shop
    rows[UT_DOOR][9] = "0";
    tables.LoadBasicParams(rows);
    auto all = [](UnitType) { return true; };
    EXPECT_EQ(CheapestInfantryCost(all), 100);
    EXPECT_EQ(CheapestVehicleCost(all), 300);
    EXPECT_EQ(CheapestAirUnitCost(all), 1100);
    EXPECT_EQ(CheapestSeaUnitCost(all), 1000);
    EXPECT_EQ(CheapestInfantryCost([](UnitType t) { return t == UT_SNIPER; }), 1400);
    EXPECT_EQ(CheapestSeaUnitCost([](UnitType) { return false; }), 1000000000);
    EXPECT_EQ(GetBasicParams(UT_TRUCK)->price, 900);
    EXPECT_EQ(GetUnitCost(UT_TRUCK), 900);
    tables.Clear();
}

} // namespace
