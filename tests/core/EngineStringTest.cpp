// EngineString: pool and heap buffers, conversions, comparison, editing and number formatting.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/EngineHash.h"
#include "core/EngineString.h"
#include "core/LanguageInfo.h"

namespace {

// Pooling on for the test, restored afterwards (other tests may share the process).
class PooledStringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old setting has to be read before it is overwritten, or TearDown would have nothing
        // to restore.
        wasPooling_ = IsStringPooling();
        SetStringPooling(true);
    }
    void TearDown() override { SetStringPooling(wasPooling_); }

private:
    bool wasPooling_ = false;
};

// Returns an owned copy, so an expectation never depends on the string's cached narrow buffer.
std::string Bytes(const EngineString& s)
{
    return s.ToBytes();
}

} // namespace

TEST_F(PooledStringTest, ShortStringsTakePoolBuffersUntilOneIsLeft)
{
    // The probe lives for the whole test, so its own buffer is part of every Taken() count below.
    EngineString probe("x");
    ASSERT_TRUE(probe.IsPoolBuffer());
    StringPool& pool = GlobalStringPool();
    ASSERT_EQ(pool.Size(), StringPool::DefaultSize);

    std::vector<EngineString> held;
    // Reserving up front keeps the vector from moving its strings, so Taken() changes only through
    // the new ones.
    held.reserve(StringPool::DefaultSize);
    // Stops at 2047 taken of 2048: the probe plus 2046 held strings.
    while (pool.Taken() < pool.Size() - 1)
        held.emplace_back("short");
    EXPECT_TRUE(held.back().IsPoolBuffer());
    EXPECT_EQ(pool.Taken(), 2047);

    // The last buffer is never handed out: the next short string uses the heap.
    EngineString overflow("short");
    EXPECT_TRUE(overflow.IsHeapBuffer());
    EXPECT_EQ(overflow.Capacity(), 64);
    EXPECT_TRUE(overflow.EqualsText("SHORT"));

    // Returning one buffer brings the count down to 2046, so the next short string fits in the
    // pool again. The overflow string keeps its heap buffer and does not affect this.
    held.pop_back();
    EngineString again("again");
    EXPECT_TRUE(again.IsPoolBuffer());
    EXPECT_TRUE(pool.Owns(again.Wide()));
}

TEST_F(PooledStringTest, BufferRulesOfAllocate)
{
    EngineString s("pooled");
    ASSERT_TRUE(s.IsPoolBuffer());
    // Kept to tell reuse from replacement: equal addresses below mean that the string still has
    // its first buffer.
    const char16_t* buffer = s.Wide();

    // Length 0 keeps the buffer and holds "".
    s.Allocate(0);
    EXPECT_EQ(s.Wide(), buffer);
    // Assigning empty wide text keeps the buffer, unlike assigning an empty EngineString further
    // down. Both forms of empty, with and without a buffer, must still compare equal in either
    // direction.
    s.AssignWide(u"");
    EXPECT_TRUE(s.HasBuffer());
    EXPECT_EQ(s.Length(), 0);
    EXPECT_TRUE(s.EqualsText(""));
    EXPECT_TRUE(s.EqualsNoCase(EngineString()));
    EXPECT_TRUE(EngineString().EqualsNoCase(s));

    // A pool buffer is reused up to 64 characters.
    s.AssignText(std::string(64, 'a').c_str());
    EXPECT_EQ(s.Wide(), buffer);

    // 65 characters move to a heap buffer of capacity 128, which is kept when shrinking.
    s.AssignText(std::string(65, 'b').c_str());
    // Capacity is rounded up to a multiple of 64, so 65 characters need two steps, which is 128.
    // Going back to ten characters does not return the string to the pool.
    EXPECT_TRUE(s.IsHeapBuffer());
    EXPECT_EQ(s.Capacity(), 128);
    const char16_t* heap = s.Wide();
    s.AssignText("0123456789");
    EXPECT_EQ(s.Wide(), heap);
    EXPECT_EQ(s.Capacity(), 128);
    EXPECT_EQ(Bytes(s), "0123456789");
    s.Allocate(0);
    EXPECT_EQ(s.Wide(), heap);
    EXPECT_TRUE(s.EqualsText(""));

    // Assigning an empty string releases the buffer.
    s.Assign(EngineString());
    EXPECT_FALSE(s.HasBuffer());
    EXPECT_EQ(s.Capacity(), 0);
}

