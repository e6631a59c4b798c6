// The unit tables read through the data files and the CSV reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/DataFile.h"
#include "units/UnitTables.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own data root in the temporary folder, with an empty Units directory. The
// data root and the unit tables are shared by the whole process, so TearDown puts the first back
// and clears the second; otherwise the next test would start from these values.
class UnitTableFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // CTest runs the tests of this file in parallel processes, where addresses repeat.
        root_ = fs::temp_directory_path() / ("unit-tables-" + std::to_string(std::random_device{}()));
        fs::create_directories(root_ / "Units");
        // Must be read before SetDataRoot replaces it, as TearDown has no other way to find it
        // again.
        oldRoot_ = GetDataRoot();
        SetDataRoot(root_.string());
    }
    void TearDown() override
    {
        SetDataRoot(oldRoot_);
        GetUnitTables().Clear();
        // The error_code overload reports a failure instead of throwing, so a file that cannot be
        // deleted does not break the teardown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void Write(const char* name, const std::string& text)
    {
        // Binary mode keeps the bytes as given; text mode on Windows would turn "\n" into "\r\n"
        // and spoil the CRLF and UTF-16 cases. The temporary stream closes at the end of the
        // statement, so the file is complete before a load reads it.
        std::ofstream(root_ / "Units" / name, std::ios::binary) << text;
    }

    fs::path root_;
    std::string oldRoot_;
};

TEST_F(UnitTableFiles, ReadsBothTables)
{
    std::string basic = "// type, move, costs..., price\nType,Move,F,F2,R,L,S,Sh,Ri,Price\n";
    // Each row mixes separators: a tab after the name, commas afterwards. Row 6 reads as move 6,
    // costs 1,2,3,4,0,5,6 and price 60, so its land cost, the fourth cost, is 4.
    for (int t = 1; t <= 24; ++t)
        basic += "T" + std::to_string(t) + "\t" + std::to_string(t) + ",1,2,3,4,0,5,6," +
                 std::to_string(10 * t) + "\n";
    Write("BasicParams.TXT", basic);
    std::string damage = "Damage,1,2\n";
    for (int a = 1; a <= 24; ++a) {
        damage += "A";
        // Only the diagonal holds 50, which is read in hundredths: 7 against 7 gives 0.5 and 7
        // against 8 gives 0, so a table shifted by one column would show.
        for (int t = 1; t <= 24; ++t)
            damage += "," + std::to_string(a == t ? 50 : 0);
        damage += "\n";
    }
    Write("Damage.CSV", damage);
    ASSERT_TRUE(LoadUnitTables());
    EXPECT_EQ(GetBasicParams(UT_MLRS)->movePoints, 6.0f);
    EXPECT_EQ(GetBasicParams(UT_MLRS)->landCost, 4.0f);
    EXPECT_EQ(GetUnitCost(UT_DOOR), 240);
    EXPECT_FLOAT_EQ(GetUnitTables().GetDamage(7, 7), 0.5f);
    EXPECT_EQ(GetUnitTables().GetDamage(7, 8), 0.0f);
}

TEST_F(UnitTableFiles, MissingFilesLeaveZeroTables)
{
    // SetUp wrote no files, so the load reports false, yet the lookups must still answer with
    // zeros.
    EXPECT_FALSE(LoadUnitTables());
    EXPECT_EQ(GetBasicParams(UT_TROOPER)->movePoints, 0.0f);
    EXPECT_EQ(GetUnitTables().GetDamage(1, 1), 0.0f);
}

// The tables as other tools save them: tab-separated with CRLF line ends, comment and blank
// lines, a header row, a byte-order mark, UTF-16, trailing comments.
std::string BasicParamsText(const char* separator, const char* lineEnd)
{
    std::string text = std::string("// unit parameters") + lineEnd + lineEnd + "Type" + separator + "Move" +
                       separator + "Costs" + lineEnd;
    for (int t = 1; t <= 24; ++t) {
        text += "Unit " + std::to_string(t);
        // Cells hold their own column number, so a shifted column gives a wrong value: river in
        // column 8 reads 8, fuel in column 13 reads 13. Column 1 holds the type and column 9 holds
        // 100 times the type, which shows a shifted row. The space in "Unit 1" must not split the
        // name cell.
        for (int c = 1; c <= 19; ++c)
            text += separator + std::to_string(c == 1 ? t : c == 9 ? 100 * t : c);
        text += lineEnd;
        // A blank line and a comment in mid-table must not count as rows, or type 13 and those
        // after it would move down.
        if (t == 12)
            text += std::string(lineEnd) + "// the rest" + lineEnd;
    }
    return text;
}

