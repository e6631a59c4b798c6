// Textures on the GPU layer: creation from images with mip chains built on the processor, cube
// textures, rewriting pixels, copies, release on device loss, export to TGA, PNG and DDS files,
// and the loader of DDS files.
#pragma once

#include "render/Texture.h"

#include <cstdint>
#include <string_view>
#include <vector>

class GpuSurface;
class GpuTexture;

class DeviceTexture : public Texture
{
public:
    explicit DeviceTexture(std::string_view textureName) : Texture(textureName) {}
    ~DeviceTexture() override;

    int CreateFromImage(const Image& image, int mipFilter) override;
    int UpdateRect(const Image& image, const TextureRect* rect) override;
    int CreateCube(const Image* const faces[6], int mipFlag) override;
    void ReduceToOneLevel() override;
    int Clone() override;
    int ExportTga() override;
    int ExportPng() override;
    int ExportDds(int compress, int singleLevel) override;
    void OnDeviceReset(int lost) override;

    // Releases both GPU objects.
    void ReleaseGpuObjects();
};

// Id of a new texture made from the file name + ".dds", else 0. Opaque magenta pixels become
// transparent black; the alpha class comes from the file's trailer when it has one, else from
// its format.
int LoadTextureDds(std::string_view name);

// Makes every level below the top from the level above (kind 1 box, 2 alpha-weighted).
void BuildMipChain(GpuTexture* texture, int kind);
// Copies every level both textures have (rows of width x bytesPerPixel bytes).
void CopyTextureLevels(GpuTexture* source, GpuTexture* dest, int bytesPerPixel = 4);
// Copies the rows the two surfaces share; false when either cannot be locked.
bool CopySurfacePixels(GpuSurface* dest, GpuSurface* source, int bytesPerPixel);
// The engine pixels of one level of a 2D texture (face < 0) or cube face: false for formats
// other than 32-bit and DXT, or when the level cannot be read.
bool ReadTexturePixels(Texture& texture, int face, int level, std::vector<uint32_t>& pixels, int& width,
                       int& height);
