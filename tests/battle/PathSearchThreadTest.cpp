// Two threads searching the same grid at once, each with its own context and danger switch,
// get exactly the routes one thread gets alone.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "BattleTestSupport.h"
#include "battle/PathSearch.h"

namespace {

struct Query
{
    HexCoord start, goal;
    UnitType type;
    int mode;
    bool target;
};

struct Result
{
    bool ok;
    Route route;
};

std::vector<Result> RunAll(const HexGrid& grid, const std::vector<Query>& queries, bool danger)
{
    // Each thread searches with the context of its own, switched only for itself.
    SetPathDangerCost(danger);
    std::vector<Result> out;
    for (const Query& q : queries) {
        Result r;
        r.ok = grid.FindRoute(q.start, q.goal, r.route, q.type, q.mode, q.target);
        out.push_back(r);
    }
    return out;
}

bool Same(const std::vector<Result>& a, const std::vector<Result>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].ok != b[i].ok || a[i].route.stepCount != b[i].route.stepCount ||
            a[i].route.totalCost != b[i].route.totalCost)
            return false;
        for (int s = 0; s < a[i].route.stepCount; ++s)
            if (a[i].route.directions[s] != b[i].route.directions[s])
                return false;
    }
    return true;
}

TEST(PathSearchThreads, TwoThreadsGetTheRoutesOfOne)
{
    TestBattlefield b;
    std::mt19937 rng(5);
    b.FillLand();
    b.costs.SetAll(1.0f);
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        HexCoord h = HexFromCellIndex(i);
        if (!IsValidHex(h))
            continue;
        HexCell& c = *b.grid->GetCell(h);
        int roll = int(rng() % 20);
        c.terrain = roll < 2   ? TERRAIN_BLOCKED
                    : roll < 4 ? TERRAIN_SEA
                    : roll < 5 ? TERRAIN_RIVER
                               : TERRAIN_LAND;
        c.level = int(rng() % 5) == 0 ? 1 : 0;
        if (rng() % 25 == 0)
            b.units.PlaceGround(h, UnitType(1 + rng() % 24));
        b.grid->MainLayer().threat[i][UT_LIGHT_TANK] = uint16_t(rng() % 90);
    }
    std::vector<Query> queries;
    for (int i = 0; i < 300; ++i)
        queries.push_back({HexFromCellIndex(int(rng() % HEX_CELL_COUNT)) /* may be invalid */,
                           HexFromCellIndex(int(rng() % HEX_CELL_COUNT)), i % 2 ? UT_LIGHT_TANK : UT_FIGHTER,
                           int(i % 3), i % 5 == 0});

    std::vector<Result> plain = RunAll(*b.grid, queries, false);
    std::vector<Result> danger = RunAll(*b.grid, queries, true);
    SetPathDangerCost(false);
    ASSERT_FALSE(Same(plain, danger)); // the danger term shows in these queries

    std::vector<Result> fromA, fromB;
    // A cell handed out for writing: both threads' first searches look the regions over.
    ASSERT_TRUE(b.grid->AreRouteRegionsCurrent());
    b.grid->GetCell(MakeHexCoord(3, 3));
    std::thread a([&] { fromA = RunAll(*b.grid, queries, false); });
    std::thread c([&] { fromB = RunAll(*b.grid, queries, true); });
    a.join();
    c.join();
    EXPECT_TRUE(Same(fromA, plain));
    EXPECT_TRUE(Same(fromB, danger));
    EXPECT_TRUE(b.grid->AreRouteRegionsCurrent());
}

} // namespace
