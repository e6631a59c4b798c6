// The structures through the engine's scene, with the demo archive's models: what the asset
// tool made (snow, tints, centring, spanner, one-shot fireworks), clones placed under the
// world and tinted by swap pairs over shared meshes, snow by theme, picking, fireworks under
// the effects scene, and freeing. On GL: a Factory reads its owner's colour, the new owner's
// after a capture, the flash's mix, and the capture marker shows the capturer's colour.
#include "battle/AiPlayer.h"
#include "battle/HexGrid.h"
#include "battle/StructureManager.h"
#include "battle/StructureSceneDrawing.h"
#include "battle/Team.h"
#include "battle/UnitServices.h"
#include "core/Engine.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/RenderTarget.h"
#include "render/RenderTestSupport.h"
#include "scene/Animation.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/ParticleEmitter.h"
#include "scene/RenderList.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "scene/SceneSteps.h"
#include "tools/zyfor-assets/StructureModels.h"

#include "core/DataTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

std::vector<StructureAssetFile> BuildSet()
{
    InitMeshTable(256);
    std::vector<StructureAssetFile> files;
    std::string error;
    EXPECT_TRUE(BuildStructureAssets(files, error)) << error;
    ShutdownMeshTable();
    FreeMeshBuildBuffers();
    return files;
}

TEST(StructureAssets, TwoRunsGiveTheSameFiles)
{
    const std::vector<StructureAssetFile> a = BuildSet(), b = BuildSet();
    ASSERT_EQ(a.size(), b.size());
    int models = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].path, b[i].path);
        EXPECT_FALSE(a[i].bytes.empty()) << a[i].path;
        EXPECT_EQ(a[i].bytes, b[i].bytes) << a[i].path;
        for (int type = 1; type < STRUCTURE_TYPE_SLOTS; ++type)
            models += a[i].path == std::string(GetStructureModelName(type)) + ".CNT";
    }
    EXPECT_EQ(models, 11);
}

#ifdef ZYFOR_ASSETS_TOOL
// The tool's program, in a process of its own, writes the files built here.
TEST(StructureAssets, TheToolsProgramWritesTheSameFiles)
{
    const std::vector<StructureAssetFile> built = BuildSet();
    ASSERT_FALSE(built.empty());
    datatest::ScratchFolder folder;
    ASSERT_TRUE(datatest::RunProgram(ZYFOR_ASSETS_TOOL, {"structures", folder.Root() + "out"}));
    size_t written = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path("out")))
        written += entry.is_regular_file();
    EXPECT_EQ(written, built.size());
    for (const StructureAssetFile& f : built)
        EXPECT_TRUE(datatest::ReadFile(folder.Path("out") / f.path) == f.bytes) << f.path;
}
#endif

} // namespace

#ifdef ZYFOR_PROGRAM_DIR
#include "core/DemoArchiveMount.h"

namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;

const char* const kFireworks[3] = {"Particles/Combo_fireworks_red", "Particles/Combo_fireworks_green",
                                   "Particles/Combo_fireworks_yellow"};
SceneNode* g_fireworks[3] = {};

class StructureSceneTest : public RenderEngineTest
{
protected:
    void InstallMoreSteps(EngineSteps& steps) override { InstallSceneSteps(steps); }
    virtual bool UseGl() const { return false; }
    void SetUp() override
    {
        if (UseGl()) {
            if (!GlTestDeviceAvailable())
                GTEST_SKIP() << "no GL 4.5 context";
            NextTestDevice().gl = true;
        }
        if (!Start(1, kWidth, kHeight))
            GTEST_SKIP() << "no render device";
        engine->Parts().effects = engineRegistry_;
        {
            // Mounted only while loading: the shader cache stays in the test's data folder.
            DemoArchiveMount archive(ZYFOR_PROGRAM_DIR);
            ASSERT_GE(archive.MountedCount(), 1);
            modelsLoaded = LoadStructureModels();
            assets = LoadStructureMarkerAssets();
            for (int c = 0; c < 3; ++c)
                g_fireworks[c] = LoadModel(kFireworks[c]);
        }
        UnitEntryPoints entries;
        entries.fireworksTemplate = [](FireworksColour c) { return g_fireworks[int(c)]; };
        InstallUnitEntryPoints(entries);
        world = std::make_unique<SceneNode>(NodeTransform, "MainWorld");
        effects = std::make_unique<SceneNode>(NodeTransform, "MainExplosions");
        drawing = std::make_unique<StructureSceneDrawing>(world.get(), effects.get(), assets);
        hosts.scene = drawing.get();
        manager = std::make_unique<StructureManager>(hosts);
    }
    void TearDown() override
    {
        manager.reset();
        drawing.reset();
        InstallUnitEntryPoints({});
        for (SceneNode*& f : g_fireworks) {
            delete f;
            f = nullptr;
        }
        ReleaseStructureModels();
        camera.reset();
        effects.reset();
        world.reset();
        RenderEngineTest::TearDown();
    }

