// Text layout: measuring and wrapping a 10,000-character marked-up text (colour codes, icons
// through a callback, jumps, CRLF lines), and the per-character cost of glyph lookup while
// drawing, which must not depend on the text's length or on the codes used.
#include "ui/Font.h"
#include "ui/Text.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

class CountingFont : public Font
{
public:
    void BeginDraw() override { ClearIcons(); }
    void DrawGlyph(int penX, int penY, ArgbColour colour, const GlyphRect& glyph) override
    {
        sum += penX + penY + int(colour & 1) + glyph.width;
    }
    void BeforeText() override {}
    void EndDraw(int) override { ClearIcons(); }
    long long sum = 0;
};

int IconAdvance(Font&, int, int, ArgbColour, int icon, int, RenderTarget*)
{
    return 16 + (icon & 7);
}

std::unique_ptr<CountingFont> MakeFont()
{
    auto font = std::make_unique<CountingFont>();
    font->firstChar = 33;
    font->lastChar = 255;
    font->glyphHeight = 16;
    font->lineSpacing = 18;
    font->baseline = 12;
    for (int c = 33; c < 256; ++c)
        font->glyphs[c] = GlyphRect{(c % 16) * 12, (c / 16) * 16, 6 + c % 5, 16};
    for (int a = 32; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            font->pairAdvance[a][b] = int16_t(6 + (a + b) % 5);
    font->SetIconCallback(&IconAdvance);
    return font;
}

std::u16string MarkedUpText(size_t length)
{
    std::mt19937 random(7);
    static const char16_t* const codes[] = {u"@C[2]", u"@C[0]", u"@X[12]", u"@J[120]", u"\r\n"};
    std::u16string text;
    while (text.size() < length) {
        if (random() % 12 == 0)
            text += codes[random() % 5];
        else if (random() % 6 == 0)
            text += u' ';
        else
            text += char16_t(u'a' + random() % 26);
    }
    text.resize(length);
    return text;
}

void BM_MeasureText(benchmark::State& state)
{
    auto font = MakeFont();
    const std::u16string text = MarkedUpText(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasureText(text, *font));
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_MeasureText)->Unit(benchmark::kMicrosecond);

void BM_WrapText400(benchmark::State& state)
{
    auto font = MakeFont();
    const std::u16string text = MarkedUpText(10000);
    TextLines lines;
    for (auto _ : state) {
        WrapText(lines, *font, text, 400);
        benchmark::DoNotOptimize(lines.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_WrapText400)->Unit(benchmark::kMicrosecond);

// Range: text length; 0 low codes (33..90 but the at sign), 1 high codes (190..246). Compare
// the time per item.
void BM_GlyphLookup(benchmark::State& state)
{
    auto font = MakeFont();
    const size_t length = size_t(state.range(0));
    const bool high = state.range(1) != 0;
    std::u16string text;
    std::mt19937 random(3);
    for (size_t i = 0; i < length; ++i) {
        // 57 codes either way, so both touch as much of the tables; low codes skip the at sign,
        // which would start mark-up.
        int c = (high ? 190 : 33) + int(random() % 57);
        text += char16_t(!high && c >= '@' ? c + 1 : c);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawText(text, *font, 0, 0, 0, 0, 0));
    }
    benchmark::DoNotOptimize(font->sum);
    state.SetItemsProcessed(state.iterations() * int64_t(length));
}
BENCHMARK(BM_GlyphLookup)->Args({1000, 0})->Args({10000, 0})->Args({1000, 1})->Args({10000, 1});

} // namespace
