// Feeds arbitrary bytes to the map-file reader; a map that loads is then searched across, so
// damaged terrain, levels and objects also reach the route search and its regions.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "battle/HexGrid.h"
#include "battle/PathSearch.h"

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
    return 0;
}