    bool modelsLoaded = false;
    StructureMarkerAssets assets;
    std::unique_ptr<SceneNode> world, effects;
    std::unique_ptr<StructureSceneDrawing> drawing;
    BattleHosts hosts;
    std::unique_ptr<StructureManager> manager;
    std::unique_ptr<SkyCamera> camera;
};

const char* TintName(int type)
{
    return type == STRUCTURE_BUILD_PAD  ? "Material"
           : type == STRUCTURE_REFINERY ? "oil_platform"
                                        : "buildings";
}

bool HasNode(const SceneNode* root, const SceneNode* node)
{
    if (root == node)
        return true;
    for (const SceneNode* c : root->children)
        if (HasNode(c, node))
            return true;
    return false;
}

TEST_F(StructureSceneTest, DemoSetHasSnowTintsCentringSpannerAndFireworks)
{
    ASSERT_TRUE(modelsLoaded);
    for (int type = 1; type < STRUCTURE_TYPE_SLOTS; ++type) {
        SCOPED_TRACE(type);
        SceneNode* model = GetStructureModel(type);
        ASSERT_NE(model, nullptr);
        EXPECT_NE(FindNodeByExactName(model, "snow"), nullptr);
        const int tint = FindMaterialInTree(model, TintName(type));
        ASSERT_NE(tint, 0);
        EXPECT_EQ(GetMaterial(tint)->lightingModel, LightingUnlit);
        // Centred on the origin, where the battle puts the middle of the structure's hexes.
        const BoundingBox* box = GetNodeBounds(model);
        ASSERT_NE(box, nullptr);
        EXPECT_NEAR(box->min.x + box->max.x, 0.0f, 0.05f);
        EXPECT_NEAR(box->min.z + box->max.z, 0.0f, 0.05f);
        const float across = box->max.x - box->min.x;
        if (IsThreeHexStructureType(type))
            EXPECT_GT(across, 1.5f);
        else
            EXPECT_LT(across, 1.0f);
    }
    EXPECT_EQ(GetStructureModel(0), nullptr);
    EXPECT_EQ(GetStructureModel(STRUCTURE_TYPE_SLOTS), nullptr);
    EXPECT_NE(assets.spannerMesh, 0);
    EXPECT_NE(assets.spannerTexture, 0);
    for (SceneNode* f : g_fireworks) {
        ASSERT_NE(f, nullptr);
        // An emitter group of one-shot emitters.
        EXPECT_EQ(f->GetType(), NodeEmitter);
        EXPECT_EQ(f->GetEmitter(), nullptr);
        ASSERT_GT(f->GetChildCount(), 0);
        for (const SceneNode* c : f->children) {
            ASSERT_NE(c->GetEmitter(), nullptr);
            EXPECT_EQ(c->GetEmitter()->settings.oneShot, 1);
        }
    }
}

// The game's move marker: a mesh below the root the game places, its baked drop played once by
// the "default" action, which holds on the last frame at the root's own place and size.
TEST_F(StructureSceneTest, MoveMarkerDropsOnceAndHolds)
{
    SceneNode* marker = nullptr;
    {
        DemoArchiveMount archive(ZYFOR_PROGRAM_DIR);
        marker = LoadModel("Markers/Movement/Marker");
    }
    ASSERT_NE(marker, nullptr);
    ASSERT_NE(marker->controller, nullptr);
    AnimAction* action = marker->controller->Current();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(marker->controller->GetActionName().ToBytes(), "default");
    EXPECT_EQ(action->mode, AnimModeHold);
    ASSERT_EQ(action->KeyCount(), 8);
    EXPECT_NEAR(action->Length(), 0.4f, 1e-5f);
    EXPECT_EQ(action->FrameAt(0.0f), 0);
    EXPECT_EQ(action->FrameAt(10.0f), 7);
    SceneNode* arrow = FindNodeByExactName(marker, "Arrow");
    ASSERT_NE(arrow, nullptr);
    EXPECT_NE(GetNodeMesh(arrow), nullptr);
    ASSERT_TRUE(arrow->frameMatrices);
    ASSERT_EQ(arrow->frameMatrices->size(), 8u);
    const Matrix4& first = arrow->frameMatrices->front();
    const Matrix4& last = arrow->frameMatrices->back();
    EXPECT_NEAR(first.row[0].x, 0.4f, 1e-5f);
    EXPECT_GT(first.row[3].y, 0.5f); // starts above the hex
    EXPECT_NEAR(last.row[0].x, 1.0f, 1e-5f);
    EXPECT_NEAR(last.row[1].y, 1.0f, 1e-5f);
    EXPECT_NEAR(last.row[3].y, 0.0f, 1e-5f);
    delete marker;
}

