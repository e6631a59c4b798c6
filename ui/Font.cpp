/*
 * Keeps the tables of a bitmap font and loads them: LoadFont finds or loads the glyph texture,
 * then hands the bytes of the metrics file to ReadFontMetrics, which fills the glyph rectangles
 * and pair advances. The first font loaded in full is remembered in one file-wide pointer as the
 * default, and a font's destructor takes itself out of that pointer. Icons met during a draw wait
 * in the font's own queue until FlushIcons.
 */
#include "ui/Font.h"

#include "core/ByteReader.h"
#include "core/DataFile.h"
#include "render/Texture.h"
#include "render/TextureTable.h"

#include <cstring>
#include <string>

namespace {

Font* g_defaultFont = nullptr;

} // namespace

Font::Font()
{
    colourSlots[0] = ColourWhite;
}

Font::~Font()
{
    if (g_defaultFont == this)
        g_defaultFont = nullptr;
}

void Font::SetColourSlot(int index, ArgbColour colour)
{
    if (index >= 0 && index < kColourSlots)
        colourSlots[index] = colour;
}

void Font::FlushIcons()
{
    // Walked by index: a callback that queues another icon cannot invalidate the walk.
    if (iconCallback) {
        for (size_t i = 0; i < iconQueue.size(); ++i) {
            // Taken as a copy: a callback that queues an icon can make the vector reallocate,
            // which would leave a reference dangling.
            QueuedIcon icon = iconQueue[i];
            iconCallback(*this, icon.x, icon.y, icon.colour, icon.icon, 0, renderTarget);
        }
    }
    iconQueue.clear();
}

int Font::MeasureIcon(int icon) const
{
    return iconCallback ? iconCallback(const_cast<Font&>(*this), 0, 0, 0, icon, 1, renderTarget) : 0;
}

void Font::ClearMetrics()
{
    for (GlyphRect& g : glyphs)
        g = GlyphRect{};
    std::memset(pairAdvance, 0, sizeof pairAdvance);
    lastChar = 0;
    glyphHeight = 0;
    lineSpacing = 0;
    baseline = 0;
}

bool ReadFontMetrics(Font& font, const uint8_t* data, size_t size)
{
    font.ClearMetrics();
    font.firstChar = Font::kFirstChar;
    ByteReader in(data, size);
    const unsigned version = in.U8();
    in.Skip(1);
    const unsigned blockLength = in.U16();
    in.Skip(blockLength);
    const int last = in.U8();
    in.Skip(3);
    const int height = in.U8();
    const int lineSpacing = in.U8();
    const int baseline = in.U8();
    if (version >= 3)
        in.Skip(1);
    // Every count is known now: refuse a short file before touching the tables.
    const size_t glyphCount = last >= Font::kFirstChar ? size_t(last - Font::kFirstChar + 1) : 0;
    // Pairs start at 32, one below the first glyph. With last 126 there are 94 glyphs (752 bytes)
    // and a side of 95, so version 1 needs 9025 pair bytes, 9777 in total; from version 2 the pair
    // bytes double.
    const size_t side = last >= 32 ? size_t(last - 32 + 1) : 0;
    const size_t pairBytes = side * side * (version <= 1 ? 1 : 2);
    if (!in.Has(glyphCount * 8 + pairBytes))
        return false;

    font.lastChar = last;
    font.glyphHeight = height;
    font.lineSpacing = lineSpacing;
    font.baseline = baseline;
    // `last` was read from one byte, so it is at most 255 and stays inside the 256-entry tables.
    for (int c = Font::kFirstChar; c <= last; ++c) {
        GlyphRect& g = font.glyphs[c];
        g.x = in.U16();
        g.y = in.U16();
        g.width = in.U16();
        g.height = in.U16();
    }
    for (int a = 32; a <= last; ++a) {
        for (int b = 32; b <= last; ++b) {
            if (version <= 1) {
                int8_t v = 0;
                in.ReadI8(v);
                font.pairAdvance[a][b] = v;
            } else {
                font.pairAdvance[a][b] = in.I16();
            }
        }
    }
    // A character at the end of a text advances by its glyph's width.
    for (int c = Font::kFirstChar; c <= last; ++c)
        font.pairAdvance[c][0] = int16_t(font.glyphs[c].width);
    // Character 32 has no glyph rectangle to take a width from, so it borrows its advance before
    // another 32.
    font.pairAdvance[32][0] = font.pairAdvance[32][32];
    return in.Ok();
}

int LoadFont(std::string_view name, Font& font)
{
    font.group = CurrentTextureGroup();
    int id = FindTexture(name, font.group);
    if (!id)
        id = LoadTexture(name, 0);
    if (!id)
        return 0;
    font.textureId = id;
    font.texture = GetTexture(id);
    font.texWidth = font.texture ? font.texture->widthF : 0.0f;
    font.texHeight = font.texture ? font.texture->heightF : 0.0f;
    // A missing or zero-sized texture gives an inverse of 0 instead of a division by zero.
    font.invTexWidth = font.texWidth > 0.0f ? 1.0f / font.texWidth : 0.0f;
    font.invTexHeight = font.texHeight > 0.0f ? 1.0f / font.texHeight : 0.0f;

    std::vector<uint8_t> bytes;
    if (!ReadDataFile(StripFileExtension(name) + ".QGL", bytes))
        return 0;
    if (!ReadFontMetrics(font, bytes.data(), bytes.size())) {
        font.ClearMetrics();
        return 0;
    }
    if (!g_defaultFont)
        g_defaultFont = &font;
    return 1;
}

Font* DefaultFont()
{
    return g_defaultFont;
}

void SetDefaultFont(Font* font)
{
    g_defaultFont = font;
}

void ClearDefaultFont()
{
    g_defaultFont = nullptr;
}
