// The device front end's shadow state: each setter returns early on an equal value, stores the
// new one and marks its group dirty; a draw flushes only the dirty groups. Render targets and the
// viewport and scissor rectangle they reset are state too.
#include "platform/gpu/GpuDeviceObjects.h"

#include <algorithm>
#include <cstring>

namespace {

// Holds the device's current settings in a shadow copy and passes them on only when needed. A
// setter checks its arguments, stores the value and marks a group in dirty_, and often notes in
// detail_ which stage, stream or register range changed. Flush hands both to the back end and then
// clears them. Bound objects are kept twice, as the front object in a bound member and as its core
// in state_, and the two must change together. Setting the first render target also overwrites
// viewport and scissor, so callers set those afterwards.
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
    // The switch for the scissor test belongs to this group, whereas the rectangle has its own,
    // marked by SetScissorRect and SetRenderTarget.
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

} // namespace

// Writes values only and marks nothing dirty, so the caller has to see that they get flushed.
// Bindings, viewport, scissor and stream settings are left alone.
void GpuSetDefaultStates(GpuShadowState& s, bool depthEnabled)
{
    // Everything is zeroed first, so a state not named below defaults to 0; blending, stencil and
    // scissor tests thus start switched off.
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
    // One mask for each of the four colour targets; 0xF has a bit for each of the four channels,
    // so all are written.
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

// Drops all bound objects and empties the matching shadow entries. Render states, sampler states,
// constants, viewport and scissor keep their values.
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
    // Until these loops have run, the shadow still points at cores whose objects were let go
    // above, so no flush may come between the two halves.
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
    // With everything marked, the next flush sends the complete state, including the now empty
    // bindings.
    dirty_ = GPUGROUP_ALL;
    detail_.All();
}

GpuResult GpuDeviceCore::SetRenderState(GpuRenderStateType state, uint32_t value)
{
    if (state >= GpuRenderStateCount)
        return GPUERR_INVALIDCALL;
    if (state_.renderStates[state] == value)
        return GPU_OK;
    state_.renderStates[state] = value;
    uint32_t group = GroupOfRenderState(state);
    // A state without a group is still stored, so setting it again returns early, but it causes no
    // flush: GPURS_LIGHTING is one such.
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
    // One bit per stage, collected until the flush: changing stages 0 and 3 leaves 1 | 8 = 9.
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
    // A texture without a core is refused before anything changes, so the old binding survives. A
    // null texture is valid and unbinds the stage.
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
    // All three values must match to skip the work, since a new offset into the same buffer
    // matters as much as a new buffer.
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
    // A stream either carries indexed data or instance data, and stream 0 can never be the
    // instanced one.
    if ((setting & GPUSTREAMSOURCE_INDEXEDDATA) && (setting & GPUSTREAMSOURCE_INSTANCEDATA))
        return GPUERR_INVALIDCALL;
    if ((setting & GPUSTREAMSOURCE_INSTANCEDATA) && stream == 0)
        return GPUERR_INVALIDCALL;
    // Zero is stored as 1, and this has to precede the comparison so that switching between 0 and
    // 1 counts as no change.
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
    // Comparing cores is enough, and null on both sides matches as well, so unbinding twice does
    // nothing.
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
    // Both shader setters mark the same group, so changing the pair before a draw costs one flush
    // of it.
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
    // Subtracting avoids the overflow that start + count could have. With 256 registers and start
    // 250, six fit and a count of 10 is refused; start 256 passes with count 0 only.
    if (!data || start > GpuVertexConstantRegisters || count > GpuVertexConstantRegisters - start)
        return GPUERR_INVALIDCALL;
    float* dst = state_.vsConstants + start * 4;
    // A register is four floats, hence 16 bytes. The comparison is by bits, so 0.0 and -0.0 count
    // as different.
    if (count == 0 || std::memcmp(dst, data, size_t(count) * 16) == 0)
        return GPU_OK;
    std::memcpy(dst, data, size_t(count) * 16);
    // Equal ends mean that nothing is pending, so the range starts anew; merging with it would
    // drag in registers from the old position. Otherwise it grows to cover both: 10 to 14 joined
    // with 20 to 22 becomes 10 to 22, gap included.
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
    // The pixel range is tracked apart from the vertex one and follows the same rule, with equal
    // ends meaning empty.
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
    // Answered from the shadow copy, so it returns the last values set even if no flush has sent
    // them yet.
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
    // The first colour target sets the limits; without one, as in a depth-only pass, the depth
    // surface does.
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
    // Only inverted rectangles are refused. An empty one is accepted, and the size of the target
    // is not consulted.
    if (rect.left > rect.right || rect.top > rect.bottom)
        return GPUERR_INVALIDCALL;
    if (std::memcmp(&rect, &state_.scissor, sizeof rect) == 0)
        return GPU_OK;
    state_.scissor = rect;
    MarkDirty(GPUGROUP_SCISSOR);
    return GPU_OK;
}

GpuResult GpuDeviceCore::GetBackBuffer(uint32_t swapChain, uint32_t index, GpuSurface** surface)
{
    // There is one swap chain with one back buffer, so 0 is the only valid value for both. The
    // caller owns the added reference.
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
    // With no depth surface bound, the caller gets a null pointer and GPUERR_NOTFOUND, and there
    // is no reference to release.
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
    // There is no early return for an equal surface here: binding the current first target again
    // still resets viewport and scissor below.
    Rebind(boundColour_[index], surface);
    state_.colour[index] = impl ? impl->Ref() : GpuSurfaceRef();
    MarkDirty(GPUGROUP_TARGETS);
    if (index == 0) {
        // A new first target resets the viewport and the scissor rectangle to its size.
        GpuSurfaceRef size = impl ? impl->Ref() : state_.depth;
        uint32_t w = size.Width(), h = size.Height();
        // The viewport spans the whole target with the full depth range of 0 to 1. It is written
        // directly, as a rectangle made from the target's own size needs no check by SetViewport.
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
    // Null is accepted and unbinds. Unlike a new first colour target, a new depth surface leaves
    // viewport and scissor as they are.
    if (impl && !impl->Ref().core->IsDepth())
        return GPUERR_INVALIDCALL;
    if (boundDepth_ == surface)
        return GPU_OK;
    Rebind(boundDepth_, surface);
    state_.depth = impl ? impl->Ref() : GpuSurfaceRef();
    MarkDirty(GPUGROUP_TARGETS);
    return GPU_OK;
}

void GpuDeviceCore::Flush()
{
    // While forceAll_ is set, all groups are sent whatever is dirty, and the detail is widened to
    // match, or the back end would be told of full groups with only partial contents. The flag is
    // not cleared here, so it holds for later flushes too.
    uint32_t groups = forceAll_ ? uint32_t(GPUGROUP_ALL) : dirty_;
    if (forceAll_)
        detail_.All();
    if (groups == 0)
        return;
    if (groups & GPUGROUP_SAMPLERS && forceAll_)
        detail_.samplerStages = 0xFFFF;
    backend_->Flush(state_, groups, detail_);
    // Counts how often each group is sent; the bit position in the mask is the index into the
    // statistics.
    for (uint32_t i = 0; i < GpuStateGroupCount; ++i)
        if (groups & (1u << i))
            ++stats_.groupFlushes[i];
    // Cleared only after the back end has read both, so that setters start a new collection for
    // the next draw.
    dirty_ = 0;
    detail_.Clear();
}
