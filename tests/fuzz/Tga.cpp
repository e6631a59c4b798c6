// Feeds arbitrary bytes to the TGA decoder; a decoded picture must be as large as it says, and
// for 32-bit files its alpha class must follow the pixels.
#include "render/Image.h"
#include "render/TgaFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int w = 0, h = 0, alphaClass = 0;
    std::vector<uint32_t> pixels;
    if (DecodeTga(data, size, w, h, alphaClass, pixels)) {
        if (w <= 0 || h <= 0 || pixels.size() != size_t(w) * size_t(h))
            std::abort();
        if (size > 16 && data[16] == 32 && alphaClass != ComputeAlphaClass(pixels.data(), pixels.size()))
            std::abort();
    } else if (!pixels.empty()) {
        std::abort();
    }
    return 0;
}
