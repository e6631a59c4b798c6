// The game's own entry on the null device with the computer player installed: on each demo
// map the computer side takes its turns from Start to TurnOver while the game passes frames,
// and the turn comes back to blue.
#include <gtest/gtest.h>

#include "ai/AiTestWorld.h"
#include "ai/ComputerPlayer.h"
#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "game/HeadlessProgram.h"
#include "units/UnitBase.h"

#include <thread>

#ifdef ZYFOR_PROGRAM_DIR

namespace {

class AiHeadlessGame : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { InstallComputerPlayer(); }
    void TearDown() override { InstallAiPlayerMaker(nullptr); }
};

} // namespace

TEST_P(AiHeadlessGame, ComputerTurnsPlayThrough)
{
    headless::Program program;
    ASSERT_TRUE(program.Start());
    Game* game = program.game;
    ASSERT_TRUE(program.StartSkirmish(GetParam(), 3000)) << "state " << game->GetGameState();
    Team* enemy = game->GetTeamList()->FindTeam(TEAM_ENEMY);
    ASSERT_NE(enemy, nullptr);
    auto* ai = dynamic_cast<ComputerPlayer*>(enemy->GetAiPlayer());
    ASSERT_NE(ai, nullptr);
    for (int turn = 0; turn < 3; ++turn) {
        SCOPED_TRACE(turn);
        ASSERT_TRUE(program.BluesTurn());
        // Something to buy, so units are made on the planning thread while frames are drawn.
        AddTeamCash(*enemy, 500);
        ai->AddProductionAnywhere(UT_LIGHT_TANK, 5.0f, 0);
        ai->AddProductionAnywhere(UT_TROOPER, 4.0f, 0);
        game->SetGameState(STATE_TURN_START);
        bool planned = false;
        HexGrid& grid = game->GetLevel()->GetHexGrid();
        Team* blue = game->GetTeamList()->FindTeam(TEAM_BLUE);
        ASSERT_TRUE(program.PassUntil(
            [&] {
                planned = planned || ai->IsThinking() || ai->GetResult() == 1;
                // The selection display's fills of the main layer, as a player's clicks make
                // them, beside the planner's own.
                for (int i = 0; blue && i < TEAM_UNIT_SLOTS; ++i)
                    if (Unit* u = blue->GetUnit(i); u && u->GetState() == UNIT_IDLE) {
                        grid.ClearOverlayFlags(HEX_OVERLAY_MOVE | HEX_OVERLAY_ATTACK);
                        grid.MarkUnitRanges(*u, true);
                        break;
                    }
                return program.BluesTurn();
            },
            3000))
            << "state " << game->GetGameState() << " machine " << int(ai->GetTurnState());
        EXPECT_TRUE(planned);
        EXPECT_TRUE(ai->IsTurnOver());
        EXPECT_EQ(ai->GetResult(), 1);
    }
    game->SetGameState(STATE_QUIT_TO_MENU);
    program.Pass();
}

// Purchases are built on the planning thread as detached trees: none is in the world scene
// while the planner holds, before the main thread has drawn a frame with it.
TEST_F(AiHeadlessGame, PurchasesJoinTheSceneOnlyOnTheMainThread)
{
    headless::Program program;
    ASSERT_TRUE(program.Start());
    Game* game = program.game;
    ASSERT_TRUE(program.StartSkirmish("Coast"));
    Team* enemy = game->GetTeamList()->FindTeam(TEAM_ENEMY);
    auto* ai = dynamic_cast<ComputerPlayer*>(enemy->GetAiPlayer());
    ASSERT_NE(ai, nullptr);
    AddTeamCash(*enemy, 2000);
    // Wanted before the turn: a Factory's unit (the side holds one on this map).
    ai->AddProductionAnywhere(UT_LIGHT_TANK, 5.0f, 0);
    std::atomic<bool> held{false}, release{false};
    AiTaskMakers makers = MakePlaceholderTaskMakers();
    makers.unit = [&](ComputerPlayer& player, Unit&) {
        auto t = std::make_unique<aiworld::ScriptedTask>(AI_TASK_UNIT, std::vector<int>{AI_STEP_DONE});
        t->onEvaluate = [&] {
            held = true;
            while (!release && !player.IsStopRequested())
                std::this_thread::yield();
        };
        return t;
    };
    InstallAiTaskMakers(makers);
    game->SetGameState(STATE_TURN_START);
    ASSERT_TRUE(program.PassUntil([&] { return held.load(); }, 400));
    // Held: every purchase so far stands unplaced with its model out of the scene.
    int purchases = 0;
    for (int i = 0; i < TEAM_UNIT_SLOTS; ++i) {
        auto* u = dynamic_cast<UnitBase*>(enemy->GetUnit(i));
        if (!u || u->GetState() != UNIT_UNPLACED)
            continue;
        ++purchases;
        EXPECT_TRUE(!u->GetModel() || !u->GetModel()->GetParent());
    }
    EXPECT_GT(purchases, 0);
    release = true;
    EXPECT_TRUE(program.PassUntil([&] { return program.BluesTurn(); }, 3000));
    InstallAiTaskMakers(MakePlaceholderTaskMakers());
    game->SetGameState(STATE_QUIT_TO_MENU);
    program.Pass();
}

INSTANTIATE_TEST_SUITE_P(DemoMaps, AiHeadlessGame, ::testing::Values("Coast", "Delta"));

#endif
