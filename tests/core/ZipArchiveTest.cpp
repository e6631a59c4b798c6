#include "core/ZipArchive.h"

#include "core/DataTestSupport.h"
#include "core/EngineHash.h"

#include <gtest/gtest.h>

#include <random>

using datatest::Bytes;
using datatest::ScratchFolder;
using datatest::ZipEntry;
using datatest::ZipWriter;

namespace {

std::string Text(const std::vector<uint8_t>& v)
{
    return std::string(v.begin(), v.end());
}

std::unique_ptr<MemoryZipArchive> OpenArchive(const std::vector<uint8_t>& bytes)
{
    auto archive = std::make_unique<MemoryZipArchive>();
    if (!archive->OpenBytes(bytes))
        return nullptr;
    return archive;
}

std::string Extract(ZipArchive& archive, std::string_view name)
{
    std::vector<uint8_t> out;
    return archive.ExtractByName(name, out) ? Text(out) : std::string("<none>");
}

// A copy of an archive with bytes overwritten at an offset.
std::vector<uint8_t> Patched(std::vector<uint8_t> archive, size_t at, const std::vector<uint8_t>& bytes)
{
    std::copy(bytes.begin(), bytes.end(), archive.begin() + long(at));
    return archive;
}

} // namespace

TEST(ZipArchive, ReadsStoredAndDeflatedEntriesByNameWithoutCaseOrSlashDirection)
{
    ZipWriter writer;
    writer.Add("Units/Trooper/Unit.MDL", "trooper mesh", true);
    writer.Add("readme.txt", "stored text");
    writer.Add("empty.txt", "");
    auto archive = OpenArchive(writer.Finish());
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->EntryCount(), 3);
    struct Case
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Units/Trooper/Unit.MDL", "trooper mesh"},
        {"units\\trooper\\unit.MDL", "trooper mesh"},
        {"UNITS/TROOPER/UNIT.MDL", "trooper mesh"},
        {"README.TXT", "stored text"},
        {"empty.txt", ""},
        {"Units/Trooper/Unit", "<none>"},
        {"", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Extract(*archive, c.name), c.expected) << c.name;
}

TEST(ZipArchive, FindsTheEndRecordBehindCommentsOfAnyLength)
{
    for (size_t length : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(5000), size_t(65535)}) {
        ZipWriter writer;
        writer.Add("a.txt", "A", true);
        writer.Add("b.txt", "BB");
        // The comment holds most of a signature, so the scan must test exact offsets.
        std::string comment(length, 'c');
        if (length > 8)
            comment.replace(3, 3, "PK\x05");
        std::vector<uint8_t> bytes = writer.Finish(comment);
        auto archive = OpenArchive(bytes);
        ASSERT_TRUE(archive) << length;
        EXPECT_EQ(archive->EndRecordPosition(), int64_t(bytes.size() - 22 - length));
        EXPECT_EQ(Extract(*archive, "b.txt"), "BB") << length;
        EXPECT_EQ(Extract(*archive, "a.txt"), "A") << length;
    }
}

TEST(ZipArchive, ReadsArchivesWithDataBeforeThem)
{
    ZipWriter writer;
    writer.Add("x", "data", true);
    // The directory is found from the end record, not from its stored offset.
    std::vector<uint8_t> bytes = writer.Finish({}, 1000);
    auto archive = OpenArchive(bytes);
    ASSERT_TRUE(archive);
    (void)archive;
}

TEST(ZipArchive, LookupNamesAreCutTo255Characters)
{
    const std::string longName(300, 'n');
    ZipWriter writer;
    writer.Add(longName, "long");
    auto archive = OpenArchive(writer.Finish());
    ASSERT_TRUE(archive);
    EXPECT_EQ(ZipArchive::HashEntryName(longName), ZipArchive::HashEntryName(longName.substr(0, 255)));
    EXPECT_EQ(Extract(*archive, longName), "long");
    EXPECT_EQ(Extract(*archive, longName.substr(0, 255) + "different tail"), "long");
    EXPECT_EQ(Extract(*archive, longName.substr(0, 254)), "<none>");
}

TEST(ZipArchive, HashesTheUpperCasedForwardSlashName)
{
    EXPECT_EQ(ZipArchive::HashEntryName("a\\b.txt"), HashBytesCrc("A/B.TXT"));
}

