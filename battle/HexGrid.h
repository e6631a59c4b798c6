// The battle map: 48 x 38 cells with terrain, levels, heights, objects and owners, and the
// per-cell queries that movement, combat, scripts and the computer player use.
//
// Per-play fields live in scratch layers (HexCell.h). Every query that reads them takes the
// layer to read, null meaning the grid's main layer, which the selection display draws. The
// grid is read from two threads during a computer turn; nothing here writes shared state
// except the explicitly named setters and the main layer's clear calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "battle/FillContext.h"
#include "battle/HexCell.h"
#include "battle/HexCoord.h"
#include "battle/HexOccupancy.h"
#include "battle/LineOfFire.h"
#include "battle/Route.h"
#include "battle/UnitCostProvider.h"
#include "core/MathTypes.h"

class PathSearchContext;
class RenderItems;
class Team;
class TeamList;
class Unit;
struct RouteRegionTable;

// How the route search treats hexes where a unit of the mover's layer stands.
enum PathMode : int32_t
{
    PATH_IGNORE_UNITS = 0,
    PATH_AVOID_UNITS = 1, // such hexes cost double
    PATH_BLOCK_UNITS = 2, // as 1, and a route may end on such a hex but not pass through it
};

class HexGrid
{
public:
    HexGrid();
    virtual ~HexGrid();
    HexGrid(const HexGrid&) = delete;
    HexGrid& operator=(const HexGrid&) = delete;

    // Where the costs and unit lookups come from; both may be null (every cost is then 0 and
    // no hex holds a unit). Not owned. A new cost provider rebuilds the route regions.
    void SetCostProvider(const UnitCostProvider* costs)
    {
        costs_ = costs;
        BuildRouteRegions();
    }
    const UnitCostProvider* GetCostProvider() const { return costs_; }
    void SetOccupancy(const HexOccupancy* units) { units_ = units; }
    const HexOccupancy* GetOccupancy() const { return units_; }

    // The battle's teams (and through them its structures), which the range fills look units
    // and structures up in and switch displays of; may be null (no units, no structures).
    void SetTeamList(TeamList* teams) { teams_ = teams; }
    TeamList* GetTeamList() const { return teams_; }
    // The line-of-fire test, set when a level loads; null: every shot is clear. Not owned.
    void SetLineOfFire(const LineOfFireProvider* provider) { lineOfFire_ = provider; }
    const LineOfFireProvider* GetLineOfFire() const { return lineOfFire_; }

    HexScratchLayer& MainLayer() { return *mainLayer_; }
    const HexScratchLayer& MainLayer() const { return *mainLayer_; }

    // ---- Map file ----------------------------------------------------------------------------
    // Reads "<folder>/GameMap.Hex" through the data files; false (with a cleared grid) when it
    // cannot be read or is damaged.
    bool LoadHexMap(std::string_view levelFolder);
    // The same from the file's bytes (MapFile.cpp).
    bool LoadHexMapBytes(std::span<const uint8_t> bytes);

    // ---- Cells -------------------------------------------------------------------------------
    // Never null: an invalid hex answers a zeroed cell of its own (terrain 0), so a hex from
    // data can be looked at without a range check and writes to it go nowhere that matters.
    // The writable form may change what the route regions were built from, so the next search
    // looks the cells over again first (and builds the regions again when they changed): read
    // through a const grid wherever nothing is written, and finish writing through the pointer
    // before the next search.
    HexCell* GetCell(HexCoord h);
    // All cells, indexed by HexCellIndex.
    const HexCell* CellData() const { return cells_; }
    const HexCell* GetCell(HexCoord h) const;
    bool GetCellCopy(HexCoord h, HexCell& out) const;
    bool GetNeighbourCellCopy(HexCoord h, int dir, HexCell& out) const;
    int GetNeighbourDirection(HexCoord from, HexCoord to) const { return HexDirectionBetween(from, to); }

