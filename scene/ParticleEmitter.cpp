// Particle emitters: pool sizing, restarts, births, analytic paths and the per-frame refill of
// the emitter's store.
#include "scene/ParticleEmitter.h"

#include "core/ColourGradient.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/RandomStream.h"
#include "render/Material.h"
#include "scene/ParticleStore.h"
#include "scene/SceneNode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Runs each emitter on a fixed pool of slots whose age tells their state: negative waits for
// birth, up to the lifetime is alive, beyond it is expired or due for rebirth. Init sizes the pool
// and makes one store, sprites or streaks. UpdateEmitter then works once per frame number: it
// applies a pending restart, empties the store, counts down the emission time and has the matching
// update function add the live particles again. Positions are computed from the birth state and
// age, not stepped. DrawEmitter updates before it draws.
constexpr int kEffectStream = 1;
// Ages this many lifetimes past the end are wrapped by division rather than subtraction.
constexpr int kMaxAgeSubtractions = 64;

FrameTimer* EmitterClock(const ParticleEmitter& emitter)
{
    if (emitter.clock)
        return emitter.clock;
    Engine* engine = GetEngine();
    return engine ? engine->Timer() : nullptr;
}

// Seconds to advance: the scaled delta, at most 100 ms; a clock running backwards or broken
// advances nothing.
float FrameStep(const FrameTimer* timer)
{
    if (!timer)
        return 0.0f;
    const double ms = timer->GameDeltaMs();
    if (!(ms > 0.0))
        return 0.0f;
    // A long stall is cut to 0.1 seconds, so a 250 ms frame does not make particles jump.
    return 0.001f * float(std::min(100.0, ms));
}

// A count from a product of file values: 1..kMaxEmitterSlots, NaN and negatives as 1.
int ClampPool(double n)
{
    if (!(n >= 1.0))
        return 1;
    // The limit is compared as a double because converting one too large for int is undefined.
    return n > double(kMaxEmitterSlots) ? kMaxEmitterSlots : int(n);
}

bool Alive(float lifetime)
{
    return lifetime > 0.0f; // also false for NaN
}

// Brings an age past the lifetime back into (0, lifetime], as subtracting the lifetime until
// it fits would, without looping for long on a tiny lifetime.
float WrapAge(float age, float lifetime)
{
    // An age of 2.5 with lifetime 1 becomes 0.5, and exactly 2 becomes 1, not 0. The loop gives up
    // after its limit and fmod finishes the job; its zero result is turned into the lifetime to
    // match.
    for (int i = 0; i < kMaxAgeSubtractions && age > lifetime; ++i)
        age -= lifetime;
    if (age > lifetime) {
        age = std::fmod(age, lifetime);
        if (age <= 0.0f)
            age = lifetime;
    }
    return age;
}

ColourGradient MakeGradient(const EmitterSettings& s)
{
    ColourGradient gradient;
    const int keys = std::clamp(s.gradientKeyCount, 0, 8);
    for (int i = 0; i < keys; ++i)
        gradient.AddKey(s.gradientKeys[i]);
    return gradient;
}

ArgbColour GradientAt(const ColourGradient& gradient, float t)
{
    return gradient.Count() > 0 ? gradient.Sample(t) : ColourWhite;
}

// The offset's direction, or the frame's Z axis when the offset is zero.
Vec3 OffsetDirection(const Vec3& offset, const Matrix4& frame)
{
    const float length = offset.Length();
    if (length > std::numeric_limits<float>::epsilon())
        return offset * (1.0f / length);
    return frame.row[2] * 1.0f;
}

int SheetFrame(const EmitterSettings& s, int slotIndex, float age)
{
    if (s.frameMode == 1)
        return slotIndex % s.frameCount;
    if (!(s.frameTime > 0.0f))
        return 0;
    // frameTime is the length of a whole loop: 8 frames over 2 seconds at age 2.5 give 10, which
    // wraps to frame 2. The wrap is done in double, before the int conversion could overflow.
    // Callers must ensure frameCount is above zero.
    const double f = std::trunc(double(s.frameCount) / double(s.frameTime) * double(age));
    if (!(f >= 0.0) || !std::isfinite(f))
        return 0;
    return int(std::fmod(f, double(s.frameCount)));
}

