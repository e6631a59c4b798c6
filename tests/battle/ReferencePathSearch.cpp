/*
 * Finds a cheapest-first route over the hex grid with an A* search that keeps its nodes in a pool
 * and its open and closed lists as linked indexes, searched by plain scans. FindRoute starts
 * FindPath, which pops the best open node and expands it until the goal comes up, then turns the
 * parent chain into directions. Each node records its children with their step costs, so that a
 * cheaper way to a closed node can be handed down through the waiting list by Propagate. Node
 * indexes hold until the next FindPath, which reuses the pool.
 */
#include "ReferencePathSearch.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace reference {

bool IsValid(HexCoord h)
{
    if (h.column < 0 || h.column > 47 || h.row < 0)
        return false;
    return (h.column & 1) != 0 ? h.row <= 37 : h.row <= 36;
}

// Writes out even when it returns false, as h itself or as a coordinate off the map, so callers
// must check the result. Direction 2 from (10, 10) gives (11, 11), but from (11, 10) it gives (12,
// 10), because even columns sit half a row lower.
bool Neighbour(HexCoord h, int dir, HexCoord& out)
{
    // (column, row) offsets for odd and for even columns.
    static const int odd[6][2] = {{0, -1}, {1, -1}, {1, 0}, {0, 1}, {-1, 0}, {-1, -1}};
    static const int even[6][2] = {{0, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    if (!IsValid(h) || dir < 0 || dir > 5) {
        out = h;
        return false;
    }
    const int* d = (h.column & 1) != 0 ? odd[dir] : even[dir];
    out = MakeHexCoord(h.column + d[0], h.row + d[1]);
    return IsValid(out);
}

// Returns 6 when the hexes are not neighbours, which includes a hex compared with itself.
int DirectionBetween(HexCoord a, HexCoord b)
{
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        if (Neighbour(a, dir, n) && n == b)
            return dir;
    }
    return 6;
}

// Straight-line distance times five. From (10, 10) to (11, 10) the offsets are 0.866 and 0.5, a
// distance of about 1, so one step is estimated at about 5. Where steps cost less the estimate is
// too high, and a node may be closed before its cheapest route is known.
float Heuristic(HexCoord a, HexCoord b)
{
    auto world = [](HexCoord h, float& x, float& y) {
        x = (float(h.column) + 0.5f) * 0.866f - 20.784f;
        float r = float(h.row) + 0.5f;
        if ((h.column & 1) == 0)
            r += 0.5f;
        y = -(r - 19.0f);
    };
    float ax, ay, bx, by;
    world(a, ax, ay);
    world(b, bx, by);
    float dx = ax - bx, dy = ay - by;
    return std::sqrt(dx * dx + dy * dy) * 5.0f;
}

const HexCell& CellAt(const HexGrid& grid, HexCoord h)
{
    static const HexCell none{};
    // Each column takes 38 slots, even though even columns use 37. A hex off the map yields a
    // shared default cell instead of an index outside the array.
    return IsValid(h) ? grid.CellData()[h.column * 38 + h.row] : none;
}

// Cost of the hex itself for this unit type; 0 means it cannot be entered.
float TerrainCost(const HexGrid& grid, HexCoord h, UnitType type, const HexScratchLayer& layer)
{
    if (!IsValid(h))
        return 0.0f;
    const HexCell& c = CellAt(grid, h);
    UnitTerrainCosts p;
    if (grid.GetCostProvider())
        p = grid.GetCostProvider()->GetTerrainCosts(type);
    if (c.objectKind == 1) { // feature
        if (c.subType == 2)
            return p.feature2;
        // Features of subtypes 6 to 8 pass through to the plain terrain cost below.
        if (c.subType < 6 || c.subType > 8)
            return p.feature;
    } else if (c.objectKind == 3) { // structure: only a pad may be entered
        if (c.subType != 1)
            return 0.0f;
        return 2.0f * (c.terrain == 1 ? p.sea : p.paved);
    }
    switch (c.terrain) {
    case 1:
        // The overlay bit replaces the type's own sea cost with a flat 20, so the result depends
        // on the layer the search was given.
        return (layer.overlay[h.column * 38 + h.row] & 0x0100) ? 20.0f : p.sea;
    case 3:
        return c.paved ? p.paved : p.land;
    case 4:
        return c.paved ? p.paved : p.shore;
    case 5:
        return p.river;
    default:
        return 0.0f;
    }
}

// Cost of one step between neighbours, where 0 again means not possible. Types 11 to 13 pay the
// target's cost alone and skip the averaging, the shore rule and the slope.
float StepCost(const HexGrid& grid, HexCoord from, HexCoord to, UnitType type, const HexOccupancy* units,
               const HexScratchLayer& layer)
{
    if (!IsValid(to))
        return 0.0f;
    float c = TerrainCost(grid, to, type, layer);
    if (type >= 11 && type <= 13)
        return c;
    if (c == 0.0f)
        return 0.0f;
    const HexCell& target = CellAt(grid, to);
    const HexCell& source = CellAt(grid, from);
    // Sea can be entered only from sea or shore.
    if (target.terrain == 1 && source.terrain != 1 && source.terrain != 4)
        return 0.0f;
    float cost = (TerrainCost(grid, from, type, layer) + c) * 0.5f;
    HexOccupant u;
    // Added before the slope factor, so going uphill turns the extra 10 into 12.
    if (units && units->FindUnitAt(to, u) && u.type == 8)
        cost += 10.0f;
    int d = target.level - source.level;
    if (d == 0)
        return cost;
    if (d > 1 || d < -1)
        return 0.0f;
    // A step of 5 costs 6 going up one level and 4.165 going down one.
    return d > 0 ? cost * 1.2f : cost * 0.833f;
}

bool Occupied(const HexOccupancy* units, HexCoord hex, HexCoord start, bool airMover)
{
    HexOccupant u;
    if (!units || !units->FindUnitAt(hex, u))
        return false;
    HexOccupant a;
    // A ground unit may have an air unit above it, so the second lookup is made unless the first
    // already found a flyer.
    bool hasAir = !(u.type >= 11 && u.type <= 13) && units->FindAirUnitAt(hex, a);
    // The mover stands on the start, which must not count as its own obstacle.
    if (hex == start)
        return false;
    return u.InLayer(airMover) || (hasAir && a.InLayer(airMover));
}

} // namespace reference

