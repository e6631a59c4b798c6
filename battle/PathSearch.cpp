// The route search and the route fill.
#include "battle/PathSearch.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int kBlockSize = 16;
// Node indices 1 and 2 stand for the open and closed list heads, which take pool entries too;
// a new node is refused once the next free index reaches the last entry.
constexpr int kFirstFreeNode = 3;
constexpr int kNodeLimit = PATH_NODE_POOL - 1;
// One propagation settles long before this many steps; should some cost table ever make it
// swing, it stops there and the tree's costs are worked out once more from the start.
constexpr int kPropagationLimit = 16 * PATH_NODE_POOL;
// Blocks come from splits of full blocks and from appends behind a full last block.
constexpr int kMaxBlocks = PATH_NODE_POOL / (kBlockSize / 2) + PATH_NODE_POOL / kBlockSize + 8;

constexpr int16_t kOpen = 1;
constexpr int16_t kClosed = 2;
constexpr int16_t kExpanded = 3; // closed, and its steps were taken

struct WorldTable
{
    Vec2 point[HEX_CELL_COUNT];
    WorldTable()
    {
        for (int i = 0; i < HEX_CELL_COUNT; ++i)
            point[i] = HexToWorld(HexFromCellIndex(i));
    }
};

const WorldTable& World()
{
    static const WorldTable table;
    return table;
}

float Heuristic(Vec2 a, Vec2 b)
{
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy) * 5.0f;
}

bool IsSeaOrShore(int terrain)
{
    return terrain == TERRAIN_SEA || terrain == TERRAIN_SHORE;
}

thread_local PathSearchContext* t_bound = nullptr;
thread_local std::unique_ptr<PathSearchContext> t_own;
std::unique_ptr<PathSearchContext> g_mainContext;

} // namespace

// The nodes waiting in a propagation, cheapest first and the lower index among equal costs;
// each heap entry carries its node's cost so that the heap's compares stay in the heap.
struct PathSearchContext::Waiting
{
    float g;
    int32_t node;
};

struct PathSearchContext::OpenBlock
{
    int count;
    float maxF; // an upper bound of the current f of every node in the block
    int16_t items[kBlockSize];
};

// What the search has learnt of a hex in this search; valid while stamp is the generation.
// Kept small so that the whole table stays in the nearest cache.
struct PathSearchContext::HexSlot
{
    uint32_t stamp;
    float terrainCost;
    int32_t level; // copied from the cell with the cost, as is terrain
    // No byte-sized fields: stores through them would force every other field to be reloaded.
    int16_t node;
    uint16_t flags;
    int16_t unitType;
    int16_t terrain; // the terrain kind, or -1 for a value outside the kinds
};

namespace {

constexpr uint16_t kUnitKnown = 0x01;
constexpr uint16_t kHasUnit = 0x02;
constexpr uint16_t kOccupiedKnown = 0x04;
constexpr uint16_t kOccupied = 0x08;
constexpr uint16_t kCostKnown = 0x10;
constexpr uint16_t kUnitInGround = 0x20;
constexpr uint16_t kUnitInAir = 0x40;
constexpr uint16_t kWalledSeen = 0x80;
// Filled with the cost: a cell the search never expands from (no terrain, or a structure
// other than a pad).
constexpr uint16_t kNoTerrain = 0x100;
constexpr uint16_t kStructure = 0x200;

// A search that has expanded this many nodes without reaching its goal looks whether the goal
// sits in a small pocket that no route enters (units standing round it, say), looking at no
// more than kPocketCells cells from the goal.
constexpr int kPocketCheckAfter = 256;
constexpr int kPocketCells = 128;

// The valid neighbour cells of every cell in direction order; -1 where there is none.
struct NeighbourTable
{
    int16_t cell[HEX_CELL_COUNT][6];
    NeighbourTable()
    {
        for (int i = 0; i < HEX_CELL_COUNT; ++i)
            for (int d = 0; d < 6; ++d) {
                HexCoord n;
                cell[i][d] = HexNeighbour(HexFromCellIndex(i), d, n) ? int16_t(HexCellIndex(n)) : int16_t(-1);
            }
    }
};

const NeighbourTable& Neighbours()
{
    static const NeighbourTable table;
    return table;
}

} // namespace

