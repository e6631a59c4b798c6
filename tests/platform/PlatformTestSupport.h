// Scratch folders and environment for platform tests: each test gets its own runtime and data
// folders, so the instance lock and the save folder never meet another test's or the user's.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class ScratchEnvironment
{
public:
    ScratchEnvironment()
    {
        char pattern[] = "/tmp/zyfor-platform-XXXXXX";
        const char* made = mkdtemp(pattern);
        root = made ? made : "/tmp";
        runtime = root + "/runtime";
        data = root + "/data";
        std::filesystem::create_directories(runtime);
        std::filesystem::create_directories(data);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
    ~ScratchEnvironment()
    {
        std::error_code ignored;
        if (root != "/tmp")
            std::filesystem::remove_all(root, ignored);
    }

    std::string root;
    std::string runtime;
    std::string data;
};
