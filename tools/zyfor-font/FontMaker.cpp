/*
 * Turns one described font into two byte arrays: a PNG sheet with a cell for each glyph, and a
 * metrics block with the cells' places and a table of pair advances. ReadFontList yields the
 * specs; MakeFont takes one through fixed stages: render the glyphs, lay out the cells, draw the
 * sheet, write the metrics. The stages share `glyphs` and `cells`, both indexed by character code,
 * and the later ones rely on the earlier having filled them. Failure is reported by false and a
 * message in `error`.
 */
#include "FontMaker.h"

#include "platform/ImageCodecs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

constexpr int kFirst = 33;
constexpr int kLast = 255;

// The space (32) is outside this range: it has an advance and kerning but no cell, so the loops
// that need it test for 32 themselves.
bool HasGlyph(int code)
{
    return code >= kFirst && code <= kLast && !(code >= 127 && code <= 159);
}

// Rounds 1/64 pixels to whole pixels, halves away from zero: 96 (1.5) gives 128 >> 6 = 2 and -96
// gives -2. Negating first matters, as shifting the negative sum directly would give -1.
int Round26_6(long value)
{
    return int(value >= 0 ? (value + 32) >> 6 : -((-value + 32) >> 6));
}

// A copy of what FreeType rendered. The face has a single glyph slot that the next load
// overwrites, so all glyphs must be copied out before layout and drawing.
struct Rendered
{
    int advance26 = 0; // 26.6 pixels
    int left = 0;      // bitmap offset from the pen
    int top = 0;       // bitmap rows above the baseline
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;
    FT_UInt index = 0;
};

// Owns the FreeType library and one face. The face is released before the library it came from,
// and a face whose size could not be set is still released. The pointer from Face() is good only
// while this object lives.
class Library
{
public:
    Library() { ok_ = FT_Init_FreeType(&library_) == 0; }
    ~Library()
    {
        if (face_)
            FT_Done_Face(face_);
        if (ok_)
            FT_Done_FreeType(library_);
    }
    bool Open(const std::string& path, int pixels)
    {
        // A width of 0 tells FreeType to use the height for both directions.
        return ok_ && FT_New_Face(library_, path.c_str(), 0, &face_) == 0 &&
               FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixels)) == 0;
    }
    FT_Face Face() const { return face_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    bool ok_ = false;
};

void WriteU16(std::vector<uint8_t>& out, int v)
{
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

// The smallest power of two not below v: 33 gives 64, 64 stays 64, and 0 or 1 gives 1.
int NextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

} // namespace

bool ReadFontList(const std::string& text, std::vector<FontSpec>& out, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, so the number in a message matches the text.
        ++number;
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream fields(line);
        FontSpec spec;
        if (!(fields >> spec.name))
            continue;
        std::string rest;
        // A fifth word makes the line malformed, which is why a successful read into `rest` counts
        // as an error. Fonts from earlier lines stay in `out` on failure.
        if (!(fields >> spec.face >> spec.pixels >> spec.extraAdvance) || (fields >> rest) ||
            spec.pixels < 4 || spec.pixels > 200 || spec.extraAdvance < -50 || spec.extraAdvance > 50) {
            error =
                "line " + std::to_string(number) + ": expected name, face, pixels (4..200), extra (-50..50)";
            return false;
        }
        out.push_back(spec);
    }
    return true;
}

