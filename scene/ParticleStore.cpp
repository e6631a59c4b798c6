// Sprite and streak stores: appends, quad building and the one draw per pass.
#include "scene/ParticleStore.h"

#include "core/Engine.h"
#include "render/DynamicVertexBuffer.h"
#include "render/EffectRegistry.h"
#include "render/Material.h"
#include "render/RenderDevice.h"
#include "render/TextureTable.h"
#include "render/VertexDeclSet.h"
#include "render/VertexPacking.h"
#include "scene/Camera.h"

#include <algorithm>
#include <limits>

namespace {

// Shared by both kinds of store. Until the hooks are installed both pointers are null, so the two
// lookups in this file answer 0 and null instead of calling through them.
ParticleMaterialHooks g_materialHooks;

// The quads are drawn without indices, so the two corners on a quad's diagonal are written twice.
constexpr int kVerticesPerParticle = 6;
constexpr int kParticleDecl = 4;
// Alpha reference of sprite materials: only texels of full alpha pass a testing material.
constexpr int kSpriteAlphaRef = 254;

const Vec3 kFlatNormal(0.0f, 0.0f, -1.0f);
const Vec3 kFlatTangent(1.0f, 0.0f, 0.0f);

// A negative capacity becomes 0 here, so the later cast to size_t cannot wrap to a huge array. At
// the upper limit the vertex buffer takes 1048576 x 6 x 32 = 201326592 bytes, which fits in 32
// bits.
int ClampCapacity(int capacity)
{
    return std::clamp(capacity, 0, kMaxParticleCapacity);
}

int32_t BuiltInMaterial(const char* name)
{
    return g_materialHooks.builtInMaterial ? g_materialHooks.builtInMaterial(name) : 0;
}

// A material that cannot be found counts as unlit, so the quads can still be built without a
// material table.
bool IsLit(int32_t material)
{
    const Material* m = ParticleMaterial(material);
    return m && m->lightingModel != LightingUnlit;
}

// A tangent word of positive bitangent sign.
uint32_t PackTangent(const Vec3& tangent)
{
    return PackNormal(tangent) | (254u << 24);
}

void PutVertex(ParticleVertex& v, const Vec3& p, uint32_t normal, uint32_t tangent, ArgbColour colour,
               uint32_t uv)
{
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.normal = normal;
    v.tangent = tangent;
    v.colour = colour;
    v.uv0 = uv;
    v.uv1 = uv;
}

// Vectors too short to divide by safely come back as zero instead of infinities; callers use that
// zero as it is.
Vec3 SafeUnit(const Vec3& v)
{
    const float length = v.Length();
    return length > std::numeric_limits<float>::epsilon() ? v * (1.0f / length) : Vec3();
}

// Locks room for count particles in the store's buffer (made now when missing) and writes them.
template <typename Write> int LockAndWrite(DynamicVertexBuffer*& buffer, int capacity, int count, Write write)
{
    // Leaving before the buffer is made keeps an empty store free of GPU work.
    if (count <= 0)
        return -1;
    // Sized for the capacity, not for this frame's count, so a fuller frame later fits without a
    // new buffer. That is why a change of capacity has to delete the buffer. The pointer comes in
    // by reference so that the new buffer lands in the store's member.
    if (!buffer)
        buffer = new DynamicVertexBuffer(uint32_t(capacity) * kVerticesPerParticle * sizeof(ParticleVertex),
                                         false);
    // The buffer holds one frame: every build starts it again (and discards what the GPU still
    // reads), where a plain append would find it full from the second frame on.
    buffer->Restart();
    // Lock fills this in with the vertex at which the write begins; the draw needs it as its
    // start.
    uint32_t first = 0;
    auto* out = static_cast<ParticleVertex*>(
        buffer->Lock(kParticleDecl, uint32_t(count) * kVerticesPerParticle, &first));
    if (!out)
        return -1;
    write(out);
    buffer->Unlock();
    return int(first);
}

bool DeviceReady()
{
    RenderDevice* device = EngineRenderDevice();
    return GetEngine() && device && device->Created();
}

// The draw shared by both stores, after the quads were built from first.
void DrawQuads(DynamicVertexBuffer* buffer, int first, int count, int32_t materialIndex, const Camera* camera,
               int depth, bool materialAlphaRef)
{
    // A start of -1 means that nothing was locked or written, so there is nothing to draw.
    if (first < 0 || !DeviceReady())
        return;
    Engine* engine = GetEngine();
    RenderDevice* device = EngineRenderDevice();
    VertexDeclSet* decls = engine->Parts().vertexDecls;
    const uint32_t triangles = uint32_t(count) * 2;
    // The depth pass needs no material lookup, so it also draws stores whose material is missing.
    if (depth) {
        device->SetCullMode(GPUCULL_NONE);
        if (decls)
            decls->Select(kParticleDecl);
        device->DrawDynamic(GPUPT_TRIANGLELIST, uint32_t(first), triangles, buffer, kParticleDecl);
        return;
    }
    Material* material = ParticleMaterial(materialIndex);
    if (!material)
        return;
    // Flat sprites can be seen from below as well as from above, so neither winding may be culled.
    device->SetCullMode(GPUCULL_NONE);
    // The depth-only flag wins over the blend mode and writes no colour. Blended materials use 7,
    // which leaves the fourth channel of the target alone; opaque ones use 15 and write all four.
    device->SetColourWriteMask((material->flags & MaterialDepthOnly) ? 0u
                               : material->blendMode != kBlendOff    ? 7u
                                                                     : 15u);
    device->SetBlendMode(material->blendMode);
    device->ApplyMaterialStates(*material);
    device->SetAlphaTest(material->alphaMode, materialAlphaRef ? material->alphaRef : kSpriteAlphaRef);
    // The identity matrix is passed because the vertices are already in world space.
    if (EffectRegistry* effects = engine->Parts().effects)
        effects->DrawMeshWithNode(*material, camera, IdentityMatrix(), 0, 0);
    if (decls)
        decls->Select(kParticleDecl);
    device->DrawDynamic(GPUPT_TRIANGLELIST, uint32_t(first), triangles, buffer, kParticleDecl);
}

} // namespace

