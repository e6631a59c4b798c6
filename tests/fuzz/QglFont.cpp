// Feeds arbitrary bytes to the ".QGL" metrics reader; a refused file leaves every table zeroed
// and an accepted one never claims glyphs beyond the 256-entry tables. The same bytes, read as
// UTF-16 text, then go through the mark-up scan of drawing, measuring, the caret and word wrap.
#include "ui/Font.h"
#include "ui/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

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

    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    font->SetIconCallback(
        [](Font&, int, int, ArgbColour, int icon, int, RenderTarget*) { return icon % 40; });
    const int width = MeasureText(text, *font);
    if (width < 0)
        std::abort();
    DrawTextAligned(nullptr, *font, 10, text, 0x86, 10);
    if (text.size() < 400)
        FindCaretIndex(*font, text, width / 2);
    TextLines lines;
    WrapText(lines, *font, text, size ? int(data[0]) - 16 : 0);
    size_t total = 0;
    for (int i = 0; i < lines.GetCount(); ++i)
        total += size_t(lines.GetLine(i).Length());
    if (total > text.size())
        std::abort();
    return 0;
}
