// The unit factory: each family's class for its types, else a plain class per type that answers
// its type's constants and tints the material its model is made with.
#include <memory>

#include "units/UnitBase.h"
#include "units/classes/UnitClassMakers.h"

namespace {

// The material of each type's model that takes the team colour (as the models name them).
const char* const kMaterialNames[UNIT_TYPE_COUNT] = {
    "standardmaterial",   // none
    "standardmaterial",   // Trooper
    "standardmaterial",   // Engineer
    "standardmaterial",   // LightTank
    "Material",           // MedTank
    "Material",           // HeavyTank
    "standardmaterial",   // MLRS
    "standardmaterial",   // Artillery
    "apc",                // APC
    "standardmaterial",   // Truck
    "Material",           // Ferry
    "body",               // Skyhook
    "bomber_helicopter",  // Bomber
    "fighter_helicopter", // Fighter
    "standardmaterial",   // Sniper
    "standardmaterial",   // AntiAir
    "grenadier",          // Grenadier
    "standardmaterial",   // Grunt
    "submarine",          // Submarine
    "destoyer",           // Destroyer
    "cruiser",            // Cruiser
    "anitair boat",       // Aegis
    "genralisimo",        // General
    "standardmaterial",   // SuperSoldier
    "qy_wall_gate",       // Door
};

class PlainUnit final : public UnitBase
{
public:
    PlainUnit(UnitType type, Team* team) : UnitBase(team), type_(type) { BuildModelFromPrototype(); }

    UnitType GetType() const override { return type_; }
    std::string_view GetMaterialName() const override { return kMaterialNames[type_]; }

private:
    UnitType type_;
};

} // namespace

std::unique_ptr<UnitBase> CreateUnitBase(UnitType type, Team* team, int unitId)
{
    LockGuard guard(UnitFactoryLock());
    const UnitType t = IsValidUnitType(type) ? type : UT_LIGHT_TANK;
    std::unique_ptr<UnitBase> unit;
    for (auto make : {MakeInfantryUnit, MakeGateUnit, MakeVehicleUnit, MakeAirUnit, MakeSeaUnit}) {
        if ((unit = make(t, team)))
            break;
    }
    if (!unit)
        unit = std::make_unique<PlainUnit>(t, team);
    unit->Init(unit->GetMaterialName(), unitId);
    return unit;
}
