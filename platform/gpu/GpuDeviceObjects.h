// Internal to the GPU layer: the device front end's class and the public objects it hands out,
// shared by the files that implement it (GpuDeviceCore.cpp: the device, its back buffer, Reset and
// Present; GpuDeviceState.cpp: the shadow state and its dirty groups; GpuDeviceResources.cpp:
// textures, surfaces, buffers, declarations, locks and read-back; GpuDeviceShaders.cpp: shader
// creation and linking; GpuDeviceDraws.cpp: clears and draws). Nothing outside these includes it.
#pragma once

#include "platform/gpu/GpuDeviceCore.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// The render states and sampler states a new or reset device starts with.
void GpuSetDefaultStates(GpuShadowState& state, bool depthEnabled);

// A surface is a view of one face and level of a texture core and holds no pixels of its own. Its
// answers, such as the pool, are read through core_, so the core must stay alive as long as the
// surface is used.
class GpuSurfaceImpl final : public GpuSurface
{
public:
    GpuSurfaceImpl(GpuTextureCore* core, uint32_t face, uint32_t level, bool standalone)
        : core_(core), face_(face), level_(level), standalone_(standalone)
    {
    }
    ~GpuSurfaceImpl() override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    GpuResourceType GetType() const override { return GPURTYPE_SURFACE; }
    GpuPool GetPool() const override { return core_->pool; }
    void GetDesc(GpuSurfaceDesc* desc) const override;
    GpuResult LockRect(GpuLockedRect* locked, const GpuRect* rect, uint32_t flags) override;
    GpuResult UnlockRect() override;
    GpuBaseTexture* GetContainer() const override;

    // Gives the surface as a plain core, face and level without changing refs_, so whoever keeps
    // the result must make sure by other means that the core lives on.
    GpuSurfaceRef Ref() const { return {core_, face_, level_}; }

private:
    GpuTextureCore* core_;
    uint32_t face_, level_;
    bool standalone_;
    uint32_t refs_ = 1;
};

// The device keeps a shadow copy of the pipeline state in state_ and a mask of changed groups in
// dirty_, and the back end sees the state when it is flushed. The state getters written here
// answer from that copy, so they return what was set even if it has not been sent yet.
class GpuDeviceCore final : public GpuDevice
{
public:
    GpuDeviceCore(std::unique_ptr<GpuBackend> backend) : backend_(std::move(backend))
    {
        // The back end writes to this object's own counters and lost flag through these pointers.
        // They point at members, so the device must stay at one address while the back end uses
        // them.
        backend_->stats = &stats_;
        backend_->lost = &lost_;
    }
    ~GpuDeviceCore() override;
    bool Initialise(const GpuPresentParameters& params);

    // Resource bookkeeping used by the objects.
    uint64_t NextSerial() { return ++serial_; }
    // Lets the public objects reach the back end directly, as when a buffer uploads its bytes at
    // Unlock or a texture builds its mip levels, with no flush of the state in between.
    GpuBackend& Backend() { return *backend_; }
    // The Destroy functions are called from the destructors of the public objects, when the last
    // reference goes. The device must therefore outlive every object it has handed out.
    void DestroyTextureCore(GpuTextureCore* core);
    void DestroyBufferCore(GpuBufferCore* core);
    void DestroyShaderCore(GpuShaderCore* core);
    void DestroyDeclarationCore(GpuDeclarationCore* core);
    // Plain and cube textures share these calls. A plain texture passes face 0, a cube texture the
    // face it was asked for.
    GpuResult LockTexture(GpuTextureCore* core, uint32_t face, uint32_t level, GpuLockedRect* locked,
                          const GpuRect* rect, uint32_t flags);
    GpuResult UnlockTexture(GpuTextureCore* core, uint32_t face, uint32_t level);
    GpuResult SurfaceOf(GpuTextureCore* core, uint32_t face, uint32_t level, GpuSurface** surface);

