// Scene hot paths without scene nodes:
// - the frustum test of a camera over 5,000 spheres spread around it (goal: under 40 us);
// - 100 animated models on 40-bone skeletons: each model's controller finds its frame and the
//   skeleton is posed into the model's palette (goal: under 1 ms for all 100).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/FrameTimer.h"
#include "core/ScriptReader.h"
#include "scene/Animation.h"
#include "scene/Camera.h"
#include "scene/Skeleton.h"

namespace {

class BenchClock : public FrameTimer
{
public:
    uint32_t RawTicks() override { return 1; }
    double ElapsedMilliseconds() override { return nowMs; }
    double nowMs = 0.0;
};

void SphereVisibility(benchmark::State& state)
{
    SkyCamera camera(IntRect{0, 0, 1024, 768}, 0.0f, 1.0f, 300.0f);
    camera.GetView()->SetFov(45.0f);
    Matrix4 pose = BasisFromDirectionAndUp(AxisY, Vec3(0.0f, -0.6f, 0.8f));
    pose.row[3].Set(0.0f, 40.0f, -30.0f);
    camera.GetView()->SetPose(pose);
    camera.Update();

    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-200.0f, 200.0f);
    std::uniform_real_distribution<float> radius(0.5f, 4.0f);
    struct Sphere
    {
        Vec3 centre;
        float radius;
    };
    std::vector<Sphere> spheres(5000);
    for (Sphere& s : spheres)
        s = {Vec3(spread(random), spread(random) * 0.1f, spread(random)), radius(random)};

    int visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (const Sphere& s : spheres)
            visible += camera.IsSphereVisible(s.centre, s.radius);
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
}
BENCHMARK(SphereVisibility)->Unit(benchmark::kMicrosecond);

const char* const kUnitActions = "[ANIMATION_V1]\n"
                                 "[ACTION]\nidle\nloop\n0-47,0.04\n"
                                 "[ACTION]\nwalk\nloop\n48-71,0.03\n"
                                 "[ACTION]\nfire\nspawn,idle\n72-83,0.03\n"
                                 "[ACTION]\ndie\nhold\n84-119,0.04\n"
                                 "[ENDANIMATION]\n";

void AnimatedSkeletons(benchmark::State& state)
{
    constexpr int kModels = 100, kBones = 40, kFrames = 120;
    BenchClock clock;
    // One shared skinned mesh skeleton, as units of one type share it.
    Skeleton skeleton(kBones);
    for (int b = 0; b < kBones; ++b) {
        SkeletonBone& bone = skeleton.bones[size_t(b)];
        bone.parent = int16_t(b == 0 ? -1 : b);
        for (int f = 0; f < kFrames; ++f) {
            Matrix4 m = RotationYMatrix(float(f * 3 + b));
            m.row[3].Set(float(b), float(f), 0.0f);
            bone.frames.push_back(m);
        }
    }
    LinkSkeleton(skeleton);
    ScriptReader reader;
    const std::string text = kUnitActions;
    reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                     "bench");
    auto section = reader.SubReader(true, "ANIMATION_V1", "ENDANIMATION");
    ActionList unused;
    ParseAnimActions(&skeleton, unused, *section);

    std::vector<std::unique_ptr<AnimController>> controllers;
    std::vector<SkinPalette> palettes(kModels);
    const char* const actions[] = {"idle", "walk", "fire", "die"};
    for (int i = 0; i < kModels; ++i) {
        clock.nowMs = i * 7.0;
        clock.Update();
        controllers.push_back(std::make_unique<AnimController>(nullptr, &clock));
        controllers.back()->SetActions(skeleton.actions);
        PlayAction(*controllers.back(), actions[i % 4], 1);
    }
    for (auto _ : state) {
        clock.nowMs += 16.6;
        clock.Update();
        for (int i = 0; i < kModels; ++i) {
            int frame = controllers[size_t(i)]->CurrentFrame();
            PoseSkeleton(skeleton, frame < 0 ? 0 : frame, palettes[size_t(i)]);
        }
        benchmark::DoNotOptimize(palettes.data());
    }
}
BENCHMARK(AnimatedSkeletons)->Unit(benchmark::kMicrosecond);

} // namespace
