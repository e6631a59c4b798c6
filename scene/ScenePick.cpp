/*
 * Runs ray picks, box gathers and octree culls over scene nodes. The live queries walk the tree
 * and turn each node they test into a CollisionEntry for PickEntry or GatherEntry; a snapshot
 * stores such entries in visit order and later feeds them to the same two functions. A query keeps
 * its progress in a PickState or GatherState of its own, so calls share only the box display
 * switch. The octree cull differs: it swaps the current frustum camera for the length of its walk.
 * Take must finish before a snapshot is queried, because its last step builds the index that
 * AnyTriangleInBox reads.
 */
#include "scene/ScenePick.h"

#include "core/Engine.h"
#include "core/TriangleList.h"
#include "render/MeshBatch.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/ParticleEmitter.h"
#include "scene/SceneNode.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

// Relaxed order is enough: the switch guards no other data, and it may be read by a snapshot pick
// on another thread.
std::atomic<int> g_boxDisplay{0};

// Live nodes and snapshot entries go through the same tests, so both answer alike.
CollisionEntry EntryOf(SceneNode* node)
{
    CollisionEntry e;
    e.node = node;
    e.type = node->type;
    e.flags = node->flags;
    e.world = node->world;
    e.material = node->material;
    e.mesh = GetNodeMesh(node);
    // Copied now so that a snapshot pick never has to reach the emitter. An emitter group has a
    // null emitter and leaves the material at 0.
    if (node->type == NodeEmitter && node->emitter)
        e.emitterMaterial = node->emitter->settings.material;
    if (const BoundingBox* box = node->GetBox())
        e.box = *box;
    return e;
}

// `best` is the fraction of the nearest hit so far and starts at 1, the end of the segment. `mesh`
// must change together with `hit`, because FinishPick uses it to look up the hit triangle.
struct PickState
{
    RaySegment segment;
    float best = 1.0f;
    MeshHit hit;
    const Mesh* mesh = nullptr;
};

void PickEntry(const CollisionEntry& e, PickState& s)
{
    const bool asBox = (e.flags & NodeFlagShowAsBox) != 0;
    switch (e.type) {
    case NodeTransform:
    case NodeEmitter:
        if (asBox && e.mesh && PickMesh(*e.mesh, s.segment, s.best, s.hit, e.node, e.material, e.world, 0)) {
            s.mesh = e.mesh;
            // The pick was made with the node's own material; a hit on an emitter reports the
            // material of its settings instead.
            if (e.type == NodeEmitter)
                s.hit.material = e.emitterMaterial;
        }
        break;
    case NodeAnimatedMesh:
        if (!EngineConfig().pickAnimatedMeshes)
            break;
        [[fallthrough]];
    case NodeMesh:
        if (e.mesh && PickMesh(*e.mesh, s.segment, s.best, s.hit, e.node, e.material, e.world, 0))
            s.mesh = e.mesh;
        break;
    case NodeBox:
        // A box hit clears the mesh an earlier, farther hit may have left, else FinishPick could
        // read a triangle from the wrong mesh.
        if (g_boxDisplay.load(std::memory_order_relaxed) &&
            PickBoxNode(s.hit, e.box, s.segment, s.best, e.node, e.world))
            s.mesh = nullptr;
        break;
    default:
        break;
    }
}

int FinishPick(const PickState& s, Vec3& point, float& fraction, PickResult& result)
{
    // Returns before any output is written, so a miss leaves the caller's values as they were.
    if (!s.hit.node)
        return 0;
    point = TransformPoint(s.hit.matrix, s.hit.point);
    fraction = s.best;
    result = PickResult();
    result.node = s.hit.node;
    result.material = s.hit.material;
    // A hit without a usable triangle still counts: point, fraction, node and material are set and
    // the triangle stays -1.
    if (s.hit.triangle < 0 || !s.mesh || s.hit.triangle >= s.mesh->TriangleCount())
        return 1;
    result.triangle = s.hit.triangle;
    Vec3 corners[3];
    s.mesh->GetTriangle(s.hit.triangle, corners);
    for (int i = 0; i < 3; ++i)
        result.corners[i] = TransformPoint(s.hit.matrix, corners[i]);
    Vec3 normal;
    TransformDirection(s.hit.matrix, s.mesh->drawData->triangles[size_t(s.hit.triangle)].normal, normal);
    // `d` comes from the normal before it is turned towards the ray. With normal (0,0,1) and
    // corner 0 at z = 5, d is 5; a back-face hit reports normal (0,0,-1) and d is still 5.
    result.d = normal.Dot(result.corners[0]);
    result.normal = s.hit.backFace ? -normal : normal;
    return 1;
}

