// Format facts and primitive arithmetic of the GPU layer.
#include "platform/gpu/GpuTypes.h"

namespace {

// Holds the storage facts of each pixel format and answers size questions from them. GpuRowPitch
// and GpuRowCount look a format up with GpuGetFormatInfo and turn a width or height into bytes per
// row and number of rows, counting in 4x4 blocks for compressed formats. GpuVertexCount and
// GpuDeclTypeSize do the same kind of arithmetic for primitives and vertex elements, without the
// table. Unknown values give null or 0.
constexpr GpuFormatInfo kFormats[] = {
    {GPUFMT_A8R8G8B8, 4, false, false, false, true},
    {GPUFMT_X8R8G8B8, 4, false, false, false, false},
    {GPUFMT_R5G6B5, 2, false, false, false, false},
    {GPUFMT_X1R5G5B5, 2, false, false, false, false},
    {GPUFMT_A1R5G5B5, 2, false, false, false, true},
    {GPUFMT_A4R4G4B4, 2, false, false, false, true},
    {GPUFMT_A8, 1, false, false, false, true},
    {GPUFMT_A8B8G8R8, 4, false, false, false, true},
    {GPUFMT_X8B8G8R8, 4, false, false, false, false},
    {GPUFMT_G16R16, 4, false, false, false, false},
    {GPUFMT_A2R10G10B10, 4, false, false, false, true},
    {GPUFMT_A16B16G16R16, 8, false, false, false, true},
    {GPUFMT_L8, 1, false, false, false, false},
    {GPUFMT_A8L8, 2, false, false, false, true},
    {GPUFMT_D32, 4, false, true, false, false},
    {GPUFMT_D24S8, 4, false, true, true, false},
    {GPUFMT_D24X8, 4, false, true, false, false},
    {GPUFMT_D16, 2, false, true, false, false},
    {GPUFMT_R16F, 2, false, false, false, false},
    {GPUFMT_G16R16F, 4, false, false, false, false},
    {GPUFMT_A16B16G16R16F, 8, false, false, false, true},
    {GPUFMT_R32F, 4, false, false, false, false},
    {GPUFMT_G32R32F, 8, false, false, false, false},
    {GPUFMT_A32B32G32R32F, 16, false, false, false, true},
    {GPUFMT_DXT1, 8, true, false, false, true},
    {GPUFMT_DXT3, 16, true, false, false, true},
    {GPUFMT_DXT5, 16, true, false, false, true},
};

} // namespace

const GpuFormatInfo* GpuGetFormatInfo(GpuFormat format)
{
    // A linear search, so table order is free. The pointer leads into a constant table and stays
    // valid for the whole run.
    for (const GpuFormatInfo& info : kFormats)
        if (info.format == format)
            return &info;
    return nullptr;
}

uint32_t GpuRowPitch(GpuFormat format, uint32_t width)
{
    const GpuFormatInfo* info = GpuGetFormatInfo(format);
    if (!info)
        return 0;
    // For compressed formats bytesPerPixel is the size of a 4x4 block, and a partly covered block
    // counts in full: DXT1 at width 5 gives (5 + 3) / 4 = 2 blocks, 16 bytes.
    if (info->compressed)
        return ((width + 3) / 4) * info->bytesPerPixel;
    return width * info->bytesPerPixel;
}

uint32_t GpuRowCount(GpuFormat format, uint32_t height)
{
    const GpuFormatInfo* info = GpuGetFormatInfo(format);
    if (!info)
        return 0;
    // Rows of blocks for compressed formats: height 6 gives 2. Multiplied by the row pitch, this
    // is the size of a tightly packed image.
    return info->compressed ? (height + 3) / 4 : height;
}

uint32_t GpuVertexCount(GpuPrimitiveType type, uint32_t primCount)
{
    // Without this, strips and fans would report 1 or 2 vertices for nothing to draw.
    if (primCount == 0)
        return 0;
    switch (type) {
    case GPUPT_POINTLIST:
        return primCount;
    case GPUPT_LINELIST:
        return primCount * 2;
    case GPUPT_LINESTRIP:
        return primCount + 1;
    case GPUPT_TRIANGLELIST:
        return primCount * 3;
    // After the first triangle each further one adds a single vertex: 4 triangles take 6 vertices
    // here and 12 as a list.
    case GPUPT_TRIANGLESTRIP:
    case GPUPT_TRIANGLEFAN:
        return primCount + 2;
    }
    return 0;
}

uint32_t GpuDeclTypeSize(GpuDeclType type)
{
    // Indexed by the enum's value, so the order must follow GpuDeclType. The assertion catches a
    // changed count, not a changed order. The last entry, the unused type, takes no bytes.
    static constexpr uint8_t kSizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8, 0};
    static_assert(sizeof(kSizes) == GPUDECLTYPE_UNUSED + 1);
    return type <= GPUDECLTYPE_UNUSED ? kSizes[type] : 0;
}
