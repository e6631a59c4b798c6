// Packed vertex attributes shared by the 2D and mesh vertex layouts.
#pragma once

#include <cstdint>

// A texture coordinate pair as one word: bits 0-15 trunc(u x 4095), bits 16-31 trunc(v x 4095),
// each modulo 65536 (coordinates from 0 to just over 16 in steps of 1/4095).
inline uint32_t PackUv16(float u, float v)
{
    const uint32_t pu = uint32_t(int64_t(double(u) * 4095.0)) & 0xFFFFu;
    const uint32_t pv = uint32_t(int64_t(double(v) * 4095.0)) & 0xFFFFu;
    return pu | (pv << 16);
}
