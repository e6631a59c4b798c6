// Route search: the occupancy modes, the target flag, the strict and lenient searches, the
// danger term, layers and views, and the route fill's limits.
#include <gtest/gtest.h>

#include <utility>

#include "BattleTestSupport.h"
#include "battle/PathSearch.h"

namespace {

// Flat land of cost 1 for every type and column.
struct Flat : TestBattlefield
{
    PathSearchContext context;
    Flat()
    {
        FillLand();
        costs.SetAll(1.0f);
    }
    // Only column 10, rows 10..16, is open ground.
    void MakeCorridor()
    {
        for (int i = 0; i < HEX_CELL_COUNT; ++i)
            grid->GetCell(HexFromCellIndex(i))->terrain = TERRAIN_BLOCKED;
        for (int r = 10; r <= 16; ++r)
            Cell(10, r).terrain = TERRAIN_LAND;
    }
    bool Find(HexCoord start, HexCoord goal, Route& r, UnitType type = UT_LIGHT_TANK,
              int mode = PATH_IGNORE_UNITS, bool target = false)
    {
        return grid->FindRoute(context, start, goal, r, type, mode, target);
    }
    HexCoord LastHex(const Route& r)
    {
        RouteHexList list;
        HexGrid::RouteToHexList(list, r);
        return list.hexes[list.count - 1];
    }
};

TEST(PathSearch, StartIsGoal)
{
    Flat f;
    Route r;
    r.stepCount = 5;
    ASSERT_TRUE(f.Find(MakeHexCoord(4, 4), MakeHexCoord(4, 4), r));
    EXPECT_EQ(r.stepCount, 0);
    EXPECT_EQ(r.totalCost, 0.0f);
    EXPECT_EQ(r.start, MakeHexCoord(4, 4));
}

TEST(PathSearch, StraightStepsCostOnePercentLess)
{
    Flat f;
    Route r;
    ASSERT_TRUE(f.Find(MakeHexCoord(10, 10), MakeHexCoord(10, 14), r));
    ASSERT_EQ(r.stepCount, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.directions[i], TD_BELOW);
    EXPECT_EQ(r.totalCost, ((1.0f + 0.99f) + 0.99f) + 0.99f);
    // The estimate is five times the world distance, so the first route it meets wins, not
    // always the cheapest: [1, 2, 2, 1] at 3.99 although [1, 1, 2, 2] would cost 3.98.
    ASSERT_TRUE(f.Find(MakeHexCoord(2, 2), MakeHexCoord(6, 2), r));
    ASSERT_EQ(r.stepCount, 4);
    EXPECT_EQ(r.directions[0], 1);
    EXPECT_EQ(r.directions[1], 2);
    EXPECT_EQ(r.directions[2], 2);
    EXPECT_EQ(r.directions[3], 1);
    EXPECT_FLOAT_EQ(r.totalCost, 3.99f);
}

TEST(PathSearch, NoRouteLeavesTheRouteEmpty)
{
    Flat f;
    f.MakeCorridor();
    f.Cell(10, 13).terrain = TERRAIN_BLOCKED;
    Route r;
    EXPECT_FALSE(f.Find(MakeHexCoord(10, 10), MakeHexCoord(10, 16), r));
    EXPECT_EQ(r.stepCount, 0);
    EXPECT_FALSE(f.Find(MakeHexCoord(10, 10), MakeHexCoord(0, 37), r));  // goal off the map
    EXPECT_FALSE(f.Find(MakeHexCoord(-4, 10), MakeHexCoord(10, 16), r)); // start off the map
    EXPECT_EQ(FindPath(MakeHexCoord(10, 10), MakeHexCoord(10, 16), *f.grid, UT_LIGHT_TANK, 0, false),
              nullptr);
}

TEST(PathSearch, RegionsAnswerUnreachableGoalsWithoutSearching)
{
    // The corridor is cut by sea that this mover cannot enter, shore on the near side.
    Flat f;
    f.MakeCorridor();
    f.Cell(10, 13).terrain = TERRAIN_SHORE;
    f.Cell(10, 14).terrain = TERRAIN_SEA;
    for (UnitTerrainCosts& row : f.costs.rows)
        row.sea = 0.0f;
    f.grid->BuildRouteRegions();
    HexCoord a = MakeHexCoord(10, 10), b = MakeHexCoord(10, 16);
    const int untouched = 3; // the start node and the two list heads
    Route r;
    EXPECT_FALSE(f.Find(a, b, r));
    EXPECT_EQ(f.context.NodesTaken(), untouched);
    EXPECT_FALSE(f.Find(a, MakeHexCoord(2, 37), r)); // off the map
    EXPECT_EQ(f.context.NodesTaken(), untouched);

    // The lenient and the target searches still search.
    EXPECT_TRUE(f.grid->FindRouteLenient(f.context, a, b, r, UT_LIGHT_TANK, PATH_IGNORE_UNITS, false));
    EXPECT_FALSE(f.Find(a, b, r, UT_LIGHT_TANK, PATH_IGNORE_UNITS, true));
    EXPECT_GT(f.context.NodesTaken(), untouched);

    // A ferry landing opens that sea cell to every mover.
    f.grid->MainLayer().overlay[HexCellIndex(MakeHexCoord(10, 14))] = HEX_OVERLAY_FERRY_LANDING;
    EXPECT_TRUE(f.Find(a, b, r));
    f.grid->MainLayer().overlay[HexCellIndex(MakeHexCoord(10, 14))] = 0;

    // Cells handed out for writing are looked over by the next search, which builds the
    // regions again when a cell changed and keeps them when none did.
    f.Cell(10, 14).terrain = TERRAIN_LAND;
    EXPECT_FALSE(f.grid->AreRouteRegionsCurrent());
    EXPECT_TRUE(f.Find(a, b, r));
    EXPECT_TRUE(f.grid->AreRouteRegionsCurrent());
    f.Cell(10, 14).level = 2; // a cliff
    EXPECT_FALSE(f.Find(a, b, r));
    EXPECT_EQ(f.context.NodesTaken(), untouched);
    f.Cell(10, 14); // handed out, left as it was
    EXPECT_FALSE(f.Find(a, b, r));
    EXPECT_EQ(f.context.NodesTaken(), untouched);
    f.Cell(10, 14).level = 0;
    EXPECT_TRUE(f.Find(a, b, r));
    f.Cell(10, 14).level = 2;
    // Aircraft ignore levels: a class of their own.
    EXPECT_TRUE(f.Find(a, b, r, UT_FIGHTER));

    // Loading a map builds them: land, blocked, land in one row.
    auto bytes = WriteMapFile(12, 3, 1, 0, [](int column, int) {
        MapRecord m;
        m.terrain = column == 1 ? TERRAIN_BLOCKED : TERRAIN_LAND;
        return m;
    });
    ASSERT_TRUE(f.grid->LoadHexMapBytes(bytes));
    EXPECT_FALSE(f.Find(MakeHexCoord(0, 0), MakeHexCoord(2, 0), r));
    EXPECT_EQ(f.context.NodesTaken(), untouched);
}

// A start or goal off the map answers at once in every kind of search, with the regions
// current or not; the same hex as start and goal is still a route of no steps.
TEST(PathSearch, HexesOffTheMapAnswerAtOnce)
{
    Flat f;
    const HexCoord on = MakeHexCoord(5, 5);
    const HexCoord offs[] = {MakeHexCoord(2, 37), MakeHexCoord(HEX_COLUMNS + 3, 20), MakeHexCoord(-1, 4),
                             NO_HEX};
    const int untouched = 3;
    Route r;
    for (HexCoord off : offs) {
        for (bool stale : {false, true}) {
            if (stale)
                f.Cell(20, 20); // handed out for writing
            else
                f.grid->BuildRouteRegions();
            for (UnitType type : {UT_LIGHT_TANK, UT_FIGHTER})
                for (int kind = 0; kind < 3; ++kind)
                    for (auto [start, goal] : {std::pair{on, off}, std::pair{off, on}}) {
                        bool found = kind == 1 ? f.grid->FindRouteLenient(f.context, start, goal, r, type,
                                                                          PATH_BLOCK_UNITS, false)
                                               : f.Find(start, goal, r, type, PATH_BLOCK_UNITS, kind == 2);
                        EXPECT_FALSE(found);
                        EXPECT_EQ(f.context.NodesTaken(), untouched);
                    }
        }
        EXPECT_TRUE(f.Find(off, off, r, UT_FIGHTER));
        EXPECT_EQ(r.stepCount, 0);
    }
}

TEST(PathSearch, GoalRingedByUnitsIsFoundUnreachableEarly)
{
    // Open land everywhere, the goal's six neighbours held by units: in mode 2 a route may end
    // beside it but never get in. The search sees that long before it has searched the map.
    Flat f;
    HexCoord start = MakeHexCoord(2, 2), goal = MakeHexCoord(40, 30);
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        ASSERT_TRUE(HexNeighbour(goal, dir, n));
        f.units.PlaceGround(n, UT_TROOPER);
    }
    f.grid->BuildRouteRegions();
    Route r;
    EXPECT_FALSE(f.Find(start, goal, r, UT_LIGHT_TANK, PATH_BLOCK_UNITS));
    EXPECT_LT(f.context.NodesTaken(), 1000);
    EXPECT_EQ(r.stepCount, 0);
    // Units that only cost double, and aircraft, which fly over ground units, still get in.
    EXPECT_TRUE(f.Find(start, goal, r, UT_LIGHT_TANK, PATH_AVOID_UNITS));
    EXPECT_TRUE(f.Find(start, goal, r, UT_FIGHTER, PATH_BLOCK_UNITS));
    // A ring with a gap is no pocket.
    f.units.ground[HexCellIndex(MakeHexCoord(40, 29))] = FakeOccupancy::Entry();
    EXPECT_TRUE(f.Find(start, goal, r, UT_LIGHT_TANK, PATH_BLOCK_UNITS));
}

