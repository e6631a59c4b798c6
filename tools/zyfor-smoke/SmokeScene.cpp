#include "SmokeScene.h"

#include "core/Engine.h"
#include "core/InputDevice.h"
#include "render/RenderTarget.h"
#include "scene/Animation.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"

#include <cstdio>
#include <memory>

namespace {

// Windows virtual-key numbers, as the input device reads them.
enum : int
{
    VkShift = 0x10,
    VkControl = 0x11,
    VkLeft = 0x25,
    VkUp = 0x26,
    VkRight = 0x27,
    VkDown = 0x28,
    VkA = 0x41,
    VkD = 0x44,
    VkS = 0x53,
    VkW = 0x57,
    VkF12 = 0x7B
};

struct Scene
{
    std::unique_ptr<SceneNode> root;
    std::unique_ptr<RenderList> list;
    std::unique_ptr<SkyCamera> camera;
    FlyCameraBindings bindings;
};

Scene* g_scene = nullptr;

Vec3 Unit(Vec3 v)
{
    Vec3 out;
    v.Normalised(out);
    return out;
}

Matrix4 Looking(const Vec3& from, const Vec3& to)
{
    Matrix4 m = BasisFromDirectionAndUp(AxisY, Unit(to - from));
    m.row[3].Set(from.x, from.y, from.z);
    return m;
}

SceneNode* AddMesh(SceneNode* parent, int type, int mesh, float x, float z, float turn)
{
    SceneNode* node = new SceneNode(type, "Model");
    node->SetPayload(mesh);
    node->local.SetRotationY(turn);
    node->local.row[3].Set(x, 0.0f, z);
    AttachChild(parent, node);
    return node;
}

} // namespace

bool StartSmokeScene(Engine& engine)
{
    const int ground = LoadMesh("Demo/Ground");
    const int trooper = LoadMesh("Units/Trooper/Trooper");
    const int rifle = LoadMesh("Units/Trooper/Rifle");
    if (!ground && !trooper && !rifle)
        return false;
    auto scene = std::make_unique<Scene>();
    scene->root = std::make_unique<SceneNode>(NodeTransform, "Demo");
    if (ground)
        AddMesh(scene->root.get(), NodeMesh, ground, 0.0f, 0.0f, 0.0f);
    if (trooper) {
        SceneNode* leader = AddMesh(scene->root.get(), NodeAnimatedMesh, trooper, 0.0f, 0.0f, 30.0f);
        if (leader->controller)
            PlayAction(*leader->controller, "default", 1);
        for (int i = 0; i < 4; ++i)
            AddMesh(scene->root.get(), NodeMesh, trooper, -4.0f + 2.5f * float(i), 4.0f, -20.0f * float(i));
    }
    if (rifle)
        for (int i = 0; i < 5; ++i)
            AddMesh(scene->root.get(), NodeMesh, rifle, 3.0f + float(i), -3.0f, 15.0f * float(i))
                ->local.row[3]
                .y = 0.3f;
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

    const IntRect view{0, 0, engine.MainRenderTarget() ? engine.MainRenderTarget()->Width() : 1024,
                       engine.MainRenderTarget() ? engine.MainRenderTarget()->Height() : 768};
    scene->camera = std::make_unique<SkyCamera>(view, 0.0f, 0.5f, 200.0f);
    scene->camera->GetView()->SetFov(45.0f);
    scene->camera->GetView()->SetPose(Looking({0, 9, -16}, {0, 0.5f, 0}));

    FlyCameraBindings& b = scene->bindings;
    const int keys[FlyCameraBindings::KeyCount] = {VkLeft, VkRight, VkUp,    VkDown,   VkW,
                                                   VkS,    VkA,     VkShift, VkControl};
    for (int k = 0; k < FlyCameraBindings::KeyCount; ++k)
        b.keys[k] = keys[k];
    const float moves[3] = {8.0f, 32.0f, 2.0f}, turns[3] = {60.0f, 120.0f, 20.0f};
    for (int i = 0; i < 3; ++i) {
        b.moveSpeeds[i] = moves[i];
        b.turnSpeeds[i] = turns[i];
    }
    if (InputDevice* input = engine.Input()) {
        for (int key : keys)
            input->SetKeyDisabled(key, 0);
        input->SetKeyDisabled(VkD, 0);
        input->SetKeyDisabled(VkF12, 0);
    }
    g_scene = scene.release();
    return true;
}

void DrawSmokeScene(Engine& engine, RenderTarget& target)
{
    if (!g_scene)
        return;
    FlyCamera(*g_scene->camera->GetView(), g_scene->bindings);
    const Matrix4& pose = g_scene->camera->GetView()->Pose();
    g_scene->list->Build(&pose);
    target.DrawObject(g_scene->list.get(), g_scene->camera.get());
    if (InputDevice* input = engine.Input(); input && input->ReadKey(VkF12).justPressed)
        std::printf("zyfor-smoke: screenshot %s\n", target.SaveScreenshot() ? "saved" : "failed");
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
