// PNG files: a decoder of the format into engine pixels with the engine's alpha classes, and
// the loader that the image search tries first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class Image;

// Why a decode failed; each cause has its own code. The codes are kept for tests and tools.
enum class PngError : int
{
    None = 0,
    TooShort,
    BadSignature,
    NoHeader,
    BadHeaderLength,
    BadCompressionMethod,
    BadFilterMethod,
    BadInterlaceMethod,
    BadColourTypeOrDepth,
    TooLarge,
    ChunkPastEnd,
    PaletteTooLarge,
    TransparencyTooLarge,
    BadTransparencyLength,
    TransparencyNotAllowed,
    UnknownCriticalChunk,
    NoEnd,
    NoImageData,
    BadZlibHeader,
    BadZlibMethod,
    PresetDictionary,
    BadDeflateData,
    ImageDataTooShort,
    BadFilterType,
    NoPalette,
    PaletteIndexOutOfRange,
};

// Decodes a whole PNG file. On success the result is PngError::None, `pixels` holds width x
// height engine pixels (rows top to bottom) and alphaClass the class the conversion gives.
// On failure `pixels` is empty; width and height are passed out as far as the header was read.
// Samples of 16 bits are reduced to their high byte; transparency keys compare whole samples.
PngError DecodePng(const uint8_t* data, size_t size, int& width, int& height, int& alphaClass,
                   std::vector<uint32_t>& pixels);

// Reads `name` with its extension replaced by ".png" through the data files and decodes it into
// `image` (size, pixels, class; the name is left alone). 1 on success; 0 when the file is
// missing, empty or does not decode, so that the image search can go on to its next candidate.
int LoadPng(std::string_view name, Image& image);
