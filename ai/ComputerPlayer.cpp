// The computer player's turn machine, its planning pass, its task list and its seats.
#include "ai/ComputerPlayer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/MapObjectList.h"
#include "battle/Mission.h"
#include "battle/PathSearch.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "units/UnitBase.h"
#include "units/UnitsHost.h"

namespace {

constexpr float kPauseSeconds = 0.5f;
constexpr float kShortPauseSeconds = 0.0001f;
constexpr float kFixedStepSeconds = 0.02f;
// The campaign's extra cash per turn by difficulty (easy ... silly).
constexpr int kDifficultyBonus[4] = {0, 20, 40, 90};
constexpr int kRefineryIncome = 50;

std::atomic<unsigned> gExtraSeats{0};

} // namespace

// ---- Construction -------------------------------------------------------------------------------

ComputerPlayer::ComputerPlayer(Team& team)
    : AiPlayer(team), layer_(std::make_unique<HexScratchLayer>()),
      routes_(std::make_unique<PathSearchContext>())
{
    tasks_.reserve(AI_TASK_SLOTS);
    production_.reserve(AI_PRODUCTION_SLOTS);
    purchases_.reserve(AI_PURCHASE_SLOTS);
}

ComputerPlayer::~ComputerPlayer()
{
    StopThread();
    ClearTasks();
}

TeamList* ComputerPlayer::GetTeamList() const
{
    return GetTeam().GetTeamList();
}

HexGrid* ComputerPlayer::GetGrid() const
{
    TeamList* list = GetTeamList();
    return list ? list->GetGrid() : nullptr;
}

StructureManager* ComputerPlayer::GetStructures() const
{
    TeamList* list = GetTeamList();
    return list ? list->GetStructures() : nullptr;
}

Level* ComputerPlayer::GetLevel() const
{
    TeamList* list = GetTeamList();
    return list ? list->GetLevel() : nullptr;
}

float ComputerPlayer::GetAiConfig(int key) const
{
    const Level* level = GetLevel();
    float v = level ? level->GetAiConfig(key) : GetDefaultAiConfig(key);
    return std::isfinite(v) ? v : 0.0f;
}

bool ComputerPlayer::IsUnitTypeBuyable(int type) const
{
    if (!IsValidUnitType(type))
        return false;
    const Level* level = GetLevel();
    return level ? level->IsUnitTypeBuyable(UnitType(type)) : type != UT_SUBMARINE;
}

FillContext ComputerPlayer::GetFillContext()
{
    FillContext context;
    context.layer = layer_.get();
    context.view = this;
    context.effects = false;
    return context;
}

bool ComputerPlayer::FindRouteLenient(HexCoord from, HexCoord to, Route& out, int type, int mode, bool target)
{
    const HexGrid* grid = GetGrid();
    return grid && grid->FindRouteLenient(*routes_, from, to, out, UnitType(type), mode, target);
}

bool ComputerPlayer::FindRoute(HexCoord from, HexCoord to, Route& out, int type, int mode, bool target)
{
    const HexGrid* grid = GetGrid();
    return grid && grid->FindRoute(*routes_, from, to, out, UnitType(type), mode, target);
}

// ---- The turn -----------------------------------------------------------------------------------

void ComputerPlayer::BeginTurn()
{
    // A pass of an earlier turn that nobody polled to its end must not run on beside this one.
    if (thread_)
        StopThread();
    TeamList* list = GetTeamList();
    turnDay_ = list ? list->GetDay() : 1;
    if (turnDay_ == 1 || !tasksInitialised_) {
        InitTasks();
        if (turnDay_ == 1 && GetTeam().GetHosts().Game().GetGameMode() == GAME_MODE_SKIRMISH) {
            AddProductionAnywhere(UT_ENGINEER, 10000.0f, 0);
            AddProductionAnywhere(UT_ENGINEER, 10000.0f, 0);
        }
    }
    for (PlannedDamageEntry& e : targets_)
        e = PlannedDamageEntry();
    // One draw of stream 0 on the main thread seeds the planner's own stream, so a seeded game
    // plays out the same whatever the threads do.
    random_.Seed(uint32_t(RandomInt(0, INT_MAX, 0)));
    planningStarted_ = false;
    StartTurnMachine(AiTurnState::Start);
}

