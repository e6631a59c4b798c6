// Scene rendering through a camera on the null back end: both sort orders, instancing runs,
// the parallel split distances, shadow casters, the pass order of a shadowed frame and the
// layers that draw no map.
#include "scene/RenderView.h"
#include "core/EngineTestSupport.h"
#include "platform/gpu/GpuDevice.h"
#include "render/EngineEffectRegistry.h"
#include "render/Material.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/RenderTestSupport.h"
#include "render/ShaderTemplates.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/ParticleEmitter.h"
#include "scene/ParticleStore.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"
#include "scene/SceneSteps.h"
#include "scene/Spline.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

DrawItem Item(int materialId, int sortOrder, int node, int mesh, int batch)
{
    static std::vector<std::unique_ptr<Material>> materials;
    static Mesh meshes[8];
    while (int(materials.size()) <= materialId)
        materials.push_back(std::make_unique<Material>("M", 0, 0, 0, 0));
    Material& m = *materials[size_t(materialId)];
    m.id = materialId;
    m.sortOrder = sortOrder;
    m.nodeIndex = node;
    meshes[mesh].tableIndex = mesh;
    DrawItem item;
    item.material = &m;
    item.object = &meshes[mesh];
    item.batch = batch;
    return item;
}

TEST(RenderViewOrder, OpaqueGroupsStateChangesAndTransparentDrawsFarFirst)
{
    DrawItem items[6] = {Item(3, 1000, 2, 1, 0), Item(1, 500, 5, 2, 0),  Item(2, 1000, 1, 1, 0),
                         Item(3, 1000, 2, 2, 0), Item(3, 1000, 2, 1, 1), Item(4, 1000, 2, 1, 0)};
    items[5].furLayer = 1;
    DrawItem* list[6];
    for (int i = 0; i < 6; ++i)
        list[i] = &items[i];
    std::sort(list, list + 6, CompareOpaqueItems);
    // group 500; node 1; node 2 fur 0: material 3 (mesh 1 batch 1, batch 0, mesh 2); fur 1.
    const DrawItem* expected[6] = {&items[1], &items[2], &items[4], &items[0], &items[3], &items[5]};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list[i], expected[i]) << i;

    DrawItem far = Item(1, 1000, 0, 1, 0), nearer = Item(2, 1000, 0, 1, 0), first = Item(3, 10, 0, 1, 0);
    far.depth = 50.0f;
    nearer.depth = 5.0f;
    first.depth = 1.0f;
    DrawItem* transparent[3] = {&nearer, &far, &first};
    std::sort(transparent, transparent + 3, CompareTransparentItems);
    EXPECT_EQ(transparent[0], &first);
    EXPECT_EQ(transparent[1], &far);
    EXPECT_EQ(transparent[2], &nearer);
}

TEST(RenderViewOrder, InstanceRuns)
{
    DrawItem a[4] = {Item(1, 0, 0, 1, 0), Item(1, 0, 0, 1, 0), Item(1, 0, 0, 1, 0), Item(1, 0, 0, 1, 0)};
    DrawItem* list[4] = {&a[0], &a[1], &a[2], &a[3]};
    EXPECT_EQ(InstanceRunLength(0, list, 4, true), 4);
    EXPECT_EQ(InstanceRunLength(1, list, 4, true), 3);
    EXPECT_EQ(InstanceRunLength(3, list, 4, true), 1);
    EXPECT_EQ(InstanceRunLength(0, list, 4, false), 0);
    a[2].batch = 1;
    EXPECT_EQ(InstanceRunLength(0, list, 4, true), 2);
    a[2].batch = 0;
    Matrix4 palette[2];
    a[0].bones = {palette, 2};
    EXPECT_EQ(InstanceRunLength(0, list, 4, true), 0);
    a[0].bones = {};
    a[0].kind = DrawItemRawBatch;
    EXPECT_EQ(InstanceRunLength(0, list, 4, true), 0);

    // No run reaches past item 80,000 of a long list.
    std::vector<DrawItem*> many(80005, &a[1]);
    EXPECT_EQ(InstanceRunLength(0, many.data(), 80005, true), 80000);
    EXPECT_EQ(InstanceRunLength(79998, many.data(), 80005, true), 2);
    EXPECT_EQ(InstanceRunLength(80001, many.data(), 80005, true), 1);
}

