/*
 * Checks reading zip archives: finding the end record, walking the central directory, looking up
 * names and extracting entries. Archives come from a small writer in memory, from command-line
 * tools or from files kept with the tests. To imitate damage, tests overwrite single header fields
 * at their fixed offsets and expect one of two results: a broken directory makes the whole archive
 * fail to open, while a broken entry fails alone and its neighbours still extract. Sizes and
 * checks held in more than one place must agree before data is returned.
 */
#include "core/ZipArchive.h"

#include "core/ByteReader.h"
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

// Returns null when the bytes are refused, so a test can check opening and extracting separately.
std::unique_ptr<MemoryZipArchive> OpenArchive(const std::vector<uint8_t>& bytes)
{
    auto archive = std::make_unique<MemoryZipArchive>();
    if (!archive->OpenBytes(bytes))
        return nullptr;
    return archive;
}

// Failure gives a text of its own, which keeps a missing or refused entry apart from one that is
// present but empty.
std::string Extract(ZipArchive& archive, std::string_view name)
{
    std::vector<uint8_t> out;
    return archive.ExtractByName(name, out) ? Text(out) : std::string("<none>");
}

// A copy of an archive with bytes overwritten at an offset.
std::vector<uint8_t> Patched(std::vector<uint8_t> archive, size_t at, const std::vector<uint8_t>& bytes)
{
    // Overwrites in place and never changes the length, so every other offset stays right. The
    // patch has to lie within the archive, as nothing here checks that it does.
    std::copy(bytes.begin(), bytes.end(), archive.begin() + long(at));
    return archive;
}

} // namespace

TEST(ZipArchive, ReadsStoredAndDeflatedEntriesByNameWithoutCaseOrSlashDirection)
{
    ZipWriter writer;
    // The third argument asks for deflated data; without it the entry is stored.
    writer.Add("Units/Trooper/Unit.MDL", "trooper mesh", true);
    writer.Add("readme.txt", "stored text");
    writer.Add("empty.txt", "");
    auto archive = OpenArchive(writer.Finish());
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->EntryCount(), 3);
    // Case and slash direction do not matter, but the whole name must match: a name without its
    // extension finds nothing, and neither does an empty one.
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
    // 65535 is the longest comment the 16-bit length field can describe. The other lengths include
    // none at all and values on both sides of 4096.
    for (size_t length : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(5000), size_t(65535)}) {
        ZipWriter writer;
        writer.Add("a.txt", "A", true);
        writer.Add("b.txt", "BB");
        // The comment holds most of a signature, so the scan must test exact offsets.
        std::string comment(length, 'c');
        // Three of the four signature bytes are put at offset 3 without changing the comment's
        // length. Short comments have no room for them and are left as they are.
        if (length > 8)
            comment.replace(3, 3, "PK\x05");
        std::vector<uint8_t> bytes = writer.Finish(comment);
        auto archive = OpenArchive(bytes);
        ASSERT_TRUE(archive) << length;
        // The fixed part of the end record has 22 bytes and the comment follows it, so the record
        // starts 22 + length bytes before the end.
        EXPECT_EQ(archive->EndRecordPosition(), int64_t(bytes.size() - 22 - length));
        EXPECT_EQ(Extract(*archive, "b.txt"), "BB") << length;
        EXPECT_EQ(Extract(*archive, "a.txt"), "A") << length;
    }
}

