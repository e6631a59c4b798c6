// The level's scene side on the null back end with the demo archive: both demo maps load their
// model under the world, find their tree tops, fill and queue the crater batch, clone the flare
// on the reach hex and give the grid a line of fire that the map's walls block. Missing data
// leaves the parts out; without a world scene the level still loads headless.
#ifdef ZYFOR_PROGRAM_DIR

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BattleFakes.h"
#include "BattleTestSupport.h"
#include "battle/Level.h"
#include "battle/LevelSceneDrawing.h"
#include "battle/SnapshotLineOfFire.h"
#include "battle/StructureManager.h"
#include "battle/StructureSceneDrawing.h"
#include "battle/TeamList.h"
#include "core/DataFile.h"
#include "core/DemoArchiveMount.h"
#include "core/Engine.h"
#include "core/TriangleList.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/RenderTestSupport.h"
#include "scene/ParticleStore.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"
#include "scene/ScenePick.h"
#include "scene/SceneSteps.h"

namespace {

class WorldGame : public RecordingGame
{
public:
    SceneNode* GetWorldScene() const override { return world; }
    RenderItems* GetLightSetItems() const override { return items; }
    float GetNowSeconds() const override { return now; }
    SceneNode* world = nullptr;
    RenderItems* items = nullptr;
    float now = 1.0f;
};

// A test that answers every shot the same, to see that a level leaves it alone.
class FixedLineOfFire : public LineOfFireProvider
{
public:
    bool HasLineOfFire(const Vec3&, const Vec3&) const override { return false; }
};

class LevelSceneTest : public RenderEngineTest
{
protected:
    void InstallMoreSteps(EngineSteps& steps) override { InstallSceneSteps(steps); }
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        world = std::make_unique<SceneNode>(NodeTransform, "MainWorld");
        game.world = world.get();
        game.items = &items;
        scene = std::make_unique<LevelSceneDrawing>(game);
        hosts.game = &game;
        hosts.levelScene = scene.get();
        level = std::make_unique<Level>(hosts);
    }
    void TearDown() override
    {
        level.reset();
        scene.reset();
        world.reset();
        archive.reset();
        RenderEngineTest::TearDown();
    }
    void Mount() { archive.emplace(ZYFOR_PROGRAM_DIR); }

    FakeUnitFactory factory;
    WorldGame game;
    RenderItems items{16, true};
    std::unique_ptr<SceneNode> world;
    std::unique_ptr<LevelSceneDrawing> scene;
    BattleHosts hosts;
    std::unique_ptr<Level> level;
    std::optional<DemoArchiveMount> archive;
};

bool Wooded(const HexGrid& grid, HexCoord h)
{
    const HexCell& c = *grid.GetCell(h);
    return c.objectKind == CELL_OBJECT_FEATURE && (c.subType == 1 || c.subType == 3);
}

// Neither the hex nor a neighbour has a tree.
bool ClearOfTrees(const HexGrid& grid, HexCoord h)
{
    if (Wooded(grid, h))
        return false;
    for (int d = 0; d < 6; ++d) {
        HexCoord n;
        if (HexNeighbour(h, d, n) && IsValidHex(n) && Wooded(grid, n))
            return false;
    }
    return true;
}

// A shot as the range fills test it: from above the firer's level to above the target's surface.
struct Shot
{
    Vec3 from, to;
    bool found = false;
    HexCoord a = NO_HEX, b = NO_HEX;
};

// Shots two hexes along a straight line over land of level 0 with the middle hex of the level
// given; the first one found.
Shot FindShot(const HexGrid& grid, int middleLevel)
{
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        const HexCoord a = HexFromCellIndex(i);
        if (!IsValidHex(a))
            continue;
        for (int d = 0; d < 6; ++d) {
            HexCoord m, b;
            if (!HexNeighbour(a, d, m) || !IsValidHex(m) || !HexNeighbour(m, d, b) || !IsValidHex(b))
                continue;
            const HexCell &ca = *grid.GetCell(a), &cm = *grid.GetCell(m), &cb = *grid.GetCell(b);
            if (ca.terrain != TERRAIN_LAND || cb.terrain != TERRAIN_LAND || ca.level != 0 || cb.level != 0 ||
                cm.level != middleLevel || cm.terrain == TERRAIN_NONE)
                continue;
            if (!ClearOfTrees(grid, a) || !ClearOfTrees(grid, m) || !ClearOfTrees(grid, b))
                continue;
            return {grid.HexToWorldAtLevel(a) + Vec3(0.0f, 0.5f, 0.0f),
                    grid.HexToWorldOnSurface(b) + Vec3(0.0f, 0.5f, 0.0f), true, a, b};
        }
    }
    return {};
}

