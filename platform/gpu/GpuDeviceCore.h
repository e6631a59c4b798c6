// Internal to the GPU layer: the device front end shared by both back ends (shadow state,
// dirty groups, resources with their CPU copies, reference counts, lost-device state) and the
// interface a back end implements. Nothing outside platform/gpu/ includes this.
#pragma once

#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShaderTranslate.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GpuDeviceCore;
class GpuSurfaceImpl;

// Storage of a texture, cube texture or stand-alone surface (render target, depth surface,
// offscreen plain surface): all are one or more (face, level) images.
struct GpuTextureCore
{
    enum Kind : uint8_t
    {
        Texture2D,
        Cube,
        Surface,
    };
    GpuDeviceCore* device = nullptr;
    uint64_t serial = 0;
    Kind kind = Texture2D;
    GpuFormat format = GPUFMT_UNKNOWN;
    uint32_t width = 0, height = 0, levels = 1, usage = 0;
    GpuPool pool = GPUPOOL_DEFAULT;
    GpuMultisampleType multiSample = GPUMULTISAMPLE_NONE;
    bool lockable = false;                   // locks allowed
    bool hasStore = false;                   // CPU copy kept
    bool internal = false;                   // the device's own back buffer / depth surface
    std::vector<std::vector<uint8_t>> store; // [face * levels + level]
    std::vector<GpuSurfaceImpl*> surfaces;   // level surfaces, made on demand
    enum LockState : uint8_t
    {
        Unlocked,
        Locked,
        LockedReadOnly,
    };
    std::vector<uint8_t> locks; // LockState of each [face * levels + level]
    GpuObject* owner = nullptr; // public object whose reference count rules
    uint32_t native = 0;        // back-end object name
    uint32_t native2 = 0;

    uint32_t Faces() const { return kind == Cube ? 6u : 1u; }
    uint32_t LevelWidth(uint32_t level) const { return width >> level ? width >> level : 1; }
    uint32_t LevelHeight(uint32_t level) const { return height >> level ? height >> level : 1; }
    bool IsRenderTarget() const { return (usage & GPUUSAGE_RENDERTARGET) != 0; }
    bool IsDepth() const { return (usage & GPUUSAGE_DEPTHSTENCIL) != 0; }
};

struct GpuSurfaceRef
{
    GpuTextureCore* core = nullptr;
    uint32_t face = 0;
    uint32_t level = 0;
    bool operator==(const GpuSurfaceRef& o) const
    {
        return core == o.core && face == o.face && level == o.level;
    }
    uint32_t Width() const { return core ? core->LevelWidth(level) : 0; }
    uint32_t Height() const { return core ? core->LevelHeight(level) : 0; }
};

struct GpuBufferCore
{
    GpuDeviceCore* device = nullptr;
    uint64_t serial = 0;
    bool index = false;
    GpuFormat format = GPUFMT_UNKNOWN;
    uint32_t size = 0, usage = 0;
    GpuPool pool = GPUPOOL_DEFAULT;
    std::vector<uint8_t> data;
    uint32_t native = 0;
    uint32_t lockCount = 0, lockLo = 0, lockHi = 0;
    bool lockDiscard = false, lockReadOnly = true;
};

struct GpuDeclarationCore
{
    uint64_t serial = 0;
    std::vector<GpuVertexElement> elements;
};

struct GpuShaderCore
{
    uint64_t serial = 0;
    bool vertex = true;
    std::vector<uint32_t> code;
    GpuTranslatedShader translated;
    uint32_t native = 0;
};

struct GpuStreamState
{
    GpuBufferCore* buffer = nullptr;
    uint32_t offset = 0, stride = 0;
    uint32_t frequency = 1;
};

struct GpuShadowState
{
    uint32_t renderStates[GpuRenderStateCount] = {};
    uint32_t samplerStates[GpuMaxTextureStages][GpuSamplerStateCount] = {};
    GpuTextureCore* textures[GpuMaxTextureStages] = {};
    GpuStreamState streams[GpuMaxStreams];
    GpuBufferCore* indices = nullptr;
    GpuDeclarationCore* declaration = nullptr;
    GpuShaderCore* vertexShader = nullptr;
    GpuShaderCore* pixelShader = nullptr;
    float vsConstants[GpuVertexConstantRegisters * 4] = {};
    float psConstants[GpuPixelConstantRegisters * 4] = {};
    GpuViewport viewport = {};
    GpuRect scissor = {};
    GpuSurfaceRef colour[4];
    GpuSurfaceRef depth;
};

