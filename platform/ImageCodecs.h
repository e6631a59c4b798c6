// Image-file services of the platform: PNG encoding and DXT block compression and
// decompression. They stand in for the texture-saving and surface-conversion services of the
// graphics runtime the renderer was designed against. Pixels are 32-bit words 0xAARRGGBB
// (bytes in memory blue, green, red, alpha), rows top to bottom without padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class DxtKind
{
    Dxt1,
    Dxt3,
    Dxt5,
};

// Bytes of the block data of a w x h picture (4 x 4 blocks, partial blocks rounded up); 0 for a
// non-positive side.
size_t DxtStorageSize(DxtKind kind, int width, int height);

// Compresses width x height pixels into `blocks`, which must hold DxtStorageSize bytes. DXT1
// keeps a pixel transparent (1-bit alpha) when its alpha is below 128. False on bad arguments.
bool CompressDxt(DxtKind kind, const uint32_t* pixels, int width, int height, uint8_t* blocks,
                 size_t blockBytes);

// Decodes block data into width x height pixels. False when `blockBytes` is too small.
bool DecompressDxt(DxtKind kind, const uint8_t* blocks, size_t blockBytes, int width, int height,
                   uint32_t* pixels);

// Encodes width x height pixels as a PNG file (8-bit RGBA when withAlpha, else 8-bit RGB).
// False (and `out` empty) on failure.
bool EncodePng(const uint32_t* pixels, int width, int height, bool withAlpha, std::vector<uint8_t>& out);

// Encodes the pixels as a palette PNG when the engine's reader gives back exactly the same
// pixels from one: at most 16 colours (any alphas, 1-4 bits an index), or at most 256 where
// every colour but transparent black (index 0) is opaque. A quarter or less of the RGBA file's
// unpacked data, so it inflates that much faster. False (and `out` empty) when the picture does
// not qualify or encoding fails.
bool EncodePalettePng(const uint32_t* pixels, int width, int height, std::vector<uint8_t>& out);
