// The turret rigs per frame: five teams of 48 units on open land, the nine rigged classes
// between plain units of every other class, turrets turned and guns raised, recoil sliding.
//
// Goal: Team::UpdateUnitVisuals of the 240 (rigs, tints, placement, world matrices) under
// 0.5 ms. The models are the demo archive's (counter "demo" 1), else rig trees made in memory
// laid out as the model files are; nothing is drawn.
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
#include "units/classes/TurretRig.h"

namespace {

// Makes a transform node with its offset in the matrix's fourth row and hangs it under the parent;
// with no parent the caller gets a root.
SceneNode* Node(SceneNode* parent, const char* name, float y, float z)
{
    SceneNode* n = NodeInit(NodeTransform, name);
    n->local.row[3].Set(0.0f, y, z);
    if (parent)
        AttachChild(parent, n);
    return n;
}

// Builds a stand-up model from the rig table's own node names, so that a rig can find its parts by
// name. A type without a table gets just a root and a body.
SceneNode* MakeModel(int type)
{
    SceneNode* root = Node(nullptr, "Unit", 0.0f, 0.0f);
    const TurretRigTable* t = FindTurretRigTable(type);
    SceneNode* body = Node(root, "body", 0.0f, 0.0f);
    body->material = NewMaterial(t ? t->material : "standardmaterial", 0, 0, 0, 0);
    if (t) {
        SceneNode* turret = Node(root, t->turret, 0.13f, 0.02f);
        // The gun hangs under the turret, so it turns with it and its offset is relative: 0.13 +
        // 0.04 puts it at height 0.17. The left and right parts hang under the root and stay put
        // when the turret turns.
        if (t->gun)
            Node(turret, t->gun, 0.04f, -0.06f);
        if (t->left)
            Node(root, t->left, 0.0f, 0.0f);
        if (t->right)
            Node(root, t->right, 0.0f, 0.0f);
    }
    return root;
}

// Every other unit rigged, the rigs cycling through the nine classes.
const UnitType kRigged[] = {UT_LIGHT_TANK, UT_MED_TANK,  UT_HEAVY_TANK, UT_MLRS, UT_ARTILLERY,
                            UT_ANTIAIR,    UT_DESTROYER, UT_CRUISER,    UT_AEGIS};

// Sets up the 240 units once; the order matters, as materials must exist before models are made,
// and models before units are spawned.
struct RigBattle
{
    RigBattle()
    {
        InitMaterials(4096);
        InstallUnitEntryPoints();
        demo = LoadDemoUnitResources();
        // Every cell is "1", which is enough to spawn units; the 25 rows cover the types 1 to 23
        // used below.
        TableCellRows rows(25, std::vector<std::string>(20, "1"));
        GetUnitTables().LoadBasicParams(rows);
        // Without the full archive set, every type gets a made-up model, not just those that lack
        // one.
        if (!demo)
            for (int t = UT_TROOPER; t <= UT_DOOR; ++t)
                SetUnitPrototype(t, MakeModel(t));
        InstallUnitsHost(&host);
        world.reset(NodeInit(NodeTransform, "MainWorld"));
        game.world = world.get();
        hosts.game = &game;
        level = std::make_unique<Level>(hosts);
        list = std::make_unique<TeamList>(hosts);
        level->AttachTeamList(list.get());
        // No map is loaded here, so the land is written cell by cell.
        for (int i = 0; i < HEX_CELL_COUNT; ++i)
            level->GetHexGrid().GetCell(HexFromCellIndex(i))->terrain = TERRAIN_LAND;
        int n = 0;
        for (int kind = TEAM_NEUTRAL; kind <= TEAM_ENEMY; ++kind) {
            Team* team = list->FindOrCreateTeam(kind);
            for (int i = 0; i < TEAM_UNIT_SLOTS; ++i, ++n) {
                // Odd n takes a rigged class, even n walks through types 1 to 23. For n = 101, 50
                // % 9 = 5 gives UT_ANTIAIR at column 5, row 4, with yaw 75 and pitch 11.
                const UnitType type = n % 2 ? kRigged[(n / 2) % 9] : UnitType(1 + (n / 2) % 23);
                const int id = team->SpawnUnit(type, MakeHexCoord(n % 48, 2 * (n / 48)), 0, false, 1.0f);
                // Rigs are counted by what the unit is, not by odd n, so a turreted type met in
                // the 1 to 23 cycle counts too.
                if (auto* rig = dynamic_cast<TurretRig*>(list->FindUnitById(id))) {
                    rig->SetTurretYaw(float(15 * (n % 24)));
                    rig->SetGunPitch(float(n % 30));
                    rig->OnWeaponFired();
                    ++rigs;
                }
            }
        }
        list->SetCurrentIndex(1);
    }
    ~RigBattle()
    {
        // The units go before the level, and the host is withdrawn before it is destroyed as a
        // member. The list object itself is freed afterwards, ahead of the world and hosts
        // declared above it.
        list->Destroy();
        level->AttachTeamList(nullptr);
        level.reset();
        InstallUnitsHost(nullptr);
        ReleaseUnitResources();
    }

    bool demo = false;
    int rigs = 0;
    BenchHost host;
    BenchGame game;
    BattleHosts hosts;
    std::unique_ptr<SceneNode> world;
    std::unique_ptr<Level> level;
    std::unique_ptr<TeamList> list;
};

void BM_UpdateUnitVisualsRigs(benchmark::State& state)
{
    RigBattle battle;
    for (auto _ : state) {
        // The clock moves 16 ms per iteration, so each pass is a new frame for whatever follows
        // the frame time.
        battle.host.timer.nowMs += 16.0;
        battle.host.timer.Update();
        battle.list->UpdateUnitVisuals();
    }
    // Five teams of 48, written as a constant; one iteration's time is for all of them together.
    state.counters["units"] = 240;
    state.counters["rigs"] = battle.rigs;
    state.counters["demo"] = battle.demo ? 1 : 0;
}
BENCHMARK(BM_UpdateUnitVisualsRigs)->Unit(benchmark::kMicrosecond);

} // namespace
