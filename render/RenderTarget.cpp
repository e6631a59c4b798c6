/*
 * Draws 2D quads, rectangles and post passes into GPU surfaces and copies the main target to the
 * back buffer. A begin call binds and clears the surfaces, quads go through the shared dynamic
 * vertex buffer, and End resolves multisampling before it flushes the queued rectangles. Two
 * colour textures let a post pass read the picture while it writes the other one; bufferIndex_
 * says which is current. Targets enter a slot table when they are built, and a device reset walks
 * that table twice, first to release surfaces and then to make them again.
 */
#include "render/RenderTarget.h"

#include "core/Engine.h"
#include "core/InputDevice.h"
#include "core/MathTypes.h"
#include "core/SaveStorage.h"
#include "platform/ImageCodecs.h"
#include "platform/gpu/GpuDevice.h"
#include "render/DynamicVertexBuffer.h"
#include "render/EffectShaders.h"
#include "render/PixelShaderState.h"
#include "render/RenderDevice.h"
#include "render/RenderQueue.h"
#include "render/Texture.h"
#include "render/TextureTable.h"
#include "render/VertexDeclSet.h"
#include "render/VertexPacking.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace {

// DestroyRenderTargets deletes whatever is still listed here, so a listed target that is deleted
// earlier has to take itself out, which its destructor does.
RenderTarget* g_targets[kRenderTargetSlots] = {};
RenderTarget* g_mainTarget = nullptr; // the one the engine's hook made
RenderTargetHook g_overlayDrawer = nullptr;
RenderTargetHook g_guiDrawer = nullptr;

// Pixel offsets that put quads where a Direct3D 9 device puts them.
constexpr float kUnscaledOffset = 0.35f;
constexpr float kScaledOffset = 0.5f;
constexpr ArgbColour kSafeAreaColour = ArgbFromRgba(64, 64, 64, 0);

// Null unless the render device exists and has its GPU device, so one test of the result lets a
// caller use Gpu() without another.
RenderDevice* Device()
{
    RenderDevice* device = EngineRenderDevice();
    return device && device->Gpu() ? device : nullptr;
}

// Without an engine or a declaration set nothing is selected and the earlier declaration stays in
// force.
void SelectDeclaration(int kind)
{
    if (Engine* engine = GetEngine())
        if (VertexDeclSet* decls = engine->Parts().vertexDecls)
            decls->Select(kind);
}

// Maps a pixel column to clip space, -1 at the left and 1 at the right. On a target 100 wide,
// column 50 with offset 0.5 gives 49.5 * 2 / 100 - 1 = -0.01.
float ClipX(const RenderTarget& target, float px, float offset)
{
    return (px - offset) * 2.0f * target.InvWidth() - 1.0f;
}

// Clip space points up while pixel rows count down, hence the subtraction: on a target 100 high,
// row 0 with offset 0.5 gives 1 + 0.01 = 1.01.
float ClipY(const RenderTarget& target, float py, float offset)
{
    return 1.0f - (py - offset) * 2.0f * target.InvHeight();
}

// Four kind-3 vertices, corners in strip order (top-left, top-right, bottom-left, bottom-right).
bool WriteTexturedQuad(const RenderTarget& target, const float px[4], const float py[4], float offset,
                       const float u[4], const float v[4], uint32_t* firstVertex)
{
    // False when there is no shared buffer or it cannot be locked; the callers then skip their
    // draw. On success firstVertex says where in the buffer the quad starts, which DrawDynamic
    // needs.
    DynamicVertexBuffer* shared = SharedVertexBuffer();
    uint8_t* out = shared ? static_cast<uint8_t*>(shared->Lock(3, 4, firstVertex)) : nullptr;
    if (!out)
        return false;
    // Vertices lie 16 bytes apart, so corner 3 starts at byte 48.
    for (int i = 0; i < 4; ++i)
        PackPositionUvVertex(
            out + 16 * i, Vec3(ClipX(target, px[i], offset), ClipY(target, py[i], offset), 0.0f), u[i], v[i]);
    shared->Unlock();
    return true;
}

// The whole texture in the same corner order as the positions: corner 2, the bottom-left one,
// takes u 0 and v 1.
constexpr float kQuadU[4] = {0.0f, 1.0f, 0.0f, 1.0f};
constexpr float kQuadV[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// Blend, alpha test and colour mask of a textured 2D quad.
void ApplyQuadBlendStates(RenderDevice& device, int blendMode, int alphaTestMode, ArgbColour colour)
{
    // Unblended quads write all four channels (mask 15). Blended ones use mask 7, which leaves out
    // alpha, so the target keeps the alpha it had.
    device.SetBlendMode(blendMode);
    if (blendMode == kBlendOff) {
        device.SetAlphaTest(alphaTestMode, 254);
        device.SetColourWriteMask(15);
    } else if (blendMode == kBlendAlpha || blendMode == kBlendPremultiplied) {
        // These two modes ignore the caller's alpha-test mode and use reference 1, so that faint
        // texels still reach the blend.
        device.SetAlphaTest(2, 1);
        device.SetColourWriteMask(7);
    } else {
        // The remaining modes keep the caller's test for an opaque tint only: alpha 255 uses
        // alphaTestMode, alpha 128 uses mode 2.
        device.SetAlphaTest(ArgbAlpha(colour) == 255 ? alphaTestMode : 2, 254);
        device.SetColourWriteMask(7);
    }
}

void ApplyQuadCommonStates(RenderDevice& device, bool point, GpuTexture* texture, ArgbColour colour,
                           int variant)
{
    // Depth is neither tested nor written, so a later quad covers an earlier one and call order
    // decides what is on top.
    device.SetDepthMode(0, 0, 0);
    device.SetSamplerAddress(0, GPUTADDRESS_CLAMP);
    device.SetSamplerFilter(0, point ? 0 : 1, 0);
    // Variant 1 picks the colourise shader; any other value falls back to the plain tint.
    if (variant == 1)
        SetColouriseShader(texture, colour);
    else
        SetTextureColourShader(texture, colour);
    SelectDeclaration(3);
}

// Null both for an id without a texture and for a texture that has no GPU texture yet.
GpuTexture* GpuTextureOf(int textureId)
{
    const Texture* texture = GetTexture(textureId);
    return texture ? texture->gpuTexture : nullptr;
}

} // namespace

// ---- Base ------------------------------------------------------------------------------------------

RenderTarget::RenderTarget(std::string_view name, int width, int height, int kind)
    : name_(EngineString::FromBytes(name)), kind_(kind)
{
    SetSize(width, height);
    // Takes the first free slot. With the table full the target stays unlisted, and then neither
    // RefreshRenderTargets nor DestroyRenderTargets reaches it.
    for (int i = 0; i < kRenderTargetSlots; ++i) {
        if (!g_targets[i]) {
            g_targets[i] = this;
            slot_ = i;
            break;
        }
    }
}

