/*
 * Draws, measures, hit-tests and wraps text that carries inline @ codes for colours, icons and pen
 * jumps. ReadToken splits the text, and both the drawing loop and the measuring scan step through
 * its tokens. CompleteDraw brackets a draw with the font's begin and end calls, while WrapText
 * grows a line in a shared buffer and measures it after each added character. The font holds the
 * state of the draw (target, colour slot, forced colour) and the wrap buffer is a single global,
 * so draws with one font, or two wraps, must not overlap.
 */
#include "ui/Text.h"

#include "core/Engine.h"
#include "core/LanguageInfo.h"
#include "ui/Font.h"

#include <algorithm>
#include <string>

namespace {

// Unit i of the text; 0 past its end, so look-ahead never leaves the text.
inline int At(std::u16string_view text, size_t i)
{
    return i < text.size() ? text[i] : 0;
}

inline bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

enum class Markup
{
    Newline,
    AtSign, // "@@": one at sign
    Colour,
    Icon,
    Jump,
    DropAt,
    Malformed,
    Char, // an ordinary character, the space included
};

struct Token
{
    Markup kind;
    // Units to step over. It is 0 only for Malformed, so a loop over tokens must stop there or it
    // would never advance.
    int length;
    int value; // the slot, icon or jump of a code; the character of Char
};

// The token that starts at index i (i inside the text). Reads at most i + 6.
Token ReadToken(std::u16string_view text, size_t i)
{
    const int c = text[i];
    if (c == 10 || c == 13)
        return {Markup::Newline, 1, 0};
    if (c != '@')
        return {Markup::Char, 1, c};
    const int d = At(text, i + 1);
    if (d == '@')
        return {Markup::AtSign, 2, 0};
    if (d == 'C') {
        const int digit = At(text, i + 3);
        // Exactly one digit fits: "@C[3]" is 5 units long and selects slot 3, while "@C[12]" is
        // malformed.
        if (At(text, i + 2) == '[' && At(text, i + 4) == ']' && IsDigit(digit))
            return {Markup::Colour, 5, digit - '0'};
        return {Markup::Malformed, 0, 0};
    }
    if (d == 'X' || d == 'J') {
        if (At(text, i + 2) != '[')
            return {Markup::Malformed, 0, 0};
        // Three digits are tried first, then two, then one.
        size_t close = 0;
        // k is the distance from the at sign to the bracket. In "@X[12]" it is 5, so the digits
        // are units 3 and 4, the value is 12 and the length 6. Starting no lower than 4 demands at
        // least one digit.
        for (size_t k = 6; k >= 4 && !close; --k)
            if (At(text, i + k) == ']')
                close = k;
        if (!close)
            return {Markup::Malformed, 0, 0};
        int n = 0;
        for (size_t k = 3; k < close; ++k) {
            const int digit = At(text, i + k);
            if (!IsDigit(digit))
                return {Markup::Malformed, 0, 0};
            n = n * 10 + (digit - '0');
        }
        return {d == 'X' ? Markup::Icon : Markup::Jump, int(close + 1), n};
    }
    // An at sign before any other character, or at the end of the text, vanishes alone: "a@b"
    // comes out as "ab".
    return {Markup::DropAt, 1, 0};
}

// The measuring scan, one token per step, resumable: word wrap keeps the state of the part of
// its line whose look-ahead is settled and re-measures only the tail.
struct MeasureScan
{
    size_t i = 0;
    int width = 0;
    // Kept apart from width because a newline or a jump can move the pen back to the left.
    int widest = 0;
    bool malformed = false;
};

// The farthest a token looks ahead of its first unit, plus one.
constexpr size_t kTokenReach = 7;

// Measures the tokens that start before `stop` (at most the text's length). Ordinary characters,
// nearly all of any text, take the short path; mark-up goes through ReadToken.
void MeasureTokens(const Font& font, std::u16string_view text, MeasureScan& scan, size_t stop)
{
    const size_t n = text.size();
    size_t i = scan.i;
    int width = scan.width;
    int widest = scan.widest;
    const int last = font.lastChar;
    const int spacing = font.spacing;
    while (i < stop) {
        const int c = text[i];
        if (c != '@' && c != 10 && c != 13) {
            if (c >= 32 && c <= last) {
                const int d = i + 1 < n ? text[i + 1] : 0;
                // The column is the following character when it lies in 32..255, else 0. The
                // unsigned subtraction covers both ends with one test: a following 10 wraps to a
                // huge number and a following 256 gives 224, so both use column 0.
                width += font.pairAdvance[c][unsigned(d - 32) < 224u ? d : 0] + spacing;
            }
            widest = std::max(widest, width);
            ++i;
            continue;
        }
        const Token token = ReadToken(text, i);
        switch (token.kind) {
        case Markup::Newline:
            width = 0;
            break;
        case Markup::AtSign:
            width += font.PairAdvance('@', '@') + spacing;
            break;
        case Markup::Icon:
            width += font.MeasureIcon(token.value);
            break;
        case Markup::Jump:
            // A jump sets the pen instead of adding to it: after "@J[100]" the width is 100
            // whatever came before.
            width = token.value;
            break;
        case Markup::Malformed:
            scan.i = i;
            scan.malformed = true;
            return;
        default:
            break;
        }
        widest = std::max(widest, width);
        i += size_t(token.length);
    }
    scan.i = i;
    scan.width = width;
    scan.widest = widest;
}

// Takes the scan by value: WrapText measures the unsettled tail on this copy and its own settled
// state stays where it was. Malformed text measures 0, even if its beginning was fine.
int FinishMeasure(const Font& font, std::u16string_view text, MeasureScan scan)
{
    if (!scan.malformed)
        MeasureTokens(font, text, scan, text.size());
    return scan.malformed ? 0 : scan.widest;
}

bool IsBreakCharacter(int c)
{
    return IsLineBreakChar(c - 32) != 0;
}

// Japanese, Korean and both Chinese languages have no break positions between words.
bool LanguageBreaksAtWords()
{
    Engine* engine = GetEngine();
    const LanguageInfo& info = engine && engine->Locale() ? *engine->Locale() : ActiveLanguageInfo();
    const int noBreaks =
        LanguageJapanese | LanguageKorean | LanguageChineseSimplified | LanguageChineseTraditional;
    return (info.Language() & noBreaks) == 0;
}

std::u16string LowBytes(std::u16string_view text, size_t count)
{
    std::u16string copy(text.substr(0, count));
    // Units are cut to their low byte before measuring, so 0x0141 is measured as 0x41. A count
    // beyond the text takes the whole text.
    for (char16_t& unit : copy)
        unit = char16_t(unit & 0xFF);
    return copy;
}

void CompleteDraw(RenderTarget* target, Font& font, int x, std::u16string_view text, TextAlign align, int y)
{
    font.renderTarget = target;
    // Back to slot 0, so a colour code in the previous text does not tint this one.
    font.currentSlot = 0;
    font.BeginDraw();
    font.BeforeText();
    DrawAlignedText(text, font, align, x, y, x, font.forcedColour);
    font.EndDraw(1);
}

std::u16string g_wrapBuffer;

} // namespace