PickState StartPick(const Ray& ray)
{
    PickState s;
    // The length of the direction is the reach of the pick. A direction of (0,0,-100) ends 100
    // units away, and a fraction of 0.25 is a hit at 25 units.
    s.segment = RaySegment::FromPoints(ray.origin, ray.origin + ray.direction);
    return s;
}

// A node a pick walk passes over with its subtree.
bool PickSkips(const SceneNode* node)
{
    // NodeFlagHidden is not looked at here, so hiding a node does not by itself take it out of
    // picking.
    return (node->flags & NodeFlagSkipSelf) || !(node->flags & NodeFlagEnabled);
}

void PickWalk(SceneNode* node, PickState& s)
{
    if (PickSkips(node))
        return;
    PickEntry(EntryOf(node), s);
    for (SceneNode* child : node->children)
        PickWalk(child, s);
}

struct GatherState
{
    GatherQuery query;
    Matrix4 inverseFrame;
};

// Whether the gather tests a node itself (its children are visited either way).
bool GatherTests(int type, uint32_t flags)
{
    if (flags & NodeFlagSkipSelf)
        return false;
    // Picking goes by another flag, NodeFlagShowAsBox. A transform with flags 0x4002 can be picked
    // but is not gathered; one with 0x0022 is gathered but cannot be picked.
    return type != NodeTransform || (flags & NodeFlagDrawBounds);
}

// Snapshot entries below a node the pick walk leaves, kept for the gather alone.
constexpr uint32_t kGatherOnly = 0x80000000u;

void GatherEntry(const CollisionEntry& e, const GatherState& s)
{
    if (!e.mesh)
        return;
    Matrix4 toQuery;
    // Takes mesh coordinates through the world into the space of the query's frame, where the box
    // lies. The mesh's whole box is tested there first, which spares the triangle loop for distant
    // nodes.
    MultiplyAffine(s.inverseFrame, toQuery, e.world);
    if (!BoxesOverlap(TransformBoundingBox(e.mesh->box, toQuery), s.query.box))
        return;
    GatherMeshTriangles(*e.mesh, e.node, e.material, toQuery, e.world, s.query);
}

void GatherWalk(SceneNode* node, const GatherState& s)
{
    if (!node->IsEnabled())
        return;
    // Unlike in PickWalk, NodeFlagSkipSelf drops only the node itself here; the walk still goes on
    // to its children.
    if (GatherTests(node->type, node->flags))
        GatherEntry(EntryOf(node), s);
    for (SceneNode* child : node->children)
        GatherWalk(child, s);
}

GatherState StartGather(const BoundingBox& box, TriangleList& list, const Matrix4& frame)
{
    GatherState s;
    s.query.box = box;
    s.query.list = &list;
    frame.InverseAffine(s.inverseFrame);
    // Cleared before any walk, so a null root gives an empty list and not the triangles of the
    // last call.
    list.Clear();
    return s;
}

