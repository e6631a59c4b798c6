// The infantry family's classes: none of its own yet, so its types are plain units.
#include "units/UnitBase.h"
#include "units/classes/UnitClassMakers.h"

std::unique_ptr<UnitBase> MakeInfantryUnit(UnitType type, Team* team)
{
    (void)type;
    (void)team;
    return nullptr;
}
