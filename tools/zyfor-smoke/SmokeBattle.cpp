#include "SmokeBattle.h"

#include "ScriptedBattle.h"
#include "SmokeKeys.h"

#include "battle/Level.h"
#include "battle/LevelSceneDrawing.h"
#include "battle/StructureManager.h"
#include "battle/StructureSceneDrawing.h"
#include "battle/TeamList.h"
#include "core/DataFile.h"
#include "core/Engine.h"
#include "core/InputDevice.h"
#include "core/ScriptReader.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "scene/Camera.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"
#include "ui/Font.h"
#include "units/ProjectileManager.h"
#include "units/UnitBase.h"
#include "units/UnitResources.h"
#include "units/UnitTables.h"
#include "units/UnitsHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The battle's fixed step: one per frame, so a slow machine slows the battle instead of
// skipping its steps.
constexpr float kStepSeconds = 0.02f;
// The view keeps the middle of a map larger than this many units across.
constexpr float kLargestViewedExtent = 9.0f;
// A few craters on land near the middle, so that the decal batch has something to draw before
// any unit has fallen.
constexpr int kShownCraters = 6;

// What the battle asks of the game: its scenes, the world's light set and the clock.
class BattleGame : public GameHost
{
public:
    GameMode GetGameMode() const override { return mode; }
    SceneNode* GetWorldScene() const override { return world; }
    SceneNode* GetExplosionScene() const override { return effects; }
    // Decals blend over the ground, so they join the transparent items.
    RenderItems* GetLightSetItems() const override { return list ? &list->GetItems(true) : nullptr; }
    float GetNowSeconds() const override { return now; }
    float GetDeltaSeconds() const override { return kStepSeconds; }

    GameMode mode = GAME_MODE_SKIRMISH;
    SceneNode* world = nullptr;
    SceneNode* effects = nullptr;
    RenderList* list = nullptr;
    float now = 0.0f;
};

// What the units ask of the game: the frame clock, and for the overhead display the target,
// camera, font and UI atlas of the frame being drawn.
class SmokeUnits : public UnitsHost
{
public:
    RenderTarget* GetHudTarget() const override { return target; }
    Camera* GetCamera() const override { return camera; }
    Font* GetHudFont() const override { return DefaultFont(); }
    int GetHudAtlas() const override { return atlas; }
    const FrameTimer* GetFrameTimer() const override { return timer; }

    RenderTarget* target = nullptr;
    Camera* camera = nullptr;
    const FrameTimer* timer = nullptr;
    int atlas = 0;
};

// Members in the order they are made; the level goes first, its structures and map nodes with
// it, before the hosts and the scenes they hang under.
struct Battle
{
    std::unique_ptr<SceneNode> root;
    SceneNode* world = nullptr;   // under root
    SceneNode* effects = nullptr; // under root
    std::unique_ptr<RenderList> list;
    BattleGame game;
    SmokeUnits units;
    std::unique_ptr<LevelSceneDrawing> levelScene;
    std::unique_ptr<StructureSceneDrawing> structureScene;
    BattleHosts hosts;
    std::unique_ptr<TeamList> teams;
    std::unique_ptr<Level> level;
    std::unique_ptr<SkyCamera> camera;
    FlyCameraBindings bindings;
    bool modelsLoaded = false;
    // The scripted battle, with --play; its hits printed so far.
    std::unique_ptr<ScriptedBattle> play;
    size_t hitsPrinted = 0;
    bool resultPrinted = false;

    ~Battle()
    {
        play.reset();
        // Projectiles look their units up in the teams and hang under the world scene.
        GetUnitsHost().GetProjectiles()->Clear();
        level.reset();
        teams.reset();
        // The effect clones hang under the scenes, which go with the root.
        ReleaseUnitEffects();
        structureScene.reset();
        levelScene.reset();
        if (modelsLoaded) {
            ReleaseStructureModels();
            ReleaseUnitResources();
        }
        InstallUnitsHost(nullptr);
    }
};

Battle* g_battle = nullptr;

// A map name names one folder under the skirmish maps: no separators.
bool IsMapName(std::string_view name)
{
    return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos;
}

// The used cells' ground box: their lowest and highest x and z, and their highest surface.
struct MapBox
{
    Vec3 min, max;
    bool any = false;
};

