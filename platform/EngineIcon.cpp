/*
 * Paints a picture pixel by pixel: each pixel centre becomes a coordinate pair around the middle
 * of the square, is tested against a hexagon, and then takes the colour of the last shape that
 * covers it.
 */
#include "platform/EngineIcon.h"

#include <cmath>

namespace {

// Distance-like measure for a flat-topped hexagon of unit "radius": <= 1 inside.
float HexMeasure(float x, float y)
{
    // Folding both axes with fabs leaves one quadrant to test. The corner (0.5, 0.866) scores 1 on
    // both the flat edge and the slanted one.
    const float ax = std::fabs(x);
    const float ay = std::fabs(y) / 0.8660254f;
    return std::fmax(ay, (ax + std::fabs(y) * 0.5773503f) * 1.0f);
}

uint32_t Argb(int a, int r, int g, int b)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

} // namespace

std::vector<uint32_t> DrawEngineIcon(int size)
{
    if (size <= 0 || size > 1024)
        return {};
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, 0u);
    const float half = size * 0.5f;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            // The 0.94 leaves a margin: at size 32 the first column maps to -15.5 / 15.04 = -1.03,
            // just outside the tile.
            const float x = (px + 0.5f - half) / (half * 0.94f);
            const float y = (py + 0.5f - half) / (half * 0.94f);
            const float m = HexMeasure(x, y);
            uint32_t colour = 0;
            if (m <= 1.0f) {
                if (m > 0.86f) {
                    colour = Argb(255, 24, 52, 30); // rim
                } else {
                    // Grass, lighter towards the top.
                    const int shade = static_cast<int>(40.0f * (1.0f - (y + 1.0f) * 0.5f));
                    // Inside the rim y stays within about -0.74 to 0.74, so shade runs from 34
                    // down to 5 and no channel can pass 255.
                    colour = Argb(255, 58 + shade, 128 + shade, 62 + shade / 2);
                }
                // Pole from the centre upwards, pennant to its right.
                const float poleX = -0.12f;
                if (x >= poleX - 0.045f && x <= poleX + 0.045f && y >= -0.62f && y <= 0.42f)
                    colour = Argb(255, 235, 228, 210);
                const float fx = x - poleX;
                const float fy = y + 0.62f;
                // The allowed width is 0.58 at fy 0.22 and shrinks to 0 at fy 0 and 0.44, giving a
                // triangle that points right.
                if (fx > 0.045f && fy >= 0.0f && fy <= 0.44f &&
                    fx <= 0.58f * (1.0f - std::fabs(fy - 0.22f) / 0.22f))
                    colour = Argb(255, 200, 40, 36);
            }
            pixels[static_cast<size_t>(py) * size + px] = colour;
        }
    }
    return pixels;
}
