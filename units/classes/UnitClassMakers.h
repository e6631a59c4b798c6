// The unit classes by family. Each maker answers the types of its family with that family's
// class and null for every other type (or while the family has no class of its own), so the
// factory falls back to a plain unit of the type.
#pragma once

#include <memory>

#include "battle/UnitType.h"

class Team;
class UnitBase;

std::unique_ptr<UnitBase> MakeInfantryUnit(UnitType type, Team* team);
std::unique_ptr<UnitBase> MakeGateUnit(UnitType type, Team* team);
std::unique_ptr<UnitBase> MakeVehicleUnit(UnitType type, Team* team);
std::unique_ptr<UnitBase> MakeAirUnit(UnitType type, Team* team);
std::unique_ptr<UnitBase> MakeSeaUnit(UnitType type, Team* team);
