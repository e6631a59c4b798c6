// What stands on the hexes, as the grid's costs and the route search see it.
//
// The teams and structures implement this; a planner passes its own view (its planned moves
// and losses hide or show units), the main thread the plain one. Lookups are only read while a
// search runs, so a search may remember what it found.
#pragma once

#include "battle/HexCoord.h"
#include "battle/UnitType.h"

class Unit;
class Structure;

struct HexOccupant
{
    const Unit* unit = nullptr; // identity only; never dereferenced by the map code
    UnitType type = UT_NONE;
    bool inGroundLayer = false; // the unit's IsInLayer(0)
    bool inAirLayer = false;    // the unit's IsInLayer(1)

    bool InLayer(bool airborne) const { return airborne ? inAirLayer : inGroundLayer; }
};

class HexOccupancy
{
public:
    virtual ~HexOccupancy() = default;
    // The unit on the hex, ground units preferred (a carried unit answers as its carrier);
    // false when none.
    virtual bool FindUnitAt(HexCoord hex, HexOccupant& out) const = 0;
    // The airborne unit on the hex; false when none.
    virtual bool FindAirUnitAt(HexCoord hex, HexOccupant& out) const = 0;
    // The structure covering a structure cell; null when none.
    virtual const Structure* FindStructureAt(HexCoord hex) const
    {
        (void)hex;
        return nullptr;
    }
    // The team kind that owns a structure now (captures change it), 0..4.
    virtual int GetStructureOwner(const Structure* structure) const
    {
        (void)structure;
        return 0;
    }
};
