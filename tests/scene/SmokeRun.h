// Runs the smoke program under the offscreen video driver and the dummy audio driver, in a
// scratch data and runtime folder of its own, and reads what it printed and saved.
#pragma once

#include "render/PngFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef ZYFOR_SMOKE_PROGRAM

inline std::string ReadSmokeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SmokeRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zyfor-smoke-XXXXXX";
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
    int Run(std::initializer_list<const char*> arguments)
    {
        std::vector<char*> argv{const_cast<char*>(ZYFOR_SMOKE_PROGRAM)};
        for (const char* a : arguments)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("XDG_DATA_HOME", root.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
            if (!freopen((root + "/out.txt").c_str(), "w", stdout) ||
                !freopen((root + "/err.txt").c_str(), "w", stderr))
                _exit(126);
            execv(ZYFOR_SMOKE_PROGRAM, argv.data());
            _exit(127);
        }
        if (child < 0)
            return -1;
        int status = 0;
        if (waitpid(child, &status, 0) != child)
            return -1;
        out = ReadSmokeFile(root + "/out.txt");
        err = ReadSmokeFile(root + "/err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The last screenshot, decoded and of the window's size (the smaller one on a desktop of 1024
    // or less); false with a test failure when there is none.
    bool Screenshot(std::vector<uint32_t>& pixels)
    {
        const std::string shot = ReadSmokeFile(root + "/Marrowick/ScreenDumps/Marrowick001.PNG");
        EXPECT_FALSE(shot.empty()) << out << err;
        int width = 0, height = 0, alphaClass = 0;
        if (shot.empty() || DecodePng(reinterpret_cast<const uint8_t*>(shot.data()), shot.size(), width,
                                      height, alphaClass, pixels) != PngError::None) {
            ADD_FAILURE() << "no readable screenshot";
            return false;
        }
        EXPECT_TRUE((width == 1024 && height == 768) || (width == 960 && height == 640))
            << width << "x" << height;
        return true;
    }

    std::string root, out, err;
};

#endif
