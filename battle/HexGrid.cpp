// Cell access, positions, costs and neighbourhood queries of the battle map.
#include "battle/HexGrid.h"

#include "battle/BattleHosts.h"
#include "battle/RouteRegions.h"
#include "battle/Team.h"
#include "core/RandomStream.h"

#include <algorithm>
#include <cmath>

namespace {

// Answers cell lookups, heights, movement costs and neighbourhood questions over one fixed array
// of cells and a main scratch layer. Lookups off the map give a blank cell or a neutral value, so
// callers can chain them without testing the hex first. Methods with a layer argument use the main
// layer when it is null, which lets a planner run the same code on its own. Units and structures
// are found through units_, and the queries cope with it being null. The writable GetCell drops
// regionsFresh_, so code that only reads should go through the const overload.
const HexCell kZeroCell{};

bool IsSeaOrShore(int terrain)
{
    return terrain == TERRAIN_SEA || terrain == TERRAIN_SHORE;
}

} // namespace

HexGrid::HexGrid() : mainLayer_(std::make_unique<HexScratchLayer>()) {}

HexGrid::~HexGrid() = default;

HexCell* HexGrid::GetCell(HexCoord h)
{
    // Dropped on every call, even for a hex off the map or a caller that only reads, because later
    // writes through the pointer cannot be seen here. The relaxed order covers the flag alone and
    // does not publish cell contents to other threads.
    regionsFresh_.store(false, std::memory_order_relaxed);
    if (!IsValidHex(h)) {
        // One per thread: the planner and the main thread may both look off the map.
        thread_local HexCell offMap;
        // Blanked on each call so that a stray write off the map is forgotten. The pointer stays
        // valid, but this thread's next lookup off the map resets what it points to.
        offMap = HexCell();
        return &offMap;
    }
    return &cells_[HexCellIndex(h)];
}

const HexCell* HexGrid::GetCell(HexCoord h) const
{
    return IsValidHex(h) ? &cells_[HexCellIndex(h)] : &kZeroCell;
}

// On failure out keeps its old contents, so the result must be tested before out is read.
bool HexGrid::GetCellCopy(HexCoord h, HexCell& out) const
{
    if (!IsValidHex(h))
        return false;
    out = cells_[HexCellIndex(h)];
    return true;
}

bool HexGrid::GetNeighbourCellCopy(HexCoord h, int dir, HexCell& out) const
{
    HexCoord n;
    if (!HexNeighbour(h, dir, n))
        return false;
    return GetCellCopy(n, out);
}

// Resets cells, main layer, theme and extents together, but leaves units_ and costs_ as they were
// set.
void HexGrid::ClearCells()
{
    regionsFresh_.store(false, std::memory_order_relaxed);
    for (HexCell& c : cells_)
        c = HexCell();
    mainLayer_->Clear();
    theme_ = 0;
    centreOffset_ = Vec3();
    halfExtent_ = Vec3();
}

void HexGrid::ClearScriptReservations()
{
    for (HexCell& c : cells_)
        c.scriptReservation = 0;
}

// Like the hotspot and trigger setters, this writes the cell directly instead of through GetCell,
// so regionsFresh_ keeps its value. A hex off the map is ignored.
void HexGrid::SetScriptReservation(HexCoord h, int unitId)
{
    if (IsValidHex(h))
        cells_[HexCellIndex(h)].scriptReservation = unitId;
}

void HexGrid::SetHotspot(HexCoord h, int flag)
{
    if (IsValidHex(h))
        cells_[HexCellIndex(h)].hotspot = flag;
}

void HexGrid::SetCellTrigger(HexCoord h, MissionScript* script)
{
    if (IsValidHex(h))
        cells_[HexCellIndex(h)].triggerScript = script;
}

uint16_t HexGrid::GetOverlayFlags(HexCoord h, const HexScratchLayer* layer) const
{
    return (layer ? *layer : *mainLayer_).OverlayAt(h);
}

void HexGrid::ClearOverlayFlags(uint16_t mask, HexScratchLayer* layer)
{
    (layer ? *layer : *mainLayer_).ClearOverlayFlags(mask);
}

void HexGrid::ClearStepMarks(HexScratchLayer* layer)
{
    (layer ? *layer : *mainLayer_).ClearStepMarks();
}

void HexGrid::FillMovePoints(float value, HexScratchLayer* layer)
{
    (layer ? *layer : *mainLayer_).FillMovePoints(value);
}

