/*
 * Runs StringTable on small locale files written to a temporary data folder, and once on a script
 * read from memory. The fixture points the process-wide data root at that folder and puts the old
 * one back afterwards; each test writes its files first, then loads a table and looks keys up.
 * Game texts go into set 0 and campaign texts into set 1, and a plain lookup tries the game's
 * first. A key that is not found gives the shared text "No String".
 */
#include "battle/StringTable.h"

#include "core/ArchiveList.h"
#include "core/DataFile.h"
#include "core/LanguageInfo.h"
#include "core/ScriptReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

class StringTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        // The random number keeps test processes running at the same time out of each other's
        // folders.
        root_ = std::filesystem::temp_directory_path() / ("zyfor-strings-" + std::to_string(random()));
        std::filesystem::create_directories(root_);
        savedRoot_ = GetDataRoot();
        SetActiveArchiveList(nullptr);
        SetDataRoot(root_.string());
    }
    void TearDown() override
    {
        SetDataRoot(savedRoot_);
        // With an error code the removal does not throw, so a file that cannot be deleted does not
        // end the teardown with an exception.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    void Write(const std::string& relative, const std::string& text)
    {
        std::filesystem::path file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        // Binary mode keeps line ends and UTF-16 bytes exactly as given. The temporary stream
        // closes at the end of the statement, so the file is complete before a table reads it.
        std::ofstream(file, std::ios::binary) << text;
    }
    static std::string Text(const EngineString& s) { return s.ToBytes(); }

    std::filesystem::path root_;
    std::string savedRoot_;
};

} // namespace

TEST_F(StringTableTest, LoadsTheGameTextsAndLooksThemUpByKey)
{
    // The extension is in capitals here and in small letters in the other tests, and both must be
    // found. Comment and blank lines make no pairs, so the count below is 3.
    Write("Locale/eng.TXT",
          "// game texts\n[MM_PLAYGAME]\nPlay Game\n\n[UT_TROOPER]\n  Trooper   // comment is cut\n"
          "[WITH SPACE]\nspaced key\n");
    StringTable table;
    // German still reads the English file, the only one there; the language shows only in the code
    // reported.
    ASSERT_EQ(table.LoadLocale(LanguageGerman), 1);
    EXPECT_EQ(table.LanguageCode(), 8);
    EXPECT_EQ(table.Count(0), 3);
    // Keys match by exact case and may hold spaces, while texts lose their outer blanks and
    // trailing comment.
    struct Case
    {
        const char* key;
        const char* text;
    } cases[] = {
        {"MM_PLAYGAME", "Play Game"}, {"UT_TROOPER", "Trooper"}, {"WITH SPACE", "spaced key"},
        {"mm_playgame", "No String"}, {"", "No String"},         {"UNKNOWN", "No String"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(table.LookupString(c.key)), c.text) << c.key;
    // The free function reaches the loaded table without being handed it.
    EXPECT_EQ(Text(LookupString("MM_PLAYGAME")), "Play Game");
}

TEST_F(StringTableTest, LanguageCodesAndAMissingFile)
{
    struct Case
    {
        int bit;
        int code;
    } cases[] = {{LanguageEnglishUK, 1}, {LanguageJapanese, 1}, {LanguageFrench, 32}, {LanguageItalian, 128}};
    Write("Locale/eng.txt", "[A]\nB\n");
    for (const Case& c : cases) {
        StringTable table;
        table.LoadLocale(c.bit);
        EXPECT_EQ(table.LanguageCode(), c.code) << c.bit;
    }
    std::filesystem::remove(root_ / "Locale/eng.txt");
    StringTable table;
    // With no file to read, the load returns 0 and the code stays 0, although Spanish was asked
    // for.
    EXPECT_EQ(table.LoadLocale(LanguageSpanish), 0);
    EXPECT_EQ(table.LanguageCode(), 0);
    EXPECT_EQ(Text(table.LookupString("A")), "No String");
    EXPECT_STREQ(StringTable::GetLanguageName(64), "eng");
}

TEST_F(StringTableTest, GameTextsComeBeforeCampaignTextsAndCampaignsReplaceEachOther)
{
    Write("Locale/eng.txt", "[SHARED]\ngame text\n");
    Write("CampA/Locale/eng.txt", "[SHARED]\ncampaign text\n[ONLY_A]\nfrom A\n");
    Write("CampB/Locale/eng.txt", "[ONLY_B]\nfrom B\n");
    StringTable table;
    table.LoadLocale(LanguageEnglishUK);
    ASSERT_EQ(table.LoadCampaignLocale(1, "CampA"), 1);
    // Both sets hold SHARED and the game's wins; only LookupInSet reaches the campaign's version.
    EXPECT_EQ(Text(table.LookupString("SHARED")), "game text");
    EXPECT_EQ(Text(table.LookupInSet("SHARED", 1)), "campaign text");
    EXPECT_EQ(Text(table.LookupString("ONLY_A")), "from A");
    // Loading into set 1 again drops the first campaign's pairs instead of adding to them.
    ASSERT_EQ(table.LoadCampaignLocale(1, "CampB"), 1);
    EXPECT_EQ(Text(table.LookupString("ONLY_A")), "No String");
    EXPECT_EQ(Text(table.LookupString("ONLY_B")), "from B");
    EXPECT_EQ(table.LoadCampaignLocale(1, "Missing"), 0);
    // A failed load empties the set too, so no texts of the previous campaign linger.
    EXPECT_EQ(table.Count(1), 0);
    EXPECT_EQ(Text(table.LookupInSet("SHARED", 5)), "No String");
}

// FIRST takes the next line whole, brackets included, so SECOND never becomes a key. The line
// "after" then belongs to no key and is passed over, and reading picks up again at THIRD.
TEST_F(StringTableTest, AKeyFollowedByAKeyTakesItsLineAsText)
{
    ScriptReader reader;
    const std::string text = "[FIRST]\n[SECOND]\nafter\n[THIRD]\nthird text\n";
    // The span points into the string above, which stays alive through the load.
    reader.OpenBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), "test");
    StringTable table;
    table.LoadSet(0, reader);
    EXPECT_EQ(Text(table.LookupString("FIRST")), "[SECOND]");
    EXPECT_EQ(Text(table.LookupString("SECOND")), "No String");
    EXPECT_EQ(Text(table.LookupString("after")), "No String");
    EXPECT_EQ(Text(table.LookupString("THIRD")), "third text");
}

