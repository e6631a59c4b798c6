// TriangleList: world-space triangles collected by scene queries (picking, line of sight). Each
// query owns its list, so queries on two threads never share one.
#pragma once

#include <cstddef>
#include <vector>

#include "core/MathTypes.h"

class SceneNode;

struct TriangleEntry
{
    SceneNode* node = nullptr;
    int triangle = 0;
    int material = 0;
    Vec3 faceNormal;
    // faceNormal . points[0], in world space.
    float d = 0.0f;
    Vec3 points[3];
    Vec3 normals[3];
};

class TriangleList
{
public:
    explicit TriangleList(int initialCapacity = 0);
    virtual ~TriangleList() = default;

    // Appends the triangle, its points moved and its normals turned by the matrix. A material of
    // 0 stands for the default material (see SetDefaultMaterial).
    void AddTriangle(const Matrix4& matrix, int triangle, SceneNode* node, const Vec3 points[3],
                     const Vec3 normals[3], const Vec3& faceNormal, int material);
    // Grows the capacity: by 100 while below 400, else by a quarter.
    void Grow();
    int Count() const { return count_; }
    int Capacity() const { return static_cast<int>(entries_.size()); }
    const TriangleEntry& Entry(int i) const { return entries_[static_cast<size_t>(i)]; }
    // Forgets the triangles, keeps the room.
    void Clear() { count_ = 0; }
    // The material id that stands in for material 0.
    void SetDefaultMaterial(int material) { defaultMaterial_ = material; }

private:
    std::vector<TriangleEntry> entries_;
    int count_ = 0;
    int defaultMaterial_ = 0;
};
