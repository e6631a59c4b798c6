/*
 * Decodes PNG files built in memory and checks the error, size, alpha class and ARGB pixels that
 * come back through Decode. Most files are made by MakePng from a PngSpec, whose sample function
 * also supplies the expected values; others come from the project's own encoders or are put
 * together chunk by chunk. Formats that must decode come first, then the decoder's particular
 * rules on palettes, transparency and checksums, then files that must be refused. Where a header
 * field is patched or read by position, the offset counts from the start of the file.
 */
#include "render/PngFile.h"

#include "ImageFixtures.h"
#include "platform/ImageCodecs.h"
#include "render/Image.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using fixtures::MakePng;
using fixtures::PngSpec;

// The alpha class starts at -1, which is no valid class, so a result the decoder did not fill in
// cannot pass for one.
struct Decoded
{
    PngError error = PngError::None;
    int width = 0, height = 0, alphaClass = -1;
    std::vector<uint32_t> pixels;
};

// The fields are handed to the decoder by reference, so whatever it stored before a failure is
// still visible in the result.
Decoded Decode(const std::vector<uint8_t>& file)
{
    Decoded d;
    d.error = DecodePng(file.data(), file.size(), d.width, d.height, d.alphaClass, d.pixels);
    return d;
}

// Each argument must be below 256, or it spills into the neighbouring channel.
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

// Entry i is (3i, 255 - i, 7i), each cut to a byte; entry 2 is (6, 253, 14). Green alone differs
// between any two entries up to 256, so a wrong index shows up as a wrong colour.
std::vector<uint8_t> TestPalette(int entries)
{
    std::vector<uint8_t> p;
    for (int i = 0; i < entries; ++i) {
        p.push_back(uint8_t(i * 3));
        p.push_back(uint8_t(255 - i));
        p.push_back(uint8_t(i * 7));
    }
    return p;
}

// The file without its last n bytes; a file shorter than that becomes empty (never longer).
void CutEnd(std::vector<uint8_t>& file, size_t n)
{
    file.resize(file.size() > n ? file.size() - n : 0);
}

// The PNG colour type number (0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA) and the bits
// per sample.
struct FormatCase
{
    int colourType;
    int depth;
};

class PngFormats : public ::testing::TestWithParam<std::tuple<FormatCase, int>>
{
};

// Every colour type and depth, plain and interlaced, against pixels worked out from the samples
// the writer was given. The odd size leaves partial bytes, blocks and passes.
TEST_P(PngFormats, DecodesEveryPixel)
{
    auto [format, interlace] = GetParam();
    PngSpec s;
    s.width = 13;
    s.height = 11;
    s.colourType = format.colourType;
    s.depth = format.depth;
    s.interlace = interlace;
    uint32_t maxValue = (1u << format.depth) - 1;
    int paletteEntries = format.colourType == 3 ? std::min(256, 1 << format.depth) : 0;
    s.sample = [&](int x, int y, int c) {
        // The sum is at most 304 here, so without the factor 257 a 16-bit sample would have a high
        // byte of 0 or 1 and the test could hardly tell one pixel from another.
        uint32_t v = uint32_t(x * 7 + y * 13 + c * 29 + 3) * (format.depth == 16 ? 257u : 1u);
        // Indices are kept inside the palette, since an index past its end is a case of its own.
        if (format.colourType == 3)
            return v % uint32_t(paletteEntries);
        return v % (maxValue + 1);
    };
    if (paletteEntries)
        s.palette = TestPalette(paletteEntries);
    Decoded d = Decode(MakePng(s));
    ASSERT_EQ(d.error, PngError::None);
    ASSERT_EQ(d.width, 13);
    ASSERT_EQ(d.height, 11);
    ASSERT_EQ(d.pixels.size(), size_t(13 * 11));

    // 16-bit samples are expected to be reduced by dropping the low byte, without rounding.
    auto hi = [&](uint32_t v) { return format.depth == 16 ? v >> 8 : v; };
    bool anyPartial = false, anyZero = false, indexZero = false;
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 13; ++x) {
            uint32_t want = 0;
            switch (format.colourType) {
            case 0: {
                uint32_t v = s.sample(x, y, 0);
                // Low depths are stretched to the full range: at 2 bits, sample 1 becomes 1 * 255
                // / 3 = 85. The division is exact for 1, 2 and 4 bits.
                uint32_t shown = format.depth < 8 ? v * 255 / maxValue : hi(v);
                want = Argb(255, shown, shown, shown);
                break;
            }
            case 2:
                want = Argb(255, hi(s.sample(x, y, 0)), hi(s.sample(x, y, 1)), hi(s.sample(x, y, 2)));
                break;
            case 3: {
                uint32_t i = s.sample(x, y, 0);
                // At 8 bits the decoder treats palette index 0 as transparent; at lower depths an
                // index is opaque unless a tRNS chunk says otherwise.
                uint32_t alpha = format.depth == 8 && i == 0 ? 0 : 255;
                indexZero |= i == 0;
                want = Argb(alpha, s.palette[3 * i], s.palette[3 * i + 1], s.palette[3 * i + 2]);
                break;
            }
            case 4: {
                uint32_t g = hi(s.sample(x, y, 0)), a = hi(s.sample(x, y, 1));
                want = Argb(a, g, g, g);
                break;
            }
            case 6:
                want = Argb(hi(s.sample(x, y, 3)), hi(s.sample(x, y, 0)), hi(s.sample(x, y, 1)),
                            hi(s.sample(x, y, 2)));
                break;
            }
            uint32_t a = want >> 24;
            anyPartial |= a > 0 && a < 255;
            anyZero |= a == 0;
            ASSERT_EQ(d.pixels[size_t(y) * 13 + size_t(x)], want) << "at " << x << "," << y;
        }
    }
    // Grey and RGB without tRNS stay at class 0. For the others the class follows from the alphas
    // gathered above, with partial alpha outranking full transparency.
    int wantClass = 0;
    if (format.colourType == 3 && format.depth == 8)
        wantClass = indexZero ? 1 : 0;
    else if (format.colourType != 0 && format.colourType != 2)
        wantClass = anyPartial ? 2 : anyZero ? 1 : 0;
    EXPECT_EQ(d.alphaClass, wantClass);
}

