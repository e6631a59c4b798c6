// Colours: the packed ArgbColour (0xAARRGGBB: blue in the low byte, then green, red, alpha in
// the high byte) and the float ColourF, with conversions between them and colour scaling.
// Float-to-byte conversions truncate, and ArgbFromFloats masks to a byte, so callers clamp
// first where values may leave 0..1.
#pragma once

#include <cstdint>

using ArgbColour = uint32_t;

inline constexpr ArgbColour ColourWhite = 0xFFFFFFFFu;
inline constexpr ArgbColour ColourDarkGrey = 0xFF404040u;

// 0xFF000000 | r << 16 | g << 8 | b, each channel masked to a byte.
constexpr ArgbColour ArgbFromRgb(int r, int g, int b)
{
    return 0xFF000000u | (static_cast<uint32_t>(r) & 0xFFu) << 16 | (static_cast<uint32_t>(g) & 0xFFu) << 8 |
           (static_cast<uint32_t>(b) & 0xFFu);
}
constexpr ArgbColour ArgbFromRgba(int r, int g, int b, int a)
{
    return (static_cast<uint32_t>(a) & 0xFFu) << 24 | (static_cast<uint32_t>(r) & 0xFFu) << 16 |
           (static_cast<uint32_t>(g) & 0xFFu) << 8 | (static_cast<uint32_t>(b) & 0xFFu);
}
// Each channel x 255, truncated and masked to a byte (1.5 wraps to 126; NaN counts as 0).
ArgbColour ArgbFromFloats(float r, float g, float b, float a);
constexpr int ArgbAlpha(ArgbColour colour)
{
    return static_cast<int>(colour >> 24);
}
constexpr int ArgbRed(ArgbColour colour)
{
    return static_cast<int>((colour >> 16) & 0xFFu);
}
constexpr int ArgbGreen(ArgbColour colour)
{
    return static_cast<int>((colour >> 8) & 0xFFu);
}
constexpr int ArgbBlue(ArgbColour colour)
{
    return static_cast<int>(colour & 0xFFu);
}
// Red, green and blue times n / 256, saturated to 0..255; alpha kept.
ArgbColour ScaleArgb(ArgbColour colour, int n);

struct ColourF
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr ColourF() = default;
    constexpr ColourF(float cr, float cg, float cb, float ca) : r(cr), g(cg), b(cb), a(ca) {}

    void Set(float cr, float cg, float cb, float ca)
    {
        r = cr;
        g = cg;
        b = cb;
        a = ca;
    }
    void Copy(const ColourF& other) { *this = other; }
    // Each value clamped to 0..1 (NaN becomes 0).
    void Clamp();
    // The four values x 255, truncated, packed.
    ArgbColour ToArgb() const;
    ArgbColour PackArgb() const;
};

// Each channel / 255.
ColourF ColourFromArgb(ArgbColour colour);
