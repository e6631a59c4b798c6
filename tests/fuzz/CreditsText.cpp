// Feeds arbitrary bytes to the credits screen as its text: wrapped once, then the scroll drawn
// at sampled times through a full pass; colour slot 0 is white after every draw.
#include "screens/FrontEndScreens.h"

#include "core/ScriptReader.h"
#include "ui/Font.h"
#include "ui/Gui.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

// A font that draws nothing, with a fixed line spacing.
class SilentFont : public Font
{
public:
    SilentFont() { SetLineSpacing(20); }
    void BeginDraw() override {}
    void DrawGlyph(int, int, ArgbColour, const GlyphRect&) override {}
    void BeforeText() override {}
    void EndDraw(int) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitGui();
    {
        SilentFont font;
        ScriptReader reader;
        reader.OpenBytes(std::span<const uint8_t>(data, size), "credits");
        CreditsScreen credits;
        credits.LoadCreditsText(reader.WholeText(), font);
        credits.scrollStart = 0.0f;
        const IntRect box{40, 100, 426, 500};
        const float pass =
            float(credits.lines.GetCount() + CreditsScreen::kRows + 2) * CreditsScreen::kSecondsPerLine;
        for (int i = 0; i <= 64; ++i) {
            credits.DrawScrollWith(font, nullptr, box, pass * float(i) / 64.0f);
            if (font.colourSlots[0] != 0xFFFFFFFFu)
                std::abort();
        }
    }
    ShutdownGui();
    return 0;
}
