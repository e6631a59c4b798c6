// Route search on a generated full map (48 x 38, mixed terrain and levels, 100 units): a
// typical route of 10 to 15 hexes, a route across the whole map, and a failed search that
// exhausts everything reachable.
//
// Goals on one core: the median typical search under 20 microseconds, the worst case under
// 300 microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "battle/HexGrid.h"
#include "battle/PathSearch.h"

namespace {

class BenchCosts : public UnitCostProvider
{
public:
    UnitTerrainCosts GetTerrainCosts(UnitType type) const override
    {
        if (IsAirType(type))
            return {1, 1, 1, 1, 1, 1, 1};
        // feature, raised feature, paved, land, sea, shore, river
        return {2.0f, 3.0f, 0.75f, 1.0f, 0.0f, 1.5f, 3.0f};
    }
};

class BenchUnits : public HexOccupancy
{
public:
    std::vector<int8_t> ground = std::vector<int8_t>(HEX_CELL_COUNT, 0);
    bool FindUnitAt(HexCoord h, HexOccupant& out) const override
    {
        if (!IsValidHex(h) || !ground[HexCellIndex(h)])
            return false;
        out.type = UnitType(ground[HexCellIndex(h)]);
        out.inGroundLayer = true;
        out.inAirLayer = false;
        return true;
    }
    bool FindAirUnitAt(HexCoord, HexOccupant&) const override { return false; }
};

struct BenchMap
{
    std::unique_ptr<HexGrid> grid = std::make_unique<HexGrid>();
    BenchCosts costs;
    BenchUnits units;
    std::vector<std::pair<HexCoord, HexCoord>> typical;
    HexCoord westEnd, eastEnd, island;

