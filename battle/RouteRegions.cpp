// Route regions: which cells could ever be joined by a route, per movement class, so that a
// strict search for a goal no route can reach answers at once instead of exhausting the map.
//
// Units only ever make a step dearer (doubled, the APC surcharge, the danger term) or forbid
// it, so with every cost column at least 0 a step is possible exactly when the terrain rules
// allow it; which columns are passable and whether the mover flies is all that matters. Cells
// that can be entered are joined when a step between them is possible in either direction;
// that is more than the search can walk (the sea is entered only from sea or shore), never
// less.
#include "battle/RouteRegions.h"

#include "battle/HexGrid.h"

#include <memory>
#include <mutex>
#include <new>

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

// What every class shares: each cell's valid neighbours, those a ground mover may step to
// (levels and the sea's edge allowing, the target enterable or not), and whether the search
// expands the cell. Found once per build.
struct Topology
{
    int16_t next[HEX_CELL_COUNT][6];
    uint8_t anySteps[HEX_CELL_COUNT];
    uint8_t groundSteps[HEX_CELL_COUNT];
    bool expandable[HEX_CELL_COUNT];

    explicit Topology(const HexCell* cells)
    {
        for (int a = 0; a < HEX_CELL_COUNT; ++a) {
            HexCoord h = HexFromCellIndex(a);
            anySteps[a] = groundSteps[a] = 0;
            expandable[a] = Expandable(cells[a]);
            for (int dir = 0; dir < 6; ++dir) {
                HexCoord n;
                next[a][dir] = -1;
                if (!HexNeighbour(h, dir, n))
                    continue;
                int b = HexCellIndex(n);
                next[a][dir] = int16_t(b);
                anySteps[a] |= uint8_t(1u << dir);
                if (StepAllowed(cells[a], cells[b], false))
                    groundSteps[a] |= uint8_t(1u << dir);
            }
        }
    }
};

// Cells that can be entered join their regions through every step between them. A cell that
// cannot be entered is reached by no route; it can only be a start, which the query looks
// past itself.
void LabelClass(const HexCell* cells, const Topology& topology, uint32_t key, uint16_t* label)
{
    UnitTerrainCosts p = ClassCosts(key);
    bool air = (key & RouteRegionTable::kAirBit) != 0;
    const uint8_t* steps = air ? topology.anySteps : topology.groundSteps;
    bool enterable[HEX_CELL_COUNT];
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        enterable[i] =
            IsValidHex(HexFromCellIndex(i)) && HexGrid::TerrainCostFor(cells[i], p, kNoOverlay) > 0.0f;

    int16_t up[HEX_CELL_COUNT];
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        up[i] = int16_t(i);
    for (int a = 0; a < HEX_CELL_COUNT; ++a) {
        if (!enterable[a] || !topology.expandable[a])
            continue;
        for (int dir = 0; dir < 6; ++dir) {
            int b = topology.next[a][dir];
            if (!(steps[a] & (1u << dir)) || !enterable[b])
                continue;
            // The older root stays: cells are joined in index order, so the trees stay flat.
            int ra = Root(up, a), rb = Root(up, b);
            if (ra < rb)
                up[rb] = int16_t(ra);
            else if (rb < ra)
                up[ra] = int16_t(rb);
        }
    }
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        label[i] = uint16_t(Root(up, i));
}

RouteRegionTable::CellSource SourceOf(const HexCell& c)
{
    return {c.terrain, c.objectKind, c.subType, c.level, c.paved};
}

} // namespace

std::shared_ptr<const RouteRegionTable> HexGrid::MakeRouteRegions() const
{
    std::unique_ptr<RouteRegionTable> made(new (std::nothrow) RouteRegionTable());
    if (!made)
        return nullptr; // no regions: every search searches
    RouteRegionTable& t = *made;
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        t.source[i] = SourceOf(cells_[i]);
    if (costs_) {
        std::unique_ptr<Topology> topology(new (std::nothrow) Topology(cells_));
        if (!topology)
            return nullptr;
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
            LabelClass(cells_, *topology, uint32_t(key), t.label[t.count]);
            ++t.count;
        }
    }
    return std::shared_ptr<const RouteRegionTable>(std::move(made));
}

void HexGrid::BuildRouteRegions()
{
    std::lock_guard<std::mutex> guard(regionsLock_);
    regions_.store(MakeRouteRegions(), std::memory_order_release);
    regionsFresh_.store(true, std::memory_order_release);
}

std::shared_ptr<const RouteRegionTable> HexGrid::CurrentRouteRegions() const
{
    if (regionsFresh_.load(std::memory_order_acquire))
        return regions_.load(std::memory_order_acquire);
    std::lock_guard<std::mutex> guard(regionsLock_);
    std::shared_ptr<const RouteRegionTable> t = regions_.load(std::memory_order_acquire);
    if (regionsFresh_.load(std::memory_order_acquire))
        return t;
    // Cells handed out for writing are mostly only read, or written in fields no route depends
    // on (script state, say): then the labels still hold and only the compare is paid.
    bool same = t != nullptr;
    for (int i = 0; i < HEX_CELL_COUNT && same; ++i)
        same = t->source[i] == SourceOf(cells_[i]);
    if (!same) {
        t = MakeRouteRegions();
        regions_.store(t, std::memory_order_release);
    }
    regionsFresh_.store(true, std::memory_order_release);
    return t;
}

bool HexGrid::RouteRegionsSeparate(HexCoord start, HexCoord goal, const UnitTerrainCosts& costs, bool air,
                                   const HexScratchLayer& layer) const
{
    if (start == goal)
        return false;
    // The search only ever holds valid hexes past its start.
    if (!IsValidHex(start) || !IsValidHex(goal))
        return true;
    std::shared_ptr<const RouteRegionTable> regions = CurrentRouteRegions();
    if (!regions)
        return false;
    int64_t key = RegionKey(costs, air);
    if (key < 0)
        return false;
    const RouteRegionTable& t = *regions;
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
