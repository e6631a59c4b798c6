// Per-mesh spatial queries: gathering the triangles that meet a box and testing a pick segment
// against a mesh or a box node, through the mesh's AABB tree when it has one, else over every
// triangle. Cheap rejections come first in every path. Queries only read the mesh and keep
// their state on the stack (tree walks use their own stack, not recursion), so two threads may
// query one loaded mesh at once.
#include "core/Engine.h"
#include "core/TriangleList.h"
#include "render/Material.h"
#include "scene/Mesh.h"

#include <algorithm>
#include <cmath>

namespace {

float Axis(const Vec3& v, int a)
{
    return a == 0 ? v.x : a == 1 ? v.y : v.z;
}

Vec3 Abs(const Vec3& v)
{
    return Vec3(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}

// Internal nodes still to visit. A walk of a balanced tree keeps a few entries per level, so a
// small buffer on the stack serves; a degenerate tree spills into the heap.
class NodeStack
{
public:
    void Push(int node)
    {
        if (count_ < kInline)
            inline_[count_] = node;
        else
            spill_.push_back(node);
        ++count_;
    }
    bool Pop(int& node)
    {
        if (count_ == 0)
            return false;
        --count_;
        if (count_ < kInline) {
            node = inline_[count_];
        } else {
            node = spill_.back();
            spill_.pop_back();
        }
        return true;
    }

private:
    static constexpr int kInline = 64;
    int inline_[kInline];
    int count_ = 0;
    std::vector<int> spill_;
};

int TriangleMaterial(const Mesh& mesh, int triangle, int nodeMaterial)
{
    const int material = mesh.Batch(mesh.drawData->triangles[size_t(triangle)].batch)->material;
    return material ? material : nodeMaterial;
}

// Walks the tree from the root in the query order: an entered node's leaf children first, then
// its internal children, first link before second. `enter` tests a box, `leaf` handles a leaf.
template <typename Enter, typename Leaf> void WalkTree(const AabbTree& tree, Enter enter, Leaf leaf)
{
    if (tree.nodes.empty())
        return;
    NodeStack stack;
    if (!enter(tree.nodes[0].min, tree.nodes[0].max))
        return;
    stack.Push(0);
    int n = 0;
    while (stack.Pop(n)) {
        const AabbNode& node = tree.nodes[size_t(n)];
        for (int16_t link : node.links)
            if (link < 0) {
                const AabbLeaf& l = tree.leaves[size_t(-link - 1)];
                if (enter(l.min, l.max))
                    leaf(l);
            }
        // Pushed in reverse so that the first link is walked first.
        for (int k = 1; k >= 0; --k) {
            const int16_t link = node.links[k];
            if (link > 0) {
                const AabbNode& child = tree.nodes[size_t(link - 1)];
                if (enter(child.min, child.max))
                    stack.Push(link - 1);
            }
        }
    }
}

// A ray-triangle test without gaps: two triangles that share an edge or a corner never both miss
// a ray through it. The corners go into a frame where the ray runs along one axis from the
// origin (a shear, the same for every triangle and computed once per corner), and the inside
// test reads the signs of the three edge functions there. Those are computed in double from
// the sheared float coordinates, where each product is exact, so a shared edge gives the two
// triangles the same value with opposite signs, and zero counts as inside.
struct WatertightRay
{
    int kx = 0, ky = 1, kz = 2;
    float sx = 0.0f, sy = 0.0f, sz = 1.0f;
    Vec3 origin;

    WatertightRay(const Vec3& from, const Vec3& direction) : origin(from)
    {
        const Vec3 a = Abs(direction);
        kz = a.x >= a.y && a.x >= a.z ? 0 : a.y >= a.z ? 1 : 2;
        kx = (kz + 1) % 3;
        ky = (kx + 1) % 3;
        // Keeps the winding: a triangle turned to the ray keeps the sign of its edge functions.
        if (Axis(direction, kz) < 0.0f)
            std::swap(kx, ky);
        const float dz = Axis(direction, kz);
        sx = dz != 0.0f ? Axis(direction, kx) / dz : 0.0f;
        sy = dz != 0.0f ? Axis(direction, ky) / dz : 0.0f;
        sz = dz != 0.0f ? 1.0f / dz : 0.0f;
    }

    // A corner's sheared coordinate, rounded to float so that the edge functions' products are
    // exact; the product here is exact in double, so a fused multiply-add gives the same value
    // and a corner gets the same coordinate in every triangle it belongs to.
    float Shear(const Vec3& p, int axis, float s) const
    {
        return float(double(Axis(p, axis)) - double(s) * double(Axis(p, kz)));
    }

    // Barycentric weights (of A, B and C) and the fraction along the direction; false for a miss
    // or a triangle the ray sees edge-on. Both faces are hit.
    bool Hit(const Vec3& A, const Vec3& B, const Vec3& C, float weights[3], float& t) const
    {
        if (sz == 0.0f)
            return false;
        const Vec3 a = A - origin, b = B - origin, c = C - origin;
        const double ax = Shear(a, kx, sx), ay = Shear(a, ky, sy);
        const double bx = Shear(b, kx, sx), by = Shear(b, ky, sy);
        const double cx = Shear(c, kx, sx), cy = Shear(c, ky, sy);
        const double u = cx * by - cy * bx;
        const double v = ax * cy - ay * cx;
        const double w = bx * ay - by * ax;
        if ((u < 0 || v < 0 || w < 0) && (u > 0 || v > 0 || w > 0))
            return false;
        const double det = u + v + w;
        // NaN from non-finite corners never passes either.
        if (!(det != 0.0))
            return false;
        const double tScaled =
            u * double(sz * Axis(a, kz)) + v * double(sz * Axis(b, kz)) + w * double(sz * Axis(c, kz));
        weights[0] = float(u / det);
        weights[1] = float(v / det);
        weights[2] = float(w / det);
        t = float(tScaled / det);
        return true;
    }
};

} // namespace

RaySegment RaySegment::FromPoints(const Vec3& start, const Vec3& end)
{
    RaySegment s;
    s.origin = start;
    s.direction = end - start;
    const float length = s.direction.Length();
    s.unit = length > 0.0f ? s.direction * (1.0f / length) : Vec3();
    s.midpoint = start + s.direction * 0.5f;
    s.halfLength = length * 0.5f;
    return s;
}

BoundingBox TransformBoundingBox(const BoundingBox& box, const Matrix4& m)
{
    const Vec3 start = TransformPoint(m, box.min);
    float lo[3] = {start.x, start.y, start.z}, hi[3] = {start.x, start.y, start.z};
    const Vec3 size = box.max - box.min;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            const float e = Axis(size, k) * Axis(m.row[k], i);
            if (e >= 0)
                hi[i] += e;
            else
                lo[i] += e;
        }
    return BoundingBox(Vec3(lo[0], lo[1], lo[2]), Vec3(hi[0], hi[1], hi[2]));
}

