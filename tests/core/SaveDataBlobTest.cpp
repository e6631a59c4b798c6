/*
 * Drives a save blob through loading and saving against files in a scratch folder, and compares
 * the reported states, the buffer and the bytes on disk. The fixture wires a folder, a storage
 * placed in it and a configured blob. A test puts a file there, either inflated through the
 * storage or raw through the folder, then loads or saves and reads the state. Taking the load
 * state resets it, so the first reading after a load is the one that counts.
 */
#include "core/SaveDataBlob.h"

#include "core/CompressedFile.h"
#include "core/DataTestSupport.h"
#include "core/EngineHash.h"
#include "core/SaveStorage.h"

#include <gtest/gtest.h>

#include <map>

using datatest::ScratchFolder;

namespace {

// Payload bytes without the 8-byte header, so a saved file inflates to 73364 bytes. The check
// value expected for a zeroed payload belongs to exactly this length.
constexpr int ProfileSize = 73356;
constexpr int ProfileVersion = 4;

// The inflated save file: version, check value, payload.
std::vector<uint8_t> SaveFile(uint32_t version, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> file;
    datatest::ZipWriter::Put32(file, version);
    // The check covers the payload but not the version, so a file can carry another version number
    // and still have a matching check.
    datatest::ZipWriter::Put32(file, HashTextCrc(int64_t(payload.size()), payload.data()));
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

class SaveDataBlobTest : public ::testing::Test
{
protected:
    // Tests start with an existing, empty save folder and a blob that knows its size and version,
    // but has loaded nothing yet.
    void SetUp() override
    {
        storage_.CreateFolder();
        blob_.Configure(ProfileSize, ProfileVersion);
    }
    void Store(const std::vector<uint8_t>& inflated)
    {
        // A fatal assertion in a helper leaves just the helper: the calling test goes on after a
        // failed store.
        ASSERT_EQ(storage_.SaveNamed("savedata", inflated.data(), inflated.size()), 1);
    }
    std::vector<uint8_t> Stored()
    {
        std::vector<uint8_t> out;
        storage_.LoadNamed("savedata", out);
        return out;
    }

    // Members are built in this order and destroyed in reverse. The storage takes its path from
    // the folder and the blob keeps the storage's address, so the order must stay folder, storage,
    // blob.
    ScratchFolder folder_;
    SaveStorage storage_{folder_.Root() + "Marrowick"};
    SaveDataBlob blob_{&storage_};
};

} // namespace

TEST_F(SaveDataBlobTest, SavingANeverLoadedBlobWritesAZeroedPayload)
{
    blob_.Save();
    EXPECT_EQ(blob_.SaveState(), SaveDataOk);
    std::vector<uint8_t> file = Stored();
    ASSERT_EQ(file.size(), 8u + ProfileSize);
    // Both header fields are little-endian: version 4 is 04 00 00 00, and the check value
    // 0x1977117C is 7C 11 77 19.
    const std::vector<uint8_t> header(file.begin(), file.begin() + 8);
    EXPECT_EQ(header, (std::vector<uint8_t>{0x04, 0x00, 0x00, 0x00, 0x7C, 0x11, 0x77, 0x19}));
    EXPECT_EQ(std::count(file.begin() + 8, file.end(), 0), ProfileSize);
    EXPECT_EQ(blob_.CheckValue(), 0x1977117Cu);
}

TEST_F(SaveDataBlobTest, RoundTripsThePayload)
{
    blob_.Load();
    EXPECT_EQ(blob_.TakeLoadState(), SaveDataMissing);
    // The product wraps at 256, and since 7 is odd the pattern runs through all 256 byte values
    // before repeating. Neighbouring bytes differ, so a payload shifted by one byte would not
    // compare equal.
    for (int i = 0; i < ProfileSize; ++i)
        blob_.Payload()[i] = uint8_t(i * 7);
    blob_.Save();
    ASSERT_EQ(blob_.SaveState(), SaveDataOk);

    // A second blob on the same storage starts with none of the first one's memory, so a matching
    // payload must have come from the file.
    SaveDataBlob again(&storage_);
    again.Configure(ProfileSize, ProfileVersion);
    again.Load();
    EXPECT_EQ(again.TakeLoadState(), SaveDataOk);
    EXPECT_EQ(again.SaveState(), SaveDataNone);
    EXPECT_TRUE(std::equal(again.Payload(), again.Payload() + ProfileSize, blob_.Payload()));
}

TEST_F(SaveDataBlobTest, EveryKindOfFileGetsItsState)
{
    std::vector<uint8_t> payload(ProfileSize, 0x11);
    std::vector<uint8_t> flipped = SaveFile(ProfileVersion, payload);
    // File offset 100 is payload byte 92. The header keeps the check of the unflipped payload, so
    // the two no longer agree.
    flipped[100] ^= 1;
    // SaveFile computes the check over the short payload itself, so the check matches and the
    // length alone makes this file damaged.
    std::vector<uint8_t> shortPayload(ProfileSize - 1, 0x11);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        SaveDataState load;
        // The save state after Load and before any Save. A damaged file sets it to
        // SaveDataMissing, while a good one or one of another version leaves SaveDataNone.
        SaveDataState save;
    } cases[] = {
        {"right check, version and length", SaveFile(ProfileVersion, payload), SaveDataOk, SaveDataNone},
        {"one payload byte flipped", flipped, SaveDataDamaged, SaveDataMissing},
        {"one byte short", SaveFile(ProfileVersion, shortPayload), SaveDataDamaged, SaveDataMissing},
        {"fewer than 8 bytes", {4, 0, 0, 0, 1}, SaveDataDamaged, SaveDataMissing},
        {"another version", SaveFile(3, shortPayload), SaveDataOtherVersion, SaveDataNone},
    };
    for (const Case& c : cases) {
        Store(c.file);
        SaveDataBlob blob(&storage_);
        blob.Configure(ProfileSize, ProfileVersion);
        blob.Load();
        EXPECT_EQ(blob.TakeLoadState(), c.load) << c.what;
        EXPECT_EQ(blob.SaveState(), c.save) << c.what;
        // Whatever was loaded, the payload has at least the configured size.
        EXPECT_GE(blob.Buffer().size(), 8u + ProfileSize) << c.what;
        // The buffer begins with the file as it stands, header included, even when the file is
        // damaged or has just 5 bytes.
        EXPECT_TRUE(std::equal(c.file.begin(), c.file.end(), blob.Buffer().begin())) << c.what;
    }
}

