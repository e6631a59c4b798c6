// Route search on a generated full map (48 x 38, mixed terrain and levels, 100 units): a
// typical route of 10 to 15 hexes, a route across the whole map, and failed searches: one for
// a goal walled off by terrain, which the route regions answer at once, goals walled in or off
// by units, which the search answers once it has walked over what it could reach, a goal off
// the map, and the walled-off goal right after cells were handed out for writing (the regions
// are looked over again at that search). A lenient search across the whole map shows what
// passing improvements on costs.
//
// A plain binary-heap Dijkstra over the same grid and costs runs in the same loop as the
// search, and the ratios of the two are reported. Goals on one core: the median typical
// search under 20 microseconds, the worst case under 300 microseconds; a typical route under
// 0.2x the Dijkstra's time to the same goal, a failed search 1.5x or less of the Dijkstra's
// time to settle the same area.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <utility>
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
    // The same units and a line of tanks across the whole map at column 30: nothing passes in
    // PATH_BLOCK_UNITS, so a search for the east end exhausts everything west of it.
    BenchUnits walled;
    std::vector<std::pair<HexCoord, HexCoord>> typical;
    HexCoord westEnd, eastEnd, island, pocket;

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
        // A hex on open land ringed by units: reachable when units are ignored, so only the
        // search can tell that a route may end beside it but never enter it.
        pocket = MakeHexCoord(12, 24);
        const HexCell& middle = *grid->GetCell(pocket);
        for (int dir = 0; dir < 6; ++dir) {
            HexCoord n;
            HexNeighbour(pocket, dir, n);
            HexCell& c = *grid->GetCell(n);
            c.terrain = TERRAIN_LAND;
            c.objectKind = CELL_OBJECT_NONE;
            c.level = middle.level;
            units.ground[HexCellIndex(n)] = int8_t(UT_LIGHT_TANK);
        }
        grid->GetCell(pocket)->terrain = TERRAIN_LAND;
        grid->GetCell(pocket)->objectKind = CELL_OBJECT_NONE;
        units.ground[HexCellIndex(pocket)] = 0;
        walled = units;
        for (int r = 0; r < HEX_ROWS; ++r)
            if (IsValidHex(MakeHexCoord(30, r)))
                walled.ground[HexCellIndex(MakeHexCoord(30, r))] = int8_t(UT_LIGHT_TANK);
        grid->BuildRouteRegions();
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

BenchMap& MutableMap()
{
    static BenchMap map;
    return map;
}

const BenchMap& Map()
{
    return MutableMap();
}

// Dijkstra with a binary heap, written plainly over the same cells, cost columns and unit
// rules as the search in PATH_BLOCK_UNITS: a step onto a unit of the mover's layer costs
// double, and such a hex leads nowhere. No estimate, no straight-on bonus.
class PlainDijkstra
{
public:
    // Settles hexes in cost order until the goal is settled or none is left; the goal's cost,
    // or -1.
    float Run(const BenchMap& map, HexCoord start, HexCoord goal, UnitType type)
    {
        return Run(map, map.units, start, goal, type);
    }
    float Run(const BenchMap& map, const BenchUnits& units, HexCoord start, HexCoord goal, UnitType type)
    {
        const HexCell* cells = map.grid->CellData();
        const HexScratchLayer& layer = map.grid->MainLayer();
        const UnitTerrainCosts costs = map.costs.GetTerrainCosts(type);
        const bool air = IsAirType(type);
        auto terrainCost = [&](int i) { return HexGrid::TerrainCostFor(cells[i], costs, layer.overlay[i]); };
        auto unitOn = [&](HexCoord h, HexOccupant& u) { return units.FindUnitAt(h, u); };
        std::fill(std::begin(dist_), std::end(dist_), INFINITY);
        std::fill(std::begin(done_), std::end(done_), false);
        heap_.clear();
        settled_ = 0;
        int s = HexCellIndex(start), target = HexCellIndex(goal);
        dist_[s] = 0.0f;
        heap_.push_back({0.0f, s});
        while (!heap_.empty()) {
            std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
            auto [d, i] = heap_.back();
            heap_.pop_back();
            if (done_[i])
                continue;
            done_[i] = true;
            ++settled_;
            if (i == target)
                return d;
            const HexCell& from = cells[i];
            if (from.terrain == TERRAIN_NONE ||
                (from.objectKind == CELL_OBJECT_STRUCTURE && from.subType != STRUCTURE_BUILD_PAD))
                continue;
            HexCoord h = HexFromCellIndex(i);
            HexOccupant u;
            if (i != s && unitOn(h, u) && u.InLayer(air))
                continue;
            float fromCost = terrainCost(i);
            for (int dir = 0; dir < 6; ++dir) {
                HexCoord n;
                if (!HexNeighbour(h, dir, n))
                    continue;
                int j = HexCellIndex(n);
                if (done_[j])
                    continue;
                const HexCell& to = cells[j];
                float c = terrainCost(j);
                bool hasUnit = unitOn(n, u);
                float cost = c;
                if (!air) {
                    if (c == 0.0f)
                        continue;
                    if (to.terrain == TERRAIN_SEA && from.terrain != TERRAIN_SEA &&
                        from.terrain != TERRAIN_SHORE)
                        continue;
                    cost = (fromCost + c) * 0.5f;
                    if (hasUnit && u.type == UT_APC)
                        cost += 10.0f;
                    int rise = to.level - from.level;
                    if (rise > 1 || rise < -1)
                        continue;
                    cost *= rise > 0 ? 1.2f : rise < 0 ? 0.833f : 1.0f;
                }
                if (hasUnit && u.InLayer(air))
                    cost *= 2.0f;
                if (cost <= 0.0f || !(d + cost < dist_[j]))
                    continue;
                dist_[j] = d + cost;
                heap_.push_back({dist_[j], j});
                std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
            }
        }
        return -1.0f;
    }
    int Settled() const { return settled_; }

private:
    float dist_[HEX_CELL_COUNT];
    bool done_[HEX_CELL_COUNT];
    std::vector<std::pair<float, int>> heap_ = std::vector<std::pair<float, int>>(HEX_CELL_COUNT * 6);
    int settled_ = 0;
};

