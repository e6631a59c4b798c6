// Teams: sides, creation under the lock, boarding at a spawn, lookups with and without the
// computer player's view, the can-still-act test, cash and the per-turn fan-out; and the
// unit's own order queue and links.
#include <gtest/gtest.h>

#include "BattleFakes.h"

namespace {

// The kind alone decides the side and whether a computer player is created. Such a player comes
// with a team made by the list.
TEST(Team, SidesAndComputerPlayers)
{
    BattleWorld w;
    struct Case
    {
        int kind;
        TeamSide side;
        bool computer;
        std::string_view name;
    } cases[] = {{TEAM_NEUTRAL, TEAM_SIDE_NEUTRAL, false, "NEUTRAL TEAM"},
                 {TEAM_BLUE, TEAM_SIDE_HUMAN, false, "BLUE TEAM"},
                 {TEAM_GREEN, TEAM_SIDE_HUMAN, false, "GREEN TEAM"},
                 {TEAM_YELLOW, TEAM_SIDE_HUMAN, false, "YELLOW TEAM"},
                 {TEAM_ENEMY, TEAM_SIDE_COMPUTER, true, "ENEMY TEAM"}};
    for (const Case& c : cases) {
        Team* t = w.list.FindOrCreateTeam(c.kind);
        EXPECT_EQ(t->GetSide(), c.side);
        EXPECT_EQ(t->GetAiPlayer() != nullptr, c.computer) << c.kind;
        EXPECT_EQ(t->GetName(), c.name);
        int col, row;
        // A new team has no stored view position, which reads as -1 for both column and row.
        t->GetViewHex(col, row);
        EXPECT_EQ(col, -1);
        EXPECT_EQ(row, -1);
    }
    EXPECT_EQ(GetTeamColour(TEAM_BLUE), 0xFF3C3CFFu);
    // A kind out of range falls back to neutral's colour instead of reading past the table.
    EXPECT_EQ(GetTeamColour(9), GetTeamColour(TEAM_NEUTRAL));
    // A lone team works without a list: no computer player, default hosts.
    Team lone(TEAM_ENEMY);
    EXPECT_EQ(lone.GetAiPlayer(), nullptr);
    // SpawnUnit returns the new unit's id, and 0 stands for a refusal.
    int id = lone.SpawnUnit(UT_TROOPER, MakeHexCoord(2, 2), 0, true, 1.0f);
    EXPECT_NE(id, 0);
    EXPECT_EQ(lone.FindUnitAt(MakeHexCoord(2, 2))->GetId(), id);
}

// The award is given as cash reaches 5000, for blue in a campaign and for neither of the other two
// rows.
TEST(Team, CashAchievement)
{
    struct Case
    {
        int kind;
        GameMode mode;
        bool awarded;
    } cases[] = {{TEAM_BLUE, GAME_MODE_CAMPAIGN, true},
                 {TEAM_GREEN, GAME_MODE_CAMPAIGN, false},
                 {TEAM_BLUE, GAME_MODE_SKIRMISH, false}};
    for (const Case& c : cases) {
        BattleWorld w;
        w.hosts.game.mode = c.mode;
        Team* t = w.list.FindOrCreateTeam(c.kind);
        // 4999 is one short, so nothing may be awarded yet; the next 1 lands exactly on the limit.
        AddTeamCash(*t, 4999);
        EXPECT_TRUE(w.hosts.profile.awarded.empty());
        AddTeamCash(*t, 1);
        EXPECT_EQ(t->GetCash(), 5000);
        // Comparing the whole list also catches a second award or a different one.
        EXPECT_EQ(w.hosts.profile.awarded == std::vector<int>{ACHIEVEMENT_BANK_5000}, c.awarded) << c.kind;
    }
}

// A team can still act with a live unit, a running script, a factory together with a refinery, or
// a factory and enough cash for its cheapest product. A refinery alone is not enough, however much
// cash there is.
TEST(Team, CanStillAct)
{
    struct Case
    {
        const char* what;
        bool unit;
        bool factory;
        bool refinery;
        int cash;
        bool script;
        bool acts;
    } cases[] = {
        {"live unit", true, false, false, 0, false, true},
        {"script running", false, false, false, 0, true, true},
        {"only a refinery", false, false, true, 99999, false, false},
        {"factory and refinery, no cash", false, true, true, 0, false, true},
        {"factory, cash below a vehicle", false, true, false, 299, false, false},
        {"factory, cash for a vehicle", false, true, false, 300, false, true},
    };
    for (const Case& c : cases) {
        BattleWorld w;
        // The limit is inclusive: 299 cannot buy the 300 vehicle and 300 can. Infantry at 100
        // would be affordable in both rows, so the 299 row also proves that a shop without its
        // building is left out.
        w.factory.cheapest[UNIT_SHOP_VEHICLE] = 300;
        w.factory.cheapest[UNIT_SHOP_INFANTRY] = 100; // no barracks: never asked
        Team* blue = w.list.FindOrCreateTeam(TEAM_BLUE);
        if (c.unit)
            w.Spawn(TEAM_BLUE, UT_TROOPER, 1, 1);
        if (c.factory)
            w.structures.CreateStructure(MakeHexCoord(10, 10), STRUCTURE_FACTORY, TEAM_BLUE, false);
        if (c.refinery)
            w.structures.CreateStructure(MakeHexCoord(20, 10), STRUCTURE_REFINERY, TEAM_BLUE, false);
        // The script state reaches the list as a callback, so it is asked when the test is made
        // and not stored. Capturing c by reference is fine because the world dies within the same
        // loop pass.
        w.list.SetScriptQuery([&] { return c.script; });
        AddTeamCash(*blue, c.cash);
        EXPECT_EQ(TeamCanStillAct(*blue), c.acts) << c.what;
    }
    // Dead, unplaced and destroyed units do not count.
    BattleWorld w;
    FakeUnit* u = w.Spawn(TEAM_BLUE, UT_TROOPER, 1, 1);
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not share one braced list.
    for (auto set : {+[](Unit* x) { x->SetState(UNIT_DEAD); }, +[](Unit* x) { x->SetState(UNIT_UNPLACED); },
                     +[](Unit* x) {
                         // The state is set back to idle first, because the step before left the
                         // unit unplaced; now zero health is the only reason it does not count.
                         x->SetState(UNIT_IDLE);
                         x->SetHealth(0.0f);
                     }}) {
        set(u);
        EXPECT_FALSE(TeamCanStillAct(*w.list.FindTeam(TEAM_BLUE)));
    }
}

// A spawn boards only a same-team carrier without cargo; the other way round only an
// uncarried unit of the same team.
TEST(Team, SpawnBoarding)
{
    // Each row puts one unit on the hex and spawns a second there. The two flags say who ends up
    // carrying whom, and both are false when the spawn leaves the units separate.
    struct Case
    {
        const char* what;
        UnitType there;
        int thereKind;
        bool thereLoaded;
        UnitType spawned;
        bool newBoardsOld; // the new unit is carried by the one there
        bool oldBoardsNew;
    } cases[] = {
        {"grunt into own APC", UT_APC, TEAM_BLUE, false, UT_GRUNT, true, false},
        {"APC takes own grunt", UT_GRUNT, TEAM_BLUE, false, UT_APC, false, true},
        {"enemy APC", UT_APC, TEAM_ENEMY, false, UT_GRUNT, false, false},
        {"loaded APC", UT_APC, TEAM_BLUE, true, UT_GRUNT, false, false},
        {"tank into APC", UT_APC, TEAM_BLUE, false, UT_LIGHT_TANK, false, false},
        {"grunt into skyhook", UT_SKYHOOK, TEAM_BLUE, false, UT_GRUNT, true, false},
    };
    for (const Case& c : cases) {
        BattleWorld w;
        HexCoord hex = MakeHexCoord(8, 8);
        FakeUnit* old = w.Spawn(c.thereKind, c.there, 8, 8);
        FakeUnit* firstCargo = nullptr;
        if (c.thereLoaded) {
            // The trooper boards the APC through the same spawn rule, and the assertion makes sure
            // that the carrier really is loaded before the case begins.
            firstCargo = w.Spawn(c.thereKind, UT_TROOPER, 8, 8);
            ASSERT_EQ(firstCargo->GetCarrier(), old);
        }
        // In the enemy APC row blue has no team yet, so it is created here instead of looked up.
        Team* blue = w.list.FindOrCreateTeam(TEAM_BLUE);
        int id = blue->SpawnUnit(c.spawned, hex, 2, false, 0.5f);
        // Failing to board is no reason to refuse the spawn: a tank on a hex with an APC is still
        // created.
        ASSERT_NE(id, 0) << c.what;
        FakeUnit* u = AsFake(blue->FindUnitById(id));
        EXPECT_EQ(u->GetHealth(), 0.5f);
        EXPECT_EQ(u->GetFacing(), 2);
        // Both ends of the link are checked, since the passenger knows its carrier and the carrier
        // its cargo. Each comparison is matched against the flag, so an unwanted link fails as
        // well as a missing one.
        EXPECT_EQ(u->GetCarrier() == old, c.newBoardsOld) << c.what;
        EXPECT_EQ(old->GetCargo() == u, c.newBoardsOld) << c.what;
        EXPECT_EQ(old->GetCarrier() == u, c.oldBoardsNew) << c.what;
        EXPECT_EQ(u->GetCargo() == old, c.oldBoardsNew) << c.what;
        if (firstCargo) {
            EXPECT_EQ(old->GetCargo(), firstCargo) << c.what; // the first cargo keeps its place
        }
        // A passenger of the skyhook gets the dangle action; one inside an APC gets no action.
        bool dangles = c.newBoardsOld && c.there == UT_SKYHOOK;
        EXPECT_EQ(u->actions == std::vector<std::string>{"dangle"}, dangles) << c.what;
    }
}

// Spawn, restore and unplaced creation refuse a bad type, a hex off the map and a full team. They
// report it as id 0 or null.
TEST(Team, CreationRefusals)
{
    BattleWorld w;
    Team* blue = w.list.FindOrCreateTeam(TEAM_BLUE);
    EXPECT_EQ(blue->SpawnUnit(UT_NONE, MakeHexCoord(1, 1), 0, false, 1.0f), 0);
    EXPECT_EQ(blue->SpawnUnit(UT_TROOPER, MakeHexCoord(0, 37), 0, false, 1.0f), 0);
    EXPECT_EQ(blue->SpawnUnit(UT_TROOPER, MakeHexCoord(-1, 3), 0, false, 1.0f), 0);
    SavedUnitRecord bad;
    bad.type = UT_TROOPER;
    bad.id = 77;
    bad.hex = MakeHexCoord(60, 2);
    EXPECT_EQ(blue->RestoreUnit(bad), nullptr);
    // Refusal comes before the factory is called, so no unit was made and thrown away.
    EXPECT_EQ(w.factory.created, 0);
    // The column is i % 40 and the row i / 40, so unit 41 goes to column 1, row 1. No two share a
    // hex, and boarding stays out of the test.
    for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
        ASSERT_NE(blue->SpawnUnit(UT_TROOPER, MakeHexCoord(i % 40, i / 40), 0, false, 1.0f), 0);
    EXPECT_FALSE(blue->HasFreeUnitSlot());
    EXPECT_EQ(blue->SpawnUnit(UT_TROOPER, MakeHexCoord(30, 30), 0, false, 1.0f), 0);
    EXPECT_EQ(blue->CreateUnplacedUnit(UT_TROOPER, MakeHexCoord(30, 30)), 0);
    // The record now has a valid hex, so the full team is the only reason left to refuse it.
    bad.hex = MakeHexCoord(30, 30);
    EXPECT_EQ(blue->RestoreUnit(bad), nullptr);
    // The three attempts on the full team did not reach the factory either.
    EXPECT_EQ(w.factory.created, TEAM_UNIT_SLOTS);
    EXPECT_EQ(blue->CountLiveUnits(), TEAM_UNIT_SLOTS);
}

// Restored and unplaced units both get a record with the team's computer player. The record lasts
// until the unit is removed, even while the unit is not on the map.
TEST(Team, RestoreAndUnplacedRegisterWithTheComputerPlayer)
{
    BattleWorld w;
    // The hold sits on the cell before the unit is restored there, and the unit's record takes it
    // over: unit 500 comes out as held.
    w.Grid().GetCell(MakeHexCoord(4, 4))->hold = 1;
    Team* enemy = w.list.FindOrCreateTeam(TEAM_ENEMY);
    FakeAiPlayer* ai = w.Ai(TEAM_ENEMY);
    SavedUnitRecord r;
    r.type = UT_MED_TANK;
    r.id = 500;
    r.hex = MakeHexCoord(4, 4);
    r.facing = 3;
    r.health = 0.25f;
    Unit* u = enemy->RestoreUnit(r);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->GetId(), 500);
    EXPECT_EQ(u->GetHealth(), 0.25f);
    EXPECT_EQ(u->GetFacing(), 3);
    // A restored unit is started on its idle behaviour once, as part of the restore.
    EXPECT_EQ(AsFake(u)->idleStarts, 1);
    EXPECT_TRUE(ai->IsUnitHeld(500));
    int bought = enemy->CreateUnplacedUnit(UT_TRUCK, MakeHexCoord(6, 6));
    ASSERT_NE(bought, 0);
    Unit* b = enemy->FindUnitById(bought);
    EXPECT_EQ(b->GetState(), UNIT_UNPLACED);
    EXPECT_EQ(w.list.FindUnitAt(MakeHexCoord(6, 6)), nullptr); // not on the map yet
    EXPECT_EQ(ai->Records(), (std::vector<int>{500, bought}));
    // The restored tank is the one live unit; the unplaced truck has a record but is not counted.
    EXPECT_EQ(enemy->CountLiveUnits(), 1);
    // Deploy puts it on its hex and the team pays.
    w.factory.rows[UT_TRUCK].price = 250;
    AddTeamCash(*enemy, 1000);
    b->Deploy();
    EXPECT_EQ(w.list.FindUnitAt(MakeHexCoord(6, 6)), b);
    EXPECT_EQ(enemy->GetCash(), 750);
    // Unplaced and dead units go at the turn start, and the computer player is told.
    enemy->CreateUnplacedUnit(UT_TRUCK, MakeHexCoord(7, 6));
    u->SetState(UNIT_DEAD);
    enemy->RemoveDeadUnits();
    EXPECT_EQ(ai->Records(), (std::vector<int>{bought}));
    EXPECT_EQ(enemy->FindUnitById(500), nullptr);
}

