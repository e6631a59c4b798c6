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

// GL refuses constants declared out of register order today: the texts with their uniform lines
// moved to the top, constants in register order, then samplers (registers, and so meaning, kept).
// The uniform lines first, constants in register order, then samplers, then the rest.
inline std::string SortUniformsByRegister(const std::string& text)
{
    std::vector<std::pair<int, std::string>> uniforms;
    std::string rest, line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        size_t reg = line.find(":register(");
        if (line.rfind("uniform", 0) == 0 && reg != std::string::npos) {
            char kind = line[reg + 10];
            int number = std::atoi(line.c_str() + reg + 11);
            uniforms.emplace_back((kind == 's' ? 1000 : 0) + number, line);
        } else {
            rest += line + "\n";
        }
    }
    std::stable_sort(uniforms.begin(), uniforms.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& u : uniforms)
        out += u.second + "\n";
    return out + rest;
}

} // namespace shadertest
