// PNG encoding through libpng's memory writer, DXT blocks through libsquish.
#include "platform/ImageCodecs.h"

#include <png.h>
#include <squish.h>

#include <cstring>
#include <unordered_map>

namespace {

int SquishFlags(DxtKind kind)
{
    switch (kind) {
    case DxtKind::Dxt1:
        return squish::kDxt1;
    case DxtKind::Dxt3:
        return squish::kDxt3;
    case DxtKind::Dxt5:
        return squish::kDxt5;
    }
    // Reached only by a value outside the enumerators, which is then treated as DXT1.
    return squish::kDxt1;
}

// The largest side either codec is asked to handle; keeps every size product inside 32 bits.
constexpr int kMaxSide = 32768;

bool SideOk(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

} // namespace

size_t DxtStorageSize(DxtKind kind, int width, int height)
{
    if (!SideOk(width, height))
        return 0;
    // Adding 3 before dividing rounds up: 5 x 5 pixels need 2 x 2 blocks, so 32 bytes for DXT1 and
    // 64 for the other kinds.
    size_t blocks = size_t((width + 3) / 4) * size_t((height + 3) / 4);
    return blocks * (kind == DxtKind::Dxt1 ? 8 : 16);
}

bool CompressDxt(DxtKind kind, const uint32_t* pixels, int width, int height, uint8_t* blocks,
                 size_t blockBytes)
{
    // A size of 0 means the sides were rejected, so this one call checks the dimensions as well as
    // giving the least buffer size. It must come before the allocation below, which relies on
    // positive, bounded sides.
    size_t need = DxtStorageSize(kind, width, height);
    if (need == 0 || blockBytes < need || !pixels || !blocks)
        return false;
    // libsquish takes bytes in the order red, green, blue, alpha, while a pixel word has alpha on
    // top. Shifting the channels out gives the same bytes whatever the machine's byte order:
    // 0x80FF2010 becomes FF 20 10 80.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
        uint32_t p = pixels[i];
        rgba[i * 4 + 0] = uint8_t(p >> 16);
        rgba[i * 4 + 1] = uint8_t(p >> 8);
        rgba[i * 4 + 2] = uint8_t(p);
        rgba[i * 4 + 3] = uint8_t(p >> 24);
    }
    squish::CompressImage(rgba.data(), width, height, blocks, SquishFlags(kind));
    return true;
}

bool DecompressDxt(DxtKind kind, const uint8_t* blocks, size_t blockBytes, int width, int height,
                   uint32_t* pixels)
{
    size_t need = DxtStorageSize(kind, width, height);
    if (need == 0 || blockBytes < need || !pixels || !blocks)
        return false;
    // libsquish writes whole RGBA pixels here first, and the loop below packs them back into
    // words, the reverse of the unpacking in CompressDxt.
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    squish::DecompressImage(rgba.data(), width, height, blocks, SquishFlags(kind));
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
        pixels[i] = uint32_t(rgba[i * 4 + 3]) << 24 | uint32_t(rgba[i * 4 + 0]) << 16 |
                    uint32_t(rgba[i * 4 + 1]) << 8 | uint32_t(rgba[i * 4 + 2]);
    }
    return true;
}

