// The device front end's clears and draws: argument checks, the clear rectangles within the
// viewport and scissor rectangle, and the flush of the dirty groups before each draw.
#include "platform/gpu/GpuDeviceObjects.h"

#include <algorithm>

// Clears and draws are checked against the shadow state before anything reaches the back end, and
// bad arguments end with an error before any state is sent. The public draw calls each fill a
// GpuDrawCall and pass it to Draw, which decides whether to skip it, flushes and submits it. Clear
// takes its own path: it flushes the targets alone, then marks the groups a clear disturbs so that
// a later draw sends them again. While the device is lost, a clear or draw that passes its
// argument checks reports success and does nothing, so callers need no special case.
GpuResult GpuDeviceCore::Clear(uint32_t count, const GpuRect* rects, uint32_t flags, GpuColour colour,
                               float z, uint32_t stencil)
{
    // A count of zero is valid and means the whole view, so a null rects fails only when count
    // says there are rectangles to read.
    if ((count && !rects) || !(flags & (GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER | GPUCLEAR_STENCIL)))
        return GPUERR_INVALIDCALL;
    if (((flags & GPUCLEAR_ZBUFFER) || (flags & GPUCLEAR_STENCIL)) && !state_.depth.core)
        return GPUERR_INVALIDCALL;
    // The depth surface is known to exist here because the check above has already refused a
    // stencil clear without one.
    if ((flags & GPUCLEAR_STENCIL) && !GpuGetFormatInfo(state_.depth.core->format)->stencil)
        return GPUERR_INVALIDCALL;
    if (lost_.lost)
        return GPU_OK;
    const GpuViewport& vp = state_.viewport;
    // Turns origin and size into edges: x 10 with width 100 becomes left 10, right 110. Right and
    // bottom are exclusive.
    GpuRect view{int32_t(vp.x), int32_t(vp.y), int32_t(vp.x + vp.width), int32_t(vp.y + vp.height)};
    // With the scissor test on, the scissor rectangle limits a clear as it limits a draw.
    if (state_.renderStates[GPURS_SCISSORTESTENABLE]) {
        const GpuRect& sc = state_.scissor;
        // The overlap takes the larger left and top and the smaller right and bottom. A view of 10
        // to 110 with a scissor of 50 to 200 gives 50 to 110; no overlap leaves left at or past
        // right, which the next test catches.
        view = {std::max(view.left, sc.left), std::max(view.top, sc.top), std::min(view.right, sc.right),
                std::min(view.bottom, sc.bottom)};
        if (view.left >= view.right || view.top >= view.bottom)
            return GPU_OK;
    }
    std::vector<GpuRect> parts;
    if (count == 0)
        parts.push_back(view);
    for (uint32_t i = 0; i < count; ++i) {
        // A rectangle may reach outside the view; it is cut to fit, and one left with no area is
        // dropped without failing the call.
        GpuRect r{std::max(rects[i].left, view.left), std::max(rects[i].top, view.top),
                  std::min(rects[i].right, view.right), std::min(rects[i].bottom, view.bottom)};
        if (r.left < r.right && r.top < r.bottom)
            parts.push_back(r);
    }
    if (parts.empty())
        return GPU_OK;
    // Only the targets need to be current; the back end restores what it changes.
    uint32_t keep = dirty_ & ~uint32_t(GPUGROUP_TARGETS);
    // The bit for the targets is dropped from dirty_ once they are flushed, while other pending
    // groups stay marked for the next draw.
    if (dirty_ & GPUGROUP_TARGETS) {
        backend_->Flush(state_, GPUGROUP_TARGETS, detail_);
        ++stats_.groupFlushes[16];
    }
    dirty_ = keep;
    backend_->Count(GpuCallKind::Clear);
    backend_->Clear(state_, parts, flags, colour, z, stencil);
    // Without these marks the next draw would take the groups as current, although the clear may
    // have changed them in the back end.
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
    // Tested after the primitive count, so an empty call succeeds even when its vertex count is
    // zero too.
    if (call.vertexCount == 0)
        return GPUERR_INVALIDCALL;
    // Incomplete state is counted as a skipped draw, not reported as an error. Either colour
    // target 0 or a depth surface is enough to draw to. Returning before Flush leaves the dirty
    // groups pending.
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
    // Widened before multiplying: 100,000 primitives in 50,000 instances is 5,000,000,000, more
    // than 32 bits hold.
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

// The two unnamed arguments, the lowest index and the vertex count, are ignored; the range check
// relies on the index buffer alone.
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
    // A 600-byte buffer of 2-byte indices holds 300, so 12 indices from 290 would end at 302 and
    // are refused. The 64-bit sum keeps a large startIndex from wrapping past the test.
    if (uint64_t(startIndex) + call.vertexCount > state_.indices->size / indexSize)
        return GPUERR_INVALIDCALL;
    uint32_t f = state_.streams[0].frequency;
    if (f & GPUSTREAMSOURCE_INDEXEDDATA) {
        // The low 30 bits carry the instance count and the mask removes the flag bits above them;
        // a count of zero draws once.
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
    // The data may take up to 4 MiB: at a stride of 32, 131,072 vertices pass and one more fails.
    // The 64-bit product cannot wrap.
    if (uint64_t(call.vertexCount) * stride > (4u << 20))
        return GPUERR_INVALIDCALL;
    // The result is kept until stream 0 is unset, which happens even when Draw fails or skips.
    // Calls refused by the checks above leave the stream bound.
    GpuResult r = Draw(call);
    // As after a user-pointer draw in Direct3D 9, stream 0 is left unset.
    SetStreamSource(0, nullptr, 0, 0);
    return r;
}
