// The game's fixed step and its passes over a full battle on the null device: the Delta
// skirmish entered through its loading state, five teams of 48 real units. A pass of 100 ms runs
// five fixed steps and draws its frame. The same pass and the program's start are also timed on
// GL (SDL's offscreen driver).
#include "game/HeadlessProgram.h"

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "units/UnitTypes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#ifdef ZYFOR_PROGRAM_DIR

namespace {

// Every team kind filled to 48 units on free land, spread over the map.
void FillTeams(Game& game)
{
    TeamList& teams = *game.GetTeamList();
    const HexGrid& grid = game.GetLevel()->GetHexGrid();
    const UnitType types[] = {UT_GRUNT, UT_TROOPER, UT_LIGHT_TANK, UT_ENGINEER};
    int cell = 0;
    for (int kind = TEAM_NEUTRAL; kind <= TEAM_ENEMY; ++kind) {
        Team* team = teams.FindOrCreateTeam(kind);
        if (!team)
            continue;
        for (int n = 0; team->HasFreeUnitSlot() && cell < HEX_CELL_COUNT; ++cell) {
            const HexCoord h = HexFromCellIndex(cell);
            if (!IsValidHex(h) || grid.GetCell(h)->terrain != TERRAIN_LAND ||
                grid.GetCell(h)->objectKind != CELL_OBJECT_NONE || teams.FindUnitAt(h))
                continue;
            team->SpawnUnit(types[n++ % 4], h, 0, false, 1.0f);
        }
    }
}

struct Battle
{
    headless::Program program;
    bool ready = false;
    explicit Battle(GpuDeviceFactory device = &headless::NullDevice) : program(std::string(), device)
    {
        ready = program.Start() && program.StartSkirmish("Delta", 5000);
        if (ready)
            FillTeams(*program.game);
        else if (program.game)
            std::fprintf(stderr, "Delta: state %d, reason %d\n", program.game->GetGameState(),
                         program.game->GetGameOverReason());
    }
};

void BM_GameStepFullBattle(benchmark::State& state)
{
    Battle b;
    if (!b.ready) {
        state.SkipWithError("the Delta battle did not start");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(b.program.game->GameStep());
}
BENCHMARK(BM_GameStepFullBattle)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PassOfFiveStepsWithItsFrame(benchmark::State& state)
{
    Battle b;
    if (!b.ready) {
        state.SkipWithError("the Delta battle did not start");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(b.program.Pass(100.0));
}
BENCHMARK(BM_PassOfFiveStepsWithItsFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same pass drawn by GL (llvmpipe under SDL's offscreen driver), its present included.
void BM_PassOfFiveStepsWithItsFrameGl(benchmark::State& state)
{
    Battle b(&headless::GlDevice);
    if (!b.ready) {
        state.SkipWithError("no GL battle");
        return;
    }
    b.program.Pass(100.0); // the shaders compiled and the textures uploaded
    for (auto _ : state)
        benchmark::DoNotOptimize(b.program.Pass(100.0));
}
BENCHMARK(BM_PassOfFiveStepsWithItsFrameGl)->Unit(benchmark::kMillisecond)->Iterations(20);

// The program's start on GL to its first front-end frame: warm (the shader cache filled by an
// untimed start first) and cold (the cache emptied before each start).
void StartToFrontEndGl(benchmark::State& state, bool cold)
{
    const std::filesystem::path cache = std::filesystem::path(ZYFOR_PROGRAM_DIR) / "ShaderCache";
    headless::Program program(std::string(), &headless::GlDevice);
    if (!program.Start()) {
        state.SkipWithError("no GL start");
        return;
    }
    program.Pass(20.0);
    program.End();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            std::error_code ec;
            std::filesystem::remove_all(cache, ec);
            state.ResumeTiming();
        }
        if (!program.Start()) {
            state.SkipWithError("no GL start");
            return;
        }
        program.Pass(20.0);
        state.PauseTiming();
        program.End();
        state.ResumeTiming();
    }
}
void BM_StartToFrontEndGlWarm(benchmark::State& state)
{
    StartToFrontEndGl(state, false);
}
void BM_StartToFrontEndGlCold(benchmark::State& state)
{
    StartToFrontEndGl(state, true);
}
BENCHMARK(BM_StartToFrontEndGlWarm)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartToFrontEndGlCold)->Unit(benchmark::kMillisecond)->Iterations(5);

// Entering the loading state to the first battle frame.
void SkirmishLoadToFirstFrame(benchmark::State& state, GpuDeviceFactory device)
{
    headless::Program program(std::string(), device);
    if (!program.Start()) {
        state.SkipWithError("no start");
        return;
    }
    for (auto _ : state) {
        program.game->GetProfile()->SetMapPath("Campaigns\\Skirmish\\Delta");
        program.game->SetGameState(STATE_LOAD_SKIRMISH_MAP);
        program.Pass(20.0);
        program.Pass(20.0);
        state.PauseTiming();
        program.game->SetGameState(STATE_QUIT_TO_MENU);
        state.ResumeTiming();
    }
}
void BM_SkirmishLoadToFirstFrame(benchmark::State& state)
{
    SkirmishLoadToFirstFrame(state, &headless::NullDevice);
}
// On GL the first iteration fills the shader cache; the median is the warm figure.
void BM_SkirmishLoadToFirstFrameGl(benchmark::State& state)
{
    SkirmishLoadToFirstFrame(state, &headless::GlDevice);
}
BENCHMARK(BM_SkirmishLoadToFirstFrameGl)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SkirmishLoadToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// The program's start to its first front-end frame, in process.
void BM_StartToFrontEnd(benchmark::State& state)
{
    headless::Program program;
    for (auto _ : state) {
        if (!program.Start()) {
            state.SkipWithError("no start");
            return;
        }
        program.Pass(20.0);
        state.PauseTiming();
        program.End();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToFrontEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

#endif
