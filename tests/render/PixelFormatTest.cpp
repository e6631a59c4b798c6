/*
 * Checks pixel packing, the alpha class of a pixel array, image resizing and mip downsampling
 * against values worked out by hand. DownsampleLevel is called directly on tiny blocks, with
 * strides in bytes, sizes in pixels, then a layout code and a filter kind, while BuildMipLevels is
 * run once for a whole chain. The 16-bit mip test reads its result through PackPixel and
 * UnpackPixel, so it depends on the packing table above it being right.
 */
#include "render/PixelFormat.h"
#include "render/Image.h"
#include "render/MipChain.h"

#include <gtest/gtest.h>

namespace {

TEST(PixelFormat, BytesPerPixel)
{
    const int want[] = {4, 2, 2, 0, 0, 2, 4, 2, 1, 0};
    for (int id = 0; id < 10; ++id)
        EXPECT_EQ(PixelFormatBytes(id), want[id]) << id;
    EXPECT_EQ(PixelFormatBytes(-1), 0);
}

// Layout 1 keeps one alpha bit and the top five bits of each colour, layout 2 the top four bits of
// each channel, and layout 0 passes the value through. Unpacking fills the low bits again: 0x20
// packs to 4 and returns as 0x21, which is 4 << 3 | 4 >> 2, and nibble 1 returns as 0x11.
TEST(PixelFormat, SixteenBitLayouts)
{
    struct Case
    {
        int layout;
        uint32_t argb;
        uint32_t packed;
        uint32_t unpacked;
    } cases[] = {
        {1, 0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF},
        {1, 0x7FFF0000, 0x7C00, 0x00FF0000},
        {1, 0x80081020, 0x8000 | 1 << 10 | 2 << 5 | 4, 0xFF081021},
        {1, 0x00FF00FF, 0x7C1F, 0x00000000}, // the value that reads as transparent black
        {2, 0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF},
        {2, 0x12345678, 0x1357, 0x11335577},
        {2, 0x00FF00FF, 0x0F0F, 0x00000000}, // likewise
        {0, 0x12345678, 0x12345678, 0x12345678},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackPixel(c.layout, c.argb), c.packed) << std::hex << c.argb;
        EXPECT_EQ(UnpackPixel(c.layout, c.packed), c.unpacked) << std::hex << c.packed;
    }
}

TEST(Image, AlphaClassRule)
{
    // Class 0 means no alpha below 255, which includes an empty array; 1 means alphas of just 0
    // and 255; a single value in between gives 2.
    struct Case
    {
        std::vector<uint32_t> pixels;
        int alphaClass;
    } cases[] = {
        {{}, 0},
        {{0xFF000000, 0xFFFFFFFF}, 0},
        {{0xFF000000, 0x00FFFFFF}, 1},
        {{0x00000000, 0x01FFFFFF}, 2},
        {{0xFE000000}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeAlphaClass(c.pixels.data(), c.pixels.size()), c.alphaClass);
}

TEST(Image, ResizeZeroesAndRefusesOversizedPictures)
{
    Image image(3, 2, "a");
    image.SetPixel(2, 1, 5);
    // Resizing to the size the image already has still clears the pixels.
    EXPECT_TRUE(image.Resize(3, 2));
    EXPECT_EQ(image.Pixel(2, 1), 0u);
    EXPECT_TRUE(image.Resize(4, 0));
    EXPECT_TRUE(image.Empty());
    // A refused resize does not keep a usable picture: the width reads 0 afterwards.
    EXPECT_FALSE(image.Resize(kMaxImageSide + 1, 1));
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.Empty());
    image.Clear();
    EXPECT_TRUE(image.name.empty());
}

