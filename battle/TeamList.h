// All teams of the running battle and the turn order: slot order is turn order, a day is one
// turn of every team. The list also keeps one undo snapshot of the last moved unit, fans the
// per-step and per-frame work out to the teams, and answers questions across all teams.
//
// The list is the grid's HexOccupancy with no computer player's view, so the route searches
// and cost lookups of the main thread see the world as it is; a planner gives its own route
// context a ViewOccupancy with its view. Structures come from the StructureManager.
//
// Threads: everything runs on the main thread, except the lookups (by hex, by id, the counts)
// that the planning thread makes while the main thread keeps stepping.
#pragma once

#include <functional>

#include "battle/BattleHosts.h"
#include "battle/HexOccupancy.h"
#include "battle/Team.h"

class HexGrid;
class Level;
class StructureManager;

inline constexpr int TEAM_LIST_SLOTS = 5;

class TeamList : public HexOccupancy
{
public:
    explicit TeamList(const BattleHosts& hosts = {});
    ~TeamList() override;
    TeamList(const TeamList&) = delete;
    TeamList& operator=(const TeamList&) = delete;

    // Stops the current computer team's planner, then destroys and frees every team.
    void Destroy();

    const BattleHosts& GetHosts() const { return hosts_; }
    // The level's grid and structures (not owned; null until the level gives them).
    void SetGrid(HexGrid* grid) { grid_ = grid; }
    HexGrid* GetGrid() const { return grid_; }
    // The level the list is attached to (its decals, map scene, triggers and floating texts);
    // null for a list outside a level.
    void SetLevel(Level* level) { level_ = level; }
    Level* GetLevel() const { return level_; }
    void SetStructures(StructureManager* structures) { structures_ = structures; }
    StructureManager* GetStructures() const { return structures_; }
    // The level's mission scripts (none running until given) and the types it lets be bought
    // (null: every type).
    void SetScriptQuery(std::function<bool()> anyRunning) { anyScriptRunning_ = std::move(anyRunning); }
    bool IsAnyScriptRunning() const { return anyScriptRunning_ ? anyScriptRunning_() : false; }
    void SetBuyableTest(UnitBuyableTest test) { buyable_ = std::move(test); }
    const UnitBuyableTest& GetBuyableTest() const { return buyable_; }

    // ---- Teams ---------------------------------------------------------------------------------
    // The team of the kind, made in the first free slot when there is none; null for a kind
    // outside 0..4.
    Team* FindOrCreateTeam(int kind);
    int FindFreeSlot() const;
    Team* FindTeam(int kind) const;
    Team* GetTeam(int slot) const
    {
        return slot >= 0 && slot < TEAM_LIST_SLOTS ? teams_[slot].get() : nullptr;
    }
    // Null while the index is outside 0..4 (before the first turn, or from a damaged save).
    Team* GetCurrentTeam() const { return GetTeam(current_); }
    int GetCurrentIndex() const { return current_; }
    void SetCurrentIndex(int index) { current_ = index; }
    // The first team in slots 1..4 that is not the given one.
    Team* FindOpponent(const Team* team) const;
    bool IsSettingUp() const { return settingUp_; }
    void SetSettingUp(bool flag) { settingUp_ = flag; }

    // ---- Turns and days -------------------------------------------------------------------------
    int GetDay() const { return day_; }
    void SetDay(int day) { day_ = day; }
    int GetLastAnnouncedDay() const { return lastAnnouncedDay_; }
    void SetLastAnnouncedDay(int day) { lastAnnouncedDay_ = day; }
    // Writes the day; true the first time for a day.
    bool TakeNewDay(int& dayOut);

    // ---- Undo of the last move ------------------------------------------------------------------
    // Null clears the snapshot.
    void TakeUndoSnapshot(Unit* unit);
    bool CanUndoMove() const { return undoUnitId_ != 0; }
    // Writes the values back into the unit and restores the current team's supplies; false
    // (and the snapshot dropped) when there is none or its unit is gone, dying or dead.
    bool RestoreUndoSnapshot();
    void SaveCurrentSupplies();
    void RestoreCurrentSupplies();

    // ---- Per step and frame ----------------------------------------------------------------------
    void Step();
    void UpdateUnitVisuals();
    void DrawUnitHuds();
    // Only at a turn start, while no planner thinks.
    void RemoveDeadUnits();
    void ClearOddsDisplay();
    // Human teams get the flag, the others its negation.
    void PlayBattleEndAnims(int flag);