void ComputerPlayer::PayTurnStart()
{
    Team& team = GetTeam();
    // A player seated at another kind plays that side's turn; its income comes as usual.
    if (team.GetKind() != TEAM_ENEMY)
        return;
    const BattleHosts& hosts = team.GetHosts();
    // The donation comes from the mission file: saturated into the int range, then truncated.
    double donation = GetAiConfig(AICFG_FUNDS_DONATION);
    donation = std::clamp(donation, double(INT_MIN), double(INT_MAX));
    int64_t amount = int64_t(donation);
    GameMode mode = hosts.Game().GetGameMode();
    if (mode == GAME_MODE_CAMPAIGN) {
        int difficulty = GetUnitsHost().GetDifficulty();
        amount += difficulty >= 0 && difficulty <= 3 ? kDifficultyBonus[difficulty] : 0;
    } else if (mode == GAME_MODE_SKIRMISH) {
        amount += hosts.Profile().GetCashOptions().otherTurnBonus;
    }
    MapObjectList refineries;
    refineries.AddStructures(GetStructures(), STRUCTURE_REFINERY, team.GetKind());
    amount += int64_t(kRefineryIncome) * refineries.GetCount();
    // The cash itself never wraps either.
    int64_t cash = std::clamp(int64_t(team.GetCash()) + amount, int64_t(INT_MIN), int64_t(INT_MAX));
    AddTeamCash(team, int(cash - team.GetCash()));
}

void ComputerPlayer::StartPlanning()
{
    if (state_ != AiTurnState::Start && state_ != AiTurnState::Thinking)
        return;
    if (planningStarted_ || thread_)
        return;
    planningStarted_ = true;
    if (const TeamList* list = GetTeamList(); list != boundList_ || !occupancy_) {
        occupancy_ = list ? std::make_unique<ViewOccupancy>(*list, this) : nullptr;
        boundList_ = list;
    }
    routes_->SetOccupancy(occupancy_.get());
    routes_->SetLayer(layer_.get());
    ResetRun();
    thinking_.store(true, std::memory_order_release);
    thread_ = std::make_unique<WorkerThread>(*this, true);
}

void ComputerPlayer::StopThread()
{
    if (thread_) {
        thread_->Stop();
        thread_->Close();
        thread_.reset();
    }
    thinking_.store(false, std::memory_order_release);
}

void ComputerPlayer::StartTurnMachine(AiTurnState state)
{
    state_ = state;
    switch (state) {
    case AiTurnState::Start:
        PayTurnStart();
        break;
    case AiTurnState::Thinking:
        break;
    case AiTurnState::RunningTasks:
        EnterRunningTasks();
        break;
    case AiTurnState::TasksDone:
        StartTurnMachine(AiTurnState::Finishing);
        break;
    case AiTurnState::Pausing: {
        uint32_t flags = GetTeam().GetHosts().Profile().GetFlags();
        bool quick = (flags & PROFILE_FLAG_INSTANT_MOVE) || GetUnitsHost().IsFastForward();
        pauseTimer_ = quick ? kShortPauseSeconds : kPauseSeconds;
        break;
    }
    case AiTurnState::Finishing:
        break;
    case AiTurnState::TurnOver:
        ResetRecordsForTurn();
        if (StructureManager* structures = GetStructures())
            for (int i = 0; i < STRUCTURE_SLOTS; ++i)
                if (Structure* s = structures->GetStructure(i))
                    s->ClearReservedByAi();
        break;
    }
}

