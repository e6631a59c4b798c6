#include "SmokeScene.h"

#include "SmokeKeys.h"

#include "core/Engine.h"
#include "core/InputDevice.h"
#include "render/RenderTarget.h"
#include "scene/Animation.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/ParticleEmitter.h"
#include "scene/RenderList.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"

#include <cstdio>
#include <memory>

namespace {

// The spark burst goes off again this many frames after the last one (about two seconds).
constexpr int kBurstFrames = 120;

struct Scene
{
    std::unique_ptr<SceneNode> root;
    std::unique_ptr<RenderList> list;
    std::unique_ptr<SkyCamera> camera;
    FlyCameraBindings bindings;
    SceneNode* burst = nullptr; // in the tree
    int burstFrames = 0;
};

Scene* g_scene = nullptr;

Vec3 Unit(Vec3 v)
{
    Vec3 out;
    v.Normalised(out);
    return out;
}

SceneNode* AddModel(SceneNode* parent, SceneNode* model, float x, float z, float turn)
{
    model->local.SetRotationY(turn);
    model->local.row[3].Set(x, 0.0f, z);
    AttachChild(parent, model);
    return model;
}

// Models come with their emitters' settings, play direction and sorting read; the pools are
// made again here, once.
int InitEmitters(SceneNode* node, void*)
{
    if (node->type == NodeEmitter && node->emitter) {
        node->emitter->Init(node->emitter->settings);
        node->emitter->restart = 1;
    }
    return 1;
}

// Starts a one-shot effect again, also after the render list dropped it as finished.
int Retrigger(SceneNode* node, void*)
{
    if (node->type == NodeEmitter && node->emitter) {
        node->flags &= ~uint32_t(NodeFlagDropped);
        node->emitter->restart = 1;
        node->emitter->stop = 0;
    }
    return 1;
}

int PlayDefault(SceneNode* node, void*)
{
    if (node->type == NodeAnimatedMesh && node->controller)
        PlayAction(*node->controller, "default", 1);
    return 1;
}

} // namespace

bool StartSmokeScene(Engine& engine, bool terrain)
{
    SceneNode* world = LoadModel("Demo/World");
    SceneNode* leader = LoadModel("Units/Trooper/Unit");
    SceneNode* map = terrain ? LoadModel(kSmokeTerrain) : nullptr;
    if (!world && !leader && !map)
        return false;
    auto scene = std::make_unique<Scene>();
    scene->root = std::make_unique<SceneNode>(NodeTransform, "Demo");
    Matrix4 start = Looking({0, 9, -16}, {0, 0.5f, 0});
    if (world) {
        // The world's "Camera" transform holds the view's starting pose.
        if (SceneNode* pose = FindNodeByExactName(world, "Camera"))
            start = pose->world;
        AttachChild(scene->root.get(), world);
    }
    if (map) {
        // The battle terrain in place of the world's ground, seen whole from the south.
        if (SceneNode* ground = world ? FindNodeByExactName(world, "Ground") : nullptr)
            ground->flags &= ~uint32_t(NodeFlagEnabled);
        AttachChild(scene->root.get(), map);
        start = Looking({0, 30, -34}, {0, 0, -3});
    }
    // A few trees about the squad.
    if (int tree = LoadMesh("Maps/Tree")) {
        const float spots[4][2] = {{-5.0f, -1.0f}, {4.5f, 2.5f}, {3.0f, -4.0f}, {-6.0f, 6.0f}};
        for (const auto& at : spots) {
            SceneNode* node = new SceneNode(NodeMesh, "Tree");
            node->SetPayload(tree);
            AddModel(scene->root.get(), node, at[0], at[1], 25.0f * at[1]);
        }
    }
    if (leader) {
        // A squad standing still beside the leader, who plays its "default" action.
        for (int i = 0; i < 4; ++i)
            if (SceneNode* copy = CloneNode(leader, 1))
                AddModel(scene->root.get(), copy, -4.0f + 2.5f * float(i), 4.0f, -20.0f * float(i));
        AddModel(scene->root.get(), leader, 0.0f, 0.0f, 30.0f);
        VisitNodes(leader, PlayDefault, nullptr);
    }
    if (SceneNode* smoke = LoadModel("Effects/Smoke")) {
        // Keeps the model's own turn: its puffs leave along its Z axis.
        smoke->local.row[3].Set(-1.5f, 0.0f, 1.5f);
        AttachChild(scene->root.get(), smoke);
    }
    if (SceneNode* burst = LoadModel("Effects/SparkBurst")) {
        burst->local.row[3].Set(-0.5f, 0.1f, -3.0f);
        AttachChild(scene->root.get(), burst);
        scene->burst = burst;
    }
    VisitNodes(scene->root.get(), InitEmitters, nullptr);
    Matrix4 identity;
    identity.SetIdentity();
    UpdateWorldMatrices(scene->root.get(), identity);

    scene->list = std::make_unique<RenderList>();
    scene->list->SetRoot(scene->root.get());
    RenderLayer& sun = *scene->list->GetLayer(0);
    sun.enabled = 1;
    sun.SetColour(0xFFFFF0D8u);
    sun.SetViewMatrix(Looking({0, 0, 0}, Unit({0.4f, -0.8f, 0.45f})));
    RenderLayer& spot = *scene->list->GetLayer(1);
    spot.enabled = 1;
    spot.SetColour(0xFF80A0FFu);
    spot.SetAngle(50.0f);
    spot.SetDistance(30.0f);
    spot.SetViewMatrix(Looking({-6, 10, -6}, {0, 0, 0}));
    // The sky's faces "Demo/Sky_X" ... "_NZ" make its cube map.
    scene->list->SetSkyBox("Demo/Sky");

    const IntRect view{0, 0, engine.MainRenderTarget() ? engine.MainRenderTarget()->Width() : 1024,
                       engine.MainRenderTarget() ? engine.MainRenderTarget()->Height() : 768};
    scene->camera = std::make_unique<SkyCamera>(view, 0.0f, 0.5f, 200.0f);
    scene->camera->GetView()->SetFov(45.0f);
    scene->camera->GetView()->SetPose(start);

    SetUpFlyKeys(engine, scene->bindings);
    if (InputDevice* input = engine.Input())
        input->SetKeyDisabled(VkD, 0);
    g_scene = scene.release();
    return true;
}

void DrawSmokeScene(Engine& engine, RenderTarget& target)
{
    if (!g_scene)
        return;
    FlyCamera(*g_scene->camera->GetView(), g_scene->bindings);
    if (g_scene->burst && ++g_scene->burstFrames >= kBurstFrames) {
        g_scene->burstFrames = 0;
        VisitNodes(g_scene->burst, Retrigger, nullptr);
    }
    const Matrix4& pose = g_scene->camera->GetView()->Pose();
    g_scene->list->Build(&pose);
    target.DrawObject(g_scene->list.get(), g_scene->camera.get());
    SaveScreenshotOnF12(engine, target);
}

void StopSmokeScene()
{
    delete g_scene;
    g_scene = nullptr;
}

const char* SmokeSceneKeys()
{
    return "keys: arrows turn and climb, W/S forward and back, A with arrows strafes, Shift fast, Ctrl "
           "slow,\n"
           "      F12 saves a screenshot (ScreenDumps/Marrowick001.PNG)\n";
}
