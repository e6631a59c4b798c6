// The turn machine: the step answers of the tasks, pauses, the turn-start cash, a failed thread
// start, stops at each check point, and teardown while the planner thinks.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "ai/AiTestWorld.h"
#include "core/ScriptReader.h"

using namespace aiworld;

namespace {

class AiTurnMachine : public ::testing::Test
{
protected:
    AiWorld w;

    // Begins a turn and steps until the tasks run (the planner waited for).
    void ToRunningTasks()
    {
        w.Ai().SetWaitForPlanner(true);
        w.Ai().BeginTurn();
        w.Ai().StepTurn(); // Start -> Thinking
        w.Ai().StepTurn(); // the planner joined -> RunningTasks
    }
};

} // namespace

TEST_F(AiTurnMachine, NoTasksEndTheTurnWithinThreeStepsOfThePlanner)
{
    w.Ai().SetWaitForPlanner(true);
    w.Ai().BeginTurn();
    EXPECT_EQ(w.Ai().GetTurnState(), AiTurnState::Start);
    w.Ai().StartPlanning();
    EXPECT_TRUE(w.Ai().IsThinking());
    w.Ai().StepTurn();
    EXPECT_EQ(w.Ai().GetTurnState(), AiTurnState::Thinking);
    int steps = w.StepUntilOver(10);
    EXPECT_LE(steps, 3);
    EXPECT_TRUE(w.Ai().IsTurnOver());
    EXPECT_FALSE(w.Ai().IsThinking());
    EXPECT_EQ(w.Ai().GetResult(), 1);
}

// Each answer of a task, as a table: what the machine does in the same and the next step.
TEST_F(AiTurnMachine, StepAnswersAsTabled)
{
    struct Row
    {
        const char* name;
        std::vector<int> first; // the first task's answers
        // After the first RunningTasks step: events of the two tasks, state, index.
        std::vector<std::string> events;
        AiTurnState state;
        int index;
        int count;
    };
    const Row rows[] = {
        {"done", {AI_STEP_DONE}, {"S1:a"}, AiTurnState::RunningTasks, 0, 1},
        {"next now", {AI_STEP_NEXT_NOW}, {"S1:a", "S1:b"}, AiTurnState::Finishing, 2, 2},
        {"next after pause", {AI_STEP_NEXT_AFTER_PAUSE}, {"S1:a"}, AiTurnState::Pausing, 1, 2},
        {"again", {AI_STEP_AGAIN, AI_STEP_DONE}, {"S1:a"}, AiTurnState::RunningTasks, 0, 2},
        {"pause then again", {AI_STEP_PAUSE_THEN_AGAIN, AI_STEP_DONE}, {"S1:a"}, AiTurnState::Pausing, 0, 2},
        {"restart", {AI_STEP_RESTART, AI_STEP_DONE}, {"S1:a"}, AiTurnState::RunningTasks, 0, 2},
        {"restart after pause",
         {AI_STEP_RESTART_AFTER_PAUSE, AI_STEP_DONE},
         {"S1:a"},
         AiTurnState::Pausing,
         0,
         2},
        {"unknown value", {77, AI_STEP_DONE}, {"S1:a"}, AiTurnState::RunningTasks, 0, 2},
    };
    // The first call flag of the first task's second step, by row.
    const char* secondStep[] = {nullptr, nullptr, nullptr, "S0", "S0", "S1", "S1", "S0"};
    for (size_t k = 0; k < std::size(rows); ++k) {
        const Row& r = rows[k];
        SCOPED_TRACE(r.name);
        AiWorld world;
        world.profile.flags = PROFILE_FLAG_INSTANT_MOVE;
        ScriptedTask* a = world.Push(AI_TASK_CAPTURE, r.first);
        ScriptedTask* b = world.Push(AI_TASK_SQUAD, {AI_STEP_NEXT_NOW});
        std::string sa = std::to_string(a->GetSerial()), sb = std::to_string(b->GetSerial());
        world.Ai().SetWaitForPlanner(true);
        world.Ai().BeginTurn();
        world.Ai().StepTurn();
        world.Ai().StepTurn();
        ASSERT_EQ(world.Ai().GetTurnState(), AiTurnState::RunningTasks);
        world.log.Take(); // the pass's evaluations and plans
        world.Ai().StepTurn();
        std::vector<std::string> expected;
        for (const std::string& e : r.events)
            expected.push_back(e.substr(0, e.size() - 1) + (e.back() == 'a' ? sa : sb));
        EXPECT_EQ(world.log.Take(), expected);
        EXPECT_EQ(world.Ai().GetTurnState(), r.state);
        EXPECT_EQ(world.Ai().GetCurrentTaskIndex(), r.index);
        EXPECT_EQ(world.Ai().GetTaskCount(), r.count);
        if (secondStep[k]) {
            // The pause (one step with instant moves) runs out first.
            if (world.Ai().GetTurnState() == AiTurnState::Pausing)
                world.Ai().StepTurn();
            world.Ai().StepTurn();
            std::vector<std::string> events = world.log.Take();
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events[0], std::string(secondStep[k]) + ":" + sa);
        }
        EXPECT_LT(world.StepUntilOver(), 2000);
    }
}

