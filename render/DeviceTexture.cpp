// Texture operations on the GPU layer.
#include "render/DeviceTexture.h"

#include "core/ByteReader.h"
#include "core/DataFile.h"
#include "platform/ImageCodecs.h"
#include "platform/gpu/GpuDevice.h"
#include "render/DdsFile.h"
#include "render/MipChain.h"
#include "render/PixelFormat.h"
#include "render/TextureName.h"
#include "render/TextureTable.h"
#include "render/TgaFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Moves pixels between engine images, DDS files and GPU textures or cube maps, and back out as
// TGA, PNG or DDS. Creation fills a new GPU object completely before a texture takes it over, so a
// failed upload does not cost the texture its old one. UploadLevel puts levels in;
// ReadTexturePixels and ReadTextureBlocks fetch them for the exports. Creating and reading back
// both need TextureDevice() to give a device. Return codes differ: CreateFromImage gives 0 for
// success, while CreateCube, Clone and LoadTextureDds give 0 for failure.
constexpr uint32_t kUpdateLockFlags = GPULOCK_DISCARD | GPULOCK_NOSYSLOCK;
// Indexed by the same face number that is cast to GpuCubeFace, so the order must stay in step with
// it.
constexpr const char* kFaceSuffixes[6] = {"_X", "_NX", "_Y", "_NY", "_Z", "_NZ"};

// Gives the code that LoadTextureDds stores as pixelFormat and BuildMipChain hands to
// DownsampleLevel.
int FormatCode(GpuFormat format)
{
    return format == GPUFMT_DXT1 ? 3 : format == GPUFMT_DXT3 ? 4 : 0;
}

bool IsCompressed(GpuFormat format)
{
    return format == GPUFMT_DXT1 || format == GPUFMT_DXT3 || format == GPUFMT_DXT5;
}

// Falls through to DXT5, so it is meaningful only after IsCompressed has said yes.
DxtKind DxtOf(GpuFormat format)
{
    return format == GPUFMT_DXT1 ? DxtKind::Dxt1 : format == GPUFMT_DXT3 ? DxtKind::Dxt3 : DxtKind::Dxt5;
}

// Copies rows of rowBytes bytes into a locked level.
void CopyRowsIn(const GpuLockedRect& locked, const uint8_t* src, size_t srcPitch, size_t rowBytes, int rows)
{
    // Source and target step by their own pitch, since a locked row can be longer than the data
    // and UpdateRect copies only part of each image row.
    uint8_t* dst = static_cast<uint8_t*>(locked.bits);
    for (int y = 0; y < rows; ++y)
        std::memcpy(dst + size_t(y) * size_t(locked.pitch), src + size_t(y) * srcPitch, rowBytes);
}

// Uploads a whole level: pixels (32-bit) or DXT blocks.
bool UploadLevel(GpuTexture* tex, GpuCubeTexture* cube, int face, uint32_t level, GpuFormat format, int w,
                 int h, const void* data)
{
    // A cube takes precedence; without one, tex must be set and face is ignored.
    GpuLockedRect locked{};
    GpuResult r = cube ? cube->LockRect(GpuCubeFace(face), level, &locked, nullptr, 0)
                       : tex->LockRect(level, &locked, nullptr, 0);
    if (GpuFailed(r) || !locked.bits)
        return false;
    // DXT is copied by rows of 4x4 blocks, so one row is the storage of a strip 4 pixels high. A
    // 10x6 DXT1 level has 3 blocks of 8 bytes, 24 bytes per row, and (6 + 3) / 4 = 2 rows.
    size_t rowBytes = IsCompressed(format) ? DxtStorageSize(DxtOf(format), w, 4) : size_t(w) * 4;
    int rows = IsCompressed(format) ? (h + 3) / 4 : h;
    CopyRowsIn(locked, static_cast<const uint8_t*>(data), rowBytes, rowBytes, rows);
    if (cube)
        cube->UnlockRect(GpuCubeFace(face), level);
    else
        tex->UnlockRect(level);
    return true;
}

