// The fast route search against the plain reference on thousands of random maps, unit types,
// modes and flags: routes, costs and the number of nodes taken must be identical. And every
// route's cost must be what its own steps cost, priced here from the rules.
#include <gtest/gtest.h>

#include <random>

#include "BattleTestSupport.h"
#include "ReferencePathSearch.h"
#include "battle/PathSearch.h"

namespace {

struct RandomBattle
{
    TestBattlefield b;
    std::vector<HexCoord> cells;       // the playable area
    std::vector<HexCoord> interesting; // hexes with units or structures
};

template <typename T> T Pick(std::mt19937& rng, std::initializer_list<T> values)
{
    return values.begin()[std::uniform_int_distribution<size_t>(0, values.size() - 1)(rng)];
}

bool Chance(std::mt19937& rng, double p)
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p;
}

void MakeBattle(RandomBattle& rb, std::mt19937& rng, bool fullMap)
{
    TestBattlefield& b = rb.b;
    int w = fullMap ? HEX_COLUMNS : std::uniform_int_distribution<int>(3, 14)(rng);
    int h = fullMap ? HEX_ROWS : std::uniform_int_distribution<int>(3, 12)(rng);
    int c0 = std::uniform_int_distribution<int>(0, HEX_COLUMNS - w)(rng);
    int r0 = std::uniform_int_distribution<int>(0, HEX_ROWS - h)(rng);
    bool rough = Chance(rng, 0.5);
    int structureId = 1;
    for (int c = c0; c < c0 + w; ++c) {
        for (int r = r0; r < r0 + h; ++r) {
            HexCoord hex = MakeHexCoord(c, r);
            if (!IsValidHex(hex))
                continue;
            rb.cells.push_back(hex);
            HexCell& cell = *b.grid->GetCell(hex);
            cell.terrain = rough ? Pick(rng, {1, 2, 3, 3, 3, 3, 4, 4, 5, 0})
                                 : Pick(rng, {3, 3, 3, 3, 3, 3, 3, 4, 1, 5, 2});
            cell.paved = Chance(rng, 0.2);
            cell.level = Pick(rng, {0, 0, 0, 0, 1, 1, 2, 3});
            double o = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
            if (o < 0.08) {
                cell.objectKind = CELL_OBJECT_FEATURE;
                cell.subType = std::uniform_int_distribution<int>(1, 8)(rng);
            } else if (o < 0.13) {
                cell.objectKind = CELL_OBJECT_STRUCTURE;
                cell.subType = Pick(rng, {1, 1, 2, 3, 6});
                b.units.SetStructure(hex, structureId);
                // Some structures cover their neighbours below as well.
                if (cell.subType != 1 && Chance(rng, 0.5)) {
                    for (int dir : {3, 4}) {
                        HexCoord n;
                        if (HexNeighbour(hex, dir, n)) {
                            b.grid->GetCell(n)->objectKind = CELL_OBJECT_STRUCTURE;
                            b.grid->GetCell(n)->subType = cell.subType;
                            b.units.SetStructure(n, structureId);
                        }
                    }
                }
                ++structureId;
                rb.interesting.push_back(hex);
            } else if (o < 0.16) {
                cell.objectKind = CELL_OBJECT_UNIT_START;
                cell.subType = std::uniform_int_distribution<int>(1, 24)(rng);
            }
            if (cell.terrain == TERRAIN_SEA && Chance(rng, 0.1))
                b.grid->MainLayer().overlay[HexCellIndex(hex)] = HEX_OVERLAY_FERRY_LANDING;
            if (Chance(rng, 0.3))
                for (int t = 0; t < UNIT_TYPE_COUNT; ++t)
                    b.grid->MainLayer().threat[HexCellIndex(hex)][t] =
                        uint16_t(std::uniform_int_distribution<int>(0, 60)(rng));
            if (Chance(rng, 0.12)) {
                UnitType t = UnitType(std::uniform_int_distribution<int>(1, 24)(rng));
                if (Chance(rng, 0.15))
                    t = UT_APC;
                // Mostly standing units; now and then one carried aloft, in no ground layer.
                b.units.Place(b.units.ground, hex, t, !Chance(rng, 0.1), false);
                rb.interesting.push_back(hex);
            }
            if (Chance(rng, 0.06)) {
                UnitType t = Pick(rng, {UT_SKYHOOK, UT_BOMBER, UT_FIGHTER});
                bool flying = Chance(rng, 0.7);
                b.units.Place(b.units.air, hex, t, !flying, flying);
                rb.interesting.push_back(hex);
            }
        }
    }
    for (UnitTerrainCosts& row : b.costs.rows) {
        float* v = &row.feature;
        for (int i = 0; i < 7; ++i)
            v[i] = Pick(rng, {0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.5f, 2.0f, 3.0f, 5.0f});
    }
}

