// Particle stores: per-frame lists of particles that become camera-facing quads, six vertices
// (two triangles) each in the layout of vertex declaration 4, drawn in one call with one
// material. A ParticleSystem holds sprites (square billboards, or sprites lying flat and turned
// about Y, each with a texture rectangle, optionally sorted far to near); a ParticleBuffer holds
// streaks (a strip from a tail point to a head point whose width and colour differ at its ends).
//
// Emitters refill a store every frame; weather, markers and paths fill stores directly. Every
// byte lives in system memory: the quads are written straight into the store's own dynamic
// vertex buffer, which is made at the first draw on the main thread (so that a store made while
// the computer player clones a model does no GPU work), and restarted for every build so each
// frame's write begins at its start.
//
// What a caller can rely on beyond the obvious:
// - adds past the capacity are dropped and answer 0 (a store never writes past its arrays);
// - a streak seen end-on, or one whose head equals its tail, draws a zero-area strip;
// - a store without particles neither makes nor locks its buffer.
#pragma once

#include "core/Colour.h"
#include "core/MathTypes.h"

#include <cstdint>
#include <vector>

class Camera;
class DynamicVertexBuffer;
struct Material;

// One vertex of declaration 4: position, packed normal and tangent, colour and the packed
// texture word, written twice.
struct ParticleVertex
{
    float x, y, z;
    uint32_t normal;
    uint32_t tangent;
    ArgbColour colour;
    uint32_t uv0;
    uint32_t uv1;
};
static_assert(sizeof(ParticleVertex) == 32);

struct ParticleSprite
{
    Vec3 position;
    float rect[4] = {}; // left, top, right, bottom
    ArgbColour colour = 0;
    float width = 0.0f; // quads use the width for both sides
    float height = 0.0f;
    float rotation = 0.0f; // degrees
    float sortKey = 0.0f;  // squared distance to the camera, while sorting
};

// The sort order of sprites: farther (by the sort key written before sorting) first.
bool CompareSpriteDistance(const ParticleSprite& a, const ParticleSprite& b);

struct StreakEnd
{
    Vec3 position;
    ArgbColour colour = 0;
    float size = 0.0f; // half the strip's width at this end
};

struct Streak
{
    StreakEnd tail;
    StreakEnd head;
};

// What the stores need of the material table, installed by it. Unset hooks leave a store with
// no material: it builds its quads but draws nothing in the material pass.
struct ParticleMaterialHooks
{
    // The material of an index; the table's slot 0 for an index outside the table.
    Material* (*materialAt)(int32_t index) = nullptr;
    // The index of a built-in material ("Default", "DefaultWithNormals"); 0 when none.
    int32_t (*builtInMaterial)(const char* name) = nullptr;
};
void SetParticleMaterialHooks(const ParticleMaterialHooks& hooks);
// Null without a table.
Material* ParticleMaterial(int32_t index);

// Most particles a store holds: the vertex buffer's size must stay a 32-bit byte count.
constexpr int kMaxParticleCapacity = 1 << 20;

class ParticleSystem
{
public:
    // Material "DefaultWithNormals", opaque white, no capacity.
    ParticleSystem();
    virtual ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Stores the values, empties the store and replaces the sprite array (the vertex buffer
    // follows at the next draw). A capacity outside 0..kMaxParticleCapacity is held to it.
    // Returns the material.
    int32_t Init(int capacity, float defaultWidth, float defaultHeight, ArgbColour colour, int32_t material,
                 float size);
    void Clear() { count_ = 0; }
    // Releases the vertex buffer and the sprite array: the store holds nothing until Init.
    void Destroy();

    // Each answers 1, or 0 when the store is full.
    int AddParticle(const Vec3& position);
    int AddParticleRect(const Vec3& position, const float rect[4], float rotation);
    int AddSprite(const Vec3& position, const float rect[4], ArgbColour colour, float size, float rotation);
    int AddSpriteFullRect(const Vec3& position, ArgbColour colour, float size, float rotation);

    // Sorts when asked, then writes Count() x 6 vertices for the camera; answers the vertices
    // written.
    int WriteQuads(const Camera& camera, ParticleVertex* out);
    // The quads into the store's buffer; the first vertex, or -1 when nothing was written.
    int BuildQuads(const Camera& camera);
    // Depth pass (depth non-zero): cull none, declaration 4, the draw. Material pass: the
    // material's states, the effect registry's draw call, then the draw.
    void Draw(const Camera* camera, int depth);

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    const ParticleSprite* Sprites() const { return sprites_.data(); }
    int32_t GetMaterial() const { return material_; }
    void SetMaterial(int32_t material) { material_ = material; }
    int GetSort() const { return sort_; }
    void SetSort(int sort) { sort_ = sort; }
    int GetFlat() const { return flat_; }
    void SetFlat(int flat) { flat_ = flat; }
    float Size() const { return size_; }
    DynamicVertexBuffer* VertexBuffer() const { return buffer_; }

private:
    std::vector<ParticleSprite> sprites_;
    int32_t material_ = 0;
    int sort_ = 0;
    int capacity_ = 0;
    int count_ = 0;
    ArgbColour colour_ = ColourWhite;
    float defaultWidth_ = 0.0f;
    float defaultHeight_ = 0.0f;
    float size_ = 0.0f;
    int flat_ = 0;
    DynamicVertexBuffer* buffer_ = nullptr;
};

class ParticleBuffer
{
public:
    // Material "Default", no capacity.
    ParticleBuffer();
    virtual ~ParticleBuffer();
    ParticleBuffer(const ParticleBuffer&) = delete;
    ParticleBuffer& operator=(const ParticleBuffer&) = delete;

    // As ParticleSystem::Init, for streaks.
    int32_t Allocate(int capacity, int32_t material, float size);
    void Clear() { count_ = 0; }
    // Releases the vertex buffer and the streak array: the store holds nothing until Allocate.
    void Destroy();
    // 1, or 0 when the store is full.
    int AddParticle(const StreakEnd& head, const StreakEnd& tail);

    int WriteQuads(const Camera& camera, ParticleVertex* out);
    int BuildQuads(const Camera& camera);
    // As ParticleSystem::Draw; the alpha test takes the material's own reference.
    void Draw(const Camera* camera, int depth);

    int Count() const { return count_; }
    int Capacity() const { return capacity_; }
    const Streak* Streaks() const { return streaks_.data(); }
    int32_t GetMaterial() const { return material_; }
    void SetMaterial(int32_t material) { material_ = material; }
    float Size() const { return size_; }
    DynamicVertexBuffer* VertexBuffer() const { return buffer_; }

private:
    std::vector<Streak> streaks_;
    int32_t material_ = 0;
    int capacity_ = 0;
    int count_ = 0;
    float size_ = 0.0f;
    DynamicVertexBuffer* buffer_ = nullptr;
};
