// The entry-point table and the free functions over it.
#include "battle/UnitServices.h"

#include "battle/Unit.h"

namespace {

// Passes the battle's requests for units, orders, table rows, prices and effects on to functions
// held in one program-wide table. InstallUnitEntryPoints copies a table into the static here, and
// the other functions read it through this accessor, testing an entry before they call it. The
// static is built on first use, so a call made before any installation finds an empty table.
UnitEntryPoints& Entries()
{
    static UnitEntryPoints entries;
    return entries;
}

// Shared by all failed lookups, so callers can dereference without a test. Its zeros keep their
// table meaning: no move points, but also unlimited ammo.
const UnitBasicParams kZeroRow{};

int Cheapest(UnitShopCategory category, const UnitBuyableTest& canBeBought)
{
    const UnitEntryPoints& e = Entries();
    return e.cheapestCost ? e.cheapestCost(category, canBeBought) : UNIT_COST_NONE;
}

} // namespace

void InstallUnitEntryPoints(const UnitEntryPoints& entries)
{
    // Copies the basicParams pointer, not the rows, so the row array must outlive its use here.
    Entries() = entries;
}

const UnitEntryPoints& GetUnitEntryPoints()
{
    return Entries();
}

std::unique_ptr<Unit> CreateUnit(UnitType type, Team* team, int unitId)
{
    const UnitEntryPoints& e = Entries();
    return e.createUnit ? e.createUnit(type, team, unitId) : nullptr;
}

std::unique_ptr<UnitAction> MakeMoveAction(HexCoord destination)
{
    const UnitEntryPoints& e = Entries();
    return e.moveAction ? e.moveAction(destination) : nullptr;
}

std::unique_ptr<UnitAction> MakeRouteMoveAction(const Route& route)
{
    const UnitEntryPoints& e = Entries();
    return e.routeMoveAction ? e.routeMoveAction(route) : nullptr;
}

std::unique_ptr<UnitAction> MakeLoadCargoAction(Unit* cargo)
{
    const UnitEntryPoints& e = Entries();
    return e.loadCargoAction ? e.loadCargoAction(cargo) : nullptr;
}

std::unique_ptr<UnitAction> MakeKillAction(int finished)
{
    const UnitEntryPoints& e = Entries();
    return e.killAction ? e.killAction(finished) : nullptr;
}

const UnitBasicParams* GetBasicParams(int type)
{
    const UnitBasicParams* rows = Entries().basicParams;
    // The type is the index itself, with no offset: type 24 reads rows[24], so the array needs 25
    // rows.
    return rows && IsValidUnitType(type) ? &rows[type] : &kZeroRow;
}

int CheapestInfantryCost(const UnitBuyableTest& canBeBought)
{
    return Cheapest(UNIT_SHOP_INFANTRY, canBeBought);
}
int CheapestVehicleCost(const UnitBuyableTest& canBeBought)
{
    return Cheapest(UNIT_SHOP_VEHICLE, canBeBought);
}
int CheapestAirUnitCost(const UnitBuyableTest& canBeBought)
{
    return Cheapest(UNIT_SHOP_AIR, canBeBought);
}
int CheapestSeaUnitCost(const UnitBuyableTest& canBeBought)
{
    return Cheapest(UNIT_SHOP_SEA, canBeBought);
}

void ClearTeamMaterialCache()
{
    const UnitEntryPoints& e = Entries();
    if (e.clearTeamMaterialCache)
        e.clearTeamMaterialCache();
}

bool AreProjectilesBusy()
{
    const UnitEntryPoints& e = Entries();
    // With no entry, a caller waiting for projectiles to finish is not held up.
    return e.projectilesBusy ? e.projectilesBusy() : false;
}

SceneNode* GetFlareTemplate()
{
    const UnitEntryPoints& e = Entries();
    return e.flareTemplate ? e.flareTemplate() : nullptr;
}

SceneNode* GetFireworksTemplate(FireworksColour colour)
{
    const UnitEntryPoints& e = Entries();
    // May be null, so test the result before cloning it.
    return e.fireworksTemplate ? e.fireworksTemplate(colour) : nullptr;
}
