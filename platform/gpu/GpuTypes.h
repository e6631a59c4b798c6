// Values of the GPU layer: formats, pools, usage and lock flags, render and sampler states,
// primitive types, vertex declaration types and usages, stream frequencies, result codes and
// the small records the device fills in. The numbers are the ones the renderer's code and its
// stored data expect of a Direct3D 9 style device, so a value read from a material file (a cull
// mode, an address mode) can be handed over unchanged.
#pragma once

#include <cstdint>

// ---- Results -------------------------------------------------------------------------------
using GpuResult = int32_t;
constexpr GpuResult GPU_OK = 0;
constexpr GpuResult GPUERR_WRONGTEXTUREFORMAT = int32_t(0x88760818u);
constexpr GpuResult GPUERR_UNSUPPORTEDTEXTUREFILTER = int32_t(0x88760822u);
constexpr GpuResult GPUERR_NOTFOUND = int32_t(0x88760866u);
constexpr GpuResult GPUERR_NOTAVAILABLE = int32_t(0x8876086Au);
constexpr GpuResult GPUERR_OUTOFVIDEOMEMORY = int32_t(0x8876017Cu);
constexpr GpuResult GPUERR_DEVICELOST = int32_t(0x88760868u);
constexpr GpuResult GPUERR_DEVICENOTRESET = int32_t(0x88760869u);
constexpr GpuResult GPUERR_INVALIDCALL = int32_t(0x8876086Cu);
constexpr GpuResult GPUERR_OUTOFMEMORY = int32_t(0x8007000Eu);
inline bool GpuFailed(GpuResult r)
{
    return r < 0;
}

// A colour as 0xAARRGGBB.
using GpuColour = uint32_t;

// ---- Formats -------------------------------------------------------------------------------
constexpr uint32_t GpuFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

enum GpuFormat : uint32_t
{
    GPUFMT_UNKNOWN = 0,
    GPUFMT_R8G8B8 = 20, // not a texture format here (no 24-bit storage): refused
    GPUFMT_A8R8G8B8 = 21,
    GPUFMT_X8R8G8B8 = 22,
    GPUFMT_R5G6B5 = 23,
    GPUFMT_X1R5G5B5 = 24,
    GPUFMT_A1R5G5B5 = 25,
    GPUFMT_A4R4G4B4 = 26,
    GPUFMT_A8 = 28,
    GPUFMT_A8B8G8R8 = 32,
    GPUFMT_X8B8G8R8 = 33,
    GPUFMT_G16R16 = 34,
    GPUFMT_A2R10G10B10 = 35,
    GPUFMT_A16B16G16R16 = 36,
    GPUFMT_L8 = 50,
    GPUFMT_A8L8 = 51,
    GPUFMT_D32 = 71,
    GPUFMT_D24S8 = 75,
    GPUFMT_D24X8 = 77,
    GPUFMT_D16 = 80,
    GPUFMT_INDEX16 = 101,
    GPUFMT_INDEX32 = 102,
    GPUFMT_R16F = 111,
    GPUFMT_G16R16F = 112,
    GPUFMT_A16B16G16R16F = 113,
    GPUFMT_R32F = 114,
    GPUFMT_G32R32F = 115,
    GPUFMT_A32B32G32R32F = 116,
    GPUFMT_DXT1 = GpuFourCC('D', 'X', 'T', '1'),
    GPUFMT_DXT3 = GpuFourCC('D', 'X', 'T', '3'),
    GPUFMT_DXT5 = GpuFourCC('D', 'X', 'T', '5'),
};

// Facts about a format: bytes per pixel (per 4x4 block for DXT), block compression, depth.
struct GpuFormatInfo
{
    GpuFormat format;
    uint8_t bytesPerPixel; // bytes per block when compressed
    bool compressed;       // 4x4 blocks
    bool depth;
    bool stencil;
    bool hasAlpha;
};
// Null for formats the layer does not know (including the index formats).
const GpuFormatInfo* GpuGetFormatInfo(GpuFormat format);
// Row pitch in bytes of a level of the given width (a row of blocks for DXT).
uint32_t GpuRowPitch(GpuFormat format, uint32_t width);
// Number of pixel rows (block rows for DXT) of a level of the given height.
uint32_t GpuRowCount(GpuFormat format, uint32_t height);

// ---- Resources -----------------------------------------------------------------------------
enum GpuPool : uint32_t
{
    GPUPOOL_DEFAULT = 0,
    GPUPOOL_MANAGED = 1,
    GPUPOOL_SYSTEMMEM = 2,
    GPUPOOL_SCRATCH = 3,
};

