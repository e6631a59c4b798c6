// A battle's fixed steps with five teams of 48 mixed units on the demo map "Delta", headless
// (no render back end; the demo archive's models and tables when it is there): the fixed step
// being the level's, the teams' and the projectiles' steps.
//
// Goals: one side's turn, its 48 units moving 3 hexes and attacking one after another (zoom
// off), the worst fixed step under 0.5 ms and the mean under 30 us (steps and total reported); a
// fixed step with 48 walking between hexes and eight projectiles flying under 167 us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "BenchBattle.h"
#include "battle/HexCell.h"
#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/FrameTimer.h"
#include "render/MaterialTable.h"
#include "scene/Mesh.h"
#include "scene/SceneNode.h"
#include "scene/SceneSteps.h"
#include "units/ProjectileLaunch.h"
#include "units/ProjectileManager.h"
#include "units/UnitBase.h"
#include "units/UnitOrders.h"
#include "units/UnitResources.h"
#include "units/UnitTables.h"
#include "units/UnitsHost.h"

#ifdef ZYFOR_PROGRAM_DIR
#include "core/Engine.h"
#include "tests/core/DemoArchiveMount.h"

namespace {

// The land and air types (ships stay in the sea, gates do not move).
constexpr UnitType kMixed[] = {UT_TROOPER, UT_ENGINEER,  UT_LIGHT_TANK,  UT_MED_TANK, UT_HEAVY_TANK,
                               UT_MLRS,    UT_ARTILLERY, UT_APC,         UT_TRUCK,    UT_SKYHOOK,
                               UT_BOMBER,  UT_FIGHTER,   UT_SNIPER,      UT_ANTIAIR,  UT_GRENADIER,
                               UT_GRUNT,   UT_GENERAL,   UT_SUPERSOLDIER};

// The five teams in bands of two rows, 24 columns each: blue's band (rows 5 and 6) walks three
// hexes south to stand next to green's (rows 10 and 11).
constexpr int kBandRows[5] = {26, 5, 10, 16, 21};
constexpr int kFirstColumn = 8;

struct DeltaBattle
{
    DeltaBattle()
    {
        InitMaterials(4096);
        InstallUnitEntryPoints();
        EngineSteps steps;
        InstallSceneSteps(steps);
        InitMeshTable(4096);
        archive = std::make_unique<DemoArchiveMount>(ZYFOR_PROGRAM_DIR);
        LoadUnitResources();
        InstallUnitsHost(&host);
        world.reset(NodeInit(NodeTransform, "MainWorld"));
        game.world = world.get();
        hosts.game = &game;
        level = std::make_unique<Level>(hosts);
        list = std::make_unique<TeamList>(hosts);
        loaded = level->LoadLevel("Campaigns/Skirmish/Delta");
        level->AttachTeamList(list.get());
        HexGrid& grid = level->GetHexGrid();
        grid.SetCostProvider(&GetUnitTables());
        grid.SetTeamList(list.get());
        // Delta's own start units give way to the bands.
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
            if (Team* t = list->GetTeam(slot))
                for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
                    if (Unit* u = t->GetUnit(i))
                        u->SetState(UNIT_DEAD);
        list->RemoveDeadUnits();
        int n = 0;
        for (int kind = TEAM_NEUTRAL; kind <= TEAM_ENEMY; ++kind) {
            Team* team = list->FindOrCreateTeam(kind);
            for (int i = 0; i < TEAM_UNIT_SLOTS; ++i, ++n) {
                const HexCoord hex = MakeHexCoord(kFirstColumn + i % 24, kBandRows[kind] + i / 24);
                if (HexCell* c = grid.GetCell(hex)) {
                    c->terrain = TERRAIN_LAND;
                    c->objectKind = CELL_OBJECT_NONE;
                }
                team->SpawnUnit(kMixed[n % std::size(kMixed)], hex, 3, false, 1.0f);
            }
        }
        // The cells written above are looked over again once, as a loaded map's are.
        grid.BuildRouteRegions();
        list->SetCurrentIndex(1);
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
            if (Team* t = list->GetTeam(slot))
                t->BeginTurn();
    }
    ~DeltaBattle()
    {
        GetUnitsHost().GetProjectiles()->Clear();
        list->Destroy();
        level->AttachTeamList(nullptr);
        level.reset();
        list.reset();
        InstallUnitsHost(nullptr);
        ReleaseUnitResources();
        archive.reset();
    }

    // One fixed step and its frame; the step's time in microseconds.
    double Step()
    {
        const auto start = std::chrono::steady_clock::now();
        level->Step();
        list->Step();
        GetUnitsHost().GetProjectiles()->Step();
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        // The frame after it, untimed: deaths and aims play out on the frame clock.
        host.timer.nowMs += 20.0;
        host.timer.Update();
        list->UpdateUnitVisuals();
        GetUnitsHost().GetProjectiles()->UpdateTransforms();
        UpdateUnitEffects();
        return us;
    }
    Team& Blue() { return *list->FindTeam(TEAM_BLUE); }
    Team& Green() { return *list->FindTeam(TEAM_GREEN); }