PathSearchContext::PathSearchContext()
{
    nodes_.reset(new (std::nothrow) PathNode[PATH_NODE_POOL]);
    stack_.reset(new (std::nothrow) int16_t[PATH_NODE_POOL]);
    heap_.reset(new (std::nothrow) Waiting[PATH_NODE_POOL]);
    heapPos_.reset(new (std::nothrow) int16_t[PATH_NODE_POOL]);
    blocks_.reset(new (std::nothrow) OpenBlock[kMaxBlocks]);
    blockOrder_.reset(new (std::nothrow) int16_t[kMaxBlocks]);
    slots_.reset(new (std::nothrow) HexSlot[HEX_CELL_COUNT]);
    f_.reset(new (std::nothrow) float[PATH_NODE_POOL]);
    g_.reset(new (std::nothrow) float[PATH_NODE_POOL]);
    if (!nodes_ || !stack_ || !heap_ || !heapPos_ || !blocks_ || !blockOrder_ || !slots_ || !f_ || !g_) {
        nodes_.reset();
        return;
    }
    for (int i = 0; i < PATH_NODE_POOL; ++i)
        heapPos_[i] = -1;
    std::memset(static_cast<void*>(slots_.get()), 0, sizeof(HexSlot) * HEX_CELL_COUNT);
    world_ = World().point;
    Neighbours();
}

PathSearchContext::~PathSearchContext() = default;

void PathSearchContext::BeginSearch()
{
    if (++generation_ == 0) {
        std::memset(static_cast<void*>(slots_.get()), 0, sizeof(HexSlot) * HEX_CELL_COUNT);
        generation_ = 1;
    }
    nodeCount_ = kFirstFreeNode;
    stackTop_ = 0;
    while (heapSize_ > 0) // left by a search that ran out of nodes
        heapPos_[heap_[--heapSize_].node] = -1;
    blockCount_ = 0;
    orderHead_ = 0;
    orderCount_ = 0;
    headSkip_ = 0;
}

#define PATH_HOT [[gnu::always_inline]] inline

PATH_HOT PathSearchContext::HexSlot& PathSearchContext::Slot(int cell)
{
    HexSlot& s = slots_[cell];
    if (s.stamp != generation_) {
        s.stamp = generation_;
        s.node = -1;
        s.flags = 0;
    }
    return s;
}

// The teams are only read during a search, so what a hex holds is looked up once per search.
PATH_HOT void PathSearchContext::EnsureUnit(HexSlot& s, int cell)
{
    if (!(s.flags & kUnitKnown)) {
        HexOccupant u;
        s.flags |= kUnitKnown;
        s.unitType = UT_NONE;
        if (searchUnits_ && searchUnits_->FindUnitAt(HexFromCellIndex(cell), u)) {
            s.flags |= kHasUnit | (u.inGroundLayer ? kUnitInGround : 0) | (u.inAirLayer ? kUnitInAir : 0);
            s.unitType = int16_t(IsValidUnitType(u.type) ? u.type : UT_NONE);
        }
    }
}

PATH_HOT float PathSearchContext::CostOf(HexSlot& s, int cell)
{
    if (!(s.flags & kCostKnown)) {
        s.flags |= kCostKnown;
        const HexCell& c = cells_[cell];
        s.terrainCost = HexGrid::TerrainCostFor(c, costs_, searchLayer_->overlay[cell]);
        s.terrain = int16_t(c.terrain >= TERRAIN_NONE && c.terrain <= TERRAIN_RIVER ? c.terrain : -1);
        s.level = c.level;
        if (c.terrain == TERRAIN_NONE)
            s.flags |= kNoTerrain;
        if (c.objectKind == CELL_OBJECT_STRUCTURE && c.subType != STRUCTURE_BUILD_PAD)
            s.flags |= kStructure;
    }
    return s.terrainCost;
}

PATH_HOT bool PathSearchContext::OccupiedOf(HexSlot& s, int cell)
{
    if (cell == startCell_)
        return false;
    if (s.flags & kOccupiedKnown)
        return (s.flags & kOccupied) != 0;
    EnsureUnit(s, cell);
    bool occupied = false;
    if (s.flags & kHasUnit) {
        occupied = (s.flags & (air_ ? kUnitInAir : kUnitInGround)) != 0;
        HexOccupant air;
        if (!occupied && !IsAirType(s.unitType) && searchUnits_->FindAirUnitAt(HexFromCellIndex(cell), air))
            occupied = air.InLayer(air_);
    }
    s.flags |= kOccupiedKnown | (occupied ? kOccupied : 0);
    return occupied;
}