TEST_F(AiTurnMachine, DoneRunsTheNextTaskAtTheNextStepAndEndsTheZoom)
{
    int sa = w.Push(AI_TASK_CAPTURE, {AI_STEP_DONE})->GetSerial();
    ScriptedTask* b = w.Push(AI_TASK_CAPTURE, {AI_STEP_NEXT_NOW});
    int sb = b->GetSerial();
    ToRunningTasks();
    w.log.Take();
    w.Ai().StepTurn();
    EXPECT_EQ(w.log.Take(), std::vector<std::string>{"S1:" + std::to_string(sa)});
    EXPECT_EQ(w.Ai().FindTask(sa), nullptr);
    EXPECT_EQ(w.host.zoomEnds, 1);
    EXPECT_EQ(w.Ai().FindTask(sb), b);
    w.Ai().StepTurn();
    EXPECT_EQ(w.log.Take(), std::vector<std::string>{"S1:" + std::to_string(sb)});
    // The task that went on stays for the next turn.
    EXPECT_EQ(w.StepUntilOver(), 1);
    EXPECT_EQ(w.Ai().GetTaskCount(), 1);
}

TEST_F(AiTurnMachine, ChainOfNextNowRunsInOneStep)
{
    for (int i = 0; i < 5; ++i)
        w.Push(AI_TASK_CAPTURE, {AI_STEP_NEXT_NOW});
    ToRunningTasks();
    w.log.Take();
    w.Ai().StepTurn();
    EXPECT_EQ(w.log.Take().size(), 5u);
    EXPECT_EQ(w.Ai().GetTurnState(), AiTurnState::Finishing);
}

TEST_F(AiTurnMachine, PauseLengthsAndWhatHoldsThem)
{
    struct Row
    {
        uint32_t flags;
        bool fastForward;
        bool busy;
        int steps; // pause steps until the next task runs
    };
    const Row rows[] = {{0, false, false, 25},
                        {PROFILE_FLAG_INSTANT_MOVE, false, false, 1},
                        {0, true, false, 1},
                        {PROFILE_FLAG_INSTANT_MOVE | PROFILE_FLAG_BATTLE_ZOOM, false, true, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.steps);
        AiWorld world;
        world.profile.flags = r.flags;
        world.host.fastForward = r.fastForward;
        world.Push(AI_TASK_CAPTURE, {AI_STEP_NEXT_AFTER_PAUSE});
        world.Push(AI_TASK_CAPTURE, {AI_STEP_NEXT_NOW});
        world.Ai().SetWaitForPlanner(true);
        world.Ai().BeginTurn();
        world.Ai().StepTurn();
        world.Ai().StepTurn();
        world.Ai().StepTurn();
        ASSERT_EQ(world.Ai().GetTurnState(), AiTurnState::Pausing);
        world.game.zoomPending = r.busy;
        int steps = 0;
        while (world.Ai().GetTurnState() == AiTurnState::Pausing && steps < 100) {
            world.Ai().StepTurn();
            ++steps;
        }
        if (r.steps < 0) {
            // A battle zoom in progress holds the pause.
            EXPECT_EQ(world.Ai().GetTurnState(), AiTurnState::Pausing);
            world.game.zoomPending = false;
            world.Ai().StepTurn();
            EXPECT_EQ(world.Ai().GetTurnState(), AiTurnState::RunningTasks);
        } else {
            EXPECT_EQ(steps, r.steps);
            EXPECT_EQ(world.Ai().GetTurnState(), AiTurnState::RunningTasks);
        }
    }
}

