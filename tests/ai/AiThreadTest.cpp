// The planner on its thread while the main thread keeps playing: what the main thread sees does
// not change while it thinks (but for its own AI tags, reservations and purchases), and one seed
// gives one plan however the threads run.
#include <gtest/gtest.h>

#include "units/ProjectileManager.h"

#include <chrono>
#include <sstream>
#include <thread>

#include "ai/AiTestWorld.h"
#include "scene/RenderList.h"

using namespace aiworld;

namespace {

// Every unit field but the computer side's AI tags, skipping its unplaced purchases, and the
// grid's main layer.
std::string WorldDigest(AiWorld& w)
{
    std::ostringstream out;
    for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot) {
        const Team* team = w.list->GetTeam(slot);
        for (int i = 0; team && i < TEAM_UNIT_SLOTS; ++i) {
            const Unit* u = team->GetUnit(i);
            // The computer side's purchases: unplaced, or given up (killed as thinking ends).
            if (!u || (team->GetKind() == TEAM_ENEMY &&
                       (u->GetState() == UNIT_UNPLACED || u->GetState() == UNIT_DEAD)))
                continue;
            const UnitFields& f = u->Fields();
            out << f.id << ' ' << f.hex.column << ',' << f.hex.row << ' ' << f.position.x << ' '
                << f.position.y << ' ' << f.position.z << ' ' << int(f.state) << ' ' << f.facing << ' '
                << f.moveStep << ' ' << f.movePoints << ' ' << f.health << ' ' << f.carrierId << ' '
                << f.cargoId << ' ' << f.airborne << ' ' << f.groundHeight << ' ' << f.fuel << ' ' << f.ammo
                << ' ' << f.promotion << ' ' << f.actionsTaken << ' ' << f.kills << ' '
                << (team->GetKind() == TEAM_ENEMY ? 0 : f.aiTag) << ' ' << f.scripted << ' ' << f.showOdds
                << ' ' << f.lastTargetId << ' ' << f.waitTimer << ';';
        }
    }
    const HexScratchLayer& main = w.Grid().MainLayer();
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    mix(main.overlay, sizeof(main.overlay));
    mix(main.stepMark, sizeof(main.stepMark));
    mix(main.movePoints, sizeof(main.movePoints));
    mix(main.unitWeight, sizeof(main.unitWeight));
    mix(main.threat, sizeof(main.threat));
    out << '#' << h;
    return out.str();
}

// A battle with fronts, purchases and free units on both sides, the placeholder tasks, and a
// skirmish's random top-up.
void SetUpBattle(AiWorld& w, bool realTasks = false)
{
    InstallAiTaskMakers(realTasks ? MakeComputerTaskMakers() : MakePlaceholderTaskMakers());
    AddTeamCash(w.Enemy(), 900);
    w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 2, 9);
    w.Spawn(TEAM_ENEMY, UT_TRUCK, 3, 10);
    w.Spawn(TEAM_ENEMY, UT_ENGINEER, 4, 10);
    w.Spawn(TEAM_ENEMY, UT_FIGHTER, 6, 11);
    w.Spawn(TEAM_BLUE, UT_TROOPER, 12, 9);
    w.Spawn(TEAM_BLUE, UT_GENERAL, 13, 9);
    w.Spawn(TEAM_BLUE, UT_MED_TANK, 1, 1);
    w.Spawn(TEAM_BLUE, UT_ENGINEER, 14, 12);
}

// The main thread's work of a frame and a step while the planner thinks: fills and overlays of
// the main layer for the selected unit, lookups of the world as it is, every unit's orders.
void MainThreadWork(AiWorld& w, Unit& selected, RenderItems& items)
{
    w.Grid().ClearOverlayFlags(0xFFFF);
    w.Grid().ClearStepMarks();
    w.Grid().MarkUnitRanges(selected, true);
    items.Clear();
    w.Grid().DrawOverlays(items);
    for (int c = 0; c < 16; ++c)
        (void)w.list->FindUnitAt(MakeHexCoord(c, 9));
    (void)w.list->GetPlayingView();
    for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
        if (Team* t = w.list->GetTeam(slot); t && t != &w.Enemy())
            t->Step();
}

// What a pass decided: the tasks with their kinds and weights, the purchases by type and pad,
// the requests still listed.
std::string PassDigest(AiWorld& w)
{
    std::ostringstream out;
    for (int i = 0; i < w.Ai().GetTaskCount(); ++i)
        out << w.Ai().GetTask(i)->GetType() << ':' << w.Ai().GetTask(i)->GetWeight() << ':'
            << w.Ai().GetTask(i)->GetFrontHex().column << ',' << w.Ai().GetTask(i)->GetFrontHex().row << ' ';
    out << '|';
    for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
        if (const Unit* u = w.Enemy().GetUnit(i); u && u->GetState() == UNIT_UNPLACED)
            out << u->GetType() << '@' << u->Fields().hex.column << ',' << u->Fields().hex.row << ' ';
    out << '|';
    for (const ProductionEntry& e : w.Ai().GetProduction())
        out << e.type << ':' << e.weight << ' ';
    return out.str();
}