enum GpuUsage : uint32_t
{
    GPUUSAGE_RENDERTARGET = 0x00000001,
    GPUUSAGE_DEPTHSTENCIL = 0x00000002,
    GPUUSAGE_WRITEONLY = 0x00000008,
    GPUUSAGE_SOFTWAREPROCESSING = 0x00000010,
    GPUUSAGE_DONOTCLIP = 0x00000020,
    GPUUSAGE_POINTS = 0x00000040,
    GPUUSAGE_DYNAMIC = 0x00000200,
    GPUUSAGE_AUTOGENMIPMAP = 0x00000400,
};

enum GpuLockFlags : uint32_t
{
    GPULOCK_READONLY = 0x00000010,
    GPULOCK_NOSYSLOCK = 0x00000800,
    GPULOCK_NOOVERWRITE = 0x00001000,
    GPULOCK_DISCARD = 0x00002000,
    GPULOCK_DONOTWAIT = 0x00004000,
    GPULOCK_NO_DIRTY_UPDATE = 0x00008000,
};

enum GpuResourceType : uint32_t
{
    GPURTYPE_SURFACE = 1,
    GPURTYPE_TEXTURE = 3,
    GPURTYPE_CUBETEXTURE = 5,
    GPURTYPE_VERTEXBUFFER = 6,
    GPURTYPE_INDEXBUFFER = 7,
};

enum GpuCubeFace : uint32_t
{
    GPUCUBEMAP_FACE_POSITIVE_X = 0,
    GPUCUBEMAP_FACE_NEGATIVE_X = 1,
    GPUCUBEMAP_FACE_POSITIVE_Y = 2,
    GPUCUBEMAP_FACE_NEGATIVE_Y = 3,
    GPUCUBEMAP_FACE_POSITIVE_Z = 4,
    GPUCUBEMAP_FACE_NEGATIVE_Z = 5,
};

enum GpuMultisampleType : uint32_t
{
    GPUMULTISAMPLE_NONE = 0,
    GPUMULTISAMPLE_2_SAMPLES = 2,
    GPUMULTISAMPLE_4_SAMPLES = 4,
    GPUMULTISAMPLE_8_SAMPLES = 8,
};

enum GpuTextureFilterType : uint32_t
{
    GPUTEXF_NONE = 0,
    GPUTEXF_POINT = 1,
    GPUTEXF_LINEAR = 2,
    GPUTEXF_ANISOTROPIC = 3,
};

enum GpuTextureAddress : uint32_t
{
    GPUTADDRESS_WRAP = 1,
    GPUTADDRESS_MIRROR = 2,
    GPUTADDRESS_CLAMP = 3,
    GPUTADDRESS_BORDER = 4,
    GPUTADDRESS_MIRRORONCE = 5,
};

struct GpuRect
{
    int32_t left, top, right, bottom;
};

struct GpuLockedRect
{
    int32_t pitch; // bytes from one row (one row of blocks for DXT) to the next
    void* bits;
};

struct GpuSurfaceDesc
{
    GpuFormat format;
    GpuResourceType type;
    uint32_t usage;
    GpuPool pool;
    GpuMultisampleType multiSampleType;
    uint32_t multiSampleQuality;
    uint32_t width;
    uint32_t height;
};

struct GpuBufferDesc
{
    GpuFormat format; // GPUFMT_INDEX16/32 for index buffers, GPUFMT_UNKNOWN for vertex buffers
    GpuResourceType type;
    uint32_t usage;
    GpuPool pool;
    uint32_t size;
};

