// The units' services that the battle calls and that are not members of a unit: unit creation,
// the order makers, the table rows, the cheapest prices, the team-material cache, the
// projectiles' busy test and the effect templates the markers and structures clone.
//
// The battle cannot include the units, so these are one table of entry points that the units
// install at start-up (InstallUnitEntryPoints in units/UnitTables.h) and that tests replace with
// fakes. An empty entry answers neutrally: no unit, no order, no template, zero rows, nothing
// affordable, no projectile busy.
//
// The table is installed before any battle runs and only read afterwards, from the main thread
// and the planning thread alike; installing while either runs is not allowed.
#pragma once

#include <functional>
#include <memory>

#include "battle/HexCoord.h"
#include "battle/Route.h"
#include "battle/UnitBasicParams.h"
#include "battle/UnitType.h"

class SceneNode;
class Team;
class Unit;
class UnitAction;

// Whether the running level lets a type be bought.
using UnitBuyableTest = std::function<bool(UnitType)>;

// The four shops' kinds of units, for the cheapest-price queries.
enum UnitShopCategory : int32_t
{
    UNIT_SHOP_INFANTRY = 0,
    UNIT_SHOP_VEHICLE = 1,
    UNIT_SHOP_AIR = 2,
    UNIT_SHOP_SEA = 3,
};

// What the cheapest-price queries answer when nothing can be bought.
inline constexpr int UNIT_COST_NONE = 1000000000;

// The three fireworks colours of the battle-end effects.
enum FireworksColour : int32_t
{
    FIREWORKS_RED = 0,
    FIREWORKS_GREEN = 1,
    FIREWORKS_YELLOW = 2,
};

struct UnitEntryPoints
{
    // A unit of the type for the team, not yet placed; id 0 takes the next serial id. Called
    // under the unit-factory lock, which the maker itself takes.
    std::function<std::unique_ptr<Unit>(UnitType, Team*, int)> createUnit;
    std::function<std::unique_ptr<UnitAction>(HexCoord)> moveAction;
    std::function<std::unique_ptr<UnitAction>(const Route&)> routeMoveAction;
    std::function<std::unique_ptr<UnitAction>(Unit*)> loadCargoAction;
    std::function<std::unique_ptr<UnitAction>(int)> killAction;
    // Rows 0..24 of "Units/BasicParams"; null: every row zero.
    const UnitBasicParams* basicParams = nullptr;
    std::function<int(UnitShopCategory, const UnitBuyableTest&)> cheapestCost;
    std::function<void()> clearTeamMaterialCache;
    std::function<bool()> projectilesBusy;
    // "Particles/ComboFlare" and the three "Particles/Combo_fireworks_..." prototypes.
    std::function<SceneNode*()> flareTemplate;
    std::function<SceneNode*(FireworksColour)> fireworksTemplate;
};

// Replaces the whole table (an empty UnitEntryPoints restores the neutral answers).
void InstallUnitEntryPoints(const UnitEntryPoints& entries);
const UnitEntryPoints& GetUnitEntryPoints();

// A unit of the type for the team (a type outside 1..24 is the maker's to map); null when no
// maker is installed.
std::unique_ptr<Unit> CreateUnit(UnitType type, Team* team, int unitId);
// Kind 10: walk to the destination, the route worked out on the first step.
std::unique_ptr<UnitAction> MakeMoveAction(HexCoord destination);
// Kind 1: follow a copy of the route.
std::unique_ptr<UnitAction> MakeRouteMoveAction(const Route& route);
// Kind 4: load the cargo, or unload what is carried when cargo is null.
std::unique_ptr<UnitAction> MakeLoadCargoAction(Unit* cargo);
// Kind 11: the unit dies without a killer; finished 1 skips the death effects.
std::unique_ptr<UnitAction> MakeKillAction(int finished);

// Never null: a zero row for a type outside 1..24 or before the tables are installed.
const UnitBasicParams* GetBasicParams(int type);
// The price of the cheapest type of the shop that canBeBought allows (null: every type);
// UNIT_COST_NONE when there is none.
int CheapestInfantryCost(const UnitBuyableTest& canBeBought);
int CheapestVehicleCost(const UnitBuyableTest& canBeBought);
int CheapestAirUnitCost(const UnitBuyableTest& canBeBought);
int CheapestSeaUnitCost(const UnitBuyableTest& canBeBought);
void ClearTeamMaterialCache();
// ProjectileManager::IsBusy of the battle's projectiles.
bool AreProjectilesBusy();
SceneNode* GetFlareTemplate();
SceneNode* GetFireworksTemplate(FireworksColour colour);