TEST_F(StructureSceneTest, ClonesPlacedTintedBySwapPairsSnowByThemeAndFreed)
{
    ASSERT_TRUE(modelsLoaded);
    for (int theme : {0, 3}) {
        SCOPED_TRACE(theme);
        HexGrid grid;
        grid.SetTheme(theme);
        const HexCoord factoryHex = MakeHexCoord(20, 10);
        HexCoord padHex;
        ASSERT_TRUE(HexNeighbour(factoryHex, TD_ABOVE, padHex));
        for (auto [hex, type, owner] : {std::tuple{factoryHex, int(STRUCTURE_FACTORY), int(TEAM_BLUE)},
                                        std::tuple{padHex, int(STRUCTURE_BUILD_PAD), 0}}) {
            HexCell& c = *grid.GetCell(hex);
            c.objectKind = CELL_OBJECT_STRUCTURE;
            c.subType = type;
            c.owner = owner;
        }
        manager->BuildFromGrid(grid);
        Structure* factory = manager->FindAt(factoryHex);
        Structure* pad = manager->FindAt(padHex);
        ASSERT_NE(factory, nullptr);
        ASSERT_NE(pad, nullptr);
        SceneNode* model = factory->GetModel();
        ASSERT_NE(model, nullptr);
        ASSERT_NE(pad->GetModel(), nullptr);
        EXPECT_EQ(model->GetParent(), world.get());
        EXPECT_EQ(world->GetChildCount(), 2);

        // Placed in the middle of the three hexes; the mesh is the template's.
        const Vec3 at = grid.HexToWorldAtLevel(factoryHex);
        EXPECT_NEAR(model->local.row[3].x, at.x + 0.4f, 1e-4f);
        EXPECT_NEAR(model->local.row[3].z, at.z - 0.5f, 1e-4f);
        EXPECT_EQ(model->GetMeshIndex(), GetStructureModel(STRUCTURE_FACTORY)->GetMeshIndex());

        // The owner's tint: a copy of the base coloured blue, shown by every node's swap pair.
        const int base = manager->GetBaseMaterial(STRUCTURE_FACTORY);
        const int blue = manager->GetTint(STRUCTURE_FACTORY, TEAM_BLUE);
        ASSERT_NE(base, 0);
        ASSERT_NE(blue, 0);
        EXPECT_NE(blue, base);
        EXPECT_EQ(GetMaterial(blue)->textures[0], GetMaterial(base)->textures[0]);
        const ColourF c = GetMaterial(blue)->GetColour(0);
        EXPECT_NEAR(c.b, ArgbBlue(GetTeamColour(TEAM_BLUE)) / 255.0f, 1e-4f);
        SceneNode* snow = FindNodeByExactName(model, "snow");
        EXPECT_EQ(model->swapFrom, base);
        EXPECT_EQ(model->swapTo, blue);
        // Snow by the theme; the hidden node still gets the pair, so it tints when shown.
        ASSERT_EQ(snow == nullptr, theme != 3);
        factory->SetSnow(true);
        snow = FindNodeByExactName(model, "snow");
        ASSERT_NE(snow, nullptr);
        EXPECT_EQ(snow->swapTo, blue);
        // The template keeps its own materials.
        EXPECT_EQ(GetStructureModel(STRUCTURE_FACTORY)->swapTo, 0);

        // A capture swaps in the enemy's tint, on the pad too; a node of the model picks it.
        AddCapturePoints(*factory, 2.0f, TEAM_ENEMY);
        EXPECT_EQ(model->swapTo, manager->GetTint(STRUCTURE_FACTORY, TEAM_ENEMY));
        EXPECT_EQ(pad->GetModel()->swapTo, manager->GetTint(STRUCTURE_BUILD_PAD, TEAM_ENEMY));
        EXPECT_EQ(manager->FindByNode(snow), factory);
        EXPECT_EQ(manager->FindByNode(world.get()), nullptr);

        // The flash copy and the spanner material are the structure's own and go with it.
        const int flash = factory->GetFlashMaterial(), spanner = factory->GetSpannerMaterial();
        ASSERT_NE(flash, 0);
        ASSERT_NE(spanner, 0);
        EXPECT_EQ(GetMaterial(spanner)->GetTextureSlot(0), assets.spannerTexture);
        EXPECT_EQ(GetMaterial(spanner)->GetNodeIndex(), 1);
        EXPECT_EQ(GetMaterial(spanner)->GetFlags(), 1u);
        // The tint copies are the manager's and go with its teardown; the base is the model's.
        const int enemy = manager->GetTint(STRUCTURE_FACTORY, TEAM_ENEMY);
        manager->Destroy();
        EXPECT_EQ(world->GetChildCount(), 0);
        EXPECT_EQ(GetMaterial(flash), nullptr);
        EXPECT_EQ(GetMaterial(spanner), nullptr);
        EXPECT_EQ(GetMaterial(blue), nullptr);
        EXPECT_EQ(GetMaterial(enemy), nullptr);
        EXPECT_NE(GetMaterial(base), nullptr);
        EXPECT_EQ(manager->GetTint(STRUCTURE_FACTORY, TEAM_BLUE), 0);
        manager = std::make_unique<StructureManager>(hosts);
    }
}