bool MakeFont(const FontSpec& spec, int version, MadeFont& out, std::string& error)
{
    if (version < 1 || version > 3) {
        error = "version must be 1, 2 or 3";
        return false;
    }
    Library ft;
    if (!ft.Open(spec.face, spec.pixels)) {
        error = "cannot open face " + spec.face;
        return false;
    }
    FT_Face face = ft.Face();
    // The descender is negative below the baseline, so the subtraction adds: 15 and -4 give 19
    // rows. Each is rounded alone because the ascender also serves as the baseline's whole-pixel
    // row in every cell.
    const int ascender = Round26_6(face->size->metrics.ascender);
    const int descender = Round26_6(face->size->metrics.descender);
    const int glyphHeight = ascender - descender;
    const int lineSpacing = Round26_6(face->size->metrics.height);
    // Both heights go into single bytes of the metrics, hence the limit of 255.
    if (glyphHeight <= 0 || glyphHeight > 255 || lineSpacing <= 0 || lineSpacing > 255) {
        error = "the size gives lines outside 1..255 pixels";
        return false;
    }

    std::vector<Rendered> glyphs(256);
    for (int code = 32; code <= kLast; ++code) {
        if (code != 32 && !HasGlyph(code))
            continue;
        Rendered& r = glyphs[size_t(code)];
        // A character the face lacks gets index 0, the face's own missing-glyph shape, and is
        // drawn like any other.
        r.index = FT_Get_Char_Index(face, FT_ULong(code));
        if (FT_Load_Glyph(face, r.index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) {
            error = "cannot render U+" + std::to_string(code);
            return false;
        }
        FT_GlyphSlot slot = face->glyph;
        r.advance26 = int(slot->advance.x);
        r.left = slot->bitmap_left;
        r.top = slot->bitmap_top;
        r.width = int(slot->bitmap.width);
        r.rows = int(slot->bitmap.rows);
        r.coverage.resize(size_t(r.width) * size_t(r.rows));
        // Copied row by row because the bitmap's pitch may differ from its width. A glyph without
        // ink, such as the space, has no rows and copies nothing.
        for (int y = 0; y < r.rows; ++y)
            for (int x = 0; x < r.width; ++x)
                r.coverage[size_t(y) * size_t(r.width) + size_t(x)] =
                    slot->bitmap.buffer[y * slot->bitmap.pitch + x];
    }

    // Cells: as wide as the advance (the extra included, so that a character at the end of a
    // text advances as it does before an unkerned one), a line tall; shelves left to right with
    // a one-texel gap.
    struct Cell
    {
        int x = 0, y = 0, w = 0;
    };
    std::vector<Cell> cells(256);
    // Places every cell for one sheet width and overwrites `cells` as it goes, so `cells` matches
    // the last call. False means a single cell is wider than the sheet. With width 32 and cells 10
    // wide, x runs 0, 11, 22; the third ends exactly at 32 and fits, the fourth starts a new
    // shelf.
    auto layout = [&](int sheetWidth, int& usedHeight) {
        int x = 0, y = 0;
        for (int code = kFirst; code <= kLast; ++code) {
            if (!HasGlyph(code))
                continue;
            // A negative extra can use up a narrow advance: 5 pixels with -6 gives -1, which
            // becomes 1 so that the cell stays real.
            const int w = std::max(1, Round26_6(glyphs[size_t(code)].advance26) + spec.extraAdvance);
            if (w > sheetWidth)
                return false;
            if (x + w > sheetWidth) {
                x = 0;
                y += glyphHeight + 1;
            }
            cells[size_t(code)] = {x, y, w};
            x += w + 1;
        }
        usedHeight = y + glyphHeight;
        return true;
    };
    int bestWidth = 0, bestHeight = 0;
    for (int sheetWidth = 32; sheetWidth <= 4096; sheetWidth <<= 1) {
        int used = 0;
        if (!layout(sheetWidth, used))
            continue;
        // The squarest sheet, then the smallest.
        const int height = NextPowerOfTwo(used);
        const int side = std::max(height, sheetWidth);
        const int bestSide = std::max(bestHeight, bestWidth);
        // The shorter longest side wins, then the smaller area. If 128 wide needs 130 rows (128 x
        // 256) and 256 wide needs 60 (256 x 64), both have side 256, but 16384 texels beat 32768.
        // On a full tie the narrower sheet, tried first, stays.
        if (!bestWidth || side < bestSide ||
            (side == bestSide && int64_t(height) * sheetWidth < int64_t(bestHeight) * bestWidth)) {
            bestWidth = sheetWidth;
            bestHeight = height;
        }
    }
    if (!bestWidth) {
        error = "the glyphs do not fit a 4096-texel sheet";
        return false;
    }
    int used = 0;
    // The search left `cells` laid out for the last width tried, so the chosen width is laid out
    // again. It cannot fail, having succeeded before.
    layout(bestWidth, used);

    std::vector<uint32_t> pixels(size_t(bestWidth) * size_t(bestHeight), 0);
    for (int code = kFirst; code <= kLast; ++code) {
        if (!HasGlyph(code))
            continue;
        const Rendered& r = glyphs[size_t(code)];
        const Cell& cell = cells[size_t(code)];
        for (int y = 0; y < r.rows; ++y) {
            // Bitmap rows count down from `top` above the baseline: with ascender 15 and top 11
            // the first row lands on cell row 4. Ink outside the cell is cut, so it cannot spill
            // into a neighbour's cell.
            const int cy = ascender - r.top + y;
            if (cy < 0 || cy >= glyphHeight)
                continue;
            for (int x = 0; x < r.width; ++x) {
                const int cx = r.left + x;
                if (cx < 0 || cx >= cell.w)
                    continue;
                const uint32_t c = r.coverage[size_t(y) * size_t(r.width) + size_t(x)];
                // Coverage goes into all four channels alike: 128 gives 0x80808080, half-covered
                // white already multiplied by its alpha.
                pixels[size_t(cell.y + cy) * size_t(bestWidth) + size_t(cell.x + cx)] =
                    (c << 24) | (c << 16) | (c << 8) | c;
            }
        }
    }
    out.png.clear();
    if (!EncodePng(pixels.data(), bestWidth, bestHeight, true, out.png)) {
        error = "PNG encoding failed";
        return false;
    }

    std::vector<uint8_t>& q = out.qgl;
    q.clear();
    q.push_back(uint8_t(version));
    q.push_back(0);
    WriteU16(q, 0); // no skipped block
    q.push_back(uint8_t(kLast));
    q.insert(q.end(), 3, 0);
    q.push_back(uint8_t(glyphHeight));
    q.push_back(uint8_t(lineSpacing));
    q.push_back(uint8_t(ascender));
    if (version >= 3)
        q.push_back(0);
    // Codes without a glyph still get a record of zeros, so the record of a code is found by
    // position alone, 8 bytes for each code from 33.
    for (int code = kFirst; code <= kLast; ++code) {
        const Cell& cell = cells[size_t(code)];
        const bool has = HasGlyph(code);
        WriteU16(q, has ? cell.x : 0);
        WriteU16(q, has ? cell.y : 0);
        WriteU16(q, has ? cell.w : 0);
        WriteU16(q, has ? glyphHeight : 0);
    }
    const bool kerning = FT_HAS_KERNING(face);
    // Unlike the cell records this table starts at the space: 224 by 224 entries, first character
    // outermost. The pair 'A' (65), 'V' (86) is entry 33 * 224 + 54 = 7446.
    for (int a = 32; a <= kLast; ++a) {
        for (int b = 32; b <= kLast; ++b) {
            int advance = 0;
            if (a == 32 || HasGlyph(a)) {
                long pen = glyphs[size_t(a)].advance26;
                if (kerning && (b == 32 || HasGlyph(b))) {
                    FT_Vector kern{};
                    // Unfitted kerning keeps its fraction and is added before rounding. An advance
                    // of 600 with kern -40 gives 560, or 9 pixels; rounding the two apart would
                    // give 9 - 1 = 8. If the lookup fails, the plain advance stands.
                    if (FT_Get_Kerning(face, glyphs[size_t(a)].index, glyphs[size_t(b)].index,
                                       FT_KERNING_UNFITTED, &kern) == 0)
                        pen += kern.x;
                }
                advance = Round26_6(pen) + spec.extraAdvance;
            }
            if (version <= 1) {
                // Version 1 has one signed byte per pair, so an advance of 130 is stored as 127
                // instead of wrapping to a negative one.
                q.push_back(uint8_t(int8_t(std::clamp(advance, -128, 127))));
            } else {
                WriteU16(q, advance & 0xFFFF);
            }
        }
    }
    return true;
}