    void ClearCells();
    void ClearScriptReservations();
    void SetCellTrigger(HexCoord h, MissionScript* script);
    // Script state of a cell (no effect on the route regions); nothing for an invalid hex.
    void SetScriptReservation(HexCoord h, int unitId);
    void SetHotspot(HexCoord h, int flag);
    int GetTheme() const { return theme_; }
    void SetTheme(int theme) { theme_ = theme; }
    // (centre column - 24, 19 - centre row, 0) in hex units, from the map's used cells.
    const Vec3& GetCentreOffset() const { return centreOffset_; }
    void SetCentreOffset(const Vec3& v) { centreOffset_ = v; }
    // (e, 0, e) with e = half the larger of the used width and height.
    const Vec3& GetHalfExtent() const { return halfExtent_; }
    void SetHalfExtent(const Vec3& v) { halfExtent_ = v; }

    // ---- Scratch fields (null layer: the main layer) -------------------------------------------
    uint16_t GetOverlayFlags(HexCoord h, const HexScratchLayer* layer = nullptr) const;
    void ClearOverlayFlags(uint16_t mask, HexScratchLayer* layer = nullptr);
    void ClearStepMarks(HexScratchLayer* layer = nullptr);
    void FillMovePoints(float value, HexScratchLayer* layer = nullptr);
    // Threat against a unit type x 0.01; index 25 gives the sum over all types; 0 for other
    // indices and invalid hexes.
    float GetThreat(HexCoord h, int index, const HexScratchLayer* layer = nullptr) const;

    // ---- Positions -------------------------------------------------------------------------------
    Vec3 HexToWorldAtLevel(HexCoord h) const;
    Vec3 HexToWorldOnSurface(HexCoord h) const;
    // 0 for an invalid hex; without a unit the cell's height; a unit stands higher over
    // features and hovers 2.0 over the level elsewhere.
    float GetStandHeight(HexCoord h, bool forUnit) const;
    // The valid hex whose surface point is nearest to a world point, within 0.8; NO_HEX when
    // none is that near.
    HexCoord PickNearestHex(const Vec3& point) const;

    // ---- Costs (0 = impassable) -------------------------------------------------------------------
    float GetTerrainCost(HexCoord h, UnitType type, const HexScratchLayer* layer = nullptr) const;
    // The cost rule itself, for a cell, a type's cost columns and the cell's overlay flags.
    static float TerrainCostFor(const HexCell& c, const UnitTerrainCosts& p, uint16_t overlay)
    {
        if (c.objectKind == CELL_OBJECT_FEATURE) {
            if (c.subType == FEATURE_RAISED)
                return p.feature2;
            if (c.subType < FEATURE_DOOR_PLACE || c.subType > FEATURE_WALL_LAST)
                return p.feature;
            // Door places and wall ends cost as their terrain.
        } else if (c.objectKind == CELL_OBJECT_STRUCTURE) {
            if (c.subType != STRUCTURE_BUILD_PAD)
                return 0.0f; // only pads can be entered
            return 2.0f * (c.terrain == TERRAIN_SEA ? p.sea : p.paved);
        }
        switch (c.terrain) {
        case TERRAIN_SEA:
            // An empty Ferry of the moving side lies there: a unit may walk aboard.
            return (overlay & HEX_OVERLAY_FERRY_LANDING) ? 20.0f : p.sea;
        case TERRAIN_LAND:
            return c.paved ? p.paved : p.land;
        case TERRAIN_SHORE:
            return c.paved ? p.paved : p.shore;
        case TERRAIN_RIVER:
            return p.river;
        default:
            return 0.0f;
        }
    }
    // units null: the grid's own occupancy.
    float GetStepCost(HexCoord from, HexCoord to, UnitType type, const HexOccupancy* units = nullptr,
                      const HexScratchLayer* layer = nullptr) const;

