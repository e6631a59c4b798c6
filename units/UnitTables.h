// The two unit tables, "Units/BasicParams" and "Units/Damage", read once at boot and only read
// afterwards (from the main thread and the planning thread alike).
//
// Table row r is unit type r; row 0 and column 0 are not read (they hold a header and a name).
// A missing cell reads 0; a table that cannot be read leaves its array all zero.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "battle/UnitCostProvider.h"
#include "units/UnitTypes.h"

struct UnitBasicParams
{
    float movePoints = 0.0f;   // column 1: per turn, the maximum
    float featureCost = 0.0f;  // 2
    float feature2Cost = 0.0f; // 3
    float raisedCost = 0.0f;   // 4: the grid's paved Land and Shore; pads on land cost twice this
    float landCost = 0.0f;     // 5
    float seaCost = 0.0f;      // 6: pads on sea cost twice this
    float shoreCost = 0.0f;    // 7
    float riverCost = 0.0f;    // 8
    int32_t minRange = 0;      // 10, in hexes
    int32_t maxRange = 0;      // 11
    int32_t lineOfFire = 0;    // 12 as 0/1: attacks need a clear line
    float maxFuel = 0.0f;      // 13: 0 = no fuel used
    int32_t maxAmmo = 0;       // 14: 0 = unlimited
    int32_t price = 0;         // 9
    int32_t stepsPerHex = 0;   // 15: fixed steps to walk one hex
    int32_t versus[4] = {};    // 16..19: shop ratings against infantry, vehicles, air, ships
};

// A table as rows of text cells, the form the CSV reader yields.
using TableCellRows = std::vector<std::vector<std::string>>;

class UnitTables : public UnitCostProvider
{
public:
    UnitTables() = default;
    ~UnitTables() override = default;

    void Clear();
    // Zero every row, then fill types 1..24 from the rows given.
    void LoadBasicParams(const TableCellRows& rows);
    void LoadDamage(const TableCellRows& rows);

    // A zero row for a type outside 1..24.
    const UnitBasicParams& GetBasicParams(int type) const;
    int GetUnitCost(int type) const { return GetBasicParams(type).price; }
    // The factor an attacker's hit does to a target type (table percent x 0.01); 0: it cannot
    // damage that type. 0 for types outside 1..24.
    float GetDamage(int attacker, int target) const;

    UnitTerrainCosts GetTerrainCosts(UnitType type) const override;

private:
    UnitBasicParams params_[UNIT_TYPE_COUNT];
    float damage_[UNIT_TYPE_COUNT][UNIT_TYPE_COUNT] = {};
};

// The process-wide tables.
UnitTables& GetUnitTables();
// Reads both tables through the data files into GetUnitTables(); a table that cannot be read
// stays all zero. Returns whether both were read.
bool LoadUnitTables();

const UnitBasicParams* GetBasicParams(int type);
int GetUnitCost(int type);

// The lowest price among the types of a category that the shops sell and that the level lets
// be bought; 1,000,000,000 when there is none.
int CheapestUnitCost(int category, const std::function<bool(UnitType)>& buyable);
int CheapestSeaUnitCost(const std::function<bool(UnitType)>& buyable);
int CheapestAirUnitCost(const std::function<bool(UnitType)>& buyable);
int CheapestVehicleCost(const std::function<bool(UnitType)>& buyable);
int CheapestInfantryCost(const std::function<bool(UnitType)>& buyable);