// ---- Render states -------------------------------------------------------------------------
enum GpuRenderStateType : uint32_t
{
    GPURS_ZENABLE = 7,
    GPURS_FILLMODE = 8,
    GPURS_SHADEMODE = 9,
    GPURS_ZWRITEENABLE = 14,
    GPURS_ALPHATESTENABLE = 15,
    GPURS_LASTPIXEL = 16,
    GPURS_SRCBLEND = 19,
    GPURS_DESTBLEND = 20,
    GPURS_CULLMODE = 22,
    GPURS_ZFUNC = 23,
    GPURS_ALPHAREF = 24,
    GPURS_ALPHAFUNC = 25,
    GPURS_DITHERENABLE = 26,
    GPURS_ALPHABLENDENABLE = 27,
    GPURS_FOGENABLE = 28,
    GPURS_SPECULARENABLE = 29,
    GPURS_STENCILENABLE = 52,
    GPURS_STENCILFAIL = 53,
    GPURS_STENCILZFAIL = 54,
    GPURS_STENCILPASS = 55,
    GPURS_STENCILFUNC = 56,
    GPURS_STENCILREF = 57,
    GPURS_STENCILMASK = 58,
    GPURS_STENCILWRITEMASK = 59,
    GPURS_TEXTUREFACTOR = 60,
    GPURS_CLIPPING = 136,
    GPURS_LIGHTING = 137,
    GPURS_MULTISAMPLEANTIALIAS = 161,
    GPURS_COLORWRITEENABLE = 168,
    GPURS_BLENDOP = 171,
    GPURS_SCISSORTESTENABLE = 174,
    GPURS_SLOPESCALEDEPTHBIAS = 175,
    GPURS_ANTIALIASEDLINEENABLE = 176,
    GPURS_COLORWRITEENABLE1 = 190,
    GPURS_COLORWRITEENABLE2 = 191,
    GPURS_COLORWRITEENABLE3 = 192,
    GPURS_BLENDFACTOR = 193,
    GPURS_SRGBWRITEENABLE = 194,
    GPURS_DEPTHBIAS = 195,
    GPURS_SEPARATEALPHABLENDENABLE = 206,
    GPURS_SRCBLENDALPHA = 207,
    GPURS_DESTBLENDALPHA = 208,
    GPURS_BLENDOPALPHA = 209,
};
// Render-state numbers run below this bound; the shadow state keeps one word per number.
constexpr uint32_t GpuRenderStateCount = 210;

enum GpuZBufferType : uint32_t
{
    GPUZB_FALSE = 0,
    GPUZB_TRUE = 1,
    GPUZB_USEW = 2, // treated as GPUZB_TRUE
};

enum GpuFillMode : uint32_t
{
    GPUFILL_POINT = 1,
    GPUFILL_WIREFRAME = 2,
    GPUFILL_SOLID = 3,
};

enum GpuShadeMode : uint32_t
{
    GPUSHADE_FLAT = 1,
    GPUSHADE_GOURAUD = 2,
};

enum GpuBlend : uint32_t
{
    GPUBLEND_ZERO = 1,
    GPUBLEND_ONE = 2,
    GPUBLEND_SRCCOLOR = 3,
    GPUBLEND_INVSRCCOLOR = 4,
    GPUBLEND_SRCALPHA = 5,
    GPUBLEND_INVSRCALPHA = 6,
    GPUBLEND_DESTALPHA = 7,
    GPUBLEND_INVDESTALPHA = 8,
    GPUBLEND_DESTCOLOR = 9,
    GPUBLEND_INVDESTCOLOR = 10,
    GPUBLEND_SRCALPHASAT = 11,
    GPUBLEND_BOTHSRCALPHA = 12,
    GPUBLEND_BOTHINVSRCALPHA = 13,
    GPUBLEND_BLENDFACTOR = 14,
    GPUBLEND_INVBLENDFACTOR = 15,
};

enum GpuBlendOp : uint32_t
{
    GPUBLENDOP_ADD = 1,
    GPUBLENDOP_SUBTRACT = 2,
    GPUBLENDOP_REVSUBTRACT = 3,
    GPUBLENDOP_MIN = 4,
    GPUBLENDOP_MAX = 5,
};

enum GpuCull : uint32_t
{
    GPUCULL_NONE = 1,
    GPUCULL_CW = 2,
    GPUCULL_CCW = 3,
};

enum GpuCmpFunc : uint32_t
{
    GPUCMP_NEVER = 1,
    GPUCMP_LESS = 2,
    GPUCMP_EQUAL = 3,
    GPUCMP_LESSEQUAL = 4,
    GPUCMP_GREATER = 5,
    GPUCMP_NOTEQUAL = 6,
    GPUCMP_GREATEREQUAL = 7,
    GPUCMP_ALWAYS = 8,
};

enum GpuStencilOp : uint32_t
{
    GPUSTENCILOP_KEEP = 1,
    GPUSTENCILOP_ZERO = 2,
    GPUSTENCILOP_REPLACE = 3,
    GPUSTENCILOP_INCRSAT = 4,
    GPUSTENCILOP_DECRSAT = 5,
    GPUSTENCILOP_INVERT = 6,
    GPUSTENCILOP_INCR = 7,
    GPUSTENCILOP_DECR = 8,
};

