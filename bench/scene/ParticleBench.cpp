// Particle hot paths of a battle frame: 20 looping emitters (16 sorted smoke sprites of 150
// slots, 4 streak bursts of 80) advanced one engine frame each and their quads written for the
// camera, as the render list and the draw do every frame (goal: well under the 2 ms of the
// whole battle frame; reported as particles per frame).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/RandomStream.h"
#include "scene/Camera.h"
#include "scene/ParticleEmitter.h"
#include "scene/ParticleStore.h"
#include "scene/SceneNode.h"
#include "tests/core/EngineTestSupport.h"

namespace {

EmitterSettings Smoke()
{
    EmitterSettings s;
    s.emissionTime = 1e6f;
    s.lifetime = 3.0f;
    s.rate = 50.0f;
    s.startSize = 0.5f;
    s.endSize = 2.5f;
    s.gravity = -0.4f;
    s.drag = 0.8f;
    s.gradientKeyCount = 3;
    s.gradientKeys[0] = 0x80FFFFFFu;
    s.gradientKeys[1] = 0x40A0A0A0u;
    s.gradientKeys[2] = 0x00404040u;
    s.spawnShape = SpawnRing;
    s.directionMode = DirectionConeOffset;
    s.speedMode = 1;
    s.sizeMode = 1;
    s.shapeRadiusMax = 0.4f;
    s.coneAngleMax = 20.0f;
    s.speedMin = 0.5f;
    s.speedMax = 1.2f;
    s.frameCount = 16;
    s.columns = 4;
    s.rows = 4;
    s.frameTime = 3.0f;
    s.rotationMode = 3;
    s.rotationSpeedMin = 10.0f;
    s.rotationSpeedMax = 40.0f;
    return s;
}

EmitterSettings Sparks()
{
    EmitterSettings s;
    s.emissionTime = 1e6f;
    s.lifetime = 0.8f;
    s.rate = 100.0f;
    s.startSize = 0.05f;
    s.endSize = 0.01f;
    s.gravity = 9.8f;
    s.drag = 1.5f;
    s.storeKind = 1;
    s.spawnShape = SpawnShell;
    s.directionMode = DirectionAlongOffset;
    s.speedMode = 1;
    s.shapeRadiusMax = 0.2f;
    s.speedMin = 4.0f;
    s.speedMax = 9.0f;
    s.trailTime = 0.08f;
    return s;
}

void BattleEmitters(benchmark::State& state)
{
    ReseedRandom(1, 9);
    ManualTimer clock;
    std::vector<std::unique_ptr<SceneNode>> nodes;
    for (int i = 0; i < 20; ++i) {
        nodes.emplace_back(NodeInit(NodeEmitter, "fx"));
        ParticleEmitter& e = *nodes.back()->emitter;
        e.clock = &clock;
        e.sortSprites = 1;
        e.Init(i < 16 ? Smoke() : Sparks());
        e.restart = 1;
        nodes.back()->world.row[3].Set(float(i % 5) * 8.0f, 0.0f, float(i / 5) * 8.0f);
    }
    SkyCamera camera(IntRect{0, 0, 1024, 768}, 0.0f, 1.0f, 300.0f);
    Matrix4 pose = BasisFromDirectionAndUp(AxisY, Vec3(0.0f, -0.6f, 0.8f));
    pose.row[3].Set(16.0f, 30.0f, -20.0f);
    camera.GetView()->SetPose(pose);
    std::vector<ParticleVertex> vertices(size_t(kMaxEmitterSlots) * 6);
    // Two seconds in, so every pool is full.
    for (int frame = 0; frame < 120; ++frame) {
        clock.TickTo(clock.nowMs + 16.0);
        for (auto& node : nodes)
            UpdateEmitter(node->world, *node->emitter, node.get());
    }
    int particles = 0;
    for (auto _ : state) {
        clock.TickTo(clock.nowMs + 16.0);
        particles = 0;
        for (auto& node : nodes) {
            ParticleEmitter& e = *node->emitter;
            UpdateEmitter(node->world, e, node.get());
            if (e.sprites)
                e.sprites->WriteQuads(camera, vertices.data());
            else
                e.streaks->WriteQuads(camera, vertices.data());
            particles += e.StoreCount();
        }
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["particles"] = double(particles);
}
BENCHMARK(BattleEmitters)->Unit(benchmark::kMicrosecond);

} // namespace
