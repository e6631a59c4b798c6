// The texture table and the texture loading order.
#include "render/TextureTable.h"

#include "core/Engine.h"
#include "render/DeviceTexture.h"
#include "render/Image.h"
#include "render/ImageSearch.h"
#include "render/MipChain.h"
#include "render/PixelFormat.h"
#include "render/Texture.h"
#include "render/TextureName.h"

#include <string>
#include <vector>

namespace {

struct TextureTableState
{
    std::vector<Texture*> slots; // id i at position i - 1; the last position is never used
    GpuDevice* device = nullptr;
};

// A function-local static is built on first use, so the table is usable from other static
// initialisation too.
TextureTableState& Table()
{
    static TextureTableState table;
    return table;
}

// In the face order CreateCube expects: +X, -X, +Y, -Y, +Z, -Z.
constexpr const char* kFaceSuffixes[6] = {"_X", "_NX", "_Y", "_NY", "_Z", "_NZ"};

// Makes two passes, so a whole-name match at a high id beats a file-name match at a low one;
// within a pass the lowest id wins. The second pass shortens only the request:
// "Units/Tank/Skin.png" finds a texture named "Skin", but "Skin" does not find one stored as
// "Units/Tank/Skin".
int FindByKind(std::string_view name, int group, bool environment)
{
    auto& slots = Table().slots;
    auto qualifies = [&](const Texture* t) {
        if (!t || t->group != group)
            return false;
        // A plain texture must have kind exactly 0, so cube and environment maps are passed over.
        return environment ? (t->kind & kTextureEnvironmentMap) != 0 : t->kind == kTexturePlain;
    };
    size_t ids = slots.empty() ? 0 : slots.size() - 1;
    for (size_t i = 0; i < ids; ++i)
        if (qualifies(slots[i]) && TextureNameEquals(slots[i]->name, name))
            return int(i + 1);
    std::string file = TextureFileName(name);
    for (size_t i = 0; i < ids; ++i)
        if (qualifies(slots[i]) && TextureNameEquals(slots[i]->name, file))
            return int(i + 1);
    return 0;
}

// The constructor registers the object itself; id 0 means it got no position, and it is deleted
// here since nothing else could reach it. On success the table is what keeps the pointer.
Texture* NewTexture(std::string_view name)
{
    Texture* t = new DeviceTexture(name);
    if (t->id == 0) {
        delete t;
        return nullptr;
    }
    return t;
}

} // namespace

void InitTextures(int tableSize)
{
    ShutdownTextures();
    if (tableSize <= 0 && GetEngine())
        tableSize = EngineConfig().textureTableSize;
    Table().slots.assign(size_t(tableSize > 0 ? tableSize : 1024), nullptr);
}

void ShutdownTextures()
{
    // Must come before the clear: the slots hold plain pointers, and dropping them first would
    // leak the textures. The device pointer is kept.
    PurgeTextures(-1);
    Table().slots.clear();
    Table().slots.shrink_to_fit();
}

void SetTextureDevice(GpuDevice* device)
{
    Table().device = device;
}

GpuDevice* TextureDevice()
{
    return Table().device;
}

int TextureTableSize()
{
    return int(Table().slots.size());
}

int TakeTextureSlot(Texture* texture)
{
    auto& slots = Table().slots;
    // Writing the bound as i + 1 < size leaves the last position unused and copes with an empty
    // table, where size - 1 would wrap. A table of 1024 gives ids 1 to 1023.
    for (size_t i = 0; i + 1 < slots.size(); ++i) {
        if (!slots[i]) {
            slots[i] = texture;
            return int(i + 1);
        }
    }
    return 0;
}

void ReleaseTextureSlot(int id, const Texture* texture)
{
    auto& slots = Table().slots;
    // Comparing the pointer means that a texture can clear only its own position, never one held
    // by another; id 0 is ignored.
    if (id >= 1 && size_t(id) < slots.size() && slots[size_t(id) - 1] == texture)
        slots[size_t(id) - 1] = nullptr;
}