void PlaceAttached(SceneNode* node, const Vec3& position)
{
    if (!node)
        return;
    // The node takes only the particle's position; any rotation or scale in its world matrix is
    // lost.
    node->world = IdentityMatrix();
    node->world.row[3].Set(position.x, position.y, position.z);
}

void RestartPool(ParticleEmitter& e)
{
    const EmitterSettings& s = e.settings;
    e.remaining = s.emissionTime;
    // Births are spread over the time in which the pool is used once. Four slots and a lifetime of
    // 2 start near 0, -0.5, -1 and -1.5, one birth each half second, and rebirth keeps that
    // rhythm. With an emission time of 0 the spread is 0 and the pool is born together.
    float spread = e.lifetimeLimited ? s.lifetime : s.emissionTime;
    if (!std::isfinite(spread))
        spread = 0.0f;
    const float n = float(e.slots.size());
    for (size_t i = 0; i < e.slots.size(); ++i)
        e.slots[i].age = -(0.000001f + float(i) * spread / n);
    e.spawnCounter = 0;
    e.restart = 0;
}

int UpdateResult(const ParticleEmitter& e)
{
    // The result is 1 only when nothing is left to draw, emission is over and the emitter is a
    // one-shot.
    if (e.StoreCount() > 0)
        return 0;
    return e.remaining <= 0.0f && e.settings.oneShot ? 1 : 0;
}

} // namespace

// ---- Life -----------------------------------------------------------------------------------

ParticleEmitter::ParticleEmitter(SceneNode* node) : owner(node)
{
    settings.rate = 1000.0f;
}

ParticleEmitter::~ParticleEmitter()
{
    Destroy();
}

void ParticleEmitter::Destroy()
{
    delete sprites;
    sprites = nullptr;
    delete streaks;
    streaks = nullptr;
    // Swapping with an empty vector releases the memory, which clear would keep.
    std::vector<ParticleSlot>().swap(slots);
}

// The pool holds either the particles of the whole emission or those alive at one time, whichever
// is fewer. At rate 100, 3 seconds of emission and a lifetime of 1 give 300 against 100, so 100
// slots are reused and the limited flag is set. Without an emission time the rate itself is the
// burst size.
int EmitterPoolSize(const EmitterSettings& s, int* lifetimeLimited)
{
    int limited = 0;
    double n;
    if (s.emissionTime != 0.0f) {
        const double a = std::trunc(double(s.emissionTime) * double(s.rate));
        const double b = std::trunc(double(s.lifetime) * double(s.rate));
        if (b < a) {
            n = b;
            limited = 1;
        } else {
            n = a;
        }
    } else {
        n = std::trunc(double(s.rate));
    }
    if (lifetimeLimited)
        *lifetimeLimited = limited;
    return ClampPool(n);
}

void ParticleEmitter::Init(const EmitterSettings& from)
{
    const int n = EmitterPoolSize(from, &lifetimeLimited);
    // A pool of the right size is kept with its ages and attached nodes. Init does not spread the
    // ages; RestartPool does that when restart is set.
    if (int(slots.size()) != n)
        std::vector<ParticleSlot>(size_t(n)).swap(slots);
    delete sprites;
    sprites = nullptr;
    delete streaks;
    streaks = nullptr;
    settings = from;
    remaining = settings.emissionTime;
    int32_t material;
    if (settings.storeKind == 0) {
        sprites = new ParticleSystem();
        sprites->SetFlat(settings.flatSprites ? 1 : 0);
        material =
            sprites->Init(n, 1.0f, 1.0f, ArgbFromRgb(255, 255, 0), settings.material, settings.baseSize);
        sprites->SetSort(sortSprites);
    } else {
        streaks = new ParticleBuffer();
        material = streaks->Allocate(n, settings.material, settings.baseSize);
    }
    // The store's material id replaces the requested one, and the transparency test below depends
    // on it.
    settings.material = material;
    const Material* m = ParticleMaterial(material);
    transparent = m && (m->blendMode != 0 || m->alphaMode == 2) ? 1 : 0;
}