TEST(ZipArchive, TheFirstOfTwoEntriesWithOneNameWins)
{
    ZipWriter writer;
    writer.Add("Same.txt", "first");
    writer.Add("same.TXT", "second");
    auto archive = OpenArchive(writer.Finish());
    ASSERT_TRUE(archive);
    EXPECT_EQ(Extract(*archive, "SAME.txt"), "first");
}

TEST(ZipArchive, DescriptorEntriesAreServedAndOthersItCannotServeAreCounted)
{
    using datatest::MakeZipEntry;
    ZipWriter writer;
    writer.Add(
        MakeZipEntry("descriptor.txt", "sizes after the data, sizes after the data", true, true, 0, 0));
    writer.Add(MakeZipEntry("stored-descriptor.txt", "stored, sizes after", false, true, 0, 0));
    writer.Add(MakeZipEntry("empty-descriptor.txt", "", false, true, 0, 0));
    writer.Add(MakeZipEntry("secret.txt", "not really encrypted", false, false, 1, 0));
    writer.Add(MakeZipEntry("bzip2.txt", "method 12", false, false, 0, 12));
    auto archive = OpenArchive(writer.Finish());
    ASSERT_TRUE(archive);
    // The local header leaves the sizes zero; the central directory's stand in.
    EXPECT_EQ(Extract(*archive, "descriptor.txt"), "sizes after the data, sizes after the data");
    EXPECT_EQ(Extract(*archive, "stored-descriptor.txt"), "stored, sizes after");
    EXPECT_EQ(Extract(*archive, "empty-descriptor.txt"), "");
    EXPECT_EQ(Extract(*archive, "secret.txt"), "<none>");
    EXPECT_EQ(Extract(*archive, "bzip2.txt"), "<none>");
    EXPECT_EQ(archive->UnservableCount(), 2);
}

TEST(ZipArchive, DescriptorEntriesKeepEveryBoundsCheck)
{
    const std::string text = "a deflated entry whose sizes follow its data, and then some more";
    ZipEntry e = datatest::MakeZipEntry("d.txt", text, true, true);
    e.extra = "xtra";
    ZipWriter writer;
    writer.Add(e);
    const std::vector<uint8_t> good = writer.Finish();
    ASSERT_EQ(Extract(*OpenArchive(good), "d.txt"), text);
    const size_t end = good.size() - 22;
    const size_t record = end - (good[end + 12] | good[end + 13] << 8);
    const uint32_t packed = good[record + 20] | good[record + 21] << 8;
    auto patched = [&](size_t at, const std::vector<uint8_t>& bytes) { return Patched(good, at, bytes); };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string expected;
    } cases[] = {
        {"the local uncompressed size, when given, agreeing", patched(22, {uint8_t(text.size())}), text},
        {"directory CRC wrong", patched(record + 16, {uint8_t(good[record + 16] ^ 1)}), "<none>"},
        {"directory compressed size beyond the file", patched(record + 20, {0xFF, 0xFF, 0xFF, 0x00}),
         "<none>"},
        {"directory compressed size one short", patched(record + 20, {uint8_t(packed - 1)}), "<none>"},
        {"directory uncompressed size one more", patched(record + 24, {uint8_t(text.size() + 1)}), "<none>"},
        {"directory uncompressed size one less", patched(record + 24, {uint8_t(text.size() - 1)}), "<none>"},
        {"directory ZIP64 marker sizes", patched(record + 20, {0xFF, 0xFF, 0xFF, 0xFF}), "<none>"},
        {"local uncompressed size disagreeing", patched(22, {uint8_t(text.size() - 1)}), "<none>"},
        // The data offset still comes from the local header's own name and extra lengths.
        {"local extra length pointing past the data", patched(28, {0xF0}), "<none>"},
    };
    for (const Case& c : cases) {
        auto archive = OpenArchive(c.bytes);
        ASSERT_TRUE(archive) << c.what;
        EXPECT_EQ(Extract(*archive, "d.txt"), c.expected) << c.what;
    }
}