TEST_F(StringTableTest, ASetHoldsAtMost1024Pairs)
{
    std::string file;
    // Of K0 to K1499 the first 1024 stay, ending with K1023; later pairs are dropped and replace
    // nothing.
    for (int i = 0; i < 1500; ++i)
        file += "[K" + std::to_string(i) + "]\ntext " + std::to_string(i) + "\n";
    Write("Locale/eng.txt", file);
    StringTable table;
    table.LoadLocale(1);
    EXPECT_EQ(table.Count(0), StringTable::MaxEntries);
    EXPECT_EQ(Text(table.LookupString("K1023")), "text 1023");
    EXPECT_EQ(Text(table.LookupString("K1024")), "No String");
}

TEST_F(StringTableTest, UnicodeLocaleFilesAndTheSharedMissText)
{
    const std::u16string text = u"\uFEFF[GREETING]\r\nBonjour \u00e0 tous\r\n";
    std::string bytes;
    for (char16_t u : text) {
        // Low byte first, so the leading mark U+FEFF becomes FF FE and the file reads as
        // little-endian UTF-16.
        bytes.push_back(char(u & 0xFF));
        bytes.push_back(char(u >> 8));
    }
    Write("Locale/eng.txt", bytes);
    const EngineString* miss = nullptr;
    {
        StringTable table;
        table.LoadLocale(1);
        EXPECT_EQ(std::u16string(table.LookupString("GREETING").View()), u"Bonjour \u00e0 tous");
        miss = &table.LookupString("nothing");
        table.Destroy();
        // Comparing addresses shows that a miss returns one shared object, and that a key found
        // before Destroy misses after it.
        EXPECT_EQ(&table.LookupString("GREETING"), miss);
    }
    // The miss text outlives every table.
    EXPECT_EQ(Text(*miss), "No String");
    // With its table gone, the free lookup falls back to the miss text.
    EXPECT_EQ(Text(LookupString("GREETING")), "No String");
}

TEST_F(StringTableTest, ReadsLocaleFilesSavedInEveryEncoding)
{
    // Made with iconv from one CRLF text: "[UT_TROOPER]" holds "Troup\u00e9 // cut". UTF-8 is
    // not decoded, so its two bytes stay two units.
    struct Case
    {
        const char* file;
        std::u16string trooper;
    } cases[] = {
        {"locale-utf16le.txt", u"Troup\u00e9"},        {"locale-utf16be.txt", u"Troup\u00e9"},
        {"locale-latin1.txt", u"Troup\u00e9"},         {"locale-utf8.txt", u"Troup\u00c3\u00a9"},
        {"locale-utf8-bom.txt", u"Troup\u00c3\u00a9"},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(root_ / "Locale");
        // Every round writes the same target name, so without overwriting the second copy would
        // throw.
        std::filesystem::copy_file(std::string(ZYFOR_TEST_DATA_DIR) + "/text/" + c.file,
                                   root_ / "Locale/eng.txt",
                                   std::filesystem::copy_options::overwrite_existing);
        // A new table for each file, so a text left from the previous encoding cannot pass for
        // this one's.
        StringTable table;
        ASSERT_EQ(table.LoadLocale(1), 1) << c.file;
        EXPECT_EQ(table.Count(0), 2) << c.file;
        EXPECT_EQ(Text(table.LookupString("MM_PLAYGAME")), "Play Game") << c.file;
        EXPECT_EQ(std::u16string(table.LookupString("UT_TROOPER").View()), c.trooper) << c.file;
    }
}
