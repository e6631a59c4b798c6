// Turn-start events over small battles the test lays out: owners, units, damage, fuel and the
// day set by the test; upkeeps shown one by one or applied at once.
#include "GameTestSupport.h"

#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "units/UnitBase.h"

#include <gtest/gtest.h>

namespace {

using namespace gametest;

// The game builds its achievements object through a maker, so a test has no pointer to it. The ids
// therefore go into a static vector that the test can read afterwards.
class TurnStartTestAchievements : public Achievements
{
public:
    int AwardAchievement(int id) override
    {
        awarded.push_back(id);
        return 1;
    }
    static std::vector<int> awarded;
};
std::vector<int> TurnStartTestAchievements::awarded;

class TurnStartEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The vector is static and outlives a fixture, so an award from an earlier test would
        // still be there without this.
        TurnStartTestAchievements::awarded.clear();
        fixture_.game->SetAchievementsMaker([] { return std::make_unique<TurnStartTestAchievements>(); });
        fixture_.Boot();
        profile_ = fixture_.game->GetProfile();
        fixture_.game->SetGameMode(GAME_MODE_SKIRMISH);
        // With upkeeps off an event takes one step, which is what lets the tests read the result
        // of RunQueue as a count of events.
        SetUpkeeps(false);
    }
    // Puts a fresh map and both sides in place. MakeCurrent has to come last because it looks for
    // an existing team of the given kind. Day 1 matters too: aircraft burn no fuel then, so a test
    // that wants fuel events moves the day on itself.
    void Lay(const std::vector<MapStructure>& structures)
    {
        AdoptMap(*fixture_.game, SkirmishMap(structures));
        Teams().FindOrCreateTeam(TEAM_BLUE);
        Teams().FindOrCreateTeam(TEAM_ENEMY);
        Teams().SetDay(1);
        MakeCurrent(TEAM_BLUE);
    }
    void SetUpkeeps(bool on)
    {
        Profile& p = *fixture_.game->GetProfile();
        // Upkeeps are bit 0x02 of the profile flags; the other bits are kept.
        p.SetFlags(on ? (p.GetFlags() | 0x02u) : (p.GetFlags() & ~0x02u));
    }
    // The current team is set by slot index, not by kind, so the slots are searched. If no team of
    // that kind exists, the current index stays as it was.
    void MakeCurrent(int kind)
    {
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
            if (Team* t = Teams().GetTeam(slot); t && t->GetKind() == kind)
                Teams().SetCurrentIndex(slot);
    }
    TeamList& Teams() { return *fixture_.game->GetTeamList(); }
    TurnStartQueue& Queue() { return *fixture_.game->GetTurnStartQueue(); }
    // Makes the team if it is missing, then turns the id from SpawnUnit into a pointer by looking
    // it up in that team. Callers check the pointer for null before they use it.
    UnitBase* Spawn(int kind, UnitType type, int column, int row, float health = 1.0f)
    {
        Team* team = Teams().FindOrCreateTeam(kind);
        const int id = team->SpawnUnit(type, MakeHexCoord(column, row), 0, false, health);
        return static_cast<UnitBase*>(team->FindUnitById(id));
    }
    // The first build pad of the factory at (5, 5).
    HexCoord PadHex()
    {
        StructureManager& m = *fixture_.game->GetLevel()->GetStructureManager();
        // A pad counts only when its parent is a producer, so a pad that was not joined to the
        // factory is passed over. With no match the result is NO_HEX, which the callers rule out
        // with IsValidHex.
        for (int i = 0; i < STRUCTURE_SLOTS; ++i)
            if (Structure* s = m.GetStructure(i);
                s && s->GetType() == STRUCTURE_BUILD_PAD && s->GetParent() && s->GetParent()->IsProducer())
                return s->GetHex();
        return NO_HEX;
    }
    // The tests expect 1 when there are events to run and 0 when the turn starts with nothing to
    // do.
    int Build() { return BuildTurnStartEvents(*fixture_.game, Queue()); }
    // Steps until the queue reports done; the steps taken.
    int RunQueue(int limit = 1000)
    {
        int steps = 0;
        // The step that reports done is not counted, so two one-step events give 2. The limit
        // keeps a queue that does not finish from hanging the test; a result equal to it means the
        // queue was still busy.
        while (steps < limit && !Queue().Step())
            ++steps;
        return steps;
    }

    UnitTablesFixture tables_;
    GameFixture fixture_;
    Profile* profile_ = nullptr;
    // The profile can only be added to, so the difference is added, and it may be negative: going
    // from 1000050 to 999950 adds -100.
    void SetIncome(int value) { profile_->AddLifetimeIncome(value - profile_->GetLifetimeIncome()); }
};

