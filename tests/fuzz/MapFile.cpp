// Feeds arbitrary bytes to the map-file reader; a map that loads is then searched across, so
// damaged terrain, levels and objects also reach the route search and its regions. Then every
// range fill runs from a hex of the map, with the budget, ranges and costs read from the
// input's last bytes (NaN, negative, tiny and huge values included).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "battle/HexGrid.h"
#include "battle/PathSearch.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "battle/UnitServices.h"

namespace {

class FlatCosts : public UnitCostProvider
{
public:
    UnitTerrainCosts GetTerrainCosts(UnitType type) const override
    {
        float c = IsValidUnitType(type) ? 1.0f + float(type % 3) : 0.0f;
        return {c, c + 1.0f, c, c, c * 2.0f, c, c * 3.0f};
    }
};

// Every type costs the same, whatever the input says.
class TailCosts : public UnitCostProvider
{
public:
    float cost = 1.0f;
    UnitTerrainCosts GetTerrainCosts(UnitType type) const override
    {
        if (!IsValidUnitType(type))
            return {};
        return {cost, cost, cost, cost, cost, cost, cost};
    }
};

class FuzzUnit : public Unit
{
public:
    FuzzUnit(UnitType type, Team* team, int id) : Unit(team, id), type_(type) {}
    UnitType GetType() const override { return type_; }

private:
    UnitType type_;
};

struct Tail
{
    float budget = 0.0f;
    float cost = 0.0f;
    int32_t minimum = 0;
    int32_t maximum = 0;
    uint8_t column = 0, row = 0, type = 0, lineOfFire = 0;
};

void RunFills(HexGrid& grid, const uint8_t* data, size_t size)
{
    Tail t;
    if (size < 20)
        return;
    const uint8_t* p = data + size - 20;
    std::memcpy(&t.budget, p, 4);
    std::memcpy(&t.cost, p + 4, 4);
    std::memcpy(&t.minimum, p + 8, 4);
    std::memcpy(&t.maximum, p + 12, 4);
    t.column = p[16];
    t.row = p[17];
    t.type = p[18];
    t.lineOfFire = p[19];

    static UnitBasicParams rows[UNIT_TYPE_COUNT];
    static int nextId = 1;
    for (UnitBasicParams& r : rows) {
        r.movePoints = t.budget;
        r.minRange = t.minimum;
        r.maxRange = t.maximum;
        r.lineOfFire = t.lineOfFire & 1;
    }
    UnitEntryPoints e;
    e.createUnit = [](UnitType type, Team* team, int id) -> std::unique_ptr<Unit> {
        return std::make_unique<FuzzUnit>(type, team, id ? id : nextId++);
    };
    e.basicParams = rows;
    InstallUnitEntryPoints(e);

    TailCosts costs;
    costs.cost = t.cost;
    grid.SetCostProvider(&costs);
    auto list = std::make_unique<TeamList>();
    StructureManager structures;
    list->SetGrid(&grid);
    list->SetStructures(&structures);
    structures.SetTeamList(list.get());
    grid.SetOccupancy(list.get());
    grid.SetTeamList(list.get());
    structures.BuildFromGrid(grid);
    HexCoord h = MakeHexCoord(t.column % HEX_COLUMNS, t.row % HEX_ROWS);
    UnitType type = UnitType(1 + t.type % (UNIT_TYPE_COUNT - 1));
    Team* blue = list->FindOrCreateTeam(TEAM_BLUE);
    Team* enemy = list->FindOrCreateTeam(TEAM_ENEMY);
    Unit* u = blue->FindUnitById(blue->SpawnUnit(type, h, 0, false, 1.0f));
    HexCoord n;
    HexNeighbour(h, 3, n);
    enemy->SpawnUnit(UnitType(1 + (t.type / 24) % 24), n, 0, false, 1.0f);
    if (u) {
        u->Fields().airborne = t.type >> 7;
        u->SetMovePoints(t.budget);
        auto planner = std::make_unique<HexScratchLayer>();
        FillContext quiet;
        quiet.layer = planner.get();
        quiet.effects = false;
        for (const FillContext& c : {FillContext(), quiet}) {
            grid.MarkUnitRanges(*u, true, c);
            grid.FloodMoveRange(h, *u, t.budget, c);
            grid.FloodCargoRange(h, *u, t.budget, c);
            grid.FloodAttackRange(h, 0, t.minimum, t.maximum, grid.GetCell(h)->level, u, c);
            grid.FloodStrikeRange(h, 0, t.minimum, t.maximum, t.maximum, u, c);
            grid.MarkHexesWithin(h, 0, t.maximum, c);
            grid.MarkAttackRangeFrom(*u, h, false, true, c);
            grid.CountTargetsInRange(*u, c);
            grid.BuildThreatMap(*enemy, c);
        }
        // The strike reach repeats a fill from every reachable hex: only for budgets a turn
        // can have, so that an input runs in milliseconds.
        if (t.budget < 30.0f)
            grid.MarkStrikeReach(*u);
    }
    grid.SetTeamList(nullptr);
    grid.SetOccupancy(nullptr);
    grid.SetCostProvider(nullptr);
    structures.SetTeamList(nullptr);
    list.reset();
    InstallUnitEntryPoints(UnitEntryPoints());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FlatCosts costs;
    static PathSearchContext context;
    auto grid = std::make_unique<HexGrid>();
    grid->SetCostProvider(&costs);
    if (!grid->LoadHexMapBytes(std::span<const uint8_t>(data, size)))
        return 0;
    // Read through the const grid: the writable cell access would set the route regions aside.
    const HexGrid& loaded = *grid;
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        const HexCell& c = *loaded.GetCell(HexFromCellIndex(i));
        if (c.owner < 0 || c.owner >= TEAM_KIND_COUNT)
            std::abort();
        // Types that index the unit tables are always in range.
        if (c.objectKind == CELL_OBJECT_UNIT_START && !IsValidUnitType(c.subType))
            std::abort();
    }
    Route route;
    grid->FindRoute(context, MakeHexCoord(0, 0), MakeHexCoord(6, 5), route, UT_LIGHT_TANK, PATH_BLOCK_UNITS,
                    false);
    grid->FindRouteLenient(context, MakeHexCoord(1, 1), MakeHexCoord(3, 4), route, UT_TROOPER,
                           PATH_IGNORE_UNITS, true);
    if (route.stepCount < 0 || route.stepCount > ROUTE_MAX_STEPS)
        std::abort();
    RunFills(*grid, data, size);
    return 0;
}