bool BoxesOverlap(const BoundingBox& a, const BoundingBox& b)
{
    return !(a.max.x < b.min.x || a.max.y < b.min.y || a.max.z < b.min.z || b.max.x < a.min.x ||
             b.max.y < a.min.y || b.max.z < a.min.z);
}

bool TriangleOutsideBox(const Vec3 c[3], const BoundingBox& box)
{
    for (int a = 0; a < 3; ++a) {
        const float lo = Axis(box.min, a), hi = Axis(box.max, a);
        if (Axis(c[0], a) < lo && Axis(c[1], a) < lo && Axis(c[2], a) < lo)
            return true;
        if (Axis(c[0], a) > hi && Axis(c[1], a) > hi && Axis(c[2], a) > hi)
            return true;
    }
    return false;
}

bool TriangleBoxOverlap(const Vec3 corners[3], const Vec3& centre, const Vec3& half)
{
    const Vec3 v[3] = {corners[0] - centre, corners[1] - centre, corners[2] - centre};
    const Vec3 e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    const float h[3] = {half.x, half.y, half.z};
    // The nine cross products of the box axes with the edges.
    for (int i = 0; i < 3; ++i)
        for (int a = 0; a < 3; ++a) {
            Vec3 axis;
            const Vec3 unit = a == 0 ? AxisX : a == 1 ? AxisY : AxisZ;
            unit.Cross(e[i], axis);
            const float p0 = axis.Dot(v[0]), p1 = axis.Dot(v[1]), p2 = axis.Dot(v[2]);
            const float lo = std::min({p0, p1, p2}), hi = std::max({p0, p1, p2});
            const float r = h[0] * std::fabs(axis.x) + h[1] * std::fabs(axis.y) + h[2] * std::fabs(axis.z);
            if (lo > r || hi < -r)
                return false;
        }
    // The box axes against the triangle's extent.
    for (int a = 0; a < 3; ++a) {
        const float lo = std::min({Axis(v[0], a), Axis(v[1], a), Axis(v[2], a)});
        const float hi = std::max({Axis(v[0], a), Axis(v[1], a), Axis(v[2], a)});
        if (lo > h[a] || hi < -h[a])
            return false;
    }
    // The triangle's plane against the box.
    const Vec3 normal = e[0].CrossWith(e[1]);
    const float d = -normal.Dot(v[0]);
    Vec3 vmin, vmax;
    float* mn[3] = {&vmin.x, &vmin.y, &vmin.z};
    float* mx[3] = {&vmax.x, &vmax.y, &vmax.z};
    for (int a = 0; a < 3; ++a) {
        if (Axis(normal, a) > 0) {
            *mn[a] = -h[a];
            *mx[a] = h[a];
        } else {
            *mn[a] = h[a];
            *mx[a] = -h[a];
        }
    }
    if (normal.Dot(vmin) + d > 0)
        return false;
    return normal.Dot(vmax) + d >= 0;
}

