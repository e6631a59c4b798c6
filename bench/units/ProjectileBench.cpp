// The projectiles' fixed step with the set full: eight in flight (six homing barrage rockets and
// two shells on long arcs) between two teams of 48 units on a blank map, with no world scene as
// in a headless battle.
//
// Goal: ProjectileManager::Step of eight in flight under 2 microseconds.
#include <benchmark/benchmark.h>

#include <memory>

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

    // Six rockets climbing before they turn home and two shells fired away from the target, all
    // still flying 71 steps after the launch.
    void Launch()
    {
        projectiles.Clear();
        Matrix4 up;
        up.SetIdentity();
        up.SetFromDirection(Vec3(0.0f, 1.0f, 0.1f));
        up.row[3].Assign(attacker->GetTopPosition());
        projectiles.FireRocketBarrage(up, *attacker, *target);
        Matrix4 away = up;
        away.SetFromDirection(Vec3(-1.0f, 0.5f, 0.0f));
        projectiles.FireShell(SHELL_FIRE_ANGLE, away, *attacker, *target);
        projectiles.FireShell(SHELL_FIRE_ANGLE, away, *attacker, *target);
        // Past the rockets' start delays: all eight move.
        for (int i = 0; i < 41; ++i)
            projectiles.Step();
    }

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
