/*
 * Owns the GPU device and passes drawing requests to it, filtering state changes through caches so
 * that a value already set is not sent again. Creation makes a device, resets it to the wanted
 * mode, hands it to the shader and texture modules and opens a scene, which stays open until a
 * frame is presented. Draw calls set states, then the shaders, then streams and indices. When the
 * device is lost or the mode changes, default-pool resources are released before the reset, then
 * fetched or recreated, and the caches are forgotten. Code that changes the device directly must
 * keep those caches in step.
 */
#include "render/RenderDevice.h"

#include "core/AppEventQueue.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "platform/EngineGpuDevice.h"
#include "platform/gpu/GpuDevice.h"
#include "render/DynamicVertexBuffer.h"
#include "render/EffectRegistry.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/MeshBatch.h"
#include "render/PixelShaderState.h"
#include "render/RenderTarget.h"
#include "render/ShaderCache.h"
#include "render/Texture.h"
#include "render/TextureTable.h"
#include "render/VertexDeclSet.h"
#include "render/VertexShaderManager.h"

#include <cstring>

namespace {

// Null selects CreatePlatformGpuDevice when Create runs.
GpuDeviceFactory g_factory = nullptr;

// The wait between two attempts to bring a lost device back.
constexpr int kResetDelayMs = 2000;
constexpr uint32_t kShadowDepthEdge = 2048;
// DrawMeshBatch puts this into the material for the length of one fur-shell draw.
constexpr int kFurNodeIndex = 8;
// Four matrix rows of three floats: 4 * 3 * 4 bytes. DrawInstancedBatch writes its rows in this
// layout.
constexpr uint32_t kInstanceStride = 48;

uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Decides whether a new device already has the wanted mode, so that no reset is needed. Back
// buffer count and multisampling are not compared; CreateD3DDevice sets fixed values for them.
bool SameParameters(const GpuPresentParameters& a, const GpuPresentParameters& b)
{
    return a.backBufferWidth == b.backBufferWidth && a.backBufferHeight == b.backBufferHeight &&
           a.backBufferFormat == b.backBufferFormat && a.windowed == b.windowed &&
           a.swapEffect == b.swapEffect && a.presentationInterval == b.presentationInterval &&
           a.fullScreenRefreshRate == b.fullScreenRefreshRate &&
           a.enableAutoDepthStencil == b.enableAutoDepthStencil &&
           a.autoDepthStencilFormat == b.autoDepthStencilFormat;
}

// What an immediate Reset came to.
enum class ResetOutcome
{
    Done,
    Lost,    // the device is lost: the reset is pending
    Refused, // the device refused the new parameters and keeps its old ones
};

} // namespace

// Affects the next Create; a device that already exists stays as it is.
void SetGpuDeviceFactory(GpuDeviceFactory factory)
{
    g_factory = factory;
}

GpuDevice* CreatePlatformGpuDevice(Engine&, const GpuPresentParameters& params)
{
    return CreateEngineWindowGpuDevice(params);
}

// ---- Display modes ---------------------------------------------------------------------------

void DisplayModeList::Merge(const GpuDisplayMode& mode)
{
    const uint16_t width = uint16_t(mode.width);
    const uint16_t height = uint16_t(mode.height);
    const uint16_t rate = uint16_t(mode.refreshRate);
    for (DisplayMode& listed : modes) {
        if (listed.width == width && listed.height == height) {
            // Each size keeps the lowest rate above 50 Hz, or the first rate seen.
            if (rate > 50 && rate < listed.refreshRate)
                listed.refreshRate = rate;
            return;
        }
    }
    // A full list drops new sizes, while sizes already listed can still have their rate lowered
    // above.
    if (int(modes.size()) < kMaxModes)
        modes.push_back(DisplayMode{uint32_t(mode.format), width, height, rate});
}

