/*
 * Writes small zip files into a scratch folder that stands in as the data root, mounts them
 * through ArchiveList and checks the mount count, recorded names, extracted text and stderr log.
 * Archives that share an entry name hold different texts, so an extraction shows which of them
 * answered. The data root is global state: the fixture redirects it before a test and restores it
 * afterwards.
 */
#include "core/ArchiveList.h"

#include "core/DataFile.h"
#include "core/DataTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

using datatest::ScratchFolder;
using datatest::ZipWriter;

namespace {

std::vector<uint8_t> ArchiveWith(std::string_view name, std::string_view text)
{
    ZipWriter writer;
    writer.Add(std::string(name), text, true);
    return writer.Finish();
}

class ArchiveListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must be read before the next line replaces it, since TearDown has no other source for
        // the old root.
        savedRoot_ = GetDataRoot();
        SetDataRoot(folder_.Root());
    }
    void TearDown() override { SetDataRoot(savedRoot_); }
    std::string Extract(ArchiveList& list, std::string_view name)
    {
        std::vector<uint8_t> out;
        return list.ExtractFile(name, out) ? std::string(out.begin(), out.end()) : std::string("<none>");
    }

    ScratchFolder folder_;
    std::string savedRoot_;
};

} // namespace

TEST(ArchiveListNames, PackArchivesAreRecordedUnderTheirSuffix)
{
    // The prefix matches in any case and the extension is dropped. A name without the prefix, or
    // with nothing after it, is recorded as empty. The last suffix has 36 characters and is cut to
    // 31.
    struct Case
    {
        const char* file;
        const char* name;
    } cases[] = {
        {"DataPC_CP_Extra.zip", "Extra"},
        {"datapc_cp_lower.zip", "lower"},
        {"Patch.zip", ""},
        {"DataPC_CP_.zip", ""},
        {"DataPC_CP_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.zip", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArchiveList::RecordedName(c.file), c.name) << c.file;
}

TEST_F(ArchiveListTest, NothingIsMountedWithoutTheMainArchive)
{
    // Only an extra archive exists here, and it must not be mounted on its own.
    folder_.Write("DataPC_CP_Extra.zip", ArchiveWith("a.txt", "extra"));
    ArchiveList list;
    list.MountArchives(nullptr);
    EXPECT_EQ(list.MountedCount(), 0);
    EXPECT_EQ(Extract(list, "a.txt"), "<none>");
}

TEST_F(ArchiveListTest, MainArchiveFirstThenTheOthersInSortedOrder)
{
    // The main archive in another case is still the main archive and is not mounted twice.
    folder_.Write("datapc.zip", ArchiveWith("shared.txt", "main"));
    folder_.Write("Patch.zip", ArchiveWith("shared.txt", "patch"));
    folder_.Write("DataPC_CP_Extra.zip", ArchiveWith("extra.txt", "extra"));
    folder_.Write("Broken.zip", "not a zip");
    folder_.Write("notes.txt", "not listed");

    ArchiveList list;
    list.MountArchives(nullptr);
    // Broken.zip sorts ahead of the other two extras but takes no slot when it fails, so Extra is
    // still at index 1 and Patch.zip, which has no recorded name, at 2.
    ASSERT_EQ(list.MountedCount(), 3);
    EXPECT_EQ(list.NameAt(0), "MainWad");
    EXPECT_EQ(list.NameAt(1), "Extra");
    EXPECT_EQ(list.NameAt(2), "");
    // Both the main archive and Patch.zip hold this entry. The one mounted first wins, and the
    // lookup ignores case.
    EXPECT_EQ(Extract(list, "SHARED.TXT"), "main");
    EXPECT_EQ(Extract(list, "extra.txt"), "extra");
    EXPECT_EQ(Extract(list, "missing.txt"), "<none>");
}

TEST_F(ArchiveListTest, ArchivesWithEntriesTheyCannotServeOrUnreadableArchivesSaySo)
{
    ZipWriter writer;
    writer.Add("plain.txt", "plain", true);
    // Flag bit 0 marks a zip entry as encrypted, and the next entry uses method 12, bzip2. Neither
    // stops the archive from mounting: they are only counted in its log line, and plain.txt stays
    // readable.
    writer.Add(datatest::MakeZipEntry("secret.txt", "secret", false, false, 1));
    writer.Add(datatest::MakeZipEntry("bzip2.txt", "method 12", false, false, 0, 12));
    folder_.Write("DataPC.zip", writer.Finish());
    folder_.Write("Good.zip", ArchiveWith("good.txt", "good"));
    folder_.Write("Broken.zip", "not a zip");

    ArchiveList list;
    testing::internal::CaptureStderr();
    list.MountArchives(nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(list.MountedCount(), 2);
    EXPECT_EQ(Extract(list, "plain.txt"), "plain");
    const std::string main = folder_.Root() + "DataPC.zip";
    const std::string broken = folder_.Root() + "Broken.zip";
    // One line per archive with a problem; none for the good one.
    EXPECT_EQ(log,
              "archive " + main +
                  ": 2 entries cannot be served (encrypted, ZIP64 or an unsupported compression method)\n"
                  "archive " +
                  broken + " cannot be read as a zip archive; not mounted\n");
}

TEST_F(ArchiveListTest, Zip64ArchivesAreMountedOnlyWhenTheirValuesAreReal)
{
    const std::string data = ZYFOR_TEST_DATA_DIR;
    const std::string main = folder_.Root() + "DataPC.zip";
    // Each case is copied over the same DataPC.zip, so the message names that path and not the
    // fixture's own.
    const std::string refusal = "archive " + main + " cannot be read as a zip archive; not mounted\n";
    struct Case
    {
        std::string file;
        std::string log; // what mounting it writes to the log
    } cases[] = {
        // ZIP64 end records with values that fit the end record.
        {data + "/zip/info-zip-stdin.zip", ""},
        {data + "/damaged/zip/zip64-real-sizes.zip", refusal},
        {data + "/damaged/zip/zip64-locator-cut.zip", refusal},
        {data + "/damaged/zip/zip64-locator-past-end.zip", refusal},
        {data + "/damaged/zip/zip64-record-cut.zip", refusal},
        {data + "/damaged/zip/zip64-sizes-overflow.zip", refusal},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = datatest::ReadFile(c.file);
        // Without this check an empty fixture could be refused for having no bytes and let a
        // damaged case pass for the wrong reason.
        ASSERT_FALSE(bytes.empty()) << c.file;
        folder_.Write("DataPC.zip", bytes);
        ArchiveList list;
        testing::internal::CaptureStderr();
        list.MountArchives(nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log) << c.file;
        EXPECT_EQ(list.MountedCount(), c.log.empty() ? 1 : 0) << c.file;
        EXPECT_EQ(Extract(list, "locale/eng.txt"), c.log.empty() ? "[MM_PLAYGAME]\nPlay Game\n" : "<none>");
    }
}

TEST_F(ArchiveListTest, AtMost32ArchivesAreMounted)
{
    folder_.Write("DataPC.zip", ArchiveWith("main.txt", "main"));
    for (int i = 0; i < 40; ++i) {
        char name[32];
        // Two digits keep the sorted order numeric, which the limit check below depends on.
        std::snprintf(name, sizeof name, "Pack%02d.zip", i);
        char entry[32];
        std::snprintf(entry, sizeof entry, "pack%02d.txt", i);
        folder_.Write(name, ArchiveWith(entry, name));
    }
    ArchiveList list;
    list.MountArchives(nullptr);
    ASSERT_EQ(list.MountedCount(), ArchiveList::MaxArchives);
    // The main archive takes the first of 32 slots and Pack00 to Pack30 the other 31, so Pack31 is
    // the first left out.
    EXPECT_EQ(Extract(list, "pack30.txt"), "Pack30.zip");
    EXPECT_EQ(Extract(list, "pack31.txt"), "<none>");
    EXPECT_FALSE(list.Mount(std::make_unique<MemoryZipArchive>(), "more"));
}

TEST_F(ArchiveListTest, DestroyingTheActiveListClearsIt)
{
    {
        ArchiveList list;
        SetActiveArchiveList(&list);
        EXPECT_EQ(ActiveArchiveList(), &list);
    }
    // The list went out of scope above; its destructor has to reset the active pointer, or this
    // would return a dangling one.
    EXPECT_EQ(ActiveArchiveList(), nullptr);
}
