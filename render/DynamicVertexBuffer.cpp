/*
 * Streams short-lived vertices into GPU memory. A caller locks room, writes its vertices, unlocks,
 * and draws from the first index it was given. writePosition_ carries the end of one lock to the
 * start of the next, so earlier vertices stay intact until a discard. The registry holds plain
 * pointers that own nothing; through it ReleaseDynamicBuffers reaches the buffers, and Lock makes
 * a released one again on demand.
 */
#include "render/DynamicVertexBuffer.h"

#include "platform/gpu/GpuDevice.h"
#include "render/RenderDevice.h"
#include "render/VertexDeclSet.h"

namespace {

DynamicVertexBuffer* g_registry[kDynamicBufferRegistrySize] = {};
DynamicVertexBuffer* g_shared = nullptr;

GpuDevice* CurrentGpu()
{
    RenderDevice* device = EngineRenderDevice();
    return device ? device->Gpu() : nullptr;
}

} // namespace

DynamicVertexBuffer::DynamicVertexBuffer(uint32_t sizeBytes, bool mayWrap)
    : createdSize_(sizeBytes), mayWrap_(mayWrap)
{
    CreateBuffer();
    for (int i = 0; i < kDynamicBufferRegistrySize; ++i) {
        if (!g_registry[i]) {
            g_registry[i] = this;
            registryIndex_ = i;
            break;
        }
    }
}

DynamicVertexBuffer::~DynamicVertexBuffer()
{
    // CreateSharedVertexBuffer may have emptied the slot and another buffer may have taken it
    // since, so it is cleared only while it still points here.
    if (registryIndex_ >= 0 && g_registry[registryIndex_] == this)
        g_registry[registryIndex_] = nullptr;
    ReleaseBuffer();
}

bool DynamicVertexBuffer::CreateBuffer()
{
    GpuSafeRelease(buffer_);
    writePosition_ = 0;
    locked_ = false;
    // Stays 0 unless creation succeeds, while createdSize_ keeps the wanted size for a later
    // attempt.
    size_ = 0;
    GpuDevice* gpu = CurrentGpu();
    if (!gpu || createdSize_ == 0)
        return false;
    if (GpuFailed(gpu->CreateVertexBuffer(createdSize_, GPUUSAGE_DYNAMIC | GPUUSAGE_WRITEONLY,
                                          GPUPOOL_DEFAULT, &buffer_))) {
        buffer_ = nullptr;
        return false;
    }
    size_ = createdSize_;
    return true;
}

void DynamicVertexBuffer::ReleaseBuffer()
{
    if (locked_ && buffer_)
        buffer_->Unlock();
    locked_ = false;
    GpuSafeRelease(buffer_);
}

void* DynamicVertexBuffer::Lock(int declKind, uint32_t count, uint32_t* firstVertex)
{
    RenderDevice* device = EngineRenderDevice();
    if (device && device->ResetPending())
        return nullptr;
    const uint32_t stride = VertexDeclStride(declKind);
    if (stride == 0 || locked_)
        return nullptr;
    if (!buffer_ && !CreateBuffer())
        return nullptr;
    // In 32 bits, 0x10000000 vertices of 16 bytes would wrap to 0 and slip past the size check.
    const uint64_t bytes = uint64_t(count) * stride;
    if (bytes == 0 || bytes > size_)
        return nullptr;
    // Rounded up to a whole stride because draws address vertices by index: position 100 with
    // stride 16 gives byte 112, vertex 7.
    const uint64_t start = (uint64_t(writePosition_) + stride - 1) / stride * stride;
    void* data = nullptr;
    if (start + bytes <= size_) {
        const uint32_t flags = discardNext_ ? GPULOCK_DISCARD : GPULOCK_NOOVERWRITE;
        if (GpuFailed(buffer_->Lock(uint32_t(start), uint32_t(bytes), &data, flags)) || !data)
            return nullptr;
        discardNext_ = false;
        writePosition_ = uint32_t(start + bytes);
        if (firstVertex)
            *firstVertex = uint32_t(start / stride);
    } else {
        if (!mayWrap_) {
            if (firstVertex)
                *firstVertex = 0;
            return nullptr;
        }
        // Discarding gives fresh memory, so draws still queued keep the old vertices. With 4194304
        // bytes, a 64-byte request at 4194288 ends past the buffer and lands here, leaving the
        // position at 64.
        if (GpuFailed(buffer_->Lock(0, uint32_t(bytes), &data, GPULOCK_DISCARD)) || !data)
            return nullptr;
        discardNext_ = false;
        writePosition_ = uint32_t(bytes);
        if (firstVertex)
            *firstVertex = 0;
    }
    locked_ = true;
    return data;
}

void DynamicVertexBuffer::Unlock()
{
    if (locked_ && buffer_)
        buffer_->Unlock();
    locked_ = false;
    discardNext_ = false;
}

void DynamicVertexBuffer::Restart()
{
    discardNext_ = true;
    writePosition_ = 0;
}

bool CreateSharedVertexBuffer()
{
    DestroySharedVertexBuffer();
    for (DynamicVertexBuffer*& entry : g_registry)
        entry = nullptr;
    g_shared = new DynamicVertexBuffer(kSharedVertexBufferSize, true);
    return g_shared->Buffer() != nullptr;
}

void DestroySharedVertexBuffer()
{
    delete g_shared;
    g_shared = nullptr;
}

DynamicVertexBuffer* SharedVertexBuffer()
{
    return g_shared;
}

void ReleaseDynamicBuffers()
{
    for (DynamicVertexBuffer* entry : g_registry)
        if (entry)
            entry->ReleaseBuffer();
}

int RegisteredDynamicBufferCount()
{
    int n = 0;
    for (DynamicVertexBuffer* entry : g_registry)
        n += entry ? 1 : 0;
    return n;
}