TEST(ZipArchive, ReadsArchivesWithDataBeforeThem)
{
    ZipWriter writer;
    writer.Add("x", "data", true);
    writer.Add("Units/Second.txt", "second, stored");
    writer.Add("third.bin", std::string(3000, '3'), true);
    const std::vector<uint8_t> plain = writer.Finish();
    const std::vector<uint8_t> stub(1000, 's');
    std::vector<uint8_t> prepended = stub;
    // The offsets inside still count from the start of the plain archive, so each is 1000 too
    // small for where the data now lies.
    prepended.insert(prepended.end(), plain.begin(), plain.end());
    // A stored directory offset of zero: the offsets are taken as they stand.
    std::vector<uint8_t> zeroOffset = writer.Finish({}, 1000);
    // Without a comment, the last 6 bytes are the 4-byte directory offset and the 2-byte comment
    // length, so this clears the offset alone. The entries' own offsets still count the 1000 bytes
    // in front.
    std::fill_n(zeroOffset.end() - 6, 4, uint8_t(0));
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        // The offsets it stores count the data in front (as "zip -A" leaves them).
        {"offsets adjusted", writer.Finish({}, 1000)},
        // "cat stub a.zip": every stored offset is short by the stub's length.
        {"offsets not adjusted", prepended},
        {"directory offset zero", zeroOffset},
    };
    for (const Case& c : cases) {
        auto archive = OpenArchive(c.bytes);
        ASSERT_TRUE(archive) << c.what;
        EXPECT_EQ(Extract(*archive, "x"), "data") << c.what;
        EXPECT_EQ(Extract(*archive, "units/second.txt"), "second, stored") << c.what;
        EXPECT_EQ(Extract(*archive, "third.bin"), std::string(3000, '3')) << c.what;
    }
}

TEST(ZipArchive, ReadsToolMadeArchivesWithAStubBeforeThem)
{
    ASSERT_TRUE(datatest::HasTool("zip")) << "zip is missing: run tools/setup-debian";
    ScratchFolder folder;
    folder.Write("src/Units/BasicParams.TXT", std::string(4000, 'p'));
    folder.Write("src/tiny.txt", "t");
    folder.Write("stub", std::string(777, 's'));
    const std::string root = folder.Root();
    // zip runs inside src so that entry names are relative to it, and the chain ends in the parent
    // folder, where stub and a.zip lie.
    const std::string make = "cd '" + root + "src' && zip -q -r ../a.zip Units tiny.txt && cd .. && ";
    // In the first command the offsets are short by the 777 bytes of the stub; in the second, "zip
    // -A" rewrites them to count it.
    const std::string commands[] = {
        make + "cat stub a.zip > out.zip",
        make + "cat stub a.zip > out.zip && zip -q -A out.zip",
        // zip writes ZIP64 end records for an entry read from standard input.
        "cd '" + root +
            "src' && echo piped | zip -q -r ../a.zip - Units tiny.txt && cd .. && cat stub a.zip > out.zip",
    };
    for (const std::string& command : commands) {
        // zip updates an archive that already exists, so a leftover a.zip would carry its entries
        // into the next case. The output file needs no removal, since the shell redirection
        // empties it.
        std::filesystem::remove(folder.Path("a.zip"));
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        MemoryZipArchive archive;
        ASSERT_TRUE(archive.OpenZip(root + "out.zip")) << command;
        // Compared as a bool, so a mismatch does not print 4000 characters.
        EXPECT_TRUE(Extract(archive, "units/basicparams.txt") == std::string(4000, 'p')) << command;
        EXPECT_EQ(Extract(archive, "tiny.txt"), "t") << command;
    }
}

TEST(ZipArchive, LookupNamesAreCutTo255Characters)
{
    const std::string longName(300, 'n');
    ZipWriter writer;
    writer.Add(longName, "long");
    auto archive = OpenArchive(writer.Finish());
    ASSERT_TRUE(archive);
    // Names are cut before hashing, so the 300-character name and its first 255 characters share
    // one hash.
    EXPECT_EQ(ZipArchive::HashEntryName(longName), ZipArchive::HashEntryName(longName.substr(0, 255)));
    EXPECT_EQ(Extract(*archive, longName), "long");
    // The tail starts after character 255 and is cut off, so the entry is found. A name of 254
    // characters lacks a character that counts and finds nothing.
    EXPECT_EQ(Extract(*archive, longName.substr(0, 255) + "different tail"), "long");
    EXPECT_EQ(Extract(*archive, longName.substr(0, 254)), "<none>");
}

TEST(ZipArchive, HashesTheUpperCasedForwardSlashName)
{
    // Backslashes become slashes and letters upper case before the hash is taken, which is what
    // makes lookups ignore both.
    EXPECT_EQ(ZipArchive::HashEntryName("a\\b.txt"), HashBytesCrc("A/B.TXT"));
}