// A carried unit has no place of its own: its height and hex are read from its carrier. Lookups
// return the carrier and never the passenger.
TEST(Team, CarriedUnitsAnswerAsTheirCarrier)
{
    for (bool hovering : {true, false}) {
        BattleWorld w;
        FakeUnit* heli = w.Spawn(TEAM_BLUE, UT_SKYHOOK, 9, 9);
        FakeUnit* grunt = w.Spawn(TEAM_BLUE, UT_GRUNT, 9, 9);
        ASSERT_EQ(grunt->GetCarrier(), heli);
        heli->Fields().airborne = hovering ? 1 : 0;
        EXPECT_EQ(grunt->IsAirborne(), hovering);
        Team* blue = w.list.FindTeam(TEAM_BLUE);
        // While the skyhook hovers nothing stands on the ground, and the general lookup falls back
        // to the air unit. The air lookup has no such fallback and gives null once the skyhook is
        // down.
        EXPECT_EQ(blue->FindUnitAt(MakeHexCoord(9, 9)), heli) << hovering;
        EXPECT_EQ(w.list.FindUnitAt(MakeHexCoord(9, 9)), heli) << hovering;
        EXPECT_EQ(blue->FindAirUnitAt(MakeHexCoord(9, 9)), hovering ? heli : nullptr) << hovering;
        // The carried unit goes where its carrier goes.
        heli->SetHex(MakeHexCoord(12, 3));
        EXPECT_EQ(grunt->GetHex(), MakeHexCoord(12, 3));
        // Layer 0 is the ground, so the passenger is in it just when its carrier has landed.
        EXPECT_EQ(grunt->IsInLayer(0), !hovering);
    }
}