    // GpuDevice
    void GetDeviceCaps(GpuCaps* caps) const override { backend_->GetCaps(caps); }
    uint32_t GetAdapterModeCount(GpuFormat format) const override;
    GpuResult EnumAdapterModes(GpuFormat format, uint32_t index, GpuDisplayMode* mode) const override;
    GpuResult GetAdapterDisplayMode(GpuDisplayMode* mode) const override;
    GpuResult CheckDeviceFormat(uint32_t usage, GpuResourceType type, GpuFormat format) const override;
    GpuResult CheckDepthStencilMatch(GpuFormat renderTargetFormat, GpuFormat depthFormat) const override;
    GpuResult TestCooperativeLevel() override;
    GpuResult Reset(GpuPresentParameters* params) override;
    GpuResult Present() override;
    // Scene calls are accepted for the sake of the interface and keep no state; Draw does not
    // check that it runs between them.
    GpuResult BeginScene() override { return GPU_OK; }
    GpuResult EndScene() override { return GPU_OK; }
    const GpuPresentParameters& GetPresentParameters() const override { return params_; }
    const char* GetBackEndName() const override { return backend_->Name(); }
    GpuNullControl* GetNullControl() override { return backend_->NullControl(); }

    // Only stores the flag. To mark everything dirty at once, call InvalidateStateCache.
    void SetForceAllDirty(bool force) override { forceAll_ = force; }
    // For use when something other than this device may have changed the graphics state. The back
    // end's caches, the group mask and the finer detail are all reset together, since a stale one
    // could let a needed update be skipped. The values in state_ stay, so the next draw sends the
    // same state afresh.
    void InvalidateStateCache() override
    {
        backend_->InvalidateCaches();
        dirty_ = GPUGROUP_ALL;
        detail_.All();
    }
    const GpuStats& GetStats() const override { return stats_; }
    // Assigns in place, so the pointer the back end holds to stats_ stays valid.
    void ResetStats() override { stats_ = GpuStats(); }

    GpuResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                            GpuFormat format, GpuPool pool, GpuTexture** texture) override;
    GpuResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, GpuFormat format,
                                GpuPool pool, GpuCubeTexture** texture) override;
    GpuResult CreateRenderTarget(uint32_t width, uint32_t height, GpuFormat format,
                                 GpuMultisampleType multiSample, uint32_t quality, bool lockable,
                                 GpuSurface** surface) override;
    GpuResult CreateDepthStencilSurface(uint32_t width, uint32_t height, GpuFormat format,
                                        GpuMultisampleType multiSample, uint32_t quality, bool discard,
                                        GpuSurface** surface) override;
    GpuResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, GpuFormat format, GpuPool pool,
                                          GpuSurface** surface) override;
    GpuResult CreateVertexBuffer(uint32_t length, uint32_t usage, GpuPool pool,
                                 GpuVertexBuffer** buffer) override;
    GpuResult CreateIndexBuffer(uint32_t length, uint32_t usage, GpuFormat format, GpuPool pool,
                                GpuIndexBuffer** buffer) override;
    GpuResult CreateVertexDeclaration(const GpuVertexElement* elements,
                                      GpuVertexDeclaration** declaration) override;
    GpuResult CreateVertexShader(const uint32_t* code, size_t words, GpuVertexShader** shader) override;
    GpuResult CreatePixelShader(const uint32_t* code, size_t words, GpuPixelShader** shader) override;
    GpuResult CreateVertexShaderWithText(const uint32_t* code, size_t words, const std::string& text,
                                         bool codeValidated, GpuVertexShader** shader) override;
    GpuResult CreatePixelShaderWithText(const uint32_t* code, size_t words, const std::string& text,
                                        bool codeValidated, GpuPixelShader** shader) override;
    GpuResult LinkShaders(GpuVertexShader* vs, GpuPixelShader* ps, std::string* error) override;

    GpuResult GetBackBuffer(uint32_t swapChain, uint32_t index, GpuSurface** surface) override;
    GpuResult GetDepthStencilSurface(GpuSurface** surface) override;
    GpuResult GetRenderTarget(uint32_t index, GpuSurface** surface) override;
    GpuResult SetRenderTarget(uint32_t index, GpuSurface* surface) override;
    GpuResult SetDepthStencilSurface(GpuSurface* surface) override;
    GpuResult StretchRect(GpuSurface* source, const GpuRect* sourceRect, GpuSurface* dest,
                          const GpuRect* destRect, GpuTextureFilterType filter) override;
    GpuResult GetRenderTargetData(GpuSurface* renderTarget, GpuSurface* dest) override;
    GpuResult ReadSurface(GpuSurface* surface, std::vector<uint8_t>* pixels) override;

    GpuResult SetRenderState(GpuRenderStateType state, uint32_t value) override;
    // An unknown state reads as 0, which a caller cannot tell from a state whose value is 0.
    uint32_t GetRenderState(GpuRenderStateType state) const override
    {
        return state < GpuRenderStateCount ? state_.renderStates[state] : 0;
    }
    GpuResult SetSamplerState(uint32_t stage, GpuSamplerStateType type, uint32_t value) override;
    // Both indices are checked before the table is read, and either one out of range gives 0.
    uint32_t GetSamplerState(uint32_t stage, GpuSamplerStateType type) const override
    {
        return stage < GpuMaxTextureStages && type < GpuSamplerStateCount ? state_.samplerStates[stage][type]
                                                                          : 0;
    }
    GpuResult SetTexture(uint32_t stage, GpuBaseTexture* texture) override;
    // The pointer is borrowed: no reference is added, unlike GetTexture in Direct3D 9, so the
    // caller must not release it. Null means either an empty stage or a stage out of range.
    GpuBaseTexture* GetTexture(uint32_t stage) const override
    {
        return stage < GpuMaxTextureStages ? boundTextures_[stage] : nullptr;
    }
    GpuResult SetStreamSource(uint32_t stream, GpuVertexBuffer* buffer, uint32_t offset,
                              uint32_t stride) override;
    GpuResult SetStreamSourceFreq(uint32_t stream, uint32_t setting) override;
    GpuResult SetIndices(GpuIndexBuffer* buffer) override;
    GpuResult SetVertexDeclaration(GpuVertexDeclaration* declaration) override;
    GpuResult SetVertexShader(GpuVertexShader* shader) override;
    GpuResult SetPixelShader(GpuPixelShader* shader) override;
    GpuResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    GpuResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    GpuResult GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) const override;
    GpuResult GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) const override;
    GpuResult SetViewport(const GpuViewport& viewport) override;
    // Copies the stored viewport, so later changes to the device do not reach the caller's struct.
    // The scissor getter below works the same way.
    GpuResult GetViewport(GpuViewport* viewport) const override
    {
        if (!viewport)
            return GPUERR_INVALIDCALL;
        *viewport = state_.viewport;
        return GPU_OK;
    }
    GpuResult SetScissorRect(const GpuRect& rect) override;
    GpuResult GetScissorRect(GpuRect* rect) const override
    {
        if (!rect)
            return GPUERR_INVALIDCALL;
        *rect = state_.scissor;
        return GPU_OK;
    }

    GpuResult Clear(uint32_t count, const GpuRect* rects, uint32_t flags, GpuColour colour, float z,
                    uint32_t stencil) override;
    GpuResult DrawPrimitive(GpuPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    GpuResult DrawIndexedPrimitive(GpuPrimitiveType type, int32_t baseVertexIndex, uint32_t minIndex,
                                   uint32_t numVertices, uint32_t startIndex,
                                   uint32_t primitiveCount) override;
    GpuResult DrawPrimitiveUP(GpuPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                              uint32_t stride) override;

private:
    // Only adds bits, so marks from several setters build up until a flush. A setter that changes
    // state_ without marking its group would leave the back end drawing with the old value.
    void MarkDirty(uint32_t groups) { dirty_ |= groups; }
    void Flush();
    GpuResult Draw(GpuDrawCall& call);
    GpuTextureCore* NewTextureCore(GpuTextureCore::Kind kind, uint32_t width, uint32_t height,
                                   uint32_t levels, uint32_t usage, GpuFormat format, GpuPool pool,
                                   GpuMultisampleType ms, GpuResult* result);
    bool MakeBackBuffer();
    void ReleaseBackBuffer();
    void UnbindAll();
    void ResetTargetsToBackBuffer();
    GpuSurfaceImpl* SurfaceImplOf(const GpuSurfaceRef& ref);
    GpuResult ShaderCommon(bool vertex, const uint32_t* code, size_t words, const std::string* text,
                           bool validated, GpuShaderCore** out);
    // Impl is the concrete class to build and Shader the public interface returned. Impl appears
    // in no argument, so callers must name it, while Shader is deduced from the last one.
    template <typename Impl, typename Shader>
    GpuResult CreateShaderObject(bool vertex, const uint32_t* code, size_t words, const std::string* text,
                                 bool validated, Shader** shader);

    // Sole owner of the back end, which goes when the device does.
    std::unique_ptr<GpuBackend> backend_;
    GpuPresentParameters params_;
    GpuStats stats_;
    GpuLostState lost_;
    // Holds cores rather than public objects, and is handed whole to the back end at each flush,
    // clear and draw.
    GpuShadowState state_;
    // Records changes more finely than the group mask and goes with it to the back end's Flush, so
    // that a dirty group need not be sent in full.
    GpuDirtyDetail detail_;
    // Starts with every group marked, because nothing has yet been sent to a new back end.
    uint32_t dirty_ = GPUGROUP_ALL;
    bool forceAll_ = false;
    uint64_t serial_ = 0;
    uint32_t liveDefaultPool_ = 0;
    GpuSurfaceImpl* backBuffer_ = nullptr;
    GpuSurfaceImpl* autoDepth_ = nullptr;
    // Public objects bound, each holding one reference while bound.
    GpuBaseTexture* boundTextures_[GpuMaxTextureStages] = {};
    // The bound arrays and state_ describe the same bindings, one by public object and one by
    // core, so they must change together. The reference held here keeps the public object alive,
    // and with it the core that state_ points at, after the caller has released its own.
    GpuVertexBuffer* boundStreams_[GpuMaxStreams] = {};
    GpuIndexBuffer* boundIndices_ = nullptr;
    GpuVertexDeclaration* boundDeclaration_ = nullptr;
    GpuVertexShader* boundVertexShader_ = nullptr;
    GpuPixelShader* boundPixelShader_ = nullptr;
    GpuSurface* boundColour_[4] = {};
    GpuSurface* boundDepth_ = nullptr;
};

