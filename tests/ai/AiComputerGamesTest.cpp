// Computer against computer: each demo map played as a skirmish with the computer player on
// both sides, instant moves and fast-forward, the planner waited for, to a result.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "SanitizedBuild.h"
#include "ai/AiTestWorld.h"
#include "ai/ComputerPlayer.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "game/HeadlessProgram.h"
#include "units/UnitBase.h"
#include "units/UnitOrders.h"
#include "units/UnitTables.h"
#include "units/UnitTypes.h"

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

// Start cash and bonus per turn of each side, entries the cash options screen offers: the
// first purchases at once, then an Engineer every few turns. A bonus below 50 would let a side
// without an Engineer and with no cash left lose at once.
constexpr int kComputerGameStartCash = 250;
constexpr int kComputerGameTurnBonus = 50;

// wait: the first poll of a turn waits for the planner (turns of equal length, one result per
// seed); without it the planner runs beside the frames the main thread draws.
ComputerGameResult PlayComputerGame(const char* map, uint32_t seed, int dayCap, bool wait = true,
                                    AiPlayerMaker* maker = nullptr)
{
    ComputerGameResult result;
    InstallComputerPlayer();
    SetComputerSeats(1u << TEAM_BLUE);
    if (maker)
        InstallAiPlayerMaker(maker);
    {
        headless::Program program;
        if (!program.Start())
            return result;
        Game* game = program.game;
        game->GetProfile()->SetFlags(game->GetProfile()->GetFlags() | PROFILE_FLAG_INSTANT_MOVE);
        // As a player sets up a skirmish: the same cash options for both sides.
        CashOptions cash;
        cash.blueStartCash = cash.otherStartCash = kComputerGameStartCash;
        cash.blueTurnBonus = cash.otherTurnBonus = kComputerGameTurnBonus;
        game->GetProfile()->SetCashOptions(cash);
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

// A plain player for the strength scenario, planning at its first step: each unit attacks the
// enemy in reach it damages most, else walks towards the nearest enemy; Engineers walk to the
// nearest structure not their own and capture it; the cheapest unit is bought at each free pad.
class BaselinePlayer : public AiPlayer
{
public:
    using AiPlayer::AiPlayer;
    Unit* FindUnitHeadingTo(HexCoord, bool) const override { return nullptr; }
    bool GetUnitDestination(int, HexCoord&) const override { return false; }
    float GetPlannedDamage(int) const override { return 0.0f; }
    bool IsUnitHeld(int) const override { return false; }
    void BeginTurn() override { state_ = 0; }
    void StopThread() override {}
    bool IsThinking() const override { return false; }
    bool IsTurnOver() const override { return state_ == 2; }
    void AddUnit(Unit&) override {}
    void RemoveUnit(int) override {}
    void SetUnitHold(int, bool) override {}
    void StepTurn() override
    {
        if (state_ == 0) {
            Plan();
            state_ = 1;
            waited_ = 0;
            return;
        }
        if (state_ == 1 && (!GetTeam().HasBusyUnit() || ++waited_ > 15000))
            state_ = 2;
    }

private:
    void Plan()
    {
        Team& team = GetTeam();
        TeamList* list = team.GetTeamList();
        HexGrid* grid = list ? list->GetGrid() : nullptr;
        StructureManager* structures = list ? list->GetStructures() : nullptr;
        if (!grid || !structures)
            return;
        for (int i = 0; i < TEAM_UNIT_SLOTS; ++i) {
            auto* u = dynamic_cast<UnitBase*>(team.GetUnit(i));
            if (!u || u->GetState() != UNIT_IDLE)
                continue;
            if (u->GetType() == UT_ENGINEER) {
                Structure* best = nullptr;
                int bestDistance = 0;
                for (int s = 0; s < STRUCTURE_SLOTS; ++s) {
                    Structure* st = structures->GetStructure(s);
                    if (!st || st->GetTeam() == team.GetKind() || st->GetType() == STRUCTURE_BUILD_PAD)
                        continue;
                    int d = HexDistance(u->GetHex(), st->GetHex());
                    if (!best || d < bestDistance) {
                        best = st;
                        bestDistance = d;
                    }
                }
                Route route;
                if (best && grid->FindRoute(u->GetHex(), best->GetHex(), route, u->GetType(), 2, true)) {
                    if (route.stepCount > 0)
                        u->QueueAction(std::make_unique<RouteMoveAction>(route));
                    u->QueueAction(std::make_unique<CaptureStructureAction>(best));
                }
                continue;
            }
            if (!u->HasWeapon())
                continue;
            grid->ClearOverlayFlags(0xFFFF);
            grid->ClearStepMarks();
            grid->MarkAttackRange(*u, false, false);
            UnitBase* target = nullptr;
            int bestOdds = 0;
            Unit* nearest = nullptr;
            int nearestDistance = 0;
            for (int k = 0; k < TEAM_LIST_SLOTS; ++k) {
                Team* other = list->GetTeam(k);
                if (!other || other == &team || other->GetKind() == TEAM_NEUTRAL)
                    continue;
                for (int j = 0; j < TEAM_UNIT_SLOTS; ++j) {
                    auto* e = dynamic_cast<UnitBase*>(other->GetUnit(j));
                    if (!e || e->GetState() == UNIT_DEAD || e->GetState() == UNIT_UNPLACED ||
                        !IsValidHex(e->GetHex()))
                        continue;
                    int d = HexDistance(u->GetHex(), e->GetHex());
                    if (!nearest || d < nearestDistance) {
                        nearest = e;
                        nearestDistance = d;
                    }
                    if ((grid->GetOverlayFlags(e->GetHex()) & HEX_OVERLAY_ATTACK) && u->CanAttackTarget(e)) {
                        int odds = e->GetOddsPercent(*u);
                        if (odds > bestOdds) {
                            bestOdds = odds;
                            target = e;
                        }
                    }
                }
            }
            Route route;
            if (target)
                u->QueueAction(std::make_unique<AttackAction>(target->GetId()));
            else if (nearest &&
                     grid->FindRoute(u->GetHex(), nearest->GetHex(), route, u->GetType(), 2, true) &&
                     route.stepCount > 0)
                u->QueueAction(std::make_unique<RouteMoveAction>(route));
        }
        grid->ClearOverlayFlags(0xFFFF);
        for (int s = 0; s < STRUCTURE_SLOTS; ++s) {
            Structure* st = structures->GetStructure(s);
            if (!st || st->GetTeam() != team.GetKind() || st->GetType() == STRUCTURE_BUILD_PAD ||
                !st->GetFirstPad())
                continue;
            int cheapest = 0, cost = 0;
            for (int t = UT_TROOPER; t <= UT_SUPERSOLDIER; ++t) {
                if (UnitCategoryOfType(t) != st->GetType() || !list->GetLevel() ||
                    !list->GetLevel()->IsUnitTypeBuyable(UnitType(t)))
                    continue;
                int c = GetUnitCost(t);
                if (c <= team.GetCash() && (!cheapest || c < cost)) {
                    cheapest = t;
                    cost = c;
                }
            }
            if (cheapest && st->ProduceUnit(UnitType(cheapest)) != 0)
                AddTeamCash(team, -cost);
        }
    }

    int state_ = 2;
    int waited_ = 0;
};

// The baseline on one kind, the computer player on the other.
class BaselineMaker : public AiPlayerMaker
{
public:
    explicit BaselineMaker(int baselineKind) : baselineKind_(baselineKind) {}
    std::unique_ptr<AiPlayer> MakeAiPlayer(Team& team) override
    {
        if (team.GetKind() == baselineKind_)
            return std::make_unique<BaselinePlayer>(team);
        if (team.GetKind() == TEAM_BLUE || team.GetKind() == TEAM_ENEMY)
            return std::make_unique<ComputerPlayer>(team);
        return nullptr;
    }

private:
    int baselineKind_;
};

class AiComputerGames : public ::testing::TestWithParam<const char*>
{
};

} // namespace

TEST_P(AiComputerGames, BothSidesPlayEveryTurnToItsEnd)
{
    const char* map = GetParam();
    const bool small = std::string(map) == "Coast";
    // One seed under the sanitizers: a whole game there runs several times slower.
    const uint32_t lastSeed = testbuild::kSanitized ? 1 : 4;
    for (uint32_t seed = 1; seed <= lastSeed; ++seed) {
        SCOPED_TRACE(seed);
        ComputerGameResult r = PlayComputerGame(map, seed, small ? 60 : 100);
        bool decided = r.state == STATE_WON || r.state == STATE_LOST;
        std::printf("%s seed %u: %s on day %d, longest turn %d fixed steps\n", map, seed,
                    r.state == STATE_WON    ? "blue won"
                    : r.state == STATE_LOST ? "blue lost"
                                            : "no result",
                    r.day, r.longestTurn);
        EXPECT_TRUE(decided) << "day " << r.day;
        EXPECT_LE(r.longestTurn, 20000);
        EXPECT_FALSE(r.digest.empty());
    }
}

TEST_P(AiComputerGames, OneSeedTwiceGivesTheSameOrdersAndResult)
{
    // Fewer days under the sanitizers, where a whole game runs several times slower.
    const int days = testbuild::kSanitized ? 12 : 30;
    ComputerGameResult first = PlayComputerGame(GetParam(), 3, days);
    ComputerGameResult second = PlayComputerGame(GetParam(), 3, days);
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

// Seats swapped on even seeds; the day cap counts as not won. Each game is printed. A measure of
// play, not of memory or threads: the sanitizer builds leave it to the default build.
TEST_P(AiComputerGames, StrengthAgainstTheBaseline)
{
    if (testbuild::kSanitized)
        GTEST_SKIP() << "measured in the default build";
    const char* map = GetParam();
    const bool small = std::string(map) == "Coast";
    int wins = 0;
    const int games = 10;
    for (uint32_t seed = 1; seed <= uint32_t(games); ++seed) {
        int baselineKind = seed % 2 ? TEAM_BLUE : TEAM_ENEMY;
        BaselineMaker maker(baselineKind);
        ComputerGameResult r = PlayComputerGame(map, seed, small ? 60 : 100, true, &maker);
        bool computerWon = baselineKind == TEAM_BLUE ? r.state == STATE_LOST : r.state == STATE_WON;
        wins += computerWon ? 1 : 0;
        std::printf("%s seed %u, computer player %s: %s on day %d\n", map, seed,
                    baselineKind == TEAM_BLUE ? "enemy" : "blue",
                    computerWon                                     ? "won"
                    : r.state == STATE_WON || r.state == STATE_LOST ? "lost"
                                                                    : "no result",
                    r.day);
    }
    std::printf("%s: the computer player won %d of %d against the baseline\n", map, wins, games);
    EXPECT_GT(wins * 2, games);
}

INSTANTIATE_TEST_SUITE_P(DemoMaps, AiComputerGames, ::testing::Values("Coast", "Delta"));

#endif
