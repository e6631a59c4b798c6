// The compressed container in which the save storage keeps its files. All integers are u32,
// least significant byte first:
//   0  raw size     bytes of the data before compression (at least 1)
//   4  packed size  bytes of the zlib stream that follows
//   8  zlib stream  zlib header, deflate level 6, 15-bit window, memory level 8, default
//                   strategy, ended by a sync flush (00 00 FF FF): the stream is never finished,
//                   so it has no final block and no Adler-32 trailer.
// Existing files depend on these bytes: a finished stream is refused on reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Largest raw size a container may claim.
inline constexpr uint32_t MaxContainerRawSize = 64u << 20;
// Largest container file read: the header and the packed stream of the largest raw size,
// incompressible (deflate's stored blocks add 5 bytes per 16 KiB), with room to spare.
inline constexpr uint64_t MaxContainerFileSize =
    uint64_t(MaxContainerRawSize) + (MaxContainerRawSize >> 10) + 4096;

// True for a raw and packed size pair the reader accepts: a raw size from 1 to
// MaxContainerRawSize, and no more than deflate's largest ratio allows for the packed size.
// The writer refuses what the reader would refuse, so a save never succeeds and then fails to
// load.
bool ContainerSizesAcceptable(uint64_t raw, uint64_t packed);

// The container for a block; empty for no data, for more than MaxContainerRawSize bytes, or
// when compression fails.
std::vector<uint8_t> CompressBlob(const void* data, size_t size);
// The raw data of a container; false (out empty) for a damaged container: a raw size of 0 or
// beyond the limits, a packed size beyond the bytes given, or a stream that does not decode in
// one call to exactly the raw size.
bool InflateBlob(std::span<const uint8_t> container, std::vector<uint8_t>& out);

// Reads a container file at a disk path (no archives) and decodes it. A file larger than
// MaxContainerFileSize is refused before anything is read.
bool ReadCompressedFile(std::string_view path, std::vector<uint8_t>& out);
// Encodes the data and writes the container to the path through a temporary file beside it
// that is then renamed over the old file, so a failed write leaves the old file intact.
bool WriteCompressedFile(std::string_view path, const void* data, size_t size);

// Writes bytes to path + ".tmp", then renames it over the path; the temporary file is removed
// when anything fails.
bool WriteFileReplacing(std::string_view path, std::span<const uint8_t> bytes);