// Points a binding slot at an object, holding one reference while it is bound.
template <typename T> void Rebind(T*& slot, T* object)
{
    // Binding the same object again changes no count, so repeated calls cannot pile up references.
    if (slot == object)
        return;
    // The new object gains its reference before the old one loses its own, in case releasing the
    // old object would drop the last reference to the new. An object created with count 1 goes to
    // 2 when bound, back to 1 when its creator lets go, and is deleted when the slot is set to
    // null.
    if (object)
        object->AddRef();
    if (slot)
        slot->Release();
    slot = object;
}

// The public face of a two-dimensional texture. It owns its core: the core's data and settings are
// used through this object, and its destructor hands the core back to the device. The count is a
// plain integer, so AddRef and Release on one object must not run on two threads at once.
class GpuTextureImpl final : public GpuTexture
{
public:
    // The core gets a pointer back to its public object, so code holding only the core can find
    // it. The count starts at 1, which belongs to whoever created the texture.
    explicit GpuTextureImpl(GpuTextureCore* core) : core_(core) { core_->owner = this; }
    ~GpuTextureImpl() override { core_->device->DestroyTextureCore(core_); }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        // The new count is copied to a local because refs_ no longer exists once the object has
        // deleted itself.
        uint32_t n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }
    GpuResourceType GetType() const override { return GPURTYPE_TEXTURE; }
    GpuPool GetPool() const override { return core_->pool; }
    uint32_t GetLevelCount() const override { return core_->levels; }
    GpuFormat GetFormat() const override { return core_->format; }
    uint32_t GetUsage() const override { return core_->usage; }
    // Goes straight to the back end with the core and leaves the device's dirty groups alone.
    void GenerateMipSubLevels() override { core_->device->Backend().GenerateMips(*core_); }
    GpuResult GetLevelDesc(uint32_t level, GpuSurfaceDesc* desc) const override
    {
        // Levels count from 0, so a texture with 4 levels accepts 0 to 3. On failure desc is left
        // as it was.
        if (level >= core_->levels || !desc)
            return GPUERR_INVALIDCALL;
        *desc = {core_->format,
                 GPURTYPE_SURFACE,
                 core_->usage,
                 core_->pool,
                 core_->multiSample,
                 0,
                 core_->LevelWidth(level),
                 core_->LevelHeight(level)};
        return GPU_OK;
    }
    // Level and pointer are not checked here but passed on to SurfaceOf as they came.
    GpuResult GetSurfaceLevel(uint32_t level, GpuSurface** surface) override
    {
        return core_->device->SurfaceOf(core_, 0, level, surface);
    }
    GpuResult LockRect(uint32_t level, GpuLockedRect* locked, const GpuRect* rect, uint32_t flags) override
    {
        return core_->device->LockTexture(core_, 0, level, locked, rect, flags);
    }
    GpuResult UnlockRect(uint32_t level) override { return core_->device->UnlockTexture(core_, 0, level); }
    GpuTextureCore* Core() { return core_; }

