// A* route search over the hex grid.
//
// Step costs come from the grid (HexGrid::GetStepCost); hexes where a unit of the mover's
// layer stands may cost double or block passage (PathMode); going straight on costs 1% less;
// the danger term adds the mover's threat / 15 per hex; with the target flag the goal is a unit
// or structure to attack or capture, entered only as the route's last step.
//
// The search's pop order is part of its result: the open list is ordered by f at insertion
// (a new node goes before the first node whose current f is at least its own, so the newest of
// equal values comes first) and is not re-sorted when a node improves. The order is kept
// exactly while nodes are found by hex through an index and the open list is held in blocks
// with upper bounds of their f values, so a search costs microseconds, not a list scan per
// step.
//
// A route's total cost is the sum of its own steps. When a cheaper way to a node already
// expanded turns up, the node takes the new parent and passes the change on at once, through
// a stack, to the nodes its expansion reached: a child that becomes cheaper through it takes
// it as parent, at its cost plus the step as its present route makes it (going straight on
// depends on where it came from), and passes that on in turn, until nothing is left to pass
// on. Only what gets cheaper is passed on, so after a propagation the goal's chain is priced
// once more, step by step, for the route's cost. Searches in which no expanded node improves
// are not touched by this.
//
// A search whose start or goal lies off the map answers at once that there is no route (unless
// the two are the same hex). A strict search for a goal that no route can reach answers early
// with the same result: at once when the grid's route regions (HexGrid::BuildRouteRegions,
// looked over again by the first search after cells were handed out for writing) put start
// and goal apart, and after a while of searching when a walk back from the goal finds it
// walled in (units standing round it, say) or a walk over everything the search could reach
// misses it. A target search, which may step onto its target at any cost, is answered early
// only by that last walk, which takes the search's own steps; a lenient search always
// searches.
//
// Every searching thread has its own PathSearchContext (pools, lists, occupancy cache, danger
// switch); the grid and the unit lookups are only read during a search.
#pragma once

#include <cstdint>
#include <memory>

#include "battle/HexGrid.h"

inline constexpr int PATH_NODE_POOL = 4000;
// Propagation holds each waiting node once, so it never needs more cells than there are
// nodes; this older bound of its stack is no longer a limit of the search.
inline constexpr int PATH_STACK_POOL = 3000;

struct PathNode
{
    HexCoord hex;
    float f = 0.0f; // g + h
    float g = 0.0f; // cost from the start
    float h = 0.0f; // 5 x world distance to the goal
    int16_t parent = -1;
    int16_t cell = -1;     // HexCellIndex of hex; -1 off the map
    int16_t parentDir = 6; // the step from the parent, 6 for the start
    int16_t state = 0;

    HexCoord GetHex() const { return hex; }
};

class PathSearchContext
{
public:
    PathSearchContext();
    virtual ~PathSearchContext();
    PathSearchContext(const PathSearchContext&) = delete;
    PathSearchContext& operator=(const PathSearchContext&) = delete;

    // False when the pools could not be made; every search then finds no route.
    bool IsUsable() const { return nodes_ != nullptr; }

    // The danger term for later searches of this context.
    void SetDangerCost(bool on) { danger_ = on; }
    bool GetDangerCost() const { return danger_; }
    // The unit lookups this context's searches use (a planner's own view); null: the grid's.
    void SetOccupancy(const HexOccupancy* units) { units_ = units; }
    const HexOccupancy* GetOccupancy() const { return units_; }
    // The scratch layer whose ferry flags and threat the searches read; null: the grid's main
    // layer.
    void SetLayer(const HexScratchLayer* layer) { layer_ = layer; }
    const HexScratchLayer* GetLayer() const { return layer_; }

    // One search: the goal's node, whose parent chain leads back to the start node, or null
    // when there is no route. The lenient search prices impassable steps at 100 instead of
    // refusing them. The node lives until the next search of this context.
    const PathNode* FindPath(HexCoord start, HexCoord goal, const HexGrid& grid, UnitType type, int mode,
                             bool target, bool lenient = false);
    const PathNode* ParentOf(const PathNode* node) const
    {
        return node && node->parent >= 0 ? &nodes_[node->parent] : nullptr;
    }
    // Nodes taken from the pool by the last search (the start node and the two list heads
    // included).
    int NodesTaken() const { return nodeCount_; }
    // Searches begun and nodes they took past the fixed heads, over this context's life; only
    // read by whoever measures the searches, never by a search.
    uint64_t SearchesBegun() const { return searches_; }
    uint64_t NodesTakenInAll() const { return nodesTaken_ + uint64_t(nodeCount_ > 3 ? nodeCount_ - 3 : 0); }

private:
    struct OpenBlock;
    struct HexSlot;
    // One step of an expansion, its cost twice: as a turn and straight on. Which one applies
    // depends on the expanded node's own parent, which can change later.
    struct Step
    {
        HexSlot* slot;
        int16_t cell;
        int16_t dir;
        bool mayExhaust; // a step whose node the pool must have room for
        float cost;
        float straightCost;
    };

