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

#include "battle/UnitBasicParams.h"
#include "battle/UnitCostProvider.h"
#include "battle/UnitServices.h"
#include "units/UnitTypes.h"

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
    // Rows 0..24, row 0 all zero.
    const UnitBasicParams* Rows() const { return params_; }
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

// The price of a type from the process-wide tables.
int GetUnitCost(int type);

// The lowest price among the types of a category that the shops sell and that the level lets
// be bought; 1,000,000,000 when there is none. The battle's Cheapest...Cost calls reach these
// once InstallUnitEntryPoints has run.
int CheapestUnitCost(int category, const UnitBuyableTest& buyable);

// Installs into the battle's entry points what the units have so far: the unit factory, the
// order makers, the table rows, the cheapest costs, the team-material cache, the projectiles'
// busy test (the units' host's projectiles) and the flare and fireworks templates. Start-up
// calls it once, before any battle.
void InstallUnitEntryPoints();
