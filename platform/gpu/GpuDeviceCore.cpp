// The device front end shared by the GL and null back ends: argument checks, the shadow state
// with its dirty groups, resources and their CPU copies, reference counts, Reset and the
// lost-device results. Back ends see only flushes of dirty groups and draws.
#include "platform/gpu/GpuDeviceCore.h"

#include "platform/gpu/GpuShaderCompiler.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t GroupOfRenderState(uint32_t state)
{
    switch (state) {
    case GPURS_ALPHABLENDENABLE:
    case GPURS_SRCBLEND:
    case GPURS_DESTBLEND:
    case GPURS_BLENDOP:
    case GPURS_SEPARATEALPHABLENDENABLE:
    case GPURS_SRCBLENDALPHA:
    case GPURS_DESTBLENDALPHA:
    case GPURS_BLENDOPALPHA:
    case GPURS_BLENDFACTOR:
        return GPUGROUP_BLEND;
    case GPURS_ZENABLE:
    case GPURS_ZWRITEENABLE:
    case GPURS_ZFUNC:
    case GPURS_DEPTHBIAS:
    case GPURS_SLOPESCALEDEPTHBIAS:
        return GPUGROUP_DEPTH;
    case GPURS_STENCILENABLE:
    case GPURS_STENCILFAIL:
    case GPURS_STENCILZFAIL:
    case GPURS_STENCILPASS:
    case GPURS_STENCILFUNC:
    case GPURS_STENCILREF:
    case GPURS_STENCILMASK:
    case GPURS_STENCILWRITEMASK:
        return GPUGROUP_STENCIL;
    case GPURS_CULLMODE:
    case GPURS_FILLMODE:
    case GPURS_SCISSORTESTENABLE:
        return GPUGROUP_RASTER;
    case GPURS_COLORWRITEENABLE:
    case GPURS_COLORWRITEENABLE1:
    case GPURS_COLORWRITEENABLE2:
    case GPURS_COLORWRITEENABLE3:
        return GPUGROUP_COLOURMASK;
    case GPURS_ALPHATESTENABLE:
    case GPURS_ALPHAREF:
    case GPURS_ALPHAFUNC:
        return GPUGROUP_ALPHATEST;
    default:
        return 0; // stored, but nothing in GL depends on it
    }
}

void SetDefaultStates(GpuShadowState& s, bool depthEnabled)
{
    std::fill(std::begin(s.renderStates), std::end(s.renderStates), 0u);
    uint32_t* rs = s.renderStates;
    rs[GPURS_ZENABLE] = depthEnabled ? GPUZB_TRUE : GPUZB_FALSE;
    rs[GPURS_FILLMODE] = GPUFILL_SOLID;
    rs[GPURS_SHADEMODE] = GPUSHADE_GOURAUD;
    rs[GPURS_ZWRITEENABLE] = 1;
    rs[GPURS_LASTPIXEL] = 1;
    rs[GPURS_SRCBLEND] = GPUBLEND_ONE;
    rs[GPURS_DESTBLEND] = GPUBLEND_ZERO;
    rs[GPURS_CULLMODE] = GPUCULL_CCW;
    rs[GPURS_ZFUNC] = GPUCMP_LESSEQUAL;
    rs[GPURS_ALPHAFUNC] = GPUCMP_ALWAYS;
    rs[GPURS_STENCILFAIL] = rs[GPURS_STENCILZFAIL] = rs[GPURS_STENCILPASS] = GPUSTENCILOP_KEEP;
    rs[GPURS_STENCILFUNC] = GPUCMP_ALWAYS;
    rs[GPURS_STENCILMASK] = rs[GPURS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[GPURS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[GPURS_CLIPPING] = 1;
    rs[GPURS_LIGHTING] = 1;
    rs[GPURS_MULTISAMPLEANTIALIAS] = 1;
    rs[GPURS_COLORWRITEENABLE] = rs[GPURS_COLORWRITEENABLE1] = rs[GPURS_COLORWRITEENABLE2] =
        rs[GPURS_COLORWRITEENABLE3] = 0xF;
    rs[GPURS_BLENDOP] = rs[GPURS_BLENDOPALPHA] = GPUBLENDOP_ADD;
    rs[GPURS_BLENDFACTOR] = 0xFFFFFFFFu;
    rs[GPURS_SRCBLENDALPHA] = GPUBLEND_ONE;
    rs[GPURS_DESTBLENDALPHA] = GPUBLEND_ZERO;
    for (auto& stage : s.samplerStates) {
        std::fill(std::begin(stage), std::end(stage), 0u);
        stage[GPUSAMP_ADDRESSU] = stage[GPUSAMP_ADDRESSV] = stage[GPUSAMP_ADDRESSW] = GPUTADDRESS_WRAP;
        stage[GPUSAMP_MAGFILTER] = stage[GPUSAMP_MINFILTER] = GPUTEXF_POINT;
        stage[GPUSAMP_MIPFILTER] = GPUTEXF_NONE;
        stage[GPUSAMP_MAXANISOTROPY] = 1;
    }
    std::fill(std::begin(s.vsConstants), std::end(s.vsConstants), 0.0f);
    std::fill(std::begin(s.psConstants), std::end(s.psConstants), 0.0f);
}

uint32_t MaxLevels(uint32_t w, uint32_t h)
{
    uint32_t n = 1;
    while (w > 1 || h > 1) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        ++n;
    }
    return n;
}

constexpr uint32_t kMaxTextureSize = 16384;

} // namespace

// ---- Objects -------------------------------------------------------------------------------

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

    GpuSurfaceRef Ref() const { return {core_, face_, level_}; }

private:
    GpuTextureCore* core_;
    uint32_t face_, level_;
    bool standalone_;
    uint32_t refs_ = 1;
};

class GpuDeviceCore final : public GpuDevice
{
public:
    GpuDeviceCore(std::unique_ptr<GpuBackend> backend) : backend_(std::move(backend))
    {
        backend_->stats = &stats_;
        backend_->lost = &lost_;
    }
    ~GpuDeviceCore() override;
    bool Initialise(const GpuPresentParameters& params);

    // Resource bookkeeping used by the objects.
    uint64_t NextSerial() { return ++serial_; }
    GpuBackend& Backend() { return *backend_; }
    void DestroyTextureCore(GpuTextureCore* core);
    void DestroyBufferCore(GpuBufferCore* core);
    void DestroyShaderCore(GpuShaderCore* core);
    void DestroyDeclarationCore(GpuDeclarationCore* core);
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
    GpuResult BeginScene() override { return GPU_OK; }
    GpuResult EndScene() override { return GPU_OK; }
    const GpuPresentParameters& GetPresentParameters() const override { return params_; }
    const char* GetBackEndName() const override { return backend_->Name(); }
    GpuNullControl* GetNullControl() override { return backend_->NullControl(); }

    void SetForceAllDirty(bool force) override { forceAll_ = force; }
    void InvalidateStateCache() override
    {
        backend_->InvalidateCaches();
        dirty_ = GPUGROUP_ALL;
        detail_.All();
    }
    const GpuStats& GetStats() const override { return stats_; }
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
    uint32_t GetRenderState(GpuRenderStateType state) const override
    {
        return state < GpuRenderStateCount ? state_.renderStates[state] : 0;
    }
    GpuResult SetSamplerState(uint32_t stage, GpuSamplerStateType type, uint32_t value) override;
    uint32_t GetSamplerState(uint32_t stage, GpuSamplerStateType type) const override
    {
        return stage < GpuMaxTextureStages && type < GpuSamplerStateCount ? state_.samplerStates[stage][type]
                                                                          : 0;
    }
    GpuResult SetTexture(uint32_t stage, GpuBaseTexture* texture) override;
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
    template <typename Impl, typename Shader>
    GpuResult CreateShaderObject(bool vertex, const uint32_t* code, size_t words, const std::string* text,
                                 bool validated, Shader** shader);