// Fifteen pairs of colour type and depth, each plain and interlaced, make thirty runs.
INSTANTIATE_TEST_SUITE_P(
    AllFormats, PngFormats,
    ::testing::Combine(::testing::Values(FormatCase{0, 1}, FormatCase{0, 2}, FormatCase{0, 4},
                                         FormatCase{0, 8}, FormatCase{0, 16}, FormatCase{2, 8},
                                         FormatCase{2, 16}, FormatCase{3, 1}, FormatCase{3, 2},
                                         FormatCase{3, 4}, FormatCase{3, 8}, FormatCase{4, 8},
                                         FormatCase{4, 16}, FormatCase{6, 8}, FormatCase{6, 16}),
                       ::testing::Values(0, 1)));

TEST(PngFile, LibpngWrittenFileDecodesToTheWrittenPixels)
{
    for (bool withAlpha : {true, false}) {
        std::vector<uint32_t> pixels(37 * 23);
        // Multiplying by a large odd constant gives each pixel a different value and spreads it
        // over the four channels, alpha included.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint32_t(i * 2654435761u);
        std::vector<uint8_t> file;
        ASSERT_TRUE(EncodePng(pixels.data(), 37, 23, withAlpha, file));
        Decoded d = Decode(file);
        ASSERT_EQ(d.error, PngError::None);
        ASSERT_EQ(d.width, 37);
        // A file written without alpha must come back opaque, so the expected pixel has its alpha
        // byte forced to 255.
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(d.pixels[i], withAlpha ? pixels[i] : (pixels[i] | 0xFF000000u)) << i;
        EXPECT_EQ(d.alphaClass, withAlpha ? 2 : 0);
    }
}