TEST_F(TurnStartEvents, IncomePaysTheSideAndTheEnemysRefineriesPayNothing)
{
    // A refinery pays 50, so blue's two give 100, both in cash and in lifetime income. The enemy's
    // refinery makes no event on blue's turn, hence a count of 2.
    Lay({{3, 3, STRUCTURE_REFINERY, TEAM_BLUE},
         {6, 3, STRUCTURE_REFINERY, TEAM_BLUE},
         {9, 9, STRUCTURE_REFINERY, TEAM_ENEMY}});
    Team& blue = *Teams().FindTeam(TEAM_BLUE);
    const int cash = blue.GetCash();
    ASSERT_EQ(Build(), 1);
    EXPECT_EQ(Queue().Count(), 2);
    // Upkeeps off: n events in the first n steps, finished at the next.
    EXPECT_EQ(RunQueue(), 2);
    EXPECT_EQ(blue.GetCash(), cash + 100);
    EXPECT_EQ(profile_->GetLifetimeIncome(), 100);

    Team& enemy = *Teams().FindTeam(TEAM_ENEMY);
    // Now the enemy is the side whose turn starts. Its refinery does make an event, but running it
    // leaves the cash unchanged.
    MakeCurrent(TEAM_ENEMY);
    const int enemyCash = enemy.GetCash();
    ASSERT_EQ(Build(), 1);
    EXPECT_EQ(Queue().Count(), 1);
    RunQueue();
    EXPECT_EQ(enemy.GetCash(), enemyCash);
}

TEST_F(TurnStartEvents, LifetimeIncomeCrossingAMillionAwardsOnceAndPassAndPlayDoesNotCount)
{
    // One refinery adds 50 a turn. 999950 reaches exactly 1000000 and awards; 999949 stops at
    // 999999, one short; 1000000 is already there, so passing on to 1000050 awards nothing more.
    // In pass and play the lifetime income does not move at all.
    struct Case
    {
        GameMode mode;
        int before;
        int awards;
        int after;
    } cases[] = {
        {GAME_MODE_SKIRMISH, 999950, 1, 1000000},
        {GAME_MODE_SKIRMISH, 999949, 0, 999999},
        {GAME_MODE_SKIRMISH, 1000000, 0, 1000050},
        {GAME_MODE_PASS_AND_PLAY, 999950, 0, 999950},
    };
    Lay({{3, 3, STRUCTURE_REFINERY, TEAM_BLUE}});
    for (const Case& c : cases) {
        fixture_.game->SetGameMode(c.mode);
        // Without this the award of the first case would be counted again in the later ones.
        TurnStartTestAchievements::awarded.clear();
        SetIncome(c.before);
        ASSERT_EQ(Build(), 1);
        RunQueue();
        EXPECT_EQ(profile_->GetLifetimeIncome(), c.after) << c.before;
        EXPECT_EQ(int(TurnStartTestAchievements::awarded.size()), c.awards) << c.before;
        if (c.awards) {
            EXPECT_EQ(TurnStartTestAchievements::awarded[0], ACHIEVEMENT_MILLIONAIRE);
        }
    }
}

