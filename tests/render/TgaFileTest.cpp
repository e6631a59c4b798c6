/*
 * Builds small TGA files in memory, decodes them and compares size, pixels and alpha class with
 * values worked out by hand. A test describes a file in a TgaSpec, MakeTga turns that into bytes,
 * and Decode gathers the decoder's outputs. File bytes run blue, green, red, alpha, while decoded
 * pixels are 0xAARRGGBB words. Specs are often edited and built again, so header fields and
 * payload must be kept in step by hand.
 */
#include "render/TgaFile.h"

#include "ImageFixtures.h"
#include "render/Image.h"

#include <gtest/gtest.h>

namespace {

using fixtures::MakeTga;
using fixtures::TgaSpec;

struct Decoded
{
    bool ok = false;
    int width = 0, height = 0, alphaClass = -1;
    std::vector<uint32_t> pixels;
};

Decoded Decode(const std::vector<uint8_t>& file)
{
    Decoded d;
    d.ok = DecodeTga(file.data(), file.size(), d.width, d.height, d.alphaClass, d.pixels);
    return d;
}

// Packs each 0xRRGGBB value low byte first, the order of a 24-bit TGA pixel: 0x123456 becomes 56
// 34 12.
std::vector<uint8_t> Bgr(std::initializer_list<uint32_t> rgbs)
{
    std::vector<uint8_t> out;
    for (uint32_t rgb : rgbs) {
        out.push_back(uint8_t(rgb));
        out.push_back(uint8_t(rgb >> 8));
        out.push_back(uint8_t(rgb >> 16));
    }
    return out;
}

// Sets only size and payload; the other fields keep their defaults, which decode as uncompressed
// 24-bit, top row first. The data length isn't checked here, so callers can pass short or
// run-length data.
TgaSpec Rgb24(uint16_t w, uint16_t h, std::vector<uint8_t> data)
{
    TgaSpec s;
    s.width = w;
    s.height = h;
    s.data = std::move(data);
    return s;
}

// The key needs blue and red of at least 252 and green of at most 3. 0xFC03FC sits on all three
// limits and is cleared; the next three cases miss by one in a single channel and stay opaque.
TEST(TgaFile, NearMagentaBecomesTransparentBlack)
{
    struct Case
    {
        uint32_t rgb;
        uint32_t want;
    } cases[] = {
        {0xFF00FF, 0x00000000}, {0xFC03FC, 0x00000000}, {0xFB00FF, 0xFFFB00FF},
        {0xFF04FF, 0xFFFF04FF}, {0xFF00FB, 0xFFFF00FB}, {0x123456, 0xFF123456},
    };
    for (const Case& c : cases) {
        Decoded d = Decode(MakeTga(Rgb24(1, 1, Bgr({c.rgb}))));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.pixels[0], c.want) << std::hex << c.rgb;
        EXPECT_EQ(d.alphaClass, c.want == 0 ? 1 : 0) << std::hex << c.rgb;
    }
}

TEST(TgaFile, PaletteIndexZeroIsTransparentWhateverItsColour)
{
    TgaSpec s;
    s.mapType = 1;
    s.imageType = 1;
    s.mapLength = 256;
    s.mapBits = 24;
    s.bits = 8;
    s.width = 3;
    s.height = 1;
    s.palette.assign(768, 0);
    s.palette[0] = 0x10, s.palette[1] = 0x20, s.palette[2] = 0x30; // entry 0: not magenta
    s.palette[6] = 0x40, s.palette[7] = 0x50, s.palette[8] = 0x60;
    s.data = {0, 2, 2};
    Decoded d = Decode(MakeTga(s));
    ASSERT_TRUE(d.ok);
    // Index 0 loses only its alpha and keeps its colour, unlike a magenta pixel, which becomes 0.
    EXPECT_EQ(d.pixels[0], 0x00302010u);
    EXPECT_EQ(d.pixels[1], 0xFF605040u);
    EXPECT_EQ(d.alphaClass, 1);

    s.imageType = 9; // the same as run-length packets
    // 0x00 heads a raw packet of one index, 0x81 a run of two: 0, 2, 2 again.
    s.data = {0x00, 0, 0x81, 2};
    Decoded rle = Decode(MakeTga(s));
    ASSERT_TRUE(rle.ok);
    EXPECT_EQ(rle.pixels, d.pixels);
}

