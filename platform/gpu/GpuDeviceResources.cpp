// The device front end's resources: textures, cube textures and stand-alone surfaces with their
// CPU copies and locks, vertex and index buffers, vertex declarations, and the copies and
// read-backs between surfaces.
#include "platform/gpu/GpuDeviceObjects.h"

#include <algorithm>
#include <cstring>

namespace {

// Creates, locks, copies and destroys GPU resources, pairing a front object that callers hold with
// a core record that the back end works on. NewTextureCore builds the core of textures, cubes and
// stand-alone surfaces alike: it checks the request, allocates the CPU copy and calls the back
// end, and DestroyTextureCore undoes that. A lock hands out a pointer into the CPU copy, and the
// matching unlock passes the level to the back end. Per-level arrays share the index face * levels
// + level. The count of live default-pool objects must rise on creation and fall on destruction in
// matching pairs.
uint32_t MaxLevels(uint32_t w, uint32_t h)
{
    uint32_t n = 1;
    // Each side halves, rounding down, and stops at 1 until the other gets there too: 256x64 runs
    // through 128x32, 64x16, 32x8, 16x4, 8x2, 4x1 and 2x1 to 1x1, which makes 9 levels.
    while (w > 1 || h > 1) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        ++n;
    }
    return n;
}

constexpr uint32_t kMaxTextureSize = 16384;

} // namespace

// ---- Surfaces ------------------------------------------------------------------------------

GpuSurfaceImpl::~GpuSurfaceImpl()
{
    // Only a stand-alone surface owns its core. A level surface is itself deleted by
    // DestroyTextureCore, so destroying the core from here as well would recurse into a core
    // already being torn down.
    if (standalone_)
        core_->device->DestroyTextureCore(core_);
}

uint32_t GpuSurfaceImpl::AddRef()
{
    // A level surface has no count of its own: its references are counted on the owning texture,
    // so holding a level keeps the whole texture alive.
    if (!standalone_)
        return core_->owner->AddRef();
    return ++refs_;
}

uint32_t GpuSurfaceImpl::Release()
{
    // The count returned here is the texture's. This surface may go away together with its owner,
    // so nothing may touch it after the call.
    if (!standalone_)
        return core_->owner->Release();
    // The new count is copied to a local because refs_ no longer exists once the object has
    // deleted itself.
    uint32_t n = --refs_;
    if (n == 0)
        delete this;
    return n;
}

void GpuSurfaceImpl::GetDesc(GpuSurfaceDesc* desc) const
{
    // The values are positional and must follow the field order of GpuSurfaceDesc. Width and
    // height are those of this level, not of the whole texture, and a null desc is ignored.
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
    // No reference is added for the caller. A stand-alone surface has itself as core owner, so the
    // cast to a texture would be wrong for it and null is returned instead.
    return standalone_ ? nullptr : static_cast<GpuBaseTexture*>(core_->owner);
}

// ---- Textures, buffers and declarations ----------------------------------------------------

