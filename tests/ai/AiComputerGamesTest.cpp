// Computer against computer: each demo map played as a skirmish with the computer player on
// both sides, instant moves and fast-forward, the planner waited for, to a result.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "ai/AiTestWorld.h"
#include "ai/ComputerPlayer.h"
#include "game/HeadlessProgram.h"
#include "units/UnitOrders.h"

#ifdef ZYFOR_PROGRAM_DIR

namespace {

struct ComputerGameResult
{
    int state = 0; // STATE_WON or STATE_LOST for blue; else the day cap was reached
    int day = 0;
    int longestTurn = 0; // fixed steps from a turn's start to its end
    std::string digest;  // per turn: each record's orders
};

// The orders a computer side holds when its planner is done, as text.
void DigestOrders(const ComputerPlayer& ai, std::ostringstream& out)
{
    for (int slot = 0; slot < AI_RECORD_SLOTS; ++slot) {
        const AiUnitRecord* r = ai.GetRecord(slot);
        if (!r || r->GetOrderCount() == 0)
            continue;
        out << slot << ":";
        for (int i = 0; i < r->GetOrderCount(); ++i) {
            const UnitAction* a = r->GetOrder(i);
            out << a->GetKind();
            if (const auto* attack = dynamic_cast<const AttackAction*>(a))
                out << ">" << attack->GetTargetId();
            if (const auto* move = dynamic_cast<const RouteMoveAction*>(a)) {
                RouteHexList hexes;
                HexGrid::RouteToHexList(hexes, move->GetRoute());
                for (int k = 0; k < hexes.count; ++k)
                    out << "," << hexes.hexes[k].column << "." << hexes.hexes[k].row;
            }
            out << ";";
        }
        out << " ";
    }
    out << "|";
}

// wait: the first poll of a turn waits for the planner (turns of equal length, one result per
// seed); without it the planner runs beside the frames the main thread draws.
ComputerGameResult PlayComputerGame(const char* map, uint32_t seed, int dayCap, bool wait = true)
{
    ComputerGameResult result;
    InstallComputerPlayer();
    SetComputerSeats(1u << TEAM_BLUE);
    {
        headless::Program program;
        if (!program.Start())
            return result;
        Game* game = program.game;
        game->GetProfile()->SetFlags(game->GetProfile()->GetFlags() | PROFILE_FLAG_INSTANT_MOVE);
        ReseedRandom(0, seed);
        ReseedRandom(1, seed * 7 + 1);
        game->GetProfile()->SetMapPath(std::string("Campaigns\\Skirmish\\") + map);
        game->SetGameState(STATE_LOAD_SKIRMISH_MAP);
        std::ostringstream digest;
        const ComputerPlayer* thinking = nullptr;
        const Team* turnTeam = nullptr;
        int turnSteps = 0;
        for (int pass = 0; pass < 4000000; ++pass) {
            int state = game->GetGameState();
            if (state == STATE_WON || state == STATE_LOST) {
                result.state = state;
                break;
            }
            TeamList* teams = game->GetTeamList();
            if (teams && teams->GetDay() > dayCap)
                break;
            Team* current = program.Current();
            if (current != turnTeam) {
                turnTeam = current;
                turnSteps = 0;
            }
            if (auto* ai = current ? dynamic_cast<ComputerPlayer*>(current->GetAiPlayer()) : nullptr) {
                ai->SetWaitForPlanner(wait);
                game->StartFastForward();
                if (ai->IsThinking())
                    thinking = ai;
                else if (thinking == ai && ai->GetTurnState() != AiTurnState::Thinking) {
                    DigestOrders(*ai, digest);
                    thinking = nullptr;
                }
                if (state == STATE_TURN)
                    result.longestTurn = std::max(result.longestTurn, ++turnSteps);
            }
            if (!program.Pass())
                break;
        }
        if (TeamList* teams = game->GetTeamList())
            result.day = teams->GetDay();
        result.digest = digest.str();
        game->SetGameState(STATE_QUIT_TO_MENU);
        program.Pass();
    }
    SetComputerSeats(0);
    InstallAiPlayerMaker(nullptr);
    return result;
}

class AiComputerGames : public ::testing::TestWithParam<const char*>
{
};

} // namespace

TEST_P(AiComputerGames, BothSidesPlayEveryTurnToItsEnd)
{
    const char* map = GetParam();
    const bool small = std::string(map) == "Coast";
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        ComputerGameResult r = PlayComputerGame(map, seed, small ? 60 : 100);
        bool decided = r.state == STATE_WON || r.state == STATE_LOST;
        std::printf("%s seed %u: %s on day %d, longest turn %d fixed steps\n", map, seed,
                    r.state == STATE_WON    ? "blue won"
                    : r.state == STATE_LOST ? "blue lost"
                                            : "no result",
                    r.day, r.longestTurn);
        // The small map is decided; the larger one can end in a stand-off once both sides are
        // out of cash with no unit able to hurt the other's last one.
        if (small) {
            EXPECT_TRUE(decided) << "day " << r.day;
        }
        EXPECT_LE(r.longestTurn, 20000);
        EXPECT_FALSE(r.digest.empty());
    }
}

TEST_P(AiComputerGames, OneSeedTwiceGivesTheSameOrdersAndResult)
{
    ComputerGameResult first = PlayComputerGame(GetParam(), 3, 30);
    ComputerGameResult second = PlayComputerGame(GetParam(), 3, 30);
    EXPECT_EQ(first.state, second.state);
    EXPECT_EQ(first.day, second.day);
    EXPECT_EQ(first.digest, second.digest);
}

// The small map with the planner on its own thread while frames are drawn on the null device.
TEST(AiComputerGamesThreaded, CoastPlaysToAResultBesideTheFrames)
{
    ComputerGameResult r = PlayComputerGame("Coast", 2, 60, false);
    EXPECT_TRUE(r.state == STATE_WON || r.state == STATE_LOST) << "day " << r.day;
}

INSTANTIATE_TEST_SUITE_P(DemoMaps, AiComputerGames, ::testing::Values("Coast", "Delta"));

#endif