    std::unique_ptr<GpuBackend> backend_;
    GpuPresentParameters params_;
    GpuStats stats_;
    GpuLostState lost_;
    GpuShadowState state_;
    GpuDirtyDetail detail_;
    uint32_t dirty_ = GPUGROUP_ALL;
    bool forceAll_ = false;
    uint64_t serial_ = 0;
    uint32_t liveDefaultPool_ = 0;
    GpuSurfaceImpl* backBuffer_ = nullptr;
    GpuSurfaceImpl* autoDepth_ = nullptr;
    // Public objects bound, each holding one reference while bound.
    GpuBaseTexture* boundTextures_[GpuMaxTextureStages] = {};
    GpuVertexBuffer* boundStreams_[GpuMaxStreams] = {};
    GpuIndexBuffer* boundIndices_ = nullptr;
    GpuVertexDeclaration* boundDeclaration_ = nullptr;
    GpuVertexShader* boundVertexShader_ = nullptr;
    GpuPixelShader* boundPixelShader_ = nullptr;
    GpuSurface* boundColour_[4] = {};
    GpuSurface* boundDepth_ = nullptr;
};

namespace {

template <typename T> void Rebind(T*& slot, T* object)
{
    if (slot == object)
        return;
    if (object)
        object->AddRef();
    if (slot)
        slot->Release();
    slot = object;
}

class GpuTextureImpl final : public GpuTexture
{
public:
    explicit GpuTextureImpl(GpuTextureCore* core) : core_(core) { core_->owner = this; }
    ~GpuTextureImpl() override { core_->device->DestroyTextureCore(core_); }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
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
    void GenerateMipSubLevels() override { core_->device->Backend().GenerateMips(*core_); }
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
    GpuResourceType GetType() const override
    {
        return core_->index ? GPURTYPE_INDEXBUFFER : GPURTYPE_VERTEXBUFFER;
    }
    GpuPool GetPool() const override { return core_->pool; }
    void GetDesc(GpuBufferDesc* desc) const override
    {
        if (desc)
            *desc = {core_->format, GetType(), core_->usage, core_->pool, core_->size};
    }
    GpuResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        if (!data)
            return GPUERR_INVALIDCALL;
        *data = nullptr;
        if (size == 0 && offset <= core_->size)
            size = core_->size - offset;
        if (offset > core_->size || size > core_->size - offset)
            return GPUERR_INVALIDCALL;
        if (core_->lockCount == 0) {
            core_->lockLo = offset;
            core_->lockHi = offset + size;
            core_->lockDiscard = false;
            core_->lockReadOnly = true;
        } else {
            core_->lockLo = std::min(core_->lockLo, offset);
            core_->lockHi = std::max(core_->lockHi, offset + size);
        }
        if (flags & GPULOCK_DISCARD)
            core_->lockDiscard = true;
        if (!(flags & GPULOCK_READONLY))
            core_->lockReadOnly = false;
        ++core_->lockCount;
        *data = core_->data.data() + offset;
        return GPU_OK;
    }
    GpuResult Unlock() override
    {
        if (core_->lockCount == 0)
            return GPUERR_INVALIDCALL;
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
    const std::vector<GpuVertexElement>& GetElements() const override { return core_->elements; }
    GpuDeclarationCore* Core() { return core_; }

private:
    GpuDeviceCore* device_;
    GpuDeclarationCore* core_;
    uint32_t refs_ = 1;
};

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

GpuTextureCore* CoreOfTexture(GpuBaseTexture* texture)
{
    if (!texture)
        return nullptr;
    if (auto* t = dynamic_cast<GpuTextureImpl*>(texture))
        return t->Core();
    if (auto* c = dynamic_cast<GpuCubeTextureImpl*>(texture))
        return c->Core();
    return nullptr;
}

} // namespace

// ---- Surfaces ------------------------------------------------------------------------------

GpuSurfaceImpl::~GpuSurfaceImpl()
{
    if (standalone_)
        core_->device->DestroyTextureCore(core_);
}

uint32_t GpuSurfaceImpl::AddRef()
{
    if (!standalone_)
        return core_->owner->AddRef();
    return ++refs_;
}

uint32_t GpuSurfaceImpl::Release()
{
    if (!standalone_)
        return core_->owner->Release();
    uint32_t n = --refs_;
    if (n == 0)
        delete this;
    return n;
}

void GpuSurfaceImpl::GetDesc(GpuSurfaceDesc* desc) const
{
    if (desc)
        *desc = {core_->format,
                 GPURTYPE_SURFACE,
                 core_->usage,
                 core_->pool,
                 core_->multiSample,
                 0,
                 core_->LevelWidth(level_),
                 core_->LevelHeight(level_)};
}

GpuResult GpuSurfaceImpl::LockRect(GpuLockedRect* locked, const GpuRect* rect, uint32_t flags)
{
    return core_->device->LockTexture(core_, face_, level_, locked, rect, flags);
}

GpuResult GpuSurfaceImpl::UnlockRect()
{
    return core_->device->UnlockTexture(core_, face_, level_);
}

GpuBaseTexture* GpuSurfaceImpl::GetContainer() const
{
    return standalone_ ? nullptr : static_cast<GpuBaseTexture*>(core_->owner);
}

// ---- Device --------------------------------------------------------------------------------

GpuDeviceCore::~GpuDeviceCore()
{
    UnbindAll();
    ReleaseBackBuffer();
}

bool GpuDeviceCore::Initialise(const GpuPresentParameters& params)
{
    params_ = params;
    if (!MakeBackBuffer())
        return false;
    backend_->SetSwapInterval(params_.presentationInterval);
    SetDefaultStates(state_, params_.enableAutoDepthStencil);
    ResetTargetsToBackBuffer();
    dirty_ = GPUGROUP_ALL;
    detail_.All();
    return true;
}

bool GpuDeviceCore::MakeBackBuffer()
{
    if (params_.backBufferWidth == 0 || params_.backBufferHeight == 0) {
        uint32_t w = 0, h = 0;
        backend_->GetDrawableSize(&w, &h);
        if (params_.backBufferWidth == 0)
            params_.backBufferWidth = w ? w : 640;
        if (params_.backBufferHeight == 0)
            params_.backBufferHeight = h ? h : 480;
    }
    if (params_.backBufferFormat == GPUFMT_UNKNOWN)
        params_.backBufferFormat = GPUFMT_X8R8G8B8;
    GpuResult r = GPU_OK;
    GpuTextureCore* colour = NewTextureCore(
        GpuTextureCore::Surface, params_.backBufferWidth, params_.backBufferHeight, 1, GPUUSAGE_RENDERTARGET,
        params_.backBufferFormat, GPUPOOL_DEFAULT, GPUMULTISAMPLE_NONE, &r);
    if (!colour)
        return false;
    colour->internal = true;
    backBuffer_ = new GpuSurfaceImpl(colour, 0, 0, true);
    colour->owner = backBuffer_;
    if (params_.enableAutoDepthStencil) {
        GpuTextureCore* depth = NewTextureCore(
            GpuTextureCore::Surface, params_.backBufferWidth, params_.backBufferHeight, 1,
            GPUUSAGE_DEPTHSTENCIL, params_.autoDepthStencilFormat, GPUPOOL_DEFAULT, GPUMULTISAMPLE_NONE, &r);
        if (!depth) {
            ReleaseBackBuffer();
            return false;
        }
        depth->internal = true;
        autoDepth_ = new GpuSurfaceImpl(depth, 0, 0, true);
        depth->owner = autoDepth_;
    }
    return true;
}

void GpuDeviceCore::ReleaseBackBuffer()
{
    GpuSafeRelease(backBuffer_);
    GpuSafeRelease(autoDepth_);
}