TEST(EngineStringTest, WithoutPoolingShortStringsUseTheHeap)
{
    // This test uses no fixture, so it saves and restores the process-wide setting itself.
    const bool was = IsStringPooling();
    SetStringPooling(false);
    EngineString s("abc");
    EXPECT_TRUE(s.IsHeapBuffer());
    EXPECT_EQ(s.Capacity(), 64);
    SetStringPooling(was);
}

TEST(EngineStringTest, HeapCapacityStepsOf64)
{
    // 128 fits exactly and stays at 128, so the terminator is not counted in the capacity. One
    // more character gives 3 * 64 = 192, and 1000 rounds up to 16 * 64 = 1024.
    const struct
    {
        int length;
        int capacity;
    } cases[] = {{65, 128}, {128, 128}, {129, 192}, {1000, 1024}};
    for (const auto& c : cases) {
        EngineString s(std::string(static_cast<size_t>(c.length), 'x').c_str());
        EXPECT_TRUE(s.IsHeapBuffer()) << c.length;
        EXPECT_EQ(s.Capacity(), c.capacity) << c.length;
        EXPECT_EQ(s.Length(), c.length);
    }
}

TEST(EngineStringTest, TextsAreCutAtTheLengthLimit)
{
    // Longer than MaxLength, so the constructor has to cut. Capacity stops at the limit as well,
    // and the last kept position still holds text.
    const std::string huge(70000, 'q');
    EngineString s(huge.c_str());
    EXPECT_EQ(s.Length(), EngineString::MaxLength);
    EXPECT_EQ(s.Capacity(), EngineString::MaxLength);
    EXPECT_EQ(s.At(EngineString::MaxLength - 1), u'q');

    // Appending beyond the limit cuts too.
    s.AppendText("more");
    EXPECT_EQ(s.Length(), EngineString::MaxLength);
    // Two full strings would need twice the limit; the result keeps only MaxLength characters.
    // Allocate likewise returns the capped length, not the one asked for.
    EngineString joined = ConcatStrings(s, s);
    EXPECT_EQ(joined.Length(), EngineString::MaxLength);
    EXPECT_EQ(s.Allocate(100000), EngineString::MaxLength);
}

TEST(EngineStringTest, EightBitTextRoundTripsBySignExtension)
{
    // Bytes from 0x80 up are negative as signed characters, so widening fills the high byte: 0xE9
    // becomes 0xFFE9 and 0x80 becomes 0xFF80. Narrowing keeps the low byte, which restores the
    // input.
    const char text[] = {'A', static_cast<char>(0xE9), static_cast<char>(0x80), 'z', 0};
    EngineString s = EngineString::FromText(text);
    ASSERT_EQ(s.Length(), 4);
    EXPECT_EQ(s.At(1), char16_t(0xFFE9));
    EXPECT_EQ(s.At(2), char16_t(0xFF80));
    EXPECT_STREQ(StringToNarrow(s), text);

    // WidenText writes the terminator too, so four characters fill five units, the last at index
    // 4.
    char16_t wide[8];
    WidenText(text, wide);
    EXPECT_EQ(wide[1], char16_t(0xFFE9));
    EXPECT_EQ(wide[4], char16_t(0));

    EXPECT_EQ(EngineString::FromText(nullptr).Length(), 0);
    EXPECT_STREQ(StringToNarrow(EngineString()), "");
}