    void BeginSearch();
    template <bool Target, bool Air, bool Units, bool Lenient> bool Expand(int node);
    template <bool Target, bool Air, bool Units, bool Lenient>
    int StepsFrom(int node, Step* out, float atMost, uint16_t skip);
    // A step of an expanded node as propagation needs it: the node it reaches.
    struct ChildStep
    {
        int16_t node;
        int16_t dir;
        float cost;
        float straightCost;
    };
    int ChildSteps(int node, const ChildStep*& out);
    bool AddOrUpdate(int parent, float parentG, int parentDir, HexSlot& slot, int cell, int dir, float cost,
                     float straightCost);
    void Propagate(int from);
    void Push(int node);
    int Pop();
    void SetCost(int node, float g);
    void PriceChain(int goalNode);
    bool GoalWalledIn();
    bool GoalReachable();
    template <bool Air> float StepCostTo(const HexSlot& from, float fromCost, HexSlot& toSlot, int toCell);
    float CostOf(HexSlot& slot, int cell);
    bool OccupiedOf(HexSlot& slot, int cell);
    void EnsureUnit(HexSlot& slot, int cell);
    HexSlot& Slot(int cell);
    void OpenInsert(int node);
    void RepackOpen();
    int OpenPop();

    std::unique_ptr<PathNode[]> nodes_;
    int nodeCount_ = 0;
    uint64_t searches_ = 0;
    uint64_t nodesTaken_ = 0; // of the searches before the last one
    // The propagation stack, linked through the nodes: the node below and above each one that
    // waits (-1 at the ends), and the top (-1 when empty, as it is outside a propagation).
    std::unique_ptr<int16_t[]> stackBelow_;
    std::unique_ptr<int16_t[]> stackAbove_;
    int stackTop_ = -1;
    bool propagated_ = false; // whether the current search passed an improvement on
    // The walk back from the goal that looks for a walled-in goal, and the goal's chain.
    std::unique_ptr<int16_t[]> queue_;
    // Each node's steps once propagation has asked for them, six per node, valid while the
    // node's stamp is the search's generation.
    std::unique_ptr<ChildStep[]> childSteps_;
    std::unique_ptr<uint32_t[]> childStamp_;
    std::unique_ptr<uint8_t[]> childCount_;
    std::unique_ptr<OpenBlock[]> blocks_;
    std::unique_ptr<int16_t[]> blockOrder_;
    int blockCount_ = 0;
    int orderHead_ = 0;
    int orderCount_ = 0;
    int headSkip_ = 0; // entries already popped from the head block
    std::unique_ptr<HexSlot[]> slots_;
    // The nodes' f and g values again, packed: the open list's scans and the cost compares
    // touch these far more often than the rest of a node.
    std::unique_ptr<float[]> f_;
    std::unique_ptr<float[]> g_;
    const Vec2* world_ = nullptr;
    uint32_t generation_ = 0;

    bool danger_ = false;
    const HexOccupancy* units_ = nullptr;
    const HexScratchLayer* layer_ = nullptr;

    // The current search.
    const HexCell* cells_ = nullptr;
    int startCell_ = -1;
    int goalCell_ = -1;
    const HexOccupancy* searchUnits_ = nullptr;
    const HexScratchLayer* searchLayer_ = nullptr;
    UnitTerrainCosts costs_;
    UnitType type_ = UT_NONE;
    bool air_ = false;
    int mode_ = 0;
    bool lenient_ = false;
    int (PathSearchContext::*stepsFrom_)(int, Step*, float, uint16_t) = nullptr;
    Vec2 goalWorld_;
    const Structure* goalStructure_ = nullptr;
};

// The calling thread's context: the one bound to it, else one of its own made on first use.
PathSearchContext& GetThreadPathContext();
// Binds a context to the calling thread (null: back to the thread's own). The computer player
// binds the context it owns on its planning thread.
void BindPathSearchContext(PathSearchContext* context);

// Searches with the calling thread's context.
const PathNode* FindPath(HexCoord start, HexCoord goal, const HexGrid& grid, UnitType type, int mode,
                         bool target);
const PathNode* FindPathLenient(HexCoord start, HexCoord goal, const HexGrid& grid, UnitType type, int mode,
                                bool target);
// The danger switch of the calling thread's searches.
void SetPathDangerCost(bool on);

// Load and release hooks: the main thread's context, bound to the calling thread.
void CreatePathPools();
void FreePathPools();