TEST_F(AiTurnMachine, TurnStartCash)
{
    struct Row
    {
        GameMode mode;
        int difficulty;
        float donation;
        int otherBonus;
        int gain;
    };
    // Both Refineries of the map are the computer side's: 100.
    const Row rows[] = {
        {GAME_MODE_CAMPAIGN, 3, 25.7f, 0, 215},      {GAME_MODE_CAMPAIGN, 0, 0.0f, 0, 100},
        {GAME_MODE_CAMPAIGN, 1, -5.0f, 0, 115},      {GAME_MODE_SKIRMISH, 3, 0.0f, 30, 130},
        {GAME_MODE_PASS_AND_PLAY, 3, 0.0f, 30, 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.gain);
        AiWorld world(AiMapBytes(), r.mode);
        world.host.difficulty = r.difficulty;
        world.profile.cash.otherTurnBonus = r.otherBonus;
        ScriptReader reader;
        std::string text = "AICFG_FUNDS_DONATION," + std::to_string(r.donation) + "\n";
        reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                         "ai");
        world.level->ReadAiConfigBlock(reader);
        int before = world.Enemy().GetCash();
        world.Ai().BeginTurn();
        EXPECT_EQ(world.Enemy().GetCash() - before, r.gain);
        world.Ai().StopThread();
    }
}

// Donations from damaged mission files: beyond the int range they saturate, and so does the
// cash; what is no number (or no float) gives nothing. The two Refineries add 100.
TEST_F(AiTurnMachine, DamagedDonationsSaturate)
{
    struct Row
    {
        const char* text;
        int64_t afterTwoTurns;
    };
    const Row rows[] = {{"1e30", INT_MAX}, {"-1e30", INT_MIN}, {"1e300", 200}, {"nan", 200}, {"-5", 190}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        AiWorld world;
        ScriptReader reader;
        std::string text = std::string("AICFG_FUNDS_DONATION,") + r.text + "\n";
        reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                         "ai");
        world.level->ReadAiConfigBlock(reader);
        world.Ai().BeginTurn();
        world.Ai().StopThread();
        world.Ai().BeginTurn();
        world.Ai().StopThread();
        EXPECT_EQ(world.Enemy().GetCash(), r.afterTwoTurns);
    }
}

TEST_F(AiTurnMachine, DayOneOfASkirmishAsksForTwoEngineers)
{
    AiWorld world(AiMapBytes(), GAME_MODE_SKIRMISH);
    world.list->SetDay(1);
    // No producer can make them: they stay wanted and are pruned only after the hand-over.
    world.Ai().BeginTurn();
    const std::vector<ProductionEntry>& p = world.Ai().GetProduction();
    ASSERT_EQ(p.size(), 2u);
    for (const ProductionEntry& e : p) {
        EXPECT_EQ(e.type, UT_ENGINEER);
        EXPECT_FLOAT_EQ(e.weight, 10000.0f);
        EXPECT_EQ(e.requester, 0);
        EXPECT_FALSE(IsValidHex(e.near));
    }
    world.Ai().StopThread();
}

TEST_F(AiTurnMachine, FailedStartRunsTheOldTasksFromTheFirst)
{
    w.Push(AI_TASK_CAPTURE, {AI_STEP_NEXT_NOW});
    w.Push(AI_TASK_CAPTURE, {AI_STEP_NEXT_NOW});
    EXPECT_LT(w.PlayTurn(), 2000);
    w.log.Take();
    // The next turn's thread cannot start: the tasks run as they stand, from the first.
    WorkerThread::FailNextStarts(1);
    w.Ai().BeginTurn();
    w.Ai().StartPlanning();
    w.Ai().StepTurn();
    w.Ai().StepTurn();
    ASSERT_EQ(w.Ai().GetTurnState(), AiTurnState::RunningTasks);
    EXPECT_EQ(w.Ai().GetCurrentTaskIndex(), 0);
    EXPECT_EQ(w.Ai().GetResult(), 0);
    w.Ai().StepTurn();
    std::vector<std::string> events = w.log.Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].substr(0, 3), "S1:");
    EXPECT_TRUE(w.StepUntilOver(10) <= 2);
}

