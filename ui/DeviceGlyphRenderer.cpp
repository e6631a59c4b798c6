/*
 * Draws batches of glyph quads through the engine's render device: BeginGlyphs sets the render
 * states, the font's texture and the vertex declaration, and DrawGlyphQuads then copies vertices
 * into the shared dynamic buffer and draws them with that state.
 */
#include "ui/DeviceGlyphRenderer.h"

#include "core/Engine.h"
#include "render/DynamicVertexBuffer.h"
#include "render/RenderDevice.h"
#include "render/VertexDeclSet.h"

#include <cstring>

namespace {

constexpr int kGlyphDeclKind = 4;

} // namespace

void DeviceGlyphRenderer::TargetSize(RenderTarget*, float& width, float& height)
{
    // Without an engine both sizes come back as 0, so a caller that divides by them has to test
    // first.
    Engine* engine = GetEngine();
    width = engine ? engine->ScreenWidthF() : 0.0f;
    height = engine ? engine->ScreenHeightF() : 0.0f;
}

void DeviceGlyphRenderer::BeginGlyphs(const Font& font)
{
    RenderDevice* device = EngineRenderDevice();
    if (!device)
        return;
    device->SetDepthMode(0, 0, 0);
    device->SetBlendMode(kBlendPremultiplied);
    device->SetAlphaTest(2, 1);
    device->SetColourWriteMask(7);
    device->SetTexture(0, font.textureId);
    device->SetSamplerFilter(0, 0, 0); // point sampling, no mips
    if (Engine* engine = GetEngine())
        if (VertexDeclSet* decls = engine->Parts().vertexDecls)
            decls->Select(kGlyphDeclKind);
}

bool DeviceGlyphRenderer::DrawGlyphQuads(const GlyphVertex* vertices, int quadCount)
{
    RenderDevice* device = EngineRenderDevice();
    DynamicVertexBuffer* buffer = SharedVertexBuffer();
    if (!device || !buffer || quadCount <= 0)
        return false;
    // A quad is two separate triangles, six vertices with no index buffer: 10 quads lock 60
    // vertices and draw 20 triangles.
    const uint32_t count = uint32_t(quadCount) * 6;
    uint32_t first = 0;
    // Lock reports in `first` where this batch begins in the shared buffer, and the draw below has
    // to start from there.
    void* target = buffer->Lock(kGlyphDeclKind, count, &first);
    if (!target)
        return false;
    std::memcpy(target, vertices, size_t(count) * sizeof(GlyphVertex));
    buffer->Unlock();
    device->SetCullMode(GPUCULL_CCW);
    device->DrawDynamic(GPUPT_TRIANGLELIST, first, uint32_t(quadCount) * 2, buffer, kGlyphDeclKind);
    return true;
}

void DeviceGlyphRenderer::FillRect(RenderTarget*, int, int, int, int, ArgbColour, int)
{
    // The panel behind the overlay is filled by the render target, which has no fill yet.
}

DeviceGlyphRenderer& EngineGlyphRenderer()
{
    static DeviceGlyphRenderer renderer;
    return renderer;
}