    BenchMap()
    {
        grid->SetCostProvider(&costs);
        grid->SetOccupancy(&units);
        std::mt19937 rng(1234);
        auto roll = [&](int n) { return int(rng() % unsigned(n)); };
        for (int i = 0; i < HEX_CELL_COUNT; ++i) {
            HexCoord h = HexFromCellIndex(i);
            if (!IsValidHex(h))
                continue;
            HexCell& c = *grid->GetCell(h);
            int r = roll(100);
            c.terrain = r < 8 ? TERRAIN_BLOCKED : r < 14 ? TERRAIN_SHORE : TERRAIN_LAND;
            c.paved = roll(10) == 0;
            if (roll(12) == 0) {
                c.objectKind = CELL_OBJECT_FEATURE;
                c.subType = 1 + roll(3);
            }
            // Gentle hills: a level step where it cannot make a cliff.
            c.level = ((h.column / 6) + (h.row / 5)) % 3 == 0 ? 1 : 0;
        }
        // A lake, a river across the middle with two fords, and a walled-in island.
        for (int c = 30; c < 38; ++c)
            for (int r = 4; r < 12; ++r)
                grid->GetCell(MakeHexCoord(c, r))->terrain = TERRAIN_SEA;
        for (int r = 0; r < HEX_ROWS; ++r)
            if (r != 9 && r != 27)
                grid->GetCell(MakeHexCoord(22, r))->terrain = TERRAIN_RIVER;
        island = MakeHexCoord(40, 30);
        for (int dir = 0; dir < 6; ++dir) {
            HexCoord n;
            HexNeighbour(island, dir, n);
            grid->GetCell(n)->terrain = TERRAIN_BLOCKED;
            grid->GetCell(n)->objectKind = CELL_OBJECT_NONE; // a feature would be passable
        }
        grid->GetCell(island)->terrain = TERRAIN_LAND;
        grid->GetCell(island)->objectKind = CELL_OBJECT_NONE;

        for (int placed = 0; placed < 100;) {
            HexCoord h = HexFromCellIndex(roll(HEX_CELL_COUNT));
            if (!IsValidHex(h) || grid->GetCell(h)->terrain != TERRAIN_LAND || units.ground[HexCellIndex(h)])
                continue;
            units.ground[HexCellIndex(h)] = int8_t(1 + roll(24));
            ++placed;
        }
        westEnd = MakeHexCoord(1, 2);
        eastEnd = MakeHexCoord(46, 35);
        for (HexCoord h : {westEnd, eastEnd}) {
            grid->GetCell(h)->terrain = TERRAIN_LAND;
            units.ground[HexCellIndex(h)] = 0;
        }
        // Pairs whose routes run 10 to 15 hexes.
        PathSearchContext context;
        while (typical.size() < 200) {
            HexCoord a = HexFromCellIndex(roll(HEX_CELL_COUNT));
            HexCoord b = MakeHexCoord(a.column + roll(25) - 12, a.row + roll(25) - 12);
            Route route;
            if (IsValidHex(a) && IsValidHex(b) &&
                grid->FindRoute(context, a, b, route, UT_LIGHT_TANK, PATH_BLOCK_UNITS, false) &&
                route.stepCount >= 10 && route.stepCount <= 15)
                typical.push_back({a, b});
        }
    }
};

const BenchMap& Map()
{
    static const BenchMap map;
    return map;
}

void BM_TypicalRoute(benchmark::State& state)
{
    const BenchMap& map = Map();
    PathSearchContext context;
    Route route;
    size_t i = 0;
    for (auto _ : state) {
        const auto& q = map.typical[i++ % map.typical.size()];
        benchmark::DoNotOptimize(
            map.grid->FindRoute(context, q.first, q.second, route, UT_LIGHT_TANK, PATH_BLOCK_UNITS, false));
    }
}
BENCHMARK(BM_TypicalRoute)->Unit(benchmark::kMicrosecond);

// The median and the slowest of the typical searches, each timed alone.
void BM_TypicalRouteSpread(benchmark::State& state)
{
    const BenchMap& map = Map();
    PathSearchContext context;
    Route route;
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        for (const auto& q : map.typical) {
            auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(map.grid->FindRoute(context, q.first, q.second, route, UT_LIGHT_TANK,
                                                         PATH_BLOCK_UNITS, false));
            times.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times[times.size() / 2];
    state.counters["max_us"] = times.back();
}
BENCHMARK(BM_TypicalRouteSpread)->Unit(benchmark::kMillisecond);

void BM_WholeMapRoute(benchmark::State& state)
{
    const BenchMap& map = Map();
    PathSearchContext context;
    context.SetDangerCost(state.range(0) != 0);
    Route route;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.grid->FindRoute(context, map.westEnd, map.eastEnd, route, UT_LIGHT_TANK,
                                                     PATH_BLOCK_UNITS, false));
    state.counters["steps"] = route.stepCount;
}
BENCHMARK(BM_WholeMapRoute)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FailedSearch(benchmark::State& state)
{
    const BenchMap& map = Map();
    PathSearchContext context;
    Route route;
    bool lenient = state.range(0) != 0;
    for (auto _ : state) {
        // The island cannot be reached: the strict search expands everything on the mainland.
        // The lenient one crosses the wall, so it costs a whole-map search to find the way.
        bool ok = lenient ? map.grid->FindRouteLenient(context, map.westEnd, map.island, route, UT_LIGHT_TANK,
                                                       PATH_BLOCK_UNITS, false)
                          : map.grid->FindRoute(context, map.westEnd, map.island, route, UT_LIGHT_TANK,
                                                PATH_BLOCK_UNITS, false);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["nodes"] = context.NodesTaken();
    state.counters["steps"] = route.stepCount;
}
BENCHMARK(BM_FailedSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FailedAircraftSearch(benchmark::State& state)
{
    // Aircraft fly over sea and river too, so they exhaust even more of the map.
    const BenchMap& map = Map();
    PathSearchContext context;
    Route route;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.grid->FindRoute(context, map.westEnd, map.island, route, UT_FIGHTER,
                                                     PATH_BLOCK_UNITS, false));
    state.counters["nodes"] = context.NodesTaken();
}
BENCHMARK(BM_FailedAircraftSearch)->Unit(benchmark::kMicrosecond);

void BM_AircraftWholeMap(benchmark::State& state)
{
    const BenchMap& map = Map();
    PathSearchContext context;
    Route route;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.grid->FindRoute(context, map.westEnd, map.eastEnd, route, UT_FIGHTER,
                                                     PATH_BLOCK_UNITS, false));
}
BENCHMARK(BM_AircraftWholeMap)->Unit(benchmark::kMicrosecond);

} // namespace
