/*
 * Feeds fixed byte arrays to ByteReader and ByteCursor and checks values, positions and behaviour
 * at the end of the data; ByteWriter is checked by reading its output back. Multi-byte values are
 * little-endian, and a read that does not fit yields zero and marks the reader as failed.
 */
#include "core/ByteReader.h"

#include <gtest/gtest.h>

TEST(ByteReader, ReadsLittleEndianFieldsInOrder)
{
    // Splits into 01, 34 12, 78 56 34 12, FE FF (0xFFFE, or -2 signed) and 00 00 80 3F
    // (0x3F800000, or 1.0f): 13 bytes, leaving none over.
    const uint8_t bytes[] = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0x00, 0x00, 0x80, 0x3F};
    ByteReader reader(bytes, sizeof bytes);
    EXPECT_EQ(reader.U8(), 0x01);
    EXPECT_EQ(reader.U16(), 0x1234);
    EXPECT_EQ(reader.U32(), 0x12345678u);
    EXPECT_EQ(reader.I16(), -2);
    EXPECT_EQ(reader.F32(), 1.0f);
    EXPECT_TRUE(reader.Ok());
    EXPECT_TRUE(reader.AtEnd());
}

TEST(ByteReader, ReadPastTheEndFailsYieldsZeroAndStaysFailed)
{
    const uint8_t bytes[] = {1, 2, 3};
    ByteReader reader(bytes, sizeof bytes);
    // Non-zero, to show that a failed read still writes its output.
    uint32_t value = 99;
    EXPECT_FALSE(reader.ReadU32(value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(reader.Failed());
    // A later read that would fit still fails: a record is tested once at its end.
    EXPECT_EQ(reader.U8(), 0);
    EXPECT_FALSE(reader.Ok());
    // The failed reads consumed nothing, although three bytes were there.
    EXPECT_EQ(reader.Position(), 0u);
}

TEST(ByteReader, BoundsOfSeekSkipTakeAndSlices)
{
    const uint8_t bytes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // Offset 8 is a valid position but not a readable byte. In the overflowing slice a plain sum
    // of 4 + SIZE_MAX wraps to 3 and would look in range.
    struct Case
    {
        const char* what;
        bool (*run)(ByteReader&);
        bool ok;
    } cases[] = {
        {"seek to the end", [](ByteReader& r) { return r.Seek(8); }, true},
        {"seek past the end", [](ByteReader& r) { return r.Seek(9); }, false},
        {"skip all", [](ByteReader& r) { return r.Skip(8); }, true},
        {"skip too far", [](ByteReader& r) { return r.Skip(9); }, false},
        {"huge skip", [](ByteReader& r) { return r.Skip(SIZE_MAX); }, false},
        {"take after seek", [](ByteReader& r) { return r.Seek(6) && r.Take(2) != nullptr; }, true},
        {"take one too many", [](ByteReader& r) { return r.Seek(6) && r.Take(3) != nullptr; }, false},
        {"slice inside", [](ByteReader& r) { return r.Slice(2, 6).Ok(); }, true},
        {"slice overflowing", [](ByteReader& r) { return r.Slice(4, SIZE_MAX).Ok(); }, false},
        {"sub reader too long", [](ByteReader& r) { return r.SubReader(9).Ok(); }, false},
    };
    for (const Case& c : cases) {
        // A new reader for each case, because a failure sticks and would spoil the next one.
        ByteReader reader(bytes, sizeof bytes);
        EXPECT_EQ(c.run(reader), c.ok) << c.what;
    }
}

TEST(ByteReader, SubReaderAdvancesTheParentAndReadsItsOwnSpan)
{
    const uint8_t bytes[] = {2, 0, 0xAA, 0xBB, 7};
    ByteReader reader(bytes, sizeof bytes);
    // The leading 2 is the length: the sub reader gets AA BB, and the parent moves past them to
    // the 7.
    ByteReader sub = reader.SubReader(reader.U16());
    EXPECT_EQ(sub.U16(), 0xBBAA);
    EXPECT_FALSE(sub.Has(1));
    EXPECT_EQ(reader.U8(), 7);
    EXPECT_TRUE(reader.Ok());
}

TEST(ByteWriter, WritesWhatTheReaderReads)
{
    ByteWriter writer;
    writer.U32(0xDEADBEEF);
    writer.I16(-5);
    writer.F32(2.5f);
    writer.Text("ab");
    // Overwrites the first four bytes in place, so the fields behind them keep their offsets.
    writer.PatchU32(0, 7);
    ByteReader reader(writer.Bytes().data(), writer.Size());
    EXPECT_EQ(reader.U32(), 7u);
    EXPECT_EQ(reader.I16(), -5);
    EXPECT_EQ(reader.F32(), 2.5f);
    EXPECT_EQ(reader.TakeText(2), "ab");
    EXPECT_TRUE(reader.AtEnd());
}

TEST(ByteCursor, ReadsShortsBytesAndFloatsThenZerosPastTheEnd)
{
    const uint8_t bytes[] = {0x07, 0xFE, 0xFF, 0x00, 0x00, 0x80, 0xBF, 0x01};
    ByteCursor cursor(bytes, sizeof bytes);
    EXPECT_EQ(cursor.ReadByte(), 7);
    EXPECT_EQ(cursor.ReadShort(), -2);
    EXPECT_EQ(cursor.ReadFloat(), -1.0f);
    // One byte is left and a short needs two: the result is 0, not a partial 1.
    EXPECT_EQ(cursor.ReadShort(), 0);
    EXPECT_TRUE(cursor.Failed());
}