template <bool Air>
PATH_HOT float PathSearchContext::StepCostTo(const HexSlot& from, float fromCost, HexSlot& ts, int toCell)
{
    float c = CostOf(ts, toCell);
    if constexpr (Air)
        return c;
    if (c == 0.0f)
        return 0.0f;
    const HexSlot& target = ts;
    if (target.terrain == TERRAIN_SEA && !IsSeaOrShore(from.terrain))
        return 0.0f;
    float cost = (fromCost + c) * 0.5f;
    EnsureUnit(ts, toCell);
    if (ts.unitType == UT_APC)
        cost += 10.0f;
    int d = target.level - from.level;
    if (d == 0)
        return cost;
    if (d > 1 || d < -1)
        return 0.0f;
    return d > 0 ? cost * 1.2f : cost * 0.833f;
}

void PathSearchContext::RepackOpen()
{
    // Dense blocks in the same order: a bound on the block count that holds however the
    // inserts and pops fell.
    int16_t live[PATH_NODE_POOL];
    int n = 0;
    for (int oi = orderHead_; oi < orderCount_; ++oi) {
        const OpenBlock& b = blocks_[blockOrder_[oi]];
        for (int k = oi == orderHead_ ? headSkip_ : 0; k < b.count; ++k)
            live[n++] = b.items[k];
    }
    blockCount_ = 0;
    orderHead_ = 0;
    orderCount_ = 0;
    headSkip_ = 0;
    for (int i = 0; i < n; i += kBlockSize) {
        OpenBlock& b = blocks_[blockCount_];
        b.count = n - i < kBlockSize ? n - i : kBlockSize;
        b.maxF = -INFINITY;
        for (int k = 0; k < b.count; ++k) {
            b.items[k] = live[i + k];
            b.maxF = f_[live[i + k]] > b.maxF ? f_[live[i + k]] : b.maxF;
        }
        blockOrder_[orderCount_++] = int16_t(blockCount_++);
    }
}

void PathSearchContext::OpenInsert(int node)
{
    if (blockCount_ >= kMaxBlocks - 2)
        RepackOpen();
    float f = f_[node];
    const float* fs = f_.get();
    int oi = orderHead_;
    int at = -1;
    for (; oi < orderCount_; ++oi) {
        OpenBlock& b = blocks_[blockOrder_[oi]];
        if (!(b.maxF >= f))
            continue;
        float exact = -INFINITY;
        for (int k = oi == orderHead_ ? headSkip_ : 0; k < b.count; ++k) {
            float fk = fs[b.items[k]];
            if (fk >= f) {
                at = k;
                break;
            }
            exact = fk > exact ? fk : exact;
        }
        if (at >= 0)
            break;
        b.maxF = exact; // tightened: the bound only ever grew stale downwards
    }
    if (at < 0 && orderHead_ == orderCount_) {
        // The list ran empty: every block is free again.
        blockCount_ = 0;
        orderHead_ = 0;
        orderCount_ = 0;
        headSkip_ = 0;
    }
    if (at < 0) {
        // After every node: into the last block, or a new one.
        if (orderCount_ > orderHead_ && blocks_[blockOrder_[orderCount_ - 1]].count < kBlockSize) {
            oi = orderCount_ - 1;
            at = blocks_[blockOrder_[oi]].count;
        } else {
            int b = blockCount_++;
            blocks_[b].count = 0;
            blocks_[b].maxF = -INFINITY;
            blockOrder_[orderCount_] = int16_t(b);
            oi = orderCount_++;
            at = 0;
        }
    }
    OpenBlock* b = &blocks_[blockOrder_[oi]];
    if (oi == orderHead_ && headSkip_ > 0) {
        // The head block's popped entries are dropped before anything moves inside it.
        b->count -= headSkip_;
        std::memmove(&b->items[0], &b->items[headSkip_], sizeof(int16_t) * b->count);
        at -= headSkip_;
        headSkip_ = 0;
    }
    if (b->count == kBlockSize) {
        // Split the full block in two halves, the second placed right after the first.
        int nb = blockCount_++;
        OpenBlock& second = blocks_[nb];
        second.count = kBlockSize / 2;
        std::memcpy(second.items, b->items + kBlockSize / 2, sizeof(int16_t) * (kBlockSize / 2));
        b->count = kBlockSize / 2;
        float m1 = -INFINITY, m2 = -INFINITY;
        for (int k = 0; k < kBlockSize / 2; ++k) {
            float a = fs[b->items[k]], c = fs[second.items[k]];
            m1 = a > m1 ? a : m1;
            m2 = c > m2 ? c : m2;
        }
        b->maxF = m1;
        second.maxF = m2;
        std::memmove(&blockOrder_[oi + 2], &blockOrder_[oi + 1], sizeof(int16_t) * (orderCount_ - oi - 1));
        blockOrder_[oi + 1] = int16_t(nb);
        ++orderCount_;
        if (at > kBlockSize / 2) {
            at -= kBlockSize / 2;
            b = &second;
        }
    }
    std::memmove(&b->items[at + 1], &b->items[at], sizeof(int16_t) * (b->count - at));
    b->items[at] = int16_t(node);
    ++b->count;
    if (f > b->maxF)
        b->maxF = f;
    nodes_[node].state = kOpen;
}