GpuTextureCore* GpuDeviceCore::NewTextureCore(GpuTextureCore::Kind kind, uint32_t width, uint32_t height,
                                              uint32_t levels, uint32_t usage, GpuFormat format, GpuPool pool,
                                              GpuMultisampleType ms, GpuResult* result)
{
    // The result is preset to an invalid call, so the plain refusals below just return null; only
    // the other outcomes write it again.
    const GpuFormatInfo* info = GpuGetFormatInfo(format);
    *result = GPUERR_INVALIDCALL;
    if (!info || width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize)
        return nullptr;
    // Depth usage demands a depth format. The reverse is looser: the next check lets a depth
    // format without that usage through in system memory alone.
    if ((usage & GPUUSAGE_DEPTHSTENCIL) && !info->depth)
        return nullptr;
    if (info->depth && !(usage & GPUUSAGE_DEPTHSTENCIL) && pool != GPUPOOL_SYSTEMMEM)
        return nullptr;
    // Render targets and depth surfaces exist in the default pool only, which is what lets the
    // later code treat them as owned by the back end.
    if ((usage & (GPUUSAGE_RENDERTARGET | GPUUSAGE_DEPTHSTENCIL)) && pool != GPUPOOL_DEFAULT)
        return nullptr;
    if ((usage & GPUUSAGE_RENDERTARGET) && (info->compressed || info->depth))
        return nullptr;
    // Samples are for stand-alone surfaces only, so textures and cubes never reach the capability
    // query.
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
    // Zero asks for the full chain and a larger request is cut to it, so from here on levels lies
    // between 1 and maxLevels.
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
    // Default-pool resources lock only when dynamic. CreateRenderTarget and
    // CreateOffscreenPlainSurface widen this flag after the core has been built.
    core->lockable = pool != GPUPOOL_DEFAULT || (usage & GPUUSAGE_DYNAMIC);
    core->hasStore = core->lockable || backend_->KeepsEverythingInMemory();
    uint32_t faces = core->Faces();
    // One slot per level, grouped by face: in a cube with 3 levels, face 2 level 1 sits at 2 * 3 +
    // 1 = 7. Surface slots start null and are filled on first request.
    core->surfaces.assign(size_t(faces) * levels, nullptr);
    core->locks.assign(size_t(faces) * levels, GpuTextureCore::Unlocked);
    if (core->hasStore) {
        core->store.resize(size_t(faces) * levels);
        // Each level gets its own zeroed block of pitch times row count. Both helpers take the
        // format, as rows of a compressed format are rows of blocks.
        for (uint32_t f = 0; f < faces; ++f)
            for (uint32_t l = 0; l < levels; ++l)
                core->store[f * levels + l].assign(size_t(GpuRowPitch(format, core->LevelWidth(l))) *
                                                       GpuRowCount(format, core->LevelHeight(l)),
                                                   0);
    }
    // System-memory and scratch resources never reach the back end. DestroyTextureCore repeats
    // this same pool test, and the two must stay in step.
    bool gpuSide = pool == GPUPOOL_DEFAULT || pool == GPUPOOL_MANAGED;
    if (gpuSide && !backend_->CreateTexture(*core)) {
        // A plain delete, not DestroyTextureCore: the back end holds nothing for this core and the
        // live count has not been raised, so the full teardown would unbalance both.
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
    // These are the level surfaces handed out so far; null slots are harmless to delete. A
    // stand-alone surface is not entered in its own slot, so the one whose destructor led here is
    // not deleted twice.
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
    // Buffers are created on the back end in every pool, unlike textures, so there is no pool test
    // around this call.
    backend_->DestroyBuffer(*core);
    backend_->Count(GpuCallKind::Destroy);
    if (core->pool == GPUPOOL_DEFAULT)
        --liveDefaultPool_;
    delete core;
}

void GpuDeviceCore::DestroyShaderCore(GpuShaderCore* core)
{
    // The back end is given the core while it is still whole; the delete must stay last.
    backend_->DestroyShader(*core);
    backend_->Count(GpuCallKind::Destroy);
    delete core;
}

void GpuDeviceCore::DestroyDeclarationCore(GpuDeclarationCore* core)
{
    // No destroy is counted here, matching CreateVertexDeclaration, which counts no creation.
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
    // The same level always yields the same object while the texture lives. StretchRect and
    // SetDepthStencilSurface compare surface pointers and depend on that.
    GpuSurfaceImpl*& slot = core->surfaces[face * core->levels + level];
    if (!slot)
        slot = new GpuSurfaceImpl(core, face, level, false);
    // The reference goes to the owner, since a level surface counts through its texture. The
    // caller gives it back with Release on the surface.
    core->owner->AddRef();
    *surface = slot;
    return GPU_OK;
}

GpuSurfaceImpl* GpuDeviceCore::SurfaceImplOf(const GpuSurfaceRef& ref)
{
    if (!ref.core)
        return nullptr;
    // A stand-alone surface is its own core's owner, which makes this cast valid; making a level
    // surface for it would produce a second object for the same pixels.
    if (ref.core->kind == GpuTextureCore::Surface)
        return static_cast<GpuSurfaceImpl*>(ref.core->owner);
    // Unlike SurfaceOf, this adds no reference and checks no range, so the ref must already name
    // an existing face and level.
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
    // Cleared before the remaining checks, so a lock refused further down leaves a null pointer
    // rather than an old one.
    locked->bits = nullptr;
    locked->pitch = 0;
    if (!core->lockable || !core->hasStore)
        return GPUERR_INVALIDCALL;
    // A level is locked once at a time, as in Direct3D 9.
    uint8_t& lockState = core->locks[face * core->levels + level];
    if (lockState != GpuTextureCore::Unlocked)
        return GPUERR_INVALIDCALL;
    uint32_t w = core->LevelWidth(level), h = core->LevelHeight(level);
    // Without a rectangle the whole level is locked. Right and bottom are exclusive, so they may
    // equal the level's size, while an empty rectangle is refused.
    GpuRect r = rect ? *rect : GpuRect{0, 0, int32_t(w), int32_t(h)};
    if (r.left < 0 || r.top < 0 || r.right > int32_t(w) || r.bottom > int32_t(h) || r.left >= r.right ||
        r.top >= r.bottom)
        return GPUERR_INVALIDCALL;
    const GpuFormatInfo* info = GpuGetFormatInfo(core->format);
    // Compressed data is addressed in 4x4 blocks, so the corner must lie on a block: left 4 and
    // top 6 combine to 6, whose low bits are not zero, and the lock fails. Right and bottom are
    // free, which lets levels smaller than a block be locked.
    if (info->compressed && ((r.left | r.top) & 3))
        return GPUERR_INVALIDCALL;
    // Drawing changes a target without touching the CPU copy, so it is read back first. Discard
    // skips that, as the caller gives up the old pixels, and so does a back end that keeps
    // everything in memory. If the read fails, the copy stays as it was.
    if (core->IsRenderTarget() && !backend_->KeepsEverythingInMemory() && !(flags & GPULOCK_DISCARD)) {
        std::vector<uint8_t> pixels;
        if (backend_->Read({core, face, level}, &pixels) == GPU_OK)
            core->store[face * core->levels + level] = std::move(pixels);
    }
    backend_->SettleStore(*core, face, level);
    uint32_t pitch = GpuRowPitch(core->format, w);
    // The pointer is taken only after the read-back above, because moving new pixels in replaces
    // the vector's memory.
    uint8_t* base = core->store[face * core->levels + level].data();
    // For compressed formats bytesPerPixel counts the bytes of a block. With pitch 256 and corner
    // left 8, top 4, a 16-byte block format gives 1 * 256 + 2 * 16 = 288, and a 4-byte pixel
    // format gives 4 * 256 + 8 * 4 = 1056.
    size_t offset = info->compressed ? size_t(r.top / 4) * pitch + size_t(r.left / 4) * info->bytesPerPixel
                                     : size_t(r.top) * pitch + size_t(r.left) * info->bytesPerPixel;
    locked->bits = base + offset;
    // The pitch is that of the whole level even for a partial lock, so callers must step rows by
    // it and not by the width of their rectangle.
    locked->pitch = int32_t(pitch);
    // The kind of lock is remembered because UnlockTexture gets no flags and has to know whether
    // anything may have been written.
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
    // Read-only locks changed nothing, and the other pools have no back-end texture to update. The
    // locked rectangle is not kept, so the upload names just the face and level.
    if (!readOnly && (core->pool == GPUPOOL_DEFAULT || core->pool == GPUPOOL_MANAGED)) {
        backend_->UploadTexture(*core, face, level);
        backend_->Count(GpuCallKind::Upload);
        // The smaller levels derive from level 0, so only writing that one rebuilds them.
        if ((core->usage & GPUUSAGE_AUTOGENMIPMAP) && level == 0)
            backend_->GenerateMips(*core);
    }
    return GPU_OK;
}

GpuResult GpuDeviceCore::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                       GpuFormat format, GpuPool pool, GpuTexture** texture)
{
    if (!texture)
        return GPUERR_INVALIDCALL;
    *texture = nullptr;
    // Left unset on purpose: NewTextureCore writes it before any of its returns.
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
    // The edge serves as both width and height, so the level count and size limits work as for a
    // square texture.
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
    // The core came from the default pool without dynamic usage, so it is not lockable yet. Its
    // CPU copy may be missing too and is then added here, after the back end has created the
    // texture.
    if (lockable) {
        core->lockable = true;
        if (!core->hasStore) {
            core->hasStore = true;
            core->store.resize(1);
            // Targets are refused in compressed formats, so the number of rows is simply the
            // height.
            core->store[0].assign(size_t(GpuRowPitch(format, width)) * height, 0);
        }
    }
    auto* s = new GpuSurfaceImpl(core, 0, 0, true);
    // Pointing the core back at its surface is required: SurfaceImplOf finds a stand-alone surface
    // through owner. From here the surface owns the core and destroys it with its last reference.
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
    // Ownership is set up as in CreateRenderTarget, but the core keeps its unlockable state, and
    // the quality and discard arguments are ignored.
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
    // Usage is 0, so by the checks in NewTextureCore a depth format is accepted here only in
    // system memory.
    GpuTextureCore* core =
        NewTextureCore(GpuTextureCore::Surface, width, height, 1, 0, format, pool, GPUMULTISAMPLE_NONE, &r);
    if (!core)
        return r;
    // Plain surfaces lock in every pool.
    core->lockable = true;
    // A default-pool surface may have been built without a CPU copy, which locking needs; the
    // other pools already have one.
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
    // Length is limited to 1 to 1073741824 bytes, and the pool comparison turns away values past
    // the last pool.
    if (length == 0 || length > (1u << 30) || pool > GPUPOOL_SCRATCH)
        return GPUERR_INVALIDCALL;
    auto* core = new GpuBufferCore;
    core->device = this;
    core->serial = NextSerial();
    core->size = length;
    core->usage = usage;
    core->pool = pool;
    // Buffers keep a zeroed CPU copy in every pool, and it exists before the back end sees the
    // core.
    core->data.assign(length, 0);
    if (!backend_->CreateBuffer(*core)) {
        // Nothing has been counted at this point, so dropping the core is the whole cleanup.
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
    // The index flag and format are set before CreateBuffer, so the back end can tell this core
    // from a vertex buffer's.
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
        // The terminator is tested before the limit, so a list of exactly GpuMaxVertexElements
        // entries plus its end mark passes. A list without an end mark is cut off by the limit
        // instead of being read on and on. An end mark in first place gives an empty declaration.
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

GpuResult GpuDeviceCore::StretchRect(GpuSurface* source, const GpuRect* sourceRect, GpuSurface* dest,
                                     const GpuRect* destRect, GpuTextureFilterType filter)
{
    // Only the identical surface is refused. Two levels of one texture are separate objects and
    // may be copied between.
    if (!source || !dest || source == dest)
        return GPUERR_INVALIDCALL;
    GpuSurfaceRef s = static_cast<GpuSurfaceImpl*>(source)->Ref();
    GpuSurfaceRef d = static_cast<GpuSurfaceImpl*>(dest)->Ref();
    if (!d.core->IsRenderTarget() && !d.core->IsDepth())
        return GPUERR_INVALIDCALL;
    GpuRect sr = sourceRect ? *sourceRect : GpuRect{0, 0, int32_t(s.Width()), int32_t(s.Height())};
    GpuRect dr = destRect ? *destRect : GpuRect{0, 0, int32_t(d.Width()), int32_t(d.Height())};
    // Both rectangles must be non-empty and lie wholly within their surface; nothing is clipped.
    // On a width of 640, right may be 640 but not 641. The sizes of the two need not match.
    auto inside = [](const GpuRect& r, const GpuSurfaceRef& ref) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
               r.right <= int32_t(ref.Width()) && r.bottom <= int32_t(ref.Height());
    };
    if (!inside(sr, s) || !inside(dr, d))
        return GPUERR_INVALIDCALL;
    // Depth copies to depth and colour to colour, never across.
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
    // The copy is made byte for byte, so size and format must agree, and the system-memory pool
    // guarantees that the destination has a CPU copy to fill.
    if (d.core->pool != GPUPOOL_SYSTEMMEM || s.Width() != d.Width() || s.Height() != d.Height() ||
        s.core->format != d.core->format || s.core->multiSample != GPUMULTISAMPLE_NONE)
        return GPUERR_INVALIDCALL;
    std::vector<uint8_t> pixels;
    GpuResult r = backend_->Read(s, &pixels);
    if (r != GPU_OK)
        return r;
    backend_->SettleStore(*d.core, d.face, d.level);
    auto& store = d.core->store[d.face * d.core->levels + d.level];
    // Read may deliver a differently sized block; the destination then keeps its pixels, since the
    // copy must stay exactly as large as locks assume.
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
    // Plain resources are answered from the CPU copy. Targets and depth surfaces are changed by
    // drawing, which bypasses that copy, so they go to the back end.
    if (ref.core->hasStore && !ref.core->IsRenderTarget() && !ref.core->IsDepth()) {
        backend_->SettleStore(*ref.core, ref.face, ref.level);
        *pixels = ref.core->store[ref.face * ref.core->levels + ref.level];
        return GPU_OK;
    }
    backend_->Count(GpuCallKind::Other);
    return backend_->Read(ref, pixels);
}
