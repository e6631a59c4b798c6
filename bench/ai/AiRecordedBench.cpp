// The computer player's pass on recorded positions of the 48 x 38 demo map: computer-against-
// computer games on "Delta" are played and the battle written as a save slot at each computer
// turn's start; each recorded turn is then loaded, topped up by seeded spawns to 48 units a
// side and planned with the worker thread live. Heap figures come from the binary's counting
// operator new.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "CountingHeap.h"

#ifdef ZYFOR_PROGRAM_DIR

#include "ai/AiTestWorld.h"
#include "ai/ComputerPlayer.h"
#include "battle/PathSearch.h"
#include "battle/SaveSlot.h"
#include "game/HeadlessProgram.h"
#include "game/Profile.h"
#include "game/SavedBattles.h"

using namespace aiworld;

namespace {

constexpr int kRecordedTurns = 100;

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double Quantile(std::vector<double> v, int percent)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * size_t(percent) / 100)];
}

ComputerPlayer* ComputerOf(Team* team)
{
    return team ? dynamic_cast<ComputerPlayer*>(team->GetAiPlayer()) : nullptr;
}

// Both seats to the computer, instant moves and fast-forward, the planner running beside the
// passes: the battle as a save slot at every computer turn's start (its units' turn reset
// done), and each turn's thinking time (StartPlanning to the planner done, the passes going on
// meanwhile), until count turns are held.
int RecordDeltaTurns(headless::Program& program, int count, std::vector<std::vector<uint8_t>>& slots,
                     std::vector<double>& thinking)
{
    int games = 0;
    Game* game = program.game;
    game->GetProfile()->SetFlags(game->GetProfile()->GetFlags() | PROFILE_FLAG_INSTANT_MOVE);
    for (uint32_t seed = 1; int(slots.size()) < count && seed <= 8; ++seed) {
        ReseedRandom(0, seed);
        ReseedRandom(1, seed * 7 + 1);
        game->GetProfile()->SetMapPath("Campaigns\\Skirmish\\Delta");
        game->SetGameState(STATE_LOAD_SKIRMISH_MAP);
        ++games;
        const Team* turnTeam = nullptr;
        ComputerPlayer* timed = nullptr;
        Clock::time_point started;
        for (int pass = 0; pass < 2000000 && int(slots.size()) < count; ++pass) {
            const int state = game->GetGameState();
            if (state == STATE_WON || state == STATE_LOST)
                break;
            Team* current = program.Current();
            ComputerPlayer* ai = ComputerOf(current);
            if (current != turnTeam && ai) {
                slots.push_back(SavedBattles::WriteSlot(*game, "recorded"));
                started = Clock::now();
                timed = ai;
            }
            turnTeam = current;
            if (ai) {
                ai->SetWaitForPlanner(false);
                game->StartFastForward();
            }
            // Started is taken as the turn changes hands; the planner starts a few passes later,
            // at the turn's entry, so the figure is if anything too long.
            if (timed && timed == ai && ai->GetTurnState() != AiTurnState::Start &&
                ai->GetTurnState() != AiTurnState::Thinking) {
                thinking.push_back(Ms(started, Clock::now()));
                timed = nullptr;
            }
            if (!program.Pass())
                return games;
        }
        game->SetGameState(STATE_QUIT_TO_MENU);
        program.Pass();
    }
    return games;
}

// Loads a recorded slot into the running program; the computer side whose turn it is.
ComputerPlayer* LoadRecorded(headless::Program& program, const std::vector<uint8_t>& slot)
{
    Game* game = program.game;
    std::span<uint8_t> target = game->GetProfile()->GetSaveSlot(0);
    if (slot.size() != SAVE_SLOT_SIZE || target.size() != SAVE_SLOT_SIZE)
        return nullptr;
    std::memcpy(target.data(), slot.data(), SAVE_SLOT_SIZE);
    if (!game->GetSavedBattles()->LoadGameFromSlot(*game, 0))
        return nullptr;
    return ComputerOf(program.Current());
}

// Seeded spawns on free plain land until every fighting side holds 48 units; the fewest live
// units a fighting side then holds.
int TopUp(Game& game, uint32_t seed)
{
    TeamList* list = game.GetTeamList();
    HexGrid* grid = list ? list->GetGrid() : nullptr;
    if (!grid)
        return 0;
    int fewest = TEAM_UNIT_SLOTS;
    std::mt19937 rng(seed);
    const UnitType types[] = {UT_TROOPER, UT_LIGHT_TANK, UT_MED_TANK, UT_ARTILLERY, UT_GRUNT, UT_SNIPER};
    for (int t = 0; t < TEAM_LIST_SLOTS; ++t) {
        Team* team = list->GetTeam(t);
        if (!team || team->GetSide() == TEAM_SIDE_NEUTRAL)
            continue;
        for (int tries = 0; tries < 20000 && team->CountLiveUnits() < TEAM_UNIT_SLOTS; ++tries) {
            const HexCoord h = MakeHexCoord(int(rng() % 48), int(rng() % 38));
            const HexCell* cell = IsValidHex(h) ? grid->GetCell(h) : nullptr;
            if (!cell || cell->terrain != TERRAIN_LAND || cell->objectKind != 0 || list->FindUnitAt(h))
                continue;
            team->SpawnUnit(types[rng() % std::size(types)], h, 0, false, 1.0f);
        }
        fewest = std::min(fewest, team->CountLiveUnits());
    }
    return fewest;
}