using namespace reference;

int ReferencePathSearch::TakeNode()
{
    if (nextNode_ >= 3999)
        return -1;
    // The pool is reused between searches, so links and children of an earlier one must be wiped.
    pool_[nextNode_] = Node();
    return nextNode_++;
}

void ReferencePathSearch::OpenInsert(int node)
{
    int prev = openHead_;
    int cur = pool_[openHead_].next;
    // Keeps the list in rising f. The walk stops at an equal f, so a new node goes ahead of older
    // equals and is popped first.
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
    // The popped node moves to the front of the closed list, where FindInList can still find it.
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
    return Occupied(units_, hex, start_, air_);
}

const Structure* ReferencePathSearch::StructureOn(HexCoord h) const
{
    if (!units_ || CellAt(grid_, h).objectKind != 3)
        return nullptr;
    return units_->FindStructureAt(h);
}

// Children fill the slots without gaps, so readers stop at the first -1. Both costs are kept
// because which one applies depends on the parent's own parent, and that can change later.
void ReferencePathSearch::AppendChild(int parent, int child, float cost, float straightCost)
{
    Node& p = pool_[parent];
    int slot = 6;
    for (int i = 0; i < 6; ++i)
        if (p.children[i] == -1) {
            slot = i;
            break;
        }
    p.children[slot] = child;
    p.childCost[slot] = cost;
    p.childStraight[slot] = straightCost;
}

bool ReferencePathSearch::GoesStraight(int parent, HexCoord to) const
{
    const Node& p = pool_[parent];
    // The start has no parent and so no heading: a first step pays the full cost.
    if (p.parent == -1)
        return false;
    return DirectionBetween(pool_[p.parent].hex, p.hex) == DirectionBetween(p.hex, to);
}

float ReferencePathSearch::RecordedStep(int parent, int slot) const
{
    const Node& p = pool_[parent];
    return GoesStraight(parent, pool_[p.children[slot]].hex) ? p.childStraight[slot] : p.childCost[slot];
}

bool ReferencePathSearch::IsAncestor(int ancestor, int node) const
{
    // A node counts as its own ancestor.
    for (int n = node; n != -1; n = pool_[n].parent)
        if (n == ancestor)
            return true;
    return false;
}