TEST(PathSearch, GoalBeyondALineOfUnitsIsFoundUnreachableEarly)
{
    // Units hold all of column 24, so in mode 2 nothing crosses from the west half to the east.
    // The goal's side is too big to be a pocket; the search still answers well before it has
    // searched the whole west half.
    Flat f;
    HexCoord start = MakeHexCoord(2, 2), goal = MakeHexCoord(40, 30);
    for (int r = 0; r < HEX_ROWS; ++r)
        if (IsValidHex(MakeHexCoord(24, r)))
            f.units.PlaceGround(MakeHexCoord(24, r), UT_TROOPER);
    f.grid->BuildRouteRegions();
    Route r;
    EXPECT_FALSE(f.Find(start, goal, r, UT_LIGHT_TANK, PATH_BLOCK_UNITS));
    EXPECT_LT(f.context.NodesTaken(), 300);
    EXPECT_EQ(r.stepCount, 0);
    // Nor can an attack on a unit over there get next to it.
    f.units.PlaceGround(goal, UT_TROOPER);
    EXPECT_FALSE(f.Find(start, goal, r, UT_LIGHT_TANK, PATH_BLOCK_UNITS, true));
    EXPECT_LT(f.context.NodesTaken(), 300);
    // A route may still end on the line, and units that only cost double let it through.
    EXPECT_TRUE(f.Find(start, MakeHexCoord(24, 30), r, UT_LIGHT_TANK, PATH_BLOCK_UNITS));
    EXPECT_TRUE(f.Find(start, goal, r, UT_LIGHT_TANK, PATH_AVOID_UNITS));
    // One gap, at the far end of the line, lets the route through.
    f.units.ground[HexCellIndex(MakeHexCoord(24, 36))] = FakeOccupancy::Entry();
    EXPECT_TRUE(f.Find(start, goal, r, UT_LIGHT_TANK, PATH_BLOCK_UNITS));
    EXPECT_GT(r.stepCount, 0);
}

