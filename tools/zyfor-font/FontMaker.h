// The font tool's work: a FreeType face at a pixel size rendered into a glyph sheet and the
// ".QGL" metrics file the engine's LoadFont reads.
//
// Codes 33..255 are the Unicode characters U+0021..U+00FF (wide text indexes the font by code
// unit); 127..159 get no glyph. Each cell starts at the pen: as wide as the character's
// advance and a line of glyphs tall, so that drawing cell after cell at the pair advances puts
// every glyph where FreeType puts it. The sheet is white premultiplied by coverage (drawn with
// premultiplied blending) with power-of-two sides. Output depends only on the inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FontSpec
{
    std::string name; // "Common/TinyFont"
    std::string face; // a font file
    int pixels = 0;
    int extraAdvance = 0;
};

struct MadeFont
{
    std::vector<uint8_t> qgl;
    std::vector<uint8_t> png;
};

// Reads the description: one font a line (name, face file, pixel size, extra advance); "#"
// starts a comment. False with a message on a malformed line.
bool ReadFontList(const std::string& text, std::vector<FontSpec>& out, std::string& error);

// Makes the font; `version` 1, 2 or 3 picks the metrics layout. False with a message.
bool MakeFont(const FontSpec& spec, int version, MadeFont& out, std::string& error);