void GpuDeviceCore::UnbindAll()
{
    for (auto& t : boundTextures_)
        Rebind(t, static_cast<GpuBaseTexture*>(nullptr));
    for (auto& s : boundStreams_)
        Rebind(s, static_cast<GpuVertexBuffer*>(nullptr));
    Rebind(boundIndices_, static_cast<GpuIndexBuffer*>(nullptr));
    Rebind(boundDeclaration_, static_cast<GpuVertexDeclaration*>(nullptr));
    Rebind(boundVertexShader_, static_cast<GpuVertexShader*>(nullptr));
    Rebind(boundPixelShader_, static_cast<GpuPixelShader*>(nullptr));
    for (auto& c : boundColour_)
        Rebind(c, static_cast<GpuSurface*>(nullptr));
    Rebind(boundDepth_, static_cast<GpuSurface*>(nullptr));
    for (auto& t : state_.textures)
        t = nullptr;
    for (auto& s : state_.streams)
        s = GpuStreamState();
    state_.indices = nullptr;
    state_.declaration = nullptr;
    state_.vertexShader = state_.pixelShader = nullptr;
    for (auto& c : state_.colour)
        c = GpuSurfaceRef();
    state_.depth = GpuSurfaceRef();
    dirty_ = GPUGROUP_ALL;
    detail_.All();
}

void GpuDeviceCore::ResetTargetsToBackBuffer()
{
    Rebind(boundColour_[0], static_cast<GpuSurface*>(backBuffer_));
    state_.colour[0] = backBuffer_->Ref();
    Rebind(boundDepth_, static_cast<GpuSurface*>(autoDepth_));
    state_.depth = autoDepth_ ? autoDepth_->Ref() : GpuSurfaceRef();
    state_.viewport = {0, 0, params_.backBufferWidth, params_.backBufferHeight, 0.0f, 1.0f};
    state_.scissor = {0, 0, int32_t(params_.backBufferWidth), int32_t(params_.backBufferHeight)};
    MarkDirty(GPUGROUP_TARGETS | GPUGROUP_VIEWPORT | GPUGROUP_SCISSOR);
}

GpuTextureCore* GpuDeviceCore::NewTextureCore(GpuTextureCore::Kind kind, uint32_t width, uint32_t height,
                                              uint32_t levels, uint32_t usage, GpuFormat format, GpuPool pool,
                                              GpuMultisampleType ms, GpuResult* result)
{
    const GpuFormatInfo* info = GpuGetFormatInfo(format);
    *result = GPUERR_INVALIDCALL;
    if (!info || width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize)
        return nullptr;
    if ((usage & GPUUSAGE_DEPTHSTENCIL) && !info->depth)
        return nullptr;
    if (info->depth && !(usage & GPUUSAGE_DEPTHSTENCIL) && pool != GPUPOOL_SYSTEMMEM)
        return nullptr;
    if ((usage & (GPUUSAGE_RENDERTARGET | GPUUSAGE_DEPTHSTENCIL)) && pool != GPUPOOL_DEFAULT)
        return nullptr;
    if ((usage & GPUUSAGE_RENDERTARGET) && (info->compressed || info->depth))
        return nullptr;
    if (ms != GPUMULTISAMPLE_NONE && (kind != GpuTextureCore::Surface || ms > GPUMULTISAMPLE_8_SAMPLES))
        return nullptr;
    if (ms != GPUMULTISAMPLE_NONE) {
        // As Direct3D 9 refuses a sample count the device lacks (GL would quietly give fewer), so
        // that the caller reaches its fallback.
        GpuCaps caps;
        backend_->GetCaps(&caps);
        if (uint32_t(ms) > caps.maxMultiSamples) {
            *result = GPUERR_NOTAVAILABLE;
            return nullptr;
        }
    }
    uint32_t maxLevels = MaxLevels(width, height);
    if (levels == 0 || levels > maxLevels)
        levels = levels == 0 ? maxLevels : maxLevels;
    if ((usage & GPUUSAGE_AUTOGENMIPMAP) && levels == 0)
        levels = maxLevels;

    auto* core = new GpuTextureCore;
    core->device = this;
    core->serial = NextSerial();
    core->kind = kind;
    core->format = format;
    core->width = width;
    core->height = height;
    core->levels = levels;
    core->usage = usage;
    core->pool = pool;
    core->multiSample = ms;
    core->lockable = pool != GPUPOOL_DEFAULT || (usage & GPUUSAGE_DYNAMIC);
    core->hasStore = core->lockable || backend_->KeepsEverythingInMemory();
    uint32_t faces = core->Faces();
    core->surfaces.assign(size_t(faces) * levels, nullptr);
    core->locks.assign(size_t(faces) * levels, GpuTextureCore::Unlocked);
    if (core->hasStore) {
        core->store.resize(size_t(faces) * levels);
        for (uint32_t f = 0; f < faces; ++f)
            for (uint32_t l = 0; l < levels; ++l)
                core->store[f * levels + l].assign(size_t(GpuRowPitch(format, core->LevelWidth(l))) *
                                                       GpuRowCount(format, core->LevelHeight(l)),
                                                   0);
    }
    bool gpuSide = pool == GPUPOOL_DEFAULT || pool == GPUPOOL_MANAGED;
    if (gpuSide && !backend_->CreateTexture(*core)) {
        delete core;
        *result = GPUERR_OUTOFVIDEOMEMORY;
        return nullptr;
    }
    if (gpuSide)
        backend_->Count(GpuCallKind::Create);
    if (pool == GPUPOOL_DEFAULT)
        ++liveDefaultPool_;
    *result = GPU_OK;
    return core;
}

void GpuDeviceCore::DestroyTextureCore(GpuTextureCore* core)
{
    for (GpuSurfaceImpl* s : core->surfaces)
        delete s;
    if (core->pool == GPUPOOL_DEFAULT || core->pool == GPUPOOL_MANAGED) {
        backend_->DestroyTexture(*core);
        backend_->Count(GpuCallKind::Destroy);
    }
    if (core->pool == GPUPOOL_DEFAULT)
        --liveDefaultPool_;
    delete core;
}

void GpuDeviceCore::DestroyBufferCore(GpuBufferCore* core)
{
    backend_->DestroyBuffer(*core);
    backend_->Count(GpuCallKind::Destroy);
    if (core->pool == GPUPOOL_DEFAULT)
        --liveDefaultPool_;
    delete core;
}

void GpuDeviceCore::DestroyShaderCore(GpuShaderCore* core)
{
    backend_->DestroyShader(*core);
    backend_->Count(GpuCallKind::Destroy);
    delete core;
}

void GpuDeviceCore::DestroyDeclarationCore(GpuDeclarationCore* core)
{
    backend_->DestroyDeclaration(*core);
    delete core;
}

GpuResult GpuDeviceCore::SurfaceOf(GpuTextureCore* core, uint32_t face, uint32_t level, GpuSurface** surface)
{
    if (!surface)
        return GPUERR_INVALIDCALL;
    *surface = nullptr;
    if (level >= core->levels || face >= core->Faces())
        return GPUERR_INVALIDCALL;
    GpuSurfaceImpl*& slot = core->surfaces[face * core->levels + level];
    if (!slot)
        slot = new GpuSurfaceImpl(core, face, level, false);
    core->owner->AddRef();
    *surface = slot;
    return GPU_OK;
}

GpuSurfaceImpl* GpuDeviceCore::SurfaceImplOf(const GpuSurfaceRef& ref)
{
    if (!ref.core)
        return nullptr;
    if (ref.core->kind == GpuTextureCore::Surface)
        return static_cast<GpuSurfaceImpl*>(ref.core->owner);
    GpuSurfaceImpl*& slot = ref.core->surfaces[ref.face * ref.core->levels + ref.level];
    if (!slot)
        slot = new GpuSurfaceImpl(ref.core, ref.face, ref.level, false);
    return slot;
}