// Recomputes g and f from the start downwards and leaves the parents as they are. It begins at
// index 0 because FindPath takes the start node first. Children that now belong to another parent
// are skipped.
void ReferencePathSearch::RederiveTree()
{
    std::vector<int> stack{0};
    while (!stack.empty()) {
        int q = stack.back();
        stack.pop_back();
        for (int i = 0; i < 7 && pool_[q].children[i] != -1; ++i) {
            int x = pool_[q].children[i];
            if (pool_[x].parent != q)
                continue;
            pool_[x].g = pool_[q].g + RecordedStep(q, i);
            pool_[x].f = pool_[x].g + Heuristic(pool_[x].hex, goal_);
            stack.push_back(x);
        }
    }
}

void ReferencePathSearch::Propagate()
{
    // Once an expansion is done, every node whose cost or parent changed hands its children
    // their cost again, taken from its present route; a child not its own gets it only when
    // that is cheaper. The changed nodes wait in a list, and the cheapest (the lowest index
    // among equal costs) goes next.
    std::vector<int>& waiting = waiting_;
    auto before = [&](int a, int b) {
        return pool_[a].g < pool_[b].g || (!(pool_[b].g < pool_[a].g) && a < b);
    };
    int pops = 0;
    bool rose = false; // only a risen cost can make a descendant cheaper than its ancestor
    while (!waiting.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < waiting.size(); ++i)
            if (before(waiting[i], waiting[best]))
                best = i;
        int q = waiting[best];
        waiting.erase(waiting.begin() + long(best));
        // Bounds the work at 64000 pops; past that, the parents found so far are kept and the
        // costs are derived in one pass.
        if (++pops > 16 * 4000) {
            waiting.clear();
            RederiveTree();
            return;
        }
        for (int i = 0; i < 7 && pool_[q].children[i] != -1; ++i) {
            int x = pool_[q].children[i];
            float g = pool_[q].g + RecordedStep(q, i);
            if (pool_[x].parent == q) {
                // Compares bits, so a NaN equals itself and is not handed on without end.
                if (std::bit_cast<uint32_t>(pool_[x].g) == std::bit_cast<uint32_t>(g))
                    continue;
            } else {
                // Taking over an ancestor would close the parent chain into a loop.
                if (!(pool_[x].g > g) || (rose && IsAncestor(x, q)))
                    continue;
                pool_[x].parent = q;
            }
            rose = rose || !(g <= pool_[x].g);
            pool_[x].g = g;
            pool_[x].f = g + Heuristic(pool_[x].hex, goal_);
            Wait(x);
        }
    }
}