int ParticleEmitter::StoreCount() const
{
    if (sprites)
        return sprites->Count();
    return streaks ? streaks->Count() : 0;
}

// A pending restart counts as unfinished. The last slot is checked because RestartPool gives it
// the latest birth, so earlier slots have passed their end before it does.
int ParticleEmitter::IsFinished() const
{
    if (restart)
        return 0;
    // A lifetime that disables the emitter never ages its slots: it is done, or a wait on the
    // effect would never end.
    if (Alive(settings.lifetime) && !slots.empty() && !(slots.back().age > settings.lifetime))
        return 0;
    return StoreCount() == 0 ? 1 : 0;
}

// ---- Births and paths -----------------------------------------------------------------------

void SpawnParticle(ParticleSlot& slot, ParticleEmitter& e, const Matrix4& frame, int index)
{
    const EmitterSettings& s = e.settings;
    // An emitter on the attached node starts afresh with each birth of the particle that carries
    // it.
    if (slot.attached)
        if (ParticleEmitter* child = slot.attached->GetEmitter()) {
            child->restart = 1;
            child->stop = 0;
        }
    const Vec3 frameZ = frame.row[2] * 1.0f;
    bool placed = true;
    switch (s.spawnShape) {
    case SpawnPoint:
        e.lastOffset = Vec3();
        break;
    case SpawnRing: {
        const float r = RandomFloat(s.shapeRadiusMin, s.shapeRadiusMax, kEffectStream);
        // A cone of 90 degrees about Z is the plane across it, so the offset lies on a flat ring.
        e.lastOffset = RandomVectorOnCone(kEffectStream, frameZ, 90.0f) * r;
        break;
    }
    case SpawnShell:
        e.lastOffset = RandomVectorInShell(s.shapeRadiusMin, s.shapeRadiusMax);
        break;
    default:
        placed = false;
        break;
    }
    // The position is fixed in the frame of this moment, so particles already born do not follow a
    // moving emitter. Other shapes keep the slot's earlier position.
    if (placed)
        slot.spawnPosition = frame.row[3] + e.lastOffset;

    switch (s.directionMode) {
    case DirectionCone: {
        const float angle = RandomFloat(s.coneAngleMin, s.coneAngleMax, kEffectStream);
        slot.direction = RandomVectorOnCone(kEffectStream, frameZ, angle);
        break;
    }
    case DirectionConeOffset: {
        const float angle = RandomFloat(s.coneAngleMin, s.coneAngleMax, kEffectStream);
        slot.direction = RandomVectorOnCone(kEffectStream, OffsetDirection(e.lastOffset, frame), angle);
        break;
    }
    case DirectionAlongOffset:
        slot.direction = OffsetDirection(e.lastOffset, frame);
        break;
    default:
        break;
    }
    e.lastDirection = slot.direction;

    slot.speed = s.speedMode == 1 ? RandomFloat(s.speedMin, s.speedMax, kEffectStream) : s.speedMin;

    switch (s.rotationMode) {
    case 1:
        slot.rotationSpeed = -RandomFloat(s.rotationSpeedMin, s.rotationSpeedMax, kEffectStream);
        slot.rotation = RandomFloat(0.0f, 360.0f, kEffectStream);
        break;
    case 2:
    case 3:
        slot.rotationSpeed = RandomFloat(s.rotationSpeedMin, s.rotationSpeedMax, kEffectStream);
        slot.rotation = RandomFloat(0.0f, 360.0f, kEffectStream);
        // Odd slots turn the other way.
        if (s.rotationMode == 3 && (index & 1))
            slot.rotationSpeed = -slot.rotationSpeed;
        break;
    default:
        slot.rotationSpeed = 0.0f;
        slot.rotation = 0.0f;
        break;
    }
    e.spawnCounter += 1;
}

