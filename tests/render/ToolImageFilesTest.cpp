// Image files written by another tool (tests/data/images, made by make-fixtures.sh there): every
// file decodes to the pixels that tool reads back from it (NAME.rgba beside it), changed only
// where the engine's own transparency rules say so.
#include "core/DataFile.h"
#include "platform/ImageCodecs.h"
#include "platform/gpu/GpuDevice.h"
#include "render/DdsFile.h"
#include "render/DeviceTexture.h"
#include "render/Image.h"
#include "render/PngFile.h"
#include "render/Texture.h"
#include "render/TextureTable.h"
#include "render/TgaFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kFolder = std::string(ZYFOR_TEST_DATA_DIR) + "/images/";

std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(kFolder + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tool's reading of the file as engine pixels 0xAARRGGBB.
std::vector<uint32_t> ToolPixels(const std::string& file)
{
    std::vector<uint8_t> rgba = ReadFixture(file.substr(0, file.rfind('.')) + ".rgba");
    std::vector<uint32_t> out(rgba.size() / 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint32_t(rgba[4 * i + 3]) << 24 | uint32_t(rgba[4 * i]) << 16 |
                 uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
    return out;
}

// How the engine's pixels differ from the tool's.
enum class Rule
{
    Same,
    // 8-bit palette: only index 0 is transparent and the tRNS alphas are not used. `indexZero`
    // is the tool's reading of entry 0 (colour and tRNS alpha).
    PaletteIndexZero,
    // 24-bit TGA: near magenta becomes transparent black.
    NearMagenta,
};

std::vector<uint32_t> Expected(const std::string& file, Rule rule, uint32_t indexZero)
{
    std::vector<uint32_t> px = ToolPixels(file);
    for (uint32_t& p : px) {
        if (rule == Rule::PaletteIndexZero) {
            p = p == indexZero ? (p & 0x00FFFFFFu) : (p | 0xFF000000u);
        } else if (rule == Rule::NearMagenta) {
            uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (b >= 252 && g <= 3 && r >= 252)
                p = 0;
        }
    }
    return px;
}

struct PngCase
{
    const char* file;
    int alphaClass;
    Rule rule;
    uint32_t indexZero;
};

TEST(ToolImageFiles, PngFilesDecodeToTheToolsPixels)
{
    const PngCase cases[] = {
        {"g1.png", 0, Rule::Same, 0},
        {"g2.png", 0, Rule::Same, 0},
        {"g2i.png", 0, Rule::Same, 0},
        {"g4.png", 0, Rule::Same, 0},
        {"g8.png", 0, Rule::Same, 0},
        {"g8t.png", 1, Rule::Same, 0}, // grey key 77
        {"g16.png", 0, Rule::Same, 0},
        {"rgb8.png", 0, Rule::Same, 0},
        {"rgb8t.png", 1, Rule::Same, 0}, // colour key pure green
        {"rgb16.png", 0, Rule::Same, 0},
        {"rgb16i.png", 0, Rule::Same, 0},
        {"p1.png", 0, Rule::Same, 0},
        {"p2.png", 0, Rule::Same, 0},
        {"p4t.png", 1, Rule::Same, 0}, // sub-byte palettes use their tRNS alphas
        {"p4ti.png", 1, Rule::Same, 0},
        {"p8t.png", 1, Rule::Same, 0},
        {"p8a.png", 1, Rule::PaletteIndexZero, 0x00000000u},
        {"ga8.png", 2, Rule::Same, 0},
        {"ga16.png", 2, Rule::Same, 0},
        {"rgba8.png", 2, Rule::Same, 0},
        {"rgba8i.png", 2, Rule::Same, 0},
        {"rgba16.png", 2, Rule::Same, 0},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> file = ReadFixture(c.file);
        ASSERT_FALSE(file.empty());
        int w = 0, h = 0, alphaClass = -1;
        std::vector<uint32_t> pixels;
        ASSERT_EQ(DecodePng(file.data(), file.size(), w, h, alphaClass, pixels), PngError::None);
        EXPECT_EQ(w, 13);
        EXPECT_EQ(h, 7);
        EXPECT_EQ(alphaClass, c.alphaClass);
        EXPECT_EQ(pixels, Expected(c.file, c.rule, c.indexZero));
    }
}

TEST(ToolImageFiles, EightBitPaletteWithPartialTrnsDrawsOnlyIndexZeroTransparent)
{
    // The tool gives the first palette entries alpha 0 and others 96 or 200; the engine draws
    // every entry but the first opaque.
    std::vector<uint32_t> tool = ToolPixels("p8a.png");
    size_t toolTransparent = 0, toolPartial = 0;
    for (uint32_t p : tool) {
        toolTransparent += (p >> 24) == 0;
        toolPartial += (p >> 24) == 96 || (p >> 24) == 200;
    }
    std::vector<uint8_t> file = ReadFixture("p8a.png");
    int w = 0, h = 0, alphaClass = -1;
    std::vector<uint32_t> pixels;
    ASSERT_EQ(DecodePng(file.data(), file.size(), w, h, alphaClass, pixels), PngError::None);
    size_t transparent = 0, opaque = 0;
    for (uint32_t p : pixels) {
        transparent += (p >> 24) == 0;
        opaque += (p >> 24) == 255;
    }
    EXPECT_GT(toolPartial, 0u);
    EXPECT_GT(transparent, 0u);
    EXPECT_LT(transparent, toolTransparent);
    EXPECT_EQ(transparent + opaque, pixels.size());
}

struct TgaCase
{
    const char* file;
    bool accepted;
    int width, height;
    int alphaClass;
    Rule rule;
};

TEST(ToolImageFiles, TgaFilesDecodeToTheToolsPixelsOrAreRefused)
{
    const TgaCase cases[] = {
        {"t2.tga", true, 13, 7, 0, Rule::NearMagenta},
        {"t2td.tga", true, 13, 7, 0, Rule::NearMagenta}, // stored top row first
        {"t10.tga", true, 13, 7, 0, Rule::NearMagenta},
        {"t2a.tga", true, 13, 7, 2, Rule::Same},
        {"t10a.tga", true, 13, 7, 2, Rule::Same},
        {"t10atd.tga", true, 13, 7, 2, Rule::Same},
        {"tm.tga", true, 13, 7, 1, Rule::NearMagenta},
        {"t1.tga", true, 16, 16, 1, Rule::Same},     // with an image ID field
        {"t9.tga", true, 16, 16, 1, Rule::Same},     // colour-mapped, run-length encoded
        {"t1short.tga", false, 0, 0, 0, Rule::Same}, // a colour map of 92 entries
        {"t3.tga", false, 0, 0, 0, Rule::Same},      // grey
        {"t11.tga", false, 0, 0, 0, Rule::Same},     // grey, run-length encoded
    };
    for (const TgaCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> file = ReadFixture(c.file);
        ASSERT_GT(file.size(), 18u);
        int w = 0, h = 0, alphaClass = -1;
        std::vector<uint32_t> pixels;
        ASSERT_EQ(DecodeTga(file.data(), file.size(), w, h, alphaClass, pixels), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(alphaClass, c.alphaClass);
        std::vector<uint32_t> expected = Expected(c.file, c.rule, 0);
        if (file[1] == 1) {
            // Palette index 0 is transparent: entry 0 (blue, green, red after the ID field).
            const uint8_t* e = file.data() + 18 + file[0];
            uint32_t entry0 = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
            for (uint32_t& p : expected)
                if (p == entry0)
                    p &= 0x00FFFFFFu;
        }
        EXPECT_EQ(pixels, expected);
    }
}

TEST(ToolImageFiles, TgaNearMagentaThresholds)
{
    std::vector<uint8_t> file = ReadFixture("tm.tga");
    int w = 0, h = 0, alphaClass = -1;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(DecodeTga(file.data(), file.size(), w, h, alphaClass, pixels));
    auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(w) + size_t(x)]; };
    EXPECT_EQ(at(1, 1), 0u);          // 255, 0, 255
    EXPECT_EQ(at(3, 3), 0u);          // 252, 3, 252
    EXPECT_EQ(at(4, 4), 0xFFFB00FFu); // red 251
    EXPECT_EQ(at(5, 5), 0xFFFF04FFu); // green 4
    EXPECT_EQ(at(6, 6), 0xFFFF00FBu); // blue 251
}

struct DdsCase
{
    const char* file;
    DdsFormat format;
    int width, height, levels;
};

TEST(ToolImageFiles, DdsFilesDecodeToTheToolsPixels)
{
    const DdsCase cases[] = {
        {"d1.dds", DdsFormat::Dxt1, 13, 7, 1},    {"d5.dds", DdsFormat::Dxt5, 13, 7, 1},
        {"d1m.dds", DdsFormat::Dxt1, 16, 16, 5},  {"dn.dds", DdsFormat::A8R8G8B8, 13, 7, 1},
        {"dnx.dds", DdsFormat::R8G8B8, 13, 7, 1}, {"dnm.dds", DdsFormat::A8R8G8B8, 16, 16, 5},
    };
    for (const DdsCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> file = ReadFixture(c.file);
        DdsContents dds;
        ASSERT_TRUE(ParseDds(file.data(), file.size(), dds));
        EXPECT_EQ(dds.format, c.format);
        EXPECT_EQ(dds.width, c.width);
        EXPECT_EQ(dds.height, c.height);
        EXPECT_EQ(dds.levelCount, c.levels);
        EXPECT_FALSE(dds.cube);
        EXPECT_FALSE(dds.hasTrailer);
        const DdsSurface& top = dds.Surface(0, 0);
        std::vector<uint32_t> pixels = top.pixels;
        if (DdsFormatIsCompressed(c.format)) {
            pixels.resize(size_t(c.width) * size_t(c.height));
            DxtKind kind = c.format == DdsFormat::Dxt1 ? DxtKind::Dxt1 : DxtKind::Dxt5;
            ASSERT_TRUE(
                DecompressDxt(kind, top.blocks.data(), top.blocks.size(), c.width, c.height, pixels.data()));
        }
        EXPECT_EQ(pixels, ToolPixels(c.file));
    }
}

// The alpha class and pixel format a texture loaded from each file gets: from the format, as
// none of these files has the engine's trailer.
TEST(ToolImageFiles, DdsTexturesTakeTheirClassFromTheFormat)
{
    GpuDevice* device = CreateNullGpuDevice();
    SetTextureDevice(device);
    SetActiveArchiveList(nullptr);
    const std::string savedRoot = GetDataRoot();
    SetDataRoot(kFolder);
    InitTextures(16);
    struct Case
    {
        const char* name;
        int alphaClass;
        int levels;
    } cases[] = {
        {"d1", 0, 1}, {"d5", 0, 1}, {"d1m", 0, 5}, {"dn", 2, 1}, {"dnx", 0, 1}, {"dnm", 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int id = LoadTextureDds(c.name);
        ASSERT_NE(id, 0);
        Texture* t = GetTexture(id);
        EXPECT_EQ(t->alphaClass, c.alphaClass);
        ASSERT_NE(t->gpuTexture, nullptr);
        EXPECT_EQ(int(t->gpuTexture->GetLevelCount()), c.levels);
    }
    ShutdownTextures();
    SetTextureDevice(nullptr);
    delete device;
    // Later tests in this binary would otherwise cache their shaders in the fixture folder.
    SetDataRoot(savedRoot);
}

} // namespace
