// The team list's lookups and a day of turns over five teams of 48 units each (some carried,
// some flying), on a land map.
//
// Goal: TeamList::FindUnitAt on random hexes, with and without a computer player's view, at a
// median under 1 microsecond.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "battle/HexGrid.h"
#include "battle/TeamList.h"
#include "battle/Unit.h"
#include "battle/UnitServices.h"

namespace {

// Times hex lookups in a TeamList and whole days of turns, all against one battle that is built
// once. BenchBattle installs a unit factory, makes the grid land, fills the teams with units on
// shuffled hexes and draws the hexes to probe. Battle() hands that same object to every benchmark,
// so the day of turns steps the very units the lookups query. The enemy team's BenchView holds a
// fixed plan of destinations and damage; argument 1 passes it to a lookup as the view, argument 0
// passes null.
class BenchUnit : public Unit
{
public:
    BenchUnit(UnitType type, Team* team, int id) : Unit(team, id), type_(type) {}
    UnitType GetType() const override { return type_; }

private:
    UnitType type_;
};

// A plan in which a few units head somewhere and a few enemies are destroyed.
class BenchView : public AiPlayer
{
public:
    explicit BenchView(Team& team) : AiPlayer(team) {}
    Unit* FindUnitHeadingTo(HexCoord hex, bool airborneOnly) const override
    {
        // The map is ordered by id, so when several units head for the same hex the lowest id with
        // the wanted airborne state wins. An id the team can't resolve comes back null and is
        // passed over.
        for (const auto& [id, h] : destinations)
            if (h == hex)
                if (Unit* u = GetTeam().FindUnitById(id); u && u->IsAirborne() == airborneOnly)
                    return u;
        return nullptr;
    }
    bool GetUnitDestination(int id, HexCoord& out) const override
    {
        auto d = destinations.find(id);
        // A unit with no entry leaves out untouched, so callers must check the result before
        // reading it.
        if (d == destinations.end())
            return false;
        out = d->second;
        return true;
    }
    float GetPlannedDamage(int id) const override
    {
        auto d = damage.find(id);
        return d == damage.end() ? 0.0f : d->second;
    }
    bool IsUnitHeld(int) const override { return false; }
    void BeginTurn() override {}
    void StepTurn() override {}
    void StopThread() override {}
    bool IsThinking() const override { return false; }
    void AddUnit(Unit&) override {}
    void RemoveUnit(int) override {}
    void SetUnitHold(int, bool) override {}

    std::map<int, HexCoord> destinations;
    std::map<int, float> damage;
};

class BenchAiMaker : public AiPlayerMaker
{
public:
    std::unique_ptr<AiPlayer> MakeAiPlayer(Team& team) override
    {
        // Teams other than the enemy get no player. The BenchBattle constructor and View()
        // therefore ask TEAM_ENEMY for one, and the constructor's cast to BenchView depends on the
        // type made here.
        if (team.GetKind() != TEAM_ENEMY)
            return nullptr;
        return std::make_unique<BenchView>(team);
    }
};

struct BenchBattle
{
    std::unique_ptr<HexGrid> grid = std::make_unique<HexGrid>();
    BenchAiMaker aiMaker;
    std::unique_ptr<TeamList> list;
    std::vector<HexCoord> probes;
    int nextId = 1;

