// The gate family's classes: none of its own yet, so its types are plain units.
#include "units/UnitBase.h"
#include "units/classes/UnitClassMakers.h"

std::unique_ptr<UnitBase> MakeGateUnit(UnitType type, Team* team)
{
    (void)type;
    (void)team;
    return nullptr;
}