// The palette writer's files (at each index depth it picks) read back to the very pixels and
// alpha class the RGBA file gives; pictures a palette file cannot carry are refused.
TEST(PngFile, PaletteWrittenFileDecodesLikeTheRgbaFile)
{
    // The limits follow from how the decoder reads palettes. Partial alpha needs tRNS, which
    // counts only at 4 bits or less, so 16 colours pass and 17 do not. Without partial alpha, 8
    // bits serve, with index 0 as the transparent entry: 200 colours including a transparent one
    // fit, as do 255 opaque ones, but 300 are too many.
    struct Case
    {
        int colours;
        bool partialAlpha;
        bool transparent;
        bool accepted;
    };
    for (const Case c : {Case{2, true, true, true}, Case{4, false, true, true}, Case{16, true, true, true},
                         Case{200, false, true, true}, Case{255, false, false, true},
                         Case{17, true, true, false}, Case{300, false, true, false}}) {
        std::vector<uint32_t> pixels(61 * 29);
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Each colour runs for three pixels. The 1769 pixels make 590 runs, so even the case
            // with 300 colours shows each of them.
            const uint32_t k = uint32_t(i / 3 % size_t(c.colours));
            // The odd multiplier keeps the low 24 bits different for different k, so the picture
            // has exactly the stated number of colours.
            uint32_t p = 0xFF000000u | (k * 2654435761u & 0xFFFFFFu);
            if (c.partialAlpha && k == 1)
                p = (p & 0xFFFFFFu) | 0x80000000u;
            if (c.transparent && k == 0)
                p = 0;
            pixels[i] = p;
        }
        std::vector<uint8_t> file, rgba;
        ASSERT_EQ(EncodePalettePng(pixels.data(), 61, 29, file), c.accepted) << c.colours;
        if (!c.accepted) {
            // A refusal must leave the output empty.
            EXPECT_TRUE(file.empty());
            continue;
        }
        ASSERT_TRUE(EncodePng(pixels.data(), 61, 29, true, rgba));
        Decoded d = Decode(file), want = Decode(rgba);
        ASSERT_EQ(d.error, PngError::None) << c.colours;
        // Byte 25 follows the 8-byte signature, the 8 bytes of chunk length and type, the width,
        // the height and the depth.
        EXPECT_EQ(file[25], 3) << "colour type";
        EXPECT_EQ(d.pixels, pixels) << c.colours;
        // The two decodes take different paths to the class, one from the palette and one from the
        // pixels' own alpha, and must agree.
        EXPECT_EQ(d.alphaClass, want.alphaClass) << c.colours;
    }
}

TEST(PngFile, EightBitPaletteIndexZeroIsTransparentAndTrnsIsIgnored)
{
    PngSpec s;
    s.width = 8;
    s.height = 1;
    s.colourType = 3;
    s.sample = [](int x, int, int) { return uint32_t(x); };
    s.palette = TestPalette(8);
    s.palette[0] = 255, s.palette[1] = 0, s.palette[2] = 0; // index 0 is red
    s.trns = {255, 255, 255, 255, 255, 128};                // entry 5 half transparent
    Decoded d = Decode(MakePng(s));
    ASSERT_EQ(d.error, PngError::None);
    // Just the alpha is dropped; the red of entry 0 stays in the pixel.
    EXPECT_EQ(d.pixels[0], Argb(0, 255, 0, 0));
    // The tRNS value of 128 for entry 5 has no effect at 8 bits.
    EXPECT_EQ(d.pixels[5] >> 24, 255u);
    EXPECT_EQ(d.alphaClass, 1);
}

TEST(PngFile, EightBitIndexBeyondThePaletteReadsAnUnsetEntry)
{
    PngSpec s;
    s.width = 4;
    s.height = 1;
    s.colourType = 3;
    s.sample = [](int x, int, int) { return uint32_t(x); };
    // Two entries for indices 0 to 3: index 1 is the last real one, and 2 and 3 must read as
    // opaque black without an error. At lower depths the same situation is refused with
    // PaletteIndexOutOfRange.
    s.palette = TestPalette(2);
    Decoded d = Decode(MakePng(s));
    ASSERT_EQ(d.error, PngError::None);
    EXPECT_EQ(d.pixels[1], Argb(255, 3, 254, 7));
    EXPECT_EQ(d.pixels[2], Argb(255, 0, 0, 0));
    EXPECT_EQ(d.pixels[3], Argb(255, 0, 0, 0));
}

TEST(PngFile, ZeroLengthImageDataChunksAreSkipped)
{
    PngSpec s;
    s.width = 5;
    s.height = 3;
    s.sample = [](int x, int y, int c) { return uint32_t(x * 40 + y * 9 + c) & 255; };
    Decoded plain = Decode(MakePng(s));
    // The first four bytes of an extra chunk are its type and the rest its data, so the two IDAT
    // entries have length zero. They must neither end the image data nor disturb it.
    s.extraChunks = {{'I', 'D', 'A', 'T'}, {'g', 'A', 'M', 'A', 0, 0, 0xB1, 0x8F}, {'I', 'D', 'A', 'T'}};
    Decoded d = Decode(MakePng(s));
    ASSERT_EQ(d.error, PngError::None);
    EXPECT_EQ(d.pixels, plain.pixels);
}