float HexGrid::GetThreat(HexCoord h, int index, const HexScratchLayer* layer) const
{
    // The index may equal UNIT_TYPE_COUNT, one past the last type: that asks for the threat summed
    // over all types.
    if (!IsValidHex(h) || index < 0 || index > UNIT_TYPE_COUNT)
        return 0.0f;
    const uint16_t* threat = (layer ? *layer : *mainLayer_).threat[HexCellIndex(h)];
    if (index < UNIT_TYPE_COUNT)
        return float(threat[index]) * 0.01f;
    // Added up as int because the 16-bit entries could overflow together. Entries of 150 and 250
    // with the rest zero give 4.0.
    int sum = 0;
    for (int i = 0; i < UNIT_TYPE_COUNT; ++i)
        sum += threat[i];
    return float(sum) * 0.01f;
}

Vec3 HexGrid::HexToWorldAtLevel(HexCoord h) const
{
    Vec2 p = HexToWorld(h);
    return Vec3(p.x, float(GetCell(h)->level) * 0.25f, p.y);
}

Vec3 HexGrid::HexToWorldOnSurface(HexCoord h) const
{
    const HexCell& c = *GetCell(h);
    Vec2 p = HexToWorld(h);
    float y = c.height;
    // Unpaved features other than the raised kind and the erased and wall-end pieces stand on
    // the bare level, not on the modelled surface height.
    if (c.objectKind == CELL_OBJECT_FEATURE && !c.paved && c.subType != FEATURE_RAISED &&
        c.subType != FEATURE_REMOVED && c.subType != FEATURE_WALL_LAST)
        y = float(c.level) * 0.25f;
    return Vec3(p.x, y + 0.001f, p.y);
}

float HexGrid::GetStandHeight(HexCoord h, bool forUnit) const
{
    if (!IsValidHex(h))
        return 0.0f;
    const HexCell& c = cells_[HexCellIndex(h)];
    if (!forUnit)
        return c.height;
    if (c.objectKind == CELL_OBJECT_FEATURE)
        return c.height + (c.subType == 1 ? 1.5f : 1.0f);
    return float(c.level) * 0.25f + 2.0f;
}

HexCoord HexGrid::PickNearestHex(const Vec3& point) const
{
    HexCoord best = NO_HEX;
    // A squared distance, so a centre must lie within 0.8 world units in all three dimensions. A
    // point far above the ground therefore picks nothing and gives NO_HEX, where WorldToHex would
    // still name a hex. Equal distances keep the lower row, then the lower column.
    float bestDistance = 0.64f;
    for (int row = 0; row < HEX_ROWS; ++row) {
        for (int column = 0; column < HEX_COLUMNS; ++column) {
            HexCoord h = MakeHexCoord(column, row);
            if (!IsValidHex(h))
                continue;
            Vec3 s = HexToWorldOnSurface(h);
            float dx = s.x - point.x, dy = s.y - point.y, dz = s.z - point.z;
            float d = dx * dx + dy * dy + dz * dz;
            if (d < bestDistance) {
                bestDistance = d;
                best = h;
            }
        }
    }
    return best;
}

// Zero stands for a hex that cannot be entered, and is also the answer off the map or before a
// cost table is set. The overlay bits come from the chosen layer, so a planner must pass the layer
// it has filled.
float HexGrid::GetTerrainCost(HexCoord h, UnitType type, const HexScratchLayer* layer) const
{
    if (!IsValidHex(h) || !costs_)
        return 0.0f;
    int index = HexCellIndex(h);
    return TerrainCostFor(cells_[index], costs_->GetTerrainCosts(type),
                          (layer ? *layer : *mainLayer_).overlay[index]);
}

// Zero means the step cannot be made, so callers must not read it as a free move. Air types pay
// the target's cost alone, without the averaging, occupant and slope rules below.
float HexGrid::GetStepCost(HexCoord from, HexCoord to, UnitType type, const HexOccupancy* units,
                           const HexScratchLayer* layer) const
{
    if (!IsValidHex(to))
        return 0.0f;
    float c = GetTerrainCost(to, type, layer);
    if (IsAirType(type))
        return c;
    if (c == 0.0f)
        return 0.0f;
    const HexCell& target = *GetCell(to);
    const HexCell& source = *GetCell(from);
    // Sea is entered only from sea or shore, even when the type has a cost for it.
    if (target.terrain == TERRAIN_SEA && !IsSeaOrShore(source.terrain))
        return 0.0f;
    float cost = (GetTerrainCost(from, type, layer) + c) * 0.5f;
    if (!units)
        units = units_;
    HexOccupant u;
    // The surcharge comes before the slope factor, so one level uphill it weighs 12 instead of 10.
    if (units && units->FindUnitAt(to, u) && u.type == UT_APC)
        cost += 10.0f;
    int d = target.level - source.level;
    if (d == 0)
        return cost;
    if (d > 1 || d < -1)
        return 0.0f;
    // Costs 1 and 2 average 1.5, which becomes 1.8 one level up and about 1.25 one level down.
    // Steeper steps were refused above.
    return d > 0 ? cost * 1.2f : cost * 0.833f;
}

