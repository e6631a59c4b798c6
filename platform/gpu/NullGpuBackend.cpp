// The null back end: no GPU work. Every call that reaches it is appended to a compact log,
// resources live in memory (Clear fills 32-bit colour, R32F and D24 surfaces, StretchRect
// copies, reads return what was written), capabilities and display modes come from the
// configuration, and the controls can make the device lost.
//
// A clear of a whole surface is only noted (the surface holds one texel everywhere) and
// written out when the memory is next looked at or partly changed: the shadow maps and the
// back buffer are cleared every frame and, as draws write nothing here, mostly never read, so
// writing them each time cost a battle frame several milliseconds of plain memory traffic.
#include "platform/gpu/GpuDeviceCore.h"

#include <algorithm>
#include <cstring>

// Sets the defaults a caller gets before changing single fields. The back end copies the finished
// configuration, so later changes to the caller's object do not reach a running device.
GpuNullConfig::GpuNullConfig()
{
    // Zeroing everything first means a capability later added to GpuCaps reads as 0 or false until
    // a line here sets it.
    caps = GpuCaps{};
    // Packed as GpuTypes.h describes: version 3.0 becomes 0xFFFE0300 here and 0xFFFF0300 for the
    // pixel shader below.
    caps.vertexShaderVersion = GpuVertexShaderVersion(3, 0);
    caps.pixelShaderVersion = GpuPixelShaderVersion(3, 0);
    caps.maxVertexShaderConst = GpuVertexConstantRegisters;
    caps.maxPixelShaderConst = GpuPixelConstantRegisters;
    caps.maxVertexShader30InstructionSlots = 32768;
    caps.maxPixelShader30InstructionSlots = 32768;
    // Positional, so the order must follow GpuPShaderCaps2: caps bits 0x1F, dynamic flow depth 24,
    // 32 temporaries, static flow depth 4, 512 instruction slots.
    caps.ps20Caps = {0x1F, 24, 32, 4, 512};
    caps.maxTextureWidth = caps.maxTextureHeight = 16384;
    caps.maxSimultaneousTextures = 8;
    caps.maxTextureStages = GpuMaxTextureStages;
    caps.numSimultaneousRTs = 4;
    caps.maxStreams = GpuMaxStreams;
    caps.maxStreamStride = 2048;
    caps.maxPrimitiveCount = 0xFFFFFF;
    caps.maxVertexIndex = 0xFFFFFF;
    caps.maxAnisotropy = 16;
    caps.maxMultiSamples = 4;
    caps.instancing = true;
    caps.dxtTextures = true;
    caps.scissorTest = true;
    caps.separateAlphaBlend = true;
    modes = {{640, 480, 60, GPUFMT_X8R8G8B8},
             {800, 600, 60, GPUFMT_X8R8G8B8},
             {1024, 768, 60, GPUFMT_X8R8G8B8},
             {1280, 720, 60, GPUFMT_X8R8G8B8},
             {1920, 1080, 60, GPUFMT_X8R8G8B8}};
    desktop = {1920, 1080, 60, GPUFMT_X8R8G8B8};
}

namespace {

// One object serves two callers: rendering goes through GpuBackend, while tests read the log and
// lose the device through GpuNullControl. The rule that holds the memory side together is that a
// surface with an entry in pending_ has stale bytes in its store. Code that reads or partly
// changes a store must call Settle first or work from the entry's texel.
class NullGpuBackend final : public GpuBackend, public GpuNullControl
{
public:
    explicit NullGpuBackend(const GpuNullConfig& config) : config_(config) {}