private:
    GpuTextureCore* core_;
    uint32_t refs_ = 1;
};

// Follows the plain texture in ownership and counting; the difference is that locks and surfaces
// name a face as well as a level. A change to the lifetime rules of one class belongs in the other
// too.
class GpuCubeTextureImpl final : public GpuCubeTexture
{
public:
    explicit GpuCubeTextureImpl(GpuTextureCore* core) : core_(core) { core_->owner = this; }
    ~GpuCubeTextureImpl() override { core_->device->DestroyTextureCore(core_); }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        uint32_t n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }
    GpuResourceType GetType() const override { return GPURTYPE_CUBETEXTURE; }
    GpuPool GetPool() const override { return core_->pool; }
    uint32_t GetLevelCount() const override { return core_->levels; }
    GpuFormat GetFormat() const override { return core_->format; }
    uint32_t GetUsage() const override { return core_->usage; }
    void GenerateMipSubLevels() override { core_->device->Backend().GenerateMips(*core_); }
    // Takes no face because a cube is created from a single edge length, so a level has the same
    // size on each face.
    GpuResult GetLevelDesc(uint32_t level, GpuSurfaceDesc* desc) const override
    {
        if (level >= core_->levels || !desc)
            return GPUERR_INVALIDCALL;
        *desc = {core_->format,
                 GPURTYPE_SURFACE,
                 core_->usage,
                 core_->pool,
                 core_->multiSample,
                 0,
                 core_->LevelWidth(level),
                 core_->LevelHeight(level)};
        return GPU_OK;
    }
    GpuResult GetCubeMapSurface(GpuCubeFace face, uint32_t level, GpuSurface** surface) override
    {
        return core_->device->SurfaceOf(core_, face, level, surface);
    }
    GpuResult LockRect(GpuCubeFace face, uint32_t level, GpuLockedRect* locked, const GpuRect* rect,
                       uint32_t flags) override
    {
        return core_->device->LockTexture(core_, face, level, locked, rect, flags);
    }
    GpuResult UnlockRect(GpuCubeFace face, uint32_t level) override
    {
        return core_->device->UnlockTexture(core_, face, level);
    }
    GpuTextureCore* Core() { return core_; }

private:
    GpuTextureCore* core_;
    uint32_t refs_ = 1;
};

// One template serves vertex and index buffers. Lock hands out a pointer into the core's copy in
// memory, and the last Unlock uploads the touched range to the back end. The lock's progress is
// kept in the core: its count, its range and its two flags.
template <typename Interface> class GpuBufferImpl final : public Interface
{
public:
    explicit GpuBufferImpl(GpuBufferCore* core) : core_(core) {}
    ~GpuBufferImpl() override { core_->device->DestroyBufferCore(core_); }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        uint32_t n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }
    // The answer comes from the core's flag, not from Interface, so the core must be made for the
    // same kind of buffer as the template argument.
    GpuResourceType GetType() const override
    {
        return core_->index ? GPURTYPE_INDEXBUFFER : GPURTYPE_VERTEXBUFFER;
    }
    GpuPool GetPool() const override { return core_->pool; }
    // There is no result to return, so a null desc is simply ignored.
    void GetDesc(GpuBufferDesc* desc) const override
    {
        if (desc)
            *desc = {core_->format, GetType(), core_->usage, core_->pool, core_->size};
    }
    GpuResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        // Once data is known to be valid it is set to null, so a Lock that fails later leaves no
        // stale pointer behind.
        if (!data)
            return GPUERR_INVALIDCALL;
        *data = nullptr;
        // Size 0 means the rest of the buffer: offset 200 in a buffer of 1000 locks 800 bytes. An
        // offset exactly at the end gives an empty lock, which succeeds.
        if (size == 0 && offset <= core_->size)
            size = core_->size - offset;
        // Compares by subtraction because offset plus size can wrap: 16 plus 0xFFFFFFF8 comes to 8
        // in 32 bits and would look valid. The offset is tested first so that the subtraction
        // cannot go below zero.
        if (offset > core_->size || size > core_->size - offset)
            return GPUERR_INVALIDCALL;
        // The first lock starts a fresh range and resets both flags, so nothing carries over from
        // an earlier lock.
        if (core_->lockCount == 0) {
            core_->lockLo = offset;
            core_->lockHi = offset + size;
            core_->lockDiscard = false;
            core_->lockReadOnly = true;
        } else {
            // Overlapping or nested locks grow one range that covers them all. Locks of 100 to 150
            // and 300 to 400 give 100 to 400, so the untouched bytes between are uploaded as well.
            core_->lockLo = std::min(core_->lockLo, offset);
            core_->lockHi = std::max(core_->lockHi, offset + size);
        }
        // One discarding lock makes the whole upload a discard, even if the other locks did not
        // ask for it.
        if (flags & GPULOCK_DISCARD)
            core_->lockDiscard = true;
        // The flag survives only if every lock in the group was read-only; a single writing lock
        // makes the upload necessary.
        if (!(flags & GPULOCK_READONLY))
            core_->lockReadOnly = false;
        ++core_->lockCount;
        *data = core_->data.data() + offset;
        return GPU_OK;
    }
    GpuResult Unlock() override
    {
        // An Unlock without a matching Lock fails here, before the count could drop below zero.
        if (core_->lockCount == 0)
            return GPUERR_INVALIDCALL;
        // Only the Unlock that brings the count to zero uploads, because until then another holder
        // may still be writing. Read-only and empty ranges send nothing.
        if (--core_->lockCount == 0 && !core_->lockReadOnly && core_->lockHi > core_->lockLo) {
            core_->device->Backend().UploadBuffer(*core_, core_->lockLo, core_->lockHi - core_->lockLo,
                                                  core_->lockDiscard);
        }
        return GPU_OK;
    }
    GpuBufferCore* Core() { return core_; }