// Fills the levels below the top of one cube face from its top level (box filter).
void FillCubeLevels(GpuCubeTexture* cube, int face, const Image& top)
{
    // The result starts below the top level, so levels[0] belongs to level 1, and the chain counts
    // one more than the vector.
    std::vector<std::vector<uint32_t>> levels =
        BuildMipLevels(top.pixels.data(), top.width, top.height, kMipBox);
    uint32_t count = std::min<uint32_t>(cube->GetLevelCount(), uint32_t(levels.size() + 1));
    for (uint32_t i = 1; i < count; ++i) {
        // One side is enough because CreateCube accepts only square faces.
        int s = std::max(1, top.width >> i);
        UploadLevel(nullptr, cube, face, i, cube->GetFormat(), s, s, levels[i - 1].data());
    }
}

// Reports false for a failed open and for a short write; in the second case the stream is still
// closed first.
bool WriteDataFileBytes(const std::string& name, const std::vector<uint8_t>& bytes)
{
    FileStream stream;
    if (!OpenDataFile(stream, name, StreamWrite))
        return false;
    bool ok = stream.Write(bytes.data(), bytes.size()) == bytes.size();
    stream.Close();
    return ok;
}

// Reads a surface back as 32-bit ARGB, decoding DXT on the way. Formats other than DXT and the two
// 8888 ones fail. The surface stays the caller's to release.
bool ReadSurfacePixels(GpuSurface* surface, std::vector<uint32_t>& pixels, int& width, int& height)
{
    GpuDevice* device = TextureDevice();
    if (!surface || !device)
        return false;
    GpuSurfaceDesc desc{};
    surface->GetDesc(&desc);
    std::vector<uint8_t> bytes;
    if (GpuFailed(device->ReadSurface(surface, &bytes)))
        return false;
    width = int(desc.width);
    height = int(desc.height);
    size_t n = size_t(width) * size_t(height);
    pixels.assign(n, 0);
    if (IsCompressed(desc.format))
        return DecompressDxt(DxtOf(desc.format), bytes.data(), bytes.size(), width, height, pixels.data());
    if (desc.format != GPUFMT_A8R8G8B8 && desc.format != GPUFMT_X8R8G8B8)
        return false;
    size_t pitch = GpuRowPitch(desc.format, desc.width);
    // The rows are read with the surface's own pitch, so the buffer must cover pitch times height
    // before the loop starts.
    if (bytes.size() < pitch * size_t(height))
        return false;
    // The top byte of X8R8G8B8 carries no alpha, so it is forced to opaque.
    uint32_t alpha = desc.format == GPUFMT_X8R8G8B8 ? 0xFF000000u : 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] =
                LoadU32LE(bytes.data() + size_t(y) * pitch + size_t(x) * 4) | alpha;
    return true;
}

// A negative face means the flat texture, and 0 to 5 a cube face. The caller must release the
// surface it gets.
GpuSurface* LevelSurface(Texture& texture, int face, int level)
{
    GpuSurface* surface = nullptr;
    // Starts as an error so that asking for a face of a flat texture, or for the flat level of a
    // cube, ends in null.
    GpuResult r = GPUERR_INVALIDCALL;
    if (face < 0 && texture.gpuTexture)
        r = texture.gpuTexture->GetSurfaceLevel(uint32_t(level), &surface);
    else if (face >= 0 && face < 6 && texture.gpuCube)
        r = texture.gpuCube->GetCubeMapSurface(GpuCubeFace(face), uint32_t(level), &surface);
    if (GpuFailed(r)) {
        GpuSafeRelease(surface);
        return nullptr;
    }
    return surface;
}

// The block data of one level of a compressed texture.
bool ReadTextureBlocks(Texture& texture, int face, int level, std::vector<uint8_t>& blocks, int& width,
                       int& height)
{
    GpuDevice* device = TextureDevice();
    GpuSurface* surface = LevelSurface(texture, face, level);
    if (!surface || !device) {
        GpuSafeRelease(surface);
        return false;
    }
    GpuSurfaceDesc desc{};
    surface->GetDesc(&desc);
    // The description was fetched beforehand, so the surface can be released right after the read,
    // whether or not it worked.
    bool ok = IsCompressed(desc.format) && !GpuFailed(device->ReadSurface(surface, &blocks));
    surface->Release();
    width = int(desc.width);
    height = int(desc.height);
    size_t need = ok ? DxtStorageSize(DxtOf(desc.format), width, height) : 0;
    if (!ok || blocks.size() < need)
        return false;
    // Trimmed to the exact storage size, because EncodeDds refuses a surface whose block count
    // differs at all.
    blocks.resize(need);
    return true;
}

