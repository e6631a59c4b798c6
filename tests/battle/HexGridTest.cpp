// The grid's per-cell queries: terrain and step costs, heights, threat, picks and the
// neighbourhood searches.
#include <gtest/gtest.h>

#include "BattleTestSupport.h"

namespace {

// Distinct values per column so each case shows which column it used.
void SetColumnCosts(TestCosts& costs, UnitType type)
{
    // The tests rely on these numbers: 4 is paved ground, 5 land, 6 sea, 7 shore and 8 river,
    // while features of sub-type 1 and 2 read 2 and 3.
    costs.rows[type] = {2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
}

// Plain ints let a case hold a value outside the terrain constants, such as the 9 that must come
// out closed.
struct CellSpec
{
    int terrain;
    int objectKind;
    int subType;
    int paved;
};

// A cost of 0 means the cell cannot be entered. The object on the cell is considered before its
// terrain: a feature of sub-type 1 on land costs 2 instead of 5, and a structure other than a pad
// closes land that would otherwise be open.
TEST(HexGrid, TerrainCostPicksTheColumn)
{
    TestBattlefield b;
    SetColumnCosts(b.costs, UT_LIGHT_TANK);
    struct Case
    {
        CellSpec cell;
        float cost;
    } cases[] = {
        {{TERRAIN_LAND, CELL_OBJECT_FEATURE, 1, 0}, 2.0f},
        {{TERRAIN_LAND, CELL_OBJECT_FEATURE, 2, 0}, 3.0f},
        {{TERRAIN_LAND, CELL_OBJECT_FEATURE, 5, 0}, 2.0f},
        {{TERRAIN_LAND, CELL_OBJECT_FEATURE, 6, 0}, 5.0f}, // door place: as its terrain
        {{TERRAIN_RIVER, CELL_OBJECT_FEATURE, 8, 0}, 8.0f},
        {{TERRAIN_LAND, CELL_OBJECT_STRUCTURE, 1, 0}, 8.0f}, // pad on land: 2 x paved
        {{TERRAIN_SEA, CELL_OBJECT_STRUCTURE, 1, 0}, 12.0f}, // pad on sea: 2 x sea
        {{TERRAIN_LAND, CELL_OBJECT_STRUCTURE, 2, 0}, 0.0f}, // other structures are closed
        {{TERRAIN_NONE, 0, 0, 0}, 0.0f},
        {{TERRAIN_SEA, 0, 0, 0}, 6.0f},
        {{TERRAIN_BLOCKED, 0, 0, 1}, 0.0f},
        {{TERRAIN_LAND, 0, 0, 0}, 5.0f},
        {{TERRAIN_LAND, 0, 0, 1}, 4.0f},
        {{TERRAIN_SHORE, 0, 0, 0}, 7.0f},
        {{TERRAIN_SHORE, 0, 0, 1}, 4.0f},
        {{TERRAIN_RIVER, 0, 0, 0}, 8.0f},
        {{9, 0, 0, 0}, 0.0f},
        {{TERRAIN_LAND, 4, 0, 0}, 5.0f}, // unit start: as its terrain
    };
    // One hex serves every case, so each pass must overwrite all four fields or the previous case
    // would leak into the next.
    HexCoord h = MakeHexCoord(10, 10);
    for (const Case& c : cases) {
        HexCell& cell = *b.grid->GetCell(h);
        cell.terrain = c.cell.terrain;
        cell.objectKind = c.cell.objectKind;
        cell.subType = c.cell.subType;
        cell.paved = c.cell.paved;
        EXPECT_EQ(b.grid->GetTerrainCost(h, UT_LIGHT_TANK), c.cost)
            << c.cell.terrain << " " << c.cell.objectKind << " " << c.cell.subType;
    }
    // An invalid hex and an unknown unit type both answer 0, the same as closed ground, so callers
    // need no separate check.
    EXPECT_EQ(b.grid->GetTerrainCost(MakeHexCoord(0, 37), UT_LIGHT_TANK), 0.0f);
    EXPECT_EQ(b.grid->GetTerrainCost(h, UnitType(30)), 0.0f);
}

// A landing flag opens a sea cell to a unit whose own sea cost is 0, but only for queries that
// pass the layer holding the flag. The step starts on shore because a ground unit may not go from
// land straight to sea.
TEST(HexGrid, FerryLandingCostsTwentyInTheCallersLayer)
{
    TestBattlefield b;
    SetColumnCosts(b.costs, UT_TROOPER);
    b.costs.rows[UT_TROOPER].sea = 0.0f; // infantry cannot swim
    HexCoord shore = MakeHexCoord(10, 10), sea = MakeHexCoord(10, 11);
    b.Cell(10, 10).terrain = TERRAIN_SHORE;
    b.Cell(10, 11).terrain = TERRAIN_SEA;
    EXPECT_EQ(b.grid->GetStepCost(shore, sea, UT_TROOPER), 0.0f);
    auto planner = std::make_unique<HexScratchLayer>();
    planner->overlay[HexCellIndex(sea)] = HEX_OVERLAY_FERRY_LANDING;
    EXPECT_EQ(b.grid->GetTerrainCost(sea, UT_TROOPER, planner.get()), 20.0f);
    // A ground step averages the costs of both cells: shore 7 and landing 20 give 13.5.
    EXPECT_EQ(b.grid->GetStepCost(shore, sea, UT_TROOPER, nullptr, planner.get()), (7.0f + 20.0f) * 0.5f);
    // The main layer is untouched by the planner's flags.
    EXPECT_EQ(b.grid->GetTerrainCost(sea, UT_TROOPER), 0.0f);
}

// Ground units pay the average of both cells, so shore to sea is (7 + 6) / 2 = 6.5. One level up
// multiplies that by 1.2 and one level down by 0.833, while two levels close the step either way.
// The fighter pays for the target cell alone, 6 from land to sea where the average would be 5.5,
// and ignores levels and the APC. A closed target refuses the step, but a closed origin only adds
// 0 to the average, which lets a unit leave blocked ground for 2.5.
TEST(HexGrid, StepCostRules)
{
    TestBattlefield b;
    SetColumnCosts(b.costs, UT_LIGHT_TANK);
    SetColumnCosts(b.costs, UT_FIGHTER);
    struct Case
    {
        const char* what;
        int fromTerrain, fromLevel, toTerrain, toLevel;
        bool apcOnTarget;
        UnitType type;
        float cost;
    } cases[] = {
        {"flat land", TERRAIN_LAND, 0, TERRAIN_LAND, 0, false, UT_LIGHT_TANK, 5.0f},
        {"uphill", TERRAIN_LAND, 0, TERRAIN_LAND, 1, false, UT_LIGHT_TANK, 5.0f * 1.2f},
        {"downhill", TERRAIN_LAND, 1, TERRAIN_LAND, 0, false, UT_LIGHT_TANK, 5.0f * 0.833f},
        {"cliff", TERRAIN_LAND, 0, TERRAIN_LAND, 2, false, UT_LIGHT_TANK, 0.0f},
        {"cliff down", TERRAIN_LAND, 2, TERRAIN_LAND, 0, false, UT_LIGHT_TANK, 0.0f},
        {"cliff by air", TERRAIN_LAND, 0, TERRAIN_LAND, 2, false, UT_FIGHTER, 5.0f},
        {"land to sea", TERRAIN_LAND, 0, TERRAIN_SEA, 0, false, UT_LIGHT_TANK, 0.0f},
        {"shore to sea", TERRAIN_SHORE, 0, TERRAIN_SEA, 0, false, UT_LIGHT_TANK, 6.5f},
        {"sea to sea", TERRAIN_SEA, 0, TERRAIN_SEA, 0, false, UT_LIGHT_TANK, 6.0f},
        {"land to sea by air", TERRAIN_LAND, 0, TERRAIN_SEA, 0, false, UT_FIGHTER, 6.0f},
        {"from blocked", TERRAIN_BLOCKED, 0, TERRAIN_LAND, 0, false, UT_LIGHT_TANK, 2.5f},
        {"into blocked", TERRAIN_LAND, 0, TERRAIN_BLOCKED, 0, false, UT_LIGHT_TANK, 0.0f},
        {"onto an APC", TERRAIN_LAND, 0, TERRAIN_LAND, 0, true, UT_LIGHT_TANK, 15.0f},
        {"onto an APC uphill", TERRAIN_LAND, 0, TERRAIN_LAND, 1, true, UT_LIGHT_TANK, 15.0f * 1.2f},
        {"APC ignored by air", TERRAIN_LAND, 0, TERRAIN_LAND, 0, true, UT_FIGHTER, 5.0f},
    };
    HexCoord from = MakeHexCoord(20, 20), to = MakeHexCoord(20, 21);
    for (const Case& c : cases) {
        // An APC placed by an earlier case would otherwise stay on the target and change the costs
        // of the cases after it.
        b.units.Clear();
        b.Cell(20, 20).terrain = c.fromTerrain;
        b.Cell(20, 20).level = c.fromLevel;
        b.Cell(20, 21).terrain = c.toTerrain;
        b.Cell(20, 21).level = c.toLevel;
        if (c.apcOnTarget)
            b.units.PlaceGround(to, UT_APC);
        // Compared with float tolerance because the slope factors are not exact in binary.
        EXPECT_FLOAT_EQ(b.grid->GetStepCost(from, to, c.type), c.cost) << c.what;
    }
    EXPECT_EQ(b.grid->GetStepCost(from, MakeHexCoord(20, 38), UT_FIGHTER), 0.0f);
    // Without cost tables nothing can be entered.
    b.grid->SetCostProvider(nullptr);
    // The last case left flat land here, which costs the fighter 5, so the 0 comes from the
    // missing provider alone.
    EXPECT_EQ(b.grid->GetStepCost(from, to, UT_FIGHTER), 0.0f);
}

// A lookup by an invalid hex never yields null, so callers may read or write the result unchecked.
// What they write there is gone by the next lookup. The copying queries return false instead,
// which lets a caller tell a missing cell from an empty one.
TEST(HexGrid, InvalidHexesAnswerAnEmptyCell)
{
    TestBattlefield b;
    HexCell* off = b.grid->GetCell(MakeHexCoord(60, -3));
    ASSERT_NE(off, nullptr);
    off->terrain = TERRAIN_LAND; // harmless
    EXPECT_EQ(b.grid->GetCell(MakeHexCoord(60, -3))->terrain, TERRAIN_NONE);
    const HexGrid& g = *b.grid;
    EXPECT_EQ(g.GetCell(MakeHexCoord(0, 37))->terrain, TERRAIN_NONE);
    HexCell copy;
    EXPECT_FALSE(g.GetCellCopy(MakeHexCoord(0, 37), copy));
    EXPECT_FALSE(g.GetNeighbourCellCopy(MakeHexCoord(1, 0), 0, copy));
    b.Cell(1, 1).terrain = TERRAIN_RIVER;
    // Direction 3 from (1, 0) is (1, 1), the river cell set above.
    ASSERT_TRUE(g.GetNeighbourCellCopy(MakeHexCoord(1, 0), 3, copy));
    EXPECT_EQ(copy.terrain, TERRAIN_RIVER);
    EXPECT_EQ(g.GetOverlayFlags(MakeHexCoord(-1, 0)), 0);
}

// Threat is stored as whole hundredths per cell and unit type. Index 25 answers the sum over the
// types, (150 + 50) / 100 = 2.0, and indices outside 0 to 25 answer 0.
TEST(HexGrid, ThreatIsReadInHundredths)
{
    TestBattlefield b;
    HexCoord h = MakeHexCoord(3, 3);
    b.grid->MainLayer().threat[HexCellIndex(h)][UT_TROOPER] = 150;
    b.grid->MainLayer().threat[HexCellIndex(h)][UT_APC] = 50;
    EXPECT_FLOAT_EQ(b.grid->GetThreat(h, UT_TROOPER), 1.5f);
    EXPECT_FLOAT_EQ(b.grid->GetThreat(h, 25), 2.0f);
    EXPECT_EQ(b.grid->GetThreat(h, 26), 0.0f);
    EXPECT_EQ(b.grid->GetThreat(h, -1), 0.0f);
    EXPECT_EQ(b.grid->GetThreat(MakeHexCoord(0, 37), 1), 0.0f);
    // A query that passes its own layer reads that one alone, so the values in the main layer do
    // not show through.
    auto other = std::make_unique<HexScratchLayer>();
    EXPECT_EQ(b.grid->GetThreat(h, UT_TROOPER, other.get()), 0.0f);
}

// Surface points lie 0.001 above the height they are taken from, so 1.25 becomes 1.251. The level
// point ignores the cell's height: level 2 gives 0.5.
TEST(HexGrid, HeightsAndSurfacePoints)
{
    TestBattlefield b;
    HexCoord h = MakeHexCoord(4, 4);
    HexCell& c = b.Cell(4, 4);
    c.terrain = TERRAIN_LAND;
    c.height = 1.25f;
    c.level = 2;
    EXPECT_EQ(b.grid->GetStandHeight(h, false), 1.25f);
    EXPECT_EQ(b.grid->GetStandHeight(h, true), 2.5f);
    EXPECT_EQ(b.grid->GetStandHeight(MakeHexCoord(0, 37), true), 0.0f);
    EXPECT_FLOAT_EQ(b.grid->HexToWorldOnSurface(h).y, 1.251f);
    EXPECT_FLOAT_EQ(b.grid->HexToWorldAtLevel(h).y, 0.5f);
    c.objectKind = CELL_OBJECT_FEATURE;
    c.subType = 1;
    // With the flag set, a sub-type 1 feature raises the 2.5 of the bare cell by a quarter, and
    // sub-type 2 below lowers it by as much.
    EXPECT_EQ(b.grid->GetStandHeight(h, true), 2.75f);
    EXPECT_FLOAT_EQ(b.grid->HexToWorldOnSurface(h).y, 0.501f); // unpaved feature: the level
    c.subType = 2;
    EXPECT_EQ(b.grid->GetStandHeight(h, true), 2.25f);
    EXPECT_FLOAT_EQ(b.grid->HexToWorldOnSurface(h).y, 1.251f);

    // Taken after the last change to the cell, since the pick compares against the current
    // surface. A small sideways offset still finds the hex, but height counts too: five units
    // above it nothing is near enough.
    Vec3 p = b.grid->HexToWorldOnSurface(h);
    EXPECT_EQ(b.grid->PickNearestHex(Vec3(p.x + 0.2f, p.y, p.z)), h);
    EXPECT_EQ(b.grid->PickNearestHex(Vec3(p.x, p.y + 5.0f, p.z)), NO_HEX);
}

TEST(HexGrid, WallAngles)
{
    TestBattlefield b;
    HexCoord gate = MakeHexCoord(10, 10);
    // Puts a feature of sub-type 5 on the neighbour in the given direction. The return value of
    // HexNeighbour can be ignored because (10, 10) lies well inside the map.
    auto wall = [&](int dir) {
        HexCoord n;
        HexNeighbour(gate, dir, n);
        b.grid->GetCell(n)->objectKind = CELL_OBJECT_FEATURE;
        b.grid->GetCell(n)->subType = 5;
    };
    EXPECT_EQ(b.grid->GetWallAngle(gate), 0.0f);
    wall(5);
    wall(2);
    // The angle is not wrapped: 390 is the same turn as 30, so callers must not assume a value
    // below 360.
    EXPECT_EQ(b.grid->GetWallAngle(gate), 390.0f);
    wall(0);
    wall(3);
    // The walls at 5 and 2 still stand, so this also shows that the pair at 0 and 3 takes
    // precedence.
    EXPECT_EQ(b.grid->GetWallAngle(gate), 90.0f);
}

TEST(HexGrid, FreeHexesNearRespectTheCallersRoom)
{
    TestBattlefield b;
    b.FillLand();
    HexCoord centre = MakeHexCoord(10, 10);
    b.units.PlaceGround(centre, UT_TROOPER);
    b.Cell(10, 9).scriptReservation = 1;
    b.Cell(11, 9).objectKind = CELL_OBJECT_FEATURE;
    HexCoord out[4];
    // count goes in as the room in the array and comes back as the number of hexes written, so it
    // has to be set again before each call.
    int count = 1;
    ASSERT_TRUE(b.grid->FindFreeHexesNear(centre, out, count));
    EXPECT_EQ(count, 1); // room for one gets one
    EXPECT_NE(b.grid->GetNeighbourDirection(centre, out[0]), HEX_NO_DIRECTION);
    count = 4;
    ASSERT_TRUE(b.grid->FindFreeHexesNear(centre, out, count));
    EXPECT_EQ(count, 4);
    for (HexCoord h : out) {
        // The centre is left out because a unit stands on it, and (10, 9) because a script has
        // reserved it.
        EXPECT_NE(h, centre);
        EXPECT_NE(h, MakeHexCoord(10, 9));
        EXPECT_NE(h, MakeHexCoord(11, 9));
        EXPECT_EQ(b.grid->GetNeighbourDirection(centre, h) != HEX_NO_DIRECTION, true);
    }
    // Another terrain than the centre's does not count.
    HexCoord lake = MakeHexCoord(30, 30);
    b.Cell(30, 30).terrain = TERRAIN_SEA;
    count = 4;
    EXPECT_TRUE(b.grid->FindFreeHexesNear(lake, out, count));
    // A free centre counts as a result itself. The lake's neighbours are all land, so one hex is
    // found with room for four, and that still is a success.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(out[0], lake);
    // Without an occupancy source no hex can be shown to be free, so the search fails and reports
    // 0 rather than leaving the caller's count standing.
    b.grid->SetOccupancy(nullptr);
    count = 4;
    EXPECT_FALSE(b.grid->FindFreeHexesNear(centre, out, count));
    EXPECT_EQ(count, 0);
}

// The two cell counters read object kind and owner from the grid's cells, while the searches
// around a hex ask the occupancy for structures and units. Both sides therefore have to be set up
// separately here.
TEST(HexGrid, CountsAndDirectionFinders)
{
    TestBattlefield b;
    b.Cell(3, 3).objectKind = CELL_OBJECT_STRUCTURE;
    b.Cell(3, 3).owner = 4;
    b.Cell(5, 3).objectKind = CELL_OBJECT_UNIT_START;
    b.Cell(5, 3).owner = 4;
    // Cell() hands out the throwaway cell for this address, so neither write reaches the grid.
    b.Cell(0, 37).objectKind = CELL_OBJECT_STRUCTURE; // never valid, never counted
    b.Cell(0, 37).owner = 4;
    EXPECT_EQ(b.grid->CountStructureCells(4), 1);
    EXPECT_EQ(b.grid->CountUnitStartCells(4), 1);
    EXPECT_EQ(b.grid->CountStructureCells(1), 0);

    b.units.SetStructure(MakeHexCoord(3, 3), 7);
    EXPECT_EQ(b.grid->CountForeignStructuresAround(MakeHexCoord(3, 4), 1), 1); // id 7: team kind 2
    // Team kind 2 owns structure 7, so the same neighbour is no longer foreign.
    EXPECT_EQ(b.grid->CountForeignStructuresAround(MakeHexCoord(3, 4), 2), 0);
    EXPECT_EQ(b.grid->CountForeignStructuresAround(MakeHexCoord(9, 9), 1), 0);
    HexCoord beside = MakeHexCoord(3, 4);
    // The structure stands straight above, in direction 0. The answer differs from the 2 passed
    // first, so that argument does not limit the search to one direction.
    EXPECT_EQ(b.grid->FindDirectionToStructure(2, beside, FakeOccupancy::StructureId(7)), 0);
    EXPECT_EQ(b.grid->FindDirectionToStructure(0, beside, FakeOccupancy::StructureId(8)), HEX_NO_DIRECTION);
    b.units.PlaceGround(MakeHexCoord(4, 4), UT_TROOPER);
    HexOccupant o;
    // The fake derives a unit's identity from its cell, so the test asks for it instead of making
    // one up.
    ASSERT_TRUE(b.units.FindUnitAt(MakeHexCoord(4, 4), o));
    EXPECT_EQ(b.grid->FindDirectionToUnit(4, beside, o.unit),
              b.grid->GetNeighbourDirection(beside, MakeHexCoord(4, 4)));
}

// The list starts with the route's own start hex, so it holds one more hex than there are steps.
// Going right and down from odd column 5 keeps the row, which takes (5, 6) to (6, 6).
TEST(HexGrid, RouteToHexListFollowsTheDirections)
{
    Route r;
    r.start = MakeHexCoord(5, 5);
    r.stepCount = 3;
    r.directions[0] = TD_BELOW;
    r.directions[1] = TD_RIGHTDN;
    r.directions[2] = TD_ABOVE;
    RouteHexList list;
    HexGrid::RouteToHexList(list, r);
    ASSERT_EQ(list.count, 4);
    EXPECT_EQ(list.hexes[0], MakeHexCoord(5, 5));
    EXPECT_EQ(list.hexes[1], MakeHexCoord(5, 6));
    EXPECT_EQ(list.hexes[2], MakeHexCoord(6, 6));
    EXPECT_EQ(list.hexes[3], MakeHexCoord(6, 5));
    // A route without steps still lists its start.
    r.stepCount = 0;
    HexGrid::RouteToHexList(list, r);
    EXPECT_EQ(list.count, 1);
    r.stepCount = 9999; // damaged: clamped to the slots a route has
    HexGrid::RouteToHexList(list, r);
    // Only the count is checked, as the directions past the third were never set here. The list
    // needs room for ROUTE_MAX_STEPS + 1 hexes.
    EXPECT_EQ(list.count, ROUTE_MAX_STEPS + 1);
}

} // namespace
