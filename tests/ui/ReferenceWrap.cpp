/*
 * Measures marked-up text and breaks it into lines by a slow, direct route whose results can be
 * compared with another wrap. ReferenceWrap walks the text once, growing a line buffer, and
 * ReferenceMeasure decides whether that buffer still fits. Unfinished mark-up measures 0, so a
 * half-read tag counts as fitting until its closing bracket arrives. All working state is local,
 * and the font is only read.
 */
#include "ReferenceWrap.h"

#include "ui/Font.h"

namespace {

// Gives 0 past the end, which matches no bracket or digit, so the look-ahead needs no bounds
// checks.
int UnitAt(const std::u16string& t, size_t i)
{
    return i < t.size() ? int(t[i]) : 0;
}

bool Digit(int c)
{
    return c >= '0' && c <= '9';
}

// The advance of a before b, b without a pair entry counting as the end of the text.
int Advance(const Font& font, int a, int b)
{
    if (b < 32 || b > 255)
        b = 0;
    return font.pairAdvance[a & 0xFF][b];
}

} // namespace

int ReferenceMeasure(const Font& font, const std::u16string& text)
{
    int w = 0, m = 0;
    size_t i = 0;
    while (i < text.size()) {
        int c = UnitAt(text, i);
        int d = UnitAt(text, i + 1);
        if (c == 10 || c == 13) {
            w = 0;
            i += 1;
        } else if (c == '@' && d == '@') {
            w += Advance(font, '@', '@') + font.spacing;
            i += 2;
        } else if (c == '@' && d == 'C') {
            if (UnitAt(text, i + 2) != '[' || UnitAt(text, i + 4) != ']' || !Digit(UnitAt(text, i + 3)))
                return 0;
            i += 5;
        } else if (c == '@' && (d == 'X' || d == 'J')) {
            if (UnitAt(text, i + 2) != '[')
                return 0;
            size_t close;
            // The longest form is tried first: in "@X[1ab]" the bracket at i + 6 is taken, then
            // the letter a fails the digit check and the whole measure is 0.
            if (UnitAt(text, i + 6) == ']')
                close = i + 6;
            else if (UnitAt(text, i + 5) == ']')
                close = i + 5;
            else if (UnitAt(text, i + 4) == ']')
                close = i + 4;
            else
                return 0;
            int n = 0;
            for (size_t k = i + 3; k < close; ++k) {
                if (!Digit(UnitAt(text, k)))
                    return 0;
                n = n * 10 + UnitAt(text, k) - '0';
            }
            // An icon adds to the pen, but a jump sets it and may move it back: "AAAA@J[5]A" goes
            // 40, 5, 15, and m keeps 40.
            if (d == 'X')
                w += font.iconCallback ? font.iconCallback(const_cast<Font&>(font), 0, 0, 0, n, 1, nullptr)
                                       : 0;
            else
                w = n;
            i = close + 1;
        } else if (c == '@') {
            i += 1;
        } else {
            if (c >= 32 && c <= font.lastChar)
                w += Advance(font, c, d) + font.spacing;
            i += 1;
        }
        if (w > m)
            m = w;
    }
    return m;
}

std::vector<ReferenceLine> ReferenceWrap(const Font& font, const std::u16string& text, int maxWidth,
                                         bool breakAtWords)
{
    std::vector<ReferenceLine> lines;
    std::u16string b;
    // Counts buffer characters up to and including the last breaker. The matching place in the
    // text is kept separately, because dropped characters make the two drift apart.
    int breakAt = -1;
    size_t resumeAfterBreak = 0;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        char16_t c = text[i];
        // The last character joins the line unmeasured, so "abcde" at width 45 stays whole though
        // it is 50 wide.
        if (i == n - 1 || c == 10 || c == 13) {
            if (c != 10 && c != 13)
                b += c;
            lines.push_back({b, int(i)});
            b.clear();
            breakAt = -1;
            if ((c == 10 && i + 1 < n && text[i + 1] == 13) || (c == 13 && i + 1 < n && text[i + 1] == 10))
                i += 1;
            i += 1;
            continue;
        }
        if (c < 32 || c > 255) {
            i += 1;
            continue;
        }
        bool breaker = c == ' ' || c == '-' || c == ':' || c == '?';
        if (breaker) {
            if (b.empty() && i > 0) {
                i += 1;
                continue;
            }
            breakAt = int(b.size()) + 1;
            resumeAfterBreak = i + 1;
        }
        b += c;
        if (ReferenceMeasure(font, b) < maxWidth && b.size() < 0xFFC0) {
            i += 1;
            continue;
        }
        size_t resume;
        if (breakAt >= 0 && breakAtWords) {
            lines.push_back({b.substr(0, size_t(breakAt)), int(resumeAfterBreak)});
            resume = resumeAfterBreak;
        } else if (breaker || b.size() == 1) {
            // A single character is kept even if too wide; putting it back would resume at the
            // same place forever.
            lines.push_back({b, int(i)});
            resume = i + 1;
        } else {
            b.pop_back();
            lines.push_back({b, int(i)});
            resume = i;
        }
        b.clear();
        breakAt = -1;
        // Stops at the last character, so the end-of-text branch above still gets to emit it.
        while (resume < n - 1 && (text[resume] == ' ' || text[resume] == 10 || text[resume] == 13))
            resume += 1;
        i = resume;
    }
    return lines;
}
