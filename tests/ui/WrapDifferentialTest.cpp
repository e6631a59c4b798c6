// The word wrap, which keeps a running width, against the literal one that re-measures its
// whole line after every character, on random marked-up texts.
#include "ReferenceWrap.h"
#include "UiTestSupport.h"
#include "core/LanguageInfo.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

int IconWidth(Font&, int, int, ArgbColour, int icon, int, RenderTarget*)
{
    return 4 + icon % 13;
}

// Fragments that make mark-up likely, malformed codes included.
std::u16string RandomText(std::mt19937& random, size_t length)
{
    static const char16_t* const pieces[] = {
        u"@C[3]",   u"@X[7]",  u"@X[123]", u"@J[40]", u"@@",   u"@", u"@X[1", u"@C[",
        u"@J[999]", u"\r\n",   u"\n",      u" ",      u"  ",   u"-", u":",    u"?",
        u"\t",      u"\u00E9", u"\u4E00",  u"AV",     u"word", u"x",
    };
    std::u16string text;
    while (text.size() < length) {
        if (random() % 3 == 0) {
            text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
        } else {
            text += char16_t(32 + random() % 95);
        }
    }
    return text;
}

TEST(WrapDifferential, RunningWidthGivesTheLiteralLines)
{
    auto font = uitest::MakeSyntheticFont();
    std::mt19937 random(1234);
    // Uneven advances so that a stale pair advance would show.
    for (int a = 32; a < 127; ++a)
        for (int b = 32; b < 127; ++b)
            font->pairAdvance[a][b] = int16_t(3 + (a * 7 + b * 3) % 11);
    font->SetIconCallback(&IconWidth);
    for (int round = 0; round < 600; ++round) {
        font->SetSpacing(int(random() % 3) - 1);
        const std::u16string text = RandomText(random, 1 + random() % 300);
        const int width = int(random() % 200) - 10;
        for (bool breakAtWords : {true, false}) {
            std::vector<ReferenceLine> expected = ReferenceWrap(*font, text, width, breakAtWords);
            LanguageInfo language(breakAtWords ? 0x0409 : 0x0411);
            SetActiveLanguageInfo(&language);
            TextLines lines;
            WrapText(lines, *font, text, width);
            SetActiveLanguageInfo(nullptr);
            ASSERT_EQ(lines.GetCount(), int(expected.size())) << "round " << round;
            for (int i = 0; i < lines.GetCount(); ++i) {
                ASSERT_EQ(std::u16string(lines.GetLine(i).View()), expected[size_t(i)].text)
                    << "round " << round << " line " << i;
                ASSERT_EQ(lines.LineAt(i)->end, expected[size_t(i)].end)
                    << "round " << round << " line " << i;
            }
        }
        // The measuring agrees with the literal scan too.
        ASSERT_EQ(MeasureText(text, *font), ReferenceMeasure(*font, text)) << "round " << round;
    }
}

} // namespace