// Every material id the structures hold: tints, flash copies and spanner materials.
std::vector<int> StructureMaterials(const StructureManager& m)
{
    std::vector<int> ids;
    for (int type = 0; type < STRUCTURE_TYPE_SLOTS; ++type)
        for (int kind = 0; kind < TEAM_KIND_COUNT; ++kind)
            if (m.GetTint(type, kind))
                ids.push_back(m.GetTint(type, kind));
    for (int slot = 0; slot < STRUCTURE_SLOTS; ++slot)
        if (const Structure* s = m.GetStructure(slot))
            for (int id : {s->GetFlashMaterial(), s->GetSpannerMaterial()})
                if (id)
                    ids.push_back(id);
    return ids;
}

// The battle's group purged before its structures go: the ids the purge freed, taken by the
// next battle's materials since, stay the next battle's when the old structures are deleted.
TEST_F(StructureSceneTest, TeardownAfterAPurgeLeavesTheNextBattlesMaterials)
{
    ASSERT_TRUE(modelsLoaded);
    HexGrid grid;
    const HexCoord factoryHex = MakeHexCoord(20, 10);
    HexCoord padHex;
    ASSERT_TRUE(HexNeighbour(factoryHex, TD_ABOVE, padHex));
    for (auto [hex, type, owner] : {std::tuple{factoryHex, int(STRUCTURE_FACTORY), int(TEAM_BLUE)},
                                    std::tuple{padHex, int(STRUCTURE_BUILD_PAD), 0}}) {
        HexCell& c = *grid.GetCell(hex);
        c.objectKind = CELL_OBJECT_STRUCTURE;
        c.subType = type;
        c.owner = owner;
    }
    const int previous = SetResourceGroup(1);
    manager->BuildFromGrid(grid);
    const std::vector<int> old = StructureMaterials(*manager);
    ASSERT_GE(old.size(), 10u);
    PurgeResourceGroup(1);
    for (int id : old)
        EXPECT_EQ(GetMaterial(id), nullptr);

    StructureManager next(hosts);
    next.BuildFromGrid(grid);
    const std::vector<int> taken = StructureMaterials(next);
    // New materials take the lowest free ids: many of the freed ones again.
    ASSERT_TRUE(std::any_of(taken.begin(), taken.end(),
                            [&](int id) { return std::find(old.begin(), old.end(), id) != old.end(); }));
    manager->Destroy();
    for (int id : taken)
        EXPECT_NE(GetMaterial(id), nullptr) << id;
    next.Destroy();
    for (int id : taken)
        EXPECT_EQ(GetMaterial(id), nullptr) << id;
    SetResourceGroup(previous);
}