std::string PlanOnce(uint32_t seed, bool slowMain)
{
    AiWorld w(AiMapBytes(), GAME_MODE_SKIRMISH);
    SetUpBattle(w);
    ReseedRandom(0, seed);
    w.Ai().BeginTurn();
    w.Ai().StartPlanning();
    while (w.Ai().IsThinking()) {
        if (slowMain)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        w.Ai().StepTurn();
    }
    return PassDigest(w);
}

} // namespace

TEST(AiThreads, MainThreadSeesNoChangeWhilePlanning)
{
    AiWorld w(AiMapBytes(), GAME_MODE_SKIRMISH);
    SetUpBattle(w);
    Unit* selected = w.list->FindUnitAt(MakeHexCoord(12, 9));
    ASSERT_NE(selected, nullptr);
    RenderItems items(256, false);
    for (int turn = 0; turn < 3; ++turn) {
        SCOPED_TRACE(turn);
        w.Ai().BeginTurn();
        MainThreadWork(w, *selected, items);
        std::string before = WorldDigest(w);
        w.Ai().StartPlanning();
        int polls = 0;
        while (w.Ai().IsThinking()) {
            MainThreadWork(w, *selected, items);
            w.Ai().StepTurn();
            ++polls;
        }
        MainThreadWork(w, *selected, items);
        EXPECT_EQ(WorldDigest(w), before);
        EXPECT_GT(polls, 0);
        EXPECT_LT(w.StepUntilOver(), 2000);
        // The next day: the purchases that were not deployed go.
        w.list->SetDay(w.list->GetDay() + 1);
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
            if (Team* t = w.list->GetTeam(slot))
                t->RemoveDeadUnits();
    }
}

// The same with the real tasks: their plans touch nothing the main thread sees, and their
// steps play the turn out with the world moving as in a game.
TEST(AiThreads, MainThreadSeesNoChangeWhileTheRealTasksPlan)
{
    AiWorld w(AiMapBytes(), GAME_MODE_SKIRMISH);
    SetUpBattle(w, true);
    w.Ai().InitTasks();
    Unit* selected = w.list->FindUnitAt(MakeHexCoord(12, 9));
    ASSERT_NE(selected, nullptr);
    const int selectedId = selected->GetId();
    RenderItems items(256, false);
    ProjectileManager* projectiles = GetUnitsHost().GetProjectiles();
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE(turn);
        w.Ai().BeginTurn();
        MainThreadWork(w, *selected, items);
        std::string before = WorldDigest(w);
        w.Ai().StartPlanning();
        while (w.Ai().IsThinking()) {
            MainThreadWork(w, *selected, items);
            w.Ai().StepTurn();
        }
        MainThreadWork(w, *selected, items);
        EXPECT_EQ(WorldDigest(w), before);
        int steps = 0;
        while (!w.Ai().IsTurnOver() && steps++ < 20000) {
            w.list->Step();
            w.list->UpdateUnitVisuals();
            if (projectiles)
                projectiles->Step();
        }
        EXPECT_TRUE(w.Ai().IsTurnOver());
        w.list->SetDay(w.list->GetDay() + 1);
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
            if (Team* t = w.list->GetTeam(slot))
                t->RemoveDeadUnits();
        // The selected unit may have died in the turn.
        selected = w.list->FindUnitById(selectedId);
        if (!selected)
            break;
    }
}

TEST(AiThreads, OneSeedOnePlan)
{
    std::string first = PlanOnce(42, false);
    EXPECT_NE(first.find('|'), std::string::npos);
    EXPECT_EQ(PlanOnce(42, false), first);
    EXPECT_EQ(PlanOnce(42, true), first);
}

TEST(AiThreads, APollWhileThinkingDoesNotWait)
{
    AiWorld w;
    std::atomic<bool> release{false};
    ScriptedTask* a = w.Push(AI_TASK_CAPTURE, {AI_STEP_DONE});
    a->onEvaluate = [&] {
        while (!release && !w.Ai().IsStopRequested())
            std::this_thread::yield();
    };
    w.Ai().BeginTurn();
    w.Ai().StartPlanning();
    for (int i = 0; i < 50; ++i)
        w.Ai().StepTurn();
    EXPECT_EQ(w.Ai().GetTurnState(), AiTurnState::Thinking);
    EXPECT_TRUE(w.Ai().IsThinking());
    EXPECT_EQ(w.list->GetPlayingView(), nullptr);
    release = true;
    while (w.Ai().IsThinking())
        w.Ai().StepTurn();
    EXPECT_EQ(w.list->GetPlayingView(), &w.Ai());
    EXPECT_EQ(w.Ai().GetResult(), 1);
}