// Needs the font's BeginDraw before it and EndDraw after it; it calls neither. Newlines return the
// pen to lineStartX, while jumps count from jumpBase. At a malformed code it stops, and the glyphs
// already added stay in the batch.
int DrawText(std::u16string_view text, Font& font, int lineStartX, int penX, int penY, int jumpBase,
             ArgbColour forcedColour)
{
    size_t i = 0;
    while (i < text.size()) {
        const Token token = ReadToken(text, i);
        switch (token.kind) {
        case Markup::Newline:
            penX = lineStartX;
            penY += font.lineSpacing;
            break;
        case Markup::AtSign:
            font.DrawGlyph(penX, penY, forcedColour ? forcedColour : font.SlotColour(), font.Glyph('@'));
            penX += font.PairAdvance('@', '@') + font.spacing;
            break;
        case Markup::Colour:
            font.currentSlot = token.value;
            break;
        case Markup::Icon: {
            // Icons take the slot colour, never the forced one.
            const ArgbColour colour = font.SlotColour();
            font.QueueIcon({penX, penY, colour, token.value});
            // Only the callback's result moves the pen; without a callback the icon is queued but
            // takes no width here.
            if (font.iconCallback)
                penX += font.iconCallback(font, penX, penY, colour, token.value, 1, font.renderTarget);
            break;
        }
        case Markup::Jump:
            penX = jumpBase + token.value;
            break;
        case Markup::DropAt:
            break;
        case Markup::Malformed:
            return kTextMalformed;
        case Markup::Char: {
            const int c = token.value;
            if (c == 32) {
                // A space adds no quad, only its advance, which depends on the character after it
                // (0 at the end of the text).
                penX += font.PairAdvance(32, At(text, i + 1)) + font.spacing;
            } else if (c >= 33 && c <= 254) {
                font.DrawGlyph(penX, penY, forcedColour ? forcedColour : font.SlotColour(), font.Glyph(c));
                penX += font.PairAdvance(c, At(text, i + 1)) + font.spacing;
            }
            break;
        }
        }
        i += size_t(token.length);
    }
    return 0;
}