// Shared by all textures and only ever raised, so each clone gets a number of its own in its name.
int g_cloneCounter = 0;

} // namespace

DeviceTexture::~DeviceTexture()
{
    ReleaseGpuObjects();
}

// Drops both kinds of object. Called just before a new one is stored, so a texture does not end up
// with a flat object and a cube together.
void DeviceTexture::ReleaseGpuObjects()
{
    GpuSafeRelease(gpuTexture);
    GpuSafeRelease(gpuCube);
}

// Returns 0 for success and 1 for failure. On failure the old GPU object stays, although kind has
// already been set to plain. The image is only read.
int DeviceTexture::CreateFromImage(const Image& image, int mipFilter)
{
    kind = kTexturePlain;
    GpuDevice* device = TextureDevice();
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height) || !device)
        return 1;
    // Zero asks for the full chain; a size that is not a power of two gets a single level even
    // when a filter is given.
    uint32_t levels = (mipFilter == kMipNone || !IsPowerOfTwoSize(image.width, image.height)) ? 1 : 0;
    GpuFormat format = image.alphaClass == kAlphaOpaque ? GPUFMT_X8R8G8B8 : GPUFMT_A8R8G8B8;
    GpuTexture* created = nullptr;
    if (GpuFailed(device->CreateTexture(uint32_t(image.width), uint32_t(image.height), levels, 0, format,
                                        GPUPOOL_MANAGED, &created)) ||
        !created)
        return 1;
    if (!UploadLevel(created, nullptr, 0, 0, format, image.width, image.height, image.pixels.data())) {
        created->Release();
        return 1;
    }
    // Only now, with the new texture filled, is the old one let go.
    ReleaseGpuObjects();
    gpuTexture = created;
    pixelFormat = kPixelFormat8888;
    // A value set earlier is kept; only an unset one becomes 4.
    if (bytesPerPixel == 0)
        bytesPerPixel = 4;
    // With a single level this does nothing, since the chain loop starts at level 1.
    if (mipFilter != kMipNone)
        BuildMipChain(gpuTexture, mipFilter);
    SetSize(image.width, image.height);
    alphaClass = image.alphaClass;
    name = image.name;
    return 0;
}

// Copies part of an image into level 0, at the same coordinates in both. Lower levels are not
// rebuilt. The result is 1 on every path, so it does not tell whether anything was copied.
int DeviceTexture::UpdateRect(const Image& image, const TextureRect* rect)
{
    if (!gpuTexture || image.pixels.size() != size_t(image.width) * size_t(image.height))
        return 1;
    // Only the area that lies inside both the texture and the image is copied.
    int x0 = 0, y0 = 0, x1 = std::min(width, image.width), y1 = std::min(height, image.height);
    if (rect) {
        x0 = std::max(rect->x, 0);
        y0 = std::max(rect->y, 0);
        // Summed in 64 bits so that a huge width cannot overflow. With x -10, width 50 and a
        // 64-wide texture and image, the copied columns run from 0 up to 40.
        x1 = int(std::min<int64_t>({int64_t(rect->x) + rect->w, x1}));
        y1 = int(std::min<int64_t>({int64_t(rect->y) + rect->h, y1}));
    }
    if (x1 <= x0 || y1 <= y0)
        return 1;
    GpuRect area{x0, y0, x1, y1};
    GpuLockedRect locked{};
    // The discarding lock is tried first, and a plain lock only if that is refused.
    if (GpuFailed(gpuTexture->LockRect(0, &locked, &area, kUpdateLockFlags)) &&
        GpuFailed(gpuTexture->LockRect(0, &locked, &area, 0)))
        return 1;
    // The lock already begins at the corner of the area, so only the source is offset. For a
    // 64-wide image with x0 8 and y0 2 that is (128 + 8) * 4 = 544 bytes.
    const uint8_t* src = reinterpret_cast<const uint8_t*>(image.pixels.data()) +
                         (size_t(y0) * size_t(image.width) + size_t(x0)) * 4;
    CopyRowsIn(locked, src, size_t(image.width) * 4, size_t(x1 - x0) * 4, y1 - y0);
    gpuTexture->UnlockRect(0);
    return 1;
}