TEST_F(SaveDataBlobTest, AnOtherVersionIsReportedOnceWithItsSize)
{
    Store(SaveFile(3, std::vector<uint8_t>(1000, 5)));
    blob_.Load();
    EXPECT_EQ(blob_.TakeLoadState(), SaveDataOtherVersion);
    // Taking the state puts it back to SaveDataOk, so a caller sees the other version once per
    // load.
    EXPECT_EQ(blob_.TakeLoadState(), SaveDataOk);
    EXPECT_EQ(blob_.OtherVersion(), 3);
    // The size leaves out the header. Payload bytes past the 1000 that were loaded read as zero,
    // up to the configured size.
    EXPECT_EQ(blob_.OtherVersionSize(), 1000);
    EXPECT_EQ(blob_.Payload()[999], 5);
    EXPECT_EQ(blob_.Payload()[1000], 0);
    // Saving the converted blob writes the configured size and version.
    blob_.Save();
    EXPECT_EQ(Stored().size(), 8u + ProfileSize);
}

TEST_F(SaveDataBlobTest, AFileThatDoesNotDecodeCountsAsMissing)
{
    folder_.Write("Marrowick/savedata.sav", "garbage, not a container");
    blob_.Load();
    EXPECT_EQ(blob_.TakeLoadState(), SaveDataMissing);
    // Unlike a damaged file, one that does not decode leaves the save state at SaveDataNone after
    // loading.
    EXPECT_EQ(blob_.SaveState(), SaveDataNone);
    // Loading again gives the same: the blob never repairs a file by itself.
    blob_.Load();
    EXPECT_EQ(blob_.TakeLoadState(), SaveDataMissing);
    blob_.ResetBuffer();
    blob_.Save();
    EXPECT_EQ(blob_.SaveState(), SaveDataOk);
    blob_.Load();
    EXPECT_EQ(blob_.TakeLoadState(), SaveDataOk);
}