HexCoord PickHex(std::mt19937& rng, const RandomBattle& rb)
{
    if (!rb.interesting.empty() && Chance(rng, 0.3))
        return rb.interesting[std::uniform_int_distribution<size_t>(0, rb.interesting.size() - 1)(rng)];
    if (Chance(rng, 0.02))
        return MakeHexCoord(std::uniform_int_distribution<int>(-1, 48)(rng), 37); // often invalid
    return rb.cells[std::uniform_int_distribution<size_t>(0, rb.cells.size() - 1)(rng)];
}

// A strict search may find that there is no route before it has searched everything (at once
// with the route regions built, or once it sees the goal walled in), so a failed search may
// take fewer nodes than the reference, never more; answered counts those the regions answered.
void CompareOn(std::mt19937& rng, const RandomBattle& rb, PathSearchContext& context, int searches,
               int& found, bool regions = false, int* answered = nullptr)
{
    for (int s = 0; s < searches; ++s) {
        HexCoord start = PickHex(rng, rb);
        HexCoord goal = Chance(rng, 0.05) ? start : PickHex(rng, rb);
        UnitType type = UnitType(std::uniform_int_distribution<int>(1, 24)(rng));
        int mode = std::uniform_int_distribution<int>(0, 2)(rng);
        bool target = Chance(rng, 0.3);
        bool lenient = Chance(rng, 0.3);
        bool danger = Chance(rng, 0.3);

        context.SetDangerCost(danger);
        Route fast;
        bool fastOk = lenient ? rb.b.grid->FindRouteLenient(context, start, goal, fast, type, mode, target)
                              : rb.b.grid->FindRoute(context, start, goal, fast, type, mode, target);
        ReferencePathSearch reference(*rb.b.grid, &rb.b.units, &rb.b.grid->MainLayer(), danger);
        Route slow;
        bool slowOk = reference.FindRoute(start, goal, slow, type, mode, target, lenient);

        std::string what = "start " + std::to_string(start.column) + "," + std::to_string(start.row) +
                           " goal " + std::to_string(goal.column) + "," + std::to_string(goal.row) +
                           " type " + std::to_string(type) + " mode " + std::to_string(mode) + " target " +
                           std::to_string(target) + " lenient " + std::to_string(lenient) + " danger " +
                           std::to_string(danger);
        ASSERT_EQ(fastOk, slowOk) << what;
        if (fastOk) {
            ASSERT_EQ(context.NodesTaken(), reference.NodesTaken()) << what;
        } else if (!regions) {
            ASSERT_LE(context.NodesTaken(), reference.NodesTaken()) << what;
        } else if (answered && context.NodesTaken() == 3 && reference.NodesTaken() > 3) {
            ++*answered;
        }
        ASSERT_EQ(fast.stepCount, slow.stepCount) << what;
        ASSERT_EQ(fast.totalCost, slow.totalCost) << what;
        for (int i = 0; i < fast.stepCount; ++i)
            ASSERT_EQ(fast.directions[i], slow.directions[i]) << what << " step " << i;
        found += fastOk;
    }
}

// What the search's rules make a route cost, step by step from the start: the terrain step
// (doubled onto a unit of the mover's layer unless units are ignored, 100 for an impassable
// step of a lenient search), 1% less straight on, plus the danger term; with the target flag
// the last step into the target, as the terrain makes it.
float PriceRoute(const RandomBattle& rb, const Route& route, HexCoord goal, UnitType type, int mode,
                 bool target, bool lenient, bool danger)
{
    const HexScratchLayer& layer = rb.b.grid->MainLayer();
    bool air = type >= 11 && type <= 13;
    float sum = 0.0f;
    HexCoord at = route.start;
    for (int i = 0; i < route.stepCount; ++i) {
        HexCoord next;
        EXPECT_TRUE(reference::Neighbour(at, route.directions[i], next));
        float k = mode != 0 && reference::Occupied(&rb.b.units, next, route.start, air) ? 2.0f : 1.0f;
        float step = reference::StepCost(*rb.b.grid, at, next, type, &rb.b.units, layer) * k;
        if (lenient && step == 0.0f)
            step = 100.0f * k;
        if (i > 0 && route.directions[i] == route.directions[i - 1])
            step *= 0.99f;
        if (danger)
            step += float(layer.threat[next.column * 38 + next.row][type] / 15);
        sum += step;
        at = next;
    }
    if (target && route.stepCount > 0) {
        EXPECT_NE(reference::DirectionBetween(at, goal), 6);
        sum += reference::StepCost(*rb.b.grid, at, goal, type, &rb.b.units, layer);
    }
    return sum;
}

