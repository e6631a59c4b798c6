/*
 * Checks the reader for script text files: how a name finds its file, how bytes become 16-bit
 * units, and how lines, key and value pairs, integers and bracketed sections are read. The calls
 * share one cursor: a successful read moves it past the line, while a failed integer read leaves
 * it where it was. Most tests hand bytes straight to the reader, with a name that serves for error
 * messages. The tests that open files go through a fixture, because the data root is global state.
 */
#include "core/ScriptReader.h"

#include "core/ArchiveList.h"
#include "core/DataFile.h"
#include "core/DataTestSupport.h"

#include <gtest/gtest.h>

using datatest::ScratchFolder;

namespace {

std::vector<uint8_t> Bytes(std::string_view text)
{
    return datatest::Bytes(text);
}

// The text as UTF-16 with a byte-order mark, in either byte order.
std::vector<uint8_t> Utf16(std::u16string_view text, bool bigEndian)
{
    std::vector<uint8_t> out;
    // Splits a unit into two bytes in the chosen order. The mark 0xFEFF becomes FF FE in
    // little-endian and FE FF in big-endian, which is how a reader tells them apart.
    auto put = [&](char16_t u) {
        uint8_t lo = uint8_t(u), hi = uint8_t(u >> 8);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    };
    put(0xFEFF);
    for (char16_t u : text)
        put(u);
    return out;
}

// Gives the 16-bit units for comparison, so that a test sees exactly how each byte was widened.
std::u16string Units(const EngineString& s)
{
    return std::u16string(s.View());
}

class ScriptReaderFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The data root outlives a test, so it is saved before it is replaced and put back in
        // TearDown. With no active archive list, names are looked up in the scratch folder.
        savedRoot_ = GetDataRoot();
        SetActiveArchiveList(nullptr);
        SetDataRoot(folder_.Root());
    }
    void TearDown() override { SetDataRoot(savedRoot_); }
    ScratchFolder folder_;
    std::string savedRoot_;
};

} // namespace

TEST_F(ScriptReaderFiles, OpensTxtBeforeCsvAndCutsTheExtension)
{
    folder_.Write("Units/BasicParams.CSV", "csv only");
    folder_.Write("Both.TXT", "txt");
    folder_.Write("Both.CSV", "csv");
    folder_.Write("Foo.TXT", "foo");
    folder_.Write("Maps/v1.2/Mission.TXT", "dotted folder");
    // The .TXT file wins when both exist. "Foo.bar" loses its extension and finds Foo.TXT, but the
    // dot in "Maps/v1.2/Mission" belongs to a folder and must not be cut at.
    struct Case
    {
        const char* name;
        const char* line;
    } cases[] = {
        {"Units/BasicParams", "csv only"},
        {"Both", "txt"},
        {"Foo.bar", "foo"},
        {"Maps/v1.2/Mission", "dotted folder"},
    };
    for (const Case& c : cases) {
        ScriptReader reader;
        ASSERT_EQ(reader.Open(c.name), 1) << c.name;
        EXPECT_EQ(reader.ReadLine().ToBytes(), c.line) << c.name;
    }
    // A name with neither file makes Open return 0, and the reader stays usable: it has no text
    // and its lines are empty.
    ScriptReader reader;
    EXPECT_EQ(reader.Open("Missing"), 0);
    EXPECT_FALSE(reader.HasText());
    EXPECT_EQ(reader.ReadLine().Length(), 0);
}

TEST(ScriptReader, DecodesEveryEncodingAndNeverReturnsTheMark)
{
    const std::u16string text = u"caf\u00e9 line\r\nsecond";
    std::vector<uint8_t> latin = Bytes("caf\xE9 line\r\nsecond");
    // The literal is split after the mark because the letters "caf" are hex digits and would
    // otherwise be read as part of the \xBF escape.
    std::vector<uint8_t> marked = Bytes("\xEF\xBB\xBF"
                                        "caf\xE9 line\r\nsecond");
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int encoding;
    } cases[] = {
        {"UTF-16LE", Utf16(text, false), ScriptReader::Utf16LittleEndian},
        {"UTF-16BE", Utf16(text, true), ScriptReader::Utf16BigEndian},
        {"8-bit", latin, ScriptReader::Plain8Bit},
        {"8-bit with a UTF-8 mark", marked, ScriptReader::Utf8Marked},
    };
    for (const Case& c : cases) {
        ScriptReader reader;
        reader.OpenBytes(c.bytes, "test");
        EXPECT_EQ(reader.GetEncoding(), c.encoding) << c.what;
        EXPECT_EQ(Units(reader.ReadLine()), u"caf\u00e9 line") << c.what;
        EXPECT_EQ(Units(reader.ReadLine()), u"second") << c.what;
        EXPECT_EQ(reader.ReadLine().Length(), 0) << c.what;
        // The whole text comes back with its line break intact and without the mark, even though
        // the cursor already stands at the end.
        EXPECT_EQ(Units(reader.WholeText()), text) << c.what;
    }
}

