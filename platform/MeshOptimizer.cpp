/*
 * Reorders triangles through meshoptimizer and measures the result.
 */
#include "platform/MeshOptimizer.h"

#include <meshoptimizer.h>

#include <cstring>
#include <vector>

void OptimizeTriangleOrder(const uint16_t* indices, int faceCount, int vertexCount, uint16_t* out)
{
    if (faceCount <= 0)
        return;
    const size_t count = size_t(faceCount) * 3;
    // meshoptimizer requires every index to be below the vertex count, so one bad index skips it.
    bool valid = vertexCount > 0;
    for (size_t i = 0; valid && i < count; ++i)
        valid = indices[i] < vertexCount;
    if (!valid) {
        // memmove, because out may be the input array itself.
        std::memmove(out, indices, count * sizeof(uint16_t));
        return;
    }
    std::vector<uint16_t> result(count);
    meshopt_optimizeVertexCache(result.data(), indices, count, size_t(vertexCount));
    std::memcpy(out, result.data(), count * sizeof(uint16_t));
}

float AverageCacheMissRatio(const uint16_t* indices, int faceCount, int vertexCount)
{
    if (faceCount <= 0 || vertexCount <= 0)
        return 0.0f;
    // Widened copy for the analysis; 3.0 means every corner missed the cache.
    std::vector<unsigned int> wide(indices, indices + size_t(faceCount) * 3);
    return meshopt_analyzeVertexCache(wide.data(), wide.size(), size_t(vertexCount), 16, 0, 0).acmr;
}
