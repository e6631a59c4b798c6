// The computer player of one side: the turn machine its team steps, the planning pass that runs
// on a worker thread, the task list, the purchases, the fronts and the unit records.
//
// A turn: BeginTurn (the side's turn start) pays the side and seeds the planner's random
// stream with one draw from stream 0; StartPlanning (the game's turn entry, once the turn-start
// events and the day-start script are done) starts the thread; each fixed step then polls it
// (Thinking), steps the tasks one at a time with pauses between them (RunningTasks, Pausing),
// and ends the turn (Finishing, TurnOver).
//
// Threads. The planning thread runs Run and all it calls; everything else runs on the main
// thread. While Thinking the main thread touches neither the task list nor the purchase state,
// and reads no record or target-table entry: TeamList::GetPlayingView hands out this player's
// view only while it is not thinking. The planner writes only what it owns: its scratch layer
// of the grid (influence, threat, overlay flags, step marks, move points), its route context,
// its own random stream, the records and table, and the AI tags and reservations it claims;
// it buys units through Team::CreateUnplacedUnit. Units it would kill go to a discard list
// that the main thread carries out when Thinking ends. The record slots themselves are guarded
// by the player's own lock (the innermost lock), since spawns of the main thread may add
// records while the planner looks them up.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "ai/AiTask.h"
#include "ai/AiUnitRecord.h"
#include "ai/WeightedBag.h"
#include "ai/WorkerThread.h"
#include "battle/AiPlayer.h"
#include "battle/BattleHosts.h"
#include "battle/FillContext.h"
#include "battle/Route.h"
#include "core/Lock.h"
#include "core/RandomStream.h"

class HexGrid;
class Level;
class PathSearchContext;
class StructureManager;
class TeamList;
class ViewOccupancy;
struct HexScratchLayer;

inline constexpr int AI_TASK_SLOTS = 256;
inline constexpr int AI_PRODUCTION_SLOTS = 64;
inline constexpr int AI_PURCHASE_SLOTS = 64;
inline constexpr int AI_RECORD_SLOTS = 48;
inline constexpr int AI_FRONT_CLUSTERS = 20;

// AICONFIG keys.
enum AiConfigKey : int
{
    AICFG_ENGINEER_AGRO = 0,
    AICFG_FUNDS_DONATION = 1,
    AICFG_LANDUNITS_RATIO = 2,
    AICFG_AIRUNITS_RATIO = 3,
    AICFG_SEAUNITS_RATIO = 4,
    AICFG_OFFENCE_AGGRO = 5,
};

enum class AiTurnState : int
{
    Start = 0,
    Thinking = 1,
    RunningTasks = 2,
    TasksDone = 3,
    Pausing = 4,
    Finishing = 5,
    TurnOver = 8,
};

// A production request: a unit type wanted near a hex (NO_HEX: anywhere) by a task.
struct ProductionEntry
{
    int type = 0;
    float weight = 0.0f;
    HexCoord near = NO_HEX;
    int requester = 0;
};

// A unit bought in the current pass.
struct PurchaseSlot
{
    HexCoord padHex;
    int unitId = 0;
    int requester = 0;
};

// A cluster of influence: its strength (0 = empty), hex and front score.
struct ClusterEntry
{
    float strength = 0.0f;
    HexCoord hex;
    float score = 0.0f;
};

// Higher weight first; equal weights compare equal.
int CompareProduction(const ProductionEntry& a, const ProductionEntry& b);
// Lower score first.
int CompareClusters(const ClusterEntry& a, const ClusterEntry& b);

class ComputerPlayer : public AiPlayer, public WorkerRunnable
{
public:
    explicit ComputerPlayer(Team& team);
    ~ComputerPlayer() override;

    // ---- AiPlayer: the turn ----------------------------------------------------------------
    void BeginTurn() override;
    void StartPlanning() override;
    void StepTurn() override;
    void StopThread() override;
    bool IsThinking() const override { return thinking_.load(std::memory_order_acquire); }
    bool IsTurnOver() const override { return state_ == AiTurnState::TurnOver; }
    AiTurnState GetTurnState() const { return state_; }
    // Sets the state and runs its entry work.
    void StartTurnMachine(AiTurnState state);
    // Tests and benchmarks: the first poll of Thinking waits for the planner, so the number of
    // fixed steps a turn takes does not depend on the thread's speed.
    void SetWaitForPlanner(bool wait) { waitForPlanner_ = wait; }

    // ---- WorkerRunnable: the planning pass --------------------------------------------------
    void Run() override;

    // ---- AiView and records -----------------------------------------------------------------
    Unit* FindUnitHeadingTo(HexCoord hex, bool airborneOnly) const override;
    bool GetUnitDestination(int unitId, HexCoord& out) const override;
    float GetPlannedDamage(int unitId) const override;
    bool IsUnitHeld(int unitId) const override;
    void AddUnit(Unit& unit) override;
    void RemoveUnit(int unitId) override;
    void SetUnitHold(int unitId, bool hold) override;
    AiUnitRecord* FindUnitRecord(int unitId) const;
    AiUnitRecord* GetRecord(int slot) const;
    void SetUnitDestination(int unitId, HexCoord hex);
    bool IsUnitMarked(int unitId) const;
    void MarkUnit(int unitId);
    void AddPlannedDamage(int unitId, float amount);
    int GetClaim(int unitId) const;
    void SetClaim(int unitId, int serial);
    const PlannedDamageEntry& GetTargetEntry(int i) const { return targets_[i]; }
    // The end-of-turn reset of every record (the TurnOver entry).
    void ResetRecordsForTurn();
    // Transport tasks in the list plus carried units whose transport request waits for the
    // next reset: what the limit of four transports counts.
    int GetTransportTaskCount() const;

