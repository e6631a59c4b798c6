// The settings file: the one setting the program needs before its window exists, whether it
// runs full screen. "settings.dat" in the save folder holds two little-endian int32s: a word
// always written as 1 and ignored when read, then the full-screen flag (0 windowed, anything
// else full screen). A missing, unreadable or short file means full screen.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline constexpr size_t kSettingsFileSize = 8;

// The full-screen flag of the file's first bytes: the second int32, or 1 when fewer than 8
// bytes are given. Bytes after the eighth are not looked at.
int32_t ParseFullscreenSetting(std::span<const uint8_t> bytes);
// The 8 bytes of the file: 1, then the flag.
std::array<uint8_t, kSettingsFileSize> EncodeFullscreenSetting(int32_t fullScreen);

// "<save folder of Marrowick>/settings.dat"; empty when the user has no data folder.
std::string SettingsFilePath();

// The full-screen flag of "settings.dat"; 1 when the file cannot be read or is short.
int32_t ReadFullscreenSetting();
int32_t ReadFullscreenSettingAt(std::string_view path);

// Writes "settings.dat" through a temporary file beside it that is renamed over the old one.
// On failure the old file is left as it was, the failure is told on stderr and false returned;
// the caller's window mode stands either way. The folder is not created here.
bool WriteFullscreenSetting(int32_t fullScreen);
bool WriteFullscreenSettingAt(std::string_view path, int32_t fullScreen);
