/*
 * Covers access to data files by name: path handling, loose files, mounted archives, streams,
 * folder listings and the byte buffer that a whole file can load into. The data root and the
 * active archive list are process-wide, so the fixture sets both before each of its tests and
 * resets them afterwards. A typical fixture test writes files to its scratch folder and reads them
 * back by name, which tries a mounted archive first and loose files otherwise.
 */
#include "core/DataFile.h"

#include "core/ArchiveList.h"
#include "core/ByteBuffer.h"
#include "core/DataTestSupport.h"
#include "core/EngineString.h"

#include <gtest/gtest.h>

using datatest::ScratchFolder;
using datatest::ZipWriter;

namespace {

// Each test gets a fresh data root and no archives, and leaves the process as it found it.
class DataFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old root has to be saved before it is replaced below, since TearDown puts this copy
        // back.
        savedRoot_ = GetDataRoot();
        SetActiveArchiveList(nullptr);
        SetDataRoot(folder_.Root());
    }
    void TearDown() override
    {
        // Tests that use an archive list pass the address of a local, which is gone once the test
        // body returns, so the pointer is cleared before the next test can read through it.
        SetActiveArchiveList(nullptr);
        SetDataRoot(savedRoot_);
    }
    std::string ReadText(std::string_view name)
    {
        size_t size = 0;
        std::unique_ptr<uint8_t[]> data = ReadWholeFile(name, &size);
        return data ? std::string(reinterpret_cast<char*>(data.get()), size) : std::string("<none>");
    }

    // Made before SetUp and destroyed after TearDown, so the data root no longer points here when
    // the folder is removed.
    ScratchFolder folder_;
    std::string savedRoot_;
};

} // namespace

TEST(DataRoot, EndsInExactlyOneForwardSlash)
{
    const std::string saved = GetDataRoot();
    struct Case
    {
        const char* given;
        const char* root;
    } cases[] = {
        {"/games/x", "/games/x/"},
        {"/games/x/", "/games/x/"},
        {"C:\\Games\\X", "C:/Games/X/"},
        {"C:\\Games\\X\\", "C:/Games/X/"},
        {"", "/"},
    };
    // Backslashes become forward slashes and a final slash is added only where none is present, so
    // both spellings of C:\Games\X end as C:/Games/X/. An empty root becomes "/".
    for (const Case& c : cases) {
        SetDataRoot(c.given);
        EXPECT_EQ(GetDataRoot(), c.root) << c.given;
    }
    SetDataRootString(EngineString("/via/string\\"));
    EXPECT_EQ(GetDataRoot(), "/via/string/");
    SetDataRoot(saved);
}

TEST(DataPaths, SplitIntoFolderNameAndExtension)
{
    EXPECT_EQ(FolderOfPath("Units/Trooper/Unit"), "Units/Trooper/");
    EXPECT_EQ(FileNameOfPath("Units\\Trooper\\Unit.MDL"), "Unit.MDL");
    EXPECT_EQ(BaseNameOfPath("Units/Trooper/Unit.MDL"), "Unit");
    EXPECT_EQ(FolderOfPath("Unit.MDL"), "");
    struct Case
    {
        const char* path;
        const char* stripped;
    } cases[] = {
        {"Foo.bar", "Foo"},
        {"Maps/v1.2/Mission", "Maps/v1.2/Mission"},
        {"Maps\\v1.2\\Mission.txt", "Maps\\v1.2\\Mission"},
        {"a.b.c", "a.b"},
        {"plain", "plain"},
    };
    // Only a dot in the last path component starts an extension: the one in v1.2 stays, and a.b.c
    // loses just its last part.
    for (const Case& c : cases)
        EXPECT_EQ(StripFileExtension(c.path), c.stripped) << c.path;
}

TEST(DataPaths, DataNamesStayInsideTheDataFolder)
{
    struct Case
    {
        const char* name;
        bool safe;
    } cases[] = {
        {"Units/BasicParams.TXT", true},
        {"a..b/c", true},
        {"../secret", false},
        {"Units/../../x", false},
        {"Units\\..\\x", false},
        {"/etc/passwd", false},
        {"\\root", false},
        {"C:\\x", false},
        {"", false},
    };
    // Two dots are refused only as a whole path component, so a..b/c passes while Units/../../x
    // does not. Leading slashes of either kind, drive prefixes and the empty name are refused too.
    for (const Case& c : cases)
        EXPECT_EQ(IsSafeDataName(c.name), c.safe) << c.name;
}

