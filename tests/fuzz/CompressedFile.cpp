// Feeds arbitrary bytes to the save container's decoder, and checks that whatever decodes
// packs and unpacks to the same bytes.
#include "core/CompressedFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> raw;
    if (InflateBlob(std::span<const uint8_t>(data, size), raw)) {
        std::vector<uint8_t> container = CompressBlob(raw.data(), raw.size());
        std::vector<uint8_t> again;
        if (container.empty() || !InflateBlob(container, again) || again != raw)
            std::abort();
    }
    return 0;
}