class RenderViewTest : public RenderEngineTest
{
protected:
    void InstallMoreSteps(EngineSteps& steps) override { InstallSceneSteps(steps); }
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        box = CreateBoxMesh({-1, -1, -1}, {1, 1, 1}, "Box", 1);
        other = CreateBoxMesh({-1, -1, -1}, {1, 1, 1}, "Other", 1);
        ASSERT_NE(GetMesh(box), nullptr);
        root = std::make_unique<SceneNode>(NodeTransform, "Root");
        camera = std::make_unique<SkyCamera>(IntRect{0, 0, 64, 48}, 0.0f, 1.0f, 200.0f);
        Matrix4 pose;
        pose.SetIdentity();
        camera->GetView()->SetPose(pose);
        camera->GetView()->SetFov(60.0f);
        list.SetRoot(root.get());
    }
    void TearDown() override
    {
        camera.reset();
        root.reset();
        RenderEngineTest::TearDown();
    }
    SceneNode* Add(int mesh, float x, float y, float z)
    {
        SceneNode* node = new SceneNode(NodeMesh, "M");
        node->SetPayload(mesh);
        node->local.SetTranslation(x, y, z);
        AttachChild(root.get(), node);
        UpdateWorldMatrices(node, root->world);
        return node;
    }
    // A node of the kind at (0, 0, z) under the root.
    SceneNode* AddKind(int32_t type, const char* name, float z)
    {
        SceneNode* node = NodeInit(type, name);
        node->local.SetTranslation(0, 0, z);
        AttachChild(root.get(), node);
        UpdateWorldMatrices(node, root->world);
        return node;
    }
    // Sprites of unit size, five a second.
    static EmitterSettings FiveSprites(float lifetime)
    {
        EmitterSettings s;
        s.lifetime = lifetime;
        s.rate = 5.0f;
        s.startSize = s.endSize = 1.0f;
        return s;
    }
    // An emitter node at (0, 0, z) on the clock, initialised and due to restart.
    SceneNode* AddEmitter(float z, const EmitterSettings& s, ManualTimer& clock)
    {
        SceneNode* fx = AddKind(NodeEmitter, "fx", z);
        fx->emitter->clock = &clock;
        fx->emitter->Init(s);
        fx->emitter->restart = 1;
        return fx;
    }
    void Cull()
    {
        list.Build(nullptr);
        camera->SetRenderList(&list);
        camera->Update();
        list.GetItems(false).Cull(*camera);
        list.GetItems(true).Cull(*camera);
    }
    // Layer 0 on, shining straight down.
    RenderLayer& ShadowedSun()
    {
        RenderLayer& sun = *list.GetLayer(0);
        sun.enabled = 1;
        Matrix4 down;
        down.SetAffine(1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0);
        sun.SetViewMatrix(down);
        return sun;
    }
    // Draws a frame into an offscreen target; the GPU calls it sent.
    void Frame(RenderTarget& target)
    {
        Calls().Clear();
        target.Begin(0xFF000000u);
        list.Build(nullptr);
        target.DrawObject(&list, camera.get());
        target.End();
    }

    int box = 0, other = 0;
    std::unique_ptr<SceneNode> root;
    std::unique_ptr<SkyCamera> camera;
    RenderList list{64};
};

TEST_F(RenderViewTest, SplitDistancesBlendEvenAndGeometricSpacing)
{
    Add(box, 0, 0, 10);
    Add(box, 0, 0, 60);
    Cull();
    // The casters reach from 10 - sqrt(3) to 60 + sqrt(3) (the cube's batch radius is sqrt(3)):
    // a = 8.2679, b = 61.7321. Even spacing a + i (b - a) / 4 at lambda 0; geometric
    // a (b / a)^(i / 4), b / a = 7.4664, at 1; halfway between at 0.5.
    ASSERT_NEAR(GetMesh(box)->Batch(0)->radius, 1.7320508f, 1e-5f);
    const struct
    {
        float lambda;
        float splits[5];
    } rows[] = {{0.0f, {8.2679f, 21.6340f, 35.0000f, 48.3660f, 61.7321f}},
                {0.5f, {8.2679f, 17.6505f, 28.7960f, 42.8555f, 61.7321f}},
                {1.0f, {8.2679f, 13.6671f, 22.5920f, 37.3450f, 61.7321f}}};
    Matrix4 light;
    light.SetIdentity();
    for (const auto& row : rows) {
        const float lambda = row.lambda;
        camera->splitLambda = lambda;
        ShadowSplitRecord records[4];
        ASSERT_TRUE(ComputeShadowSplits(records, *camera, list, light));
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(records[i].splitNear, row.splits[i], 1e-3f) << lambda << " " << i;
            EXPECT_NEAR(records[i].splitFar, row.splits[i + 1], 1e-3f) << lambda << " " << i;
            EXPECT_FLOAT_EQ(records[i].shadowNear, 0.0f);
            // The light stands behind the slice's centre along its own Z axis.
            const float n = records[i].splitNear, f = records[i].splitFar;
            const float s = std::tan(30.0f * float(M_PI) / 180.0f);
            const Vec3 corner(camera->Aspect() * s * f, s * f, f), centre(0, 0, n + (f - n) * 0.5f);
            const float radius = (corner - centre).Length();
            EXPECT_NEAR(records[i].orthographicWidth, 2.01f * radius, 1e-3f);
            EXPECT_NEAR(records[i].lightPosition.z, centre.z - (1.01f * radius + 200.0f), 1e-2f);
            EXPECT_NEAR(records[i].shadowFar, 200.0f + 2.1f * radius, 1e-2f);
        }
    }
    // Even spacing at 0.
    camera->splitLambda = 0.0f;
    ShadowSplitRecord even[4];
    ComputeShadowSplits(even, *camera, list, light);
    EXPECT_NEAR(even[1].splitNear - even[0].splitNear, 13.3660f, 1e-3f);
    // The camera's own list gives the same records.
    ShadowSplitRecord viaCamera[4];
    ASSERT_TRUE(ComputeShadowSplits(viaCamera, *camera, light));
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(viaCamera[i].splitFar, even[i].splitFar);
}