TEST(PngFile, LowDepthPaletteUsesTrnsAlphas)
{
    PngSpec s;
    s.width = 4;
    s.height = 1;
    s.colourType = 3;
    s.depth = 4;
    s.sample = [](int x, int, int) { return uint32_t(x); };
    s.palette = TestPalette(4);
    // Unlike at 8 bits, the table is honoured here: index 0 stays opaque because its entry says
    // 255, and index 1 gets 128, which makes the class 2.
    s.trns = {255, 128};
    Decoded d = Decode(MakePng(s));
    ASSERT_EQ(d.error, PngError::None);
    EXPECT_EQ(d.pixels[0] >> 24, 255u);
    EXPECT_EQ(d.pixels[1] >> 24, 128u);
    EXPECT_EQ(d.alphaClass, 2);
}

TEST(PngFile, RgbKeyMakesExactlyThatColourTransparent)
{
    PngSpec s;
    s.width = 3;
    s.height = 1;
    s.colourType = 2;
    // The second and third colours miss the key by one step in green and in red, so a tolerant
    // comparison would be caught.
    const uint32_t colours[3][3] = {{0, 255, 0}, {0, 254, 0}, {1, 255, 0}};
    s.sample = [&](int x, int, int c) { return colours[x][c]; };
    // The key is three 16-bit big-endian samples, here 0, 255 and 0. The matching pixel keeps its
    // colour and loses its alpha.
    s.trns = {0, 0, 0, 255, 0, 0};
    Decoded d = Decode(MakePng(s));
    ASSERT_EQ(d.error, PngError::None);
    EXPECT_EQ(d.pixels[0], Argb(0, 0, 255, 0));
    EXPECT_EQ(d.pixels[1], Argb(255, 0, 254, 0));
    EXPECT_EQ(d.pixels[2], Argb(255, 1, 255, 0));
    EXPECT_EQ(d.alphaClass, 1);
}

