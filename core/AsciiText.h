// Comparing names of files, archives, assets and keys without regard to the case of A-Z. Only
// ASCII letters fold, whatever the process locale, so a name matches the same way everywhere.
#pragma once

#include <string_view>

inline char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

inline bool EqualsNoCaseAscii(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}
