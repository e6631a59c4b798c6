// Particle emitters: the payload of emitter nodes. An emitter keeps a fixed pool of particle
// slots that are born one after another, fly along analytic paths (spawn point, direction,
// speed, base-2 drag, gravity), change colour and size over their life, and are handed every
// frame, as sprites or as streaks, to the emitter's particle store. Only the spawn values and
// the age are kept per particle: the path is recomputed from them each frame.
//
// Births draw from random stream 1, in a fixed order, so a seeded stream gives the same
// particles every run. An emitter advances at most once per engine frame however often it is
// visited or drawn; its clock is the frame timer's scaled delta, at most 100 ms a frame.
//
// Settings come from scene files, so every value is taken as untrusted:
// - the pool holds 1..kMaxEmitterSlots slots whatever the times and rate say;
// - a frame time of 0 or less shows frame 0; columns or rows of 0 or less count as 1;
// - a spawn offset of zero in the offset-following direction modes takes the frame's Z axis;
// - a lifetime that is not above 0 (or not a number) disables the emitter;
// - ages far beyond the lifetime are brought back into it without a long loop;
// - an emitter disabled by its lifetime counts as finished once its store is empty.
// Kept as the data expect: the tail colour samples the gradient at age / lifetime - trail time
// (a fraction less seconds), gravity adds a drift of one unit per second on top of its
// acceleration, and the streak emitter's birth counter jumps to -n when it reaches n.
#pragma once

#include "core/Colour.h"
#include "core/MathTypes.h"

#include <cstdint>
#include <vector>

class Camera;
class FrameTimer;
class ParticleBuffer;
class ParticleSystem;
class SceneNode;

constexpr int kMaxEmitterSlots = 10000;

struct EmitterSettings
{
    float baseSize = 0.0f;
    float emissionTime = 0.0f; // seconds of rebirths; 0: only the first generation
    float lifetime = 0.0f;     // seconds; 0 or less disables the emitter
    float rate = 0.0f;         // particles per second
    float startSize = 0.0f;
    float endSize = 0.0f;
    float gravity = 0.0f;
    float drag = 0.0f;
    int32_t gradientKeyCount = 0;
    ArgbColour gradientKeys[8] = {};
    int32_t storeKind = 0; // 0 sprites, 1 streaks
    int32_t spawnShape = 0;
    int32_t directionMode = 0;
    int32_t speedMode = 0;
    int32_t sizeMode = 0;
    float shapeRadiusMin = 0.0f;
    float shapeRadiusMax = 0.0f;
    float coneAngleMin = 0.0f;
    float coneAngleMax = 0.0f;
    float speedMin = 0.0f;
    float speedMax = 0.0f;
    float spare0 = 0.0f;
    float trailTime = 0.0f;
    float spare1 = 0.0f;
    int32_t oneShot = 0;
    int32_t material = 0;
    int32_t frameCount = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    float frameTime = 0.0f;
    int32_t frameMode = 0; // 0 by age, 1 by slot index
    float verticalOffset = 0.0f;
    int32_t rotationMode = 0;
    int32_t flatSprites = 0;
    float rotationSpeedMin = 0.0f;
    float rotationSpeedMax = 0.0f;
};
static_assert(sizeof(EmitterSettings) == 172, "the settings record is 43 words");

enum SpawnShape : int32_t
{
    SpawnPoint = 0,
    SpawnRing = 1,
    SpawnShell = 2,
};

enum EmitterDirectionMode : int32_t
{
    DirectionCone = 0,        // around the frame's Z axis
    DirectionConeOffset = 1,  // around the spawn offset
    DirectionAlongOffset = 2, // along the spawn offset
};

struct ParticleSlot
{
    Vec3 spawnPosition;
    Vec3 direction;
    float age = 0.0f; // seconds; negative: not yet born
    float speed = 0.0f;
    SceneNode* attached = nullptr; // follows the particle; not owned
    float rotationSpeed = 0.0f;    // degrees per second
    float rotation = 0.0f;         // degrees
};

struct ParticleEmitter
{
    explicit ParticleEmitter(SceneNode* node);
    ~ParticleEmitter();
    ParticleEmitter(const ParticleEmitter&) = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    // (Re)builds the pool and the store from the settings; the store's material is written
    // back into them. Makes no GPU object.
    void Init(const EmitterSettings& from);
    // No more births; live particles run out.
    void Stop() { stop = 1; }
    // No restart pending, the last slot past its lifetime (or a lifetime that disables the
    // emitter) and the store empty.
    int IsFinished() const;
    // Deletes the store and the slots.
    void Destroy();

    // Particles the store holds this frame.
    int StoreCount() const;
    int SlotCount() const { return int(slots.size()); }

    EmitterSettings settings;
    uint16_t fileValues[2] = {};
    ParticleSystem* sprites = nullptr; // store kind 0; owned
    ParticleBuffer* streaks = nullptr; // any other store kind; owned
    SceneNode* owner = nullptr;
    int32_t restart = 0; // the next update restarts the whole pool
    std::vector<ParticleSlot> slots;
    int32_t spawnCounter = 0; // births since the restart
    float remaining = 0.0f;   // emission time left
    int32_t lastFrame = -1;   // engine frame of the last update
    int32_t lifetimeLimited = 0;
    Vec3 lastDirection;
    Vec3 lastOffset;
    int32_t transparent = 0;
    int32_t playForward = 1; // 0 plays every path backwards
    int32_t sortSprites = 0;
    int32_t stop = 0; // no more births; live particles run out
    // The clock the emitter reads; null: the engine's frame timer.
    FrameTimer* clock = nullptr;
};

// Advances the emitter once per engine frame (a second call in a frame does nothing and
// answers 0). frame is the owner's world matrix (the group's for the emitters of a group).
// With a node, its hidden flag tells whether the store is empty. 1 when a one-shot emitter is
// done emitting and its store is empty.
int UpdateEmitter(const Matrix4& frame, ParticleEmitter& emitter, SceneNode* node);
// The same update (its answer dropped), then the store's draw for the pass.
void DrawEmitter(ParticleEmitter& emitter, const Matrix4& frame, const Camera* camera, int depth);

// The steps of an update, for the render list and tests.
int UpdateSpriteEmitter(ParticleEmitter& emitter, const Matrix4& frame, float dt);
int UpdateStreakEmitter(ParticleEmitter& emitter, const Matrix4& frame, float dt);
void SpawnParticle(ParticleSlot& slot, ParticleEmitter& emitter, const Matrix4& frame, int index);
// The slot's position t seconds along its path.
Vec3 MoveParticle(const ParticleSlot& slot, const EmitterSettings& settings, float t);
// The sheet rectangle (left, top, right, bottom) of a frame; the whole texture without frames.
void EmitterFrameRect(const EmitterSettings& settings, int frame, float out[4]);
// The pool size the settings ask for (1..kMaxEmitterSlots), and whether the lifetime set it.
int EmitterPoolSize(const EmitterSettings& settings, int* lifetimeLimited);
