// TGA decoding into engine pixels, and a plain writer.
#include "render/TgaFile.h"

#include "core/ByteReader.h"
#include "core/DataFile.h"
#include "render/Image.h"
#include "render/TextureName.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kHeaderSize = 18;
// 256 entries of three bytes.
constexpr size_t kPaletteBytes = 768;

// Unpacks run-length packets into out (exactly out.size() bytes). A packet that runs past the
// end of the picture is cut there; input that ends first fails.
bool UnpackRle(ByteReader& in, size_t pixelBytes, std::vector<uint8_t>& out)
{
    size_t done = 0, total = out.size();
    while (done < total) {
        uint8_t header;
        if (!in.ReadU8(header))
            return false;
        // The low seven bits hold the pixel count less one and the top bit marks a repeat: 0x83
        // repeats one pixel four times, 0x03 is followed by four separate pixels.
        size_t count = size_t(header & 0x7F) + 1;
        // The total is a whole number of pixels, so the cut never splits one.
        size_t bytes = std::min(count * pixelBytes, total - done);
        if (header & 0x80) {
            const uint8_t* pixel = in.Take(pixelBytes);
            if (!pixel)
                return false;
            for (size_t i = 0; i < bytes; ++i)
                out[done + i] = pixel[i % pixelBytes];
        } else {
            // Only the packet's bytes that fall inside the picture are needed.
            const uint8_t* run = in.Take(bytes);
            if (!run)
                return false;
            std::memcpy(out.data() + done, run, bytes);
        }
        done += bytes;
    }
    return true;
}

} // namespace

// Checks the header, unpacks the data if needed, then converts it to 0xAARRGGBB with the top row
// first. The outputs are reset at the start and filled only at the end, so a failure leaves no
// pixels and a zero size.
bool DecodeTga(const uint8_t* data, size_t size, int& width, int& height, int& alphaClass,
               std::vector<uint32_t>& pixels)
{
    pixels.clear();
    width = height = 0;
    alphaClass = kAlphaOpaque;
    ByteReader in(data, size);
    // One check covers the 18 header bytes, so the field reads below need none of their own. They
    // must stay in file order.
    if (!in.Has(kHeaderSize))
        return false;
    uint8_t idLength = in.U8();
    uint8_t mapType = in.U8();
    uint8_t imageType = in.U8();
    uint16_t firstIndex = in.U16();
    uint16_t mapLength = in.U16();
    uint8_t mapEntryBits = in.U8();
    uint16_t xOrigin = in.U16();
    uint16_t yOrigin = in.U16();
    uint16_t fileWidth = in.U16();
    uint16_t fileHeight = in.U16();
    uint8_t bitsPerPixel = in.U8();
    uint8_t descriptor = in.U8();

    if (mapType > 1 || imageType > 11)
        return false;
    // Only a full palette of 256 24-bit entries is accepted, so every 8-bit index falls inside it.
    if (mapType == 1 && (firstIndex != 0 || mapLength != 256 || mapEntryBits != 24))
        return false;
    // Types 1 and 9 use a palette, 2 and 10 hold direct colour; 9 and 10 are the run-length forms.
    bool mapped = imageType == 1 || imageType == 9;
    bool rle = imageType == 9 || imageType == 10;
    if (!mapped && imageType != 2 && imageType != 10)
        return false;
    if (mapped != (mapType == 1))
        return false;
    // The origins are taken off the size, as stored pictures expect.
    int w = int(fileWidth) - int(xOrigin), h = int(fileHeight) - int(yOrigin);
    // The subtraction can reach zero or below: width 64 with origin 64 leaves 0 and is refused.
    // The upper limit also bounds the sizes computed later.
    if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide)
        return false;
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return false;
    // 8-bit pictures are palette indices; without a palette there is nothing to look them up in.
    if (bitsPerPixel == 8 && !mapped)
        return false;
    // The identification bytes lie between header and palette, so they are passed over first.
    if (!in.Skip(idLength))
        return false;
    const uint8_t* palette = nullptr;
    if (mapType == 1 && !(palette = in.Take(kPaletteBytes)))
        return false;

    size_t pixelBytes = bitsPerPixel / 8;
    size_t rowBytes = size_t(w) * pixelBytes;
    size_t dataBytes = rowBytes * size_t(h);
    std::vector<uint8_t> unpacked;
    if (rle) {
        // A packet of 1 + pixelBytes bytes gives at most 128 pixels: refuse pictures the rest of
        // the file cannot fill before taking their memory.
        if (dataBytes / (128 * pixelBytes) > in.Remaining())
            return false;
        unpacked.resize(dataBytes);
        if (!UnpackRle(in, pixelBytes, unpacked))
            return false;
    } else {
        const uint8_t* raw = in.Take(dataBytes);
        if (!raw)
            return false;
        unpacked.assign(raw, raw + dataBytes);
    }

    bool topDown = (descriptor & 0x20) != 0;
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    bool keyed = false;
    for (int y = 0; y < h; ++y) {
        // Without the top-down bit the bottom row is stored first, so for h = 4 output row 0 reads
        // stored row 3.
        const uint8_t* row = unpacked.data() + size_t(topDown ? y : h - 1 - y) * rowBytes;
        uint32_t* dst = out.data() + size_t(y) * size_t(w);
        switch (bitsPerPixel) {
        case 8:
            for (int x = 0; x < w; ++x) {
                uint8_t i = row[x];
                const uint8_t* e = palette + 3 * size_t(i);
                // Palette entries are stored blue, green, red. Index 0 becomes transparent but
                // keeps its colour.
                uint32_t colour = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
                keyed |= (i == 0);
                dst[x] = (i == 0 ? 0u : 0xFF000000u) | colour;
            }
            break;
        case 24:
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = row + 3 * size_t(x);
                uint8_t b = p[0], g = p[1], r = p[2];
                // Near-magenta is the transparent key, with a tolerance of 3 per channel: red 253,
                // green 2, blue 255 becomes 0, while red 251 stays opaque.
                if (b >= 252 && g <= 3 && r >= 252) {
                    keyed = true;
                    dst[x] = 0;
                } else {
                    dst[x] = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
                }
            }
            break;
        default:
            // Stored blue, green, red, alpha, so a little-endian read already gives 0xAARRGGBB
            // with the file's own alpha.
            for (int x = 0; x < w; ++x)
                dst[x] = LoadU32LE(row + 4 * size_t(x));
            break;
        }
    }
    // Only 32-bit pictures carry alpha of their own and need their pixels examined; for the others
    // it is enough to know whether a transparent pixel turned up.
    alphaClass = bitsPerPixel == 32 ? ComputeAlphaClass(out.data(), out.size())
                                    : (keyed ? kAlphaCutOut : kAlphaOpaque);
    width = w;
    height = h;
    pixels.swap(out);
    return true;
}