int SegmentBoxEntry(const Vec3& o, const Vec3& d, const BoundingBox& box, float& t)
{
    float candidate[3] = {};
    bool has[3] = {};
    bool inside = true;
    for (int a = 0; a < 3; ++a) {
        if (Axis(o, a) < Axis(box.min, a)) {
            candidate[a] = Axis(box.min, a);
            has[a] = true;
            inside = false;
        } else if (Axis(o, a) > Axis(box.max, a)) {
            candidate[a] = Axis(box.max, a);
            has[a] = true;
            inside = false;
        }
    }
    if (inside) {
        t = 0.0f;
        return 2;
    }
    float ts[3];
    for (int a = 0; a < 3; ++a)
        ts[a] = has[a] && Axis(d, a) != 0.0f ? (candidate[a] - Axis(o, a)) / Axis(d, a) : -1.0f;
    int plane = 0;
    for (int a = 1; a < 3; ++a)
        if (ts[a] > ts[plane])
            plane = a;
    // NaN from non-finite input never passes.
    if (!(ts[plane] >= 0.0f))
        return 0;
    for (int a = 0; a < 3; ++a) {
        if (a == plane)
            continue;
        const float p = Axis(o, a) + Axis(d, a) * ts[plane];
        if (!(p >= Axis(box.min, a) && p <= Axis(box.max, a)))
            return 0;
    }
    t = ts[plane];
    return 1;
}