TEST_F(StructureSceneTest, FireworksCloneUnderTheEffectsScene)
{
    ASSERT_TRUE(modelsLoaded);
    Structure* hq = manager->CreateStructure(MakeHexCoord(5, 5), STRUCTURE_HQ, TEAM_BLUE, false);
    ASSERT_NE(hq, nullptr);
    hq->StartFireworks();
    for (int i = 0; i < 200 && hq->CountLiveFireworks() == 0; ++i)
        hq->Step();
    ASSERT_EQ(hq->CountLiveFireworks(), 1);
    ASSERT_EQ(effects->GetChildCount(), 1);
    SceneNode* burst = effects->GetChild(0);
    EXPECT_NE(burst->GetName().ToBytes().find("Combo_fireworks_"), std::string::npos);
    // Above the model, its Z axis turned up.
    EXPECT_GT(burst->world.row[3].y, hq->GetModel()->local.row[3].y + 0.99f);
    EXPECT_NEAR(burst->world.row[2].y, 1.0f, 1e-4f);
    // A fresh burst has not run yet, so it stays until its emitters finish.
    EXPECT_FALSE(drawing->IsEffectFinished(burst));
    manager->Destroy();
    EXPECT_EQ(effects->GetChildCount(), 0);
}

// Ten seconds of frames with the effects scene drawn: bursts keep coming, and each one goes
// once its emitters are spent, so only the last few are ever alive.
TEST_F(StructureSceneTest, SpentFireworksAreReaped)
{
    ASSERT_TRUE(modelsLoaded);
    Structure* hq = manager->CreateStructure(MakeHexCoord(5, 5), STRUCTURE_HQ, TEAM_BLUE, false);
    ASSERT_NE(hq, nullptr);
    hq->StartFireworks();
    RenderList drawn(512);
    drawn.SetRoot(effects.get());
    int launched = 0, most = 0;
    for (int frame = 1; frame <= 200; ++frame) {
        timer->TickTo(50.0 * frame);
        drawn.Build(nullptr);
        for (int step = 0; step < 2; ++step) {
            const int before = hq->CountLiveFireworks();
            manager->Step();
            launched += hq->CountLiveFireworks() > before;
        }
        most = std::max(most, hq->CountLiveFireworks());
        ASSERT_EQ(effects->GetChildCount(), hq->CountLiveFireworks());
    }
    EXPECT_GE(launched, 6);
    EXPECT_LE(most, 3);
}

TEST_F(StructureSceneTest, MissingModelsLeaveStructuresUndrawn)
{
    ReleaseStructureModels();
    StructureSceneDrawing bare(world.get(), effects.get());
    BattleHosts h;
    h.scene = &bare;
    StructureManager m(h);
    Structure* factory = m.CreateStructure(MakeHexCoord(5, 5), STRUCTURE_FACTORY, TEAM_BLUE, false);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->GetModel(), nullptr);
    EXPECT_EQ(m.GetTint(STRUCTURE_FACTORY, TEAM_BLUE), 0);
    AddCapturePoints(*factory, 1.0f, TEAM_ENEMY);
    RenderItems items(16, false);
    factory->UpdateVisual(nullptr);
    factory->DrawCaptureMarker(&items, nullptr);
    EXPECT_EQ(items.Count(), 0); // no spanner mesh either
    EXPECT_EQ(world->GetChildCount(), 0);
    // Materials that are not there are left alone: 0 and ids past the table never reach
    // "Default".
    const ColourF before = GetMaterial(DefaultMaterialId())->GetColour(0);
    bare.SetMaterialColour(0, 0xFFFF0000u);
    bare.SetMaterialColour(MaterialTableSize() + 5, 0xFFFF0000u);
    bare.FreeMaterial(0);
    EXPECT_EQ(bare.CloneMaterial(0), 0);
    EXPECT_EQ(GetMaterial(DefaultMaterialId())->GetColour(0).r, before.r);
}

// ---- GL -----------------------------------------------------------------------------------

class StructureGlTest : public StructureSceneTest
{
protected:
    bool UseGl() const override { return true; }