// Links from a damaged save that come back on themselves end the walk.
TEST(Team, CarrierCycleStops)
{
    BattleWorld w;
    FakeUnit* a = w.Spawn(TEAM_BLUE, UT_SKYHOOK, 9, 9);
    FakeUnit* b = w.Spawn(TEAM_BLUE, UT_APC, 10, 9);
    // With the skyhook set down, no unit in the circle is airborne, so false is the one right
    // answer wherever the walk stops.
    a->Fields().airborne = 0;
    a->Fields().carrierId = b->GetId();
    b->Fields().carrierId = a->GetId();
    EXPECT_FALSE(a->IsAirborne());
    // A unit that names itself as carrier is the shortest circle, and it must end the walk too.
    a->Fields().carrierId = a->GetId();
    EXPECT_FALSE(a->IsAirborne());
    EXPECT_EQ(a->GetHex(), MakeHexCoord(9, 9));
    // The result does not matter here; the call has to return.
    w.list.FindUnitAt(MakeHexCoord(9, 9));
}

// The enemy's planned kill hides the blue tank only from the enemy's own view.
TEST(Team, PlannedKillHiddenOnlyInTheEnemysView)
{
    BattleWorld w;
    FakeUnit* tank = w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 5, 5);
    FakeAiPlayer* ai = w.Ai(TEAM_ENEMY);
    // The plan hides a unit once the damage reaches its full health: 0.99 leaves the tank in view,
    // 1.0 takes it out.
    ai->SetPlannedDamage(tank->GetId(), 0.99f);
    HexCoord h = MakeHexCoord(5, 5);
    EXPECT_EQ(w.list.FindUnitAt(h, ai), tank);
    ai->SetPlannedDamage(tank->GetId(), 1.0f);
    EXPECT_EQ(w.list.FindUnitAt(h, ai), nullptr);
    EXPECT_EQ(w.list.FindUnitAt(h), tank);
    HexOccupant o;
    EXPECT_TRUE(w.list.FindUnitAt(h, o)); // the grid's lookups: the real world
    // ViewOccupancy offers the same lookup as the list but answers from the given player's view,
    // so the planned kill counts here.
    EXPECT_FALSE(ViewOccupancy(w.list, ai).FindUnitAt(h, o));
    w.list.FindOrCreateTeam(TEAM_BLUE);
    // Blue got the first slot when its tank was spawned, so the first call gives blue the turn and
    // the second reaches the enemy. Until then there is no playing view to test.
    NextTeam(w.list);
    NextTeam(w.list);
    ASSERT_EQ(w.list.GetPlayingView(), ai);
    EXPECT_EQ(w.list.FindUnitAt(h, w.list.GetPlayingView()), nullptr);
}

