// The route search written plainly, step by step as the game's rules give it: linked open and
// closed lists searched linearly, an unsorted insert walk, no caches. Slow, and kept only to
// check the real search against it.
//
// It works the map's rules out for itself from the raw cells (validity, neighbours, world
// points, terrain and step costs), so a mistake in the grid's own helpers cannot pass on both
// sides. The route-cost tests price routes with the same rules.
#pragma once

#include <vector>

#include "battle/HexGrid.h"

namespace reference {

bool IsValid(HexCoord h);
// The neighbour in a direction 0..5; false when it is off the map.
bool Neighbour(HexCoord h, int dir, HexCoord& out);
// The direction from a to its neighbour b, 6 when they are not neighbours.
int DirectionBetween(HexCoord a, HexCoord b);
// 5 x the distance between the world points of two hexes.
float Heuristic(HexCoord a, HexCoord b);
const HexCell& CellAt(const HexGrid& grid, HexCoord h);
float TerrainCost(const HexGrid& grid, HexCoord h, UnitType type, const HexScratchLayer& layer);
float StepCost(const HexGrid& grid, HexCoord from, HexCoord to, UnitType type, const HexOccupancy* units,
               const HexScratchLayer& layer);
// Whether a unit of the mover's layer stands on the hex; the start hex never counts.
bool Occupied(const HexOccupancy* units, HexCoord hex, HexCoord start, bool airMover);

} // namespace reference

class ReferencePathSearch
{
public:
    struct Node
    {
        float f = 0.0f;
        float g = 0.0f;
        int parent = -1;
        int children[7] = {-1, -1, -1, -1, -1, -1, -1};
        float childCost[7] = {};     // the step as a turn
        float childStraight[7] = {}; // the same step straight on
        int next = -1;
        HexCoord hex;
    };

    ReferencePathSearch(const HexGrid& grid, const HexOccupancy* units, const HexScratchLayer* layer,
                        bool danger)
        : grid_(grid), units_(units), layer_(layer), danger_(danger), pool_(4000)
    {
    }

    // The goal's node index, or -1.
    int FindPath(HexCoord start, HexCoord goal, UnitType type, int mode, bool target, bool lenient);
    bool FindRoute(HexCoord start, HexCoord goal, Route& out, UnitType type, int mode, bool target,
                   bool lenient);
    const Node& NodeAt(int i) const { return pool_[i]; }
    int NodesTaken() const { return nextNode_; }

private:
    int TakeNode();
    void OpenInsert(int node);
    int PopBestOpen();
    int FindInList(int head, HexCoord hex) const;
    bool IsOccupied(HexCoord hex) const;
    bool Expand(int node);
    bool GoesStraight(int parent, HexCoord to) const;
    bool AddOrUpdate(int parent, HexCoord hex, float cost, float straightCost);
    void AppendChild(int parent, int child, float cost, float straightCost);
    float RecordedStep(int parent, int slot) const;
    bool IsAncestor(int ancestor, int node) const;
    void Wait(int node);
    void Propagate();
    void RederiveTree();
    const Structure* StructureOn(HexCoord h) const;

    const HexGrid& grid_;
    const HexOccupancy* units_;
    const HexScratchLayer* layer_;
    bool danger_;
    std::vector<Node> pool_;
    int nextNode_ = 0;
    std::vector<int> waiting_; // closed nodes whose cost changed, not yet passed on
    int openHead_ = -1;
    int closedHead_ = -1;
    UnitType type_ = UT_NONE;
    bool air_ = false;
    int mode_ = 0;
    bool target_ = false;
    bool lenient_ = false;
    HexCoord start_, goal_;
    const Structure* goalStructure_ = nullptr;
};
