// The engine's texture record. Every texture lives in the engine-wide texture table
// (render/TextureTable.h) and is named by its 1-based id; the operations that give it pixels on
// the GPU are implemented by DeviceTexture.
#pragma once

#include "render/Image.h"

#include <cstdint>
#include <string>
#include <string_view>

class GpuTexture;
class GpuCubeTexture;

enum TextureKind : uint32_t
{
    kTexturePlain = 0,
    kTextureCube = 0x04,
    kTextureEnvironmentMap = 0x10,
    // Both environment-map bits; 0x08 is one that no loader sets.
    kTextureEnvironmentMask = 0x18,
};

// "Flag" gives "Flag_$$7" for counter 7; a name that already ends in a "_$$" suffix has it
// replaced rather than a second one added.
std::string MakeCloneName(std::string_view name, int counter);

struct TextureRect
{
    int x, y, w, h;
};

class Texture
{
public:
    // Copies the name, takes the lowest free table id (id stays 0 when the table is full or does
    // not exist, and the object is then not in the table), stamps the current resource group.
    explicit Texture(std::string_view textureName);
    // Clears the table position. Derived classes release their GPU objects.
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // 0 on success, non-zero on failure. mipFilter: 0 none, 1 box, 2 alpha-weighted.
    virtual int CreateFromImage(const Image& image, int mipFilter) = 0;
    // Rewrites the top level from the image (the whole texture, or only rect). Always 1.
    virtual int UpdateRect(const Image& image, const TextureRect* rect) = 0;
    // Faces +X, -X, +Y, -Y, +Z, -Z. Non-zero on success, 0 on failure.
    virtual int CreateCube(const Image* const faces[6], int mipFlag) = 0;
    virtual void ReduceToOneLevel() = 0;
    // Id of the new texture, 0 when this texture cannot be cloned.
    virtual int Clone() = 0;
    virtual int ExportTga() = 0;
    virtual int ExportPng() = 0;
    virtual int ExportDds(int compress, int singleLevel) = 0;
    // With lost non-zero, releases GPU objects that live in the device's default pool.
    virtual void OnDeviceReset(int lost) = 0;

    static std::string MakeCloneName(std::string_view cloneOf, int counter)
    {
        return ::MakeCloneName(cloneOf, counter);
    }

    bool IsCube() const { return (kind & kTextureCube) != 0; }
    bool IsEnvironmentMap() const { return (kind & kTextureEnvironmentMask) != 0; }
    void SetSize(int w, int h)
    {
        width = w;
        height = h;
        widthF = float(w);
        heightF = float(h);
    }

    std::string name;
    uint32_t kind = kTexturePlain;
    int width = 0;
    int height = 0;
    float widthF = 0.0f;
    float heightF = 0.0f;
    int group = 0;
    int pixelFormat = 0;
    int id = 0;
    int bytesPerPixel = 0;
    int alphaClass = kAlphaOpaque;
    GpuTexture* gpuTexture = nullptr;
    GpuCubeTexture* gpuCube = nullptr;
    // Unique for the process: an id (or an address) may be reused once a texture is deleted,
    // so a holder that must tell its own texture from a later one compares this.
    const uint64_t serial;
};