TEST(ZipArchive, DamagedArchivesAreRefusedOrYieldNothing)
{
    ZipWriter writer;
    writer.Add("one.txt", "first entry, deflated, first entry", true);
    writer.Add("two.txt", "second entry");
    const std::vector<uint8_t> good = writer.Finish();
    ASSERT_TRUE(OpenArchive(good));
    const size_t end = good.size() - 22;
    const uint32_t directorySize = good[end + 12] | good[end + 13] << 8;
    const size_t directory = end - directorySize;
    const size_t secondRecord = directory + 46 + 7;

    auto patched = [&](size_t at, const std::vector<uint8_t>& bytes) { return Patched(good, at, bytes); };
    struct OpenCase
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } unopenable[] = {
        {"empty", {}},
        {"shorter than an end record", std::vector<uint8_t>(good.end() - 21, good.end())},
        {"no end record", std::vector<uint8_t>(good.begin(), good.end() - 22)},
        {"directory larger than what precedes it", patched(end + 12, {0xFF, 0xFF, 0xFF, 0x00})},
        {"more entries than the directory holds", patched(end + 10, {9, 0})},
        {"record name running past the directory", patched(secondRecord + 28, {0xFF, 0x00})},
        {"bad record signature", patched(directory, {'X'})},
    };
    for (const OpenCase& c : unopenable)
        EXPECT_FALSE(OpenArchive(c.bytes)) << c.what;

    struct EntryCase
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } unreadable[] = {
        {"local header offset beyond the file", patched(directory + 42, {0xF0, 0xFF, 0x00, 0x00})},
        {"bad local signature", patched(0, {'X'})},
        {"compressed size beyond the file", patched(18, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"uncompressed size larger than inflated", patched(22, {0xFF, 0x00, 0x00, 0x00})},
        {"uncompressed size absurd for the compressed size", patched(22, {0x00, 0x00, 0x00, 0x30})},
        {"ZIP64 marker sizes", patched(18, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"method unknown", patched(8, {99, 0})},
    };
    for (const EntryCase& c : unreadable) {
        auto archive = OpenArchive(c.bytes);
        ASSERT_TRUE(archive) << c.what;
        std::vector<uint8_t> out = {1};
        EXPECT_FALSE(archive->ExtractByName("one.txt", out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_EQ(Extract(*archive, "two.txt"), "second entry") << c.what;
    }
}

TEST(ZipArchive, StoredEntryWhoseSizesDisagreeIsRefused)
{
    ZipWriter writer;
    writer.Add("two.txt", "second entry");
    std::vector<uint8_t> bytes = writer.Finish();
    bytes[22] = 5; // uncompressed 5, compressed 12
    auto archive = OpenArchive(bytes);
    ASSERT_TRUE(archive);
    EXPECT_EQ(Extract(*archive, "two.txt"), "<none>");
}

TEST(ZipArchive, RefusesZip64Archives)
{
    ZipWriter writer;
    writer.Add("a", "a");
    std::vector<uint8_t> bytes = writer.Finish();
    // A ZIP64 end locator right before the end record.
    std::vector<uint8_t> locator = {0x50, 0x4b, 0x06, 0x07};
    locator.resize(20, 0);
    bytes.insert(bytes.end() - 22, locator.begin(), locator.end());
    EXPECT_FALSE(OpenArchive(bytes));
}

TEST(ZipArchive, ReadsArchivesMadeByCommonTools)
{
    ScratchFolder folder;
    std::mt19937 random(5);
    std::string noise(3000, ' ');
    for (char& c : noise)
        c = char('a' + random() % 26);
    const std::string repeated(20000, 'r');
    folder.Write("src/Units/Trooper/Unit.MDL", repeated);
    folder.Write("src/Noise.bin", noise);
    folder.Write("src/tiny.txt", "t");

    struct Tool
    {
        const char* name;
        const char* command;
    } tools[] = {
        {"zip",
         "cd '%s/src' && zip -q -r ../out.zip Units Noise.bin tiny.txt && zip -q -z ../out.zip < tiny.txt"},
        // zip -fd leaves the sizes of every entry to a data descriptor.
        {"zip", "cd '%s/src' && zip -q -fd -r ../out.zip Units Noise.bin tiny.txt"},
        // bsdtar's deflated entries carry data descriptors; stored ones have their sizes.
        {"bsdtar", "cd '%s/src' && bsdtar --format zip -cf ../out.zip Units Noise.bin tiny.txt"},
        {"bsdtar", "cd '%s/src' && bsdtar --format zip --options zip:compression=store -cf ../out.zip Units "
                   "Noise.bin tiny.txt"},
        {"python3",
         "cd '%s/src' && python3 -c \"import zipfile as z; f=z.ZipFile('../out.zip','w',z.ZIP_DEFLATED); "
         "[f.write(n) for n in ['Units/Trooper/Unit.MDL','Noise.bin']]; f.write('tiny.txt', "
         "compress_type=z.ZIP_STORED); f.comment=b'c'*300; f.close()\""},
        // zipfile writing to a pipe cannot seek back: data descriptors with zero local sizes.
        {"python3", "cd '%s/src' && python3 -c \"import sys, zipfile as z; "
                    "f=z.ZipFile(sys.stdout.buffer,'w',z.ZIP_DEFLATED); "
                    "[f.write(n) for n in ['Units/Trooper/Unit.MDL','Noise.bin']]; f.write('tiny.txt', "
                    "compress_type=z.ZIP_STORED); f.close()\" | cat > ../out.zip"},
    };
    for (const Tool& tool : tools) {
        // The tools are installed by tools/setup-debian.
        ASSERT_TRUE(datatest::HasTool(tool.name)) << tool.name << " is missing: run tools/setup-debian";
        std::filesystem::remove(folder.Path("out.zip"));
        char command[1024];
        std::snprintf(command, sizeof command, tool.command, folder.Path("").string().c_str());
        ASSERT_EQ(std::system(command), 0) << command;
        MemoryZipArchive archive;
        ASSERT_TRUE(archive.OpenZip(folder.Path("out.zip").string())) << command;
        EXPECT_EQ(archive.UnservableCount(), 0) << command;
        EXPECT_EQ(Extract(archive, "units\\trooper\\unit.mdl"), repeated) << command;
        EXPECT_EQ(Extract(archive, "NOISE.BIN"), noise) << command;
        EXPECT_EQ(Extract(archive, "tiny.txt"), "t") << command;
    }
}

TEST(ZipArchive, ReadsTheCommittedToolFixtures)
{
    const std::string table = "1,2,3\n4,5,6\n";
    const std::string locale = "[MM_PLAYGAME]\nPlay Game\n";
    struct Fixture
    {
        const char* file;
        bool opens;
        std::string table;  // what "Units/BasicParams.TXT" yields
        std::string locale; // what "Locale/ENG.txt" yields
    } fixtures[] = {
        {"/zip/info-zip.zip", true, table, locale},
        {"/zip/python-zipfile.zip", true, table, locale},
        // zip -0, with folder entries and an archive comment.
        {"/zip/info-zip-stored-comment.zip", true, table, locale},
        // zip -fd: deflated entries whose local sizes are left to data descriptors.
        {"/zip/info-zip-descriptors.zip", true, table, locale},
        // bsdtar: deflated entries with data descriptors; stored ones keep their local sizes.
        {"/zip/bsdtar.zip", true, table, locale},
        {"/zip/bsdtar-stored.zip", true, table, locale},
        // zipfile writing to a stream that cannot seek: descriptors with zero local sizes.
        {"/zip/python-stream.zip", true, table, locale},
        // zip with "-" (standard input) writes ZIP64 records.
        {"/zip/info-zip-stdin.zip", false, "<none>", "<none>"},
    };
    for (const Fixture& f : fixtures) {
        MemoryZipArchive archive;
        ASSERT_EQ(archive.OpenZip(std::string(ZYFOR_TEST_DATA_DIR) + f.file), f.opens) << f.file;
        EXPECT_EQ(Extract(archive, "Units/BasicParams.TXT"), f.table) << f.file;
        EXPECT_EQ(Extract(archive, "locale\\ENG.txt"), f.locale) << f.file;
    }
}

TEST(MemoryZipArchive, OpeningAMissingOrNonZipFileFails)
{
    ScratchFolder folder;
    MemoryZipArchive archive;
    EXPECT_FALSE(archive.OpenZip(folder.Root() + "missing.zip"));
    EXPECT_FALSE(archive.OpenZip(folder.Write("plain.zip", "not an archive at all, just text")));
    EXPECT_EQ(archive.EntryCount(), 0);
    std::vector<uint8_t> out;
    EXPECT_FALSE(archive.ExtractByName("anything", out));
}
