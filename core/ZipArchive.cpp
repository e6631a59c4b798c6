// Zip reading: the end record, the central directory index and entry extraction.
#include "core/ZipArchive.h"

#include "core/ByteReader.h"
#include "core/DataFile.h"
#include "core/EngineHash.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t EndSignature = 0x06054b50;
constexpr uint32_t DirectorySignature = 0x02014b50;
constexpr uint32_t LocalSignature = 0x04034b50;
constexpr uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr uint32_t Zip64EndSignature = 0x06064b50;
constexpr size_t EndRecordSize = 22;
constexpr size_t Zip64LocatorSize = 20;
// The ZIP64 end record without an extensible data sector; its size field counts what follows
// the first 12 bytes.
constexpr size_t Zip64EndSize = 56;
constexpr uint64_t Zip64EndSizeField = Zip64EndSize - 12;
constexpr size_t DirectoryRecordSize = 46;
constexpr size_t LocalHeaderSize = 30;
// The end record may be followed by a comment of up to 65,535 bytes.
constexpr uint64_t EndSearchSpan = 65587;
constexpr uint16_t FlagEncrypted = 1u << 0;
constexpr uint16_t FlagDataDescriptor = 1u << 3;
constexpr uint16_t FlagStrongEncryption = 1u << 6;
// A 32-bit size or offset of this value says the real one is in a ZIP64 extra field or the
// ZIP64 end record; an entry count of 0xFFFF says the same.
constexpr uint32_t Zip64Marker = 0xFFFFFFFFu;
constexpr uint16_t Zip64CountMarker = 0xFFFFu;
constexpr uint16_t Zip64ExtraId = 0x0001;
constexpr uint16_t MethodStored = 0;
constexpr uint16_t MethodDeflated = 8;
// Deflate cannot expand data by more than about 1032 to 1.
constexpr uint64_t MaxDeflateRatio = 1032;

uint32_t HashNormalisedName(const char* bytes, size_t length)
{
    char buffer[ZipArchive::MaxNameLength];
    length = std::min(length, ZipArchive::MaxNameLength);
    for (size_t i = 0; i < length; ++i) {
        char c = bytes[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c == '\\')
            c = '/';
        buffer[i] = c;
    }
    return HashTextCrc(int64_t(length), buffer);
}

bool CrcMatches(const std::vector<uint8_t>& bytes, uint32_t expected)
{
    uLong crc = crc32(0, Z_NULL, 0);
    // zlib takes at most 4 GiB - 1 a call; entries are capped far below that.
    crc = crc32(crc, bytes.data(), uInt(bytes.size()));
    return uint32_t(crc) == expected;
}

// The sizes a ZIP64 extra field (id 1) holds for the 32-bit fields marked as kept there, in
// the field's order: uncompressed size, then compressed size.
bool ReadZip64Sizes(const std::vector<uint8_t>& extra, bool hasUncompressed, bool hasCompressed,
                    uint64_t& uncompressed, uint64_t& compressed)
{
    ByteReader reader(extra.data(), extra.size());
    while (reader.Has(4)) {
        const uint16_t id = reader.U16();
        const uint16_t length = reader.U16();
        ByteReader field = reader.SubReader(length);
        if (!reader.Ok())
            return false;
        if (id != Zip64ExtraId)
            continue;
        if (hasUncompressed)
            field.ReadU64(uncompressed);
        if (hasCompressed)
            field.ReadU64(compressed);
        return field.Ok();
    }
    return false;
}

} // namespace

uint32_t ZipArchive::HashEntryName(std::string_view name)
{
    return HashNormalisedName(name.data(), name.size());
}

bool ZipArchive::ReadAt(uint64_t offset, void* buffer, size_t n)
{
    if (offset > uint64_t(INT64_MAX) || !Seek(int64_t(offset), false))
        return false;
    return n == 0 || Read(buffer, n) == n;
}