private:
    GpuBufferCore* core_;
    uint32_t refs_ = 1;
};
using GpuVertexBufferImpl = GpuBufferImpl<GpuVertexBuffer>;
using GpuIndexBufferImpl = GpuBufferImpl<GpuIndexBuffer>;

// Wraps a vertex declaration with the same counting as the textures. It keeps its own device
// pointer for the destructor, where textures and buffers go through the core's.
class GpuDeclarationImpl final : public GpuVertexDeclaration
{
public:
    GpuDeclarationImpl(GpuDeviceCore* device, GpuDeclarationCore* core) : device_(device), core_(core) {}
    ~GpuDeclarationImpl() override { device_->DestroyDeclarationCore(core_); }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        uint32_t n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }
    // Returns a reference into the core, so it must not be used after the last Release.
    const std::vector<GpuVertexElement>& GetElements() const override { return core_->elements; }
    GpuDeclarationCore* Core() { return core_; }

private:
    GpuDeviceCore* device_;
    GpuDeclarationCore* core_;
    uint32_t refs_ = 1;
};

// Shared by vertex and pixel shaders, which differ here only in the interface they implement. The
// core holds both the original code and its translation, and it is the translations that Draw
// compares before it lets a pair of shaders be used.
template <typename Interface> class GpuShaderImpl final : public Interface
{
public:
    GpuShaderImpl(GpuDeviceCore* device, GpuShaderCore* core) : device_(device), core_(core) {}
    ~GpuShaderImpl() override { device_->DestroyShaderCore(core_); }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        uint32_t n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }
    // Both getters return references into the core, not copies, and these end with the shader
    // object. This one gives the code words, the next the GLSL text made from them.
    const std::vector<uint32_t>& GetFunction() const override { return core_->code; }
    const std::string& GetBackEndText() const override { return core_->translated.glsl; }
    GpuShaderCore* Core() { return core_; }

private:
    GpuDeviceCore* device_;
    GpuShaderCore* core_;
    uint32_t refs_ = 1;
};
using GpuVertexShaderImpl = GpuShaderImpl<GpuVertexShader>;
using GpuPixelShaderImpl = GpuShaderImpl<GpuPixelShader>;

// Finds the core behind a public texture by trying each concrete class in turn. Null in gives null
// out, and so does a class not listed here, so a new kind of texture needs its own branch or it
// will look like no texture at all.
inline GpuTextureCore* CoreOfTexture(GpuBaseTexture* texture)
{
    if (!texture)
        return nullptr;
    if (auto* t = dynamic_cast<GpuTextureImpl*>(texture))
        return t->Core();
    if (auto* c = dynamic_cast<GpuCubeTextureImpl*>(texture))
        return c->Core();
    return nullptr;
}