GpuResult GpuDeviceCore::LockTexture(GpuTextureCore* core, uint32_t face, uint32_t level,
                                     GpuLockedRect* locked, const GpuRect* rect, uint32_t flags)
{
    if (!locked || level >= core->levels || face >= core->Faces())
        return GPUERR_INVALIDCALL;
    locked->bits = nullptr;
    locked->pitch = 0;
    if (!core->lockable || !core->hasStore)
        return GPUERR_INVALIDCALL;
    // A level is locked once at a time, as in Direct3D 9.
    uint8_t& lockState = core->locks[face * core->levels + level];
    if (lockState != GpuTextureCore::Unlocked)
        return GPUERR_INVALIDCALL;
    uint32_t w = core->LevelWidth(level), h = core->LevelHeight(level);
    GpuRect r = rect ? *rect : GpuRect{0, 0, int32_t(w), int32_t(h)};
    if (r.left < 0 || r.top < 0 || r.right > int32_t(w) || r.bottom > int32_t(h) || r.left >= r.right ||
        r.top >= r.bottom)
        return GPUERR_INVALIDCALL;
    const GpuFormatInfo* info = GpuGetFormatInfo(core->format);
    if (info->compressed && ((r.left | r.top) & 3))
        return GPUERR_INVALIDCALL;
    if (core->IsRenderTarget() && !backend_->KeepsEverythingInMemory() && !(flags & GPULOCK_DISCARD)) {
        std::vector<uint8_t> pixels;
        if (backend_->Read({core, face, level}, &pixels) == GPU_OK)
            core->store[face * core->levels + level] = std::move(pixels);
    }
    uint32_t pitch = GpuRowPitch(core->format, w);
    uint8_t* base = core->store[face * core->levels + level].data();
    size_t offset = info->compressed ? size_t(r.top / 4) * pitch + size_t(r.left / 4) * info->bytesPerPixel
                                     : size_t(r.top) * pitch + size_t(r.left) * info->bytesPerPixel;
    locked->bits = base + offset;
    locked->pitch = int32_t(pitch);
    lockState = (flags & GPULOCK_READONLY) ? GpuTextureCore::LockedReadOnly : GpuTextureCore::Locked;
    return GPU_OK;
}

GpuResult GpuDeviceCore::UnlockTexture(GpuTextureCore* core, uint32_t face, uint32_t level)
{
    if (level >= core->levels || face >= core->Faces() || !core->lockable)
        return GPUERR_INVALIDCALL;
    uint8_t& lockState = core->locks[face * core->levels + level];
    if (lockState == GpuTextureCore::Unlocked)
        return GPUERR_INVALIDCALL;
    bool readOnly = lockState == GpuTextureCore::LockedReadOnly;
    lockState = GpuTextureCore::Unlocked;
    if (!readOnly && (core->pool == GPUPOOL_DEFAULT || core->pool == GPUPOOL_MANAGED)) {
        backend_->UploadTexture(*core, face, level);
        backend_->Count(GpuCallKind::Upload);
        if ((core->usage & GPUUSAGE_AUTOGENMIPMAP) && level == 0)
            backend_->GenerateMips(*core);
    }
    return GPU_OK;
}

uint32_t GpuDeviceCore::GetAdapterModeCount(GpuFormat format) const
{
    if (format != GPUFMT_X8R8G8B8)
        return 0;
    std::vector<GpuDisplayMode> modes;
    GpuDisplayMode desktop;
    backend_->GetDisplayModes(&modes, &desktop);
    return uint32_t(modes.size());
}

GpuResult GpuDeviceCore::EnumAdapterModes(GpuFormat format, uint32_t index, GpuDisplayMode* mode) const
{
    if (!mode || format != GPUFMT_X8R8G8B8)
        return GPUERR_INVALIDCALL;
    std::vector<GpuDisplayMode> modes;
    GpuDisplayMode desktop;
    backend_->GetDisplayModes(&modes, &desktop);
    if (index >= modes.size())
        return GPUERR_INVALIDCALL;
    *mode = modes[index];
    return GPU_OK;
}

GpuResult GpuDeviceCore::GetAdapterDisplayMode(GpuDisplayMode* mode) const
{
    if (!mode)
        return GPUERR_INVALIDCALL;
    std::vector<GpuDisplayMode> modes;
    backend_->GetDisplayModes(&modes, mode);
    return GPU_OK;
}

GpuResult GpuDeviceCore::CheckDeviceFormat(uint32_t usage, GpuResourceType type, GpuFormat format) const
{
    const GpuFormatInfo* info = GpuGetFormatInfo(format);
    if (!info)
        return GPUERR_NOTAVAILABLE;
    if ((usage & GPUUSAGE_DEPTHSTENCIL) && !info->depth)
        return GPUERR_NOTAVAILABLE;
    if (!(usage & GPUUSAGE_DEPTHSTENCIL) && info->depth && type != GPURTYPE_SURFACE)
        return GPUERR_NOTAVAILABLE;
    if ((usage & GPUUSAGE_RENDERTARGET) && (info->compressed || info->depth))
        return GPUERR_NOTAVAILABLE;
    if (info->compressed) {
        GpuCaps caps;
        backend_->GetCaps(&caps);
        if (!caps.dxtTextures)
            return GPUERR_NOTAVAILABLE;
    }
    return GPU_OK;
}

GpuResult GpuDeviceCore::CheckDepthStencilMatch(GpuFormat renderTargetFormat, GpuFormat depthFormat) const
{
    const GpuFormatInfo* colour = GpuGetFormatInfo(renderTargetFormat);
    const GpuFormatInfo* depth = GpuGetFormatInfo(depthFormat);
    if (!colour || !depth || colour->depth || colour->compressed || !depth->depth)
        return GPUERR_NOTAVAILABLE;
    return GPU_OK;
}

GpuResult GpuDeviceCore::TestCooperativeLevel()
{
    if (lost_.lost)
        return lost_.resettable ? GPUERR_DEVICENOTRESET : GPUERR_DEVICELOST;
    return GPU_OK;
}

GpuResult GpuDeviceCore::Present()
{
    if (lost_.lost)
        return GPUERR_DEVICELOST;
    backend_->Count(GpuCallKind::Present);
    return backend_->Present(backBuffer_->Ref());
}

GpuResult GpuDeviceCore::Reset(GpuPresentParameters* params)
{
    if (!params)
        return GPUERR_INVALIDCALL;
    if (lost_.lost && !lost_.resettable)
        return GPUERR_DEVICELOST;
    UnbindAll();
    // Every DEFAULT-pool resource of the program's own must be gone, and nothing outside the
    // device may still hold the back buffer or the automatic depth surface. A refused Reset
    // leaves the device drawing into its old back buffer.
    auto heldOutside = [](GpuSurfaceImpl* s) {
        if (!s)
            return false;
        s->AddRef();
        return s->Release() > 1;
    };
    uint32_t own = (backBuffer_ ? 1 : 0) + (autoDepth_ ? 1 : 0);
    if (liveDefaultPool_ > own || heldOutside(backBuffer_) || heldOutside(autoDepth_)) {
        ResetTargetsToBackBuffer();
        return GPUERR_INVALIDCALL;
    }
    ReleaseBackBuffer();
    GpuPresentParameters old = params_;
    params_ = *params;
    if (!MakeBackBuffer()) {
        params_ = old;
        if (!MakeBackBuffer())
            return GPUERR_DEVICELOST;
        ResetTargetsToBackBuffer();
        return GPUERR_INVALIDCALL;
    }
    *params = params_;
    backend_->SetSwapInterval(params_.presentationInterval);
    lost_.lost = false;
    lost_.resettable = false;
    SetDefaultStates(state_, params_.enableAutoDepthStencil);
    ResetTargetsToBackBuffer();
    InvalidateStateCache();
    return GPU_OK;
}

GpuResult GpuDeviceCore::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                       GpuFormat format, GpuPool pool, GpuTexture** texture)
{
    if (!texture)
        return GPUERR_INVALIDCALL;
    *texture = nullptr;
    GpuResult r;
    GpuTextureCore* core = NewTextureCore(GpuTextureCore::Texture2D, width, height, levels, usage, format,
                                          pool, GPUMULTISAMPLE_NONE, &r);
    if (!core)
        return r;
    *texture = new GpuTextureImpl(core);
    return GPU_OK;
}

GpuResult GpuDeviceCore::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, GpuFormat format,
                                           GpuPool pool, GpuCubeTexture** texture)
{
    if (!texture)
        return GPUERR_INVALIDCALL;
    *texture = nullptr;
    GpuResult r;
    GpuTextureCore* core = NewTextureCore(GpuTextureCore::Cube, edge, edge, levels, usage, format, pool,
                                          GPUMULTISAMPLE_NONE, &r);
    if (!core)
        return r;
    *texture = new GpuCubeTextureImpl(core);
    return GPU_OK;
}