enum GpuColourWrite : uint32_t
{
    GPUCOLORWRITEENABLE_RED = 1,
    GPUCOLORWRITEENABLE_GREEN = 2,
    GPUCOLORWRITEENABLE_BLUE = 4,
    GPUCOLORWRITEENABLE_ALPHA = 8,
};

// ---- Sampler states ------------------------------------------------------------------------
enum GpuSamplerStateType : uint32_t
{
    GPUSAMP_ADDRESSU = 1,
    GPUSAMP_ADDRESSV = 2,
    GPUSAMP_ADDRESSW = 3,
    GPUSAMP_BORDERCOLOR = 4,
    GPUSAMP_MAGFILTER = 5,
    GPUSAMP_MINFILTER = 6,
    GPUSAMP_MIPFILTER = 7,
    GPUSAMP_MIPMAPLODBIAS = 8, // the bits of a float
    GPUSAMP_MAXMIPLEVEL = 9,
    GPUSAMP_MAXANISOTROPY = 10,
    GPUSAMP_SRGBTEXTURE = 11,
};
constexpr uint32_t GpuSamplerStateCount = 12;
constexpr uint32_t GpuMaxTextureStages = 16;

// ---- Drawing -------------------------------------------------------------------------------
enum GpuPrimitiveType : uint32_t
{
    GPUPT_POINTLIST = 1,
    GPUPT_LINELIST = 2,
    GPUPT_LINESTRIP = 3,
    GPUPT_TRIANGLELIST = 4,
    GPUPT_TRIANGLESTRIP = 5,
    GPUPT_TRIANGLEFAN = 6,
};
// Vertices (or indices) used by primCount primitives of a type; 0 for an unknown type.
uint32_t GpuVertexCount(GpuPrimitiveType type, uint32_t primCount);

enum GpuClearFlags : uint32_t
{
    GPUCLEAR_TARGET = 1,
    GPUCLEAR_ZBUFFER = 2,
    GPUCLEAR_STENCIL = 4,
};

// SetStreamSourceFreq settings: INDEXEDDATA | instance count on the geometry stream,
// INSTANCEDATA | 1 on the per-instance stream.
constexpr uint32_t GPUSTREAMSOURCE_INDEXEDDATA = 1u << 30;
constexpr uint32_t GPUSTREAMSOURCE_INSTANCEDATA = 2u << 30;
constexpr uint32_t GpuMaxStreams = 8;

