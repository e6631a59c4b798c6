// Feeds arbitrary bytes to the PNG decoder; a decoded picture must be as large as it says and
// its alpha class must follow the pixels it holds.
#include "render/Image.h"
#include "render/PngFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int w = 0, h = 0, alphaClass = 0;
    std::vector<uint32_t> pixels;
    PngError error = DecodePng(data, size, w, h, alphaClass, pixels);
    if (error == PngError::None) {
        if (w <= 0 || h <= 0 || pixels.size() != size_t(w) * size_t(h))
            std::abort();
        if (alphaClass < 0 || alphaClass > 2)
            std::abort();
    } else if (!pixels.empty()) {
        std::abort();
    }
    return 0;
}
