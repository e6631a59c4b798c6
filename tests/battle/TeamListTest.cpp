// Turn order, days, bonus cash, undo and the lookups across all teams.
#include <gtest/gtest.h>

#include <random>

#include "BattleFakes.h"

namespace {

// Slot order is turn order; neutral teams get their turn reset but never play.
TEST(TurnOrder, PassesNeutralAndEmptySlotsAndCountsDays)
{
    BattleWorld w;
    Team* neutral = w.list.FindOrCreateTeam(TEAM_NEUTRAL);
    Team* blue = w.list.FindOrCreateTeam(TEAM_BLUE);
    Team* enemy = w.list.FindOrCreateTeam(TEAM_ENEMY);
    FakeUnit* n = w.Spawn(TEAM_NEUTRAL, UT_TROOPER, 1, 1);
    w.Spawn(TEAM_BLUE, UT_TROOPER, 2, 2);
    // Each row is the state after one NextTeam call. The teams take slots 0, 1 and 2, so the third
    // call runs past the end of the list, raises the day to 2 and passes neutral again. That is
    // why the reset count of neutral's unit grows just in the rows where blue gets the turn.
    struct Step
    {
        const Team* team;
        int day;
        int neutralResets;
    } expected[] = {{blue, 1, 1}, {enemy, 1, 1}, {blue, 2, 2}, {enemy, 2, 2}, {blue, 3, 3}};
    // No team is current until the first NextTeam call.
    EXPECT_EQ(w.list.GetCurrentTeam(), nullptr);
    for (const Step& s : expected) {
        ASSERT_EQ(NextTeam(w.list), 0);
        EXPECT_EQ(w.list.GetCurrentTeam(), s.team);
        EXPECT_EQ(w.list.GetDay(), s.day);
        EXPECT_EQ(n->resetTurns, s.neutralResets);
    }
    // The enemy has the turn in rows two and four. It owns no units here, and its player still
    // begins both turns.
    EXPECT_EQ(w.Ai(TEAM_ENEMY)->beginTurns, 2);
    // Teams without a computer player are told at every turn start, neutral's included.
    EXPECT_EQ(w.hosts.screens.turnStarts, 6);
    (void)neutral;
}

// Neither team has units, structures or cash. Blue still gets its turn on day 1, but once the day
// is 2 a human team has to be able to act, so it is skipped.
TEST(TurnOrder, HumanWithoutMeansPlaysOnlyOnDayOne)
{
    BattleWorld w;
    Team* blue = w.list.FindOrCreateTeam(TEAM_BLUE);
    Team* enemy = w.list.FindOrCreateTeam(TEAM_ENEMY);
    ASSERT_EQ(NextTeam(w.list), 0);
    EXPECT_EQ(w.list.GetCurrentTeam(), blue);
    ASSERT_EQ(NextTeam(w.list), 0);
    EXPECT_EQ(w.list.GetCurrentTeam(), enemy); // computer teams always play
    // The third call wraps to day 2, passes blue and lands on the enemy again, which gives the
    // enemy two turns in a row.
    ASSERT_EQ(NextTeam(w.list), 0);
    EXPECT_EQ(w.list.GetCurrentTeam(), enemy);
    EXPECT_EQ(w.list.GetDay(), 2);
}

// NextTeam returns 1 when the search finds nobody to play. It does not leave the list untouched:
// the day and the current index may both have moved by then.
TEST(TurnOrder, NoTeamCanPlay)
{
    struct Case
    {
        int start;
        int dayAfter;
        int currentAfter;
    } cases[] = {{-1, 2, 0}, {0, 3, 0}, {2, 3, 2}};
    // The day goes up when the search crosses the end of the list. From -1 it starts at slot 0 and
    // never wraps, so the day stays 2. From 2 it wraps once, the day becomes 3, and the search
    // ends back on slot 2.
    for (const Case& c : cases) {
        BattleWorld w;
        w.list.FindOrCreateTeam(TEAM_NEUTRAL);
        w.list.FindOrCreateTeam(TEAM_BLUE);
        w.list.FindOrCreateTeam(TEAM_GREEN);
        // Day 2 takes away the free turn that human teams get on day 1; without this line blue
        // would play and the call would return 0.
        w.list.SetDay(2);
        w.list.SetCurrentIndex(c.start);
        EXPECT_EQ(NextTeam(w.list), 1) << c.start;
        EXPECT_EQ(w.list.GetDay(), c.dayAfter) << c.start;
        EXPECT_EQ(w.list.GetCurrentIndex(), c.currentAfter) << c.start;
    }
    // An empty slot at the end of the search puts the index back on 0.
    BattleWorld w;
    w.list.FindOrCreateTeam(TEAM_BLUE);
    w.list.SetDay(2);
    EXPECT_EQ(NextTeam(w.list), 1);
    EXPECT_EQ(w.list.GetCurrentIndex(), 0);
}

// The bonus is paid by NextTeam itself. Blue and the other human team have separate amounts, the
// computer team gets none, and campaign mode pays nobody.
TEST(TurnOrder, BonusCashFromDayTwoInSkirmishAndPassAndPlay)
{
    struct Case
    {
        GameMode mode;
        int blueAfterTwoDays;
        int greenAfterTwoDays;
    } cases[] = {
        {GAME_MODE_SKIRMISH, 100, 30}, {GAME_MODE_PASS_AND_PLAY, 100, 30}, {GAME_MODE_CAMPAIGN, 0, 0}};
    for (const Case& c : cases) {
        BattleWorld w;
        w.hosts.game.mode = c.mode;
        w.hosts.profile.cash.blueTurnBonus = 100;
        w.hosts.profile.cash.otherTurnBonus = 30;
        Team* blue = w.list.FindOrCreateTeam(TEAM_BLUE);
        Team* green = w.list.FindOrCreateTeam(TEAM_GREEN);
        Team* enemy = w.list.FindOrCreateTeam(TEAM_ENEMY);
        // Blue and green each need a live unit, or they would be skipped on day 2 and never reach
        // the bonus.
        w.Spawn(TEAM_BLUE, UT_TROOPER, 1, 1);
        w.Spawn(TEAM_GREEN, UT_TROOPER, 2, 1);
        // Three teams take three calls for a full day, so this loop is day 1 and the next one is
        // day 2.
        for (int i = 0; i < 3; ++i)
            NextTeam(w.list); // day 1: no bonus
        EXPECT_EQ(blue->GetCash(), 0);
        for (int i = 0; i < 3; ++i)
            NextTeam(w.list);
        EXPECT_EQ(blue->GetCash(), c.blueAfterTwoDays) << c.mode;
        EXPECT_EQ(green->GetCash(), c.greenAfterTwoDays) << c.mode;
        EXPECT_EQ(enemy->GetCash(), 0) << c.mode;
    }
}

// TakeNewDay answers true once for a day and hands the day out through its argument. A fresh list
// already has day 1 to report, so the first call succeeds without any turn having started.
TEST(TeamList, TakeNewDayOncePerDay)
{
    TeamList list;
    int day = 0;
    EXPECT_TRUE(list.TakeNewDay(day));
    EXPECT_EQ(day, 1);
    EXPECT_FALSE(list.TakeNewDay(day));
    list.SetDay(2);
    EXPECT_TRUE(list.TakeNewDay(day));
    EXPECT_EQ(day, 2);
}

TEST(TeamList, TeamsAndOpponents)
{
    BattleWorld w;
    Team* neutral = w.list.FindOrCreateTeam(TEAM_NEUTRAL);
    Team* blue = w.list.FindOrCreateTeam(TEAM_BLUE);
    // Asking again for a kind that exists returns the same team, so callers may use this as a
    // lookup. A kind out of range gives null.
    EXPECT_EQ(w.list.FindOrCreateTeam(TEAM_BLUE), blue);
    EXPECT_EQ(w.list.FindOrCreateTeam(7), nullptr);
    EXPECT_EQ(w.list.FindOpponent(blue), nullptr); // slot 0 is never an opponent
    // Neutral can look for an opponent itself and gets blue, although it is never given out as one
    // while it sits in slot 0.
    EXPECT_EQ(w.list.FindOpponent(neutral), blue);
    Team* enemy = w.list.FindOrCreateTeam(TEAM_ENEMY);
    EXPECT_EQ(w.list.FindOpponent(blue), enemy);
    // SetCurrentIndex takes any value; GetCurrentTeam does the range check and answers null on
    // both sides of the list.
    for (int index : {-1, 5, 1000, -7}) {
        w.list.SetCurrentIndex(index);
        EXPECT_EQ(w.list.GetCurrentTeam(), nullptr) << index;
    }
}

// A helicopter hovering over a tank: the tank is found, whichever team comes first.
TEST(TeamList, GroundUnitBeforeAirborneInBothSlotOrders)
{
    for (bool tankFirst : {true, false}) {
        BattleWorld w;
        int tankKind = tankFirst ? TEAM_BLUE : TEAM_ENEMY;
        int heliKind = tankFirst ? TEAM_ENEMY : TEAM_BLUE;
        // Blue is created first in both passes. What swaps is the owner of the tank, so the tank's
        // team comes first in one pass and second in the other.
        w.list.FindOrCreateTeam(tankFirst ? tankKind : heliKind);
        w.list.FindOrCreateTeam(tankFirst ? heliKind : tankKind);
        FakeUnit* tank = w.Spawn(tankKind, UT_LIGHT_TANK, 5, 5);
        FakeUnit* heli = w.Spawn(heliKind, UT_SKYHOOK, 5, 5);
        // The rest of the test depends on a new skyhook being in the air; on the ground both units
        // would compete for the same layer.
        ASSERT_TRUE(heli->IsAirborne());
        EXPECT_EQ(w.list.FindUnitAt(MakeHexCoord(5, 5)), tank) << tankFirst;
        EXPECT_EQ(w.list.FindAirUnitAt(MakeHexCoord(5, 5)), heli) << tankFirst;
        // This overload reports success as a bool and fills in the layer as well as the unit.
        HexOccupant o;
        ASSERT_TRUE(w.list.FindUnitAt(MakeHexCoord(5, 5), o));
        EXPECT_EQ(o.unit, tank);
        EXPECT_TRUE(o.inGroundLayer);
        ASSERT_TRUE(w.list.FindAirUnitAt(MakeHexCoord(5, 5), o));
        EXPECT_TRUE(o.inAirLayer);
        EXPECT_FALSE(w.list.FindUnitAt(MakeHexCoord(6, 5), o));
    }
}

// The snapshot covers hex, position, move points, fuel, ammo and health. Every one of them is
// changed after it is taken, so a value left out of the restore would show up here.
TEST(TeamList, UndoRestoresTheMovedUnit)
{
    BattleWorld w;
    Team* blue = w.list.FindOrCreateTeam(TEAM_BLUE);
    // The turn starts before the snapshot is taken, because a turn change discards it.
    NextTeam(w.list);
    FakeUnit* u = w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 3, 3);
    u->Fields().movePoints = 5.0f;
    u->Fields().fuel = 40.0f;
    u->Fields().ammo = 7;
    u->SetHealth(0.8f);
    Vec3 before = u->Fields().position;
    w.list.TakeUndoSnapshot(u);
    EXPECT_TRUE(w.list.CanUndoMove());
    u->SetHex(MakeHexCoord(4, 4));
    u->Fields().movePoints = 1.0f;
    u->Fields().fuel = 30.0f;
    u->Fields().ammo = 6;
    u->SetHealth(0.5f);
    ASSERT_TRUE(w.list.RestoreUndoSnapshot());
    EXPECT_EQ(u->GetHex(), MakeHexCoord(3, 3));
    EXPECT_EQ(u->Fields().position.x, before.x);
    EXPECT_EQ(u->GetMovePoints(), 5.0f);
    EXPECT_EQ(u->Fields().fuel, 40.0f);
    EXPECT_EQ(u->Fields().ammo, 7);
    EXPECT_EQ(u->GetHealth(), 0.8f);
    EXPECT_FALSE(w.list.CanUndoMove());
    // A successful undo clears the selection, and it uses the snapshot up: the second restore is
    // refused.
    EXPECT_EQ(w.hosts.game.selectionClears, 1);
    EXPECT_FALSE(w.list.RestoreUndoSnapshot());
    (void)blue;
}