// Pick and gather leave the tree at different nodes, so one list has to serve both. Below a
// skip-self group, a mesh child is stored with the gather mark: CollectTrianglesInBox tests it and
// PickRay passes it over. The flag is passed by value, so siblings of the group are not affected.
void SnapshotWalk(SceneNode* node, std::vector<CollisionEntry>& out, bool underPickSkip)
{
    if (!node->IsEnabled())
        return;
    // Marked for the gather only when the pick walk has left this subtree.
    underPickSkip = underPickSkip || PickSkips(node);
    if (!underPickSkip || GatherTests(node->type, node->flags)) {
        CollisionEntry e = EntryOf(node);
        // Set on the copy only, in a bit above those of NodeFlags; the live node keeps its flags.
        if (underPickSkip)
            e.flags |= kGatherOnly;
        out.push_back(e);
    }
    for (SceneNode* child : node->children)
        SnapshotWalk(child, out, underPickSkip);
}

int MaterialForBatch(const SceneNode* node, const MeshBatch& batch)
{
    // The first non-zero id wins: override, batch, then node. With override 0, batch 7 and node 3
    // the result is 7; if the table holds only 5 materials it becomes 0, not the node's 3. Without
    // a tableSize hook the id goes through unchecked.
    int material = node->materialOverride ? node->materialOverride
                   : batch.material       ? batch.material
                                          : node->material;
    const MeshMaterialHooks& hooks = GetMeshMaterialHooks();
    if (material > 0 && hooks.tableSize && material > hooks.tableSize())
        material = 0;
    return material;
}

struct OctreeWalk
{
    const Camera& camera;
    const Mesh& mesh;
    SceneNode* node;
    OctreeBatchSink sink;
    void* user;
    float margin;
};

void WalkOctreeNode(const OctreeWalk& w, size_t index, int depth)
{
    const MeshOctree& octree = *w.mesh.octree;
    // The depth limit ends the recursion even if child indexes form a loop.
    if (index >= octree.nodes.size() || depth > 64)
        return;
    const OctreeNode& n = octree.nodes[index];
    const Vec3 half(n.halfSize, n.halfSize, n.halfSize);
    // Tests against the camera CullMeshOctree has made current, so the walk must not be started
    // without it. A node outside the frustum drops its whole subtree.
    if (!IsBoxInCurrentFrustum(BoundingBox(n.centre - half, n.centre + half)))
        return;
    if (n.cell != kOctreeNone && n.cell < octree.cells.size()) {
        const OctreeCell& cell = octree.cells[n.cell];
        // The range is also cut off at the mesh's batch count: first batch 10 with 4 batches in a
        // mesh of 12 visits only 10 and 11.
        if (IsBoxInCurrentFrustum(BoundingBox(cell.min, cell.max)))
            for (int b = cell.firstBatch; b < cell.firstBatch + cell.batchCount && b < w.mesh.BatchCount();
                 ++b) {
                const MeshBatch& batch = *w.mesh.Batch(b);
                if (w.camera.IsSphereVisible(batch.centre, batch.radius + w.margin))
                    w.sink(w.user, w.node, b, MaterialForBatch(w.node, batch));
            }
        ++MeshOctreeCellCounter();
    }
    for (uint16_t child : n.children)
        if (child != kOctreeNone)
            WalkOctreeNode(w, child, depth + 1);
}

} // namespace

float CullMargin()
{
    constexpr float kDefaultCullMargin = 2.0f;
    const float margin = EngineConfig().cullMargin;
    // The comparison is false for NaN as well, so this one test covers every unset case.
    return margin > 0.0f ? margin : kDefaultCullMargin;
}

void SetBoxDisplay(int on)
{
    g_boxDisplay.store(on ? 1 : 0, std::memory_order_relaxed);
}

int BoxDisplay()
{
    return g_boxDisplay.load(std::memory_order_relaxed);
}

int PickRay(Vec3& point, float& fraction, PickResult& result, SceneNode* root, const Ray& ray)
{
    PickState s = StartPick(ray);
    if (root)
        PickWalk(root, s);
    return FinishPick(s, point, fraction, result);
}

TriangleList& CollectTrianglesInBox(const BoundingBox& box, TriangleList& list, SceneNode* root,
                                    const Matrix4& frame)
{
    const GatherState s = StartGather(box, list, frame);
    if (root)
        GatherWalk(root, s);
    return list;
}