bool SegmentOverlapsBox(const Vec3& midpoint, const Vec3& h, const BoundingBox& box)
{
    const Vec3 c = (box.min + box.max) * 0.5f;
    // The centre and half sizes round: a segment that only touches the box (a ray through a
    // corner on a leaf's face) must still get in, so the box is widened by a few units in the
    // last place of its coordinates.
    const Vec3 size = (box.max - box.min) * 0.5f;
    const Vec3 reach = Abs(c) + size;
    const Vec3 e = size + reach * 1e-6f;
    const Vec3 m = midpoint - c;
    Vec3 a = Abs(h);
    if (std::fabs(m.x) > e.x + a.x || std::fabs(m.y) > e.y + a.y || std::fabs(m.z) > e.z + a.z)
        return false;
    a.Set(a.x + 1e-6f, a.y + 1e-6f, a.z + 1e-6f);
    if (std::fabs(m.y * h.z - m.z * h.y) > e.y * a.z + e.z * a.y)
        return false;
    if (std::fabs(m.z * h.x - m.x * h.z) > e.x * a.z + e.z * a.x)
        return false;
    if (std::fabs(m.x * h.y - m.y * h.x) > e.x * a.y + e.y * a.x)
        return false;
    return true;
}

bool SegmentMayHitSphere(const Vec3& centre, const RaySegment& segment, float radius)
{
    const Vec3 l = segment.origin - centre;
    const float c = l.Dot(l) - radius * radius;
    if (c < 0)
        return true;
    const float b = l.Dot(segment.unit);
    if (b > 0)
        return false;
    return b * b - c >= 0;
}

// ---- Gathering ------------------------------------------------------------------------------

