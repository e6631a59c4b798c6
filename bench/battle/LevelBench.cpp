// Loading the 48 x 38 demo mission headless, and a turn of mission scripts.
//
// Goals: LoadLevel and CreateTeams of the mission map, its mission and scripts from memory,
// under 20 ms; 32 scripts of the demo's mix stepped by StepAll for 600 passes (a turn), each
// pass under 167 microseconds (1 % of a 60 Hz frame).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "battle/Level.h"
#include "battle/MissionScript.h"
#include "battle/TeamList.h"
#include "battle/UnitServices.h"
#include "core/ScriptReader.h"
#include "tools/zyfor-maps/MapSource.h"

namespace {

class BenchUnit : public Unit
{
public:
    BenchUnit(UnitType type, Team* team, int id) : Unit(team, id), type_(type) {}
    UnitType GetType() const override { return type_; }

private:
    UnitType type_;
};

class BenchAction : public UnitAction
{
public:
    BenchAction(int kind, HexCoord to) : kind_(kind), to_(to) {}
    // Counts calls rather than time: calls 1 to 9 return false, the tenth and later ones true.
    bool Update(bool) override { return ++steps_ >= 10; }
    int GetKind() const override { return kind_; }
    // Writes out for every kind, but only a plain move returns true; the other kinds are made with
    // NO_HEX.
    bool GetDestination(HexCoord& out) const override
    {
        out = to_;
        return kind_ == UNIT_ACTION_MOVE;
    }

private:
    int kind_;
    HexCoord to_;
    int steps_ = 0;
};

class BenchCosts : public UnitCostProvider
{
public:
    UnitTerrainCosts GetTerrainCosts(UnitType type) const override
    {
        // A valid type pays 1 on every terrain, an invalid one gets 0 throughout.
        float c = IsValidUnitType(type) ? 1.0f : 0.0f;
        return {c, c, c, c, c, c, c};
    }
};

class BenchGame : public GameHost
{
public:
    // A fixed step, so the script passes do not depend on the real clock.
    float GetDeltaSeconds() const override { return 0.02f; }
};

void InstallBenchUnits()
{
    // Shared by all battles of the run and not reset between them, so the handed-out ids keep
    // rising.
    static int nextId = 1;
    UnitEntryPoints e;
    e.createUnit = [](UnitType type, Team* team, int id) -> std::unique_ptr<Unit> {
        // An id of 0 takes the next number; any other id is kept and leaves the counter alone.
        return std::make_unique<BenchUnit>(IsValidUnitType(type) ? type : UT_LIGHT_TANK, team,
                                           id ? id : nextId++);
    };
    e.moveAction = [](HexCoord h) -> std::unique_ptr<UnitAction> {
        return std::make_unique<BenchAction>(UNIT_ACTION_MOVE, h);
    };
    e.routeMoveAction = [](const Route&) -> std::unique_ptr<UnitAction> {
        return std::make_unique<BenchAction>(UNIT_ACTION_ROUTE_MOVE, NO_HEX);
    };
    e.loadCargoAction = [](Unit*) -> std::unique_ptr<UnitAction> {
        return std::make_unique<BenchAction>(UNIT_ACTION_LOAD_CARGO, NO_HEX);
    };
    e.killAction = [](int) -> std::unique_ptr<UnitAction> {
        return std::make_unique<BenchAction>(UNIT_ACTION_KILL, NO_HEX);
    };
    InstallUnitEntryPoints(e);
}

const MapBuild& DeltaMap()
{
    // Built on the first call only. Both benchmarks call this before their timing loops, so
    // reading and building the source are not measured.
    static MapBuild build = [] {
        std::ifstream in(std::string(ZYFOR_SOURCE_DIR) + "/data/maps/delta.txt", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MapBuild b;
        std::string error;
        BuildMapSource(text, MAP_TOOL_VERSION, b, error);
        return b;
    }();
    return build;
}

void Open(ScriptReader& r, const std::string& text)
{
    // A view of the string's bytes, not a copy. In Load the strings belong to the caller's
    // MapBuild, which outlives both readers.
    r.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                "bench");
}

struct Battle
{
    // The level and the list are given pointers to these two, so they are declared first and
    // destroyed last.
    BenchCosts costs;
    BenchGame game;
    std::unique_ptr<Level> level;
    std::unique_ptr<TeamList> list;
    Battle()
    {
        BattleHosts hosts;
        hosts.game = &game;
        level = std::make_unique<Level>(hosts);
        list = std::make_unique<TeamList>(hosts);
        level->GetHexGrid().SetCostProvider(&costs);
    }
    // The level goes before the list it was handed in CreateTeams. Left to member order, the list
    // would be destroyed first.
    ~Battle()
    {
        list->Destroy();
        level.reset();
        list.reset();
    }
    bool Load(const MapBuild& b)
    {
        // Only the map load decides the result; on failure no mission, script or team is set up.
        if (!level->LoadLevelWithMap("Bench/NoSuchFolder", b.map))
            return false;
        ScriptReader m, s;
        Open(m, b.mission);
        level->LoadMissionFrom(m);
        Open(s, b.script);
        level->GetScriptSet()->LoadFrom(s);
        level->CreateTeams(*list);
        return true;
    }
};

void BM_LoadLevelAndCreateTeams(benchmark::State& state)
{
    InstallBenchUnits();
    const MapBuild& b = DeltaMap();
    for (auto _ : state) {
        // Lives inside the loop body, so construction and teardown count towards the time as well.
        Battle battle;
        if (!battle.Load(b))
            state.SkipWithError("the demo map does not load");
        benchmark::DoNotOptimize(battle.list->FindTeam(TEAM_BLUE));
    }
    state.SetLabel("goal < 20 ms");
}
BENCHMARK(BM_LoadLevelAndCreateTeams)->Unit(benchmark::kMillisecond);

// The demo's mix, eight times over: waits on pauses and help icons, instant spawns, moves,
// hotspots and named-unit commands.
std::string ScriptMix()
{
    std::string text;
    for (int i = 0; i < 32; ++i) {
        std::string n = std::to_string(i);
        // Columns 5 to 36, one per script, so that no two spawns share a hex.
        std::string col = std::to_string(5 + i);
        switch (i % 4) {
        case 0:
            text += "[P" + n + "]\n{\nSPAWN(U" + n + ",UT_GRUNT,K" + col +
                    ",TEAM_ALLY1,TD_BELOW)\nPAUSE(20)\nMOVEUNIT(U" + n + ",L" + col + ")\n}\n";
            break;
        // Stops the unit of the script before it: script 5 names U4.
        case 1:
            text += "[P" + n + "]\n{\nHOTSPOT(M" + col + ")\nHELPICON(M" + col +
                    ",MSN_DELTA_HELP,2)\nPAUSE(20)\nSTOPUNIT(U" + std::to_string(i - 1) + ")\n}\n";
            break;
        case 2:
            text += "[P" + n + "]\n{\nSPAWN(U" + n + ",UT_SKYHOOK,N" + col +
                    ",TEAM_ALLY1,TD_BELOW)\nPAUSE(20)\nDROPUNIT(U" + n + ")\nLANDUNIT(U" + n + ")\n}\n";
            break;
        // Names the hex where the script three places back spawns its unit: script 7 uses K9,
        // where script 4 puts U4.
        default:
            text += "[P" + n + "]\n{\nWAITINTEL\nASSIGNUNITNAME(K" + std::to_string(5 + i - 3) + ",A" + n +
                    ")\nPAUSE(20)\nRELINQUISH(A" + n + ")\n}\n";
            break;
        }
    }
    return text;
}

void BM_ScriptsStepAllTurn(benchmark::State& state)
{
    InstallBenchUnits();
    // A copy, because the script is replaced and DeltaMap's build is shared.
    MapBuild b = DeltaMap();
    b.script = ScriptMix();
    int64_t passes = 0;
    for (auto _ : state) {
        // A fresh battle each turn, so the pauses wait again and the spawns find free slots.
        state.PauseTiming();
        auto battle = std::make_unique<Battle>();
        if (!battle->Load(b) || battle->level->GetScriptSet()->GetScriptCount() != 32) {
            state.SkipWithError("the script mix does not load");
            return;
        }
        MissionScriptSet& set = *battle->level->GetScriptSet();
        state.ResumeTiming();
        for (int i = 0; i < set.GetScriptCount(); ++i)
            set.GetScript(i)->Start();
        for (int pass = 0; pass < 600; ++pass)
            benchmark::DoNotOptimize(set.StepAll());
        passes += 600;
        // Teardown stays untimed, and the timer must run again before the next iteration pauses
        // it.
        state.PauseTiming();
        battle.reset();
        state.ResumeTiming();
    }
    // Inverted rate, so timed seconds per pass: 0.06 s over 1200 passes shows as 50 microseconds.
    state.counters["per_pass"] =
        benchmark::Counter(double(passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("a turn of 600 passes; goal per pass < 167 us");
}
BENCHMARK(BM_ScriptsStepAllTurn)->Unit(benchmark::kMicrosecond);

} // namespace
