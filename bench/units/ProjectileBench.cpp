// The projectiles' fixed step with the set full: eight in flight (six homing barrage rockets and
// two shells on long arcs) between two teams of 48 units on a blank map, with no world scene as
// in a headless battle.
//
// Goal: ProjectileManager::Step of eight in flight under 2 microseconds.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchBattle.h"
#include "battle/HexGrid.h"
#include "battle/TeamList.h"
#include "units/ProjectileLaunch.h"
#include "units/ProjectileManager.h"
#include "units/UnitBase.h"
#include "units/UnitsHost.h"

namespace {

class Battle
{
public:
    Battle()
    {
        list = std::make_unique<TeamList>(hosts);
        list->SetGrid(&grid);
        grid.SetTeamList(list.get());
        int id = 10;
        for (int kind : {TEAM_BLUE, TEAM_GREEN}) {
            Team* team = list->FindOrCreateTeam(kind);
            for (int i = 0; i < TEAM_UNIT_SLOTS; ++i) {
                Unit* u =
                    team->AddUnit(CreateUnitBase(kind == TEAM_BLUE ? UT_MLRS : UT_MED_TANK, nullptr, id++));
                u->SetHex(MakeHexCoord(kind == TEAM_BLUE ? 2 + i % 6 : 30 + i % 6, 2 + i / 6));
            }
        }
        attacker = static_cast<UnitBase*>(list->FindTeam(TEAM_BLUE)->GetUnit(47));
        target = static_cast<UnitBase*>(list->FindTeam(TEAM_GREEN)->GetUnit(47));
    }
    ~Battle()
    {
        projectiles.Clear();
        list->Destroy();
    }

    void Launch() { LaunchEightProjectiles(projectiles, *attacker, *target); }

    BattleHosts hosts;
    HexGrid grid;
    std::unique_ptr<TeamList> list;
    ProjectileManager projectiles;
    UnitBase* attacker = nullptr;
    UnitBase* target = nullptr;
};

void BM_ProjectileStepEight(benchmark::State& state)
{
    Battle b;
    b.Launch();
    int steps = 0;
    for (auto _ : state) {
        b.projectiles.Step();
        if (++steps == 30) {
            state.PauseTiming();
            b.Launch();
            steps = 0;
            state.ResumeTiming();
        }
    }
    state.counters["live"] = b.projectiles.CountLive();
}
BENCHMARK(BM_ProjectileStepEight);

} // namespace