TEST_F(TurnStartEvents, AircraftBurnFuelFromDayTwoAndCrashWhenOut)
{
    Lay({});
    UnitBase* fighter = Spawn(TEAM_BLUE, UT_FIGHTER, 4, 4);
    UnitBase* bomber = Spawn(TEAM_BLUE, UT_BOMBER, 7, 4);
    ASSERT_NE(fighter, nullptr);
    ASSERT_NE(bomber, nullptr);
    // Only aircraft in the air are meant to burn fuel here, so both are put there by hand.
    fighter->SetAirborne(1);
    bomber->SetAirborne(1);
    const float maximum = GetBasicParams(UT_FIGHTER)->maxFuel;
    ASSERT_GT(maximum, 0.0f);
    fighter->SetFuel(maximum);
    // A turn burns 5% of the maximum. The full fighter ends at 95%, while the bomber has 3%, less
    // than one turn's burn, and must stop at exactly 0 rather than go below it.
    bomber->SetFuel(GetBasicParams(UT_BOMBER)->maxFuel * 0.03f);
    // Day 1: nothing to do.
    EXPECT_EQ(Build(), 0);
    Teams().SetDay(2);
    ASSERT_EQ(Build(), 1);
    EXPECT_EQ(Queue().Count(), 2);
    RunQueue();
    EXPECT_NEAR(fighter->Fields().fuel, maximum * 0.95f, 1e-4);
    EXPECT_EQ(bomber->Fields().fuel, 0.0f);
    EXPECT_NE(bomber->GetState(), UNIT_IDLE) << "out of fuel it comes down";
}

TEST_F(TurnStartEvents, ServicePadsRepairAndAFullUnitGetsNothing)
{
    // A factory with its pad, a refinery's neighbour; blue's units on and off the pad.
    Lay({{5, 5, STRUCTURE_FACTORY, TEAM_BLUE}, {5, 7, STRUCTURE_BUILD_PAD, TEAM_BLUE}});
    // The pad's hex is looked up instead of written as (5, 7), so the test also proves that the
    // pad was joined to the factory.
    const HexCoord padHex = PadHex();
    ASSERT_TRUE(IsValidHex(padHex));
    UnitBase* tank = Spawn(TEAM_BLUE, UT_LIGHT_TANK, padHex.column, padHex.row);
    ASSERT_NE(tank, nullptr);
    // Full health and supplies: no event.
    tank->Resupply(1);
    EXPECT_EQ(Build(), 0);
    // Both health and movement are spoiled, because one event has to restore the two together:
    // health from 0.4 to 1 and movement from 0 to the unit's maximum.
    tank->SetHealth(0.4f);
    tank->SetMovePoints(0.0f);
    ASSERT_EQ(Build(), 1);
    RunQueue();
    EXPECT_FLOAT_EQ(tank->GetHealth(), 1.0f);
    EXPECT_FLOAT_EQ(tank->GetMovePoints(), tank->GetMaxMovePoints());
}

TEST_F(TurnStartEvents, AnEnemyOnAProductionPadIsDestroyed)
{
    Lay({{5, 5, STRUCTURE_FACTORY, TEAM_BLUE}, {5, 7, STRUCTURE_BUILD_PAD, TEAM_BLUE}});
    const HexCoord padHex = PadHex();
    ASSERT_TRUE(IsValidHex(padHex));
    UnitBase* trooper = Spawn(TEAM_ENEMY, UT_TROOPER, padHex.column, padHex.row);
    ASSERT_NE(trooper, nullptr);
    // The id is kept because running the queue may remove the trooper and leave the pointer
    // dangling. Either outcome is accepted below: no longer listed, or still listed but dead.
    const int id = trooper->GetId();
    ASSERT_EQ(Build(), 1);
    RunQueue();
    Unit* gone = Teams().FindUnitById(id);
    EXPECT_TRUE(!gone || gone->GetState() == UNIT_DEAD);
    // A unit gone before its event comes up ends the event.
    Teams().FindTeam(TEAM_ENEMY)->RemoveDeadUnits();
    UnitBase* other = Spawn(TEAM_ENEMY, UT_TROOPER, padHex.column, padHex.row);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(Build(), 1);
    // The event is already queued when its unit dies and is removed, so it has to find the unit
    // again when its turn comes. The result of 1 shows that it ends at its first step instead of
    // waiting. The pointer must not be used after the removal.
    other->SetState(UNIT_DEAD);
    Teams().FindTeam(TEAM_ENEMY)->RemoveDeadUnits();
    EXPECT_EQ(RunQueue(), 1);
}

