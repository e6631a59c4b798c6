// The engine's pixel-format ids, their sizes, and the packing of the 16-bit layouts that the
// mip filter knows. An engine pixel is an ArgbColour word 0xAARRGGBB (bytes in memory blue,
// green, red, alpha).
#pragma once

#include <cstdint>

enum PixelFormatId : int
{
    kPixelFormat8888 = 0, // 32-bit A8R8G8B8 or X8R8G8B8
    kPixelFormat1555 = 1, // 16-bit A1R5G5B5
    kPixelFormat4444 = 2, // 16-bit A4R4G4B4
    kPixelFormatDxt1 = 3,
    kPixelFormatDxt3 = 4,
};

// Bytes per pixel of a format id: 4 for 0 and 6, 2 for 1, 2, 5 and 7, 1 for 8, and 0 for every
// other id (the compressed formats among them).
int PixelFormatBytes(int formatId);

// Packs an engine pixel into the layout (0, 1 or 2); 16-bit results are in the low bits.
uint32_t PackPixel(int layout, uint32_t argb);

// Expands a stored value of the layout to an engine pixel. In the 16-bit layouts the values
// 0x7C1F (1555) and 0x0F0F (4444) read as transparent black.
uint32_t UnpackPixel(int layout, uint32_t stored);
