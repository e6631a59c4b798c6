/*
 * Drops the batch's two GPU buffers, on request or at destruction.
 */
#include "render/MeshBatch.h"

#include "platform/gpu/GpuDevice.h"

MeshBatch::~MeshBatch()
{
    ReleaseGpuBuffers();
}

void MeshBatch::ReleaseGpuBuffers()
{
    GpuSafeRelease(vertexBuffer);
    GpuSafeRelease(indexBuffer);
}
