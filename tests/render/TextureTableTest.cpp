// The texture table on the null GPU device, over a scratch data folder of loose files.
#include "render/TextureTable.h"

#include "ImageFixtures.h"
#include "core/DataFile.h"
#include "core/Engine.h"
#include "core/EngineTestSupport.h"
#include "platform/ImageCodecs.h"
#include "platform/gpu/GpuDevice.h"
#include "render/DdsFile.h"
#include "render/DeviceTexture.h"
#include "render/Image.h"
#include "render/ImageSearch.h"
#include "render/PngFile.h"
#include "render/Texture.h"
#include "render/TgaFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

// Runs the texture table over real files: pictures written into a scratch folder are found by
// name, stored under integer ids and read back as pixels from the null device. The fixture makes
// the device first, then an engine whose purge step frees textures, then the table, and takes them
// down with the table first, since its textures belong to the device. Tests go through ids, with 0
// meaning that there is no texture, and compare colours to tell which file or mip level they got.
// Device, engine, data root and table are shared by the whole process, so tests set them up
// afresh.
Engine* MakeTestEngine(const AppConfig&)
{
    return new HeadlessEngine();
}

// Fills the picture with one colour, so a single pixel read back is enough to show which file was
// loaded.
std::vector<uint8_t> PngOf(int w, int h, uint32_t colour)
{
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), colour);
    std::vector<uint8_t> file;
    EncodePng(pixels.data(), w, h, true, file);
    return file;
}

class TextureTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        // create_directory returns false when the folder already exists, so the loop ends only
        // with a folder that this test made itself.
        do {
            root_ = std::filesystem::temp_directory_path() / ("zyfor-tex-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(root_));
        device_ = CreateNullGpuDevice();
        // The device must be known before textures are created, as the table makes its GPU
        // textures on it.
        SetTextureDevice(device_);
        steps_.createRoot = &MakeTestEngine;
        // This hook is how PurgeResourceGroup reaches the texture table.
        steps_.purge.textures = &PurgeTextures;
        AppConfig config;
        config.title = "TextureTest";
        engine_ = CreateEngine(config, steps_);
        ASSERT_NE(engine_, nullptr);
        // With no archive list active, names are looked up as loose files under the data root.
        SetActiveArchiveList(nullptr);
        SetDataRoot(root_.string());
        InitTextures();
    }
    void TearDown() override
    {
        // Must come before the engine and the device are deleted: the table's GPU textures were
        // made by that device.
        ShutdownTextures();
        delete engine_;
        SetTextureDevice(nullptr);
        delete device_;
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // Creates the folders in the name first, so "Units/A.png" can be written in one call.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::filesystem::path p = root_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Gives an empty vector for an id without a texture, so a test must know that the id is good
    // before it takes element 0. Face -1 is for plain textures; cube maps take 0 to 5.
    std::vector<uint32_t> Pixels(int id, int level = 0, int face = -1)
    {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        Texture* t = GetTexture(id);
        if (t)
            ReadTexturePixels(*t, face, level, pixels, w, h);
        return pixels;
    }

    std::filesystem::path root_;
    // Kept as a member so that a test can build a second engine from the same steps.
    EngineSteps steps_;
    GpuDevice* device_ = nullptr;
    Engine* engine_ = nullptr;
};

TEST_F(TextureTableTest, IdsAreLowestFreeFirstAndTheLastPositionIsNeverUsed)
{
    // The default table has 1024 positions. Id 0 means none and position 1024 is not handed out,
    // which leaves 1 to 1023.
    for (int i = 1; i <= 1023; ++i)
        ASSERT_EQ(CreateEmptyTexture("t"), i);
    EXPECT_EQ(CreateEmptyTexture("full"), 0);
    EXPECT_EQ(GetTexture(1024), nullptr);
    EXPECT_EQ(GetTexture(0), nullptr);
    EXPECT_EQ(GetTexture(-3), nullptr);
    // The freed id is the lowest free one, so the next creation gets 5 again.
    DeleteTexture(5);
    EXPECT_EQ(GetTexture(5), nullptr);
    EXPECT_EQ(CreateEmptyTexture("again"), 5);
    // Ids that are zero or out of range are ignored by deletion, and their width reads as 0.
    DeleteTexture(0);
    DeleteTexture(4000);
    EXPECT_EQ(GetTextureWidth(4000), 0);

    // Starting again with 8 positions empties the full table, so ids begin at 1 and end at 7.
    InitTextures(8);
    for (int i = 1; i <= 7; ++i)
        ASSERT_EQ(CreateEmptyTexture("t"), i);
    EXPECT_EQ(CreateEmptyTexture("t"), 0);
}

TEST_F(TextureTableTest, TableSizeComesFromTheEngineConfiguration)
{
    // The table goes before its engine. InitTextures without an argument then takes the size from
    // the new engine's configuration.
    ShutdownTextures();
    delete engine_;
    AppConfig config;
    config.textureTableSize = 16;
    engine_ = CreateEngine(config, steps_);
    ASSERT_NE(engine_, nullptr);
    InitTextures();
    EXPECT_EQ(TextureTableSize(), 16);
}

TEST_F(TextureTableTest, FindMatchesWholeNameFirstThenBareFileNameWithinTheGroup)
{
    int bare = CreateEmptyTexture("Skin");
    // No entry has the whole name, so folder and extension are dropped and "Skin" matches. The
    // next line shows that case and the kind of slash do not matter.
    EXPECT_EQ(FindTexture("Units/Tank/Skin.png", 0), bare);
    EXPECT_EQ(FindTexture("units\\tank\\SKIN", 0), bare);
    int exact = CreateEmptyTexture("Units/Tank/Skin.png");
    // The exact entry was made later and has the higher id, yet it wins: a whole-name match
    // anywhere comes before a bare one.
    EXPECT_EQ(FindTexture("UNITS/TANK/SKIN.PNG", 0), exact);
    // The second argument is the resource group. Both entries are in group 0, so group 1 finds
    // neither.
    EXPECT_EQ(FindTexture("Units/Tank/Skin.png", 1), 0);
    EXPECT_EQ(FindEnvironmentMap("Skin", 0), 0);
    GetTexture(bare)->kind = kTextureCube;
    // The exact entry is stored with its folder and cannot match "Other/Skin", so only the bare
    // entry, now a cube map, could have answered.
    EXPECT_EQ(FindTexture("Other/Skin", 0), 0); // cube maps answer neither lookup
}

TEST_F(TextureTableTest, LoadTextureSearchOrder)
{
    // Nothing exists under "Units/", so the search falls back to "Common/" and the entry is named
    // after the place where the file was found.
    Write("Common/Skin.png", PngOf(4, 4, 0xFF112233));
    int common = LoadTexture("Units/Tank/Skin", 1);
    ASSERT_NE(common, 0);
    EXPECT_EQ(GetTexture(common)->name, "Common\\Skin");
    EXPECT_EQ(LoadTexture("Units/Plane/Skin.png", 1), common); // the "Common\" cache answers
    EXPECT_EQ(Pixels(common)[0], 0xFF112233u);

    // A DDS file comes before the image files.
    Write("Units/A.png", PngOf(2, 2, 0xFF00FF00));
    DdsContents dds;
    dds.format = DdsFormat::X8R8G8B8;
    dds.width = dds.height = 2;
    dds.surfaces.resize(1);
    dds.surfaces[0] = {2, 2, {}, std::vector<uint32_t>(4, 0xFF0000FF)};
    Write("Units/A.dds", EncodeDds(dds));
    int a = LoadTexture("Units/A", 0);
    // Blue comes from the DDS file; green would mean that the PNG had been read.
    EXPECT_EQ(Pixels(a)[0], 0xFF0000FFu);
    EXPECT_EQ(GetTexture(a)->name, "Units/A");

    // A PNG that does not decode lets the search go on to the TGA file.
    Write("B.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    // The PNG has the start of its signature and then rubbish, so it is found but fails to decode.
    // Red can come only from the TGA.
    std::vector<uint32_t> red(4, 0xFFFF0000);
    Write("B.TGA", EncodeTga(red.data(), 2, 2, false));
    int b = LoadTexture("B", 0);
    ASSERT_NE(b, 0);
    EXPECT_EQ(Pixels(b)[0], 0xFFFF0000u);

    EXPECT_EQ(LoadTexture("Nothing/Here", 1), 0);
}

TEST_F(TextureTableTest, ImageSearchSkipsRefusedFilesAndTriesCommon)
{
    // A 16-bit TGA is refused; the search goes on with the files under "Common/".
    fixtures::TgaSpec sixteen;
    sixteen.width = sixteen.height = 2;
    sixteen.bits = 16;
    // Two by two pixels at two bytes each make the 8 bytes of data.
    sixteen.data.assign(8, 0x7F);
    Write("Flag.TGA", fixtures::MakeTga(sixteen));
    Write("Common/Flag.png", PngOf(2, 2, 0xFF445566));
    Image image;
    ASSERT_EQ(LoadImageByName("Flag", image), 1);
    // The image keeps the name asked for, although its pixels came from "Common/".
    EXPECT_EQ(image.name, "Flag");
    EXPECT_EQ(image.pixels, std::vector<uint32_t>(4, 0xFF445566u));

    // Nothing that loads: the image is left empty with the requested name.
    EXPECT_EQ(LoadImageByName("Units/Flag16", image), 0);
    Write("Units/Flag16.TGA", fixtures::MakeTga(sixteen));
    EXPECT_EQ(LoadImageByName("Units/Flag16", image), 0);
    // The image held the pixels of "Flag" from the first load, so this proves that a failed load
    // clears what was there.
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.name, "Units/Flag16");
}

TEST_F(TextureTableTest, CacheIsPerGroupAndPurgeFreesAGroup)
{
    Write("X.png", PngOf(2, 2, 0xFFFFFFFF));
    int first = LoadTexture("X", 1);
    EXPECT_EQ(LoadTexture("X", 1), first);
    // The current group decides both where new textures are filed and which entries the cache
    // lookup sees. The same name therefore loads a second time under another id.
    SetResourceGroup(1);
    int second = LoadTexture("X", 1);
    EXPECT_NE(second, first);
    EXPECT_EQ(GetTexture(second)->group, 1);
    // Made in code and not from a file, but filed under group 1 all the same, so the purge must
    // free it too.
    int checker = MakeCheckerTexture(0xFF000000, 0xFFFFFFFF, 8);
    SetResourceGroup(0);
    PurgeResourceGroup(1);
    EXPECT_EQ(GetTexture(second), nullptr);
    EXPECT_EQ(GetTexture(checker), nullptr);
    ASSERT_NE(GetTexture(first), nullptr);
    // The entry of group 0 survived the purge and still answers from the cache.
    EXPECT_EQ(LoadTexture("X", 1), first);
}

TEST_F(TextureTableTest, EnvironmentMaps)
{
    Write("Bump.png", PngOf(2, 2, 0xFF808080));
    Write("Env.png", PngOf(2, 2, 0xFF808080));
    ASSERT_NE(LoadTexture("Bump", 1), 0);
    // "Bump" is already loaded as a plain texture, so asking for it as an environment map is
    // refused.
    EXPECT_EQ(LoadEnvironmentMap("Bump"), 0);
    int env = LoadEnvironmentMap("Env");
    ASSERT_NE(env, 0);
    EXPECT_EQ(GetTexture(env)->kind, uint32_t(kTextureEnvironmentMap));
    EXPECT_EQ(LoadEnvironmentMap("Env"), env);
    // The environment map is in the table, but the plain lookup passes over its kind.
    EXPECT_EQ(FindTexture("Env", 0), 0);
}

TEST_F(TextureTableTest, CubeMapsFromSixFaces)
{
    // The order of the suffixes is the order of the face indices, 0 to 5.
    const char* suffixes[6] = {"_X", "_NX", "_Y", "_NY", "_Z", "_NZ"};
    // The lowest byte of each colour is the face number plus one, so a swapped face shows when it
    // is read back.
    for (int f = 0; f < 6; ++f)
        Write(std::string("Sky") + suffixes[f] + ".png", PngOf(4, 4, 0xFF000000u | uint32_t(f + 1)));
    // One face's name, the bare base name and a name with an extension all lead to the same base,
    // "Sky".
    for (const char* request : {"Sky_NZ", "Sky", "Sky_X.png"}) {
        int id = LoadCubeMap(request);
        ASSERT_NE(id, 0) << request;
        Texture* t = GetTexture(id);
        EXPECT_EQ(t->kind, uint32_t(kTextureCube));
        EXPECT_EQ(t->name, "Sky");
        EXPECT_EQ(t->width, 4);
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(Pixels(id, 0, f)[0], 0xFF000000u | uint32_t(f + 1)) << request << f;
    }
    // A face missing in both places ends with nothing made; one under "Common/" is found there.
    for (int f = 0; f < 5; ++f)
        Write(std::string("Dome") + suffixes[f] + ".png", PngOf(4, 4, 0xFF000000));
    // Making and deleting a probe gives the lowest free id. If the failed load kept an entry, the
    // second probe would get a higher one.
    int before = CreateEmptyTexture("probe");
    DeleteTexture(before);
    EXPECT_EQ(LoadCubeMap("Dome"), 0);
    EXPECT_EQ(CreateEmptyTexture("probe"), before);
    // The five faces stay where they are and only the sixth comes from "Common/", so the search is
    // done face by face.
    Write("Common/Dome_NZ.png", PngOf(4, 4, 0xFF000000));
    EXPECT_NE(LoadCubeMap("Dome"), 0);
    // Faces of different sizes are refused.
    for (int f = 0; f < 6; ++f)
        Write(std::string("Odd") + suffixes[f] + ".png", PngOf(f == 3 ? 2 : 4, 4, 0xFF000000));
    EXPECT_EQ(LoadCubeMap("Odd"), 0);

    int checkerCube = MakeCheckerCubeMap(0xFFFF0000, 0xFF0000FF);
    ASSERT_NE(checkerCube, 0);
    EXPECT_EQ(GetTexture(checkerCube)->width, 32);
    EXPECT_GT(GetTexture(checkerCube)->gpuCube->GetLevelCount(), 1u);
}

TEST_F(TextureTableTest, CheckerboardHasEightCellsAndOpaqueOnesHaveNoAlpha)
{
    int id = MakeCheckerTexture(0xFFFF0000, 0xFF0000FF, 64);
    ASSERT_NE(id, 0);
    Texture* t = GetTexture(id);
    EXPECT_EQ(t->name, "Check");
    EXPECT_EQ(t->alphaClass, 0);
    EXPECT_EQ(t->gpuTexture->GetFormat(), GPUFMT_X8R8G8B8);
    // Sides of 64, 32, 16, 8, 4, 2 and 1 make seven levels.
    EXPECT_EQ(t->gpuTexture->GetLevelCount(), 7u);
    std::vector<uint32_t> p = Pixels(id);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(p[size_t(y) * 64 + size_t(x)], ((x / 8 + y / 8) % 2) ? 0xFF0000FFu : 0xFFFF0000u)
                << x << "," << y;

    int seeThrough = MakeCheckerTexture(0x00000000, 0xFFFFFFFF, 16);
    // Class 1 is for alpha that is either nothing or full, as in these two colours. It needs a
    // format with alpha, unlike the opaque board above.
    EXPECT_EQ(GetTexture(seeThrough)->alphaClass, 1);
    EXPECT_EQ(GetTexture(seeThrough)->gpuTexture->GetFormat(), GPUFMT_A8R8G8B8);
}

TEST_F(TextureTableTest, MipChainsOnlyForPowerOfTwoSides)
{
    Image image(256, 128, "Tall");
    // The width is even, so the columns alternate between 3 and 0 in each colour channel.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = (i % 2) ? 0xFF000000u : 0xFF030303u;
    int id = CreateTextureFromImage(image, 1);
    ASSERT_NE(id, 0);
    // The longer side counts: 256 halves to 1 in nine levels, while the shorter one stays at 1
    // once it gets there.
    EXPECT_EQ(GetTexture(id)->gpuTexture->GetLevelCount(), 9u);
    // The mean of 3 and 0 is 1.5 and must round up to 2; cutting off the fraction would give 1.
    // Later levels average equal pixels and stay at 2.
    EXPECT_EQ(Pixels(id, 8), std::vector<uint32_t>{0xFF020202u});
    EXPECT_EQ(GetTexture(id)->bytesPerPixel, 4);

    // 100 is no power of two, so the texture gets its top level only.
    Image odd(100, 100, "Odd");
    int oddId = CreateTextureFromImage(odd, 1);
    EXPECT_EQ(GetTexture(oddId)->gpuTexture->GetLevelCount(), 1u);
    EXPECT_EQ(CreateTextureFromImage(Image(0, 0, "Empty"), 1), 0);
}

TEST_F(TextureTableTest, UpdateRectCopiesOnlyTheAreaInsideBoth)
{
    int id = CreateTextureFromImage(Image(4, 4, "U"), 0);
    Image source(4, 4, "src");
    for (uint32_t& p : source.pixels)
        p = 0xFFABCDEF;
    // Left, top, right and bottom. Cut to the 4 by 4 texture, it leaves only the pixels (2,3) and
    // (3,3).
    TextureRect rect = {2, 3, 10, 10};
    EXPECT_EQ(GetTexture(id)->UpdateRect(source, &rect), 1);
    std::vector<uint32_t> p = Pixels(id);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(p[size_t(y) * 4 + size_t(x)], (x >= 2 && y >= 3) ? 0xFFABCDEFu : 0xFF000000u);
    Image small(1, 1, "small");
    // A null rectangle is accepted, and so is a source smaller than the texture.
    EXPECT_EQ(GetTexture(id)->UpdateRect(small, nullptr), 1);
    EXPECT_EQ(Pixels(id)[0], 0xFF000000u);
}

TEST_F(TextureTableTest, DdsAlphaClassesAndColourKey)
{
    // Writes a one-level 4 by 4 file. For compressed formats the blocks are made from the pixels
    // first; a trailer class below zero means no trailer.
    auto write = [&](const char* name, DdsFormat format, uint32_t colour, int trailerClass) {
        DdsContents c;
        c.format = format;
        c.width = c.height = 4;
        c.surfaces.resize(1);
        c.surfaces[0] = {4, 4, {}, std::vector<uint32_t>(16, colour)};
        if (DdsFormatIsCompressed(format)) {
            DxtKind k = format == DdsFormat::Dxt1 ? DxtKind::Dxt1 : DxtKind::Dxt3;
            c.surfaces[0].blocks.resize(DxtStorageSize(k, 4, 4));
            CompressDxt(k, c.surfaces[0].pixels.data(), 4, 4, c.surfaces[0].blocks.data(),
                        c.surfaces[0].blocks.size());
        }
        std::vector<uint8_t> file = EncodeDds(c);
        if (trailerClass >= 0)
            AppendDdsTrailer(file, trailerClass);
        Write(std::string(name) + ".dds", file);
    };
    // Without a trailer the format decides the alpha class: 0 for Dxt1 and X8R8G8B8, 2 for Dxt3
    // and A8R8G8B8. A trailer of 1 overrides that, while 7 is out of range and leaves the Dxt3 row
    // at 2. The pixel format is 3 for Dxt1, 4 for Dxt3 and 0 for uncompressed.
    struct Case
    {
        const char* name;
        DdsFormat format;
        uint32_t colour;
        int trailer;
        int alphaClass;
        int pixelFormat;
    } cases[] = {
        {"Dxt1", DdsFormat::Dxt1, 0xFF808080, -1, 0, 3},
        {"Dxt3", DdsFormat::Dxt3, 0xFF808080, -1, 2, 4},
        {"Dxt1Trailer", DdsFormat::Dxt1, 0xFF808080, 1, 1, 3},
        {"Argb", DdsFormat::A8R8G8B8, 0x80808080, -1, 2, 0},
        {"Xrgb", DdsFormat::X8R8G8B8, 0xFF808080, -1, 0, 0},
        {"XrgbTrailer", DdsFormat::X8R8G8B8, 0xFF808080, 1, 1, 0},
        {"Keyed", DdsFormat::Dxt1, 0xFFFF00FF, -1, 0, 0}, // decoded to keep the keyed pixels
        {"BadTrailer", DdsFormat::Dxt3, 0xFF808080, 7, 2, 4},
    };
    for (const Case& c : cases) {
        write(c.name, c.format, c.colour, c.trailer);
        int id = LoadTextureDds(c.name);
        ASSERT_NE(id, 0) << c.name;
        EXPECT_EQ(GetTexture(id)->alphaClass, c.alphaClass) << c.name;
        EXPECT_EQ(GetTexture(id)->pixelFormat, c.pixelFormat) << c.name;
    }
    // The key colour, magenta, becomes fully transparent black when the file is loaded.
    EXPECT_EQ(Pixels(FindTexture("Keyed", 0))[0], 0u);

    // A plain export writes compressed levels as they are, without a trailer.
    Texture* dxt = GetTexture(FindTexture("Dxt3", 0));
    EXPECT_EQ(dxt->Clone(), 0); // compressed textures are not cloned
    // The export takes its file name from the texture's name, so the new name keeps the original
    // file for the comparison.
    dxt->name = "Copy";
    ASSERT_EQ(dxt->ExportDds(0, 0), 1);
    std::vector<uint8_t> original, copy;
    ASSERT_TRUE(ReadDataFile("Dxt3.dds", original));
    ASSERT_TRUE(ReadDataFile("Copy.DDS", copy));
    EXPECT_EQ(copy, original);
    Write("Broken.dds", {'D', 'D', 'S', ' ', 1});
    EXPECT_EQ(LoadTextureDds("Broken"), 0);
    EXPECT_EQ(LoadTextureDds("Missing"), 0);
}

TEST_F(TextureTableTest, CompressedDdsExportReadsBackWithItsAlphaClass)
{
    for (int alpha : {0, 1, 2}) {
        Image image(8, 8, "Export" + std::to_string(alpha));
        // Class 1 needs one fully clear pixel among opaque ones, class 2 a half-clear alpha, and
        // class 0 no transparency at all.
        for (size_t i = 0; i < image.pixels.size(); ++i)
            image.pixels[i] = (alpha == 1 && i == 3) ? 0u : (alpha == 2 ? 0x80FFFFFFu : 0xFFFFFFFFu);
        image.ClassifyAlpha();
        ASSERT_EQ(image.alphaClass, alpha);
        int id = CreateTextureFromImage(image, 1);
        ASSERT_EQ(GetTexture(id)->ExportDds(1, 0), 1);
        // Deleted before loading, so that the result must come from the file and not from the
        // entry of the same name.
        DeleteTexture(id);
        int back = LoadTextureDds(image.name);
        ASSERT_NE(back, 0);
        // Format 4 alone would be read as class 2, as the table of the previous test shows, so
        // class 1 comes back only if the export stored it.
        EXPECT_EQ(GetTexture(back)->alphaClass, alpha);
        // An 8 by 8 picture has levels of 8, 4, 2 and 1, and the file must carry all four.
        EXPECT_EQ(GetTexture(back)->gpuTexture->GetLevelCount(), 4u);
        EXPECT_EQ(GetTexture(back)->pixelFormat, alpha ? 4 : 3);
    }
}

TEST_F(TextureTableTest, TgaAndPngExportsReadBack)
{
    Image image(3, 2, "Shot");
    // Every byte of colour is different and the sides are unequal, so swapped channels, rows or
    // columns would show.
    image.pixels = {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C, 0xFF0D0E0F, 0xFF101112};
    int id = CreateTextureFromImage(image, 0);
    std::filesystem::create_directory(root_ / "Common"); // exports make no folders
    ASSERT_EQ(GetTexture(id)->ExportTga(), 1);
    ASSERT_EQ(GetTexture(id)->ExportPng(), 1);
    Image fromTga, fromPng;
    ASSERT_EQ(LoadTga("Shot", fromTga), 1);
    // The PNG export goes under "Common/", while the TGA export goes to the data root.
    ASSERT_EQ(LoadPng("Common/Shot", fromPng), 1);
    EXPECT_EQ(fromTga.pixels, image.pixels);
    EXPECT_EQ(fromPng.pixels, image.pixels);

    // A cube is written face by face.
    int cube = MakeCheckerCubeMap(0xFFFF0000, 0xFF00FF00);
    ASSERT_EQ(GetTexture(cube)->ExportTga(), 1);
    Image face;
    ASSERT_EQ(LoadTga("Check_NZ", face), 1);
    EXPECT_EQ(face.width, 32);
    EXPECT_EQ(face.Pixel(0, 0), 0xFFFF0000u);
    // The side is 32 and has eight cells, so each is 4 pixels wide and x = 4 is the first pixel of
    // the second colour.
    EXPECT_EQ(face.Pixel(4, 0), 0xFF00FF00u);
    EXPECT_EQ(GetTexture(cube)->ExportPng(), 0); // only 2D textures
}

TEST_F(TextureTableTest, ClonesAreNumberedAndCopyThePixels)
{
    Image image(4, 4, "Flag");
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = 0xFF000000u | uint32_t(i);
    int flag = CreateTextureFromImage(image, 1);
    int c1 = GetTexture(flag)->Clone();
    int c2 = GetTexture(flag)->Clone();
    ASSERT_NE(c1, 0);
    ASSERT_NE(c2, 0);
    std::string n1 = GetTexture(c1)->name;
    ASSERT_EQ(n1.rfind("Flag_$$", 0), 0u);
    // "Flag_$$" is seven characters long, and the number follows. It is read and not assumed to be
    // 1, so the test depends only on the numbers rising by one.
    int k = std::stoi(n1.substr(7));
    EXPECT_EQ(GetTexture(c2)->name, "Flag_$$" + std::to_string(k + 1));
    int c3 = GetTexture(c1)->Clone();
    // Cloning a clone replaces its number and does not add a second suffix: if the first clone is
    // "Flag_$$5", this one is "Flag_$$7".
    EXPECT_EQ(GetTexture(c3)->name, "Flag_$$" + std::to_string(k + 2));
    EXPECT_EQ(Pixels(c3), image.pixels);
    // Level 2 of a 4 by 4 texture is its single last pixel, so the smaller levels are copied too.
    EXPECT_EQ(Pixels(c3, 2), Pixels(flag, 2));
    EXPECT_EQ(GetTexture(c3)->alphaClass, 0);
    EXPECT_EQ(MakeCloneName("A_$$9", 3), "A_$$3");
    EXPECT_EQ(Texture::MakeCloneName("Flag", 1), "Flag_$$1");
}

TEST_F(TextureTableTest, DeviceLossReleasesOnlyDefaultPoolTextures)
{
    int managed = MakeCheckerTexture(0xFF000000, 0xFFFFFFFF, 8);
    int target = CreateEmptyTexture("RT");
    GpuTexture* rt = nullptr;
    // Render targets live in the default pool, whose contents do not survive a device reset;
    // managed textures can stay.
    ASSERT_FALSE(GpuFailed(
        device_->CreateTexture(8, 8, 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &rt)));
    GetTexture(target)->gpuTexture = rt;
    // With 0 nothing is released; with 1 the default-pool texture goes, but its table entry stays
    // and can be given a new one.
    ResetTexturesForDevice(0);
    EXPECT_NE(GetTexture(target)->gpuTexture, nullptr);
    ResetTexturesForDevice(1);
    EXPECT_EQ(GetTexture(target)->gpuTexture, nullptr);
    EXPECT_NE(GetTexture(managed)->gpuTexture, nullptr);
}

TEST_F(TextureTableTest, ReduceToOneLevelKeepsTheTopLevel)
{
    int id = MakeCheckerTexture(0xFFFF0000, 0xFF00FF00, 16);
    // Read before the reduction, as the level count of a GPU texture is fixed when it is created.
    // A side of 16 starts with five levels.
    std::vector<uint32_t> top = Pixels(id);
    GetTexture(id)->ReduceToOneLevel();
    EXPECT_EQ(GetTexture(id)->gpuTexture->GetLevelCount(), 1u);
    EXPECT_EQ(Pixels(id), top);
}

} // namespace
