// DDS files: reading the header, the levels and cube faces of the formats the engine meets, the
// 12-byte trailer that records a texture's alpha class, the magenta colour key, and writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class DdsFormat
{
    Unknown,
    A8R8G8B8,
    X8R8G8B8,
    A8B8G8R8,
    X8B8G8R8,
    R8G8B8,
    A1R5G5B5,
    X1R5G5B5,
    A4R4G4B4,
    R5G6B5,
    L8,
    A8L8,
    A8,
    OtherRgb, // another mask layout, read through its masks
    Dxt1,
    Dxt3,
    Dxt5,
};

bool DdsFormatIsCompressed(DdsFormat format);
// True when the format stores an alpha channel (DXT1's one-bit alpha does not count).
bool DdsFormatHasAlpha(DdsFormat format);

// One level of one face: block data for the compressed formats, else engine pixels.
struct DdsSurface
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> blocks;
    std::vector<uint32_t> pixels;
};

struct DdsContents
{
    DdsFormat format = DdsFormat::Unknown; // as stored in the file
    int width = 0;
    int height = 0;
    int levelCount = 1;
    bool cube = false;
    // True once compressed surfaces were decoded into pixels (see ApplyDdsColourKey).
    bool decoded = false;
    // Face-major: surfaces[face * levelCount + level]; one face unless cube.
    std::vector<DdsSurface> surfaces;
    bool hasTrailer = false;
    int trailerAlphaClass = 0;

    int FaceCount() const { return cube ? 6 : 1; }
    DdsSurface& Surface(int face, int level)
    {
        return surfaces[size_t(face) * size_t(levelCount) + size_t(level)];
    }
    const DdsSurface& Surface(int face, int level) const
    {
        return surfaces[size_t(face) * size_t(levelCount) + size_t(level)];
    }
};

constexpr uint32_t kDdsTrailerMark0 = 0xBEEF;
constexpr uint32_t kDdsTrailerMark1 = 0x0B0E;
constexpr size_t kDdsTrailerSize = 12;

// Parses a whole file (with or without the trailer, which counts only in bytes after the last
// surface). A cube holds all six faces (caps2 has every bit of 0xFE00). maxLevels limits the
// levels kept (the rest are checked for size but not copied); 0 keeps all. False for anything malformed,
// truncated or of an unknown format.
bool ParseDds(const uint8_t* data, size_t size, DdsContents& out, int maxLevels = 0);

// Applies the colour key: every pixel that reads as opaque magenta 0xFFFF00FF becomes transparent
// black. Compressed data is decoded for the test; when any pixel was keyed, every surface is
// kept decoded (decoded = true), otherwise the blocks stay as they were. Returns the number of
// keyed pixels.
size_t ApplyDdsColourKey(DdsContents& contents);

// The bytes of a DDS file of the contents (A8R8G8B8, X8R8G8B8 or DXT1/3/5, the surfaces in the
// stored form: pixels, or blocks for DXT), without a trailer. Empty on a format it cannot write.
std::vector<uint8_t> EncodeDds(const DdsContents& contents);

// Appends the trailer recording an alpha class.
void AppendDdsTrailer(std::vector<uint8_t>& file, int alphaClass);
