// The settings file: what each stored form reads as, the bytes a write leaves, and a write that
// cannot happen leaving the old file alone.
#include "game/SettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The words as the file stores them, lowest byte first: 1 gives 01 00 00 00 and -1 gives four
// bytes FF. The cast to unsigned keeps the shift of a negative word well defined.
std::vector<uint8_t> Le32(std::initializer_list<int32_t> words)
{
    std::vector<uint8_t> out;
    for (int32_t w : words)
        for (int b = 0; b < 4; ++b)
            out.push_back(uint8_t(uint32_t(w) >> (8 * b)));
    return out;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file but does not make its folder. The stream closes on return, so a read
// that follows sees all the bytes.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A scratch user data folder ($XDG_DATA_HOME) with the game's save folder in it, as the engine
// makes it at start.
class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the name it chose over the X's, so this must be an array that can be
        // changed and not a pointer to a literal.
        char pattern[] = "/tmp/zyfor-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        folder_ = root_ / "Marrowick";
        fs::create_directories(folder_);
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            oldXdg_ = old;
        ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    }
    void TearDown() override
    {
        // An unset variable and an empty one are told apart, and each comes back as it was.
        if (oldXdg_)
            ::setenv("XDG_DATA_HOME", oldXdg_->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        // Write permission comes back first, because the read-only test takes it away and files
        // cannot be removed from such a folder. With ec given, a folder that a test has already
        // deleted does not throw.
        fs::permissions(folder_, fs::perms::owner_all, ec);
        fs::remove_all(root_, ec);
    }
    fs::path File() const { return folder_ / "settings.dat"; }

    fs::path root_;
    fs::path folder_;
    std::optional<std::string> oldXdg_;
};

} // namespace

TEST_F(SettingsFileTest, LivesInTheSaveFolderOfTheTitle)
{
    EXPECT_EQ(SettingsFilePath(), File().string());
}

TEST_F(SettingsFileTest, StoredFormsReadAsTheirFlag)
{
    struct Case
    {
        const char* what;
        std::optional<std::vector<uint8_t>> bytes; // none: no file
        int32_t flag;
        bool fullScreen;
    };
    // Eight bytes less one: too short to hold both words, so the windowed flag that was begun does
    // not count and the default of 1 stands.
    std::vector<uint8_t> seven = Le32({1, 0});
    seven.pop_back();
    // Its third word is 1 while its flag is 0, so a reader that took the last word instead of the
    // second would fail.
    std::vector<uint8_t> twelve = Le32({1, 0, 1});
    const Case cases[] = {
        {"no file", std::nullopt, 1, true},
        {"empty file", std::vector<uint8_t>{}, 1, true},
        {"seven bytes of a windowed file", seven, 1, true},
        {"windowed", Le32({1, 0}), 0, false},
        {"full screen", Le32({1, 1}), 1, true},
        {"flag 2", Le32({1, 2}), 2, true},
        {"flag -1", Le32({1, -1}), -1, true},
        {"first word ignored", Le32({-7, 0}), 0, false},
        {"twelve bytes, windowed", twelve, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before wrote, so that "no file" holds wherever it stands in the
        // table.
        fs::remove(File());
        if (c.bytes)
            WriteBytes(File(), *c.bytes);
        const int32_t flag = ReadFullscreenSetting();
        // The stored word comes back unchanged, so 2 and -1 stay as they are. Any value but 0
        // means full screen.
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(flag != 0, c.fullScreen);
        EXPECT_EQ(ParseFullscreenSetting(c.bytes.value_or(std::vector<uint8_t>{})), c.flag);
    }
}

TEST_F(SettingsFileTest, NoUserDataFolderReadsFullScreenAndCannotBeWritten)
{
    ::unsetenv("XDG_DATA_HOME");
    // Copied before HOME is unset. TearDown restores only XDG_DATA_HOME, so this test puts HOME
    // back itself, and it uses EXPECT throughout because a failed ASSERT would leave before that.
    const std::optional<std::string> home =
        std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
    ::unsetenv("HOME");
    EXPECT_EQ(SettingsFilePath(), "");
    EXPECT_EQ(ReadFullscreenSetting(), 1);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteFullscreenSetting(0));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("settings file"), std::string::npos);
    if (home)
        ::setenv("HOME", home->c_str(), 1);
}

TEST_F(SettingsFileTest, TogglingTwiceWritesBothModesWithTheFirstWordOne)
{
    ASSERT_TRUE(WriteFullscreenSetting(0));
    EXPECT_EQ(ReadBytes(File()), Le32({1, 0}));
    EXPECT_EQ(ReadFullscreenSetting(), 0);
    ASSERT_TRUE(WriteFullscreenSetting(1));
    EXPECT_EQ(ReadBytes(File()), Le32({1, 1}));
    EXPECT_EQ(ReadFullscreenSetting(), 1);
    // Only the file itself is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(SettingsFileTest, AMissingSaveFolderIsNotCreated)
{
    fs::remove_all(folder_);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteFullscreenSetting(0));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("could not write the settings file"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(SettingsFileTest, AReadOnlyFolderKeepsTheOldFileAndSaysSo)
{
    WriteBytes(File(), Le32({1, 1}));
    // Another user may look in but not write, so the folder stays read-only even when the
    // tests run as root (the child below gives up root first).
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // The owner may still write the file itself. For an ordinary user only the folder stands in
    // the way, so the write can fail only if it needs to make a new file there rather than
    // overwrite the old one.
    fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    const std::string path = File().string();
    // Runs in a child process, so the parent keeps its own user. The group is given up before the
    // user, since setgid is refused once root is gone. The child ends with 2 if it could not
    // change user, 0 if the write went through and 3 if it failed, and only 3 with the message on
    // stderr passes.
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::_Exit(2);
            std::_Exit(WriteFullscreenSettingAt(path, 0) ? 0 : 3);
        },
        ::testing::ExitedWithCode(3), "could not write the settings file");
    EXPECT_EQ(ReadBytes(File()), Le32({1, 1}));
    EXPECT_EQ(ReadFullscreenSetting(), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}
