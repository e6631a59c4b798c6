// A battle's units per fixed step and per frame: five teams of 48 units each on open land.
//
// Goals: TeamList::Step of the 240 idle units under 25 microseconds; Team::UpdateUnitVisuals of
// all of them (placement, shake, world matrices, tint, cargo) under 0.4 ms. The models are the
// demo archive's (counter "demo" 1), else small trees made in memory (a root, a body with the
// team material and six parts); nothing is drawn.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchBattle.h"
#include "battle/HexCell.h"
#include "battle/Level.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "render/MaterialTable.h"
#include "scene/Mesh.h"
#include "scene/SceneNode.h"
#include "scene/SceneSteps.h"
#include "units/UnitBase.h"
#include "units/UnitResources.h"
#include "units/UnitTables.h"
#include "units/UnitsHost.h"

namespace {

SceneNode* MakeModel(const char* name)
{
    SceneNode* root = NodeInit(NodeTransform, name);
    SceneNode* body = NodeInit(NodeTransform, "body");
    body->material = NewMaterial("Units/standardmaterial", 0, 0, 0, 0);
    AttachChild(root, body);
    for (int i = 0; i < 6; ++i)
        AttachChild(body, NodeInit(NodeTransform, ("part" + std::to_string(i)).c_str()));
    return root;
}

struct BenchBattle
{
    BenchBattle()
    {
        InitMaterials(4096);
        InstallUnitEntryPoints();
        demo = LoadDemoUnitResources();
        TableCellRows rows(25, std::vector<std::string>(20, "1"));
        GetUnitTables().LoadBasicParams(rows);
        if (!demo)
            for (int t = UT_TROOPER; t <= UT_DOOR; ++t)
                SetUnitPrototype(t, MakeModel("Unit"));
        InstallUnitsHost(&host);
        world.reset(NodeInit(NodeTransform, "MainWorld"));
        game.world = world.get();
        hosts.game = &game;
        level = std::make_unique<Level>(hosts);
        list = std::make_unique<TeamList>(hosts);
        level->AttachTeamList(list.get());
        for (int i = 0; i < HEX_CELL_COUNT; ++i)
            level->GetHexGrid().GetCell(HexFromCellIndex(i))->terrain = TERRAIN_LAND;
        int n = 0;
        for (int kind = TEAM_NEUTRAL; kind <= TEAM_ENEMY; ++kind) {
            Team* team = list->FindOrCreateTeam(kind);
            for (int i = 0; i < TEAM_UNIT_SLOTS; ++i, ++n) {
                const UnitType type = UnitType(1 + n % 23); // no gates: they hang under the map
                team->SpawnUnit(type, MakeHexCoord(n % 48, 2 * (n / 48)), 0, false, 1.0f);
            }
        }
        list->SetCurrentIndex(1);
    }
    ~BenchBattle()
    {
        list->Destroy();
        level->AttachTeamList(nullptr);
        level.reset();
        InstallUnitsHost(nullptr);
        ReleaseUnitResources();
    }

    bool demo = false;
    BenchHost host;
    BenchGame game;
    BattleHosts hosts;
    std::unique_ptr<SceneNode> world;
    std::unique_ptr<Level> level;
    std::unique_ptr<TeamList> list;
};

void BM_TeamListStepIdle(benchmark::State& state)
{
    BenchBattle battle;
    for (auto _ : state)
        battle.list->Step();
    state.counters["units"] = 240;
    state.counters["demo"] = battle.demo ? 1 : 0;
}
BENCHMARK(BM_TeamListStepIdle)->Unit(benchmark::kMicrosecond);

void BM_UpdateUnitVisuals(benchmark::State& state)
{
    BenchBattle battle;
    for (auto _ : state) {
        battle.host.timer.nowMs += 16.0;
        battle.host.timer.Update();
        battle.list->UpdateUnitVisuals();
    }
    state.counters["units"] = 240;
    state.counters["demo"] = battle.demo ? 1 : 0;
}
BENCHMARK(BM_UpdateUnitVisuals)->Unit(benchmark::kMicrosecond);

} // namespace
