// The render device: the engine's only owner of the GPU device. It picks the display mode,
// creates the device with a depth buffer, reads the capabilities that decide the shader model,
// caches every render state, sampler state, texture, stream source and target it has set so
// that only changes reach the device, recovers from a lost device, and offers the draws the
// renderer uses: one mesh batch with a material, instanced batches, fur layers, dynamic
// vertices and coloured lines.
//
// The GPU device comes from a factory: the platform's (a GL device on the engine window) unless
// one is installed (tests install one that makes a null device).
#pragma once

#include "core/MathTypes.h"
#include "platform/gpu/GpuTypes.h"

#include <cstdint>
#include <string_view>
#include <vector>

class Camera;
class RenderList;
class DynamicVertexBuffer;
class Engine;
class GpuBaseTexture;
class GpuDevice;
class GpuSurface;
class GpuTexture;
class GpuVertexBuffer;
struct Material;
class MeshBatch;
struct BonePalette;
struct BoneSet;

// Marks a cache entry that holds no value: the next set is always sent.
constexpr uint32_t kStateUnknown = 0xBEEF0B0Eu;

enum BlendMode : int
{
    kBlendOff = 0,
    kBlendAdditiveAlpha = 1,
    kBlendMultiplyInverse = 2,
    kBlendAlpha = 3,
    kBlendPremultiplied = 4,
    kBlendAdditive = 5,
};

// Draw flags of DrawMeshBatch.
constexpr uint32_t kDrawWireframe = 0x100;

struct DisplayMode
{
    uint32_t format = 0; // GpuFormat; 0 in a windowed mode (the desktop's)
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t refreshRate = 0; // Hz; 0 = windowed
};

// At most 128 sizes, one record each.
class DisplayModeList
{
public:
    static constexpr int kMaxModes = 128;
    // Merges a mode: a new size is appended; a listed size takes the new rate when that is above
    // 50 Hz and below the listed one.
    void Merge(const GpuDisplayMode& mode);
    // The exact size, else the nearest by squared distance (first on ties); -1 when empty.
    int FindNearest(int width, int height) const;
    int Count() const { return int(modes.size()); }
    std::vector<DisplayMode> modes;
};

// A vertex of the coloured line list: position and 0xAARRGGBB colour (declaration kind 2).
struct ColouredVertex
{
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(ColouredVertex) == 16);

using GpuDeviceFactory = GpuDevice* (*)(Engine& engine, const GpuPresentParameters& params);
// Installs the factory the next render device makes its GPU device with (null: the platform's).
void SetGpuDeviceFactory(GpuDeviceFactory factory);
// The platform's factory: a GL device on the engine window.
GpuDevice* CreatePlatformGpuDevice(Engine& engine, const GpuPresentParameters& params);

class RenderDevice
{
public:
    static constexpr int kStages = 16;
    static constexpr int kRenderStates = 512;
    static constexpr int kSamplerStates = 32;

    explicit RenderDevice(Engine& engine);
    // Releases everything the device holds, then the GPU device.
    virtual ~RenderDevice();
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    // Makes the GPU device in the configured mode; false when no device, no mode or no depth
    // format can be had (nothing is left behind then).
    bool Create();
    bool Created() const { return gpu_ != nullptr; }

    // ---- Slots
    // Viewport = whole screen, clears back buffer and depth; with present, shows one frame too.
    virtual void InitRenderStates(int present);
    // Captures the scene around the position into the cube texture of the id: each face through
    // a 90-degree camera of the given planes (face 0 once more at the end), into a temporary
    // external target. The colour target, depth surface and viewport are put back after. Nothing
    // for an id that names no cube texture, without a scene or before the scene code installed
    // its drawing.
    virtual void RenderToCubeMap(int cubeTextureId, const Vec3& position, RenderList* scene, float nearPlane,
                                 float farPlane);
    virtual void UnbindAll(int full);
    virtual void UnbindIndexBuffer();
    virtual void UnbindTextures();
    virtual int SupportsMediumQuality() const;
    virtual int SupportsHighQuality() const;
    virtual int GetShaderModel() const { return shaderModel_; }
    virtual void SetTexture(int stage, int textureId);
    virtual void SetAlphaTest(int mode, int reference);
    virtual void SetBlendMode(int mode);
    virtual void SetSamplerAddress(int stage, int mode);
    virtual void SetSamplerFilter(int stage, int mode, int maxMipLevel);
    virtual void SetColourWriteMask(uint32_t mask);
    virtual void ApplyMaterialStates(const Material& material);
    virtual void SetDepthMode(int test, int write, int reversed);
    // From a dynamic buffer (null: the shared one); the caller has set the declaration.
    virtual void DrawDynamic(GpuPrimitiveType type, uint32_t firstVertex, uint32_t primitiveCount,
                             DynamicVertexBuffer* buffer, int declKind);
    // A line list of count vertices (count / 2 lines) in the world space of the constants Proj
    // and ModelToWorld.
    virtual void DrawColouredPrimitives(const ColouredVertex* vertices, int count);
    virtual void ReleaseDefaultPool(int release);
    // Vertex constants 33 + 4i = palette[bones.ids[i]] (at most 40; ids past the palette are
    // skipped); without a bone set, palette entries 0..n-1 in order.
    virtual void UploadBonePalette(const BonePalette& palette, const BoneSet* bones);
    virtual int HasShaderModel3() const { return shaderModel3_; }
    virtual void SetCullMode(uint32_t mode);
    virtual void ClearTextureStage(int stage);
    // One batch with its material: the normal pass for fur layer 0 (or negative), else fur
    // layer s of the material's furLayers. A palette makes the draw skinned.
    virtual void DrawMeshBatch(MeshBatch& batch, const Matrix4& objectMatrix, Material& material,
                               const Camera* camera, uint32_t flags, const BonePalette* palette,
                               int furLayer);

