// Feeds arbitrary bytes to the settings file reader, from memory and from a file on disk, and
// checks the flag against the bytes and a write of it reading back the same.
#include "game/SettingsFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const int32_t flag = ParseFullscreenSetting(bytes);
    const int32_t expected = size < kSettingsFileSize
                                 ? 1
                                 : int32_t(uint32_t(data[4]) | uint32_t(data[5]) << 8 |
                                           uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24);
    if (flag != expected)
        std::abort();
    const auto encoded = EncodeFullscreenSetting(flag);
    if (ParseFullscreenSetting(encoded) != flag || encoded[0] != 1 || encoded[1] || encoded[2] || encoded[3])
        std::abort();

    static const std::string path =
        (std::filesystem::temp_directory_path() / ("zyfor-fuzz-settings-" + std::to_string(::getpid())))
            .string();
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
        std::fclose(file);
        if (written && ReadFullscreenSettingAt(path) != flag)
            std::abort();
        if (WriteFullscreenSettingAt(path, flag) && ReadFullscreenSettingAt(path) != flag)
            std::abort();
        std::remove(path.c_str());
    }
    return 0;
}
