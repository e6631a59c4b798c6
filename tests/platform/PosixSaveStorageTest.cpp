/*
 * Checks where saves go on a POSIX system and what happens to the files when a write fails or the
 * disk damages them. The folder comes from the environment or from an override, InitSaveStorage
 * creates it, and SaveDataBlob then saves and loads through the storage. Results are read from the
 * state the blob keeps after a save or load. Tests that write use a random folder under the
 * temporary directory and remove it at the end.
 */
#include "platform/PosixSaveStorage.h"

#include "core/SaveDataBlob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv
{
public:
    // A null value unsets the variable. The old text is copied because setenv may overwrite what
    // getenv returned. The name is kept as a pointer and must outlive the object, as the string
    // literals used here do.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (old)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        // had_ tells a variable that was unset from one that was set to empty text.
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// The random number keeps runs at the same time apart. Removing the folder is left to the caller.
std::filesystem::path FreshFolder()
{
    std::random_device random;
    auto path = std::filesystem::temp_directory_path() / ("zyfor-save-" + std::to_string(random()));
    std::filesystem::create_directories(path);
    return path;
}

} // namespace

TEST(PosixSaveStorage, FolderComesFromXdgDataHomeElseHome)
{
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/data/home");
        EXPECT_EQ(SaveFolderForTitle("Marrowick"), "/data/home/Marrowick/");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", "/home/player");
        EXPECT_EQ(SaveFolderForTitle("Marrowick"), "/home/player/.local/share/Marrowick/");
    }
    {
        // A relative XDG_DATA_HOME is ignored, as the base-directory rules say.
        ScopedEnv xdg("XDG_DATA_HOME", "relative");
        ScopedEnv home("HOME", "/home/player");
        EXPECT_EQ(SaveFolderForTitle("Marrowick"), "/home/player/.local/share/Marrowick/");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        // With neither variable set there is no folder to fall back on, and the result is empty.
        EXPECT_EQ(SaveFolderForTitle("Marrowick"), "");
    }
}

TEST(PosixSaveStorage, CreatesAPrivateFolderAndReplacesFilesWhole)
{
    const std::filesystem::path base = FreshFolder();
    ScopedEnv xdg("XDG_DATA_HOME", base.c_str());
    std::unique_ptr<SaveStorage> storage = CreatePosixSaveStorage("Marrowick");
    ASSERT_EQ(storage->Folder(), base.string() + "/Marrowick/");
    ASSERT_TRUE(InitSaveStorage(*storage));
    struct stat info
    {
    };
    ASSERT_EQ(stat(storage->Folder().c_str(), &info), 0);
    // Only the owner may enter or list the folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    SaveDataBlob blob(storage.get());
    blob.Configure(73356, 4);
    blob.Save();
    ASSERT_EQ(blob.SaveState(), SaveDataOk);
    EXPECT_TRUE(std::filesystem::exists(base / "Marrowick/savedata.sav"));
    // The temporary name must be gone once a save has succeeded.
    EXPECT_FALSE(std::filesystem::exists(base / "Marrowick/savedata.sav.tmp"));

    // A write that cannot finish leaves the old file as it was.
    const auto before = std::filesystem::file_size(base / "Marrowick/savedata.sav");
    // A directory under the temporary name stops the save from opening a file there. Unlike a
    // change of permissions, this works for root too.
    std::filesystem::create_directory(base / "Marrowick/savedata.sav.tmp");
    // Changed so that a write which got through would show: the reload below must find the 0 of
    // the first save, not this 1.
    blob.Payload()[5] = 1;
    blob.Save();
    EXPECT_EQ(blob.SaveState(), SaveDataDamaged);
    std::filesystem::remove(base / "Marrowick/savedata.sav.tmp");
    EXPECT_EQ(std::filesystem::file_size(base / "Marrowick/savedata.sav"), before);
    SaveDataBlob again(storage.get());
    again.Configure(73356, 4);
    again.Load();
    EXPECT_EQ(again.TakeLoadState(), SaveDataOk);
    EXPECT_EQ(again.Payload()[5], 0);

    std::filesystem::remove_all(base);
}

TEST(PosixSaveStorage, AFolderOverrideKeepsTestsOutOfTheHome)
{
    const std::filesystem::path base = FreshFolder();
    std::unique_ptr<SaveStorage> storage = CreatePosixSaveStorage("Marrowick", (base / "x").string());
    // An override is taken as it is, without the title, and gets a closing slash.
    EXPECT_EQ(storage->Folder(), (base / "x").string() + "/");
    EXPECT_TRUE(InitSaveStorage(*storage));
    std::filesystem::remove_all(base);
}

TEST(PosixSaveStorage, AProfileDamagedOnDiskIsKeptBesideTheNewOne)
{
    const std::filesystem::path base = FreshFolder();
    std::unique_ptr<SaveStorage> storage = CreatePosixSaveStorage("Marrowick", base.string());
    ASSERT_TRUE(InitSaveStorage(*storage));
    SaveDataBlob blob(storage.get());
    blob.Configure(73356, 4);
    blob.ResetBuffer();
    // The bytes run from 0 to 250 and repeat every 251, out of step with block sizes that are
    // powers of two.
    for (int i = 0; i < 73356; ++i)
        blob.Payload()[i] = uint8_t(i % 251);
    blob.Save();
    ASSERT_EQ(blob.SaveState(), SaveDataOk);

    // A byte of the file goes bad on disk.
    const std::filesystem::path file = base / "savedata.sav";
    std::vector<char> bytes(std::filesystem::file_size(file));
    {
        std::ifstream in(file, std::ios::binary);
        in.read(bytes.data(), std::streamsize(bytes.size()));
    }
    // Flips one bit in the middle and keeps the size, so the damage can only be noticed from the
    // contents.
    bytes[bytes.size() / 2] ^= 0x10;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    SaveDataBlob next(storage.get());
    next.Configure(73356, 4);
    next.Load();
    const SaveDataState state = next.TakeLoadState();
    // Either state will do; what counts is that the damaged file is not loaded as good.
    EXPECT_TRUE(state == SaveDataMissing || state == SaveDataDamaged) << state;
    next.ResetBuffer();
    testing::internal::CaptureStderr();
    // This save puts the damaged file aside under another name before the new one takes its place.
    // The copy must match byte for byte, flipped bit included, so it can still be examined.
    next.Save();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(next.SaveState(), SaveDataOk);
    std::ifstream in(base / "savedata.sav.damaged", std::ios::binary);
    const std::vector<char> kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, bytes);
    std::filesystem::remove_all(base);
}