// Returns 1 for success and 0 for failure, the reverse of CreateFromImage. On failure the texture
// keeps its old object, name and kind. The six images remain the caller's.
int DeviceTexture::CreateCube(const Image* const faces[6], int mipFlag)
{
    GpuDevice* device = TextureDevice();
    if (!faces || !device)
        return 0;
    for (int f = 0; f < 6; ++f)
        if (!faces[f])
            return 0;
    // The first face sets the size the others must match; it also decides format, alpha class and
    // name for the whole cube.
    int s = faces[0]->width;
    if (s <= 0)
        return 0;
    // Faces must be square and all of one size.
    for (int f = 0; f < 6; ++f)
        if (faces[f]->width != s || faces[f]->height != s || faces[f]->pixels.size() != size_t(s) * size_t(s))
            return 0;
    GpuFormat format = faces[0]->alphaClass == kAlphaOpaque ? GPUFMT_X8R8G8B8 : GPUFMT_A8R8G8B8;
    GpuCubeTexture* created = nullptr;
    // With mipFlag set, 0 levels requests the full chain, which FillCubeLevels then fills;
    // otherwise there is just the top.
    if (GpuFailed(
            device->CreateCubeTexture(uint32_t(s), mipFlag ? 0 : 1, 0, format, GPUPOOL_MANAGED, &created)) ||
        !created)
        return 0;
    for (int f = 0; f < 6; ++f) {
        if (!UploadLevel(nullptr, created, f, 0, format, s, s, faces[f]->pixels.data())) {
            created->Release();
            return 0;
        }
        if (mipFlag)
            FillCubeLevels(created, f, *faces[f]);
    }
    ReleaseGpuObjects();
    gpuCube = created;
    pixelFormat = kPixelFormat8888;
    bytesPerPixel = 4;
    SetSize(s, s);
    name = StripCubeFaceSuffix(faces[0]->name);
    alphaClass = faces[0]->alphaClass;
    kind = kTextureCube;
    return 1;
}

// Replaces the flat texture with one that has only the top level. Compressed textures, and any
// failure to create the new one, leave things as they were.
void DeviceTexture::ReduceToOneLevel()
{
    GpuDevice* device = TextureDevice();
    if (!gpuTexture || !device || IsCompressed(gpuTexture->GetFormat()) || bytesPerPixel <= 0)
        return;
    GpuTexture* single = nullptr;
    if (GpuFailed(device->CreateTexture(uint32_t(width), uint32_t(height), 1, 0, GPUFMT_A8R8G8B8,
                                        GPUPOOL_MANAGED, &single)) ||
        !single)
        return;
    // The new texture has one level, so the copy stops after the top. It must run before the old
    // texture is released.
    CopyTextureLevels(gpuTexture, single, bytesPerPixel);
    gpuTexture->Release();
    gpuTexture = single;
}

// Makes a separate texture with the same levels and returns its id, or 0 on failure. Cubes and
// compressed textures are not cloned.
int DeviceTexture::Clone()
{
    if (!gpuTexture || IsCompressed(gpuTexture->GetFormat()) || bytesPerPixel <= 0)
        return 0;
    // This image only supplies the size for the new texture; its pixels are overwritten by the
    // level copy below.
    Image temp(width, height, name);
    // A temporary class for creation; the real one is put back further down.
    temp.alphaClass = kAlphaBlended;
    // The filter is chosen just to get a chain when the source has one. What it computes is
    // replaced by the source's own levels.
    int cloneId = CreateTextureFromImage(temp, gpuTexture->GetLevelCount() > 1 ? kMipBox : kMipNone);
    Texture* clone = GetTexture(cloneId);
    if (!clone)
        return 0;
    ++g_cloneCounter;
    clone->name = MakeCloneName(name, g_cloneCounter);
    CopyTextureLevels(gpuTexture, clone->gpuTexture, bytesPerPixel);
    clone->kind = kind;
    clone->pixelFormat = pixelFormat;
    clone->alphaClass = alphaClass;
    clone->widthF = widthF;
    clone->heightF = heightF;
    clone->group = group;
    return cloneId;
}