TEST_F(RenderViewTest, CasterRangeBelowTheNearPlaneClampsToIt)
{
    Add(box, 0, 0, 1.5f);
    Add(other, 0, 0, 30.0f)->flags |= NodeFlagNoShadow; // casts nothing: not in the range
    Cull();
    float a = 0, b = 0;
    ASSERT_TRUE(CasterDepthRange(list, *camera, a, b));
    EXPECT_FLOAT_EQ(a, camera->Near());
    EXPECT_NEAR(b, 1.5f + GetMesh(box)->Batch(0)->radius, 1e-4f);
}

TEST_F(RenderViewTest, SpotCastersStayInTheCone)
{
    Add(box, 0, 0, 10);
    Add(box, 6, 0, 10);
    Cull();
    ASSERT_EQ(list.GetItems(false).VisibleCount(), 2);
    RenderLayer& spot = *list.GetLayer(1);
    spot.SetAngle(30.0f);
    spot.SetDistance(50.0f);
    SkyCamera shadow(IntRect{0, 0, 2048, 2048}, 1.0f, 0.1f, 100.0f);
    shadow.lightMatrices[1].SetIdentity();
    CollectShadowCasters(1, shadow, list);
    EXPECT_EQ(list.GetItems(false).CasterCount(), 1);
    spot.SetFlag(1);
    CollectShadowCasters(1, shadow, list);
    EXPECT_EQ(list.GetItems(false).CasterCount(), 2);
    CollectShadowCasters(0, shadow, list);
    EXPECT_EQ(list.GetItems(false).CasterCount(), 2);
}

TEST_F(RenderViewTest, ThreeSinglesThenFourInstanced)
{
    for (int i = 0; i < 3; ++i)
        Add(box, float(i) * 3.0f - 3.0f, 0, 20);
    for (int i = 0; i < 4; ++i)
        Add(other, float(i) * 3.0f - 4.5f, 3, 20);
    RenderTarget* target = CreateRenderTarget("View", 64, 48, kTargetOffscreen);
    ASSERT_NE(target, nullptr);
    Frame(*target);
    EXPECT_EQ(list.GetItems(false).VisibleCount(), 7);
    const bool model3 = Device().HasShaderModel3() != 0;
    EXPECT_EQ(int(Calls().Count(Sent::Draw)), model3 ? 4 : 7);
    EXPECT_EQ(registry->draws, model3 ? 4 : 7);
    // The sorted list: the three boxes, then the four others as one run.
    RenderItems& opaque = list.GetItems(false);
    EXPECT_EQ(InstanceRunLength(0, opaque), model3 ? 3 : 0);
    EXPECT_EQ(InstanceRunLength(3, opaque), model3 ? 4 : 0);
    Calls().Clear();
    DrawItems(*camera, opaque);
    EXPECT_EQ(int(Calls().Count(Sent::Draw)), model3 ? 4 : 7);
    delete target;
}