    const char* Name() const override { return "Null"; }
    bool KeepsEverythingInMemory() const override { return true; }
    bool CreateTexture(GpuTextureCore&) override { return true; }
    // Drops the noted clears of all faces and levels of the texture. Left behind, they would never
    // match a live surface again and would only lengthen each FindPending search.
    void DestroyTexture(GpuTextureCore& t) override
    {
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                      [&](const PendingFill& p) { return p.serial == t.serial; }),
                       pending_.end());
    }
    // The way in for code outside this class that is about to touch store bytes directly; it turns
    // the three arguments into a surface reference for Settle.
    void SettleStore(GpuTextureCore& t, uint32_t face, uint32_t level) override { Settle({&t, face, level}); }
    void UploadTexture(GpuTextureCore& t, uint32_t face, uint32_t level) override
    {
        Log(GpuCallKind::Upload, uint32_t(t.serial), face, level);
    }
    void GenerateMips(GpuTextureCore&) override {}
    bool CreateBuffer(GpuBufferCore&) override { return true; }
    void DestroyBuffer(GpuBufferCore&) override {}
    void UploadBuffer(GpuBufferCore& b, uint32_t offset, uint32_t size, bool discard) override
    {
        Log(GpuCallKind::Upload, uint32_t(b.serial), offset, size, discard ? 1 : 0);
    }
    bool CreateShader(GpuShaderCore&) override { return true; }
    void DestroyShader(GpuShaderCore&) override {}
    void DestroyDeclaration(GpuDeclarationCore&) override {}

    // Turns changed state into log entries. The group bits pick the kinds of state, and the dirty
    // detail narrows them to single states, stages, streams or register ranges. Entries come in
    // the order of the code below, not the order in which the state was set, and an unbound object
    // is logged as serial 0.
    void Flush(const GpuShadowState& s, uint32_t groups, const GpuDirtyDetail& d) override
    {
        // These six groups share one set of dirty bits. If any of them is flagged, each dirty
        // render state is logged, whichever of the six it belongs to.
        const uint32_t rsGroups = GPUGROUP_BLEND | GPUGROUP_DEPTH | GPUGROUP_STENCIL | GPUGROUP_RASTER |
                                  GPUGROUP_COLOURMASK | GPUGROUP_ALPHATEST;
        if (groups & rsGroups)
            for (uint32_t i = 0; i < GpuRenderStateCount; ++i)
                if (d.renderStates.test(i))
                    Log(GpuCallKind::RenderState, i, s.renderStates[i]);
        // Dirtiness is known per stage only, so one changed state logs all 11 of that stage. The
        // inner loop starts at 1 because sampler state numbers do.
        if (groups & GPUGROUP_SAMPLERS)
            for (uint32_t st = 0; st < GpuMaxTextureStages; ++st)
                if (d.samplerStages & (1u << st))
                    for (uint32_t t = 1; t < GpuSamplerStateCount; ++t)
                        Log(GpuCallKind::SamplerState, st, t, s.samplerStates[st][t]);
        if (groups & GPUGROUP_TEXTURES)
            for (uint32_t st = 0; st < GpuMaxTextureStages; ++st)
                if (d.textureStages & (1u << st))
                    Log(GpuCallKind::Texture, st, s.textures[st] ? uint32_t(s.textures[st]->serial) : 0);
        if (groups & GPUGROUP_STREAMS)
            for (uint32_t i = 0; i < GpuMaxStreams; ++i)
                if (d.streams & (1u << i)) {
                    const GpuStreamState& st = s.streams[i];
                    Log(GpuCallKind::StreamSource, i, st.buffer ? uint32_t(st.buffer->serial) : 0, st.offset,
                        st.frequency);
                }
        if (groups & GPUGROUP_INDICES)
            Log(GpuCallKind::Indices, s.indices ? uint32_t(s.indices->serial) : 0);
        if (groups & GPUGROUP_DECLARATION)
            Log(GpuCallKind::Declaration, s.declaration ? uint32_t(s.declaration->serial) : 0);
        if (groups & GPUGROUP_SHADERS)
            Log(GpuCallKind::Shader, s.vertexShader ? uint32_t(s.vertexShader->serial) : 0,
                s.pixelShader ? uint32_t(s.pixelShader->serial) : 0);
        // The range is half open: vsLo 4 and vsHi 10 log start 4, count 6. Testing vsHi > vsLo
        // skips an empty range and keeps the unsigned subtraction from wrapping. Register values
        // are not logged.
        if ((groups & GPUGROUP_VSCONSTANTS) && d.vsHi > d.vsLo)
            Log(GpuCallKind::VsConstants, d.vsLo, d.vsHi - d.vsLo);
        if ((groups & GPUGROUP_PSCONSTANTS) && d.psHi > d.psLo)
            Log(GpuCallKind::PsConstants, d.psLo, d.psHi - d.psLo);
        if (groups & GPUGROUP_VIEWPORT)
            Log(GpuCallKind::Viewport, s.viewport.x, s.viewport.y, s.viewport.width, s.viewport.height);
        if (groups & GPUGROUP_SCISSOR)
            Log(GpuCallKind::Scissor, uint32_t(s.scissor.left), uint32_t(s.scissor.top),
                uint32_t(s.scissor.right), uint32_t(s.scissor.bottom));
        // Only the first colour target, its face and the depth surface are logged; a change to
        // another colour target still produces an entry, but does not show in it.
        if (groups & GPUGROUP_TARGETS)
            Log(GpuCallKind::RenderTarget, s.colour[0].core ? uint32_t(s.colour[0].core->serial) : 0,
                s.colour[0].face, s.depth.core ? uint32_t(s.depth.core->serial) : 0);
    }

    // Leaves the targets untouched. The primitive type goes first in the entry, so CountCalls with
    // a second argument can count the draws of one type.
    bool Draw(const GpuShadowState&, const GpuDrawCall& call) override
    {
        Log(GpuCallKind::Draw, call.type, call.primitiveCount, call.instances, call.kind);
        return true;
    }

    // Logs one entry however many rectangles there are, then applies each rectangle to every bound
    // colour target and the depth surface. An empty list changes no pixels, so a full clear has to
    // arrive as a rectangle.
    void Clear(const GpuShadowState& s, const std::vector<GpuRect>& rects, uint32_t flags, GpuColour colour,
               float z, uint32_t stencil) override
    {
        Log(GpuCallKind::Clear, flags, colour, uint32_t(rects.size()));
        for (const GpuRect& r : rects) {
            if (flags & GPUCLEAR_TARGET)
                for (const GpuSurfaceRef& c : s.colour)
                    if (c.core)
                        Fill(c, r, colour);
            if ((flags & (GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL)) && s.depth.core)
                FillDepth(s.depth, r, flags, z, stencil);
        }
    }

    GpuResult Read(const GpuSurfaceRef& ref, std::vector<uint8_t>* pixels) override
    {
        Log(GpuCallKind::Other, uint32_t(ref.core->serial));
        // Must come before the copy below, or the caller would get the bytes from before a noted
        // clear.
        Settle(ref);
        *pixels = ref.core->store[ref.face * ref.core->levels + ref.level];
        return GPU_OK;
    }

    // Copies with nearest-texel scaling whatever filter is asked for. Differing or
    // block-compressed formats leave the destination as it was and still return GPU_OK.
    GpuResult Blit(const GpuSurfaceRef& src, const GpuRect& sr, const GpuSurfaceRef& dst, const GpuRect& dr,
                   GpuTextureFilterType) override
    {
        Log(GpuCallKind::Other, uint32_t(src.core->serial), uint32_t(dst.core->serial));
        const GpuFormatInfo* info = GpuGetFormatInfo(src.core->format);
        if (src.core->format != dst.core->format || info->compressed)
            return GPU_OK;
        const bool wholeDest = Covers(dst, dr);
        // A source with a noted clear is never written out here. Its texel is copied to a local
        // first, because SetPending and Settle change pending_ and can leave the entry pointer
        // dangling. Only formats with 4-byte texels get such entries, and the destination has the
        // same format, so FillTexels fits.
        if (const PendingFill* fill = FindPending(src)) {
            // Every source texel is the same, whatever the scaling.
            const uint32_t texel = fill->texel;
            if (wholeDest) {
                SetPending(dst, texel);
            } else {
                // An older clear of the destination has to reach memory before the rectangle does;
                // settled later, it would wipe out the blit.
                Settle(dst);
                FillTexels(dst.core->store[dst.face * dst.core->levels + dst.level],
                           GpuRowPitch(dst.core->format, dst.Width()), dr, dst.Width(), dst.Height(), texel);
            }
            return GPU_OK;
        }
        // When every destination pixel is about to be overwritten, a noted clear can be dropped
        // unwritten. It must not stay, or the next Settle would paint over the copied pixels.
        if (wholeDest)
            Forget(dst);
        else
            Settle(dst);
        auto& from = src.core->store[src.face * src.core->levels + src.level];
        auto& to = dst.core->store[dst.face * dst.core->levels + dst.level];
        const size_t bpp = info->bytesPerPixel;
        const size_t sp = GpuRowPitch(src.core->format, src.Width()),
                     dp = GpuRowPitch(dst.core->format, dst.Width());
        const int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top, sw = sr.right - sr.left,
                      sh = sr.bottom - sr.top;
        // Nearest texel per pixel. Equal widths copy whole rows; otherwise the source column of
        // each destination column is worked out once for the whole rectangle.
        if (sw != dw) {
            // Integer division rounds down to the source texel: with sw 4, dw 8 and sr.left 0, x =
            // 5 gives column 2, which is byte offset 8 at 4 bytes per pixel. The vector keeps its
            // capacity between calls, so repeated blits seldom allocate.
            columns_.resize(size_t(dw));
            for (int32_t x = 0; x < dw; ++x)
                columns_[size_t(x)] = size_t(sr.left + x * sw / dw) * bpp;
        }
        const size_t rowBytes = size_t(dw) * bpp;
        for (int32_t y = 0; y < dh; ++y) {
            // The same rounding for rows: from 1080 rows to 540, destination row 100 reads source
            // row 200.
            const int32_t sy = sr.top + y * sh / dh;
            uint8_t* out = &to[size_t(dr.top + y) * dp + size_t(dr.left) * bpp];
            // Points at the start of the source row, not at sr.left. The offsets in columns_
            // already include sr.left, and the equal-width copy adds it itself.
            const uint8_t* in = &from[size_t(sy) * sp];
            if (sw == dw) {
                std::memcpy(out, in + size_t(sr.left) * bpp, rowBytes);
            } else if (bpp == 4) {
                // Same result as the general loop below; the constant size lets the compiler make
                // each copy a plain 32-bit move.
                for (int32_t x = 0; x < dw; ++x)
                    std::memcpy(out + size_t(x) * 4, in + columns_[size_t(x)], 4);
            } else {
                for (int32_t x = 0; x < dw; ++x)
                    std::memcpy(out + size_t(x) * bpp, in + columns_[size_t(x)], bpp);
            }
        }
        return GPU_OK;
    }

    // Touches no pixels, so a clear noted for the back buffer stays noted across frames until
    // something reads or partly changes it.
    GpuResult Present(const GpuSurfaceRef&) override
    {
        Log(GpuCallKind::Present);
        return GPU_OK;
    }
    void InvalidateCaches() override {}
    bool SetSwapInterval(uint32_t) override { return true; }
    // A fixed size, independent of the configuration; it equals the fallback back buffer size in
    // CreateNullGpuDevice.
    void GetDrawableSize(uint32_t* w, uint32_t* h) const override
    {
        *w = 640;
        *h = 480;
    }
    void GetDisplayModes(std::vector<GpuDisplayMode>* modes, GpuDisplayMode* desktop) const override
    {
        *modes = config_.modes;
        *desktop = config_.desktop;
    }
    void GetCaps(GpuCaps* caps) const override { *caps = config_.caps; }
    // The same object under its other interface, so the pointer is good only as long as the back
    // end lives.
    GpuNullControl* NullControl() override { return this; }

    // GpuNullControl
    const std::vector<GpuLoggedCall>& GetLog() const override { return log_; }
    void ClearLog() override { log_.clear(); }
    // Counts what the log holds, so calls before the last ClearLog, or made while the log was
    // full, are not included.
    size_t CountCalls(GpuCallKind kind) const override
    {
        return size_t(
            std::count_if(log_.begin(), log_.end(), [&](const GpuLoggedCall& c) { return c.kind == kind; }));
    }
    // The meaning of a depends on the kind. For RenderState it is the state number, so a = 22
    // counts how often the cull mode was sent.
    size_t CountCalls(GpuCallKind kind, uint32_t a) const override
    {
        return size_t(std::count_if(log_.begin(), log_.end(),
                                    [&](const GpuLoggedCall& c) { return c.kind == kind && c.a == a; }));
    }
    // Also withdraws permission to reset, so a test calls SetDeviceResettable(true) after this,
    // not before. That call leaves the lost flag itself set.
    void InjectDeviceLost() override
    {
        lost->lost = true;
        lost->resettable = false;
    }
    void SetDeviceResettable(bool resettable) override { lost->resettable = resettable; }
    void FailShaderCreations(uint32_t n) override { lost->failShaders = n; }