    // ---- Other operations
    void SetWeatherLevel(float bias);
    float MipBias() const { return mipBias_; }
    void SetRenderStateCached(uint32_t value, uint32_t state);
    void SetSamplerStateCached(uint32_t state, uint32_t sampler, uint32_t value);
    void SetColourTarget(GpuSurface* surface);
    void BindTextureObject(GpuBaseTexture* texture, int stage);
    // Buffers made from the batch's lists when missing; bone palette; stream, declaration,
    // indices and the draw; the frame counters.
    void DrawIndexedBatch(const BonePalette* palette, MeshBatch& batch);
    void DrawBatchWithMaterial(Material& material, MeshBatch& batch, const Matrix4& objectMatrix,
                               const Camera* camera, uint32_t flags);
    // count instances of the batch, one world matrix each, in one draw.
    void DrawInstancedBatch(Material& material, MeshBatch& batch, const Matrix4* worlds, int count,
                            const Camera* camera);
    void ClearSurface(GpuSurface* surface, GpuColour colour);
    GpuTexture* GetHalfSizeTexture(int index);
    GpuSurface* GetShadowDepthSurface();
    // Two passes through the temporary (across, then down) into the target, reading the first
    // source (the target itself when null) in the first pass. Mode 0: the first pass weights
    // each tap by its transparency; 1: plain taps in both; others keep the bound pixel shader.
    void BlurTexture(GpuTexture* first, GpuTexture* target, GpuTexture* temporary, int mode);
    void ResetStateCache();
    // Builds the mode list: the first format with modes, its modes merged.
    DisplayModeList EnumerateDisplayModes() const;
    // 0 on success; 1 no device, 5 no adapter mode, 6 no depth format.
    int CreateD3DDevice(const DisplayMode& mode);
    // 1 when the device works again, else 0.
    int ResetDevice(int defer);
    void RestoreAfterReset();
    // End of frame: present, with recovery from a lost device. 1 shown, 0 not.
    int EndFrameAndPresent();
    // A full-screen or windowed mode of the size through the reset path; 0 when refused.
    int ChangeDisplayMode(int fullScreen, int width, int height);
    // The placeholder texture (a blue and red checkerboard), made on first need.
    int PlaceholderTexture();

    GpuDevice* Gpu() const { return gpu_; }
    // The swap chain's surfaces (null while a reset has them released); no reference added.
    GpuSurface* BackBuffer() const { return backBuffer_; }
    GpuSurface* SwapChainDepth() const { return depthSurface_; }
    bool ResetPending() const { return resetPending_; }
    bool InScene() const { return inScene_; }
    int InstructionSlots() const { return instructionSlots_; }
    const GpuPresentParameters& PresentParameters() const { return present_; }
    GpuFormat BackBufferFormat() const { return backBufferFormat_; }
    uint32_t CachedRenderState(uint32_t state) const
    {
        return state < uint32_t(kRenderStates) ? renderStates_[state] : kStateUnknown;
    }
    Matrix4 viewerMatrix;

private:
    void ReadCaps();
    GpuFormat ChooseDepthFormat(GpuFormat desktop, GpuFormat backBuffer) const;
    void SetStreamSource(GpuVertexBuffer* buffer, uint32_t stride);
    bool MakeBatchBuffers(MeshBatch& batch);
    // Cull, fill mode (0: left as it is), colour mask, blend, depth and alpha test of a
    // material's normal pass.
    void ApplyNormalPassStates(const Material& material, uint32_t fillMode);
    // Surfaces back, caches reset, a new scene; with announce, the app event of a restored
    // device.
    void Restore(bool announce);

    Engine& engine_;
    float mipBias_ = -1.0f;
    int placeholderTexture_ = 0;
    GpuDevice* gpu_ = nullptr;
    GpuPresentParameters present_;
    GpuFormat backBufferFormat_ = GPUFMT_X8R8G8B8;
    int shaderModel_ = 2;
    int instructionSlots_ = 0;
    int shaderModel3_ = 0;
    GpuSurface* backBuffer_ = nullptr;
    GpuSurface* depthSurface_ = nullptr;
    GpuTexture* halfSize_[2] = {};
    GpuBaseTexture* planeCache_[kStages] = {};
    GpuBaseTexture* cubeCache_[kStages] = {};
    const char* vertexProfile_ = nullptr;
    const char* pixelProfile_ = nullptr;
    GpuSurface* shadowDepth_ = nullptr;
    GpuSurface* colourTarget_ = nullptr;
    GpuSurface* depthTarget_ = nullptr;
    GpuVertexBuffer* stream0_ = nullptr;
    uint32_t stream0Stride_ = 0xFFFFFFFFu;
    bool inScene_ = false;
    uint32_t renderStates_[kRenderStates];
    uint32_t samplerStates_[kStages][kSamplerStates];
    bool resetPending_ = false;
    int resetDelayMs_ = 0;
    bool created_ = false;
    bool resetRefused_ = false;
};

// A cube texture of the edge that a capture can render into (one level, A8R8G8B8, in the
// device's default pool, so a device reset releases it): its texture id, 0 on failure.
int CreateCubeRenderTexture(std::string_view name, int edge);

// The rotation of a cube face's camera: 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z (identity), 5 -Z.
Matrix4 CubeFaceRotation(int face);

// The engine's render device (null without an engine or before the device step).
RenderDevice* EngineRenderDevice();
