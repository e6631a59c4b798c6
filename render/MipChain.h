// Mip levels made on the processor: each level from the level above, once, at load.
#pragma once

#include <cstdint>
#include <vector>

enum MipFilter : int
{
    kMipNone = 0,
    kMipBox = 1,           // each channel the rounded-up mean of its block
    kMipAlphaWeighted = 2, // alpha the largest of the block, colours weighted by alpha
};

// Levels of a full chain for a w x h top level: 1 + log2 of the larger side.
int FullMipLevelCount(int width, int height);

// True when both sides are powers of two.
bool IsPowerOfTwoSize(int width, int height);

// Makes a dw x dh level from the sw x sh level above it. Each destination pixel covers the
// block of sw / dw by sh / dh source pixels at the matching position. formatCode selects the
// layout of both levels (0 32-bit, 1 A1R5G5B5, 2 A4R4G4B4; 3 and 4, the compressed formats,
// are left alone), and kind the filter (1 box, 2 alpha-weighted; any other kind does nothing).
// Pitches are in bytes.
void DownsampleLevel(const uint8_t* src, int srcPitch, int sw, int sh, uint8_t* dst, int dstPitch, int dw,
                     int dh, int formatCode, int kind);

// Every level below a 32-bit top level, top first (level 1 ... last): a full chain made with
// DownsampleLevel. The top level is pixels, w x h, rows without padding.
std::vector<std::vector<uint32_t>> BuildMipLevels(const uint32_t* pixels, int width, int height, int kind);