TEST_F(TurnStartEvents, EventsAreSortedByColumnThenRowDownwards)
{
    // The refineries are laid out of order on purpose. Columns go up, and within a column rows go
    // down, so (3, 8) comes before (3, 2). The test does not sort the queue itself; the order has
    // to come out of Build.
    Lay({{3, 2, STRUCTURE_REFINERY, TEAM_BLUE},
         {3, 8, STRUCTURE_REFINERY, TEAM_BLUE},
         {1, 5, STRUCTURE_REFINERY, TEAM_BLUE},
         {7, 0, STRUCTURE_REFINERY, TEAM_BLUE}});
    ASSERT_EQ(Build(), 1);
    ASSERT_EQ(Queue().Count(), 4);
    const HexCoord expected[] = {MakeHexCoord(1, 5), MakeHexCoord(3, 8), MakeHexCoord(3, 2),
                                 MakeHexCoord(7, 0)};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Queue().GetEvent(i)->GetHex().Pack(), expected[i].Pack()) << i;
}

// An event that only notes its hex.
class TurnStartNoteEvent : public TurnStartEvent
{
public:
    // The base class keeps n as its subject, and Serial reads it back, so the order in which
    // events were added can still be told after sorting.
    TurnStartNoteEvent(Game& game, int n, HexCoord hex) : TurnStartEvent(game, n, hex) {}
    int Step() override { return 1; }
    int Serial() const { return subject_; }
};

TEST_F(TurnStartEvents, TheQueueHoldsAHundredSortsStablyAndEndsAtAnEmptySlot)
{
    Lay({});
    // 120 events are offered to a queue of 100, so the last 20 must be dropped. The hexes repeat
    // every six events, which gives many ties and so a real test of stability.
    for (int i = 0; i < 120; ++i)
        Queue().Add(std::make_unique<TurnStartNoteEvent>(*fixture_.game, i, MakeHexCoord(i % 3, i % 2)));
    EXPECT_EQ(Queue().Count(), TURN_START_EVENT_SLOTS);
    Queue().SortByHex();
    for (int i = 1; i < TURN_START_EVENT_SLOTS; ++i) {
        const auto* a = static_cast<TurnStartNoteEvent*>(Queue().GetEvent(i - 1));
        const auto* b = static_cast<TurnStartNoteEvent*>(Queue().GetEvent(i));
        const HexCoord ha = a->GetHex(), hb = b->GetHex();
        // Neighbours must go up by column, then down by row, and on the same hex keep the order in
        // which they were added.
        ASSERT_TRUE(ha.column < hb.column || (ha.column == hb.column && ha.row > hb.row) ||
                    (ha.Pack() == hb.Pack() && a->Serial() < b->Serial()))
            << i;
    }
    EXPECT_EQ(RunQueue(), TURN_START_EVENT_SLOTS);
    // The index ends one past the last slot, so a full queue finishes without needing an empty
    // slot to stop at. A cleared queue is done at its first step.
    EXPECT_EQ(Queue().GetIndex(), TURN_START_EVENT_SLOTS);
    Queue().Clear();
    EXPECT_TRUE(Queue().Step());
}

TEST_F(TurnStartEvents, WithUpkeepsEachEventWaitsThreeQuartersOfASecond)
{
    Lay({{3, 3, STRUCTURE_REFINERY, TEAM_BLUE}, {6, 3, STRUCTURE_REFINERY, TEAM_BLUE}});
    SetUpkeeps(true);
    ASSERT_EQ(Build(), 1);
    // The first step acts, then 0.75 s of 0.02 s steps (give or take the float remainder).
    const int steps = RunQueue();
    // 0.75 / 0.02 is 37.5, so the wait takes 38 steps, and one more is allowed for rounding. Two
    // events give 76 to 78.
    EXPECT_GE(steps, 2 * 38);
    EXPECT_LE(steps, 2 * 39);
    EXPECT_EQ(Teams().FindTeam(TEAM_BLUE)->GetCash() >= 100, true);
}

} // namespace