// The own units planned to leave are found at their destination in the view.
TEST(Team, OwnUnitsAtTheirDestinationInTheView)
{
    BattleWorld w;
    FakeUnit* truck = w.Spawn(TEAM_ENEMY, UT_TRUCK, 5, 5);
    FakeUnit* fighter = w.Spawn(TEAM_ENEMY, UT_FIGHTER, 6, 5);
    FakeAiPlayer* ai = w.Ai(TEAM_ENEMY);
    HexCoord from = MakeHexCoord(5, 5), to = MakeHexCoord(7, 7);
    ai->SetDestination(truck->GetId(), to);
    // Both units are sent to one hex on purpose: the ground lookup must give the truck and the air
    // lookup the fighter.
    ai->SetDestination(fighter->GetId(), to);
    EXPECT_EQ(w.list.FindUnitAt(from, ai), nullptr);
    EXPECT_EQ(w.list.FindUnitAt(to, ai), truck);
    EXPECT_EQ(w.list.FindAirUnitAt(to, ai), fighter);
    EXPECT_EQ(w.list.FindAirUnitAt(MakeHexCoord(6, 5), ai), nullptr);
    // The plan has moved nothing. Without a view the truck is still at its start and the
    // destination is empty.
    EXPECT_EQ(w.list.FindUnitAt(from), truck);
    EXPECT_EQ(w.list.FindUnitAt(to), nullptr);
    // Another team's view does not move the enemy's units.
    Team* blue = w.list.FindOrCreateTeam(TEAM_BLUE);
    (void)blue;
    EXPECT_EQ(w.list.FindTeam(TEAM_ENEMY)->FindUnitAt(to, nullptr), nullptr);
}