TEST_F(RenderViewTest, ShadowedSunDrawsTheMapQuartersBeforeTheView)
{
    Add(box, 0, 0, 20);
    RenderLayer& sun = ShadowedSun();
    RenderTarget* target = CreateRenderTarget("View", 64, 48, kTargetOffscreen);
    ASSERT_NE(target, nullptr);
    Frame(*target);
    ASSERT_NE(sun.shadowTarget, nullptr);
    EXPECT_EQ(sun.shadowTarget->Kind(), kTargetShadow);
    EXPECT_EQ(sun.shadowTarget->Width(), 2048);
    EXPECT_EQ(std::string(sun.shadowTarget->Name().ToBytes()), "Shadow");

    // The map's quarters in order (each split's pass ends on the whole target again).
    std::vector<std::pair<uint32_t, uint32_t>> viewports;
    for (const SentCall& call : Calls().LogOf(Sent::Viewport))
        viewports.push_back({call.a, call.b});
    auto at = viewports.begin();
    for (const auto& quarter : {std::make_pair(1024u, 0u), {0u, 1024u}, {1024u, 1024u}}) {
        at = std::find(at, viewports.end(), quarter);
        ASSERT_NE(at, viewports.end()) << quarter.first << "," << quarter.second;
        // Set once, by the target drawing through the split's camera.
        EXPECT_EQ(std::count(viewports.begin(), viewports.end(), quarter), 1);
    }
    // A depth pass per split plus the view's draw.
    EXPECT_EQ(int(Calls().Count(Sent::Draw)), 5);
    // The split far distances went to c33 with the lights.
    EXPECT_GT(ShadowSplits()[3].splitFar, ShadowSplits()[0].splitFar);
    delete target;
}

// Row i of the matrix uploaded from register `reg` applied to (p, 1).
float ConstantRow(const float* regs, int i, const Vec3& p)
{
    const float* r = regs + 4 * i;
    return r[0] * p.x + r[1] * p.y + r[2] * p.z + r[3];
}

// World points through the uploaded shadow matrices land on the texels the lighting reads.
TEST_F(RenderViewTest, SplitAndSpotConstantsMapWorldPointsToShadowTexels)
{
    GpuDevice& gpu = *Device().Gpu();
    ShadowSplitRecord records[4];
    for (int i = 0; i < 4; ++i) {
        records[i].lightMatrix.SetIdentity();
        records[i].lightMatrix.row[3].Set(0, 0, -float(i)); // the light stands i behind the origin
        records[i].orthographicWidth = 2.0f * float(i + 1);
        records[i].shadowNear = 0.0f;
        records[i].shadowFar = 10.0f;
        records[i].splitFar = 5.0f * float(i + 1);
    }
    SetShadowSplitConstants(records);
    float c[4 * 17] = {};
    ASSERT_FALSE(GpuFailed(gpu.GetPixelShaderConstantF(33, c, 17)));
    EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{5, 10, 15, 20}));
    for (int i = 0; i < 4; ++i) {
        const float w = 2.0f * float(i + 1);
        const Vec3 p(0.25f * w, -0.25f * w, 4.0f - float(i)); // light space (w/4, -w/4, 4)
        const float* m = c + 4 * (1 + 4 * i);
        EXPECT_NEAR(ConstantRow(m, 0, p), 0.5f * 0.5f + 0.500122f, 1e-5f) << i;
        EXPECT_NEAR(ConstantRow(m, 1, p), -0.5f * -0.5f + 0.500122f, 1e-5f) << i;
        EXPECT_NEAR(ConstantRow(m, 2, p), 0.4f, 1e-5f) << i;
        EXPECT_NEAR(ConstantRow(m, 3, p), 1.0f, 1e-5f) << i;
    }

    // A spot of 90 degrees and range 40 at (0, 0, -10), looking along +Z: a point on its axis at
    // its range reads the centre texel at depth 1, one at the cone's edge the texture's edge.
    RenderLayer spot(1);
    spot.SetAngle(90.0f);
    spot.SetDistance(40.0f);
    spot.viewMatrix.row[3].Set(0, 0, -10);
    SetSpotLightTextureMatrix(spot, 18);
    float v[16] = {};
    ASSERT_FALSE(GpuFailed(gpu.GetVertexShaderConstantF(18, v, 4)));
    const Vec3 axis(0, 0, 30), edge(20, 0, 10);
    const float wAxis = ConstantRow(v, 3, axis), wEdge = ConstantRow(v, 3, edge);
    EXPECT_NEAR(ConstantRow(v, 0, axis) / wAxis, 0.500244f, 1e-5f);
    EXPECT_NEAR(ConstantRow(v, 1, axis) / wAxis, 0.500244f, 1e-5f);
    EXPECT_NEAR(ConstantRow(v, 2, axis) / wAxis, 1.0f, 1e-5f);
    EXPECT_NEAR(ConstantRow(v, 0, edge) / wEdge, 1.000244f, 1e-5f);
}