bool HexGrid::IsWallPiece(HexCoord h) const
{
    const HexCell& c = *GetCell(h);
    return c.objectKind == CELL_OBJECT_FEATURE && c.subType >= FEATURE_WALL_FIRST &&
           c.subType <= FEATURE_WALL_LAST;
}

float HexGrid::GetWallAngle(HexCoord h) const
{
    // A list of its own per call: the grid is shared between threads.
    bool wall[6] = {};
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        wall[dir] = HexNeighbour(h, dir, n) && IsWallPiece(n);
    }
    // Only a pair of opposite neighbours sets an angle, so a wall's end or corner gives 0. Where
    // walls cross, the first matching pair wins, which makes the order of these tests part of the
    // result.
    if (wall[0] && wall[3])
        return 90.0f;
    if (wall[5] && wall[2])
        return 390.0f; // read as a rotation, so 30 degrees
    if (wall[4] && wall[1])
        return 330.0f;
    return 0.0f;
}

int HexGrid::FindDirectionToStructure(int startDir, HexCoord h, const Structure* structure) const
{
    if (!units_)
        return HEX_NO_DIRECTION;
    for (int i = 0; i < 6; ++i) {
        // The double remainder brings negative starts into range: -1 begins at direction 5 and
        // goes on to 0. The search starts at startDir, so a caller can favour the direction it
        // already has.
        int dir = ((startDir + i) % 6 + 6) % 6;
        HexCoord n;
        if (HexNeighbour(h, dir, n) && GetCell(n)->objectKind == CELL_OBJECT_STRUCTURE &&
            units_->FindStructureAt(n) == structure)
            return dir;
    }
    return HEX_NO_DIRECTION;
}

int HexGrid::FindDirectionToUnit(int startDir, HexCoord h, const Unit* unit) const
{
    if (!units_)
        return HEX_NO_DIRECTION;
    for (int i = 0; i < 6; ++i) {
        int dir = ((startDir + i) % 6 + 6) % 6;
        HexCoord n;
        HexOccupant o;
        if (HexNeighbour(h, dir, n) && units_->FindUnitAt(n, o) && o.unit == unit)
            return dir;
    }
    return HEX_NO_DIRECTION;
}

// Counts directions rather than distinct structures, and neutral ones count as foreign to any
// other team kind.
int HexGrid::CountForeignStructuresAround(HexCoord unitHex, int teamKind) const
{
    if (!units_)
        return 0;
    int count = 0;
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        if (!HexNeighbour(unitHex, dir, n) || GetCell(n)->objectKind != CELL_OBJECT_STRUCTURE)
            continue;
        const Structure* s = units_->FindStructureAt(n);
        if (s && units_->GetStructureOwner(s) != teamKind)
            ++count;
    }
    return count;
}

// Goes by the owner stored in the cell, while CountForeignStructuresAround asks units_ for the
// structure's owner.
int HexGrid::CountStructureCells(int teamKind) const
{
    int count = 0;
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        if (IsValidHex(HexFromCellIndex(i)) && cells_[i].objectKind == CELL_OBJECT_STRUCTURE &&
            cells_[i].owner == teamKind)
            ++count;
    return count;
}

int HexGrid::CountUnitStartCells(int teamKind) const
{
    int count = 0;
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        if (IsValidHex(HexFromCellIndex(i)) && cells_[i].objectKind == CELL_OBJECT_UNIT_START &&
            cells_[i].owner == teamKind)
            ++count;
    return count;
}

void HexGrid::SpawnStartUnits(Team& team)
{
    SpawnStartUnits(team, team.GetHosts().Game().GetGameMode() == GAME_MODE_SKIRMISH);
}