// Gives the position at time t directly from the birth state, so the path does not depend on the
// frame rate and can be run backwards. With drag the distance factor tends to 1 / drag: for drag 1
// it is 0.5 after one second and 0.75 after two. Zero drag is handled apart to avoid dividing by
// it.
Vec3 MoveParticle(const ParticleSlot& slot, const EmitterSettings& s, float t)
{
    // Drag halves the speed every 1 / drag seconds.
    const float travelled = s.drag == 0.0f ? t : (1.0f - std::exp2(-s.drag * t)) / s.drag;
    Vec3 p = slot.spawnPosition + slot.direction * (slot.speed * travelled);
    // The data are tuned to this: a steady unit drift downwards beside the acceleration.
    if (s.gravity != 0.0f)
        p.y -= t * (0.5f * s.gravity * t + 1.0f);
    // With gravity 10 and t = 2 the drop is 2 * (10 + 1) = 22, of which 2 is the drift.
    return p;
}

void EmitterFrameRect(const EmitterSettings& s, int frame, float out[4])
{
    if (s.frameCount <= 0) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        out[2] = 1.0f;
        out[3] = 1.0f;
        return;
    }
    const int columns = s.columns > 0 ? s.columns : 1;
    const int rows = s.rows > 0 ? s.rows : 1;
    // The remainder of a negative frame is negative in C++, hence the correction. In a sheet of 4
    // columns and 2 rows, frame 6 is column 2, row 1: the rectangle from (0.5, 0.5) to (0.75, 1).
    int f = frame % s.frameCount;
    if (f < 0)
        f += s.frameCount;
    const int column = f % columns;
    const int row = f / columns;
    out[0] = float(column) / float(columns);
    out[1] = float(row) / float(rows);
    out[2] = float(column + 1) / float(columns);
    out[3] = float(row + 1) / float(rows);
}

// ---- Updates --------------------------------------------------------------------------------

int UpdateSpriteEmitter(ParticleEmitter& e, const Matrix4& frame, float dt)
{
    const EmitterSettings& s = e.settings;
    const float lifetime = s.lifetime;
    if (!Alive(lifetime) || !e.sprites)
        return UpdateResult(e);
    const ColourGradient gradient = MakeGradient(s);
    for (size_t i = 0; i < e.slots.size(); ++i) {
        ParticleSlot& slot = e.slots[i];
        const float before = slot.age;
        slot.age += dt;
        if (slot.age < 0.0f)
            continue;
        if (slot.age > lifetime) {
            // The age is left beyond the lifetime and goes on growing, which marks the slot as
            // spent and is what IsFinished looks for.
            if (e.stop || e.remaining <= 0.0f)
                continue;
            // Keeping the remainder instead of starting at 0 preserves the spacing between slots.
            slot.age = WrapAge(slot.age, lifetime);
            SpawnParticle(slot, e, frame, int(i));
        }
        // A first birth does not look at the remaining time. A burst starts with none left and
        // still needs each slot born once.
        if (slot.age >= 0.0f && before < 0.0f) {
            if (e.stop) {
                // Pushed far below zero, a stopped slot goes back to waiting instead of being
                // born.
                slot.age -= 10000.0f;
                continue;
            }
            SpawnParticle(slot, e, frame, int(i));
        }
        // Played backwards, the particle runs from the end of its path to its birth point, with
        // colour and size reversed too; the sheet frame still follows the real age.
        const float t = e.playForward ? slot.age : lifetime - slot.age;
        Vec3 position = MoveParticle(slot, s, t);
        // Rotation is accumulated frame by frame, unlike the position.
        slot.rotation += slot.rotationSpeed * dt;
        position.y += s.verticalOffset;
        PlaceAttached(slot.attached, position);
        const float life = t / lifetime;
        const ArgbColour colour = GradientAt(gradient, life);
        const float size = s.sizeMode == 1 ? s.startSize + (s.endSize - s.startSize) * life : s.startSize;
        // This test also guards SheetFrame against a remainder by zero.
        if (s.frameCount > 0) {
            float rect[4];
            EmitterFrameRect(s, SheetFrame(s, int(i), slot.age), rect);
            e.sprites->AddSprite(position, rect, colour, size, slot.rotation);
        } else {
            e.sprites->AddSpriteFullRect(position, colour, size, slot.rotation);
        }
    }
    return UpdateResult(e);
}

