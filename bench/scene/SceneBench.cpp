// Scene hot paths:
// - the frustum test of a camera over 5,000 spheres spread around it (goal: under 40 us);
// - 100 animated nodes on 40-bone skeletons: each node's controller finds its frame and the
//   skeleton is posed into the node's palette (goal: under 1 ms for all 100);
// - the world matrices of 5,000 nodes six levels deep, some with baked frame matrices (goal:
//   under 0.5 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/ScriptReader.h"
#include "scene/Animation.h"
#include "scene/Camera.h"
#include "scene/SceneNode.h"
#include "scene/Skeleton.h"
#include "tests/core/EngineTestSupport.h"

namespace {

// Each of the three benchmarks builds its scene before the timed loop, so only the per-frame call
// is measured. The sphere test keeps one camera and one set of spheres throughout. The other two
// drive their animation controllers from a ManualTimer moved on by 16.6 ms per iteration, so the
// controllers meet a new time on each pass. The skeleton benchmark also depends on process-wide
// mesh hooks, which have to be installed before its nodes take their payload and reset before its
// local skeleton goes away.
void SphereVisibility(benchmark::State& state)
{
    SkyCamera camera(IntRect{0, 0, 1024, 768}, 0.0f, 1.0f, 300.0f);
    camera.GetView()->SetFov(45.0f);
    Matrix4 pose = BasisFromDirectionAndUp(AxisY, Vec3(0.0f, -0.6f, 0.8f));
    pose.row[3].Set(0.0f, 40.0f, -30.0f);
    camera.GetView()->SetPose(pose);
    camera.Update();

    // The fixed seed gives the same spheres on every run with the same standard library, so
    // timings and the visible counter can be compared between runs.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-200.0f, 200.0f);
    std::uniform_real_distribution<float> radius(0.5f, 4.0f);
    struct Sphere
    {
        Vec3 centre;
        float radius;
    };
    std::vector<Sphere> spheres(5000);
    // Heights are scaled by 0.1, so the centres lie in a flat slab: up to 200 units out along x
    // and z, but within 20 units of zero in y.
    for (Sphere& s : spheres)
        s = {Vec3(spread(random), spread(random) * 0.1f, spread(random)), radius(random)};

    int visible = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the spheres seen in one pass and not a sum
        // over all iterations.
        visible = 0;
        for (const Sphere& s : spheres)
            visible += camera.IsSphereVisible(s.centre, s.radius);
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
}
BENCHMARK(SphereVisibility)->Unit(benchmark::kMicrosecond);

// The four ranges follow on from each other and cover frames 0 to 119, which is why the skeleton
// below needs kFrames = 120. A range past 119 would name frames the bones do not have.
const char* const kUnitActions = "[ANIMATION_V1]\n"
                                 "[ACTION]\nidle\nloop\n0-47,0.04\n"
                                 "[ACTION]\nwalk\nloop\n48-71,0.03\n"
                                 "[ACTION]\nfire\nspawn,idle\n72-83,0.03\n"
                                 "[ACTION]\ndie\nhold\n84-119,0.04\n"
                                 "[ENDANIMATION]\n";

// The one skinned mesh the animated nodes stand on, as the mesh table would hand it out.
struct BenchMesh
{
    Skeleton* skeleton = nullptr;
};
BenchMesh g_mesh;

// Payload 1 resolves to g_mesh and any other index to null. The Mesh pointer is only a disguised
// BenchMesh: meshSkeleton casts it back before reading it, and any hook that read it as a real
// Mesh would read the wrong memory. The skeleton is borrowed, so it must outlive the hooks.
void InstallBenchMesh(Skeleton* skeleton)
{
    g_mesh.skeleton = skeleton;
    SceneMeshHooks hooks;
    hooks.meshAt = [](int32_t i) { return i == 1 ? reinterpret_cast<Mesh*>(&g_mesh) : nullptr; };
    hooks.meshSkeleton = [](const Mesh* m) { return reinterpret_cast<const BenchMesh*>(m)->skeleton; };
    SetSceneMeshHooks(hooks);
}

void AnimatedSkeletons(benchmark::State& state)
{
    constexpr int kModels = 100, kBones = 40, kFrames = 120;
    ManualTimer clock;
    // One shared skinned mesh skeleton, as units of one type share it.
    Skeleton skeleton(kBones);
    for (int b = 0; b < kBones; ++b) {
        SkeletonBone& bone = skeleton.bones[size_t(b)];
        bone.parent = int16_t(b == 0 ? -1 : b);
        for (int f = 0; f < kFrames; ++f) {
            // The angle depends on both frame and bone, so no two neighbouring frames or bones
            // share a pose: bone 2 at frame 10 gets 32.
            Matrix4 m = RotationYMatrix(float(f * 3 + b));
            m.row[3].Set(float(b), float(f), 0.0f);
            bone.frames.push_back(m);
        }
    }
    // Linking comes after the loop, when all 40 bones have their parent and frames.
    LinkSkeleton(skeleton);
    ScriptReader reader;
    // The reader is given a span, which owns nothing, so the named string keeps the bytes alive
    // while they are parsed.
    const std::string text = kUnitActions;
    reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                     "bench");
    auto section = reader.SubReader(true, "ANIMATION_V1", "ENDANIMATION");
    ActionList unused;
    ParseAnimActions(&skeleton, unused, *section);
    // Installed before the nodes are made, because SetPayload(1) below uses the index that meshAt
    // answers to.
    InstallBenchMesh(&skeleton);

