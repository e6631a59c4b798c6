// The game's own entry on the null device with the computer player installed: on each demo
// map the computer side takes its turns from Start to TurnOver while the game passes frames,
// and the turn comes back to blue.
#include <gtest/gtest.h>

#include "ai/ComputerPlayer.h"
#include "game/HeadlessProgram.h"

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
        game->SetGameState(STATE_TURN_START);
        bool planned = false;
        ASSERT_TRUE(program.PassUntil(
            [&] {
                planned = planned || ai->IsThinking() || ai->GetResult() == 1;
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

INSTANTIATE_TEST_SUITE_P(DemoMaps, AiHeadlessGame, ::testing::Values("Coast", "Delta"));

#endif