TEST(PathSearch, LenientSearchCrossesImpassableSteps)
{
    Flat f;
    f.MakeCorridor();
    f.Cell(10, 13).terrain = TERRAIN_BLOCKED;
    Route r;
    ASSERT_FALSE(f.Find(MakeHexCoord(10, 10), MakeHexCoord(10, 16), r));
    ASSERT_TRUE(f.grid->FindRouteLenient(f.context, MakeHexCoord(10, 10), MakeHexCoord(10, 16), r,
                                         UT_LIGHT_TANK, PATH_IGNORE_UNITS, false));
    ASSERT_EQ(r.stepCount, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r.directions[i], TD_BELOW);
    // In: 100 x 0.99 (straight on); out of the blocked hex: (0 + 1) / 2 x 0.99.
    float expected = 1.0f + 0.99f;
    expected += 100.0f * 0.99f;
    expected += 0.5f * 0.99f;
    expected += 0.99f;
    expected += 0.99f;
    EXPECT_FLOAT_EQ(r.totalCost, expected);
    const PathNode* node = FindPathLenient(MakeHexCoord(10, 10), MakeHexCoord(10, 16), *f.grid, UT_LIGHT_TANK,
                                           PATH_IGNORE_UNITS, false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetHex(), MakeHexCoord(10, 16));
}