// Searches many random pairs and prices every route found; the number of routes checked.
int CheckRouteCosts(std::mt19937& rng, const RandomBattle& rb, PathSearchContext& context, int searches)
{
    int checked = 0;
    for (int s = 0; s < searches; ++s) {
        HexCoord start = PickHex(rng, rb);
        HexCoord goal = PickHex(rng, rb);
        UnitType type = UnitType(std::uniform_int_distribution<int>(1, 24)(rng));
        int mode = std::uniform_int_distribution<int>(0, 2)(rng);
        bool target = Chance(rng, 0.2);
        bool lenient = Chance(rng, 0.3);
        bool danger = Chance(rng, 0.3);
        // A capture route stops short of the structure's hexes it crosses at no cost; its cost
        // is not the sum of the steps it keeps.
        if (target && rb.b.units.FindStructureAt(goal))
            target = false;
        context.SetDangerCost(danger);
        Route route;
        bool ok = lenient ? rb.b.grid->FindRouteLenient(context, start, goal, route, type, mode, target)
                          : rb.b.grid->FindRoute(context, start, goal, route, type, mode, target);
        if (!ok || route.stepCount == 0)
            continue;
        float priced = PriceRoute(rb, route, goal, type, mode, target, lenient, danger);
        EXPECT_EQ(route.totalCost, priced)
            << "start " << start.column << "," << start.row << " goal " << goal.column << "," << goal.row
            << " type " << type << " mode " << mode << " target " << target << " lenient " << lenient
            << " danger " << danger << " steps " << route.stepCount;
        if (route.totalCost != priced)
            return checked;
        ++checked;
    }
    return checked;
}

TEST(PathSearchRouteCost, EveryRouteCostsTheSumOfItsSteps)
{
    std::mt19937 rng(4242);
    PathSearchContext context;
    int checked = 0;
    for (int map = 0; map < 60; ++map) {
        RandomBattle rb;
        MakeBattle(rb, rng, map % 2 == 0);
        checked += CheckRouteCosts(rng, rb, context, map % 2 == 0 ? 60 : 20);
        if (HasFailure())
            return;
    }
    EXPECT_GT(checked, 500);
}

TEST(PathSearchDifferential, SmallRandomMaps)
{
    std::mt19937 rng(20261221);
    PathSearchContext context;
    int found = 0;
    int answered = 0;
    for (int map = 0; map < 3000; ++map) {
        RandomBattle rb;
        MakeBattle(rb, rng, false);
        bool regions = map % 2 == 1;
        if (regions) {
            if (map % 4 == 1)
                rb.b.grid->MainLayer().ClearOverlayFlags(HEX_OVERLAY_FERRY_LANDING);
            rb.b.grid->BuildRouteRegions();
        }
        CompareOn(rng, rb, context, 4, found, regions, &answered);
        if (HasFatalFailure())
            return;
    }
    // The maps are meant to give both outcomes plenty of times.
    EXPECT_GT(found, 2000);
    EXPECT_LT(found, 11000);
    // Many strict searches are answered by the regions without a search.
    EXPECT_GT(answered, 300);
}

TEST(PathSearchDifferential, FullRandomMaps)
{
    std::mt19937 rng(77);
    PathSearchContext context;
    int found = 0;
    int answered = 0;
    for (int map = 0; map < 40; ++map) {
        RandomBattle rb;
        MakeBattle(rb, rng, true);
        bool regions = map % 2 == 1;
        if (regions) {
            if (map % 4 == 1)
                rb.b.grid->MainLayer().ClearOverlayFlags(HEX_OVERLAY_FERRY_LANDING);
            rb.b.grid->BuildRouteRegions();
        }
        CompareOn(rng, rb, context, 5, found, regions, &answered);
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(found, 20);
    EXPECT_GT(answered, 5);
}

} // namespace
