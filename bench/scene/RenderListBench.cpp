// Drawing the scene on the null back end:
// - one battle frame: a terrain seen whole, 100 unit models (a fifth skinned, the rest four
//   kinds of model that draw in instanced runs) under a shadowed sun: build, cull, the four
//   split depth passes and the view's draws (goal: under 2 ms); reports items and draw calls;
// - build and cull of 5,000 mesh nodes with the capacity raised so none drop (goal: under 1 ms).
#include "core/DataFile.h"
#include "core/Engine.h"
#include "platform/gpu/GpuDevice.h"
#include "render/RenderDevice.h"
#include "render/RenderSteps.h"
#include "render/RenderTarget.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"
#include "scene/SceneSteps.h"
#include "scene/Skeleton.h"
#include "tests/core/DataTestSupport.h"
#include "tests/core/EngineTestSupport.h"
#include "tests/render/ForwardingGpuDevice.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// The null device fills every cleared pixel (a 2048-pixel shadow map each frame); that is the
// back end's work, not the renderer's, so clears are counted and not sent on.
class NoClearDevice : public ForwardingGpuDevice
{
public:
    using ForwardingGpuDevice::ForwardingGpuDevice;
    GpuResult Clear(uint32_t, const GpuRect*, uint32_t, GpuColour, float, uint32_t) override
    {
        ++clears;
        return GPU_OK;
    }
    int clears = 0;
};

GpuDevice* MakeNullDevice(Engine&, const GpuPresentParameters& params)
{
    GpuNullConfig config;
    config.backBufferWidth = params.backBufferWidth ? params.backBufferWidth : 1024;
    config.backBufferHeight = params.backBufferHeight ? params.backBufferHeight : 768;
    return new NoClearDevice(CreateNullGpuDevice(config));
}

struct NullEngine
{
    explicit NullEngine(int capacity)
    {
        SetDataRoot(data.Root());
        EngineSteps steps = DefaultEngineSteps();
        steps.createRoot = [](const AppConfig&) -> Engine* { return new HeadlessEngine(); };
        InstallRenderSteps(steps);
        InstallSceneSteps(steps);
        SetGpuDeviceFactory(&MakeNullDevice);
        AppConfig config;
        config.title = "RenderListBench";
        config.windowed = 1;
        config.width = 1024;
        config.height = 768;
        config.renderListCapacity = capacity;
        engine = CreateEngine(config, steps);
    }
    ~NullEngine()
    {
        delete engine;
        SetGpuDeviceFactory(nullptr);
        SetDataRoot("");
    }
    datatest::ScratchFolder data;
    Engine* engine = nullptr;
};

SceneNode* AddNode(SceneNode* parent, int mesh, float x, float z)
{
    SceneNode* node = new SceneNode(NodeMesh, "Unit");
    node->SetPayload(mesh);
    node->local.SetTranslation(x, 0.0f, z);
    AttachChild(parent, node);
    UpdateWorldMatrices(node, parent->world);
    return node;
}

Vec3 Unit(Vec3 v)
{
    Vec3 out;
    v.Normalised(out);
    return out;
}

Matrix4 BattleView()
{
    Matrix4 pose = BasisFromDirectionAndUp(AxisY, Unit(Vec3(0.0f, -0.8f, 0.6f)));
    pose.row[3].Set(35.0f, 60.0f, -25.0f);
    return pose;
}

void BattleFrame(benchmark::State& state)
{
    NullEngine null(0);
    RenderTarget* main = null.engine ? null.engine->MainRenderTarget() : nullptr;
    if (!main) {
        state.SkipWithError("no engine");
        return;
    }
    {
        auto root = std::make_unique<SceneNode>(NodeTransform, "Battle");
        AddNode(root.get(), CreateGridMesh("Terrain", 72.0f, 50.0f, 1, 24), 36.0f, 25.0f);
        int kinds[4];
        for (int k = 0; k < 4; ++k)
            kinds[k] = CreateBoxMesh({-0.4f, 0, -0.4f}, {0.4f, 1.8f, 0.4f}, "Model" + std::to_string(k), 1);
        for (int i = 0; i < 100; ++i) {
            SceneNode* unit =
                AddNode(root.get(), kinds[i / 25], 4.0f + float(i % 10) * 6.5f, 4.0f + float(i / 10) * 4.5f);
            if (i % 5 == 0)
                EnsureSkinPalette(unit, 30);
        }
        RenderList list;
        list.SetRoot(root.get());
        RenderLayer& sun = *list.GetLayer(0);
        sun.enabled = 1;
        sun.SetViewMatrix(BasisFromDirectionAndUp(AxisY, Unit(Vec3(0.3f, -0.8f, 0.5f))));
        SkyCamera camera(IntRect{0, 0, 1024, 768}, 0.0f, 1.0f, 300.0f);
        camera.GetView()->SetFov(45.0f);
        camera.GetView()->SetPose(BattleView());

        GpuDevice* gpu = null.engine->Parts().renderDevice->Gpu();
        auto frame = [&] {
            list.Build(nullptr);
            main->DrawObject(&list, &camera);
        };
        main->BeginClear(0xFF000000u);
        frame(); // shaders compiled, buffers made
        const uint64_t drawsBefore = gpu->GetStats().Calls(GpuCallKind::Draw);
        const int batchesBefore = null.engine->Counters().drawCalls;
        const int instancesBefore = null.engine->Counters().instances;
        for (auto _ : state)
            frame();
        const uint64_t draws = gpu->GetStats().Calls(GpuCallKind::Draw) - drawsBefore;
        state.counters["items"] = double(list.GetItems(false).Count() + list.GetItems(true).Count());
        state.counters["visible"] = double(list.GetItems(false).VisibleCount());
        const double frames = double(state.iterations());
        state.counters["gpu_draws"] = double(draws) / frames;
        state.counters["draw_calls"] = double(null.engine->Counters().drawCalls - batchesBefore) / frames;
        state.counters["instances"] = double(null.engine->Counters().instances - instancesBefore) / frames;
        main->End();
    }
}
BENCHMARK(BattleFrame)->Unit(benchmark::kMillisecond);

void BuildAndCull5000(benchmark::State& state)
{
    NullEngine null(6000);
    if (!null.engine) {
        state.SkipWithError("no engine");
        return;
    }
    auto root = std::make_unique<SceneNode>(NodeTransform, "Many");
    const int mesh = CreateBoxMesh({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, "Crate", 1);
    for (int i = 0; i < 5000; ++i)
        AddNode(root.get(), mesh, float(i % 100) * 1.5f - 75.0f, float(i / 100) * 1.5f);
    RenderList list;
    list.SetRoot(root.get());
    SkyCamera camera(IntRect{0, 0, 1024, 768}, 0.0f, 1.0f, 300.0f);
    camera.GetView()->SetFov(45.0f);
    camera.GetView()->SetPose(BattleView());
    camera.Update();
    for (auto _ : state) {
        list.Build(nullptr);
        benchmark::DoNotOptimize(list.GetItems(false).Cull(camera));
    }
    state.counters["items"] = double(list.GetItems(false).Count());
    state.counters["visible"] = double(list.GetItems(false).VisibleCount());
}
BENCHMARK(BuildAndCull5000)->Unit(benchmark::kMillisecond);

} // namespace
