// The route search and the route fill.
#include "battle/PathSearch.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int kBlockSize = 16;
// Node indices 1 and 2 stand for the open and closed list heads, which take pool entries too;
// a new node is refused once the next free index reaches the last entry.
constexpr int kFirstFreeNode = 3;
// The header's running node count leaves out the same fixed heads.
static_assert(kFirstFreeNode == 3);
constexpr int kNodeLimit = PATH_NODE_POOL - 1;
// Blocks come from splits of full blocks and from appends behind a full last block.
constexpr int kMaxBlocks = PATH_NODE_POOL / (kBlockSize / 2) + PATH_NODE_POOL / kBlockSize + 8;

constexpr int16_t kOpen = 1;
constexpr int16_t kClosed = 2;
constexpr int16_t kExpanded = 3; // closed, and its steps were taken
// The mark of a node that does not wait on the propagation stack.
constexpr int16_t kOffStack = -2;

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
constexpr uint16_t kReachSeen = 0x400;

// A strict search that has expanded this many nodes without reaching its goal looks whether
// it can reach the goal at all: first whether the goal sits in a small pocket that no route
// enters (units standing round it, say), looking at no more than kPocketCells cells from the
// goal, then by a walk over everything the search could reach. Either answer is exact; the
// check costs less than the search would spend finding no route, and a search that gets this
// far is a long one anyway.
constexpr int kReachCheckAfter = 64;
constexpr int kPocketCells = 64;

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
    queue_.reset(new (std::nothrow) int16_t[HEX_CELL_COUNT]);
    childSteps_.reset(new (std::nothrow) ChildStep[PATH_NODE_POOL * 6]);
    childStamp_.reset(new (std::nothrow) uint32_t[PATH_NODE_POOL]);
    childCount_.reset(new (std::nothrow) uint8_t[PATH_NODE_POOL]);
    stackBelow_.reset(new (std::nothrow) int16_t[PATH_NODE_POOL]);
    stackAbove_.reset(new (std::nothrow) int16_t[PATH_NODE_POOL]);
    blocks_.reset(new (std::nothrow) OpenBlock[kMaxBlocks]);
    blockOrder_.reset(new (std::nothrow) int16_t[kMaxBlocks]);
    slots_.reset(new (std::nothrow) HexSlot[HEX_CELL_COUNT]);
    f_.reset(new (std::nothrow) float[PATH_NODE_POOL]);
    g_.reset(new (std::nothrow) float[PATH_NODE_POOL]);
    if (!nodes_ || !queue_ || !childSteps_ || !childStamp_ || !childCount_ || !stackBelow_ || !stackAbove_ ||
        !blocks_ || !blockOrder_ || !slots_ || !f_ || !g_) {
        nodes_.reset();
        return;
    }
    for (int i = 0; i < PATH_NODE_POOL; ++i)
        stackAbove_[i] = kOffStack;
    std::memset(static_cast<void*>(slots_.get()), 0, sizeof(HexSlot) * HEX_CELL_COUNT);
    std::memset(childStamp_.get(), 0, sizeof(uint32_t) * PATH_NODE_POOL);
    world_ = World().point;
    Neighbours();
}

PathSearchContext::~PathSearchContext() = default;