int UpdateStreakEmitter(ParticleEmitter& e, const Matrix4& frame, float dt)
{
    const EmitterSettings& s = e.settings;
    const float lifetime = s.lifetime;
    if (!Alive(lifetime) || !e.streaks)
        return UpdateResult(e);
    const ColourGradient gradient = MakeGradient(s);
    const int n = int(e.slots.size());
    auto spawn = [&](ParticleSlot& slot, int i) {
        SpawnParticle(slot, e, frame, i);
        // Jumping to -n keeps the counter within bounds however long the emitter runs.
        if (e.spawnCounter >= n)
            e.spawnCounter = -n;
    };
    for (int i = 0; i < n; ++i) {
        ParticleSlot& slot = e.slots[size_t(i)];
        const float before = slot.age;
        slot.age += dt;
        if (slot.age < 0.0f)
            continue;
        if (slot.age > lifetime) {
            if (e.remaining <= 0.0f)
                continue;
            slot.age = WrapAge(slot.age, lifetime);
            spawn(slot, i);
        }
        if (slot.age >= 0.0f && before < 0.0f)
            spawn(slot, i);
        const float age = slot.age;
        // The tail is the head's own path trailTime seconds earlier, held at the birth point until
        // the particle is old enough. With a trail of 0.5 and age 0.2 it is still at 0, so the
        // streak grows out of the spawn position.
        const float tailAge = std::max(0.0f, age - s.trailTime);
        StreakEnd head, tail;
        head.position = MoveParticle(slot, s, age);
        tail.position = MoveParticle(slot, s, tailAge);
        head.position.y += s.verticalOffset;
        tail.position.y += s.verticalOffset;
        PlaceAttached(slot.attached, head.position);
        head.colour = GradientAt(gradient, age / lifetime);
        // Seconds taken from a fraction: the stored effects were tuned with it.
        tail.colour = GradientAt(gradient, std::max(0.0f, age / lifetime - s.trailTime));
        if (s.sizeMode == 1) {
            head.size = s.startSize + (s.endSize - s.startSize) * age / lifetime;
            tail.size = s.startSize + (s.endSize - s.startSize) * tailAge / lifetime;
        } else {
            head.size = s.startSize;
            tail.size = s.startSize;
        }
        e.streaks->AddParticle(head, tail);
    }
    return UpdateResult(e);
}

int UpdateEmitter(const Matrix4& frame, ParticleEmitter& e, SceneNode* node)
{
    FrameTimer* timer = EmitterClock(e);
    const int32_t frameNumber = timer ? timer->FrameCounter() : 0;
    // A second call in the same frame changes nothing and returns 0, so the store filled by the
    // first call can be drawn again.
    if (e.lastFrame == frameNumber)
        return 0;
    e.lastFrame = frameNumber;
    if (e.restart)
        RestartPool(e);
    const float dt = FrameStep(timer);
    if (e.sprites)
        e.sprites->Clear();
    if (e.streaks)
        e.streaks->Clear();
    if (e.remaining > 0.0f) {
        e.remaining -= dt;
        // A countdown that lands exactly on 0 becomes -1, which still reads as over in the tests
        // for zero or less.
        if (e.remaining == 0.0f)
            e.remaining = -1.0f;
    }
    const int result =
        e.settings.storeKind == 0 ? UpdateSpriteEmitter(e, frame, dt) : UpdateStreakEmitter(e, frame, dt);
    // The node is hidden while its store is empty and shown again once particles appear.
    // DrawEmitter passes null and leaves the flags alone.
    if (node) {
        if (e.StoreCount() == 0)
            node->flags |= NodeFlagHidden;
        else
            node->flags &= ~uint32_t(NodeFlagHidden);
    }
    return result;
}

void DrawEmitter(ParticleEmitter& e, const Matrix4& frame, const Camera* camera, int depth)
{
    // Does nothing if the emitter was already updated this frame, so drawing it more than once
    // does not speed it up.
    UpdateEmitter(frame, e, nullptr);
    if (e.sprites)
        e.sprites->Draw(camera, depth);
    else if (e.streaks)
        e.streaks->Draw(camera, depth);
}