TEST(ScriptReader, Utf8BytesStayOneUnitEach)
{
    // UTF-8 is not decoded, with or without its mark: "\u00e9" reads as the units C3 A9.
    for (std::string_view file : {std::string_view("caf\xC3\xA9"), std::string_view("\xEF\xBB\xBF"
                                                                                    "caf\xC3\xA9")}) {
        ScriptReader reader;
        reader.OpenBytes(Bytes(file), "test");
        EXPECT_EQ(Units(reader.ReadLine()), u"caf\u00c3\u00a9") << file.size();
    }
}

TEST(ScriptReader, ReadsLinesWithoutCommentsOrTrailingBlanks)
{
    // A line of 5000 characters has to come back in one piece.
    std::string longLine(5000, 'x');
    // The comment line and the empty line are skipped. In the third line the leading blanks, the
    // comment and the blanks before it go, while the spaces around the comma stay.
    std::string file = "// header comment\n\n  key , value  // note\n\t\ta,,b\n" + longLine + "\nlast";
    ScriptReader reader;
    reader.OpenBytes(Bytes(file), "test");
    EXPECT_EQ(reader.ReadLine().ToBytes(), "key , value");
    EXPECT_EQ(reader.ReadLine().ToBytes(), "a,,b");
    EXPECT_EQ(reader.ReadLine().ToBytes(), longLine);
    EXPECT_EQ(reader.ReadLine().ToBytes(), "last");
    EXPECT_EQ(reader.ReadLine().ToBytes(), "");
}

TEST(ScriptReader, SplitsKeysAndValuesOnCommasAndTabsOnly)
{
    // A run of separators counts as one and separators in front are skipped, so "a,,b" gives "a"
    // and "b". Spaces do not separate: "key " keeps its blank. Fields after the second are
    // dropped, and a missing value is empty but still a success.
    struct Case
    {
        const char* line;
        const char* key;
        const char* value;
    } cases[] = {
        {"  key , value  // note", "key ", " value"},
        {"a,,b", "a", "b"},
        {"a\t\tb,c", "a", "b"},
        {",,lead", "lead", ""},
        {"single", "single", ""},
    };
    for (const Case& c : cases) {
        ScriptReader reader;
        reader.OpenBytes(Bytes(c.line), "test");
        EngineString key, value;
        ASSERT_EQ(reader.ReadKeyValue(key, value), 1) << c.line;
        EXPECT_EQ(key.ToBytes(), c.key) << c.line;
        EXPECT_EQ(value.ToBytes(), c.value) << c.line;
        // The first call used up the line, so the second finds nothing and returns 0.
        EXPECT_EQ(reader.ReadKeyValue(key, value), 0) << c.line;
    }
}

TEST(ScriptReader, ReadsIntegersInTheCForms)
{
    // A leading 0 means octal and 0x hexadecimal, so "010" is 8 and "0x1F" is 31. Letters after
    // the digits end the number, and a value too large is held at 2147483647. Too few numbers on
    // the line make the whole read fail.
    struct Case
    {
        const char* line;
        int count;
        int ok;
        int values[3];
    } cases[] = {
        {"12, 7", 1, 1, {12}},
        {"12, 7", 2, 1, {12, 7}},
        {"1 2\t3", 3, 1, {1, 2, 3}},
        {"010", 1, 1, {8}},
        {"0x1F", 1, 1, {31}},
        {"-4,+5", 2, 1, {-4, 5}},
        {"12abc", 1, 1, {12}},
        {"99999999999", 1, 1, {2147483647}},
        {"x12", 1, 0, {}},
        {"12", 2, 0, {}},
        {"", 1, 0, {}},
    };
    for (const Case& c : cases) {
        ScriptReader reader;
        reader.OpenBytes(Bytes(std::string(c.line) + "\nnext"), "test");
        int v[3] = {};
        int ok = c.count == 1   ? reader.ReadInt(v[0])
                 : c.count == 2 ? reader.ReadInt2(v[0], v[1])
                                : reader.ReadInt3(v[0], v[1], v[2]);
        EXPECT_EQ(ok, c.ok) << c.line;
        // Success uses up the whole line: reading one integer from "12, 7" drops the 7, and the
        // next line is "next". The empty line is left out of the check after a failure, since
        // ReadLine skips it and would return "next".
        if (ok) {
            for (int i = 0; i < c.count; ++i)
                EXPECT_EQ(v[i], c.values[i]) << c.line << " value " << i;
            EXPECT_EQ(reader.ReadLine().ToBytes(), "next") << c.line;
        } else if (*c.line) {
            // The failed line is read again.
            EXPECT_EQ(reader.ReadLine().ToBytes(), c.line) << c.line;
        }
    }
}

