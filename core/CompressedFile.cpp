// The save container: one deflate call with a sync flush, one inflate call to read it back.
#include "core/CompressedFile.h"

#include "core/ByteReader.h"
#include "core/DataFile.h"

#include <zlib.h>

#include <cstdio>
#include <string>

namespace {

// Two little-endian 32-bit values, the raw size and then the packed size; the zlib stream follows
// them.
constexpr size_t HeaderSize = 8;
// Deflate cannot expand data by more than about 1032 to 1.
constexpr uint64_t MaxDeflateRatio = 1032;

} // namespace

// Applied when writing and when reading, so CompressBlob never returns a container whose sizes
// InflateBlob would refuse. Ten packed bytes, for example, allow at most 10 * 1032 + 64 = 10384
// raw bytes.
bool ContainerSizesAcceptable(uint64_t raw, uint64_t packed)
{
    return raw > 0 && raw <= MaxContainerRawSize && raw <= packed * MaxDeflateRatio + 64;
}

std::vector<uint8_t> CompressBlob(const void* data, size_t size)
{
    std::vector<uint8_t> container;
    if (!data || size == 0 || size > MaxContainerRawSize)
        return container;
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return container;
    // deflateBound covers a finished stream; the sync flush's empty stored block needs a few
    // bytes more.
    const uLong room = deflateBound(&stream, uLong(size)) + 16;
    container.assign(HeaderSize + room, 0);
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream.avail_in = uInt(size);
    stream.next_out = container.data() + HeaderSize;
    stream.avail_out = uInt(room);
    const int result = deflate(&stream, Z_SYNC_FLUSH);
    // A sync flush leaves the stream open, so success is Z_OK and not Z_STREAM_END. Output space
    // must be left over, because a full buffer can mean that the flush is incomplete.
    const bool ok = result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
    const uLong packed = stream.total_out;
    deflateEnd(&stream);
    if (!ok || !ContainerSizesAcceptable(size, packed)) {
        container.clear();
        return container;
    }
    container.resize(HeaderSize + packed);
    // Without this the container would keep the deflate bound's room: as much again as the data.
    container.shrink_to_fit();
    StoreU32LE(container.data(), uint32_t(size));
    StoreU32LE(container.data() + 4, uint32_t(packed));
    return container;
}

bool InflateBlob(std::span<const uint8_t> container, std::vector<uint8_t>& out)
{
    out.clear();
    ByteReader reader(container);
    const uint32_t raw = reader.U32();
    const uint32_t packed = reader.U32();
    // These checks come before the allocation below, so a damaged header cannot request an
    // arbitrary size. Bytes beyond the packed size are ignored.
    if (!reader.Ok() || packed > reader.Remaining() || !ContainerSizesAcceptable(raw, packed))
        return false;
    z_stream stream{};
    if (inflateInit2(&stream, MAX_WBITS) != Z_OK)
        return false;
    out.assign(raw, 0);
    stream.next_in = const_cast<Bytef*>(container.data() + HeaderSize);
    stream.avail_in = uInt(packed);
    stream.next_out = out.data();
    stream.avail_out = uInt(raw);
    const int result = inflate(&stream, Z_NO_FLUSH);
    // Matches the sync flush in CompressBlob: without a final block, inflate ends with Z_OK. A
    // finished stream would return Z_STREAM_END and be refused.
    const bool ok = result == Z_OK && stream.total_out == raw;
    inflateEnd(&stream);
    if (!ok)
        out.clear();
    return ok;
}

bool ReadCompressedFile(std::string_view path, std::vector<uint8_t>& out)
{
    out.clear();
    std::vector<uint8_t> file;
    if (!ReadFileAtPath(path, file, MaxContainerFileSize))
        return false;
    return InflateBlob(file, out);
}

// Writes to a neighbouring ".tmp" file first, so a failed write leaves the target as it was.
bool WriteFileReplacing(std::string_view path, std::span<const uint8_t> bytes)
{
    const std::string target(path);
    const std::string temporary = target + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The call stands before "&& ok" here and in the next line, so the flush and the close run
    // even after a failed write and the handle is always released. Both results count, since
    // buffered data may reach the disk only then.
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok)
        ok = std::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

bool WriteCompressedFile(std::string_view path, const void* data, size_t size)
{
    std::vector<uint8_t> container = CompressBlob(data, size);
    // Empty means that the input was refused or compression failed; returning here keeps an
    // existing file from being replaced by an empty one.
    if (container.empty())
        return false;
    return WriteFileReplacing(path, container);
}