void ComputerPlayer::EnterRunningTasks()
{
    // From the first task: a pass that never ran (its thread failed to start) leaves the index
    // where the last turn ended, past the list.
    index_ = 0;
    firstCall_ = true;
    if (tasks_.empty())
        StartTurnMachine(AiTurnState::Finishing);
}

void ComputerPlayer::EndThinking()
{
    if (thread_) {
        thread_->Close();
        thread_.reset();
    }
    thinking_.store(false, std::memory_order_release);
    // The purchases the pass gave up die here, on the main thread.
    for (int id : discarded_)
        if (Unit* u = GetTeam().FindUnitById(id); u && u->GetState() != UNIT_DEAD)
            u->Die(1, nullptr);
    discarded_.clear();
    StartTurnMachine(AiTurnState::RunningTasks);
}

void ComputerPlayer::StepTurn()
{
    switch (state_) {
    case AiTurnState::Start: {
        // A turn stepped without the game's turn entry plans all the same, once the world is
        // at rest: the pass must not run beside a death or an order still playing out.
        const TeamList* list = GetTeamList();
        const StructureManager* structures = GetStructures();
        if ((list && list->IsActionInProgress()) || (structures && structures->AnyBusy()))
            break;
        StartPlanning();
        StartTurnMachine(AiTurnState::Thinking);
        break;
    }
    case AiTurnState::Thinking:
        if (thread_ && waitForPlanner_)
            thread_->Join();
        if (!thread_ || thread_->IsDone())
            EndThinking();
        break;
    case AiTurnState::RunningTasks:
        StepTasks();
        break;
    case AiTurnState::TasksDone:
        break;
    case AiTurnState::Pausing: {
        const TeamList* list = GetTeamList();
        const StructureManager* structures = GetStructures();
        if ((list && list->IsActionInProgress()) || (structures && structures->AnyBusy()))
            break;
        pauseTimer_ -= kFixedStepSeconds;
        if (pauseTimer_ <= 0.0f) {
            pauseTimer_ = 0.0f;
            state_ = AiTurnState::RunningTasks;
        }
        break;
    }
    case AiTurnState::Finishing:
        StartTurnMachine(AiTurnState::TurnOver);
        break;
    case AiTurnState::TurnOver:
        break;
    }
}

void ComputerPlayer::StepTasks()
{
    // A chain of NextNow answers runs in one fixed step; each task steps at most once.
    while (state_ == AiTurnState::RunningTasks) {
        if (index_ < 0 || index_ >= GetTaskCount()) {
            StartTurnMachine(AiTurnState::TasksDone);
            return;
        }
        bool first = firstCall_;
        firstCall_ = false;
        int result = tasks_[index_]->Step(first);
        switch (result) {
        case AI_STEP_DONE:
            tasks_.erase(tasks_.begin() + index_);
            GetUnitsHost().EndBattleZoom();
            firstCall_ = true;
            if (index_ >= GetTaskCount())
                StartTurnMachine(AiTurnState::TasksDone);
            return;
        case AI_STEP_NEXT_NOW:
            ++index_;
            firstCall_ = true;
            continue;
        case AI_STEP_NEXT_AFTER_PAUSE:
            ++index_;
            firstCall_ = true;
            if (index_ >= GetTaskCount())
                StartTurnMachine(AiTurnState::TasksDone);
            else
                StartTurnMachine(AiTurnState::Pausing);
            return;
        case AI_STEP_PAUSE_THEN_AGAIN:
            StartTurnMachine(AiTurnState::Pausing);
            return;
        case AI_STEP_RESTART:
            firstCall_ = true;
            return;
        case AI_STEP_RESTART_AFTER_PAUSE:
            firstCall_ = true;
            StartTurnMachine(AiTurnState::Pausing);
            return;
        default: // Again, or a value that means nothing: the same task at the next step
            return;
        }
    }
}

// ---- The planning pass ------------------------------------------------------------------------