void HexGrid::SpawnStartUnits(Team& team, bool skirmish)
{
    int k = team.GetKind();
    // In a skirmish the enemy team takes over the cells marked for green.
    if (skirmish && k == TEAM_ENEMY)
        k = TEAM_GREEN;
    // The scan reads through a const reference to pick the const GetCell; the writable one would
    // drop regionsFresh_ for every hex visited.
    const HexGrid& cells = *this;
    bool changed = false;
    for (int row = 0; row < HEX_ROWS; ++row)
        for (int column = 0; column < HEX_COLUMNS; ++column) {
            HexCoord hex = MakeHexCoord(column, row);
            if (!IsValidHex(hex))
                continue;
            const HexCell& c = *cells.GetCell(hex);
            if (c.owner != k)
                continue;
            if (c.objectKind == CELL_OBJECT_UNIT_START) {
                // Read before the clearing below, since c and w are the same cell. Clearing it
                // also means a second pass finds no start here.
                UnitType type = UnitType(c.subType);
                HexCell& w = *GetCell(hex);
                w.objectKind = CELL_OBJECT_NONE;
                w.subType = 0;
                w.owner = 0;
                changed = true;
                team.SpawnUnit(type, hex, RandomInt(0, 5, 0), false, 1.0f);
            } else if (c.objectKind == CELL_OBJECT_FEATURE && c.subType == FEATURE_DOOR_PLACE) {
                // The cell is left as it is, so it still counts as a wall piece for GetWallAngle.
                // A second pass for the same team would ask for the door again.
                team.SpawnUnit(UT_DOOR, hex, RandomInt(0, 5, 0), false, 1.0f);
            }
        }
    // Done once after the scan rather than per unit, and only when start cells were cleared.
    if (changed)
        BuildRouteRegions();
}

// On entry count is the room in out, on return the number of hexes found. All of out is first
// filled with the centre, so unused entries still hold a usable address, also after a failure.
bool HexGrid::FindFreeHexesNear(HexCoord centre, HexCoord* out, int& count) const
{
    int capacity = count < 0 ? 0 : count;
    for (int i = 0; i < capacity; ++i)
        out[i] = centre;
    count = 0;
    if (!units_ || !IsValidHex(centre))
        return false;
    struct Candidate
    {
        HexCoord hex;
        float distance;
    };
    // The window is 7 by 7, at most 49 hexes, so the 64 places cannot run out.
    Candidate found[64];
    int n = 0;
    const HexCell& middle = *GetCell(centre);
    Vec2 origin = HexToWorld(centre);
    // Rows outer, columns inner, and a stable sort, so equal distances keep a fixed order.
    for (int row = centre.row - 3; row <= centre.row + 3; ++row) {
        for (int column = centre.column - 3; column <= centre.column + 3 && n < 64; ++column) {
            HexCoord h = MakeHexCoord(column, row);
            if (!IsValidHex(h))
                continue;
            const HexCell& c = *GetCell(h);
            // Only the centre's own terrain qualifies, so a search from a sea hex never offers
            // land. The centre is itself a candidate and comes first when free.
            if (c.terrain == TERRAIN_NONE || c.terrain != middle.terrain)
                continue;
            if (c.objectKind == CELL_OBJECT_STRUCTURE || c.objectKind == CELL_OBJECT_FEATURE)
                continue;
            HexOccupant o;
            if (c.scriptReservation != 0 || units_->FindUnitAt(h, o))
                continue;
            Vec2 w = HexToWorld(h);
            float dx = w.x - origin.x, dy = w.y - origin.y;
            found[n++] = {h, std::sqrt(dx * dx + dy * dy)};
        }
    }
    if (n == 0)
        return false;
    std::stable_sort(found, found + n,
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    // No more than four are given: with room for 6 and 10 found, count becomes 4 and the last two
    // entries keep the centre.
    int written = std::min({n, capacity, 4});
    for (int i = 0; i < written; ++i)
        out[i] = found[i].hex;
    count = written;
    return true;
}

void HexGrid::RouteToHexList(RouteHexList& out, const Route& route)
{
    // The clamp guards both the read of directions and the write to out, which holds one hex more
    // than there are steps. An empty route gives just its start.
    int steps = std::clamp(int(route.stepCount), 0, ROUTE_MAX_STEPS);
    out.count = steps + 1;
    HexCoord h = route.start;
    out.hexes[0] = h;
    for (int i = 0; i < steps; ++i) {
        HexCoord n;
        // The result is not tested. A step off the map stores that outside hex, and every later
        // step repeats it, because HexNeighbour returns an invalid start unchanged.
        HexNeighbour(h, route.directions[i], n);
        h = n;
        out.hexes[i + 1] = h;
    }
}