std::vector<uint8_t> EncodeTga(const uint32_t* pixels, int width, int height, bool withAlpha)
{
    ByteWriter out;
    // Width and height go into 16-bit fields, so larger values are refused with an empty result.
    if (!pixels || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return {};
    // The fields follow the order in which DecodeTga reads them: no identification, no palette,
    // type 2 for uncompressed colour, and zero origins.
    out.U8(0);
    out.U8(0);
    out.U8(2);
    out.U16(0);
    out.U16(0);
    out.U8(0);
    out.U16(0);
    out.U16(0);
    out.U16(uint16_t(width));
    out.U16(uint16_t(height));
    out.U8(withAlpha ? 32 : 24);
    // 0x20 marks the top row as first, so pixels are written in memory order; the 8 is the number
    // of alpha bits.
    out.U8(0x20 | (withAlpha ? 8 : 0));
    out.Bytes().reserve(kHeaderSize + size_t(width) * size_t(height) * (withAlpha ? 4 : 3));
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
        uint32_t p = pixels[i];
        // Lowest byte first gives blue, green, red; without alpha the top byte is dropped.
        out.U8(uint8_t(p));
        out.U8(uint8_t(p >> 8));
        out.U8(uint8_t(p >> 16));
        if (withAlpha)
            out.U8(uint8_t(p >> 24));
    }
    return std::move(out.Bytes());
}

// Any extension in the name is replaced, so "Skin.png" reads "Skin.TGA". Returns 1 on success; on
// failure it returns 0 with the image untouched, because decoding goes into locals first. The
// image's name is not set here.
int LoadTga(std::string_view name, Image& image)
{
    size_t size = 0;
    std::unique_ptr<uint8_t[]> bytes = ReadWholeFile(StripImageExtension(name) + ".TGA", &size);
    if (!bytes || size == 0)
        return 0;
    int w = 0, h = 0, alphaClass = 0;
    std::vector<uint32_t> pixels;
    if (!DecodeTga(bytes.get(), size, w, h, alphaClass, pixels))
        return 0;
    image.width = w;
    image.height = h;
    image.alphaClass = alphaClass;
    image.pixels.swap(pixels);
    return 1;
}
