// A literal word wrap for checking the fast one: it measures the whole line buffer again after
// every character, and shares no helper with the code it checks (its own mark-up scan, its
// own pair lookup, its own break test).
#pragma once

#include <string>
#include <vector>

class Font;

struct ReferenceLine
{
    std::u16string text;
    int end = 0;
};

int ReferenceMeasure(const Font& font, const std::u16string& text);
std::vector<ReferenceLine> ReferenceWrap(const Font& font, const std::u16string& text, int maxWidth,
                                         bool breakAtWords);
