// A headless battle for the unit tests: real teams on a small map of a level, recording hosts
// (game, profile, units), a manual frame clock, the unit tables with the demo values, and
// prototype models and effects made in memory.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "battle/BattleFakes.h"
#include "battle/Level.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/EngineTestSupport.h"
#include "scene/SceneNode.h"
#include "units/UnitBase.h"
#include "units/UnitsHost.h"

class RecordingUnitsHost : public UnitsHost
{
public:
    struct Sound
    {
        int id;
        bool loop;
    };
    bool IsFastForward() const override { return fastForward; }
    int GetDifficulty() const override { return difficulty; }
    void AddKill() override { ++kills; }
    int GetKills() const override { return kills; }
    void AddSniperKill() override { ++sniperKills; }
    int GetSniperKills() const override { return sniperKills; }
    bool IsBattleZoomActive() const override { return zoom; }
    UnitSoundHandle PlayLevelSound(int id, bool loop) override
    {
        sounds.push_back({id, loop});
        return loop ? ++lastHandle : 0;
    }
    void PlaySpeech(int id, int teamKind) override { speech.push_back({id, teamKind}); }
    void StopSound(UnitSoundHandle handle) override { stopped.push_back(handle); }
    void FadeOutSound(UnitSoundHandle handle, float) override { faded.push_back(handle); }
    // Units are made and dropped on test threads too.
    void ForgetUnit(const Unit& unit) override
    {
        std::lock_guard<std::mutex> guard(lock);
        forgotten.push_back(unit.GetId());
    }
    Camera* GetCamera() const override { return camera; }
    const FrameTimer* GetFrameTimer() const override { return timer; }

    bool fastForward = false;
    int difficulty = 0;
    int kills = 0;
    int sniperKills = 0;
    bool zoom = false;
    std::vector<Sound> sounds;
    std::vector<std::pair<int, int>> speech;
    std::vector<UnitSoundHandle> stopped;
    std::vector<UnitSoundHandle> faded;
    std::mutex lock;
    std::vector<int> forgotten;
    UnitSoundHandle lastHandle = 100;
    Camera* camera = nullptr;
    const FrameTimer* timer = nullptr;
};

class SceneGame : public RecordingGame
{
public:
    SceneNode* GetWorldScene() const override { return world; }
    SceneNode* GetExplosionScene() const override { return effects; }
    SceneNode* world = nullptr;
    SceneNode* effects = nullptr;
};

// The demo values of the unit tables: every type can cross land; vehicles and aircraft use
// fuel; the infantry walks a hex in 15 steps, the rest in 10.
void LoadTestUnitTables();

// A prototype: a transform root named after the type with one child showing a material of the
// name (none when empty).
SceneNode* MakeTestPrototype(const char* name, const char* materialName);

class UnitBattle
{
public:
    UnitBattle();
    ~UnitBattle();
    UnitBattle(const UnitBattle&) = delete;
    UnitBattle& operator=(const UnitBattle&) = delete;

    // A unit spawned by the team of the kind (made when missing) on the hex, facing 0.
    UnitBase* Spawn(int kind, UnitType type, HexCoord hex);
    Team& TeamOf(int kind) { return *list->FindOrCreateTeam(kind); }
    // Makes the team of the kind the current one.
    void SetCurrent(int kind);
    void SetTerrain(HexCoord hex, int terrain)
    {
        level->GetHexGrid().GetCell(hex)->terrain = uint8_t(terrain);
    }
    // One rendered frame of the given length for every unit.
    void Frame(double milliseconds = 20.0);
    void Steps(int n);

    RecordingUnitsHost host;
    SceneGame game;
    RecordingProfile profile;
    BattleHosts hosts;
    ManualTimer timer;
    std::unique_ptr<SceneNode> world;
    std::unique_ptr<SceneNode> effects;
    std::unique_ptr<Level> level;
    std::unique_ptr<TeamList> list;
    double nowMs = 0.0;

private:
    bool ownsMaterials_ = false;
};