RenderTarget::~RenderTarget()
{
    // The slot is compared first because CreateRegistryStep can empty the table while a target
    // lives, and the slot may then hold a different target.
    if (slot_ >= 0 && g_targets[slot_] == this)
        g_targets[slot_] = nullptr;
    // The engine keeps its own pointer to the main target and would go on handing out a deleted
    // object if it were not told.
    if (g_mainTarget == this) {
        g_mainTarget = nullptr;
        if (Engine* engine = GetEngine())
            engine->ForgetMainRenderTarget();
    }
}

// Changes just the numbers that map pixels to clip space. The surfaces keep their old size until
// they are released and CreateSurfaces runs again.
void RenderTarget::SetSize(int width, int height)
{
    width_ = width;
    height_ = height;
    widthF_ = float(width);
    heightF_ = float(height);
    // A target without a size keeps finite reciprocals: its vertices stay numbers.
    invWidth_ = width > 0 ? 1.0f / widthF_ : 0.0f;
    invHeight_ = height > 0 ? 1.0f / heightF_ : 0.0f;
}

// ---- The quad routine -------------------------------------------------------------------------------

void DrawTextureQuad(float originX, float originY, const RenderTarget& target, float x, float y, float scaleX,
                     float scaleY, float angle, GpuTexture* texture, ArgbColour colour, int blendMode,
                     int alphaTestMode, int variant)
{
    // Places the corners relative to the origin, scales them, rotates them and then moves them to
    // x, y. The vertices are written before any state is set, so a failed lock leaves the device's
    // states as they were.
    RenderDevice* device = Device();
    GpuSurfaceDesc desc{};
    if (!texture || !device || GpuFailed(texture->GetLevelDesc(0, &desc)))
        return;
    float w = float(desc.width);
    float h = float(desc.height);
    // About an origin the far edge is the last texel's, not one past it.
    if (originX != 0.0f || originY != 0.0f) {
        // An origin on either axis trims both. With origin (32, 32) at scale 1, a 64 by 64 texture
        // reaches from x - 32 to x + 31.
        w -= 1.0f;
        h -= 1.0f;
    }
    float px[4] = {-originX * scaleX, (w - originX) * scaleX, -originX * scaleX, (w - originX) * scaleX};
    float py[4] = {-originY * scaleY, -originY * scaleY, (h - originY) * scaleY, (h - originY) * scaleY};
    // Rows count downwards, so a positive angle turns clockwise on screen: 90 degrees takes (10,
    // 0) to (0, 10). The new x waits in rx because the new y still needs the old one.
    if (angle != 0.0f) {
        const float c = CosDeg(angle), s = SinDeg(angle);
        for (int i = 0; i < 4; ++i) {
            const float rx = px[i] * c - py[i] * s;
            py[i] = px[i] * s + py[i] * c;
            px[i] = rx;
        }
    }
    for (int i = 0; i < 4; ++i) {
        px[i] += x;
        py[i] += y;
    }
    // The angle plays no part here: a rotated quad at scale 1 still gets the smaller offset and
    // point sampling, while a scale of 1.01 on one axis switches both.
    const bool unscaled = scaleX == 1.0f && scaleY == 1.0f;
    uint32_t first = 0;
    if (!WriteTexturedQuad(target, px, py, unscaled ? kUnscaledOffset : kScaledOffset, kQuadU, kQuadV,
                           &first))
        return;
    ApplyQuadBlendStates(*device, blendMode, alphaTestMode, colour);
    ApplyQuadCommonStates(*device, target.pointSampling || unscaled, texture, colour, variant);
    // A negative scale on one axis mirrors the quad and reverses its winding, so culling would
    // drop it.
    device->SetCullMode(GPUCULL_NONE);
    device->DrawDynamic(GPUPT_TRIANGLESTRIP, first, 2, nullptr, 3);
}

// ---- Device target ----------------------------------------------------------------------------------

DeviceRenderTarget::DeviceRenderTarget(std::string_view name, int width, int height, int kind)
    : RenderTarget(name, width, height, kind)
{
}

// A target that never queued anything has a null set here, which delete accepts.
DeviceRenderTarget::~DeviceRenderTarget()
{
    ReleaseSurfaces();
    DestroyRenderQueues(queues_);
    queues_ = nullptr;
}

// An external target has no colour surface of its own, because it draws into surfaces bound from
// outside or into a cube face. Other kinds cannot draw once creation of their first colour texture
// has failed.
bool DeviceRenderTarget::CanDraw() const
{
    return kind_ == kTargetExternal || colourSurface_[0] != nullptr;
}

// The swap chain's surface is looked up at each call instead of being stored, because a device
// reset releases it and a kept pointer would go stale.
GpuSurface* DeviceRenderTarget::DepthInUse() const
{
    return depthIsSwapChain_ ? (Device() ? Device()->SwapChainDepth() : nullptr) : depthInUse_;
}

// Expects a target that had surfaces to have gone through ReleaseSurfaces, since the calls below
// write over the pointers without releasing them. Whatever cannot be made stays null, and the
// drawing code tests for that.
void DeviceRenderTarget::CreateSurfaces()
{
    bufferIndex_ = 0;
    RenderDevice* device = Device();
    if (!device || width_ <= 0 || height_ <= 0)
        return;
    GpuDevice* gpu = device->Gpu();
    const uint32_t w = uint32_t(width_), h = uint32_t(height_);
    // Makes texture and surface as a pair: when either fails both end up null, so a non-null
    // surface implies that its texture exists.
    auto makeColour = [&](int i, GpuFormat format) {
        if (GpuFailed(gpu->CreateTexture(w, h, 1, GPUUSAGE_RENDERTARGET, format, GPUPOOL_DEFAULT,
                                         &colourTexture_[i])) ||
            !colourTexture_[i] || GpuFailed(colourTexture_[i]->GetSurfaceLevel(0, &colourSurface_[i]))) {
            GpuSafeRelease(colourSurface_[i]);
            GpuSafeRelease(colourTexture_[i]);
        }
    };
    switch (kind_) {
    case kTargetOffscreen:
        // Two textures of the same format, so that a post pass can read one and write the other.
        makeColour(0, GPUFMT_A8R8G8B8);
        makeColour(1, GPUFMT_A8R8G8B8);
        if (GpuFailed(
                gpu->CreateDepthStencilSurface(w, h, GPUFMT_D24S8, GPUMULTISAMPLE_NONE, 0, true, &ownDepth_)))
            ownDepth_ = nullptr;
        depthInUse_ = ownDepth_;
        depthIsSwapChain_ = false;
        break;
    case kTargetMain:
        // The multisampled surface cannot be sampled as a texture; the pass draws into it and
        // ResolveCopy brings the picture into a colour texture.
        if (GpuFailed(gpu->CreateRenderTarget(w, h, GPUFMT_A8R8G8B8, GPUMULTISAMPLE_4_SAMPLES, 0, false,
                                              &multisampled_)))
            multisampled_ = nullptr;
        makeColour(0, GPUFMT_A8R8G8B8);
        makeColour(1, GPUFMT_A8R8G8B8);
        // Direct3D 9 wants colour and depth surfaces with the same sample count. If the matching
        // depth cannot be made, the multisampled colour is given up too, and the target draws into
        // its texture with the swap chain's depth.
        if (multisampled_ && GpuFailed(gpu->CreateDepthStencilSurface(
                                 w, h, GPUFMT_D24S8, GPUMULTISAMPLE_4_SAMPLES, 0, true, &ownDepth_))) {
            ownDepth_ = nullptr;
            GpuSafeRelease(multisampled_);
        }
        depthInUse_ = ownDepth_;
        depthIsSwapChain_ = ownDepth_ == nullptr;
        break;
    case kTargetShadow:
        // One texture only, so ApplyPostEffect and ApplyBlur, which need the second, do nothing on
        // a shadow target. The depth surface belongs to the render device and is just borrowed
        // here.
        makeColour(0, GPUFMT_R32F);
        depthInUse_ = device->GetShadowDepthSurface();
        depthIsSwapChain_ = false;
        break;
    default:
        break;
    }
}

