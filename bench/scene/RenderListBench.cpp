// Drawing the scene on the null back end:
// - one battle frame: the battle terrain of 48 x 38 hexes (the map tool's model of the delta
//   map, with its octree) seen whole, 100 unit models on it (a fifth skinned, the rest four
//   kinds of model that draw in instanced runs), 20 emitters (16 of the demo's smoke, 4 of its
//   sparks, kept looping) under a shadowed sun: build, cull, the four split depth passes and the
//   view's draws (goal: under 2 ms); reports items and draw calls;
// - build and cull of 5,000 mesh nodes with the capacity raised so none drop (goal: under 1 ms).
#include "core/DataFile.h"
#include "core/Engine.h"
#include "platform/gpu/GpuDevice.h"
#include "render/RenderDevice.h"
#include "render/RenderSteps.h"
#include "render/RenderTarget.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/ParticleEmitter.h"
#include "scene/RenderList.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "scene/SceneSteps.h"
#include "scene/Skeleton.h"
#include "tests/core/DataTestSupport.h"
#include "tests/core/EngineTestSupport.h"
#include "tests/render/ForwardingGpuDevice.h"
#include "tools/zyfor-assets/MaterialList.h"
#include "tools/zyfor-assets/MtlWriter.h"
#include "tools/zyfor-assets/SceneCommands.h"
#include "tools/zyfor-maps/MapModel.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

std::string SourceText(const char* relative)
{
    std::ifstream in(std::string(ZYFOR_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file where the engine's loose-file reads look for it.
void WriteDataFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path path = DataFolder() + name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The delta map's terrain model and the demo's two emitter models, made by the project's tools
// into the data folder; false when one of them cannot be made.
bool WriteBattleData()
{
    MapBuild map;
    std::vector<MapModelFile> files;
    std::string error;
    // The tools' mesh builder names materials without loading them; the engine's hooks come back
    // for the models the frame loads.
    const MeshMaterialHooks engineMaterials = GetMeshMaterialHooks();
    const bool built = BuildMapSource(SourceText("data/maps/delta.txt"), MAP_TOOL_VERSION, map, error) &&
                       BuildMapModel(map, files, error) && BuildMapCommonFiles(files, error);
    SetMeshMaterialHooks(engineMaterials);
    if (!built)
        return false;
    for (const MapModelFile& file : files)
        WriteDataFile(file.path, file.bytes);
    std::vector<MaterialListEntry> materials;
    if (!ParseMaterialList(SourceText("data/materials/demo.txt"), materials, &error))
        return false;
    for (const MaterialListEntry& m : materials)
        if (m.name.rfind("Effects/", 0) == 0)
            WriteDataFile(m.name + ".MTL",
                          WriteMaterialFile(m.fields, kCurrentMaterialVersion, false, &error));
    for (const char* name : {"Smoke", "SparkBurst"}) {
        std::vector<unsigned char> bytes;
        if (!BuildSceneFile(SourceText((std::string("data/scenes/") + name + ".txt").c_str()),
                            kSceneFileNewestVersion, false, bytes, &error))
            return false;
        WriteDataFile(std::string("Effects/") + name + ".CNT", bytes);
    }
    return true;
}

// The bursts go off again and again, so every frame measured draws all twenty emitters; the
// emitters run on the benchmark's clock.
int InitLoopingEmitters(SceneNode* node, void* clock)
{
    if (node->type == NodeEmitter && node->emitter) {
        node->emitter->clock = static_cast<FrameTimer*>(clock);
        EmitterSettings settings = node->emitter->settings;
        settings.oneShot = 0;
        settings.emissionTime = 100000.0f;
        node->emitter->Init(settings);
        node->emitter->restart = 1;
    }
    return 1;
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

// The battle terrain (about 41.6 x 38 units about the origin) whole in the view, from the south.
Matrix4 TerrainView()
{
    Matrix4 pose = BasisFromDirectionAndUp(AxisY, Unit(Vec3(0.0f, -0.75f, 0.66f)));
    pose.row[3].Set(0.0f, 42.0f, -42.0f);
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
    if (!WriteBattleData()) {
        state.SkipWithError("the battle data cannot be made");
        return;
    }
    {
        auto root = std::make_unique<SceneNode>(NodeTransform, "Battle");
        SceneNode* terrain = LoadModel("Campaigns/Skirmish/Delta/Map");
        if (!terrain) {
            state.SkipWithError("no terrain");
            return;
        }
        AttachChild(root.get(), terrain);
        int kinds[4];
        for (int k = 0; k < 4; ++k)
            kinds[k] = CreateBoxMesh({-0.3f, 0, -0.3f}, {0.3f, 1.2f, 0.3f}, "Model" + std::to_string(k), 1);
        for (int i = 0; i < 100; ++i) {
            SceneNode* unit = AddNode(root.get(), kinds[i / 25], -16.0f + float(i % 10) * 3.6f,
                                      -14.0f + float(i / 10) * 3.1f);
            if (i % 5 == 0)
                EnsureSkinPalette(unit, 30);
        }
        for (int i = 0; i < 20; ++i)
            if (SceneNode* effect = LoadModel(i < 16 ? "Effects/Smoke" : "Effects/SparkBurst")) {
                effect->local.row[3].Set(-15.0f + float(i % 5) * 7.5f, 0.3f, -12.0f + float(i / 5) * 8.0f);
                AttachChild(root.get(), effect);
            }
        ManualTimer clock;
        VisitNodes(root.get(), InitLoopingEmitters, &clock);
        UpdateWorldMatrices(root.get(), IdentityMatrix());
        RenderList list;
        list.SetRoot(root.get());
        RenderLayer& sun = *list.GetLayer(0);
        sun.enabled = 1;
        sun.SetViewMatrix(BasisFromDirectionAndUp(AxisY, Unit(Vec3(0.3f, -0.8f, 0.5f))));
        SkyCamera camera(IntRect{0, 0, 1024, 768}, 0.0f, 1.0f, 300.0f);
        camera.GetView()->SetFov(45.0f);
        camera.GetView()->SetPose(TerrainView());

        GpuDevice* gpu = null.engine->Parts().renderDevice->Gpu();
        // A 60 Hz frame each time, as the game's loop would tick.
        auto frame = [&] {
            clock.TickTo(clock.nowMs + 1000.0 / 60.0);
            list.Build(nullptr);
            main->DrawObject(&list, &camera);
        };
        main->BeginClear(0xFF000000u);
        // Shaders compiled, buffers made, and two seconds for the smoke to fill its pools.
        for (int i = 0; i < 120; ++i)
            frame();
        const uint64_t drawsBefore = gpu->GetStats().Calls(GpuCallKind::Draw);
        const int batchesBefore = null.engine->Counters().drawCalls;
        const int instancesBefore = null.engine->Counters().instances;
        for (auto _ : state)
            frame();
        const uint64_t draws = gpu->GetStats().Calls(GpuCallKind::Draw) - drawsBefore;
        state.counters["items"] = double(list.GetItems(false).Count() + list.GetItems(true).Count());
        state.counters["visible"] =
            double(list.GetItems(false).VisibleCount() + list.GetItems(true).VisibleCount());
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