// What the live tree answers for the same shot.
bool LiveLineOfFire(SceneNode* map, const Shot& shot)
{
    BoxLineOfFire live([map](const LineOfFireBox& box) {
        BoundingBox extent;
        Matrix4 frame;
        LineOfFireGatherBox(box, extent, frame);
        TriangleList list;
        CollectTrianglesInBox(extent, list, map, frame);
        return AnyTriangleTouchesBox(box, list);
    });
    return live.HasLineOfFire(shot.from, shot.to);
}

class LevelSceneDemoTest : public LevelSceneTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(LevelSceneDemoTest, MapLoadsWithItsSceneParts)
{
    Mount();
    ASSERT_GE(archive->MountedCount(), 1);
    ASSERT_TRUE(level->LoadLevel(std::string("Campaigns/Skirmish/") + GetParam()));
    const HexGrid& grid = level->GetHexGrid();

    // The model hangs under the world, its tree tops switch.
    SceneNode* map = level->GetMapScene();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetParent(), world.get());
    SceneNode* tops = FindNodeByName(map, "MapTopTree");
    ASSERT_NE(tops, nullptr);
    EXPECT_GT(tops->GetChildCount(), 0);
    level->SetTreeTopsFlag(false);
    EXPECT_FALSE(tops->IsEnabled());
    level->SetTreeTopsFlag(true);
    EXPECT_TRUE(tops->IsEnabled());

    // Both batches exist, flat, with their capacities and materials.
    for (int handle : {1, 2}) {
        const ParticleSystem* batch = scene->GetBatch(handle);
        ASSERT_NE(batch, nullptr) << handle;
        EXPECT_EQ(batch->GetFlat(), 1);
        const Material* m = GetMaterial(batch->GetMaterial());
        ASSERT_NE(m, nullptr);
        const bool craters = m->name.ToBytes() == "Craters";
        EXPECT_TRUE(craters || m->name.ToBytes() == "Shadows") << m->name.ToBytes();
        EXPECT_EQ(batch->Capacity(), craters ? CRATER_BATCH_CAPACITY : SHADOW_BATCH_CAPACITY);
        EXPECT_NE(m->GetTextureSlot(0), 0) << "the generated texture is in the archive";
        if (craters) {
            EXPECT_EQ(m->sortOrder, 900);
            EXPECT_EQ(m->flags, uint32_t(MaterialBump));
            EXPECT_NE(m->bumpMap, 0);
        }
    }

    // Seventeen deaths and two of the other kind: 16 + 2 decals drawn as one kind-8 item.
    std::vector<HexCoord> land;
    for (int i = 0; i < HEX_CELL_COUNT && land.size() < 17; ++i) {
        const HexCoord h = HexFromCellIndex(i);
        if (IsValidHex(h) && grid.GetCell(h)->terrain == TERRAIN_LAND)
            land.push_back(h);
    }
    ASSERT_EQ(land.size(), 17u);
    for (size_t i = 0; i < land.size(); ++i) {
        game.now = 1.0f + float(i);
        level->AddCraterDecal(0, grid.HexToWorldOnSurface(land[i]));
    }
    level->AddCraterDecal(1, grid.HexToWorldOnSurface(land[0]));
    level->AddCraterDecal(1, grid.HexToWorldOnSurface(land[1]));
    items.Clear();
    level->Draw();
    ASSERT_EQ(items.Count(), 1);
    const DrawItem& item = items.Item(0);
    EXPECT_EQ(item.kind, DrawItemParticleSystem);
    EXPECT_NE(item.flags & NodeFlagNoShadow, 0u);
    ASSERT_NE(item.material, nullptr);
    EXPECT_EQ(item.material->name.ToBytes(), "Craters");
    const auto* drawn = static_cast<const ParticleSystem*>(item.object);
    ASSERT_EQ(drawn->Count(), 18);
    EXPECT_GT(item.radius, 0.0f);
    // Slot order, set A before set B; the 17th crater took the oldest slot of set B.
    const ParticleSprite& first = drawn->Sprites()[0];
    const DecalRect r = CraterDecalRect(level->GetDecal(true, 0).atlasCell, true);
    EXPECT_FLOAT_EQ(first.rect[0], r.u);
    EXPECT_FLOAT_EQ(first.rect[1], r.v);
    EXPECT_FLOAT_EQ(first.rect[2], r.u + r.w);
    EXPECT_FLOAT_EQ(first.rect[3], r.v + r.h);
    EXPECT_FLOAT_EQ(first.rotation, level->GetDecal(true, 0).angle);
    EXPECT_FLOAT_EQ(first.width, 0.8f);
    const Vec3 replaced = grid.HexToWorldOnSurface(land[16]);
    EXPECT_FLOAT_EQ(drawn->Sprites()[1].position.x, replaced.x);
    EXPECT_FLOAT_EQ(drawn->Sprites()[1].position.z, replaced.z);

    // A reach hex in the mission gets the flare under the world, standing on the hex.
    HexCoord reach = NO_HEX;
    for (int i = 0; i < level->GetConditionCount(true); ++i)
        if (level->GetCondition(true, i).id >= WLC_REACHTILE_GENERAL &&
            level->GetCondition(true, i).id <= WLC_REACHTILE_ANY && !IsValidHex(reach))
            reach = level->GetCondition(true, i).hex;
    SceneNode* marker = level->GetReachTileMarker();
    if (IsValidHex(reach)) {
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->GetParent(), world.get());
        EXPECT_EQ(marker->GetType(), NodeEmitter);
        const Vec3 at = grid.HexToWorldAtLevel(reach);
        EXPECT_FLOAT_EQ(marker->world.row[3].x, at.x);
        EXPECT_FLOAT_EQ(marker->world.row[3].z, at.z);
        // Turned onto the ground: the emitter's Z axis points up.
        EXPECT_NEAR(marker->world.row[2].y, 1.0f, 1e-5f);
    } else {
        EXPECT_EQ(marker, nullptr);
    }

    // The grid's line of fire reads the map: a hill between two hexes blocks, flat ground does
    // not, and the snapshot answers as the live tree does.
    ASSERT_NE(grid.GetLineOfFire(), nullptr);
    ASSERT_NE(scene->GetCollisionSnapshot(), nullptr);
    EXPECT_GT(scene->GetCollisionSnapshot()->EntryCount(), 0);
    const Shot flat = FindShot(grid, 0);
    ASSERT_TRUE(flat.found);
    EXPECT_TRUE(grid.HasLineOfFire(flat.from, flat.to));
    EXPECT_TRUE(LiveLineOfFire(map, flat));
    const Shot hill = FindShot(grid, 2);
    if (std::string(GetParam()) == "Delta") {
        ASSERT_TRUE(hill.found);
    }
    if (hill.found) {
        EXPECT_FALSE(grid.HasLineOfFire(hill.from, hill.to));
        EXPECT_FALSE(LiveLineOfFire(map, hill));
    }

    // A unit standing in a wood fires out of it and can be fired at from beside it: the trees
    // leave the centre and the lines to the neighbours clear.
    int woods = 0;
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        const HexCoord h = HexFromCellIndex(i);
        if (!IsValidHex(h) || !Wooded(grid, h))
            continue;
        ++woods;
        for (int d = 0; d < 6; ++d) {
            HexCoord n;
            if (!HexNeighbour(h, d, n) || !IsValidHex(n) ||
                grid.GetCell(n)->level != grid.GetCell(h)->level || grid.GetCell(n)->terrain == TERRAIN_NONE)
                continue;
            const Vec3 up(0.0f, 0.5f, 0.0f);
            EXPECT_TRUE(grid.HasLineOfFire(grid.HexToWorldAtLevel(h) + up, grid.HexToWorldOnSurface(n) + up))
                << "out of the wood at cell " << i << " towards " << d;
            EXPECT_TRUE(grid.HasLineOfFire(grid.HexToWorldAtLevel(n) + up, grid.HexToWorldOnSurface(h) + up))
                << "into the wood at cell " << i << " from " << d;
        }
    }
    EXPECT_GT(woods, 0);

    // Destroying the level takes everything off the world and the grid.
    level->Destroy();
    EXPECT_EQ(world->GetChildCount(), 0);
    EXPECT_EQ(grid.GetLineOfFire(), nullptr);
    EXPECT_EQ(scene->GetCollisionSnapshot(), nullptr);
    EXPECT_EQ(scene->GetBatch(1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(DemoMaps, LevelSceneDemoTest, ::testing::Values("Coast", "Delta"));

// The water material is the first of the group whose name holds "Water"; the river material is
// a "River" of the map on pixel-graph node 5 (the demo's own river material is on another node).
TEST_F(LevelSceneTest, WaterAndRiverMaterialsAreFound)
{
    Mount();
    // A river material of the demo's own kind is passed over.
    const int plain = NewMaterial("Maps/River", 1, LightingLambert, 0, 0);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(level->LoadLevel("Campaigns/Skirmish/Coast"));
    EXPECT_EQ(scene->GetWaterMaterial(), 0);
    EXPECT_EQ(scene->GetRiverMaterial(), 0);
    level->Destroy();

    // The map's mesh keeps the materials it was loaded with: the river's is turned in place.
    GetMaterial(plain)->nodeIndex = 5;
    const int water = NewMaterial("Demo/DeepWater", 1, LightingLambert, 0, 0);
    ASSERT_TRUE(water);
    Level next(hosts);
    ASSERT_TRUE(next.LoadLevel("Campaigns/Skirmish/Coast"));
    EXPECT_EQ(scene->GetWaterMaterial(), water);
    EXPECT_EQ(scene->GetRiverMaterial(), plain);
}

// A trooper that needs a clear shot marks the hex beyond a hill out of reach and the hex beyond
// flat ground in reach: the range fills test the map's own geometry.
TEST_F(LevelSceneTest, RangeFillsSeeTheMapsHills)
{
    Mount();
    ASSERT_TRUE(level->LoadLevel("Campaigns/Skirmish/Delta"));
    HexGrid& grid = level->GetHexGrid();
    TestCosts costs;
    costs.SetAll(1.0f);
    grid.SetCostProvider(&costs);
    TeamList list(hosts);
    level->AttachTeamList(&list);
    factory.rows[UT_TROOPER].minRange = 1;
    factory.rows[UT_TROOPER].maxRange = 2;
    factory.rows[UT_TROOPER].lineOfFire = 1;
    Team* team = list.FindOrCreateTeam(TEAM_BLUE);
    ASSERT_NE(team, nullptr);
    struct Case
    {
        int middleLevel;
        bool reached;
    } cases[] = {{2, false}, {0, true}};
    for (const Case& c : cases) {
        const Shot shot = FindShot(grid, c.middleLevel);
        ASSERT_TRUE(shot.found) << c.middleLevel;
        Unit* unit = team->FindUnitById(team->SpawnUnit(UT_TROOPER, shot.a, 0, false, 1.0f));
        ASSERT_NE(unit, nullptr);
        grid.MainLayer().Clear();
        grid.MarkAttackRange(*unit, false, false);
        EXPECT_EQ((grid.GetOverlayFlags(shot.b) & HEX_OVERLAY_ATTACK) != 0, c.reached) << c.middleLevel;
    }
    list.Destroy();
    level->Destroy();
}

// The planner's shots read the snapshot while the main thread switches the tree tops, moves the
// map's matrices and draws the decals: the answers never change and nothing is shared.
TEST_F(LevelSceneTest, PlannerShotsWhileTheMainThreadDraws)
{
    Mount();
    ASSERT_TRUE(level->LoadLevel("Campaigns/Skirmish/Delta"));
    const HexGrid& grid = level->GetHexGrid();
    const Shot hill = FindShot(grid, 2), flat = FindShot(grid, 0);
    ASSERT_TRUE(hill.found && flat.found);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, shots{0};
    std::thread planner([&] {
        while (!stop.load() || shots.load() < 200) {
            if (grid.HasLineOfFire(hill.from, hill.to) || !grid.HasLineOfFire(flat.from, flat.to))
                ++wrong;
            ++shots;
        }
    });
    SceneNode* map = level->GetMapScene();
    for (int i = 0; i < 200; ++i) {
        level->SetTreeTopsFlag(i % 2 == 0);
        map->local.row[3].y = float(i % 3);
        UpdateWorldFromParent(map);
        level->AddCraterDecal(i % 2, grid.HexToWorldOnSurface(flat.a));
        items.Clear();
        level->Draw();
    }
    stop = true;
    planner.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(shots.load(), 200);
}

// A map folder with its map and mission but no model, no flare and no decal textures: the level
// loads, the parts that need them are left out, the decals still draw, the grid's test stays.
TEST_F(LevelSceneTest, MissingSceneDataIsLeftOut)
{
    const char* files[] = {"GameMap.Hex", "Mission.TXT"};
    std::vector<uint8_t> bytes[2];
    Mount();
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(ReadDataFile(std::string("Campaigns/Skirmish/Delta/") + files[i], bytes[i])) << files[i];
    archive.reset();
    const std::string folder = "Campaigns/Skirmish/Bare";
    for (int i = 0; i < 2; ++i) {
        const std::filesystem::path path = DataFolder() + folder + "/" + files[i];
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes[i].data()), std::streamsize(bytes[i].size()));
    }
    FixedLineOfFire fixed;
    level->GetHexGrid().SetLineOfFire(&fixed);
    ASSERT_TRUE(level->LoadLevel(folder));
    EXPECT_EQ(level->GetMapScene(), nullptr);
    EXPECT_EQ(level->GetReachTileMarker(), nullptr); // the mission asks for one; no flare to clone
    EXPECT_GT(level->GetConditionCount(true), 0);
    EXPECT_EQ(world->GetChildCount(), 0);
    EXPECT_EQ(level->GetHexGrid().GetLineOfFire(), &fixed);
    level->SetTreeTopsFlag(false);

    level->AddCraterDecal(0, Vec3(1.0f, 0.0f, 1.0f));
    level->Draw();
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(static_cast<const ParticleSystem*>(items.Item(0).object)->Count(), 1);
    EXPECT_EQ(items.Item(0).material->GetTextureSlot(0), 0);
    level->Destroy();
    EXPECT_EQ(level->GetHexGrid().GetLineOfFire(), &fixed);
}

