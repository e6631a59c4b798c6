// TGA files: uncompressed and run-length encoded, colour-mapped and true-colour, bottom-up and
// top-down, with the engine's transparent colours; and the writer used by texture exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class Image;

// Decodes a whole TGA file into width x height engine pixels (rows top to bottom) and their
// alpha class. Palette index 0 and near-magenta 24-bit pixels are transparent. False when the
// file is refused; a truncated pixel stream is refused, a run past the picture's end is cut.
bool DecodeTga(const uint8_t* data, size_t size, int& width, int& height, int& alphaClass,
               std::vector<uint32_t>& pixels);

// Reads `name` with its extension replaced by ".TGA" through the data files into `image`
// (size, pixels, class; the name is left alone). 1 on success, 0 when missing or refused.
int LoadTga(std::string_view name, Image& image);

// An uncompressed top-down TGA file of the pixels: 32 bits per pixel when withAlpha, else 24.
std::vector<uint8_t> EncodeTga(const uint32_t* pixels, int width, int height, bool withAlpha);