namespace {

bool Finite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The triangles of the mesh that meet the query box, handed to `found` (number, mesh-space
// corners, material) until it answers true; true when it did. The gather and the any-hit query
// both come through here, so they keep the same triangles.
template <typename Found>
bool VisitMeshTrianglesInBox(const Mesh& mesh, int nodeMaterial, const Matrix4& toQuery,
                             const BoundingBox& queryBox, const MeshTriangleIndex* index, Found found)
{
    if (!mesh.drawData)
        return false;
    Matrix4 inverse;
    toQuery.InverseAffine(inverse);
    const BoundingBox local = TransformBoundingBox(queryBox, inverse);
    if (!mesh.tree) {
        auto test = [&](int t) {
            const int material = TriangleMaterial(mesh, t, nodeMaterial);
            if (!MeshMaterialPickable(material))
                return false;
            Vec3 corners[3];
            mesh.GetTriangle(t, corners);
            if (TriangleOutsideBox(corners, local))
                return false;
            return found(t, corners, material);
        };
        if (!index) {
            for (int t = 0; t < mesh.TriangleCount(); ++t)
                if (test(t))
                    return true;
            return false;
        }
        // A node's box is the exact extent of its triangles' corners, so a node clear of the local
        // box holds only triangles the test above would pass over.
        for (const int32_t t : index->unbounded)
            if (t < mesh.TriangleCount() && test(t))
                return true;
        return index->tree.Walk(
            [&](const Vec3& lo, const Vec3& hi) { return BoxesOverlap(BoundingBox(lo, hi), local); },
            [&](int32_t t) { return t < mesh.TriangleCount() && test(t); });
    }
    const Vec3 centre = (queryBox.min + queryBox.max) * 0.5f;
    const Vec3 half = (queryBox.max - queryBox.min) * 0.5f;
    bool stopped = false;
    WalkTree(
        *mesh.tree,
        [&](const Vec3& lo, const Vec3& hi) { return !stopped && BoxesOverlap(BoundingBox(lo, hi), local); },
        [&](const AabbLeaf& leaf) {
            for (int i = leaf.first; i < leaf.first + leaf.count && !stopped; ++i) {
                const int t = mesh.tree->indices[size_t(i)];
                Vec3 corners[3];
                mesh.GetTriangle(t, corners);
                if (TriangleOutsideBox(corners, local))
                    continue;
                const Vec3 moved[3] = {TransformPoint(toQuery, corners[0]),
                                       TransformPoint(toQuery, corners[1]),
                                       TransformPoint(toQuery, corners[2])};
                if (!TriangleBoxOverlap(moved, centre, half))
                    continue;
                const int material = TriangleMaterial(mesh, t, nodeMaterial);
                if (!MeshMaterialPickable(material))
                    continue;
                stopped = found(t, corners, material);
            }
        });
    return stopped;
}

} // namespace

void GatherMeshTriangles(const Mesh& mesh, SceneNode* node, int nodeMaterial, const Matrix4& toQuery,
                         const Matrix4& world, const GatherQuery& query)
{
    if (!query.list)
        return;
    VisitMeshTrianglesInBox(mesh, nodeMaterial, toQuery, query.box, nullptr,
                            [&](int t, const Vec3 corners[3], int material) {
                                Vec3 normals[3];
                                mesh.GetTriangleNormals(t, normals);
                                query.list->AddTriangle(world, t, node, corners, normals,
                                                        mesh.drawData->triangles[size_t(t)].normal, material);
                                return false;
                            });
}

void BuildMeshTriangleIndex(const Mesh& mesh, MeshTriangleIndex& out)
{
    out.tree.Clear();
    out.unbounded.clear();
    std::vector<BoundingBox> boxes;
    std::vector<int32_t> numbers;
    for (int t = 0; t < mesh.TriangleCount(); ++t) {
        Vec3 c[3];
        mesh.GetTriangle(t, c);
        if (!Finite(c[0]) || !Finite(c[1]) || !Finite(c[2])) {
            out.unbounded.push_back(t);
            continue;
        }
        boxes.emplace_back(Vec3(std::min({c[0].x, c[1].x, c[2].x}), std::min({c[0].y, c[1].y, c[2].y}),
                                std::min({c[0].z, c[1].z, c[2].z})),
                           Vec3(std::max({c[0].x, c[1].x, c[2].x}), std::max({c[0].y, c[1].y, c[2].y}),
                                std::max({c[0].z, c[1].z, c[2].z})));
        numbers.push_back(t);
    }
    out.tree.Build(boxes, 4);
    // The tree numbers its boxes; the index keeps triangle numbers.
    out.tree.RenumberItems(numbers);
}

bool AnyMeshTriangleInBox(const Mesh& mesh, int nodeMaterial, const Matrix4& toQuery, const Matrix4& world,
                          const BoundingBox& queryBox, const MeshTriangleIndex* index, MeshTriangleTest test,
                          const void* user)
{
    return VisitMeshTrianglesInBox(mesh, nodeMaterial, toQuery, queryBox, index,
                                   [&](int, const Vec3 corners[3], int) {
                                       // The corners the gather's list would hold.
                                       Vec3 moved[3];
                                       for (int i = 0; i < 3; ++i)
                                           TransformPoint(world, corners[i], moved[i]);
                                       return test(user, moved);
                                   });
}

// ---- Picking ----------------------------------------------------------------------------------

int PickMesh(const Mesh& mesh, const RaySegment& segment, float& best, MeshHit& hit, SceneNode* node,
             int nodeMaterial, const Matrix4& world, int backFaces)
{
    if (!mesh.drawData)
        return 0;
    // The largest row length bounds the scale of a rotated node too (the diagonal does not).
    const Vec3 c = TransformPoint(world, mesh.centre);
    const float s = std::max({world.row[0].Length(), world.row[1].Length(), world.row[2].Length()});
    const float r = s * mesh.radius;
    const float reach = r + segment.halfLength;
    if ((segment.midpoint - c).LengthSquared() > reach * reach || !SegmentMayHitSphere(c, segment, r))
        return 0;
    Matrix4 inverse;
    world.InverseAffine(inverse);
    const Vec3 origin = TransformPoint(inverse, segment.origin);
    const Vec3 direction = TransformDirection(inverse, segment.direction);

    if (mesh.tree) {
        const Vec3 end = origin + direction;
        const Vec3 midpoint = origin + direction * 0.5f;
        const Vec3 halfVector = direction * 0.5f;
        const WatertightRay watertight(origin, direction);
        float bestDistance = 1e9f;
        int found = -1, foundBack = 0;
        Vec3 foundPoint;
        WalkTree(
            *mesh.tree,
            [&](const Vec3& lo, const Vec3& hi) {
                return SegmentOverlapsBox(midpoint, halfVector, BoundingBox(lo, hi));
            },
            [&](const AabbLeaf& leaf) {
                for (int i = leaf.first; i < leaf.first + leaf.count; ++i) {
                    const int t = mesh.tree->indices[size_t(i)];
                    const MeshTriangle& tri = mesh.drawData->triangles[size_t(t)];
                    const float a = tri.normal.Dot(origin) - tri.d;
                    const float b = tri.normal.Dot(end) - tri.d;
                    if (!((a >= 0 && b <= 0) || (a < 0 && b >= 0)))
                        continue;
                    const int material = TriangleMaterial(mesh, t, nodeMaterial);
                    const bool back = a < 0;
                    if (back) {
                        const Material* m = MeshMaterialForRules(material);
                        if (!backFaces && !(m && m->cullMode == 1))
                            continue;
                    }
                    FrustumPlane plane;
                    plane.Set(tri.normal, tri.d);
                    Vec3 crossing;
                    if (!IntersectSegmentPlane(origin, end, plane, crossing))
                        continue;
                    Vec3 corner[3];
                    mesh.GetTriangle(t, corner);
                    // A triangle without area (as the ray sees it) has no inside.
                    float weights[3];
                    float along = 0.0f;
                    if (!watertight.Hit(corner[0], corner[1], corner[2], weights, along))
                        continue;
                    const Vec3 point =
                        corner[0] * weights[0] + corner[1] * weights[1] + corner[2] * weights[2];
                    const float distance = (point - origin).Length();
                    if (!(distance < bestDistance) || !MeshMaterialPickable(material))
                        continue;
                    bestDistance = distance;
                    found = t;
                    foundBack = back;
                    foundPoint = point;
                }
            });
        if (found < 0)
            return 0;
        const float length = direction.Length();
        const float t = length > 0 ? bestDistance / length : 0.0f;
        if (!(t < best))
            return 0;
        best = t;
        hit.matrix = world;
        hit.point = foundPoint;
        hit.node = node;
        hit.material = TriangleMaterial(mesh, found, nodeMaterial);
        hit.triangle = found;
        hit.backFace = foundBack;
        return 1;
    }

    float entry = 0.0f;
    if (!SegmentBoxEntry(origin, direction, mesh.box, entry) || entry > best)
        return 0;
    int found = -1;
    int foundMaterial = 0;
    const WatertightRay watertight(origin, direction);
    for (int t = 0; t < mesh.TriangleCount(); ++t) {
        Vec3 corner[3];
        mesh.GetTriangle(t, corner);
        float weights[3];
        float tt = 0.0f;
        if (!watertight.Hit(corner[0], corner[1], corner[2], weights, tt))
            continue;
        if (tt >= 0 && tt <= best) {
            best = tt;
            found = t;
            foundMaterial = GetPickableMaterial(mesh, t);
        }
    }
    if (found < 0)
        return 0;
    hit.node = node;
    hit.triangle = found;
    hit.material = foundMaterial ? foundMaterial : nodeMaterial;
    hit.point = origin + direction * best;
    hit.matrix = world;
    hit.backFace = 0;
    return 1;
}

int PickBoxNode(MeshHit& hit, const BoundingBox& box, const RaySegment& segment, float& best, SceneNode* node,
                const Matrix4& world)
{
    Matrix4 inverse;
    world.InverseAffine(inverse);
    const Vec3 origin = TransformPoint(inverse, segment.origin);
    const Vec3 direction = TransformDirection(inverse, segment.direction);
    float t = 0.0f;
    if (!SegmentBoxEntry(origin, direction, box, t) || t > best)
        return 0;
    best = t;
    hit.node = node;
    hit.triangle = -1;
    hit.material = CollisionVolumeMaterial();
    hit.point = origin + direction * t;
    hit.matrix = world;
    hit.backFace = 0;
    return 1;
}