// The real host without a world scene makes nothing; the level loads and keeps its decals.
TEST_F(LevelSceneTest, NoWorldSceneLoadsHeadless)
{
    Mount();
    game.world = nullptr;
    ASSERT_TRUE(level->LoadLevel("Campaigns/Skirmish/Delta"));
    EXPECT_EQ(level->GetMapScene(), nullptr);
    EXPECT_EQ(level->GetReachTileMarker(), nullptr);
    EXPECT_EQ(level->GetHexGrid().GetLineOfFire(), nullptr);
    EXPECT_EQ(scene->GetBatch(1), nullptr);
    level->AddCraterDecal(0, Vec3(1.0f, 0.0f, 1.0f));
    level->Draw();
    EXPECT_EQ(items.Count(), 0);
    EXPECT_NE(level->GetDecal(false, 0).time, 0.0f);
}

// The battle's structures drawn too: their models, tint copies, flash and spanner materials.
class LevelReloadTest : public LevelSceneTest
{
protected:
    void SetUp() override
    {
        LevelSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        Mount();
        ASSERT_TRUE(LoadStructureModels());
        effects = std::make_unique<SceneNode>(NodeTransform, "MainExplosions");
        structureScene =
            std::make_unique<StructureSceneDrawing>(world.get(), effects.get(), LoadStructureMarkerAssets());
        hosts.scene = structureScene.get();
        level = std::make_unique<Level>(hosts);
    }
    void TearDown() override
    {
        level.reset();
        structureScene.reset();
        effects.reset();
        ReleaseStructureModels();
        LevelSceneTest::TearDown();
    }
    static int HeldMaterials()
    {
        int held = 0;
        for (int id = 1; id < MaterialTableSize(); ++id)
            held += GetMaterial(id) != nullptr;
        return held;
    }
    std::unique_ptr<SceneNode> effects;
    std::unique_ptr<StructureSceneDrawing> structureScene;
};