TEST(ZipArchive, TheFirstOfTwoEntriesWithOneNameWins)
{
    ZipWriter writer;
    // Both names become "SAME.TXT" for the lookup, so they compete for one place.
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
    // After the name and text come whether to deflate, whether the sizes follow in a descriptor,
    // extra flag bits, and the method number to write when it is not 0.
    writer.Add(
        MakeZipEntry("descriptor.txt", "sizes after the data, sizes after the data", true, true, 0, 0));
    writer.Add(MakeZipEntry("stored-descriptor.txt", "stored, sizes after", false, true, 0, 0));
    writer.Add(MakeZipEntry("empty-descriptor.txt", "", false, true, 0, 0));
    // Flag bit 0 marks an entry as encrypted. The data here is plain, yet the flag alone must be
    // enough to refuse it.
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
    // The encrypted entry and the one with method 12 are counted; the three with descriptors are
    // served and so are not.
    EXPECT_EQ(archive->UnservableCount(), 2);
}

TEST(ZipArchive, DescriptorEntriesKeepEveryBoundsCheck)
{
    const std::string text = "a deflated entry whose sizes follow its data, and then some more";
    ZipEntry e = datatest::MakeZipEntry("d.txt", text, true, true);
    // An extra field of 4 bytes gives the local header a variable part after the name, which the
    // reader has to step over to reach the data.
    e.extra = "xtra";
    ZipWriter writer;
    writer.Add(e);
    const std::vector<uint8_t> good = writer.Finish();
    ASSERT_EQ(Extract(*OpenArchive(good), "d.txt"), text);
    // The archive has no comment, so the end record is its last 22 bytes.
    const size_t end = good.size() - 22;
    // The directory size is at offset 12 of the end record, and the directory ends where that
    // record begins. Two of the four bytes are enough for an archive this small. The result is the
    // start of the single directory record.
    const size_t record = end - (good[end + 12] | good[end + 13] << 8);
    const uint32_t packed = good[record + 20] | good[record + 21] << 8;
    auto patched = [&](size_t at, const std::vector<uint8_t>& bytes) { return Patched(good, at, bytes); };
    // Offsets 16, 20 and 24 of a directory record hold the CRC, the compressed size and the
    // uncompressed size. Offsets 22 and 28 from the start of the file are the local header's
    // uncompressed size and extra length. The text has 64 characters, so patching one byte is
    // enough to change its size by one.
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

TEST(ZipArchive, LocalZip64SizesStandOnlyWhenTheDirectoryConfirmsThem)
{
    const std::string text = "an entry whose local header keeps its sizes in a ZIP64 field";
    // The compressed size is found by deflating the same text separately, because the extra field
    // must be built before the entry is written.
    const uint32_t packed = uint32_t(datatest::RawDeflate(datatest::Bytes(text)).size());
    // The ZIP64 extra field: uncompressed size, then compressed size, 8 bytes each.
    auto zip64Extra = [](uint64_t uncompressed, uint64_t compressed, uint16_t length = 16) {
        std::vector<uint8_t> field;
        ZipWriter::Put16(field, 1);
        ZipWriter::Put16(field, length);
        for (uint64_t v : {uncompressed, compressed})
            for (int i = 0; i < 8; ++i)
                field.push_back(uint8_t(v >> (8 * i)));
        field.resize(4 + std::min<size_t>(length, 16));
        return std::string(field.begin(), field.end());
    };
    // The entry with the given extra field and local sizes marked as kept in it.
    auto archive = [&](const std::string& extra, bool descriptor = false) {
        ZipEntry e = datatest::MakeZipEntry("z.txt", text, true, descriptor);
        // The field in front has a 2-byte id, a length of 1 and one data byte, so the reader must
        // walk over it to find the ZIP64 field. The explicit 5 keeps the zero byte inside the
        // literal.
        e.extra = std::string("UT\x01\x00\x07", 5) + extra; // another field before it
        ZipWriter writer;
        writer.Add(e);
        writer.Add("after.txt", "after");
        // The entry's local header starts at 0, and bytes 18 to 25 are its compressed and
        // uncompressed sizes. All ones in both says the real values are in the ZIP64 field.
        return Patched(writer.Finish(), 18, std::vector<uint8_t>(8, 0xFF));
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string expected;
    } cases[] = {
        {"sizes agreeing", archive(zip64Extra(text.size(), packed)), text},
        {"uncompressed size disagreeing", archive(zip64Extra(text.size() + 1, packed)), "<none>"},
        {"compressed size disagreeing", archive(zip64Extra(text.size(), packed - 1)), "<none>"},
        {"field too short for both sizes", archive(zip64Extra(text.size(), packed, 8)), "<none>"},
        {"field running past the extra", archive(zip64Extra(text.size(), packed, 40)), "<none>"},
        {"no ZIP64 field", archive(""), "<none>"},
        // Sizes left to a descriptor: zeros in the field, the directory's CRC checked.
        {"descriptor", archive(zip64Extra(0, 0), true), text},
        {"descriptor, directory CRC wrong",
         [&] {
             std::vector<uint8_t> bytes = archive(zip64Extra(0, 0), true);
             const size_t end = bytes.size() - 22;
             // The directory size read from the end record leads back to the first directory
             // record, which belongs to "z.txt".
             const size_t record = end - LoadU32LE(bytes.data() + end + 12);
             bytes[record + 16] ^= 1;
             return bytes;
         }(),
         "<none>"},
        {"directory sizes marked too",
         [&] {
             std::vector<uint8_t> bytes = archive(zip64Extra(text.size(), packed));
             const size_t end = bytes.size() - 22;
             const size_t record = end - LoadU32LE(bytes.data() + end + 12);
             // Both 4-byte sizes of the directory record are set to the marker, so no plain value
             // is left there to confirm the local ones.
             std::fill_n(bytes.begin() + long(record + 20), 8, uint8_t(0xFF));
             return bytes;
         }(),
         "<none>"},
    };
    for (const Case& c : cases) {
        auto opened = OpenArchive(c.bytes);
        ASSERT_TRUE(opened) << c.what;
        EXPECT_EQ(Extract(*opened, "z.txt"), c.expected) << c.what;
        // The second entry is untouched in every case and must still be found and read.
        EXPECT_EQ(Extract(*opened, "after.txt"), "after") << c.what;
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
    // A directory record has 46 fixed bytes, followed here by the 7 characters of "one.txt", and
    // then the second record begins.
    const size_t secondRecord = directory + 46 + 7;

    auto patched = [&](size_t at, const std::vector<uint8_t>& bytes) { return Patched(good, at, bytes); };
    // Damage to the end record or the directory, which makes the list of entries unreliable. The
    // archive is refused as a whole, even when just one record is wrong, such as a name length of
    // 255 that runs past the directory.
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

    // Damage that concerns "one.txt" alone. Its local header is at offset 0, so 8, 18 and 22 are
    // its method, compressed size and uncompressed size. The text has 34 bytes: one patch claims
    // 255, another 0x30000000, about 805 million.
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
        // The output starts with a byte in it, so finding it empty shows that a failed extraction
        // clears what the caller passed in.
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
    // Stored data is copied as it is, so its two sizes must be equal. Offset 22 is in the local
    // header; the directory record still gives 12.
    bytes[22] = 5; // uncompressed 5, compressed 12
    auto archive = OpenArchive(bytes);
    ASSERT_TRUE(archive);
    EXPECT_EQ(Extract(*archive, "two.txt"), "<none>");
}

// An archive with a ZIP64 end record and its locator before the end record, every value
// agreeing with the end record's.
std::vector<uint8_t> WithZip64End(std::vector<uint8_t> bytes)
{
    // The input must end in an end record without a comment, as the fields are read from its last
    // 22 bytes.
    const size_t end = bytes.size() - 22;
    const uint8_t* record = bytes.data() + end;
    const uint64_t count = LoadU16LE(record + 10);
    const uint64_t directorySize = LoadU32LE(record + 12);
    const uint64_t directoryOffset = LoadU32LE(record + 16);
    std::vector<uint8_t> added;
    // Writes 8 bytes little-endian, low half first.
    auto put64 = [&added](uint64_t v) {
        ZipWriter::Put32(added, uint32_t(v));
        ZipWriter::Put32(added, uint32_t(v >> 32));
    };
    ZipWriter::Put32(added, 0x06064b50);
    // The size field leaves out the signature and itself: the whole record has 56 bytes, and 56 -
    // 12 = 44.
    put64(44);
    ZipWriter::Put16(added, 0x031e);
    ZipWriter::Put16(added, 45);
    ZipWriter::Put32(added, 0); // this disk
    ZipWriter::Put32(added, 0); // the directory's disk
    // The count is written twice, for this disk and for the whole archive; with a single disk the
    // two are equal.
    put64(count);
    put64(count);
    put64(directorySize);
    put64(directoryOffset);
    ZipWriter::Put32(added, 0x07064b50);
    ZipWriter::Put32(added, 0);
    // The locator points at the ZIP64 record, which is inserted right behind the directory and so
    // starts where the directory ends.
    put64(directoryOffset + directorySize);
    ZipWriter::Put32(added, 1);
    // The new bytes go in after the directory, so the offsets in the old end record stay right.
    // The insertion may move the buffer, which is why the fields were read through the pointer
    // before it.
    bytes.insert(bytes.begin() + long(end), added.begin(), added.end());
    return bytes;
}

TEST(ZipArchive, Zip64EndRecordsAreServedOnlyWhenTheEndRecordsValuesAreReal)
{
    ZipWriter writer;
    writer.Add("one.txt", "first entry, deflated, first entry", true);
    writer.Add("two.txt", "second entry");
    const std::vector<uint8_t> plain = writer.Finish();
    const std::vector<uint8_t> good = WithZip64End(plain);
    // Counting back from the end: 22 bytes of end record, 20 of locator and 56 of ZIP64 record.
    const size_t end = good.size() - 22, locator = end - 20, record = locator - 56;
    auto patched = [&](size_t at, const std::vector<uint8_t>& bytes) { return Patched(good, at, bytes); };
    // Removes bytes from the middle, so whatever stood before the gap moves closer to the end
    // record while the stored offsets keep their old values.
    auto without = [&](size_t at, size_t n) {
        std::vector<uint8_t> bytes = good;
        bytes.erase(bytes.begin() + long(at), bytes.begin() + long(at + n));
        return bytes;
    };
    const std::vector<uint8_t> ff8(8, 0xFF);
    std::vector<uint8_t> zeroLocator = plain;
    // A locator signature followed by 16 zero bytes, put before the end record with no ZIP64
    // record anywhere. The signature alone must not be enough.
    std::vector<uint8_t> zeros = {0x50, 0x4b, 0x06, 0x07};
    zeros.resize(20, 0);
    zeroLocator.insert(zeroLocator.end() - 22, zeros.begin(), zeros.end());
    // In the locator, offset 4 is the disk and 8 the position of the record. In the record, 4 is
    // its size, 24 and 32 the two entry counts, 40 the directory size and 48 the directory offset.
    // The archive opens when these agree with the plain end record; a contradiction or a marker
    // there refuses it.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool opens;
    } cases[] = {
        {"values fitting 32 bits", good, true},
        {"with a comment",
         [&] {
             std::vector<uint8_t> bytes = patched(end + 20, {5, 0});
             for (char c : std::string("notes"))
                 bytes.push_back(uint8_t(c));
             return bytes;
         }(),
         true},
        // Real ZIP64 values: the end record leaves them to the ZIP64 record.
        {"entry count marker", patched(end + 8, {0xFF, 0xFF, 0xFF, 0xFF}), false},
        {"directory size marker", patched(end + 12, {0xFF, 0xFF, 0xFF, 0xFF}), false},
        {"directory offset marker", patched(end + 16, {0xFF, 0xFF, 0xFF, 0xFF}), false},
        // Damaged records and locators.
        {"a locator of zeros", zeroLocator, false},
        {"locator pointing past the end", patched(locator + 8, {0x00, 0x00, 0x01}), false},
        {"locator offset overflowing", patched(locator + 8, ff8), false},
        {"locator on another disk", patched(locator + 4, {1}), false},
        {"locator cut short", without(locator + 16, 4), false},
        {"record cut short", without(record + 48, 8), false},
        {"record missing", without(record, 56), false},
        {"record signature", patched(record, {'X'}), false},
        {"record size field overflowing", patched(record + 4, ff8), false},
        {"record entry count disagreeing", patched(record + 32, {3}), false},
        {"record entry count overflowing", patched(record + 24, ff8), false},
        {"record directory size overflowing", patched(record + 40, ff8), false},
        {"record directory offset disagreeing", patched(record + 48, {0xFF, 0xFF, 0xFF, 0xFF, 1}), false},
    };
    for (const Case& c : cases) {
        auto archive = OpenArchive(c.bytes);
        // Stops at the first case with the wrong outcome; the cases that are rightly refused have
        // nothing to extract and are skipped.
        ASSERT_EQ(bool(archive), c.opens) << c.what;
        if (!archive)
            continue;
        EXPECT_EQ(Extract(*archive, "one.txt"), "first entry, deflated, first entry") << c.what;
        EXPECT_EQ(Extract(*archive, "two.txt"), "second entry") << c.what;
    }
}

TEST(ZipArchive, ServesWhatZipWritesForStreams)
{
    ASSERT_TRUE(datatest::HasTool("zip")) << "zip is missing: run tools/setup-debian";
    ScratchFolder folder;
    const std::string text = "1,2,3\n" + std::string(900, 'u');
    folder.Write("src/Units/BasicParams.TXT", text);
    folder.Write("src/tiny.txt", "t");
    const std::string src = "cd '" + folder.Root() + "src' && ";
    // When "zip -r" is followed by two dashes, the first sends the archive to standard output and
    // the second adds standard input as an entry. Whether the output is a pipe or a file decides
    // how zip records the sizes.
    struct Tool
    {
        std::string command;
        bool zip64End;  // the archive has a ZIP64 end record
        bool fromStdin; // it holds an entry "-" read from standard input
    } tools[] = {
        // To a pipe: sizes in data descriptors.
        {src + "zip -q -r - Units tiny.txt | cat > ../out.zip", false, false},
        {src + "zip -q -0 -r - Units tiny.txt | cat > ../out.zip", false, false},
        // An entry from standard input, to a pipe: ZIP64 local sizes and descriptors.
        {src + "echo from stdin | zip -q -r - - Units tiny.txt | cat > ../out.zip", false, true},
        // To a file it can seek in: ZIP64 local sizes and ZIP64 end records, all fitting 32 bits.
        {src + "echo from stdin | zip -q -r - - Units tiny.txt > ../out.zip", true, true},
        {src + "echo from stdin | zip -q -0 -r ../out.zip - Units tiny.txt", true, true},
    };
    for (const Tool& tool : tools) {
        // One of the commands names out.zip directly, and zip would add to an archive left by the
        // case before.
        std::filesystem::remove(folder.Path("out.zip"));
        ASSERT_EQ(std::system(tool.command.c_str()), 0) << tool.command;
        const std::vector<uint8_t> bytes = datatest::ReadFile(folder.Path("out.zip"));
        // 42 is the 22-byte end record plus the 20-byte locator before it, so the read below stays
        // inside the file.
        ASSERT_GT(bytes.size(), 42u);
        // Confirms that the tool really wrote the form this case is about; otherwise the
        // extractions would pass without testing it.
        EXPECT_EQ(LoadU32LE(bytes.data() + bytes.size() - 42) == 0x07064b50, tool.zip64End) << tool.command;
        MemoryZipArchive archive;
        ASSERT_TRUE(archive.OpenZip(folder.Path("out.zip").string())) << tool.command;
        EXPECT_EQ(archive.UnservableCount(), 0) << tool.command;
        EXPECT_EQ(Extract(archive, "Units/BasicParams.TXT"), text) << tool.command;
        EXPECT_EQ(Extract(archive, "tiny.txt"), "t") << tool.command;
        // echo ends its text with a line break, which belongs to the entry.
        EXPECT_EQ(Extract(archive, "-"), tool.fromStdin ? "from stdin\n" : "<none>") << tool.command;
    }
    // Forced ZIP64 (-fz): the end record and the directory leave values to ZIP64 fields.
    ASSERT_EQ(std::system((src + "zip -q -fz -r ../real64.zip Units tiny.txt").c_str()), 0);
    MemoryZipArchive archive;
    // The whole archive is refused, although its entries are small, because the end record no
    // longer holds the values itself.
    EXPECT_FALSE(archive.OpenZip(folder.Path("real64.zip").string()));
}

TEST(ZipArchive, ReadsArchivesMadeByCommonTools)
{
    ScratchFolder folder;
    std::mt19937 random(5);
    // Random letters compress poorly and 20000 equal ones very well, so both ends of the
    // compression range are read back. The fixed seed keeps the content the same on every run.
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
        // A printf format whose one %s takes the scratch folder's path, so a command must not
        // contain another percent sign.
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
        // Starts from no file, since zip would otherwise add to the archive left by the tool
        // before it.
        std::filesystem::remove(folder.Path("out.zip"));
        char command[1024];
        std::snprintf(command, sizeof command, tool.command, folder.Path("").string().c_str());
        ASSERT_EQ(std::system(command), 0) << command;
        MemoryZipArchive archive;
        ASSERT_TRUE(archive.OpenZip(folder.Path("out.zip").string())) << command;
        // No entry may be skipped: each tool's use of descriptors or stored data has to be one the
        // reader can serve.
        EXPECT_EQ(archive.UnservableCount(), 0) << command;
        // The names are asked for in another case and with backslashes, so the lookup rules are
        // checked on the tools' archives too.
        EXPECT_EQ(Extract(archive, "units\\trooper\\unit.mdl"), repeated) << command;
        EXPECT_EQ(Extract(archive, "NOISE.BIN"), noise) << command;
        EXPECT_EQ(Extract(archive, "tiny.txt"), "t") << command;
    }
}