struct PassFigures
{
    std::vector<double> passMs, routes, nodes, peakAboveIdle;
};

// One pass of the side whose turn it is, waited for: StartPlanning to the planner's end.
void TimePass(ComputerPlayer& ai, PassFigures& out)
{
    ai.SetWaitForPlanner(true);
    ai.BeginTurn();
    const PathSearchContext& routes = ai.GetRouteContext();
    const uint64_t searches = routes.SearchesBegun(), nodes = routes.NodesTakenInAll();
    const size_t idle = countingheap::HeldNow();
    countingheap::MarkPeak();
    const Clock::time_point t0 = Clock::now();
    ai.StartPlanning();
    ai.StepTurn(); // Start: on to Thinking
    ai.StepTurn(); // Thinking: joins the planner
    const Clock::time_point t1 = Clock::now();
    out.passMs.push_back(Ms(t0, t1));
    out.routes.push_back(double(routes.SearchesBegun() - searches));
    out.nodes.push_back(double(routes.NodesTakenInAll() - nodes));
    out.peakAboveIdle.push_back(
        double(countingheap::PeakSinceMark() - std::min(idle, countingheap::PeakSinceMark())));
    ai.StopThread();
}

struct Recording
{
    std::vector<std::vector<uint8_t>> slots;
    std::vector<double> liveThinkingMs;
};

void BM_RunRecordedDelta(benchmark::State& state)
{
    InstallComputerPlayer();
    SetComputerSeats(1u << TEAM_BLUE);
    PassFigures figures;
    std::vector<double> thinking;
    Recording rec;
    int loaded = 0, games = 0, fewestUnits = TEAM_UNIT_SLOTS;
    {
        headless::Program program;
        if (!program.Start()) {
            state.SkipWithError("no program");
            SetComputerSeats(0);
            InstallAiPlayerMaker(nullptr);
            return;
        }
        games = RecordDeltaTurns(program, kRecordedTurns, rec.slots, rec.liveThinkingMs);
        for (auto _ : state) {
            for (size_t i = 0; i < rec.slots.size(); ++i) {
                // The pass, waited for.
                ComputerPlayer* ai = LoadRecorded(program, rec.slots[i]);
                if (!ai)
                    continue;
                ++loaded;
                fewestUnits = std::min(fewestUnits, TopUp(*program.game, uint32_t(1000 + i)));
                TimePass(*ai, figures);
                // The thinking time again with the main thread passing beside the planner.
                ai = LoadRecorded(program, rec.slots[i]);
                if (!ai)
                    continue;
                TopUp(*program.game, uint32_t(1000 + i));
                ai->SetWaitForPlanner(false);
                ai->BeginTurn();
                const Clock::time_point t0 = Clock::now();
                ai->StartPlanning();
                program.PassUntil([&] { return !ai->IsThinking(); }, 100000);
                thinking.push_back(Ms(t0, Clock::now()));
                ai->StopThread();
            }
        }
        program.game->SetGameState(STATE_QUIT_TO_MENU);
        program.Pass();
    }
    SetComputerSeats(0);
    InstallAiPlayerMaker(nullptr);
    state.counters["turns"] = double(loaded);
    state.counters["games"] = double(games);
    state.counters["fewest_units_a_side"] = double(fewestUnits);
    state.counters["pass_median_ms"] = Quantile(figures.passMs, 50);
    state.counters["pass_p95_ms"] = Quantile(figures.passMs, 95);
    state.counters["pass_max_ms"] = Quantile(figures.passMs, 100);
    state.counters["routes_median"] = Quantile(figures.routes, 50);
    state.counters["routes_max"] = Quantile(figures.routes, 100);
    state.counters["astar_nodes_median"] = Quantile(figures.nodes, 50);
    state.counters["astar_nodes_max"] = Quantile(figures.nodes, 100);
    state.counters["pass_heap_peak_max_KiB"] = Quantile(figures.peakAboveIdle, 100) / 1024.0;
    state.counters["thinking_p95_ms"] = Quantile(thinking, 95);
    state.counters["thinking_recorded_p95_ms"] = Quantile(rec.liveThinkingMs, 95);
}

} // namespace

BENCHMARK(BM_RunRecordedDelta)->Iterations(1)->Unit(benchmark::kMillisecond);

#endif
