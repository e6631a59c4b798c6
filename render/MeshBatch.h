// One draw call of a mesh: one material, one vertex format, one vertex list and one 16-bit
// index list. The batch keeps both lists in memory; the GPU buffers are made from them on the
// main thread at the batch's first draw (a batch may be built on another thread), and a batch
// whose buffers are missing gets them again at its next draw.
#pragma once

#include "core/MathTypes.h"

#include <cstdint>
#include <vector>

class GpuIndexBuffer;
class GpuVertexBuffer;

constexpr int kMaxBatchBones = 40;

// The skeleton bones a batch's vertices refer to by palette position, in that order.
struct BoneSet
{
    int32_t count = 0;
    uint8_t ids[kMaxBatchBones] = {};
};

// The bone matrices of a skinned draw, indexed by skeleton bone.
struct BonePalette
{
    const Matrix4* matrices = nullptr;
    int count = 0;
};

class MeshBatch
{
public:
    MeshBatch() = default;
    ~MeshBatch();
    MeshBatch(const MeshBatch&) = delete;
    MeshBatch& operator=(const MeshBatch&) = delete;

    // Releases the GPU buffers (the lists in memory stay).
    void ReleaseGpuBuffers();

    GpuVertexBuffer* vertexBuffer = nullptr;
    GpuIndexBuffer* indexBuffer = nullptr;
    std::vector<uint8_t> vertices; // vertexCount x the format's stride
    std::vector<uint16_t> indices; // three per triangle
    Vec3 centre;
    float radius = 0.0f;
    int32_t vertexFormat = 4; // VertexFormat 1..5, also the vertex declaration kind
    int32_t material = 0;     // material id, 0 = the default material
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    BoneSet* bones = nullptr; // not owned; null without a bone list
};