// Having nothing to export counts as success and returns 1; a failed read or write returns 0.
int DeviceTexture::ExportTga()
{
    if (!gpuTexture && !gpuCube)
        return 1;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (gpuTexture) {
        if (!ReadTexturePixels(*this, -1, 0, pixels, w, h))
            return 0;
        return WriteDataFileBytes(name + ".TGA", EncodeTga(pixels.data(), w, h, alphaClass != kAlphaOpaque));
    }
    // A cube named "sky" becomes six files, "sky_X.TGA" to "sky_NZ.TGA". A failure partway leaves
    // the faces already written.
    for (int f = 0; f < 6; ++f) {
        if (!ReadTexturePixels(*this, f, 0, pixels, w, h))
            return 0;
        // The faces are written as they would be through an X8R8G8B8 copy: without alpha.
        if (!WriteDataFileBytes(name + kFaceSuffixes[f] + ".TGA", EncodeTga(pixels.data(), w, h, false)))
            return 0;
    }
    return 1;
}

// Handles flat textures only. Unlike ExportTga, it decides about alpha from the GPU format and not
// from alphaClass.
int DeviceTexture::ExportPng()
{
    if (!gpuTexture)
        return 0;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    if (!ReadTexturePixels(*this, -1, 0, pixels, w, h))
        return 0;
    std::vector<uint8_t> png;
    if (!EncodePng(pixels.data(), w, h, gpuTexture->GetFormat() != GPUFMT_X8R8G8B8, png))
        return 0;
    // A bare name goes into the Common folder: "wall" becomes "Common/wall.PNG", while
    // "units/tank" becomes "units/tank.PNG".
    bool hasFolder = name.find_first_of("/\\") != std::string::npos;
    return WriteDataFileBytes((hasFolder ? name : "Common/" + name) + ".PNG", png);
}

