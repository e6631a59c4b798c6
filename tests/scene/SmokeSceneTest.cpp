// The smoke program's 3D scene under the offscreen video driver: 120 frames and a screenshot of
// the last one, a window-sized picture that is not one colour.
#include "SmokeRun.h"

#ifdef ZYFOR_SMOKE_PROGRAM

namespace {

TEST_F(SmokeRun, HundredTwentyFramesAndAScreenshotOfTheScene)
{
    ASSERT_EQ(Run({"--frames", "120", "--screenshot"}), 0) << out << err;
    EXPECT_NE(out.find("scene on"), std::string::npos) << out;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(Screenshot(pixels));
    size_t differing = 0;
    for (uint32_t p : pixels)
        differing += (p & 0xFFFFFFu) != (pixels[0] & 0xFFFFFFu);
    EXPECT_GT(differing, pixels.size() / 20);
}

} // namespace

#endif