void CollisionSnapshot::Take(SceneNode* root)
{
    // The index stores positions in entries_, so the old one goes first and the new one is built
    // only once the list is complete.
    Clear();
    if (root)
        SnapshotWalk(root, entries_, false);
    BuildIndex();
}

void CollisionSnapshot::Clear()
{
    entries_.clear();
    entryTree_.Clear();
    unboundedEntries_.clear();
    meshIndexOfEntry_.clear();
    meshIndexes_.clear();
}

void CollisionSnapshot::BuildIndex()
{
    // One slot per entry, so that positions match entries_ even for the entries skipped below.
    meshIndexOfEntry_.assign(entries_.size(), -1);
    std::unordered_map<const Mesh*, int32_t> indexOfMesh;
    std::vector<BoundingBox> bounds;
    std::vector<int32_t> numbers;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const CollisionEntry& e = entries_[i];
        // The gather lists nothing of these.
        if (!GatherTests(e.type, e.flags) || !e.mesh || !e.mesh->drawData || e.mesh->TriangleCount() == 0)
            continue;
        // Entries that share a mesh share one triangle index. Of three nodes on one mesh without a
        // tree, the first takes slot 0 and builds it, the other two just store 0. Slots are kept
        // as numbers because meshIndexes_ may move its elements while it grows.
        if (!e.mesh->tree) {
            auto [at, added] = indexOfMesh.try_emplace(e.mesh, int32_t(meshIndexes_.size()));
            if (added)
                BuildMeshTriangleIndex(*e.mesh, meshIndexes_.emplace_back());
            meshIndexOfEntry_[i] = at->second;
        }
        // The world corners as the gather's list holds them bound everything a query may accept.
        bool finite = true;
        constexpr float kFar = std::numeric_limits<float>::max();
        Vec3 lo(kFar, kFar, kFar), hi(-kFar, -kFar, -kFar);
        for (int t = 0; t < e.mesh->TriangleCount() && finite; ++t) {
            Vec3 corners[3];
            e.mesh->GetTriangle(t, corners);
            for (const Vec3& c : corners) {
                const Vec3 p = TransformPoint(e.world, c);
                // Has to be checked apart from the bounds: std::min and std::max called this way
                // keep the old value when the new one is NaN, so a bad corner would leave no trace
                // in lo and hi.
                finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
                lo.Set(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                hi.Set(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            }
        }
        if (!finite) {
            unboundedEntries_.push_back(int32_t(i));
            continue;
        }
        // Wide enough for the rounding of the box tests on either side, at any map's scale.
        const float extent = std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(lo.z), std::fabs(hi.x),
                                       std::fabs(hi.y), std::fabs(hi.z)});
        // Grows with the distance from the origin, as float rounding does: an extent of 1000 gives
        // 0.001 + 0.01 = 0.011.
        const float margin = 1e-3f + 1e-5f * extent;
        bounds.emplace_back(lo - Vec3(margin, margin, margin), hi + Vec3(margin, margin, margin));
        numbers.push_back(int32_t(i));
    }
    entryTree_.Build(bounds, 2);
    // The tree numbers its items by place in `bounds`, which lacks the skipped entries. If entry 0
    // is a box node and entry 1 the first mesh, item 0 has to become 1 before a query can use it
    // as an entry number.
    entryTree_.RenumberItems(numbers);
}

int CollisionSnapshot::PickRay(Vec3& point, float& fraction, PickResult& result, const Ray& ray) const
{
    PickState s = StartPick(ray);
    // Goes through the entries in visit order, as the live walk does, so hits are offered to
    // PickEntry in the same sequence.
    for (const CollisionEntry& e : entries_)
        if (!(e.flags & kGatherOnly))
            PickEntry(e, s);
    return FinishPick(s, point, fraction, result);
}

