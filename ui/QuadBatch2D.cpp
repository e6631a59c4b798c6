/*
 * Turns glyph rectangles into screen quads, gathers them in one static vertex array and passes
 * them to the installed renderer in batches. A text runs BeginDraw, one DrawGlyph per glyph, then
 * EndDraw. The vertices are shared but the count of waiting quads sits in the font, so one font's
 * text must end before another's begins, or the second overwrites the first one's quads.
 */
#include "ui/QuadBatch2D.h"

#include "core/Engine.h"
#include "render/VertexPacking.h"

namespace {

GlyphRenderer* g_glyphRenderer = nullptr;
// One array for every font: only one text is drawn at a time.
GlyphVertex g_vertices[QuadBatch2D::kMaxQuads * 6];

} // namespace

void SetGlyphRenderer(GlyphRenderer* renderer)
{
    g_glyphRenderer = renderer;
}

GlyphRenderer* ActiveGlyphRenderer()
{
    return g_glyphRenderer;
}

void BuildGlyphQuad(GlyphVertex out[6], float x, float y, const GlyphRect& glyph, ArgbColour colour,
                    float targetWidth, float targetHeight, float invTexWidth, float invTexHeight)
{
    // An empty target gives a scale of 0, which puts all four corners at (-1, 1) instead of
    // dividing by zero.
    const float sx = targetWidth > 0.0f ? 2.0f / targetWidth : 0.0f;
    const float sy = targetHeight > 0.0f ? 2.0f / targetHeight : 0.0f;
    auto corner = [&](float px, float py, int tx, int ty) {
        GlyphVertex v;
        // Pixels become clip coordinates with y pointing up: on a target 1280 pixels wide, px =
        // 640.35 gives x = 0.
        v.x = (px - kGlyphPixelOffset) * sx - 1.0f;
        v.y = 1.0f - (py - kGlyphPixelOffset) * sy;
        v.colour = colour;
        v.uv0 = PackUv16(float(tx) * invTexWidth, float(ty) * invTexHeight);
        return v;
    };
    const float w = float(glyph.width);
    const float h = float(glyph.height);
    const GlyphVertex tl = corner(x, y, glyph.x, glyph.y);
    const GlyphVertex tr = corner(x + w, y, glyph.x + glyph.width, glyph.y);
    const GlyphVertex bl = corner(x, y + h, glyph.x, glyph.y + glyph.height);
    const GlyphVertex br = corner(x + w, y + h, glyph.x + glyph.width, glyph.y + glyph.height);
    out[0] = tl;
    out[1] = br;
    out[2] = bl;
    out[3] = tl;
    out[4] = tr;
    out[5] = br;
}

const GlyphVertex* QuadBatch2D::Vertices()
{
    return g_vertices;
}

void QuadBatch2D::AddGlyph(Font& font, int x, int y, ArgbColour colour, const GlyphRect& glyph)
{
    // A negative count also goes through Flush, which sets it to 0 and draws nothing, so the index
    // below stays inside the array.
    if (font.quadCount >= kMaxQuads || font.quadCount < 0)
        Flush(font);
    float width = 0.0f, height = 0.0f;
    if (g_glyphRenderer) {
        g_glyphRenderer->TargetSize(font.renderTarget, width, height);
    } else if (Engine* engine = GetEngine()) {
        width = engine->ScreenWidthF();
        height = engine->ScreenHeightF();
    }
    BuildGlyphQuad(g_vertices + font.quadCount * 6, float(x), float(y), glyph, colour, width, height,
                   font.invTexWidth, font.invTexHeight);
    ++font.quadCount;
}

void QuadBatch2D::Flush(Font& font)
{
    if (font.quadCount <= 0) {
        font.quadCount = 0;
        return;
    }
    if (g_glyphRenderer)
        g_glyphRenderer->DrawGlyphQuads(g_vertices, font.quadCount);
    font.quadCount = 0;
}

void BatchedFont::BeginDraw()
{
    quadCount = 0;
    ClearIcons();
    if (g_glyphRenderer)
        g_glyphRenderer->BeginGlyphs(*this);
}

void BatchedFont::DrawGlyph(int penX, int penY, ArgbColour colour, const GlyphRect& glyph)
{
    QuadBatch2D::AddGlyph(*this, penX, penY, colour, glyph);
}

void BatchedFont::EndDraw(int finish)
{
    // Glyphs go out before the icons; with finish 0 the icons are not flushed here.
    QuadBatch2D::Flush(*this);
    if (finish)
        FlushIcons();
}