    // A blue Factory without snow, the camera 3 units straight above its middle.
    Structure* BlueFactoryInView()
    {
        if (!modelsLoaded)
            return nullptr;
        Structure* factory =
            manager->CreateStructure(MakeHexCoord(5, 5), STRUCTURE_FACTORY, TEAM_BLUE, false);
        factory->SetSnow(false);
        const Vec3 at = factory->GetLocalMatrix().row[3];
        camera = std::make_unique<SkyCamera>(IntRect{0, 0, kWidth, kHeight}, 0.0f, 0.1f, 100.0f);
        camera->GetView()->SetFov(40.0f);
        Matrix4 pose = BasisFromDirectionAndUp(AxisZ, Vec3(0.0f, -1.0f, 0.0f));
        pose.row[3].Set(at.x, at.y + 3.0f, at.z);
        camera->GetView()->SetPose(pose);
        return factory;
    }
    // The frame's middle pixel (0xRRGGBB), drawn twice so the shaders are settled.
    uint32_t Centre(bool markers = false)
    {
        RenderTarget* main = engine->MainRenderTarget();
        list.SetRoot(world.get());
        uint32_t centre = 0;
        for (int pass = 0; pass < 2; ++pass) {
            main->BeginClear(0xFF000000u);
            manager->UpdateFrame(nullptr);
            list.Build(nullptr);
            if (markers)
                manager->QueueDrawItems(&list.GetItems(false), nullptr);
            main->DrawObject(&list, camera.get());
            std::vector<uint8_t> bytes;
            Device().Gpu()->ReadSurface(main->CurrentColourSurface(), &bytes);
            main->End();
            const size_t at = (size_t(kHeight / 2) * kWidth + kWidth / 2) * 4;
            if (bytes.size() >= at + 4)
                centre = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16;
        }
        return centre;
    }

    RenderList list{256};
};

void ExpectColour(uint32_t got, ArgbColour want, int tolerance = 3)
{
    const int channels[3][2] = {{int(got >> 16 & 0xFF), int(ArgbRed(want))},
                                {int(got >> 8 & 0xFF), int(ArgbGreen(want))},
                                {int(got & 0xFF), int(ArgbBlue(want))}};
    for (const auto& ch : channels)
        EXPECT_NEAR(ch[0], ch[1], tolerance) << std::hex << got << " for " << want;
}

TEST_F(StructureGlTest, FactoryShowsOwnerCaptureAndFlash)
{
    Structure* factory = BlueFactoryInView();
    ASSERT_NE(factory, nullptr);
    ExpectColour(Centre(), GetTeamColour(TEAM_BLUE));

    // Read once the pop has run its 0.2 s.
    AddCapturePoints(*factory, 2.0f, TEAM_ENEMY);
    for (int i = 0; i < 10; ++i)
        manager->Step();
    ASSERT_EQ(factory->GetState(), STRUCTURE_IDLE);
    ExpectColour(Centre(), GetTeamColour(TEAM_ENEMY));

    // 20 steps into the flash: inside its visible window, the mix towards white.
    factory->StartPulse();
    for (int i = 0; i < 20; ++i)
        manager->Step();
    ArgbColour mix = 0;
    ASSERT_TRUE(StructureFlashColour(GetTeamColour(TEAM_ENEMY), factory->GetFlashTimer(), mix));
    ASSERT_NE(mix & 0xFFFFFFu, GetTeamColour(TEAM_ENEMY) & 0xFFFFFFu);
    ExpectColour(Centre(), mix);
    // Past the flash the owner's tint is back.
    for (int i = 0; i < 40; ++i)
        manager->Step();
    ExpectColour(Centre(), GetTeamColour(TEAM_ENEMY));
}

TEST_F(StructureGlTest, CaptureMarkerShowsTheCapturersColour)
{
    Structure* factory = BlueFactoryInView();
    ASSERT_NE(factory, nullptr);
    ExpectColour(Centre(true), GetTeamColour(TEAM_BLUE)); // no points: no marker
    AddCapturePoints(*factory, 1.0f, TEAM_GREEN);
    ASSERT_EQ(factory->GetTeam(), TEAM_BLUE);
    // The grey spanner over the hall, coloured green: green leads, red and blue stay low.
    const uint32_t got = Centre(true);
    const int r = int(got >> 16 & 0xFF), g = int(got >> 8 & 0xFF), b = int(got & 0xFF);
    EXPECT_GT(g, 0x50) << std::hex << got;
    EXPECT_LT(r, g / 2) << std::hex << got;
    EXPECT_LT(b, g / 2) << std::hex << got;
}

} // namespace
#endif
