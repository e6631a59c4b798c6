// The hex marker pictures, drawn in code: white, the shape in alpha, so the marker material's
// colour tints them. Deterministic: the same bytes on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kMarkerTextureSize = 64;

struct MarkerTexture
{
    const char* name;             // archive path without extension
    std::vector<uint32_t> pixels; // ARGB, kMarkerTextureSize squared, row 0 on top
};

// "Common/MoveMarker" (a hexagon with a strong rim), "Common/FireMarker" (a ring with a cross)
// and "Common/ExitMarker" (an arrow pointing away inside a rim).
std::vector<MarkerTexture> DrawMarkerTextures();

// Writes "<name>.png" of each under the folder (folders made as needed); false with a message
// on failure.
bool WriteMarkerTextures(const std::string& folder, std::string* error);

// Writes width x height ARGB pixels (row 0 on top) as "<folder>/<name>.png", folders made as
// needed; false with a message on failure.
bool WritePngPicture(const std::string& folder, const std::string& name, const std::vector<uint32_t>& pixels,
                     int width, int height, std::string* error);