int PathSearchContext::OpenPop()
{
    if (orderHead_ == orderCount_)
        return -1;
    OpenBlock& b = blocks_[blockOrder_[orderHead_]];
    int node = b.items[headSkip_++];
    if (headSkip_ == b.count) {
        ++orderHead_;
        headSkip_ = 0;
    }
    nodes_[node].state = kClosed;
    return node;
}

namespace {

// The cost of a step as the parent's present route makes it: straight on or a turn.
template <typename S> inline float StepAsTaken(const S& step, int parentDir)
{
    return step.dir == parentDir ? step.straightCost : step.cost;
}

} // namespace

// The steps of a node that was expanded; none for one that was not.
int PathSearchContext::ChildSteps(int node, Step* out)
{
    return nodes_[node].state == kExpanded ? (this->*stepsFrom_)(node, out) : 0;
}

void PathSearchContext::SetCost(int node, float g)
{
    PathNode& x = nodes_[node];
    float oldF = f_[node];
    x.g = g;
    g_[node] = g;
    x.f = g + x.h;
    f_[node] = x.f;
    // An open node keeps its place, but its block's bound must still cover it.
    if (x.state == kOpen && !(x.f <= oldF))
        RaiseOpenBound(node);
}

void PathSearchContext::RaiseOpenBound(int node)
{
    for (int oi = orderHead_; oi < orderCount_; ++oi) {
        OpenBlock& b = blocks_[blockOrder_[oi]];
        for (int k = oi == orderHead_ ? headSkip_ : 0; k < b.count; ++k)
            if (b.items[k] == node) {
                if (!(b.maxF >= f_[node]))
                    b.maxF = f_[node];
                return;
            }
    }
}

bool PathSearchContext::IsAncestor(int ancestor, int node) const
{
    for (int p = node; p >= 0; p = nodes_[p].parent)
        if (p == ancestor)
            return true;
    return false;
}

void PathSearchContext::RederiveTree()
{
    // Parents before children, from the start node down the parent links.
    stackTop_ = 0;
    stack_[stackTop_++] = 0;
    while (stackTop_ > 0) {
        int qi = stack_[--stackTop_];
        Step steps[6];
        int n = ChildSteps(qi, steps);
        for (int k = 0; k < n; ++k) {
            int xi = steps[k].slot->node;
            if (nodes_[xi].parent != qi)
                continue;
            SetCost(xi, g_[qi] + StepAsTaken(steps[k], nodes_[qi].parentDir));
            stack_[stackTop_++] = int16_t(xi);
        }
    }
}

namespace {

inline bool WaitsBefore(float ga, int a, float gb, int b)
{
    return ga < gb || (!(gb < ga) && a < b);
}

} // namespace

void PathSearchContext::SiftUp(int at)
{
    Waiting x = heap_[at];
    while (at > 0) {
        int up = (at - 1) / 2;
        if (!WaitsBefore(x.g, x.node, heap_[up].g, heap_[up].node))
            break;
        heap_[at] = heap_[up];
        heapPos_[heap_[at].node] = int16_t(at);
        at = up;
    }
    heap_[at] = x;
    heapPos_[x.node] = int16_t(at);
}

void PathSearchContext::SiftDown(int at)
{
    Waiting x = heap_[at];
    for (;;) {
        int child = 2 * at + 1;
        if (child >= heapSize_)
            break;
        if (child + 1 < heapSize_ &&
            WaitsBefore(heap_[child + 1].g, heap_[child + 1].node, heap_[child].g, heap_[child].node))
            ++child;
        if (!WaitsBefore(heap_[child].g, heap_[child].node, x.g, x.node))
            break;
        heap_[at] = heap_[child];
        heapPos_[heap_[at].node] = int16_t(at);
        at = child;
    }
    heap_[at] = x;
    heapPos_[x.node] = int16_t(at);
}

// Puts a node whose cost changed into the waiting heap, or moves it to its new place there.
void PathSearchContext::Wait(int node)
{
    int at = heapPos_[node];
    if (at < 0) {
        at = heapSize_++;
        heap_[at] = {g_[node], node};
        SiftUp(at);
        return;
    }
    float old = heap_[at].g;
    heap_[at].g = g_[node];
    if (WaitsBefore(heap_[at].g, node, old, node))
        SiftUp(at);
    else
        SiftDown(at);
}