GpuResult GpuDeviceCore::CreateRenderTarget(uint32_t width, uint32_t height, GpuFormat format,
                                            GpuMultisampleType multiSample, uint32_t, bool lockable,
                                            GpuSurface** surface)
{
    if (!surface)
        return GPUERR_INVALIDCALL;
    *surface = nullptr;
    if (lockable && multiSample != GPUMULTISAMPLE_NONE)
        return GPUERR_INVALIDCALL;
    GpuResult r;
    GpuTextureCore* core = NewTextureCore(GpuTextureCore::Surface, width, height, 1, GPUUSAGE_RENDERTARGET,
                                          format, GPUPOOL_DEFAULT, multiSample, &r);
    if (!core)
        return r;
    if (lockable) {
        core->lockable = true;
        if (!core->hasStore) {
            core->hasStore = true;
            core->store.resize(1);
            core->store[0].assign(size_t(GpuRowPitch(format, width)) * height, 0);
        }
    }
    auto* s = new GpuSurfaceImpl(core, 0, 0, true);
    core->owner = s;
    *surface = s;
    return GPU_OK;
}

GpuResult GpuDeviceCore::CreateDepthStencilSurface(uint32_t width, uint32_t height, GpuFormat format,
                                                   GpuMultisampleType multiSample, uint32_t, bool,
                                                   GpuSurface** surface)
{
    if (!surface)
        return GPUERR_INVALIDCALL;
    *surface = nullptr;
    GpuResult r;
    GpuTextureCore* core = NewTextureCore(GpuTextureCore::Surface, width, height, 1, GPUUSAGE_DEPTHSTENCIL,
                                          format, GPUPOOL_DEFAULT, multiSample, &r);
    if (!core)
        return r;
    auto* s = new GpuSurfaceImpl(core, 0, 0, true);
    core->owner = s;
    *surface = s;
    return GPU_OK;
}

GpuResult GpuDeviceCore::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, GpuFormat format,
                                                     GpuPool pool, GpuSurface** surface)
{
    if (!surface)
        return GPUERR_INVALIDCALL;
    *surface = nullptr;
    if (pool == GPUPOOL_MANAGED)
        return GPUERR_INVALIDCALL;
    GpuResult r;
    GpuTextureCore* core =
        NewTextureCore(GpuTextureCore::Surface, width, height, 1, 0, format, pool, GPUMULTISAMPLE_NONE, &r);
    if (!core)
        return r;
    // Plain surfaces lock in every pool.
    core->lockable = true;
    if (!core->hasStore) {
        core->hasStore = true;
        core->store.resize(1);
        core->store[0].assign(size_t(GpuRowPitch(format, width)) * GpuRowCount(format, height), 0);
    }
    auto* s = new GpuSurfaceImpl(core, 0, 0, true);
    core->owner = s;
    *surface = s;
    return GPU_OK;
}

GpuResult GpuDeviceCore::CreateVertexBuffer(uint32_t length, uint32_t usage, GpuPool pool,
                                            GpuVertexBuffer** buffer)
{
    if (!buffer)
        return GPUERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || length > (1u << 30) || pool > GPUPOOL_SCRATCH)
        return GPUERR_INVALIDCALL;
    auto* core = new GpuBufferCore;
    core->device = this;
    core->serial = NextSerial();
    core->size = length;
    core->usage = usage;
    core->pool = pool;
    core->data.assign(length, 0);
    if (!backend_->CreateBuffer(*core)) {
        delete core;
        return GPUERR_OUTOFVIDEOMEMORY;
    }
    backend_->Count(GpuCallKind::Create);
    if (pool == GPUPOOL_DEFAULT)
        ++liveDefaultPool_;
    *buffer = new GpuVertexBufferImpl(core);
    return GPU_OK;
}

GpuResult GpuDeviceCore::CreateIndexBuffer(uint32_t length, uint32_t usage, GpuFormat format, GpuPool pool,
                                           GpuIndexBuffer** buffer)
{
    if (!buffer)
        return GPUERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || length > (1u << 30) || pool > GPUPOOL_SCRATCH ||
        (format != GPUFMT_INDEX16 && format != GPUFMT_INDEX32))
        return GPUERR_INVALIDCALL;
    auto* core = new GpuBufferCore;
    core->device = this;
    core->serial = NextSerial();
    core->index = true;
    core->format = format;
    core->size = length;
    core->usage = usage;
    core->pool = pool;
    core->data.assign(length, 0);
    if (!backend_->CreateBuffer(*core)) {
        delete core;
        return GPUERR_OUTOFVIDEOMEMORY;
    }
    backend_->Count(GpuCallKind::Create);
    if (pool == GPUPOOL_DEFAULT)
        ++liveDefaultPool_;
    *buffer = new GpuIndexBufferImpl(core);
    return GPU_OK;
}

GpuResult GpuDeviceCore::CreateVertexDeclaration(const GpuVertexElement* elements,
                                                 GpuVertexDeclaration** declaration)
{
    if (!declaration || !elements)
        return GPUERR_INVALIDCALL;
    *declaration = nullptr;
    auto* core = new GpuDeclarationCore;
    for (uint32_t i = 0;; ++i) {
        const GpuVertexElement& e = elements[i];
        if (e.stream == 0xFF)
            break;
        if (i >= GpuMaxVertexElements || e.stream >= GpuMaxStreams || e.type >= GPUDECLTYPE_UNUSED ||
            e.usage > GPUDECLUSAGE_SAMPLE || e.usageIndex >= 16) {
            delete core;
            return GPUERR_INVALIDCALL;
        }
        core->elements.push_back(e);
    }
    core->serial = NextSerial();
    *declaration = new GpuDeclarationImpl(this, core);
    return GPU_OK;
}

GpuResult GpuDeviceCore::ShaderCommon(bool vertex, const uint32_t* code, size_t words,
                                      const std::string* text, bool validated, GpuShaderCore** out)
{
    *out = nullptr;
    if (!code || words == 0)
        return GPUERR_INVALIDCALL;
    if (lost_.failShaders > 0) {
        --lost_.failShaders;
        return GPUERR_INVALIDCALL;
    }
    auto core = std::make_unique<GpuShaderCore>();
    core->vertex = vertex;
    // What GL would refuse of the code is refused here on both back ends; only GL pays for the
    // cross-compiler, and not even that when it is handed the text it made before.
    if (!GpuAnalyseShader(vertex, code, words, &core->translated, !validated))
        return GPUERR_INVALIDCALL;
    bool created = false;
    if (backend_->TranslatesShaders()) {
        if (text && GpuHasCurrentShaderTextTag(*text)) {
            core->translated.glsl = *text;
            created = backend_->CreateShader(*core);
        }
        if (!created) {
            core->translated.glsl.clear();
            created = (!validated || GpuValidateShaderCode(code, words)) &&
                      GpuCrossCompileShader(&core->translated) && backend_->CreateShader(*core);
        }
    } else {
        created = backend_->CreateShader(*core);
    }
    if (!created)
        return GPUERR_INVALIDCALL;
    std::vector<uint32_t>().swap(core->translated.patched);
    core->translated.names.clear();
    core->code.assign(code, code + words);
    core->serial = NextSerial();
    backend_->Count(GpuCallKind::Create);
    *out = core.release();
    return GPU_OK;
}

template <typename Impl, typename Shader>
GpuResult GpuDeviceCore::CreateShaderObject(bool vertex, const uint32_t* code, size_t words,
                                            const std::string* text, bool validated, Shader** shader)
{
    if (!shader)
        return GPUERR_INVALIDCALL;
    *shader = nullptr;
    GpuShaderCore* core;
    GpuResult r = ShaderCommon(vertex, code, words, text, validated, &core);
    if (r == GPU_OK)
        *shader = new Impl(this, core);
    return r;
}

GpuResult GpuDeviceCore::CreateVertexShader(const uint32_t* code, size_t words, GpuVertexShader** shader)
{
    return CreateShaderObject<GpuVertexShaderImpl>(true, code, words, nullptr, false, shader);
}

