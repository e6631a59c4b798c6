/*
 * Builds a whole zip archive in memory from named byte blocks. The entries are sorted and their
 * names checked before anything is written; then each one is compressed and goes out as a local
 * header with its data, while a matching record collects in a separate directory buffer. That
 * directory follows the last entry, and an end record pointing at it closes the archive. The
 * caller's output is replaced only on success.
 */
#include "ZipPack.h"

#include "core/ByteReader.h"

#include <zlib.h>

#include <algorithm>

namespace {

constexpr int kLevel = 9;
constexpr uint16_t kDosTime = 0;
// Years since 1980 sit above bit 9, the month in bits 5 to 8 and the day below; month and day
// count from 1, so a plain zero would be no valid date.
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01

bool RawDeflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    z_stream s{};
    // The negative window size asks zlib for a bare deflate stream; zip entries carry no zlib
    // header or checksum.
    if (deflateInit2(&s, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // Room for the worst case, so a single call with Z_FINISH can complete the stream; anything
    // but Z_STREAM_END counts as failure.
    out.resize(deflateBound(&s, uLong(in.size())) + 16);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = uInt(in.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    const int result = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return result == Z_STREAM_END;
}

} // namespace

bool PackZip(std::vector<PackEntry> entries, std::vector<uint8_t>& out, std::string& error)
{
    // Sorting also puts equal names side by side, so the duplicate check below compares neighbours
    // only.
    std::sort(entries.begin(), entries.end(),
              [](const PackEntry& a, const PackEntry& b) { return a.name < b.name; });
    if (entries.size() > 0xFFFF) {
        error = "too many entries";
        return false;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        if (name.empty() || name.size() > 255 || name.front() == '/' ||
            name.find('\\') != std::string::npos) {
            error = "unusable entry name \"" + name + "\"";
            return false;
        }
        if (i && entries[i - 1].name == name) {
            error = "entry \"" + name + "\" given twice";
            return false;
        }
    }

    ByteWriter zip;
    ByteWriter directory;
    for (const PackEntry& entry : entries) {
        std::vector<uint8_t> deflated;
        if (!RawDeflate(entry.bytes, deflated)) {
            error = "deflate failed for \"" + entry.name + "\"";
            return false;
        }
        // An empty entry is stored too, as its deflate stream still takes a few bytes.
        const bool stored = deflated.size() >= entry.bytes.size();
        const std::vector<uint8_t>& data = stored ? entry.bytes : deflated;
        // Taken over the original bytes, even when the deflated ones are written.
        const uint32_t crc = uint32_t(crc32(0, entry.bytes.data(), uInt(entry.bytes.size())));
        const uint16_t method = stored ? 0 : 8;
        // 30 is the local header's fixed part. Checked before writing, so the offset and both
        // sizes fit their 32-bit fields.
        if (zip.Size() + 30 + entry.name.size() + data.size() > 0xFFFFFFF0u) {
            error = "archive larger than 4 GiB";
            return false;
        }
        const uint32_t offset = uint32_t(zip.Size());

        zip.U32(0x04034b50);
        zip.U16(20);
        zip.U16(0);
        zip.U16(method);
        zip.U16(kDosTime);
        zip.U16(kDosDate);
        zip.U32(crc);
        zip.U32(uint32_t(data.size()));
        zip.U32(uint32_t(entry.bytes.size()));
        zip.U16(uint16_t(entry.name.size()));
        zip.U16(0);
        zip.Text(entry.name);
        zip.Bytes(data.data(), data.size());

        // Method, checksum, sizes and name repeat the local header's values; change both together.
        directory.U32(0x02014b50);
        directory.U16(20); // made by: MS-DOS attributes, version 2.0
        directory.U16(20);
        directory.U16(0);
        directory.U16(method);
        directory.U16(kDosTime);
        directory.U16(kDosDate);
        directory.U32(crc);
        directory.U32(uint32_t(data.size()));
        directory.U32(uint32_t(entry.bytes.size()));
        directory.U16(uint16_t(entry.name.size()));
        directory.U16(0); // extra
        directory.U16(0); // comment
        directory.U16(0); // disk
        directory.U16(0); // internal attributes
        directory.U32(0); // external attributes
        directory.U32(offset);
        directory.Text(entry.name);
    }
    // Taken before the directory is appended. One stored 5-byte entry with a 5-letter name gives
    // 30 + 5 + 5 = 40.
    const uint32_t directoryOffset = uint32_t(zip.Size());
    zip.Bytes(directory.Bytes().data(), directory.Size());
    zip.U32(0x06054b50);
    zip.U16(0);
    zip.U16(0);
    // The count appears twice, for this disk and for the whole archive, which are the same here.
    zip.U16(uint16_t(entries.size()));
    zip.U16(uint16_t(entries.size()));
    zip.U32(uint32_t(directory.Size()));
    zip.U32(directoryOffset);
    zip.U16(0);
    out = std::move(zip.Bytes());
    return true;
}
