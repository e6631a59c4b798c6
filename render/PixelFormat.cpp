/*
 * Gives pixel sizes by format id and converts between 32-bit ARGB and the two 16-bit layouts.
 * Packing drops low bits, and unpacking spreads the remaining ones over the full 0 to 255 range.
 */
#include "render/PixelFormat.h"

int PixelFormatBytes(int formatId)
{
    switch (formatId) {
    case 0:
    case 6:
        return 4;
    case 1:
    case 2:
    case 5:
    case 7:
        return 2;
    case 8:
        return 1;
    default:
        return 0;
    }
}

uint32_t PackPixel(int layout, uint32_t argb)
{
    uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (layout) {
    case kPixelFormat1555:
        // Alpha has one bit here, so 128 and above become opaque and 127 becomes clear.
        return (a >= 128 ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    case kPixelFormat4444:
        return (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
    default:
        return argb;
    }
}

uint32_t UnpackPixel(int layout, uint32_t stored)
{
    switch (layout) {
    case kPixelFormat1555: {
        stored &= 0xFFFF;
        if (stored == 0x7C1F)
            return 0;
        // Repeating the top bits in the low ones makes 31 expand to 255 and 16 to 132.
        auto expand = [](uint32_t v) { return (v << 3) | (v >> 2); };
        uint32_t a = (stored & 0x8000) ? 255 : 0;
        return a << 24 | expand((stored >> 10) & 31) << 16 | expand((stored >> 5) & 31) << 8 |
               expand(stored & 31);
    }
    case kPixelFormat4444: {
        stored &= 0xFFFF;
        if (stored == 0x0F0F)
            return 0;
        // 17 is 255 / 15, so 15 becomes 255 and 8 becomes 136.
        return ((stored >> 12) & 15) * 17 << 24 | ((stored >> 8) & 15) * 17 << 16 |
               ((stored >> 4) & 15) * 17 << 8 | (stored & 15) * 17;
    }
    default:
        return stored;
    }
}