// Times two ways of doing the same work in one run: blocks of runs of each in turn, each run
// timed alone. The ratio of the medians and the ratio of the fastest runs are reported; the
// fastest runs are the steadier figure on a busy machine, where either side may find the core
// slowed down by what ran before it.
class Comparison
{
public:
    template <typename Search, typename Plain> void Round(int runs, Search search, Plain plain)
    {
        for (int i = 0; i < runs; ++i)
            search_.push_back(Time(search));
        for (int i = 0; i < runs; ++i)
            plain_.push_back(Time(plain));
    }
    void Report(benchmark::State& state)
    {
        double s = Median(search_), p = Median(plain_);
        double sBest = *std::min_element(search_.begin(), search_.end());
        double pBest = *std::min_element(plain_.begin(), plain_.end());
        state.counters["search_us"] = s;
        state.counters["dijkstra_us"] = p;
        state.counters["ratio"] = s / p;
        state.counters["search_best_us"] = sBest;
        state.counters["dijkstra_best_us"] = pBest;
        state.counters["ratio_best"] = sBest / pBest;
    }

private:
    template <typename F> static double Time(F f)
    {
        auto t0 = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
    static double Median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::vector<double> search_, plain_;
};

// The typical searches against the Dijkstra to the same goals (the whole set per run).
void BM_TypicalRouteVsDijkstra(benchmark::State& state)
{
    const BenchMap& map = Map();
    PathSearchContext context;
    PlainDijkstra dijkstra;
    Route route;
    Comparison comparison;
    for (auto _ : state)
        comparison.Round(
            4,
            [&] {
                for (const auto& q : map.typical)
                    benchmark::DoNotOptimize(map.grid->FindRoute(context, q.first, q.second, route,
                                                                 UT_LIGHT_TANK, PATH_BLOCK_UNITS, false));
            },
            [&] {
                for (const auto& q : map.typical)
                    benchmark::DoNotOptimize(dijkstra.Run(map, q.first, q.second, UT_LIGHT_TANK));
            });
    comparison.Report(state);
}
BENCHMARK(BM_TypicalRouteVsDijkstra)->Unit(benchmark::kMillisecond);

// Failed strict searches against the Dijkstra settling everything reachable from the same
// start: 0, a goal walled off by terrain (the regions answer); 1, a goal ringed by units (the
// search finds the ring from the goal); 2, the walled-off goal for an aircraft; 3, a goal
// beyond a line of units across the map (the search walks once over everything on its side);
// 4, a goal off the map for an aircraft; 5 and 6, the off-map goal and the walled-off goal for
// an aircraft, each search right after a cell was handed out for writing and left as it was
// (a read through the writable cell lookup), so that it looks the regions over first; 7, the
// walled-off goal for an aircraft right after a cell's terrain changed, so that every search
// builds the regions again. No goal is ever reached, so each Dijkstra settles everything its
// mover can reach.
void BM_FailedSearchVsDijkstra(benchmark::State& state)
{
    BenchMap& map = MutableMap();
    PathSearchContext context;
    PlainDijkstra dijkstra;
    Route route;
    int which = int(state.range(0));
    const HexCoord offMap = MakeHexCoord(HEX_COLUMNS + 3, 20);
    HexCoord goal = which == 1                 ? map.pocket
                    : which == 3               ? map.eastEnd
                    : which == 4 || which == 5 ? offMap
                                               : map.island;
    UnitType type = which == 2 || which >= 4 ? UT_FIGHTER : UT_LIGHT_TANK;
    const BenchUnits& units = which == 3 ? map.walled : map.units;
    // A cell away from every route the searches take, which the writes of 5 to 7 go to.
    const HexCoord touched = MakeHexCoord(44, 2);
    HexCell& cell = *map.grid->GetCell(touched);
    const HexCell kept = cell;
    const int changed = kept.terrain == TERRAIN_LAND ? TERRAIN_SHORE : TERRAIN_LAND;
    context.SetOccupancy(&units);
    map.grid->BuildRouteRegions();
    Comparison comparison;
    bool flip = false;
    for (auto _ : state)
        comparison.Round(
            16,
            [&] {
                if (which == 5 || which == 6) {
                    benchmark::DoNotOptimize(map.grid->GetCell(touched));
                } else if (which == 7) {
                    flip = !flip;
                    map.grid->GetCell(touched)->terrain = flip ? changed : kept.terrain;
                }
                benchmark::DoNotOptimize(
                    map.grid->FindRoute(context, map.westEnd, goal, route, type, PATH_BLOCK_UNITS, false));
            },
            [&] { benchmark::DoNotOptimize(dijkstra.Run(map, units, map.westEnd, goal, type)); });
    comparison.Report(state);
    state.counters["nodes"] = context.NodesTaken();
    state.counters["settled"] = dijkstra.Settled();
    cell = kept;
    map.grid->BuildRouteRegions();
}
BENCHMARK(BM_FailedSearchVsDijkstra)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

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

namespace {

// What a map load or a new cost provider adds: the route regions of every movement class.
void BM_BuildRouteRegions(benchmark::State& state)
{
    BenchMap& map = MutableMap();
    for (auto _ : state)
        map.grid->BuildRouteRegions();
}
BENCHMARK(BM_BuildRouteRegions)->Unit(benchmark::kMicrosecond);

} // namespace
