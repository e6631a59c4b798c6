// The shader cache's back-end text files are read back from disk: whatever a file holds is
// either refused or gives exactly the text its header describes, without an overrun.
#include "render/ShaderCache.h"

#include "core/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The hash the file claims, so that the checks behind it are reached too.
    uint32_t claimed = size >= 8 ? LoadU32LE(data + 4) : 0;
    std::string text;
    if (ParseShaderTextFile(data, size, claimed, &text) && text.size() + 16 != size)
        std::abort();
    if (!ParseShaderTextFile(data, size, claimed ^ 1u, &text) && !text.empty())
        std::abort();
    return 0;
}