TEST(PathSearch, OccupancyModes)
{
    Flat f;
    f.MakeCorridor();
    f.units.PlaceGround(MakeHexCoord(10, 13), UT_TROOPER);
    HexCoord start = MakeHexCoord(10, 10), end = MakeHexCoord(10, 16), blocker = MakeHexCoord(10, 13);
    Route r0, r1, r2;
    ASSERT_TRUE(f.Find(start, end, r0, UT_LIGHT_TANK, PATH_IGNORE_UNITS));
    ASSERT_TRUE(f.Find(start, end, r1, UT_LIGHT_TANK, PATH_AVOID_UNITS));
    EXPECT_EQ(r0.stepCount, 6);
    EXPECT_EQ(r1.stepCount, 6);
    EXPECT_FLOAT_EQ(r1.totalCost - r0.totalCost, 0.99f); // the occupied step costs double
    EXPECT_FALSE(f.Find(start, end, r2, UT_LIGHT_TANK, PATH_BLOCK_UNITS));
    // A route may end on the occupied hex, and may start from one.
    ASSERT_TRUE(f.Find(start, blocker, r2, UT_LIGHT_TANK, PATH_BLOCK_UNITS));
    EXPECT_EQ(r2.stepCount, 3);
    ASSERT_TRUE(f.Find(blocker, end, r2, UT_LIGHT_TANK, PATH_BLOCK_UNITS));
    EXPECT_EQ(r2.stepCount, 3);
    // Aircraft fly over ground units; only airborne ones block them.
    ASSERT_TRUE(f.Find(start, end, r2, UT_FIGHTER, PATH_BLOCK_UNITS));
    f.units.PlaceAir(blocker, UT_BOMBER);
    EXPECT_FALSE(f.Find(start, end, r2, UT_FIGHTER, PATH_BLOCK_UNITS));
    // A landed aircraft is in the ground layer.
    f.units.Clear();
    f.units.Place(f.units.air, blocker, UT_BOMBER, true, false);
    EXPECT_TRUE(f.Find(start, end, r2, UT_FIGHTER, PATH_BLOCK_UNITS));
    EXPECT_FALSE(f.Find(start, end, r2, UT_LIGHT_TANK, PATH_BLOCK_UNITS));
}

TEST(PathSearch, ApcOnAHexAddsTen)
{
    Flat f;
    f.MakeCorridor();
    Route plain, past;
    ASSERT_TRUE(f.Find(MakeHexCoord(10, 10), MakeHexCoord(10, 12), plain));
    f.units.PlaceGround(MakeHexCoord(10, 11), UT_APC);
    ASSERT_TRUE(f.Find(MakeHexCoord(10, 10), MakeHexCoord(10, 12), past));
    EXPECT_FLOAT_EQ(past.totalCost - plain.totalCost, 10.0f);
}