int PathSearchContext::NextWaiting()
{
    int top = heap_[0].node;
    heapPos_[top] = -1;
    if (--heapSize_ > 0) {
        heap_[0] = heap_[heapSize_];
        SiftDown(0);
    }
    return top;
}

void PathSearchContext::Propagate()
{
    // The closed nodes that one expansion improved pass their new costs on to what they
    // reached. Each child's cost is its parent's plus the step, re-derived from the parent's
    // present route (a new parent may turn a straight step into a turn), so a route's cost
    // stays the sum of its steps. The children of a node that changed are all looked at again,
    // even where the change made them dearer. Changed nodes wait in a heap and are worked
    // cheapest first, each with its latest cost, so that a node is rarely worked twice.
    int pops = 0;
    // While costs only fall, a node's descendants cost at least what it costs, so none of them
    // can become its parent. Once a cost rises, a new parent is checked not to descend from it.
    bool rose = false;
    while (heapSize_ > 0) {
        int qi = NextWaiting();
        if (++pops > kPropagationLimit) {
            while (heapSize_ > 0)
                heapPos_[heap_[--heapSize_].node] = -1;
            RederiveTree();
            return;
        }
        Step steps[6];
        int n = ChildSteps(qi, steps);
        const int qDir = nodes_[qi].parentDir;
        for (int k = 0; k < n; ++k) {
            int xi = steps[k].slot->node;
            float g = g_[qi] + StepAsTaken(steps[k], qDir);
            PathNode& x = nodes_[xi];
            if (x.parent == qi) {
                if (std::bit_cast<uint32_t>(g_[xi]) == std::bit_cast<uint32_t>(g))
                    continue;
            } else {
                if (!(g_[xi] > g) || (rose && IsAncestor(xi, qi)))
                    continue;
                x.parent = int16_t(qi);
                x.parentDir = steps[k].dir;
            }
            rose = rose || !(g <= g_[xi]);
            SetCost(xi, g);
            Wait(xi);
        }
    }
}

// The parent's cost and direction are passed in: they cannot change while it is expanded,
// since what it improves is propagated only afterwards.
PATH_HOT bool PathSearchContext::AddOrUpdate(int parent, float parentG, int parentDir, HexSlot& s, int cell,
                                             int dir, float cost, float straightCost)
{
    float step = dir == parentDir ? straightCost : cost;
    float g = parentG + step;
    if (s.node >= 0) {
        if (g_[s.node] > g) {
            PathNode& o = nodes_[s.node];
            // Between propagations every node costs its parent's cost plus its step, and steps
            // cost at least 0, so no descendant of a closed node is cheaper than the node: the
            // new parent is never one of them.
            bool closed = o.state != kOpen;
            o.parent = int16_t(parent);
            o.parentDir = int16_t(dir);
            o.g = g;
            g_[s.node] = g;
            o.f = g + o.h;
            f_[s.node] = o.f;
            if (closed)
                Wait(s.node); // propagated once the expansion is done
        }
        return true;
    }
    if (nodeCount_ >= kNodeLimit)
        return false;
    int index = nodeCount_++;
    PathNode& n = nodes_[index];
    n.hex = HexFromCellIndex(cell);
    n.cell = int16_t(cell);
    n.g = g;
    g_[index] = g;
    n.h = Heuristic(world_[cell], goalWorld_);
    n.f = g + n.h;
    f_[index] = n.f;
    n.parent = int16_t(parent);
    n.parentDir = int16_t(dir);
    s.node = int16_t(index);
    OpenInsert(index);
    return true;
}

