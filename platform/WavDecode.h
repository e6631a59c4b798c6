// DecodeWavToPcm16: decodes a whole WAV file image (PCM of 8 to 32 bits, IEEE float, A-law,
// mu-law, MS and IMA ADPCM) into 16-bit signed little-endian PCM through SDL's WAV loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DecodedPcm
{
    int channels = 0;
    int sampleRate = 0;
    // Interleaved frames of 16-bit signed little-endian samples.
    std::vector<uint8_t> bytes;
};

// Decoded output larger than this is refused (a damaged header cannot ask for gigabytes).
constexpr size_t kMaxDecodedPcmBytes = size_t(512) << 20;

// False for anything SDL cannot read as a WAV, for 0 or more than 8 channels, and for output
// over kMaxDecodedPcmBytes. A truncated data chunk yields the whole frames present.
bool DecodeWavToPcm16(const uint8_t* image, size_t size, DecodedPcm& out);