TriangleList& CollisionSnapshot::CollectTrianglesInBox(const BoundingBox& box, TriangleList& list,
                                                       const Matrix4& frame) const
{
    const GatherState s = StartGather(box, list, frame);
    for (const CollisionEntry& e : entries_)
        if (GatherTests(e.type, e.flags))
            GatherEntry(e, s);
    return list;
}

bool CollisionSnapshot::AnyTriangleInBox(const BoundingBox& box, const Matrix4& frame, MeshTriangleTest test,
                                         const void* user) const
{
    if (!test)
        return false;
    Matrix4 inverseFrame;
    frame.InverseAffine(inverseFrame);
    // The world-aligned box around the turned query box, used for the world-axis test below.
    const BoundingBox worldBox = TransformBoundingBox(box, frame);
    // Uses e.mesh without a null check: the numbers come from unboundedEntries_ and the entry
    // tree, and BuildIndex puts only entries with a mesh into either.
    auto entryHits = [&](int32_t i) {
        const CollisionEntry& e = entries_[size_t(i)];
        // The gather's own test of the entry first, as it stands.
        Matrix4 toQuery;
        MultiplyAffine(inverseFrame, toQuery, e.world);
        if (!BoxesOverlap(TransformBoundingBox(e.mesh->box, toQuery), box))
            return false;
        const int32_t index = meshIndexOfEntry_[size_t(i)];
        return AnyMeshTriangleInBox(*e.mesh, e.material, toQuery, e.world, box,
                                    index >= 0 ? &meshIndexes_[size_t(index)] : nullptr, test, user);
    };
    for (const int32_t i : unboundedEntries_)
        if (entryHits(i))
            return true;
    // The box is a box in the world turned by the frame: a node is clear of it when their
    // extents part along a world axis or along an axis of the frame. The node boxes carry a
    // margin wider than the rounding of either test.
    const Vec3 boxCentre = (box.min + box.max) * 0.5f, boxHalf = (box.max - box.min) * 0.5f;
    // Absolute rows of the inverse frame turn a world half-extent into its reach along the frame's
    // axes. For a frame turned 45 degrees about Z and a half-extent of (1,1,1), the reach along X
    // is 0.707 + 0.707 = 1.414, to which the query box's own half is added.
    Vec3 turn[3];
    for (int k = 0; k < 3; ++k)
        turn[k].Set(std::fabs(inverseFrame.row[k].x), std::fabs(inverseFrame.row[k].y),
                    std::fabs(inverseFrame.row[k].z));
    return entryTree_.Walk(
        [&](const Vec3& lo, const Vec3& hi) {
            if (lo.x > worldBox.max.x || lo.y > worldBox.max.y || lo.z > worldBox.max.z ||
                hi.x < worldBox.min.x || hi.y < worldBox.min.y || hi.z < worldBox.min.z)
                return false;
            const Vec3 half = (hi - lo) * 0.5f;
            const Vec3 offset = TransformPoint(inverseFrame, (lo + hi) * 0.5f) - boxCentre;
            const Vec3 reach = turn[0] * half.x + turn[1] * half.y + turn[2] * half.z + boxHalf;
            // Written as "not clear" so that a NaN offset, which fails every comparison, keeps the
            // node. A node that passes both tests may still miss the box; entryHits decides that.
            return !(std::fabs(offset.x) > reach.x || std::fabs(offset.y) > reach.y ||
                     std::fabs(offset.z) > reach.z);
        },
        entryHits);
}

void CullMeshOctree(const Camera& camera, SceneNode* node, OctreeBatchSink sink, void* user)
{
    if (!node || !sink)
        return;
    const Mesh* mesh = GetNodeMesh(node);
    if (!mesh || !mesh->octree || mesh->octree->nodes.empty())
        return;
    // The frustum camera is shared state, so the previous one is put back after the walk. The sink
    // runs while `camera` is the current one.
    const Camera* previous = CurrentFrustumCamera();
    SetCurrentFrustumCamera(&camera);
    WalkOctreeNode(OctreeWalk{camera, *mesh, node, sink, user, CullMargin()}, 0, 0);
    SetCurrentFrustumCamera(previous);
}
