// Route regions: which cells could ever be joined by a route, per movement class, so that a
// strict search for a goal no route can reach answers at once instead of exhausting the map.
//
// Units only ever make a step dearer (doubled, the APC surcharge, the danger term) or forbid
// it, so with every cost column at least 0 a step is possible exactly when the terrain rules
// allow it; which columns are passable and whether the mover flies is all that matters. Cells
// are joined when a step between them is possible in either direction; that is more than the
// search can walk (the sea is entered only from sea or shore), never less.
#include "battle/RouteRegions.h"

#include "battle/HexGrid.h"

namespace {

// Labels are built without the ferry landings of any layer; searches on a layer with some
// do not use them unless the sea is open to the mover anyway.
constexpr uint16_t kNoOverlay = 0;

// -1 when a column is negative or not a number: such tables are not labelled.
int64_t RegionKey(const UnitTerrainCosts& c, bool air)
{
    const float columns[7] = {c.feature, c.feature2, c.paved, c.land, c.sea, c.shore, c.river};
    uint32_t key = air ? RouteRegionTable::kAirBit : 0;
    for (int i = 0; i < 7; ++i) {
        if (!(columns[i] >= 0.0f))
            return -1;
        if (columns[i] > 0.0f)
            key |= 1u << i;
    }
    return key;
}

int Root(int16_t* up, int i)
{
    while (up[i] != i) {
        up[i] = up[up[i]];
        i = up[i];
    }
    return i;
}

UnitTerrainCosts ClassCosts(uint32_t key)
{
    UnitTerrainCosts p;
    float* column = &p.feature;
    for (int i = 0; i < 7; ++i)
        column[i] = (key & (1u << i)) ? 1.0f : 0.0f;
    return p;
}

// A cell the search expands when it reaches it.
bool Expandable(const HexCell& c)
{
    return c.terrain != TERRAIN_NONE &&
           !(c.objectKind == CELL_OBJECT_STRUCTURE && c.subType != STRUCTURE_BUILD_PAD);
}

// A step that the terrain allows between two neighbours, given the target may be entered.
bool StepAllowed(const HexCell& from, const HexCell& to, bool air)
{
    if (air)
        return true;
    if (to.terrain == TERRAIN_SEA && from.terrain != TERRAIN_SEA && from.terrain != TERRAIN_SHORE)
        return false;
    int d = to.level - from.level;
    return d >= -1 && d <= 1;
}

// Cells that can be entered join their regions through every step between them. A cell that
// cannot be entered is reached by no route; it can only be a start, which the query looks
// past itself.
void LabelClass(const HexCell* cells, uint32_t key, uint16_t* label)
{
    UnitTerrainCosts p = ClassCosts(key);
    bool air = (key & RouteRegionTable::kAirBit) != 0;
    bool enterable[HEX_CELL_COUNT];
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        enterable[i] =
            IsValidHex(HexFromCellIndex(i)) && HexGrid::TerrainCostFor(cells[i], p, kNoOverlay) > 0.0f;

    int16_t up[HEX_CELL_COUNT];
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        up[i] = int16_t(i);
    for (int a = 0; a < HEX_CELL_COUNT; ++a) {
        if (!enterable[a] || !Expandable(cells[a]))
            continue;
        HexCoord h = HexFromCellIndex(a);
        for (int dir = 0; dir < 6; ++dir) {
            HexCoord n;
            if (!HexNeighbour(h, dir, n))
                continue;
            int b = HexCellIndex(n);
            if (!enterable[b] || !StepAllowed(cells[a], cells[b], air))
                continue;
            int ra = Root(up, a), rb = Root(up, b);
            if (ra != rb)
                up[ra] = int16_t(rb);
        }
    }
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        label[i] = uint16_t(Root(up, i));
}

} // namespace

void HexGrid::BuildRouteRegions()
{
    regionsFresh_.store(false, std::memory_order_relaxed);
    if (!regions_)
        regions_ = std::make_unique<RouteRegionTable>();
    RouteRegionTable& t = *regions_;
    t.count = 0;
    if (costs_) {
        for (int type = UT_TROOPER; type <= UT_DOOR; ++type) {
            int64_t key = RegionKey(costs_->GetTerrainCosts(UnitType(type)), IsAirType(type));
            if (key < 0)
                continue;
            bool known = false;
            for (int i = 0; i < t.count; ++i)
                known = known || t.key[i] == uint32_t(key);
            if (known || t.count == UNIT_TYPE_COUNT)
                continue;
            t.key[t.count] = uint32_t(key);
            LabelClass(cells_, uint32_t(key), t.label[t.count]);
            ++t.count;
        }
    }
    regionsFresh_.store(true, std::memory_order_release);
}

bool HexGrid::RouteRegionsSeparate(HexCoord start, HexCoord goal, const UnitTerrainCosts& costs, bool air,
                                   const HexScratchLayer& layer) const
{
    if (!regionsFresh_.load(std::memory_order_acquire) || !regions_ || start == goal)
        return false;
    // The search only ever holds valid hexes past its start.
    if (!IsValidHex(start) || !IsValidHex(goal))
        return true;
    int64_t key = RegionKey(costs, air);
    if (key < 0)
        return false;
    const RouteRegionTable& t = *regions_;
    int slot = -1;
    for (int i = 0; i < t.count && slot < 0; ++i)
        if (t.key[i] == uint32_t(key))
            slot = i;
    if (slot < 0)
        return false;
    if (!(key & RouteRegionTable::kSeaBit)) {
        // A ferry landing lets any mover onto that sea cell.
        uint16_t any = 0;
        for (int i = 0; i < HEX_CELL_COUNT; ++i)
            any |= layer.overlay[i];
        if (any & HEX_OVERLAY_FERRY_LANDING)
            return false;
    }
    const uint16_t* label = t.label[slot];
    int s = HexCellIndex(start);
    uint16_t goalLabel = label[HexCellIndex(goal)];
    if (label[s] == goalLabel)
        return false;
    // The start itself may be a cell no route enters; its first steps say where it leads.
    const HexCell& from = cells_[s];
    if (!Expandable(from))
        return true;
    UnitTerrainCosts p = ClassCosts(uint32_t(key));
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        if (!HexNeighbour(start, dir, n))
            continue;
        const HexCell& to = cells_[HexCellIndex(n)];
        if (label[HexCellIndex(n)] == goalLabel && TerrainCostFor(to, p, kNoOverlay) > 0.0f &&
            StepAllowed(from, to, air))
            return false;
    }
    return true;
}