TEST(PathSearch, TargetRouteEndsBesideItsTarget)
{
    Flat f;
    HexCoord start = MakeHexCoord(10, 10), enemy = MakeHexCoord(10, 14);
    f.units.PlaceGround(enemy, UT_HEAVY_TANK);
    Route r;
    ASSERT_TRUE(f.Find(start, enemy, r, UT_LIGHT_TANK, PATH_BLOCK_UNITS, true));
    ASSERT_EQ(r.stepCount, 3);
    EXPECT_EQ(f.LastHex(r), MakeHexCoord(10, 13));
    // The cost includes the final step into the target's hex, at its plain step cost.
    EXPECT_FLOAT_EQ(r.totalCost, 1.0f + 0.99f + 0.99f + 1.0f);
    // Next to the target there is no step left to take.
    ASSERT_TRUE(f.Find(MakeHexCoord(10, 13), enemy, r, UT_LIGHT_TANK, PATH_BLOCK_UNITS, true));
    EXPECT_EQ(r.stepCount, 0);
    EXPECT_EQ(r.totalCost, 0.0f);
}

TEST(PathSearch, CaptureRouteStopsAtTheStructuresFirstHex)
{
    Flat f;
    // A three-hex factory: its hex, the one below and the one below-left.
    HexCoord factory = MakeHexCoord(10, 14);
    for (HexCoord h : {factory, MakeHexCoord(10, 15), MakeHexCoord(9, 15)}) {
        f.grid->GetCell(h)->objectKind = CELL_OBJECT_STRUCTURE;
        f.grid->GetCell(h)->subType = 2;
        f.units.SetStructure(h, 3);
    }
    Route r;
    // Without the target flag a structure cannot be entered.
    EXPECT_FALSE(f.Find(MakeHexCoord(10, 10), MakeHexCoord(10, 15), r, UT_ENGINEER));
    ASSERT_TRUE(f.Find(MakeHexCoord(10, 10), MakeHexCoord(10, 15), r, UT_ENGINEER, PATH_BLOCK_UNITS, true));
    EXPECT_EQ(r.stepCount, 3);
    EXPECT_EQ(f.LastHex(r), MakeHexCoord(10, 13));
    // Pads are open ground.
    f.grid->GetCell(MakeHexCoord(10, 12))->objectKind = CELL_OBJECT_STRUCTURE;
    f.grid->GetCell(MakeHexCoord(10, 12))->subType = STRUCTURE_BUILD_PAD;
    ASSERT_TRUE(f.Find(MakeHexCoord(10, 10), MakeHexCoord(10, 13), r, UT_ENGINEER));
    EXPECT_EQ(r.stepCount, 3);
}

TEST(PathSearch, DangerAddsWholeFifteenths)
{
    struct Case
    {
        bool on;
        uint16_t threat;
        float extra;
    } cases[] = {{false, 29, 0.0f}, {true, 14, 0.0f}, {true, 29, 1.0f}, {true, 30, 2.0f}};
    for (const Case& c : cases) {
        Flat f;
        f.grid->MainLayer().threat[HexCellIndex(MakeHexCoord(10, 11))][UT_LIGHT_TANK] = c.threat;
        f.grid->MainLayer().threat[HexCellIndex(MakeHexCoord(10, 11))][UT_TROOPER] = 300; // another type's
        f.context.SetDangerCost(c.on);
        Route r;
        ASSERT_TRUE(f.Find(MakeHexCoord(10, 10), MakeHexCoord(10, 11), r));
        EXPECT_EQ(r.totalCost, 1.0f + c.extra) << c.threat;
    }
}

TEST(PathSearch, LayerAndViewOfTheContext)
{
    Flat f;
    f.MakeCorridor();
    f.Cell(10, 12).terrain = TERRAIN_SHORE;
    f.Cell(10, 13).terrain = TERRAIN_SEA;
    f.Cell(10, 14).terrain = TERRAIN_SHORE;
    for (UnitTerrainCosts& c : f.costs.rows)
        c.sea = 0.0f;
    Route r;
    HexCoord start = MakeHexCoord(10, 10), end = MakeHexCoord(10, 16);
    EXPECT_FALSE(f.Find(start, end, r, UT_TROOPER));
    // A planner's layer with an empty Ferry in the strait opens the way for its searches only.
    auto planner = std::make_unique<HexScratchLayer>();
    planner->overlay[HexCellIndex(MakeHexCoord(10, 13))] = HEX_OVERLAY_FERRY_LANDING;
    PathSearchContext planning;
    planning.SetLayer(planner.get());
    EXPECT_TRUE(f.grid->FindRoute(planning, start, end, r, UT_TROOPER, PATH_IGNORE_UNITS, false));
    EXPECT_FALSE(f.Find(start, end, r, UT_TROOPER));
    // A view of the units of its own.
    FakeOccupancy view;
    view.PlaceGround(MakeHexCoord(10, 11), UT_TROOPER);
    planning.SetOccupancy(&view);
    EXPECT_FALSE(f.grid->FindRoute(planning, start, end, r, UT_TROOPER, PATH_BLOCK_UNITS, false));
    EXPECT_TRUE(f.grid->FindRoute(planning, start, end, r, UT_TROOPER, PATH_IGNORE_UNITS, false));
}