int64_t ZipArchive::FindCentralDirectoryEnd()
{
    const uint64_t size = Size();
    if (size < EndRecordSize)
        return -1;
    if (ReadAt(size - EndRecordSize, endRecord_, EndRecordSize) && LoadU32LE(endRecord_) == EndSignature)
        return int64_t(size - EndRecordSize);
    if (size == EndRecordSize)
        return -1;
    // Scan backwards over the region a comment can cover, testing every offset from the
    // highest down; the whole region fits in one read.
    const uint64_t low = size > EndSearchSpan ? size - EndSearchSpan : 0;
    const uint64_t high = size - EndRecordSize - 1; // highest offset still to test
    std::vector<uint8_t> tail(size_t(size - low));
    if (!ReadAt(low, tail.data(), tail.size()))
        return -1;
    for (uint64_t offset = high + 1; offset-- > low;) {
        const uint8_t* p = tail.data() + (offset - low);
        if (LoadU32LE(p) == EndSignature) {
            std::memcpy(endRecord_, p, EndRecordSize);
            return int64_t(offset);
        }
    }
    return -1;
}

bool ZipArchive::ReadZip64End(uint64_t locatorPosition, uint32_t count, uint32_t directorySize,
                              uint32_t directoryOffset, uint64_t& directoryEnd)
{
    // Only the end record's own values are used. A ZIP64 end record (zip writes one when an
    // entry came from a stream of unknown length) is accepted when those values are real,
    // which the record must confirm; values too large for the end record are refused.
    if (count == Zip64CountMarker || directorySize == Zip64Marker || directoryOffset == Zip64Marker)
        return false;
    uint8_t locator[Zip64LocatorSize];
    if (locatorPosition < Zip64EndSize || !ReadAt(locatorPosition, locator, sizeof locator))
        return false;
    // One disk, and the record stored where the directory ends: the stored offsets are
    // compared, so data prepended to the archive changes nothing.
    if (LoadU32LE(locator + 4) != 0 || LoadU32LE(locator + 16) > 1 ||
        LoadU64LE(locator + 8) != uint64_t(directoryOffset) + directorySize)
        return false;
    // The record is the fixed one, right before the locator.
    const uint64_t recordPosition = locatorPosition - Zip64EndSize;
    uint8_t record[Zip64EndSize];
    if (!ReadAt(recordPosition, record, sizeof record) || LoadU32LE(record) != Zip64EndSignature ||
        LoadU64LE(record + 4) != Zip64EndSizeField || LoadU32LE(record + 16) != 0 ||
        LoadU32LE(record + 20) != 0 || LoadU64LE(record + 24) != count || LoadU64LE(record + 32) != count ||
        LoadU64LE(record + 40) != directorySize || LoadU64LE(record + 48) != directoryOffset)
        return false;
    directoryEnd = recordPosition;
    return true;
}

bool ZipArchive::OpenZip(std::string_view path)
{
    entries_.clear();
    lookup_.clear();
    unservable_ = 0;
    leadingBytes_ = 0;
    if (!Open(path))
        return false;
    path_ = std::string(path);
    auto fail = [this] {
        Close();
        entries_.clear();
        lookup_.clear();
        unservable_ = 0;
        leadingBytes_ = 0;
        return false;
    };
    endRecordPosition_ = FindCentralDirectoryEnd();
    if (endRecordPosition_ < 0)
        return fail();
    const uint32_t count = LoadU16LE(endRecord_ + 10);
    const uint32_t directorySize = LoadU32LE(endRecord_ + 12);
    const uint32_t directoryOffset = LoadU32LE(endRecord_ + 16);
    // The directory sits right before the end record, or before the ZIP64 end record that a
    // locator right before the end record points to.
    uint64_t directoryEnd = uint64_t(endRecordPosition_);
    if (directoryEnd >= Zip64LocatorSize) {
        uint8_t signature[4];
        if (ReadAt(directoryEnd - Zip64LocatorSize, signature, 4) &&
            LoadU32LE(signature) == Zip64LocatorSignature &&
            !ReadZip64End(directoryEnd - Zip64LocatorSize, count, directorySize, directoryOffset,
                          directoryEnd))
            return fail();
    }
    if (directorySize > directoryEnd)
        return fail();
    const uint64_t directoryStart = directoryEnd - directorySize;
    std::vector<uint8_t> directory(directorySize);
    if (!ReadAt(directoryStart, directory.data(), directory.size()))
        return fail();
    if (!IndexDirectory(directory.data(), directory.size(), count))
        return fail();
    // Bytes put in front of an archive (a stub, or "cat stub a.zip") move it without changing
    // the offsets it stores; the directory's stored offset against where it was found says by
    // how much. Trusted only when the first entry's local header is found with it.
    if (directoryStart > directoryOffset && !entries_.empty()) {
        const uint64_t shift = directoryStart - directoryOffset;
        uint8_t signature[4];
        if (ReadAt(entries_[0].localHeaderOffset + shift, signature, 4) &&
            LoadU32LE(signature) == LocalSignature)
            leadingBytes_ = shift;
    }
    BuildLookup();
    return true;
}

