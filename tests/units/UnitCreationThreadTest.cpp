// Units made on a planning thread while the main thread steps, draws and makes units: the
// factory, the team-material cache and the id serial are shared; the first animation waits for
// the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <thread>

#include "UnitTestSupport.h"
#include "battle/HexCell.h"
#include "battle/HexGrid.h"
#include "core/RandomStream.h"
#include "core/ScriptReader.h"
#include "scene/Animation.h"
#include "units/UnitResources.h"

namespace {

// Builds a one-node animated prototype from action text, registers it for the trooper type, and
// creates units from it on the main thread and on a second thread. Each test registers the
// prototype before its thread starts and joins the thread before reading the units it made. At the
// end the list is destroyed before the prototype is cleared.
std::shared_ptr<ActionList> Actions(const std::string& text)
{
    const std::string full = "[ANIMATION_V1]\n" + text + "[ENDANIMATION]\n";
    ScriptReader reader;
    reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(full.data()), full.size()),
                     "a");
    std::shared_ptr<ActionList> list = MakeSharedActionList();
    ParseAnimText(*list, reader);
    return list;
}

SceneNode* AnimatedPrototype()
{
    SceneNode* root = NodeInit(NodeAnimatedMesh, "Trooper");
    // The stood idle comes second, so a test that finds it playing knows the first action in the
    // text was not simply taken.
    root->actions = Actions("[ACTION]\nidle\nloop\n0-1,0.5\n[ACTION]\nstoodidle\nhold\n0,0.5\n");
    return root;
}

class UnitCreationThreadTest : public ::testing::Test
{
protected:
    UnitBattle battle;
};

TEST_F(UnitCreationThreadTest, UnitMadeOffTheMainThreadStartsItsActionAtItsFirstFrame)
{
    SetUnitPrototype(UT_TROOPER, AnimatedPrototype());
    std::unique_ptr<Unit> here = CreateUnit(UT_TROOPER, &battle.TeamOf(TEAM_BLUE), 0);
    UnitBase* mainMade = static_cast<UnitBase*>(here.get());
    ASSERT_NE(mainMade->GetAnimController(), nullptr);
    // On the main thread the action is already set when creation returns, with no frame drawn.
    EXPECT_EQ(mainMade->GetAnimController()->GetActionName().ToBytes(), "stoodidle");

    std::unique_ptr<Unit> there;
    std::thread planner([&] {
        RandomStream own(77);
        // Declared after the stream it refers to, so it is destroyed first; it must stand before
        // the unit is created.
        ScopedUnitCreationStream scope(own);
        there = CreateUnit(UT_TROOPER, &battle.TeamOf(TEAM_ENEMY), 0);
    });
    // The join orders the thread's write to the plain pointer before the reads below, so no lock
    // is needed.
    planner.join();
    UnitBase* planned = static_cast<UnitBase*>(there.get());
    ASSERT_NE(planned->GetAnimController(), nullptr);
    // The controller exists but has no current action until the frame below runs on this thread.
    EXPECT_EQ(planned->GetAnimController()->Current(), nullptr);
    Unit* added = battle.TeamOf(TEAM_ENEMY).AddUnit(std::move(there));
    ASSERT_NE(added, nullptr);
    battle.Frame();
    EXPECT_EQ(planned->GetAnimController()->GetActionName().ToBytes(), "stoodidle");
    // This unit never joined a team, so the test still owns it and frees it before the teardown.
    here.reset();
    battle.list->Destroy();
    SetUnitPrototype(UT_TROOPER, nullptr);
}

// The planning thread buys a unit of every type and adds its threat on its own layer while the
// main thread steps, draws and spawns units of its own.
TEST_F(UnitCreationThreadTest, PlannerCreatesEveryTypeWhileMainStepsFramesAndCreates)
{
    SetUnitPrototype(UT_TROOPER, AnimatedPrototype());
    Team& enemy = battle.TeamOf(TEAM_ENEMY);
    Team& blue = battle.TeamOf(TEAM_BLUE);
    HexGrid& grid = battle.level->GetHexGrid();
    // Polled by the main loop while the planner runs, so a plain bool would be a data race.
    std::atomic<bool> done{false};
    std::atomic<int> bought{0};
    std::thread planner([&] {
        RandomStream own(5);
        ScopedUnitCreationStream scope(own);
        auto layer = std::make_unique<HexScratchLayer>();
        FillContext context;
        context.layer = layer.get();
        context.effects = false;
        for (int t = UT_TROOPER; t <= UT_DOOR; ++t) {
            // Types twelve apart ask for the same hex, which the count of 24 below requires to
            // succeed for unplaced units.
            const int id = enemy.CreateUnplacedUnit(UnitType(t), MakeHexCoord(t % 12, 10));
            if (id == 0)
                continue;
            ++bought;
            if (UnitBase* u = static_cast<UnitBase*>(enemy.FindUnitById(id))) {
                EXPECT_GE(u->GetFacing(), 0);
                EXPECT_LE(u->GetFacing(), 5);
                u->AddThreat(grid, context);
            }
        }
        done = true;
    });
    int made = 0;
    while (!done || made < 12) {
        battle.Steps(1);
        battle.Frame();
        // A refused spawn leaves the count as it was, so the next pass retries the same type and
        // hex after another step.
        if (made < 12 && blue.SpawnUnit(UnitType(1 + made % 24), MakeHexCoord(made, 2), 0, false, 1.0f) != 0)
            ++made;
    }
    planner.join();
    EXPECT_EQ(bought.load(), 24);
    EXPECT_EQ(made, 12);
    // Every bought unit is there, unplaced, with an id of its own.
    std::set<int> ids;
    for (int slot = 0; slot < TEAM_UNIT_SLOTS; ++slot)
        for (Team* team : {&enemy, &blue})
            if (Unit* u = team->GetUnit(slot))
                ids.insert(u->GetId());
    // 24 bought plus 12 spawned; an id shared within or across the teams would collapse in the set
    // and give fewer.
    EXPECT_EQ(ids.size(), 36u);
    battle.list->Destroy();
    SetUnitPrototype(UT_TROOPER, nullptr);
}

} // namespace