    // ---- Tasks --------------------------------------------------------------------------------
    AiTask* FindTask(int serial) const;
    // Appends the task; false (the task deleted) for null or a full list.
    bool PushTask(std::unique_ptr<AiTask> task);
    void ClearTasks();
    void SortTasks();
    void InitTasks();
    int GetTaskCount() const { return int(tasks_.size()); }
    AiTask* GetTask(int i) const { return i >= 0 && i < GetTaskCount() ? tasks_[i].get() : nullptr; }
    int GetCurrentTaskIndex() const { return index_; }
    // A unit the planner would kill (an unplaced purchase whose pad is taken): the main thread
    // kills it when Thinking ends; until then the pass treats it as gone.
    void DiscardUnit(int unitId);
    bool IsDiscarded(int unitId) const;
    // Seated at blue in a skirmish, an Engineer is spent by its capture: when it is the last one
    // and the capture leaves no way to make another, the battle is lost at once.
    bool CaptureWouldLose(const Structure& target) const;

    // ---- Purchases ----------------------------------------------------------------------------
    void AddProduction(int type, float weight, int requester, HexCoord near);
    void AddProductionAnywhere(int type, float weight, int requester)
    {
        AddProduction(type, weight, requester, NO_HEX);
    }
    void TopUpPurchases();
    // One purchase or one entry given up: true; false when the pass should stop buying.
    bool BuyNext();
    void PrunePurchases();
    const std::vector<ProductionEntry>& GetProduction() const { return production_; }
    const std::vector<PurchaseSlot>& GetPurchases() const { return purchases_; }
    int GetCashBudget() const { return budget_; }
    void SetCashBudget(int cash) { budget_ = cash; }

    // ---- Fronts --------------------------------------------------------------------------------
    // Clusters of own (positive) or enemy (negative) influence of the planner's layer; list
    // must hold capacity cleared entries. The number of clusters.
    int BuildClusters(bool own, int capacity, std::vector<ClusterEntry>& list) const;
    int ScoreTargetsNear(HexCoord hex);
    void PlanFronts();

    // ---- What the tasks plan with -------------------------------------------------------------
    TeamList* GetTeamList() const;
    HexGrid* GetGrid() const;
    StructureManager* GetStructures() const;
    Level* GetLevel() const;
    // The mission's AI configuration (the level's, or the defaults without one); 0 when it is
    // no number.
    float GetAiConfig(int key) const;
    bool IsUnitTypeBuyable(int type) const;
    // What the planner's fills work on: its layer, its view, no display effects.
    FillContext GetFillContext();
    HexScratchLayer& GetLayer() { return *layer_; }
    PathSearchContext& GetRouteContext() { return *routes_; }
    RandomStream& GetRandom() { return random_; }
    bool FindRouteLenient(HexCoord from, HexCoord to, Route& out, int type, int mode, bool target);
    bool FindRoute(HexCoord from, HexCoord to, Route& out, int type, int mode, bool target);

private:
    void EnterRunningTasks();
    void StepTasks();
    void EndThinking();
    void PayTurnStart();
    void HandOverPurchases();
    void ResetRecord(AiUnitRecord& record, int& carriedWaiting);
    int FindTargetEntry(int unitId) const;

    // The turn.
    AiTurnState state_ = AiTurnState::TurnOver;
    int index_ = 0;
    bool firstCall_ = true;
    float pauseTimer_ = 0.0f;
    int turnDay_ = 0;
    bool tasksInitialised_ = false;
    bool planningStarted_ = false;
    bool waitForPlanner_ = false;
    std::atomic<bool> thinking_{false};
    std::unique_ptr<WorkerThread> thread_;

    // Tasks.
    std::vector<std::unique_ptr<AiTask>> tasks_;

    // Purchases of one pass.
    std::vector<ProductionEntry> production_;
    std::vector<PurchaseSlot> purchases_;
    int budget_ = 0;
    int cheapCount_ = 0;
    int engineerCount_ = 0;

    // Records and the target table.
    PlannedDamageEntry targets_[AI_RECORD_SLOTS];
    std::unique_ptr<AiUnitRecord> records_[AI_RECORD_SLOTS];
    mutable Lock recordsLock_;
    std::vector<int> discarded_;

    // The planner's own scratch, route search and random stream.
    std::unique_ptr<HexScratchLayer> layer_;
    std::unique_ptr<ViewOccupancy> occupancy_;
    std::unique_ptr<PathSearchContext> routes_;
    RandomStream random_;
    const TeamList* boundList_ = nullptr;
};

// Makes computer players for the sides it seats: TEAM_ENEMY, and the kinds a test names.
class ComputerPlayerMaker : public AiPlayerMaker
{
public:
    std::unique_ptr<AiPlayer> MakeAiPlayer(Team& team) override;
};

// Installs the computer player as the program's maker (main, once).
void InstallComputerPlayer();
// The kinds seated besides TEAM_ENEMY (a bit per kind); tests only.
void SetComputerSeats(unsigned kindMask);