TEST(DataPaths, PatternsMatchWithoutCase)
{
    struct Case
    {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.zip", "DataPC.ZIP", true}, {"*.zip", "a.zip.txt", false}, {"*.zip", ".zip", true},
        {"a?c", "ABC", true},          {"a?c", "ac", false},          {"*", "", true},
        {"*a*b", "xxaxxb", true},      {"*a*b", "xxaxxbc", false},
    };
    // A pattern has to cover the whole name. A star may stand for nothing, so *.zip matches .zip,
    // but a question mark needs exactly one character, so a?c does not match ac.
    for (const Case& c : cases)
        EXPECT_EQ(MatchFilePattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(DataFileTest, LooseFilesAreFoundWithoutCaseOrSlashDirection)
{
    folder_.Write("Units/Trooper/Unit.MDL", "mesh");
    EXPECT_EQ(ReadText("units\\trooper\\unit.mdl"), "mesh");
    EXPECT_EQ(ReadText("UNITS/Trooper/UNIT.MDL"), "mesh");
    EXPECT_EQ(ReadText("Units/Trooper/Unit.MDL"), "mesh");
    EXPECT_EQ(ReadText("Units/Trooper/Missing.MDL"), "<none>");
    // New.txt does not exist: the folders take their spelling on disk and the last part stays as
    // given, which lets a file be created in an existing folder.
    EXPECT_EQ(ResolveLoosePath(folder_.Root() + "UNITS/trooper/New.txt"),
              folder_.Root() + "Units/Trooper/New.txt");
}

TEST_F(DataFileTest, WholeFilesEndWithANulAndEmptyOrMissingGiveNothing)
{
    folder_.Write("text.txt", "abc");
    folder_.Write("empty.txt", "");
    std::filesystem::create_directories(folder_.Path("folder.txt"));
    size_t size = 99;
    std::unique_ptr<uint8_t[]> data = ReadWholeFile("text.txt", &size);
    ASSERT_TRUE(data);
    EXPECT_EQ(size, 3u);
    // The terminating zero lies behind the three counted bytes, so index 3 may be read although
    // the size is 3.
    EXPECT_EQ(data[3], 0);
    EXPECT_FALSE(ReadWholeFile("empty.txt", &size));
    // The size still held 3 from the first read, so 0 shows that a call returning nothing sets it
    // as well.
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(ReadWholeFile("missing.txt", &size));
    EXPECT_FALSE(ReadWholeFile("folder.txt", &size));
    EXPECT_FALSE(ReadWholeFile("../outside.txt", &size));
}

TEST_F(DataFileTest, ArchivesWinOverLooseFilesAndLooseFilesComeFromTheRoot)
{
    ZipWriter writer;
    writer.Add("Units/BasicParams.TXT", "from the archive", true);
    // Flag bit 1 marks the entry as encrypted. It is listed in the archive but cannot be served,
    // so the read further down falls back to the loose file.
    writer.Add(datatest::MakeZipEntry("Maps/Sizes.TXT", "encrypted", false, false, 1));
    writer.Add(datatest::MakeZipEntry("Maps/Names.TXT", "sizes after the data", true, true));
    folder_.Write("DataPC.zip", writer.Finish());
    folder_.Write("units/basicparams.txt", "loose");
    folder_.Write("Maps/Sizes.TXT", "loose beside an entry the archive cannot serve");
    folder_.Write("Maps/Names.TXT", "loose beside a data-descriptor entry");
    folder_.Write("Only/Loose.txt", "loose only");
    folder_.Write("Data/PC/Only/Loose.txt", "platform folder");

    ArchiveList list;
    SetActiveArchiveList(&list);
    // An archive list with nothing mounted: loose files come from the platform folder.
    EXPECT_EQ(DataFolder(), folder_.Root() + "Data/PC/");
    EXPECT_EQ(ReadText("Only/Loose.txt"), "platform folder");

    // Mounting finds DataPC.zip in the root and moves the folder for loose files from Data/PC/ to
    // the root itself. That is why Only/Loose.txt gives different text before and after this call.
    list.MountArchives(nullptr);
    ASSERT_EQ(list.MountedCount(), 1);
    EXPECT_EQ(DataFolder(), folder_.Root());
    EXPECT_EQ(ReadText("Units\\BasicParams.TXT"), "from the archive");
    EXPECT_EQ(ReadText("Only/Loose.txt"), "loose only");
    EXPECT_EQ(ReadText("Maps/Sizes.TXT"), "loose beside an entry the archive cannot serve");
    EXPECT_EQ(ReadText("Maps/Names.TXT"), "sizes after the data");
}

TEST_F(DataFileTest, WithoutAnyArchiveFilesComeFromThePlatformFolder)
{
    folder_.Write("Data/PC/Units/BasicParams.TXT", "platform");
    ArchiveList list;
    SetActiveArchiveList(&list);
    list.MountArchives(nullptr);
    EXPECT_EQ(list.MountedCount(), 0);
    EXPECT_EQ(ReadText("Units/BasicParams.TXT"), "platform");
}

TEST_F(DataFileTest, ImageStreamsSeekWithoutBoundsAndReadOnlyInside)
{
    FileStream stream;
    stream.OpenImage(std::vector<uint8_t>(100, 7));
    // Seek returns 0 for success even when the target lies outside the data: 100 + 10 leaves the
    // position at 110, where reads give nothing.
    EXPECT_EQ(stream.Seek(10, SeekFromEnd), 0);
    EXPECT_EQ(stream.Tell(), 110);
    uint8_t buffer[8];
    EXPECT_EQ(stream.Read(buffer, 8), 0u);
    EXPECT_EQ(stream.Seek(-5, SeekFromStart), 0);
    EXPECT_EQ(stream.Read(buffer, 8), 0u);
    // From 96 only 4 of the 100 bytes remain, so a request for 8 is cut to 4 and the position
    // stops at 100.
    EXPECT_EQ(stream.Seek(96, SeekFromStart), 0);
    EXPECT_EQ(stream.Read(buffer, 8), 4u);
    EXPECT_EQ(stream.Tell(), 100);
    // The position is 100 here, so the sum would exceed the 64-bit range. The seek still reports
    // success, and the read after it gives nothing.
    EXPECT_EQ(stream.Seek(INT64_MAX, SeekFromCurrent), 0);
    EXPECT_EQ(stream.Read(buffer, 8), 0u);
    EXPECT_EQ(stream.Size(), 100);
    EXPECT_EQ(stream.Write(buffer, 1), 0u);
    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.Read(buffer, 8), 0u);
}

TEST_F(DataFileTest, DiskStreamsWriteMeasureAndReadBack)
{
    FileStream out;
    ASSERT_EQ(OpenDataFile(out, "Out/file.bin", StreamWrite), 0); // the folder does not exist
    std::filesystem::create_directories(folder_.Path("Out"));
    ASSERT_EQ(OpenDataFile(out, "out/file.bin", StreamWrite), 1);
    EXPECT_TRUE(out.WriteInt32(-2));
    // Printf returns 1 for success, not the number of characters. The file now holds 4 bytes for
    // the integer and 5 for the text, the 9 measured below.
    EXPECT_EQ(out.Printf("%d,%s", 12, "ab"), 1);
    out.Close();

    FileStream in;
    ASSERT_EQ(OpenDataFile(in, "OUT/FILE.BIN", StreamRead), 1);
    EXPECT_FALSE(in.IsImage());
    uint8_t first;
    EXPECT_EQ(in.Read(&first, 1), 1u);
    // Measuring the size leaves the position alone.
    EXPECT_EQ(in.Size(), 9);
    EXPECT_EQ(in.Tell(), 1);
    EXPECT_EQ(in.Seek(0, SeekFromStart), 0);
    int32_t value = 0;
    EXPECT_TRUE(in.ReadInt32(value));
    EXPECT_EQ(value, -2);
    // One byte more than is read, all zero, so the five characters form a terminated string.
    char text[6] = {};
    EXPECT_EQ(in.Read(text, 5), 5u);
    EXPECT_STREQ(text, "12,ab");
    EXPECT_FALSE(in.ReadInt32(value));
}

TEST_F(DataFileTest, ListingIsSortedOneAtATimeAndHidesDotFiles)
{
    for (const char* name : {"b.zip", "A.zip", "c.ZIP", ".hidden.zip", "notes.txt"})
        folder_.Write(name, "x");
    std::filesystem::create_directories(folder_.Path("dir.zip"));

    // A listing that finds nothing does not stay open, as the next call can begin one straight
    // away.
    EXPECT_EQ(BeginFileListing("", "*.pak"), ListingNothingFound);
    ASSERT_EQ(BeginFileListing("", "*.zip"), ListingOk);
    EXPECT_EQ(BeginFileListing("", "*.zip"), ListingBusy);
    std::vector<std::string> names;
    for (std::string name = NextFileName(false); !name.empty(); name = NextFileName(false))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"A.zip", "b.zip", "c.ZIP"}));
    // Ending needs the folder the listing was begun with. A different name is refused and leaves
    // the listing open, so the next call can still end it.
    EXPECT_EQ(EndFileListing("other"), ListingBusy);
    EXPECT_EQ(EndFileListing(""), ListingOk);
    EXPECT_EQ(EndFileListing(""), ListingBusy);

    ASSERT_EQ(BeginFileListing("", "*.zip"), ListingOk);
    names.clear();
    // Passing true includes folders as well, which adds dir.zip to the same sorted names.
    for (std::string name = NextFileName(true); !name.empty(); name = NextFileName(true))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"A.zip", "b.zip", "c.ZIP", "dir.zip"}));
    EXPECT_EQ(EndFileListing(""), ListingOk);
}