TEST(MipChain, FullChainOfA256x128ImageRoundsUp)
{
    std::vector<uint32_t> top(256 * 128);
    for (size_t i = 0; i < top.size(); ++i)
        top[i] = (i % 2) ? 0x01010101u : 0x02020202u; // each 2 x 2 block sums to 6 per channel
    auto levels = BuildMipLevels(top.data(), 256, 128, kMipBox);
    // The top image is not among the levels: 128 x 64 down to 1 x 1 makes eight, while
    // FullMipLevelCount includes the top and gives nine.
    ASSERT_EQ(levels.size(), 8u);
    EXPECT_EQ(levels[0].size(), 128u * 64u);
    EXPECT_EQ(levels[6].size(), 2u);      // 2 x 1
    EXPECT_EQ(levels[7].size(), 1u);      // 1 x 1
    EXPECT_EQ(levels[0][0], 0x02020202u); // (6 + 3) >> 2
    EXPECT_EQ(FullMipLevelCount(256, 128), 9);
    EXPECT_TRUE(IsPowerOfTwoSize(256, 128));
    EXPECT_FALSE(IsPowerOfTwoSize(100, 100));
}

TEST(MipChain, LastLevelsAverageWhatIsLeft)
{
    // 2 x 1 to 1 x 1 averages two pixels, rounding up; 1 x 2 likewise down a column.
    const uint32_t pair[2] = {0x00000000u, 0x03030303u};
    uint32_t out = 0;
    // Per channel this is (0 + 3 + 1) >> 1 = 2.
    DownsampleLevel(reinterpret_cast<const uint8_t*>(pair), 8, 2, 1, reinterpret_cast<uint8_t*>(&out), 4, 1,
                    1, 0, kMipBox);
    EXPECT_EQ(out, 0x02020202u);
    DownsampleLevel(reinterpret_cast<const uint8_t*>(pair), 4, 1, 2, reinterpret_cast<uint8_t*>(&out), 4, 1,
                    1, 0, kMipBox);
    EXPECT_EQ(out, 0x02020202u);
}

TEST(MipChain, AlphaWeightedFilter)
{
    // Top-left, top-right / bottom-left, bottom-right.
    const uint32_t block[4] = {0xFF0000FFu, 0x00FF0000u, 0x80FF0000u, 0x00000000u};
    uint32_t out = 0;
    DownsampleLevel(reinterpret_cast<const uint8_t*>(block), 8, 2, 2, reinterpret_cast<uint8_t*>(&out), 4, 1,
                    1, 0, kMipAlphaWeighted);
    // alpha = max; red = 255 * 128 / (255 + 128) = 85; blue = 255 * 255 / 383 = 169.
    EXPECT_EQ(out, 0xFF5500A9u);
    // With no alpha in the block the weights sum to zero, so the result must be plain 0 and not a
    // division by that sum.
    const uint32_t clear[4] = {0x00FFFFFFu, 0, 0, 0};
    DownsampleLevel(reinterpret_cast<const uint8_t*>(clear), 8, 2, 2, reinterpret_cast<uint8_t*>(&out), 4, 1,
                    1, 0, kMipAlphaWeighted);
    EXPECT_EQ(out, 0u);
}

TEST(MipChain, SixteenBitLevelsAndUnknownKindsAndCompressedCodes)
{
    const uint16_t src[4] = {0xFFFF, 0xFFFF, 0x8000, 0x8000}; // 1555: two white, two black
    uint16_t out = 0x1234;
    DownsampleLevel(reinterpret_cast<const uint8_t*>(src), 4, 2, 2, reinterpret_cast<uint8_t*>(&out), 2, 1, 1,
                    1, kMipBox);
    EXPECT_EQ(UnpackPixel(1, out), UnpackPixel(1, PackPixel(1, 0xFF808080u)));
    out = 0x1234;
    // The marker 0x1234 must survive, which shows that an unknown filter kind writes nothing.
    // Layout code 3 below is held to the same rule.
    DownsampleLevel(reinterpret_cast<const uint8_t*>(src), 4, 2, 2, reinterpret_cast<uint8_t*>(&out), 2, 1, 1,
                    1, 7);
    EXPECT_EQ(out, 0x1234);
    DownsampleLevel(reinterpret_cast<const uint8_t*>(src), 4, 2, 2, reinterpret_cast<uint8_t*>(&out), 2, 1, 1,
                    3, kMipBox);
    EXPECT_EQ(out, 0x1234);
}

} // namespace