TEST(TgaFile, BottomUpAndTopDownGiveTheSameImage)
{
    TgaSpec top = Rgb24(2, 2, Bgr({0x010203, 0x040506, 0x070809, 0x0A0B0C}));
    TgaSpec bottom = Rgb24(2, 2, Bgr({0x070809, 0x0A0B0C, 0x010203, 0x040506}));
    // Bit 0x20 would mean top row first. 0x08 leaves it clear, so the first stored row is the
    // bottom one.
    bottom.descriptor = 0x08; // other bits are ignored
    Decoded a = Decode(MakeTga(top)), b = Decode(MakeTga(bottom));
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.pixels[0], 0xFF010203u);
    EXPECT_EQ(a.pixels[3], 0xFF0A0B0Cu);
}

TEST(TgaFile, OriginsAreTakenOffTheSize)
{
    // 64 - 10 = 54 columns and 3 - 1 = 2 rows. The payload is only that big, so sizing the pixels
    // from 64 x 3 would run out of data.
    TgaSpec s = Rgb24(64, 3, std::vector<uint8_t>(54 * 2 * 3, 7));
    s.xOrigin = 10;
    s.yOrigin = 1;
    Decoded d = Decode(MakeTga(s));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 54);
    EXPECT_EQ(d.height, 2);
}

TEST(TgaFile, RunAcrossARowEndMatchesRawData)
{
    // 3 x 2, 32-bit: one raw packet of 2 pixels, then a run of 4 that crosses the row end.
    TgaSpec raw;
    raw.bits = 32;
    raw.width = 3;
    raw.height = 2;
    const std::vector<uint8_t> p = {1, 2, 3, 255}, q = {4, 5, 6, 128}, r = {7, 8, 9, 0};
    // The low seven bits hold the count less one: 0x01 is 2 raw pixels, 0x83 a run of 4, which
    // fills the last pixel of the first row and the whole second row.
    const std::vector<uint8_t> kRaw2 = {0x01}, kRun4 = {0x83};
    for (auto* px : {&p, &q, &r, &r, &r, &r})
        raw.data.insert(raw.data.end(), px->begin(), px->end());
    TgaSpec rle = raw;
    rle.imageType = 10;
    rle.data.clear();
    for (const std::vector<uint8_t>* part : {&kRaw2, &p, &q, &kRun4, &r})
        for (uint8_t byte : *part)
            rle.data.push_back(byte);
    Decoded a = Decode(MakeTga(raw)), b = Decode(MakeTga(rle));
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.pixels[1], 0x80060504u);
    EXPECT_EQ(a.alphaClass, 2);
}

TEST(TgaFile, RunPastThePictureEndIsCut)
{
    // 0x85 asks for 6 pixels where 2 remain. The surplus is dropped and the file still accepted.
    TgaSpec s = Rgb24(2, 1, {0x85, 1, 2, 3});
    s.imageType = 10;
    Decoded d = Decode(MakeTga(s));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, (std::vector<uint32_t>{0xFF030201u, 0xFF030201u}));
}

// Class 0 means every alpha is 255, 1 that only 0 and 255 occur with a 0 among them, 2 that some
// other value does. 254 and 1 show there is no tolerance at either end.
TEST(TgaFile, ThirtyTwoBitAlphaClasses)
{
    struct Case
    {
        uint8_t a0, a1;
        int alphaClass;
    } cases[] = {{255, 255, 0}, {0, 255, 1}, {0, 254, 2}, {1, 255, 2}};
    for (const Case& c : cases) {
        TgaSpec s;
        s.bits = 32;
        s.width = 2;
        s.height = 1;
        s.data = {0, 0, 0, c.a0, 0, 0, 0, c.a1};
        Decoded d = Decode(MakeTga(s));
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.alphaClass, c.alphaClass) << int(c.a0) << "," << int(c.a1);
    }
}