TEST(EngineStringTest, NarrowCopyFollowsChangesAndZeroFillsAfterNul)
{
    EngineString s("abc");
    const char* first = StringToNarrow(s);
    EXPECT_EQ(StringToNarrow(s), first); // cached while unchanged
    // The pointer is fetched anew after the edit, because the earlier one belongs to the text
    // before it.
    s.AppendText("d");
    EXPECT_STREQ(StringToNarrow(s), "abcd");

    // The explicit length of 3 carries the NUL into the string; a terminated assignment would stop
    // after the first character.
    const char16_t units[] = {u'a', 0, u'b'};
    EngineString withNul;
    withNul.AssignWide(units, 3);
    ASSERT_EQ(withNul.Length(), 3);
    const char* narrow = StringToNarrow(withNul);
    EXPECT_EQ(narrow[0], 'a');
    EXPECT_EQ(narrow[1], 0);
    EXPECT_EQ(narrow[2], 0);
    // The hash covers all three narrow bytes. The 'b' after the NUL has become 0, so the string
    // hashes like 'a' followed by two zero bytes.
    EXPECT_EQ(HashStringCrc(withNul), HashTextCrc(3, "a\0\0"));
}

TEST(EngineStringTest, CopyNarrowToRespectsTheBuffer)
{
    EngineString s("abcdef");
    // Filled with non-zero characters so that a missing terminator would show. Four bytes leave
    // room for three characters and the terminator, and the returned count leaves the terminator
    // out.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(s.CopyNarrowTo(buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(s.CopyNarrowTo(buffer, 0), 0u);
    // An empty string still writes its terminator, which replaces the "abc" left by the first
    // call.
    EXPECT_EQ(EngineString().CopyNarrowTo(buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");
}

TEST(EngineStringTest, Utf8Bridges)
{
    // The text covers sequences of one to four bytes. The last one is U+1F600: less 0x10000 it is
    // 0xF600, whose upper ten bits give 0xD83D and lower ten 0xDE00. It takes two units, so the
    // eight characters have length 9.
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80";
    EngineString s = EngineString::FromUtf8(utf8);
    EXPECT_EQ(s.At(2), char16_t(0x00FC));
    EXPECT_EQ(s.At(5), char16_t(0x20AC));
    EXPECT_EQ(s.At(7), char16_t(0xD83D)); // surrogate pair
    EXPECT_EQ(s.At(8), char16_t(0xDE00));
    EXPECT_EQ(s.Length(), 9);
    EXPECT_EQ(s.ToUtf8(), utf8);

    // Malformed input becomes U+FFFD, one per bad byte.
    const struct
    {
        std::string in;
        std::u16string out;
    } bad[] = {
        {"a\x80z", u"a\uFFFDz"},                 // stray continuation
        {"\xC3", u"\uFFFD"},                     // truncated
        {"\xC0\xAF", u"\uFFFD\uFFFD"},           // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
    };
    for (const auto& c : bad)
        EXPECT_EQ(std::u16string(EngineString::FromUtf8(c.in).View()), c.out);

    EngineString lone;
    // Half of a surrogate pair has no UTF-8 form of its own, so it is written as U+FFFD, the bytes
    // EF BF BD.
    const char16_t unit = 0xD800;
    lone.AssignWide(&unit, 1);
    EXPECT_EQ(lone.ToUtf8(), "\xEF\xBF\xBD");
}

TEST(EngineStringTest, ComparisonIgnoresCaseOfLettersOnly)
{
    // The last three pairs differ only in bit 0x20, just as 'a' and 'A' do: '[' is 0x5B and '{' is
    // 0x7B. A comparison that simply ignored that bit would wrongly call them equal. The length
    // pairs check that a prefix does not match from either side.
    const struct
    {
        const char* a;
        const char* b;
        int equal;
    } cases[] = {
        {"Units/Tank", "UNITS/TANK", 1},
        {"abc", "abd", 0},
        {"abc", "ab", 0},
        {"ab", "abc", 0},
        {"", "", 1},
        {"[", "{", 0},
        {"@", "`", 0},
        {"\xE9", "\xC9", 0},
    };
    for (const auto& c : cases) {
        EngineString a(c.a);
        // The text and string forms must agree on every row, and the two Differs forms must give
        // the exact opposite.
        EXPECT_EQ(a.EqualsText(c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(a.MatchesText(c.b), c.equal);
        EXPECT_EQ(a.DiffersFromText(c.b), !c.equal);
        EXPECT_EQ(a.EqualsNoCase(EngineString(c.b)), c.equal);
        EXPECT_EQ(a.DiffersNoCase(EngineString(c.b)), !c.equal);
    }
    // A null text counts as empty: it equals an empty string and nothing longer.
    EXPECT_EQ(EngineString().EqualsText(nullptr), 1);
    EXPECT_EQ(EngineString("a").EqualsText(nullptr), 0);
}

TEST(EngineStringTest, SearchOperations)
{
    EXPECT_EQ(EngineString("LightTank").ContainsNoCase(EngineString("TANK")), 1);
    EXPECT_EQ(EngineString("LightTank").ContainsNoCase(EngineString("tanks")), 0);
    // An empty needle is found in any non-empty text, but an empty string contains nothing, not
    // even another empty string.
    EXPECT_EQ(EngineString("x").ContainsNoCase(EngineString()), 1);
    EXPECT_EQ(EngineString().ContainsNoCase(EngineString()), 0);
    EXPECT_EQ(EngineString().ContainsNoCase(EngineString("a")), 0);
    EXPECT_EQ(EngineString::ContainsNoCase(EngineString("LightTank"), EngineString("light")), 1);
    EXPECT_EQ(EngineString::EqualsNoCase(EngineString("ab"), EngineString("AB")), 1);

    const EngineString path("Maps/Map01/Mission");
    EXPECT_EQ(Bytes(path.AfterMatchText("Map01/")), "Mission");
    EXPECT_EQ(Bytes(path.AfterMatchText("map01/")), ""); // case-sensitive
    // The first match counts: the path has two slashes and the result starts after the one
    // following "Maps". A null or empty pattern gives an empty string rather than the whole text.
    EXPECT_EQ(Bytes(path.AfterMatch(u"/")), "Map01/Mission");
    EXPECT_EQ(path.AfterMatch(nullptr).Length(), 0);
    EXPECT_EQ(path.AfterMatchText("").Length(), 0);

    EXPECT_EQ(EngineString("a\\b").HasPathSeparator(), 1);
    EXPECT_EQ(EngineString("a/b").HasPathSeparator(), 1);
    EXPECT_EQ(EngineString("ab").HasPathSeparator(), 0);
}

TEST(EngineStringTest, EditingInPlace)
{
    using Edit = void (*)(EngineString&);
    // The lambdas capture nothing, so they convert to plain function pointers and fit in the
    // table. In its rows, a lone trailing backslash and "\t" are left as they are, only the last
    // extension goes, an axis suffix takes a following extension with it but must be upper case,
    // and an existing number suffix is replaced instead of a second one being added.
    const struct
    {
        const char* in;
        Edit edit;
        const char* out;
    } cases[] = {
        {"name \t\r\n", [](EngineString& s) { s.TrimRight(); }, "name"},
        {"   ", [](EngineString& s) { s.TrimRight(); }, ""},
        {"a\\b\\c", [](EngineString& s) { s.ToForwardSlashes(); }, "a/b/c"},
        {"a\\nb\\", [](EngineString& s) { s.UnescapeNewlines(); }, "a\nb\\"},
        {"x\\ry\\t", [](EngineString& s) { s.UnescapeNewlines(); }, "x\ny\\t"},
        {"Units/Unit.MDL", [](EngineString& s) { s.StripExtension(); }, "Units/Unit"},
        {"a.bc.d", [](EngineString& s) { s.StripExtension(); }, "a.bc"},
        {"noext", [](EngineString& s) { s.StripExtension(); }, "noext"},
        {"Sky_NX.tga", [](EngineString& s) { s.StripAxisSuffix(); }, "Sky"},
        {"Sky_Y", [](EngineString& s) { s.StripAxisSuffix(); }, "Sky"},
        {"Sky_nx", [](EngineString& s) { s.StripAxisSuffix(); }, "Sky_nx"},
        {"Grass", [](EngineString& s) { s.SetUniqueSuffix(3); }, "Grass_$$3"},
        {"Grass_$$3", [](EngineString& s) { s.SetUniqueSuffix(5); }, "Grass_$$5"},
        {"", [](EngineString& s) { s.SetUniqueSuffix(5); }, ""},
    };
    for (const auto& c : cases) {
        EngineString s(c.in);
        StringToNarrow(s); // the cached copy must follow the edit
        c.edit(s);
        EXPECT_STREQ(StringToNarrow(s), c.out) << c.in;
        EXPECT_EQ(s.Length(), static_cast<int>(std::string(c.out).size()));
    }

    EngineString empty;
    // A string without a buffer must not gain one just to hold a suffix.
    empty.SetUniqueSuffix(5);
    EXPECT_FALSE(empty.HasBuffer());

    // Everything from "_$$" on is dropped, including the "_b" after the number. A single dollar
    // sign is not the marker, so the next string reports 0.
    EngineString unique("Tex_$$12_b");
    EXPECT_EQ(unique.StripUniqueSuffix(), 1);
    EXPECT_EQ(Bytes(unique), "Tex");
    EngineString partial("Tex_$");
    EXPECT_EQ(partial.StripUniqueSuffix(), 0);
}

TEST(EngineStringTest, AssignmentConcatenationAndAliasing)
{
    EngineString a("Hello");
    // The append to b must leave a unchanged, which shows that the two do not share text.
    EngineString b = EngineString::CopyConstruct(a);
    b.AppendText(", world");
    EXPECT_EQ(Bytes(a), "Hello");
    EXPECT_EQ(Bytes(b), "Hello, world");
    EXPECT_EQ(Bytes(ConcatStrings(a, b)), "HelloHello, world");
    EXPECT_EQ(Bytes(ConcatStringText(a, "!")), "Hello!");
    EXPECT_EQ(Bytes(ConcatStringText(EngineString(), nullptr)), "");

    // From here to the self-assignment the source lies within the string being changed, so each
    // operation must finish reading before it overwrites or gives up the old buffer.
    a.Append(a);
    EXPECT_EQ(Bytes(a), "HelloHello");
    // Points at the second half of "HelloHello", inside a's own buffer; the text has to move to
    // the front intact.
    a.AssignWide(a.Wide() + 5);
    EXPECT_EQ(Bytes(a), "Hello");
    a.AssignText(StringToNarrow(a));
    EXPECT_EQ(Bytes(a), "Hello");
    a.Assign(a);
    EXPECT_EQ(Bytes(a), "Hello");

    EngineString moved(std::move(b));
    EXPECT_EQ(Bytes(moved), "Hello, world");
    EXPECT_FALSE(b.HasBuffer()); // NOLINT: moved-from state is defined
    // A moved-from string can be assigned again and takes over the text like a new one.
    b = std::move(moved);
    EXPECT_EQ(Bytes(b), "Hello, world");

    // Growing past a pool buffer by appends keeps the text.
    EngineString grow;
    // The 65th character no longer fits in 64 and forces a larger buffer, which then holds all
    // 100. Index 99 must be the letter 99 % 26 = 21 places after 'a'.
    for (int i = 0; i < 100; ++i)
        grow.AppendChar(static_cast<char16_t>(u'a' + i % 26));
    EXPECT_EQ(grow.Length(), 100);
    EXPECT_EQ(grow.At(99), static_cast<char16_t>(u'a' + 99 % 26));
    EXPECT_EQ(grow.Capacity(), 128);

    a.Clear();
    EXPECT_FALSE(a.HasBuffer());
    EXPECT_EQ(a.Length(), 0);
}

TEST(EngineStringTest, FormatThousandsGroupsByLanguage)
{
    const LanguageInfo english(0x0809);
    const LanguageInfo german(0x0407);
    // A group value of 0 turns the separators off. The sign is not counted as a digit, so -123
    // gets no separator after its minus. The smallest int is written as a subtraction because
    // 2147483648 does not fit in an int, and its negation would overflow if the formatter did it
    // in int.
    const struct
    {
        int value;
        int group;
        const LanguageInfo* language;
        const char* out;
    } cases[] = {
        {999, 1, &english, "999"},
        {1000, 1, &english, "1,000"},
        {1000000, 1, &english, "1,000,000"},
        {1234567, 1, &english, "1,234,567"},
        {1234567, 0, &english, "1234567"},
        {1000, 1, &german, "1.000"},
        {0, 1, &english, "0"},
        {-1234, 1, &english, "-1,234"},
        {-123, 1, &english, "-123"},
        {-2147483647 - 1, 1, &english, "-2,147,483,648"},
    };
    for (const auto& c : cases) {
        // Starting with a character shows that the number is appended and the existing text stays.
        EngineString s("$");
        FormatThousands(c.value, s, c.group, *c.language);
        EXPECT_EQ(Bytes(s), std::string("$") + c.out) << c.value;
    }

    // Without a language given, the engine's current one decides.
    SetActiveLanguageInfo(&german);
    EngineString current;
    FormatThousands(1234567, current, 1);
    // Cleared before the local object it points to goes out of scope.
    SetActiveLanguageInfo(nullptr);
    EXPECT_EQ(Bytes(current), "1.234.567");
}

TEST(EngineStringTest, AppendDecimal)
{
    // Whole values print without a fraction, others with two digits, and negative zero loses its
    // sign. 1e20 is beyond a 64-bit integer, so its digits, those of the nearest float, cannot
    // come from an integer cast.
    const struct
    {
        float value;
        const char* out;
    } cases[] = {
        {3.0f, "3"},  {2.5f, "2.50"}, {-0.25f, "-0.25"},
        {-0.0f, "0"}, {-7.0f, "-7"},  {1e20f, "100000002004087734272"},
    };
    for (const auto& c : cases) {
        EngineString s;
        AppendDecimal(s, c.value);
        EXPECT_EQ(Bytes(s), c.out) << c.value;
    }
}

TEST_F(PooledStringTest, TwoThreadsShareThePool)
{
    // Strings elsewhere in the process may hold buffers, so the test compares with this count
    // rather than with 0.
    const int before = GlobalStringPool().Taken();
    auto work = [] {
        std::vector<EngineString> keep;
        for (int i = 0; i < 20000; ++i) {
            EngineString s("unit name");
            s.AppendText(i % 2 ? "_a" : "_b");
            keep.push_back(std::move(s));
            // At 51 strings the vector is emptied, so both threads keep taking and giving buffers
            // in bursts.
            if (keep.size() > 50)
                keep.clear();
        }
    };
    std::thread other(work);
    work();
    other.join();
    // Read after the join, when both vectors are gone. A buffer lost or given back twice by a race
    // would shift the count.
    EXPECT_EQ(GlobalStringPool().Taken(), before);
}

TEST(StringPoolTest, ReleasedPoolKeepsOutstandingBuffersValid)
{
    StringPool pool;
    pool.Init(4);
    char16_t* a = pool.Take();
    char16_t* b = pool.Take();
    char16_t* c = pool.Take();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(pool.Take(), nullptr); // size - 1 at most
    // The free buffers are now b and the one held in reserve; the pool must hand out b.
    pool.Give(b);
    char16_t* again = pool.Take();
    EXPECT_EQ(again, b);

    // Three buffers are still out, so the pool stops handing out new ones but keeps its memory.
    // IsMade() turns false only when the third comes back.
    pool.Release();
    EXPECT_EQ(pool.Take(), nullptr);
    a[0] = u'x'; // still ours until given back
    pool.Give(a);
    pool.Give(again);
    EXPECT_TRUE(pool.IsMade());
    pool.Give(c);
    EXPECT_FALSE(pool.IsMade());
    pool.Give(c); // after release: ignored
}