// Writes the texture in its present format, or compresses it and records the alpha class in a
// trailer. Returns 1 only when the whole file was written.
int DeviceTexture::ExportDds(int compress, int singleLevel)
{
    if (!gpuTexture && !gpuCube)
        return 0;
    bool cube = gpuCube != nullptr;
    GpuBaseTexture* base = cube ? static_cast<GpuBaseTexture*>(gpuCube) : gpuTexture;
    GpuFormat source = base->GetFormat();
    std::string fileName = (cube ? StripCubeFaceSuffix(name) : name) + ".DDS";
    DdsContents c;
    c.width = width;
    c.height = height;
    c.cube = cube;
    // Environment kinds keep their format even when compression is asked for.
    bool plain = !compress || (kind & kTextureEnvironmentMask);
    int levels = int(base->GetLevelCount());
    if (!plain) {
        // The compressed form has one level for cubes, for sizes that are not powers of two, or on
        // request.
        if (cube || singleLevel || !IsPowerOfTwoSize(width, height))
            levels = 1;
        // DXT1 serves opaque textures; the others need the stored alpha of DXT3.
        c.format = alphaClass != kAlphaOpaque ? DdsFormat::Dxt3 : DdsFormat::Dxt1;
    } else {
        c.format = source == GPUFMT_DXT1       ? DdsFormat::Dxt1
                   : source == GPUFMT_DXT3     ? DdsFormat::Dxt3
                   : source == GPUFMT_DXT5     ? DdsFormat::Dxt5
                   : source == GPUFMT_X8R8G8B8 ? DdsFormat::X8R8G8B8
                                               : DdsFormat::A8R8G8B8;
    }
    c.levelCount = std::max(1, levels);
    // Sized after levelCount is final, because Surface() computes its index from it.
    c.surfaces.resize(size_t(c.FaceCount()) * size_t(c.levelCount));
    for (int f = 0; f < c.FaceCount(); ++f) {
        for (int level = 0; level < c.levelCount; ++level) {
            DdsSurface& s = c.Surface(f, level);
            if (plain && IsCompressed(source)) {
                // Compressed levels are written as they are, not decoded and compressed again.
                if (!ReadTextureBlocks(*this, cube ? f : -1, level, s.blocks, s.width, s.height))
                    return 0;
                continue;
            }
            std::vector<uint32_t> pixels;
            if (!ReadTexturePixels(*this, cube ? f : -1, level, pixels, s.width, s.height))
                return 0;
            // The 8888 formats take the pixels as they are, swapped in rather than copied.
            if (!DdsFormatIsCompressed(c.format)) {
                s.pixels.swap(pixels);
                continue;
            }
            DxtKind dxt = c.format == DdsFormat::Dxt1   ? DxtKind::Dxt1
                          : c.format == DdsFormat::Dxt3 ? DxtKind::Dxt3
                                                        : DxtKind::Dxt5;
            if (c.format == DdsFormat::Dxt1 && plain == false)
                for (uint32_t& p : pixels)
                    p |= 0xFF000000u; // an opaque texture's alpha bytes mean nothing
            s.blocks.resize(DxtStorageSize(dxt, s.width, s.height));
            if (!CompressDxt(dxt, pixels.data(), s.width, s.height, s.blocks.data(), s.blocks.size()))
                return 0;
        }
    }
    std::vector<uint8_t> file = EncodeDds(c);
    if (file.empty())
        return 0;
    // The format alone would lose the class: a cut-out texture saved as DXT3 would load as
    // blended. The trailer lets LoadTextureDds restore it.
    if (!plain)
        AppendDdsTrailer(file, alphaClass);
    return WriteDataFileBytes(fileName, file) ? 1 : 0;
}

// Acts only when lost is nonzero, and then drops only objects in the default pool. The textures
// created in this code are in the managed pool and stay.
void DeviceTexture::OnDeviceReset(int lost)
{
    if (!lost)
        return;
    GpuSurfaceDesc desc{};
    if (gpuTexture && !GpuFailed(gpuTexture->GetLevelDesc(0, &desc)) && desc.pool == GPUPOOL_DEFAULT)
        GpuSafeRelease(gpuTexture);
    if (gpuCube && !GpuFailed(gpuCube->GetLevelDesc(0, &desc)) && desc.pool == GPUPOOL_DEFAULT)
        GpuSafeRelease(gpuCube);
}

// Makes each level from the one above, so the order must run downward from the top. Any failure
// stops there and leaves the remaining levels unfilled.
void BuildMipChain(GpuTexture* texture, int kind)
{
    if (!texture)
        return;
    int code = FormatCode(texture->GetFormat());
    uint32_t count = texture->GetLevelCount();
    for (uint32_t i = 1; i < count; ++i) {
        GpuSurfaceDesc sd{}, dd{};
        if (GpuFailed(texture->GetLevelDesc(i - 1, &sd)) || GpuFailed(texture->GetLevelDesc(i, &dd)))
            return;
        // The level above is copied out first, so only one level is locked at a time.
        GpuLockedRect locked{};
        if (GpuFailed(texture->LockRect(i - 1, &locked, nullptr, GPULOCK_READONLY)))
            return;
        size_t rows = GpuRowCount(sd.format, sd.height), pitch = size_t(locked.pitch);
        // Copied with the locked pitch, padding included, so the same pitch can be passed on to
        // DownsampleLevel.
        std::vector<uint8_t> above(rows * pitch);
        std::memcpy(above.data(), locked.bits, above.size());
        texture->UnlockRect(i - 1);
        if (GpuFailed(texture->LockRect(i, &locked, nullptr, 0)))
            return;
        DownsampleLevel(above.data(), int(pitch), int(sd.width), int(sd.height),
                        static_cast<uint8_t*>(locked.bits), locked.pitch, int(dd.width), int(dd.height), code,
                        kind);
        texture->UnlockRect(i);
    }
}

