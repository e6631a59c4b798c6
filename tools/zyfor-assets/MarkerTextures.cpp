/*
 * Draws three marker pictures from formulas and saves them as PNG files. A shared loop walks the
 * pixels and asks a shape function for the coverage at each centre, which becomes the alpha of a
 * white pixel. The shapes are built from soft-edged bands measured in pixels, joined by
 * multiplying where both must hold and by taking the maximum where either will do. The PNG writer
 * at the end takes pictures of other sizes as well.
 */
#include "MarkerTextures.h"

#include "platform/ImageCodecs.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

// Coverage of a band: 1 inside [lo, hi], falling off over one pixel at each side.
float Band(float v, float lo, float hi)
{
    // The ramp is centred on the limit: for a band from 10 to 20, v = 9.5 gives 0, v = 10 gives
    // 0.5 and v = 10.5 gives 1.
    return std::clamp(std::min(v - lo, hi - v) + 0.5f, 0.0f, 1.0f);
}

// Distance measure of a flat-topped hexagon of circumradius 1: 1 on its rim.
float HexRadius(float x, float y)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    // The first term measures the slanted sides, the second the flat top and bottom. The corner
    // (1, 0) gives 1 by the first, and (0, 0.866) gives 1 by the second.
    return std::max(ax + ay / std::sqrt(3.0f), ay * 2.0f / std::sqrt(3.0f));
}

// The shape is called with x, y and half the picture's size, 32, which turns the -1..1 coordinates
// into pixels.
template <typename Shape> MarkerTexture Draw(const char* name, Shape shape)
{
    MarkerTexture t{name, std::vector<uint32_t>(size_t(kMarkerTextureSize * kMarkerTextureSize))};
    const float half = kMarkerTextureSize * 0.5f;
    for (int row = 0; row < kMarkerTextureSize; ++row)
        for (int column = 0; column < kMarkerTextureSize; ++column) {
            // Pixel centres in -1..1, y up; the shape gives alpha in 0..1 with pixel units for
            // its edges.
            const float x = (float(column) + 0.5f - half) / half, y = (half - float(row) - 0.5f) / half;
            const float a = std::clamp(shape(x, y, half), 0.0f, 1.0f);
            const uint32_t alpha = uint32_t(std::lround(a * 255.0f));
            // The colour stays white even at alpha 0, so mixing neighbouring pixels changes only
            // the opacity.
            t.pixels[size_t(row * kMarkerTextureSize + column)] = (alpha << 24) | 0x00ffffffu;
        }
    return t;
}

float HexRim(float x, float y, float px)
{
    // With px = 32 the rim runs from 24.96 to 30.08, about 5 pixels wide.
    const float r = HexRadius(x, y) * px;                   // in pixels
    return std::max(Band(r, px * 0.78f, px * 0.94f), 0.0f); // the rim
}

} // namespace

std::vector<MarkerTexture> DrawMarkerTextures()
{
    std::vector<MarkerTexture> out;
    out.push_back(Draw("Common/MoveMarker", [](float x, float y, float px) {
        // The fill has a hard edge at 25.6 pixels, but the rim is already at full strength from
        // 25.46, which hides that edge.
        const float fill = HexRadius(x, y) * px < px * 0.8f ? 0.35f : 0.0f;
        return std::max(fill, HexRim(x, y, px));
    }));
    out.push_back(Draw("Common/FireMarker", [](float x, float y, float px) {
        const float r = std::sqrt(x * x + y * y) * px;
        const float ring = Band(r, px * 0.55f, px * 0.68f);
        // Each arm is 3.2 pixels thick and runs from 8 to 27.2 pixels from the centre, so the
        // middle stays open.
        const float cross =
            std::max(Band(x * px, -px * 0.05f, px * 0.05f) * Band(std::fabs(y) * px, px * 0.25f, px * 0.85f),
                     Band(y * px, -px * 0.05f, px * 0.05f) * Band(std::fabs(x) * px, px * 0.25f, px * 0.85f));
        return std::max({ring, cross, HexRim(x, y, px) * 0.5f});
    }));
    out.push_back(Draw("Common/ExitMarker", [](float x, float y, float px) {
        // An arrow pointing up: a head (triangle above y = 0.1) and a shaft.
        const float head =
            Band(y * px, px * 0.1f, px * 0.6f) * Band(std::fabs(x) * px, -px, (0.6f - y) * px * 0.9f);
        // The shaft reaches up to 3.84 pixels while the head starts at 3.2; without this overlap
        // their soft edges would leave a faint seam.
        const float shaft = Band(y * px, -px * 0.55f, px * 0.12f) * Band(std::fabs(x) * px, -px, px * 0.14f);
        return std::max({head, shaft, HexRim(x, y, px)});
    }));
    return out;
}

bool WritePngPicture(const std::string& folder, const std::string& name, const std::vector<uint32_t>& pixels,
                     int width, int height, std::string* error)
{
    std::vector<uint8_t> png;
    const std::filesystem::path path = std::filesystem::path(folder) / (name + ".png");
    // The encoder gets a bare pointer, so the pixel count has to be checked against the size
    // first.
    if (pixels.size() != size_t(width) * size_t(height) ||
        !EncodePng(pixels.data(), width, height, true, png)) {
        if (error)
            *error = "cannot encode " + path.string();
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    if (!stream) {
        if (error)
            *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// Stops at the first picture that fails; those written before it stay on disk.
bool WriteMarkerTextures(const std::string& folder, std::string* error)
{
    for (const MarkerTexture& t : DrawMarkerTextures())
        if (!WritePngPicture(folder, t.name, t.pixels, kMarkerTextureSize, kMarkerTextureSize, error))
            return false;
    return true;
}