TEST_F(SaveDataBlobTest, AFileThatDoesNotLoadIsMovedAsideByTheNextSave)
{
    std::vector<uint8_t> flipped = SaveFile(ProfileVersion, std::vector<uint8_t>(ProfileSize, 0x22));
    flipped[100] ^= 1;
    // These files are written to disk directly and not through the storage, so they must already
    // be in the compressed container form.
    const std::vector<uint8_t> flippedFile = CompressBlob(flipped.data(), flipped.size());
    // The length is given because the zero bytes would end a C string after its first character.
    const std::vector<uint8_t> shortFile = CompressBlob("\4\0\0\0\1", 5);
    const std::vector<uint8_t> garbage = datatest::Bytes("garbage, not a container");
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes; // on disk, as stored
        SaveDataState load;
    } cases[] = {
        {"not a container", garbage, SaveDataMissing},
        {"a check value that does not match", flippedFile, SaveDataDamaged},
        {"fewer than 8 bytes", shortFile, SaveDataDamaged},
    };
    const std::filesystem::path file = folder_.Path("Marrowick/savedata.sav");
    const std::filesystem::path older = folder_.Path("Marrowick/savedata.sav.damaged");
    const std::filesystem::path aside = folder_.Path("Marrowick/savedata.sav.damaged.2");
    for (const Case& c : cases) {
        // An older moved file may hold the player's real data: it stays, the new one takes the
        // next free name.
        std::filesystem::remove(aside);
        folder_.Write("Marrowick/savedata.sav.damaged", "older");
        folder_.Write("Marrowick/savedata.sav", c.bytes);
        SaveDataBlob blob(&storage_);
        blob.Configure(ProfileSize, ProfileVersion);
        blob.Load();
        EXPECT_EQ(blob.TakeLoadState(), c.load) << c.what;
        // Loading never touches the file.
        EXPECT_EQ(datatest::ReadFile(file), c.bytes) << c.what;
        blob.ResetBuffer();
        testing::internal::CaptureStderr();
        blob.Save();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(blob.SaveState(), SaveDataOk) << c.what;
        // The moved file keeps its stored bytes exactly, still compressed, and the older one next
        // to it is unchanged.
        EXPECT_EQ(datatest::ReadFile(aside), c.bytes) << c.what;
        EXPECT_EQ(datatest::ReadFile(older), datatest::Bytes("older")) << c.what;
        EXPECT_EQ(log, "save file " + file.string() + " cannot be read; kept as " + aside.string() + "\n")
            << c.what;
        // Only the first save moves it: the next one replaces the new file as usual.
        blob.Save();
        EXPECT_EQ(datatest::ReadFile(aside), c.bytes) << c.what;
        blob.Load();
        EXPECT_EQ(blob.TakeLoadState(), SaveDataOk) << c.what;
    }
}

TEST_F(SaveDataBlobTest, FilesThatLoadOrAreMissingAreNotMovedAside)
{
    const std::filesystem::path aside = folder_.Path("Marrowick/savedata.sav.damaged");
    // Missing.
    blob_.Load();
    EXPECT_EQ(blob_.TakeLoadState(), SaveDataMissing);
    blob_.Save();
    // Right, and of another version.
    for (uint32_t version : {uint32_t(ProfileVersion), 3u}) {
        Store(SaveFile(version, std::vector<uint8_t>(ProfileSize, 1)));
        blob_.Load();
        // Version 4 loads as SaveDataOk and version 3 as SaveDataOtherVersion; what matters here
        // is that the file was found.
        EXPECT_NE(blob_.TakeLoadState(), SaveDataMissing);
        blob_.Save();
        EXPECT_EQ(blob_.SaveState(), SaveDataOk);
    }
    // One check at the end covers the three saves: over no file, over a matching file and over one
    // of another version.
    EXPECT_FALSE(std::filesystem::exists(aside));
}

