// WAV files: the chunk walk, the PCM decode and streaming reads of whatever comes in.
#include "audio/SoundFile.h"
#include "audio/SoundSample.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image(data, data + size);
    auto file = std::make_unique<SoundFile>();
    if (!file->OpenWav(std::move(image)))
        return 0;
    SoundSample sample(1, 1.0f, 0);
    if (!sample.LoadStreamFrom(std::move(file), "fuzz"))
        return 0;
    // Every block, twice round, as a looping stream would take them.
    for (int round = 0; round < 2; ++round) {
        while (sample.StreamDecoded() < sample.StreamTotal()) {
            if (sample.DecodeNextBlock() == 0)
                break;
            sample.AdvanceRing();
        }
        sample.RestartStream();
    }
    return 0;
}
