// Feeds arbitrary bytes to the two unit tables: the first four bytes (little-endian) give the
// length of the "Units/BasicParams" text, the rest is the "Units/Damage" text. With whatever
// the tables then hold, every type takes the field on a small map against an enemy: it walks a
// route, fights (damage, odds, estimate, hit, counter-attack) and lays its threat on a planner's
// layer. Values from damaged tables (NaN, huge steps per hex and ranges, negatives, short rows)
// must give no crash, no hang and no overflow.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "../battle/BattleTestSupport.h"
#include "battle/Level.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/CsvTable.h"
#include "units/UnitBase.h"
#include "units/UnitTables.h"

namespace {

// Every walk is cut off after this many fixed steps, whatever the table's steps per hex.
constexpr int kWalkSteps = 60;

TableCellRows RowsOf(std::span<const uint8_t> bytes)
{
    TableCellRows rows;
    std::unique_ptr<CsvTable> table = ParseCsvTable(bytes);
    if (!table)
        return rows;
    for (int r = 0; r < table->RowCount(); ++r) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int c = 0; c < table->CellCount(r); ++c)
            row.emplace_back(table->TextAt(r, c));
    }
    return rows;
}

const std::vector<uint8_t>& MapBytes()
{
    // 12 x 12 land with a raised block, a river column, a strip of sea and a feature.
    static const std::vector<uint8_t> map = WriteMapFile(12, 12, 12, 2, [](int c, int r) {
        MapRecord m;
        if (c == 4)
            m.terrain = TERRAIN_RIVER;
        if (r >= 10)
            m.terrain = TERRAIN_SEA;
        if (c >= 7 && c <= 9 && r >= 2 && r <= 4)
            m.level = 1;
        if (c == 2 && r == 6) {
            m.objectKind = CELL_OBJECT_FEATURE;
            m.subType = 1;
        }
        return m;
    });
    return map;
}

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void Fight(UnitBase& a, UnitBase& t, HexGrid& grid, HexScratchLayer& planner)
{
    const float damage = a.GetAttackDamage(t);
    Check(!std::isnan(damage));
    const int odds = t.GetOddsPercent(a);
    Check(odds >= 0 && odds <= 100);
    const float estimate = t.EstimateDamageFrom(a, 0.5f);
    Check(estimate >= 0.0f && estimate <= 1.0f);
    a.CanAttackTarget(&t);
    t.TakeDamage(damage, &a);
    Check(t.GetHealth() >= 0.0f && t.GetHealth() <= 1.0f);
    t.CanCounterAttack(&a);
    FillContext quiet;
    quiet.layer = &planner;
    quiet.effects = false;
    quiet.pose.hex = MakeHexCoord(5, 5);
    t.CanCounterAttack(&a, quiet);
    a.AddThreat(grid, quiet);
}

void Walk(UnitBase& u, HexGrid& grid, int direction)
{
    grid.FillMovePoints(0.0f);
    grid.FloodMoveRange(u.Fields().hex, u, u.GetMaxMovePoints());
    Route& r = u.GetRoute();
    r.Clear();
    r.start = u.Fields().hex;
    r.stepCount = 3;
    for (int i = 0; i < 3; ++i)
        r.directions[i] = (direction + i) % 6;
    u.Fields().moveStartPoints = u.GetMovePoints();
    u.Fields().moveStep = 0;
    u.SetState(UNIT_ACTING);
    for (int step = 0; step < kWalkSteps && !u.IsMoveDone(); ++step) {
        u.UpdateMove();
        Check(!std::isnan(u.Fields().position.x) && !std::isnan(u.Fields().position.z));
    }
    Check(!(u.Fields().fuel < 0.0f));
    u.SetState(UNIT_IDLE);
    u.StopMoveSound();
    u.CanMove();
    u.UpdateFlightHeight();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t split = 0;
    if (size >= 4)
        std::memcpy(&split, data, 4);
    const size_t rest = size >= 4 ? size - 4 : 0;
    const size_t basicSize = split < rest ? split : rest;
    const uint8_t* text = size >= 4 ? data + 4 : data;
    UnitTables& tables = GetUnitTables();
    tables.LoadBasicParams(RowsOf(std::span<const uint8_t>(text, basicSize)));
    tables.LoadDamage(RowsOf(std::span<const uint8_t>(text + basicSize, rest - basicSize)));
    InstallUnitEntryPoints();

    // One battle for every input: only its units and the tables change.
    static BattleHosts hosts;
    static Level* level = nullptr;
    static TeamList* list = nullptr;
    if (!level) {
        level = new Level(hosts);
        list = new TeamList(hosts);
        level->GetHexGrid().SetCostProvider(&tables);
        if (!level->LoadLevelWithMap("Fuzz/NoSuchFolder", MapBytes()))
            std::abort();
        level->AttachTeamList(list);
        level->GetHexGrid().SetTeamList(list);
    }
    HexGrid& grid = level->GetHexGrid();
    // The route regions follow the new costs.
    grid.SetCostProvider(&tables);
    Team* blue = list->FindOrCreateTeam(TEAM_BLUE);
    Team* enemy = list->FindOrCreateTeam(TEAM_ENEMY);
    auto planner = std::make_unique<HexScratchLayer>();
    for (int t = 1; t <= 24; ++t) {
        const HexCoord hex = MakeHexCoord(1 + t % 9, 1 + t % 7);
        HexCoord next;
        HexNeighbour(hex, t % 6, next);
        auto* u =
            static_cast<UnitBase*>(blue->FindUnitById(blue->SpawnUnit(UnitType(t), hex, 0, false, 1.0f)));
        auto* e = static_cast<UnitBase*>(
            enemy->FindUnitById(enemy->SpawnUnit(UnitType(25 - t), next, 0, false, 1.0f)));
        if (u && e) {
            Walk(*u, grid, t % 6);
            for (int round = 0; round < 3; ++round) {
                Fight(*u, *e, grid, *planner);
                Fight(*e, *u, grid, *planner);
            }
            bool none = false;
            Check(u->GetFuelShare(none) >= 0.0f && u->GetAmmoShare(none) >= 0.0f);
            u->NeedsSupplies(1.0f, false);
            u->Resupply(1);
        }
        for (Team* team : {blue, enemy}) {
            for (int slot = 0; slot < TEAM_UNIT_SLOTS; ++slot)
                if (Unit* v = team->GetUnit(slot))
                    v->SetState(UNIT_DEAD);
            team->RemoveDeadUnits();
        }
    }
    FillContext quiet;
    quiet.layer = planner.get();
    quiet.effects = false;
    grid.BuildThreatMap(*enemy, quiet);
    tables.Clear();
    return 0;
}
