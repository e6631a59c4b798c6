// The range fills exactly as their recursions read, with nothing pruned: the reference that the
// pruned fills are compared with. It has its own neighbour table and costs and shares no code
// with the fills; it looks units and structures up in the same team list and calls the same
// unit operations. Exponential: keep budgets small.
#pragma once

#include <vector>

#include "battle/HexGrid.h"
#include "battle/Route.h"

class StructureManager;
class Team;
class TeamList;
class Unit;

class LiteralFills
{
public:
    LiteralFills(const HexGrid& grid, const UnitCostProvider& costs, TeamList& teams, HexScratchLayer& layer,
                 const LineOfFireProvider* lineOfFire)
        : grid_(grid), costs_(costs), teams_(teams), layer_(layer), lineOfFire_(lineOfFire)
    {
    }

    long entries = 0; // recursion entries, for the benchmark

    void MarkUnitRanges(Unit& unit, bool withTargetCheck);
    void ComputeMoveRange(Unit& unit);
    void FloodMoveRange(HexCoord hex, Unit& unit, float p);
    void FloodCargoRange(HexCoord hex, Unit& unit, float p);
    void FloodAttackRange(HexCoord hex, int s, int minimum, int maximum, int originLevel, Unit* unit);
    void FloodStrikeRange(HexCoord hex, int s, int minimum, int maximum, int originLevel, Unit* unit);
    void MarkHexesWithin(HexCoord hex, int s, int steps);
    void MarkAttackRangeFrom(Unit& unit, HexCoord hex, bool skipLineOfFire, bool withTargetCheck);
    void MarkStrikeReach(Unit& unit);
    int CountTargetsInRange(Unit& unit);
    void ClearAttackMarks(Unit& unit, bool staticOnly);
    void FilterByLineOfFire(Unit& unit, HexCoord from);
    void MarkFerryLandings(int teamKind);
    void MarkUnloadHexes(Unit& unit);
    // Part of a threat pass: the move points are not touched.
    void AddThreatSequence(Unit& unit);

    float TerrainCost(HexCoord h, UnitType type) const;
    float StepCost(HexCoord from, HexCoord to, UnitType type) const;

private:
    bool Neighbour(HexCoord h, int dir, HexCoord& out) const;
    bool Valid(HexCoord h) const;
    int Index(HexCoord h) const { return h.column * 38 + h.row; }
    const HexCell& Cell(HexCoord h) const { return *grid_.GetCell(h); }
    uint16_t& Flags(HexCoord h) { return layer_.overlay[Index(h)]; }
    void Fill(HexCoord hex, int s, int minimum, int maximum, int originLevel, Unit* unit, bool strike);
    int Reach(const HexCell& cell, int maximum, int originLevel, Unit* unit, bool strike) const;
    void ClearReach(HexCoord hex, int s, int minimum, int maximum, int originLevel, Unit* unit,
                    std::vector<int>& fewest);
    void ClearAll(uint16_t mask);

    const HexGrid& grid_;
    const UnitCostProvider& costs_;
    TeamList& teams_;
    HexScratchLayer& layer_;
    const LineOfFireProvider* lineOfFire_;
};
