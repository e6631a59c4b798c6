// Ogg Vorbis streams through the engine's data stream: open, decode, rewind, decode again.
#include "audio/SoundFile.h"
#include "audio/SoundSample.h"
#include "core/DataStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto stream = std::make_unique<FileStream>();
    stream->OpenImage(std::vector<uint8_t>(data, data + size));
    auto file = std::make_unique<SoundFile>();
    if (!file->OpenOgg(std::move(stream)))
        return 0;
    file->PositionSeconds();
    // Whole-sound loading takes what decodes, whatever length the stream announces; a bound
    // keeps a single input from running long.
    uint8_t block[16384];
    size_t decoded = 0;
    for (int pass = 0; pass < 2; ++pass) {
        size_t got;
        while (decoded < (size_t(8) << 20) && (got = file->Read(block, sizeof block)) > 0)
            decoded += got;
        if (!file->Rewind())
            break;
    }
    return 0;
}