MapBox UsedCells(const HexGrid& grid)
{
    MapBox box;
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        const HexCoord h = HexFromCellIndex(i);
        if (!IsValidHex(h) || grid.GetCell(h)->terrain == TERRAIN_NONE)
            continue;
        const Vec3 p = grid.HexToWorldAtLevel(h);
        if (!box.any) {
            box.min = box.max = p;
            box.any = true;
        }
        box.min.Set(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
        box.max.Set(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
    }
    return box;
}

// Above the map's middle and back towards its south edge, looking north and down at 55
// degrees, far enough back that a small map fits the view whole.
Matrix4 StartPose(const HexGrid& grid)
{
    const MapBox box = UsedCells(grid);
    if (!box.any)
        return Looking({0.0f, 20.0f, -14.0f}, {0.0f, 0.0f, 0.0f});
    const Vec3 centre((box.min.x + box.max.x) * 0.5f, box.min.y, (box.min.z + box.max.z) * 0.5f);
    const float extent =
        std::min(kLargestViewedExtent, 0.5f * std::max(box.max.x - box.min.x, box.max.z - box.min.z) + 0.5f);
    const float distance = 2.0f * extent + 2.5f;
    const float pitch = 55.0f * 3.14159265f / 180.0f;
    const Vec3 eye(centre.x, centre.y + distance * std::sin(pitch), centre.z - distance * std::cos(pitch));
    return Looking(eye, centre);
}

// Every third of the land cells nearest the map's middle gets a crater.
void AddShownCraters(Level& level)
{
    const HexGrid& grid = level.GetHexGrid();
    const MapBox box = UsedCells(grid);
    if (!box.any)
        return;
    const float cx = (box.min.x + box.max.x) * 0.5f, cz = (box.min.z + box.max.z) * 0.5f;
    std::vector<std::pair<float, HexCoord>> land;
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        const HexCoord h = HexFromCellIndex(i);
        if (!IsValidHex(h))
            continue;
        const HexCell& c = *grid.GetCell(h);
        if (c.terrain != TERRAIN_LAND || c.objectKind != CELL_OBJECT_NONE)
            continue;
        const Vec3 p = grid.HexToWorldAtLevel(h);
        land.push_back({(p.x - cx) * (p.x - cx) + (p.z - cz) * (p.z - cz), h});
    }
    std::sort(land.begin(), land.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < land.size() && i < size_t(3 * kShownCraters); i += 3)
        level.AddCraterDecal(int(i / 3) % 2, grid.HexToWorldOnSurface(land[i].second));
}

int CountStructures(const StructureManager* structures)
{
    int n = 0;
    for (int slot = 0; structures && slot < STRUCTURE_SLOTS; ++slot)
        n += structures->GetStructure(slot) != nullptr;
    return n;
}

// One line per unit: team, type, hex, health.
void PrintUnits(const TeamList& list)
{
    for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot) {
        const Team* t = list.GetTeam(slot);
        for (int i = 0; t && i < TEAM_UNIT_SLOTS; ++i)
            if (const Unit* u = t->GetUnit(i))
                std::printf("zyfor-smoke: unit %d %s %s at %d,%d health %.2f\n", u->GetId(),
                            std::string(t->GetName()).c_str(),
                            std::string(GetUnitTypeKey(u->GetType())).c_str(), int(u->GetHex().column),
                            int(u->GetHex().row), double(u->GetHealth()));
    }
}

void CountTeams(const TeamList& list, int& teams, int& units)
{
    teams = units = 0;
    for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
        if (const Team* t = list.GetTeam(slot)) {
            ++teams;
            units += t->CountLiveUnits();
        }
}

} // namespace