// The snapshot names its unit by id: a unit that died or was removed is left alone.
TEST(TeamList, UndoRefusedWhenTheUnitIsGone)
{
    for (UnitState gone : {UNIT_DYING, UNIT_DEAD}) {
        BattleWorld w;
        FakeUnit* u = w.Spawn(TEAM_BLUE, UT_TROOPER, 3, 3);
        w.list.TakeUndoSnapshot(u);
        u->SetHex(MakeHexCoord(4, 4));
        u->SetState(gone);
        EXPECT_FALSE(w.list.RestoreUndoSnapshot());
        EXPECT_EQ(u->GetHex(), MakeHexCoord(4, 4));
        // A refused restore drops the snapshot too, so the move is not offered for undo again.
        EXPECT_FALSE(w.list.CanUndoMove());
        w.list.TakeUndoSnapshot(u);
        // Removal takes the dead unit but leaves the dying one in its team. The restore has to
        // refuse both: the first id no longer resolves, the second resolves to a unit in the wrong
        // state.
        w.list.RemoveDeadUnits();
        EXPECT_FALSE(w.list.RestoreUndoSnapshot()); // removed, or dying and still there
    }
    BattleWorld w;
    w.list.TakeUndoSnapshot(w.Spawn(TEAM_BLUE, UT_TROOPER, 3, 3));
    NextTeam(w.list);
    EXPECT_FALSE(w.list.CanUndoMove()); // the next turn drops it
}