int LoadedTextureCount()
{
    int count = 0;
    for (const Texture* t : Table().slots)
        count += t != nullptr;
    return count;
}

int CurrentTextureGroup()
{
    Engine* engine = GetEngine();
    return engine ? engine->ResourceGroup() : 0;
}

Texture* GetTexture(int id)
{
    auto& slots = Table().slots;
    if (id < 1 || size_t(id) >= slots.size())
        return nullptr;
    return slots[size_t(id) - 1];
}

int GetTextureWidth(int id)
{
    Texture* t = GetTexture(id);
    return t ? t->width : 0;
}

int GetTextureHeight(int id)
{
    Texture* t = GetTexture(id);
    return t ? t->height : 0;
}

int GetTextureAlphaClass(int id)
{
    Texture* t = GetTexture(id);
    return t ? t->alphaClass : kAlphaOpaque;
}

void DeleteTexture(int id)
{
    // The destructor empties the slot, and deleting null does nothing, so an unknown id is
    // harmless.
    delete GetTexture(id);
}

int FindTexture(std::string_view name, int group)
{
    return FindByKind(name, group, false);
}

int FindEnvironmentMap(std::string_view name, int group)
{
    return FindByKind(name, group, true);
}

// Tries the cheapest sources first and returns at the first hit. The filter matters only when an
// image is decoded; a cached or DDS texture comes back regardless of it.
int LoadTexture(std::string_view name, int mipFilter)
{
    int group = CurrentTextureGroup();
    if (int id = FindTexture(name, group))
        return id;
    if (int id = LoadTextureDds(name))
        return id;
    // Folders of the request are dropped: "Units/Tank/Skin.png" becomes "Common\Skin".
    std::string common = "Common\\" + TextureFileName(name);
    if (int id = FindTexture(common, group))
        return id;
    if (int id = LoadTextureDds(common))
        return id;
    // A picture that is found but cannot be made into a texture lets the next step try.
    Image image;
    if (LoadImageByName(name, image))
        if (int id = CreateTextureFromImage(image, mipFilter))
            return id;
    if (LoadImageByName(common, image))
        return CreateTextureFromImage(image, mipFilter);
    return 0;
}

// Any one face may name the whole set: "Sky_NX.tga" gives the base "Sky". A texture that loads
// under the base name is returned at once; otherwise six face images are gathered.
int LoadCubeMap(std::string_view name)
{
    std::string base = StripCubeFaceSuffix(name);
    if (int id = LoadTexture(base, kMipBox))
        return id;
    std::string commonBase = "Common\\" + StripCubeFaceSuffix(name.substr(FileNameStart(name)));
    Image faces[6];
    for (int f = 0; f < 6; ++f) {
        // Each face is looked up on its own, so a set may mix the requested folder and "Common\".
        // One face missing from both fails the whole load, before any texture is created.
        if (!LoadImageByName(base + kFaceSuffixes[f], faces[f]) &&
            !LoadImageByName(commonBase + kFaceSuffixes[f], faces[f]))
            return 0;
    }
    Texture* t = NewTexture(base);
    if (!t)
        return 0;
    const Image* list[6] = {&faces[0], &faces[1], &faces[2], &faces[3], &faces[4], &faces[5]};
    // CreateCube reports success as non-zero, the opposite of CreateFromImage. Deleting the
    // texture on failure also frees its id.
    if (!t->CreateCube(list, 0)) {
        delete t;
        return 0;
    }
    return t->id;
}

