// Packed and float colour conversions.
#include "core/Colour.h"

#include <cmath>

namespace {

// v x 255 truncated and masked to a byte; values outside the int range saturate before the
// mask and NaN counts as 0, so no conversion is undefined.
uint32_t FloatToByte(float v)
{
    float scaled = v * 255.0f;
    if (!(scaled == scaled))
        return 0;
    if (scaled >= 2147483520.0f)
        scaled = 2147483520.0f;
    if (scaled <= -2147483520.0f)
        scaled = -2147483520.0f;
    return static_cast<uint32_t>(static_cast<int>(scaled)) & 0xFFu;
}

float Clamp01(float v)
{
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

} // namespace

ArgbColour ArgbFromFloats(float r, float g, float b, float a)
{
    return FloatToByte(a) << 24 | FloatToByte(r) << 16 | FloatToByte(g) << 8 | FloatToByte(b);
}

ArgbColour ScaleArgb(ArgbColour colour, int n)
{
    auto scale = [n](int channel) {
        int64_t v = (static_cast<int64_t>(channel) * n) >> 8;
        if (v < 0)
            v = 0;
        if (v > 255)
            v = 255;
        return static_cast<uint32_t>(v);
    };
    return (colour & 0xFF000000u) | scale(ArgbRed(colour)) << 16 | scale(ArgbGreen(colour)) << 8 |
           scale(ArgbBlue(colour));
}

void ColourF::Clamp()
{
    r = Clamp01(r);
    g = Clamp01(g);
    b = Clamp01(b);
    a = Clamp01(a);
}

ArgbColour ColourF::ToArgb() const
{
    return ArgbFromFloats(r, g, b, a);
}

ArgbColour ColourF::PackArgb() const
{
    return ArgbFromFloats(r, g, b, a);
}

ColourF ColourFromArgb(ArgbColour colour)
{
    return ColourF(
        static_cast<float>(ArgbRed(colour)) / 255.0f, static_cast<float>(ArgbGreen(colour)) / 255.0f,
        static_cast<float>(ArgbBlue(colour)) / 255.0f, static_cast<float>(ArgbAlpha(colour)) / 255.0f);
}