int DrawText(const EngineString& text, Font& font, int lineStartX, int penX, int penY, int jumpBase,
             ArgbColour forcedColour)
{
    return DrawText(text.View(), font, lineStartX, penX, penY, jumpBase, forcedColour);
}

int DrawAlignedText(std::u16string_view text, Font& font, TextAlign align, int x, int y, int jumpBase,
                    ArgbColour forcedColour)
{
    // The low five bits choose the horizontal alignment and the upper three the vertical one. With
    // 2 the text ends at x, with 6 it is centred, and other values leave it starting at x. A width
    // of 101 centred on x = 200 shifts by 50 and starts at 150. Text with several lines moves as
    // one block, by its widest line.
    const int horizontal = align & 0x1F;
    if (horizontal == 2 || horizontal == 6) {
        const int width = MeasureText(text, font);
        const int shift = horizontal == 2 ? width : (width >> 1);
        x -= shift;
        // The jump base moves along, so that jumps keep their distance from the start of the text.
        jumpBase -= shift;
    }
    // Glyphs hang down from the pen, so 0x80 makes y the top, 0x20 the middle and 0x40 the bottom
    // of the first line; other values put the baseline on y.
    switch (align & 0xE0) {
    case 0x80:
        break;
    case 0x20:
        y -= font.glyphHeight >> 1;
        break;
    case 0x40:
        y -= font.glyphHeight;
        break;
    default:
        y -= font.baseline;
        break;
    }
    return DrawText(text, font, x, x, y, jumpBase, forcedColour);
}

void DrawTextAligned(RenderTarget* target, Font& font, int x, std::u16string_view text, TextAlign align,
                     int y)
{
    CompleteDraw(target, font, x, text, align, y);
}

void DrawTextAligned(RenderTarget* target, Font& font, int x, const EngineString& text, TextAlign align,
                     int y)
{
    CompleteDraw(target, font, x, text.View(), align, y);
}

void DrawTextAlignedC(const char* text, Font& font, int x, TextAlign align, int y, RenderTarget* target)
{
    std::u16string wide;
    // Going through unsigned char keeps byte 0xE9 as 0x00E9; a signed char would widen it to
    // 0xFFE9. Null draws as an empty text.
    for (const char* p = text ? text : ""; *p; ++p)
        wide.push_back(char16_t(static_cast<unsigned char>(*p)));
    CompleteDraw(target, font, x, wide, align, y);
}

int MeasureText(std::u16string_view text, const Font& font)
{
    return FinishMeasure(font, text, MeasureScan{});
}