// The steps an expansion of the node takes, in the order it takes them: what the node reaches
// and at what cost. The same every time it is asked within a search (the grid and the units
// are only read), so propagation asks again rather than the nodes keeping lists. Specialised
// on the flags that decide the loop's branches.
template <bool Target, bool Air, bool Units, bool Lenient>
int PathSearchContext::StepsFrom(int index, Step* out)
{
    int cellIndex = nodes_[index].cell;
    if (cellIndex < 0)
        return 0;
    HexSlot& own = Slot(cellIndex);
    // Also fills the cell's terrain, level and kind into its slot, which the steps compare.
    float fromCost = CostOf(own, cellIndex);
    if (own.flags & kNoTerrain)
        return 0;
    // Routes do not run through structures, but a capture route may enter its target's hexes.
    if (own.flags & kStructure) {
        if (!(Target && goalStructure_ && searchUnits_->FindStructureAt(nodes_[index].hex) == goalStructure_))
            return 0;
    }
    if (mode_ == PATH_BLOCK_UNITS && OccupiedOf(own, cellIndex))
        return 0;
    const bool danger = danger_ && type_ >= 0 && type_ < UNIT_TYPE_COUNT;
    const int16_t* next = Neighbours().cell[cellIndex];
    int n = 0;
    for (int d = 5; d >= 0; --d) {
        int mc = next[d];
        if (mc < 0)
            continue;
        HexSlot& ms = Slot(mc);
        if constexpr (Target) {
            if (mc == goalCell_) {
                // Entered at its terrain's cost, whatever that is, and the last step looked at.
                float last = StepCostTo<Air>(own, fromCost, ms, mc);
                out[n++] = {&ms, int16_t(mc), int16_t(d), false, last, last};
                break;
            }
            if (goalStructure_ && cells_[mc].objectKind == CELL_OBJECT_STRUCTURE &&
                searchUnits_->FindStructureAt(HexFromCellIndex(mc)) == goalStructure_) {
                out[n++] = {&ms, int16_t(mc), int16_t(d), false, 0.0f, 0.0f};
                continue;
            }
        }
        float step = StepCostTo<Air>(own, fromCost, ms, mc);
        // Doubling keeps the sign, so a step refused here is refused whatever stands there.
        if (!Lenient && step <= 0.0f)
            continue;
        float k = (Units && OccupiedOf(ms, mc)) ? 2.0f : 1.0f;
        float cost = step * k;
        if (Lenient && cost == 0.0f)
            cost = 100.0f * k; // impassable steps become very expensive instead of forbidden
        if (cost <= 0.0f)
            continue;
        // Going straight on is preferred among equal routes.
        float straightCost = cost * 0.99f;
        if (danger) {
            float threat = float(searchLayer_->threat[mc][type_] / 15);
            cost += threat;
            straightCost += threat;
        }
        out[n++] = {&ms, int16_t(mc), int16_t(d), true, cost, straightCost};
    }
    return n;
}

template <bool Target, bool Air, bool Units, bool Lenient> bool PathSearchContext::Expand(int index)
{
    Step steps[6];
    int n = StepsFrom<Target, Air, Units, Lenient>(index, steps);
    nodes_[index].state = kExpanded;
    const float ownG = g_[index];
    const int ownDir = nodes_[index].parentDir;
    for (int i = 0; i < n; ++i) {
        const Step& st = steps[i];
        if (!AddOrUpdate(index, ownG, ownDir, *st.slot, st.cell, st.dir, st.cost, st.straightCost) &&
            st.mayExhaust)
            return false;
    }
    return true;
}