// The search goes over the team's units of one type and picks the one with the cheapest route to
// the goal. It returns that unit's route through the argument.
TEST(Team, ClosestUnitOfType)
{
    BattleWorld w;
    Team* blue = w.list.FindOrCreateTeam(TEAM_BLUE);
    HexCoord goal = MakeHexCoord(10, 10);
    FakeUnit* a = w.Spawn(TEAM_BLUE, UT_TRUCK, 10, 14);
    FakeUnit* b = w.Spawn(TEAM_BLUE, UT_TRUCK, 10, 6); // as far the other way
    w.Spawn(TEAM_BLUE, UT_TRUCK, 10, 20);
    Route route;
    Unit* found = blue->FindClosestUnitOfType(goal, UT_TRUCK, route, PATH_IGNORE_UNITS, false, false);
    // The first two trucks are both four rows from the goal. On a tie the unit created earlier
    // wins.
    EXPECT_EQ(found, a);
    EXPECT_EQ(route.start, a->GetHex()); // routed from the unit to the goal
    EXPECT_GT(route.stepCount, 0);
    // The tag counts only when free units are asked for, as the last argument does here.
    a->SetAiTag(3);
    EXPECT_EQ(blue->FindClosestUnitOfType(goal, UT_TRUCK, route, PATH_IGNORE_UNITS, false, true), b);
    // A unit that is carrying out an order is passed over even when the last argument is false.
    a->SetState(UNIT_ACTING);
    EXPECT_EQ(blue->FindClosestUnitOfType(goal, UT_TRUCK, route, PATH_IGNORE_UNITS, false, false), b);
    // No route below 10000: null and the route left as it was.
    w.field.costs.SetAll(0.0f);
    Route untouched;
    // The 42 is a marker: a failed search must not write to the caller's route, so it has to come
    // back unchanged.
    untouched.stepCount = 42;
    w.factory.rows[UT_APC] = UnitBasicParams();
    EXPECT_EQ(blue->FindClosestUnitOfType(goal, UT_APC, untouched, PATH_IGNORE_UNITS, false, false), nullptr);
    EXPECT_EQ(untouched.stepCount, 42);
}