// Each source of activity is switched off before the next is switched on, so each true answer has
// a single cause.
TEST(TeamList, ActionInProgress)
{
    BattleWorld w;
    FakeUnit* u = w.Spawn(TEAM_BLUE, UT_TROOPER, 3, 3);
    EXPECT_FALSE(w.list.IsActionInProgress());
    w.hosts.game.zoomPending = true;
    EXPECT_FALSE(w.list.IsActionInProgress()); // the zoom counts only with the option on
    w.hosts.profile.flags = PROFILE_FLAG_BATTLE_ZOOM;
    EXPECT_TRUE(w.list.IsActionInProgress());
    w.hosts.game.zoomPending = false;
    w.factory.projectilesBusy = true;
    EXPECT_TRUE(w.list.IsActionInProgress());
    w.factory.projectilesBusy = false;
    // A unit with any wait time left counts as busy, even without an order in its queue.
    u->Fields().waitTimer = 0.1f;
    EXPECT_TRUE(w.list.IsActionInProgress());
}

// The view is null before the first turn, during a human turn and while the computer player is
// still thinking. Callers pass it on to the lookups, where null means the real world.
TEST(TeamList, PlayingViewOnlyForAComputerTeamNotThinking)
{
    BattleWorld w;
    w.list.FindOrCreateTeam(TEAM_BLUE);
    w.list.FindOrCreateTeam(TEAM_ENEMY);
    EXPECT_EQ(w.list.GetPlayingView(), nullptr);
    NextTeam(w.list);
    EXPECT_EQ(w.list.GetPlayingView(), nullptr); // blue: human
    NextTeam(w.list);
    EXPECT_EQ(w.list.GetPlayingView(), w.Ai(TEAM_ENEMY));
    w.Ai(TEAM_ENEMY)->thinking = true;
    EXPECT_EQ(w.list.GetPlayingView(), nullptr);
    EXPECT_TRUE(w.list.IsAnyPlayerThinking());
    w.Ai(TEAM_ENEMY)->thinking = false;
}