bool StartSmokeBattle(Engine& engine, const char* name, bool withUnits, bool play)
{
    StopSmokeBattle();
    const std::string folder = std::string("Campaigns/Skirmish/") + (name ? name : "");
    if (!name || !IsMapName(name) || !IsSafeDataName(folder)) {
        std::fprintf(stderr, "zyfor-smoke: \"%s\" is no map name (a folder of Campaigns/Skirmish)\n",
                     name ? name : "");
        return false;
    }

    // What start-up gives every battle: the unit resources with the tables and the structure
    // models.
    LoadUnitResources();
    InstallUnitEntryPoints();
    auto battle = std::make_unique<Battle>();
    battle->modelsLoaded = true;
    battle->units.timer = engine.Timer();
    battle->units.atlas = LoadTexture("GUI/ingameUi", 0);
    InstallUnitsHost(&battle->units);
    if (!LoadStructureModels())
        std::printf("zyfor-smoke: some structure models are missing; their structures are not drawn\n");

    battle->root = std::make_unique<SceneNode>(NodeTransform, "Battle");
    battle->world = new SceneNode(NodeTransform, "MainWorld");
    battle->effects = new SceneNode(NodeTransform, "MainExplosions");
    AttachChild(battle->root.get(), battle->world);
    AttachChild(battle->root.get(), battle->effects);
    battle->list = std::make_unique<RenderList>();
    battle->list->SetRoot(battle->root.get());

    // A map that comes with a mission plays as a campaign battle, the others as skirmishes.
    ScriptReader mission;
    battle->game.mode = mission.Open(folder + "/Mission") ? GAME_MODE_CAMPAIGN : GAME_MODE_SKIRMISH;
    // The scripted battle is a pass-and-play game of blue against green.
    if (play)
        battle->game.mode = GAME_MODE_PASS_AND_PLAY;
    battle->game.world = battle->world;
    battle->game.effects = battle->effects;
    battle->game.list = battle->list.get();
    battle->levelScene = std::make_unique<LevelSceneDrawing>(battle->game);
    battle->structureScene =
        std::make_unique<StructureSceneDrawing>(battle->world, battle->effects, LoadStructureMarkerAssets());
    battle->hosts.game = &battle->game;
    battle->hosts.levelScene = battle->levelScene.get();
    battle->hosts.scene = battle->structureScene.get();
    battle->teams = std::make_unique<TeamList>(battle->hosts);
    battle->level = std::make_unique<Level>(battle->hosts);
    if (!battle->level->LoadLevel(folder)) {
        std::fprintf(stderr, "zyfor-smoke: no map \"%s\" (%s/GameMap.Hex cannot be read)\n", name,
                     folder.c_str());
        return false;
    }
    battle->level->CreateTeams(*battle->teams);
    if (!withUnits)
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
            if (Team* t = battle->teams->GetTeam(slot))
                for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
                    if (Unit* u = t->GetUnit(i))
                        u->Die(1, nullptr);
    // The first side's turn: its overhead displays show. The scripted battle starts its own.
    if (play) {
        battle->play = std::make_unique<ScriptedBattle>(*battle->level, *battle->teams);
        battle->play->Begin();
    } else {
        NextTeam(*battle->teams);
    }
    AddShownCraters(*battle->level);

    RenderLayer& sun = *battle->list->GetLayer(0);
    sun.enabled = 1;
    sun.SetColour(0xFFFFF0D8u);
    Vec3 down;
    Vec3(0.4f, -0.8f, 0.45f).Normalised(down);
    sun.SetViewMatrix(Looking({0, 0, 0}, down));

    RenderTarget* main = engine.MainRenderTarget();
    const IntRect view{0, 0, main ? main->Width() : 1024, main ? main->Height() : 768};
    battle->camera = std::make_unique<SkyCamera>(view, 0.0f, 0.5f, 200.0f);
    battle->camera->GetView()->SetFov(45.0f);
    battle->camera->GetView()->SetPose(StartPose(battle->level->GetHexGrid()));
    battle->units.camera = battle->camera.get();
    SetUpFlyKeys(engine, battle->bindings);

    int teams = 0, units = 0;
    CountTeams(*battle->teams, teams, units);
    std::printf("zyfor-smoke: map %s (%s), %s, %d structures, %d teams, %d units\n", folder.c_str(),
                battle->game.mode == GAME_MODE_CAMPAIGN        ? "campaign"
                : battle->game.mode == GAME_MODE_PASS_AND_PLAY ? "pass and play"
                                                               : "skirmish",
                battle->level->GetMapScene() ? "model on" : "model missing",
                CountStructures(battle->level->GetStructureManager()), teams, units);
    PrintUnits(*battle->teams);
    g_battle = battle.release();
    return true;
}

void DrawSmokeBattle(Engine& engine, RenderTarget& target)
{
    Battle* b = g_battle;
    if (!b)
        return;
    b->game.now += kStepSeconds;
    if (b->play && !b->play->IsOver()) {
        // The script gives its orders and steps the level, the teams and the projectiles.
        b->play->Step();
        const std::vector<ScriptedBattleHit>& hits = b->play->GetHits();
        for (; b->hitsPrinted < hits.size(); ++b->hitsPrinted) {
            const ScriptedBattleHit& h = hits[b->hitsPrinted];
            std::printf("zyfor-smoke: day %d, unit %d hits unit %d: health %.2f -> %.2f\n", h.day,
                        h.attackerId, h.targetId, double(h.before), double(h.after));
        }
        if (b->play->IsOver() && !b->resultPrinted) {
            b->resultPrinted = true;
            std::printf("zyfor-smoke: battle over on day %d after %ld steps: %s\n", b->play->GetDay(),
                        b->play->GetSteps(), b->play->GetResult() == 3 ? "green's HQ taken" : "no result");
        }
    } else {
        b->level->Step();
        b->teams->Step();
        GetUnitsHost().GetProjectiles()->Step();
    }

    StructureManager* structures = b->level->GetStructureManager();
    if (structures)
        structures->UpdateFrame(engine.Timer());
    RunBattleFrame(*b->teams);
    FlyCamera(*b->camera->GetView(), b->bindings);
    const Matrix4& pose = b->camera->GetView()->Pose();
    b->list->Build(&pose);
    b->level->Draw();
    if (structures)
        structures->QueueDrawItems(&b->list->GetItems(false), engine.Timer());
    target.FillRectColour(IntRect{0, 0, target.Width(), target.Height()}, SMOKE_BATTLE_SKY, kBlendOff);
    target.DrawObject(b->list.get(), b->camera.get());
    b->units.target = &target;
    b->teams->DrawUnitHuds();
    b->units.target = nullptr;
    SaveScreenshotOnF12(engine, target);
}

void StopSmokeBattle()
{
    delete g_battle;
    g_battle = nullptr;
}
