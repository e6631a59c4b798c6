// The smoke program's 3D scene under the offscreen video driver: 120 frames and a screenshot of
// the last one, a window-sized picture that is not one colour.
#include "render/PngFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef ZYFOR_SMOKE_PROGRAM

namespace {

TEST(SmokeSceneTest, HundredTwentyFramesAndAScreenshotOfTheScene)
{
    char pattern[] = "/tmp/zyfor-smoke-scene-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    const std::string root = made;
    std::filesystem::create_directories(root + "/runtime");
    const pid_t child = fork();
    if (child == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
        const std::string out = root + "/out.txt";
        freopen(out.c_str(), "w", stdout);
        execl(ZYFOR_SMOKE_PROGRAM, ZYFOR_SMOKE_PROGRAM, "--frames", "120", "--screenshot", nullptr);
        _exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream log(root + "/out.txt");
    const std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("scene on"), std::string::npos) << output;

    std::ifstream file(root + "/Marrowick/ScreenDumps/Marrowick001.PNG", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << output;
    int width = 0, height = 0, alphaClass = 0;
    std::vector<uint32_t> pixels;
    ASSERT_EQ(DecodePng(bytes.data(), bytes.size(), width, height, alphaClass, pixels), PngError::None);
    // The window's size (the smaller one on a desktop of 1024 or less).
    EXPECT_TRUE((width == 1024 && height == 768) || (width == 960 && height == 640))
        << width << "x" << height;
    size_t differing = 0;
    for (uint32_t p : pixels)
        differing += (p & 0xFFFFFFu) != (pixels[0] & 0xFFFFFFu);
    EXPECT_GT(differing, pixels.size() / 20);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

} // namespace

#endif