// One living unit on each side and a dead one on the enemy's are enough to tell the human totals
// from totals over all teams.
TEST(TeamList, EndAnimsAndHumanQueries)
{
    BattleWorld w;
    FakeUnit* b = w.Spawn(TEAM_BLUE, UT_TROOPER, 1, 1);
    FakeUnit* e = w.Spawn(TEAM_ENEMY, UT_TROOPER, 2, 1);
    FakeUnit* dead = w.Spawn(TEAM_ENEMY, UT_TROOPER, 3, 1);
    dead->SetState(UNIT_DEAD);
    w.list.PlayBattleEndAnims(1);
    // The argument is the result from the human side: with 1, blue's unit gets 1 and the enemy's
    // gets 0. The dead unit gets no call at all.
    EXPECT_EQ(b->celebrated, std::vector<int>{1});
    EXPECT_EQ(e->celebrated, std::vector<int>{0});
    EXPECT_TRUE(dead->celebrated.empty());
    AddTeamCash(*w.list.FindTeam(TEAM_BLUE), 300);
    AddTeamCash(*w.list.FindTeam(TEAM_ENEMY), 500);
    // The enemy's 500 is left out; a sum over all teams would give 800.
    EXPECT_EQ(w.list.GetHumanCash(), 300);
    EXPECT_EQ(w.list.CountHumanTeams(), 1);
    EXPECT_EQ(w.list.CountHumanLiveUnits(), 1);
    EXPECT_TRUE(w.list.CanAnyHumanTeamAct());
    b->SetShowOdds(1, nullptr);
    e->SetShowOdds(1, nullptr);
    // Unlike the human queries, the odds count and its reset cover both sides.
    EXPECT_EQ(w.list.CountUnitsShowingOdds(), 2);
    w.list.ClearOddsDisplay();
    EXPECT_EQ(w.list.CountUnitsShowingOdds(), 0);
}