const PathNode* PathSearchContext::FindPath(HexCoord start, HexCoord goal, const HexGrid& grid, UnitType type,
                                            int mode, bool target, bool lenient)
{
    if (!IsUsable())
        return nullptr;
    BeginSearch();
    cells_ = grid.CellData();
    searchUnits_ = units_ ? units_ : grid.GetOccupancy();
    searchLayer_ = layer_ ? layer_ : &grid.MainLayer();
    const UnitCostProvider* provider = grid.GetCostProvider();
    costs_ = provider ? provider->GetTerrainCosts(type) : UnitTerrainCosts();
    type_ = type;
    air_ = IsAirType(type);
    mode_ = mode;
    lenient_ = lenient;
    startCell_ = IsValidHex(start) ? HexCellIndex(start) : -1;
    goalCell_ = IsValidHex(goal) ? HexCellIndex(goal) : -1;
    goalWorld_ = HexToWorld(goal);
    goalStructure_ = nullptr;
    if (searchUnits_ && grid.GetCell(goal)->objectKind == CELL_OBJECT_STRUCTURE)
        goalStructure_ = searchUnits_->FindStructureAt(goal);
    // A strict search for a goal that no route reaches, whatever the units do, would only
    // exhaust everything reachable to find that out. The lenient search prices impassable
    // steps instead of refusing them, and a target search may step onto its target at any
    // cost, so both still search.
    if (!lenient && !target && grid.RouteRegionsSeparate(start, goal, costs_, air_, *searchLayer_))
        return nullptr;

    using ExpandFn = bool (PathSearchContext::*)(int);
    using StepsFn = int (PathSearchContext::*)(int, Step*);
    static constexpr ExpandFn kExpand[16] = {
        &PathSearchContext::Expand<false, false, false, false>,
        &PathSearchContext::Expand<false, false, true, false>,
        &PathSearchContext::Expand<false, true, false, false>,
        &PathSearchContext::Expand<false, true, true, false>,
        &PathSearchContext::Expand<true, false, false, false>,
        &PathSearchContext::Expand<true, false, true, false>,
        &PathSearchContext::Expand<true, true, false, false>,
        &PathSearchContext::Expand<true, true, true, false>,
        &PathSearchContext::Expand<false, false, false, true>,
        &PathSearchContext::Expand<false, false, true, true>,
        &PathSearchContext::Expand<false, true, false, true>,
        &PathSearchContext::Expand<false, true, true, true>,
        &PathSearchContext::Expand<true, false, false, true>,
        &PathSearchContext::Expand<true, false, true, true>,
        &PathSearchContext::Expand<true, true, false, true>,
        &PathSearchContext::Expand<true, true, true, true>,
    };
    static constexpr StepsFn kSteps[16] = {
        &PathSearchContext::StepsFrom<false, false, false, false>,
        &PathSearchContext::StepsFrom<false, false, true, false>,
        &PathSearchContext::StepsFrom<false, true, false, false>,
        &PathSearchContext::StepsFrom<false, true, true, false>,
        &PathSearchContext::StepsFrom<true, false, false, false>,
        &PathSearchContext::StepsFrom<true, false, true, false>,
        &PathSearchContext::StepsFrom<true, true, false, false>,
        &PathSearchContext::StepsFrom<true, true, true, false>,
        &PathSearchContext::StepsFrom<false, false, false, true>,
        &PathSearchContext::StepsFrom<false, false, true, true>,
        &PathSearchContext::StepsFrom<false, true, false, true>,
        &PathSearchContext::StepsFrom<false, true, true, true>,
        &PathSearchContext::StepsFrom<true, false, false, true>,
        &PathSearchContext::StepsFrom<true, false, true, true>,
        &PathSearchContext::StepsFrom<true, true, false, true>,
        &PathSearchContext::StepsFrom<true, true, true, true>,
    };
    int variant = (lenient ? 8 : 0) + (target ? 4 : 0) + (air_ ? 2 : 0) + (mode != PATH_IGNORE_UNITS ? 1 : 0);
    ExpandFn expand = kExpand[variant];
    stepsFrom_ = kSteps[variant];

    PathNode& s = nodes_[0];
    s = PathNode();
    s.hex = start;
    s.cell = int16_t(startCell_);
    f_[0] = 0.0f;
    g_[0] = 0.0f;
    if (startCell_ >= 0)
        Slot(startCell_).node = 0;
    OpenInsert(0);
    bool pocketCheck = !lenient && !target && goalCell_ >= 0;
    for (int expanded = 0;; ++expanded) {
        int n = OpenPop();
        if (n < 0)
            return nullptr;
        if (nodes_[n].hex == goal) {
            if (heapSize_ > 0)
                Propagate();
            return &nodes_[n];
        }
        if (!(this->*expand)(n))
            return nullptr;
        if (pocketCheck && expanded == kPocketCheckAfter && GoalWalledIn())
            return nullptr;
    }
}

// Walks back from the goal over every step that could lead into it, with rules looser than the
// search's (any cost but 0 may be entered), so that it reaches at least every cell from which a
// route could reach the goal. Found whole without meeting the start: no route exists.
bool PathSearchContext::GoalWalledIn()
{
    int16_t* queue = stack_.get(); // free outside a propagation
    int head = 0, tail = 0;
    Slot(goalCell_).flags |= kWalledSeen;
    queue[tail++] = int16_t(goalCell_);
    while (head < tail) {
        int x = queue[head++];
        HexSlot& xs = Slot(x);
        float enter = CostOf(xs, x);
        if (air_ ? enter <= 0.0f : enter == 0.0f)
            continue; // nothing steps onto this cell
        const int16_t* next = Neighbours().cell[x];
        for (int d = 0; d < 6; ++d) {
            int p = next[d];
            if (p < 0)
                continue;
            HexSlot& ps = Slot(p);
            if (ps.flags & kWalledSeen)
                continue;
            // Could the search expand p and step from it onto x?
            const HexCell& from = cells_[p];
            if (from.terrain == TERRAIN_NONE ||
                (from.objectKind == CELL_OBJECT_STRUCTURE && from.subType != STRUCTURE_BUILD_PAD))
                continue;
            if (mode_ == PATH_BLOCK_UNITS && OccupiedOf(ps, p))
                continue;
            if (!air_) {
                CostOf(ps, p);
                if (xs.terrain == TERRAIN_SEA && !IsSeaOrShore(ps.terrain))
                    continue;
                int rise = xs.level - ps.level;
                if (rise > 1 || rise < -1)
                    continue;
            }
            if (p == startCell_ || tail == kPocketCells)
                return false;
            ps.flags |= kWalledSeen;
            queue[tail++] = int16_t(p);
        }
    }
    return true;
}