struct GpuViewport
{
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

// ---- Vertex declarations -------------------------------------------------------------------
enum GpuDeclType : uint8_t
{
    GPUDECLTYPE_FLOAT1 = 0,
    GPUDECLTYPE_FLOAT2 = 1,
    GPUDECLTYPE_FLOAT3 = 2,
    GPUDECLTYPE_FLOAT4 = 3,
    GPUDECLTYPE_D3DCOLOR = 4, // 0xAARRGGBB, normalised, arrives as (r, g, b, a)
    GPUDECLTYPE_UBYTE4 = 5,
    GPUDECLTYPE_SHORT2 = 6, // signed, not normalised
    GPUDECLTYPE_SHORT4 = 7,
    GPUDECLTYPE_UBYTE4N = 8,
    GPUDECLTYPE_SHORT2N = 9,
    GPUDECLTYPE_SHORT4N = 10,
    GPUDECLTYPE_USHORT2N = 11,
    GPUDECLTYPE_USHORT4N = 12,
    GPUDECLTYPE_UDEC3 = 13,
    GPUDECLTYPE_DEC3N = 14,
    GPUDECLTYPE_FLOAT16_2 = 15,
    GPUDECLTYPE_FLOAT16_4 = 16,
    GPUDECLTYPE_UNUSED = 17,
};
// Size in bytes of one element of a declaration type (0 for UNUSED or unknown).
uint32_t GpuDeclTypeSize(GpuDeclType type);

enum GpuDeclMethod : uint8_t
{
    GPUDECLMETHOD_DEFAULT = 0,
};

enum GpuDeclUsage : uint8_t
{
    GPUDECLUSAGE_POSITION = 0,
    GPUDECLUSAGE_BLENDWEIGHT = 1,
    GPUDECLUSAGE_BLENDINDICES = 2,
    GPUDECLUSAGE_NORMAL = 3,
    GPUDECLUSAGE_PSIZE = 4,
    GPUDECLUSAGE_TEXCOORD = 5,
    GPUDECLUSAGE_TANGENT = 6,
    GPUDECLUSAGE_BINORMAL = 7,
    GPUDECLUSAGE_TESSFACTOR = 8,
    GPUDECLUSAGE_POSITIONT = 9,
    GPUDECLUSAGE_COLOR = 10,
    GPUDECLUSAGE_FOG = 11,
    GPUDECLUSAGE_DEPTH = 12,
    GPUDECLUSAGE_SAMPLE = 13,
};

struct GpuVertexElement
{
    uint16_t stream; // 0xFF ends a declaration
    uint16_t offset;
    uint8_t type;   // GpuDeclType
    uint8_t method; // GpuDeclMethod
    uint8_t usage;  // GpuDeclUsage
    uint8_t usageIndex;
};
constexpr GpuVertexElement GPUDECL_END = {0xFF, 0, GPUDECLTYPE_UNUSED, 0, 0, 0};
constexpr uint32_t GpuMaxVertexElements = 64;

// ---- Device --------------------------------------------------------------------------------
enum GpuSwapEffect : uint32_t
{
    GPUSWAPEFFECT_DISCARD = 1,
    GPUSWAPEFFECT_FLIP = 2,
    GPUSWAPEFFECT_COPY = 3,
};

constexpr uint32_t GPUPRESENT_INTERVAL_DEFAULT = 0;
constexpr uint32_t GPUPRESENT_INTERVAL_ONE = 1;
constexpr uint32_t GPUPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

struct GpuPresentParameters
{
    uint32_t backBufferWidth = 0; // 0: the window's size
    uint32_t backBufferHeight = 0;
    GpuFormat backBufferFormat = GPUFMT_X8R8G8B8;
    uint32_t backBufferCount = 1;
    GpuMultisampleType multiSampleType = GPUMULTISAMPLE_NONE;
    uint32_t multiSampleQuality = 0;
    GpuSwapEffect swapEffect = GPUSWAPEFFECT_DISCARD;
    bool windowed = true;
    bool enableAutoDepthStencil = true;
    GpuFormat autoDepthStencilFormat = GPUFMT_D24S8;
    uint32_t fullScreenRefreshRate = 0;
    uint32_t presentationInterval = GPUPRESENT_INTERVAL_IMMEDIATE;
};

struct GpuDisplayMode
{
    uint32_t width;
    uint32_t height;
    uint32_t refreshRate;
    GpuFormat format;
};

// Shader versions as the device reports them: 0xFFFE0000 | major << 8 | minor for vertex
// shaders, 0xFFFF0000 | ... for pixel shaders.
constexpr uint32_t GpuVertexShaderVersion(uint32_t major, uint32_t minor)
{
    return 0xFFFE0000u | (major << 8) | minor;
}
constexpr uint32_t GpuPixelShaderVersion(uint32_t major, uint32_t minor)
{
    return 0xFFFF0000u | (major << 8) | minor;
}
constexpr uint32_t GpuShaderVersionMajor(uint32_t version)
{
    return (version >> 8) & 0xFF;
}
constexpr uint32_t GpuShaderVersionMinor(uint32_t version)
{
    return version & 0xFF;
}

struct GpuPShaderCaps2
{
    uint32_t caps;
    int32_t dynamicFlowControlDepth;
    int32_t numTemps;
    int32_t staticFlowControlDepth;
    int32_t numInstructionSlots;
};

struct GpuCaps
{
    uint32_t vertexShaderVersion;
    uint32_t pixelShaderVersion;
    uint32_t maxVertexShaderConst;
    uint32_t maxPixelShaderConst; // float registers of a pixel shader
    uint32_t maxVertexShader30InstructionSlots;
    uint32_t maxPixelShader30InstructionSlots;
    GpuPShaderCaps2 ps20Caps;
    uint32_t maxTextureWidth;
    uint32_t maxTextureHeight;
    uint32_t maxSimultaneousTextures;
    uint32_t maxTextureStages; // samplers s0..s15
    uint32_t numSimultaneousRTs;
    uint32_t maxStreams;
    uint32_t maxStreamStride;
    uint32_t maxPrimitiveCount;
    uint32_t maxVertexIndex;
    uint32_t maxAnisotropy;
    uint32_t maxMultiSamples;
    bool instancing;  // SetStreamSourceFreq works
    bool dxtTextures; // GPUFMT_DXT1/3/5 can be created
    bool scissorTest;
    bool separateAlphaBlend;
};

// The shader profiles the device compiles for.
constexpr const char* GpuVertexShaderProfile = "vs_3_0";
constexpr const char* GpuPixelShaderProfile = "ps_3_0";