    BenchBattle()
    {
        UnitEntryPoints e;
        // An id of zero means "pick one": nextId supplies it and moves on, so the first such unit
        // gets 1. A nonzero id is kept and leaves nextId alone. The lambda captures this, so it
        // must not stay installed after the battle is gone.
        e.createUnit = [this](UnitType type, Team* team, int id) -> std::unique_ptr<Unit> {
            return std::make_unique<BenchUnit>(type, team, id ? id : nextId++);
        };
        InstallUnitEntryPoints(e);
        for (int i = 0; i < HEX_CELL_COUNT; ++i)
            grid->GetCell(HexFromCellIndex(i))->terrain = TERRAIN_LAND;
        BattleHosts hosts;
        hosts.aiMaker = &aiMaker;
        list = std::make_unique<TeamList>(hosts);
        list->SetGrid(grid.get());
        grid->SetOccupancy(list.get());
        // The fixed seed repeats the same layout from run to run, though std::shuffle may order
        // the cells differently under another standard library.
        std::mt19937 rng(77);
        std::vector<int> cells;
        for (int i = 0; i < HEX_CELL_COUNT; ++i)
            if (IsValidHex(HexFromCellIndex(i)))
                cells.push_back(i);
        std::shuffle(cells.begin(), cells.end(), rng);
        // Index of the next unused entry in the shuffled cells. It only moves forward, so no two
        // spawns below share a hex except a transport and its passenger.
        size_t next = 0;
        static const UnitType kTypes[] = {UT_TROOPER, UT_LIGHT_TANK, UT_APC,
                                          UT_SKYHOOK, UT_FIGHTER,    UT_TRUCK};
        for (int kind = 0; kind < TEAM_KIND_COUNT; ++kind) {
            Team* t = list->FindOrCreateTeam(kind);
            // The free slot is tested again before adding a passenger because the transport may
            // have just taken the last one. The random draw comes last in that condition, so it is
            // made only for transports with room; reordering the tests would change every later
            // unit and probe.
            while (t->HasFreeUnitSlot()) {
                HexCoord h = HexFromCellIndex(cells[next++]);
                UnitType type = kTypes[rng() % 6];
                t->SpawnUnit(type, h, 0, false, 1.0f);
                // Transports take a passenger on their hex now and then.
                if ((type == UT_APC || type == UT_SKYHOOK) && t->HasFreeUnitSlot() && rng() % 2)
                    t->SpawnUnit(UT_GRUNT, h, 0, false, 1.0f);
            }
        }
        auto* view = static_cast<BenchView*>(list->FindTeam(TEAM_ENEMY)->GetAiPlayer());
        // Slots 0, 5, 10 up to 35 are used, all within a team of 48. The destinations continue
        // from next, so they are hexes on which no unit was spawned.
        for (int i = 0; i < 8; ++i) {
            view->destinations[list->FindTeam(TEAM_ENEMY)->GetUnit(i * 5)->GetId()] =
                HexFromCellIndex(cells[next++]);
            view->damage[list->FindTeam(TEAM_BLUE)->GetUnit(i * 5)->GetId()] = 1.0f;
        }
        // Probes are drawn with repeats from the valid cells, occupied or not. BM_FindUnitAtMedian
        // splits them into batches of 64, and 4096 makes exactly 64 batches.
        for (int i = 0; i < 4096; ++i)
            probes.push_back(HexFromCellIndex(cells[rng() % cells.size()]));
    }
    ~BenchBattle()
    {
        // The list goes first, while the grid, aiMaker and the unit factory it was set up with
        // still exist. Installing empty entry points then replaces the lambda that points at this
        // object.
        list.reset();
        InstallUnitEntryPoints(UnitEntryPoints());
    }
    const AiView* View() const { return list->FindTeam(TEAM_ENEMY)->GetAiPlayer(); }
};

BenchBattle& Battle()
{
    // Built on the first call, which each benchmark makes ahead of its timed loop, so the setup
    // isn't counted in the results.
    static BenchBattle battle;
    return battle;
}

// Arg 0: no view; 1: the enemy's view.
void BM_FindUnitAt(benchmark::State& state)
{
    BenchBattle& b = Battle();
    const AiView* view = state.range(0) ? b.View() : nullptr;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.list->FindUnitAt(b.probes[i], view));
        i = (i + 1) % b.probes.size();
    }
}
BENCHMARK(BM_FindUnitAt)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// The same answers by scanning every slot, for comparison.
void BM_ScanUnitAt(benchmark::State& state)
{
    // Walks the same probes in the same order as BM_FindUnitAt, so the two timings can be set side
    // by side.
    BenchBattle& b = Battle();
    const AiView* view = state.range(0) ? b.View() : nullptr;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.list->ScanUnitAt(b.probes[i], view));
        i = (i + 1) % b.probes.size();
    }
}
BENCHMARK(BM_ScanUnitAt)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// The median of single lookups, each timed in a batch of 64 to get above the clock's grain.
void BM_FindUnitAtMedian(benchmark::State& state)
{
    BenchBattle& b = Battle();
    const AiView* view = state.range(0) ? b.View() : nullptr;
    std::vector<double> times;
    for (auto _ : state) {
        // Cleared on each iteration, so the counters describe the last pass over the probes only.
        times.clear();
        // The bound skips a trailing batch of fewer than 64 probes, which would otherwise read
        // past the end and spoil the division by 64.
        for (size_t p = 0; p + 64 <= b.probes.size(); p += 64) {
            auto start = std::chrono::steady_clock::now();
            for (size_t k = 0; k < 64; ++k)
                benchmark::DoNotOptimize(b.list->FindUnitAt(b.probes[p + k], view));
            times.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                64.0);
        }
    }
    // With 64 batches the median is element 32, the upper of the two middle values. Each value is
    // a batch average, so max_us is the slowest batch and not the slowest single lookup.
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times[times.size() / 2];
    state.counters["max_us"] = times.back();
}
BENCHMARK(BM_FindUnitAtMedian)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One day with no orders: per team the turn start (RemoveDeadUnits, NextTeam, TakeNewDay) and
// 50 fixed steps of the whole list.
void BM_DayOfTurns(benchmark::State& state)
{
    BenchBattle& b = Battle();
    // This changes the shared battle. It is registered last so that, in the default order, the
    // lookups above run on the units as they were spawned.
    for (auto _ : state) {
        for (int team = 0; team < TEAM_LIST_SLOTS; ++team) {
            b.list->RemoveDeadUnits();
            NextTeam(*b.list);
            int day = 0;
            b.list->TakeNewDay(day);
            // The per_step counter repeats this 50, so change both together. The library scales
            // that count by the iterations, divides by the time and inverts the result.
            for (int step = 0; step < 50; ++step)
                b.list->Step();
        }
    }
    // Seconds per TeamList::Step (the turn starts included, shared out).
    state.counters["per_step"] = benchmark::Counter(
        TEAM_LIST_SLOTS * 50, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DayOfTurns)->Unit(benchmark::kMicrosecond);

} // namespace
