// Mark-up, alignment, measuring, the caret and word wrap over the synthetic font: every glyph
// 10 wide, every advance 10 but "A" before "V" (7), line spacing 18, baseline 12, height 16.
#include "ui/Text.h"

#include "UiTestSupport.h"
#include "core/LanguageInfo.h"
#include "ui/Font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using uitest::MakeSyntheticFont;
using uitest::RecordingFont;

constexpr ArgbColour kSlot4 = 0xFF00FF00u;

// Icon n measures and advances n + 3 pixels; drawing it is logged.
std::string* g_iconLog = nullptr;
int IconCallback(Font&, int x, int y, ArgbColour colour, int icon, int measureOnly, RenderTarget*)
{
    if (!measureOnly && g_iconLog)
        *g_iconLog += "icon" + std::to_string(icon) + "@" + std::to_string(x) + "," + std::to_string(y) +
                      (colour == ColourWhite ? "" : ":slot") + " ";
    return icon + 3;
}

class TextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        font_ = MakeSyntheticFont();
        font_->SetColourSlot(4, kSlot4);
        font_->SetIconCallback(&IconCallback);
        g_iconLog = &icons_;
    }
    void TearDown() override { g_iconLog = nullptr; }

    std::unique_ptr<RecordingFont> font_;
    std::string icons_;
};

struct DrawCase
{
    const char16_t* text;
    TextAlign align;
    const char* glyphs;
    int result;
};