    std::unique_ptr<DemoArchiveMount> archive;
    BenchHost host;
    BenchGame game;
    BattleHosts hosts;
    std::unique_ptr<SceneNode> world;
    std::unique_ptr<Level> level;
    std::unique_ptr<TeamList> list;
    bool loaded = false;
};

// Steps until no action is in progress (at most a limit); the worst step, the worst of the
// orders' first steps (a move's range fill and route search), the sum, the count.
void RunToRest(DeltaBattle& b, double& worst, double& worstFirst, double& total, long& steps)
{
    for (int i = 0; i < 5000; ++i) {
        const double us = b.Step();
        worst = std::max(worst, us);
        if (i == 0)
            worstFirst = std::max(worstFirst, us);
        total += us;
        ++steps;
        if (!b.list->IsActionInProgress())
            return;
    }
}

void BM_SideTurnMoveAndAttack(benchmark::State& state)
{
    double worst = 0.0, worstFirst = 0.0, total = 0.0;
    long steps = 0;
    int moves = 0, attacks = 0;
    for (auto _ : state) {
        DeltaBattle b;
        if (!b.loaded) {
            state.SkipWithError("no Delta in the demo archive");
            return;
        }
        for (int i = 0; i < TEAM_UNIT_SLOTS; ++i) {
            auto* u = static_cast<UnitBase*>(b.Blue().GetUnit(i));
            if (!u)
                continue;
            const HexCoord to = MakeHexCoord(u->GetHex().column, u->GetHex().row + 3);
            if (u->QueueAction(std::make_unique<MoveAction>(to))) {
                ++moves;
                RunToRest(b, worst, worstFirst, total, steps);
            }
            // The nearest green unit it may strike from where it stands.
            Unit* target = nullptr;
            for (int j = 0; j < TEAM_UNIT_SLOTS && !target; ++j)
                if (Unit* g = b.Green().GetUnit(j);
                    g && g->GetState() == UNIT_IDLE && u->CanAttackNow() && u->CanAttackTarget(g))
                    target = g;
            if (target && u->QueueAction(std::make_unique<AttackAction>(target->GetId()))) {
                ++attacks;
                RunToRest(b, worst, worstFirst, total, steps);
            }
        }
    }
    state.counters["worst_us"] = worst;
    state.counters["worst_first_us"] = worstFirst;
    state.counters["mean_us"] = steps ? total / double(steps) : 0.0;
    state.counters["steps"] = double(steps);
    state.counters["total_ms"] = total / 1000.0;
    state.counters["moves"] = moves;
    state.counters["attacks"] = attacks;
}
BENCHMARK(BM_SideTurnMoveAndAttack)->Iterations(1)->Unit(benchmark::kMillisecond);

// 48 blue units walk back and forth between their band and three hexes south while eight shells
// and rockets fly.
void BM_StepWalkingWithProjectiles(benchmark::State& state)
{
    DeltaBattle b;
    if (!b.loaded) {
        state.SkipWithError("no Delta in the demo archive");
        return;
    }
    ProjectileManager& projectiles = *GetUnitsHost().GetProjectiles();
    auto* attacker = static_cast<UnitBase*>(b.list->FindTeam(TEAM_YELLOW)->GetUnit(0));
    auto* target = static_cast<UnitBase*>(b.list->FindTeam(TEAM_ENEMY)->GetUnit(0));
    int walking = 0;
    bool south = true;
    auto restart = [&] {
        walking = 0;
        for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
            if (auto* u = static_cast<UnitBase*>(b.Blue().GetUnit(i)); u && u->GetState() == UNIT_IDLE) {
                u->SetMovePoints(u->GetMaxMovePoints());
                const HexCoord h = u->GetHex();
                walking += u->QueueAction(
                    std::make_unique<MoveAction>(MakeHexCoord(h.column, h.row + (south ? 3 : -3))));
            }
        south = !south;
    };
    auto launch = [&] { LaunchEightProjectiles(projectiles, *attacker, *target); };
    restart();
    launch();
    long steps = 0;
    for (auto _ : state) {
        b.level->Step();
        b.list->Step();
        projectiles.Step();
        ++steps;
        if (projectiles.CountLive() < PROJECTILE_SLOTS || !b.Blue().HasBusyUnit()) {
            state.PauseTiming();
            if (!b.Blue().HasBusyUnit())
                restart();
            if (projectiles.CountLive() < PROJECTILE_SLOTS)
                launch();
            state.ResumeTiming();
        }
    }
    state.counters["walking"] = walking;
    state.counters["flying"] = projectiles.CountLive();
}
BENCHMARK(BM_StepWalkingWithProjectiles)->Unit(benchmark::kMicrosecond);

} // namespace

#endif
