// The combat rules on real units of a battle on a full-size map.
//
// Goals: CanAttackTarget + GetOddsPercent + EstimateDamageFrom of a pair under 0.3 us;
// TakeDamage under 0.2 us; CanCounterAttack at ranges 1-4 under 20 us; BuildThreatMap with
// 144 units of the other sides under 20 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "battle/BattleTestSupport.h"
#include "battle/Level.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "units/UnitBase.h"
#include "units/UnitTables.h"
#include "units/UnitTestWorld.h"

using namespace unitworld;

namespace {

// Builds the map in memory from a rule per cell, so the benchmarks need no map file and get the
// same terrain each time.
std::vector<uint8_t> FullMap()
{
    // 48 x 38: land with raised blocks, two rivers, a sea coast and scattered features.
    return WriteMapFile(12, 48, 38, 2, [](int c, int r) {
        MapRecord m;
        if (c == 12 || c == 31)
            m.terrain = TERRAIN_RIVER;
        // The tests run in order and the later one wins: column 12 is river down to row 32 and sea
        // from row 33.
        if (r >= 33)
            m.terrain = TERRAIN_SEA;
        // Blocks are 6 columns by 5 rows and only land is raised. Cell (20, 10) gives 3 + 2 = 5,
        // and 5 % 4 = 1, so it stays level; cell (0, 0) gives 0 and is raised.
        if ((c / 6 + r / 5) % 4 == 0 && m.terrain == TERRAIN_LAND)
            m.level = 1;
        if ((c * 7 + r * 3) % 29 == 0) {
            m.objectKind = CELL_OBJECT_FEATURE;
            m.subType = 1;
        }
        return m;
    });
}

// A battle of real units on the full map, with the test tables.
struct BenchBattle
{
    TestGame game;
    TestProfile profile;
    std::unique_ptr<Level> level;
    std::unique_ptr<TeamList> list;

    explicit BenchBattle(const TestTableRows& rows = TestTableRows())
    {
        // The unit tables are shared by the whole program, so each battle loads its own rows first
        // and the destructor clears them for the next one.
        GetUnitTables().LoadBasicParams(rows.basic);
        GetUnitTables().LoadDamage(rows.damage);
        InstallUnitEntryPoints();
        BattleHosts hosts;
        hosts.game = &game;
        hosts.profile = &profile;
        level = std::make_unique<Level>(hosts);
        list = std::make_unique<TeamList>(hosts);
        level->GetHexGrid().SetCostProvider(&GetUnitTables());
        // The terrain comes from the bytes of FullMap; the team list is attached only once the map
        // is loaded.
        level->LoadLevelWithMap("Bench/NoSuchFolder", FullMap());
        level->AttachTeamList(list.get());
        Grid().SetTeamList(list.get());
    }
    ~BenchBattle()
    {
        // The units go first, then the grid and the level drop their pointers to the list, and
        // only then are the two objects freed.
        list->Destroy();
        Grid().SetTeamList(nullptr);
        level->AttachTeamList(nullptr);
        level.reset();
        list.reset();
        GetUnitTables().Clear();
    }
    HexGrid& Grid() { return level->GetHexGrid(); }
    UnitBase* Spawn(int kind, UnitType type, int column, int row)
    {
        Team* team = list->FindOrCreateTeam(kind);
        // SpawnUnit hands back an id, which is looked up again to reach the unit. A null result
        // passes through the cast unchanged, and BM_BuildThreatMap relies on that when counting.
        return static_cast<UnitBase*>(
            team->FindUnitById(team->SpawnUnit(type, MakeHexCoord(column, row), 0, false, 1.0f)));
    }
};

void BM_AttackQueries(benchmark::State& state)
{
    BenchBattle b;
    UnitBase* a = b.Spawn(TEAM_ENEMY, UT_MED_TANK, 20, 10);
    UnitBase* t = b.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 20, 11);
    // The promotion and the reduced health make the queries work on something other than two fresh
    // units. One iteration covers all three queries, as the goal does.
    a->Fields().promotion = 1;
    t->SetHealth(0.7f);
    for (auto _ : state) {
        benchmark::DoNotOptimize(a->CanAttackTarget(t));
        benchmark::DoNotOptimize(t->GetOddsPercent(*a));
        benchmark::DoNotOptimize(t->EstimateDamageFrom(*a, 0.25f));
    }
}
BENCHMARK(BM_AttackQueries);

void BM_TakeDamage(benchmark::State& state)
{
    BenchBattle b;
    UnitBase* a = b.Spawn(TEAM_ENEMY, UT_MED_TANK, 20, 10);
    UnitBase* t = b.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 20, 11);
    for (auto _ : state) {
        // Health is restored before every hit, otherwise the damage would add up and later
        // iterations would measure a worn-down target. The reset is part of the measured time.
        t->SetHealth(1.0f);
        t->TakeDamage(0.33f, a);
    }
    benchmark::DoNotOptimize(t->GetHealth());
}
BENCHMARK(BM_TakeDamage);

// The attacked unit reaches 1..range hexes; the attacker stands at that range.
void BM_CanCounterAttack(benchmark::State& state)
{
    const int range = int(state.range(0));
    TestTableRows rows;
    // The rows must be changed before the battle is built, since its constructor loads them. For
    // range 3 the cells hold "1" and "3" and the attacker stands at row 13.
    rows.basic[UT_ARTILLERY][10] = "1";
    rows.basic[UT_ARTILLERY][11] = std::to_string(range);
    BenchBattle b(rows);
    UnitBase* target = b.Spawn(TEAM_BLUE, UT_ARTILLERY, 20, 10);
    UnitBase* attacker = b.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 20, 10 + range);
    // Other units around, as in a battle.
    for (int i = 0; i < 40; ++i)
        b.Spawn(i % 2 ? TEAM_BLUE : TEAM_ENEMY, UnitType(1 + i % 23), 14 + i % 12, 4 + i / 3);
    bool counters = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(counters = target->CanCounterAttack(attacker));
    // Shows whether the last answer was yes, so a timing can be told apart from one where the
    // query refused.
    state.counters["counters"] = counters ? 1 : 0;
}
BENCHMARK(BM_CanCounterAttack)->DenseRange(1, 4);

void BM_BuildThreatMap(benchmark::State& state)
{
    BenchBattle b;
    std::mt19937 rng(144);
    // Both ends are inclusive. The fixed seed repeats the layout from run to run of one build, but
    // the order in which the arguments of Spawn are evaluated is left to the compiler, so another
    // build may differ.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int placed = 0;
    for (int kind : {TEAM_BLUE, TEAM_GREEN, TEAM_YELLOW})
        for (int i = 0; i < 48; ++i)
            placed += b.Spawn(kind, UnitType(pick(1, 23)), pick(0, 47), pick(0, 32)) ? 1 : 0;
    Team* own = b.list->FindOrCreateTeam(TEAM_ENEMY);
    // The own side's units are left out of the counter, which is about the other sides only.
    for (int i = 0; i < 20; ++i)
        b.Spawn(TEAM_ENEMY, UnitType(pick(1, 23)), pick(0, 47), pick(0, 32));
    // One scratch layer serves all iterations, so its allocation is not timed; the context holds a
    // bare pointer to it.
    auto layer = std::make_unique<HexScratchLayer>();
    FillContext c;
    c.layer = layer.get();
    c.effects = false;
    for (auto _ : state)
        b.Grid().BuildThreatMap(*own, c);
    state.counters["units"] = placed;
}
BENCHMARK(BM_BuildThreatMap)->Unit(benchmark::kMillisecond);

} // namespace
