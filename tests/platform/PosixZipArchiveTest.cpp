/*
 * Mounts zip archives from a scratch data root and reads entries back through ReadDataFile,
 * comparing them with what was packed. The archives come from the tests' own writer, from bsdtar
 * and from zip, which differ in how they record sizes and offsets. The data root is shared by the
 * whole process, so a test saves it first and puts it back at the end. The rest covers paths that
 * are not archives and the folder of the running program.
 */
#include "platform/PosixZipArchive.h"

#include "core/ArchiveList.h"
#include "core/DataFile.h"
#include "core/DataTestSupport.h"
#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>

using datatest::ScratchFolder;
using datatest::ZipWriter;

TEST(PosixZipArchive, MountsTheProgramFoldersArchivesAndReadsEntries)
{
    ScratchFolder folder;
    const std::string saved = GetDataRoot();
    SetDataRoot(folder.Root());
    ZipWriter main;
    std::string big(300000, 'q');
    main.Add("Units/Big.bin", big, true);
    main.Add("Locale/eng.txt", "[A]\nB\n");
    // 65535 bytes is the longest comment a zip archive can carry, so the end record lies as far
    // from the end of the file as it can, and the search for it has to reach that far back.
    folder.Write("DataPC.zip", main.Finish(std::string(70000, 'c').substr(0, 65535)));
    ZipWriter pack;
    pack.Add("Extra/file.txt", "extra", true);
    folder.Write("DataPC_CP_Extra.zip", pack.Finish());

    {
        // The list lives in its own block because its end must also clear the active list, which
        // is checked right after.
        ArchiveList list;
        MountProgramArchives(list);
        ASSERT_EQ(list.MountedCount(), 2);
        // The part of the file name after DataPC_CP_ becomes the pack's name.
        EXPECT_EQ(list.NameAt(1), "Extra");
        std::vector<uint8_t> data;
        // Names are matched without regard to case, and below a backslash serves as a slash.
        ASSERT_TRUE(ReadDataFile("units/big.BIN", data));
        EXPECT_EQ(std::string(data.begin(), data.end()), big);
        ASSERT_TRUE(ReadDataFile("extra\\file.txt", data));
        EXPECT_EQ(std::string(data.begin(), data.end()), "extra");
    }
    EXPECT_EQ(ActiveArchiveList(), nullptr);
    SetDataRoot(saved);
}

TEST(PosixZipArchive, ServesTheDeflatedEntriesOfAnArchiveMadeByBsdtar)
{
    ASSERT_TRUE(datatest::HasTool("bsdtar")) << "bsdtar is missing: run tools/setup-debian";
    ScratchFolder folder;
    const std::string text(5000, 't');
    folder.Write("src/Units/BasicParams.TXT", text);
    // bsdtar's default deflated entries leave their sizes to data descriptors.
    const std::string command =
        "cd '" + folder.Root() + "src' && bsdtar --format zip -cf ../DataPC.zip Units/BasicParams.TXT";
    // The command runs inside src, so the entry is stored as Units/BasicParams.TXT, while the
    // archive lands one level up in the root, where the mount looks.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string saved = GetDataRoot();
    SetDataRoot(folder.Root());
    {
        ArchiveList list;
        MountProgramArchives(list);
        ASSERT_EQ(list.MountedCount(), 1);
        std::vector<uint8_t> data;
        ASSERT_TRUE(ReadDataFile("units/basicparams.txt", data));
        EXPECT_EQ(std::string(data.begin(), data.end()), text);
    }
    SetDataRoot(saved);
}

TEST(PosixZipArchive, ServesZip64EndRecordsAndArchivesMovedByAStub)
{
    ASSERT_TRUE(datatest::HasTool("zip")) << "zip is missing: run tools/setup-debian";
    ScratchFolder folder;
    const std::string text(5000, 'z');
    folder.Write("src/Units/BasicParams.TXT", text);
    // With 4099 bytes in front, a stored offset is 4099 too small, and the reader has to work out
    // the shift for itself.
    folder.Write("stub", std::string(4099, 's'));
    // An entry read from standard input makes zip write ZIP64 end records; the stub in front
    // moves every offset the archive stores.
    const std::string command = "cd '" + folder.Root() +
                                "src' && echo from stdin | zip -q -r ../a.zip - Units && cd .. && "
                                "cat stub a.zip > DataPC.zip && rm a.zip";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string saved = GetDataRoot();
    SetDataRoot(folder.Root());
    {
        ArchiveList list;
        MountProgramArchives(list);
        ASSERT_EQ(list.MountedCount(), 1);
        std::vector<uint8_t> data;
        ASSERT_TRUE(ReadDataFile("units/basicparams.txt", data));
        EXPECT_TRUE(std::string(data.begin(), data.end()) == text);
        // zip names the entry read from standard input "-". The line break in the expected text
        // comes from echo.
        ASSERT_TRUE(list.ExtractFile("-", data));
        EXPECT_EQ(std::string(data.begin(), data.end()), "from stdin\n");
    }
    SetDataRoot(saved);
}

TEST(PosixZipArchive, RefusesWhatIsNotARegularFile)
{
    ScratchFolder folder;
    PosixZipArchive archive;
    // The root is a folder, so it exists but cannot be an archive.
    EXPECT_FALSE(archive.Open(folder.Root()));
    EXPECT_FALSE(archive.OpenZip(folder.Root() + "missing.zip"));
    uint8_t byte;
    // After a failed open, reading gives 0 bytes and seeking fails.
    EXPECT_EQ(archive.Read(&byte, 1), 0u);
    EXPECT_FALSE(archive.Seek(0, false));
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram)
{
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // This is the name of the test program itself, so renaming the program means changing it here.
    EXPECT_TRUE(std::filesystem::exists(folder + "tests_platform"));
    const std::string saved = GetDataRoot();
    EXPECT_TRUE(SetDataRootFromExe());
    // The data root must equal the folder exactly, closing slash included.
    EXPECT_EQ(GetDataRoot(), folder);
    SetDataRoot(saved);
}