int MeasureText(const EngineString& text, const Font& font)
{
    return MeasureText(text.View(), font);
}

int MeasureTextPrefix(const Font& font, std::u16string_view text, int k)
{
    if (k < 1)
        return 0;
    return MeasureText(LowBytes(text, size_t(k)), font);
}

int MeasureTextPrefix(const Font& font, const EngineString& text, int k)
{
    return MeasureTextPrefix(font, text.View(), k);
}

int FindCaretIndex(const Font& font, std::u16string_view text, int p)
{
    const int n = int(text.size());
    int previous = 0;
    for (int k = 1; k < n; ++k) {
        const int width = MeasureTextPrefix(font, text, k);
        // The caret goes to the nearer side of the character under p. With previous = 20 and width
        // = 31 the limit is 31 - 5 = 26: p = 27 gives k, p = 26 gives k - 1. A p at or beyond the
        // width of the first n - 1 units gives n, and an empty text gives 0.
        if (width > p)
            return p > width - (width - previous) / 2 ? k : k - 1;
        previous = width;
    }
    return n;
}

int FindCaretIndex(const Font& font, const EngineString& text, int p)
{
    return FindCaretIndex(font, text.View(), p);
}

const EngineString& TextLines::GetLine(int i) const
{
    // Static, so the reference returned for a missing line stays valid after the call.
    static const EngineString empty;
    const Line* line = LineAt(i);
    return line ? line->text : empty;
}

const TextLines::Line* TextLines::LineAt(int i) const
{
    return (i >= 0 && size_t(i) < lines_.size()) ? &lines_[size_t(i)] : nullptr;
}

void TextLines::SetLineColour(int i, ArgbColour colour)
{
    if (i >= 0 && size_t(i) < lines_.size())
        lines_[size_t(i)].colour = colour;
}

void TextLines::Push(std::u16string_view text, int end)
{
    // Colour 0 leaves the line to its slot colours. As `end`, WrapText passes the index after the
    // break character when it breaks at a word, and the index of the current character in its
    // other cases.
    lines_.push_back(Line{EngineString::FromWide(text), 0, end});
}

void DrawTextLines(RenderTarget* target, Font& font, int y, const TextLines& lines, TextAlign align, int x)
{
    font.renderTarget = target;
    // Reset once for the whole block, not per line: a colour code in one wrapped line carries on
    // into the lines after it.
    font.currentSlot = 0;
    for (int i = 0; i < lines.GetCount(); ++i) {
        const TextLines::Line& line = *lines.LineAt(i);
        font.forcedColour = line.colour;
        if (!line.text.IsEmpty()) {
            font.BeginDraw();
            font.BeforeText();
            DrawAlignedText(line.text.View(), font, align, x, y, x, line.colour);
            font.EndDraw(1);
        }
        // Empty lines are not drawn but still take their height.
        y += font.lineSpacing;
    }
    // CompleteDraw reads this field, so the last line's colour would otherwise tint the next text
    // drawn with this font.
    font.forcedColour = 0;
}

std::u16string& WordWrapBuffer()
{
    return g_wrapBuffer;
}

void ReserveWordWrapBuffer()
{
    g_wrapBuffer.clear();
    g_wrapBuffer.reserve(4096);
}

void ReleaseWordWrapBuffer()
{
    // Swapping with an empty string gives the memory back; clear() would keep the capacity.
    std::u16string().swap(g_wrapBuffer);
}