// With the last argument true, a unit held by the computer player or carrying cargo is not free.
// The far APC is then chosen although the near one has the shorter way.
TEST(Team, OnlyFreeSkipsHeldAndLoadedUnits)
{
    BattleWorld w;
    Team* enemy = w.list.FindOrCreateTeam(TEAM_ENEMY);
    FakeUnit* apc = w.Spawn(TEAM_ENEMY, UT_APC, 10, 12);
    FakeUnit* far = w.Spawn(TEAM_ENEMY, UT_APC, 10, 18);
    Route route;
    HexCoord goal = MakeHexCoord(10, 10);
    EXPECT_EQ(enemy->FindClosestUnitOfType(goal, UT_APC, route, 0, false, true), apc);
    w.Ai(TEAM_ENEMY)->SetUnitHold(apc->GetId(), true);
    EXPECT_EQ(enemy->FindClosestUnitOfType(goal, UT_APC, route, 0, false, true), far);
    // Without that argument the hold is ignored and the near APC is found again.
    EXPECT_EQ(enemy->FindClosestUnitOfType(goal, UT_APC, route, 0, false, false), apc);
    // The hold is lifted first, so the cargo is the only thing that rules the near APC out
    // afterwards.
    w.Ai(TEAM_ENEMY)->SetUnitHold(apc->GetId(), false);
    w.Spawn(TEAM_ENEMY, UT_GRUNT, 10, 12); // boards the near APC
    ASSERT_NE(apc->GetCargo(), nullptr);
    EXPECT_EQ(enemy->FindClosestUnitOfType(goal, UT_APC, route, 0, false, true), far);
}

// Step moves every unit's orders forward whoever has the turn, but runs a computer player just on
// its own turn. An active announcer or game state 6 holds the player back and not the units.
TEST(Team, StepRunsOnlyTheCurrentTeamsPlayer)
{
    BattleWorld w;
    w.list.FindOrCreateTeam(TEAM_BLUE);
    w.list.FindOrCreateTeam(TEAM_ENEMY);
    FakeUnit* u = w.Spawn(TEAM_ENEMY, UT_TROOPER, 1, 1);
    FakeAiPlayer* ai = w.Ai(TEAM_ENEMY);
    NextTeam(w.list); // blue
    w.list.Step();
    EXPECT_EQ(ai->stepTurns, 0);
    EXPECT_EQ(u->orderSteps, 1);
    NextTeam(w.list); // enemy
    w.list.Step();
    EXPECT_EQ(ai->stepTurns, 1);
    w.hosts.screens.announcerActive = true;
    w.list.Step();
    EXPECT_EQ(ai->stepTurns, 1);
    w.hosts.screens.announcerActive = false;
    w.hosts.game.state = 6;
    w.list.Step();
    EXPECT_EQ(ai->stepTurns, 1);
    // Four Step calls give four order steps, including the one in blue's turn and the two in which
    // the player was held back.
    EXPECT_EQ(u->orderSteps, 4);
}

