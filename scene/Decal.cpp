/*
 * Keeps a decal's triangles and draws them through a vertex buffer the decal owns.
 * SetDecalVertices copies the caller's vertices and drops a buffer that has become too small.
 * DrawDecal makes a missing buffer, fills it anew on each draw, sets the material's states and
 * issues one triangle list.
 */
#include "core/Engine.h"
#include "platform/gpu/GpuDevice.h"
#include "render/DynamicVertexBuffer.h"
#include "render/EffectRegistry.h"
#include "render/Material.h"
#include "render/RenderDevice.h"
#include "render/VertexDeclSet.h"
#include "scene/ParticleStore.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"

#include <cstring>

namespace {

constexpr int kDecalDecl = 4;
constexpr int kMaxDecalVertices = 65536 * 3;

} // namespace

Decal::Decal() = default;

Decal::~Decal()
{
    delete vertexBuffer;
}

void SetDecalVertices(Decal& decal, const ParticleVertex* vertices, int count, int32_t material)
{
    if (!vertices || count < 0)
        count = 0;
    if (count > kMaxDecalVertices)
        count = kMaxDecalVertices;
    // Drops an unfinished last triangle: 7 vertices become 6. The cap above is itself a multiple
    // of 3.
    count -= count % 3;
    // The source must not point into the decal's own vector, which is overwritten here.
    decal.vertices.assign(vertices, vertices + count);
    decal.vertexCount = count;
    decal.material = material;
    // A buffer too small for the new triangles is made again at the next draw.
    if (decal.vertexBuffer && decal.vertexBuffer->Size() < uint32_t(count) * sizeof(ParticleVertex)) {
        delete decal.vertexBuffer;
        decal.vertexBuffer = nullptr;
    }
}

void DrawDecal(Decal& decal, const Camera* camera, const Matrix4& objectMatrix)
{
    Engine* engine = GetEngine();
    RenderDevice* device = EngineRenderDevice();
    if (decal.vertexCount <= 0 || !engine || !device || !device->Created())
        return;
    Material* material = RenderMaterialAt(decal.material);
    if (!material)
        return;
    const uint32_t count = uint32_t(decal.vertexCount);
    if (!decal.vertexBuffer)
        decal.vertexBuffer = new DynamicVertexBuffer(count * sizeof(ParticleVertex), false);
    // The buffer may have room for just one copy of the triangles, so writing starts over each
    // time.
    decal.vertexBuffer->Restart();
    uint32_t first = 0;
    void* out = decal.vertexBuffer->Lock(kDecalDecl, count, &first);
    // Leaves before any device state has been touched.
    if (!out)
        return;
    std::memcpy(out, decal.vertices.data(), count * sizeof(ParticleVertex));
    decal.vertexBuffer->Unlock();

    // Depth-only is tested first, so it wins over blending and writes no colour; a blended
    // material leaves the highest of the four channel bits unwritten.
    device->SetColourWriteMask((material->flags & MaterialDepthOnly) ? 0u
                               : material->blendMode != kBlendOff    ? 7u
                                                                     : 15u);
    device->SetBlendMode(material->blendMode);
    device->ApplyMaterialStates(*material);
    device->SetAlphaTest(material->alphaMode, material->alphaRef);
    if (VertexDeclSet* decls = engine->Parts().vertexDecls)
        decls->Select(kDecalDecl);
    if (EffectRegistry* effects = engine->Parts().effects)
        effects->DrawMeshWithNode(*material, camera, objectMatrix, 0, 0);
    device->SetCullMode(GPUCULL_CCW);
    device->DrawDynamic(GPUPT_TRIANGLELIST, first, count / 3, decal.vertexBuffer, kDecalDecl);
    FrameCounters& counters = engine->Counters();
    counters.vertices += int(count);
    counters.primitives += int(count / 3);
}