std::string Utf16Le(const std::string& text)
{
    // Starts with the little-endian byte-order mark, then widens each character with a zero high
    // byte. This is correct for ASCII text only.
    std::string out = "\xff\xfe";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

TEST_F(UnitTableFiles, ReadsTablesSavedByOtherTools)
{
    struct Case
    {
        const char* what;
        const char* file;
        std::string text;
    } cases[] = {
        {"tabs and CRLF", "BasicParams.TXT", BasicParamsText("\t", "\r\n")},
        {"commas, LF, .CSV", "BasicParams.CSV", BasicParamsText(",", "\n")},
        {"comma and space", "BasicParams.TXT", BasicParamsText(", ", "\r\n")},
        {"comma and tab runs", "BasicParams.TXT", BasicParamsText(",\t", "\r\n")},
        {"UTF-8 mark", "BasicParams.TXT", "\xef\xbb\xbf" + BasicParamsText(",", "\r\n")},
        {"UTF-16LE", "BasicParams.TXT", Utf16Le(BasicParamsText("\t", "\r\n"))},
    };
    for (const Case& c : cases) {
        // Both names go before each case, because a ".TXT" left by one case would hide the ".CSV"
        // of the next.
        fs::remove(root_ / "Units" / "BasicParams.TXT");
        fs::remove(root_ / "Units" / "BasicParams.CSV");
        Write(c.file, c.text);
        LoadUnitTables();
        // Types 1 and 24 are the ends of the table; 12 and 13 lie on either side of the lines
        // inserted in the middle.
        for (int t : {1, 12, 13, 24}) {
            const UnitBasicParams& p = *GetBasicParams(t);
            EXPECT_EQ(p.movePoints, float(t)) << c.what << " type " << t;
            EXPECT_EQ(p.featureCost, 2.0f) << c.what;
            EXPECT_EQ(p.riverCost, 8.0f) << c.what;
            EXPECT_EQ(p.price, 100 * t) << c.what;
            EXPECT_EQ(p.maxFuel, 13.0f) << c.what;
            EXPECT_EQ(p.stepsPerHex, 15) << c.what;
            EXPECT_EQ(p.versus[3], 19) << c.what;
        }
    }
    // ".TXT" is read before ".CSV".
    Write("BasicParams.TXT", "Type,Move\nTrooper,7\n");
    Write("BasicParams.CSV", "Type,Move\nTrooper,3\n");
    LoadUnitTables();
    EXPECT_EQ(GetBasicParams(UT_TROOPER)->movePoints, 7.0f);
    // The engineer had move points from the last case above, so zero here shows that a load also
    // resets rows the new file lacks.
    EXPECT_EQ(GetBasicParams(UT_ENGINEER)->movePoints, 0.0f);
}

TEST_F(UnitTableFiles, DamageTableWithCommentsAndCrlf)
{
    std::string damage = "// attacker rows, target columns\r\nDamage";
    for (int t = 1; t <= 24; ++t)
        damage += "\t" + std::to_string(t);
    damage += "\r\n";
    for (int a = 1; a <= 24; ++a) {
        damage += "A" + std::to_string(a);
        // Row 3 holds 100 against type 4 and 0 against type 5; the other cells are 25. The
        // expected factors are therefore 1.0, 0 and 0.25.
        for (int t = 1; t <= 24; ++t)
            damage += "\t" + std::to_string(a == 3 && t == 4 ? 100 : a == 3 && t == 5 ? 0 : 25);
        // The comment follows the last cell directly, so the checks on column 24 show that it does
        // not spoil that cell's number.
        damage += "  // row " + std::to_string(a) + "\r\n";
    }
    Write("Damage.TXT", damage);
    LoadUnitTables();
    EXPECT_FLOAT_EQ(GetUnitTables().GetDamage(3, 4), 1.0f);
    EXPECT_EQ(GetUnitTables().GetDamage(3, 5), 0.0f);
    EXPECT_FLOAT_EQ(GetUnitTables().GetDamage(24, 24), 0.25f);
    EXPECT_FLOAT_EQ(GetUnitTables().GetDamage(1, 24), 0.25f);
}

} // namespace