void DeviceRenderTarget::ReleaseSurfaces()
{
    GpuSafeRelease(faceSurface_);
    GpuSafeRelease(glow_);
    GpuSafeRelease(multisampled_);
    GpuSafeRelease(ownDepth_);
    for (int i = 0; i < 2; ++i) {
        GpuSafeRelease(colourSurface_[i]); // the reference GetSurfaceLevel added
        GpuSafeRelease(colourTexture_[i]);
    }
    // This pointer is an alias of ownDepth_ or of the shared shadow depth and holds no reference
    // of its own, so it is cleared and not released.
    depthInUse_ = nullptr;
    depthIsSwapChain_ = false;
    // An id whose texture the engine's purge deleted may name another texture by now.
    if (OwnsCopyTexture())
        DeleteTexture(copyTexture_);
    copyTexture_ = 0;
    copyTextureSerial_ = 0;
}

// The two halves of a device reset: a non-zero release lets the surfaces go, and zero makes them
// again. Rectangles still queued are dropped in the second half.
void DeviceRenderTarget::ResetQueues(int release)
{
    if (release) {
        ReleaseSurfaces();
        return;
    }
    if (queues_)
        for (RenderQueue& queue : queues_->queues)
            queue.Empty();
    CreateSurfaces();
}

// Negative sizes become 0 first, because the cast to unsigned would turn -1 into a huge extent.
void DeviceRenderTarget::SetWholeViewport()
{
    if (RenderDevice* device = Device())
        device->Gpu()->SetViewport(GpuViewport{0, 0, uint32_t(width_ > 0 ? width_ : 0),
                                               uint32_t(height_ > 0 ? height_ : 0), 0.0f, 1.0f});
}

void DeviceRenderTarget::Clear()
{
    RenderDevice* device = Device();
    if (!device)
        return;
    // In GL a clear obeys the colour mask, so the mask 7 that a blended quad leaves behind could
    // keep the old alpha. The clear acts on whatever surfaces are bound, so the begin code binds
    // before it calls this.
    device->SetColourWriteMask(15);
    device->Gpu()->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL, clearColour_,
                         1.0f, 0);
}

