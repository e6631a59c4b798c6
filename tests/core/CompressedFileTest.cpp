#include "core/CompressedFile.h"

#include "core/DataTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using datatest::ScratchFolder;

namespace {

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

uint32_t Word(const std::vector<uint8_t>& v, size_t at)
{
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

} // namespace

TEST(CompressedFile, OneByteGivesTheKnownContainer)
{
    const uint8_t a = 'A';
    const std::vector<uint8_t> expected = {0x01, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x78,
                                           0x9C, 0x72, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(CompressBlob(&a, 1), expected);
    std::vector<uint8_t> out;
    ASSERT_TRUE(InflateBlob(expected, out));
    EXPECT_EQ(out, std::vector<uint8_t>{'A'});
}

TEST(CompressedFile, ZeroedProfileHasItsKnownSize)
{
    // Version 4 and the check value of a zeroed payload, then the payload.
    std::vector<uint8_t> zeros(8 + 73356, 0);
    const uint8_t header[] = {0x04, 0x00, 0x00, 0x00, 0x7C, 0x11, 0x77, 0x19};
    std::copy(std::begin(header), std::end(header), zeros.begin());
    std::vector<uint8_t> container = CompressBlob(zeros.data(), zeros.size());
    EXPECT_EQ(container.size(), 111u);
    EXPECT_EQ(Word(container, 0), zeros.size());
    EXPECT_EQ(Word(container, 4), container.size() - 8);
    EXPECT_EQ(container[8], 0x78);
    EXPECT_EQ(container[9], 0x9C);
    // The stream ends with the sync flush's empty stored block.
    const std::vector<uint8_t> tail(container.end() - 4, container.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
}

TEST(CompressedFile, IncompressibleInputsRoundTrip)
{
    for (size_t n : {size_t(1), size_t(100), size_t(15999), size_t(16000), size_t(73356)}) {
        std::vector<uint8_t> data = RandomBytes(n, unsigned(n));
        std::vector<uint8_t> container = CompressBlob(data.data(), data.size());
        ASSERT_FALSE(container.empty()) << n;
        std::vector<uint8_t> out;
        ASSERT_TRUE(InflateBlob(container, out)) << n;
        EXPECT_EQ(out, data) << n;
    }
    EXPECT_TRUE(CompressBlob(nullptr, 0).empty());
    const uint8_t byte = 0;
    EXPECT_TRUE(CompressBlob(&byte, 0).empty());
}

TEST(CompressedFile, ReadsAContainerMadeByAnotherDeflater)
{
    // "hello hello hello" packed by Python's zlib (level 6, window 15, memory level 8,
    // Z_SYNC_FLUSH) behind the two size words; the fixture is committed, so its absence is a
    // failure, not a reason to skip.
    const char* const path = ZYFOR_TEST_DATA_DIR "/container/python-sync-flush.bin";
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path << " is missing";
    const std::vector<uint8_t> container = datatest::ReadFile(path);
    ASSERT_EQ(container.size(), 25u);
    std::vector<uint8_t> out;
    ASSERT_TRUE(InflateBlob(container, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "hello hello hello");
    const std::string text = "hello hello hello";
    EXPECT_EQ(CompressBlob(text.data(), text.size()), container);
}

TEST(CompressedFile, DamagedContainersAreRefused)
{
    const std::string text = "a text that packs to a few bytes, a text that packs";
    const std::vector<uint8_t> good = CompressBlob(text.data(), text.size());
    ASSERT_FALSE(good.empty());

    // A finished stream: final block and Adler-32 trailer.
    std::vector<uint8_t> finished(good.begin(), good.begin() + 8);
    {
        uLongf room = compressBound(uLong(text.size()));
        std::vector<uint8_t> packed(room);
        compress2(packed.data(), &room, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), 6);
        packed.resize(room);
        finished[4] = uint8_t(packed.size());
        finished.insert(finished.end(), packed.begin(), packed.end());
    }

    auto withWord = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> v = good;
        v[at] = uint8_t(value);
        v[at + 1] = uint8_t(value >> 8);
        v[at + 2] = uint8_t(value >> 16);
        v[at + 3] = uint8_t(value >> 24);
        return v;
    };
    std::vector<uint8_t> truncated(good.begin(), good.end() - 10);
    truncated[4] = uint8_t(truncated.size() - 8);
    std::vector<uint8_t> flipped = good;
    flipped[12] ^= 0x40;

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only, cut", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
        {"finished stream", finished},
        {"raw size 0", withWord(0, 0)},
        {"raw size negative", withWord(0, 0x80000000u)},
        {"raw size beyond the stream", withWord(0, uint32_t(text.size() + 1))},
        {"raw size absurd for the packed size", withWord(0, 60u << 20)},
        {"packed size beyond the bytes", withWord(4, uint32_t(good.size()))},
        {"stream cut short", truncated},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out = {1};
        EXPECT_FALSE(InflateBlob(c.bytes, out)) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    // A flipped bit either fails or decodes to exactly the raw size: never more, never less.
    std::vector<uint8_t> out;
    if (InflateBlob(flipped, out)) {
        EXPECT_EQ(out.size(), text.size());
    }
}

TEST(CompressedFile, TheWriterRefusesWhatTheReaderRefuses)
{
    // The largest raw size is written and read back; one byte more is refused by both. Room for
    // the extra byte is made at once and the copy read back goes once checked, so that no more
    // than two blocks of the largest size are held at a time.
    std::vector<uint8_t> data;
    data.reserve(MaxContainerRawSize + 1);
    data.assign(MaxContainerRawSize, 'z');
    const std::vector<uint8_t> largest = CompressBlob(data.data(), data.size());
    ASSERT_FALSE(largest.empty());
    std::vector<uint8_t> out;
    ASSERT_TRUE(InflateBlob(largest, out));
    EXPECT_EQ(out.size(), data.size());
    std::vector<uint8_t>().swap(out);
    data.push_back('z');
    EXPECT_TRUE(CompressBlob(data.data(), data.size()).empty());
    ScratchFolder folder;
    EXPECT_FALSE(WriteCompressedFile(folder.Root() + "big.sav", data.data(), data.size()));
    EXPECT_FALSE(std::filesystem::exists(folder.Root() + "big.sav"));
    std::vector<uint8_t> claimed = largest;
    claimed[0] += 1; // a raw size one over the limit, claimed by a file
    EXPECT_FALSE(InflateBlob(claimed, out));

    EXPECT_TRUE(ContainerSizesAcceptable(1, 1));
    EXPECT_TRUE(ContainerSizesAcceptable(1032 + 64, 1));
    EXPECT_FALSE(ContainerSizesAcceptable(1032 + 65, 1));
    EXPECT_FALSE(ContainerSizesAcceptable(0, 10));
}

TEST(CompressedFile, AFileLargerThanAnyContainerIsRefusedUnread)
{
    ScratchFolder folder;
    const std::string text = "a container followed by zeros";
    const std::string path = folder.Write("padded.sav", CompressBlob(text.data(), text.size()));
    std::vector<uint8_t> out;
    // Bytes after the packed stream are ignored, up to the largest size a container can have.
    std::filesystem::resize_file(path, MaxContainerFileSize);
    ASSERT_TRUE(ReadCompressedFile(path, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), text);
    // A file of 4 GiB (sparse: it takes no disk) would otherwise be read whole first.
    std::filesystem::resize_file(path, MaxContainerFileSize + 1);
    EXPECT_FALSE(ReadCompressedFile(path, out));
    std::filesystem::resize_file(path, uint64_t(4) << 30);
    EXPECT_FALSE(ReadCompressedFile(path, out));
    EXPECT_TRUE(out.empty());
}

TEST(CompressedFile, WriteReplacesTheFileAndReadsBack)
{
    ScratchFolder folder;
    const std::string path = folder.Root() + "profile.sav";
    const std::string first = "first version", second = "second, longer version";
    ASSERT_TRUE(WriteCompressedFile(path, first.data(), first.size()));
    ASSERT_TRUE(WriteCompressedFile(path, second.data(), second.size()));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::vector<uint8_t> out;
    ASSERT_TRUE(ReadCompressedFile(path, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), second);
    EXPECT_FALSE(ReadCompressedFile(folder.Root() + "missing.sav", out));
}

TEST(CompressedFile, FailedWriteKeepsTheOldFile)
{
    ScratchFolder folder;
    const std::string path = folder.Root() + "profile.sav";
    const std::string first = "kept";
    ASSERT_TRUE(WriteCompressedFile(path, first.data(), first.size()));
    // The temporary file cannot be made: a folder stands in its place.
    std::filesystem::create_directory(path + ".tmp");
    const std::string second = "lost";
    EXPECT_FALSE(WriteCompressedFile(path, second.data(), second.size()));
    std::vector<uint8_t> out;
    ASSERT_TRUE(ReadCompressedFile(path, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), first);
    // Nothing to compress: nothing is written.
    EXPECT_FALSE(WriteCompressedFile(folder.Root() + "empty.sav", nullptr, 0));
    EXPECT_FALSE(std::filesystem::exists(folder.Root() + "empty.sav"));
}
