// Packed and float colours, scaling and gradients.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Colour.h"
#include "core/ColourGradient.h"

TEST(ColourTest, PackedColours)
{
    EXPECT_EQ(ArgbFromRgb(255, 128, 0), 0xFFFF8000u);
    EXPECT_EQ(ArgbFromRgb(256 + 1, -1, 2), 0xFF01FF02u); // channels masked to a byte
    EXPECT_EQ(ArgbFromRgba(1, 2, 3, 4), 0x04010203u);
    EXPECT_EQ(ArgbAlpha(0x80FFFFFFu), 128);
    // 0.5 * 255 is 127.5, cut to 127 (0x7F) rather than rounded up.
    EXPECT_EQ(ArgbFromFloats(1.0f, 0.5f, 0.0f, 1.0f), 0xFFFF7F00u);
    // 1.5 * 255 gives 382, or 0x17E, whose low byte is 126.
    EXPECT_EQ(ArgbFromFloats(1.5f, 0, 0, 0) >> 16 & 0xFF, 126u); // masked, not clamped
    // Only red is checked: NaN must become 0. The huge green and blue values are masked out of the
    // comparison.
    EXPECT_EQ(ArgbFromFloats(NAN, 1e30f, -1e30f, 0) & 0x00FF0000u, 0u);
}

TEST(ColourTest, ScaleKeepsAlphaAndSaturates)
{
    // A factor of 256 means unchanged. At 128, 0xFF becomes 0x7F and 0x41 becomes 0x20; at 512,
    // 0x80 reaches 256 and stops at 255; a negative factor gives black.
    const struct
    {
        ArgbColour in;
        int n;
        ArgbColour out;
    } cases[] = {
        {0x80FF8041u, 128, 0x807F4020u},
        {0xFF808080u, 512, 0xFFFFFFFFu},
        {0x12345678u, 256, 0x12345678u},
        {0xFFFFFFFFu, -5, 0xFF000000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleArgb(c.in, c.n), c.out) << std::hex << c.in << " " << c.n;
}

TEST(ColourTest, FloatColours)
{
    const ColourF black = ColourFromArgb(0xFF000000u);
    EXPECT_EQ(black.r, 0);
    EXPECT_EQ(black.a, 1);
    EXPECT_EQ(ColourF(1, 0.5f, 0, 1).ToArgb(), 0xFFFF7F00u);
    EXPECT_EQ(ColourF(1, 0.5f, 0, 1).PackArgb(), 0xFFFF7F00u);
    // NaN compares false with both limits, so it needs a defined result: 0.
    ColourF c(2, -1, 0.5f, NAN);
    c.Clamp();
    EXPECT_EQ(c.r, 1);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 0.5f);
    EXPECT_EQ(c.a, 0);
    EXPECT_EQ(ColourFromArgb(ColourWhite).ToArgb(), ColourWhite);
    EXPECT_EQ(ColourDarkGrey, 0xFF404040u);
}

TEST(ColourTest, Gradients)
{
    // No keys give 0 and a single key gives its colour everywhere. Positions outside 0 to 1 take
    // the nearer end, and NaN counts as 0.
    ColourGradient g;
    EXPECT_EQ(g.Sample(0.5f), 0u);
    g.AddKey(0xFF000000u);
    EXPECT_EQ(g.Sample(0.2f), 0xFF000000u);
    EXPECT_EQ(g.Sample(0.9f), 0xFF000000u);
    g.AddKey(0xFFFFFFFFu);
    EXPECT_EQ(g.Sample(0.5f), 0xFF7F7F7Fu);
    EXPECT_EQ(g.Sample(1.0f), 0xFFFFFFFFu);
    EXPECT_EQ(g.Sample(0.0f), 0xFF000000u);
    EXPECT_EQ(g.Sample(7.0f), 0xFFFFFFFFu);
    EXPECT_EQ(g.Sample(-1.0f), 0xFF000000u);
    EXPECT_EQ(g.Sample(NAN), 0xFF000000u);

    ColourGradient three;
    three.AddKey(0xFFFF0000u);
    three.AddKey(0xFF00FF00u);
    three.AddKey(0x000000FFu);
    // Keys are spread evenly, so the second of three sits exactly at 0.5.
    EXPECT_EQ(three.Sample(0.5f), 0xFF00FF00u);
    EXPECT_EQ(three.Key(2), 0x000000FFu);
    EXPECT_EQ(three.Key(3), 0u);

    ColourGradient full;
    for (int i = 0; i < ColourGradient::MaxKeys; ++i)
        EXPECT_EQ(full.AddKey(0xFF000000u | static_cast<uint32_t>(i)), 1);
    EXPECT_EQ(full.AddKey(0xFFFFFFFFu), 0); // no room: ignored
    EXPECT_EQ(full.Count(), ColourGradient::MaxKeys);
    full.Clear();
    EXPECT_EQ(full.Count(), 0);
}
