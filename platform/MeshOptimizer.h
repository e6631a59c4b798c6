// The face order of a triangle list for the post-transform vertex cache. It stands in for the
// mesh-optimising service of the graphics runtime the mesh build was designed against.
#pragma once

#include <cstdint>

// Writes the triangles of `indices` (faceCount x 3 16-bit vertex numbers below vertexCount)
// into `out` in cache-friendly order; each triangle keeps its corners in their cyclic order and
// no vertex is renumbered. Out-of-range numbers leave the input order.
void OptimizeTriangleOrder(const uint16_t* indices, int faceCount, int vertexCount, uint16_t* out);

// The average number of vertex-cache misses per triangle of a list (a cache of 16 entries).
float AverageCacheMissRatio(const uint16_t* indices, int faceCount, int vertexCount);