void ComputerPlayer::Run()
{
    BindPathSearchContext(routes_.get());
    struct Unbind
    {
        ~Unbind() { BindPathSearchContext(nullptr); }
    } unbind;
    // Units bought in this pass draw their looks from the player's own stream: stream 0 is the
    // main thread's, which draws from it while the pass runs, so a seeded game would depend on
    // the threads' timing.
    ScopedUnitCreationStream creationStream(random_);

    HexGrid* grid = GetGrid();
    // 1: purchases.
    TopUpPurchases();
    budget_ = GetTeam().GetCash();
    while (BuyNext())
        if (IsStopRequested())
            return;
    if (IsStopRequested())
        return;
    // 2, 3: hand-over, then the requests that do not carry over go.
    HandOverPurchases();
    PrunePurchases();
    // 4, 5: the influence and threat picture, then new fronts.
    if (grid)
        grid->BuildThreatMap(GetTeam(), GetFillContext());
    PlanFronts();
    if (IsStopRequested())
        return;
    // 6, 7: the tasks as they stand, hotspot marks.
    int n = GetTaskCount();
    {
        LockGuard guard(recordsLock_);
        for (std::unique_ptr<AiUnitRecord>& r : records_)
            if (r)
                r->NoteHotspot();
    }
    // 8: every task weighs itself.
    for (int i = 0; i < n && i < GetTaskCount(); ++i) {
        tasks_[i]->Evaluate();
        if (IsStopRequested())
            return;
    }
    // 9: every idle unit no task has claimed gets a task of its own; Engineers wait for one.
    const AiTaskMakers& makers = GetAiTaskMakers();
    for (int slot = 0; slot < TEAM_UNIT_SLOTS; ++slot) {
        Unit* u = GetTeam().GetUnit(slot);
        if (u && u->GetState() == UNIT_IDLE && u->GetAiTag() == 0 && !IsDiscarded(u->GetId())) {
            std::unique_ptr<AiTask> task;
            if (u->HasWeapon()) {
                if (makers.unit)
                    task = makers.unit(*this, *u);
            } else if (u->GetType() != UT_ENGINEER && makers.building) {
                task = makers.building(*this, u->GetId(), u->GetHex());
            }
            AiTask* kept = task.get();
            if (PushTask(std::move(task)))
                kept->Evaluate();
        }
        if (IsStopRequested())
            return;
    }
    // 10, 11: in order, every task plans.
    SortTasks();
    index_ = 0;
    firstCall_ = true;
    for (int i = 0; i < GetTaskCount(); ++i) {
        tasks_[i]->Plan();
        if (IsStopRequested())
            return;
    }
    // 12, 13.
    {
        LockGuard guard(recordsLock_);
        for (std::unique_ptr<AiUnitRecord>& r : records_)
            if (r)
                r->ClearPlan();
    }
    routes_->SetDangerCost(false);
    SetResult(1);
}

void ComputerPlayer::HandOverPurchases()
{
    const AiTaskMakers& makers = GetAiTaskMakers();
    // The slots are read by index: a task taking a purchase may buy nothing more, but the list
    // must not be walked through a reference a push could move.
    for (size_t i = 0; i < purchases_.size(); ++i) {
        PurchaseSlot slot = purchases_[i];
        AiTask* task = slot.requester ? FindTask(slot.requester) : nullptr;
        if (task && task->TakePurchase(slot.unitId))
            continue;
        if (makers.building)
            PushTask(makers.building(*this, slot.unitId, slot.padHex));
    }
}

// ---- The task list ------------------------------------------------------------------------------

AiTask* ComputerPlayer::FindTask(int serial) const
{
    for (const std::unique_ptr<AiTask>& t : tasks_)
        if (t->GetSerial() == serial)
            return t.get();
    return nullptr;
}

