// Collection of world-space triangles for scene queries.
#include "core/TriangleList.h"

// Triangles fill slots of a vector sized ahead, of which the first count_ are live, so the vector
// is resized only when count_ reaches its size and Clear leaves the slots to be overwritten.
TriangleList::TriangleList(int initialCapacity)
{
    if (initialCapacity > 0)
        entries_.resize(static_cast<size_t>(initialCapacity));
}

void TriangleList::Grow()
{
    const int capacity = Capacity();
    // From 0 the capacity runs 100, 200, 300, 400, then 500 and 625.
    const int grown = capacity < 400 ? capacity + 100 : capacity + capacity / 4;
    entries_.resize(static_cast<size_t>(grown));
}

void TriangleList::AddTriangle(const Matrix4& matrix, int triangle, SceneNode* node, const Vec3 points[3],
                               const Vec3 normals[3], const Vec3& faceNormal, int material)
{
    if (count_ == Capacity())
        Grow();
    TriangleEntry& entry = entries_[static_cast<size_t>(count_)];
    entry.node = node;
    entry.triangle = triangle;
    entry.material = material == 0 ? defaultMaterial_ : material;
    for (int i = 0; i < 3; ++i) {
        TransformPoint(matrix, points[i], entry.points[i]);
        TransformDirection(matrix, normals[i], entry.normals[i]);
    }
    TransformDirection(matrix, faceNormal, entry.faceNormal);
    // Uses the transformed normal and point, so it has to follow both transforms above.
    entry.d = entry.faceNormal.Dot(entry.points[0]);
    ++count_;
}