// Compares squared distances in 64 bits and keeps the earlier entry on a tie. For 1000 x 700, both
// 1024 x 768 (576 + 4624) and 960 x 640 (1600 + 3600) are 5200 away, so the one listed first wins.
// An empty list gives -1.
int DisplayModeList::FindNearest(int width, int height) const
{
    int best = -1;
    int64_t bestDistance = 0;
    for (int i = 0; i < int(modes.size()); ++i) {
        const int64_t dw = int64_t(modes[size_t(i)].width) - width;
        const int64_t dh = int64_t(modes[size_t(i)].height) - height;
        const int64_t distance = dw * dw + dh * dh;
        if (distance == 0)
            return i;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// ---- Creation and destruction ----------------------------------------------------------------

RenderDevice::RenderDevice(Engine& engine) : engine_(engine)
{
    viewerMatrix.SetIdentity();
    // Marking a state as unknown makes its first setting reach the device, whatever value it has.
    for (uint32_t& state : renderStates_)
        state = kStateUnknown;
    for (auto& sampler : samplerStates_)
        for (uint32_t& state : sampler)
            state = kStateUnknown;
}

// Takes everything off the device before deleting it: index buffer, textures, then surfaces and
// dynamic buffers. The modules that hold the device pointer are cleared too, since they can
// outlive this object.
RenderDevice::~RenderDevice()
{
    if (gpu_) {
        stream0_ = nullptr;
        stream0Stride_ = 0xFFFFFFFFu;
        gpu_->SetIndices(nullptr);
        for (int stage = 0; stage < kStages; ++stage)
            ClearTextureStage(stage);
        ReleaseDefaultPool(1);
        // A dynamic buffer that outlives the device must not release into a deleted one.
        ReleaseDynamicBuffers();
        // Cleared just when it is this device, so that another device set in the meantime is not
        // taken away.
        if (TextureDevice() == gpu_)
            SetTextureDevice(nullptr);
        SetShaderCompileDevice(nullptr);
        if (VertexShaderManager* vertex = engine_.Parts().vertexShaders; vertex && vertex->Device() == gpu_)
            vertex->SetDevice(nullptr);
        if (PixelShaderState* pixel = engine_.Parts().pixelShaders)
            pixel->SetDevice(nullptr);
    }
    delete gpu_;
    gpu_ = nullptr;
}

// Works in two steps: a device is made with provisional parameters, and CreateD3DDevice then
// settles format, depth buffer and mode, resetting it if they differ. On failure the device is
// deleted and gpu_ is null again.
bool RenderDevice::Create()
{
    const AppConfig& config = EngineConfig();
    // The configured size wins, then the size the engine already has, then 960 x 640. Width and
    // height are decided separately.
    const int width =
        config.width > 0 ? config.width : (engine_.ScreenWidth() > 0 ? engine_.ScreenWidth() : 960);
    const int height =
        config.height > 0 ? config.height : (engine_.ScreenHeight() > 0 ? engine_.ScreenHeight() : 640);

    GpuPresentParameters first;
    first.windowed = config.windowed != 0;
    first.backBufferWidth = config.windowed ? uint32_t(width) : 0;
    first.backBufferHeight = config.windowed ? uint32_t(height) : 0;
    gpu_ = (g_factory ? g_factory : &CreatePlatformGpuDevice)(engine_, first);
    if (!gpu_)
        return false;
    ReadCaps();

    DisplayMode mode;
    if (config.windowed) {
        engine_.SetFullScreenFlag(0);
        // A refresh rate of 0 is how CreateD3DDevice recognises a windowed mode.
        mode = DisplayMode{0, uint16_t(width), uint16_t(height), 0};
    } else {
        GpuDisplayMode desktop{};
        const DisplayModeList list = EnumerateDisplayModes();
        // A failed desktop query and an empty mode list both end as -1, and creation is given up.
        const int nearest = GpuFailed(gpu_->GetAdapterDisplayMode(&desktop))
                                ? -1
                                : list.FindNearest(int(desktop.width), int(desktop.height));
        if (nearest < 0) {
            delete gpu_;
            gpu_ = nullptr;
            return false;
        }
        engine_.SetFullScreenFlag(1);
        mode = list.modes[size_t(nearest)];
        // Must not stay 0, or the full-screen mode would be taken for a windowed one.
        if (mode.refreshRate == 0)
            mode.refreshRate = 60;
    }
    // created_ is still false, so this takes the first-time branch, which resets the device
    // directly and has no resources to release first.
    if (CreateD3DDevice(mode) != 0) {
        delete gpu_;
        gpu_ = nullptr;
        return false;
    }
    created_ = true;

    for (int stage = 0; stage < kStages; ++stage)
        planeCache_[stage] = cubeCache_[stage] = nullptr;
    inScene_ = false;
    if (VertexShaderManager* vertex = engine_.Parts().vertexShaders)
        vertex->SetDevice(gpu_);
    if (PixelShaderState* pixel = engine_.Parts().pixelShaders)
        pixel->SetDevice(gpu_);
    // Runs after the shader modules have the device and before the first draw, so that cached
    // values and device start out in agreement.
    ResetStateCache();
    gpu_->BeginScene();
    inScene_ = true;

    vertexProfile_ = GpuGetVertexShaderProfile(gpu_);
    pixelProfile_ = GpuGetPixelShaderProfile(gpu_);
    shaderModel3_ = shaderModel_ >= 3 ? 1 : 0;
    SetTextureDevice(gpu_);
    SetShaderCompileDevice(gpu_, vertexProfile_ ? vertexProfile_ : "vs_3_0",
                           pixelProfile_ ? pixelProfile_ : "ps_3_0");
    // Fetches the back buffer and depth surface, which InitRenderStates clears next.
    ReleaseDefaultPool(0);
    InitRenderStates(1);
    return true;
}

// Shader versions hold the major number in bits 8 to 15 of the low word. The weaker of the two
// decides: 0x0300 for vertices and 0x0200 for pixels give model 2. Lower results are raised to 2.
// Devices that report no instruction slots count as having 512 for model 3 and 64 for model 2.
void RenderDevice::ReadCaps()
{
    GpuCaps caps{};
    gpu_->GetDeviceCaps(&caps);
    const uint32_t vs = caps.vertexShaderVersion & 0xFFFF;
    const uint32_t ps = caps.pixelShaderVersion & 0xFFFF;
    shaderModel_ = int((vs < ps ? vs : ps) >> 8);
    if (shaderModel_ < 2)
        shaderModel_ = 2;
    if (shaderModel_ >= 3)
        instructionSlots_ =
            caps.maxPixelShader30InstructionSlots ? int(caps.maxPixelShader30InstructionSlots) : 512;
    else
        instructionSlots_ = caps.ps20Caps.numInstructionSlots ? caps.ps20Caps.numInstructionSlots : 64;
}

DisplayModeList RenderDevice::EnumerateDisplayModes() const
{
    DisplayModeList list;
    if (!gpu_)
        return list;
    static constexpr GpuFormat kOrder[] = {GPUFMT_A8R8G8B8, GPUFMT_X8R8G8B8, GPUFMT_R5G6B5,
                                           GPUFMT_R5G6B5,   GPUFMT_A1R5G5B5, GPUFMT_X1R5G5B5};
    // The first format in this order that has modes supplies the whole list; the remaining ones
    // are not asked. Merge then reduces the modes to one per size.
    for (GpuFormat format : kOrder) {
        const uint32_t count = gpu_->GetAdapterModeCount(format);
        if (count == 0)
            continue;
        for (uint32_t i = 0; i < count; ++i) {
            GpuDisplayMode mode{};
            if (!GpuFailed(gpu_->EnumAdapterModes(format, i, &mode)))
                list.Merge(mode);
        }
        break;
    }
    return list;
}

GpuFormat RenderDevice::ChooseDepthFormat(GpuFormat desktop, GpuFormat backBuffer) const
{
    (void)desktop; // the layer checks formats against its own adapter
    // In order of preference. A format must be usable as a depth surface and also fit the back
    // buffer; passing one of the two tests is not enough.
    static constexpr GpuFormat kOrder[] = {GPUFMT_D24S8, GPUFMT_D32, GPUFMT_D24X8, GPUFMT_D16};
    for (GpuFormat format : kOrder)
        if (!GpuFailed(gpu_->CheckDeviceFormat(GPUUSAGE_DEPTHSTENCIL, GPURTYPE_SURFACE, format)) &&
            !GpuFailed(gpu_->CheckDepthStencilMatch(backBuffer, format)))
            return format;
    return GPUFMT_UNKNOWN;
}

// Returns 0 on success, 1 without a device or when the mode is refused, 5 when no back buffer
// format can be found and 6 when no depth format fits. Before created_ is set it resets the device
// directly; afterwards it goes through ResetDevice, which also releases and restores resources.
int RenderDevice::CreateD3DDevice(const DisplayMode& mode)
{
    if (!gpu_)
        return 1;
    const AppConfig& config = EngineConfig();
    const bool hosted = config.hostWindow != nullptr;
    const bool windowed = mode.refreshRate == 0;
    GpuPresentParameters params;
    params.backBufferWidth = mode.width;
    params.backBufferHeight = mode.height;
    if (windowed) {
        params.presentationInterval = GPUPRESENT_INTERVAL_IMMEDIATE;
        params.swapEffect = hosted ? GPUSWAPEFFECT_COPY : GPUSWAPEFFECT_DISCARD;
    } else {
        params.presentationInterval =
            config.presentImmediately ? GPUPRESENT_INTERVAL_IMMEDIATE : GPUPRESENT_INTERVAL_ONE;
        params.swapEffect = GPUSWAPEFFECT_DISCARD;
    }
    params.backBufferCount = 1;
    params.multiSampleType = GPUMULTISAMPLE_NONE;
    params.multiSampleQuality = 0;
    GpuDisplayMode desktop{};
    const bool haveDesktop = !GpuFailed(gpu_->GetAdapterDisplayMode(&desktop));
    GpuFormat format = GpuFormat(mode.format);
    // The mode names no format of its own, so the desktop's is used; without a desktop format
    // there is nothing to fall back on.
    if (format == GPUFMT_UNKNOWN) {
        if (!haveDesktop)
            return 5;
        format = desktop.format;
    }
    params.windowed = windowed;
    params.fullScreenRefreshRate = windowed ? 0 : mode.refreshRate;
    params.backBufferFormat = format;
    const GpuFormat depth = ChooseDepthFormat(haveDesktop ? desktop.format : format, format);
    if (depth == GPUFMT_UNKNOWN)
        return 6;
    params.enableAutoDepthStencil = true;
    params.autoDepthStencilFormat = depth;

    const int oldWidth = engine_.ScreenWidth();
    const int oldHeight = engine_.ScreenHeight();
    // Kept so that a refused mode can be undone. The new values have to be in place before the
    // reset, because ResetDevice reads present_ and Restore reads the screen size.
    const GpuPresentParameters old = present_;
    const GpuFormat oldFormat = backBufferFormat_;
    present_ = params;
    backBufferFormat_ = format;
    engine_.SetScreenSize(mode.width, mode.height);

    if (created_) {
        // A mode change goes through the reset path. A device that refuses the new mode keeps
        // its old one, and the caller is told so.
        resetRefused_ = false;
        // ResetDevice returns 0 for a lost device as well as a refused mode; resetRefused_ tells
        // them apart. A lost device is not an error here: the new mode stays in present_ and is
        // applied when the device comes back.
        if (ResetDevice(0) == 0 && resetRefused_) {
            resetRefused_ = false;
            present_ = old;
            backBufferFormat_ = oldFormat;
            engine_.SetScreenSize(oldWidth, oldHeight);
            // ResetDevice had already released the surfaces and ended the scene, so the old mode
            // needs them back too.
            Restore(false);
            return 1;
        }
        if (!inScene_ && !resetPending_) {
            gpu_->BeginScene();
            inScene_ = true;
        }
    } else if (!SameParameters(params, gpu_->GetPresentParameters())) {
        // The device gets a copy, so anything it writes into the structure does not reach
        // present_.
        GpuPresentParameters wanted = params;
        if (GpuFailed(gpu_->Reset(&wanted))) {
            present_ = old;
            backBufferFormat_ = oldFormat;
            engine_.SetScreenSize(oldWidth, oldHeight);
            return 1;
        }
    }
    // A window supplied by a host is left at the size the host gave it.
    if (!hosted)
        engine_.ResizeAndCentre(mode.width, mode.height);
    return 0;
}

// Returns 1 when the mode was taken, 0 otherwise. The upper limits are there because DisplayMode
// holds 16-bit sides: 65536 would turn into 0. A window gets exactly the size asked for, full
// screen the nearest listed mode.
int RenderDevice::ChangeDisplayMode(int fullScreen, int width, int height)
{
    if (!gpu_ || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return 0;
    DisplayMode mode{0, uint16_t(width), uint16_t(height), 0};
    if (fullScreen) {
        const DisplayModeList list = EnumerateDisplayModes();
        const int nearest = list.FindNearest(width, height);
        if (nearest < 0)
            return 0;
        mode.format = list.modes[size_t(nearest)].format;
        // A listed rate of 0 is replaced, since 0 would select windowed mode.
        mode.refreshRate =
            list.modes[size_t(nearest)].refreshRate ? list.modes[size_t(nearest)].refreshRate : 60;
    }
    if (CreateD3DDevice(mode) != 0)
        return 0;
    engine_.SetFullScreenFlag(fullScreen);
    return 1;
}

// ---- Caches ------------------------------------------------------------------------------------

void RenderDevice::SetRenderStateCached(uint32_t value, uint32_t state)
{
    // The value comes first and the state second, the reverse of the device call below. States
    // outside the table are dropped without reaching the device.
    if (state >= uint32_t(kRenderStates) || renderStates_[state] == value)
        return;
    renderStates_[state] = value;
    gpu_->SetRenderState(GpuRenderStateType(state), value);
}

void RenderDevice::SetSamplerStateCached(uint32_t state, uint32_t sampler, uint32_t value)
{
    // Takes state, sampler, value, while the device call wants the sampler first. A value equal to
    // the cached one is not sent.
    if (sampler >= uint32_t(kStages) || state >= uint32_t(kSamplerStates) ||
        samplerStates_[sampler][state] == value)
        return;
    samplerStates_[sampler][state] = value;
    gpu_->SetSamplerState(sampler, GpuSamplerStateType(state), value);
}

// Forgets what the device and its helpers are believed to hold, then sends a small set of base
// states. Needed whenever the device's real state may have changed behind the caches, as after a
// reset.
void RenderDevice::ResetStateCache()
{
    for (uint32_t& state : renderStates_)
        state = kStateUnknown;
    for (auto& sampler : samplerStates_)
        for (uint32_t& state : sampler)
            state = kStateUnknown;
    if (VertexShaderManager* vertex = engine_.Parts().vertexShaders)
        vertex->InvalidateCache();
    if (PixelShaderState* pixel = engine_.Parts().pixelShaders)
        pixel->Forget();
    if (VertexDeclSet* decls = engine_.Parts().vertexDecls)
        decls->Forget();
    stream0_ = nullptr;
    stream0Stride_ = 0xFFFFFFFFu;
    for (GpuBaseTexture*& texture : planeCache_)
        texture = nullptr;
    if (!gpu_)
        return;
    // The cache has just been marked unknown, so these calls reach the device. SetAlphaTest relies
    // on the alpha comparison chosen here, as it sets no comparison itself.
    SetRenderStateCached(1, GPURS_LASTPIXEL);
    SetRenderStateCached(1, GPURS_CLIPPING);
    SetRenderStateCached(GPUSHADE_GOURAUD, GPURS_SHADEMODE);
    SetRenderStateCached(GPUCMP_GREATEREQUAL, GPURS_ALPHAFUNC);
    SetRenderStateCached(GPUFILL_SOLID, GPURS_FILLMODE);
    SetCullMode(GPUCULL_CCW);
}

void RenderDevice::SetColourTarget(GpuSurface* surface)
{
    if (surface == colourTarget_)
        return;
    // Recorded after success only, so a refused target is tried again at the next call.
    if (!GpuFailed(gpu_->SetRenderTarget(0, surface)))
        colourTarget_ = surface;
}

void RenderDevice::BindTextureObject(GpuBaseTexture* texture, int stage)
{
    if (!texture || stage < 0 || stage >= kStages || planeCache_[stage] == texture)
        return;
    gpu_->SetTexture(uint32_t(stage), texture);
    planeCache_[stage] = texture;
    // A stage holds one texture. If the cube entry stayed, a later request for that cube would be
    // taken as already bound and skipped.
    cubeCache_[stage] = nullptr;
}

// The stride is part of the comparison, because the same buffer may be read with another vertex
// layout. After a failure the cache keeps its old entry, so the next request is sent again.
void RenderDevice::SetStreamSource(GpuVertexBuffer* buffer, uint32_t stride)
{
    if (buffer == stream0_ && stride == stream0Stride_)
        return;
    if (GpuFailed(gpu_->SetStreamSource(0, buffer, 0, stride)))
        return;
    stream0_ = buffer;
    stream0Stride_ = stride;
}

// ---- Slots -------------------------------------------------------------------------------------

void RenderDevice::InitRenderStates(int present)
{
    if (!gpu_)
        return;
    GpuViewport viewport{0, 0, uint32_t(engine_.ScreenWidth()), uint32_t(engine_.ScreenHeight()), 0.0f, 1.0f};
    gpu_->SetViewport(viewport);
    ClearSurface(backBuffer_, 0xFF000000u);
    ClearSurface(depthSurface_, 0);
    if (!present)
        return;
    // Presenting once puts a cleared picture on the screen. The buffer drawn to next may hold
    // other content, so it is cleared as well.
    gpu_->EndScene();
    gpu_->Present();
    gpu_->BeginScene();
    inScene_ = true;
    ClearSurface(backBuffer_, 0xFF000000u);
    ClearSurface(depthSurface_, 0);
}

// Takes textures and indices off the device. With `full` set the caches are emptied as well, so
// the next draw sends its states and shaders again.
void RenderDevice::UnbindAll(int full)
{
    if (!gpu_)
        return;
    UnbindTextures();
    UnbindIndexBuffer();
    if (!full)
        return;
    if (VertexShaderManager* vertex = engine_.Parts().vertexShaders)
        vertex->InvalidateCache();
    if (PixelShaderState* pixel = engine_.Parts().pixelShaders)
        pixel->Forget();
    ResetStateCache();
}

void RenderDevice::UnbindIndexBuffer()
{
    // Stream 0 is not taken off the device; it is marked unknown, so the next SetStreamSource
    // binds even the same buffer again. The caller must have a device.
    stream0_ = nullptr;
    stream0Stride_ = 0xFFFFFFFFu;
    gpu_->SetIndices(nullptr);
}

// Turns a camera towards one cube face, with angles in degrees. Face 4 needs no turn and shares
// the identity with numbers outside 0 to 5.
Matrix4 CubeFaceRotation(int face)
{
    switch (face) {
    case 0:
        return RotationYMatrix(90.0f);
    case 1:
        return RotationYMatrix(-90.0f);
    case 2:
        return RotationXMatrix(-90.0f);
    case 3:
        return RotationXMatrix(90.0f);
    case 5:
        return RotationYMatrix(180.0f);
    default:
        return IdentityMatrix();
    }
}

// Gives the id of a new cube texture to render into, or 0. The table entry is made first and
// deleted again when the GPU texture cannot be created, so a failure leaves no empty entry behind.
int CreateCubeRenderTexture(std::string_view name, int edge)
{
    RenderDevice* device = EngineRenderDevice();
    if (!device || !device->Gpu() || edge <= 0 || edge > 8192)
        return 0;
    const int id = CreateEmptyTexture(name);
    Texture* texture = GetTexture(id);
    if (!texture)
        return 0;
    GpuCubeTexture* cube = nullptr;
    if (GpuFailed(device->Gpu()->CreateCubeTexture(uint32_t(edge), 1, GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8,
                                                   GPUPOOL_DEFAULT, &cube)) ||
        !cube) {
        DeleteTexture(id);
        return 0;
    }
    texture->gpuCube = cube;
    // This bit makes SetTexture bind gpuCube instead of the flat texture.
    texture->kind |= kTextureCube;
    texture->SetSize(edge, edge);
    texture->bytesPerPixel = 4;
    return id;
}

// Draws the scene from `position` into the faces of a cube texture and puts the previous colour
// target, depth surface and viewport back. It does nothing unless the texture is a cube and the
// four scene hooks it uses are set.
void RenderDevice::RenderToCubeMap(int cubeTextureId, const Vec3& position, RenderList* scene,
                                   float nearPlane, float farPlane)
{
    const SceneDrawHooks& hooks = GetSceneDrawHooks();
    const Texture* texture = GetTexture(cubeTextureId);
    GpuCubeTexture* cube = texture && texture->IsCube() ? texture->gpuCube : nullptr;
    GpuSurfaceDesc desc{};
    if (!gpu_ || !cube || !scene || !hooks.makeCubeCamera || !hooks.setCameraPose || !hooks.destroyCamera ||
        !hooks.rebuildScene || GpuFailed(cube->GetLevelDesc(0, &desc)) || desc.width == 0)
        return;
    const int edge = int(desc.width);
    GpuSurface* savedColour = nullptr;
    GpuSurface* savedDepth = nullptr;
    GpuViewport savedViewport{};
    gpu_->GetRenderTarget(0, &savedColour);
    gpu_->GetDepthStencilSurface(&savedDepth);
    gpu_->GetViewport(&savedViewport);
    // The cube may still be bound from an earlier draw, and a texture must not be read while it is
    // being rendered to.
    UnbindTextures();
    Camera* camera = hooks.makeCubeCamera(edge, nearPlane, farPlane);
    RenderTarget* view = CreateRenderTarget("Cube View", edge, edge, kTargetExternal);
    if (camera && view) {
        viewerMatrix.SetIdentity();
        hooks.rebuildScene(scene);
        view->SetCubeTexture(cube);
        // Face 0 is drawn a second time last, as the capture always has.
        for (int pass = 0; pass < 7; ++pass) {
            const int face = pass % 6;
            Matrix4 pose = CubeFaceRotation(face);
            // Set after the rotation is built: row 3 holds the position, the first three rows the
            // direction.
            pose.row[3].Set(position.x, position.y, position.z);
            hooks.setCameraPose(camera, pose);
            view->RenderToSurface(scene, camera, face);
        }
        view->End();
    }
    SetColourTarget(savedColour);
    gpu_->SetDepthStencilSurface(savedDepth);
    gpu_->SetViewport(savedViewport);
    // The getters above handed out references, which have to be given back or the surfaces would
    // stay alive and block a later device reset.
    GpuSafeRelease(savedColour);
    GpuSafeRelease(savedDepth);
    UnbindTextures();
    // Deleted after the old target is back, so the device is no longer drawing into its surface.
    delete view;
    if (camera)
        hooks.destroyCamera(camera);
}

void RenderDevice::UnbindTextures()
{
    for (int stage = 0; stage < kStages; ++stage)
        ClearTextureStage(stage);
}

// 64 slots is the amount ReadCaps assumes for a plain model 2 device, so more than that is
// required. A model 2 device with 96 slots passes here and fails the 256 of SupportsHighQuality;
// model 3 passes both.
int RenderDevice::SupportsMediumQuality() const
{
    return shaderModel_ >= 3 || instructionSlots_ > 64;
}

int RenderDevice::SupportsHighQuality() const
{
    return shaderModel_ >= 3 || instructionSlots_ > 256;
}

// Binds by table id and picks the cube or the flat texture from its kind. An unknown id, or a
// texture without its GPU object, leaves the stage as it was; use ClearTextureStage to empty one.
void RenderDevice::SetTexture(int stage, int textureId)
{
    if (stage < 0 || stage >= kStages)
        return;
    const Texture* texture = GetTexture(textureId);
    if (!texture)
        return;
    if (texture->kind & kTextureCube) {
        GpuBaseTexture* cube = texture->gpuCube;
        if (!cube || cubeCache_[stage] == cube)
            return;
        gpu_->SetTexture(uint32_t(stage), cube);
        cubeCache_[stage] = cube;
        planeCache_[stage] = nullptr;
        return;
    }
    GpuBaseTexture* plane = texture->gpuTexture;
    if (!plane || planeCache_[stage] == plane)
        return;
    gpu_->SetTexture(uint32_t(stage), plane);
    planeCache_[stage] = plane;
    cubeCache_[stage] = nullptr;
}

// Mode 0 turns the test off, 1 tests against `reference`, and 2 uses a fixed reference of 1. With
// the greater-or-equal comparison from ResetStateCache, mode 2 drops just the pixels whose alpha
// is 0. Other modes change nothing.
void RenderDevice::SetAlphaTest(int mode, int reference)
{
    switch (mode) {
    case 0:
        SetRenderStateCached(0, GPURS_ALPHATESTENABLE);
        return;
    case 1:
        SetRenderStateCached(1, GPURS_ALPHATESTENABLE);
        SetRenderStateCached(uint32_t(reference), GPURS_ALPHAREF);
        return;
    case 2:
        SetRenderStateCached(1, GPURS_ALPHATESTENABLE);
        SetRenderStateCached(1, GPURS_ALPHAREF);
        return;
    default:
        return;
    }
}

void RenderDevice::SetBlendMode(int mode)
{
    // Source and destination factors by mode; row 0 is a filler, since modes below 1 do not get
    // that far. In row 3 a pixel with alpha 0.25 gives a quarter of its own colour and three
    // quarters of what is there.
    static constexpr uint32_t kBlend[6][2] = {{0, 0},
                                              {GPUBLEND_SRCALPHA, GPUBLEND_ONE},
                                              {GPUBLEND_ZERO, GPUBLEND_INVSRCCOLOR},
                                              {GPUBLEND_SRCALPHA, GPUBLEND_INVSRCALPHA},
                                              {GPUBLEND_ONE, GPUBLEND_INVSRCALPHA},
                                              {GPUBLEND_ONE, GPUBLEND_ONE}};
    if (mode == kBlendOff) {
        SetRenderStateCached(0, GPURS_ALPHABLENDENABLE);
        return;
    }
    if (mode < 1 || mode > 5)
        return;
    SetRenderStateCached(kBlend[mode][0], GPURS_SRCBLEND);
    SetRenderStateCached(kBlend[mode][1], GPURS_DESTBLEND);
    SetRenderStateCached(1, GPURS_ALPHABLENDENABLE);
}

// Sets U and V alike. The W direction is left alone.
void RenderDevice::SetSamplerAddress(int stage, int mode)
{
    if (stage < 0 || stage >= kStages || mode < int(GPUTADDRESS_WRAP) || mode > int(GPUTADDRESS_BORDER))
        return;
    SetSamplerStateCached(GPUSAMP_ADDRESSU, uint32_t(stage), uint32_t(mode));
    SetSamplerStateCached(GPUSAMP_ADDRESSV, uint32_t(stage), uint32_t(mode));
}

void RenderDevice::SetSamplerFilter(int stage, int mode, int maxMipLevel)
{
    // Minification, magnification and mip filter by mode. Modes 0 and 1 do without mip levels.
    static constexpr uint32_t kFilter[4][3] = {{GPUTEXF_POINT, GPUTEXF_POINT, GPUTEXF_NONE},
                                               {GPUTEXF_LINEAR, GPUTEXF_LINEAR, GPUTEXF_NONE},
                                               {GPUTEXF_LINEAR, GPUTEXF_LINEAR, GPUTEXF_LINEAR},
                                               {GPUTEXF_POINT, GPUTEXF_POINT, GPUTEXF_LINEAR}};
    if (stage < 0 || stage >= kStages || mode < 0 || mode > 3)
        return;
    const uint32_t s = uint32_t(stage);
    SetSamplerStateCached(GPUSAMP_MINFILTER, s, kFilter[mode][0]);
    SetSamplerStateCached(GPUSAMP_MAGFILTER, s, kFilter[mode][1]);
    SetSamplerStateCached(GPUSAMP_MIPFILTER, s, kFilter[mode][2]);
    // The bias and the level limit matter only when mip levels are read, so modes 0 and 1 ignore
    // maxMipLevel. A changed mipBias_ reaches a sampler at its next call with mode 2 or 3.
    if (mode >= 2) {
        SetSamplerStateCached(GPUSAMP_MIPMAPLODBIAS, s, FloatBits(mipBias_));
        SetSamplerStateCached(GPUSAMP_MAXMIPLEVEL, s, uint32_t(maxMipLevel));
    }
}

void RenderDevice::SetColourWriteMask(uint32_t mask)
{
    SetRenderStateCached(mask, GPURS_COLORWRITEENABLE);
}

void RenderDevice::ApplyMaterialStates(const Material& material)
{
    const uint32_t flags = material.flags;
    const int test = (flags & MaterialNoDepthTest) ? 0 : 1;
    int write;
    // These two flags win over the rule below: an alpha-blended material normally leaves the depth
    // buffer alone, but with MaterialForceDepthWrite it still writes.
    if (flags & (MaterialDepthOnly | MaterialForceDepthWrite))
        write = 1;
    else
        write = (material.blendMode != kBlendAlpha && !(flags & MaterialNoDepthWrite)) ? 1 : 0;
    SetDepthMode(test, write, (flags & MaterialReversedDepth) ? 1 : 0);
}

void RenderDevice::SetDepthMode(int test, int write, int reversed)
{
    if (test) {
        SetRenderStateCached(GPUZB_TRUE, GPURS_ZENABLE);
        SetRenderStateCached(write ? 1 : 0, GPURS_ZWRITEENABLE);
        SetRenderStateCached(reversed ? GPUCMP_GREATEREQUAL : GPUCMP_LESSEQUAL, GPURS_ZFUNC);
    } else if (write) {
        // The device writes depth only while its depth stage is on, so writing without testing
        // needs the stage enabled with a comparison that lets everything pass.
        SetRenderStateCached(GPUZB_TRUE, GPURS_ZENABLE);
        SetRenderStateCached(1, GPURS_ZWRITEENABLE);
        SetRenderStateCached(GPUCMP_ALWAYS, GPURS_ZFUNC);
    } else {
        // With the stage off, neither the write flag nor the comparison has an effect, so both
        // keep their values. The next call that enables the stage sets both.
        SetRenderStateCached(GPUZB_FALSE, GPURS_ZENABLE);
    }
}

// Draws vertices already written to a dynamic buffer, the shared one when `buffer` is null.
// declKind supplies just the stride here: the caller must have selected the matching declaration,
// shaders and states.
void RenderDevice::DrawDynamic(GpuPrimitiveType type, uint32_t firstVertex, uint32_t primitiveCount,
                               DynamicVertexBuffer* buffer, int declKind)
{
    if (!buffer)
        buffer = SharedVertexBuffer();
    const uint32_t stride = VertexDeclStride(declKind);
    if (!buffer || !buffer->Buffer() || stride == 0)
        return;
    SetStreamSource(buffer->Buffer(), stride);
    if (GpuFailed(gpu_->DrawPrimitive(type, firstVertex, primitiveCount))) {
        // After a failed draw the binding is no longer relied on, and the next draw sets the
        // stream again.
        stream0_ = nullptr;
        stream0Stride_ = 0xFFFFFFFFu;
    }
}

// Draws a list of lines in world space, two vertices per line; a left-over vertex is dropped, so 5
// vertices give 2 lines. Blending, alpha test, depth mode and textures are set here, so the result
// does not depend on the draw before.
void RenderDevice::DrawColouredPrimitives(const ColouredVertex* vertices, int count)
{
    if (!vertices || count <= 0)
        return;
    SetBlendMode(kBlendOff);
    SetAlphaTest(0, 0);
    SetDepthMode(1, 1, 0);
    UnbindTextures();
    // When the shader cannot be had, the pixel shader bound so far stays in use.
    if (PixelShaderState* pixel = engine_.Parts().pixelShaders)
        if (GpuPixelShader* shader = pixel->FixedShader(kFixedPsVertexColour, kVertexColourPixelShaderText))
            pixel->SetPixelShader(shader);
    if (VertexShaderManager* vertex = engine_.Parts().vertexShaders)
        vertex->GetFixedVertexShader(kFixedVsWorldColour);
    if (VertexDeclSet* decls = engine_.Parts().vertexDecls)
        decls->Select(2);
    gpu_->DrawPrimitiveUP(GPUPT_LINELIST, uint32_t(count / 2), vertices, sizeof(ColouredVertex));
    // A draw from memory leaves stream 0 unset.
    stream0_ = nullptr;
    stream0Stride_ = 0xFFFFFFFFu;
}

// With `release` set, lets go of surfaces that must not exist during a reset; with 0, fetches the
// back buffer and depth surface of the current mode. The half-size textures and the shadow surface
// are not remade here, as their getters create them on demand.
void RenderDevice::ReleaseDefaultPool(int release)
{
    if (release) {
        GpuSafeRelease(halfSize_[0]);
        GpuSafeRelease(halfSize_[1]);
        GpuSafeRelease(backBuffer_);
        GpuSafeRelease(depthSurface_);
        GpuSafeRelease(shadowDepth_);
        colourTarget_ = nullptr;
        depthTarget_ = nullptr;
        return;
    }
    // Released before they are fetched again, because each fetch overwrites the pointer and the
    // old reference would be lost.
    GpuSafeRelease(backBuffer_);
    GpuSafeRelease(depthSurface_);
    if (GpuFailed(gpu_->GetBackBuffer(0, 0, &backBuffer_)))
        backBuffer_ = nullptr;
    if (GpuFailed(gpu_->GetDepthStencilSurface(&depthSurface_)))
        depthSurface_ = nullptr;
    colourTarget_ = backBuffer_;
    depthTarget_ = depthSurface_;
    for (int stage = 0; stage < kStages; ++stage)
        planeCache_[stage] = cubeCache_[stage] = nullptr;
}

// Loads bone matrices into vertex constants four registers apart. With a bone set, slot i receives
// the matrix that ids[i] names: for ids 5 and 9, matrix 9 goes to kVsRegBonePalette + 4. Without a
// set, matrix i goes to slot i. Vertices must number their bones to match.
void RenderDevice::UploadBonePalette(const BonePalette& palette, const BoneSet* bones)
{
    VertexShaderManager* vertex = engine_.Parts().vertexShaders;
    if (!vertex || !palette.matrices || palette.count <= 0)
        return;
    // An unset or too large engine limit falls back to kMaxBatchBones; bones beyond the limit are
    // not loaded.
    int limit = engine_.BonePaletteSize();
    if (limit <= 0 || limit > kMaxBatchBones)
        limit = kMaxBatchBones;
    if (bones) {
        const int count = bones->count < limit ? bones->count : limit;
        for (int i = 0; i < count; ++i) {
            const int id = bones->ids[i];
            // An id past the palette names no bone: its registers keep what they hold.
            if (id >= palette.count)
                continue;
            vertex->SetAffineMatrixConstant(palette.matrices[id], kVsRegBonePalette + 4u * uint32_t(i));
        }
        return;
    }
    const int count = palette.count < limit ? palette.count : limit;
    for (int i = 0; i < count; ++i)
        vertex->SetAffineMatrixConstant(palette.matrices[i], kVsRegBonePalette + 4u * uint32_t(i));
}

void RenderDevice::SetCullMode(uint32_t mode)
{
    SetRenderStateCached(mode, GPURS_CULLMODE);
}

void RenderDevice::ClearTextureStage(int stage)
{
    if (stage < 0 || stage >= kStages)
        return;
    // Sent without asking the caches, so it also empties a stage whose content the caches do not
    // know. UnbindTextures relies on this.
    gpu_->SetTexture(uint32_t(stage), nullptr);
    planeCache_[stage] = nullptr;
    cubeCache_[stage] = nullptr;
}

// ---- Batches -------------------------------------------------------------------------------------

bool RenderDevice::MakeBatchBuffers(MeshBatch& batch)
{
    const uint32_t stride = VertexDeclStride(batch.vertexFormat);
    if (stride == 0 || batch.vertexCount <= 0 || batch.indexCount <= 0)
        return false;
    // Computed in 64 bits so that a large count cannot wrap round and pass the size checks below.
    const uint64_t vertexBytes = uint64_t(batch.vertexCount) * stride;
    const uint64_t indexBytes = uint64_t(batch.indexCount) * 2;
    if (vertexBytes > batch.vertices.size() || size_t(batch.indexCount) > batch.indices.size() ||
        vertexBytes > 0xFFFFFFFFu)
        return false;
    // An index past the vertex list would read outside the buffer on the GPU.
    for (int i = 0; i < batch.indexCount; ++i)
        if (batch.indices[size_t(i)] >= batch.vertexCount)
            return false;
    // Comes after the checks, so a batch with bad data keeps the buffers it had.
    batch.ReleaseGpuBuffers();
    void* data = nullptr;
    // Managed buffers live through a device reset, which is why ResetDevice does not touch
    // batches.
    if (GpuFailed(gpu_->CreateVertexBuffer(uint32_t(vertexBytes), GPUUSAGE_WRITEONLY, GPUPOOL_MANAGED,
                                           &batch.vertexBuffer)) ||
        GpuFailed(batch.vertexBuffer->Lock(0, 0, &data, 0)) || !data) {
        // Also covers a buffer that was created but could not be locked, so the batch does not
        // keep one without content. When the index buffer fails further down, the finished vertex
        // buffer goes too.
        batch.ReleaseGpuBuffers();
        return false;
    }
    std::memcpy(data, batch.vertices.data(), size_t(vertexBytes));
    batch.vertexBuffer->Unlock();
    data = nullptr;
    if (GpuFailed(gpu_->CreateIndexBuffer(uint32_t(indexBytes), GPUUSAGE_WRITEONLY, GPUFMT_INDEX16,
                                          GPUPOOL_MANAGED, &batch.indexBuffer)) ||
        GpuFailed(batch.indexBuffer->Lock(0, 0, &data, 0)) || !data) {
        batch.ReleaseGpuBuffers();
        return false;
    }
    std::memcpy(data, batch.indices.data(), size_t(indexBytes));
    batch.indexBuffer->Unlock();
    return true;
}

// Issues the draw for a batch whose states and shaders are already set. Buffers are made on the
// first draw; when that fails, the batch is skipped and tried again next time.
void RenderDevice::DrawIndexedBatch(const BonePalette* palette, MeshBatch& batch)
{
    const int triangles = batch.indexCount / 3;
    FrameCounters& counters = engine_.Counters();
    counters.drawCalls += 1;
    counters.instances += 1;
    counters.vertices += batch.vertexCount;
    counters.primitives += triangles;
    if ((!batch.vertexBuffer || !batch.indexBuffer) && !MakeBatchBuffers(batch))
        return;
    // Loaded just before the draw, because the registers are shared and the next skinned batch
    // overwrites them.
    if (palette)
        UploadBonePalette(*palette, batch.bones);
    SetStreamSource(batch.vertexBuffer, VertexDeclStride(batch.vertexFormat));
    if (VertexDeclSet* decls = engine_.Parts().vertexDecls)
        decls->Select(batch.vertexFormat);
    gpu_->SetIndices(batch.indexBuffer);
    if (triangles >= 1)
        gpu_->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, uint32_t(batch.vertexCount), 0,
                                   uint32_t(triangles));
}

// States common to plain and instanced draws. DrawMeshWithNode is called after it, so the
// material's states are in place by then.
void RenderDevice::ApplyNormalPassStates(const Material& material, uint32_t fillMode)
{
    // A cull value outside the device's three changes nothing.
    if (const int cull = MaterialCullMode(&material))
        SetCullMode(uint32_t(cull));
    // 0 keeps the current fill mode, as the instanced path asks for.
    if (fillMode)
        SetRenderStateCached(fillMode, GPURS_FILLMODE);
    // Depth-only materials write no colour. Blended ones write red, green and blue (7) and leave
    // the target's alpha alone; the rest write all four channels (15).
    SetColourWriteMask((material.flags & MaterialDepthOnly) ? 0u
                                                            : (material.blendMode != kBlendOff ? 7u : 15u));
    SetBlendMode(material.blendMode);
    ApplyMaterialStates(material);
    SetAlphaTest(material.alphaMode, material.alphaRef);
}

// A layer of 0 or below draws the mesh itself; layers from 1 up each draw one fur shell over it.
// Layer 0 also clears the shell constants, while a negative layer keeps those set before.
void RenderDevice::DrawMeshBatch(MeshBatch& batch, const Matrix4& objectMatrix, Material& material,
                                 const Camera* camera, uint32_t flags, const BonePalette* palette,
                                 int furLayer)
{
    if (!gpu_)
        return;
    VertexShaderManager* vertex = engine_.Parts().vertexShaders;
    EffectRegistry* effects = engine_.Parts().effects;
    if (furLayer <= 0) {
        if (furLayer == 0 && vertex)
            vertex->ClearShellParams();
        const bool wireframe = (flags & kDrawWireframe) != 0;
        ApplyNormalPassStates(material, wireframe ? GPUFILL_WIREFRAME : GPUFILL_SOLID);
        if (effects)
            effects->DrawMeshWithNode(material, camera, objectMatrix, palette ? 1 : 0, 0);
        DrawIndexedBatch(palette, batch);
        // Put back at once, because draws that pass fill mode 0 take over whatever is set.
        if (wireframe)
            SetRenderStateCached(GPUFILL_SOLID, GPURS_FILLMODE);
        return;
    }
    const int layers = material.furLayers;
    if (layers <= 0)
        return;
    // The height of this shell within the fur: layer 4 of 16 gives 0.25 and the last layer 1. The
    // vertex and the pixel constants both get it, so the two must stay the same.
    const float fraction = float(furLayer) / float(layers);
    SetBlendMode(kBlendAlpha);
    // Shells are tested against depth but do not write it, so one shell does not hide another.
    // Alpha test mode 2 then drops their empty pixels.
    SetDepthMode(1, 0, 0);
    SetAlphaTest(2, 0);
    if (vertex) {
        vertex->SetVectorConstant(Vec4{fraction, material.furLength, 0.0f, 0.0f}, kVsRegShellParams);
        vertex->SetVectorConstant(Vec4{0.0f, -0.3f, 0.0f, 0.0f}, kVsRegFurDir);
    }
    SetColourWriteMask(7);
    const int node = material.nodeIndex;
    // The material is changed for this draw and restored at the end. A return added in between
    // would leave it with the fur node.
    material.nodeIndex = kFurNodeIndex;
    if (effects)
        effects->DrawMeshWithNode(material, camera, objectMatrix, 0, 0);
    // Comes after DrawMeshWithNode, so stage 0 ends with the fur texture whatever that call bound
    // there. The checker stands in for a missing one.
    SetTexture(0, material.furTexture ? material.furTexture : PlaceholderTexture());
    SetSamplerFilter(0, 0, 0);
    SetSamplerAddress(0, GPUTADDRESS_WRAP);
    const float furParams[4] = {fraction, material.furScale, 0.0f, 0.0f};
    gpu_->SetPixelShaderConstantF(0, furParams, 1);
    // No palette is passed, so a shell draw loads no bone matrices.
    DrawIndexedBatch(nullptr, batch);
    material.nodeIndex = node;
}

// Passes no bones and fur layer 0, so shell constants from an earlier draw are cleared.
void RenderDevice::DrawBatchWithMaterial(Material& material, MeshBatch& batch, const Matrix4& objectMatrix,
                                         const Camera* camera, uint32_t flags)
{
    DrawMeshBatch(batch, objectMatrix, material, camera, flags, nullptr, 0);
}

// Draws one batch `count` times in a single call. The mesh comes from stream 0 and one packed
// matrix per instance from stream 1. DrawMeshWithNode receives the first matrix and the instancing
// flag; the placement of each copy comes from the stream.
void RenderDevice::DrawInstancedBatch(Material& material, MeshBatch& batch, const Matrix4* worlds, int count,
                                      const Camera* camera)
{
    if (!gpu_ || !worlds || count <= 0)
        return;
    if (VertexShaderManager* vertex = engine_.Parts().vertexShaders)
        vertex->ClearShellParams();
    ApplyNormalPassStates(material, 0);
    if (EffectRegistry* effects = engine_.Parts().effects)
        effects->DrawMeshWithNode(material, camera, worlds[0], 0, 1);
    if (VertexDeclSet* decls = engine_.Parts().vertexDecls)
        decls->Select(6);
    DynamicVertexBuffer* shared = SharedVertexBuffer();
    uint32_t first = 0;
    // `first` is the element at which this block begins in the shared buffer; it is turned into a
    // byte offset when the stream is bound.
    float* rows = shared ? static_cast<float*>(shared->Lock(7, uint32_t(count), &first)) : nullptr;
    if (!rows)
        return;
    // The fourth column is left out, which is enough for matrices that move, turn and scale. The y
    // of row 3 of instance 2 goes to float 2 * 12 + 3 * 3 + 1 = 34.
    for (int i = 0; i < count; ++i) {
        const Matrix4& m = worlds[i];
        for (int r = 0; r < 4; ++r) {
            rows[i * 12 + r * 3 + 0] = m.row[r].x;
            rows[i * 12 + r * 3 + 1] = m.row[r].y;
            rows[i * 12 + r * 3 + 2] = m.row[r].z;
        }
    }
    // Has to precede the draw, and also the return below when the batch has no buffers.
    shared->Unlock();
    if ((!batch.vertexBuffer || !batch.indexBuffer) && !MakeBatchBuffers(batch))
        return;
    const int triangles = batch.indexCount / 3;
    SetStreamSource(batch.vertexBuffer, VertexDeclStride(batch.vertexFormat));
    // Stream 0 is run through once per instance, while stream 1 moves on by one element per
    // instance.
    gpu_->SetStreamSourceFreq(0, GPUSTREAMSOURCE_INDEXEDDATA | uint32_t(count));
    // Bound directly, because the stream cache covers stream 0 alone. With first = 10 the data
    // starts at byte 480.
    gpu_->SetStreamSource(1, shared->Buffer(), first * kInstanceStride, kInstanceStride);
    gpu_->SetStreamSourceFreq(1, GPUSTREAMSOURCE_INSTANCEDATA | 1u);
    gpu_->SetIndices(batch.indexBuffer);
    if (triangles >= 1)
        gpu_->DrawIndexedPrimitive(GPUPT_TRIANGLELIST, 0, 0, uint32_t(batch.vertexCount), 0,
                                   uint32_t(triangles));
    // One draw call, but the work of all instances: 50 copies of 100 triangles add 5000
    // primitives.
    FrameCounters& counters = engine_.Counters();
    counters.drawCalls += 1;
    counters.instances += count;
    counters.vertices += count * batch.vertexCount;
    counters.primitives += count * triangles;
    // Without this, later ordinary draws would still be treated as instanced.
    gpu_->SetStreamSourceFreq(0, 1);
    gpu_->SetStreamSourceFreq(1, 1);
}

// ---- Surfaces --------------------------------------------------------------------------------------

void RenderDevice::ClearSurface(GpuSurface* surface, GpuColour colour)
{
    if (!surface || !gpu_)
        return;
    GpuSurfaceDesc desc{};
    surface->GetDesc(&desc);
    // Surfaces outside the default pool are cleared through memory: their bytes become zero and
    // `colour` is not used.
    if (desc.pool != GPUPOOL_DEFAULT) {
        GpuLockedRect locked{};
        if (GpuFailed(surface->LockRect(&locked, nullptr, 0)) || !locked.bits)
            return;
        const size_t rows = GpuRowCount(desc.format, desc.height);
        std::memset(locked.bits, 0, size_t(locked.pitch > 0 ? locked.pitch : 0) * rows);
        surface->UnlockRect();
        return;
    }
    // Clearing binds the surface as a target, so the colour target and viewport of the caller are
    // noted and put back at the end.
    GpuSurface* savedTarget = colourTarget_;
    GpuViewport savedViewport{};
    gpu_->GetViewport(&savedViewport);
    const GpuViewport whole{0, 0, desc.width, desc.height, 0.0f, 1.0f};
    if (desc.usage & GPUUSAGE_DEPTHSTENCIL) {
        // This surface stays bound as the depth buffer after the call; a caller that needs another
        // one must set it again.
        gpu_->SetDepthStencilSurface(surface);
        depthTarget_ = nullptr; // no longer known
        gpu_->SetViewport(whole);
        gpu_->Clear(0, nullptr, GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL, colour, 1.0f, 0);
    } else {
        SetColourTarget(surface);
        gpu_->SetViewport(whole);
        gpu_->Clear(0, nullptr, GPUCLEAR_TARGET, colour, 1.0f, 0);
    }
    if (savedTarget)
        SetColourTarget(savedTarget);
    gpu_->SetViewport(savedViewport);
}

// Made on first use and released before a device reset, so callers should ask each time and not
// keep the pointer. An odd screen side is rounded down: 769 gives 384. Null when creation fails,
// and the next call tries again.
GpuTexture* RenderDevice::GetHalfSizeTexture(int index)
{
    if (index < 0 || index > 1 || !gpu_)
        return nullptr;
    if (!halfSize_[index] && GpuFailed(gpu_->CreateTexture(
                                 uint32_t(engine_.ScreenWidth() / 2), uint32_t(engine_.ScreenHeight() / 2), 1,
                                 GPUUSAGE_RENDERTARGET, GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &halfSize_[index])))
        halfSize_[index] = nullptr;
    return halfSize_[index];
}

// Created on demand like the half-size textures and released with them. Its fixed edge does not
// depend on the screen size.
GpuSurface* RenderDevice::GetShadowDepthSurface()
{
    if (!shadowDepth_ && gpu_ &&
        GpuFailed(gpu_->CreateDepthStencilSurface(kShadowDepthEdge, kShadowDepthEdge, GPUFMT_D24S8,
                                                  GPUMULTISAMPLE_NONE, 0, false, &shadowDepth_)))
        shadowDepth_ = nullptr;
    return shadowDepth_;
}

void RenderDevice::SetWeatherLevel(float bias)
{
    // Written as a negated comparison so that a NaN also ends at -5; a plain `bias < -5.0f` would
    // let it through.
    if (!(bias >= -5.0f))
        bias = -5.0f;
    mipBias_ = bias > 5.0f ? 5.0f : bias;
}

int RenderDevice::PlaceholderTexture()
{
    // Tested through the table and not by a flag, so the checker is made again if its texture has
    // been deleted.
    if (!GetTexture(placeholderTexture_))
        placeholderTexture_ = MakeCheckerTexture(ArgbFromRgb(0, 0, 255), ArgbFromRgb(255, 0, 0), 32);
    return placeholderTexture_;
}

// ---- Lost device -----------------------------------------------------------------------------------

int RenderDevice::ResetDevice(int defer)
{
    if (!gpu_)
        return 0;
    // The first call of a reset releases whatever must not exist while the device is reset, in one
    // go. Later calls with the reset pending skip this, as it is already done.
    if (!resetPending_) {
        ReleaseDynamicBuffers();
        ResetTexturesForDevice(1);
        ReleaseDefaultPool(1);
        RefreshRenderTargets(1);
        if (inScene_) {
            gpu_->EndScene();
            inScene_ = false;
        }
        // Deferred: nothing is tried now, and the following calls count down and poll. 0 tells the
        // caller that the device cannot be drawn with yet.
        if (defer) {
            resetPending_ = true;
            resetDelayMs_ = kResetDelayMs;
            return 0;
        }
        // Reset works on a copy, so present_ still holds the requested mode for the next attempt.
        GpuPresentParameters params = present_;
        const GpuResult result = gpu_->Reset(&params);
        if (result == GPUERR_DEVICELOST) {
            resetPending_ = true;
            resetDelayMs_ = kResetDelayMs;
            return 0;
        }
        if (GpuFailed(result)) {
            // Refused: the device keeps its old mode; the caller takes everything back.
            resetRefused_ = true;
            return 0;
        }
        RestoreAfterReset();
        return 1;
    }
    // Polling waits until the delay has run out. Without a timer each call counts as 100 ms, so
    // the 2000 ms take 20 calls.
    if (resetDelayMs_ > 0) {
        FrameTimer* timer = engine_.Timer();
        resetDelayMs_ -= timer ? timer->DeltaMilliseconds(1) : 100;
        return 0;
    }
    // Armed again before the test, so that each attempt that does not succeed is followed by a
    // full wait.
    resetDelayMs_ = kResetDelayMs;
    const GpuResult state = gpu_->TestCooperativeLevel();
    if (state == GPUERR_DEVICELOST)
        return 0;
    if (state == GPUERR_DEVICENOTRESET) {
        GpuPresentParameters params = present_;
        // The result is not looked at here: the reset stays pending, and the next poll asks the
        // device whether it is usable again.
        gpu_->Reset(&params);
        return 0;
    }
    // Reached when the device reports neither of the two lost states. The scene is opened again
    // inside RestoreAfterReset, so the caller can draw at once.
    resetPending_ = false;
    RestoreAfterReset();
    return 1;
}

void RenderDevice::RestoreAfterReset()
{
    Restore(true);
}

// Brings everything back after a reset, or after a refused mode change. Surfaces and render
// targets come first, then window and cursor, then the state cache, because a reset puts the
// device's states back to defaults. The scene is opened last.
void RenderDevice::Restore(bool announce)
{
    ReleaseDefaultPool(0);
    RefreshRenderTargets(0);
    const AppConfig& config = EngineConfig();
    if (!config.hostWindow)
        engine_.ResizeAndCentre(engine_.ScreenWidth(), engine_.ScreenHeight());
    if (engine_.IsFullScreen())
        engine_.ConfineCursor(engine_.ScreenWidth(), engine_.ScreenHeight());
    ResetStateCache();
    gpu_->BeginScene();
    inScene_ = true;
    // A refused mode change restores without this event, so listeners hear just of resets that
    // happened.
    if (announce)
        PushAppEvent(AppEventDeviceRestored);
}

// Returns 1 when the next frame can be drawn, with a scene open, and 0 while the device is lost.
// Without a device it also returns 1.
int RenderDevice::EndFrameAndPresent()
{
    if (!gpu_)
        return 1;
    // While a reset is pending nothing is presented; each frame just moves the countdown and the
    // polling on.
    if (resetPending_)
        return ResetDevice(1);
    if (inScene_) {
        gpu_->EndScene();
        inScene_ = false;
    }
    const GpuResult result = gpu_->Present();
    // A failure seen here starts a deferred reset, which releases the resources now and leaves the
    // attempts to later frames.
    if ((result == GPUERR_DEVICELOST || result == GPUERR_DEVICENOTRESET) && !ResetDevice(1))
        return 0;
    if (!inScene_) {
        gpu_->BeginScene();
        inScene_ = true;
    }
    return 1;
}

RenderDevice* EngineRenderDevice()
{
    // Null both without an engine and when the engine has no render device, so callers must test
    // the result.
    Engine* engine = GetEngine();
    return engine ? engine->Parts().renderDevice : nullptr;
}
