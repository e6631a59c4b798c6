// PNG decoding: the chunk walk and its accept/reject decisions, zlib inflation of the image
// data, scanline filters, Adam7 and the conversion of samples to engine pixels.
#include "render/PngFile.h"

#include "core/ByteReader.h"
#include "core/DataFile.h"
#include "render/Image.h"
#include "render/TextureName.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// The bytes are put together one at a time, so neither the alignment of p nor the machine's byte
// order matters. Each byte is widened to uint32_t before its shift, because a byte from 0x80 up
// shifted by 24 as an int would run into the sign bit. 00 00 01 2C gives 300.
uint32_t LoadU32BE(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint16_t LoadU16BE(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Compares exactly four bytes, because a chunk type in the file has no terminator. Case counts:
// the letter case of a type carries flags.
bool ChunkIs(const uint8_t* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

// Samples per pixel; a palette index is one sample. Types outside the table give 0, which
// DecodePng does not meet here because DepthAllowed has refused them earlier.
int ChannelCount(int colourType)
{
    switch (colourType) {
    case 0:
    case 3:
        return 1;
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 0;
    }
}

// The gate that later code leans on. For colour types 2, 4 and 6, Row treats a depth other than 8
// as 16, and UnfilterRowAny treats an unlisted pixel size as 8 bytes, so a pair let through here
// must be one they can handle.
bool DepthAllowed(int colourType, int depth)
{
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

// Start and step of an interlace pass, in picture pixels: pixel (x, y) of a pass lands at (x0 + x
// * dx, y0 + y * dy). With {2, 0, 4, 4}, pixel (1, 1) lands at (6, 4).
struct Pass
{
    int x0, y0, dx, dy;
};
// In the order in which the passes follow each other in the data. On an 8 x 8 block they hold 1,
// 1, 2, 4, 8, 16 and 32 pixels, 64 together, so each pixel is written once.
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
// A picture without interlacing is one pass with step 1, so the same loops serve both kinds.
constexpr Pass kWhole = {0, 0, 1, 1};

// Rounds up, since a partly covered last step still holds a pixel. A width of 10 with start 4 and
// step 8 gives (6 + 7) / 8 = 1. A width of 3 with start 4 gives 0, and such a pass has no lines in
// the data.
int PassSide(int size, int start, int step)
{
    return size > start ? (size - start + step - 1) / step : 0;
}

// Picks the neighbour nearest to a + b - c, where a is left, b above and c above left. The
// distances are simplified: (a + b - c) - a is b - c. With a = 10, b = 20, c = 12 they are 8, 2
// and 6, so b is chosen. Ties go to a, then b; another order would decode wrongly.
uint8_t Paeth(int a, int b, int c)
{
    int pa = std::abs(b - c);
    int pb = std::abs(a - c);
    int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Undoes one scanline's filter in place. prev is the reconstructed line above (all zeros for
// the first line of a pass).
template <int Bpp> bool UnfilterRow(int filter, uint8_t* row, const uint8_t* prev, size_t n)
{
    // Bpp is the distance in bytes to the matching byte of the pixel on the left. Sums are cut
    // back to a byte, as the format adds modulo 256: 200 + 100 gives 44.
    switch (filter) {
    case 0:
        return true;
    case 1:
        // Runs from left to right because each byte needs its already restored left neighbour. The
        // first pixel has none, which counts as zero, so its bytes stand as they are.
        for (size_t i = Bpp; i < n; ++i)
            row[i] = uint8_t(row[i] + row[i - Bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < n; ++i)
            row[i] = uint8_t(row[i] + prev[i]);
        return true;
    case 3:
        for (size_t i = 0; i < Bpp && i < n; ++i)
            row[i] = uint8_t(row[i] + (prev[i] >> 1));
        // The sum is made in int, so 255 and 255 average to 255 instead of wrapping first.
        for (size_t i = Bpp; i < n; ++i)
            row[i] = uint8_t(row[i] + ((row[i - Bpp] + prev[i]) >> 1));
        return true;
    case 4:
        // With nothing on the left, Paeth(0, b, 0) comes out as b, so adding the byte above is
        // enough for the first pixel.
        for (size_t i = 0; i < Bpp && i < n; ++i)
            row[i] = uint8_t(row[i] + prev[i]);
        for (size_t i = Bpp; i < n; ++i)
            row[i] = uint8_t(row[i] + Paeth(row[i - Bpp], prev[i], prev[i - Bpp]));
        return true;
    default:
        return false;
    }
}

// Turns the run-time pixel size into the template argument. The sizes that the allowed types and
// depths give are 1, 2, 3, 4, 6 and 8; the default takes the 8 of 16-bit colour with alpha.
bool UnfilterRowAny(int bpp, int filter, uint8_t* row, const uint8_t* prev, size_t n)
{
    switch (bpp) {
    case 1:
        return UnfilterRow<1>(filter, row, prev, n);
    case 2:
        return UnfilterRow<2>(filter, row, prev, n);
    case 3:
        return UnfilterRow<3>(filter, row, prev, n);
    case 4:
        return UnfilterRow<4>(filter, row, prev, n);
    case 6:
        return UnfilterRow<6>(filter, row, prev, n);
    default:
        return UnfilterRow<8>(filter, row, prev, n);
    }
}

// Turns reconstructed samples into engine pixels and keeps what the alpha class needs.
struct Converter
{
    int colourType = 0;
    int depth = 8;
    // DecodePng fills all 256 entries with opaque black before it reads a palette, so an index
    // past the palette still finds a defined value.
    uint32_t palette[256] = {};
    // The pixels an 8-bit index gives (see Prepare).
    uint32_t eightBitPixels[256] = {};
    // The palette entries each byte of packed indices names (see Prepare).
    uint16_t entriesInByte[256] = {};
    int paletteCount = 0;
    bool hasKey = false;
    // Whole samples as the file stores them, before any scaling or cut to 8 bits. Grey uses the
    // first one, colour all three.
    uint16_t key[3] = {0, 0, 0};

    // These flags gather over the rows of all passes; Class is meaningful once the last row is
    // converted.
    bool keyed = false;
    bool indexZero = false;
    bool anyZeroAlpha = false;
    bool anyPartialAlpha = false;
    bool badIndex = false;

    // The unsigned subtraction turns 0 into a huge number, so one comparison holds just for 1 to
    // 254: 255 gives 254, which is not below 254.
    void NoteAlpha(uint32_t a)
    {
        anyPartialAlpha |= (a - 1u) < 254u;
        anyZeroAlpha |= (a == 0);
    }

    // Once the palette and its alphas are read.
    void Prepare()
    {
        // Entry 0 becomes transparent but keeps its colour; the others become opaque, whatever
        // alpha the file gave them.
        for (int i = 0; i < 256; ++i)
            eightBitPixels[i] = (palette[i] & 0x00FFFFFFu) | (i == 0 ? 0u : 0xFF000000u);
        if (colourType == 3 && depth < 8)
            for (uint32_t b = 0; b < 256; ++b) {
                // With depth 2, the byte 0x1B holds the indices 0, 1, 2 and 3 and gives the mask
                // 0x0F. The highest index at depth 4 is 15, so the set fits 16 bits.
                uint32_t mask = 0;
                for (int shift = 8 - depth; shift >= 0; shift -= depth)
                    mask |= 1u << ((b >> shift) & ((1u << depth) - 1));
                entriesInByte[b] = uint16_t(mask);
            }
    }

    // A line of D-bit palette indices into pixels; gives the set of entries used (bit i for
    // entry i). Whole bytes go through the byte's entry set; the last byte's padding bits are
    // no pixels and are left out.
    template <int D> uint32_t PackedPaletteRow(const uint8_t* row, int count, uint32_t* out, size_t step)
    {
        constexpr int kPerByte = 8 / D;
        constexpr uint32_t kMask = (1u << D) - 1;
        const int whole = count / kPerByte;
        uint32_t used = 0;
        uint32_t* o = out;
        for (int k = 0; k < whole; ++k) {
            const uint32_t byte = row[k];
            used |= entriesInByte[byte];
            for (int j = 0; j < kPerByte; ++j, o += step)
                *o = palette[(byte >> (8 - D * (j + 1))) & kMask];
        }
        // The pixels of a last, partly filled byte. With D = 2 and count = 5, one byte is whole; x
        // = 4 then reads byte 1 with shift 6, its top two bits.
        for (int x = whole * kPerByte; x < count; ++x, o += step) {
            const uint32_t i = (uint32_t(row[x / kPerByte]) >> (8 - D * (x % kPerByte + 1))) & kMask;
            used |= 1u << i;
            *o = palette[i];
        }
        return used;
    }

    // Grey and colour pictures get transparency from a key alone, so they are cut out or opaque.
    // Of the rest, other than 8-bit palettes, a single partly transparent pixel makes the picture
    // blended, even when others are fully transparent.
    int Class() const
    {
        if (colourType == 0 || colourType == 2)
            return keyed ? kAlphaCutOut : kAlphaOpaque;
        if (colourType == 3 && depth == 8)
            return indexZero ? kAlphaCutOut : kAlphaOpaque;
        return anyPartialAlpha ? kAlphaBlended : anyZeroAlpha ? kAlphaCutOut : kAlphaOpaque;
    }

    // `shown` is the 8-bit value to display and `sample` the stored one that is compared with the
    // key. They differ for 16-bit and packed samples: two 16-bit greys may look alike while one
    // alone matches. A match clears the alpha and keeps the colour.
    uint32_t Grey(uint32_t shown, uint32_t sample)
    {
        uint32_t px = 0xFF000000u | shown * 0x010101u;
        if (hasKey && sample == key[0]) {
            keyed = true;
            px &= 0x00FFFFFFu;
        }
        return px;
    }

    // count pixels of one line of a pass into out[0], out[step], ...
    void Row(const uint8_t* row, int count, uint32_t* out, size_t step)
    {
        switch (colourType) {
        case 0:
            if (depth == 8) {
                for (int x = 0; x < count; ++x)
                    out[x * step] = Grey(row[x], row[x]);
            } else if (depth == 16) {
                for (int x = 0; x < count; ++x)
                    out[x * step] = Grey(row[2 * x], LoadU16BE(row + 2 * x));
            } else {
                // Scales so that the largest sample becomes 255: depth 2 gives 0, 85, 170 and 255.
                // The key is compared with the unscaled value.
                uint32_t maxValue = (1u << depth) - 1;
                for (int x = 0; x < count; ++x) {
                    uint32_t v = SubByteSample(row, x);
                    out[x * step] = Grey(v * 255 / maxValue, v);
                }
            }
            break;
        case 2:
            for (int x = 0; x < count; ++x) {
                uint32_t r, g, b;
                bool match;
                if (depth == 8) {
                    const uint8_t* p = row + 3 * x;
                    r = p[0], g = p[1], b = p[2];
                    match = hasKey && r == key[0] && g == key[1] && b == key[2];
                } else {
                    const uint8_t* p = row + 6 * x;
                    // Samples are stored high byte first, so bytes 0, 2 and 4 are the high bytes,
                    // while the key test reads both bytes of each.
                    r = p[0], g = p[2], b = p[4];
                    match = hasKey && LoadU16BE(p) == key[0] && LoadU16BE(p + 2) == key[1] &&
                            LoadU16BE(p + 4) == key[2];
                }
                keyed |= match;
                out[x * step] = (match ? 0u : 0xFF000000u) | r << 16 | g << 8 | b;
            }
            break;
        case 3:
            if (depth == 8) {
                // Index 0 is the transparent colour of 8-bit palette pictures; the palette's
                // own alphas are not used for them. An index beyond the palette reads an unset
                // (black) entry of the full 256.
                uint32_t zero = 0;
                for (int x = 0; x < count; ++x) {
                    const uint32_t i = row[x];
                    zero |= (i == 0);
                    out[x * step] = eightBitPixels[i];
                }
                indexZero |= zero != 0;
            } else {
                // Indices of 1, 2 or 4 bits, most significant first; the entries used are noted
                // once a line, then checked against the palette and its alphas.
                uint32_t used = depth == 4   ? PackedPaletteRow<4>(row, count, out, step)
                                : depth == 2 ? PackedPaletteRow<2>(row, count, out, step)
                                             : PackedPaletteRow<1>(row, count, out, step);
                // A stray index fails the decode.
                if (paletteCount < 16 && (used >> paletteCount) != 0) {
                    // With 5 entries and index 6 in use, used >> 5 is 2, so the row is refused. At
                    // 16 entries no packed index can stray and the test is skipped.
                    badIndex = true;
                    return;
                }
                // Just the entries that pixels use count towards the alpha class: a transparent
                // entry that no pixel names leaves the picture opaque.
                for (uint32_t i = 0; used; ++i, used >>= 1)
                    if (used & 1)
                        NoteAlpha(palette[i] >> 24);
            }
            break;
        case 4:
            for (int x = 0; x < count; ++x) {
                uint32_t g, a;
                if (depth == 8)
                    g = row[2 * x], a = row[2 * x + 1];
                else
                    g = row[4 * x], a = row[4 * x + 2];
                NoteAlpha(a);
                out[x * step] = a << 24 | g * 0x010101u;
            }
            break;
        case 6:
            if (depth == 8) {
                uint32_t partial = 0, zero = 0;
                for (int x = 0; x < count; ++x) {
                    const uint8_t* p = row + 4 * x;
                    uint32_t a = p[3];
                    partial |= (a - 1u) < 254u;
                    zero |= (a == 0);
                    out[x * step] = a << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                }
                anyPartialAlpha |= partial != 0;
                anyZeroAlpha |= zero != 0;
            } else {
                for (int x = 0; x < count; ++x) {
                    const uint8_t* p = row + 8 * x;
                    // The high byte of the alpha sample decides: a stored alpha of 0x00FF counts
                    // as fully transparent.
                    uint32_t a = p[6];
                    NoteAlpha(a);
                    out[x * step] = a << 24 | uint32_t(p[0]) << 16 | uint32_t(p[2]) << 8 | p[4];
                }
            }
            break;
        }
    }

    // With depth 2 and x = 5 the sample starts at bit 10: byte 1, shift 8 - 2 - 2 = 4. The depths
    // used here divide 8, so a sample does not cross a byte.
    uint32_t SubByteSample(const uint8_t* row, int x) const
    {
        size_t bit = size_t(x) * size_t(depth);
        int shift = 8 - depth - int(bit & 7);
        return (row[bit >> 3] >> shift) & ((1u << depth) - 1);
    }
};

// Inflates the joined image data until `out` is full. PngError::None means that all outSize bytes
// were written, which lets the caller leave the buffer uninitialised beforehand.
PngError Inflate(const std::vector<uint8_t>& stream, uint8_t* out, size_t outSize)
{
    if (stream.size() < 2)
        return PngError::NoImageData;
    uint8_t cmf = stream[0], flg = stream[1];
    // The two header bytes, read as one big-endian number, must divide by 31: 0x78 0x9C is 30876 =
    // 31 * 996.
    if ((cmf * 256u + flg) % 31u != 0)
        return PngError::BadZlibHeader;
    // The low four bits name the method, 8 being deflate; the high four give the window size,
    // where 7 means 32 KB, the largest permitted.
    if ((cmf & 15) != 8 || (cmf >> 4) > 7)
        return PngError::BadZlibMethod;
    if (flg & 0x20)
        return PngError::PresetDictionary;
    // Raw inflation after the two header bytes: the Adler-32 trailer is not checked, so a file
    // with a wrong checksum still loads.
    z_stream zs;
    // Zeroed so that zlib uses its own allocator and finds the input fields defined. The negative
    // window size below selects raw deflate data without header or trailer.
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, -15) != Z_OK)
        return PngError::BadDeflateData;
    const uint8_t* in = stream.data() + 2;
    size_t inLeft = stream.size() - 2;
    uint8_t* dst = out;
    size_t outLeft = outSize;
    PngError result = PngError::None;
    for (;;) {
        // zlib counts in uInt, which can be narrower than size_t, so both buffers are handed over
        // in slices of at most 1 GB.
        uInt inChunk = uInt(inLeft > 0x40000000u ? 0x40000000u : inLeft);
        uInt outChunk = uInt(outLeft > 0x40000000u ? 0x40000000u : outLeft);
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = inChunk;
        zs.next_out = dst;
        zs.avail_out = outChunk;
        int ret = inflate(&zs, Z_NO_FLUSH);
        size_t usedIn = inChunk - zs.avail_in, madeOut = outChunk - zs.avail_out;
        in += usedIn, inLeft -= usedIn;
        dst += madeOut, outLeft -= madeOut;
        // Tested before the return code, so a picture that was filled counts as decoded even if
        // the same call also reported an error or the end.
        if (outLeft == 0)
            break; // data beyond the picture is ignored
        if (ret != Z_OK && ret != Z_BUF_ERROR && ret != Z_STREAM_END) {
            result = PngError::BadDeflateData;
            break;
        }
        // The stream ended, or no progress can be made with the input left: too little data.
        if (ret == Z_STREAM_END || (usedIn == 0 && madeOut == 0)) {
            result = PngError::ImageDataTooShort;
            break;
        }
    }
    // Each break leads here, so zlib's internal state is freed on failure as well.
    inflateEnd(&zs);
    return result;
}

} // namespace

// Checks the header, walks the chunks to the end, and only then inflates, unfilters and converts.
// Pixels are built in a local vector and swapped out last, so `pixels` stays empty on each failure
// return.
PngError DecodePng(const uint8_t* data, size_t size, int& width, int& height, int& alphaClass,
                   std::vector<uint32_t>& pixels)
{
    pixels.clear();
    width = height = 0;
    alphaClass = kAlphaOpaque;
    // Signature, chunk length, type and header body take 8 + 4 + 4 + 13 = 29 bytes, so the reads
    // from `reader` below stay inside the data.
    if (!data || size <= 28)
        return PngError::TooShort;
    ByteReader reader(data, size);
    const uint8_t* signature = reader.Take(8);
    if (std::memcmp(signature, kSignature, 8) != 0)
        return PngError::BadSignature;
    uint32_t headerLength = LoadU32BE(reader.Take(4));
    if (!ChunkIs(reader.Take(4), "IHDR"))
        return PngError::NoHeader;
    if (headerLength != 13)
        return PngError::BadHeaderLength;
    const uint8_t* ihdr = reader.Take(13);
    uint32_t w = LoadU32BE(ihdr), h = LoadU32BE(ihdr + 4);
    // Set before the checks that follow, so that a caller learns the size even of a refused
    // picture. A value too big for an int is clamped.
    width = int(w > 0x7FFFFFFFu ? 0x7FFFFFFFu : w);
    height = int(h > 0x7FFFFFFFu ? 0x7FFFFFFFu : h);
    Converter conv;
    conv.depth = ihdr[8];
    conv.colourType = ihdr[9];
    int interlace = ihdr[12];
    if (ihdr[10] != 0)
        return PngError::BadCompressionMethod;
    if (ihdr[11] != 0)
        return PngError::BadFilterMethod;
    if (interlace > 1)
        return PngError::BadInterlaceMethod;
    if (!DepthAllowed(conv.colourType, conv.depth))
        return PngError::BadColourTypeOrDepth;
    if (w == 0 || h == 0 || w > uint32_t(kMaxImageSide) || h > uint32_t(kMaxImageSide))
        return PngError::TooLarge;

    // The chunk walk starts after the 13-byte header and its CRC; CRCs are never checked.
    std::vector<uint8_t> compressed;
    // 8 signature bytes, 8 for length and type, 13 of header and 4 of CRC.
    size_t pos = 33;
    bool ended = false;
    for (int i = 0; i < 256; ++i)
        conv.palette[i] = 0xFF000000u;
    while (!ended) {
        if (pos >= size)
            return PngError::NoEnd;
        // pos is below size here, so the subtraction cannot wrap. The length is likewise compared
        // with what is left instead of being added to pos, which could overflow.
        if (size - pos < 8)
            return PngError::ChunkPastEnd;
        uint32_t length = LoadU32BE(data + pos);
        const uint8_t* type = data + pos + 4;
        if (length > size - pos - 8)
            return PngError::ChunkPastEnd;
        const uint8_t* body = data + pos + 8;
        if (ChunkIs(type, "IDAT")) {
            // The image data is one stream that may be cut between chunks at any byte, so the
            // pieces are joined before inflation.
            compressed.insert(compressed.end(), body, body + length);
        } else if (ChunkIs(type, "PLTE")) {
            uint32_t entries = length / 3;
            if (entries > 256)
                return PngError::PaletteTooLarge;
            conv.paletteCount = int(entries);
            // A later palette replaces an earlier one completely, including alphas already set.
            for (uint32_t e = 0; e < 256; ++e)
                conv.palette[e] = 0xFF000000u;
            for (uint32_t e = 0; e < entries; ++e) {
                const uint8_t* p = body + 3 * e;
                conv.palette[e] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            }
        } else if (ChunkIs(type, "tRNS")) {
            if (conv.colourType == 3) {
                // A shorter list is fine: the entries after it stay opaque. A list that comes
                // before the palette finds a count of 0 and fails unless it is empty.
                if (length > uint32_t(conv.paletteCount))
                    return PngError::TransparencyTooLarge;
                for (uint32_t e = 0; e < length; ++e)
                    conv.palette[e] = (conv.palette[e] & 0x00FFFFFFu) | uint32_t(body[e]) << 24;
            } else if (conv.colourType == 0) {
                if (length != 2)
                    return PngError::BadTransparencyLength;
                conv.hasKey = true;
                conv.key[0] = LoadU16BE(body);
            } else if (conv.colourType == 2) {
                if (length != 6)
                    return PngError::BadTransparencyLength;
                conv.hasKey = true;
                for (int c = 0; c < 3; ++c)
                    conv.key[c] = LoadU16BE(body + 2 * c);
            } else {
                return PngError::TransparencyNotAllowed;
            }
        } else if (ChunkIs(type, "IEND")) {
            ended = true;
        } else if (!(type[0] & 0x20)) {
            // A lower-case first letter (bit 0x20) marks a chunk a decoder may skip, such as gAMA.
            // An unknown one in upper case is needed to show the picture correctly, so decoding
            // stops.
            return PngError::UnknownCriticalChunk;
        }
        pos += size_t(length) + 12;
    }
    if (conv.colourType == 3 && conv.paletteCount == 0)
        return PngError::NoPalette;
    // Has to wait for the end of the walk, because its tables are built from the final palette.
    conv.Prepare();

    int channels = ChannelCount(conv.colourType);
    int bitsPerPixel = channels * conv.depth;
    // Filters work on whole bytes, so pixels smaller than a byte use the byte before as their left
    // neighbour.
    int filterBpp = bitsPerPixel >= 8 ? bitsPerPixel / 8 : 1;
    const Pass* passes = interlace ? kAdam7 : &kWhole;
    int passCount = interlace ? 7 : 1;
    size_t rawSize = 0;
    for (int p = 0; p < passCount; ++p) {
        // Each line is a filter byte plus its pixels rounded up to bytes: 5 pixels of 2 bits take
        // 1 + 2 = 3. A pass without pixels adds nothing, not even filter bytes.
        size_t pw = size_t(PassSide(int(w), passes[p].x0, passes[p].dx));
        size_t ph = size_t(PassSide(int(h), passes[p].y0, passes[p].dy));
        if (pw && ph)
            rawSize += ph * (1 + (pw * size_t(bitsPerPixel) + 7) / 8);
    }
    if (compressed.size() < 2)
        return PngError::NoImageData;
    // Deflate cannot expand its input more than about 1032 times: a stream too short to fill the
    // picture is refused before the picture's memory is taken.
    if (rawSize / 1032 > compressed.size() + 64)
        return PngError::ImageDataTooShort;
    // A failed allocation becomes an error code here instead of an exception.
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[rawSize]);
    if (!raw)
        return PngError::TooLarge;
    PngError err = Inflate(compressed, raw.get(), rawSize);
    if (err != PngError::None)
        return err;
    // Swapping with an empty vector gives the memory back before the pixels are allocated; clear()
    // would keep it.
    std::vector<uint8_t>().swap(compressed);

    std::vector<uint32_t> out(size_t(w) * size_t(h));
    std::vector<uint8_t> zeros;
    uint8_t* line = raw.get();
    for (int p = 0; p < passCount; ++p) {
        const Pass& pass = passes[p];
        int pw = PassSide(int(w), pass.x0, pass.dx);
        int ph = PassSide(int(h), pass.y0, pass.dy);
        if (pw == 0 || ph == 0)
            continue;
        size_t rowBytes = (size_t(pw) * size_t(bitsPerPixel) + 7) / 8;
        // Filtering starts afresh in each pass, so its first line sees zeros above it and not the
        // last line of the pass before.
        zeros.assign(rowBytes, 0);
        const uint8_t* prev = zeros.data();
        for (int y = 0; y < ph; ++y) {
            uint8_t* row = line + 1;
            if (!UnfilterRowAny(filterBpp, line[0], row, prev, rowBytes))
                return PngError::BadFilterType;
            size_t outY = size_t(pass.y0 + y * pass.dy);
            conv.Row(row, pw, out.data() + outY * w + size_t(pass.x0), size_t(pass.dx));
            if (conv.badIndex)
                return PngError::PaletteIndexOutOfRange;
            // The next line's filter needs this line restored but not converted; Row leaves it
            // unchanged, so it can be used where it lies.
            prev = row;
            line += rowBytes + 1;
        }
    }
    alphaClass = conv.Class();
    pixels.swap(out);
    return PngError::None;
}

int LoadPng(std::string_view name, Image& image)
{
    size_t size = 0;
    std::unique_ptr<uint8_t[]> bytes = ReadWholeFile(StripImageExtension(name) + ".png", &size);
    if (!bytes || size == 0)
        return 0;
    int w = 0, h = 0, alphaClass = 0;
    std::vector<uint32_t> pixels;
    // Decoding goes into locals, so a failure leaves `image` untouched.
    if (DecodePng(bytes.get(), size, w, h, alphaClass, pixels) != PngError::None)
        return 0;
    image.width = w;
    image.height = h;
    image.alphaClass = alphaClass;
    image.pixels.swap(pixels);
    return 1;
}