TEST_F(SaveDataBlobTest, AFileThatCannotBeMovedAsideIsNotSavedOver)
{
    folder_.Write("Marrowick/savedata.sav", "garbage");
    // A folder of the moved file's name with something in it cannot be replaced by a file;
    // every name a moved file may take is such a folder.
    folder_.Write("Marrowick/savedata.sav.damaged/inside", "x");
    // With the plain ".damaged" folder this blocks 99 names: ".damaged" itself and ".damaged.2" to
    // ".damaged.99".
    for (int n = 2; n <= 99; ++n)
        folder_.Write("Marrowick/savedata.sav.damaged." + std::to_string(n) + "/inside", "x");
    blob_.Load();
    testing::internal::CaptureStderr();
    blob_.Save();
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    // When no name is free the save fails and leaves the unreadable file in place, because writing
    // would destroy the last copy of it.
    EXPECT_EQ(blob_.SaveState(), SaveDataDamaged);
    EXPECT_EQ(datatest::ReadFile(folder_.Path("Marrowick/savedata.sav")), datatest::Bytes("garbage"));
}

TEST_F(SaveDataBlobTest, APayloadTooLargeForTheContainerFailsToSave)
{
    blob_.Save();
    const std::vector<uint8_t> before = Stored();
    // One byte more than a container may hold, header included.
    SaveDataBlob big(&storage_);
    // With the header added, the inflated size is MaxContainerRawSize + 1, the smallest size that
    // must be refused.
    big.Configure(int(MaxContainerRawSize - SaveDataBlob::HeaderSize + 1), ProfileVersion);
    big.Save();
    EXPECT_EQ(big.SaveState(), SaveDataDamaged);
    EXPECT_EQ(Stored(), before);
}

TEST_F(SaveDataBlobTest, AFailedSaveKeepsTheOldFile)
{
    blob_.Save();
    const std::vector<uint8_t> before = Stored();
    // A folder under the temporary file's name keeps the save from writing there, which makes it
    // fail before the real file is replaced.
    std::filesystem::create_directory(folder_.Path("Marrowick/savedata.sav.tmp"));
    // The payload now differs from the stored one, so a file that was overwritten after all would
    // show in the comparison.
    blob_.Payload()[0] = 9;
    blob_.Save();
    EXPECT_EQ(blob_.SaveState(), SaveDataDamaged);
    EXPECT_EQ(Stored(), before);
}

TEST(SaveDataBlob, WithoutStorageLoadingIsMissingAndSavingFails)
{
    SaveDataBlob blob;
    blob.Configure(16, 1);
    blob.Load();
    EXPECT_EQ(blob.TakeLoadState(), SaveDataMissing);
    blob.Save();
    EXPECT_EQ(blob.SaveState(), SaveDataDamaged);
}

TEST(SaveStorage, NamesAreFilesInTheSaveFolderOnly)
{
    ScratchFolder folder;
    SaveStorage storage(folder.Root() + "a/b");
    // The nested folder "a/b" does not exist before the first call. The second call finds it there
    // and must succeed as well.
    EXPECT_TRUE(InitSaveStorage(storage));
    EXPECT_TRUE(InitSaveStorage(storage));
    EXPECT_EQ(storage.PathOfName("savedata"), folder.Root() + "a/b/savedata.sav");
    // Empty names, "..", and names with either kind of slash give an empty path and a failed save,
    // so a name cannot lead out of the save folder.
    for (const char* bad : {"", "..", "../x", "a/b", "a\\b"}) {
        EXPECT_EQ(storage.PathOfName(bad), "") << bad;
        EXPECT_EQ(storage.SaveNamed(bad, "x", 1), 0) << bad;
    }
    const std::string text = "slot data";
    EXPECT_EQ(storage.SaveSlot(2, text.data(), text.size()), 1);
    EXPECT_TRUE(std::filesystem::exists(folder.Root() + "a/b/Slot2.sav"));
    std::vector<uint8_t> out;
    ASSERT_TRUE(storage.LoadSlot(2, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), text);
    EXPECT_FALSE(storage.LoadSlot(3, out));
}
