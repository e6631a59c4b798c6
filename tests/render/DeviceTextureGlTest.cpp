// Textures made through the table on the GL back end (SDL's offscreen driver), read back from
// the GPU: 32-bit uploads, mip levels, DXT blocks and cube faces.
#include "GlTestDevice.h"
#include "core/DataFile.h"
#include "platform/ImageCodecs.h"
#include "render/DdsFile.h"
#include "render/DeviceTexture.h"
#include "render/Image.h"
#include "render/TextureTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

// Each test gets its own GL device, which is made the texture table's device before InitTextures
// sets up the table. Without a GL context the test is skipped, but TearDown still runs.
class DeviceTextureGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device_ = MakeTestGlDevice();
        if (!device_)
            GTEST_SKIP() << "no GL 4.5 context";
        SetTextureDevice(device_.get());
        InitTextures(64);
    }
    void TearDown() override
    {
        // The textures go while their device is still alive; device_ is destroyed only after
        // TearDown, with the fixture.
        ShutdownTextures();
        SetTextureDevice(nullptr);
    }

    std::unique_ptr<GpuDevice> device_;

    // Face -1 stands for a texture that is not a cube. The id has to be a live one, because the
    // table's pointer is dereferenced without a check.
    std::vector<uint32_t> Read(int id, int face, int level)
    {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        EXPECT_TRUE(ReadTexturePixels(*GetTexture(id), face, level, pixels, w, h));
        return pixels;
    }
};

TEST_F(DeviceTextureGlTest, UploadsAndMipLevelsReadBack)
{
    int id = MakeCheckerTexture(0x80FF0000, 0xFF0000FF, 16);
    ASSERT_NE(id, 0);
    std::vector<uint32_t> top = Read(id, -1, 0);
    ASSERT_EQ(top.size(), 256u);
    EXPECT_EQ(top[0], 0x80FF0000u);
    EXPECT_EQ(top[2], 0xFF0000FFu);
    // Each 2 x 2 cell of the 2-pixel board averages to the same value at level 1... down to 1 x 1.
    std::vector<uint32_t> last = Read(id, -1, 4);
    ASSERT_EQ(last.size(), 1u);
    // The mean of both colours, halves rounded up: alpha (0x80 + 0xFF) / 2 = 191.5 gives 0xC0, red
    // and blue 127.5 give 0x80.
    EXPECT_EQ(last[0], 0xC0800080u);

    Image image(4, 4, "Grey");
    for (uint32_t& p : image.pixels)
        p = 0xFF808080;
    int opaque = CreateTextureFromImage(image, 0);
    // All the alphas are FF, so the texture gets a format without alpha.
    EXPECT_EQ(GetTexture(opaque)->gpuTexture->GetFormat(), GPUFMT_X8R8G8B8);
    EXPECT_EQ(Read(opaque, -1, 0)[5], 0xFF808080u);
}

TEST_F(DeviceTextureGlTest, CubeFacesReadBack)
{
    Image faces[6];
    const Image* list[6];
    for (int f = 0; f < 6; ++f) {
        faces[f] = Image(4, 4, "Sky_X");
        for (uint32_t& p : faces[f].pixels)
            p = 0xFF000000u | uint32_t(f * 40);
        list[f] = &faces[f];
    }
    int id = CreateCubeTextureFromImages(list, 1);
    ASSERT_NE(id, 0);
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(Read(id, f, 0)[0], 0xFF000000u | uint32_t(f * 40)) << f;
    // Level 2 of a 4 x 4 face is one pixel, and averaging a flat colour leaves it alone: 3 * 40 =
    // 0x78.
    EXPECT_EQ(Read(id, 3, 2)[0], 0xFF000078u);
}

TEST_F(DeviceTextureGlTest, CompressedDdsStaysCompressed)
{
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("zyfor-tex-gl-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root);
    DdsContents c;
    c.format = DdsFormat::Dxt1;
    c.width = c.height = 8;
    c.surfaces.resize(1);
    std::vector<uint32_t> grey(64, 0xFF808080u);
    // Only the compressed blocks are supplied; the pixel list stays empty.
    c.surfaces[0] = {8, 8, std::vector<uint8_t>(DxtStorageSize(DxtKind::Dxt1, 8, 8)), {}};
    ASSERT_TRUE(CompressDxt(DxtKind::Dxt1, grey.data(), 8, 8, c.surfaces[0].blocks.data(),
                            c.surfaces[0].blocks.size()));
    std::vector<uint8_t> file = EncodeDds(c);
    // The stream is a temporary, so the file is closed at the end of this statement, before the
    // loader opens it.
    std::ofstream(root / "Grey.dds", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), file.size());
    SetActiveArchiveList(nullptr);
    SetDataRoot(root.string());
    int id = LoadTextureDds("Grey");
    ASSERT_NE(id, 0);
    EXPECT_EQ(GetTexture(id)->gpuTexture->GetFormat(), GPUFMT_DXT1);
    std::vector<uint32_t> back = Read(id, -1, 0);
    ASSERT_EQ(back.size(), 64u);
    EXPECT_EQ(back[9], 0xFF808080u);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

} // namespace
