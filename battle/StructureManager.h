// The map structures of a level: made from the grid's structure cells when the level loads,
// found by hex or picked node, counted per side, stepped and drawn, restored from a saved
// battle, handed from green to the enemy in skirmish, and checked for the skirmish achievement.
//
// The tint table holds, per structure type and team kind, the type's tint material coloured
// for that side (0 = not made yet); the base materials are what the tints replace. Both stay 0
// without a scene.
#pragma once

#include <memory>
#include <span>

#include "battle/BattleHosts.h"
#include "battle/SaveSlot.h"
#include "battle/SavedBattleRecords.h"
#include "battle/Structure.h"

class HexGrid;
class TeamList;

inline constexpr int STRUCTURE_SLOTS = 64;

class StructureManager
{
public:
    explicit StructureManager(const BattleHosts& hosts = {});
    virtual ~StructureManager();
    StructureManager(const StructureManager&) = delete;
    StructureManager& operator=(const StructureManager&) = delete;

    // Deletes every structure and frees the tint copies; the tables are empty afterwards.
    void Destroy();

    const BattleHosts& GetHosts() const { return hosts_; }
    HexGrid* GetGrid() const { return grid_; }
    // The battle's teams, for spawns and hex tests (not owned; may be null).
    void SetTeamList(TeamList* list) { list_ = list; }
    TeamList* GetTeamList() const { return list_; }

    Structure* GetStructure(int slot) const
    {
        return slot >= 0 && slot < STRUCTURE_SLOTS ? slots_[slot].get() : nullptr;
    }
    int FindFreeSlot() const;
    // Structures from the grid's cells, their extra cells, the pads, then snow for theme 3.
    void BuildFromGrid(HexGrid& grid);
    // Types 2..11 only, in the first free slot, tints set up; null otherwise.
    Structure* CreateStructure(HexCoord hex, int type, int owner, bool oriented);
    // The pad of a pad cell, for the first producer, RepairS or SupplyShed next to it in
    // direction order; null without one or without a free slot.
    Structure* AttachPad(HexCoord hex);
    // Only on a valid structure cell: the first structure in slot order that occupies the hex.
    Structure* FindAt(HexCoord hex) const;
    Structure* FindByNode(const SceneNode* node) const;
    // Non-pad structures (shops: producers only) by owner: 4 enemy, 0 neutral, the rest allied.
    void CountBySide(int& allied, int& neutral, int& enemy) const;
    void CountShopsBySide(int& allied, int& neutral, int& enemy) const;
    // Structures of a type owned by a kind.
    int CountOwned(int type, int kind) const;
    bool AnyBusy() const;
    void ClearSelection();
    void Step();
    void UpdateVisuals(const FrameTimer* clock);
    void DrawCaptureMarkers(RenderItems* items, const FrameTimer* clock);
    // The frame loop's names for the two passes above.
    void UpdateFrame(const FrameTimer* clock) { UpdateVisuals(clock); }
    void QueueDrawItems(RenderItems* items, const FrameTimer* clock) { DrawCaptureMarkers(items, clock); }
    void FrameHook() {}
    void DrawHook() {}
    // With the quality-effects option: the winners' structures launch fireworks (not the
    // enemy's when the player won, only the enemy's when the player lost).
    void StartBattleEndEffects(bool playerWon);
    // Owners and capture progress from a saved battle; records naming no structure, or kinds
    // outside 0..4, are skipped.
    void RestoreOwners(std::span<const SavedStructureRecord> records);
    // The same from a decoded slot, each record's structure found on the given grid.
    void RestoreOwners(const HexGrid& grid, const SavedBattleData& slot);
    // Green's structures become the enemy's.
    void MakeGreenEnemy();
    // In skirmish, when every non-pad structure is blue: the all-structures achievement.
    void CheckAllCaptured();

    int GetTint(int type, int kind) const;
    // A tint copy made for this battle, which the manager frees in its teardown.
    void SetTint(int type, int kind, int material);
    int GetBaseMaterial(int type) const;
    void SetBaseMaterial(int type, int material);

private:
    Structure* FindAtIn(const HexGrid* grid, HexCoord hex) const;
    void RestoreOwnersIn(const HexGrid* grid, std::span<const SavedStructureRecord> records);

    BattleHosts hosts_;
    int tints_[STRUCTURE_TYPE_SLOTS][TEAM_KIND_COUNT] = {};
    uint32_t tintSerials_[STRUCTURE_TYPE_SLOTS][TEAM_KIND_COUNT] = {}; // the host's, when set
    int baseMaterials_[STRUCTURE_TYPE_SLOTS] = {};
    HexGrid* grid_ = nullptr;
    TeamList* list_ = nullptr;
    std::unique_ptr<Structure> slots_[STRUCTURE_SLOTS];
};