TEST(PngFile, FourBitGreyKeyMakesOnlyWhiteTransparent)
{
    PngSpec s;
    s.width = 16;
    s.height = 1;
    s.colourType = 0;
    s.depth = 4;
    s.sample = [](int x, int, int) { return uint32_t(x); };
    // The key is given in raw 4-bit units, so 15 has to be compared with the sample before it is
    // stretched to 255.
    s.trns = {0, 15};
    Decoded d = Decode(MakePng(s));
    ASSERT_EQ(d.error, PngError::None);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(d.pixels[size_t(x)] >> 24, x == 15 ? 0u : 255u) << x;
    EXPECT_EQ(d.pixels[15] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(d.alphaClass, 1);
}

TEST(PngFile, InterlacedMatchesPlain)
{
    PngSpec s;
    // Neither side is a multiple of 8, so the interlace pattern is cut off at the right and bottom
    // edges.
    s.width = 29;
    s.height = 17;
    s.sample = [](int x, int y, int c) { return uint32_t(x * 31 + y * 17 + c * 101) & 255; };
    Decoded plain = Decode(MakePng(s));
    s.interlace = 1;
    Decoded interlaced = Decode(MakePng(s));
    ASSERT_EQ(plain.error, PngError::None);
    ASSERT_EQ(interlaced.error, PngError::None);
    EXPECT_EQ(plain.pixels, interlaced.pixels);
}

TEST(PngFile, ChecksumsAreNotVerifiedAndImageDataMaySpanChunks)
{
    PngSpec s;
    s.width = 9;
    s.height = 7;
    s.sample = [](int x, int y, int c) { return uint32_t(x + y + c) & 255; };
    Decoded good = Decode(MakePng(s));
    // Both the chunk CRCs and the zlib Adler-32 are made wrong and the data is split into five
    // pieces; the pixels must equal those of the intact file.
    s.badCrc = true;
    s.badAdler = true;
    s.idatPieces = 5;
    Decoded damaged = Decode(MakePng(s));
    ASSERT_EQ(damaged.error, PngError::None);
    EXPECT_EQ(damaged.pixels, good.pixels);
}

TEST(PngFile, UnknownAncillaryChunkIsSkippedUnknownCriticalFails)
{
    PngSpec s;
    s.width = 2;
    s.height = 2;
    s.sample = [](int, int, int) { return 7u; };
    s.extraChunks = {{'t', 'E', 'S', 't', 1, 2, 3}};
    EXPECT_EQ(Decode(MakePng(s)).error, PngError::None);
    // In PNG the case of the first letter decides: lower case marks a chunk that may be skipped,
    // upper case one that a decoder must understand.
    s.extraChunks = {{'T', 'E', 'S', 'T', 1, 2, 3}};
    EXPECT_EQ(Decode(MakePng(s)).error, PngError::UnknownCriticalChunk);
}

// Damaged or refused files: each gets its own error and no pixels.
TEST(PngFile, RefusesBrokenFiles)
{
    PngSpec base;
    base.width = 4;
    base.height = 4;
    base.sample = [](int x, int y, int c) { return uint32_t(x * y + c) & 255; };
    const std::vector<uint8_t> good = MakePng(base);

    struct Case
    {
        const char* what;
        std::function<std::vector<uint8_t>()> make;
        PngError error;
    };
    // Patches bytes of the good file. The CRC is not recomputed, which works because the decoder
    // does not verify it. The inner lambda captures by copy, since the edit parameter is gone once
    // this helper has returned.
    auto edited = [&](std::function<void(std::vector<uint8_t>&)> edit) {
        return [=] {
            std::vector<uint8_t> f = good;
            edit(f);
            return f;
        };
    };
    // Changes the spec and writes the file anew, for faults that alter chunks or their lengths and
    // are not a matter of one byte.
    auto built = [&](std::function<void(PngSpec&)> edit) {
        return [=] {
            PngSpec s = base;
            edit(s);
            return MakePng(s);
        };
    };
    // Offsets used by the edits: 8 to 11 IHDR length, 12 type, 16 to 19 width, 24 depth, 25 colour
    // type, 26 compression, 27 filter, 28 interlace. Setting byte 17 to 1 makes the width 65540.
    // IEND takes the last 12 bytes, so cutting 12 removes exactly that chunk, while cutting 20
    // also reaches into the one before it.
    const Case cases[] = {
        {"empty", [] { return std::vector<uint8_t>(); }, PngError::TooShort},
        {"28 bytes", edited([](auto& f) { f.resize(28); }), PngError::TooShort},
        {"signature", edited([](auto& f) { f[1] = 'Q'; }), PngError::BadSignature},
        {"first chunk not IHDR", edited([](auto& f) { f[12] = 'X'; }), PngError::NoHeader},
        {"IHDR length", edited([](auto& f) { f[11] = 14; }), PngError::BadHeaderLength},
        {"compression method", edited([](auto& f) { f[26] = 1; }), PngError::BadCompressionMethod},
        {"filter method", edited([](auto& f) { f[27] = 1; }), PngError::BadFilterMethod},
        {"interlace method", edited([](auto& f) { f[28] = 2; }), PngError::BadInterlaceMethod},
        {"colour type 5", edited([](auto& f) { f[25] = 5; }), PngError::BadColourTypeOrDepth},
        {"RGB depth 4", built([](auto& s) { s.colourType = 2, s.depth = 4; }),
         PngError::BadColourTypeOrDepth},
        {"palette depth 16", edited([](auto& f) { f[25] = 3, f[24] = 16; }), PngError::BadColourTypeOrDepth},
        {"zero width", built([](auto& s) { s.width = 0; }), PngError::TooLarge},
        {"too wide", edited([](auto& f) { f[17] = 0x01; }), PngError::TooLarge},
        {"truncated in a chunk", edited([](auto& f) { CutEnd(f, 20); }), PngError::ChunkPastEnd},
        {"no IEND", edited([](auto& f) { CutEnd(f, 12); }), PngError::NoEnd},
        {"palette over 256", built([](auto& s) {
             s.extraChunks = {{'P', 'L', 'T', 'E'}};
             // Four bytes of type plus 771 of data, which is 257 entries of three bytes, one more
             // than allowed.
             s.extraChunks[0].resize(4 + 771);
         }),
         PngError::PaletteTooLarge},
        {"tRNS beyond palette", built([](auto& s) {
             s.colourType = 3, s.palette = TestPalette(2), s.trns = {1, 2, 3};
             s.sample = [](int, int, int) { return 1u; };
         }),
         PngError::TransparencyTooLarge},
        {"grey tRNS of 6 bytes", built([](auto& s) { s.colourType = 0, s.trns = {0, 1, 0, 1, 0, 1}; }),
         PngError::BadTransparencyLength},
        {"tRNS on RGBA", built([](auto& s) {
             s.trns = {0, 1};
         }),
         PngError::TransparencyNotAllowed},
        {"palette image without PLTE", built([](auto& s) {
             s.colourType = 3;
             s.sample = [](int, int, int) { return 0u; };
         }),
         PngError::NoPalette},
        {"low-depth index beyond palette", built([](auto& s) {
             s.colourType = 3, s.depth = 2, s.palette = TestPalette(2);
             s.sample = [](int x, int, int) { return uint32_t(x); };
         }),
         PngError::PaletteIndexOutOfRange},
    };
    for (const Case& c : cases) {
        Decoded d = Decode(c.make());
        EXPECT_EQ(d.error, c.error) << c.what;
        // No refused file may hand back part of a picture.
        EXPECT_TRUE(d.pixels.empty()) << c.what;
    }
}

// Files whose image data is wrong: built by hand around a chosen zlib stream.
TEST(PngFile, RefusesBrokenImageData)
{
    // Wraps the given bytes as the single IDAT of a 2 x 2 image at 8-bit grey, so the inflated
    // data should be two rows of one filter byte and two samples.
    auto withData = [](std::vector<uint8_t> z) {
        std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::vector<uint8_t> ihdr;
        fixtures::PutU32BE(ihdr, 2);
        fixtures::PutU32BE(ihdr, 2);
        ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
        fixtures::PngChunk(f, "IHDR", ihdr);
        fixtures::PngChunk(f, "IDAT", z);
        fixtures::PngChunk(f, "IEND", {});
        return f;
    };
    // The length goes in as the room available and comes back as the bytes written, hence the
    // second resize.
    auto zlibOf = [](std::vector<uint8_t> raw) {
        uLongf n = compressBound(uLong(raw.size()));
        std::vector<uint8_t> z(n);
        compress2(z.data(), &n, raw.data(), uLong(raw.size()), 9);
        z.resize(n);
        return z;
    };
    // The first row uses filter 0 and the second filter 1. This must decode, so the failures below
    // come from the stream and not from the chunks around it.
    const std::vector<uint8_t> goodRaw = {0, 1, 2, 1, 3, 4};
    ASSERT_EQ(Decode(withData(zlibOf(goodRaw))).error, PngError::None);

    std::vector<uint8_t> badCheck = zlibOf(goodRaw);
    // The first two zlib bytes, read as one big-endian number, must be divisible by 31; flipping
    // the lowest bit breaks that.
    badCheck[1] ^= 1;
    std::vector<uint8_t> badMethod = {0x79, 0x9C};
    // The low nibble of 0x79 is 9, where deflate is 8. The second byte is chosen to satisfy the
    // divisibility check, or that would fail first: 30976 % 31 = 7, so it is 24, and 31000 = 31 *
    // 1000.
    badMethod[1] = uint8_t(31 - (0x79 * 256) % 31);
    // 0x78BB also passes the check, being 31 * 997, and has bit 0x20 of its second byte set, which
    // announces a preset dictionary.
    std::vector<uint8_t> dictionary = {0x78, 0xBB, 0, 0, 0, 0};
    // A valid header followed by ones: the first block would have type 3, which deflate reserves.
    std::vector<uint8_t> garbage = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
    // One row where the header promises two, in a stream that is itself complete.
    std::vector<uint8_t> shortData = zlibOf({0, 1, 2});
    // The length is right, but PNG filter types end at 4.
    std::vector<uint8_t> badFilter = zlibOf({5, 1, 2, 0, 3, 4});
    struct Case
    {
        const char* what;
        std::vector<uint8_t> z;
        PngError error;
    } cases[] = {
        {"no data", {}, PngError::NoImageData},
        {"one byte", {0x78}, PngError::NoImageData},
        {"header check", badCheck, PngError::BadZlibHeader},
        {"window too large", badMethod, PngError::BadZlibMethod},
        {"preset dictionary", dictionary, PngError::PresetDictionary},
        {"not deflate", garbage, PngError::BadDeflateData},
        {"too little data", shortData, PngError::ImageDataTooShort},
        {"filter type 5", badFilter, PngError::BadFilterType},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(withData(c.z)).error, c.error) << c.what;
}

TEST(PngFile, HeaderSizeIsPassedOutOnLaterFailure)
{
    PngSpec s;
    s.width = 5;
    s.height = 3;
    s.sample = [](int, int, int) { return 0u; };
    std::vector<uint8_t> f = MakePng(s);
    // Dropping the final 12 bytes removes IEND. The header has been read by then, so the size is
    // still reported along with the error.
    f.resize(f.size() - 12);
    Decoded d = Decode(f);
    EXPECT_EQ(d.error, PngError::NoEnd);
    EXPECT_EQ(d.width, 5);
    EXPECT_EQ(d.height, 3);
}

} // namespace