TEST(ZipArchive, ReadsTheCommittedToolFixtures)
{
    const std::string table = "1,2,3\n4,5,6\n";
    const std::string locale = "[MM_PLAYGAME]\nPlay Game\n";
    // The same two entries are expected from nearly every fixture, whichever tool made it. These
    // files are read as they are, so this test needs none of the tools installed.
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
        // zip with "-" (standard input): ZIP64 end records and local sizes that fit 32 bits;
        // the table is the entry "-".
        {"/zip/info-zip-stdin.zip", true, "<none>", locale},
    };
    for (const Fixture& f : fixtures) {
        MemoryZipArchive archive;
        ASSERT_EQ(archive.OpenZip(std::string(ZYFOR_TEST_DATA_DIR) + f.file), f.opens) << f.file;
        EXPECT_EQ(Extract(archive, "Units/BasicParams.TXT"), f.table) << f.file;
        // The folder's case and the slash both differ from the stored name.
        EXPECT_EQ(Extract(archive, "locale\\ENG.txt"), f.locale) << f.file;
    }
}

TEST(MemoryZipArchive, OpeningAMissingOrNonZipFileFails)
{
    ScratchFolder folder;
    MemoryZipArchive archive;
    EXPECT_FALSE(archive.OpenZip(folder.Root() + "missing.zip"));
    // The text is 32 bytes long, more than an end record needs, so it is refused for having no
    // signature and not for being too short.
    EXPECT_FALSE(archive.OpenZip(folder.Write("plain.zip", "not an archive at all, just text")));
    // After a failed open the archive is empty but can still be asked for entries; a lookup then
    // fails in the ordinary way.
    EXPECT_EQ(archive.EntryCount(), 0);
    std::vector<uint8_t> out;
    EXPECT_FALSE(archive.ExtractByName("anything", out));
}