// A transfer needs an existing target team and a unit that belongs to the team it is called on.
// The unit keeps its object and its id, so pointers and stored ids still lead to it.
TEST(Team, TransferUnit)
{
    BattleWorld w;
    Team* blue = w.list.FindOrCreateTeam(TEAM_BLUE);
    Team* green = w.list.FindOrCreateTeam(TEAM_GREEN);
    FakeUnit* u = w.Spawn(TEAM_BLUE, UT_TROOPER, 1, 1);
    // A failed transfer leaves the unit where it was, as the successful one right after it shows.
    EXPECT_FALSE(blue->TransferUnit(u, TEAM_YELLOW)); // no such team
    EXPECT_TRUE(blue->TransferUnit(u, TEAM_GREEN));
    EXPECT_EQ(u->GetTeam(), green);
    EXPECT_EQ(blue->FindUnitById(u->GetId()), nullptr);
    EXPECT_EQ(green->FindUnitById(u->GetId()), u);
    EXPECT_FALSE(blue->TransferUnit(u, TEAM_GREEN)); // not blue's any more
}

// The queue owns its orders. Whatever way an order leaves, refused, replaced, finished or
// cancelled, it is destroyed, which the count of living fake actions tracks.
TEST(Unit, OwnedOrderQueue)
{
    FakeUnitFactory factory;
    // The counter is shared between tests, so all checks are made relative to its value at the
    // start.
    int alive = FakeAction::Alive();
    {
        // The inner block destroys the unit before the last check, which shows that orders still
        // queued at that point go with it.
        FakeUnit u(UT_TROOPER, nullptr, 1);
        for (int i = 0; i < UNIT_ORDER_SLOTS; ++i)
            EXPECT_TRUE(u.QueueAction(std::make_unique<FakeAction>(UNIT_ACTION_MOVE, 1, MakeHexCoord(i, 0))));
        EXPECT_EQ(u.GetState(), UNIT_ACTING);
        // The seventh is refused and disposed of.
        EXPECT_FALSE(u.QueueAction(std::make_unique<FakeAction>(UNIT_ACTION_KILL)));
        EXPECT_EQ(u.GetActionCount(), UNIT_ORDER_SLOTS);
        EXPECT_EQ(FakeAction::Alive(), alive + UNIT_ORDER_SLOTS);
        // SetAction disposes of what it replaces.
        EXPECT_TRUE(u.SetAction(std::make_unique<FakeAction>(UNIT_ACTION_KILL), 5));
        EXPECT_EQ(FakeAction::Alive(), alive + UNIT_ORDER_SLOTS);
        // Slots run from 0 to 5. An index on either side is refused, and the action passed in is
        // destroyed with the call.
        EXPECT_FALSE(u.SetAction(std::make_unique<FakeAction>(UNIT_ACTION_KILL), 6));
        EXPECT_FALSE(u.SetAction(std::make_unique<FakeAction>(UNIT_ACTION_KILL), -1));
        EXPECT_EQ(FakeAction::Alive(), alive + UNIT_ORDER_SLOTS);
        int index = -1;
        // The search runs downwards from below the given limit. Slot 5 now holds the kill order,
        // so the last move is in slot 4, the one made for hex (4, 0). A limit of 0 leaves nothing
        // to search.
        UnitAction* move = u.FindLastMoveAction(6, index);
        ASSERT_NE(move, nullptr);
        EXPECT_EQ(index, 4);
        HexCoord d;
        EXPECT_TRUE(move->GetDestination(d));
        EXPECT_EQ(d, MakeHexCoord(4, 0));
        EXPECT_EQ(u.FindLastMoveAction(0, index), nullptr);
        // The runner: one order per step, each told when it starts.
        u.UpdateOrders();
        EXPECT_EQ(u.GetActionCount(), UNIT_ORDER_SLOTS - 1);
        u.CancelActions();
        EXPECT_EQ(u.GetState(), UNIT_IDLE);
        EXPECT_EQ(FakeAction::Alive(), alive);
        u.QueueAction(MakeKillAction(1));
        EXPECT_EQ(u.GetAction(0)->GetKind(), UNIT_ACTION_KILL);
    }
    EXPECT_EQ(FakeAction::Alive(), alive);
}

