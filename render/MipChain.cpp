/*
 * Builds smaller copies of an image by reducing each block of source pixels to one destination
 * pixel. BuildMipLevels walks down from the top image, and each level it stores becomes the source
 * of the next DownsampleLevel call. DownsampleLevel unpacks samples to 32-bit ARGB, filters them
 * and packs the result again, while the plain 32-bit 2 x 2 case takes a shorter byte-wise path
 * with the same rounding.
 */
#include "render/MipChain.h"

#include "render/PixelFormat.h"

#include <algorithm>
#include <cstring>

namespace {

// The 32-bit case goes through memcpy, so p needs no alignment. A 16-bit value is put together low
// byte first: bytes 1F 7C give 0x7C1F.
uint32_t LoadPixel(const uint8_t* p, int formatCode)
{
    if (formatCode == 0) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    return UnpackPixel(formatCode, uint32_t(p[0] | p[1] << 8));
}

void StorePixel(uint8_t* p, int formatCode, uint32_t argb)
{
    if (formatCode == 0) {
        std::memcpy(p, &argb, 4);
        return;
    }
    uint32_t v = PackPixel(formatCode, argb);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The 32-bit box filter over 2 x 2 blocks, the common case, without per-sample unpacking.
void Box2x2(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int dw, int dh)
{
    for (int y = 0; y < dh; ++y) {
        const uint8_t* r0 = src + size_t(2 * y) * size_t(srcPitch);
        const uint8_t* r1 = r0 + srcPitch;
        uint8_t* out = dst + size_t(y) * size_t(dstPitch);
        for (int x = 0; x < dw; ++x) {
            const uint8_t* a = r0 + x * 8;
            const uint8_t* b = r1 + x * 8;
            // Adding 3 before the shift rounds the mean up, as the general path does: 10, 10, 10
            // and 11 sum to 41, and 44 >> 2 is 11.
            for (int c = 0; c < 4; ++c)
                out[x * 4 + c] = uint8_t((a[c] + a[c + 4] + b[c] + b[c + 4] + 3) >> 2);
        }
    }
}

} // namespace

int FullMipLevelCount(int width, int height)
{
    int side = std::max(width, height);
    int levels = 1;
    // Halving rounds down, so a side of 5 goes 5, 2, 1 and gives three levels.
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

bool IsPowerOfTwoSize(int width, int height)
{
    // The sign tests are needed because 0 & -1 is 0, so a zero side would pass the bit test.
    return width > 0 && height > 0 && (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
}

void DownsampleLevel(const uint8_t* src, int srcPitch, int sw, int sh, uint8_t* dst, int dstPitch, int dw,
                     int dh, int formatCode, int kind)
{
    if (!src || !dst || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || dw > sw || dh > sh)
        return;
    int bpp = formatCode == 0 ? 4 : (formatCode == 1 || formatCode == 2) ? 2 : 0;
    if (bpp == 0 || (kind != kMipBox && kind != kMipAlphaWeighted))
        return;
    // Whole-number ratios: going from 5 columns to 2 gives rx = 2, and the fifth column is not
    // read.
    int rx = sw / dw, ry = sh / dh;
    if (kind == kMipBox && formatCode == 0 && rx == 2 && ry == 2) {
        Box2x2(src, srcPitch, dst, dstPitch, dw, dh);
        return;
    }
    int n = rx * ry;
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0};
            uint32_t weighted[3] = {0, 0, 0};
            uint32_t maxAlpha = 0;
            for (int j = 0; j < ry; ++j) {
                const uint8_t* row = src + size_t(ry * y + j) * size_t(srcPitch);
                for (int i = 0; i < rx; ++i) {
                    uint32_t p = LoadPixel(row + size_t(rx * x + i) * bpp, formatCode);
                    uint32_t a = p >> 24;
                    sum[0] += a;
                    sum[1] += (p >> 16) & 0xFF;
                    sum[2] += (p >> 8) & 0xFF;
                    sum[3] += p & 0xFF;
                    weighted[0] += ((p >> 16) & 0xFF) * a;
                    weighted[1] += ((p >> 8) & 0xFF) * a;
                    weighted[2] += (p & 0xFF) * a;
                    maxAlpha = std::max(maxAlpha, a);
                }
            }
            uint32_t out;
            if (kind == kMipBox) {
                uint32_t c[4];
                // Rounding up matters for 1-bit alpha: two opaque samples of four give (510 + 3) /
                // 4 = 128, which PackPixel still stores as opaque.
                for (int k = 0; k < 4; ++k)
                    c[k] = (sum[k] + uint32_t(n) - 1) / uint32_t(n);
                out = c[0] << 24 | c[1] << 16 | c[2] << 8 | c[3];
            } else {
                // With no alpha in the block the weighted sums are zero too, so dividing by 1
                // yields black instead of dividing by zero.
                uint32_t div = sum[0] ? sum[0] : 1;
                out = maxAlpha << 24 | (weighted[0] / div) << 16 | (weighted[1] / div) << 8 |
                      (weighted[2] / div);
            }
            StorePixel(dst + size_t(y) * size_t(dstPitch) + size_t(x) * bpp, formatCode, out);
        }
    }
}

std::vector<std::vector<uint32_t>> BuildMipLevels(const uint32_t* pixels, int width, int height, int kind)
{
    std::vector<std::vector<uint32_t>> levels;
    if (!pixels || width <= 0 || height <= 0)
        return levels;
    int count = FullMipLevelCount(width, height);
    levels.reserve(size_t(count - 1));
    const uint32_t* above = pixels;
    int sw = width, sh = height;
    for (int i = 1; i < count; ++i) {
        // A side stops at 1 while the other goes on halving: 4 x 1 becomes 2 x 1, then 1 x 1,
        // averaging blocks of 2 x 1.
        int dw = std::max(1, sw >> 1), dh = std::max(1, sh >> 1);
        std::vector<uint32_t> level(size_t(dw) * size_t(dh));
        DownsampleLevel(reinterpret_cast<const uint8_t*>(above), sw * 4, sw, sh,
                        reinterpret_cast<uint8_t*>(level.data()), dw * 4, dw, dh, 0, kind);
        levels.push_back(std::move(level));
        // Points into the stored level's own heap block, which stays put when the outer vector
        // grows or moves its elements.
        above = levels.back().data();
        sw = dw;
        sh = dh;
    }
    return levels;
}