TEST(TeamList, DestroyStopsTheCurrentPlannerBeforeDeletingUnits)
{
    BattleWorld w;
    w.Spawn(TEAM_ENEMY, UT_TROOPER, 1, 1);
    // The log is shared by all fake players, so older entries are cleared and the destroyed count
    // is compared with its value from before.
    FakeAiPlayer::Log().order.clear();
    int destroyed = FakeAiPlayer::Log().destroyed;
    // The enemy is the sole team, so this call makes it current and gives Destroy a running
    // planner to stop.
    NextTeam(w.list);
    w.list.Destroy();
    EXPECT_EQ(FakeAiPlayer::Log().destroyed, destroyed + 1);
    ASSERT_FALSE(FakeAiPlayer::Log().order.empty());
    EXPECT_EQ(FakeAiPlayer::Log().order.front(), "stop");
    EXPECT_EQ(w.list.FindTeam(TEAM_ENEMY), nullptr);
}

} // namespace

namespace {

// The hex index answers as the scan does, after every kind of change and with every view.
TEST(TeamListIndex, SameAnswersAsTheScan)
{
    BattleWorld w;
    // A fixed seed repeats the same changes on each run of a build, so a failing round can be
    // replayed.
    std::mt19937 rng(99);
    auto hex = [&] { return MakeHexCoord(int(rng() % 12), int(rng() % 10)); };
    static const UnitType kTypes[] = {UT_TROOPER, UT_GRUNT, UT_LIGHT_TANK, UT_APC, UT_SKYHOOK, UT_FIGHTER};
    // The rounds below use whatever slot they draw without a null check, and transfers need a
    // target team, so all kinds are created first.
    for (int kind = 0; kind < TEAM_KIND_COUNT; ++kind)
        w.list.FindOrCreateTeam(kind);
    FakeAiPlayer* ai = w.Ai(TEAM_ENEMY);
    auto compare = [&](int round) {
        for (int pass = 0; pass < 2; ++pass) { // the first lookups scan, later ones use the index
            // Units are placed in columns 0 to 11 and rows 0 to 9. The loops go one further each
            // way to check hexes that stay empty as well.
            for (int c = 0; c < 13; ++c) {
                for (int r = 0; r < 11; ++r) {
                    HexCoord h = MakeHexCoord(c, r);
                    for (const AiView* view :
                         {static_cast<const AiView*>(nullptr), static_cast<const AiView*>(ai)}) {
                        // ASSERT leaves just this lambda, so after a mismatch the outer loop goes
                        // on with its next round.
                        ASSERT_EQ(w.list.FindUnitAt(h, view), w.list.ScanUnitAt(h, view))
                            << round << " " << c << "," << r;
                        ASSERT_EQ(w.list.FindAirUnitAt(h, view), w.list.ScanAirUnitAt(h, view)) << round;
                    }
                }
            }
        }
    };
    // Any unit of the team, null when it has none.
    auto pick = [&](Team* t) -> Unit* {
        std::vector<Unit*> units;
        for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
            if (Unit* u = t->GetUnit(i))
                units.push_back(u);
        return units.empty() ? nullptr : units[rng() % units.size()];
    };
    for (int round = 0; round < 200; ++round) {
        Team* t = w.list.GetTeam(int(rng() % TEAM_LIST_SLOTS));
        // Two outcomes in seven spawn, while a death comes up in one of 21 rounds, so the map
        // fills up over the run.
        switch (rng() % 7) {
        case 0:
        case 1:
            t->SpawnUnit(kTypes[rng() % 6], hex(), 0, false, 1.0f); // boards now and then
            break;
        case 2:
            if (Unit* u = pick(t))
                u->SetHex(hex());
            break;
        case 3:
            if (Unit* u = pick(t))
                u->Fields().airborne = int(rng() % 2);
            break;
        case 4:
            if (Unit* u = pick(t); u && rng() % 3 == 0) {
                // A dying unit outlives RemoveDeadUnits, so the index is also compared with such
                // units still in the teams.
                u->SetState(rng() % 2 ? UNIT_DEAD : UNIT_DYING);
                w.list.RemoveDeadUnits();
            }
            break;
        case 5:
            if (Unit* u = pick(t))
                t->TransferUnit(u, int(rng() % TEAM_KIND_COUNT));
            break;
        case 6:
            if (Unit* u = pick(w.list.FindTeam(TEAM_BLUE)))
                ai->SetPlannedDamage(u->GetId(), 1.0f);
            if (Unit* u = pick(w.list.FindTeam(TEAM_ENEMY)))
                ai->SetDestination(u->GetId(), hex());
            break;
        }
        compare(round);
    }
}

} // namespace