private:
    // What a to d mean is decided by each caller for its kind; unused ones stay 0. Serials are cut
    // to their low 32 bits.
    void Log(GpuCallKind kind, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0)
    {
        Count(kind);
        // The log is for tests; a long benchmark run keeps counting without growing it forever.
        if (log_.size() < (1u << 20))
            log_.push_back({kind, a, b, c, d});
    }

    // A whole-surface clear that has not been written to memory. It names the surface by serial
    // and index instead of by pointer, so it holds no reference to the texture.
    struct PendingFill
    {
        uint64_t serial;
        uint32_t index; // face * levels + level
        // The exact 32 bits each texel will hold: a colour, the bits of a float for R32F, or depth
        // and stencil packed together.
        uint32_t texel;
    };

    // Position of a face and level in the texture's store: with 5 levels, face 2 level 3 is 2 * 5
    // + 3 = 13.
    static uint32_t StoreIndex(const GpuSurfaceRef& ref) { return ref.face * ref.core->levels + ref.level; }
    // A rectangle reaching past the edges counts as covering too, since the fills clip to the
    // surface anyway.
    static bool Covers(const GpuSurfaceRef& ref, const GpuRect& r)
    {
        return r.left <= 0 && r.top <= 0 && r.right >= int32_t(ref.Width()) &&
               r.bottom >= int32_t(ref.Height());
    }
    // There is at most one entry per surface, because SetPending reuses an existing one, so the
    // first match is the answer. The pointer is valid only until pending_ next grows or shrinks.
    PendingFill* FindPending(const GpuSurfaceRef& ref)
    {
        for (PendingFill& p : pending_)
            if (p.serial == ref.core->serial && p.index == StoreIndex(ref))
                return &p;
        return nullptr;
    }
    // Moves the last entry into the gap instead of shifting the rest; the order of pending_
    // carries no meaning.
    void Forget(const GpuSurfaceRef& ref)
    {
        if (PendingFill* p = FindPending(ref)) {
            *p = pending_.back();
            pending_.pop_back();
        }
    }
    // A second whole clear replaces the first, whose value nobody looked at, so only the last one
    // is ever written to memory.
    void SetPending(const GpuSurfaceRef& ref, uint32_t texel)
    {
        if (PendingFill* p = FindPending(ref))
            p->texel = texel;
        else
            pending_.push_back({ref.core->serial, StoreIndex(ref), texel});
    }
    // Writes a noted whole-surface clear into the surface's memory.
    void Settle(const GpuSurfaceRef& ref)
    {
        PendingFill* p = FindPending(ref);
        // Without a note the memory is already current. If the texture has no store at this index,
        // the note is kept.
        if (!p || ref.core->store.size() <= StoreIndex(ref))
            return;
        // Copied out before Forget, which overwrites or removes the slot p points to.
        const uint32_t texel = p->texel;
        Forget(ref);
        const GpuRect whole{0, 0, int32_t(ref.Width()), int32_t(ref.Height())};
        FillTexels(ref.core->store[StoreIndex(ref)], GpuRowPitch(ref.core->format, ref.Width()), whole,
                   ref.Width(), ref.Height(), texel);
    }

    void Fill(const GpuSurfaceRef& ref, const GpuRect& r, GpuColour colour)
    {
        GpuFormat f = ref.core->format;
        uint32_t texel = colour;
        // Colour 0x00FF0000 gives red 255 / 255 = 1.0, stored as its float bits 0x3F800000.
        // Formats other than this and the two 8-bit colour ones are left unchanged.
        if (f == GPUFMT_R32F) {
            // A float target takes the colour's red channel.
            float red = float((colour >> 16) & 0xFF) / 255.0f;
            std::memcpy(&texel, &red, 4);
        } else if (f != GPUFMT_A8R8G8B8 && f != GPUFMT_X8R8G8B8) {
            return;
        }
        if (Covers(ref, r)) {
            SetPending(ref, texel);
            return;
        }
        // A partial clear lands on top of an earlier whole one, so the earlier one goes to memory
        // first.
        Settle(ref);
        auto& store = ref.core->store[ref.face * ref.core->levels + ref.level];
        FillTexels(store, GpuRowPitch(f, ref.Width()), r, ref.Width(), ref.Height(), texel);
    }

    // Writes one 32-bit texel over the part of a rectangle inside the surface: the first row
    // texel by texel, the rest as copies of it.
    static void FillTexels(std::vector<uint8_t>& store, size_t pitch, const GpuRect& r, uint32_t width,
                           uint32_t height, uint32_t texel)
    {
        const int32_t left = std::max(r.left, 0), right = std::min(r.right, int32_t(width));
        const int32_t top = std::max(r.top, 0), bottom = std::min(r.bottom, int32_t(height));
        // A rectangle that is empty or wholly outside ends here, before the offset below is formed
        // from it.
        if (left >= right || top >= bottom)
            return;
        const size_t rowBytes = size_t(right - left) * 4;
        uint8_t* first = &store[size_t(top) * pitch + size_t(left) * 4];
        for (int32_t x = 0; x < right - left; ++x)
            std::memcpy(first + size_t(x) * 4, &texel, 4);
        for (int32_t y = top + 1; y < bottom; ++y)
            std::memcpy(&store[size_t(y) * pitch + size_t(left) * 4], first, rowBytes);
    }

    // Clears depth, stencil or both in a packed 32-bit texel: depth in the upper 24 bits, stencil
    // in the low 8. A depth of 0.5 becomes 0x800000, and 1.0 with stencil 0 gives the texel
    // 0xFFFFFF00.
    void FillDepth(const GpuSurfaceRef& ref, const GpuRect& r, uint32_t flags, float z, uint32_t stencil)
    {
        if (ref.core->format != GPUFMT_D24S8 && ref.core->format != GPUFMT_D24X8)
            return;
        auto& store = ref.core->store[0];
        uint32_t pitch = ref.Width() * 4;
        // In double: in float, 16777215 + 0.5 rounds up to 2^24, and a clear to 1.0 came out 0.
        uint32_t depth = uint32_t(double(std::clamp(z, 0.0f, 1.0f)) * 16777215.0 + 0.5);
        const bool both = (flags & GPUCLEAR_ZBUFFER) && (flags & GPUCLEAR_STENCIL);
        if (Covers(ref, r)) {
            // The whole surface: one texel, worked out from the old one when only a part goes.
            if (both) {
                SetPending(ref, (depth << 8) | (stencil & 0xFF));
                return;
            }
            // A noted clear means all texels are equal, so clearing one part can be worked out on
            // that single value: 0xFFFFFF00 with stencil cleared to 5 becomes 0xFFFFFF05. Without
            // a note the texels may differ, and the code falls through to the loop that changes
            // them one by one.
            if (const PendingFill* p = FindPending(ref)) {
                uint32_t v = p->texel;
                if (flags & GPUCLEAR_ZBUFFER)
                    v = (v & 0xFF) | (depth << 8);
                if (flags & GPUCLEAR_STENCIL)
                    v = (v & ~0xFFu) | (stencil & 0xFF);
                SetPending(ref, v);
                return;
            }
        }
        Settle(ref);
        // Clearing depth and stencil together leaves nothing of the old value to keep.
        if (both) {
            FillTexels(store, pitch, r, ref.Width(), ref.Height(), (depth << 8) | (stencil & 0xFF));
            return;
        }
        // Only one part is cleared, so each texel is read, has its 24 or 8 bits replaced and is
        // written back. The loop bounds do the clipping; an empty rectangle runs no pass.
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, int32_t(ref.Height())); ++y)
            for (int32_t x = std::max(r.left, 0); x < std::min(r.right, int32_t(ref.Width())); ++x) {
                uint32_t v;
                // The store is a byte array, so memcpy is used to read and write it as 32-bit
                // values without breaking aliasing or alignment rules.
                std::memcpy(&v, &store[size_t(y) * pitch + size_t(x) * 4], 4);
                if (flags & GPUCLEAR_ZBUFFER)
                    v = (v & 0xFF) | (depth << 8);
                if (flags & GPUCLEAR_STENCIL)
                    v = (v & ~0xFFu) | (stencil & 0xFF);
                std::memcpy(&store[size_t(y) * pitch + size_t(x) * 4], &v, 4);
            }
    }

    GpuNullConfig config_;
    std::vector<GpuLoggedCall> log_;
    std::vector<size_t> columns_;      // a scaled blit's source column offsets, kept between calls
    std::vector<PendingFill> pending_; // whole-surface clears not yet written out
};

} // namespace

// Builds a device on this back end and hands the back end's ownership to the device core. Each
// zero dimension falls back by itself, so width 1280 with height 0 gives 1280 by 480. The other
// present parameters keep their defaults from GpuPresentParameters.
GpuDevice* CreateNullGpuDevice(const GpuNullConfig& config)
{
    GpuPresentParameters params;
    params.backBufferWidth = config.backBufferWidth ? config.backBufferWidth : 640;
    params.backBufferHeight = config.backBufferHeight ? config.backBufferHeight : 480;
    return CreateGpuDeviceCore(std::make_unique<NullGpuBackend>(config), params);
}
