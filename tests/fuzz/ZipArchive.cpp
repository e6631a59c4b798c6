// Feeds arbitrary bytes to the zip reader as an archive: index it, look names up and extract
// every entry.
#include "core/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryZipArchive archive;
    if (!archive.OpenBytes(std::vector<uint8_t>(data, data + size)))
        return 0;
    std::vector<uint8_t> out;
    const int count = archive.EntryCount();
    for (int i = 0; i < count && i < 256; ++i)
        archive.ExtractEntry(i, out);
    archive.ExtractByName("Units/BasicParams.TXT", out);
    archive.ExtractByName("a", out);
    return 0;
}
