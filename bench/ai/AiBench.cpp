// The computer player on a full 48 x 38 map with 48 units a side at seeded places: the threat
// map and fronts, buying through 20 requests with near hexes, a poll while the planner thinks,
// and what one player holds in memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "CountingHeap.h"
#include "ai/AiTestWorld.h"
#include "battle/PathSearch.h"

using namespace aiworld;

namespace {

struct FullBattle
{
    AiWorld w{AiFullMapBytes(), GAME_MODE_SKIRMISH};

    FullBattle()
    {
        std::mt19937 rng(20261227);
        const UnitType types[] = {UT_TROOPER, UT_LIGHT_TANK, UT_MED_TANK, UT_ARTILLERY, UT_GRUNT, UT_SNIPER};
        for (int kind : {TEAM_ENEMY, TEAM_BLUE}) {
            int placed = 0;
            while (placed < TEAM_UNIT_SLOTS) {
                int c = 2 + int(rng() % 44), r = 2 + int(rng() % 32);
                HexCoord h = MakeHexCoord(c, r);
                if (!IsValidHex(h) || w.list->FindUnitAt(h) || w.Grid().GetCell(h)->objectKind != 0)
                    continue;
                if (w.Spawn(kind, types[rng() % std::size(types)], c, r))
                    ++placed;
            }
        }
        InstallAiTaskMakers(MakePlaceholderTaskMakers());
        BindPathSearchContext(&w.Ai().GetRouteContext());
    }
    ~FullBattle() { BindPathSearchContext(nullptr); }
};

void BM_ThreatMapAndFronts(benchmark::State& state)
{
    FullBattle b;
    for (auto _ : state) {
        b.w.Grid().BuildThreatMap(b.w.Enemy(), b.w.Ai().GetFillContext());
        b.w.Ai().PlanFronts();
        state.PauseTiming();
        state.counters["squads"] = double(b.w.Ai().GetTaskCount());
        b.w.Ai().ClearTasks();
        state.ResumeTiming();
    }
}

void BM_BuyNextTwentyNear(benchmark::State& state)
{
    FullBattle b;
    AddTeamCash(b.w.Enemy(), 1000000);
    // 36 or more live units buy nothing: this one measures the purchases with room to buy.
    for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
        if (Unit* u = b.w.Enemy().GetUnit(i); u && i >= 20)
            u->SetState(UNIT_DEAD);
    b.w.Enemy().RemoveDeadUnits();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 20; ++i)
            b.w.Ai().AddProduction(i % 2 ? UT_TROOPER : UT_MED_TANK, float(i), 0,
                                   MakeHexCoord(10 + i, 10 + i % 15));
        b.w.Ai().SetCashBudget(1000000);
        state.ResumeTiming();
        while (b.w.Ai().BuyNext())
            ;
        state.PauseTiming();
        state.counters["bought"] = double(b.w.Ai().GetPurchases().size());
        b.w.Ai().PrunePurchases();
        b.w.Enemy().RemoveDeadUnits(); // the unplaced purchases
        state.ResumeTiming();
    }
}

void BM_ThinkingPoll(benchmark::State& state)
{
    AiWorld w;
    std::atomic<bool> release{false};
    ScriptedTask* t = w.Push(AI_TASK_CAPTURE, {AI_STEP_DONE});
    t->onEvaluate = [&] {
        while (!release && !w.Ai().IsStopRequested())
            std::this_thread::yield();
    };
    w.Ai().BeginTurn();
    w.Ai().StartPlanning();
    w.Ai().StepTurn();
    for (auto _ : state)
        w.Ai().StepTurn();
    release = true;
    w.Ai().StopThread();
}

// Heap held by one computer player: its layer, route context, records for 48 units and a full
// task list.
void BM_PlayerMemory(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        AiWorld w;
        size_t before = countingheap::HeldNow();
        SetComputerSeats(1u << TEAM_GREEN);
        Team* green = w.list->FindOrCreateTeam(TEAM_GREEN);
        SetComputerSeats(0);
        auto& ai = *static_cast<ComputerPlayer*>(green->GetAiPlayer());
        for (int i = 0; i < AI_TASK_SLOTS; ++i)
            ai.PushTask(std::make_unique<ScriptedTask>(AI_TASK_UNIT, std::vector<int>{}));
        // The records of 48 units (the units themselves are the team's).
        bytes = countingheap::HeldNow() - before + TEAM_UNIT_SLOTS * sizeof(AiUnitRecord);
    }
    state.counters["player_bytes"] = double(bytes);
}

} // namespace

