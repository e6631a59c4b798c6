// A bounding-volume tree over boxes, built once and then only read: the collision snapshot keeps
// one over its entries and one per mesh without a tree of its own. Items are the caller's
// numbers; a walk visits every item whose leaf the caller's box test lets through and stops as
// soon as the visitor asks. It keeps its stack on the stack, so threads may walk one tree at once.
#pragma once

#include "core/MathTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class BoxTree
{
public:
    struct Node
    {
        Vec3 min, max;
        int32_t first = 0; // leaf: the first of its items; else the first of its two children
        int32_t count = 0; // leaf: items, at least 1; 0 for an internal node
    };

    // Builds over boxes[i] for item i. Each box must be finite; at most `leafSize` items a leaf.
    void Build(const std::vector<BoundingBox>& boxes, int leafSize);
    void Clear()
    {
        nodes_.clear();
        items_.clear();
    }
    // Item i becomes numbers[i] (numbers holds one per box the tree was built over).
    void RenumberItems(const std::vector<int32_t>& numbers)
    {
        for (int32_t& item : items_)
            item = numbers[size_t(item)];
    }
    bool Empty() const { return nodes_.empty(); }
    int NodeCount() const { return int(nodes_.size()); }

    // enter(min, max): whether a node's box may hold anything; visit(item): true stops the walk.
    // True when a visitor stopped it.
    template <typename Enter, typename Visit> bool Walk(Enter enter, Visit visit) const
    {
        if (nodes_.empty())
            return false;
        int stack[64];
        int depth = 0;
        stack[depth++] = 0;
        while (depth > 0) {
            const Node& n = nodes_[size_t(stack[--depth])];
            if (!enter(n.min, n.max))
                continue;
            if (n.count > 0) {
                for (int i = n.first; i < n.first + n.count; ++i)
                    if (visit(items_[size_t(i)]))
                        return true;
                continue;
            }
            // The build keeps the depth under 64 (it splits at the median).
            stack[depth++] = n.first + 1;
            stack[depth++] = n.first;
        }
        return false;
    }

private:
    void BuildRange(const std::vector<BoundingBox>& boxes, int index, int first, int count, int leafSize);

    std::vector<Node> nodes_;
    std::vector<int32_t> items_;
};