// Copies raw bytes without converting, so both surfaces should share a pixel layout. When sizes
// differ, only the top-left area common to both is copied.
bool CopySurfacePixels(GpuSurface* dest, GpuSurface* source, int bytesPerPixel)
{
    if (!dest || !source || bytesPerPixel <= 0)
        return false;
    GpuSurfaceDesc sd{}, dd{};
    source->GetDesc(&sd);
    dest->GetDesc(&dd);
    GpuLockedRect from{}, to{};
    if (GpuFailed(source->LockRect(&from, nullptr, GPULOCK_READONLY)))
        return false;
    // The source is already locked at this point and has to be unlocked before giving up.
    if (GpuFailed(dest->LockRect(&to, nullptr, 0))) {
        source->UnlockRect();
        return false;
    }
    uint32_t w = std::min(sd.width, dd.width), h = std::min(sd.height, dd.height);
    // Limited by both pitches, so a bytesPerPixel that is too large cannot carry a row past its
    // end.
    size_t rowBytes =
        std::min<size_t>({size_t(w) * size_t(bytesPerPixel), size_t(from.pitch), size_t(to.pitch)});
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(to.bits) + size_t(y) * size_t(to.pitch),
                    static_cast<const uint8_t*>(from.bits) + size_t(y) * size_t(from.pitch), rowBytes);
    dest->UnlockRect();
    source->UnlockRect();
    return true;
}

// Covers only the levels both textures have. A level that cannot be fetched or locked is skipped
// and the rest still go through.
void CopyTextureLevels(GpuTexture* source, GpuTexture* dest, int bytesPerPixel)
{
    if (!source || !dest)
        return;
    uint32_t count = std::min(source->GetLevelCount(), dest->GetLevelCount());
    for (uint32_t i = 0; i < count; ++i) {
        GpuSurface* from = nullptr;
        GpuSurface* to = nullptr;
        if (!GpuFailed(source->GetSurfaceLevel(i, &from)) && !GpuFailed(dest->GetSurfaceLevel(i, &to)))
            CopySurfacePixels(to, from, bytesPerPixel);
        // Released whether or not the copy ran, since the first surface may have been obtained
        // when the second was not.
        GpuSafeRelease(from);
        GpuSafeRelease(to);
    }
}

// Takes face -1 for a flat texture and 0 to 5 for a cube. The level's own size comes back in width
// and height.
bool ReadTexturePixels(Texture& texture, int face, int level, std::vector<uint32_t>& pixels, int& width,
                       int& height)
{
    GpuSurface* surface = LevelSurface(texture, face, level);
    if (!surface)
        return false;
    bool ok = ReadSurfacePixels(surface, pixels, width, height);
    surface->Release();
    return ok;
}

