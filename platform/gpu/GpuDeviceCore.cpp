// The device front end shared by the GL and null back ends: argument checks, the shadow state
// with its dirty groups, resources and their CPU copies, reference counts, Reset and the
// lost-device results. Back ends see only flushes of dirty groups and draws. This file holds the
// device itself: its back buffer, display modes and formats, Present, Reset and the lost state.
#include "platform/gpu/GpuDeviceObjects.h"

GpuDeviceCore::~GpuDeviceCore()
{
    // Unbinding goes first because colour slot 0 and the depth slot may still name the two
    // surfaces released next.
    UnbindAll();
    ReleaseBackBuffer();
}

// Must succeed before the device is used. MakeBackBuffer settles the final size in params_, which
// the viewport and scissor are then taken from.
bool GpuDeviceCore::Initialise(const GpuPresentParameters& params)
{
    params_ = params;
    if (!MakeBackBuffer())
        return false;
    backend_->SetSwapInterval(params_.presentationInterval);
    GpuSetDefaultStates(state_, params_.enableAutoDepthStencil);
    ResetTargetsToBackBuffer();
    // The back end has been sent no state yet, so the first flush has to carry every group in full
    // detail.
    dirty_ = GPUGROUP_ALL;
    detail_.All();
    return true;
}

// Builds the surfaces from params_ and writes the sizes and format it settles on back there. It
// assigns backBuffer_ and autoDepth_ without releasing them, so both must be empty on entry.
bool GpuDeviceCore::MakeBackBuffer()
{
    if (params_.backBufferWidth == 0 || params_.backBufferHeight == 0) {
        uint32_t w = 0, h = 0;
        backend_->GetDrawableSize(&w, &h);
        // Each side is filled in by itself: a request of 0 x 720 on a 1920 x 1080 drawable gives
        // 1920 x 720. The fixed 640 and 480 apply when the drawable reports zero.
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
            // Drops the colour surface made above, so failure leaves neither surface held and
            // Reset can call this again with its old parameters.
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

// Sets colour slot 0 only; Reset clears the other bindings through UnbindAll beforehand. Without
// an automatic depth surface the depth reference is empty.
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

uint32_t GpuDeviceCore::GetAdapterModeCount(GpuFormat format) const
{
    if (format != GPUFMT_X8R8G8B8)
        return 0;
    std::vector<GpuDisplayMode> modes;
    GpuDisplayMode desktop;
    backend_->GetDisplayModes(&modes, &desktop);
    return uint32_t(modes.size());
}

// Valid indices run from 0 to the mode count less one. The list is fetched anew on each call, so
// an index can be refused if the list has shrunk since it was counted.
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
    // The desktop mode is written straight into the caller's struct; the mode list is only there
    // because the call fills both.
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
    // A depth format without the depth usage passes for a plain surface only, not for textures.
    if (!(usage & GPUUSAGE_DEPTHSTENCIL) && info->depth && type != GPURTYPE_SURFACE)
        return GPUERR_NOTAVAILABLE;
    // Asking for both usages always fails: a depth format stops here, any other at the depth check
    // above.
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
    // Lost and not yet resettable means keep waiting; GPUERR_DEVICENOTRESET tells the caller that
    // Reset will now get past its lost check.
    if (lost_.lost)
        return lost_.resettable ? GPUERR_DEVICENOTRESET : GPUERR_DEVICELOST;
    return GPU_OK;
}

GpuResult GpuDeviceCore::Present()
{
    // Also refuses while the device is resettable: presenting resumes only after a successful
    // Reset. Refused calls are not counted.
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
    // Done before the checks so that the device's own bindings are not taken for outside holders.
    // Even a refused Reset has therefore lost its bindings, and only the back buffer targets are
    // put back.
    UnbindAll();
    // Every DEFAULT-pool resource of the program's own must be gone, and nothing outside the
    // device may still hold the back buffer or the automatic depth surface. A refused Reset
    // leaves the device drawing into its old back buffer.
    auto heldOutside = [](GpuSurfaceImpl* s) {
        if (!s)
            return false;
        // The count is read from what Release returns. With the device's reference alone it goes
        // 1, 2, 1 and the surface is free; with one outside holder it goes 2, 3, 2 and Reset is
        // refused.
        s->AddRef();
        return s->Release() > 1;
    };
    // The device's surfaces are in the default pool too. With automatic depth on, a live count of
    // 2 passes and 3 means the program still holds something.
    uint32_t own = (backBuffer_ ? 1 : 0) + (autoDepth_ ? 1 : 0);
    if (liveDefaultPool_ > own || heldOutside(backBuffer_) || heldOutside(autoDepth_)) {
        ResetTargetsToBackBuffer();
        return GPUERR_INVALIDCALL;
    }
    ReleaseBackBuffer();
    GpuPresentParameters old = params_;
    // MakeBackBuffer resolves zero sizes in this copy; the caller's struct is written only on
    // success.
    params_ = *params;
    if (!MakeBackBuffer()) {
        // The old parameters already hold resolved sizes, so the retry asks for the same
        // dimensions as before.
        params_ = old;
        if (!MakeBackBuffer())
            return GPUERR_DEVICELOST;
        ResetTargetsToBackBuffer();
        return GPUERR_INVALIDCALL;
    }
    *params = params_;
    backend_->SetSwapInterval(params_.presentationInterval);
    // Cleared only once the new surfaces exist, so a lost device whose Reset fails stays
    // resettable and can try again.
    lost_.lost = false;
    lost_.resettable = false;
    GpuSetDefaultStates(state_, params_.enableAutoDepthStencil);
    ResetTargetsToBackBuffer();
    InvalidateStateCache();
    return GPU_OK;
}

GpuDevice* CreateGpuDeviceCore(std::unique_ptr<GpuBackend> backend, const GpuPresentParameters& params)
{
    auto* device = new GpuDeviceCore(std::move(backend));
    if (!device->Initialise(params)) {
        // The back end was moved into the device, so the caller does not get it back on failure.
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
    // Only the major version counts: any 2.x gives vs_2_0, and anything above 3 is held to vs_3_0.
    // Zero means no vertex shader profile.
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
        // Tested first, so a device that meets both sets of limits gets ps_2_a. Flags 0x1F with 20
        // temporaries fail both tests and fall to ps_2_0; flags 0x10 with 32 give ps_2_b.
        if ((c.caps & all2a) == all2a && c.numTemps >= 22)
            return "ps_2_a";
        if ((c.caps & noTexLimit) && c.numTemps >= 32)
            return "ps_2_b";
        return "ps_2_0";
    }
    if (major == 1) {
        static const char* const kProfiles[] = {"ps_1_1", "ps_1_1", "ps_1_2", "ps_1_3", "ps_1_4"};
        // The minor version is the index: 0 shares ps_1_1 with 1, and anything above 4 is held to
        // ps_1_4.
        return kProfiles[minor < 4 ? minor : 4];
    }
    return nullptr;
}
