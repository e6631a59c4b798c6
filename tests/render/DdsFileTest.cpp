/*
 * Builds small DDS files in memory and checks how they are read, written back, colour-keyed or
 * refused. A DdsSpec goes through MakeDdsHeader, pixel words or compressed blocks are appended,
 * and ParseDds turns the bytes into a DdsContents with one surface per face and level.
 * ApplyDdsColourKey edits such contents in place, and EncodeDds turns contents back into bytes for
 * a second parse. Some tests parse into the same DdsContents again, so a parse has to replace what
 * the last one left.
 */
#include "render/DdsFile.h"

#include "ImageFixtures.h"
#include "platform/ImageCodecs.h"

#include <gtest/gtest.h>

namespace {

using fixtures::DdsSpec;
using fixtures::MakeDdsHeader;

// Each word goes in low byte first, so 0x11223344 is stored as 44 33 22 11. The word count is not
// checked against the size in s.
std::vector<uint8_t> WithPixels32(DdsSpec s, const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> f = MakeDdsHeader(s);
    for (uint32_t w : words)
        fixtures::PutU32LE(f, w);
    return f;
}

TEST(DdsFile, ReadsMaskFormats)
{
    struct Case
    {
        const char* what;
        DdsSpec spec;
        // The bytes as they lie in the file, low byte first: 1F F8 is the word 0xF81F, which the
        // R5G6B5 masks split into red 31, green 0 and blue 31.
        std::vector<uint8_t> pixel;
        DdsFormat format;
        // Expected pixel as 0xAARRGGBB. Narrow channels are stretched to eight bits, so the
        // A4R4G4B4 word 0x8321 becomes 0x88332211. A format without alpha reads as FF, L8 repeats
        // its value in all three colours, and A8 has black colour.
        uint32_t want;
    } cases[] = {
        {"A8R8G8B8",
         {1, 1, 0, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
         {0x33, 0x22, 0x11, 0x80},
         DdsFormat::A8R8G8B8,
         0x80112233},
        {"X8R8G8B8",
         {1, 1, 0, 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0},
         {0x33, 0x22, 0x11, 0x00},
         DdsFormat::X8R8G8B8,
         0xFF112233},
        {"A8B8G8R8",
         {1, 1, 0, 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
         {0x11, 0x22, 0x33, 0x44},
         DdsFormat::A8B8G8R8,
         0x44112233},
        {"R8G8B8",
         {1, 1, 0, 0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0},
         {0x33, 0x22, 0x11},
         DdsFormat::R8G8B8,
         0xFF112233},
        {"R5G6B5",
         {1, 1, 0, 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0},
         {0x1F, 0xF8},
         DdsFormat::R5G6B5,
         0xFFFF00FF},
        {"A1R5G5B5",
         {1, 1, 0, 0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
         {0x00, 0x7C},
         DdsFormat::A1R5G5B5,
         0x00FF0000},
        {"A4R4G4B4",
         {1, 1, 0, 0x41, 0, 16, 0xF00, 0xF0, 0xF, 0xF000},
         {0x21, 0x83},
         DdsFormat::A4R4G4B4,
         0x88332211},
        {"L8", {1, 1, 0, 0x20000, 0, 8, 0xFF, 0, 0, 0}, {0x42}, DdsFormat::L8, 0xFF424242},
        {"A8", {1, 1, 0, 0x2, 0, 8, 0, 0, 0, 0xFF}, {0x42}, DdsFormat::A8, 0x42000000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = MakeDdsHeader(c.spec);
        f.insert(f.end(), c.pixel.begin(), c.pixel.end());
        DdsContents dds;
        ASSERT_TRUE(ParseDds(f.data(), f.size(), dds)) << c.what;
        EXPECT_EQ(dds.format, c.format) << c.what;
        EXPECT_EQ(dds.Surface(0, 0).pixels[0], c.want) << c.what;
    }
}

TEST(DdsFile, ReadsMipLevelsCubesAndTheTrailer)
{
    DdsSpec s;
    s.width = 4;
    s.height = 2;
    s.mipCount = 3;
    s.pfFlags = 0x41;
    s.a = 0xFF000000;
    // Levels of 4 x 2, 2 x 1 and 1 x 1 pixels, stored largest first.
    std::vector<uint32_t> words(8 + 2 + 1);
    // The index in the blue byte shows which word a pixel came from: level 2 starts at word 8 + 2
    // = 10, hence the 0x0A expected below.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = 0xFF000000u | uint32_t(i);
    std::vector<uint8_t> f = WithPixels32(s, words);
    DdsContents dds;
    ASSERT_TRUE(ParseDds(f.data(), f.size(), dds));
    ASSERT_EQ(dds.levelCount, 3);
    EXPECT_EQ(dds.Surface(0, 1).width, 2);
    EXPECT_EQ(dds.Surface(0, 1).height, 1);
    EXPECT_EQ(dds.Surface(0, 2).pixels[0], 0xFF00000Au);
    EXPECT_FALSE(dds.hasTrailer);

    AppendDdsTrailer(f, 1);
    ASSERT_TRUE(ParseDds(f.data(), f.size(), dds));
    EXPECT_TRUE(dds.hasTrailer);
    EXPECT_EQ(dds.trailerAlphaClass, 1);

    DdsSpec cube;
    cube.width = cube.height = 2;
    cube.caps2 = 0xFE00;
    // Six faces of 2 x 2 pixels take 24 words.
    std::vector<uint8_t> c = WithPixels32(cube, std::vector<uint32_t>(24, 0xFF123456u));
    ASSERT_TRUE(ParseDds(c.data(), c.size(), dds));
    EXPECT_TRUE(dds.cube);
    EXPECT_EQ(dds.surfaces.size(), 6u);
    cube.caps2 = 0xFC00; // not every face: a plain texture
    // Four words fill one 2 x 2 surface. If caps2, now without bit 0x200, still gave a cube, the
    // data would be 20 words short and the parse would fail.
    c = WithPixels32(cube, std::vector<uint32_t>(4, 0));
    ASSERT_TRUE(ParseDds(c.data(), c.size(), dds));
    EXPECT_FALSE(dds.cube);
}

TEST(DdsFile, PixelsThatReadLikeATrailerStayPixels)
{
    // The last three pixels of a trailer-less file hold the trailer's marks and a class.
    DdsSpec s;
    s.width = s.height = 2;
    s.pfFlags = 0x41;
    s.a = 0xFF000000;
    // The 2 x 2 size already accounts for all four words, so the marks lie inside the pixel data
    // and nothing is left over for a trailer.
    std::vector<uint8_t> f = WithPixels32(s, {0x11223344u, kDdsTrailerMark0, kDdsTrailerMark1, 2});
    DdsContents dds;
    ASSERT_TRUE(ParseDds(f.data(), f.size(), dds));
    EXPECT_FALSE(dds.hasTrailer);
    EXPECT_EQ(dds.Surface(0, 0).pixels[3], 2u);
    std::vector<uint8_t> again = EncodeDds(dds); // ends in the same twelve bytes
    DdsContents back;
    ASSERT_TRUE(ParseDds(again.data(), again.size(), back));
    EXPECT_FALSE(back.hasTrailer);
    EXPECT_EQ(back.Surface(0, 0).pixels, dds.Surface(0, 0).pixels);

    // Now a trailer follows the pixels. Its class 1 differs from the 2 in the last pixel, so the
    // check shows which of them was read.
    AppendDdsTrailer(f, 1);
    ASSERT_TRUE(ParseDds(f.data(), f.size(), dds));
    EXPECT_TRUE(dds.hasTrailer);
    EXPECT_EQ(dds.trailerAlphaClass, 1);
    EXPECT_EQ(dds.Surface(0, 0).pixels[3], 2u);
}

TEST(DdsFile, ColourKeyTurnsOpaqueMagentaTransparent)
{
    DdsSpec s;
    s.width = 2;
    s.height = 1;
    // Both words have a zero top byte yet read as opaque, as the 0xFFFE00FF below shows. The
    // second misses the key by one step of red and has to survive.
    std::vector<uint8_t> f = WithPixels32(s, {0x00FF00FF, 0x00FE00FF});
    DdsContents dds;
    ASSERT_TRUE(ParseDds(f.data(), f.size(), dds));
    EXPECT_EQ(ApplyDdsColourKey(dds), 1u);
    EXPECT_EQ(dds.Surface(0, 0).pixels[0], 0u);
    EXPECT_EQ(dds.Surface(0, 0).pixels[1], 0xFFFE00FFu);

    // DXT1 keeps its blocks when nothing is keyed, and is decoded when something is.
    std::vector<uint32_t> magenta(16, 0xFFFF00FFu), grey(16, 0xFF808080u);
    for (auto* pixels : {&magenta, &grey}) {
        DdsSpec d;
        d.pfFlags = 0x4;
        d.fourCC = 0x31545844; // "DXT1"
        std::vector<uint8_t> file = MakeDdsHeader(d);
        std::vector<uint8_t> blocks(DxtStorageSize(DxtKind::Dxt1, 4, 4));
        // Magenta fits 5-6-5 colour exactly (31, 0, 31), so the decoded block still equals the key
        // after lossy compression.
        ASSERT_TRUE(CompressDxt(DxtKind::Dxt1, pixels->data(), 4, 4, blocks.data(), blocks.size()));
        file.insert(file.end(), blocks.begin(), blocks.end());
        ASSERT_TRUE(ParseDds(file.data(), file.size(), dds));
        ASSERT_EQ(dds.format, DdsFormat::Dxt1);
        size_t keyed = ApplyDdsColourKey(dds);
        if (pixels == &magenta) {
            EXPECT_EQ(keyed, 16u);
            EXPECT_TRUE(dds.decoded);
            EXPECT_EQ(dds.Surface(0, 0).pixels, std::vector<uint32_t>(16, 0u));
        } else {
            EXPECT_EQ(keyed, 0u);
            EXPECT_FALSE(dds.decoded);
            EXPECT_EQ(dds.Surface(0, 0).blocks, blocks);
        }
    }
}

TEST(DdsFile, WriterOutputReadsBack)
{
    for (DdsFormat format : {DdsFormat::A8R8G8B8, DdsFormat::X8R8G8B8, DdsFormat::Dxt3}) {
        DdsContents c;
        c.format = format;
        c.width = 8;
        c.height = 4;
        c.levelCount = 4;
        c.surfaces.resize(4);
        for (int level = 0; level < 4; ++level) {
            DdsSurface& s = c.surfaces[size_t(level)];
            // On level 3 the shift gives 4 >> 3 = 0, so the height is held at 1.
            s.width = std::max(1, 8 >> level);
            s.height = std::max(1, 4 >> level);
            // The level number changes the blue byte, 0x40 to 0x43, so uncompressed levels in the
            // wrong order would show up.
            s.pixels.assign(size_t(s.width) * size_t(s.height), 0x80C08040u + uint32_t(level));
            if (format == DdsFormat::Dxt3) {
                s.blocks.resize(DxtStorageSize(DxtKind::Dxt3, s.width, s.height));
                CompressDxt(DxtKind::Dxt3, s.pixels.data(), s.width, s.height, s.blocks.data(),
                            s.blocks.size());
            }
        }
        std::vector<uint8_t> file = EncodeDds(c);
        ASSERT_FALSE(file.empty());
        DdsContents back;
        ASSERT_TRUE(ParseDds(file.data(), file.size(), back));
        EXPECT_EQ(back.format, format);
        ASSERT_EQ(back.levelCount, 4);
        for (int level = 0; level < 4; ++level) {
            if (format == DdsFormat::Dxt3) {
                // DXT3 is lossy, so the stored blocks are compared and not the colours.
                EXPECT_EQ(back.Surface(0, level).blocks, c.surfaces[size_t(level)].blocks);
            } else {
                // X8R8G8B8 drops the alpha: 0x80C08040 comes back as 0xFFC08040.
                uint32_t want =
                    c.surfaces[size_t(level)].pixels[0] | (format == DdsFormat::X8R8G8B8 ? 0xFF000000u : 0);
                EXPECT_EQ(back.Surface(0, level).pixels[0], want);
            }
        }
    }
}

TEST(DdsFile, RefusesBadFiles)
{
    DdsSpec good;
    good.width = 2;
    good.height = 2;
    std::vector<uint8_t> base = WithPixels32(good, std::vector<uint32_t>(4, 0));
    DdsContents dds;
    // The unedited file has to parse, or the refusals below would prove nothing about the edits.
    ASSERT_TRUE(ParseDds(base.data(), base.size(), dds));
    struct Case
    {
        const char* what;
        // Offsets count from the start of the file and numbers are little-endian: the height
        // begins at byte 12, so setting byte 14 to 1 turns 2 into 0x10002, or 65538.
        std::function<void(std::vector<uint8_t>&)> edit;
    } cases[] = {
        {"empty", [](auto& f) { f.clear(); }},
        {"header only", [](auto& f) { f.resize(100); }},
        {"magic", [](auto& f) { f[0] = 'X'; }},
        {"header size", [](auto& f) { f[4] = 100; }},
        {"pixel-format size", [](auto& f) { f[76] = 31; }},
        {"zero width", [](auto& f) { f[16] = 0; }},
        {"huge height", [](auto& f) { f[14] = 1; }},
        {"unknown FourCC", [](auto& f) { f[80] = 4, f[84] = 'A', f[85] = 'T', f[86] = 'I', f[87] = '2'; }},
        {"bit count 12", [](auto& f) { f[88] = 12; }},
        {"truncated data", [](auto& f) { f.pop_back(); }},
        {"truncated mip levels", [](auto& f) { f[10] = 2, f[28] = 2; }},
        {"non-square cube", [](auto& f) { f[113] = 0xFE, f[12] = 1; }},
        {"trailer on a bare header",
         [](auto& f) {
             // 128 bytes are the magic and the header. The trailer is then all that follows and
             // must not pass for the missing pixels.
             f.resize(128);
             AppendDdsTrailer(f, 2);
         }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = base;
        c.edit(f);
        EXPECT_FALSE(ParseDds(f.data(), f.size(), dds)) << c.what;
    }
}

} // namespace
