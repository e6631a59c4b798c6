// The land vehicles: the turreted tanks, the anti-aircraft gun, the artillery and the rocket
// launcher on the shared turret rig, and the APC and the Truck, which carry infantry and
// resupply their neighbours.
#include <memory>

#include "battle/HexCoord.h"
#include "battle/TeamList.h"
#include "units/UnitBase.h"
#include "units/classes/TurretRig.h"
#include "units/classes/UnitClassMakers.h"
#include "units/classes/VehicleUnits.h"

namespace {

// Builds one vehicle object per request: MakeVehicleUnit switches on the type and hands the caller
// sole ownership of the result. The turreted classes add no behaviour of their own; each passes
// the rig table found for its type to TurretRig. The APC and the Truck derive straight from
// UnitBase, build their model in their constructors and answer the cargo or resupply queries
// through overrides. The classes sit in an unnamed namespace, so other sources can reach them only
// through the maker.
constexpr int kWheeledMove = 29;
constexpr int kWheeledStop = 30;

// The table lookup is dereferenced at once, so a table for the type must exist before
// construction; the same holds for the other rig classes.
class LightTankUnit final : public TurretRig
{
public:
    explicit LightTankUnit(Team* team) : TurretRig(*FindTurretRigTable(UT_LIGHT_TANK), team) {}
};

class MedTankUnit final : public TurretRig
{
public:
    explicit MedTankUnit(Team* team) : TurretRig(*FindTurretRigTable(UT_MED_TANK), team) {}
};

class HeavyTankUnit final : public TurretRig
{
public:
    explicit HeavyTankUnit(Team* team) : TurretRig(*FindTurretRigTable(UT_HEAVY_TANK), team) {}
};

class MlrsUnit final : public TurretRig
{
public:
    explicit MlrsUnit(Team* team) : TurretRig(*FindTurretRigTable(UT_MLRS), team) {}
};

class ArtilleryUnit final : public TurretRig
{
public:
    explicit ArtilleryUnit(Team* team) : TurretRig(*FindTurretRigTable(UT_ARTILLERY), team) {}
};

class AntiAirUnit final : public TurretRig
{
public:
    explicit AntiAirUnit(Team* team) : TurretRig(*FindTurretRigTable(UT_ANTIAIR), team) {}
};

class ApcUnit final : public UnitBase
{
public:
    // The model is built in this body because virtual calls made from UnitBase's own constructor
    // would not yet reach the overrides below.
    explicit ApcUnit(Team* team) : UnitBase(team) { BuildModelFromPrototype(); }

    UnitType GetType() const override { return UT_APC; }
    std::string_view GetMaterialName() const override { return "apc"; }
    bool CanCarryType(UnitType type) const override { return ApcCanCarry(type); }
    bool IsTransport() const override { return true; }
    int GetMoveSoundId() const override { return kWheeledMove; }
    int GetStopSoundId() const override { return kWheeledStop; }
};

class TruckUnit final : public UnitBase
{
public:
    explicit TruckUnit(Team* team) : UnitBase(team) { BuildModelFromPrototype(); }

    UnitType GetType() const override { return UT_TRUCK; }
    int GetMoveSoundId() const override { return kWheeledMove; }
    int GetStopSoundId() const override { return kWheeledStop; }

    // The pointer cast yields null for a Unit that is not a UnitBase, which ends the test as false
    // before any member is called. Sides are compared by team kind, not by team pointer, and
    // airborne units are refused.
    bool CanResupply(const Unit& unit) const override
    {
        const UnitBase* other = dynamic_cast<const UnitBase*>(&unit);
        return other && other->GetTeamKind() == GetTeamKind() && !other->IsAirborne() &&
               other->NeedsSupplies(1.0f, false);
    }

    // Stops at the first adjacent unit that passes CanResupply, so it tells whether one exists,
    // not which.
    bool HasUnitToResupply() const override
    {
        const TeamList* list = GetTeamList();
        if (!list)
            return false;
        for (int dir = 0; dir < 6; ++dir) {
            HexCoord n;
            // A direction without a neighbour is skipped before n is used.
            if (!HexNeighbour(GetHex(), dir, n))
                continue;
            const Unit* u = list->FindUnitAt(n);
            if (u && u != this && CanResupply(*u))
                return true;
        }
        return false;
    }
};

} // namespace

// Defined outside the unnamed namespace because the header declares it for other sources.
bool ApcCanCarry(int type)
{
    return IsInfantryType(type);
}

std::unique_ptr<UnitBase> MakeVehicleUnit(UnitType type, Team* team)
{
    switch (type) {
    case UT_LIGHT_TANK:
        return std::make_unique<LightTankUnit>(team);
    case UT_MED_TANK:
        return std::make_unique<MedTankUnit>(team);
    case UT_HEAVY_TANK:
        return std::make_unique<HeavyTankUnit>(team);
    case UT_MLRS:
        return std::make_unique<MlrsUnit>(team);
    case UT_ARTILLERY:
        return std::make_unique<ArtilleryUnit>(team);
    case UT_APC:
        return std::make_unique<ApcUnit>(team);
    case UT_TRUCK:
        return std::make_unique<TruckUnit>(team);
    case UT_ANTIAIR:
        return std::make_unique<AntiAirUnit>(team);
    // A vehicle type added without its own case ends up here.
    default:
        return nullptr;
    }
}
