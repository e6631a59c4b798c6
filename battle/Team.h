// One side of a battle: its kind, colour, up to 48 units, cash, kill count and, for the
// computer side, its computer player.
//
// Units are created under the team's Lock (the planning thread buys units while the main thread
// spawns others) and published into their slot only once fully built. Slots are atomic: the
// lookups (FindUnitAt, FindAirUnitAt, FindUnitById, FindClosestUnitOfType, the counts) read
// them without the lock from both threads. Units are deleted only by RemoveDeadUnits, at a turn
// start, when no planning thread runs.
//
// Lookups take an AiView: the playing computer team's picture of the world, in which its own
// units that are planned to leave are not at their hex but at the one they are heading to, and
// units of other teams that its planned attacks destroy are gone. Null: the world as it is.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "battle/AiPlayer.h"
#include "battle/BattleHosts.h"
#include "battle/HexCoord.h"
#include "battle/Route.h"
#include "battle/SavedBattleRecords.h"
#include "battle/Unit.h"
#include "core/Colour.h"
#include "core/Lock.h"

class HexGrid;
class TeamList;
struct HexScratchLayer;

enum TeamKind : int32_t
{
    TEAM_NEUTRAL = 0,
    TEAM_BLUE = 1,
    TEAM_GREEN = 2,
    TEAM_YELLOW = 3,
    TEAM_ENEMY = 4,
};

enum TeamSide : int32_t
{
    TEAM_SIDE_NEUTRAL = 0,
    TEAM_SIDE_HUMAN = 1, // blue, green and yellow
    TEAM_SIDE_COMPUTER = 2,
};

inline constexpr int TEAM_UNIT_SLOTS = 48;

inline constexpr bool IsValidTeamKind(int kind)
{
    return kind >= TEAM_NEUTRAL && kind <= TEAM_ENEMY;
}

// Fills the colour table: neutral 0xFFC8C896, blue 0xFF3C3CFF, green 0xFF148C14, yellow
// 0xFFFFFF3C, enemy 0xFFFF3C3C. The table holds these from the start as well.
void InitTeamColours();
// The colour of a kind; a kind outside 0..4 answers the neutral colour.
ArgbColour GetTeamColour(int kind);

class Team
{
public:
    // list may be null: a lone team (display units) answers through the default hosts.
    explicit Team(int kind, TeamList* list = nullptr);
    virtual ~Team();
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    // Stops and deletes the computer player, then deletes every unit. Safe to call again.
    void Destroy();

    int GetKind() const { return kind_; }
    void SetKind(int kind) { kind_ = IsValidTeamKind(kind) ? kind : TEAM_NEUTRAL; }
    TeamSide GetSide() const;
    ArgbColour GetColour() const { return GetTeamColour(kind_); }
    // "NEUTRAL TEAM" ... "ENEMY TEAM".
    std::string_view GetName() const;
    int GetCash() const { return cash_; }
    int GetKillCount() const { return killCount_; }
    void SetKillCount(int kills) { killCount_ = kills; }
    void GetViewHex(int& column, int& row) const
    {
        column = viewColumn_;
        row = viewRow_;
    }
    void SetViewHex(int column, int row)
    {
        viewColumn_ = int16_t(column);
        viewRow_ = int16_t(row);
    }
    AiPlayer* GetAiPlayer() const { return ai_.get(); }
    TeamList* GetTeamList() const { return list_; }
    const BattleHosts& GetHosts() const;
    Lock& GetLock() { return lock_; }
    // Slot 0..47; null when free or outside.
    Unit* GetUnit(int slot) const;

    // The unit type last chosen in each shop: Barracks, Dockyard, Airport, Factory. The shop
    // screen reads and writes them.
    int lastShopUnit[4] = {UT_GRUNT, UT_FERRY, UT_SKYHOOK, UT_APC};

