// The unit tables' terrain-cost columns, as the grid reads them. The units implement this over
// their loaded tables, so the map code needs no unit header.
#pragma once

#include "battle/UnitType.h"

// Columns 2..8 of a unit type's basic parameters; 0 means impassable.
struct UnitTerrainCosts
{
    float feature = 0.0f;  // a map feature of any sub-type but 2 and 6..8
    float feature2 = 0.0f; // a feature of sub-type 2
    float paved = 0.0f;    // paved Land or Shore (the tables call it raised ground)
    float land = 0.0f;
    float sea = 0.0f;
    float shore = 0.0f;
    float river = 0.0f;
};

class UnitCostProvider
{
public:
    virtual ~UnitCostProvider() = default;
    // All zero for a type outside 1..24.
    virtual UnitTerrainCosts GetTerrainCosts(UnitType type) const = 0;
};