    // ---- Neighbourhood -----------------------------------------------------------------------------
    bool IsWallPiece(HexCoord h) const;
    // 90, 390 or 330 for a gate between wall pieces on opposite sides (0-3, 5-2, 4-1), else 0.
    float GetWallAngle(HexCoord h) const;
    // The first of the directions (start + i) mod 6 whose neighbour holds the structure or the
    // unit; 6 when none. Lookups through the grid's occupancy.
    int FindDirectionToStructure(int startDir, HexCoord h, const Structure* structure) const;
    int FindDirectionToUnit(int startDir, HexCoord h, const Unit* unit) const;
    // Neighbours of a unit's hex that hold a structure owned by another team than the unit's.
    int CountForeignStructuresAround(HexCoord unitHex, int teamKind) const;
    int CountStructureCells(int teamKind) const;
    int CountUnitStartCells(int teamKind) const;
    // The side's start units, rows outer and columns inner: a unit-start cell of its kind (in
    // skirmish the enemy takes green's cells) spawns its unit and is cleared; a door place of
    // the kind spawns a Door and stays. The mode is the team's game's, or the one given.
    void SpawnStartUnits(Team& team);
    void SpawnStartUnits(Team& team, bool skirmish);
    // Free hexes of the centre's terrain within 3 columns and rows, nearest first. count holds
    // the capacity of out on entry and the number written on return (at most 4); out is first
    // filled with the centre. False when none is free or there are no unit lookups.
    bool FindFreeHexesNear(HexCoord centre, HexCoord* out, int& count) const;

    // ---- Routes (PathSearch.cpp) ---------------------------------------------------------------------
    // The search of the calling thread's context (see PathSearch.h).
    bool FindRoute(HexCoord start, HexCoord goal, Route& out, UnitType type, int mode, bool target) const;
    bool FindRouteLenient(HexCoord start, HexCoord goal, Route& out, UnitType type, int mode,
                          bool target) const;
    bool FindRoute(PathSearchContext& context, HexCoord start, HexCoord goal, Route& out, UnitType type,
                   int mode, bool target) const;
    bool FindRouteLenient(PathSearchContext& context, HexCoord start, HexCoord goal, Route& out,
                          UnitType type, int mode, bool target) const;
    static void RouteToHexList(RouteHexList& out, const Route& route);

    // ---- Route regions (RouteRegions.cpp) ------------------------------------------------------
    // Which cells a mover could ever reach from which, with every unit ignored: a label per cell
    // for each movement class among the cost provider's unit types (which cost columns are
    // passable, and whether it flies). Built when a map loads and when the cost provider is set,
    // and again by the first search after cells were handed out for writing if what the
    // movement rules read of them changed. A search that holds the older labels keeps them
    // until it ends; costs of the provider changed in place need this call.
    void BuildRouteRegions();
    // True only when no strict, untargeted route from start to goal can exist for a mover with
    // these costs on this layer, whatever the units do: at once for a start or goal off the map
    // (unless they are the same hex). False when it may exist or the regions cannot tell (none
    // made, a class not built, negative costs, or ferry landings that open the sea to this
    // mover).
    bool RouteRegionsSeparate(HexCoord start, HexCoord goal, const UnitTerrainCosts& costs, bool air,
                              const HexScratchLayer& layer) const;
    // Whether the next search can use the regions as they are, without looking the cells over:
    // no cell was handed out for writing since they were made or last looked over.
    bool AreRouteRegionsCurrent() const { return regionsFresh_.load(std::memory_order_acquire); }