// Any camera drawn into a target renders within its own viewport; the target's whole area
// follows.
TEST_F(RenderViewTest, DrawObjectRendersWithinTheCamerasViewport)
{
    struct ViewportProbe : Camera
    {
        ViewportProbe() : Camera(IntRect{8, 4, 32, 16}, 0.0f, 1.0f, 100.0f) {}
        void Render() override { EngineRenderDevice()->Gpu()->GetViewport(&seen); }
        void DrawSkyBox() override {}
        void SetModelMatrix(const Matrix4&) override {}
        GpuViewport seen{};
    } probe;
    RenderTarget* target = CreateRenderTarget("View", 64, 48, kTargetOffscreen);
    ASSERT_NE(target, nullptr);
    target->Begin(0xFF000000u);
    target->DrawObject(&list, &probe);
    EXPECT_EQ(probe.seen.x, 8u);
    EXPECT_EQ(probe.seen.y, 4u);
    EXPECT_EQ(probe.seen.width, 32u);
    EXPECT_EQ(probe.seen.height, 16u);
    GpuViewport after{};
    Device().Gpu()->GetViewport(&after);
    EXPECT_EQ(after.width, 64u);
    EXPECT_EQ(after.height, 48u);
    target->End();
    delete target;
}

// An emitter in the list: advanced once per engine frame by the build, its store one item, one
// draw in each split's depth pass and one in the view; a finished one-shot leaves the list.
TEST_F(RenderViewTest, EmitterItemsDrawOncePerPassAndAdvanceOncePerFrame)
{
    EmitterSettings s = FiveSprites(0.5f);
    s.oneShot = 1;
    // Lit sprites cast shadows (an unlit material casts none).
    s.material = GetMeshMaterialHooks().load("DefaultWithNormals");
    ManualTimer clock;
    SceneNode* fx = AddEmitter(20, s, clock);
    ParticleEmitter& emitter = *fx->emitter;
    ShadowedSun();
    RenderTarget* target = CreateRenderTarget("View", 64, 48, kTargetOffscreen);
    ASSERT_NE(target, nullptr);

    clock.TickTo(100.0);
    Frame(*target);
    ASSERT_EQ(emitter.StoreCount(), 5);
    RenderItems& items = list.GetItems(MaterialBlends(*RenderMaterialAt(emitter.settings.material)));
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.Item(0).kind, DrawItemEmitter);
    EXPECT_EQ(items.Item(0).object, &emitter);
    EXPECT_NEAR(items.Item(0).centre.z, 20.0f, 1e-4f);
    EXPECT_GT(items.Item(0).radius, 0.0f);
    EXPECT_EQ(items.VisibleCount(), 1);
    // Four split depth passes and the view, each one draw of the store's six vertices a sprite.
    std::vector<SentCall> draws = Calls().LogOf(Sent::Draw);
    ASSERT_EQ(draws.size(), 5u);
    for (const SentCall& draw : draws)
        EXPECT_EQ(draw.b, 10u) << "two triangles a sprite";

    // A second frame in the same engine frame draws the same particles without advancing them.
    const float age = emitter.slots[0].age;
    Frame(*target);
    EXPECT_EQ(emitter.slots[0].age, age);
    EXPECT_EQ(Calls().Count(Sent::Draw), 5u);

    // Past the lifetime the one-shot is done: dropped from the list, drawing nothing.
    for (int frame = 2; frame <= 12; ++frame) {
        clock.TickTo(100.0 * frame);
        Frame(*target);
    }
    EXPECT_NE(fx->flags & NodeFlagDropped, 0u);
    EXPECT_EQ(list.GetItems(false).Count() + list.GetItems(true).Count(), 0);
    EXPECT_EQ(Calls().Count(Sent::Draw), 0u);
    delete target;
}

// Items of an unlit material cast no shadow: the sprites draw in the view alone.
TEST_F(RenderViewTest, UnlitItemsCastNoShadow)
{
    ManualTimer clock;
    ParticleEmitter& emitter = *AddEmitter(20, FiveSprites(5.0f), clock)->emitter;
    ASSERT_EQ(RenderMaterialAt(emitter.settings.material)->lightingModel, LightingUnlit);
    ShadowedSun();
    RenderTarget* target = CreateRenderTarget("View", 64, 48, kTargetOffscreen);
    ASSERT_NE(target, nullptr);
    clock.TickTo(100.0);
    Frame(*target);
    RenderItems& items = list.GetItems(MaterialBlends(*RenderMaterialAt(emitter.settings.material)));
    ASSERT_EQ(items.Count(), 1);
    EXPECT_NE(items.Item(0).flags & NodeFlagNoShadow, 0u);
    EXPECT_EQ(Calls().Count(Sent::Draw), 1u);
    delete target;
}