GpuResult GpuDeviceCore::CreatePixelShader(const uint32_t* code, size_t words, GpuPixelShader** shader)
{
    return CreateShaderObject<GpuPixelShaderImpl>(false, code, words, nullptr, false, shader);
}

GpuResult GpuDeviceCore::CreateVertexShaderWithText(const uint32_t* code, size_t words,
                                                    const std::string& text, bool codeValidated,
                                                    GpuVertexShader** shader)
{
    return CreateShaderObject<GpuVertexShaderImpl>(true, code, words, &text, codeValidated, shader);
}

GpuResult GpuDeviceCore::CreatePixelShaderWithText(const uint32_t* code, size_t words,
                                                   const std::string& text, bool codeValidated,
                                                   GpuPixelShader** shader)
{
    return CreateShaderObject<GpuPixelShaderImpl>(false, code, words, &text, codeValidated, shader);
}

GpuResult GpuDeviceCore::LinkShaders(GpuVertexShader* vs, GpuPixelShader* ps, std::string* error)
{
    if (error)
        error->clear();
    if (!vs || !ps) {
        if (error)
            *error = "a shader is missing";
        return GPUERR_INVALIDCALL;
    }
    const GpuShaderCore& v = *static_cast<GpuVertexShaderImpl*>(vs)->Core();
    const GpuShaderCore& p = *static_cast<GpuPixelShaderImpl*>(ps)->Core();
    if (!GpuCheckShaderLink(v.translated, p.translated, error) || !backend_->LinkProgram(v, p, error))
        return GPUERR_INVALIDCALL;
    return GPU_OK;
}

GpuResult GpuDeviceCore::GetBackBuffer(uint32_t swapChain, uint32_t index, GpuSurface** surface)
{
    if (!surface || swapChain != 0 || index != 0)
        return GPUERR_INVALIDCALL;
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return GPU_OK;
}

GpuResult GpuDeviceCore::GetDepthStencilSurface(GpuSurface** surface)
{
    if (!surface)
        return GPUERR_INVALIDCALL;
    *surface = boundDepth_;
    if (!boundDepth_)
        return GPUERR_NOTFOUND;
    boundDepth_->AddRef();
    return GPU_OK;
}

GpuResult GpuDeviceCore::GetRenderTarget(uint32_t index, GpuSurface** surface)
{
    if (!surface || index >= 4)
        return GPUERR_INVALIDCALL;
    *surface = boundColour_[index];
    if (!boundColour_[index])
        return GPUERR_NOTFOUND;
    boundColour_[index]->AddRef();
    return GPU_OK;
}

GpuResult GpuDeviceCore::SetRenderTarget(uint32_t index, GpuSurface* surface)
{
    if (index >= 4)
        return GPUERR_INVALIDCALL;
    auto* impl = static_cast<GpuSurfaceImpl*>(surface);
    if (impl && !impl->Ref().core->IsRenderTarget())
        return GPUERR_INVALIDCALL;
    Rebind(boundColour_[index], surface);
    state_.colour[index] = impl ? impl->Ref() : GpuSurfaceRef();
    MarkDirty(GPUGROUP_TARGETS);
    if (index == 0) {
        // A new first target resets the viewport and the scissor rectangle to its size.
        GpuSurfaceRef size = impl ? impl->Ref() : state_.depth;
        uint32_t w = size.Width(), h = size.Height();
        GpuViewport vp{0, 0, w, h, 0.0f, 1.0f};
        if (std::memcmp(&vp, &state_.viewport, sizeof vp) != 0) {
            state_.viewport = vp;
            MarkDirty(GPUGROUP_VIEWPORT);
        }
        GpuRect sc{0, 0, int32_t(w), int32_t(h)};
        if (std::memcmp(&sc, &state_.scissor, sizeof sc) != 0) {
            state_.scissor = sc;
            MarkDirty(GPUGROUP_SCISSOR);
        }
    }
    return GPU_OK;
}

GpuResult GpuDeviceCore::SetDepthStencilSurface(GpuSurface* surface)
{
    auto* impl = static_cast<GpuSurfaceImpl*>(surface);
    if (impl && !impl->Ref().core->IsDepth())
        return GPUERR_INVALIDCALL;
    if (boundDepth_ == surface)
        return GPU_OK;
    Rebind(boundDepth_, surface);
    state_.depth = impl ? impl->Ref() : GpuSurfaceRef();
    MarkDirty(GPUGROUP_TARGETS);
    return GPU_OK;
}

GpuResult GpuDeviceCore::StretchRect(GpuSurface* source, const GpuRect* sourceRect, GpuSurface* dest,
                                     const GpuRect* destRect, GpuTextureFilterType filter)
{
    if (!source || !dest || source == dest)
        return GPUERR_INVALIDCALL;
    GpuSurfaceRef s = static_cast<GpuSurfaceImpl*>(source)->Ref();
    GpuSurfaceRef d = static_cast<GpuSurfaceImpl*>(dest)->Ref();
    if (!d.core->IsRenderTarget() && !d.core->IsDepth())
        return GPUERR_INVALIDCALL;
    GpuRect sr = sourceRect ? *sourceRect : GpuRect{0, 0, int32_t(s.Width()), int32_t(s.Height())};
    GpuRect dr = destRect ? *destRect : GpuRect{0, 0, int32_t(d.Width()), int32_t(d.Height())};
    auto inside = [](const GpuRect& r, const GpuSurfaceRef& ref) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
               r.right <= int32_t(ref.Width()) && r.bottom <= int32_t(ref.Height());
    };
    if (!inside(sr, s) || !inside(dr, d))
        return GPUERR_INVALIDCALL;
    if (s.core->IsDepth() != d.core->IsDepth())
        return GPUERR_INVALIDCALL;
    backend_->Count(GpuCallKind::Other);
    return backend_->Blit(s, sr, d, dr, filter);
}

GpuResult GpuDeviceCore::GetRenderTargetData(GpuSurface* renderTarget, GpuSurface* dest)
{
    if (!renderTarget || !dest)
        return GPUERR_INVALIDCALL;
    GpuSurfaceRef s = static_cast<GpuSurfaceImpl*>(renderTarget)->Ref();
    GpuSurfaceRef d = static_cast<GpuSurfaceImpl*>(dest)->Ref();
    if (d.core->pool != GPUPOOL_SYSTEMMEM || s.Width() != d.Width() || s.Height() != d.Height() ||
        s.core->format != d.core->format || s.core->multiSample != GPUMULTISAMPLE_NONE)
        return GPUERR_INVALIDCALL;
    std::vector<uint8_t> pixels;
    GpuResult r = backend_->Read(s, &pixels);
    if (r != GPU_OK)
        return r;
    auto& store = d.core->store[d.face * d.core->levels + d.level];
    if (pixels.size() != store.size())
        return GPUERR_INVALIDCALL;
    store = std::move(pixels);
    return GPU_OK;
}

GpuResult GpuDeviceCore::ReadSurface(GpuSurface* surface, std::vector<uint8_t>* pixels)
{
    if (!surface || !pixels)
        return GPUERR_INVALIDCALL;
    GpuSurfaceRef ref = static_cast<GpuSurfaceImpl*>(surface)->Ref();
    if (ref.core->hasStore && !ref.core->IsRenderTarget() && !ref.core->IsDepth()) {
        *pixels = ref.core->store[ref.face * ref.core->levels + ref.level];
        return GPU_OK;
    }
    backend_->Count(GpuCallKind::Other);
    return backend_->Read(ref, pixels);
}

GpuResult GpuDeviceCore::SetRenderState(GpuRenderStateType state, uint32_t value)
{
    if (state >= GpuRenderStateCount)
        return GPUERR_INVALIDCALL;
    if (state_.renderStates[state] == value)
        return GPU_OK;
    state_.renderStates[state] = value;
    uint32_t group = GroupOfRenderState(state);
    if (group) {
        MarkDirty(group);
        detail_.renderStates.set(state);
    }
    return GPU_OK;
}

