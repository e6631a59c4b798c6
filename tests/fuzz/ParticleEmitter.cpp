// Feeds arbitrary emitter settings to an emitter: initialises it, restarts it and runs a few
// frames of updates, then builds the store's quads, as a model's emitter would run. The bytes
// are the settings field by field (little-endian 32-bit words), then a control byte (play
// backward, sort, flat) and frame deltas in milliseconds, one byte each.
#include "scene/ParticleEmitter.h"
#include "core/ByteReader.h"
#include "scene/Camera.h"
#include "scene/ParticleStore.h"
#include "scene/SceneNode.h"
#include "tests/core/EngineTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void ReadSettings(ByteReader& r, EmitterSettings& s)
{
    float* floatsA[] = {&s.baseSize,  &s.emissionTime, &s.lifetime, &s.rate,
                        &s.startSize, &s.endSize,      &s.gravity,  &s.drag};
    for (float* f : floatsA)
        r.ReadF32(*f);
    r.ReadI32(s.gradientKeyCount);
    for (ArgbColour& key : s.gradientKeys)
        r.ReadU32(key);
    int32_t* intsA[] = {&s.storeKind, &s.spawnShape, &s.directionMode, &s.speedMode, &s.sizeMode};
    for (int32_t* i : intsA)
        r.ReadI32(*i);
    float* floatsB[] = {&s.shapeRadiusMin, &s.shapeRadiusMax, &s.coneAngleMin, &s.coneAngleMax, &s.speedMin,
                        &s.speedMax,       &s.spare0,         &s.trailTime,    &s.spare1};
    for (float* f : floatsB)
        r.ReadF32(*f);
    int32_t* intsB[] = {&s.oneShot, &s.material, &s.frameCount, &s.columns, &s.rows};
    for (int32_t* i : intsB)
        r.ReadI32(*i);
    r.ReadF32(s.frameTime);
    r.ReadI32(s.frameMode);
    r.ReadF32(s.verticalOffset);
    r.ReadI32(s.rotationMode);
    r.ReadI32(s.flatSprites);
    r.ReadF32(s.rotationSpeedMin);
    r.ReadF32(s.rotationSpeedMax);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ByteReader reader(data, size);
    EmitterSettings settings;
    ReadSettings(reader, settings);
    uint8_t control = 0;
    reader.ReadU8(control);

    ManualTimer clock;
    std::unique_ptr<SceneNode> node(NodeInit(NodeEmitter, "fuzz"));
    ParticleEmitter& emitter = *node->emitter;
    emitter.clock = &clock;
    emitter.playForward = (control & 1) ? 0 : 1;
    emitter.sortSprites = (control & 2) ? 1 : 0;
    emitter.Init(settings);
    if (emitter.SlotCount() < 1 || emitter.SlotCount() > kMaxEmitterSlots)
        std::abort();
    emitter.restart = 1;

    SkyCamera camera(IntRect{0, 0, 64, 48}, 0.0f, 1.0f, 100.0f);
    Matrix4 pose = RotationYMatrix(35.0f);
    pose.row[3].Set(1.0f, 2.0f, -8.0f);
    camera.GetView()->SetPose(pose);
    Matrix4 frame = RotationXMatrix(-60.0f);
    frame.row[3].Set(0.5f, 0.0f, 3.0f);

    std::vector<ParticleVertex> vertices;
    for (int step = 0; step < 6; ++step) {
        uint8_t ms = 33;
        reader.ReadU8(ms);
        clock.TickTo(clock.nowMs + ms * 2.0);
        UpdateEmitter(frame, emitter, node.get());
        if (emitter.StoreCount() > emitter.SlotCount())
            std::abort();
        if (control & 4)
            emitter.Stop();
    }
    vertices.resize(size_t(emitter.StoreCount()) * 6);
    if (emitter.sprites)
        emitter.sprites->WriteQuads(camera, vertices.data());
    else if (emitter.streaks)
        emitter.streaks->WriteQuads(camera, vertices.data());
    emitter.IsFinished();

    // A clone builds a pool and store of its own from the same settings.
    std::unique_ptr<SceneNode> copy(CloneNode(node.get(), 1));
    if (!copy || !copy->emitter || copy->emitter->SlotCount() != emitter.SlotCount())
        std::abort();
    return 0;
}
