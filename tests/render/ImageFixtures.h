// Image files made by the tests themselves: a PNG writer for every colour type, bit depth,
// filter and interlacing, and small TGA and DDS builders.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace fixtures {

// Builds PNG and TGA files and DDS headers as byte vectors in memory, so that a reader under test
// gets pixels known beforehand. The small writers append to the end of a vector, which makes the
// order of calls the layout of the file. For a PNG, the filtered rows of the passes go into one
// buffer, which is compressed as a single stream and then wrapped in chunks. Fields are written as
// given, without checks of one against another, so inconsistent headers can be built too.
inline void PutU32BE(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

inline void PutU16LE(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void PutU32LE(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16LE(out, v & 0xFFFF);
    PutU16LE(out, v >> 16);
}

// Appends a chunk with a correct CRC (or a wrong one when badCrc).
inline void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body,
                     bool badCrc = false)
{
    PutU32BE(out, uint32_t(body.size()));
    // Kept as an index because the inserts below may move the vector's storage. The CRC covers
    // type and body but not the length written before them.
    size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    uint32_t crc = uint32_t(crc32(0, out.data() + typeAt, uInt(4 + body.size())));
    PutU32BE(out, badCrc ? ~crc : crc);
}

// The sample callback must be set for an image with pixels, since PngScanlines calls it without a
// test.
struct PngSpec
{
    int width = 0;
    int height = 0;
    int colourType = 6;
    int depth = 8;
    int interlace = 0;
    // Sample value of channel c at (x, y), already in 0 .. 2^depth - 1.
    std::function<uint32_t(int x, int y, int c)> sample;
    std::vector<uint8_t> palette;                  // RGB triples (PLTE), written when non-empty
    std::vector<uint8_t> trns;                     // tRNS body, written when non-empty
    std::vector<std::vector<uint8_t>> extraChunks; // {4 type bytes, body...} before IDAT
    // Spoils the CRC of the IDAT chunks; the other chunks keep a correct one.
    bool badCrc = false;
    bool badAdler = false;
    int idatPieces = 1; // the compressed stream split over this many IDAT chunks
};

inline int PngChannels(int colourType)
{
    return colourType == 0 || colourType == 3 ? 1 : colourType == 2 ? 3 : colourType == 4 ? 2 : 4;
}

// Picks the neighbour nearest to a + b - c, ties going to a, then b, as the PNG standard demands.
// For a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is returned.
inline uint8_t PaethPredict(int a, int b, int c)
{
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Packs and filters the scanlines of one (pass) image; the filter type cycles 0..4 by row.
inline void PngScanlines(const PngSpec& s, int x0, int y0, int dx, int dy, std::vector<uint8_t>& raw)
{
    // Rounds up, so a last partial step still gives a column: width 9 with x0 = 0 and dx = 8 gives
    // 2. An empty pass adds nothing, not even filter bytes.
    int pw = s.width > x0 ? (s.width - x0 + dx - 1) / dx : 0;
    int ph = s.height > y0 ? (s.height - y0 + dy - 1) / dy : 0;
    if (!pw || !ph)
        return;
    int ch = PngChannels(s.colourType);
    int bitsPerPixel = ch * s.depth;
    size_t rowBytes = (size_t(pw) * bitsPerPixel + 7) / 8;
    // Filters look back by whole bytes, at least one even when several pixels share a byte.
    int bpp = std::max(1, bitsPerPixel / 8);
    // The row above the first one counts as zeros, and this starts afresh for each pass.
    std::vector<uint8_t> prev(rowBytes, 0), row(rowBytes);
    for (int j = 0; j < ph; ++j) {
        std::fill(row.begin(), row.end(), 0);
        for (int i = 0; i < pw; ++i) {
            int x = x0 + i * dx, y = y0 + j * dy;
            for (int c = 0; c < ch; ++c) {
                uint32_t v = s.sample(x, y, c);
                if (s.depth == 16) {
                    size_t at = (size_t(i) * ch + c) * 2;
                    row[at] = uint8_t(v >> 8);
                    row[at + 1] = uint8_t(v);
                } else if (s.depth == 8) {
                    row[size_t(i) * ch + c] = uint8_t(v);
                } else {
                    // Pixels fill a byte from the high bits down: at depth 2, pixel 1 starts at
                    // bit 2 and is shifted left by 4, so the value 3 becomes 0x30. The offset
                    // leaves out the channel, which fits the one-channel types PNG allows below 8
                    // bits.
                    size_t bit = size_t(i) * s.depth;
                    row[bit / 8] |= uint8_t(v << (8 - s.depth - bit % 8));
                }
            }
        }
        // At least five rows are needed for a pass to use all five filters.
        int filter = j % 5;
        raw.push_back(uint8_t(filter));
        for (size_t k = 0; k < rowBytes; ++k) {
            int a = k >= size_t(bpp) ? row[k - bpp] : 0, b = prev[k],
                c = k >= size_t(bpp) ? prev[k - bpp] : 0;
            int pred = filter == 0   ? 0
                       : filter == 1 ? a
                       : filter == 2 ? b
                       : filter == 3 ? (a + b) / 2
                                     : PaethPredict(a, b, c);
            // The difference wraps modulo 256, as the decoder's addition does: 5 - 10 is stored as
            // 251.
            raw.push_back(uint8_t(row[k] - pred));
        }
        // Prediction works on unfiltered bytes, so the plain row is kept, not the filtered output.
        prev = row;
    }
}

inline std::vector<uint8_t> MakePng(const PngSpec& s)
{
    std::vector<uint8_t> raw;
    if (s.interlace) {
        // Each entry is x0, y0, dx, dy of one Adam7 pass.
        static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (auto& p : passes)
            PngScanlines(s, p[0], p[1], p[2], p[3], raw);
    } else {
        PngScanlines(s, 0, 0, 1, 1, raw);
    }
    // Goes in as the capacity and comes back from compress2 as the length used, hence the resize.
    uLongf bound = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(bound);
    compress2(z.data(), &bound, raw.data(), uLong(raw.size()), 6);
    z.resize(bound);
    // The stream ends with its Adler-32 checksum, so this spoils the checksum and leaves the
    // compressed data whole.
    if (s.badAdler)
        z.back() ^= 0x5A;

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutU32BE(ihdr, uint32_t(s.width));
    PutU32BE(ihdr, uint32_t(s.height));
    ihdr.push_back(uint8_t(s.depth));
    ihdr.push_back(uint8_t(s.colourType));
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(uint8_t(s.interlace));
    PngChunk(out, "IHDR", ihdr);
    for (const auto& chunk : s.extraChunks) {
        std::vector<uint8_t> body(chunk.begin() + 4, chunk.end());
        char type[5] = {char(chunk[0]), char(chunk[1]), char(chunk[2]), char(chunk[3]), 0};
        PngChunk(out, type, body);
    }
    // PNG wants PLTE before tRNS, and both before the first IDAT.
    if (!s.palette.empty())
        PngChunk(out, "PLTE", s.palette);
    if (!s.trns.empty())
        PngChunk(out, "tRNS", s.trns);
    // Rounds up, so there may be fewer chunks than asked: 10 bytes in 4 pieces give 3, 3, 3, 1,
    // but 9 bytes give three chunks of 3. idatPieces must be at least 1.
    size_t piece = (z.size() + s.idatPieces - 1) / s.idatPieces;
    for (size_t at = 0; at < z.size(); at += piece)
        PngChunk(out, "IDAT",
                 std::vector<uint8_t>(z.begin() + at, z.begin() + std::min(z.size(), at + piece)), s.badCrc);
    PngChunk(out, "IEND", {});
    return out;
}

// A TGA file: header fields, optional 768-byte palette, and the pixel bytes as given.
struct TgaSpec
{
    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t imageType = 2;
    uint16_t firstIndex = 0;
    uint16_t mapLength = 0;
    uint8_t mapBits = 0;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bits = 24;
    uint8_t descriptor = 0x20;
    std::vector<uint8_t> palette; // 768 bytes (blue, green, red) when mapType is 1
    std::vector<uint8_t> data;
};

inline std::vector<uint8_t> MakeTga(const TgaSpec& s)
{
    std::vector<uint8_t> out = {s.idLength, s.mapType, s.imageType};
    PutU16LE(out, s.firstIndex);
    PutU16LE(out, s.mapLength);
    out.push_back(s.mapBits);
    PutU16LE(out, s.xOrigin);
    PutU16LE(out, s.yOrigin);
    PutU16LE(out, s.width);
    PutU16LE(out, s.height);
    out.push_back(s.bits);
    out.push_back(s.descriptor);
    // Filler for the ID field, which moves the palette and pixels back by idLength bytes.
    out.insert(out.end(), s.idLength, 'i');
    out.insert(out.end(), s.palette.begin(), s.palette.end());
    out.insert(out.end(), s.data.begin(), s.data.end());
    return out;
}

// A DDS header (128 bytes with the magic) for a plain mask format or a FourCC.
struct DdsSpec
{
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t mipCount = 0;
    uint32_t pfFlags = 0x40; // RGB
    uint32_t fourCC = 0;
    uint32_t bits = 32;
    uint32_t r = 0xFF0000, g = 0xFF00, b = 0xFF, a = 0;
    uint32_t caps2 = 0;
};

inline std::vector<uint8_t> MakeDdsHeader(const DdsSpec& s)
{
    std::vector<uint8_t> out;
    PutU32LE(out, 0x20534444);
    PutU32LE(out, 124);
    // The mip count flag is set only for a non-zero count.
    PutU32LE(out, 0x1007 | (s.mipCount ? 0x20000 : 0));
    PutU32LE(out, s.height);
    PutU32LE(out, s.width);
    PutU32LE(out, 0);
    PutU32LE(out, 0);
    PutU32LE(out, s.mipCount);
    for (int i = 0; i < 11; ++i)
        PutU32LE(out, 0);
    // Size of the pixel format block, counting this field: eight 32-bit values up to the alpha
    // mask.
    PutU32LE(out, 32);
    PutU32LE(out, s.pfFlags);
    PutU32LE(out, s.fourCC);
    PutU32LE(out, s.bits);
    PutU32LE(out, s.r);
    PutU32LE(out, s.g);
    PutU32LE(out, s.b);
    PutU32LE(out, s.a);
    PutU32LE(out, 0x1000);
    PutU32LE(out, s.caps2);
    for (int i = 0; i < 3; ++i)
        PutU32LE(out, 0);
    return out;
}

} // namespace fixtures
