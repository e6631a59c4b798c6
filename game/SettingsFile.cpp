// The settings file.
#include "game/SettingsFile.h"

#include "core/CompressedFile.h"
#include "platform/PosixSaveStorage.h"

#include <cstdio>

namespace {

constexpr const char* kTitle = "Marrowick";
constexpr const char* kFileName = "settings.dat";

int32_t ReadInt32Le(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift, since a top byte of 128 or more shifted
    // by 24 would not fit a signed int.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void WriteInt32Le(uint8_t* p, int32_t value)
{
    // Going through unsigned keeps the bit pattern of negative values: -1 is written as four 0xFF
    // bytes.
    const uint32_t v = uint32_t(value);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

} // namespace

int32_t ParseFullscreenSetting(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kSettingsFileSize)
        return 1;
    return ReadInt32Le(bytes.data() + 4);
}

std::array<uint8_t, kSettingsFileSize> EncodeFullscreenSetting(int32_t fullScreen)
{
    std::array<uint8_t, kSettingsFileSize> bytes{};
    WriteInt32Le(bytes.data(), 1);
    WriteInt32Le(bytes.data() + 4, fullScreen);
    return bytes;
}

std::string SettingsFilePath()
{
    const std::string folder = SaveFolderForTitle(kTitle);
    // The name is appended without a separator, so the folder string has to end in one. An empty
    // folder is passed on as an empty path, which the reader and writer below both treat as no
    // file.
    return folder.empty() ? std::string() : folder + kFileName;
}

int32_t ReadFullscreenSetting()
{
    return ReadFullscreenSettingAt(SettingsFilePath());
}

int32_t ReadFullscreenSettingAt(std::string_view path)
{
    if (path.empty())
        return 1;
    // fopen needs a terminated string, which a string_view does not promise, hence the copy.
    const std::string name(path);
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file)
        return 1;
    // Only the first eight bytes matter, however long the file is.
    uint8_t bytes[kSettingsFileSize];
    // With an element size of 1 the result counts bytes, so a file cut to 5 bytes gives a span of
    // 5 and parses as full screen.
    const size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    return ParseFullscreenSetting(std::span<const uint8_t>(bytes, got));
}

bool WriteFullscreenSetting(int32_t fullScreen)
{
    return WriteFullscreenSettingAt(SettingsFilePath(), fullScreen);
}

bool WriteFullscreenSettingAt(std::string_view path, int32_t fullScreen)
{
    if (path.empty()) {
        std::fprintf(
            stderr,
            "Marrowick: no data folder for the settings file; the window mode is kept for this run only\n");
        return false;
    }
    const auto bytes = EncodeFullscreenSetting(fullScreen);
    if (WriteFileReplacing(path, bytes))
        return true;
    // The precision argument bounds the print to the view's length, as the view need not be
    // terminated.
    std::fprintf(
        stderr,
        "Marrowick: could not write the settings file \"%.*s\"; the window mode is kept for this run only\n",
        int(path.size()), path.data());
    return false;
}