    // ---- Slots and units -------------------------------------------------------------------------
    int FindFreeUnitSlot() const;
    bool HasFreeUnitSlot() const { return FindFreeUnitSlot() >= 0; }
    Unit* FindUnitById(int id) const;
    // The unit with the id in any team of the battle (this team alone without a list).
    Unit* FindUnitInBattle(int id) const;
    // Takes the unit into the first free slot and makes this team its owner; null (the unit
    // deleted) when no slot is free.
    Unit* AddUnit(std::unique_ptr<Unit> unit);
    // Moves one of this team's units to the list's team of the kind, when that has a free slot.
    bool TransferUnit(Unit* unit, int kind);
    // Recreates a saved unit; null without a free slot, for type 0 or an invalid hex.
    // slot: the unit slot it was saved in, taken when free so that the team's loops see the units
    // in their saved order; otherwise (or -1) the first free slot.
    Unit* RestoreUnit(const SavedUnitRecord& record, int slot = -1);
    // Creates and places a new unit; its id, or 0 without a free slot, for type 0 or an invalid
    // hex. A unit already on the hex boards the new one when it is of this team, carries
    // nothing and can carry the type; the other way round the new unit takes aboard a unit of
    // this team that is not carried and that it can carry.
    int SpawnUnit(UnitType type, HexCoord hex, int facing, bool show, float health);
    // A unit that is not on the map yet (placed later by Unit::Deploy); its id or 0.
    int CreateUnplacedUnit(UnitType type, HexCoord hex);
    // Deletes every Dead or Unplaced unit (telling the computer player first). Only at a turn
    // start: no planning thread may run.
    void RemoveDeadUnits();

    // ---- Counts and tests ------------------------------------------------------------------------
    // Neither Unplaced nor Dead, health above 0.
    int CountLiveUnits() const;
    int CountEngineers() const { return CountNotDeadOfType(UT_ENGINEER); }
    int CountGenerals() const { return CountNotDeadOfType(UT_GENERAL); }
    int CountSuperSoldiers() const { return CountNotDeadOfType(UT_SUPERSOLDIER); }
    int CountUnitsShowingOdds() const;
    bool HasBusyUnit() const;
    Unit* FindUnitByNode(const SceneNode* node) const;
    // Ground units preferred; a carried unit answers as its carrier.
    Unit* FindUnitAt(HexCoord hex, const AiView* view = nullptr) const;
    Unit* FindAirUnitAt(HexCoord hex, const AiView* view = nullptr) const;
    // The same over the given slots only, in the order given (ascending): the team list's hex
    // index passes the slots of the units that can stand on the hex.
    Unit* FindUnitAtSlots(HexCoord hex, const AiView* view, const int8_t* slots, int count) const;
    Unit* FindAirUnitAtSlots(HexCoord hex, const AiView* view, const int8_t* slots, int count) const;
    // The Idle unit of the type with the cheapest lenient route from its hex to the goal (below
    // 10000), the route copied out; the earlier slot wins ties. onlyFree skips units a computer
    // task has tagged, transports that carry a unit and, for a computer team, held units.
    Unit* FindClosestUnitOfType(HexCoord goal, UnitType type, Route& routeOut, int mode, bool target,
                                bool onlyFree) const;

    // ---- Per turn, step and frame -------------------------------------------------------------
    void BeginTurn();
    // The computer player's step (only the list's current team, in the turn state, with no
    // announcer showing), then every unit's orders.
    void Step();
    void UpdateUnitVisuals();
    void DrawUnitHuds();
    void ClearOddsDisplay();
    void PlayEndAnims(int flag);
    void ReleaseScriptedUnits();
    void SaveSupplies();
    void RestoreSupplies();
    void AddThreat(HexGrid& grid, const FillContext& context = {});
    void AddUnitWeights(HexGrid& grid, int flag, HexScratchLayer* layer = nullptr);

private:
    friend void AddTeamCash(Team& team, int amount);

    template <typename F> void ForEachUnit(F f) const
    {
        for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
            if (Unit* u = GetUnit(i))
                f(*u);
    }
    template <typename P> int CountUnits(P pred) const
    {
        int n = 0;
        ForEachUnit([&](const Unit& u) { n += pred(u) ? 1 : 0; });
        return n;
    }
    int CountNotDeadOfType(UnitType type) const;
    bool OwnsUnit(const Unit* unit) const;
    bool IsHiddenFrom(const Unit& unit, const AiView* view, bool own) const;
    void Publish(int slot, std::unique_ptr<Unit> unit);
    void RegisterWithAi(Unit& unit, HexCoord hex);

    int kind_ = TEAM_NEUTRAL;
    TeamList* list_ = nullptr;
    std::atomic<Unit*> units_[TEAM_UNIT_SLOTS] = {};
    std::unique_ptr<AiPlayer> ai_;
    int cash_ = 0;
    Lock lock_;
    int16_t viewColumn_ = -1;
    int16_t viewRow_ = -1;
    int killCount_ = 0;
};

// cash += amount; BLUE in a campaign passing 4999 earns the bank achievement.
void AddTeamCash(Team& team, int amount);
// Live units, a running mission script, a shop with a Refinery, or a shop and cash for its
// cheapest unit.
bool TeamCanStillAct(const Team& team);