// An order that cancels its own unit's queue from inside its step (a trigger script) is kept
// until the step returns.
TEST(Unit, OrderCancelledDuringItsOwnStep)
{
    struct Cancelling : UnitAction
    {
        bool Update(bool) override
        {
            GetOwner()->CancelActions();
            // Writing to a member after the cancel touches the order itself, so it would be a use
            // of freed memory if the queue had already destroyed it.
            alive = true;
            return false;
        }
        int GetKind() const override { return UNIT_ACTION_MOVE; }
        bool alive = false;
    };
    FakeUnit u(UT_TROOPER, nullptr, 1);
    u.QueueAction(std::make_unique<Cancelling>());
    // A second order waits behind the first, so the cancel has to empty the rest of the queue as
    // well as the running slot.
    u.QueueAction(std::make_unique<FakeAction>(UNIT_ACTION_KILL));
    u.UpdateOrders();
    EXPECT_EQ(u.GetActionCount(), 0);
    EXPECT_EQ(u.GetState(), UNIT_IDLE);
}

// Covers what a unit gets at the start of a turn, saving and restoring supplies, the weights a
// team writes into the grid, and the answers that depend on the unit type.
TEST(Unit, TurnSuppliesAndWeights)
{
    BattleWorld w;
    w.factory.rows[UT_LIGHT_TANK].movePoints = 6.0f;
    w.factory.rows[UT_LIGHT_TANK].maxFuel = 50.0f;
    w.factory.rows[UT_LIGHT_TANK].maxAmmo = 5;
    FakeUnit* t = w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 10, 10);
    t->SetFuel(4.0f);
    t->ResetTurn();
    // Move points are the smaller of the type's 6 and the fuel: with 4 fuel it is 4, with 30 it is
    // 6.
    EXPECT_EQ(t->GetMovePoints(), 4.0f); // capped by fuel
    t->SetFuel(30.0f);
    EXPECT_EQ(t->GetMaxMovePoints(), 6.0f);
    t->Fields().ammo = 0;
    EXPECT_FALSE(t->CanAttackNow());
    t->Fields().ammo = 2;
    EXPECT_TRUE(t->CanAttackNow());
    Team* blue = w.list.FindTeam(TEAM_BLUE);
    // Fuel 30 and ammo 2 are saved here, then lowered, and both must return.
    blue->SaveSupplies();
    t->SetFuel(1.0f);
    t->Fields().ammo = 1;
    blue->RestoreSupplies();
    EXPECT_EQ(t->Fields().fuel, 30.0f);
    EXPECT_EQ(t->Fields().ammo, 2);
    // Weights: own hex w, Land neighbours 0.75 w, a structure neighbour nothing.
    t->Fields().kills = 2;
    HexCoord n0;
    HexNeighbour(MakeHexCoord(10, 10), 0, n0);
    // The structure has to be on the cell before the weights are added, since the cell's content
    // is read at that moment.
    w.Grid().GetCell(n0)->objectKind = CELL_OBJECT_STRUCTURE;
    blue->AddUnitWeights(w.Grid(), 0);
    HexScratchLayer& l = w.Grid().MainLayer();
    // The own hex holds -1, so an open neighbour gets 0.75 * -1 = -0.75, while the one with the
    // structure stays at 0.
    EXPECT_FLOAT_EQ(l.unitWeight[HexCellIndex(MakeHexCoord(10, 10))], -1.0f);
    EXPECT_FLOAT_EQ(l.unitWeight[HexCellIndex(n0)], 0.0f);
    HexCoord n3;
    HexNeighbour(MakeHexCoord(10, 10), 3, n3);
    EXPECT_FLOAT_EQ(l.unitWeight[HexCellIndex(n3)], -0.75f);
    // Type answers of the base class.
    EXPECT_TRUE(t->HasWeapon());
    EXPECT_FALSE(t->IsTransport());
    FakeUnit* apc = w.Spawn(TEAM_BLUE, UT_APC, 12, 12);
    // The grunt starts one hex away because a spawn on the APC's hex would board it at once.
    // SetHex moves it there without boarding, which gives the APC somebody to load.
    FakeUnit* grunt = w.Spawn(TEAM_BLUE, UT_GRUNT, 13, 12);
    EXPECT_FALSE(apc->CanLoadUnitOnHex());
    grunt->SetHex(MakeHexCoord(12, 12));
    EXPECT_TRUE(apc->CanLoadUnitOnHex());
    EXPECT_FALSE(apc->HasWeapon());
    EXPECT_TRUE(apc->CanCarryType(UT_GRUNT));
    EXPECT_FALSE(apc->CanCarryType(UT_LIGHT_TANK));
}

} // namespace