// Stores that game code fills directly are items of their own kinds, in world space.
TEST_F(RenderViewTest, StoreNodesDrawTheirParticles)
{
    SceneNode* sprites = NodeInit(NodeParticleSystem, "rain");
    SceneNode* streaks = NodeInit(NodeParticleBuffer, "tracer");
    AttachChild(root.get(), sprites);
    AttachChild(root.get(), streaks);
    sprites->particleSystem->Init(4, 1.0f, 1.0f, ColourWhite, 0, 1.0f);
    for (int i = 0; i < 3; ++i)
        sprites->particleSystem->AddParticle(Vec3(float(i), 0.0f, 20.0f));
    streaks->particleBuffer->Allocate(2, 0, 1.0f);
    streaks->particleBuffer->AddParticle(StreakEnd{Vec3(1, 0, 20), 0, 1}, StreakEnd{Vec3(0, 1, 20), 0, 1});
    RenderTarget* target = CreateRenderTarget("View", 64, 48, kTargetOffscreen);
    ASSERT_NE(target, nullptr);
    Frame(*target);
    int kinds[12] = {};
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < list.GetItems(t == 1).Count(); ++i) {
            const DrawItem& item = list.GetItems(t == 1).Item(i);
            ++kinds[item.kind];
            EXPECT_GT(item.radius, 19.0f) << "reaches the particles from the node's origin";
        }
    EXPECT_EQ(kinds[DrawItemParticleSystem], 1);
    EXPECT_EQ(kinds[DrawItemParticleBuffer], 1);
    std::vector<SentCall> draws = Calls().LogOf(Sent::Draw);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].b + draws[1].b, 6u + 2u);
    delete target;
}

TEST_F(RenderViewTest, LayersWithoutMapsAndEmptyScenesDrawNoShadow)
{
    RenderTarget* target = CreateRenderTarget("View", 64, 48, kTargetOffscreen);
    ASSERT_NE(target, nullptr);
    RenderLayer& sun = *list.GetLayer(0);
    sun.enabled = 1;
    Frame(*target); // nothing visible: no split range, no directional pass
    EXPECT_EQ(sun.shadowTarget, nullptr);
    sun.enabled = 0;

    Add(box, 0, 0, 20);
    RenderLayer& point = *list.GetLayer(3);
    point.enabled = 1;
    point.castsShadows = 1;
    Frame(*target);
    EXPECT_EQ(point.shadowTarget, nullptr);
    EXPECT_EQ(int(Calls().Count(Sent::Draw)), 1);
    delete target;
}

TEST_F(RenderViewTest, DebugFlagsAndPathsDrawLinesAfterTheItems)
{
    SceneNode* node = Add(box, 0, 0, 20);
    RenderTarget* target = CreateRenderTarget("View", 64, 48, kTargetOffscreen);
    ASSERT_NE(target, nullptr);
    Frame(*target);
    const size_t plain = Calls().Count(Sent::Draw);
    node->flags |= NodeFlagDrawBounds;
    Frame(*target);
    EXPECT_EQ(Calls().Count(Sent::Draw), plain + 1);
    // Corner brackets: three lines from each of the eight corners.
    const std::vector<SentCall> draws = Calls().LogOf(Sent::Draw);
    EXPECT_EQ(draws.back().a, uint32_t(GPUPT_LINELIST));
    EXPECT_EQ(draws.back().b, 24u);
    node->flags |= NodeFlagDrawAxes;
    Frame(*target);
    EXPECT_EQ(Calls().Count(Sent::Draw), plain + 2) << "the mesh's axes too";
    Calls().Clear();
    DrawNodeDebugInfo(*camera);
    EXPECT_EQ(Calls().Count(Sent::Draw), 2u) << "the camera's list's debug lines alone";
    node->flags &= ~uint32_t(NodeFlagDrawAxes | NodeFlagDrawBounds);

    // A shown path: a sphere at each of its three knots, then its two segments as streaks.
    SceneNode* path = NodeInit(NodePath, "Route");
    path->flags |= NodeFlagShowPath;
    path->spline->kind = SplinePolyline;
    for (const Vec3& p : {Vec3(-2, 0, 20), Vec3(0, 1, 20), Vec3(2, 0, 20)})
        InsertKnot(*path->spline, p);
    AttachChild(root.get(), path);
    Frame(*target);
    const std::vector<SentCall> withPath = Calls().LogOf(Sent::Draw);
    ASSERT_EQ(withPath.size(), plain + 4);
    const Mesh* knot = GetMesh(FindMesh("$$$Knot", 0));
    ASSERT_NE(knot, nullptr);
    for (size_t i = plain; i < plain + 3; ++i)
        EXPECT_EQ(withPath[i].b, uint32_t(knot->Batch(0)->indexCount / 3)) << i;
    EXPECT_EQ(withPath.back().b, 4u) << "two triangles a streak";
    delete target;
}

