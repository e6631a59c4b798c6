// How texture and image names are compared and cut: without regard to the case of A-Z, with
// '/' and '\' both separating folders.
#pragma once

#include "core/AsciiText.h"

#include <string>
#include <string_view>

inline bool TextureNameEquals(std::string_view a, std::string_view b)
{
    return EqualsNoCaseAscii(a, b);
}

// Position after the last folder separator (0 when there is none).
inline size_t FileNameStart(std::string_view path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// The name without its extension. Only a dot in the last component counts, so a folder such as
// "Maps/v1.2/" is never cut.
inline std::string StripImageExtension(std::string_view path)
{
    size_t start = FileNameStart(path);
    size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || dot < start)
        return std::string(path);
    return std::string(path.substr(0, dot));
}

// The file name without folder and extension: "Units/Tank/Skin.png" gives "Skin".
inline std::string TextureFileName(std::string_view path)
{
    return StripImageExtension(path.substr(FileNameStart(path)));
}

// The name without extension and without a final cube-face suffix "_X", "_Y", "_Z", "_NX",
// "_NY" or "_NZ" (upper case only): "Sky_NX.tga" gives "Sky", "Sky_nx" stays.
inline std::string StripCubeFaceSuffix(std::string_view path)
{
    std::string s = StripImageExtension(path);
    static constexpr const char* kSuffixes[] = {"_NX", "_NY", "_NZ", "_X", "_Y", "_Z"};
    for (const char* suffix : kSuffixes) {
        std::string_view sv(suffix);
        if (s.size() >= sv.size() && std::string_view(s).substr(s.size() - sv.size()) == sv) {
            s.resize(s.size() - sv.size());
            break;
        }
    }
    return s;
}
