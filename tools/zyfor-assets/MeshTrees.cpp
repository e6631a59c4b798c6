/*
 * Builds two spatial structures on a finished mesh and hands them over for it to own. The AABB
 * tree is a recursive median split: one array of triangle numbers is reordered in place, each
 * subtree covers a contiguous range of it, and the array finally becomes the tree's index list.
 * The octree is a single root node with one cell. Both need the mesh's batches and bounds to be
 * built first, and both drop the old structure before trying, so a failure leaves the mesh without
 * one.
 */
#include "tools/zyfor-assets/MeshTrees.h"

#include "scene/Mesh.h"

#include <algorithm>
#include <cstdint>

namespace {

struct Builder
{
    const Mesh& mesh;
    AabbTree& tree;
    int leafSize;
    // Positions in `order` are what ranges refer to, while `centres` and `boxes` are indexed by
    // triangle number, so lookups go through order[i] first.
    std::vector<int32_t> order;
    std::vector<Vec3> centres;
    std::vector<BoundingBox> boxes;
    // Once set it stays set. The recursion still unwinds with links of 0, and BuildAabbTree then
    // throws the tree away.
    bool overflow = false;

    static void Grow(BoundingBox& into, const BoundingBox& b)
    {
        into.min.Set(std::min(into.min.x, b.min.x), std::min(into.min.y, b.min.y),
                     std::min(into.min.z, b.min.z));
        into.max.Set(std::max(into.max.x, b.max.x), std::max(into.max.y, b.max.y),
                     std::max(into.max.z, b.max.z));
    }

    // Needs a count of at least 1, because the box starts from the first triangle.
    BoundingBox RangeBox(int first, int count) const
    {
        BoundingBox box = boxes[size_t(order[size_t(first)])];
        for (int i = first + 1; i < first + count; ++i)
            Grow(box, boxes[size_t(order[size_t(i)])]);
        return box;
    }

    // Leaf links are negative and count from 1: the first leaf is -1, the second -2. The limit of
    // 32767 keeps them within 16 bits.
    int16_t MakeLeaf(int first, int count)
    {
        if (tree.leaves.size() >= 32767) {
            overflow = true;
            return 0;
        }
        const BoundingBox box = RangeBox(first, count);
        AabbLeaf leaf;
        leaf.min = box.min;
        leaf.max = box.max;
        // The range stays valid because later splits only reorder triangles within their own
        // ranges.
        leaf.first = first;
        leaf.count = count;
        tree.leaves.push_back(leaf);
        return int16_t(-int(tree.leaves.size()));
    }

    // The link of the subtree over order[first .. first + count).
    int16_t Build(int first, int count, bool root)
    {
        // The root is made a node even when its triangles would fit one leaf. Five triangles with
        // a leaf size of 8 give node 0 with a single link, -1.
        if (count <= leafSize && !root)
            return MakeLeaf(first, count);
        if (tree.nodes.size() >= 32767) {
            overflow = true;
            return 0;
        }
        // An index, not a reference: the recursion below appends nodes and may move the vector's
        // storage.
        const size_t self = tree.nodes.size();
        tree.nodes.emplace_back();
        const BoundingBox box = RangeBox(first, count);
        if (count <= leafSize) {
            tree.nodes[self].links[0] = MakeLeaf(first, count);
        } else {
            // The split axis is the one along which the triangle centres spread most, with ties
            // going to x, then y.
            BoundingBox spread(centres[size_t(order[size_t(first)])], centres[size_t(order[size_t(first)])]);
            for (int i = first; i < first + count; ++i) {
                const Vec3& c = centres[size_t(order[size_t(i)])];
                Grow(spread, BoundingBox(c, c));
            }
            const Vec3 extent = spread.max - spread.min;
            const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
            auto key = [&](int32_t t) {
                const Vec3& c = centres[size_t(t)];
                return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
            };
            // The count is at least 2 here, so neither half is empty. Nine triangles with a leaf
            // size of 4 split into 4 and 5, and the 5 into 2 and 3, giving three leaves.
            const int half = count / 2;
            auto begin = order.begin() + first;
            // Ties broken by triangle number keep the output the same on every run.
            std::nth_element(begin, begin + half, begin + count, [&](int32_t a, int32_t b) {
                return key(a) < key(b) || (key(a) == key(b) && a < b);
            });
            const int16_t left = Build(first, half, false);
            const int16_t right = Build(first + half, count - half, false);
            tree.nodes[self].links[0] = left;
            tree.nodes[self].links[1] = right;
        }
        tree.nodes[self].min = box.min;
        tree.nodes[self].max = box.max;
        // Node links are positive and count from 1, so node 0 is link 1 and 0 is left to mean no
        // link.
        return int16_t(self + 1);
    }
};

} // namespace

bool BuildAabbTree(Mesh& mesh, int leafSize)
{
    mesh.tree.reset();
    const int triangles = mesh.TriangleCount();
    if (triangles <= 0)
        return false;
    auto tree = std::make_unique<AabbTree>();
    // A leaf size below 1 is raised to 1; with 0, a range of one triangle would be split without
    // end.
    Builder b{mesh, *tree, std::max(leafSize, 1), {}, {}, {}};
    b.order.resize(size_t(triangles));
    b.centres.resize(size_t(triangles));
    b.boxes.resize(size_t(triangles));
    for (int t = 0; t < triangles; ++t) {
        Vec3 c[3];
        mesh.GetTriangle(t, c);
        b.order[size_t(t)] = t;
        BoundingBox box(c[0], c[0]);
        Builder::Grow(box, BoundingBox(c[1], c[1]));
        Builder::Grow(box, BoundingBox(c[2], c[2]));
        b.boxes[size_t(t)] = box;
        // The middle of the triangle's box, not the average of its corners.
        b.centres[size_t(t)] = (box.min + box.max) * 0.5f;
    }
    b.Build(0, triangles, true);
    if (b.overflow)
        return false;
    // Leaves store ranges of this reordered array, so it has to go into the tree together with
    // them.
    tree->indices = std::move(b.order);
    mesh.tree = std::move(tree);
    return true;
}

bool BuildMeshOctree(Mesh& mesh)
{
    mesh.octree.reset();
    // The cell's batch count has 16 bits.
    if (mesh.BatchCount() <= 0 || mesh.BatchCount() > 0xFFFF)
        return false;
    auto octree = std::make_unique<MeshOctree>();
    OctreeCell cell;
    cell.min = mesh.box.min;
    cell.max = mesh.box.max;
    cell.firstBatch = 0;
    cell.batchCount = uint16_t(mesh.BatchCount());
    octree->cells.push_back(cell);
    OctreeNode root;
    root.centre = mesh.centre;
    const Vec3 e = (mesh.box.max - mesh.box.min) * 0.5f;
    // The node has one half size for all axes, so the longest wins: a box of 4 by 2 by 6 gives 3.
    root.halfSize = std::max({e.x, e.y, e.z});
    root.cell = 0;
    octree->nodes.push_back(root);
    mesh.octree = std::move(octree);
    return true;
}
