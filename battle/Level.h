// One loaded battle: the hex grid, the structures, the mission scripts, the mission's win and
// lose conditions, its computer-player configuration and unit unlocks, the crater decals and
// the presentation parts. The game flow makes a Level, loads it from a map folder, then creates
// the teams of a new battle or restores a saved one, and deletes the level when the battle ends.
//
// Scene and render work goes through the hosts' LevelSceneHost; without a world scene none is
// done and the level runs headless (decal slots still fill). The level keeps the team list it
// was given (not owned).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "battle/AiPlayer.h"
#include "battle/BattleHosts.h"
#include "battle/HexGrid.h"
#include "battle/Mission.h"
#include "core/EngineString.h"

class FloatingText;
class HelpIcons;
class MissionScriptSet;
class ScriptReader;
class SceneryFader;
class StructureManager;
class TeamList;
class Weather;

inline constexpr int CRATER_DECAL_SLOTS = 16;
inline constexpr uint32_t LEVEL_START_UNLOCKS = 0x20004; // Engineer and Grunt

struct CraterDecal
{
    Vec3 position;
    float time = 0.0f; // seconds when placed; 0 = empty slot
    float angle = 0.0f;
    int atlasCell = 0;
};

// The texture rectangle of an atlas cell: set A in the lower half, set B in the upper.
struct DecalRect
{
    float u, v, w, h;
};
DecalRect CraterDecalRect(int atlasCell, bool setA);

// The level module's hooks at the global asset load and at exit: the level has no assets of its
// own to hold between battles.
inline void LoadLevelAssets() {}
inline void ReleaseLevelAssets() {}

class Level
{
public:
    explicit Level(const BattleHosts& hosts = {});
    ~Level();
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // Frees everything in order and fades the music out. Safe to call again.
    void Destroy();

    // Reads "<folder>/GameMap.Hex", the scene parts, structures, scripts and mission. False
    // (the grid empty) when the map file cannot be read.
    bool LoadLevel(std::string_view folder);
    // The same with the map file's bytes given (the text files still come from the data files).
    bool LoadLevelWithMap(std::string_view folder, std::span<const uint8_t> mapBytes);
    // Wires the list to the level's grid, structures, scripts and buyable test (null detaches
    // the list attached before). The list must outlive the level or be detached first.
    void AttachTeamList(TeamList* list);
    void CreateTeams(TeamList& list);
    // Refuses (false, nothing changed) a slot shorter than the layout.
    bool RestoreFromSaveSlot(TeamList& list, std::span<const uint8_t> slot);
    // Start units of the team's side (skirmish's enemy takes green's cells).
    void SpawnStartUnits(Team& team);

    void Step();
    void Draw();
    void DrawExtra() {}
    void DrawOverlay() {}
    void StartMusic();
    bool AreStructuresBusy() const;
    void SetTreeTopsFlag(bool on);
    void AddCraterDecal(int kind, const Vec3& position);
    void DrawCraterDecals();
    void ApplyGraphicsLevel(int level) { (void)level; }

    // ---- Mission ---------------------------------------------------------------------------
    void LoadMission(std::string_view folder);
    // The mission from a reader already open (tests, tools).
    void LoadMissionFrom(ScriptReader& reader);
    bool ReadConditionBlock(ScriptReader& reader, bool win);
    bool ReadUnlockBlock(ScriptReader& reader);
    bool ReadAiConfigBlock(ScriptReader& reader);
    int EvaluateWinLose(bool win) const;
    int CheckOpponentHqLost() const;
    float GetAiConfig(int key) const;
    bool IsUnitTypeBuyable(UnitType type) const;
    void UnlockUnitType(UnitType type) { unlockMask_ |= 1u << (uint32_t(type) & 31u); }
    uint32_t GetUnlockMask() const { return unlockMask_; }
    int GetConditionCount(bool win) const { return win ? winCount_ : loseCount_; }
    const WinLoseEntry& GetCondition(bool win, int i) const { return (win ? winList_ : loseList_)[i]; }

    // ---- Accessors --------------------------------------------------------------------------
    const BattleHosts& GetHosts() const { return hosts_; }
    HexGrid& GetHexGrid() { return *grid_; }
    const HexGrid& GetHexGrid() const { return *grid_; }
    StructureManager* GetStructureManager() const { return structures_.get(); }
    MissionScriptSet* GetScriptSet() const { return scripts_.get(); }
    TeamList* GetTeamList() const { return teams_; }
    FloatingText* GetFloatingText() const { return floatingText_.get(); }
    SceneNode* GetMapScene() const { return mapScene_; }
    SceneryFader* GetSceneryFader() const { return fader_.get(); }
    HelpIcons* GetHelpIcons() const { return helpIcons_.get(); }
    Weather* GetWeather() const { return weather_.get(); }
    SceneNode* GetReachTileMarker() const { return marker_; }
    bool IsSurvivorMode() const { return survivor_; }
    int GetSurvivorTurns() const { return survivorTurns_; }
    const CraterDecal& GetDecal(bool setA, int slot) const { return (setA ? decalsA_ : decalsB_)[slot]; }
    GameMode GetGameMode() const { return hosts_.Game().GetGameMode(); }

private:
    bool LoadAfterMap(std::string_view folder);
    void ReleaseLoadedLevel();
    void MakeReachTileMarker();
    void AddDecals(const CraterDecal* set, bool setA);
    bool ConditionMet(const WinLoseEntry& e) const;

    BattleHosts hosts_;
    std::unique_ptr<HexGrid> grid_;
    std::unique_ptr<StructureManager> structures_;
    std::unique_ptr<MissionScriptSet> scripts_;
    std::unique_ptr<FloatingText> floatingText_;
    SceneNode* mapScene_ = nullptr;
    WinLoseEntry winList_[WIN_LOSE_LIST_SIZE];
    WinLoseEntry loseList_[WIN_LOSE_LIST_SIZE];
    int winCount_ = 0;
    int loseCount_ = 0;
    float aiConfig_[AI_CONFIG_KEYS] = {};
    std::unique_ptr<SceneryFader> fader_;
    std::unique_ptr<Weather> weather_;
    CraterDecal decalsA_[CRATER_DECAL_SLOTS];
    CraterDecal decalsB_[CRATER_DECAL_SLOTS];
    int craterBatch_ = 0;
    int shadowBatch_ = 0;
    bool survivor_ = false;
    int survivorTurns_ = 0;
    uint32_t unlockMask_ = LEVEL_START_UNLOCKS;
    std::unique_ptr<HelpIcons> helpIcons_;
    SceneNode* marker_ = nullptr;
    SceneNode* treeTop_ = nullptr;
    const LineOfFireProvider* sceneLineOfFire_ = nullptr; // the scene host's, over the map
    TeamList* teams_ = nullptr;
    bool destroyed_ = false;
};

// The game flow's form of Level::LoadLevel.
inline bool LoadLevel(Level& level, std::string_view folder)
{
    return level.LoadLevel(folder);
}
