// Write-only vertex buffers for immediate drawing: one shared 4 MiB buffer that every 2D quad,
// text, line, full-screen pass and instance row streams through, plus buffers that particle
// systems own. Locks append behind what was written before (no-overwrite), so the GPU is never
// waited on; a wrapping buffer starts again at 0 with a discard when the request does not fit.
//
// Every buffer is entered in a registry of 128 so that a device reset can release the GPU
// buffers; a buffer gets its GPU buffer back at its next lock.
#pragma once

#include <cstdint>

class GpuVertexBuffer;

constexpr int kDynamicBufferRegistrySize = 128;
constexpr uint32_t kSharedVertexBufferSize = 4u * 1024u * 1024u;

class DynamicVertexBuffer
{
public:
    // Creates the GPU buffer on the render device's GPU device (none: size 0, every lock
    // fails) and enters the registry (not when it is full).
    DynamicVertexBuffer(uint32_t sizeBytes, bool mayWrap);
    // Leaves the registry and releases the GPU buffer.
    virtual ~DynamicVertexBuffer();
    DynamicVertexBuffer(const DynamicVertexBuffer&) = delete;
    DynamicVertexBuffer& operator=(const DynamicVertexBuffer&) = delete;

    // Unlocks if locked and releases the GPU buffer (before a device reset).
    virtual void ReleaseBuffer();
    // Room for count vertices of a declaration kind 1..7: the pointer to write them to and the
    // first vertex's index, or null (reset pending, no buffer, kind outside 1..7, a request that
    // does not fit a non-wrapping buffer, or one larger than the whole buffer; nothing changes
    // then).
    virtual void* Lock(int declKind, uint32_t count, uint32_t* firstVertex);
    virtual void Unlock();
    // The next lock starts at 0 and discards.
    virtual void Restart();
    // Makes the GPU buffer again with the stored size; false when that fails (size becomes 0).
    bool CreateBuffer();

    GpuVertexBuffer* Buffer() const { return buffer_; }
    uint32_t Size() const { return size_; }
    uint32_t WritePosition() const { return writePosition_; }
    bool Locked() const { return locked_; }
    bool Registered() const { return registryIndex_ >= 0; }

private:
    GpuVertexBuffer* buffer_ = nullptr;
    bool discardNext_ = false;
    uint32_t size_ = 0;
    uint32_t createdSize_ = 0;
    bool locked_ = false;
    uint32_t writePosition_ = 0;
    bool mayWrap_ = false;
    int registryIndex_ = -1;
};

// Clears the registry, then makes the shared wrapping 4 MiB buffer; false when it has no GPU
// buffer.
bool CreateSharedVertexBuffer();
void DestroySharedVertexBuffer();
// The shared buffer (null before CreateSharedVertexBuffer).
DynamicVertexBuffer* SharedVertexBuffer();
// Releases the GPU buffer of every registered buffer (device reset, shutdown).
void ReleaseDynamicBuffers();
// Registered buffers (for tests).
int RegisteredDynamicBufferCount();