PathSearchContext& GetThreadPathContext()
{
    if (t_bound)
        return *t_bound;
    if (!t_own)
        t_own = std::make_unique<PathSearchContext>();
    return *t_own;
}

void BindPathSearchContext(PathSearchContext* context)
{
    t_bound = context;
}

const PathNode* FindPath(HexCoord start, HexCoord goal, const HexGrid& grid, UnitType type, int mode,
                         bool target)
{
    return GetThreadPathContext().FindPath(start, goal, grid, type, mode, target, false);
}

const PathNode* FindPathLenient(HexCoord start, HexCoord goal, const HexGrid& grid, UnitType type, int mode,
                                bool target)
{
    return GetThreadPathContext().FindPath(start, goal, grid, type, mode, target, true);
}

void SetPathDangerCost(bool on)
{
    GetThreadPathContext().SetDangerCost(on);
}

void CreatePathPools()
{
    if (!g_mainContext)
        g_mainContext = std::make_unique<PathSearchContext>();
    BindPathSearchContext(g_mainContext.get());
}

void FreePathPools()
{
    if (t_bound == g_mainContext.get())
        BindPathSearchContext(nullptr);
    g_mainContext.reset();
}

// ---- Route fill ------------------------------------------------------------------------------

namespace {

const Structure* StructureOn(const HexGrid& grid, const HexOccupancy* units, HexCoord h)
{
    if (!units || grid.GetCell(h)->objectKind != CELL_OBJECT_STRUCTURE)
        return nullptr;
    return units->FindStructureAt(h);
}

bool FillRoute(PathSearchContext& context, const HexGrid& grid, HexCoord start, HexCoord goal, Route& out,
               UnitType type, int mode, bool target, bool lenient)
{
    out.stepCount = 0;
    out.cursor = 0;
    out.totalCost = 0.0f;
    out.start = start;
    const PathNode* node = context.FindPath(start, goal, grid, type, mode, target, lenient);
    if (!node)
        return false;
    float cost = node->g;
    // Goal first, then back along the parents to the start.
    HexCoord list[ROUTE_DIRECTION_SLOTS + 2];
    int length = 0;
    list[length++] = goal;
    for (const PathNode* p = context.ParentOf(node); p; p = context.ParentOf(p)) {
        if (length > ROUTE_DIRECTION_SLOTS)
            return false;
        list[length++] = p->hex;
    }
    const HexOccupancy* units = context.GetOccupancy() ? context.GetOccupancy() : grid.GetOccupancy();
    const Structure* goalStructure = target ? StructureOn(grid, units, goal) : nullptr;
    // An attack route ends beside its target; a capture route at the first hex of the target.
    int n = length - (target ? 1 : 0);
    HexCoord prev = start;
    int count = 0;
    for (int i = 1; i < n; ++i) {
        HexCoord h = list[length - 1 - i];
        if (goalStructure && StructureOn(grid, units, h) == goalStructure)
            break;
        out.directions[count++] = HexDirectionBetween(prev, h);
        if (count == ROUTE_DIRECTION_SLOTS) {
            out.stepCount = 0;
            return false;
        }
        prev = h;
    }
    out.stepCount = count;
    out.totalCost = count == 0 ? 0.0f : cost;
    return true;
}

} // namespace

bool HexGrid::FindRoute(HexCoord start, HexCoord goal, Route& out, UnitType type, int mode, bool target) const
{
    return FillRoute(GetThreadPathContext(), *this, start, goal, out, type, mode, target, false);
}

bool HexGrid::FindRouteLenient(HexCoord start, HexCoord goal, Route& out, UnitType type, int mode,
                               bool target) const
{
    return FillRoute(GetThreadPathContext(), *this, start, goal, out, type, mode, target, true);
}

bool HexGrid::FindRoute(PathSearchContext& context, HexCoord start, HexCoord goal, Route& out, UnitType type,
                        int mode, bool target) const
{
    return FillRoute(context, *this, start, goal, out, type, mode, target, false);
}

bool HexGrid::FindRouteLenient(PathSearchContext& context, HexCoord start, HexCoord goal, Route& out,
                               UnitType type, int mode, bool target) const
{
    return FillRoute(context, *this, start, goal, out, type, mode, target, true);
}
