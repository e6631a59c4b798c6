// The asset tool's effect and sky pictures: the same pixels on every run, a sprite sheet whose
// frames stay inside their cells and thin out, and a sky that is lighter towards the sun.
#include "tools/zyfor-assets/SceneTextures.h"

#include "core/DataTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

int Alpha(uint32_t argb)
{
    return int(argb >> 24);
}

int Brightness(uint32_t argb)
{
    return int((argb >> 16) & 0xFF) + int((argb >> 8) & 0xFF) + int(argb & 0xFF);
}

TEST(SceneTexturesTest, SmokeSheetFramesStayInTheirCellsAndThinOut)
{
    const ScenePicture sheet = DrawSmokeSheet("Sheet");
    EXPECT_EQ(sheet.pixels, DrawSmokeSheet("Sheet").pixels);
    ASSERT_EQ(sheet.width, kSmokeSheetColumns * kSmokeFrameSize);
    ASSERT_EQ(sheet.height, kSmokeSheetRows * kSmokeFrameSize);
    long previous = -1;
    for (int frame = 0; frame < kSmokeSheetColumns * kSmokeSheetRows; ++frame) {
        const int x0 = (frame % kSmokeSheetColumns) * kSmokeFrameSize;
        const int y0 = (frame / kSmokeSheetColumns) * kSmokeFrameSize;
        long total = 0;
        int edge = 0;
        for (int y = 0; y < kSmokeFrameSize; ++y)
            for (int x = 0; x < kSmokeFrameSize; ++x) {
                const int a = Alpha(sheet.pixels[size_t(y0 + y) * size_t(sheet.width) + size_t(x0 + x)]);
                total += a;
                if (x == 0 || y == 0 || x == kSmokeFrameSize - 1 || y == kSmokeFrameSize - 1)
                    edge = std::max(edge, a);
            }
        EXPECT_EQ(edge, 0) << "frame " << frame; // a sprite's rectangle never shows its neighbour
        EXPECT_GT(total, 0) << "frame " << frame;
        if (previous >= 0) {
            EXPECT_LT(total, previous) << "frame " << frame;
        }
        previous = total;
    }
}

TEST(SceneTexturesTest, SkyIsBlueAboveDarkBelowAndBrightTowardsTheSun)
{
    const std::vector<ScenePicture> faces = DrawSkyFaces("Sky", 0.0f, 1.0f, 1.0f);
    ASSERT_EQ(faces.size(), 6u);
    EXPECT_EQ(faces[0].name, "Sky_X");
    EXPECT_EQ(faces[5].name, "Sky_NZ");
    EXPECT_EQ(faces[2].pixels, DrawSkyFaces("Sky", 0.0f, 1.0f, 1.0f)[2].pixels);
    auto centre = [&](int face) {
        return faces[size_t(face)].pixels[size_t(kSkyFaceSize / 2) * kSkyFaceSize + kSkyFaceSize / 2];
    };
    const uint32_t zenith = centre(2), nadir = centre(3);
    EXPECT_GT(int(zenith & 0xFF), int((zenith >> 16) & 0xFF)); // more blue than red
    EXPECT_GT(Brightness(zenith), Brightness(nadir));
    // The sun stands between +Y and +Z: the +Z face's top row outshines the -Z face's.
    const uint32_t towards = faces[4].pixels[kSkyFaceSize / 2];
    const uint32_t away = faces[5].pixels[kSkyFaceSize / 2];
    EXPECT_GT(Brightness(towards), Brightness(away));
    for (const ScenePicture& face : faces)
        for (uint32_t p : face.pixels)
            ASSERT_EQ(Alpha(p), 255) << face.name;
}

#ifdef ZYFOR_ASSETS_TOOL
// The tool's program, in a process of its own, writes the files written here.
TEST(SceneTexturesTest, TheToolsProgramWritesTheSameFiles)
{
    datatest::ScratchFolder folder;
    std::string error;
    ASSERT_TRUE(WriteSceneTextures(folder.Root() + "here", &error)) << error;
    ASSERT_TRUE(datatest::RunProgram(ZYFOR_ASSETS_TOOL, {"textures", folder.Root() + "tool"}));
    for (const char* name :
         {"Effects/Textures/SmokeSheet.png", "Demo/Sky_X.png", "Demo/Sky_NX.png", "Demo/Sky_Y.png",
          "Demo/Sky_NY.png", "Demo/Sky_Z.png", "Demo/Sky_NZ.png", "Common/Calm_X.png", "Common/Calm_NZ.png",
          "Common/at.png", "Common/MenuPic.png"}) {
        const std::vector<uint8_t> here = datatest::ReadFile(folder.Path("here") / name);
        ASSERT_FALSE(here.empty()) << name;
        EXPECT_TRUE(here == datatest::ReadFile(folder.Path("tool") / name)) << name;
    }
}
#endif

} // namespace
