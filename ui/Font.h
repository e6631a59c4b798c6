// Font: a bitmap font. One texture holds the glyphs; the font keeps a rectangle per character,
// the pen advance of every ordered pair of characters, ten colour slots for the colour mark-up
// and the hook that draws inline icons. LoadFont fills it from the glyph texture and the
// ".QGL" metrics file beside it.
//
// The base class lays text out (ui/Text.h) and hands glyphs to four drawing slots; a concrete
// font implements them, on screen with the glyph quad batch (ui/QuadBatch2D.h), in tests with
// a recorder. A font carries per-draw state (colour slot, render target, icon queue), so it
// draws one text at a time, on the main thread.
//
// The ".QGL" file, least significant byte first:
//   0      u8   version v
//   1      u8   (not read)
//   2      u16  n, the length of a block that follows and is skipped
//   4+n    u8   last character L; glyphs exist for 33..L
//   5+n    3    (not read)
//   8+n    u8   glyph height
//   9+n    u8   line spacing
//   10+n   u8   baseline
//   11+n   u8   only when v >= 3 (not read)
//   then for c = 33..L: x, y, width, height as u16
//   then for a = 32..L, b = 32..L: the advance of a before b, i8 when v <= 1, else i16.
// A file shorter than that is refused whole, as a missing one is.
#pragma once

#include "core/Colour.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class Font;
class RenderTarget;
class Texture;

struct GlyphRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// An inline icon met while drawing, drawn when the text's glyphs are done.
struct QueuedIcon
{
    int32_t x = 0;
    int32_t y = 0;
    ArgbColour colour = 0;
    int32_t icon = 0;
};

// Draws inline icon `icon` at the pen (measureOnly 0) or only reports its advance (measureOnly
// 1); returns the advance in pixels.
using FontIconCallback = int (*)(Font& font, int penX, int penY, ArgbColour colour, int icon, int measureOnly,
                                 RenderTarget* target);

class Font
{
public:
    static constexpr int kFirstChar = 33;
    static constexpr int kColourSlots = 10;

    Font();
    // A font that is the default font stops being it.
    virtual ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Starts one text draw (empties the icon queue).
    virtual void BeginDraw() = 0;
    virtual void DrawGlyph(int penX, int penY, ArgbColour colour, const GlyphRect& glyph) = 0;
    // Called after BeginDraw, before each text.
    virtual void BeforeText() = 0;
    // Ends the draw; with finish non-zero the queued icons follow the glyphs (FlushIcons).
    virtual void EndDraw(int finish) = 0;

    int GetHeight() const { return glyphHeight; }
    void SetLineSpacing(int pixels) { lineSpacing = pixels; }
    int GetLineSpacing() const { return lineSpacing; }
    // Slots 0..9; other indices are ignored.
    void SetColourSlot(int index, ArgbColour colour);
    void SetIconCallback(FontIconCallback callback) { iconCallback = callback; }
    void SetSpacing(int pixels) { spacing = pixels; }

    // The advance of `a` when `b` follows. A follower without a pair entry (a control code,
    // or a unit of 256 and above) advances as at the end of a text.
    int PairAdvance(int a, int b) const
    {
        unsigned first = unsigned(a) & 0xFF;
        unsigned second = (b >= 32 && b < 256) ? unsigned(b) : 0u;
        return pairAdvance[first][second];
    }
    const GlyphRect& Glyph(int c) const { return glyphs[unsigned(c) & 0xFF]; }
    ArgbColour SlotColour() const { return colourSlots[unsigned(currentSlot) % kColourSlots]; }

    // Queues an icon of the current draw.
    void QueueIcon(const QueuedIcon& icon) { iconQueue.push_back(icon); }
    void ClearIcons() { iconQueue.clear(); }
    // Draws every queued icon through the icon callback (flag 0) in queue order, then empties
    // the queue.
    void FlushIcons();
    // The icon callback's advance for measuring (0 without a callback). Measuring callbacks
    // change nothing, so a const font may be measured.
    int MeasureIcon(int icon) const;

    // Zeroes the glyph and pair tables and the metrics read from a file.
    void ClearMetrics();

    // Per-draw state and tables; the layout code and the drawing slots read them directly.
    std::vector<QueuedIcon> iconQueue; // grows: a text may hold any number of icons
    ArgbColour colourSlots[kColourSlots] = {};
    int textureId = 0;
    int group = 0;
    int currentSlot = 0;
    int quadCount = 0;
    FontIconCallback iconCallback = nullptr;
    Texture* texture = nullptr;
    float texWidth = 0.0f;
    float texHeight = 0.0f;
    float invTexWidth = 0.0f;
    float invTexHeight = 0.0f;
    RenderTarget* renderTarget = nullptr;
    int firstChar = 0;
    int lastChar = 0;
    int glyphHeight = 0;
    int baseline = 0;
    int lineSpacing = 0;
    GlyphRect glyphs[256] = {};
    int16_t pairAdvance[256][256] = {};
    ArgbColour forcedColour = 0;
    int spacing = 0;
};

// Reads ".QGL" metrics into the font: firstChar, lastChar, height, spacing, baseline, glyphs and
// pair advances, the end-of-text advances filled in. False when the bytes are shorter than the
// header and tables they declare; the tables are then zeroed.
bool ReadFontMetrics(Font& font, const uint8_t* data, size_t size);

// Fills the font from the texture `name` (found in the font's group, else loaded without mips)
// and the metrics file of the same name with the extension ".QGL". 1 when both were read; 0
// when the texture is missing (nothing changes), or the metrics file is missing or damaged
// (the texture fields stay set). The first font filled becomes the default font.
int LoadFont(std::string_view name, Font& font);

// The default font (the debug displays draw with it), or null.
Font* DefaultFont();
// Makes a font the default (LoadFont does so for the first font it fills).
void SetDefaultFont(Font* font);
// Forgets the default font, so that the next font loaded becomes it.
void ClearDefaultFont();