bool ComputerPlayer::PushTask(std::unique_ptr<AiTask> task)
{
    if (!task || GetTaskCount() >= AI_TASK_SLOTS)
        return false;
    tasks_.push_back(std::move(task));
    return true;
}

void ComputerPlayer::ClearTasks()
{
    tasks_.clear();
}

void ComputerPlayer::SortTasks()
{
    std::stable_sort(tasks_.begin(), tasks_.end(),
                     [](const std::unique_ptr<AiTask>& a, const std::unique_ptr<AiTask>& b) {
                         return CompareTasks(*a, *b) < 0;
                     });
}

void ComputerPlayer::InitTasks()
{
    ClearTasks();
    const AiTaskMakers& makers = GetAiTaskMakers();
    if (StructureManager* structures = GetStructures(); structures && makers.capture)
        for (int i = 0; i < STRUCTURE_SLOTS; ++i)
            if (Structure* s = structures->GetStructure(i); s && s->GetType() != STRUCTURE_BUILD_PAD)
                PushTask(makers.capture(*this, *s));
    tasksInitialised_ = true;
}

int ComputerPlayer::GetTransportTaskCount() const
{
    int n = 0;
    for (const std::unique_ptr<AiTask>& t : tasks_)
        n += t->GetType() == AI_TASK_TRANSPORT ? 1 : 0;
    LockGuard guard(recordsLock_);
    for (const std::unique_ptr<AiUnitRecord>& r : records_)
        if (r && r->transportWanted_ && r->transportTask_ == 0 && r->unit_ && r->unit_->GetCarrier())
            ++n;
    return n;
}

void ComputerPlayer::DiscardUnit(int unitId)
{
    if (unitId != 0 && !IsDiscarded(unitId))
        discarded_.push_back(unitId);
}

bool ComputerPlayer::IsDiscarded(int unitId) const
{
    return std::find(discarded_.begin(), discarded_.end(), unitId) != discarded_.end();
}

bool ComputerPlayer::CaptureWouldLose(const Structure& target) const
{
    const Team& team = GetTeam();
    const StructureManager* structures = GetStructures();
    if (team.GetKind() != TEAM_BLUE || !structures ||
        team.GetHosts().Game().GetGameMode() != GAME_MODE_SKIRMISH || team.CountEngineers() > 1)
        return false;
    const int type = target.GetType();
    const bool enemyHq = type == STRUCTURE_HQ && target.GetTeam() == TEAM_ENEMY;
    // Without an enemy HQ left the side cannot lose by running out of Engineers.
    if (structures->CountOwned(STRUCTURE_HQ, TEAM_ENEMY) - (enemyHq ? 1 : 0) <= 0)
        return false;
    const int barracks = structures->CountOwned(STRUCTURE_BARRACKS, TEAM_BLUE) + (type == STRUCTURE_BARRACKS);
    if (barracks == 0)
        return true;
    const int refineries =
        structures->CountOwned(STRUCTURE_REFINERY, TEAM_BLUE) + (type == STRUCTURE_REFINERY);
    return team.GetCash() < 50 && team.GetHosts().Profile().GetCashOptions().blueTurnBonus < 50 &&
           refineries == 0;
}

// ---- Seats ----------------------------------------------------------------------------------------

std::unique_ptr<AiPlayer> ComputerPlayerMaker::MakeAiPlayer(Team& team)
{
    int kind = team.GetKind();
    bool seated = kind == TEAM_ENEMY || (kind > TEAM_NEUTRAL && (gExtraSeats.load() & (1u << kind)));
    if (!seated)
        return nullptr;
    return std::make_unique<ComputerPlayer>(team);
}

void InstallComputerPlayer()
{
    static ComputerPlayerMaker maker;
    InstallAiPlayerMaker(&maker);
    InstallAiTaskMakers(MakeComputerTaskMakers());
}

void SetComputerSeats(unsigned kindMask)
{
    gExtraSeats.store(kindMask & 0x0Eu);
}
