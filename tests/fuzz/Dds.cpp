// Feeds arbitrary bytes to the DDS reader, applies the colour key, and writes back what it can.
#include "render/DdsFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DdsContents contents;
    if (!ParseDds(data, size, contents))
        return 0;
    if (contents.surfaces.size() != size_t(contents.FaceCount()) * size_t(contents.levelCount))
        std::abort();
    ApplyDdsColourKey(contents);
    if (!contents.decoded &&
        (contents.format == DdsFormat::A8R8G8B8 || DdsFormatIsCompressed(contents.format))) {
        std::vector<uint8_t> again = EncodeDds(contents);
        DdsContents back;
        if (again.empty() || !ParseDds(again.data(), again.size(), back) || back.format != contents.format)
            std::abort();
    }
    return 0;
}
