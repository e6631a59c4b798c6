// The damaged-file corpus: every file is refused, or yields only what its intact parts hold.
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

TEST(DamagedDataFiles, DamagedArchivesYieldNothingOrTheIntactEntry)
{
    std::string expected;
    for (int i = 0; i < 40; ++i)
        expected += "1,2,3\n";
    const auto files = FilesIn("zip");
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        MemoryZipArchive archive;
        if (!archive.OpenZip(file.string()))
            continue;
        std::vector<uint8_t> out;
        if (archive.ExtractByName("Units/BasicParams.TXT", out)) {
            EXPECT_EQ(std::string(out.begin(), out.end()), expected) << file;
        }
        for (int i = 0; i < archive.EntryCount(); ++i)
            archive.ExtractEntry(i, out);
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