TEST_F(TextTest, DrawingLaysOutMarkupAndAlignment)
{
    // All at x 100, y 50.
    const DrawCase cases[] = {
        {u"AB", 0x80, "A100,50 B110,50", 0},
        {u"AV", 0x80, "A100,50 V107,50", 0},
        {u"A B", 0x80, "A100,50 B120,50", 0},
        {u"@C[4]A", 0x80, "A100,50:ff00ff00", 0},
        {u"@@A", 0x80, "@100,50 A110,50", 0},
        {u"@AB", 0x80, "A100,50 B110,50", 0},    // a lone at sign disappears
        {u"@X[12]A", 0x80, "A115,50", 0},        // icon 12 advances 15
        {u"@X[1ab]A", 0x80, "", kTextMalformed}, // the three-digit form is tried first
        {u"A@X[12", 0x80, "A100,50", kTextMalformed},
        {u"A@C[", 0x80, "A100,50", kTextMalformed},
        {u"A@C[12]B", 0x80, "A100,50", kTextMalformed},
        {u"A@J80]", 0x80, "A100,50", kTextMalformed},
        {u"A@X[1]", 0x80, "A100,50", 0}, // complete at the very end
        {u"@J[30]A", 0x80, "A130,50", 0},
        {u"A\nB", 0x80, "A100,50 B100,68", 0},
        {u"A\tB", 0x80, "A100,50 B110,50", 0},             // TAB: no width, A keeps its own
        {u"A\u4E00B", 0x80, "A100,50 B110,50", 0},         // a wide unit draws nothing
        {u"A\u00C8B", 0x80, "A100,50 _100,50 B100,50", 0}, // above the last glyph: no rect, no pairs
        {u"AB", 0x82, "A80,50 B90,50", 0},                 // right
        {u"AB", 0x86, "A90,50 B100,50", 0},                // centre
        {u"AB\nABC", 0x82, "A70,50 B80,50 A70,68 B80,68 C90,68", 0},
        {u"@J[80]A", 0x82, "A90,50", 0}, // the jump counts from the aligned left edge
        {u"A", 0x00, "A100,38", 0},      // baseline
        {u"A", 0x20, "A100,42", 0},      // middle
        {u"A", 0x40, "A100,34", 0},      // bottom
        {u"A", 0xE0, "A100,38", 0},
    };
    for (const DrawCase& c : cases) {
        font_->log.clear();
        font_->currentSlot = 0;
        int result = DrawAlignedText(c.text, *font_, c.align, 100, 50, 100, 0);
        EXPECT_EQ(font_->log, c.glyphs)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(TextTest, ColourSlotsIconsAndForcedColour)
{
    // The slot chosen stays for the next DrawText and is reset by a complete draw.
    DrawText(u"@C[4]A", *font_, 0, 0, 0, 0, 0);
    font_->log.clear();
    DrawText(u"B", *font_, 0, 0, 0, 0, 0);
    EXPECT_EQ(font_->log, "B0,0:ff00ff00");
    font_->log.clear();
    DrawTextAligned(nullptr, *font_, 0, EngineString("B"), 0x80, 0);
    EXPECT_EQ(font_->log, "B0,0");
    EXPECT_EQ(font_->begins, 1);
    EXPECT_EQ(font_->hooks, 1);
    EXPECT_EQ(font_->ends, 1);

    // Icons are drawn after the glyphs at the pen where they stood, in the slot colour even
    // under a forced colour.
    font_->log.clear();
    font_->forcedColour = 0xFF0000FFu;
    DrawTextAligned(nullptr, *font_, 10, EngineString("A@X[2]@C[4]@X[007]B"), 0x80, 5);
    EXPECT_EQ(font_->log, "A10,5:ff0000ff B35,5:ff0000ff");
    EXPECT_EQ(icons_, "icon2@20,5 icon7@25,5:slot ");
    EXPECT_TRUE(font_->iconQueue.empty());
    font_->forcedColour = 0;

    // More icons than the old 32-entry queue held are all drawn.
    icons_.clear();
    std::u16string many;
    for (int i = 0; i < 40; ++i)
        many += u"@X[0]";
    DrawTextAligned(nullptr, *font_, 0, many, 0x80, 0);
    EXPECT_EQ(std::count(icons_.begin(), icons_.end(), 'i'), 40);
}

TEST_F(TextTest, EightBitTextWidensByTheLowByte)
{
    auto font = std::make_unique<RecordingFont>();
    uitest::QglSpec spec = uitest::SyntheticSpec();
    spec.last = 255;
    std::vector<uint8_t> bytes = uitest::MakeQgl(spec);
    ASSERT_TRUE(ReadFontMetrics(*font, bytes.data(), bytes.size()));
    DrawTextAlignedC("A\xC8", *font, 0, 0x80, 0, nullptr);
    EXPECT_EQ(font->log, std::string("A0,0 \xC8") + "10,0");
}

TEST_F(TextTest, Measuring)
{
    const struct
    {
        const char16_t* text;
        int width;
    } cases[] = {
        {u"", 0},        {u"A", 10},        {u"AV", 17},      {u"A B", 30},     {u"@C[4]A", 10},
        {u"@@", 10},     {u"@A", 10},       {u"@X[12]A", 25}, {u"@X[1ab]A", 0}, {u"AB@X[12", 0},
        {u"A@X[1]", 14}, {u"AB\nABC", 30},  {u"ABC\nA", 30},  {u"@J[80]A", 90}, {u"AAAA@J[5]A", 40},
        {u"A\tB", 20},   {u"A\u4E00B", 20}, {u"\r\n", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeasureText(c.text, *font_), c.width)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    font_->SetSpacing(-1);
    EXPECT_EQ(MeasureText(u"AB", *font_), 18);
}

TEST_F(TextTest, PrefixesAndTheCaret)
{
    EXPECT_EQ(MeasureTextPrefix(*font_, u"ABC", 0), 0);
    EXPECT_EQ(MeasureTextPrefix(*font_, u"ABC", 1), 10);
    EXPECT_EQ(MeasureTextPrefix(*font_, u"AVC", 2), 17);
    EXPECT_EQ(MeasureTextPrefix(*font_, u"ABC", 9), 30);
    // The prefix is measured over low bytes: U+0141 measures as "A".
    EXPECT_EQ(MeasureTextPrefix(*font_, u"\u0141", 1), 10);

    const struct
    {
        int p;
        int caret;
    } carets[] = {{0, 0}, {4, 0}, {5, 0}, {6, 1}, {15, 1}, {16, 2}, {19, 2}, {20, 3}, {25, 3}, {1000, 3}};
    for (const auto& c : carets)
        EXPECT_EQ(FindCaretIndex(*font_, u"ABC", c.p), c.caret) << c.p;
    EXPECT_EQ(FindCaretIndex(*font_, u"", 5), 0);
}

struct WrapCase
{
    const char16_t* text;
    int width;
    std::vector<std::u16string> lines;
};

std::vector<std::u16string> Wrap(const Font& font, std::u16string_view text, int width)
{
    TextLines lines;
    WrapText(lines, font, text, width);
    std::vector<std::u16string> out;
    for (int i = 0; i < lines.GetCount(); ++i)
        out.emplace_back(lines.GetLine(i).View());
    return out;
}

TEST_F(TextTest, WordWrap)
{
    const WrapCase cases[] = {
        {u"aaa bbb ccc", 75, {u"aaa bbb ", u"ccc"}},    // the space stays at the line's end
        {u"abcdefghij", 45, {u"abcd", u"efgh", u"ij"}}, // a long word breaks where it overflows
        {u"abcde", 45, {u"abcde"}},                     // the last character is never alone
        {u"ab\r\ncd\r\n", 200, {u"ab", u"cd"}},         // CR LF is one line end
        {u"ab\n\rcd", 200, {u"ab", u"cd"}},
        {u"ab\n\ncd", 200, {u"ab", u"", u"cd"}},
        {u"aa-bb:cc?dd", 45, {u"aa-", u"bb:", u"cc?dd"}},
        {u"abc", 5, {u"a", u"b", u"c"}}, // a character wider than the width: one per line
        {u"ab", 0, {u"a", u"b"}},
        {u"a  b", -4, {u"a", u"b"}},
        {u"aaaa     bbbb", 45, {u"aaaa ", u"bbbb"}},       // spaces after a break are passed over
        {u"ab\n-cdefghi", 45, {u"ab", u"cdef", u"ghi"}},   // a dropped break marks no break
        {u"@C[1]aaaa bbbb", 45, {u"@C[1]aaaa ", u"bbbb"}}, // mark-up is measured, and kept
        {u"aa@X[20]bb", 45, {u"aa@X[20]", u"bb"}},
        {u"", 100, {}},
        {u"a", 100, {u"a"}},
    };
    for (const WrapCase& c : cases) {
        EXPECT_EQ(Wrap(*font_, c.text, c.width), c.lines)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) << " at " << c.width;
    }
}

TEST_F(TextTest, WordWrapEndPositionsAndColours)
{
    TextLines lines;
    MakeWrappedText(75, EngineString("aaa bbb ccc"), *font_, lines);
    ASSERT_EQ(lines.GetCount(), 2);
    EXPECT_EQ(lines.LineAt(0)->end, 8);
    EXPECT_EQ(lines.LineAt(1)->end, 10);
    lines.SetLineColour(1, 0xFF112233u);
    lines.SetLineColour(7, 1); // out of range: ignored
    EXPECT_EQ(lines.LineAt(1)->colour, 0xFF112233u);
    EXPECT_TRUE(lines.GetLine(9).IsEmpty());

    font_->log.clear();
    DrawTextLines(nullptr, *font_, 20, lines, 0x80, 0);
    EXPECT_EQ(font_->log, "a0,20 a10,20 a20,20 b40,20 b50,20 b60,20 "
                          "c0,38:ff112233 c10,38:ff112233 c20,38:ff112233");
    EXPECT_EQ(font_->forcedColour, 0u);
    lines.Destroy();
    EXPECT_EQ(lines.GetCount(), 0);
}

TEST_F(TextTest, LanguagesWithoutWordBreaksBreakAnywhere)
{
    LanguageInfo japanese(0x0411);
    ASSERT_EQ(japanese.Language(), LanguageJapanese);
    EXPECT_EQ(Wrap(*font_, u"aaa bbbbb", 75), (std::vector<std::u16string>{u"aaa ", u"bbbbb"}));
    SetActiveLanguageInfo(&japanese);
    EXPECT_EQ(Wrap(*font_, u"aaa bbbbb", 75), (std::vector<std::u16string>{u"aaa bbb", u"bb"}));
    // A break character that overflows ends its line.
    EXPECT_EQ(Wrap(*font_, u"-aaa-bbbb", 45), (std::vector<std::u16string>{u"-aaa-", u"bbbb"}));
    EXPECT_EQ(Wrap(*font_, u"-b", -1), (std::vector<std::u16string>{u"-", u"b"}));
    SetActiveLanguageInfo(nullptr);
}

} // namespace