// A battle's group is set before its level loads and purged after it is destroyed: every
// material the battle made is gone then, and none of them is freed twice. Loading into a level
// that still holds a battle lets the old one go first, its map node included.
TEST_F(LevelReloadTest, LoadStepDestroyTwentyTimesLeavesNoMaterialBehind)
{
    const int start = HeldMaterials();
    const std::string maps[2] = {"Campaigns/Skirmish/Coast", "Campaigns/Skirmish/Delta"};
    int children[2] = {-1, -1}; // under the world with that map alone
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const int previous = SetResourceGroup(1);
        const int m = i % 2;
        ASSERT_TRUE(level->LoadLevel(maps[m]));
        StructureManager* structures = level->GetStructureManager();
        ASSERT_NE(structures, nullptr);
        ASSERT_NE(structures->GetStructure(0), nullptr);
        ASSERT_NE(structures->GetStructure(0)->GetFlashMaterial(), 0);
        EXPECT_GT(HeldMaterials(), start);
        if (children[m] < 0)
            children[m] = world->GetChildCount();
        EXPECT_EQ(world->GetChildCount(), children[m]);
        for (int step = 0; step < 10; ++step)
            level->Step();
        if (i >= 2) {
            // Straight into the other map and back, with no Destroy between.
            ASSERT_TRUE(level->LoadLevel(maps[1 - m]));
            EXPECT_EQ(world->GetChildCount(), children[1 - m]);
            ASSERT_TRUE(level->LoadLevel(maps[m]));
            EXPECT_EQ(world->GetChildCount(), children[m]);
            EXPECT_NE(level->GetMapScene(), nullptr);
            EXPECT_NE(level->GetHexGrid().GetLineOfFire(), nullptr);
        }
        level->Destroy();
        EXPECT_EQ(world->GetChildCount(), 0);
        PurgeResourceGroup(1);
        SetResourceGroup(previous);
        EXPECT_EQ(HeldMaterials(), start);
    }
}

} // namespace

#endif
