// Decoding of the unit tables from rows of cells, and the queries over them.
#include "units/UnitTables.h"

#include <cmath>

#include "core/CsvTable.h"
#include "units/ProjectileManager.h"
#include "units/UnitBase.h"
#include "units/UnitOrders.h"
#include "units/UnitResources.h"
#include "units/UnitsHost.h"

namespace {

std::string_view CellAt(const TableCellRows& rows, int row, int column)
{
    if (row < 0 || row >= int(rows.size()) || column < 0 || column >= int(rows[row].size()))
        return {};
    return rows[row][column];
}

// Costs, ranges and damage are never negative, and a cell that is not a number reads 0.
int IntCell(const TableCellRows& rows, int row, int column)
{
    int v = ParseCellInt(CellAt(rows, row, column));
    return v < 0 ? 0 : v;
}

float FloatCell(const TableCellRows& rows, int row, int column)
{
    float v = ParseCellFloat(CellAt(rows, row, column));
    return std::isfinite(v) && v > 0.0f ? v : 0.0f;
}

const UnitBasicParams kZeroParams{};

constexpr int kMaxStepsPerHex = 250;

// The types the four shops list: infantry, vehicles, aircraft and ships.
constexpr int kShopTypes[] = {
    UT_TROOPER,  UT_ENGINEER,   UT_SNIPER,  UT_GRENADIER, UT_GRUNT,     UT_SUPERSOLDIER, UT_LIGHT_TANK,
    UT_MED_TANK, UT_HEAVY_TANK, UT_MLRS,    UT_ARTILLERY, UT_APC,       UT_TRUCK,        UT_ANTIAIR,
    UT_SKYHOOK,  UT_BOMBER,     UT_FIGHTER, UT_FERRY,     UT_DESTROYER, UT_CRUISER,      UT_AEGIS};

} // namespace

void UnitTables::Clear()
{
    for (UnitBasicParams& p : params_)
        p = UnitBasicParams();
    for (auto& row : damage_)
        for (float& d : row)
            d = 0.0f;
}

void UnitTables::LoadBasicParams(const TableCellRows& rows)
{
    for (UnitBasicParams& p : params_)
        p = UnitBasicParams();
    for (int t = UT_TROOPER; t <= UT_DOOR; ++t) {
        UnitBasicParams& p = params_[t];
        p.movePoints = FloatCell(rows, t, 1);
        p.featureCost = FloatCell(rows, t, 2);
        p.feature2Cost = FloatCell(rows, t, 3);
        p.raisedCost = FloatCell(rows, t, 4);
        p.landCost = FloatCell(rows, t, 5);
        p.seaCost = FloatCell(rows, t, 6);
        p.shoreCost = FloatCell(rows, t, 7);
        p.riverCost = FloatCell(rows, t, 8);
        p.price = IntCell(rows, t, 9);
        p.minRange = IntCell(rows, t, 10);
        p.maxRange = IntCell(rows, t, 11);
        // Any non-zero cell asks for a line of fire, a negative one included.
        p.lineOfFire = ParseCellInt(CellAt(rows, t, 12)) != 0 ? 1 : 0;
        p.maxFuel = FloatCell(rows, t, 13);
        p.maxAmmo = IntCell(rows, t, 14);
        // A unit walks a hex in at least one step, so the walk never divides by zero, and in at
        // most 250 (five seconds), so a damaged table cannot stall a turn.
        int steps = IntCell(rows, t, 15);
        p.stepsPerHex = steps < 1 ? 1 : (steps > kMaxStepsPerHex ? kMaxStepsPerHex : steps);
        for (int i = 0; i < 4; ++i)
            p.versus[i] = IntCell(rows, t, 16 + i);
    }
}

void UnitTables::LoadDamage(const TableCellRows& rows)
{
    for (auto& row : damage_)
        for (float& d : row)
            d = 0.0f;
    for (int a = UT_TROOPER; a <= UT_DOOR; ++a)
        for (int t = UT_TROOPER; t <= UT_DOOR; ++t)
            damage_[a][t] = float(IntCell(rows, a, t)) * 0.01f;
}

const UnitBasicParams& UnitTables::GetBasicParams(int type) const
{
    return IsValidUnitType(type) ? params_[type] : kZeroParams;
}

float UnitTables::GetDamage(int attacker, int target) const
{
    if (!IsValidUnitType(attacker) || !IsValidUnitType(target))
        return 0.0f;
    return damage_[attacker][target];
}

UnitTerrainCosts UnitTables::GetTerrainCosts(UnitType type) const
{
    const UnitBasicParams& p = GetBasicParams(type);
    UnitTerrainCosts c;
    c.feature = p.featureCost;
    c.feature2 = p.feature2Cost;
    c.paved = p.raisedCost;
    c.land = p.landCost;
    c.sea = p.seaCost;
    c.shore = p.shoreCost;
    c.river = p.riverCost;
    return c;
}

UnitTables& GetUnitTables()
{
    static UnitTables tables;
    return tables;
}

int GetUnitCost(int type)
{
    return GetUnitTables().GetUnitCost(type);
}

int CheapestUnitCost(int category, const UnitBuyableTest& buyable)
{
    // Only what a shop sells counts: the General and the Door share categories with shop
    // types, and a cheap one would make a bankrupt side look as if it could still buy.
    int best = 1000000000;
    for (int t : kShopTypes) {
        if (UnitCategoryOfType(t) != category || (buyable && !buyable(UnitType(t))))
            continue;
        int price = GetUnitCost(t);
        best = price < best ? price : best;
    }
    return best;
}

void InstallUnitEntryPoints()
{
    UnitEntryPoints entries = GetUnitEntryPoints();
    entries.createUnit = [](UnitType type, Team* team, int id) -> std::unique_ptr<Unit> {
        return CreateUnitBase(type, team, id);
    };
    entries.clearTeamMaterialCache = [] { ClearUnitTeamMaterialCache(); };
    entries.flareTemplate = [] { return GetUnitEffectPrototype(EFFECT_COMBO_FLARE); };
    entries.fireworksTemplate = [](FireworksColour colour) { return GetFireworksPrototype(colour); };
    entries.basicParams = GetUnitTables().Rows();
    entries.projectilesBusy = [] {
        const ProjectileManager* projectiles = GetUnitsHost().GetProjectiles();
        return projectiles && projectiles->IsBusy() != 0;
    };
    entries.cheapestCost = [](UnitShopCategory shop, const UnitBuyableTest& buyable) {
        static constexpr int kCategories[] = {UNIT_CATEGORY_INFANTRY, UNIT_CATEGORY_VEHICLE,
                                              UNIT_CATEGORY_AIR, UNIT_CATEGORY_SEA};
        return shop >= 0 && shop < 4 ? CheapestUnitCost(kCategories[shop], buyable) : UNIT_COST_NONE;
    };
    InstallUnitOrderMakers(entries);
    InstallUnitEntryPoints(entries);
}
