// The glyph quad batch: the glyphs of one text draw are collected as screen quads in one static
// vertex array and sent to the device in batches of up to 256 quads, so that a line of text
// costs one draw call. BatchedFont is the font the game creates: Font's drawing slots over the
// batch.
//
// The device side (states, the shared dynamic vertex buffer, the draw) is a GlyphRenderer that
// the renderer installs; without one, glyphs are batched and dropped at the flush.
#pragma once

#include "core/Colour.h"
#include "ui/Font.h"

#include <cstdint>

class RenderTarget;

// Declaration kind 4: position, two packed normals (0), colour, two packed texture words.
struct GlyphVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t normal0 = 0;
    uint32_t normal1 = 0;
    ArgbColour colour = 0;
    uint32_t uv0 = 0;
    uint32_t uv1 = 0;
};
static_assert(sizeof(GlyphVertex) == 32, "glyph vertices are 32-byte kind-4 vertices");

class GlyphRenderer
{
public:
    virtual ~GlyphRenderer() = default;
    // The target's size in pixels (the screen's for a null target).
    virtual void TargetSize(RenderTarget* target, float& width, float& height) = 0;
    // The glyph states: depth off, premultiplied blending, alpha test at 1, colour mask 7, the
    // font texture point-sampled without mips, the glyph shader, declaration kind 4.
    virtual void BeginGlyphs(const Font& font) = 0;
    // Copies 6 x quadCount vertices into the shared dynamic buffer with one lock and draws them
    // as a triangle list; false when the lock failed (nothing drawn).
    virtual bool DrawGlyphQuads(const GlyphVertex* vertices, int quadCount) = 0;
    // Fills a rectangle of the target with a colour under a blend mode.
    virtual void FillRect(RenderTarget* target, int x, int y, int width, int height, ArgbColour colour,
                          int blendMode) = 0;
};

void SetGlyphRenderer(GlyphRenderer* renderer);
GlyphRenderer* ActiveGlyphRenderer();

// The pixel offset of glyph quads.
inline constexpr float kGlyphPixelOffset = 0.35f;

// Writes the six vertices of glyph rectangle `glyph` drawn at (x, y), in the order TL, BR, BL,
// TL, TR, BR, for a target of the given size and a texture of the given inverse size.
void BuildGlyphQuad(GlyphVertex out[6], float x, float y, const GlyphRect& glyph, ArgbColour colour,
                    float targetWidth, float targetHeight, float invTexWidth, float invTexHeight);

class QuadBatch2D
{
public:
    static constexpr int kMaxQuads = 256;

    // Quads waiting in the shared array.
    static const GlyphVertex* Vertices();
    // Appends one glyph quad; with kMaxQuads waiting the batch is flushed first.
    static void AddGlyph(Font& font, int x, int y, ArgbColour colour, const GlyphRect& glyph);
    // Draws the waiting quads; the count returns to 0 even when the draw fails, so the array
    // never overflows while the device cannot lock.
    static void Flush(Font& font);
};

class BatchedFont : public Font
{
public:
    void BeginDraw() override;
    void DrawGlyph(int penX, int penY, ArgbColour colour, const GlyphRect& glyph) override;
    void BeforeText() override {}
    void EndDraw(int finish) override;
};