TEST(PathSearch, RoutesOfMoreThan127StepsAreRefused)
{
    // A one-hex-wide snake down column 0, up column 2, down column 4, ...
    TestBattlefield b;
    b.costs.SetAll(1.0f);
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        b.grid->GetCell(HexFromCellIndex(i))->terrain = TERRAIN_BLOCKED;
    std::vector<HexCoord> path;
    for (int k = 0; k < 24; ++k) {
        int column = 2 * k;
        for (int i = 0; i <= 35; ++i)
            path.push_back(MakeHexCoord(column, k % 2 == 0 ? i : 35 - i));
        if (column + 1 < HEX_COLUMNS)
            path.push_back(MakeHexCoord(column + 1, k % 2 == 0 ? 36 : 0));
    }
    for (HexCoord h : path)
        b.grid->GetCell(h)->terrain = TERRAIN_LAND;
    PathSearchContext context;
    Route r;
    ASSERT_TRUE(b.grid->FindRoute(context, path[0], path[127], r, UT_TROOPER, 0, false));
    EXPECT_EQ(r.stepCount, 127);
    RouteHexList list;
    HexGrid::RouteToHexList(list, r);
    EXPECT_EQ(list.hexes[127], path[127]);
    EXPECT_FALSE(b.grid->FindRoute(context, path[0], path[128], r, UT_TROOPER, 0, false));
    EXPECT_EQ(r.stepCount, 0);
    EXPECT_FALSE(b.grid->FindRoute(context, path[0], path.back(), r, UT_TROOPER, 0, false));
    EXPECT_EQ(r.stepCount, 0);
    // With the target flag the goal is not entered, so one more hex fits.
    ASSERT_TRUE(b.grid->FindRoute(context, path[0], path[128], r, UT_TROOPER, 0, true));
    EXPECT_EQ(r.stepCount, 127);
}

TEST(PathSearch, DangerSwitchBelongsToTheCallingThreadsContext)
{
    Flat f;
    f.grid->MainLayer().threat[HexCellIndex(MakeHexCoord(10, 11))][UT_LIGHT_TANK] = 45;
    Route r;
    SetPathDangerCost(true);
    ASSERT_TRUE(f.grid->FindRoute(MakeHexCoord(10, 10), MakeHexCoord(10, 11), r, UT_LIGHT_TANK, 0, false));
    EXPECT_EQ(r.totalCost, 4.0f);
    SetPathDangerCost(false);
    ASSERT_TRUE(f.grid->FindRoute(MakeHexCoord(10, 10), MakeHexCoord(10, 11), r, UT_LIGHT_TANK, 0, false));
    EXPECT_EQ(r.totalCost, 1.0f);
    // A bound context replaces the thread's own, and the pools hooks bind the main one.
    PathSearchContext mine;
    mine.SetDangerCost(true);
    BindPathSearchContext(&mine);
    EXPECT_EQ(&GetThreadPathContext(), &mine);
    ASSERT_TRUE(f.grid->FindRoute(MakeHexCoord(10, 10), MakeHexCoord(10, 11), r, UT_LIGHT_TANK, 0, false));
    EXPECT_EQ(r.totalCost, 4.0f);
    BindPathSearchContext(nullptr);
    CreatePathPools();
    EXPECT_NE(&GetThreadPathContext(), &mine);
    EXPECT_FALSE(GetThreadPathContext().GetDangerCost());
    FreePathPools();
}

} // namespace