bool ZipArchive::IndexDirectory(const uint8_t* directory, size_t size, uint32_t count)
{
    ByteReader reader(directory, size);
    entries_.reserve(std::min<size_t>(count, size / DirectoryRecordSize));
    for (uint32_t i = 0; i < count; ++i) {
        ByteReader record = reader.SubReader(DirectoryRecordSize);
        if (!record.Ok() || record.U32() != DirectorySignature)
            return false;
        record.Seek(8);
        const uint16_t flags = record.U16();
        const uint16_t method = record.U16();
        record.Seek(16);
        const uint32_t crc = record.U32();
        const uint32_t compressed = record.U32();
        const uint32_t uncompressed = record.U32();
        const uint16_t nameLength = record.U16();
        const uint16_t extraLength = record.U16();
        const uint16_t commentLength = record.U16();
        record.Seek(42);
        const uint32_t offset = record.U32();
        std::string_view name = reader.TakeText(nameLength);
        reader.Skip(size_t(extraLength) + commentLength);
        if (!reader.Ok())
            return false;
        const bool zip64 = compressed == Zip64Marker || uncompressed == Zip64Marker || offset == Zip64Marker;
        if ((flags & (FlagEncrypted | FlagStrongEncryption)) || zip64 ||
            (method != MethodStored && method != MethodDeflated))
            ++unservable_;
        entries_.push_back(
            {offset, HashNormalisedName(name.data(), name.size()), compressed, uncompressed, crc});
    }
    return true;
}

void ZipArchive::BuildLookup()
{
    size_t capacity = 16;
    while (capacity < entries_.size() * 2)
        capacity *= 2;
    lookup_.assign(capacity, 0);
    const size_t mask = capacity - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const uint32_t hash = entries_[i].nameHash;
        size_t slot = hash & mask;
        for (;;) {
            int32_t held = lookup_[slot];
            if (held == 0) {
                lookup_[slot] = int32_t(i + 1);
                break;
            }
            if (entries_[size_t(held - 1)].nameHash == hash)
                break; // the first entry with this hash keeps the slot
            slot = (slot + 1) & mask;
        }
    }
}

int ZipArchive::FindEntry(std::string_view name) const
{
    if (entries_.empty() || lookup_.empty())
        return -1;
    const uint32_t hash = HashEntryName(name);
    const size_t mask = lookup_.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        int32_t held = lookup_[slot];
        if (held == 0)
            return -1;
        if (entries_[size_t(held - 1)].nameHash == hash)
            return held - 1;
    }
}

bool ZipArchive::ExtractByName(std::string_view name, std::vector<uint8_t>& out)
{
    out.clear();
    int index = FindEntry(name);
    return index >= 0 && ExtractEntry(index, out);
}