BENCHMARK(BM_ThreatMapAndFronts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuyNextTwentyNear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThinkingPoll)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PlayerMemory)->Iterations(1);

#ifdef ZYFOR_PROGRAM_DIR
#include <algorithm>
#include <chrono>

#include "game/HeadlessProgram.h"

namespace {

double P99(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

// The main thread's fixed step and frame on the null device, on the Coast skirmish: in blue's
// idle turn, and while the computer side's planner thinks (held thinking by a unit task whose
// weighing takes its time), side by side.
void BM_MainThreadWhilePlanning(benchmark::State& state)
{
    InstallComputerPlayer();
    headless::Program program;
    if (!program.Start() || !program.StartSkirmish("Coast")) {
        state.SkipWithError("no skirmish");
        InstallAiPlayerMaker(nullptr);
        return;
    }
    Game* game = program.game;
    std::atomic<bool> release{false};
    AiTaskMakers makers = MakePlaceholderTaskMakers();
    makers.unit = [&](ComputerPlayer& ai, Unit&) {
        auto t = std::make_unique<ScriptedTask>(AI_TASK_UNIT, std::vector<int>{AI_STEP_DONE});
        t->onEvaluate = [&] {
            while (!release && !ai.IsStopRequested())
                std::this_thread::yield();
        };
        return t;
    };
    InstallAiTaskMakers(makers);
    auto frame = [&] {
        auto t0 = std::chrono::steady_clock::now();
        game->GameStep();
        game->RenderFrame(0, 0);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    };
    std::vector<double> idle, thinking;
    auto* ai = dynamic_cast<ComputerPlayer*>(game->GetTeamList()->FindTeam(TEAM_ENEMY)->GetAiPlayer());
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i)
            idle.push_back(frame());
        release = false;
        game->SetGameState(STATE_TURN_START);
        program.PassUntil([&] { return ai && ai->IsThinking(); }, 200);
        for (int i = 0; i < 200 && ai && ai->IsThinking(); ++i)
            thinking.push_back(frame());
        release = true;
        program.PassUntil([&] { return program.BluesTurn(); }, 3000);
    }
    state.counters["idle_p99_us"] = P99(idle);
    state.counters["thinking_p99_us"] = P99(thinking);
    state.counters["thinking_frames"] = double(thinking.size());
    game->SetGameState(STATE_QUIT_TO_MENU);
    program.Pass();
    InstallAiTaskMakers(MakePlaceholderTaskMakers());
    InstallAiPlayerMaker(nullptr);
}