    // ---- Queries over all teams -----------------------------------------------------------------
    Unit* FindUnitById(int id) const;
    Unit* FindUnitByNode(const SceneNode* node) const;
    Unit* FindAirUnitAt(HexCoord hex, const AiView* view = nullptr) const;
    // A unit on the ground preferred to an airborne one, whatever the slot order.
    Unit* FindUnitAt(HexCoord hex, const AiView* view = nullptr) const;
    // The same two lookups scanning every slot of every team. FindUnitAt and FindAirUnitAt
    // answer from a per-hex index of the slots whenever no unit has been placed, moved, linked
    // or removed since it was built, and by this scan otherwise; the answers are the same.
    Unit* ScanUnitAt(HexCoord hex, const AiView* view = nullptr) const;
    Unit* ScanAirUnitAt(HexCoord hex, const AiView* view = nullptr) const;
    int GetHumanCash() const;
    int CountHumanTeams() const;
    int CountHumanLiveUnits() const;
    bool CanAnyHumanTeamAct() const;
    int CountUnitsShowingOdds() const;
    // A battle zoom, a busy unit or live projectiles.
    bool IsActionInProgress() const;

    // The playing computer team's view, for main-thread lookups during its turn; null when the
    // current team has no computer player or its planner is thinking.
    const AiView* GetPlayingView() const;
    bool IsAnyPlayerThinking() const;

    // ---- HexOccupancy: the world as it is ------------------------------------------------------
    bool FindUnitAt(HexCoord hex, HexOccupant& out) const override;
    bool FindAirUnitAt(HexCoord hex, HexOccupant& out) const override;
    const Structure* FindStructureAt(HexCoord hex) const override;
    int GetStructureOwner(const Structure* structure) const override;

private:
    friend int NextTeam(TeamList& list);
    struct HexIndex;

    // The index when it is up to date, else null. Only the main thread rebuilds it, and only
    // while no planner thinks: then no other thread looks units up.
    const HexIndex* FreshIndex() const;
    template <typename F> void ForEachTeam(F f) const
    {
        for (const std::unique_ptr<Team>& t : teams_)
            if (t)
                f(*t);
    }
    int SumOverHumans(int (*value)(const Team&)) const;
    // The unit lookups over all teams, through the index unless scan is set.
    Unit* Lookup(HexCoord hex, const AiView* view, bool air, bool scan) const;
    // Slots of team t that can stand on the cell, ascending.
    int GatherSlots(const HexIndex& index, int t, int cell, int8_t* slots) const;

    BattleHosts hosts_;
    std::unique_ptr<Team> teams_[TEAM_LIST_SLOTS];
    int current_ = -1;
    int day_ = 1;
    int lastAnnouncedDay_ = 0;
    bool settingUp_ = false;
    HexGrid* grid_ = nullptr;
    Level* level_ = nullptr;
    StructureManager* structures_ = nullptr;
    std::function<bool()> anyScriptRunning_;
    UnitBuyableTest buyable_;
    mutable std::unique_ptr<HexIndex> index_;

    // The undo snapshot: the unit by id, and its values before the move.
    int undoUnitId_ = 0;
    HexCoord undoHex_;
    Vec3 undoPosition_;
    int undoFacing_ = 0;
    int undoMoveStep_ = 0;
    float undoMovePoints_ = 0.0f;
    int undoAirborne_ = 0;
    float undoGroundHeight_ = 0.0f;
    float undoFuel_ = 0.0f;
    float undoMoveStartPoints_ = 0.0f;
    float undoHealth_ = 0.0f;
    int undoAmmo_ = 0;
};

// Chooses the next team to play; 0 when one was chosen, 1 when no team can play.
int NextTeam(TeamList& list);

// The list's lookups through a computer player's view, for that planner's route context.
class ViewOccupancy : public HexOccupancy
{
public:
    ViewOccupancy(const TeamList& list, const AiView* view) : list_(list), view_(view) {}

    bool FindUnitAt(HexCoord hex, HexOccupant& out) const override;
    bool FindAirUnitAt(HexCoord hex, HexOccupant& out) const override;
    const Structure* FindStructureAt(HexCoord hex) const override { return list_.FindStructureAt(hex); }
    int GetStructureOwner(const Structure* structure) const override
    {
        return list_.GetStructureOwner(structure);
    }

private:
    const TeamList& list_;
    const AiView* view_;
};