// A stop request at each check point ends the pass there: nothing after it runs and the result
// stays 0; the stop joins the thread.
TEST_F(AiTurnMachine, StopAtEachCheckPoint)
{
    enum Where
    {
        EVALUATE,
        UNIT_SCAN,
        PLAN,
    };
    for (Where where : {EVALUATE, UNIT_SCAN, PLAN}) {
        SCOPED_TRACE(int(where));
        AiWorld world;
        std::atomic<bool> entered{false};
        ComputerPlayer& ai = world.Ai();
        auto wait = [&] {
            entered = true;
            while (!ai.IsStopRequested())
                std::this_thread::yield();
        };
        ScriptedTask* a = world.Push(AI_TASK_CAPTURE, {AI_STEP_DONE});
        ScriptedTask* b = world.Push(AI_TASK_CAPTURE, {AI_STEP_DONE});
        if (where == EVALUATE)
            a->onEvaluate = wait;
        if (where == PLAN)
            a->onPlan = wait;
        if (where == UNIT_SCAN) {
            world.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 5, 8);
            world.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 6, 8);
            AiTaskMakers makers;
            makers.unit = [&](ComputerPlayer&, Unit&) {
                auto t =
                    std::make_unique<ScriptedTask>(AI_TASK_UNIT, std::vector<int>{AI_STEP_DONE}, &world.log);
                t->onEvaluate = wait;
                return t;
            };
            InstallAiTaskMakers(makers);
        }
        ai.BeginTurn();
        ai.StartPlanning();
        while (!entered)
            std::this_thread::yield();
        ai.StopThread();
        EXPECT_FALSE(ai.IsThinking());
        EXPECT_EQ(ai.GetResult(), 0);
        std::vector<std::string> events = world.log.Take();
        std::string sb = std::to_string(b->GetSerial());
        int plans = 0, bEvaluated = 0;
        for (const std::string& e : events) {
            plans += e[0] == 'P';
            bEvaluated += e == "E:" + sb;
        }
        if (where == EVALUATE) {
            EXPECT_EQ(bEvaluated, 0);
            EXPECT_EQ(plans, 0);
        }
        if (where == UNIT_SCAN) {
            EXPECT_EQ(plans, 0);
            EXPECT_EQ(ai.GetTaskCount(), 3); // one unit task made, the second unit not reached
        }
        if (where == PLAN) {
            EXPECT_EQ(plans, 1);
        }
    }
}

TEST_F(AiTurnMachine, TeamListTeardownWhileThinking)
{
    std::atomic<bool> entered{false};
    ComputerPlayer& ai = w.Ai();
    ScriptedTask* a = w.Push(AI_TASK_CAPTURE, {AI_STEP_DONE});
    a->onEvaluate = [&] {
        entered = true;
        // Reads the world the teardown is about to delete, until told to stop.
        while (!ai.IsStopRequested())
            (void)w.list->FindUnitAt(MakeHexCoord(4, 4), &ai);
    };
    w.Spawn(TEAM_BLUE, UT_TROOPER, 4, 4);
    ai.BeginTurn();
    ai.StartPlanning();
    while (!entered)
        std::this_thread::yield();
    w.list->Destroy();
    EXPECT_EQ(w.list->FindTeam(TEAM_ENEMY), nullptr);
}

TEST(AiSeats, TheMakerSeatsTheEnemyAndTheKindsATestNames)
{
    {
        AiWorld w;
        EXPECT_NE(w.Enemy().GetAiPlayer(), nullptr);
        EXPECT_EQ(w.Blue().GetAiPlayer(), nullptr);
    }
    SetComputerSeats(1u << TEAM_GREEN);
    {
        AiWorld w;
        Team* green = w.list->FindOrCreateTeam(TEAM_GREEN);
        ASSERT_NE(green->GetAiPlayer(), nullptr);
        EXPECT_EQ(w.Blue().GetAiPlayer(), nullptr);
        // Its turn plays through; the turn-start pay is the enemy side's alone.
        w.list->SetCurrentIndex(w.SlotOf(TEAM_GREEN));
        EXPECT_EQ(w.list->GetPlayingView(), green->GetAiPlayer());
        auto& ai = *static_cast<ComputerPlayer*>(green->GetAiPlayer());
        ai.SetWaitForPlanner(true);
        int cash = green->GetCash();
        ai.BeginTurn();
        EXPECT_EQ(green->GetCash(), cash);
        int steps = 0;
        while (!ai.IsTurnOver() && steps++ < 100)
            ai.StepTurn();
        EXPECT_TRUE(ai.IsTurnOver());
    }
    SetComputerSeats(0);
}