TEST_F(DataFileTest, ShaderCacheFolderIsMadeOnce)
{
    EXPECT_EQ(CreateShaderCacheFolder(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(folder_.Path("ShaderCache")));
    EXPECT_EQ(CreateShaderCacheFolder(), 0);
}

TEST_F(DataFileTest, FilesLoadIntoAByteBufferWithTheCursorBehindTheData)
{
    folder_.Write("Meshes/Box.MDL", "0123456789");
    std::unique_ptr<ByteBuffer> buffer = LoadFileToBuffer("meshes/box.mdl");
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->Size(), 10u);
    EXPECT_EQ(buffer->Cursor(), 10u);
    EXPECT_EQ(buffer->Capacity(), ByteBuffer::MinimumCapacity);
    // The reader starts at the first byte whatever the cursor says, so it gives '0' although the
    // cursor is at 10.
    EXPECT_EQ(buffer->Reader().U8(), '0');
    EXPECT_FALSE(LoadFileToBuffer("Meshes/Missing.MDL"));
}

TEST(ByteBuffer, GrowsByAtLeastFourKilobytes)
{
    ByteBuffer buffer;
    buffer.Init(0);
    EXPECT_EQ(buffer.Capacity(), 16384u);
    std::vector<uint8_t> block(16380, 1);
    buffer.Write(block.data(), block.size());
    // 16380 + 4 fills the 16384 bytes exactly, so nothing grows until the next single byte, which
    // adds a full 4096.
    buffer.WriteU32(0x01020304);
    EXPECT_EQ(buffer.Capacity(), 16384u);
    buffer.WriteU8(5);
    EXPECT_EQ(buffer.Capacity(), 16384u + 4096u);
    // The cursor is at 16385 and 4095 bytes are free. The request exceeds both that and the 4096
    // step, so the capacity becomes exactly 26385.
    buffer.Reserve(10000);
    EXPECT_EQ(buffer.Capacity(), buffer.Cursor() + 10000u);
    // Moving the cursor back discards nothing: the reader still reaches the five bytes written
    // behind this position.
    buffer.SetCursor(16380);
    ByteReader reader = buffer.Reader();
    reader.Skip(16380);
    EXPECT_EQ(reader.U32(), 0x01020304u);
    EXPECT_EQ(reader.U8(), 5);
}