// What changed inside the dirty groups.
struct GpuDirtyDetail
{
    std::bitset<GpuRenderStateCount> renderStates;
    uint32_t samplerStages = 0; // bit per stage
    uint32_t textureStages = 0;
    uint32_t streams = 0;        // bit per stream
    uint32_t vsLo = 0, vsHi = 0; // registers [lo, hi)
    uint32_t psLo = 0, psHi = 0;
    void All()
    {
        renderStates.set();
        samplerStages = textureStages = 0xFFFF;
        streams = (1u << GpuMaxStreams) - 1;
        vsLo = 0;
        vsHi = GpuVertexConstantRegisters;
        psLo = 0;
        psHi = GpuPixelConstantRegisters;
    }
    void Clear() { *this = GpuDirtyDetail(); }
};

struct GpuDrawCall
{
    enum Kind : uint8_t
    {
        Arrays,
        Indexed,
        UserPointer,
    };
    Kind kind = Arrays;
    GpuPrimitiveType type = GPUPT_TRIANGLELIST;
    uint32_t primitiveCount = 0;
    uint32_t vertexCount = 0; // vertices or indices
    uint32_t startVertex = 0;
    int32_t baseVertex = 0;
    uint32_t startIndex = 0;
    uint32_t instances = 1;
    const void* userData = nullptr;
    uint32_t userStride = 0;
};

// Lost-device state injected through the null back end's controls.
struct GpuLostState
{
    bool lost = false;
    bool resettable = false;
    uint32_t failShaders = 0;
};

class GpuBackend
{
public:
    virtual ~GpuBackend() = default;
    virtual const char* Name() const = 0;
    // True when every resource keeps its contents in memory (the null back end).
    virtual bool KeepsEverythingInMemory() const = 0;
    virtual bool CreateTexture(GpuTextureCore& texture) = 0;
    virtual void DestroyTexture(GpuTextureCore& texture) = 0;
    // Called before the front end hands out a level's CPU copy (a lock), so that a back end
    // that defers writing into it can catch up first.
    virtual void SettleStore(GpuTextureCore&, uint32_t /*face*/, uint32_t /*level*/) {}
    // Sends one level of a texture's CPU copy.
    virtual void UploadTexture(GpuTextureCore& texture, uint32_t face, uint32_t level) = 0;
    virtual void GenerateMips(GpuTextureCore& texture) = 0;
    virtual bool CreateBuffer(GpuBufferCore& buffer) = 0;
    virtual void DestroyBuffer(GpuBufferCore& buffer) = 0;
    virtual void UploadBuffer(GpuBufferCore& buffer, uint32_t offset, uint32_t size, bool discard) = 0;
    // True when shaders need their GLSL (made by GpuCrossCompileShader) before CreateShader.
    virtual bool TranslatesShaders() const { return false; }
    virtual bool CreateShader(GpuShaderCore& shader) = 0;
    // Links a pair that GpuCheckShaderLink accepted (and keeps the program for its draws).
    virtual bool LinkProgram(const GpuShaderCore&, const GpuShaderCore&, std::string*) { return true; }
    virtual void DestroyShader(GpuShaderCore& shader) = 0;
    virtual void DestroyDeclaration(GpuDeclarationCore& declaration) = 0;
    virtual void Flush(const GpuShadowState& state, uint32_t groups, const GpuDirtyDetail& detail) = 0;
    // False when the draw could not be made (no program, no layout).
    virtual bool Draw(const GpuShadowState& state, const GpuDrawCall& call) = 0;
    // rects: already limited to the viewport and the target.
    virtual void Clear(const GpuShadowState& state, const std::vector<GpuRect>& rects, uint32_t flags,
                       GpuColour colour, float z, uint32_t stencil) = 0;
    // Whole surface in its own format, rows top first.
    virtual GpuResult Read(const GpuSurfaceRef& surface, std::vector<uint8_t>* pixels) = 0;
    virtual GpuResult Blit(const GpuSurfaceRef& source, const GpuRect& sourceRect, const GpuSurfaceRef& dest,
                           const GpuRect& destRect, GpuTextureFilterType filter) = 0;
    virtual GpuResult Present(const GpuSurfaceRef& backBuffer) = 0;
    // Forget every cached GL binding (code behind the layer's back may have changed them).
    virtual void InvalidateCaches() = 0;
    virtual bool SetSwapInterval(uint32_t presentationInterval) = 0;
    virtual void GetDrawableSize(uint32_t* width, uint32_t* height) const = 0;
    virtual void GetDisplayModes(std::vector<GpuDisplayMode>* modes, GpuDisplayMode* desktop) const = 0;
    virtual void GetCaps(GpuCaps* caps) const = 0;
    virtual GpuNullControl* NullControl() { return nullptr; }

    GpuStats* stats = nullptr;    // set by the device
    GpuLostState* lost = nullptr; // set by the device
    void Count(GpuCallKind kind, uint64_t n = 1) { stats->calls[size_t(kind)] += n; }
};

// Makes the device front end over a back end; null when the back buffer cannot be made.
GpuDevice* CreateGpuDeviceCore(std::unique_ptr<GpuBackend> backend, const GpuPresentParameters& params);