bool EncodePng(const uint32_t* pixels, int width, int height, bool withAlpha, std::vector<uint8_t>& out)
{
    // Cleared before any check, so every early return leaves the caller with an empty result
    // rather than old data.
    out.clear();
    if (!SideOk(width, height) || !pixels)
        return false;
    // libpng's simplified writer reads bytes; lay the words out as B, G, R, A explicitly.
    std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i) {
        uint32_t p = pixels[i];
        bgra[i * 4 + 0] = uint8_t(p);
        bgra[i * 4 + 1] = uint8_t(p >> 8);
        bgra[i * 4 + 2] = uint8_t(p >> 16);
        // Without alpha this byte is only a filler, since the three-byte copy below leaves it out.
        bgra[i * 4 + 3] = withAlpha ? uint8_t(p >> 24) : 255;
    }
    png_image image;
    // libpng requires the structure to be zeroed, with the version set, before the first call; the
    // opaque pointer in it must start as null.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_BGRA;
    if (!withAlpha) {
        // Drop the alpha bytes: write from a packed BGR copy.
        std::vector<uint8_t> bgr(size_t(width) * size_t(height) * 3);
        for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i)
            std::memcpy(&bgr[i * 3], &bgra[i * 4], 3);
        // Buffer and format have to change together: the row stride passed below is 0, so libpng
        // works it out from the width and the format's channel count.
        bgra.swap(bgr);
        image.format = PNG_FORMAT_BGR;
    }
    // The writer runs twice. With a null buffer it only reports the bytes needed in size; the
    // second call then encodes into a buffer of that length.
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, bgra.data(), 0, nullptr) || size == 0) {
        png_image_free(&image);
        return false;
    }
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, bgra.data(), 0, nullptr)) {
        png_image_free(&image);
        out.clear();
        return false;
    }
    // The second call stores the number of bytes really written in size, so the vector is trimmed
    // to the file's true length.
    out.resize(size);
    png_image_free(&image);
    return true;
}

bool EncodePalettePng(const uint32_t* pixels, int width, int height, std::vector<uint8_t>& out)
{
    out.clear();
    if (!SideOk(width, height) || !pixels)
        return false;
    const size_t n = size_t(width) * size_t(height);
    // Transparent black always takes index 0: the reader shows an 8-bit index 0 as transparent
    // whatever the palette holds there.
    std::vector<uint32_t> colours{0u};
    // Seeded to match the palette, so a transparent black pixel finds index 0 and is never added a
    // second time. That leaves 255 entries for other colours.
    std::unordered_map<uint32_t, uint8_t> index{{0u, 0}};
    std::vector<uint8_t> indices(n);
    // Tracks only the colours added in the loop; the seeded transparent black does not count
    // against it. With 17 entries a single half-transparent colour rejects the picture, while with
    // 16 it is accepted.
    bool allOpaque = true;
    // Remembers the previous pixel so that a run of one colour costs a single map lookup: for A A
    // B only the first and third pixels are looked up.
    uint32_t last = 0;
    uint8_t lastIndex = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = pixels[i];
        if (p != last || i == 0) {
            auto found = index.find(p);
            if (found == index.end()) {
                // A 257th colour would not fit an 8-bit index. The result is still empty here, so
                // the caller can fall back to another encoding.
                if (colours.size() == 256)
                    return false;
                // The new index is the palette length before the push, which keeps map and palette
                // in step.
                found = index.emplace(p, uint8_t(colours.size())).first;
                colours.push_back(p);
                allOpaque &= (p >> 24) == 0xFF;
            }
            last = p;
            lastIndex = found->second;
        }
        indices[i] = lastIndex;
    }
    // More than 16 entries makes an 8-bit index, whose palette alphas the reader ignores.
    if (colours.size() > 16 && !allOpaque)
        return false;
    // The colour map is laid out as red, green, blue, alpha bytes to agree with the RGBA
    // colour-map format chosen below; a different order here would swap channels in the file.
    std::vector<uint8_t> colourmap(colours.size() * 4);
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint32_t p = colours[i];
        colourmap[i * 4 + 0] = uint8_t(p >> 16);
        colourmap[i * 4 + 1] = uint8_t(p >> 8);
        colourmap[i * 4 + 2] = uint8_t(p);
        colourmap[i * 4 + 3] = uint8_t(p >> 24);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    // With a colour-map format the pixel buffer holds one index byte per pixel, and the colours
    // travel in the separate colour map argument.
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    image.colormap_entries = png_uint_32(colours.size());
    png_alloc_size_t size = 0;
    // The same two passes as in EncodePng: measure first, then write. Both need identical inputs,
    // or the measured size would not fit the output.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, indices.data(), 0, colourmap.data()) ||
        size == 0) {
        png_image_free(&image);
        return false;
    }
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, indices.data(), 0, colourmap.data())) {
        png_image_free(&image);
        out.clear();
        return false;
    }
    out.resize(size);
    png_image_free(&image);
    return true;
}