bool ZipArchive::ExtractEntry(int index, std::vector<uint8_t>& out)
{
    out.clear();
    if (index < 0 || size_t(index) >= entries_.size())
        return false;
    const Entry& entry = entries_[size_t(index)];
    const uint64_t archiveSize = Size();
    const uint64_t headerOffset = uint64_t(entry.localHeaderOffset) + leadingBytes_;
    uint8_t header[LocalHeaderSize];
    if (!ReadAt(headerOffset, header, sizeof header))
        return false;
    ByteReader local(header, sizeof header);
    if (local.U32() != LocalSignature)
        return false;
    local.Skip(2);
    const uint16_t flags = local.U16();
    const uint16_t method = local.U16();
    local.Seek(18);
    uint32_t compressed = local.U32();
    uint32_t uncompressed = local.U32();
    const uint16_t nameLength = local.U16();
    const uint16_t extraLength = local.U16();
    if (flags & (FlagEncrypted | FlagStrongEncryption))
        return false;
    // An entry written with a data descriptor leaves its compressed size (and often the rest)
    // zero in the local header: the central directory's sizes and CRC stand in for them. A
    // local uncompressed size that is given must agree with the directory's.
    bool checkCrc = false;
    if ((flags & FlagDataDescriptor) && compressed == 0) {
        if (uncompressed != 0 && uncompressed != entry.uncompressedSize)
            return false;
        compressed = entry.compressedSize;
        uncompressed = entry.uncompressedSize;
        checkCrc = true;
    } else if (compressed == Zip64Marker || uncompressed == Zip64Marker) {
        // zip gives an entry read from a stream ZIP64 local sizes, in the local extra field (or
        // zero there, with a descriptor after the data), even when they fit 32 bits. The
        // entry is served when the directory holds real sizes that the local ones confirm.
        if (entry.compressedSize == Zip64Marker || entry.uncompressedSize == Zip64Marker)
            return false;
        std::vector<uint8_t> extra(extraLength);
        if (!ReadAt(headerOffset + LocalHeaderSize + nameLength, extra.data(), extra.size()))
            return false;
        uint64_t localUncompressed = uncompressed;
        uint64_t localCompressed = compressed;
        if (!ReadZip64Sizes(extra, uncompressed == Zip64Marker, compressed == Zip64Marker, localUncompressed,
                            localCompressed))
            return false;
        const bool descriptor = (flags & FlagDataDescriptor) && localCompressed == 0;
        if (descriptor
                ? localUncompressed != 0 && localUncompressed != entry.uncompressedSize
                : localUncompressed != entry.uncompressedSize || localCompressed != entry.compressedSize)
            return false;
        compressed = entry.compressedSize;
        uncompressed = entry.uncompressedSize;
        checkCrc = descriptor;
    }
    if (compressed == Zip64Marker || uncompressed == Zip64Marker || uncompressed > MaxEntrySize)
        return false;
    const uint64_t dataOffset = headerOffset + LocalHeaderSize + nameLength + extraLength;
    if (dataOffset > archiveSize || compressed > archiveSize - dataOffset)
        return false;

    if (method == MethodStored) {
        if (compressed != uncompressed)
            return false;
        out.resize(uncompressed);
        if (!ReadAt(dataOffset, out.data(), out.size()) || (checkCrc && !CrcMatches(out, entry.crc))) {
            out.clear();
            return false;
        }
        return true;
    }
    if (method != MethodDeflated)
        return false;
    if (uint64_t(uncompressed) > uint64_t(compressed) * MaxDeflateRatio + 64)
        return false;
    std::vector<uint8_t> packed(compressed);
    if (!ReadAt(dataOffset, packed.data(), packed.size()))
        return false;
    out.resize(std::max<size_t>(uncompressed, 1));
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        out.clear();
        return false;
    }
    stream.next_in = packed.data();
    stream.avail_in = uInt(packed.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    out.resize(uncompressed);
    if (result != Z_STREAM_END || produced != uncompressed || (checkCrc && !CrcMatches(out, entry.crc))) {
        out.clear();
        return false;
    }
    return true;
}

bool MemoryZipArchive::OpenBytes(std::vector<uint8_t> bytes, std::string_view name)
{
    bytes_ = std::move(bytes);
    preloaded_ = true;
    return OpenZip(name);
}

bool MemoryZipArchive::Open(std::string_view path)
{
    position_ = 0;
    if (preloaded_) {
        preloaded_ = false;
        open_ = true;
        return true;
    }
    bytes_.clear();
    open_ = ReadFileAtPath(path, bytes_);
    return open_;
}

void MemoryZipArchive::Close()
{
    open_ = false;
    preloaded_ = false;
    position_ = 0;
    bytes_.clear();
    bytes_.shrink_to_fit();
}

bool MemoryZipArchive::Seek(int64_t position, bool relative)
{
    if (!open_)
        return false;
    int64_t target = relative ? int64_t(position_) + position : position;
    if (target < 0 || uint64_t(target) > bytes_.size())
        return false;
    position_ = uint64_t(target);
    return true;
}

size_t MemoryZipArchive::Read(void* buffer, size_t n)
{
    if (!open_ || position_ >= bytes_.size())
        return 0;
    size_t count = std::min<uint64_t>(n, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return count;
}

std::unique_ptr<ZipArchive> CreateMemoryZipArchive()
{
    return std::make_unique<MemoryZipArchive>();
}
