// The game's main target read back on GL as 0xRRGGBB pixels, row by row, and a colour check
// with a tolerance per channel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/Game.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"

struct MainPixels
{
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    // Unchecked: x must lie in 0..width-1 and y in 0..height-1.
    uint32_t At(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

inline MainPixels ReadMainPixels(Game& game)
{
    MainPixels p;
    RenderTarget* main = game.GetRenderer();
    p.width = main->Width();
    p.height = main->Height();
    std::vector<uint8_t> bytes;
    EXPECT_EQ(
        game.GetEngine()->Parts().renderDevice->Gpu()->ReadSurface(main->CurrentColourSurface(), &bytes),
        GPU_OK);
    // Sized from the target, not from the bytes read, so after a failed or short read the missing
    // pixels are black and At stays in range.
    p.rgb.assign(size_t(p.width) * size_t(p.height), 0);
    // The bytes come blue first: 0x70, 0xB0, 0xD0 make 0xD0B070. The fourth byte of each pixel is
    // dropped.
    for (size_t i = 0; i < p.rgb.size() && i * 4 + 3 < bytes.size(); ++i)
        p.rgb[i] =
            uint32_t(bytes[i * 4]) | uint32_t(bytes[i * 4 + 1]) << 8 | uint32_t(bytes[i * 4 + 2]) << 16;
    return p;
}

inline void ExpectRgbNear(uint32_t got, uint32_t want, int tolerance, const std::string& what)
{
    // Each channel is held to the tolerance by itself: a wanted 0xD0 with tolerance 4 passes from
    // 0xCC to 0xD4.
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), tolerance)
            << std::hex << got << " for " << want << ": " << what;
}
