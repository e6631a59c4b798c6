// Scene queries over node trees: picking along a ray, gathering the triangles in a box, and the
// view walk of a mesh's octree.
//
// Trees change on the main thread only. The computer player's planner gathers triangles for its
// line-of-fire test on its own thread, so it never walks a live tree: the level takes a
// CollisionSnapshot of the map scene on the main thread (every node a query would test, with
// its mesh pointer, world matrix, material and flags) and the planner asks the snapshot, which
// answers exactly as the live query did when the snapshot was taken. Gathering keeps its box,
// frame and list per call, so two threads may gather at once.
#pragma once

#include "core/MathTypes.h"
#include "scene/BoxTree.h"
#include "scene/Mesh.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Camera;
class Mesh;
class SceneNode;
class TriangleList;
struct Ray;

struct PickResult
{
    SceneNode* node = nullptr;
    int32_t triangle = -1; // -1: the hit has no triangle (boxes)
    int32_t material = 0;
    Vec3 normal;     // world space, facing the ray's side
    float d = 0.0f;  // the unreversed world normal . corner 0
    Vec3 corners[3]; // world space
};

// Box nodes are picked only while this debug switch is on (off at start; nothing in the game
// sets it).
void SetBoxDisplay(int on);
int BoxDisplay();

// The nearest hit along origin .. origin + direction: 1 with the world hit point, the fraction
// along the ray and the result; 0 and nothing written without a hit. Disabled nodes and nodes
// flagged to skip themselves are passed over with their subtrees; transforms and emitters shown
// as boxes are the unit cube; animated meshes count only when the configuration picks them.
int PickRay(Vec3& point, float& fraction, PickResult& result, SceneNode* root, const Ray& ray);

// Empties `list` and adds every triangle of the tree's meshes that meets the box, the box given
// in the space of `frame`. Transforms take part only when drawn with their bounds (the unit
// cube), emitters always as the unit cube. Returns `list`.
TriangleList& CollectTrianglesInBox(const BoundingBox& box, TriangleList& list, SceneNode* root,
                                    const Matrix4& frame);

// What the queries read of one node, copied at snapshot time.
struct CollisionEntry
{
    const Mesh* mesh = nullptr; // null for box nodes
    SceneNode* node = nullptr;  // reported in results, never read
    Matrix4 world;
    BoundingBox box; // box nodes
    int32_t type = 0;
    uint32_t flags = 0;
    int32_t material = 0;
    int32_t emitterMaterial = 0;
};

class CollisionSnapshot
{
public:
    // Main thread: every node of the tree that a pick or a gather would test, in visit order,
    // and the index the any-hit query walks. The meshes must stay loaded, unchanged, while the
    // snapshot is in use; the snapshot itself does not change until the next Take or Clear.
    void Take(SceneNode* root);
    void Clear();
    int EntryCount() const { return int(entries_.size()); }
    const CollisionEntry& Entry(int i) const { return entries_[size_t(i)]; }

    // Any thread: the answers the live queries gave when the snapshot was taken.
    int PickRay(Vec3& point, float& fraction, PickResult& result, const Ray& ray) const;
    TriangleList& CollectTrianglesInBox(const BoundingBox& box, TriangleList& list,
                                        const Matrix4& frame) const;
    // Any thread: whether CollectTrianglesInBox would list a triangle that `test` accepts (given
    // its world corners, as the list holds them), stopping at the first. `test` must accept only
    // triangles that meet the box: the index passes over entries and triangles clear of it.
    bool AnyTriangleInBox(const BoundingBox& box, const Matrix4& frame, MeshTriangleTest test,
                          const void* user) const;

private:
    void BuildIndex();

    std::vector<CollisionEntry> entries_;
    // The index: a tree over the world bounds of the entries a gather tests, widened by a margin
    // that covers rounding; entries whose bounds are not finite, tested by every query; and per
    // entry the triangle index of its mesh (-1: the mesh's own tree, or nothing to test).
    BoxTree entryTree_;
    std::vector<int32_t> unboundedEntries_;
    std::vector<int32_t> meshIndexOfEntry_;
    std::vector<MeshTriangleIndex> meshIndexes_;
};

// The margin every cull adds to a bounding radius: the configuration's culling margin, 2.0 when
// it is unset (0, negative or not a number).
float CullMargin();

// Receives each visible batch of an octree walk with the material it is drawn with.
using OctreeBatchSink = void (*)(void* user, SceneNode* node, int batch, int material);

// Walks the octree of the node's mesh (the unit cube for transforms and emitters) against the
// camera's frustum and hands each visible batch to the sink; every cell reached counts in the
// meshes' octree-cell counter. The mesh's coordinates are taken as world coordinates; batch
// spheres get the culling margin the list's own cull adds. A mesh without an octree gives nothing.
void CullMeshOctree(const Camera& camera, SceneNode* node, OctreeBatchSink sink, void* user);