void PathSearchContext::BeginSearch()
{
    if (++generation_ == 0) {
        std::memset(static_cast<void*>(slots_.get()), 0, sizeof(HexSlot) * HEX_CELL_COUNT);
        std::memset(childStamp_.get(), 0, sizeof(uint32_t) * PATH_NODE_POOL);
        generation_ = 1;
    }
    if (nodeCount_ > kFirstFreeNode)
        nodesTaken_ += uint64_t(nodeCount_ - kFirstFreeNode);
    ++searches_;
    nodeCount_ = kFirstFreeNode;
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
    for (int k = b->count; k > at; --k) // a few entries: cheaper than a library call
        b->items[k] = b->items[k - 1];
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

// The steps of a node that was expanded, none for one that was not (yet): asked of the
// expansion's own rules the first time a search needs them and kept for the rest of it, since
// a node that propagation reaches is often reached again. A node is never asked while its own
// expansion runs: nothing it reaches can make it cheaper, so propagation never pushes it.
int PathSearchContext::ChildSteps(int node, const ChildStep*& out)
{
    ChildStep* kept = &childSteps_[node * 6];
    out = kept;
    if (nodes_[node].state != kExpanded)
        return 0;
    if (childStamp_[node] == generation_)
        return childCount_[node];
    Step steps[6];
    int n = (this->*stepsFrom_)(node, steps, -INFINITY, 0);
    for (int k = 0; k < n; ++k)
        kept[k] = {steps[k].slot->node, steps[k].dir, steps[k].cost, steps[k].straightCost};
    childStamp_[node] = generation_;
    childCount_[node] = uint8_t(n);
    return n;
}

void PathSearchContext::SetCost(int node, float g)
{
    // Costs only ever fall, so an open node that keeps its place stays within its block's bound.
    PathNode& x = nodes_[node];
    x.g = g;
    g_[node] = g;
    x.f = g + x.h;
    f_[node] = x.f;
}

// The propagation stack holds a node at most once: pushing a node that already waits moves it
// to the top. Its older place would be reached only after it had been worked with its latest
// cost, and nothing would change then, so the order of the work is that of a stack that keeps
// every push, in at most one cell per node.
void PathSearchContext::Push(int node)
{
    if (stackAbove_[node] != kOffStack) {
        int above = stackAbove_[node];
        int below = stackBelow_[node];
        if (above >= 0)
            stackBelow_[above] = int16_t(below);
        else
            stackTop_ = below;
        if (below >= 0)
            stackAbove_[below] = int16_t(above);
    }
    stackBelow_[node] = int16_t(stackTop_);
    stackAbove_[node] = -1;
    if (stackTop_ >= 0)
        stackAbove_[stackTop_] = int16_t(node);
    stackTop_ = node;
}

int PathSearchContext::Pop()
{
    int node = stackTop_;
    stackTop_ = stackBelow_[node];
    if (stackTop_ >= 0)
        stackAbove_[stackTop_] = -1;
    stackAbove_[node] = kOffStack;
    return node;
}

void PathSearchContext::Propagate(int from)
{
    // An expanded node that became cheaper hands its children their cost again at once: its
    // own plus the step as its present route makes it (a new parent may turn a straight step
    // into a turn). A child that gets cheaper takes it as its parent and does the same in turn,
    // last pushed first, each node's children in the order its expansion reached them, until
    // nothing is left to pass on. Costs only fall here, so every node still costs at least
    // what its parent does and no node becomes its own ancestor.
    propagated_ = true;
    Push(from);
    while (stackTop_ >= 0) {
        int qi = Pop();
        const ChildStep* steps;
        int n = ChildSteps(qi, steps);
        const float qg = g_[qi];
        const int qDir = nodes_[qi].parentDir;
        for (int k = 0; k < n; ++k) {
            int xi = steps[k].node;
            float g = qg + StepAsTaken(steps[k], qDir);
            if (!(g_[xi] > g))
                continue;
            nodes_[xi].parent = int16_t(qi);
            nodes_[xi].parentDir = steps[k].dir;
            SetCost(xi, g);
            Push(xi);
        }
    }
}

// Propagation passes on only what got cheaper. A node whose parent came by a new way keeps
// its cost when the step from that parent turned dearer through it (straight on before, a
// turn now), so after a propagation the costs along the goal's chain are worked out once more
// from the start, each step as the chain takes it. Which route was found does not change.
void PathSearchContext::PriceChain(int goalNode)
{
    int16_t* chain = queue_.get();
    int length = 0;
    for (int p = goalNode; p >= 0 && length < HEX_CELL_COUNT; p = nodes_[p].parent)
        chain[length++] = int16_t(p);
    for (int i = length - 2; i >= 0; --i) {
        int parent = chain[i + 1];
        int child = chain[i];
        const ChildStep* steps;
        int n = ChildSteps(parent, steps);
        for (int k = 0; k < n; ++k)
            if (steps[k].node == child) {
                SetCost(child, g_[parent] + StepAsTaken(steps[k], nodes_[parent].parentDir));
                break;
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
        int o = s.node;
        if (g_[o] > g) {
            // No node costs less than its parent (each took its parent's cost plus a step of at
            // least 0, and costs only fall), so the new parent never descends from this node.
            nodes_[o].parent = int16_t(parent);
            nodes_[o].parentDir = int16_t(dir);
            SetCost(o, g);
            // An open node keeps its place in the list; one already expanded passes it on.
            if (nodes_[o].state != kOpen)
                Propagate(o);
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
int PathSearchContext::StepsFrom(int index, Step* out, float atMost, uint16_t skip)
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
        // A step costs at least 0, so a node that already costs no more than atMost gains
        // nothing from it; an expansion (atMost: the expanded node's cost) need not price it.
        // Cells marked with a skip flag are of no interest to the caller either.
        if ((ms.flags & skip) || (ms.node >= 0 && g_[ms.node] <= atMost))
            continue;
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
    int n = StepsFrom<Target, Air, Units, Lenient>(index, steps, g_[index], 0);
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
    // Nodes past the start are only ever made for hexes on the map, so a start or goal off it
    // gives no route, in every kind of search, unless the two are the same hex.
    if (start != goal && (startCell_ < 0 || goalCell_ < 0))
        return nullptr;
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
    using StepsFn = int (PathSearchContext::*)(int, Step*, float, uint16_t);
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
    propagated_ = false;
    // A lenient search always finds a route, made by what it explored, so it never asks. A
    // target search may step onto its target at any cost, which the walk back from the goal
    // does not allow for; the walk over what the search could reach takes the search's own
    // steps, so it answers for target searches too.
    bool reachCheck = !lenient && goalCell_ >= 0;
    for (int expanded = 0;; ++expanded) {
        int n = OpenPop();
        if (n < 0)
            return nullptr;
        if (nodes_[n].hex == goal) {
            if (propagated_)
                PriceChain(n);
            return &nodes_[n];
        }
        if (!(this->*expand)(n))
            return nullptr;
        if (reachCheck && expanded == kReachCheckAfter && ((!target && GoalWalledIn()) || !GoalReachable()))
            return nullptr;
    }
}

// Walks back from the goal over every step that could lead into it, with rules looser than the
// search's (any cost but 0 may be entered), so that it reaches at least every cell from which a
// route could reach the goal. Found whole without meeting the start: no route exists.
bool PathSearchContext::GoalWalledIn()
{
    int16_t* queue = queue_.get();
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

// Every hex the search can reach from the start, whatever the costs: the steps are those its
// expansions take (the same function decides them), so the goal is among them exactly when the
// search would, in the end, reach it. The pool cannot run out on this grid (one node per hex),
// so a goal left out means that the open list would run empty first.
bool PathSearchContext::GoalReachable()
{
    if (startCell_ < 0)
        return false;
    int16_t* queue = queue_.get();
    int head = 0, tail = 0;
    Slot(startCell_).flags |= kReachSeen;
    queue[tail++] = int16_t(startCell_);
    // A spare pool entry (the open list's head, which holds nothing) stands for each cell.
    PathNode& probe = nodes_[1];
    while (head < tail) {
        int x = queue[head++];
        probe.cell = int16_t(x);
        probe.hex = HexFromCellIndex(x);
        Step steps[6];
        int n = (this->*stepsFrom_)(1, steps, -INFINITY, kReachSeen);
        for (int k = 0; k < n; ++k) {
            HexSlot& ms = *steps[k].slot;
            if (steps[k].cell == goalCell_)
                return true;
            ms.flags |= kReachSeen;
            queue[tail++] = steps[k].cell;
        }
    }
    return false;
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
