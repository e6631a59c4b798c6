// The sea units: the Ferry, which carries every surface type, the plain Submarine, and the
// three warships on the shared turret rig.
#include <memory>

#include "units/UnitBase.h"
#include "units/classes/TurretRig.h"
#include "units/classes/UnitClassMakers.h"
#include "units/classes/VehicleUnits.h"

namespace {

// The carrying rule lives in FerryCanCarry, a free function, so it can be asked without having a
// ferry at hand.
class FerryUnit final : public UnitBase
{
public:
    // The model is built here and not in UnitBase's constructor because virtual calls reach this
    // class's overrides only once the base is complete.
    explicit FerryUnit(Team* team) : UnitBase(team) { BuildModelFromPrototype(); }

    UnitType GetType() const override { return UT_FERRY; }
    std::string_view GetMaterialName() const override { return "Material"; }
    bool CanCarryType(UnitType type) const override { return FerryCanCarry(type); }
    bool IsTransport() const override { return true; }
};

class SubmarineUnit final : public UnitBase
{
public:
    explicit SubmarineUnit(Team* team) : UnitBase(team) { BuildModelFromPrototype(); }

    UnitType GetType() const override { return UT_SUBMARINE; }
    std::string_view GetMaterialName() const override { return "submarine"; }
};

class DestroyerUnit final : public TurretRig
{
public:
    // The lookup is dereferenced unchecked, so the type must keep its row in the rig tables. The
    // rig holds a reference to that static row.
    explicit DestroyerUnit(Team* team) : TurretRig(*FindTurretRigTable(UT_DESTROYER), team) {}
};

class CruiserUnit final : public TurretRig
{
public:
    explicit CruiserUnit(Team* team) : TurretRig(*FindTurretRigTable(UT_CRUISER), team) {}
};

class AegisUnit final : public TurretRig
{
public:
    explicit AegisUnit(Team* team) : TurretRig(*FindTurretRigTable(UT_AEGIS), team) {}
};

} // namespace

bool FerryCanCarry(int type)
{
    // Refuses the whole run from UT_FERRY to UT_FIGHTER, both ends included, so the answer depends
    // on the order of the UnitType values.
    return type < UT_FERRY || type > UT_FIGHTER;
}

std::unique_ptr<UnitBase> MakeSeaUnit(UnitType type, Team* team)
{
    switch (type) {
    case UT_FERRY:
        return std::make_unique<FerryUnit>(team);
    case UT_SUBMARINE:
        return std::make_unique<SubmarineUnit>(team);
    case UT_DESTROYER:
        return std::make_unique<DestroyerUnit>(team);
    case UT_CRUISER:
        return std::make_unique<CruiserUnit>(team);
    case UT_AEGIS:
        return std::make_unique<AegisUnit>(team);
    default:
        // Types that are not sea units give null, which the caller must check for.
        return nullptr;
    }
}