// Heap held after turns 1, 10 and 100 of a computer side with the real tasks on the full map
// (every thread's operator new, counted by the bench binary), and the spread of what is held
// between turns 10 and 100: what the player keeps growing over its turns once its first turns
// have sized its lists.
void BM_HeapOverTurns(benchmark::State& state)
{
    long long drift1 = 0, drift10 = 0;
    int unitsAt1 = 0;
    for (auto _ : state) {
        FullBattle b;
        InstallAiTaskMakers(MakeComputerTaskMakers());
        BindPathSearchContext(nullptr);
        b.w.Ai().InitTasks();
        AddTeamCash(b.w.Enemy(), 100000);
        // Room to buy: half the side goes.
        for (int i = 0; i < TEAM_UNIT_SLOTS; i += 2)
            if (Unit* u = b.w.Enemy().GetUnit(i))
                u->SetState(UNIT_DEAD);
        size_t at1 = 0, at10 = 0, low = SIZE_MAX, high = 0;
        for (int turn = 1; turn <= 100; ++turn) {
            b.w.list->SetDay(turn + 1);
            b.w.Enemy().RemoveDeadUnits();
            b.w.Blue().RemoveDeadUnits();
            b.w.PlayTurn();
            b.w.Ai().StopThread();
            if (turn == 1) {
                at1 = countingheap::HeldNow();
                unitsAt1 = b.w.Enemy().CountLiveUnits() + b.w.Blue().CountLiveUnits();
            }
            if (turn == 10)
                at10 = countingheap::HeldNow();
            if (turn >= 10) {
                low = std::min(low, countingheap::HeldNow());
                high = std::max(high, countingheap::HeldNow());
            }
        }
        drift1 = (long long)countingheap::HeldNow() - (long long)at1;
        drift10 = (long long)countingheap::HeldNow() - (long long)at10;
        state.counters["heap_span_10_to_100_bytes"] = double(high - low);
        state.counters["units_at_1"] = double(unitsAt1);
        state.counters["units_at_100"] = double(b.w.Enemy().CountLiveUnits() + b.w.Blue().CountLiveUnits());
        InstallAiTaskMakers(MakePlaceholderTaskMakers());
    }
    state.counters["heap_growth_1_to_100_bytes"] = double(drift1);
    state.counters["heap_growth_10_to_100_bytes"] = double(drift10);
}

} // namespace

BENCHMARK(BM_MainThreadWhilePlanning)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeapOverTurns)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

// ---- The real tasks ---------------------------------------------------------------------------

namespace {

// One free unit's plan with a full reach on the open full map: an aircraft with 128 candidate
// hexes, each with its target choice.
void BM_PlanUnitFullReach(benchmark::State& state)
{
    AiWorld w{AiFullMapBytes(), GAME_MODE_SKIRMISH};
    BindPathSearchContext(&w.Ai().GetRouteContext());
    Unit* fighter = w.Spawn(TEAM_ENEMY, UT_FIGHTER, 20, 18);
    fighter->SetAirborne(1);
    for (int i = 0; i < 12; ++i)
        w.Spawn(TEAM_BLUE, i % 2 ? UT_TROOPER : UT_LIGHT_TANK, 14 + i, 12 + (i % 4) * 3);
    w.Grid().BuildThreatMap(w.Enemy(), w.Ai().GetFillContext());
    AiUnitRecord* record = w.Ai().FindUnitRecord(fighter->GetId());
    for (auto _ : state) {
        record->PlanUnit();
        state.PauseTiming();
        record->DropOrders();
        for (int i = 0; i < AI_RECORD_SLOTS; ++i)
            const_cast<PlannedDamageEntry&>(w.Ai().GetTargetEntry(i)) = PlannedDamageEntry();
        state.ResumeTiming();
    }
    BindPathSearchContext(nullptr);
}

// A computer side's turns on the full map with 48 units a side and the real tasks, the worker
// thread live: the pass (StartPlanning to the planner done) per turn, median and p95.
void BM_RunRealTasksFullMap(benchmark::State& state)
{
    std::vector<double> passes;
    for (auto _ : state) {
        FullBattle b;
        InstallAiTaskMakers(MakeComputerTaskMakers());
        BindPathSearchContext(nullptr);
        b.w.Ai().InitTasks();
        AddTeamCash(b.w.Enemy(), 5000);
        ComputerPlayer& ai = b.w.Ai();
        ai.SetWaitForPlanner(true);
        for (int turn = 1; turn <= 30; ++turn) {
            b.w.list->SetDay(turn + 1);
            ai.BeginTurn();
            auto t0 = std::chrono::steady_clock::now();
            ai.StartPlanning();
            ai.StepTurn();
            ai.StepTurn();
            passes.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            b.w.StepUntilOver(20000);
        }
        InstallAiTaskMakers(MakePlaceholderTaskMakers());
    }
    std::sort(passes.begin(), passes.end());
    state.counters["pass_median_ms"] = passes[passes.size() / 2];
    state.counters["pass_p95_ms"] = passes[std::min(passes.size() - 1, passes.size() * 95 / 100)];
}

} // namespace

BENCHMARK(BM_PlanUnitFullReach)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunRealTasksFullMap)->Iterations(1)->Unit(benchmark::kMillisecond);
