// DDS reading and writing.
#include "render/DdsFile.h"

#include "core/ByteReader.h"
#include "platform/ImageCodecs.h"
#include "render/Image.h"
#include "render/MipChain.h"

#include <algorithm>

namespace {

// Turns the bytes of a DDS file into engine pixels or DXT blocks, and such contents back into
// bytes. ParseDds reads 128 bytes of magic and header, settles on one format, checks that the
// surfaces fit in the file and then walks them face by face, level by level. Uncompressed pixels
// become 32-bit ARGB at once, while DXT data stays in blocks unless ApplyDdsColourKey finds a key
// pixel. EncodeDds goes by the format and expects the stored form, so contents that keying has
// decoded are refused. AppendDdsTrailer comes last, on finished bytes.
constexpr uint32_t kMagic = 0x20534444; // "DDS "
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;

// Header flags, pixel-format flags and caps.
constexpr uint32_t DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8,
                   DDSD_PIXELFORMAT = 0x1000, DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
                   DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
// The cube bit 0x200 together with the six face bits 0x400 to 0x8000.
constexpr uint32_t DDSCAPS2_CUBEMAP_ALL = 0xFE00;

// The first letter lands in the lowest byte, so "DXT1" becomes 0x31545844 and reads in order when
// stored little-endian. Going through uint8_t keeps a negative char from spreading its sign into
// the higher bytes.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// Anything that is not DXT1 or DXT3 comes out as DXT5, so ask DdsFormatIsCompressed first.
DxtKind KindOf(DdsFormat format)
{
    return format == DdsFormat::Dxt1   ? DxtKind::Dxt1
           : format == DdsFormat::Dxt3 ? DxtKind::Dxt3
                                       : DxtKind::Dxt5;
}

// The pixel-format fields as the header holds them: bits per pixel, one mask per channel and the
// DDPF flags.
struct Masks
{
    uint32_t bits, r, g, b, a;
    uint32_t flags;
};

// Matches bit count and masks exactly, testing RGB before luminance before alpha-only. An RGB or
// luminance layout outside the list becomes OtherRgb, which can still be decoded through its
// masks; Unknown makes ParseDds fail.
DdsFormat Identify(const Masks& m)
{
    // The flag alone is not enough: an empty alpha mask counts as no alpha.
    bool alpha = (m.flags & DDPF_ALPHAPIXELS) && m.a;
    if (m.flags & DDPF_RGB) {
        if (m.bits == 32 && m.r == 0xFF0000 && m.g == 0xFF00 && m.b == 0xFF)
            return alpha && m.a == 0xFF000000u ? DdsFormat::A8R8G8B8 : DdsFormat::X8R8G8B8;
        if (m.bits == 32 && m.r == 0xFF && m.g == 0xFF00 && m.b == 0xFF0000)
            return alpha && m.a == 0xFF000000u ? DdsFormat::A8B8G8R8 : DdsFormat::X8B8G8R8;
        if (m.bits == 24 && m.r == 0xFF0000 && m.g == 0xFF00 && m.b == 0xFF)
            return DdsFormat::R8G8B8;
        if (m.bits == 16 && m.r == 0x7C00 && m.g == 0x3E0 && m.b == 0x1F)
            return alpha && m.a == 0x8000 ? DdsFormat::A1R5G5B5 : DdsFormat::X1R5G5B5;
        // This layout has no twin without alpha, so 4-4-4 colour with no alpha mask goes on to
        // OtherRgb.
        if (m.bits == 16 && m.r == 0xF00 && m.g == 0xF0 && m.b == 0xF && alpha && m.a == 0xF000)
            return DdsFormat::A4R4G4B4;
        if (m.bits == 16 && m.r == 0xF800 && m.g == 0x7E0 && m.b == 0x1F)
            return DdsFormat::R5G6B5;
        return DdsFormat::OtherRgb;
    }
    if (m.flags & DDPF_LUMINANCE) {
        if (m.bits == 8)
            return DdsFormat::L8;
        if (m.bits == 16 && alpha)
            return DdsFormat::A8L8;
        return DdsFormat::OtherRgb;
    }
    if ((m.flags & DDPF_ALPHA) && m.bits == 8)
        return DdsFormat::A8;
    return DdsFormat::Unknown;
}

// Scales the bits of v under mask to 0..255; `fallback` when the mask is empty.
uint32_t Channel(uint32_t v, uint32_t mask, uint32_t fallback)
{
    // This must come before the shift search, which needs at least one set bit to stop at.
    if (!mask)
        return fallback;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    uint32_t max = mask >> shift;
    uint32_t value = (v & mask) >> shift;
    // Adding half of max rounds to the nearest value. With mask 0x7E0 and v 0x400, shift is 5, max
    // 63 and value 32, giving (8160 + 31) / 63 = 130. The product is 64-bit because a wide mask
    // would overflow 32 bits.
    return uint32_t((uint64_t(value) * 255 + max / 2) / max);
}

uint32_t DecodePixel(uint32_t v, const Masks& m)
{
    // A format without alpha bits reads as fully opaque.
    uint32_t a = (m.flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? Channel(v, m.a, 255) : 255;
    if (m.flags & DDPF_LUMINANCE) {
        // Luminance is taken from the red mask and multiplied out to all three colours, so 0x80
        // becomes 0x808080.
        uint32_t l = Channel(v, m.r, 0);
        return a << 24 | l * 0x010101u;
    }
    // Alpha-only pixels are black with their alpha: a byte 0x40 under mask 0xFF gives 0x40000000.
    if (m.flags & DDPF_ALPHA && !(m.flags & DDPF_RGB))
        return a << 24;
    return a << 24 | Channel(v, m.r, 0) << 16 | Channel(v, m.g, 0) << 8 | Channel(v, m.b, 0);
}

// Rows are counted without padding, so a 3x2 surface of 24 bits takes 18 bytes. The bit count is
// ignored for DXT; for the rest ParseDds admits only whole bytes.
size_t SurfaceBytes(DdsFormat format, uint32_t bits, int w, int h)
{
    if (DdsFormatIsCompressed(format))
        return DxtStorageSize(KindOf(format), w, h);
    return size_t(w) * size_t(h) * (bits / 8);
}

} // namespace

bool DdsFormatIsCompressed(DdsFormat format)
{
    return format == DdsFormat::Dxt1 || format == DdsFormat::Dxt3 || format == DdsFormat::Dxt5;
}

bool DdsFormatHasAlpha(DdsFormat format)
{
    switch (format) {
    case DdsFormat::A8R8G8B8:
    case DdsFormat::A8B8G8R8:
    case DdsFormat::A1R5G5B5:
    case DdsFormat::A4R4G4B4:
    case DdsFormat::A8L8:
    case DdsFormat::A8:
    case DdsFormat::Dxt3:
    case DdsFormat::Dxt5:
        return true;
    default:
        return false;
    }
}

// Clears out before anything else, but a later failure can leave it partly filled, so use it only
// after true.
bool ParseDds(const uint8_t* data, size_t size, DdsContents& out, int maxLevels)
{
    out = DdsContents();
    if (!data)
        return false;
    ByteReader in(data, size);
    if (in.U32() != kMagic || in.U32() != kHeaderSize)
        return false;
    uint32_t flags = in.U32();
    uint32_t height = in.U32();
    uint32_t width = in.U32();
    in.Skip(8); // pitch or linear size, depth
    uint32_t mipCount = in.U32();
    in.Skip(44);
    if (in.U32() != kPixelFormatSize)
        return false;
    Masks m;
    m.flags = in.U32();
    uint32_t fourCC = in.U32();
    m.bits = in.U32();
    m.r = in.U32();
    m.g = in.U32();
    m.b = in.U32();
    m.a = in.U32();
    in.U32(); // caps
    uint32_t caps2 = in.U32();
    in.Skip(12);
    // Magic, header and the skipped fields add up to 128 bytes. Short input is caught here, after
    // the reads, and the size arithmetic below relies on these 128 bytes being present.
    if (!in.Ok() || in.Position() != 128)
        return false;
    // Tested while still unsigned: a side of 0xFFFFFFFF fails here instead of turning into -1 in
    // the int fields.
    if (width == 0 || height == 0 || width > uint32_t(kMaxImageSide) || height > uint32_t(kMaxImageSide))
        return false;

    DdsFormat format = DdsFormat::Unknown;
    // A FourCC takes precedence over the masks, and a code other than the three DXT ones leaves
    // the format Unknown.
    if (m.flags & DDPF_FOURCC) {
        if (fourCC == FourCC('D', 'X', 'T', '1'))
            format = DdsFormat::Dxt1;
        else if (fourCC == FourCC('D', 'X', 'T', '3'))
            format = DdsFormat::Dxt3;
        else if (fourCC == FourCC('D', 'X', 'T', '5'))
            format = DdsFormat::Dxt5;
    } else {
        format = Identify(m);
        // OtherRgb puts no limit on the bit count, but the pixel loop reads whole pixels of one to
        // four bytes.
        if (m.bits != 8 && m.bits != 16 && m.bits != 24 && m.bits != 32)
            format = DdsFormat::Unknown;
    }
    if (format == DdsFormat::Unknown)
        return false;

    out.format = format;
    out.width = int(width);
    out.height = int(height);
    // With only some of the face bits set, the file is read as a flat texture of one face.
    out.cube = (caps2 & DDSCAPS2_CUBEMAP_ALL) == DDSCAPS2_CUBEMAP_ALL;
    if (out.cube && width != height)
        return false;
    // The count matters only when its flag is set, and zero means one level. It is capped at 32
    // while unsigned, then cut to the full chain for this size.
    int fileLevels = (flags & DDSD_MIPMAPCOUNT) && mipCount > 0 ? int(std::min<uint32_t>(mipCount, 32)) : 1;
    fileLevels = std::min(fileLevels, FullMipLevelCount(out.width, out.height));
    size_t need = 0;
    // Each side halves per level but stops at 1. For 32-bit 4x2 with three levels that is 32 + 8 +
    // 4 = 44 bytes per face.
    for (int level = 0; level < fileLevels; ++level) {
        int w = std::max(1, out.width >> level), h = std::max(1, out.height >> level);
        need += SurfaceBytes(format, m.bits, w, h);
    }
    need *= size_t(out.FaceCount());
    // The trailer follows the last surface. A file that ends with its last surface has none,
    // even when the pixels there happen to read like one.
    if (size - 128 >= need + kDdsTrailerSize) {
        const uint8_t* t = data + size - kDdsTrailerSize;
        if (LoadU32LE(t) == kDdsTrailerMark0 && LoadU32LE(t + 4) == kDdsTrailerMark1) {
            out.hasTrailer = true;
            // Kept as read, whatever its value; LoadTextureDds tests the range before using it.
            out.trailerAlphaClass = int(LoadU32LE(t + 8));
        }
    }
    // Every level in the file must be present, even those maxLevels drops, and this is settled
    // before the surfaces are allocated.
    if (size - 128 < need)
        return false;
    int keep = maxLevels > 0 ? std::min(fileLevels, maxLevels) : fileLevels;
    // Surface() uses levelCount as its stride, so it must hold the kept count before the loop
    // below fills anything.
    out.levelCount = keep;
    out.surfaces.resize(size_t(out.FaceCount()) * size_t(keep));
    for (int face = 0; face < out.FaceCount(); ++face) {
        // Dropped levels are still stepped over, because the next face starts after the last level
        // of this one.
        for (int level = 0; level < fileLevels; ++level) {
            int w = std::max(1, out.width >> level), h = std::max(1, out.height >> level);
            size_t bytes = SurfaceBytes(format, m.bits, w, h);
            const uint8_t* p = in.Take(bytes);
            if (!p)
                return false;
            if (level >= keep)
                continue;
            DdsSurface& s = out.Surface(face, level);
            s.width = w;
            s.height = h;
            if (DdsFormatIsCompressed(format)) {
                s.blocks.assign(p, p + bytes);
            } else {
                size_t n = size_t(w) * size_t(h), step = m.bits / 8;
                s.pixels.resize(n);
                for (size_t i = 0; i < n; ++i) {
                    const uint8_t* q = p + i * step;
                    // Pixels are little-endian in the file: the three bytes 10 20 30 (hex) give
                    // 0x302010.
                    uint32_t v = step == 4   ? LoadU32LE(q)
                                 : step == 3 ? uint32_t(q[0] | q[1] << 8 | q[2] << 16)
                                 : step == 2 ? LoadU16LE(q)
                                             : q[0];
                    s.pixels[i] = DecodePixel(v, m);
                }
            }
        }
    }
    return true;
}

// Pixels already decoded are edited in place. DXT blocks are decoded into a side copy, which
// replaces them only when a key pixel turns up.
size_t ApplyDdsColourKey(DdsContents& contents)
{
    constexpr uint32_t kKey = 0xFFFF00FFu;
    size_t keyed = 0;
    if (!DdsFormatIsCompressed(contents.format) || contents.decoded) {
        for (DdsSurface& s : contents.surfaces)
            for (uint32_t& p : s.pixels)
                if (p == kKey) {
                    p = 0;
                    ++keyed;
                }
        return keyed;
    }
    std::vector<std::vector<uint32_t>> decoded(contents.surfaces.size());
    for (size_t i = 0; i < contents.surfaces.size(); ++i) {
        DdsSurface& s = contents.surfaces[i];
        decoded[i].resize(size_t(s.width) * size_t(s.height));
        // A failed decode leaves the contents untouched, since the edits so far were made in the
        // side copies.
        if (!DecompressDxt(KindOf(contents.format), s.blocks.data(), s.blocks.size(), s.width, s.height,
                           decoded[i].data()))
            return 0;
        for (uint32_t& p : decoded[i])
            if (p == kKey) {
                p = 0;
                ++keyed;
            }
    }
    // One flag speaks for the whole contents, so a single key pixel in one small level switches
    // every surface to pixels.
    if (keyed) {
        for (size_t i = 0; i < contents.surfaces.size(); ++i) {
            contents.surfaces[i].pixels.swap(decoded[i]);
            contents.surfaces[i].blocks.clear();
        }
        // The format still names the DXT kind, so readers must look at decoded before they reach
        // for blocks.
        contents.decoded = true;
    }
    return keyed;
}

std::vector<uint8_t> EncodeDds(const DdsContents& c)
{
    bool compressed = DdsFormatIsCompressed(c.format);
    if (!compressed && c.format != DdsFormat::A8R8G8B8 && c.format != DdsFormat::X8R8G8B8)
        return {};
    // The surface count must match faces times levels, or the Surface() calls below would index
    // outside the vector.
    if (c.width <= 0 || c.height <= 0 || c.levelCount < 1 ||
        c.surfaces.size() != size_t(c.FaceCount()) * size_t(c.levelCount))
        return {};
    ByteWriter w;
    w.U32(kMagic);
    w.U32(kHeaderSize);
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT |
                     (compressed ? DDSD_LINEARSIZE : DDSD_PITCH) | (c.levelCount > 1 ? DDSD_MIPMAPCOUNT : 0);
    w.U32(flags);
    w.U32(uint32_t(c.height));
    w.U32(uint32_t(c.width));
    // Covers the top level only: its whole size for DXT, or one row for pixels, such as 256 for a
    // width of 64.
    w.U32(compressed ? uint32_t(DxtStorageSize(KindOf(c.format), c.width, c.height)) : uint32_t(c.width) * 4);
    w.U32(0);
    // A single level is written as 0 without the flag, which ParseDds reads back as one level.
    w.U32(c.levelCount > 1 ? uint32_t(c.levelCount) : 0);
    for (int i = 0; i < 11; ++i)
        w.U32(0);
    w.U32(kPixelFormatSize);
    if (compressed) {
        w.U32(DDPF_FOURCC);
        w.U32(c.format == DdsFormat::Dxt1   ? FourCC('D', 'X', 'T', '1')
              : c.format == DdsFormat::Dxt3 ? FourCC('D', 'X', 'T', '3')
                                            : FourCC('D', 'X', 'T', '5'));
        // Stands in for the bit count and four masks, which mean nothing for DXT but keep the
        // header at its fixed length.
        for (int i = 0; i < 5; ++i)
            w.U32(0);
    } else {
        bool alpha = c.format == DdsFormat::A8R8G8B8;
        w.U32(DDPF_RGB | (alpha ? DDPF_ALPHAPIXELS : 0));
        w.U32(0);
        w.U32(32);
        w.U32(0xFF0000);
        w.U32(0xFF00);
        w.U32(0xFF);
        w.U32(alpha ? 0xFF000000u : 0);
    }
    uint32_t caps = DDSCAPS_TEXTURE | (c.levelCount > 1 || c.cube ? DDSCAPS_COMPLEX : 0) |
                    (c.levelCount > 1 ? DDSCAPS_MIPMAP : 0);
    w.U32(caps);
    w.U32(c.cube ? 0x200 | DDSCAPS2_CUBEMAP_ALL : 0);
    w.U32(0);
    w.U32(0);
    w.U32(0);
    for (int face = 0; face < c.FaceCount(); ++face) {
        for (int level = 0; level < c.levelCount; ++level) {
            const DdsSurface& s = c.Surface(face, level);
            int sw = std::max(1, c.width >> level), sh = std::max(1, c.height >> level);
            // Surfaces must follow the halving exactly: 10x4 is followed by 5x2 and then 2x1. Any
            // other size yields an empty result, not a partial file.
            if (s.width != sw || s.height != sh)
                return {};
            if (compressed) {
                if (s.blocks.size() != DxtStorageSize(KindOf(c.format), sw, sh))
                    return {};
                w.Bytes(s.blocks.data(), s.blocks.size());
            } else {
                if (s.pixels.size() != size_t(sw) * size_t(sh))
                    return {};
                // The unused byte of X8R8G8B8 is written as 0xFF, whatever the pixel held.
                for (uint32_t p : s.pixels)
                    w.U32(c.format == DdsFormat::X8R8G8B8 ? (p | 0xFF000000u) : p);
            }
        }
    }
    return std::move(w.Bytes());
}

// Nothing may be appended after this, because ParseDds looks for the trailer at the very end.
void AppendDdsTrailer(std::vector<uint8_t>& file, int alphaClass)
{
    uint8_t t[kDdsTrailerSize];
    StoreU32LE(t, kDdsTrailerMark0);
    StoreU32LE(t + 4, kDdsTrailerMark1);
    StoreU32LE(t + 8, uint32_t(alphaClass));
    file.insert(file.end(), t, t + kDdsTrailerSize);
}