    // ---- Range fills (RangeFills.cpp) -----------------------------------------------------
    // Each works on the context's layer, looks units up through its view and switches odds and
    // selection only with its effects on. Results equal those of the plain recursions they
    // stand for, at a few entries per hex.
    //
    // The selection display: move reach, attack or capture reach with line of fire, targets'
    // odds, landing, embark and unload hexes.
    void MarkUnitRanges(Unit& unit, bool withTargetCheck, const FillContext& context = {});
    // Ferry landings, the move fill, move and embark flags.
    void ComputeMoveRange(Unit& unit, const FillContext& context = {});
    // The best move points left over every walk from hex within p, into each cell's move points
    // (a cell keeps a larger value it holds already). Blocking units stop the walk.
    void FloodMoveRange(HexCoord hex, Unit& unit, float p, const FillContext& context = {});
    // As FloodMoveRange with units ignored; every hex stepped into gets 0x0001.
    void FloodCargoRange(HexCoord hex, Unit& unit, float p, const FillContext& context = {});
    // Attack (0x0002) or, for an Engineer, capture (0x0010) reach between the ranges, further
    // downhill from the origin level; marks targets' odds and an Engineer's target structures.
    // unit may be null: then only bits below the minimum are cleared.
    void FloodAttackRange(HexCoord hex, int step, int minimum, int maximum, int originLevel, Unit* unit,
                          const FillContext& context = {});
    // The same reach without targets, odds or selection (the downhill bonus withheld from
    // aircraft types).
    void FloodStrikeRange(HexCoord hex, int step, int minimum, int maximum, int originLevel, Unit* unit,
                          const FillContext& context = {});
    // 0x0002 on every hex within steps of hex.
    void MarkHexesWithin(HexCoord hex, int step, int steps, const FillContext& context = {});
    void MarkAttackRangeFrom(Unit& unit, HexCoord hex, bool skipLineOfFire, bool withTargetCheck,
                             const FillContext& context = {});
    void MarkAttackRange(Unit& unit, bool skipLineOfFire, bool withTargetCheck,
                         const FillContext& context = {});
    // What the unit could strike now (0x0002 / 0x0010) and only after a full turn's move
    // (0x1000 / 0x0800).
    void MarkStrikeReach(Unit& unit, const FillContext& context = {});
    // Units the unit could attack from its hex, line of fire not tested; leaves no flags.
    int CountTargetsInRange(Unit& unit, const FillContext& context = {});
    // Removes attack or capture marks that hold no valid target.
    void ClearAttackMarks(Unit& unit, bool staticOnly, const FillContext& context = {});
    // Clears the unit's attack or capture bit where the shot from hex (NO_HEX: the unit's hex)
    // is blocked; 0x2000 where it was found clear. Only for types whose attacks need it.
    void FilterByLineOfFire(Unit& unit, HexCoord from, const FillContext& context = {});
    bool HasLineOfFire(const Vec3& from, const Vec3& to) const
    {
        return !lineOfFire_ || lineOfFire_->HasLineOfFire(from, to);
    }
    // 0x0100 on each Sea cell holding an empty Ferry of that side; nothing without the team.
    void MarkFerryLandings(int teamKind, const FillContext& context = {});
    void MarkUnloadHexes(Unit& unit, const FillContext& context = {});
    void MarkRoute(const Route& route, HexScratchLayer* layer = nullptr);
    // The computer player's threat and weight maps, seen by ownTeam.
    void BuildThreatMap(const Team& ownTeam, const FillContext& context = {});
    // One marker per flagged hex of the main layer into the items (main thread), until the
    // array is full; during a computer side's turn only capture reach shows. Markers added.
    int DrawOverlays(RenderItems& items) const;

    int Draw() { return 0; }
    void Destroy() {}

private:
    HexCell cells_[HEX_CELL_COUNT];
    std::unique_ptr<HexScratchLayer> mainLayer_;
    int theme_ = 0;
    Vec3 centreOffset_;
    Vec3 halfExtent_;
    const UnitCostProvider* costs_ = nullptr;
    const HexOccupancy* units_ = nullptr;
    TeamList* teams_ = nullptr;
    const LineOfFireProvider* lineOfFire_ = nullptr;
    // The regions in use, swapped whole so that a search on another thread keeps the table it
    // started with; fresh while no cell has been handed out for writing since they were made or
    // looked over. Looking them over and building them go under the lock.
    std::shared_ptr<const RouteRegionTable> MakeRouteRegions() const;
    std::shared_ptr<const RouteRegionTable> CurrentRouteRegions() const;
    mutable std::atomic<std::shared_ptr<const RouteRegionTable>> regions_;
    mutable std::atomic<bool> regionsFresh_{false};
    mutable std::mutex regionsLock_;
};

// The module release hook of the grid's assets; there are none.
inline void ReleaseHexGridAssets() {}
