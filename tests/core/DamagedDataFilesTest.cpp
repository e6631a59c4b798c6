// The damaged-file corpus: every file is refused, or yields only what its intact parts hold.
// Each damaged archive states its outcome: refused at mount, or mounted with each entry either
// refused or served with its exact bytes.
#include "core/CompressedFile.h"
#include "core/CsvTable.h"
#include "core/DataTestSupport.h"
#include "core/ScriptReader.h"
#include "core/ZipArchive.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::filesystem::path> FilesIn(const char* area)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(ZYFOR_TEST_DATA_DIR) + "/damaged/" + area, ec))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    return files;
}

} // namespace

TEST(DamagedDataFiles, EveryDamagedContainerIsRefused)
{
    const auto files = FilesIn("container");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(ReadCompressedFile(file.string(), out)) << file;
        EXPECT_TRUE(out.empty()) << file;
    }
}

TEST(DamagedDataFiles, EachDamagedArchiveHasItsStatedOutcome)
{
    std::string table;
    for (int i = 0; i < 40; ++i)
        table += "1,2,3\n";
    const std::string hello = "hello\nhello\nhello\n";
    const std::string refused = "<refused>";
    // What each entry yields from an archive that mounts; an archive refused at mount has none.
    struct Outcome
    {
        const char* file;
        bool mounts;
        std::vector<std::pair<const char*, std::string>> entries;
    };
    const Outcome outcomes[] = {
        // The first entry's method and the second's compressed size are flipped.
        {"bit-flipped.zip", true, {{"Units/BasicParams.TXT", refused}, {"b.txt", refused}}},
        // bsdtar archives (data descriptors): one directory CRC flipped, one directory size
        // beyond the archive; the other entry is intact each time.
        {"descriptor-crc-flipped.zip", true, {{"Units/BasicParams.TXT", refused}, {"b.txt", hello}}},
        {"descriptor-size-beyond.zip", true, {{"Units/BasicParams.TXT", table}, {"b.txt", refused}}},
        {"oversized-directory.zip", false, {}},
        {"oversized-entry-count.zip", false, {}},
        // The first local header claims 2 GiB inflated from 11 bytes, or a 65,535-byte name.
        {"oversized-entry-size.zip", true, {{"Units/BasicParams.TXT", refused}, {"b.txt", "stored"}}},
        {"oversized-name-length.zip", true, {{"Units/BasicParams.TXT", refused}, {"b.txt", "stored"}}},
        {"truncated-end-record.zip", false, {}},
        {"truncated-half.zip", false, {}},
        // zip's ZIP64 end records (an entry "-" read from standard input), damaged: the
        // locator cut or pointing past the end, the record cut, its sizes overflowing, and
        // real ZIP64 values the end record leaves to the record.
        {"zip64-locator-cut.zip", false, {}},
        {"zip64-locator-past-end.zip", false, {}},
        {"zip64-record-cut.zip", false, {}},
        {"zip64-sizes-overflow.zip", false, {}},
        {"zip64-real-sizes.zip", false, {}},
        // The entry's local ZIP64 sizes overflow; the directory's disagree with them.
        {"zip64-local-sizes-overflow.zip",
         true,
         {{"-", refused}, {"Locale/ENG.txt", "[MM_PLAYGAME]\nPlay Game\n"}}},
    };
    const auto files = FilesIn("zip");
    // Every file in the corpus has its outcome stated here.
    ASSERT_EQ(files.size(), std::size(outcomes));
    for (const Outcome& o : outcomes) {
        const std::string path = std::string(ZYFOR_TEST_DATA_DIR) + "/damaged/zip/" + o.file;
        ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
        MemoryZipArchive archive;
        ASSERT_EQ(archive.OpenZip(path), o.mounts) << o.file;
        if (!o.mounts)
            continue;
        EXPECT_EQ(archive.EntryCount(), int(o.entries.size())) << o.file;
        for (const auto& [name, expected] : o.entries) {
            std::vector<uint8_t> out;
            const std::string got =
                archive.ExtractByName(name, out) ? std::string(out.begin(), out.end()) : refused;
            EXPECT_EQ(got, expected) << o.file << ": " << name;
        }
    }
}

TEST(DamagedDataFiles, DamagedTextsStillReadToTheirEnd)
{
    const auto files = FilesIn("text");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        const std::vector<uint8_t> bytes = datatest::ReadFile(file);
        ScriptReader reader;
        reader.OpenBytes(bytes, "damaged");
        int lines = 0;
        while (!reader.ReadLine().IsEmpty())
            ++lines;
        EXPECT_EQ(reader.Cursor(), reader.Length()) << file;
        EXPECT_LE(ParseCsvTable(bytes)->RowCount(), CsvTable::MaxRows) << file;
    }
}
