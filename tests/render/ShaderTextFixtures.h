// Helpers for the generated-shader tests: texts as whitespace-normalised lines, and the light
// sets the lighting constants can produce.
#pragma once

#include "render/ShaderText.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace shadertest {

// Each line with its runs of spaces and tabs made one space and its ends trimmed; empty lines
// dropped.
inline std::vector<std::string> NormalisedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    auto flush = [&] {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        line.clear();
    };
    for (char c : text) {
        if (c == '\n') {
            flush();
        } else if (c == ' ' || c == '\t' || c == '\r') {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
        } else {
            line += c;
        }
    }
    flush();
    return lines;
}

inline std::vector<std::string> NormalisedLines(const ShaderTextBuffer& text)
{
    return NormalisedLines(text.ToString());
}

// Position of the first line equal to `line` at or after `from`, or -1.
inline int FindLine(const std::vector<std::string>& lines, const std::string& line, int from = 0)
{
    for (int i = from; i < int(lines.size()); ++i)
        if (lines[i] == line)
            return i;
    return -1;
}

inline int CountLines(const std::vector<std::string>& lines, const std::string& line)
{
    int n = 0;
    for (const std::string& l : lines)
        n += l == line;
    return n;
}

// Every light-flag value the lighting constants can set: a shadow bit only with its light.
inline std::vector<int> ReachableLightSets()
{
    std::vector<int> sets;
    for (int flags = 0; flags < 256; ++flags) {
        bool ok = (!(flags & 0x20) || (flags & 0x01)) && (!(flags & 0x40) || (flags & 0x02)) &&
                  (!(flags & 0x80) || (flags & 0x04));
        if (ok)
            sets.push_back(flags);
    }
    return sets;
}

} // namespace shadertest
