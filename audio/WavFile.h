// ReadWavLayout: the RIFF/WAVE chunk walk over a WAV file image.
//
// It reads what the engine needs to know of a WAV that the PCM decoder does not tell: the
// form type, the format header with its extra bytes, and where the "data" chunk lies. Chunks
// are word aligned (a pad byte follows an odd size) and may come in any order; every size is
// checked against the image.
#pragma once

#include "audio/WaveFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct WavLayout
{
    WaveFormat format;
    // The sample data: its offset in the image and its size, limited to the bytes present.
    size_t dataOffset = 0;
    size_t dataSize = 0;
    // The "fmt " chunk's body as stored, limited to the bytes present.
    size_t formatOffset = 0;
    size_t formatSize = 0;
};

// False unless the image is "RIFF" .. "WAVE" with a "fmt " chunk of at least 16 bytes
// (1..8 channels, a rate, non-zero bits; PCM of at least 8 bits) and a "data" chunk.
bool ReadWavLayout(const uint8_t* image, size_t size, WavLayout& out);

// The same sound as a plain WAV image: the RIFF header, the "fmt " chunk and the "data" chunk,
// in that order, with exact sizes (other chunks left out).
std::vector<uint8_t> CanonicalWavImage(const uint8_t* image, const WavLayout& layout);
