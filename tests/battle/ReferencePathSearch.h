// The route search written plainly, step by step as the game's rules give it: linked open and
// closed lists searched linearly, an unsorted insert walk, no caches. Slow, and kept only to
// check the real search against it.
#pragma once

#include <vector>

#include "battle/HexGrid.h"

class ReferencePathSearch
{
public:
    struct Node
    {
        float f = 0.0f;
        float g = 0.0f;
        int parent = -1;
        int children[7] = {-1, -1, -1, -1, -1, -1, -1};
        float childCost[7] = {};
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
    bool AddOrUpdate(int parent, HexCoord hex, float cost);
    void AppendChild(int parent, int child, float cost);
    void Propagate(int node);
    const Structure* StructureOn(HexCoord h) const;

    const HexGrid& grid_;
    const HexOccupancy* units_;
    const HexScratchLayer* layer_;
    bool danger_;
    std::vector<Node> pool_;
    int nextNode_ = 0;
    int nextCell_ = 0;
    std::vector<int> stack_;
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
