/*
 * Builds a binary tree of bounding boxes over a list of boxes, without moving the boxes
 * themselves. Build fills items_ with box indices and BuildRange reorders them so that each node
 * covers one contiguous run. A leaf stores its run in items_; an inner node has count 0 and stores
 * the index of the first of its two adjacent children.
 */
#include "scene/BoxTree.h"

#include <algorithm>

namespace {

float Axis(const Vec3& v, int a)
{
    return a == 0 ? v.x : a == 1 ? v.y : v.z;
}

BoundingBox Union(const BoundingBox& a, const BoundingBox& b)
{
    return BoundingBox(
        Vec3(std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)),
        Vec3(std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)));
}

} // namespace

void BoxTree::Build(const std::vector<BoundingBox>& boxes, int leafSize)
{
    Clear();
    if (boxes.empty())
        return;
    items_.resize(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i)
        items_[i] = int32_t(i);
    leafSize = std::max(1, leafSize);
    // Only a size hint: 100 boxes with 4 per leaf reserve 102 nodes.
    nodes_.reserve(4 * boxes.size() / size_t(leafSize) + 2);
    nodes_.emplace_back();
    BuildRange(boxes, 0, 0, int(boxes.size()), leafSize);
}

void BoxTree::BuildRange(const std::vector<BoundingBox>& boxes, int index, int first, int count, int leafSize)
{
    BoundingBox bounds = boxes[size_t(items_[size_t(first)])];
    // Spans the box centres, not the boxes, since the split below orders by centre.
    BoundingBox centres(bounds.Centre(), bounds.Centre());
    for (int i = first + 1; i < first + count; ++i) {
        const BoundingBox& b = boxes[size_t(items_[size_t(i)])];
        bounds = Union(bounds, b);
        centres = Union(centres, BoundingBox(b.Centre(), b.Centre()));
    }
    nodes_[size_t(index)].min = bounds.min;
    nodes_[size_t(index)].max = bounds.max;
    if (count <= leafSize) {
        nodes_[size_t(index)].first = first;
        nodes_[size_t(index)].count = count;
        return;
    }
    // A median split along the widest spread of the centres keeps the tree balanced.
    const Vec3 size = centres.max - centres.min;
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
    // A split range has at least 2 boxes, so neither half is empty: 5 boxes give 2 and 3.
    // Splitting by count ends the recursion even when all centres coincide.
    const int half = count / 2;
    std::nth_element(items_.begin() + first, items_.begin() + first + half, items_.begin() + first + count,
                     [&](int32_t a, int32_t b) {
                         return Axis(boxes[size_t(a)].Centre(), axis) < Axis(boxes[size_t(b)].Centre(), axis);
                     });
    // Nodes are reached by index because emplace_back may move the array. Both children are added
    // before either recursion, which keeps them side by side.
    const int children = int(nodes_.size());
    nodes_[size_t(index)].first = children;
    nodes_[size_t(index)].count = 0;
    nodes_.emplace_back();
    nodes_.emplace_back();
    BuildRange(boxes, children, first, half, leafSize);
    BuildRange(boxes, children + 1, first + half, count - half, leafSize);
}