// The hooks are copied. Stores built earlier keep the material index they took in their
// constructor, since only that constructor asks for a built-in material.
void SetParticleMaterialHooks(const ParticleMaterialHooks& hooks)
{
    g_materialHooks = hooks;
}

Material* ParticleMaterial(int32_t index)
{
    return g_materialHooks.materialAt ? g_materialHooks.materialAt(index) : nullptr;
}

// ---- Sprites --------------------------------------------------------------------------------

ParticleSystem::ParticleSystem() : material_(BuiltInMaterial("DefaultWithNormals")) {}

ParticleSystem::~ParticleSystem()
{
    Destroy();
}

// Swapping with an empty vector gives the memory back, where clear() would keep it. With the
// capacity at 0 later adds are refused, and calling this twice is harmless. Material, colour, sort
// and flat settings stay as they were.
void ParticleSystem::Destroy()
{
    delete buffer_;
    buffer_ = nullptr;
    std::vector<ParticleSprite>().swap(sprites_);
    capacity_ = 0;
    count_ = 0;
}

// The strict comparison is what std::sort requires; answering true for equal keys would break it.
// Sprites at equal distance have no fixed order between them.
bool CompareSpriteDistance(const ParticleSprite& a, const ParticleSprite& b)
{
    return a.sortKey > b.sortKey;
}

// The sort and flat settings are not touched, so they survive a new Init. The old buffer is
// deleted because its size followed the old capacity.
int32_t ParticleSystem::Init(int capacity, float defaultWidth, float defaultHeight, ArgbColour colour,
                             int32_t material, float size)
{
    capacity_ = ClampCapacity(capacity);
    defaultWidth_ = defaultWidth;
    defaultHeight_ = defaultHeight;
    colour_ = colour;
    material_ = material;
    size_ = size;
    count_ = 0;
    std::vector<ParticleSprite>(size_t(capacity_)).swap(sprites_);
    delete buffer_;
    buffer_ = nullptr;
    return material_;
}