GpuResult GpuDeviceCore::SetSamplerState(uint32_t stage, GpuSamplerStateType type, uint32_t value)
{
    if (stage >= GpuMaxTextureStages || type >= GpuSamplerStateCount)
        return GPUERR_INVALIDCALL;
    if (state_.samplerStates[stage][type] == value)
        return GPU_OK;
    state_.samplerStates[stage][type] = value;
    MarkDirty(GPUGROUP_SAMPLERS);
    detail_.samplerStages |= 1u << stage;
    return GPU_OK;
}

GpuResult GpuDeviceCore::SetTexture(uint32_t stage, GpuBaseTexture* texture)
{
    if (stage >= GpuMaxTextureStages)
        return GPUERR_INVALIDCALL;
    if (boundTextures_[stage] == texture)
        return GPU_OK;
    GpuTextureCore* core = CoreOfTexture(texture);
    if (texture && !core)
        return GPUERR_INVALIDCALL;
    Rebind(boundTextures_[stage], texture);
    state_.textures[stage] = core;
    MarkDirty(GPUGROUP_TEXTURES);
    detail_.textureStages |= 1u << stage;
    return GPU_OK;
}

GpuResult GpuDeviceCore::SetStreamSource(uint32_t stream, GpuVertexBuffer* buffer, uint32_t offset,
                                         uint32_t stride)
{
    if (stream >= GpuMaxStreams || stride > 2048)
        return GPUERR_INVALIDCALL;
    GpuBufferCore* core = buffer ? static_cast<GpuVertexBufferImpl*>(buffer)->Core() : nullptr;
    GpuStreamState& s = state_.streams[stream];
    if (s.buffer == core && s.offset == offset && s.stride == stride)
        return GPU_OK;
    Rebind(boundStreams_[stream], buffer);
    s.buffer = core;
    s.offset = offset;
    s.stride = stride;
    MarkDirty(GPUGROUP_STREAMS);
    detail_.streams |= 1u << stream;
    return GPU_OK;
}

GpuResult GpuDeviceCore::SetStreamSourceFreq(uint32_t stream, uint32_t setting)
{
    if (stream >= GpuMaxStreams)
        return GPUERR_INVALIDCALL;
    if ((setting & GPUSTREAMSOURCE_INDEXEDDATA) && (setting & GPUSTREAMSOURCE_INSTANCEDATA))
        return GPUERR_INVALIDCALL;
    if ((setting & GPUSTREAMSOURCE_INSTANCEDATA) && stream == 0)
        return GPUERR_INVALIDCALL;
    if (setting == 0)
        setting = 1;
    GpuStreamState& s = state_.streams[stream];
    if (s.frequency == setting)
        return GPU_OK;
    s.frequency = setting;
    MarkDirty(GPUGROUP_STREAMS);
    detail_.streams |= 1u << stream;
    return GPU_OK;
}

GpuResult GpuDeviceCore::SetIndices(GpuIndexBuffer* buffer)
{
    GpuBufferCore* core = buffer ? static_cast<GpuIndexBufferImpl*>(buffer)->Core() : nullptr;
    if (state_.indices == core)
        return GPU_OK;
    Rebind(boundIndices_, buffer);
    state_.indices = core;
    MarkDirty(GPUGROUP_INDICES);
    return GPU_OK;
}

GpuResult GpuDeviceCore::SetVertexDeclaration(GpuVertexDeclaration* declaration)
{
    GpuDeclarationCore* core = declaration ? static_cast<GpuDeclarationImpl*>(declaration)->Core() : nullptr;
    if (state_.declaration == core)
        return GPU_OK;
    Rebind(boundDeclaration_, declaration);
    state_.declaration = core;
    MarkDirty(GPUGROUP_DECLARATION);
    return GPU_OK;
}

GpuResult GpuDeviceCore::SetVertexShader(GpuVertexShader* shader)
{
    GpuShaderCore* core = shader ? static_cast<GpuVertexShaderImpl*>(shader)->Core() : nullptr;
    if (state_.vertexShader == core)
        return GPU_OK;
    Rebind(boundVertexShader_, shader);
    state_.vertexShader = core;
    MarkDirty(GPUGROUP_SHADERS);
    return GPU_OK;
}

GpuResult GpuDeviceCore::SetPixelShader(GpuPixelShader* shader)
{
    GpuShaderCore* core = shader ? static_cast<GpuPixelShaderImpl*>(shader)->Core() : nullptr;
    if (state_.pixelShader == core)
        return GPU_OK;
    Rebind(boundPixelShader_, shader);
    state_.pixelShader = core;
    MarkDirty(GPUGROUP_SHADERS);
    return GPU_OK;
}

GpuResult GpuDeviceCore::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    if (!data || start > GpuVertexConstantRegisters || count > GpuVertexConstantRegisters - start)
        return GPUERR_INVALIDCALL;
    float* dst = state_.vsConstants + start * 4;
    if (count == 0 || std::memcmp(dst, data, size_t(count) * 16) == 0)
        return GPU_OK;
    std::memcpy(dst, data, size_t(count) * 16);
    if (detail_.vsHi == detail_.vsLo) {
        detail_.vsLo = start;
        detail_.vsHi = start + count;
    } else {
        detail_.vsLo = std::min(detail_.vsLo, start);
        detail_.vsHi = std::max(detail_.vsHi, start + count);
    }
    MarkDirty(GPUGROUP_VSCONSTANTS);
    return GPU_OK;
}

GpuResult GpuDeviceCore::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    if (!data || start > GpuPixelConstantRegisters || count > GpuPixelConstantRegisters - start)
        return GPUERR_INVALIDCALL;
    float* dst = state_.psConstants + start * 4;
    if (count == 0 || std::memcmp(dst, data, size_t(count) * 16) == 0)
        return GPU_OK;
    std::memcpy(dst, data, size_t(count) * 16);
    if (detail_.psHi == detail_.psLo) {
        detail_.psLo = start;
        detail_.psHi = start + count;
    } else {
        detail_.psLo = std::min(detail_.psLo, start);
        detail_.psHi = std::max(detail_.psHi, start + count);
    }
    MarkDirty(GPUGROUP_PSCONSTANTS);
    return GPU_OK;
}

GpuResult GpuDeviceCore::GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) const
{
    if (!data || start > GpuVertexConstantRegisters || count > GpuVertexConstantRegisters - start)
        return GPUERR_INVALIDCALL;
    std::memcpy(data, state_.vsConstants + start * 4, size_t(count) * 16);
    return GPU_OK;
}

GpuResult GpuDeviceCore::GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) const
{
    if (!data || start > GpuPixelConstantRegisters || count > GpuPixelConstantRegisters - start)
        return GPUERR_INVALIDCALL;
    std::memcpy(data, state_.psConstants + start * 4, size_t(count) * 16);
    return GPU_OK;
}

GpuResult GpuDeviceCore::SetViewport(const GpuViewport& viewport)
{
    GpuSurfaceRef target = state_.colour[0].core ? state_.colour[0] : state_.depth;
    if (viewport.width == 0 || viewport.height == 0 ||
        uint64_t(viewport.x) + viewport.width > target.Width() ||
        uint64_t(viewport.y) + viewport.height > target.Height())
        return GPUERR_INVALIDCALL;
    if (std::memcmp(&viewport, &state_.viewport, sizeof viewport) == 0)
        return GPU_OK;
    state_.viewport = viewport;
    MarkDirty(GPUGROUP_VIEWPORT);
    return GPU_OK;
}

GpuResult GpuDeviceCore::SetScissorRect(const GpuRect& rect)
{
    if (rect.left > rect.right || rect.top > rect.bottom)
        return GPUERR_INVALIDCALL;
    if (std::memcmp(&rect, &state_.scissor, sizeof rect) == 0)
        return GPU_OK;
    state_.scissor = rect;
    MarkDirty(GPUGROUP_SCISSOR);
    return GPU_OK;
}