// Box nodes, while boxes are shown, draw the collision-volume cube stretched over their box.
TEST_F(RenderViewTest, BoxNodesDrawTheVolumeCube)
{
    AddKind(NodeBox, "Trigger", 20);
    RenderTarget* target = CreateRenderTarget("View", 64, 48, kTargetOffscreen);
    ASSERT_NE(target, nullptr);
    RenderList::SetBoxDisplay(1);
    Frame(*target);
    RenderList::SetBoxDisplay(0);
    const std::vector<SentCall> draws = Calls().LogOf(Sent::Draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].b, 12u) << "the cube's twelve triangles";
    ASSERT_EQ(list.GetItems(true).VisibleCount(), 1);
    EXPECT_EQ(list.GetItems(true).Visible()[0]->material->id, CollisionVolumeMaterial());
    delete target;
}

// A node with the gizmo flag gets an arrow along each axis, drawn after the other opaque items,
// without depth test, casting nothing; the arrows are made once.
TEST_F(RenderViewTest, GizmoArrowsPointAlongTheThreeAxes)
{
    EXPECT_EQ(GetGizmoArrow(3), nullptr);
    SceneNode* node = Add(box, 0, 0, 20);
    node->flags |= NodeFlagGizmo;
    list.Build(nullptr);
    RenderItems& items = list.GetItems(false);
    ASSERT_EQ(items.Count(), 4);
    const char* names[3] = {"$$$ArrowXY", "$$$ArrowXZ", "$$$ArrowYZ"};
    const Vec3 tips[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    for (int plane = 0; plane < 3; ++plane) {
        const SceneNode* arrow = GetGizmoArrow(plane);
        ASSERT_NE(arrow, nullptr);
        EXPECT_EQ(GetGizmoArrow(plane), arrow);
        EXPECT_EQ(arrow->flags & 0x408u, 0x408u);
        const DrawItem& item = items.Item(1 + plane);
        EXPECT_EQ(item.object, GetMesh(arrow->meshIndex));
        EXPECT_EQ(item.material->name.ToBytes(), names[plane]);
        EXPECT_NE(item.material->flags & MaterialNoDepthTest, 0);
        EXPECT_EQ(item.material->sortOrder, 10000000);
        EXPECT_NE(item.flags & NodeFlagNoShadow, 0u);
        // The tip of the arrow, as drawn: the mesh's box reaches 1 along its axis.
        const Mesh& mesh = *GetMesh(arrow->meshIndex);
        const Vec3 reach(std::max(mesh.box.max.x, -mesh.box.min.x), std::max(mesh.box.max.y, -mesh.box.min.y),
                         std::max(mesh.box.max.z, -mesh.box.min.z));
        EXPECT_NEAR(reach.Dot(tips[plane]), 1.0f, 1e-4f) << names[plane];
        EXPECT_LT(reach.Length(), 1.01f) << names[plane];
    }
    RenderTarget* target = CreateRenderTarget("View", 64, 48, kTargetOffscreen);
    ASSERT_NE(target, nullptr);
    Frame(*target);
    EXPECT_EQ(list.GetItems(false).VisibleCount(), 4);
    EXPECT_EQ(list.GetItems(false).Visible()[0]->object, GetMesh(box)) << "the arrows sort last";
    delete target;
}

// A capture around the origin: each face through its own camera pose, the +X face once more at
// the end, the caller's target and viewport back afterwards. A box on +X shows only there.
TEST_F(RenderViewTest, CubeCaptureRendersSixFacesThenTheFirstAgain)
{
    Add(box, 10, 0, 0);
    const int cube = CreateCubeRenderTexture("Capture", 32);
    ASSERT_NE(cube, 0);
    RenderTarget* target = CreateRenderTarget("View", 64, 48, kTargetOffscreen);
    ASSERT_NE(target, nullptr);
    target->Begin(0xFF000000u);
    target->SetViewportRect(IntRect{4, 4, 20, 10});
    GpuDevice& gpu = *Device().Gpu();
    GpuSurface* before = nullptr;
    gpu.GetRenderTarget(0, &before);
    GpuViewport viewportBefore{};
    gpu.GetViewport(&viewportBefore);
    int listed = 0;
    for (int i = 0; i < kRenderTargetSlots; ++i)
        listed += RenderTargetAt(i) != nullptr;

    static std::vector<Vec3> forwards, positions;
    static void (*pose)(Camera*, const Matrix4&) = nullptr;
    forwards.clear();
    positions.clear();
    const SceneDrawHooks installed = GetSceneDrawHooks();
    SceneDrawHooks recording = installed;
    pose = installed.setCameraPose;
    recording.setCameraPose = [](Camera* camera, const Matrix4& m) {
        forwards.push_back(m.row[2]);
        positions.push_back(m.row[3]);
        pose(camera, m);
    };
    SetSceneDrawHooks(recording);
    Calls().Clear();
    Device().RenderToCubeMap(cube, Vec3(0, 0, 0), &list, 0.5f, 100.0f);
    SetSceneDrawHooks(installed);

    const Vec3 expected[7] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 0, 0}};
    ASSERT_EQ(forwards.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR((forwards[size_t(i)] - expected[i]).Length(), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(positions[size_t(i)].Length(), 0.0f, 1e-6f) << i;
    }
    // Each face is cleared, then drawn: the box only in the +X passes.
    std::vector<int> drawsPerFace;
    for (const SentCall& call : Calls().Log()) {
        if (call.what == Sent::Clear)
            drawsPerFace.push_back(0);
        else if (call.what == Sent::Draw && !drawsPerFace.empty())
            ++drawsPerFace.back();
    }
    EXPECT_EQ(drawsPerFace, (std::vector<int>{1, 0, 0, 0, 0, 0, 1}));

    GpuSurface* after = nullptr;
    gpu.GetRenderTarget(0, &after);
    EXPECT_EQ(after, before);
    GpuViewport viewportAfter{};
    gpu.GetViewport(&viewportAfter);
    EXPECT_EQ(viewportAfter.x, viewportBefore.x);
    EXPECT_EQ(viewportAfter.width, viewportBefore.width);
    EXPECT_EQ(viewportAfter.height, viewportBefore.height);
    int listedAfter = 0;
    for (int i = 0; i < kRenderTargetSlots; ++i)
        listedAfter += RenderTargetAt(i) != nullptr;
    EXPECT_EQ(listedAfter, listed) << "the temporary target is gone";
    GpuSafeRelease(before);
    GpuSafeRelease(after);

    // An id that names no cube captures nothing.
    Calls().Clear();
    Device().RenderToCubeMap(0, Vec3(0, 0, 0), &list, 0.5f, 100.0f);
    EXPECT_EQ(Calls().Count(Sent::Clear), 0u);
    target->End();
    delete target;
}