// Returns false only when the pool has run out. A hex already in a list keeps its node and gets
// the new parent only if that is strictly cheaper, but it is recorded as a child in either case.
bool ReferencePathSearch::AddOrUpdate(int parent, HexCoord m, float c, float straightC)
{
    float g = pool_[parent].g + (GoesStraight(parent, m) ? straightC : c);
    float h = Heuristic(m, goal_);
    int o = FindInList(openHead_, m);
    if (o != -1) {
        AppendChild(parent, o, c, straightC);
        if (pool_[o].g > g) {
            pool_[o].parent = parent;
            pool_[o].g = g;
            pool_[o].f = g + h;
        }
        return true;
    }
    int cl = FindInList(closedHead_, m);
    if (cl != -1) {
        AppendChild(parent, cl, c, straightC);
        if (pool_[cl].g > g) {
            pool_[cl].parent = parent;
            pool_[cl].g = g;
            pool_[cl].f = g + h;
            // The node stays closed and is not expanded again, so its recorded children learn of
            // the lower cost through the waiting list.
            Wait(cl);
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
    AppendChild(parent, n, c, straightC);
    return true;
}

// Returns false only when the pool is used up. A hex that may not be left returns true and simply
// adds no children.
bool ReferencePathSearch::Expand(int n)
{
    HexCoord h = pool_[n].hex;
    if (!IsValid(h))
        return true;
    const HexCell& cell = CellAt(grid_, h);
    if (cell.terrain == 0)
        return true;
    if (cell.objectKind == 3 && cell.subType != 1) {
        // In target mode the hexes of the goal structure may be crossed, though other structures
        // that are not pads stop the search.
        if (!(target_ && goalStructure_ && StructureOn(h) == goalStructure_))
            return true;
    }
    // In mode 2 an occupied hex can be reached but not passed through.
    if (IsOccupied(h) && mode_ == 2)
        return true;
    for (int i = 0; i < 6; ++i) {
        // Directions run from 5 down to 0. As equal f values pop newest first, this order decides
        // between routes of equal cost.
        int d = 5 - i;
        HexCoord m;
        if (!Neighbour(h, d, m))
            continue;
        if (target_) {
            if (m == goal_) {
                float last = StepCost(grid_, h, goal_, type_, units_, *layer_);
                AddOrUpdate(n, m, last, last);
                break;
            }
            if (goalStructure_ && CellAt(grid_, m).objectKind == 3 && StructureOn(m) == goalStructure_) {
                // Moving over the goal structure's own hexes is free, so any of its sides can lead
                // to the goal.
                AddOrUpdate(n, m, 0.0f, 0.0f);
                continue;
            }
        }
        float k = 1.0f;
        if (mode_ != 0 && IsOccupied(m))
            k = 2.0f;
        float cost = StepCost(grid_, h, m, type_, units_, *layer_) * k;
        if (lenient_ && cost == 0.0f && IsValid(m))
            cost = 100.0f * k;
        if (cost <= 0.0f)
            continue;
        float straight = cost * 0.99f;
        if (danger_ && type_ >= 0 && type_ < UNIT_TYPE_COUNT) {
            // Whole fifteenths only: a threat of 44 adds 2. It is added after the one percent
            // discount for going straight, so both costs rise by the same amount.
            int whole = layer_->threat[m.column * 38 + m.row][type_] / 15;
            cost += float(whole);
            straight += float(whole);
        }
        if (!AddOrUpdate(n, m, cost, straight))
            return false;
    }
    return true;
}

void ReferencePathSearch::Wait(int node)
{
    for (int w : waiting_)
        if (w == node)
            return;
    waiting_.push_back(node);
}

// Returns the goal's node index, or -1 if the open list or the pool runs out. The start must be
// the first node taken, as RederiveTree relies on index 0.
int ReferencePathSearch::FindPath(HexCoord start, HexCoord goal, UnitType type, int mode, bool target,
                                  bool lenient)
{
    type_ = type;
    air_ = type >= 11 && type <= 13;
    mode_ = mode;
    target_ = target;
    lenient_ = lenient;
    start_ = start;
    goal_ = goal;
    goalStructure_ = StructureOn(goal);
    nextNode_ = 0;
    waiting_.clear();
    int s = TakeNode();
    openHead_ = TakeNode();
    closedHead_ = TakeNode();
    pool_[s].hex = start;
    pool_[openHead_].next = s;
    for (;;) {
        int n = PopBestOpen();
        if (n == -1)
            return -1;
        if (pool_[n].hex == goal) {
            if (!waiting_.empty())
                Propagate();
            return n;
        }
        if (!Expand(n))
            return -1;
    }
}

bool ReferencePathSearch::FindRoute(HexCoord start, HexCoord goal, Route& out, UnitType type, int mode,
                                    bool target, bool lenient)
{
    // Reset before the search, so a failed one leaves an empty route.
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
    // With a target the goal itself is not stepped on. For start, a, b, goal the length is 4 and n
    // is 3, so the loop writes the directions to a and b.
    int n = length - (target ? 1 : 0);
    const Structure* goalStructure = target ? StructureOn(goal) : nullptr;
    HexCoord prev = start;
    int count = 0;
    for (int i = 1; i <= n - 1; ++i) {
        // The list runs from goal to start, so i = 1 picks the first hex after the start.
        HexCoord h = list[length - 1 - i];
        if (target && goalStructure && StructureOn(h) == goalStructure)
            break;
        out.directions[count] = DirectionBetween(prev, h);
        ++count;
        // Filling the 128th direction counts as failure, so a returned route has at most 127
        // steps.
        if (count == 128) {
            out.stepCount = 0;
            return false;
        }
        prev = h;
    }
    out.stepCount = count;
    // With a target the cost still includes the last step to the goal, which the directions leave
    // out; a route without steps costs nothing.
    out.totalCost = count == 0 ? 0.0f : cost;
    return true;
}