void WrapText(TextLines& lines, const Font& font, std::u16string_view text, int maxWidth)
{
    lines.Clear();
    std::u16string& line = WordWrapBuffer();
    // The text must not be a view of this buffer, since it is emptied before the text is read.
    line.clear();
    const bool breakAtWords = LanguageBreaksAtWords();
    const size_t n = text.size();

    // The break position: a length of the line, and the index scanning resumes at after it.
    bool hasBreak = false;
    size_t breakLength = 0;
    size_t breakResume = 0;
    // The measuring state of the line's settled part: every token before settled.i looks ahead
    // only at units the line already holds, so appending cannot change what it measured.
    MeasureScan settled;
    auto startLine = [&] {
        line.clear();
        hasBreak = false;
        settled = MeasureScan{};
    };
    auto lineWidth = [&] {
        // With 10 units in the line the scan stops at 4: a token starting at unit 3 looks no
        // farther than unit 9, the last one held. Resuming there saves measuring the whole line
        // again for each character. A code that is only half appended measures as malformed, width
        // 0, so with a positive maxWidth the width does not cut the line inside it.
        if (!settled.malformed && line.size() >= kTokenReach)
            MeasureTokens(font, line, settled, line.size() - kTokenReach + 1);
        return FinishMeasure(font, line, settled);
    };

    size_t i = 0;
    while (i < n) {
        const char16_t c = text[i];
        const bool newline = c == 10 || c == 13;
        if (i + 1 == n || newline) {
            // The last character joins the line whatever it is and however wide it makes it.
            if (!newline)
                line.push_back(c);
            lines.Push(line, int(i));
            startLine();
            if (newline && i + 1 < n) {
                // A 13, 10 pair in either order is one line end, while the same character twice is
                // two: a blank line between paragraphs survives. A newline that ends the text adds
                // no empty line after it.
                const char16_t next = text[i + 1];
                if ((next == 10 || next == 13) && next != c)
                    ++i;
            }
            ++i;
            continue;
        }
        if (c < 32 || c > 255) {
            ++i;
            continue;
        }
        const bool isBreak = IsBreakCharacter(c);
        if (isBreak) {
            // A break character starting a continuation line is dropped and marks nothing.
            if (line.empty() && i > 0) {
                ++i;
                continue;
            }
            hasBreak = true;
            // Counts the break character too, which joins the line below: at index 3 of the first
            // line, with three characters held, the length is 4 and scanning resumes at 4.
            breakLength = line.size() + 1;
            breakResume = i + 1;
        }
        line.push_back(c);
        // The width must stay below maxWidth: at exactly maxWidth the line is already full. The
        // length limit ends lines whose width stays small, such as those with a malformed code.
        if (line.size() < size_t(EngineString::MaxLength) && lineWidth() < maxWidth) {
            ++i;
            continue;
        }

        // The line is full.
        size_t resume;
        const std::u16string_view full(line);
        // The characters after the break are dropped from this line and scanned again for the
        // next. If c is itself the break character, breakLength is the full line, so it stays here
        // even when it is too wide.
        if (hasBreak && breakAtWords) {
            lines.Push(full.substr(0, breakLength), int(breakResume));
            resume = breakResume;
        } else if (isBreak) {
            // Reached only in languages that do not break at words: a break character that
            // overflows hangs past the edge instead of starting the next line.
            lines.Push(full, int(i));
            resume = i + 1;
        } else if (line.size() > 1) {
            // c starts the next line.
            lines.Push(full.substr(0, line.size() - 1), int(i));
            // c is read again with an empty line, so it either fits or takes the branch below,
            // which steps past it; the loop cannot stall.
            resume = i;
        } else {
            // A character wider than the width still makes a line of its own.
            lines.Push(full, int(i));
            resume = i + 1;
        }
        startLine();
        // Blanks and newlines right after an automatic break are swallowed, so a newline there
        // adds no extra empty line. The skip stops at the last character, which the branch at the
        // top of the loop needs in order to push the final line.
        while (resume + 1 < n && (text[resume] == 32 || text[resume] == 10 || text[resume] == 13))
            ++resume;
        i = resume;
    }
}

void WrapText(TextLines& lines, const Font& font, const EngineString& text, int maxWidth)
{
    WrapText(lines, font, text.View(), maxWidth);
}

void MakeWrappedText(int maxWidth, const EngineString& text, const Font& font, TextLines& lines)
{
    lines.Init();
    WrapText(lines, font, text, maxWidth);
}