TEST(TgaFile, RefusesBadFiles)
{
    auto mapped = [] {
        TgaSpec s;
        s.mapType = 1, s.imageType = 1, s.mapLength = 256, s.mapBits = 24, s.bits = 8;
        s.width = 2, s.height = 2;
        s.palette.assign(768, 9);
        s.data = {1, 2, 3, 4};
        return s;
    };
    struct Case
    {
        const char* what;
        std::function<void(TgaSpec&)> edit;
    } cases[] = {
        {"16 bits", [](TgaSpec& s) { s.bits = 16, s.data.assign(8, 0); }},
        {"type 3", [](TgaSpec& s) { s.imageType = 3; }},
        {"type 11", [](TgaSpec& s) { s.imageType = 11; }},
        {"type 12", [](TgaSpec& s) { s.imageType = 12; }},
        {"colour-map type 2", [](TgaSpec& s) { s.mapType = 2; }},
        {"true colour with a map",
         [](TgaSpec& s) { s.mapType = 1, s.mapLength = 256, s.mapBits = 24, s.palette.assign(768, 0); }},
        {"8-bit true colour", [](TgaSpec& s) { s.bits = 8; }},
        {"zero width after origin", [](TgaSpec& s) { s.xOrigin = 2; }},
        {"origin beyond size", [](TgaSpec& s) { s.yOrigin = 9; }},
        {"too wide", [](TgaSpec& s) { s.width = 9000; }},
        {"truncated pixels", [](TgaSpec& s) { s.data.pop_back(); }},
        {"truncated run-length data",
         [](TgaSpec& s) { s.imageType = 10, s.data = {0x81, 1, 2, 3, 0x00, 1, 2}; }},
        {"huge run-length picture",
         [](TgaSpec& s) {
             s.imageType = 10, s.width = 8000, s.height = 8000, s.data = {0xFF, 1, 2, 3};
         }},
    };
    for (const Case& c : cases) {
        TgaSpec s = Rgb24(2, 2, std::vector<uint8_t>(12, 1));
        c.edit(s);
        EXPECT_FALSE(Decode(MakeTga(s)).ok) << c.what;
    }
    const std::function<void(TgaSpec&)> mappedCases[] = {
        [](TgaSpec& s) { s.mapLength = 255; },
        [](TgaSpec& s) { s.firstIndex = 1; },
        [](TgaSpec& s) { s.mapBits = 32; },
        [](TgaSpec& s) { s.mapType = 0, s.palette.clear(); },
        [](TgaSpec& s) { s.palette.resize(700), s.data.clear(); },
    };
    // Shows that the unedited mapped file is accepted, so a refusal below comes from the edit.
    ASSERT_TRUE(Decode(MakeTga(mapped())).ok);
    for (const auto& edit : mappedCases) {
        TgaSpec s = mapped();
        edit(s);
        EXPECT_FALSE(Decode(MakeTga(s)).ok);
    }
    EXPECT_FALSE(Decode({}).ok);
    EXPECT_FALSE(Decode(std::vector<uint8_t>(17, 0)).ok);
}

TEST(TgaFile, WriterOutputReadsBack)
{
    const std::vector<uint32_t> pixels = {0xFF102030, 0x80405060, 0x00000000,
                                          0xFFFFFFFF, 0x12345678, 0xFF000001};
    // A 24-bit file can't hold alpha, so that pass reads back opaque. Keep near-magenta colours
    // out of the list: they would come back as 0 there.
    for (bool withAlpha : {true, false}) {
        Decoded d = Decode(EncodeTga(pixels.data(), 3, 2, withAlpha));
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.width, 3);
        for (size_t i = 0; i < pixels.size(); ++i) {
            uint32_t want = withAlpha ? pixels[i] : (pixels[i] | 0xFF000000u);
            EXPECT_EQ(d.pixels[i], want) << i;
        }
    }
}

} // namespace