void DeviceRenderTarget::ClearRect(const IntRect& rect)
{
    RenderDevice* device = Device();
    if (!device || !CanDraw())
        return;
    device->SetColourWriteMask(15);
    // The device takes edges, not sizes: x 10 with width 20 becomes left 10 and right 30.
    const GpuRect r{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    device->Gpu()->Clear(1, &r, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL, clearColour_, 1.0f, 0);
}

// The colour argument has no effect, since the flags leave the colour target out.
void DeviceRenderTarget::ClearDepth()
{
    if (RenderDevice* device = Device())
        device->Gpu()->Clear(0, nullptr, GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL, 0, 1.0f, 0);
}

// A refused rectangle leaves the earlier viewport in force instead of falling back to the whole
// target.
void DeviceRenderTarget::SetViewportRect(const IntRect& rect)
{
    RenderDevice* device = Device();
    // A rectangle off the target's top or left edge or without area is no viewport.
    if (!device || rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0)
        return;
    device->Gpu()->SetViewport(GpuViewport{uint32_t(rect.x), uint32_t(rect.y), uint32_t(rect.width),
                                           uint32_t(rect.height), 0.0f, 1.0f});
}

// A null rectangle turns clipping off. The rectangle goes straight to the GPU device while the
// enable flag passes through the state cache, so moving the rectangle works even when the test is
// already on.
void DeviceRenderTarget::SetScissor(const IntRect* rect)
{
    RenderDevice* device = Device();
    if (!device)
        return;
    if (!rect) {
        device->SetRenderStateCached(0, GPURS_SCISSORTESTENABLE);
        return;
    }
    device->Gpu()->SetScissorRect(GpuRect{rect->x, rect->y, rect->x + rect->width, rect->y + rect->height});
    device->SetRenderStateCached(1, GPURS_SCISSORTESTENABLE);
}

// ---- Begins and end ----------------------------------------------------------------------------------

void DeviceRenderTarget::BeginDepthPass(GpuCubeTexture* cube)
{
    // Keeps the cube for RenderToSurface, which binds one face at a time as the colour target.
    // Nothing is cleared here and no colour target is bound.
    cube_ = cube;
    bufferIndex_ = 0;
    state_ = kTargetBegun;
    resolved_ = false;
    // An earlier pass may have switched to the swap chain's depth, so a target with its own
    // surface returns to it.
    if (ownDepth_) {
        depthInUse_ = ownDepth_;
        depthIsSwapChain_ = false;
    }
    RenderDevice* device = Device();
    if (!device)
        return;
    SetWholeViewport();
    device->Gpu()->SetDepthStencilSurface(DepthInUse());
}

// Starts a pass at colour texture 0. With multisample set it prefers the multisampled surface and
// the target's own depth; otherwise it draws straight into the texture with the swap chain's
// depth, even if the target owns one.
void DeviceRenderTarget::BeginCommon(ArgbColour colour, bool multisample)
{
    multisamplePass_ = multisample;
    resolved_ = false;
    // A scissor rectangle left from earlier drawing would clip the clear below to a part of the
    // target.
    SetScissor(nullptr);
    clearColour_ = colour;
    bufferIndex_ = 0;
    state_ = kTargetBegun;
    if (!multisample) {
        depthIsSwapChain_ = true;
    } else if (ownDepth_) {
        depthInUse_ = ownDepth_;
        depthIsSwapChain_ = false;
    }
    RenderDevice* device = Device();
    GpuSurface* colourTarget = multisample && multisampled_ ? multisampled_ : colourSurface_[0];
    // Without colour surfaces nothing is bound and nothing cleared: the draws are skipped too.
    if (!device || !colourTarget)
        return;
    // Setting a colour target in Direct3D 9 also resets the viewport, so the viewport comes after
    // the targets. The clear is limited to the viewport and therefore comes last.
    device->SetColourTarget(colourTarget);
    device->Gpu()->SetDepthStencilSurface(DepthInUse());
    SetWholeViewport();
    Clear();
}

void DeviceRenderTarget::BeginClear(ArgbColour colour)
{
    BeginCommon(colour, true);
}

// The picture goes directly into the texture, so ResolveCopy has nothing to do after this begin.
void DeviceRenderTarget::Begin(ArgbColour colour)
{
    BeginCommon(colour, false);
}

// Runs at most once in a pass: resolved_ turns further calls into no-ops until the next begin.
// Copies, post passes and screenshots call it first, because the texture holds nothing of a
// multisampled pass before it.
void DeviceRenderTarget::ResolveCopy()
{
    RenderDevice* device = Device();
    if (!device || !multisampled_ || !multisamplePass_ || resolved_ || !CurrentColourSurface())
        return;
    device->Gpu()->StretchRect(multisampled_, nullptr, CurrentColourSurface(), nullptr, GPUTEXF_LINEAR);
    resolved_ = true;
    // Later draws go into the single-sampled texture, so the multisampled depth can no longer be
    // used with it. The swap chain's depth takes over, and the depth values of the pass do not
    // come along.
    device->SetColourTarget(CurrentColourSurface());
    depthIsSwapChain_ = true;
    device->Gpu()->SetDepthStencilSurface(DepthInUse());
}

void DeviceRenderTarget::End()
{
    // Resolved first, so that the queued rectangles land on top of the finished picture in the
    // texture.
    ResolveCopy();
    if (queues_)
        for (RenderQueue& queue : queues_->queues)
            queue.Flush();
    state_ = kTargetEnded;
}

// ---- 2D drawing ----------------------------------------------------------------------------------------

void DeviceRenderTarget::DrawTexture(float x, float y, int textureId, ArgbColour colour, int blendMode,
                                     int variant)
{
    // Scale 1 and no origin select the unscaled path of DrawTextureQuad, so the texture is point
    // sampled texel for pixel.
    DrawTextureTransformed(x, y, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, textureId, colour, blendMode, variant);
}

void DeviceRenderTarget::DrawTextureScaled(float x, float y, float scaleX, float scaleY, int textureId,
                                           ArgbColour colour, int blendMode, int variant)
{
    DrawTextureTransformed(x, y, 0.0f, 0.0f, 0.0f, scaleX, scaleY, textureId, colour, blendMode, variant);
}

void DeviceRenderTarget::DrawTextureScaledAt(float x, float y, float scaleX, float scaleY, float originX,
                                             float originY, int textureId, ArgbColour colour, int blendMode,
                                             int variant)
{
    DrawTextureTransformed(x, y, originX, originY, 0.0f, scaleX, scaleY, textureId, colour, blendMode,
                           variant);
}

void DeviceRenderTarget::DrawTextureRotated(float x, float y, float originX, float originY, float angle,
                                            int textureId, ArgbColour colour, int blendMode, int variant)
{
    DrawTextureTransformed(x, y, originX, originY, angle, 1.0f, 1.0f, textureId, colour, blendMode, variant);
}

void DeviceRenderTarget::DrawTextureTransformed(float x, float y, float originX, float originY, float angle,
                                                float scaleX, float scaleY, int textureId, ArgbColour colour,
                                                int blendMode, int variant)
{
    const Texture* texture = GetTexture(textureId);
    if (!texture || !texture->gpuTexture || !CanDraw())
        return;
    // The texture's alphaClass serves as the alpha-test mode wherever the blend mode leaves that
    // choice to the caller.
    DrawTextureQuad(originX, originY, *this, x, y, scaleX, scaleY, angle, texture->gpuTexture, colour,
                    blendMode, texture->alphaClass, variant);
}

void DeviceRenderTarget::DrawTextureRect(const IntRect& destination, const IntRect& source, int textureId,
                                         ArgbColour colour, int blendMode, int variant)
{
    const Texture* texture = GetTexture(textureId);
    RenderDevice* device = Device();
    if (!texture || !texture->gpuTexture || !device || !CanDraw() || texture->width <= 0 ||
        texture->height <= 0)
        return;
    // Texels become texture coordinates: source x 32 and width 64 in a texture 128 wide give left
    // 0.25 and right 0.75.
    float left = float(source.x) / texture->widthF;
    float top = float(source.y) / texture->heightF;
    float right = left + float(source.width) / texture->widthF;
    const float bottom = top + float(source.height) / texture->heightF;
    int width = destination.width;
    // A negative width mirrors the picture in place: x 100 with width -50 covers 100 to 150 with
    // left and right coordinates exchanged.
    if (width < 0) {
        std::swap(left, right);
        width = -width;
    }
    const float x0 = float(destination.x), x1 = float(destination.x + width);
    const float y0 = float(destination.y), y1 = float(destination.y + destination.height);
    const float px[4] = {x0, x1, x0, x1};
    const float py[4] = {y0, y0, y1, y1};
    const float u[4] = {left, right, left, right};
    const float v[4] = {top, top, bottom, bottom};
    uint32_t first = 0;
    if (!WriteTexturedQuad(*this, px, py, kUnscaledOffset, u, v, &first))
        return;
    // An unblended quad with a translucent tint takes alpha-test mode 2 whatever the texture's
    // class, because the tint lowers the alpha of opaque texels too.
    const int alphaTest = blendMode == kBlendOff && ArgbAlpha(colour) != 255 ? 2 : texture->alphaClass;
    ApplyQuadBlendStates(*device, blendMode, alphaTest, colour);
    // A copy at the source's own size needs no filtering. The comparison uses the width already
    // made positive, so mirrored copies count as well.
    const bool sameSize = width == source.width && destination.height == source.height;
    ApplyQuadCommonStates(*device, pointSampling || sameSize, texture->gpuTexture, colour, variant);
    // Top-left, top-right, bottom-left runs clockwise on screen and survives this cull mode;
    // mirroring exchanged coordinates and not corners, so the winding holds.
    device->SetCullMode(GPUCULL_CCW);
    device->DrawDynamic(GPUPT_TRIANGLESTRIP, first, 2, nullptr, 3);
}

void DeviceRenderTarget::FillRectColour(const IntRect& rect, ArgbColour colour, int blendMode)
{
    FillRectGradient(rect, colour, colour, colour, colour, blendMode);
}

void DeviceRenderTarget::FillRectGradient(const IntRect& rect, ArgbColour topLeft, ArgbColour topRight,
                                          ArgbColour bottomLeft, ArgbColour bottomRight, int blendMode)
{
    RenderDevice* device = Device();
    DynamicVertexBuffer* shared = SharedVertexBuffer();
    if (!device || !shared || !CanDraw())
        return;
    uint32_t first = 0;
    // Declaration kind 2 matches the layout of ColouredVertex, which lets the locked memory be
    // filled as an array of them.
    auto* out = static_cast<ColouredVertex*>(shared->Lock(2, 4, &first));
    if (!out)
        return;
    const float x0 = float(rect.x), x1 = float(rect.x + rect.width);
    const float y0 = float(rect.y), y1 = float(rect.y + rect.height);
    const float px[4] = {x0, x1, x0, x1};
    const float py[4] = {y0, y0, y1, y1};
    const ArgbColour colours[4] = {topLeft, topRight, bottomLeft, bottomRight};
    for (int i = 0; i < 4; ++i)
        out[i] = ColouredVertex{ClipX(*this, px[i], kUnscaledOffset), ClipY(*this, py[i], kUnscaledOffset),
                                0.0f, colours[i]};
    shared->Unlock();
    device->SetAlphaTest(0, 0);
    device->SetBlendMode(blendMode);
    device->SetDepthMode(0, 0, 0);
    SetVertexColourShader();
    SelectDeclaration(2);
    // As with textured quads, a blended fill leaves the target's alpha alone and an unblended one
    // replaces it.
    device->SetColourWriteMask(blendMode != kBlendOff ? 7 : 15);
    device->SetCullMode(GPUCULL_CCW);
    device->DrawDynamic(GPUPT_TRIANGLESTRIP, first, 2, nullptr, 2);
}

void DeviceRenderTarget::DrawPrimitives(int declKind, const void* vertices, int triangles, int textureId)
{
    RenderDevice* device = Device();
    // Only kinds 2 and 3 have a shader chosen below. The count is in triangles, so 2 makes the
    // device read 6 vertices from the caller's memory. The texture id matters for kind 3 alone.
    if (!device || !vertices || triangles <= 0 || (declKind != 2 && declKind != 3) || !CanDraw())
        return;
    device->SetAlphaTest(0, 0);
    device->SetDepthMode(0, 0, 0);
    device->SetCullMode(GPUCULL_NONE);
    if (declKind == 2)
        SetVertexColourShader();
    else
        SetTextureShader(textureId);
    device->SetBlendMode(kBlendOff);
    device->SetColourWriteMask(15);
    SelectDeclaration(declKind);
    device->Gpu()->DrawPrimitiveUP(GPUPT_TRIANGLELIST, uint32_t(triangles), vertices,
                                   VertexDeclStride(declKind));
    // A draw from memory leaves stream 0 unset: the device forgets what it had there.
    device->UnbindIndexBuffer();
}

// ---- Queues -------------------------------------------------------------------------------------------

QueueEntry* DeviceRenderTarget::QueueSlot(int queue)
{
    // Callers write to the result without a test, so a wrong queue number gets the scratch entry
    // instead of null.
    if (queue < 1 || queue > RenderQueueSet::kQueues)
        return RenderQueueScratchEntry();
    // Made on first use, so a target that queues nothing does not carry the eight arrays.
    if (!queues_)
        queues_ = CreateRenderQueues(this);
    return queues_->queues[queue - 1].Add();
}

QueueEntry* DeviceRenderTarget::QueueTextureRect(int queue, const IntRect& destination, const IntRect& source,
                                                 int textureId, ArgbColour colour, int blendMode)
{
    QueueEntry* entry = QueueSlot(queue);
    entry->type = kQueueTextureRect;
    entry->sortKey = textureId;
    entry->first = source;
    entry->destination = destination;
    entry->colour = colour;
    entry->textureId = textureId;
    entry->blendMode = blendMode;
    // The caller may still adjust the entry, since nothing reads it until the queue is flushed.
    // After that the same memory serves new rectangles.
    return entry;
}

QueueEntry* DeviceRenderTarget::QueueGradientRect(int queue, const IntRect& rect, ArgbColour topLeft,
                                                  ArgbColour topRight, ArgbColour bottomLeft,
                                                  ArgbColour bottomRight, int blendMode)
{
    QueueEntry* entry = QueueSlot(queue);
    entry->type = kQueueGradientRect;
    // Gradients bind no texture and share one key, so among themselves they draw in the order they
    // were queued.
    entry->sortKey = 0;
    entry->first = rect;
    entry->corners[0] = topLeft;
    entry->corners[1] = topRight;
    entry->corners[2] = bottomLeft;
    entry->corners[3] = bottomRight;
    entry->blendMode = blendMode;
    return entry;
}

// ---- Hooks ---------------------------------------------------------------------------------------------

void SetOverlayDrawer(RenderTargetHook drawer)
{
    g_overlayDrawer = drawer;
}

void SetGuiDrawer(RenderTargetHook drawer)
{
    g_guiDrawer = drawer;
}

// Runs the GUI hook and nothing else; resolving and flushing belong to End.
void DeviceRenderTarget::EndFrame()
{
    if (g_guiDrawer)
        g_guiDrawer(*this);
}

void SafeAreaBands(float marginPercent, int width, int height, IntRect out[4])
{
    // Each product is cut to whole pixels. A margin of 10 on a height of 604 gives a band of 60, a
    // middle of 483 and a bottom band from row 543, where the side bands starting at row 60 end.
    // The side bands leave out the corners, so these are not shaded twice.
    const float f = marginPercent * 0.01f;
    const float w = float(width), h = float(height);
    const int band = int(h * f);
    const int side = int(w * f);
    const int middle = int(h - 2.0f * h * f);
    out[0] = IntRect{0, 0, width, band};
    out[1] = IntRect{0, band, side, middle};
    out[2] = IntRect{int(w - w * f), band, side, middle};
    out[3] = IntRect{0, int(h - h * f), width, band};
}

void DeviceRenderTarget::DrawOverlays()
{
    Engine* engine = GetEngine();
    if (!engine)
        return;
    // The cursor comes first, then the overlay hook, then the safe-area bands, so a later one
    // covers or shades an earlier one on the same target.
    if (InputDevice* input = engine->Input())
        input->DrawMouseCursor(this);
    if (g_overlayDrawer)
        g_overlayDrawer(*this);
    const float margin = EngineConfig().safeAreaMargin;
    if (margin == 0.0f)
        return;
    // The bands shade the screen, so they go to the "Main RT" whatever target this is.
    RenderTarget* main = engine->MainRenderTarget();
    if (!main)
        return;
    IntRect bands[4];
    // Measured from the engine's screen size and not from this target, because the bands are drawn
    // into the main one.
    SafeAreaBands(margin, engine->ScreenWidth(), engine->ScreenHeight(), bands);
    for (const IntRect& band : bands)
        main->FillRectColour(band, kSafeAreaColour, kBlendMultiplyInverse);
}

// ---- Copies and post passes ------------------------------------------------------------------------------

bool DeviceRenderTarget::OwnsCopyTexture() const
{
    // Ids are used again after a deletion, so the id alone proves nothing; the serial noted when
    // the copy was made has to match as well.
    const Texture* texture = copyTexture_ ? GetTexture(copyTexture_) : nullptr;
    return texture && texture->serial == copyTextureSerial_;
}

// Makes a texture record and gives it a render-target texture of this target's size. If the GPU
// texture cannot be made the record is deleted again, so a result of 0 leaves nothing behind.
int DeviceRenderTarget::MakeCopyTexture(std::string_view name, uint64_t* madeSerial)
{
    RenderDevice* device = Device();
    if (!device || width_ <= 0 || height_ <= 0)
        return 0;
    const int id = CreateEmptyTexture(name);
    Texture* texture = GetTexture(id);
    if (!texture)
        return 0;
    GpuTexture* gpuTexture = nullptr;
    if (GpuFailed(device->Gpu()->CreateTexture(uint32_t(width_), uint32_t(height_), 1, GPUUSAGE_RENDERTARGET,
                                               GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &gpuTexture)) ||
        !gpuTexture) {
        DeleteTexture(id);
        return 0;
    }
    texture->gpuTexture = gpuTexture;
    texture->SetSize(width_, height_);
    texture->bytesPerPixel = 4;
    if (madeSerial)
        *madeSerial = texture->serial;
    return id;
}

// Returns to the surface the pass was drawing into: the multisampled one before the resolve, else
// the current texture. The viewport becomes the whole target, so a camera's smaller viewport has
// to be set again by the caller.
void DeviceRenderTarget::BindOwnTarget()
{
    RenderDevice* device = Device();
    GpuSurface* own =
        multisamplePass_ && multisampled_ && !resolved_ ? multisampled_ : CurrentColourSurface();
    if (device && own)
        device->SetColourTarget(own);
    SetWholeViewport();
}

bool DeviceRenderTarget::CopyInto(int textureId)
{
    RenderDevice* device = Device();
    GpuTexture* copy = GpuTextureOf(textureId);
    GpuSurface* surface = nullptr;
    // GetSurfaceLevel adds a reference, which the Release at the end gives back.
    if (!device || !copy || !CurrentColourTexture() || GpuFailed(copy->GetSurfaceLevel(0, &surface)) ||
        !surface)
        return false;
    // The quad below reads the texture, which lacks the multisampled drawing until it is resolved.
    // The textures are unbound next because the copy may still be bound from an earlier use, and
    // it must not be read while it is the target.
    ResolveCopy();
    device->UnbindTextures();
    device->SetColourTarget(surface);
    SetWholeViewport();
    DrawTextureQuad(0.0f, 0.0f, *this, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, CurrentColourTexture(), ColourWhite,
                    kBlendOff, 0, 0);
    // The current texture is a target again from here on, so it must not stay bound at stage 0 as
    // a source.
    BindOwnTarget();
    device->ClearTextureStage(0);
    surface->Release();
    return true;
}

// Reuses one texture for the life of the surfaces, so a second call overwrites the first copy. A
// caller that needs to keep the picture uses CopyToNewTexture.
int DeviceRenderTarget::CopyToTexture()
{
    if (!CurrentColourTexture())
        return 0;
    if (!OwnsCopyTexture()) {
        copyTexture_ = MakeCopyTexture(name_.ToUtf8(), &copyTextureSerial_);
        if (!copyTexture_) {
            copyTextureSerial_ = 0;
            return 0;
        }
    }
    // A failed copy returns 0 but keeps the texture for the next attempt.
    return CopyInto(copyTexture_) ? copyTexture_ : 0;
}

// The new id passes to the caller, and this target keeps no record of it, so ReleaseSurfaces does
// not delete it.
int DeviceRenderTarget::CopyToNewTexture()
{
    if (!CurrentColourTexture())
        return 0;
    const int id = MakeCopyTexture(name_.ToUtf8(), nullptr);
    if (id && !CopyInto(id)) {
        DeleteTexture(id);
        return 0;
    }
    return id;
}

bool DeviceRenderTarget::WriteFullTargetQuad(uint32_t* firstVertex)
{
    const float px[4] = {0.0f, widthF_, 0.0f, widthF_};
    const float py[4] = {0.0f, 0.0f, heightF_, heightF_};
    return WriteTexturedQuad(*this, px, py, kUnscaledOffset, kQuadU, kQuadV, firstVertex);
}

void DeviceRenderTarget::FlipBuffers()
{
    // Exclusive-or switches between 0 and 1. Callers check that colourSurface_[1] exists first,
    // since a target with one texture would bind null here.
    bufferIndex_ ^= 1;
    if (RenderDevice* device = Device())
        device->SetColourTarget(CurrentColourSurface());
    SetWholeViewport();
}

int DeviceRenderTarget::ApplyPostEffect(float amount, ArgbColour colour)
{
    RenderDevice* device = Device();
    // The pass writes the other colour texture; a target with one has nowhere to write.
    if (!device || !colourSurface_[1])
        return 0;
    // The copy also resolves the pass, and the shader reads this copy rather than the current
    // texture.
    const int copy = CopyToTexture();
    if (!copy)
        return 0;
    device->UnbindTextures();
    uint32_t first = 0;
    if (!WriteFullTargetQuad(&first))
        return 1;
    device->SetDepthMode(0, 0, 0);
    device->SetAlphaTest(0, 0);
    device->SetBlendMode(kBlendOff);
    device->SetColourWriteMask(7);
    device->BindTextureObject(GpuTextureOf(copy), 0);
    device->SetSamplerAddress(0, GPUTADDRESS_CLAMP);
    device->SetSamplerFilter(0, 0, 0);
    // From here the other texture is current, and later draws and copies use the tinted picture.
    FlipBuffers();
    // Brings the byte channels to 0..1, so 255 becomes 1 and 128 about 0.502. The amount travels
    // in the fourth component.
    const float scale = 1.0f / 255.0f;
    SetTintShader(ColourF(float(ArgbRed(colour)) * scale, float(ArgbGreen(colour)) * scale,
                          float(ArgbBlue(colour)) * scale, amount));
    SelectDeclaration(3);
    device->SetCullMode(GPUCULL_CCW);
    device->DrawDynamic(GPUPT_TRIANGLESTRIP, first, 2, nullptr, 3);
    return 1;
}

void DeviceRenderTarget::ApplyBlur()
{
    RenderDevice* device = Device();
    if (!device || device->ResetPending() || !colourSurface_[1] || width_ <= 0 || height_ <= 0)
        return;
    if (!glow_ &&
        GpuFailed(device->Gpu()->CreateTexture(uint32_t(width_), uint32_t(height_), 1, GPUUSAGE_RENDERTARGET,
                                               GPUFMT_A8R8G8B8, GPUPOOL_DEFAULT, &glow_))) {
        glow_ = nullptr;
        return;
    }
    ResolveCopy();
    // The blur weights its taps by transparency and so needs alpha in its textures; a mask of 7
    // left by earlier drawing would keep alpha out of them.
    device->SetColourWriteMask(15);
    GpuTexture* half0 = device->GetHalfSizeTexture(0);
    GpuTexture* half1 = device->GetHalfSizeTexture(1);
    if (!half0 || !half1)
        return;
    // Noted before FlipBuffers, after which CurrentColourTexture names the texture being written.
    GpuTexture* scene = CurrentColourTexture();
    device->BlurTexture(scene, half0, half1, 0);
    // Blurs half0 a second time onto itself, with half1 between the two passes, which widens the
    // blur.
    device->BlurTexture(nullptr, half0, half1, 1);
    device->UnbindTextures();
    uint32_t first = 0;
    if (!WriteFullTargetQuad(&first)) {
        // The blur drew into the half-size textures, so the target's own surface has to be bound
        // again before leaving.
        BindOwnTarget();
        return;
    }
    device->SetDepthMode(0, 0, 0);
    device->SetAlphaTest(0, 0);
    device->SetBlendMode(kBlendOff);
    device->SetColourWriteMask(15);
    device->BindTextureObject(scene, 0);
    // The scene maps texel to pixel and takes filter mode 0; the half-size blur is stretched over
    // the target and takes mode 1.
    device->SetSamplerAddress(0, GPUTADDRESS_CLAMP);
    device->SetSamplerFilter(0, 0, 0);
    device->BindTextureObject(half0, 1);
    device->SetSamplerAddress(1, GPUTADDRESS_CLAMP);
    device->SetSamplerFilter(1, 1, 0);
    // The scene is bound for reading, so the output has to go into the other texture.
    FlipBuffers();
    SetGlowCombineShader();
    SelectDeclaration(3);
    device->SetCullMode(GPUCULL_CCW);
    device->DrawDynamic(GPUPT_TRIANGLESTRIP, first, 2, nullptr, 3);
}

std::string FreeScreenshotPath(const std::string& folder, const char* title)
{
    char name[1024];
    // Tries numbers in order and returns the first unused name: title Game with n 7 gives
    // Game007.PNG, and 1000 simply takes four digits. A name whose check fails is passed over, and
    // an empty string means that none was free.
    for (int n = 1; n <= 1000; ++n) {
        std::snprintf(name, sizeof name, "%s%03i.PNG", title ? title : "", n);
        std::error_code error;
        const std::string path = folder + name;
        if (!std::filesystem::exists(path, error) && !error)
            return path;
    }
    return std::string();
}

int DeviceRenderTarget::SaveScreenshot()
{
    RenderDevice* device = Device();
    Engine* engine = GetEngine();
    SaveStorage* storage = engine ? engine->Parts().saveStorage : nullptr;
    if (!device || !storage || !CurrentColourSurface())
        return 0;
    // In the user's save folder: the program's own folder may be read-only and shared.
    namespace fs = std::filesystem;
    const std::string folder = storage->Folder() + "ScreenDumps/";
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        if (!fs::create_directories(folder, error))
            return 0;
        // Limits a newly made folder to its owner; a folder that was there already keeps its
        // permissions. A failure is ignored and the screenshot goes on.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    }
    const std::string path = FreeScreenshotPath(folder, EngineConfig().title);
    if (path.empty())
        return 0;
    // Otherwise a multisampled pass would be read from a texture that does not hold its picture
    // yet.
    ResolveCopy();
    std::vector<uint8_t> bytes;
    GpuSurfaceDesc desc{};
    CurrentColourSurface()->GetDesc(&desc);
    const size_t pixelCount = size_t(desc.width) * desc.height;
    // The size is tested because the memcpy below reads four bytes for each pixel.
    if (desc.format != GPUFMT_A8R8G8B8 ||
        GpuFailed(device->Gpu()->ReadSurface(CurrentColourSurface(), &bytes)) ||
        bytes.size() < pixelCount * 4)
        return 0;
    std::vector<uint32_t> pixels(pixelCount);
    std::memcpy(pixels.data(), bytes.data(), pixelCount * 4);
    // RGB: the screen shows no alpha, and the target's alpha holds what blending left behind.
    std::vector<uint8_t> png;
    if (!EncodePng(pixels.data(), int(desc.width), int(desc.height), false, png))
        return 0;
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    // Closing flushes the last bytes, so a full disk shows up in the test that follows. A partial
    // file is removed, which also frees its number.
    file.close();
    if (!file) {
        fs::remove(path, error);
        return 0;
    }
    return 1;
}

// ---- Registry -----------------------------------------------------------------------------------------

RenderTarget* CreateRenderTarget(std::string_view name, int width, int height, int kind)
{
    // The target is returned even when its surfaces could not be made; CanDraw then holds its
    // draws back. Once listed in a slot it is deleted by DestroyRenderTargets unless someone
    // deletes it sooner.
    auto* target = new DeviceRenderTarget(name, width, height, kind);
    target->CreateSurfaces();
    return target;
}

RenderTarget* RenderTargetAt(int slot)
{
    return slot >= 0 && slot < kRenderTargetSlots ? g_targets[slot] : nullptr;
}

void RefreshRenderTargets(int release)
{
    Engine* engine = GetEngine();
    // Made before the loop, so that a release leaves none of its surfaces alive for the reset.
    RenderTarget* main = engine ? engine->MainRenderTarget() : nullptr;
    // Only the main target follows the screen size. It is null without an engine, so the engine
    // pointer is not read in that case.
    for (RenderTarget* target : g_targets) {
        if (!target)
            continue;
        // Before its surfaces are made again, so that they take the new screen size (also when a
        // refused mode change put the old size back).
        if (target == main &&
            (target->Width() != engine->ScreenWidth() || target->Height() != engine->ScreenHeight()))
            target->SetSize(engine->ScreenWidth(), engine->ScreenHeight());
        target->ResetQueues(release);
    }
}

void DestroyRenderTargets()
{
    for (RenderTarget*& target : g_targets)
        if (target) {
            // The loop variable refers to the slot that the destructor clears, so the pointer is
            // copied out first.
            RenderTarget* doomed = target;
            delete doomed; // clears its own slot
            target = nullptr;
        }
}

// ---- Final copy and steps ------------------------------------------------------------------------------

void CopyMainTargetToBackBuffer(Engine& engine)
{
    RenderDevice* device = engine.Parts().renderDevice;
    if (!device || !device->Gpu() || device->ResetPending() || !device->BackBuffer())
        return;
    RenderTarget* main = engine.MainRenderTarget();
    if (!main)
        return;
    // A frame that was not ended still shows what was drawn.
    main->ResolveCopy();
    // An earlier blended draw may have left alpha or other channels masked off, and the cached
    // mask applies to the back buffer too.
    device->SetColourWriteMask(15);
    device->UnbindTextures();
    device->UnbindIndexBuffer();
    device->SetColourTarget(device->BackBuffer());
    // After a resolve this is the swap chain's depth, which goes with the back buffer. The quad
    // itself neither tests nor writes depth.
    device->Gpu()->SetDepthStencilSurface(main->DepthInUse());
    main->SetWholeViewport();
    DrawTextureQuad(0.0f, 0.0f, *main, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, main->CurrentColourTexture(),
                    ColourWhite, kBlendOff, 0, 0);
    // The main texture becomes a colour target again in the next frame and must not remain bound
    // as a source.
    device->ClearTextureStage(0);
}

namespace {

void DrawCursor(RenderTarget* target, int textureId, int x, int y, int centreHotspot)
{
    if (!target)
        return;
    float fx = float(x), fy = float(y);
    // A centred hotspot moves the picture by half its size: a 32 by 32 cursor at (100, 100) is
    // drawn from (84, 84).
    if (centreHotspot) {
        fx -= float(GetTextureWidth(textureId)) * 0.5f;
        fy -= float(GetTextureHeight(textureId)) * 0.5f;
    }
    target->DrawTexture(fx, fy, textureId, ColourWhite, kBlendAlpha, 0);
}

int CreateRegistryStep(Engine&)
{
    for (RenderTarget*& target : g_targets)
        target = nullptr;
    g_mainTarget = nullptr;
    SetMouseCursorDrawer(&DrawCursor);
    return 1;
}

void DestroyRegistryStep(Engine& engine)
{
    // Removed before the targets are deleted, so that the input device no longer draws through
    // this code during shutdown.
    SetMouseCursorDrawer(nullptr);
    DestroyRenderTargets();
    g_mainTarget = nullptr;
    engine.ForgetMainRenderTarget();
}

RenderTarget* MakeMainTarget(Engine& engine)
{
    if (!Device())
        return nullptr;
    RenderTarget* target =
        CreateRenderTarget(kMainRenderTargetName, engine.ScreenWidth(), engine.ScreenHeight(), kTargetMain);
    // Remembered so that the destructor can recognise the main target and make the engine forget
    // it.
    g_mainTarget = target;
    return target;
}

} // namespace

void InstallRenderTargetSteps(EngineSteps& steps)
{
    steps.step[EngineStepRenderTargetRegistry] = {&CreateRegistryStep, &DestroyRegistryStep};
    // The engine gets the main target through this hook instead of a start-up step, since
    // MakeMainTarget needs a working GPU device.
    steps.createMainRenderTarget = &MakeMainTarget;
}

// ---- Scenes ---------------------------------------------------------------------------------

namespace {
// While drawObject is null DrawObject does nothing, and while cameraViewport is null a camera gets
// the whole target.
SceneDrawHooks g_sceneDrawHooks;
} // namespace

void SetSceneDrawHooks(const SceneDrawHooks& hooks)
{
    g_sceneDrawHooks = hooks;
}

const SceneDrawHooks& GetSceneDrawHooks()
{
    return g_sceneDrawHooks;
}

void DeviceRenderTarget::RenderToSurface(RenderList* scene, Camera* camera, int face)
{
    RenderDevice* device = Device();
    // The cube comes from BeginDepthPass, which therefore has to run before the first face.
    if (!device || kind_ != kTargetExternal || !cube_ || face < 0 || face > 5)
        return;
    // The cube may still be bound as a texture, and it must not be read while one of its faces is
    // the target.
    device->UnbindTextures();
    // The face surface is held until the next face or ReleaseSurfaces, so the earlier reference is
    // given back here.
    GpuSafeRelease(faceSurface_);
    if (GpuFailed(cube_->GetCubeMapSurface(GpuCubeFace(face), 0, &faceSurface_)) || !faceSurface_) {
        faceSurface_ = nullptr;
        return;
    }
    // The swap chain's depth, single-sampled like the face, whatever the caller had bound; a
    // face larger than the screen gets a depth surface of its own, else part of it would not draw.
    GpuSurfaceDesc desc{};
    GpuSurface* swapDepth = device->SwapChainDepth();
    if (swapDepth)
        swapDepth->GetDesc(&desc);
    // Both sides must fit: a face of 1024 by 1024 on a 1280 by 720 screen fails on the height and
    // uses its own depth surface, which is kept for the following faces.
    depthIsSwapChain_ = swapDepth && desc.width >= uint32_t(width_) && desc.height >= uint32_t(height_);
    if (!depthIsSwapChain_ && !ownDepth_ &&
        GpuFailed(device->Gpu()->CreateDepthStencilSurface(uint32_t(width_), uint32_t(height_), GPUFMT_D24S8,
                                                           GPUMULTISAMPLE_NONE, 0, true, &ownDepth_)))
        ownDepth_ = nullptr;
    depthInUse_ = ownDepth_;
    device->SetColourTarget(faceSurface_);
    device->Gpu()->SetDepthStencilSurface(DepthInUse());
    SetWholeViewport();
    Clear();
    DrawObject(scene, camera);
    device->UnbindTextures();
}

// Needs a camera, an installed drawing hook and a target that can draw; if one is missing the call
// returns before it touches the viewport.
void RenderTarget::DrawObject(RenderList* scene, Camera* camera)
{
    if (!camera || !g_sceneDrawHooks.drawObject || !CanDraw())
        return;
    // Surfaces are about to be rebuilt: a frame drawn now would go nowhere.
    if (const RenderDevice* device = Device(); device && device->ResetPending())
        return;
    SetViewport(camera);
    g_sceneDrawHooks.drawObject(*this, scene, camera);
    // What this target draws next (a quad, a second camera) starts from the whole target again.
    SetViewport(nullptr);
}

// A null camera, a missing hook or a hook that returns false selects the whole target. The hook
// fills rect only as part of answering, so rect is used after a true result alone.
void RenderTarget::SetViewport(const Camera* camera)
{
    IntRect rect;
    if (camera && g_sceneDrawHooks.cameraViewport && g_sceneDrawHooks.cameraViewport(camera, rect))
        SetViewportRect(rect);
    else
        SetWholeViewport();
}
