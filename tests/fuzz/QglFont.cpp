// Feeds arbitrary bytes to the ".QGL" metrics reader; a refused file leaves every table zeroed
// and an accepted one never claims glyphs beyond the 256-entry tables.
#include "ui/Font.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

class SilentFont : public Font
{
public:
    void BeginDraw() override {}
    void DrawGlyph(int, int, ArgbColour, const GlyphRect&) override {}
    void BeforeText() override {}
    void EndDraw(int) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto font = std::make_unique<SilentFont>();
    if (ReadFontMetrics(*font, data, size)) {
        if (font->lastChar < 0 || font->lastChar > 255)
            std::abort();
    } else {
        for (const GlyphRect& g : font->glyphs)
            if (g.width || g.height || g.x || g.y)
                std::abort();
        if (font->pairAdvance[32][32] || font->pairAdvance[255][255] || font->lastChar)
            std::abort();
    }
    return 0;
}
