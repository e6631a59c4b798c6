#include "ReferencePathSearch.h"

#include <cmath>

int ReferencePathSearch::TakeNode()
{
    if (nextNode_ >= 3999)
        return -1;
    pool_[nextNode_] = Node();
    return nextNode_++;
}

void ReferencePathSearch::OpenInsert(int node)
{
    int prev = openHead_;
    int cur = pool_[openHead_].next;
    while (cur != -1 && !(pool_[cur].f >= pool_[node].f)) {
        prev = cur;
        cur = pool_[cur].next;
    }
    pool_[node].next = cur;
    pool_[prev].next = node;
}

int ReferencePathSearch::PopBestOpen()
{
    int first = pool_[openHead_].next;
    if (first == -1)
        return -1;
    pool_[openHead_].next = pool_[first].next;
    pool_[first].next = pool_[closedHead_].next;
    pool_[closedHead_].next = first;
    return first;
}

int ReferencePathSearch::FindInList(int head, HexCoord hex) const
{
    for (int n = pool_[head].next; n != -1; n = pool_[n].next)
        if (pool_[n].hex == hex)
            return n;
    return -1;
}

bool ReferencePathSearch::IsOccupied(HexCoord hex) const
{
    HexOccupant u;
    if (!units_ || !units_->FindUnitAt(hex, u))
        return false;
    HexOccupant a;
    bool hasAir = !IsAirType(u.type) && units_->FindAirUnitAt(hex, a);
    if (hex == start_)
        return false;
    return u.InLayer(air_) || (hasAir && a.InLayer(air_));
}

const Structure* ReferencePathSearch::StructureOn(HexCoord h) const
{
    if (!units_ || grid_.GetCell(h)->objectKind != CELL_OBJECT_STRUCTURE)
        return nullptr;
    return units_->FindStructureAt(h);
}

void ReferencePathSearch::AppendChild(int parent, int child, float cost)
{
    Node& p = pool_[parent];
    for (int i = 0; i < 6; ++i)
        if (p.children[i] == -1) {
            p.children[i] = child;
            p.childCost[i] = cost;
            return;
        }
    p.children[6] = child;
    p.childCost[6] = cost;
}

void ReferencePathSearch::Propagate(int c)
{
    for (int i = 0; i < 7 && pool_[c].children[i] != -1; ++i) {
        Node& x = pool_[pool_[c].children[i]];
        float g = pool_[c].g + pool_[c].childCost[i];
        if (x.g > g) {
            if (nextCell_ >= 2999)
                break;
            x.g = g;
            Vec2 a = HexToWorld(x.hex), b = HexToWorld(goal_);
            x.f = g + std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)) * 5.0f;
            x.parent = c;
            ++nextCell_;
            stack_.push_back(pool_[c].children[i]);
        }
    }
    while (!stack_.empty()) {
        int q = stack_.back();
        stack_.pop_back();
        for (int i = 0; i < 7 && pool_[q].children[i] != -1; ++i) {
            if (nextCell_ >= 2999)
                break;
            Node& x = pool_[pool_[q].children[i]];
            float g = pool_[q].g + pool_[q].childCost[i];
            if (x.g > g) {
                x.g = g;
                Vec2 a = HexToWorld(x.hex), b = HexToWorld(goal_);
                x.f = g + std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)) * 5.0f;
                x.parent = q;
                ++nextCell_;
                stack_.push_back(pool_[q].children[i]);
            }
        }
    }
}

bool ReferencePathSearch::AddOrUpdate(int parent, HexCoord m, float c)
{
    float g = pool_[parent].g + c;
    Vec2 a = HexToWorld(m), b = HexToWorld(goal_);
    float h = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)) * 5.0f;
    int o = FindInList(openHead_, m);
    if (o != -1) {
        AppendChild(parent, o, c);
        if (pool_[o].g > g) {
            pool_[o].parent = parent;
            pool_[o].g = g;
            pool_[o].f = g + h;
        }
        return true;
    }
    int cl = FindInList(closedHead_, m);
    if (cl != -1) {
        AppendChild(parent, cl, c);
        if (pool_[cl].g > g) {
            pool_[cl].parent = parent;
            pool_[cl].g = g;
            pool_[cl].f = g + h;
            Propagate(cl);
        }
        return true;
    }
    int n = TakeNode();
    if (n == -1)
        return false;
    pool_[n].hex = m;
    pool_[n].parent = parent;
    pool_[n].g = g;
    pool_[n].f = g + h;
    OpenInsert(n);
    AppendChild(parent, n, c);
    return true;
}