int LoadEnvironmentMap(std::string_view name)
{
    int group = CurrentTextureGroup();
    // A name already loaded as a plain texture is not turned into an environment map.
    if (FindTexture(name, group))
        return 0;
    if (int id = FindEnvironmentMap(name, group))
        return id;
    int id = LoadTexture(name, kMipBox);
    // Setting the kind takes the texture out of FindTexture's reach and into FindEnvironmentMap's.
    // A failed load has id 0, for which GetTexture gives null.
    if (Texture* t = GetTexture(id))
        t->kind = kTextureEnvironmentMap;
    return id;
}

int CreateEmptyTexture(std::string_view name)
{
    Texture* t = NewTexture(name);
    return t ? t->id : 0;
}

int CreateTextureFromImage(const Image& image, int mipFilter)
{
    Texture* t = NewTexture(image.name);
    if (!t)
        return 0;
    // Zero is success here.
    if (t->CreateFromImage(image, mipFilter) != 0) {
        delete t;
        return 0;
    }
    // Filled in from the pixel format only when creation left it at 0.
    if (t->bytesPerPixel == 0)
        t->bytesPerPixel = PixelFormatBytes(t->pixelFormat);
    return t->id;
}

int CreateCubeTextureFromImages(const Image* const faces[6], int mipFlag)
{
    if (!faces || !faces[0])
        return 0;
    // The first face's name becomes the name of the whole cube map.
    Texture* t = NewTexture(faces[0]->name);
    if (!t)
        return 0;
    if (!t->CreateCube(faces, mipFlag)) {
        delete t;
        return 0;
    }
    if (t->bytesPerPixel == 0)
        t->bytesPerPixel = PixelFormatBytes(t->pixelFormat);
    return t->id;
}

// Counts down from the cell length in each direction and flips the colour once less than one pixel
// is left. With cell 4 the count runs 4, 3, 2, 1 and flips at 0, giving four pixels. The remainder
// is not carried over, so cell 2.5 gives cells of two pixels.
void PaintChecker(Image& image, ArgbColour a, ArgbColour b, float cell)
{
    float rowCount = cell;
    int rowParity = 0;
    for (int y = 0; y < image.height; ++y) {
        if (rowCount < 1.0f) {
            rowParity ^= 1;
            rowCount = cell;
        }
        rowCount -= 1.0f;
        // Each row starts from its row's parity, which makes neighbouring rows of cells alternate.
        int parity = rowParity;
        float columnCount = cell;
        for (int x = 0; x < image.width; ++x) {
            if (columnCount < 1.0f) {
                parity ^= 1;
                columnCount = cell;
            }
            columnCount -= 1.0f;
            image.SetPixel(x, y, parity ? b : a);
        }
    }
    // Has to follow the painting, as it depends on the finished pixels.
    image.ClassifyAlpha();
}

int MakeCheckerTexture(ArgbColour a, ArgbColour b, int size)
{
    Image image(size, size, "Check");
    if (image.Empty())
        return 0;
    // An eighth of the side: size 64 gives cells of 8 pixels.
    PaintChecker(image, a, b, float(size) * 0.125f);
    return CreateTextureFromImage(image, kMipBox);
}

int MakeCheckerCubeMap(ArgbColour a, ArgbColour b)
{
    Image image(32, 32, "Check");
    PaintChecker(image, a, b, 4.0f);
    // One 32-pixel image with 4-pixel cells serves as all six faces.
    const Image* faces[6] = {&image, &image, &image, &image, &image, &image};
    return CreateCubeTextureFromImages(faces, 1);
}

void PurgeTextures(int group)
{
    auto& slots = Table().slots;
    // Each delete nulls its own slot through the destructor, and the vector keeps its length, so
    // the loop can carry on by index.
    for (size_t i = 0; i + 1 < slots.size(); ++i)
        if (slots[i] && (group < 0 || slots[i]->group == group))
            delete slots[i];
}

void ResetTexturesForDevice(int lost)
{
    auto& slots = Table().slots;
    for (size_t i = 0; i + 1 < slots.size(); ++i)
        if (slots[i])
            slots[i]->OnDeviceReset(lost);
}