    std::vector<std::unique_ptr<SceneNode>> units;
    const char* const actions[] = {"idle", "walk", "fire", "die"};
    for (int i = 0; i < kModels; ++i) {
        // Moving the clock between nodes starts their actions at different times, from 0 ms for
        // the first to 693 ms for the last, so they do not all step through their frames together.
        clock.TickTo(i * 7.0);
        units.emplace_back(NodeInit(NodeAnimatedMesh, "unit"));
        SceneNode* unit = units.back().get();
        unit->SetPayload(1);
        // The pointer is raw, so whatever controller the node already has is freed before it is
        // replaced by one that reads the bench's clock. Deleting null does nothing.
        delete unit->controller;
        unit->controller = new AnimController(unit, &clock);
        // With i % 4 each of the four actions plays on 25 of the 100 nodes.
        PlayAction(*unit->controller, actions[i % 4], 1);
    }
    for (auto _ : state) {
        clock.TickTo(clock.nowMs + 16.6);
        for (auto& unit : units)
            benchmark::DoNotOptimize(UpdateSkinPalette(unit.get()));
    }
    // g_mesh still holds the address of the local skeleton, so the default hooks are put back
    // before the function returns.
    SetSceneMeshHooks(SceneMeshHooks());
}
BENCHMARK(AnimatedSkeletons)->Unit(benchmark::kMicrosecond);

// 5,000 nodes six levels deep, every fifth with baked frame matrices under an animated root.
void WorldMatrices(benchmark::State& state)
{
    ManualTimer clock;
    std::unique_ptr<SceneNode> root(NodeInit(NodeTransform, "MainWorld"));
    root->controller = new AnimController(root.get(), &clock);
    // The list has to exist before ParseAnimText fills it, and "spin" has to be parsed before
    // PlayAction can ask for it by name.
    root->actions = MakeSharedActionList();
    ScriptReader reader;
    const std::string text = "[ANIMATION_V1]\n[ACTION]\nspin\nloop\n0-29,0.05\n[ENDANIMATION]\n";
    reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                     "bench");
    ParseAnimText(*root->actions, reader);
    PlayAction(*root->controller, "spin", 1);
    auto frames = std::make_shared<std::vector<Matrix4>>();
    // Thirty matrices match the action's frames 0 to 29. Steps of 12 end at 348, one step short of
    // a full 360.
    for (int f = 0; f < 30; ++f)
        frames->push_back(RotationYMatrix(float(f * 12)));

    // Fan-outs 5, 4, 4, 4, 4, 4 under the root: 5 + 20 + 80 + 320 + 1280 + 3295 nodes.
    std::vector<SceneNode*> level{root.get()};
    int made = 0;
    const int fanOut[6] = {5, 4, 4, 4, 4, 4};
    // The first five levels make 1,705 nodes. The sixth would add 1280 * 4 = 5120, so the limit on
    // made cuts it off at 3,295.
    for (int depth = 0; depth < 6 && made < 5000; ++depth) {
        std::vector<SceneNode*> next;
        for (SceneNode* parent : level)
            for (int k = 0; k < fanOut[depth] && made < 5000; ++k, ++made) {
                SceneNode* node = NodeInit(NodeTransform, "n");
                node->local = RotationYMatrix(float(made % 360));
                node->local.row[3].Set(1.0f, 0.0f, 0.5f);
                // This picks 1,000 of the 5,000 nodes. They share one vector through the
                // shared_ptr, so the matrices are not copied per node.
                if (made % 5 == 0)
                    node->frameMatrices = frames;
                AttachChild(parent, node);
                next.push_back(node);
            }
        level.swap(next);
    }
    for (auto _ : state) {
        clock.TickTo(clock.nowMs + 16.6);
        UpdateWorldMatrices(root.get(), IdentityMatrix());
        benchmark::DoNotOptimize(root->world);
    }
    // The extra one is the root, which made does not count.
    state.counters["nodes"] = made + 1;
}
BENCHMARK(WorldMatrices)->Unit(benchmark::kMicrosecond);

} // namespace