TEST(ScriptReader, FindsSectionsCaseSensitivelyAndNotInComments)
{
    ScriptReader reader;
    reader.OpenBytes(Bytes("// [HIDDEN]\n[WIN]\n  // comment\n  first\n[Other]\nsecond\n"), "test");
    EXPECT_EQ(reader.FindBlock("Win", true), 0);
    EXPECT_EQ(reader.FindBlock("HIDDEN", true), 0);
    ASSERT_EQ(reader.FindBlock("WIN", true), 1);
    EXPECT_EQ(reader.ReadLine().ToBytes(), "first");
    // With false the search runs from the cursor, and [WIN] already lies behind it. With true it
    // starts again from the top.
    EXPECT_EQ(reader.FindBlock("WIN", false), 0);
    ASSERT_EQ(reader.FindBlock("Other", true), 1);
    EXPECT_EQ(reader.ReadLine().ToBytes(), "second");
}

TEST(ScriptReader, BlockNamesDoNotSpanLines)
{
    ScriptReader reader;
    // "[BROKEN" is not closed on its own line, so it is no name and is passed over. Names may
    // contain spaces, and a lone "[" at the end gives an empty name however often it is asked for.
    reader.OpenBytes(Bytes("[BROKEN\n] text\n[KEY NAME]\nvalue\n["), "test");
    EXPECT_EQ(reader.NextBlockName().ToBytes(), "KEY NAME");
    EXPECT_EQ(reader.ReadLine().ToBytes(), "value");
    EXPECT_EQ(reader.NextBlockName().ToBytes(), "");
    EXPECT_EQ(reader.NextBlockName().ToBytes(), "");
}

TEST(ScriptReader, SubReaderSpansTwoSectionsAndCountsLinesFromTheFile)
{
    ScriptReader reader;
    reader.OpenBytes(Bytes("intro\n[WIN]\nline one\nline two \u00e9\n\n[ENDWIN]\nafter\n"), "Mission");
    std::unique_ptr<ScriptReader> sub = reader.SubReader(true, "WIN", "ENDWIN");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->FirstLine(), 2);
    EXPECT_EQ(sub->ReadLine().ToBytes(), "line one");
    EXPECT_EQ(sub->ReportError("bad %s", "value").ToBytes(),
              "SCRIPT ERROR: \"bad value\" around line 3 in \"Mission.TXT\"");
    EXPECT_EQ(sub->ReadLine().ToBytes(), "line two \u00e9");
    EXPECT_EQ(sub->ReadLine().ToBytes(), "");
    // The parent stands at the second marker.
    EXPECT_EQ(reader.NextBlockName().ToBytes(), "ENDWIN");
    EXPECT_EQ(reader.ReadLine().ToBytes(), "after");

    // Both markers must be found; if either is missing there is no sub-reader.
    EXPECT_FALSE(reader.SubReader(true, "WIN", "MISSING"));
    EXPECT_FALSE(reader.SubReader(true, "MISSING", "ENDWIN"));
}

TEST(ScriptReader, SubReaderKeepsTrailingNonAsciiText)
{
    ScriptReader reader;
    const std::u16string text = u"[A]\nd\u00e9j\u00e0\n[B]";
    reader.OpenBytes(Utf16(text, false), "test");
    std::unique_ptr<ScriptReader> sub = reader.SubReader(true, "A", "B");
    ASSERT_TRUE(sub);
    // The line breaks next to the markers are cut, and the cut must stop at the last letter even
    // though it is above the ASCII range.
    EXPECT_EQ(Units(sub->WholeText()), u"d\u00e9j\u00e0");
}

TEST(ScriptReader, OddAndTinyInputsAreSafe)
{
    // Among these are marks with nothing after them, UTF-16 with an odd number of bytes, zero
    // bytes in front of a comment, and brackets with no name or no end.
    const std::vector<std::vector<uint8_t>> inputs = {
        {},
        {0xFF},
        {0xFF, 0xFE},
        {0xFF, 0xFE, 'a'},
        {0xFE, 0xFF, 0, 'a', 0},
        {0xEF, 0xBB, 0xBF},
        {0, 0, 0, '/', '/'},
        Bytes("//"),
        Bytes("["),
        Bytes("[]\n"),
    };
    for (const auto& bytes : inputs) {
        ScriptReader reader;
        reader.OpenBytes(bytes, "test");
        int value = 0;
        EngineString key, text;
        reader.ReadLine();
        reader.NextBlockName();
        reader.ReadKeyValue(key, text);
        reader.ReadInt(value);
        reader.FindBlock("A", true);
        reader.SubReader(true, "", "");
        reader.WholeText();
        // The results of the reads do not matter here; the cursor must never run past the text.
        EXPECT_LE(reader.Cursor(), reader.Length());
    }
}
