// A scripted battle on the demo map "Coast", played as the game flow would play a pass-and-play
// game of blue against green, without the game flow: the script gives each side's orders per
// turn in code and the driver runs them through the real teams, units, orders and projectiles.
//
// At the start the driver spawns one unit of every type the map does not bring (as the mission
// scripts' SPAWN does), so every class acts at least once. Each turn the current side's units
// act one after another: a unit walks towards its goal and then attacks or captures when the
// rules allow it; the driver waits between orders until no action is in progress. The enemy
// side's turns (kind 4) pass. Blue's Engineer walks to green's HQ and captures it; the battle
// ends when that has happened (CheckOpponentHqLost gives 3) or when the step budget is spent.
//
// Every loss of a unit's health is logged as a hit, in order, with the unit whose attack on it
// was running (or, for a part landing after its attack ended, this turn's last attack on it), and
// what that attacker was when its attack began, so two runs of one seed can be compared. Main thread only;
// the driver keeps no pointer to a unit across steps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "battle/BattleHosts.h"
#include "battle/HexCoord.h"
#include "battle/UnitType.h"
#include "core/FrameTimer.h"

class Level;
class SceneNode;
class TeamList;
class Unit;
class UnitBase;
class UnitsHost;

// The map the battle is written for.
inline constexpr const char* SCRIPTED_BATTLE_MAP = "Campaigns/Skirmish/Coast";
// The day on which blue's Engineer completes the capture of green's HQ, and the fixed steps the
// whole battle may take.
inline constexpr int SCRIPTED_BATTLE_EXPECTED_DAY = 4;
inline constexpr long SCRIPTED_BATTLE_STEP_BUDGET = 20000;
// The game's fixed step, and the frame the headless run draws (1/60 s).
inline constexpr double SCRIPTED_BATTLE_STEP_MS = 20.0;
inline constexpr double SCRIPTED_BATTLE_FRAME_MS = 1000.0 / 60.0;

struct ScriptedBattleHit
{
    int day = 0;
    long step = 0;
    int attackerId = 0; // the unit whose attack was running (or this turn's last on the target); 0: none
    int targetId = 0;
    UnitType targetType = UT_NONE;
    float before = 0.0f;
    float after = 0.0f;
    // What the damage of the hit came from: the attacker's type, and its promotion and health
    // as they were when its attack began (before its volley left); whether the target was in
    // the air.
    UnitType attackerType = UT_NONE;
    int attackerPromotion = 0;
    float attackerHealth = 0.0f;
    bool targetAirborne = false;
};

class ScriptedBattle
{
public:
    // Over a level loaded from the map (in pass-and-play mode) and its teams as CreateTeams left
    // them; both outlive the driver.
    ScriptedBattle(Level& level, TeamList& teams);
    ~ScriptedBattle();
    ScriptedBattle(const ScriptedBattle&) = delete;
    ScriptedBattle& operator=(const ScriptedBattle&) = delete;

    // Spawns the extra units and starts the first turn.
    void Begin();
    // One fixed step of the game flow: the next order, or a step of the level, the teams and the
    // projectiles while an action is in progress, or the next turn. False once the battle is
    // over.
    bool Step();
    bool IsOver() const { return over_; }
    // 3 once green's HQ is lost, else 0.
    int GetResult() const { return result_; }
    int GetDay() const;
    long GetSteps() const { return steps_; }
    const std::vector<ScriptedBattleHit>& GetHits() const { return hits_; }
    // One line per hit.
    std::string FormatHits() const;
    // The types that carried out at least one order, as a bit per type.
    uint32_t GetActedTypes() const { return actedTypes_; }
    // The orders the rules allowed and the driver gave.
    int GetOrdersGiven() const { return ordersGiven_; }

private:
    void StartTurn();
    void EndTurn();
    // The next unit's orders; false when the side has no unit left to act this turn.
    bool GiveNextOrders();
    bool GiveMove(UnitBase& unit, HexCoord goal, bool attackAfter);
    bool GiveAttackOrCapture(UnitBase& unit);
    HexCoord GoalOf(const UnitBase& unit) const;
    UnitBase* ChooseTarget(const UnitBase& unit, HexCoord from) const;
    void NoteHits();
    void NoteAttacks();
    void RunFixedStep();

    Level& level_;
    TeamList& teams_;
    int turnSlot_ = 0;    // the next unit slot of the current team to act
    int pendingUnit_ = 0; // a unit that still has its attack or capture to give
    bool over_ = false;
    int result_ = 0;
    long steps_ = 0;
    uint32_t actedTypes_ = 0;
    int ordersGiven_ = 0;
    std::vector<ScriptedBattleHit> hits_;
    std::vector<std::pair<int, float>> health_; // unit id, health last seen
    // Each running attack's attacker as it was when the attack began.
    struct AttackStart
    {
        int attackerId = 0;
        int targetId = 0;
        int promotion = 0;
        float health = 0.0f;
    };
    std::vector<AttackStart> attacks_;
    std::vector<AttackStart> ended_; // this turn's last ended attack on each target
};

// A frame clock the caller moves.
class BattleClock : public FrameTimer
{
public:
    BattleClock() { Restart(); }
    uint32_t RawTicks() override { return ++ticks_; }
    double ElapsedMilliseconds() override { return nowMs_; }
    void TickTo(double ms)
    {
        nowMs_ = ms;
        Update();
    }

private:
    double nowMs_ = 0.0;
    uint32_t ticks_ = 1000;
};

// The battle headless, as a test or a benchmark runs it: the hosts (default ones but the
// profile's battle-zoom flag and the frame clock), a world scene, the level loaded from a map
// folder, its teams, and a frame of 1/60 s (UpdateUnitVisuals, UpdateTransforms,
// UpdateUnitEffects) whenever the fixed steps pass it. The unit resources and tables must be
// loaded and a data archive with the map mounted. It installs its units host while it lives.
class HeadlessBattle
{
public:
    HeadlessBattle();
    ~HeadlessBattle();
    HeadlessBattle(const HeadlessBattle&) = delete;
    HeadlessBattle& operator=(const HeadlessBattle&) = delete;

    // Seeds the random streams, loads the level and its teams; false when the map cannot be read.
    bool Load(const char* folder, bool zoom, uint32_t seed);
    Level& GetLevel() { return *level_; }
    TeamList& GetTeams() { return *teams_; }
    // One fixed step of the level, the teams and the projectiles, then the frames it passes.
    void StepWorld();
    // The frames the clock passes after one more fixed step of time.
    void AdvanceTime();
    // Plays the scripted battle to its end; the driver stays readable afterwards.
    ScriptedBattle& Play();
    ScriptedBattle* GetBattle() { return battle_.get(); }
    long GetFrames() const { return frames_; }

private:
    struct Hosts;
    std::unique_ptr<Hosts> hosts_;
    std::unique_ptr<SceneNode> root_;
    std::unique_ptr<TeamList> teams_;
    std::unique_ptr<Level> level_;
    std::unique_ptr<ScriptedBattle> battle_;
    BattleClock clock_;
    double simMs_ = 0.0;
    double frameMs_ = 0.0;
    long frames_ = 0;
};

// The draw-side frame of a battle: visuals, projectile transforms, one-shot effects.
void RunBattleFrame(TeamList& teams);
