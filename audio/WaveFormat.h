// WaveFormat: a sound's format header, as a WAV "fmt " chunk stores it.
#pragma once

#include <cstdint>
#include <vector>

enum : uint16_t
{
    WaveFormatPcm = 1,
    WaveFormatMsAdpcm = 2,
    WaveFormatFloat = 3,
    WaveFormatImaAdpcm = 0x11
};

struct WaveFormat
{
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    // Bytes of format-specific data behind the 18-byte header (0 for PCM).
    uint16_t cbSize = 0;
    std::vector<uint8_t> extra;
};
