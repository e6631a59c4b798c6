// Text layout with a Font: the in-line mark-up, alignment, drawing, measuring, the caret and
// word wrap.
//
// Mark-up ("@" is the at sign):
//   "@C[d]"      colour slot d (0..9) of the font from here on
//   "@X[n]"      inline icon n (one to three digits) through the font's icon callback
//   "@J[n]"      the pen moves to n pixels right of the jump base (the line's left edge)
//   "@@"         one at sign
//   "@" + other  the at sign is dropped
// A C, X or J code that does not complete its pattern, or is cut short by the end of the text,
// is malformed: drawing stops there (result 12) and measuring gives 0. Reads past the end of a
// text see 0, so "@X[1]" ending a text is complete and "@X[12" is not. Of X and J the closing
// bracket is looked for after three digits first, then two, then one.
//
// Characters below 32 draw nothing (line feed and carriage return start a new line), nor do
// units of 255 and above. A character advances by the font's pair advance with the character
// that follows it, plus the font's spacing.
#pragma once

#include "core/Colour.h"
#include "core/EngineString.h"

#include <cstdint>
#include <string_view>
#include <vector>

class Font;
class RenderTarget;

// Low 5 bits, horizontal: 2 the x is the right edge, 6 the centre, anything else the left
// edge. Bits 0xE0, vertical: 0x80 the y is the top of the glyphs, 0x20 the middle, 0x40 the
// bottom, anything else the baseline.
using TextAlign = uint8_t;

inline constexpr int kTextMalformed = 12;

// Lays out and draws the text from the pen; 0, or kTextMalformed when a malformed code stopped
// the draw.
int DrawText(std::u16string_view text, Font& font, int lineStartX, int penX, int penY, int jumpBase,
             ArgbColour forcedColour);
int DrawText(const EngineString& text, Font& font, int lineStartX, int penX, int penY, int jumpBase,
             ArgbColour forcedColour);
// Aligns the text as a block (by its widest line), then draws it.
int DrawAlignedText(std::u16string_view text, Font& font, TextAlign align, int x, int y, int jumpBase,
                    ArgbColour forcedColour);
// One complete text draw: the target set, colour slot 0, BeginDraw, the pre-text hook, the
// aligned text with the jump base at x and the font's forced colour, EndDraw(1).
void DrawTextAligned(RenderTarget* target, Font& font, int x, const EngineString& text, TextAlign align,
                     int y);
void DrawTextAligned(RenderTarget* target, Font& font, int x, std::u16string_view text, TextAlign align,
                     int y);
// The same for 8-bit text, each byte widened to the unit of its own value (0x00..0xFF), so
// that Latin-1 bytes draw their glyphs.
void DrawTextAlignedC(const char* text, Font& font, int x, TextAlign align, int y, RenderTarget* target);

// Width in pixels of the widest line; 0 when a malformed code is met.
int MeasureText(std::u16string_view text, const Font& font);
int MeasureText(const EngineString& text, const Font& font);
// Width of the first k characters, measured over the low byte of each unit: 0 for k < 1, the
// whole text for k at or beyond its length.
int MeasureTextPrefix(const Font& font, std::u16string_view text, int k);
int MeasureTextPrefix(const Font& font, const EngineString& text, int k);
// The character boundary nearest to pixel offset p: a point in the right half of a character
// puts the caret after it; beyond the text, its length.
int FindCaretIndex(const Font& font, std::u16string_view text, int p);
int FindCaretIndex(const Font& font, const EngineString& text, int p);

// The lines of a wrapped text; each owns its text.
class TextLines
{
public:
    struct Line
    {
        EngineString text;
        ArgbColour colour = 0; // 0: none (the font's own colours)
        int32_t end = 0;       // index in the source text where the line ended
    };

    TextLines() = default;
    TextLines(const TextLines&) = delete;
    TextLines& operator=(const TextLines&) = delete;

    void Init() { lines_.clear(); }
    void Clear() { lines_.clear(); }
    void Destroy() { Clear(); }
    int GetCount() const { return int(lines_.size()); }
    // Line i's text (an empty text for an index out of range).
    const EngineString& GetLine(int i) const;
    const Line* LineAt(int i) const;
    void SetLineColour(int i, ArgbColour colour);

    void Push(std::u16string_view text, int end);

private:
    std::vector<Line> lines_;
};

// Draws each line at y, y + lineSpacing, ... (empty lines take their place), each with its own
// colour as the forced colour. A colour code stays in force into the following lines.
void DrawTextLines(RenderTarget* target, Font& font, int y, const TextLines& lines, TextAlign align, int x);

// Replaces the list's lines by the text wrapped to lines narrower than maxWidth where it can:
// lines break after a space, "-", ":" or "?" (languages without such break positions break
// anywhere), a word wider than the width is broken before the first character that does not fit,
// every line takes at least one character, and the last character never starts a line of its
// own. Mark-up is measured and stays in the lines. Builds its lines in the engine's shared wrap
// buffer: main thread only.
void WrapText(TextLines& lines, const Font& font, std::u16string_view text, int maxWidth);
void WrapText(TextLines& lines, const Font& font, const EngineString& text, int maxWidth);
void MakeWrappedText(int maxWidth, const EngineString& text, const Font& font, TextLines& lines);

// The shared line buffer of word wrap (the engine's start-up step reserves it, shutdown frees
// it).
std::u16string& WordWrapBuffer();
void ReserveWordWrapBuffer();
void ReleaseWordWrapBuffer();