bool ReferencePathSearch::Expand(int n)
{
    HexCoord h = pool_[n].hex;
    HexCell cell;
    if (!grid_.GetCellCopy(h, cell) || cell.terrain == TERRAIN_NONE)
        return true;
    if (cell.objectKind == CELL_OBJECT_STRUCTURE && cell.subType != STRUCTURE_BUILD_PAD) {
        if (!(target_ && goalStructure_ && StructureOn(h) == goalStructure_))
            return true;
    }
    if (IsOccupied(h) && mode_ == 2)
        return true;
    int straight = pool_[n].parent == -1 ? 6 : grid_.GetNeighbourDirection(pool_[pool_[n].parent].hex, h);
    for (int i = 0; i < 6; ++i) {
        int d = 5 - i;
        HexCoord m;
        if (!HexNeighbour(h, d, m))
            continue;
        if (target_) {
            if (m == goal_) {
                AddOrUpdate(n, m, grid_.GetStepCost(h, goal_, type_, units_, layer_));
                return true;
            }
            if (goalStructure_ && grid_.GetCell(m)->objectKind == CELL_OBJECT_STRUCTURE &&
                StructureOn(m) == goalStructure_) {
                AddOrUpdate(n, m, 0.0f);
                continue;
            }
        }
        float k = 1.0f;
        if (mode_ != 0 && IsOccupied(m))
            k = 2.0f;
        float cost = grid_.GetStepCost(h, m, type_, units_, layer_) * k;
        if (lenient_ && cost == 0.0f && IsValidHex(m))
            cost = 100.0f * k;
        if (cost <= 0.0f)
            continue;
        if (d == straight)
            cost = cost * 0.99f;
        if (danger_ && type_ >= 0 && type_ < UNIT_TYPE_COUNT) {
            int whole = layer_->threat[HexCellIndex(m)][type_] / 15;
            cost += float(whole);
        }
        if (!AddOrUpdate(n, m, cost))
            return false;
    }
    return true;
}

int ReferencePathSearch::FindPath(HexCoord start, HexCoord goal, UnitType type, int mode, bool target,
                                  bool lenient)
{
    type_ = type;
    air_ = IsAirType(type);
    mode_ = mode;
    target_ = target;
    lenient_ = lenient;
    start_ = start;
    goal_ = goal;
    goalStructure_ = StructureOn(goal);
    nextNode_ = 0;
    nextCell_ = 0;
    stack_.clear();
    int s = TakeNode();
    openHead_ = TakeNode();
    closedHead_ = TakeNode();
    ++nextCell_; // the stack's head
    pool_[s].hex = start;
    pool_[openHead_].next = s;
    for (;;) {
        int n = PopBestOpen();
        if (n == -1)
            return -1;
        if (pool_[n].hex == goal)
            return n;
        if (!Expand(n))
            return -1;
    }
}

bool ReferencePathSearch::FindRoute(HexCoord start, HexCoord goal, Route& out, UnitType type, int mode,
                                    bool target, bool lenient)
{
    out.stepCount = 0;
    out.start = start;
    out.totalCost = 0.0f;
    int node = FindPath(start, goal, type, mode, target, lenient);
    if (node == -1)
        return false;
    float cost = pool_[node].g;
    std::vector<HexCoord> list{goal};
    for (int p = pool_[node].parent; p != -1; p = pool_[p].parent) {
        if (list.size() > 128)
            return false;
        list.push_back(pool_[p].hex);
    }
    int length = int(list.size());
    int n = length - (target ? 1 : 0);
    const Structure* goalStructure = target ? StructureOn(goal) : nullptr;
    HexCoord prev = start;
    int count = 0;
    for (int i = 1; i <= n - 1; ++i) {
        HexCoord h = list[length - 1 - i];
        if (target && goalStructure && StructureOn(h) == goalStructure)
            break;
        out.directions[count] = grid_.GetNeighbourDirection(prev, h);
        ++count;
        if (count == 128) {
            out.stepCount = 0;
            return false;
        }
        prev = h;
    }
    out.stepCount = count;
    out.totalCost = count == 0 ? 0.0f : cost;
    return true;
}