// When nothing in view casts, the sun's map is not drawn that frame, and the lights say so:
// the layer lights without shadows instead of reading the map of an earlier frame.
TEST_F(RenderViewTest, ASunWithNoCasterInViewLightsWithoutItsOldMap)
{
    SceneNode* node = Add(box, 0, 0, 20);
    RenderLayer& sun = ShadowedSun();
    RenderTarget* target = CreateRenderTarget("View", 64, 48, kTargetOffscreen);
    ASSERT_NE(target, nullptr);
    auto* effects = dynamic_cast<EngineEffectRegistry*>(engineRegistry_);
    ASSERT_NE(effects, nullptr);
    for (bool casts : {true, false, true}) {
        node->flags = casts ? node->flags & ~uint32_t(NodeFlagNoShadow) : node->flags | NodeFlagNoShadow;
        Frame(*target);
        ASSERT_NE(sun.shadowTarget, nullptr);
        EXPECT_EQ(Calls().Count(Sent::Draw), casts ? 5u : 1u) << "four split depth passes and the view";
        EXPECT_EQ((effects->SetLightConstants(camera.get()) & LightDirectionalShadow) != 0, casts);
    }
    delete target;
}

// A decal draws nothing until it has triangles; then one triangle list from its own buffer with
// its material, counter-clockwise triangles culled, whole triangles only.
TEST_F(RenderViewTest, DecalsDrawTheirTrianglesOnceTheyHaveThem)
{
    SceneNode* node = AddKind(NodeDecal, "Scorch", 20);
    RenderTarget* target = CreateRenderTarget("View", 64, 48, kTargetOffscreen);
    ASSERT_NE(target, nullptr);
    Frame(*target);
    ASSERT_EQ(list.GetItems(false).Count() + list.GetItems(true).Count(), 1);
    EXPECT_EQ(Calls().Count(Sent::Draw), 0u);

    ParticleVertex v[7] = {};
    for (int i = 0; i < 7; ++i) {
        v[i].x = float(i % 2);
        v[i].y = float(i / 2 % 2);
    }
    SetDecalVertices(*node->decal, v, 7, 0);
    EXPECT_EQ(node->decal->vertexCount, 6) << "the stray vertex is no triangle";
    const int drawsBefore = registry->draws;
    const int verticesBefore = engine->Counters().vertices;
    Frame(*target);
    std::vector<SentCall> draws = Calls().LogOf(Sent::Draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].a, uint32_t(GPUPT_TRIANGLELIST));
    EXPECT_EQ(draws[0].b, 2u);
    EXPECT_EQ(registry->draws, drawsBefore + 1) << "the material's shaders through the registry";
    EXPECT_EQ(Device().CachedRenderState(GPURS_CULLMODE), uint32_t(GPUCULL_CCW));
    EXPECT_EQ(engine->Counters().vertices - verticesBefore, 6);

    SetDecalVertices(*node->decal, nullptr, 30, 0);
    Frame(*target);
    EXPECT_EQ(Calls().Count(Sent::Draw), 0u);
    delete target;
}

} // namespace