void GpuDeviceCore::Flush()
{
    uint32_t groups = forceAll_ ? uint32_t(GPUGROUP_ALL) : dirty_;
    if (forceAll_)
        detail_.All();
    if (groups == 0)
        return;
    if (groups & GPUGROUP_SAMPLERS && forceAll_)
        detail_.samplerStages = 0xFFFF;
    backend_->Flush(state_, groups, detail_);
    for (uint32_t i = 0; i < GpuStateGroupCount; ++i)
        if (groups & (1u << i))
            ++stats_.groupFlushes[i];
    dirty_ = 0;
    detail_.Clear();
}

GpuResult GpuDeviceCore::Clear(uint32_t count, const GpuRect* rects, uint32_t flags, GpuColour colour,
                               float z, uint32_t stencil)
{
    if ((count && !rects) || !(flags & (GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL)))
        return GPUERR_INVALIDCALL;
    if (((flags & GPUCLEAR_ZBUFFER) || (flags & GPUCLEAR_STENCIL)) && !state_.depth.core)
        return GPUERR_INVALIDCALL;
    if ((flags & GPUCLEAR_STENCIL) && !GpuGetFormatInfo(state_.depth.core->format)->stencil)
        return GPUERR_INVALIDCALL;
    if (lost_.lost)
        return GPU_OK;
    const GpuViewport& vp = state_.viewport;
    GpuRect view{int32_t(vp.x), int32_t(vp.y), int32_t(vp.x + vp.width), int32_t(vp.y + vp.height)};
    // With the scissor test on, the scissor rectangle limits a clear as it limits a draw.
    if (state_.renderStates[GPURS_SCISSORTESTENABLE]) {
        const GpuRect& sc = state_.scissor;
        view = {std::max(view.left, sc.left), std::max(view.top, sc.top), std::min(view.right, sc.right),
                std::min(view.bottom, sc.bottom)};
        if (view.left >= view.right || view.top >= view.bottom)
            return GPU_OK;
    }
    std::vector<GpuRect> parts;
    if (count == 0)
        parts.push_back(view);
    for (uint32_t i = 0; i < count; ++i) {
        GpuRect r{std::max(rects[i].left, view.left), std::max(rects[i].top, view.top),
                  std::min(rects[i].right, view.right), std::min(rects[i].bottom, view.bottom)};
        if (r.left < r.right && r.top < r.bottom)
            parts.push_back(r);
    }
    if (parts.empty())
        return GPU_OK;
    // Only the targets need to be current; the back end restores what it changes.
    uint32_t keep = dirty_ & ~uint32_t(GPUGROUP_TARGETS);
    if (dirty_ & GPUGROUP_TARGETS) {
        backend_->Flush(state_, GPUGROUP_TARGETS, detail_);
        ++stats_.groupFlushes[16];
    }
    dirty_ = keep;
    backend_->Count(GpuCallKind::Clear);
    backend_->Clear(state_, parts, flags, colour, z, stencil);
    MarkDirty(GPUGROUP_RASTER | GPUGROUP_SCISSOR | GPUGROUP_COLOURMASK | GPUGROUP_DEPTH | GPUGROUP_STENCIL);
    return GPU_OK;
}

GpuResult GpuDeviceCore::Draw(GpuDrawCall& call)
{
    if (lost_.lost)
        return GPU_OK;
    // Nothing to draw is not an error; an unknown primitive type is.
    if (call.primitiveCount == 0)
        return GPU_OK;
    if (call.vertexCount == 0)
        return GPUERR_INVALIDCALL;
    if (!state_.vertexShader || !state_.pixelShader || !state_.declaration ||
        (!state_.colour[0].core && !state_.depth.core) ||
        !GpuCheckShaderLink(state_.vertexShader->translated, state_.pixelShader->translated, nullptr)) {
        ++stats_.skippedDraws;
        return GPU_OK;
    }
    Flush();
    if (!backend_->Draw(state_, call)) {
        ++stats_.skippedDraws;
        return GPU_OK;
    }
    backend_->Count(GpuCallKind::Draw);
    ++stats_.draws;
    stats_.primitives += uint64_t(call.primitiveCount) * call.instances;
    return GPU_OK;
}

GpuResult GpuDeviceCore::DrawPrimitive(GpuPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    GpuDrawCall call;
    call.kind = GpuDrawCall::Arrays;
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.vertexCount = GpuVertexCount(type, primitiveCount);
    call.startVertex = startVertex;
    return Draw(call);
}

GpuResult GpuDeviceCore::DrawIndexedPrimitive(GpuPrimitiveType type, int32_t baseVertexIndex, uint32_t,
                                              uint32_t, uint32_t startIndex, uint32_t primitiveCount)
{
    if (!state_.indices)
        return GPUERR_INVALIDCALL;
    GpuDrawCall call;
    call.kind = GpuDrawCall::Indexed;
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.vertexCount = GpuVertexCount(type, primitiveCount);
    call.baseVertex = baseVertexIndex;
    call.startIndex = startIndex;
    uint32_t indexSize = state_.indices->format == GPUFMT_INDEX32 ? 4 : 2;
    if (uint64_t(startIndex) + call.vertexCount > state_.indices->size / indexSize)
        return GPUERR_INVALIDCALL;
    uint32_t f = state_.streams[0].frequency;
    if (f & GPUSTREAMSOURCE_INDEXEDDATA) {
        call.instances = f & 0x3FFFFFFFu;
        if (call.instances == 0)
            call.instances = 1;
    }
    return Draw(call);
}

GpuResult GpuDeviceCore::DrawPrimitiveUP(GpuPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                         uint32_t stride)
{
    if (!vertices || stride == 0 || stride > 2048)
        return GPUERR_INVALIDCALL;
    GpuDrawCall call;
    call.kind = GpuDrawCall::UserPointer;
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.vertexCount = GpuVertexCount(type, primitiveCount);
    call.userData = vertices;
    call.userStride = stride;
    if (uint64_t(call.vertexCount) * stride > (4u << 20))
        return GPUERR_INVALIDCALL;
    GpuResult r = Draw(call);
    // As after a user-pointer draw in Direct3D 9, stream 0 is left unset.
    SetStreamSource(0, nullptr, 0, 0);
    return r;
}

GpuDevice* CreateGpuDeviceCore(std::unique_ptr<GpuBackend> backend, const GpuPresentParameters& params)
{
    auto* device = new GpuDeviceCore(std::move(backend));
    if (!device->Initialise(params)) {
        delete device;
        return nullptr;
    }
    return device;
}

const char* GpuGetVertexShaderProfile(const GpuDevice* device)
{
    if (!device)
        return nullptr;
    GpuCaps caps;
    device->GetDeviceCaps(&caps);
    switch (GpuShaderVersionMajor(caps.vertexShaderVersion)) {
    case 0:
        return nullptr;
    case 1:
        return "vs_1_1";
    case 2:
        return "vs_2_0";
    default:
        return "vs_3_0";
    }
}

const char* GpuGetPixelShaderProfile(const GpuDevice* device)
{
    if (!device)
        return nullptr;
    GpuCaps caps;
    device->GetDeviceCaps(&caps);
    uint32_t major = GpuShaderVersionMajor(caps.pixelShaderVersion);
    uint32_t minor = GpuShaderVersionMinor(caps.pixelShaderVersion);
    if (major >= 3)
        return "ps_3_0";
    if (major == 2) {
        // The extended 2.x profiles: arbitrary swizzles, gradients, predication, no dependent-read
        // and no texture-instruction limits (bits 0..4) with 22 temporaries for 2_a; no
        // texture-instruction limit with 32 temporaries for 2_b.
        const uint32_t all2a = 0x1F, noTexLimit = 0x10;
        const GpuPShaderCaps2& c = caps.ps20Caps;
        if ((c.caps & all2a) == all2a && c.numTemps >= 22)
            return "ps_2_a";
        if ((c.caps & noTexLimit) && c.numTemps >= 32)
            return "ps_2_b";
        return "ps_2_0";
    }
    if (major == 1) {
        static const char* const kProfiles[] = {"ps_1_1", "ps_1_1", "ps_1_2", "ps_1_3", "ps_1_4"};
        return kProfiles[minor < 4 ? minor : 4];
    }
    return nullptr;
}
