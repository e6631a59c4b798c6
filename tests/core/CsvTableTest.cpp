/*
 * Feeds bytes to the table parser and reads the cells back by zero-based row and column as whole
 * numbers, floats or text. Most tests parse text held in memory, while the spreadsheet test passes
 * raw bytes because one of its cases is UTF-16. The last test loads by name from a scratch folder,
 * for which it replaces the process-wide data root.
 */
#include "core/CsvTable.h"

#include "core/DataFile.h"
#include "core/DataTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<CsvTable> Parse(std::string_view text)
{
    return ParseCsvTable(datatest::Bytes(text));
}

} // namespace

TEST(CsvTable, EmptyFieldsVanishAndCellsShiftLeft)
{
    // The empty field in row 0 makes no cell, so 4 moves from the fourth place to index 2. In row
    // 1 the leading tab, the double tab and the trailing comma add nothing, which leaves 5 and 6.
    auto table = Parse("1,2,,4\n\t5\t\t6,\n");
    ASSERT_EQ(table->RowCount(), 2);
    EXPECT_EQ(table->CellCount(0), 3);
    EXPECT_EQ(table->IntAt(0, 2), 4);
    EXPECT_EQ(table->CellCount(1), 2);
    EXPECT_EQ(table->IntAt(1, 1), 6);
}

TEST(CsvTable, CommentsAndBlankLinesMakeNoRows)
{
    auto table = Parse("// header\n\n10,11 // tail\n\n  // indented\n20\n");
    ASSERT_EQ(table->RowCount(), 2);
    EXPECT_EQ(table->IntAt(0, 1), 11);
    EXPECT_EQ(table->IntAt(1, 0), 20);
}

TEST(CsvTable, RowsAndCellsBeyondTheLimitsAreDropped)
{
    std::string wide;
    // Each cell holds its own index, so 47 at index 47 shows that the excess is cut from the end.
    for (int i = 0; i < 60; ++i)
        wide += std::to_string(i) + ",";
    std::string tall;
    for (int i = 0; i < 300; ++i)
        tall += std::to_string(i) + "\n";
    auto wideTable = Parse(wide);
    EXPECT_EQ(wideTable->CellCount(0), CsvTable::MaxCells);
    EXPECT_EQ(wideTable->IntAt(0, 47), 47);
    auto tallTable = Parse(tall);
    EXPECT_EQ(tallTable->RowCount(), CsvTable::MaxRows);
    EXPECT_EQ(tallTable->IntAt(255, 0), 255);
}

TEST(CsvTable, ConvertsCellsLikeTheCLibrary)
{
    auto table = Parse("2.5, 12,0x10,-3x,abc,99999999999,-1e3,1e999");
    struct Case
    {
        int column;
        int asInt;
        float asFloat;
    } cases[] = {
        {0, 2, 2.5f},      {1, 12, 12.0f}, {2, 0, 16.0f},
        {3, -3, -3.0f},    {4, 0, 0.0f},   {5, 2147483647, 99999999999.0f},
        {6, -1, -1000.0f},
    };
    // Whole numbers stop at the first character that cannot continue them, so 0x10 gives 0 and
    // -1e3 gives -1, while the float conversion reads 16 and -1000. Column 5 is too large for an
    // int and ends at its maximum.
    for (const Case& c : cases) {
        EXPECT_EQ(table->IntAt(0, c.column), c.asInt) << c.column;
        EXPECT_FLOAT_EQ(table->FloatAt(0, c.column), c.asFloat) << c.column;
    }
    EXPECT_GT(table->FloatAt(0, 7), 1e38f);
    EXPECT_EQ(table->TextAt(0, 1), " 12");
    EXPECT_EQ(table->StringAt(0, 4).ToBytes(), "abc");
}

TEST(CsvTable, OutOfRangeCellsGiveZero)
{
    // Row 1 has one cell, so column 1 is out of range there although row 0 has it.
    auto table = Parse("1,2\n3");
    struct Case
    {
        int row, column;
    } cases[] = {{-1, 0}, {2, 0}, {0, -1}, {0, 2}, {1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(table->IntAt(c.row, c.column), 0) << c.row << "," << c.column;
        EXPECT_EQ(table->FloatAt(c.row, c.column), 0.0f) << c.row << "," << c.column;
        EXPECT_TRUE(table->TextAt(c.row, c.column).empty());
    }
    EXPECT_EQ(table->Row(2), nullptr);
    table->Destroy();
    EXPECT_EQ(table->RowCount(), 0);
}

TEST(CsvTable, ReadsSpreadsheetExportsAsPlainSeparatedText)
{
    // Quotes are not special: a quoted comma still separates, and the quotes stay in the cells.
    std::vector<uint8_t> utf16Tabs;
    for (char16_t u : std::u16string(u"\uFEFFName\tCost\r\nTrooper\t100\r\n")) {
        utf16Tabs.push_back(uint8_t(u));
        utf16Tabs.push_back(uint8_t(u >> 8));
    }
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int cellsInRow1;
        std::string_view firstCellOfRow1;
        int cost;
    } cases[] = {
        {"CRLF with a UTF-8 mark", datatest::Bytes("\xEF\xBB\xBFName,Cost\r\nTrooper,100\r\n"), 2, "Trooper",
         100},
        {"quoted cell", datatest::Bytes("Name,Cost\r\n\"Trooper, Heavy\",100\r\n"), 3, "\"Trooper", 0},
        {"UTF-16 with tabs", utf16Tabs, 2, "Trooper", 100},
    };
    for (const Case& c : cases) {
        auto table = ParseCsvTable(c.bytes);
        ASSERT_EQ(table->RowCount(), 2) << c.what;
        EXPECT_EQ(table->TextAt(0, 0), "Name") << c.what;
        EXPECT_EQ(table->CellCount(1), c.cellsInRow1) << c.what;
        EXPECT_EQ(table->TextAt(1, 0), c.firstCellOfRow1) << c.what;
        // In the quoted case cell 1 is the text after the comma inside the quotes, which has no
        // leading number and so gives 0.
        EXPECT_EQ(table->IntAt(1, 1), c.cost) << c.what;
    }
}

TEST(CsvTable, LoadsFromDataFilesAndMissingGivesNull)
{
    datatest::ScratchFolder folder;
    const std::string saved = GetDataRoot();
    SetDataRoot(folder.Root());
    // The literal is split because a hex escape takes every hex digit that follows, so the 7 would
    // become part of the last escape.
    folder.Write("Units/BasicParams.CSV", "\xEF\xBB\xBF"
                                          "7,8\n");
    auto table = LoadCsvTable("Units/BasicParams");
    ASSERT_TRUE(table);
    // The byte-order mark is not part of the first cell.
    EXPECT_EQ(table->IntAt(0, 0), 7);
    EXPECT_EQ(LoadCsvTable("Units/Damage"), nullptr);
    SetDataRoot(saved);
}