// Slots are reused after Clear, so each field that drawing reads is set again here. The sort key
// may stay stale because WriteQuads rewrites it before sorting.
int ParticleSystem::AddParticle(const Vec3& position)
{
    static const float kFull[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (count_ >= capacity_)
        return 0;
    ParticleSprite& s = sprites_[size_t(count_++)];
    s.position = position;
    std::copy(kFull, kFull + 4, s.rect);
    s.colour = colour_;
    s.width = defaultWidth_;
    s.height = defaultHeight_;
    s.rotation = 0.0f;
    return 1;
}

// AddSprite makes the height equal to the width, so the default height is put in afterwards, in
// the slot just filled. When the store is full this must return first, or it would change the last
// sprite already there.
int ParticleSystem::AddParticleRect(const Vec3& position, const float rect[4], float rotation)
{
    if (!AddSprite(position, rect, colour_, defaultWidth_, rotation))
        return 0;
    sprites_[size_t(count_ - 1)].height = defaultHeight_;
    return 1;
}

int ParticleSystem::AddSprite(const Vec3& position, const float rect[4], ArgbColour colour, float size,
                              float rotation)
{
    if (count_ >= capacity_)
        return 0;
    ParticleSprite& s = sprites_[size_t(count_++)];
    s.position = position;
    std::copy(rect, rect + 4, s.rect);
    s.colour = colour;
    s.width = size;
    s.height = size;
    s.rotation = rotation;
    return 1;
}

int ParticleSystem::AddSpriteFullRect(const Vec3& position, ArgbColour colour, float size, float rotation)
{
    static const float kFull[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    return AddSprite(position, kFull, colour, size, rotation);
}

// The output needs room for six vertices per sprite. Sorting reorders the store's own array, so an
// index into Sprites() taken before this call may name another sprite afterwards.
int ParticleSystem::WriteQuads(const Camera& camera, ParticleVertex* out)
{
    if (count_ <= 0 || !out || !camera.GetView())
        return 0;
    const Matrix4& pose = camera.GetView()->Pose();
    const Vec3& cameraPosition = pose.row[3];
    if (sort_ && count_ >= 2) {
        for (int i = 0; i < count_; ++i) {
            // Squared distances sort the same way as distances and save the root: sprites 3 and 5
            // units away get keys 9 and 25, and the one with 25 is drawn first.
            const Vec3 d = sprites_[size_t(i)].position - cameraPosition;
            sprites_[size_t(i)].sortKey = d.LengthSquared();
        }
        // Only the filled part is sorted; slots past the count may hold sprites of earlier frames.
        std::sort(sprites_.begin(), sprites_.begin() + count_, CompareSpriteDistance);
    }
    const bool lit = IsLit(material_);
    const uint32_t litTangent = PackTangent(-pose.row[0]);
    const uint32_t flatNormal = PackNormal(kFlatNormal);
    const uint32_t flatTangent = PackTangent(kFlatTangent);
    float inset = 0.0f;
    if (const Material* m = ParticleMaterial(material_)) {
        const int width = GetTextureWidth(m->textures[0]);
        // Pulls the rectangle in by three quarters of a texel so that filtering does not pick up
        // neighbouring texels. A 256 wide texture gives about 0.0029, turning 0..1 into
        // 0.0029..0.9971. The width alone sets the inset for both directions, and a width of 0
        // gives none.
        inset = width > 0 ? 0.75f / float(width) : 0.0f;
    }
    ParticleVertex* v = out;
    for (int i = 0; i < count_; ++i) {
        const ParticleSprite& s = sprites_[size_t(i)];
        const float h = s.width * 0.5f;
        Vec3 axisA, axisB; // the corner offsets a and b after the sprite's turn
        // Flat sprites span the X and Z axes of a turn about Y, so the camera has no part in their
        // corners.
        if (flat_) {
            const Matrix4 turn = RotationYMatrix(s.rotation);
            axisA = turn.row[0] * h;
            axisB = turn.row[2] * h;
        } else if (s.rotation != 0.0f) {
            // Turns the camera's right and up axes within the view plane. At 90 degrees axisA
            // becomes up and axisB becomes minus right, so the top left corner moves to where the
            // bottom left one was.
            const float c = CosDeg(s.rotation);
            const float sn = SinDeg(s.rotation);
            axisA = (pose.row[0] * c + pose.row[1] * sn) * h;
            axisB = (pose.row[1] * c - pose.row[0] * sn) * h;
        } else {
            // Gives what the turned case would give at 0 degrees, without the sine and cosine.
            axisA = pose.row[0] * h;
            axisB = pose.row[1] * h;
        }
        const Vec3 topLeft = s.position - axisA + axisB;
        const Vec3 topRight = s.position + axisA + axisB;
        const Vec3 bottomRight = s.position + axisA - axisB;
        const Vec3 bottomLeft = s.position - axisA - axisB;
        const uint32_t uvTopLeft = PackUv16(s.rect[0] + inset, s.rect[1] + inset);
        const uint32_t uvTopRight = PackUv16(s.rect[2] - inset, s.rect[1] + inset);
        const uint32_t uvBottomRight = PackUv16(s.rect[2] - inset, s.rect[3] - inset);
        const uint32_t uvBottomLeft = PackUv16(s.rect[0] + inset, s.rect[3] - inset);
        // Each lit sprite gets its own normal towards the camera, so lighting varies between
        // sprites but not across one quad.
        const uint32_t normal = lit ? PackNormal(SafeUnit(cameraPosition - s.position)) : flatNormal;
        const uint32_t tangent = lit ? litTangent : flatTangent;
        // Both triangles share the diagonal from top left to bottom right and wind the same way.
        PutVertex(v[0], topLeft, normal, tangent, s.colour, uvTopLeft);
        PutVertex(v[1], topRight, normal, tangent, s.colour, uvTopRight);
        PutVertex(v[2], bottomRight, normal, tangent, s.colour, uvBottomRight);
        PutVertex(v[3], topLeft, normal, tangent, s.colour, uvTopLeft);
        PutVertex(v[4], bottomRight, normal, tangent, s.colour, uvBottomRight);
        PutVertex(v[5], bottomLeft, normal, tangent, s.colour, uvBottomLeft);
        v += kVerticesPerParticle;
    }
    return count_ * kVerticesPerParticle;
}

int ParticleSystem::BuildQuads(const Camera& camera)
{
    return LockAndWrite(buffer_, capacity_, count_, [&](ParticleVertex* out) { WriteQuads(camera, out); });
}

// The quads are built anew on each call, so a depth pass and a material pass each sort and write
// the buffer from its start.
void ParticleSystem::Draw(const Camera* camera, int depth)
{
    if (count_ <= 0 || !camera || !DeviceReady())
        return;
    DrawQuads(buffer_, BuildQuads(*camera), count_, material_, camera, depth, false);
}

// ---- Streaks --------------------------------------------------------------------------------

ParticleBuffer::ParticleBuffer() : material_(BuiltInMaterial("Default")) {}

ParticleBuffer::~ParticleBuffer()
{
    Destroy();
}

void ParticleBuffer::Destroy()
{
    delete buffer_;
    buffer_ = nullptr;
    std::vector<Streak>().swap(streaks_);
    capacity_ = 0;
    count_ = 0;
}

// Each streak end carries its own colour and size, so unlike the sprite store this one keeps no
// defaults for them.
int32_t ParticleBuffer::Allocate(int capacity, int32_t material, float size)
{
    capacity_ = ClampCapacity(capacity);
    material_ = material;
    size_ = size;
    count_ = 0;
    std::vector<Streak>(size_t(capacity_)).swap(streaks_);
    delete buffer_;
    buffer_ = nullptr;
    return material_;
}

// The head comes first here but second in Streak. Both have the same type, so swapped arguments
// compile and turn the gradient and texture round.
int ParticleBuffer::AddParticle(const StreakEnd& head, const StreakEnd& tail)
{
    if (count_ >= capacity_)
        return 0;
    Streak& s = streaks_[size_t(count_++)];
    s.head = head;
    s.tail = tail;
    return 1;
}

// Streaks are not sorted; they are written in the order they were added.
int ParticleBuffer::WriteQuads(const Camera& camera, ParticleVertex* out)
{
    if (count_ <= 0 || !out || !camera.GetView())
        return 0;
    const Matrix4& pose = camera.GetView()->Pose();
    // Crossing a streak's direction with this axis gives a side at right angles to both, which
    // turns the strip's broad face to the camera.
    const Vec3& forward = pose.row[2];
    const bool lit = IsLit(material_);
    const uint32_t litTangent = PackTangent(pose.row[0]);
    const uint32_t flatNormal = PackNormal(kFlatNormal);
    const uint32_t flatTangent = PackTangent(kFlatTangent);
    const uint32_t uv00 = PackUv16(0.0f, 0.0f);
    const uint32_t uv01 = PackUv16(0.0f, 1.0f);
    const uint32_t uv10 = PackUv16(1.0f, 0.0f);
    const uint32_t uv11 = PackUv16(1.0f, 1.0f);
    ParticleVertex* v = out;
    for (int i = 0; i < count_; ++i) {
        const Streak& s = streaks_[size_t(i)];
        Vec3 axis;
        (s.head.position - s.tail.position).SafeNormalised(axis);
        // Seen end-on (or with head on tail) the side is zero: the strip has no area.
        const Vec3 side = SafeUnit(axis.CrossWith(forward));
        // The side has unit length, so a streak slanting away from the camera keeps its full
        // width. Sizes of 0.5 at the tail and 0.1 at the head give a strip 1 wide that narrows to
        // 0.2.
        const Vec3 t = side * s.tail.size;
        const Vec3 h = side * s.head.size;
        // Lit streaks take their end points' directions from the origin as normals.
        const uint32_t tailNormal = lit ? PackNormal(SafeUnit(s.tail.position)) : flatNormal;
        const uint32_t headNormal = lit ? PackNormal(SafeUnit(s.head.position)) : flatNormal;
        const uint32_t tangent = lit ? litTangent : flatTangent;
        // Across the strip u runs from 0 on the minus side to 1 on the plus side; along it v runs
        // from 0 at the head to 1 at the tail. The triangles share the diagonal from tail minus to
        // head plus.
        PutVertex(v[0], s.tail.position - t, tailNormal, tangent, s.tail.colour, uv01);
        PutVertex(v[1], s.head.position + h, headNormal, tangent, s.head.colour, uv10);
        PutVertex(v[2], s.tail.position + t, tailNormal, tangent, s.tail.colour, uv11);
        PutVertex(v[3], s.tail.position - t, tailNormal, tangent, s.tail.colour, uv01);
        PutVertex(v[4], s.head.position - h, headNormal, tangent, s.head.colour, uv00);
        PutVertex(v[5], s.head.position + h, headNormal, tangent, s.head.colour, uv10);
        v += kVerticesPerParticle;
    }
    return count_ * kVerticesPerParticle;
}

int ParticleBuffer::BuildQuads(const Camera& camera)
{
    return LockAndWrite(buffer_, capacity_, count_, [&](ParticleVertex* out) { WriteQuads(camera, out); });
}

void ParticleBuffer::Draw(const Camera* camera, int depth)
{
    if (count_ <= 0 || !camera || !DeviceReady())
        return;
    DrawQuads(buffer_, BuildQuads(*camera), count_, material_, camera, depth, true);
}
