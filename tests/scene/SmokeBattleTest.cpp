// The smoke program's battle-map view under the offscreen video driver: a demo map runs 60
// frames and its screenshot shows the map over much of the window; a map that is not in the
// archive is refused with a message and a failing exit status.
#include "tools/zyfor-smoke/SmokeBattle.h"
#include "render/PngFile.h"

#include <gtest/gtest.h>

#include <cstdio>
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

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One run of the program in a scratch data and runtime folder of its own.
class SmokeBattleRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zyfor-smoke-battle-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        root = made;
        std::filesystem::create_directories(root + "/runtime");
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // The exit status (-1 when the program did not exit by itself); out and err hold its output.
    int Run(const char* map, bool screenshot)
    {
        const pid_t child = fork();
        if (child == 0) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("XDG_DATA_HOME", root.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
            if (!freopen((root + "/out.txt").c_str(), "w", stdout) ||
                !freopen((root + "/err.txt").c_str(), "w", stderr))
                _exit(126);
            execl(ZYFOR_SMOKE_PROGRAM, ZYFOR_SMOKE_PROGRAM, "--map", map, "--frames", "60",
                  screenshot ? "--screenshot" : nullptr, nullptr);
            _exit(127);
        }
        if (child < 0)
            return -1;
        int status = 0;
        if (waitpid(child, &status, 0) != child)
            return -1;
        out = ReadText(root + "/out.txt");
        err = ReadText(root + "/err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string root, out, err;
};

TEST_F(SmokeBattleRun, CoastIsDrawnOverMostOfTheWindow)
{
    ASSERT_EQ(Run("Coast", true), 0) << out << err;
    EXPECT_NE(out.find("map Campaigns/Skirmish/Coast (skirmish), model on"), std::string::npos) << out;

    const std::string shot = ReadText(root + "/Marrowick/ScreenDumps/Marrowick001.PNG");
    ASSERT_FALSE(shot.empty()) << out << err;
    int width = 0, height = 0, alphaClass = 0;
    std::vector<uint32_t> pixels;
    ASSERT_EQ(DecodePng(reinterpret_cast<const uint8_t*>(shot.data()), shot.size(), width, height, alphaClass,
                        pixels),
              PngError::None);
    EXPECT_TRUE((width == 1024 && height == 768) || (width == 960 && height == 640))
        << width << "x" << height;
    // Not one colour, and the sky the view clears to is left in under half of it (a frame
    // without the map would keep it nearly everywhere) but still shows: the whole small map is
    // in view.
    size_t differing = 0, sky = 0;
    for (uint32_t p : pixels) {
        differing += (p & 0xFFFFFFu) != (pixels[0] & 0xFFFFFFu);
        sky += (p & 0xFFFFFFu) == (SMOKE_BATTLE_SKY & 0xFFFFFFu);
    }
    EXPECT_GT(differing, pixels.size() / 20);
    EXPECT_LT(sky, pixels.size() / 2) << sky << " of " << pixels.size();
    EXPECT_GT(sky, pixels.size() / 20) << sky << " of " << pixels.size();
}

TEST_F(SmokeBattleRun, UnknownMapsAreRefused)
{
    for (const char* map : {"Nowhere", "../Skirmish/Coast", ""}) {
        SCOPED_TRACE(map);
        const int status = Run(map, false);
        EXPECT_GT(status, 0) << out << err;
        EXPECT_NE(err.find("zyfor-smoke:"), std::string::npos) << err;
        EXPECT_EQ(out.find("frames"), std::string::npos) << out;
    }
}

} // namespace

#endif