// Loads name plus ".dds" into a new texture and returns its id, or 0 on any failure. Parsing,
// keying, the choice of format and the upload must follow in this order, since each depends on the
// one before.
int LoadTextureDds(std::string_view name)
{
    GpuDevice* device = TextureDevice();
    size_t size = 0;
    std::unique_ptr<uint8_t[]> bytes = ReadWholeFile(std::string(name) + ".dds", &size);
    if (!bytes || !device)
        return 0;
    DdsContents c;
    if (!ParseDds(bytes.get(), size, c))
        return 0;
    // ParseDds has copied what it keeps, so the file can be freed before any decoding needs more
    // memory.
    bytes.reset();
    if (c.cube && c.levelCount > 1) {
        // Cube maps keep their top level only.
        std::vector<DdsSurface> tops;
        // levelCount is still the stride here; lowering it before the tops are moved out would
        // pick the wrong surfaces.
        for (int f = 0; f < 6; ++f)
            tops.push_back(std::move(c.Surface(f, 0)));
        c.surfaces.swap(tops);
        c.levelCount = 1;
    }
    // Keying comes before the format choice because it can turn blocks into pixels.
    ApplyDdsColourKey(c);
    GpuCaps caps{};
    device->GetDeviceCaps(&caps);
    bool keepBlocks = DdsFormatIsCompressed(c.format) && !c.decoded && caps.dxtTextures;
    // The device does not take DXT, so the blocks are decoded here unless keying has already done
    // it.
    if (DdsFormatIsCompressed(c.format) && !c.decoded && !keepBlocks) {
        DxtKind dxt = c.format == DdsFormat::Dxt1   ? DxtKind::Dxt1
                      : c.format == DdsFormat::Dxt3 ? DxtKind::Dxt3
                                                    : DxtKind::Dxt5;
        for (DdsSurface& s : c.surfaces) {
            s.pixels.resize(size_t(s.width) * size_t(s.height));
            if (!DecompressDxt(dxt, s.blocks.data(), s.blocks.size(), s.width, s.height, s.pixels.data()))
                return 0;
        }
        c.decoded = true;
    }
    // Decoded DXT gets an alpha format even for DXT1, which DdsFormatHasAlpha does not count,
    // because keyed pixels are transparent.
    GpuFormat format;
    if (keepBlocks)
        format = c.format == DdsFormat::Dxt1   ? GPUFMT_DXT1
                 : c.format == DdsFormat::Dxt3 ? GPUFMT_DXT3
                                               : GPUFMT_DXT5;
    else if (DdsFormatHasAlpha(c.format) || DdsFormatIsCompressed(c.format))
        format = GPUFMT_A8R8G8B8;
    else
        format = GPUFMT_X8R8G8B8;

    GpuTexture* tex = nullptr;
    GpuCubeTexture* cube = nullptr;
    GpuResult r = c.cube ? device->CreateCubeTexture(uint32_t(c.width), 1, 0, format, GPUPOOL_MANAGED, &cube)
                         : device->CreateTexture(uint32_t(c.width), uint32_t(c.height),
                                                 uint32_t(c.levelCount), 0, format, GPUPOOL_MANAGED, &tex);
    if (GpuFailed(r) || (!tex && !cube))
        return 0;
    for (int f = 0; f < c.FaceCount(); ++f) {
        for (int level = 0; level < c.levelCount; ++level) {
            const DdsSurface& s = c.Surface(f, level);
            const void* data = keepBlocks ? static_cast<const void*>(s.blocks.data()) : s.pixels.data();
            // No texture owns the GPU objects yet, so a failed level has to release them here.
            if (!UploadLevel(tex, cube, f, uint32_t(level), format, s.width, s.height, data)) {
                GpuSafeRelease(tex);
                GpuSafeRelease(cube);
                return 0;
            }
        }
    }
    DeviceTexture* t = new DeviceTexture(name);
    // An id of 0 means the texture cannot be used. The GPU objects have not been handed to it, so
    // they are released separately.
    if (t->id == 0) {
        GpuSafeRelease(tex);
        GpuSafeRelease(cube);
        delete t;
        return 0;
    }
    // From here the texture owns the objects and its destructor releases them.
    t->gpuTexture = tex;
    t->gpuCube = cube;
    t->SetSize(c.width, c.height);
    // Follows the format on the GPU, not the one in the file, so a decoded DXT1 file gets code 0
    // and not 3.
    t->pixelFormat = FormatCode(format);
    t->bytesPerPixel = PixelFormatBytes(t->pixelFormat);
    if (c.cube)
        t->kind = kTextureCube;
    // A trailer's class outside the three classes is damage: the format decides instead.
    if (c.hasTrailer && c.trailerAlphaClass >= kAlphaOpaque && c.trailerAlphaClass <= kAlphaBlended) {
        t->alphaClass = c.trailerAlphaClass;
    } else {
        switch (c.format) {
        case DdsFormat::A8R8G8B8:
        case DdsFormat::A4R4G4B4:
        case DdsFormat::Dxt3:
            t->alphaClass = kAlphaBlended;
            break;
        // One bit of alpha can only be on or off, hence cut-out and not blended.
        case DdsFormat::A1R5G5B5:
            t->alphaClass = kAlphaCutOut;
            break;
        default:
            t->alphaClass = kAlphaOpaque;
            break;
        }
    }
    return t->id;
}
