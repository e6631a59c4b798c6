// The unit orders run against scripted units: each answer the orders ask for (turned, fired,
// walked, loaded, captured) comes after a set number of steps, and every call is counted.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "battle/BattleHosts.h"
#include "battle/BattleTestSupport.h"
#include "battle/HexGrid.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "battle/UnitServices.h"
#include "core/EngineTestSupport.h"
#include "core/ScriptReader.h"
#include "scene/Animation.h"
#include "scene/SceneNode.h"
#include "units/UnitBase.h"
#include "units/UnitOrders.h"
#include "units/UnitsHost.h"

namespace {

// Each query that takes time raises its own counter and compares it with a threshold the test
// sets, so a duration comes out exact in steps as long as the order asks once per step. The
// counters live as long as the unit, not the order. StartLoading clears loadCalls, but a test that
// gives the same unit a second walk or capture has to clear moveCalls or captureCalls itself.
class ScriptedUnit : public UnitBase
{
public:
    // Init runs in the body, once type_ is set, so a GetType call made from inside it would
    // already get the scripted type.
    ScriptedUnit(Team* team, UnitType type) : UnitBase(team), type_(type) { Init("standardmaterial", 0); }
    UnitType GetType() const override { return type_; }

    // ---- Attack ---------------------------------------------------------------------------------
    bool TurnToFace(const Unit&) override { return ++turnCalls >= turnSteps; }
    // Stamps the shot with the fixture's step, so clock must point at a counter before the unit
    // attacks; Add sees to that. With killsTarget the target goes to Dying inside this call,
    // before the attacker's order gets control back.
    void FireAt(Unit& target) override
    {
        firedAtStep = *clock;
        if (killsTarget)
            target.SetState(UNIT_DYING);
    }
    // Says no to the first fireBusySteps queries and yes from the next: with 10, the eleventh
    // query is the first yes. The counter is mutable because the query is const.
    bool IsFireFinished() const override { return ++fireQueries > fireBusySteps; }
    bool CanCounterAttack(const Unit*, const FillContext&) const override { return counters; }
    void UpdateIdle() override { ++idleCalls; }
    // Same counting as IsFireFinished: with dyingSteps at 7, seven queries say no and the eighth
    // says the death is over.
    bool IsDeathFinished() const override { return ++deathQueries > dyingSteps; }
    // Notes the name and still forwards to the base, because the unload tests read the model's
    // controller afterwards and expect it to have switched action.
    void PlayAction(std::string_view action) override
    {
        actions.emplace_back(action);
        UnitBase::PlayAction(action);
    }

    // ---- Walking and supplies -------------------------------------------------------------------
    void UpdateMove() override
    {
        // Counts the walk step and charges for it, but leaves the hex alone. A test that walks a
        // unit still finds it where it started unless the order itself moves it.
        ++moveCalls;
        SetMovePoints(GetMovePoints() - moveCost);
    }
    // moveCalls is not cleared here or when an order starts, so a unit that has already walked
    // moveSteps times finishes its next walk after a single step.
    bool IsMoveDone() const override { return moveCalls >= moveSteps; }
    bool HasUnitToResupply() const override { return truck; }
    bool NeedsSupplies(float, bool) const override { return needy; }
    UnitBase* FindAdjacentSupplier() const override { return supplier; }
    void Resupply(int silent) override
    {
        // The expectation sits inside the override, so a resupply made with another argument fails
        // whichever test caused it.
        EXPECT_EQ(silent, 0);
        ++resupplies;
    }

    // ---- Loading --------------------------------------------------------------------------------
    void StartLoading(UnitBase& cargo) override
    {
        // Clearing loadCalls makes a second load take the full loadSteps again. StartUnloading
        // does not clear it, so an unload that follows a finished load is over at its first
        // UpdateLoading.
        loadingCargoId = cargo.GetId();
        loadCalls = 0;
    }
    void StartUnloading() override { unloading = true; }
    bool UpdateLoading() override { return ++loadCalls >= loadSteps; }

    // ---- Capture --------------------------------------------------------------------------------
    void StartCapture(float suckDelay, float captureTime) override
    {
        // Keeps the two times the capture order passes in; the scripted capture runs on
        // captureSteps and does not count them down.
        suck = suckDelay;
        captureLeft = captureTime;
    }
    // Structure and unit captures share captureCalls, so an engineer that finished one capture
    // would finish the next at its first step if the test did not reset the counter.
    bool StepCaptureStructure(Structure&) override { return ++captureCalls >= captureSteps; }
    bool StepCaptureUnit(Unit&) override { return ++captureCalls >= captureSteps; }

    void GiveModel(SceneNode* model) { SetModel(model); }

    const int* clock = nullptr; // the fixture's step counter
    int turnSteps = 1, turnCalls = 0;
    // Zero means no shot was fired, since the fixture's steps are numbered from 1.
    int firedAtStep = 0;
    bool killsTarget = false;
    int fireBusySteps = 0;
    mutable int fireQueries = 0;
    bool counters = false;
    int idleCalls = 0;
    int dyingSteps = 0;
    mutable int deathQueries = 0;
    std::vector<std::string> actions;
    int moveSteps = 1, moveCalls = 0;
    float moveCost = 0.0f;
    bool truck = false, needy = false;
    // Null stands for no supplier next to the unit.
    UnitBase* supplier = nullptr;
    int resupplies = 0;
    int loadingCargoId = 0, loadSteps = 1, loadCalls = 0;
    bool unloading = false;
    float suck = 0.0f, captureLeft = 0.0f;
    int captureSteps = 1, captureCalls = 0;

private:
    UnitType type_;
};

// The orders read their battle zoom and instant move options through this profile; a test changes
// them by writing flags directly, even after the fixture is set up.
class FlagProfile : public ProfileHost
{
public:
    uint32_t GetFlags() const override { return flags; }
    uint32_t flags = 0;
};

class CountingCamera : public CameraHost
{
public:
    void FlyToUnit(Team&, Unit& unit) override { flights.push_back(unit.GetId()); }
    std::vector<int> flights;
};

// Takes the calls the orders make to the game around them. Zoom starts and ends are counted apart,
// so a test can show that an order which ends early still closes the zoom it opened.
class RecordingHost : public UnitsHost
{
public:
    bool IsFastForward() const override { return fastForward; }
    void StartBattleZoom(Unit&, Unit&) override { ++zoomStarts; }
    void EndBattleZoom() override { ++zoomEnds; }
    // Packs both arguments into one number, so the team kind has to stay below 10: speech 36 for
    // team kind 1 is kept as 361, and 361 / 10 and 361 % 10 give the two back.
    void PlaySpeech(int id, int teamKind) override { speech.push_back(id * 10 + teamKind); }
    bool fastForward = false;
    int zoomStarts = 0, zoomEnds = 0;
    std::vector<int> speech;
};

HexCoord Hex(int column, int row)
{
    return MakeHexCoord(column, row);
}

HexCoord Neighbour(HexCoord h, int dir)
{
    HexCoord n;
    // A direction that leads off the map fails the test here but does not stop it, so starting
    // hexes are chosen well inside the grid.
    EXPECT_TRUE(HexNeighbour(h, dir, n));
    return n;
}

class Orders : public ::testing::Test
{
protected:
    Orders()
    {
        // The host pointers are filled in before the team list and the structure manager are built
        // from hosts.
        hosts.profile = &profile;
        hosts.camera = &camera;
        list = std::make_unique<TeamList>(hosts);
        structures = std::make_unique<StructureManager>(hosts);
    }

    void SetUp() override
    {
        // Every terrain costs 1 to enter, so the cost of a path equals its number of hexes and the
        // tests can write expected totals by hand.
        costs.SetAll(1.0f);
        // Not every cell index stands for a real hex, hence the validity check before the cell is
        // touched.
        for (int i = 0; i < HEX_CELL_COUNT; ++i)
            if (IsValidHex(HexFromCellIndex(i)))
                grid.GetCell(HexFromCellIndex(i))->terrain = TERRAIN_LAND;
        // Grid, team list and structure manager refer to one another, so they are wired in both
        // directions before the first team exists.
        grid.SetCostProvider(&costs);
        grid.SetOccupancy(list.get());
        grid.SetTeamList(list.get());
        list->SetGrid(&grid);
        structures->BuildFromGrid(grid);
        structures->SetTeamList(list.get());
        list->SetStructures(structures.get());
        blue = list->FindOrCreateTeam(TEAM_BLUE);
        green = list->FindOrCreateTeam(TEAM_GREEN);
        // The entry points are shared by all tests in the program. A copy is changed in one place
        // and installed, and the saved set goes back in TearDown.
        saved = GetUnitEntryPoints();
        UnitEntryPoints entries = saved;
        // Answers yes busySteps times, one down per query, then no; the first comparison stops the
        // counter at zero. The closure holds this, so it must not stay installed once the fixture
        // is gone.
        entries.projectilesBusy = [this] { return busySteps > 0 && busySteps-- > 0; };
        InstallUnitEntryPoints(entries);
        InstallUnitsHost(&host);
    }

    void TearDown() override
    {
        // Teams and structures are torn down while the host and the entry points are still
        // installed. Both refer to members of this fixture, so they are taken out before it is
        // destroyed.
        list->Destroy();
        structures->Destroy();
        InstallUnitsHost(nullptr);
        InstallUnitEntryPoints(saved);
    }

    ScriptedUnit* Add(Team* team, UnitType type, HexCoord hex)
    {
        // The team takes ownership and units keeps a bare pointer for stepping. A test that lets a
        // team delete a unit must erase it from units first, or the next Step calls into freed
        // memory.
        auto made = std::make_unique<ScriptedUnit>(team, type);
        ScriptedUnit* unit = made.get();
        EXPECT_NE(team->AddUnit(std::move(made)), nullptr);
        unit->SetHex(hex);
        unit->SetState(UNIT_IDLE);
        unit->clock = &step;
        // The position in units decides who acts first within a step, and several expected step
        // numbers depend on the order in which a test adds its units.
        units.push_back(unit);
        return unit;
    }

    // One fixed step of every unit, in the order they were made.
    void Step()
    {
        // Counted before the units act, so the first step is number 1. An order queued during a
        // step on a unit later in the list starts in that same step; one queued on an earlier unit
        // waits for the next.
        ++step;
        for (ScriptedUnit* u : units)
            u->UpdateOrders();
    }

    // Steps until the unit's queue is empty; the step of the last order's end, 0 past the cap.
    int RunUntilDone(Unit& unit, int cap = 2000)
    {
        // Takes at least one step, even for an empty queue. The result is the fixture's running
        // step number and not a duration, so a test that has stepped before subtracts the step it
        // began on.
        for (int i = 0; i < cap; ++i) {
            Step();
            if (unit.GetActionCount() == 0)
                return step;
        }
        return 0;
    }

    // Carrier and cargo linked, the cargo on the carrier's hex.
    static void Link(ScriptedUnit& carrier, ScriptedUnit& cargo)
    {
        // Writes both ends of the link directly, without a loading order, because the orders under
        // test look at both ids. The cargo's former hex is overwritten, so it does not matter
        // where the test added it.
        carrier.Fields().cargoId = cargo.GetId();
        cargo.Fields().carrierId = carrier.GetId();
        cargo.Fields().hex = carrier.Fields().hex;
    }

    FlagProfile profile;
    CountingCamera camera;
    BattleHosts hosts;
    RecordingHost host;
    TestCosts costs;
    HexGrid grid;
    std::unique_ptr<TeamList> list;
    std::unique_ptr<StructureManager> structures;
    Team* blue = nullptr;
    Team* green = nullptr;
    UnitEntryPoints saved;
    // How many more times the projectile test will answer yes.
    int busySteps = 0;
    int step = 0;
    std::vector<ScriptedUnit*> units;
};

// ---- Attack ---------------------------------------------------------------------------------------

struct AttackCase
{
    // Becomes part of the test's name, so it may hold only letters and digits and must differ from
    // the other cases.
    const char* name;
    uint32_t flags; // profile: 0x01 battle zoom, 0x40 instant moves
    bool fastForward;
    int fireBusySteps;   // phase-3 queries of IsFireFinished that answer no
    int projectileSteps; // queries of the projectiles' busy test that answer yes
    int expectedEnd;     // the step the order ends on
};

// Orders already derives from testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class AttackPhases : public Orders, public ::testing::WithParamInterface<AttackCase>
{
};

// Turned on step 1; the 0.5 s aim fires on the 25th step of phase 2 (step 26); the shot is over
// on step 27 at the earliest; the 0.5 s close takes 26 steps unless waits are cut short.
TEST_P(AttackPhases, FireOnTheTwentyFifthAimStepAndCloseByTheFlags)
{
    const AttackCase& c = GetParam();
    profile.flags = c.flags;
    host.fastForward = c.fastForward;
    ScriptedUnit* tank = Add(blue, UT_MED_TANK, Hex(4, 4));
    ScriptedUnit* target = Add(green, UT_LIGHT_TANK, Neighbour(Hex(4, 4), 1));
    tank->fireBusySteps = c.fireBusySteps;
    tank->Fields().ammo = 3;
    // Not used up while the tank turns and aims: the expected ends hold only if the first query
    // comes in step 27, after the shot.
    busySteps = c.projectileSteps;
    ASSERT_TRUE(tank->QueueAction(std::make_unique<AttackAction>(target->GetId())));

    EXPECT_EQ(RunUntilDone(*tank), c.expectedEnd);
    // One step of turning and 25 of aiming, the same in all cases: the flags, fast forward and
    // waiting change what follows the shot and not the way to it.
    EXPECT_EQ(tank->firedAtStep, 26);
    EXPECT_EQ(tank->Fields().actionsTaken, 1);
    EXPECT_EQ(tank->Fields().ammo, 2);
    // One start and one end even in the cases without the zoom flag, so the order tells the host
    // regardless and the flag affects only the waiting.
    EXPECT_EQ(host.zoomStarts, 1);
    EXPECT_EQ(host.zoomEnds, 1);
    // The target's counters is left false, so it has no counter-attack in its queue to lengthen
    // the order.
    EXPECT_EQ(target->GetActionCount(), 0);
    EXPECT_EQ(tank->GetState(), UNIT_IDLE);
    EXPECT_TRUE(host.speech.empty());
}

// An end is the step the shot is over plus 26 for the close, or plus 1 with instant moves or fast
// forward. Over on step 27 gives 27 + 26 = 53 and 27 + 1 = 28. Ten busy answers fill steps 27 to
// 36 and step 37 is free: 37 + 26 = 63, 37 + 1 = 38. The limit falls on step 26 + 250 = 276, so
// the end is 277. ZoomOff and FastForward script a busy fire as well, to show that it is not
// waited for.
INSTANTIATE_TEST_SUITE_P(Orders, AttackPhases,
                         ::testing::Values(AttackCase{"ZoomOff", 0x00, false, 5, 0, 53},
                                           AttackCase{"InstantMoves", 0x40, false, 0, 0, 28},
                                           AttackCase{"FastForward", 0x01, true, 9, 0, 28},
                                           // Zoom on: the shot is over when the attacker's fire is finished.
                                           AttackCase{"ZoomWaitsForFire", 0x01, false, 10, 0, 63},
                                           AttackCase{"ZoomWaitsForFireInstant", 0x41, false, 10, 0, 38},
                                           // Projectiles in flight hold the attack whatever the flags.
                                           AttackCase{"ProjectilesHold", 0x40, false, 0, 10, 38},
                                           // A fire that never finishes gives up after 250 waiting steps.
                                           AttackCase{"FireNeverFinishes", 0x41, false, 1000000, 0, 277},
                                           AttackCase{"ProjectilesNeverLand", 0x40, false, 0, 1000000, 277}),
                         [](const ::testing::TestParamInfo<AttackCase>& info) {
                             return std::string(info.param.name);
                         });

// Both sides are willing to counter, so a counter-attack that could itself be answered would go on
// until the ammo ran out; one round left on each side shows that it stops after one exchange.
TEST_F(Orders, CounterAttackRunsInTheTargetsQueueAndNeverChains)
{
    profile.flags = PROFILE_FLAG_INSTANT_MOVE;
    ScriptedUnit* tank = Add(blue, UT_MED_TANK, Hex(4, 4));
    ScriptedUnit* target = Add(green, UT_LIGHT_TANK, Neighbour(Hex(4, 4), 2));
    tank->counters = true;
    target->counters = true;
    tank->Fields().ammo = 2;
    target->Fields().ammo = 2;
    ASSERT_TRUE(tank->QueueAction(std::make_unique<AttackAction>(target->GetId())));
    // Step 1 turns, steps 2 to 26 aim and fire, and step 27 finds the shot over and moves on to
    // phase 4, which is where the counter-attack gets queued.
    for (int i = 0; i < 27; ++i)
        Step();
    auto* first = static_cast<AttackAction*>(tank->GetAction(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPhase(), 4);
    // The cast gives null both for an empty queue and for an order of another kind, so the
    // assertion below covers the two.
    auto* counter = dynamic_cast<AttackAction*>(target->GetAction(0));
    ASSERT_NE(counter, nullptr);
    EXPECT_TRUE(counter->IsCounterAttack());
    EXPECT_EQ(counter->GetTargetId(), tank->GetId());

    // The tank is added first and acts first, so the counter-attack it queues in step 27 also
    // turns the target in step 27. The target then aims through steps 28 to 52 and fires on 52,
    // which is 26 + 26.
    EXPECT_NE(RunUntilDone(*target), 0);
    EXPECT_EQ(tank->GetActionCount(), 0);
    // Each side attacked once and spent one round; the counter-attack brought no second one.
    EXPECT_EQ(target->Fields().actionsTaken, 1);
    EXPECT_EQ(tank->Fields().actionsTaken, 1);
    EXPECT_EQ(tank->Fields().ammo, 1);
    EXPECT_EQ(target->Fields().ammo, 1);
    // Queued in step 27 ahead of the target's own step, it aims from that step on.
    EXPECT_EQ(target->firedAtStep, tank->firedAtStep + 26);
    // Both the attack and the counter-attack open and close a zoom of their own.
    EXPECT_EQ(host.zoomStarts, 2);
    EXPECT_EQ(host.zoomEnds, 2);
}

// Phase 4 waits for the target's fire to finish, here without end. The zoom flag is on so that
// fire is waited for at all, and instant moves keep the close down to one step.
TEST_F(Orders, CounterAttackWaitGivesUpAfterTwoHundredFiftySteps)
{
    profile.flags = PROFILE_FLAG_BATTLE_ZOOM | PROFILE_FLAG_INSTANT_MOVE;
    ScriptedUnit* tank = Add(blue, UT_MED_TANK, Hex(4, 4));
    ScriptedUnit* target = Add(green, UT_LIGHT_TANK, Neighbour(Hex(4, 4), 2));
    tank->counters = false;
    target->counters = true;
    target->fireBusySteps = 1000000; // the target's fire never finishes
    ASSERT_TRUE(tank->QueueAction(std::make_unique<AttackAction>(target->GetId())));
    for (int i = 0; i < 27; ++i)
        Step();
    // The tank's own fire is finished at the first query, so phase 3 takes just step 27 and the
    // count for phase 4 starts from a known step.
    ASSERT_EQ(static_cast<AttackAction*>(tank->GetAction(0))->GetPhase(), 4);
    target->CancelActions(); // the counter-attack itself is not what phase 4 waits on
    // Steps 28 to 276 are 249 waiting steps and leave the order in phase 4. The 250th, step 277,
    // gives up, and step 278 closes the order.
    for (int i = 0; i < 249; ++i)
        Step();
    EXPECT_EQ(static_cast<AttackAction*>(tank->GetAction(0))->GetPhase(), 4);
    Step();
    EXPECT_EQ(static_cast<AttackAction*>(tank->GetAction(0))->GetPhase(), 5);
    Step();
    EXPECT_EQ(tank->GetActionCount(), 0);
}

// The tank acts before the target in a step, so the tank notices the target's change to Dead one
// step after it happens.
TEST_F(Orders, KillWaitsOutTheDyingThenCheers)
{
    profile.flags = PROFILE_FLAG_INSTANT_MOVE;
    ScriptedUnit* tank = Add(blue, UT_MED_TANK, Hex(4, 4));
    ScriptedUnit* target = Add(green, UT_LIGHT_TANK, Neighbour(Hex(4, 4), 3));
    tank->killsTarget = true;
    tank->counters = true;
    target->counters = true; // a dead target is never asked: its death came first
    target->dyingSteps = 7;
    ASSERT_TRUE(tank->QueueAction(std::make_unique<AttackAction>(target->GetId())));
    // Fired on step 26; the target dies finished on step 33, after 7 steps of Dying; the
    // attacker sees it Dead on step 34 and closes at once on step 35.
    EXPECT_EQ(RunUntilDone(*tank), 26 + 7 + 2);
    EXPECT_EQ(target->GetState(), UNIT_DEAD);
    // The attacker's cheer is the single action it was asked to play.
    EXPECT_EQ(tank->actions, std::vector<std::string>{"w00t"});
    // The speech id may be any from 36 to 39, so the test checks the range; the last digit shows
    // that the line is spoken for the attacker's side.
    ASSERT_EQ(host.speech.size(), 1u);
    EXPECT_GE(host.speech[0] / 10, 36);
    EXPECT_LE(host.speech[0] / 10, 39);
    EXPECT_EQ(host.speech[0] % 10, TEAM_BLUE);
    EXPECT_EQ(target->GetActionCount(), 0);
}

TEST_F(Orders, AttackOnADeadOrGoneTargetEnds)
{
    ScriptedUnit* tank = Add(blue, UT_MED_TANK, Hex(4, 4));
    ScriptedUnit* target = Add(green, UT_LIGHT_TANK, Neighbour(Hex(4, 4), 0));
    tank->Fields().ammo = 3;

    // Dead at the first step: the turn's attack is used, nothing else happens.
    target->SetState(UNIT_DEAD);
    ASSERT_TRUE(tank->QueueAction(std::make_unique<AttackAction>(target->GetId())));
    // The order is consumed in its first step, before the zoom or the shot, yet the attack still
    // counts as taken.
    EXPECT_EQ(RunUntilDone(*tank), 1);
    EXPECT_EQ(tank->Fields().actionsTaken, 1);
    EXPECT_EQ(tank->Fields().ammo, 3);
    EXPECT_EQ(host.zoomStarts, 0);

    // Gone while aiming: the order ends and so does its zoom.
    ScriptedUnit* other = Add(green, UT_LIGHT_TANK, Neighbour(Hex(4, 4), 5));
    ASSERT_TRUE(tank->QueueAction(std::make_unique<AttackAction>(other->GetId())));
    // The turn takes one of these steps and four go to aiming, far short of the 25 it needs, so
    // the order is still open when its target disappears.
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_EQ(tank->GetActionCount(), 1);
    other->SetState(UNIT_DEAD);
    target->SetState(UNIT_DEAD);
    // Erased from the stepping list before RemoveDeadUnits frees them. The order holds an id and
    // not a pointer, so its next step looks the target up and finds nothing.
    std::erase(units, other);
    std::erase(units, target);
    green->RemoveDeadUnits();
    Step();
    EXPECT_EQ(tank->GetActionCount(), 0);
    // The attack on the dead target opened no zoom; the one that was cut short opened one and
    // closed it.
    EXPECT_EQ(host.zoomStarts, 1);
    EXPECT_EQ(host.zoomEnds, 1);
    EXPECT_EQ(tank->firedAtStep, 0);

    // A target id that never existed.
    ASSERT_TRUE(tank->QueueAction(std::make_unique<AttackAction>(987654)));
    Step();
    EXPECT_EQ(tank->GetActionCount(), 0);
    // The last two orders together used one attack, on top of the one spent on the dead target.
    EXPECT_EQ(tank->Fields().actionsTaken, 2);
}

// ---- Moves ----------------------------------------------------------------------------------------

Route StraightRoute(HexCoord start, int dir, int steps)
{
    // The steps must fit into the route's direction array. The cost matches the fixture's price of
    // 1 per hex, so a route of 3 steps costs 3.
    Route r;
    r.start = start;
    r.stepCount = steps;
    for (int i = 0; i < steps; ++i)
        r.directions[i] = dir;
    r.totalCost = float(steps);
    r.cursor = 5; // a walker's leftover; the move starts at 0
    return r;
}

// One row for each order that walks a unit. All four share the same start-up and differ in where
// the route comes from and in what happens to a transport link.
struct MoveCase
{
    const char* name;
    int kind;
    UnitType type;
    bool leavesTransport; // a carried unit's link is cut at the start
};

class MoveSetUp : public Orders, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(MoveSetUp, CopiesTheRouteStartsAtItsHexAndWalksToTheEnd)
{
    const MoveCase& c = GetParam();
    const HexCoord start = Hex(6, 6);
    // The carrier stands on the starting hex, and Link puts the unit there too, so each kind of
    // order starts from the same linked pair.
    ScriptedUnit* apc = Add(blue, UT_APC, start);
    ScriptedUnit* unit = Add(blue, c.type, Hex(20, 20));
    Link(*apc, *unit);
    unit->SetFacing(2);
    unit->moveSteps = 4;
    unit->SetMovePoints(5.0f);
    // A leftover value, so that the zero expected after the first step has to come from the order.
    unit->Fields().moveStep = 9;
    const Route route = StraightRoute(start, 1, 3);
    std::unique_ptr<UnitAction> order;
    switch (c.kind) {
    case ACTION_MOVE:
        // This order gets a destination and no route. Three hexes straight in direction 1 have a
        // single shortest path at equal costs, so the route it finds must equal the one handed to
        // the other orders.
        order = std::make_unique<MoveAction>(Neighbour(Neighbour(Neighbour(start, 1), 1), 1));
        break;
    case ACTION_ROUTE_MOVE:
        order = std::make_unique<RouteMoveAction>(route);
        break;
    case ACTION_DRIVE_ABOARD:
        order = std::make_unique<DriveAboardAction>(route, apc->GetId());
        break;
    default:
        order = std::make_unique<DriveOffAction>(route);
        break;
    }
    EXPECT_EQ(order->GetKind(), c.kind);
    ASSERT_TRUE(unit->QueueAction(std::move(order)));
    // The first step sets the move up and walks once, which is why moveCalls is already 1 below
    // and the whole move ends on step 4 and not 5.
    Step();
    EXPECT_EQ(unit->GetRoute().start, start);
    EXPECT_EQ(unit->GetRoute().stepCount, 3);
    EXPECT_EQ(unit->GetRoute().directions[2], 1);
    EXPECT_EQ(unit->GetRoute().cursor, 0);
    EXPECT_EQ(unit->Fields().hex, start);
    EXPECT_EQ(unit->Fields().moveStartPoints, 5.0f);
    EXPECT_EQ(unit->Fields().moveStep, 0);
    EXPECT_EQ(unit->GetModelYaw(), DirectionToAngle(2));
    EXPECT_EQ(unit->moveCalls, 1);
    // Checked from both ends: a cut link clears the unit's carrier id and the carrier's cargo id,
    // while an order that keeps the link leaves both set.
    EXPECT_EQ(unit->Fields().carrierId != 0, !c.leavesTransport);
    EXPECT_EQ(apc->Fields().cargoId != 0, !c.leavesTransport);
    EXPECT_EQ(RunUntilDone(*unit), 4);
    EXPECT_EQ(unit->moveCalls, 4);
    // Nothing of the range fill is left on the map.
    EXPECT_EQ(grid.GetOverlayFlags(start), 0);
}

INSTANTIATE_TEST_SUITE_P(Orders, MoveSetUp,
                         ::testing::Values(MoveCase{"Move", ACTION_MOVE, UT_TROOPER, true},
                                           MoveCase{"RouteMove", ACTION_ROUTE_MOVE, UT_TROOPER, true},
                                           MoveCase{"DriveAboard", ACTION_DRIVE_ABOARD, UT_LIGHT_TANK, false},
                                           MoveCase{"DriveOff", ACTION_DRIVE_OFF, UT_LIGHT_TANK, false}),
                         [](const ::testing::TestParamInfo<MoveCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Orders, MoveToAnUnreachableHexEndsWithoutWalking)
{
    ScriptedUnit* unit = Add(blue, UT_TROOPER, Hex(6, 6));
    // A hex of sea, which a trooper cannot enter.
    const HexCoord blocked = Hex(10, 10);
    grid.GetCell(blocked)->terrain = TERRAIN_SEA;
    // A cost of zero means that the trooper may not enter, not that the hex is free.
    costs.rows[UT_TROOPER].sea = 0.0f;
    ASSERT_TRUE(unit->QueueAction(std::make_unique<MoveAction>(blocked)));
    EXPECT_EQ(RunUntilDone(*unit), 1);
    EXPECT_EQ(unit->moveCalls, 0);
    ASSERT_TRUE(unit->QueueAction(std::make_unique<MoveAction>(MakeHexCoord(0, 37)))); // no such hex
    Step();
    EXPECT_EQ(unit->GetActionCount(), 0);
    EXPECT_EQ(unit->moveCalls, 0);
    EXPECT_EQ(unit->Fields().hex, Hex(6, 6));
}

TEST_F(Orders, MoveEndsResupply)
{
    const HexCoord start = Hex(8, 8);
    // The Truck queues its resupply behind the move.
    ScriptedUnit* truck = Add(blue, UT_TRUCK, start);
    // Makes HasUnitToResupply answer yes, which the move asks at its end.
    truck->truck = true;
    ASSERT_TRUE(truck->QueueAction(std::make_unique<RouteMoveAction>(StraightRoute(start, 0, 1))));
    // Walking takes one step, so the move ends here and the single order left in the queue is the
    // resupply it added.
    Step();
    ASSERT_EQ(truck->GetActionCount(), 1);
    EXPECT_EQ(truck->GetAction(0)->GetKind(), ACTION_RESUPPLY);

    // A needy unit refills beside a supplier, and only there.
    ScriptedUnit* needy = Add(blue, UT_LIGHT_TANK, Hex(12, 12));
    needy->needy = true;
    ASSERT_TRUE(needy->QueueAction(std::make_unique<RouteMoveAction>(StraightRoute(Hex(12, 12), 0, 1))));
    // The unit is in need, but supplier is still null, so the end of the move refills nothing.
    Step();
    EXPECT_EQ(needy->resupplies, 0);
    // Stands in for a real neighbour: the truck is four columns away, and the refill rests on what
    // FindAdjacentSupplier answers.
    needy->supplier = truck;
    ASSERT_TRUE(needy->QueueAction(std::make_unique<MoveAction>(Neighbour(Hex(12, 12), 3))));
    Step();
    EXPECT_EQ(needy->GetActionCount(), 0);
    EXPECT_EQ(needy->resupplies, 1);
}

TEST_F(Orders, DriveOrdersLoadAtTheEndAndKeepTheMovePoints)
{
    const HexCoord ferryHex = Hex(14, 14);
    ScriptedUnit* ferry = Add(blue, UT_FERRY, ferryHex);
    ScriptedUnit* tank = Add(blue, UT_LIGHT_TANK, Neighbour(ferryHex, 4));
    tank->moveSteps = 3;
    tank->moveCost = 1.0f;
    // Three walk steps at 1 point take 4 down to 1 on the way aboard. Driving off costs the same
    // three steps, yet the tank ends with the 1 it started the drive with, so the order puts the
    // points back.
    tank->SetMovePoints(4.0f);
    ASSERT_TRUE(tank->QueueAction(
        std::make_unique<DriveAboardAction>(StraightRoute(tank->GetHex(), 1, 1), ferry->GetId())));
    RunUntilDone(*tank);
    EXPECT_EQ(tank->moveCalls, 3);
    EXPECT_EQ(ferry->loadingCargoId, tank->GetId());
    EXPECT_EQ(tank->GetMovePoints(), 1.0f); // boarding is paid like a walk

    // Without this the three earlier calls would count and the drive off would end after one step.
    tank->moveCalls = 0;
    ASSERT_TRUE(tank->QueueAction(std::make_unique<DriveOffAction>(StraightRoute(ferryHex, 1, 1))));
    RunUntilDone(*tank);
    EXPECT_EQ(tank->moveCalls, 3);
    EXPECT_EQ(tank->GetMovePoints(), 1.0f); // driving off is free

    // A carrier gone mid-drive ends the drive without loading.
    tank->moveCalls = 0;
    ASSERT_TRUE(tank->QueueAction(
        std::make_unique<DriveAboardAction>(StraightRoute(tank->GetHex(), 4, 1), ferry->GetId())));
    // One of three walk steps, so the drive is under way when the ferry is freed.
    Step();
    ferry->SetState(UNIT_DEAD);
    std::erase(units, ferry);
    blue->RemoveDeadUnits();
    Step();
    EXPECT_EQ(tank->GetActionCount(), 0);
    EXPECT_EQ(tank->moveCalls, 1); // the ferry is freed: the order never reached it again
}

// ---- Board, load and unload -----------------------------------------------------------------------

TEST_F(Orders, BoardDrivesAVehicleOntoAFerryAndLoadsEverythingElse)
{
    // A row expects either a drive order in the unit's own queue or a load order in the carrier's,
    // and the test checks that the other queue stays empty.
    struct Case
    {
        UnitType carrier;
        UnitType unit;
        bool drives;
    };
    const Case cases[] = {
        {UT_FERRY, UT_LIGHT_TANK, true},
        {UT_FERRY, UT_TROOPER, false},
        {UT_APC, UT_TROOPER, false},
        {UT_SKYHOOK, UT_LIGHT_TANK, false},
    };
    // Four columns between the pairs keep each carrier and unit away from those of the earlier
    // rows, which stay on the map.
    int column = 4;
    for (const Case& c : cases) {
        // Names the failing row by its types: carrier type times 100 plus unit type.
        SCOPED_TRACE(int(c.carrier) * 100 + int(c.unit));
        const HexCoord at = Hex(column, 10);
        column += 4;
        // The carrier is added first and has had its turn when the unit boards, so the load order
        // is still waiting in the queue below. In the other order the carrier would have run it
        // within the same step.
        ScriptedUnit* carrier = Add(blue, c.carrier, Neighbour(at, 2));
        ScriptedUnit* unit = Add(blue, c.unit, at);
        ASSERT_TRUE(unit->QueueAction(std::make_unique<BoardAction>(carrier->GetId())));
        Step();
        if (c.drives) {
            ASSERT_EQ(unit->GetActionCount(), 1);
            auto* drive = dynamic_cast<DriveAboardAction*>(unit->GetAction(0));
            ASSERT_NE(drive, nullptr);
            EXPECT_EQ(drive->GetCarrierId(), carrier->GetId());
            EXPECT_EQ(carrier->GetActionCount(), 0);
            // The first step swapped the board order for the drive; the second starts the drive
            // and copies its route into the unit.
            Step();
            EXPECT_EQ(unit->GetRoute().start, at);
            EXPECT_EQ(unit->GetRoute().stepCount, 1);
            EXPECT_EQ(unit->GetRoute().directions[0], 2);
            EXPECT_EQ(unit->GetRoute().totalCost, 1.0f);
        } else {
            EXPECT_EQ(unit->GetActionCount(), 0);
            ASSERT_EQ(carrier->GetActionCount(), 1);
            auto* load = dynamic_cast<LoadCargoAction*>(carrier->GetAction(0));
            ASSERT_NE(load, nullptr);
            EXPECT_EQ(load->GetCargoId(), unit->GetId());
        }
    }
    // A carrier that is gone: nothing is queued.
    ScriptedUnit* unit = Add(blue, UT_TROOPER, Hex(30, 10));
    ASSERT_TRUE(unit->QueueAction(std::make_unique<BoardAction>(424242)));
    Step();
    EXPECT_EQ(unit->GetActionCount(), 0);
}

TEST_F(Orders, LoadCargoRunsTheCarriersLoadingUntilItFinishes)
{
    ScriptedUnit* apc = Add(blue, UT_APC, Hex(5, 5));
    ScriptedUnit* trooper = Add(blue, UT_TROOPER, Hex(5, 5));
    apc->loadSteps = 4;
    // The helper takes the unit itself, and null means that there is no cargo to load.
    ASSERT_TRUE(apc->QueueAction(MakeLoadCargoAction(trooper)));
    EXPECT_EQ(RunUntilDone(*apc), 4);
    EXPECT_EQ(apc->loadingCargoId, trooper->GetId());
    EXPECT_FALSE(apc->unloading);

    // No cargo named: the carrier unloads (by air).
    ASSERT_TRUE(apc->QueueAction(MakeLoadCargoAction(nullptr)));
    // Over after one step, since loadCalls still stands at 4 from the load and unloading does not
    // clear it.
    RunUntilDone(*apc);
    EXPECT_TRUE(apc->unloading);

    // The cargo gone before its turn: the order ends without loading.
    apc->loadingCargoId = 0;
    // Queued while the trooper exists and run after it is freed. The order holds the id, so the
    // lookup fails, and loadingCargoId staying 0 shows that loading was not started.
    ASSERT_TRUE(apc->QueueAction(std::make_unique<LoadCargoAction>(trooper->GetId())));
    trooper->SetState(UNIT_DEAD);
    std::erase(units, trooper);
    blue->RemoveDeadUnits();
    Step();
    EXPECT_EQ(apc->GetActionCount(), 0);
    EXPECT_EQ(apc->loadingCargoId, 0);
}

// An animated cargo: its model has its own actions, played on the test's clock.
class AnimatedCargo
{
public:
    // Builds the model the way a loaded one looks to the unit code: action list parsed from text,
    // shared list on the node, controller on top. The controller keeps a pointer to timer, so the
    // unit that owns the model must be gone before this object is.
    explicit AnimatedCargo(const char* actions)
    {
        ScriptReader reader;
        const std::string text = std::string("[ANIMATION_V1]\n") + actions + "[ENDANIMATION]\n";
        reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                         "anim");
        ActionList list;
        EXPECT_GT(ParseAnimText(list, reader), 0);
        model = NodeInit(NodeTransform, "Unit");
        model->actions = MakeSharedActionList(list);
        model->controller = new AnimController(model, &timer);
        // The clock starts at 1000 ms, and At counts from there.
        timer.TickTo(1000.0);
    }
    // Seconds since the start, turned into the timer's milliseconds: 0.5 gives 1500.
    void At(double seconds) { timer.TickTo(1000.0 + seconds * 1000.0); }

    ManualTimer timer;
    SceneNode* model = nullptr; // owned by the unit once given
};

TEST_F(Orders, UnloadPutsTheCargoOnTheDestination)
{
    const HexCoord at = Hex(10, 10);
    const HexCoord destination = Neighbour(at, 4);

    // Nothing aboard: ends at once.
    ScriptedUnit* apc = Add(blue, UT_APC, at);
    ASSERT_TRUE(apc->QueueAction(std::make_unique<UnloadCargoAction>(destination)));
    EXPECT_EQ(RunUntilDone(*apc), step);
    EXPECT_EQ(apc->GetActionCount(), 0);

    // A cargo without a controller is set down at once.
    ScriptedUnit* trooper = Add(blue, UT_TROOPER, Hex(30, 30));
    Link(*apc, *trooper);
    ASSERT_TRUE(apc->QueueAction(std::make_unique<UnloadCargoAction>(destination)));
    // The trooper has no model and so no animation to wait for; the order cuts the link, places
    // the cargo and ends in one step.
    Step();
    EXPECT_EQ(apc->GetActionCount(), 0);
    EXPECT_EQ(apc->Fields().cargoId, 0);
    EXPECT_EQ(trooper->Fields().carrierId, 0);
    EXPECT_EQ(trooper->GetHex(), destination);
    // The cargo faces the way it got out, direction 4 from the carrier to the destination.
    EXPECT_EQ(trooper->GetFacing(), 4);
    EXPECT_EQ(trooper->actions, std::vector<std::string>{"idle"});

    // A destination that is no neighbour unloads nothing.
    Link(*apc, *trooper);
    ASSERT_TRUE(apc->QueueAction(std::make_unique<UnloadCargoAction>(Hex(30, 30))));
    // The order is dropped but the link stays, so the cargo is still aboard and can be unloaded
    // later.
    Step();
    EXPECT_EQ(apc->GetActionCount(), 0);
    EXPECT_EQ(trooper->Fields().carrierId, apc->GetId());
}

TEST_F(Orders, UnloadWaitsForDisembarkAndNeverForEver)
{
    struct Case
    {
        const char* name;
        const char* actions;
        // A negative value leaves the clock standing, so the animation cannot end and the wait has
        // to run into its limit.
        double endsAt; // seconds of the clock after which the action has ended; < 0 never
        int expectedSteps;
    };
    const Case cases[] = {
        {"Disembark", "[ACTION]\ndisembark\nhold\n0-4,0.1\n[ACTION]\nidle\nloop\n0,0.1\n", 0.5, 4},
        {"NoDisembark", "[ACTION]\nidle\nloop\n0,0.1\n", 0.0, 1},
        {"NeverEnds", "[ACTION]\ndisembark\nhold\n0-4,0.1\n[ACTION]\nidle\nloop\n0,0.1\n", -1.0,
         ORDER_WAIT_LIMIT_STEPS + 1},
    };
    const HexCoord at = Hex(12, 20);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the next neighbour of the centre hex each time, because the carriers of earlier
        // cases are not removed.
        ScriptedUnit* apc = Add(blue, UT_APC, Neighbour(at, n++));
        const HexCoord destination = Neighbour(apc->GetHex(), 3);
        ScriptedUnit* trooper = Add(blue, UT_TROOPER, Hex(30, 30));
        AnimatedCargo anim(c.actions);
        trooper->GiveModel(anim.model);
        Link(*apc, *trooper);
        ASSERT_TRUE(apc->QueueAction(std::make_unique<UnloadCargoAction>(destination)));
        const int begin = step;
        Step();
        // Disembark: steps 1 to 3 play the animation, then the clock jumps to 0.5 s and step 4
        // sets the trooper down, 4 in all. Without a disembark action there is nothing to wait for
        // and step 1 does it. With the clock standing still, one starting step and the full limit
        // of waiting steps pass.
        int steps = 1;
        // The bound of 1000 keeps an order that never ends from hanging the test; the step count
        // below then fails.
        while (apc->GetActionCount() > 0 && steps < 1000) {
            // On the carrier's hex, facing the destination, while the animation plays.
            EXPECT_EQ(trooper->Fields().hex, apc->GetHex());
            EXPECT_EQ(trooper->GetFacing(), 3);
            // The carrier's side of the link is cut in the first step, long before the cargo is
            // set down.
            EXPECT_EQ(apc->Fields().cargoId, 0);
            if (c.endsAt >= 0.0 && steps == 3)
                anim.At(c.endsAt);
            Step();
            ++steps;
        }
        EXPECT_EQ(step - begin, c.expectedSteps);
        EXPECT_EQ(trooper->Fields().carrierId, 0);
        EXPECT_EQ(trooper->GetHex(), destination);
        EXPECT_EQ(anim.model->controller->GetActionName().ToBytes(), "idle");
        // The unit's model goes with the unit before the clock does.
        std::erase(units, trooper);
        trooper->SetState(UNIT_DEAD);
        blue->RemoveDeadUnits();
    }
}

TEST_F(Orders, UnloadFromAFerryDrivesTheVehicleOff)
{
    const HexCoord at = Hex(16, 16);
    ScriptedUnit* ferry = Add(blue, UT_FERRY, at);
    ScriptedUnit* tank = Add(blue, UT_LIGHT_TANK, Hex(30, 30));
    Link(*ferry, *tank);
    tank->SetMovePoints(3.0f);
    tank->moveCost = 1.0f;
    // With a single walk step the tank, which acts after the ferry, would start and finish the
    // drive in the very step it was queued, and the queue checked below would be empty.
    tank->moveSteps = 2;
    ASSERT_TRUE(ferry->QueueAction(std::make_unique<UnloadCargoAction>(Neighbour(at, 5))));
    Step();
    EXPECT_EQ(ferry->GetActionCount(), 0);
    EXPECT_EQ(ferry->Fields().cargoId, 0);
    EXPECT_EQ(tank->Fields().carrierId, 0);
    ASSERT_EQ(tank->GetActionCount(), 1);
    EXPECT_EQ(tank->GetAction(0)->GetKind(), ACTION_DRIVE_OFF);
    RunUntilDone(*tank);
    EXPECT_EQ(tank->GetRoute().start, at);
    EXPECT_EQ(tank->GetRoute().directions[0], 5);
    // Two walk steps at 1 point are given back, so the tank still has its 3.
    EXPECT_EQ(tank->GetMovePoints(), 3.0f);

    // The cargo gone between the order's steps: the unload ends.
    ScriptedUnit* trooper = Add(blue, UT_TROOPER, Hex(30, 30));
    AnimatedCargo anim("[ACTION]\ndisembark\nhold\n0-4,0.1\n");
    trooper->GiveModel(anim.model);
    Link(*ferry, *trooper);
    ASSERT_TRUE(ferry->QueueAction(std::make_unique<UnloadCargoAction>(Neighbour(at, 5))));
    // The clock does not move, so the disembark action goes on playing and the ferry keeps its
    // order.
    Step();
    EXPECT_EQ(ferry->GetActionCount(), 1);
    // The ferry must notice the loss by id, since its order outlives the trooper. Freeing the
    // trooper here also frees the model before anim and its timer go.
    std::erase(units, trooper);
    trooper->SetState(UNIT_DEAD);
    blue->RemoveDeadUnits();
    Step();
    EXPECT_EQ(ferry->GetActionCount(), 0);
}

// ---- Resupply -------------------------------------------------------------------------------------

TEST_F(Orders, ResupplyRefillsNeedyFriendsOnTheGroundAfterAQuarterSecond)
{
    // One unit for each reason to be refilled or passed over: need, side, being in the air,
    // distance. The two fighters differ only in airborne, so the landed one shows that the type is
    // not what counts.
    const HexCoord at = Hex(20, 10);
    ScriptedUnit* truck = Add(blue, UT_TRUCK, at);
    ScriptedUnit* needy = Add(blue, UT_LIGHT_TANK, Neighbour(at, 0));
    ScriptedUnit* full = Add(blue, UT_LIGHT_TANK, Neighbour(at, 1));
    ScriptedUnit* enemy = Add(green, UT_LIGHT_TANK, Neighbour(at, 2));
    ScriptedUnit* flying = Add(blue, UT_FIGHTER, Neighbour(at, 3));
    ScriptedUnit* landed = Add(blue, UT_FIGHTER, Neighbour(at, 4));
    ScriptedUnit* far = Add(blue, UT_LIGHT_TANK, Neighbour(Neighbour(at, 5), 5));
    // All but full are in need, so the ones passed over below are passed over for another reason.
    needy->needy = enemy->needy = flying->needy = landed->needy = far->needy = true;
    flying->Fields().airborne = 1;
    // At 0.02 s a step, 0.25 s is 12.5 steps and so ends on the 13th; with the camera step before
    // it that makes 14.
    ASSERT_TRUE(truck->QueueAction(std::make_unique<ResupplyAction>()));
    // The first step flies the camera; the 0.25 s count ends on the 13th step after it.
    EXPECT_EQ(RunUntilDone(*truck), 14);
    EXPECT_EQ(camera.flights, std::vector<int>{truck->GetId()});
    EXPECT_EQ(needy->resupplies, 1);
    EXPECT_EQ(landed->resupplies, 1);
    EXPECT_EQ(full->resupplies, 0);
    EXPECT_EQ(enemy->resupplies, 0);
    EXPECT_EQ(flying->resupplies, 0);
    EXPECT_EQ(far->resupplies, 0);
}

// ---- Captures and kill ----------------------------------------------------------------------------

TEST_F(Orders, CaptureFacesTheTargetAndRunsTheEngineersSteps)
{
    const HexCoord at = Hex(24, 20);
    ScriptedUnit* engineer = Add(blue, UT_ENGINEER, at);
    // Differs from both capture directions, 4 and 2, so the facing checked later must come from
    // the orders.
    engineer->SetFacing(1);
    engineer->captureSteps = 5;

    // A structure on the neighbour in direction 4.
    const HexCoord structureHex = Neighbour(at, 4);
    Structure* hq = structures->CreateStructure(structureHex, 2, TEAM_GREEN, false);
    ASSERT_NE(hq, nullptr);
    // The test marks the cell itself, so that the hex as well as the structure manager says a
    // structure stands there.
    grid.GetCell(structureHex)->objectKind = CELL_OBJECT_STRUCTURE;
    ASSERT_TRUE(engineer->QueueAction(std::make_unique<CaptureStructureAction>(hq)));
    // Facing the target takes no step of its own: the first step turns the engineer and already
    // makes one of the five capture calls.
    EXPECT_EQ(RunUntilDone(*engineer), 5);
    EXPECT_EQ(engineer->GetFacing(), 4);
    EXPECT_EQ(engineer->suck, 0.25f);
    EXPECT_EQ(engineer->captureLeft, 2.0f);
    EXPECT_EQ(engineer->Fields().actionsTaken, 1);

    // A unit on the neighbour in direction 2; the order is the Engineer's.
    ScriptedUnit* truck = Add(list->FindOrCreateTeam(TEAM_NEUTRAL), UT_TRUCK, Neighbour(at, 2));
    // The counter stands at 5 after the structure; left alone it would end this capture on its
    // first step.
    engineer->captureCalls = 0;
    auto capture = std::make_unique<CaptureUnitAction>(truck->GetId());
    EXPECT_EQ(capture->GetKind(), ACTION_CAPTURE_UNIT);
    ASSERT_TRUE(engineer->QueueAction(std::move(capture)));
    const int begin = step;
    EXPECT_EQ(RunUntilDone(*engineer) - begin, 5);
    EXPECT_EQ(engineer->GetFacing(), 2);
    EXPECT_EQ(engineer->Fields().actionsTaken, 2);

    // The target gone mid-capture: the order ends.
    engineer->captureCalls = 0;
    // Far more than the steps taken below, so the order cannot end by finishing.
    engineer->captureSteps = 100;
    ASSERT_TRUE(engineer->QueueAction(std::make_unique<CaptureUnitAction>(truck->GetId())));
    Step();
    Step();
    // The scripted capture never changes the truck's side, so it is still with the neutral team,
    // and that team has to free it.
    std::erase(units, truck);
    truck->SetState(UNIT_DEAD);
    truck->GetTeam()->RemoveDeadUnits();
    Step();
    EXPECT_EQ(engineer->GetActionCount(), 0);
    // The step after the loss made no further capture call: the target is looked up before the
    // capture goes on.
    EXPECT_EQ(engineer->captureCalls, 2);

    // Nothing next to the Engineer: ends at once, no attack used.
    ScriptedUnit* distant = Add(green, UT_TRUCK, Hex(40, 30));
    // Both targets are many hexes away. The two orders are queued together, and each is used up in
    // one of the two steps below.
    ASSERT_TRUE(engineer->QueueAction(std::make_unique<CaptureUnitAction>(distant->GetId())));
    Structure* farAway = structures->CreateStructure(Hex(40, 2), 2, TEAM_GREEN, false);
    ASSERT_TRUE(engineer->QueueAction(std::make_unique<CaptureStructureAction>(farAway)));
    Step();
    Step();
    EXPECT_EQ(engineer->GetActionCount(), 0);
    EXPECT_EQ(engineer->captureCalls, 2);
    // The broken-off capture used an attack and the two distant ones did not, which makes 3 with
    // the two that finished.
    EXPECT_EQ(engineer->Fields().actionsTaken, 3);
}

TEST_F(Orders, KillDiesWithOrWithoutEffects)
{
    ScriptedUnit* dying = Add(blue, UT_LIGHT_TANK, Hex(3, 3));
    ScriptedUnit* removed = Add(blue, UT_LIGHT_TANK, Hex(5, 3));
    // Keeps the unit in Dying long enough to be seen; with the default of 0 the death could be
    // over within the same step.
    dying->dyingSteps = 1000;
    // Argument 0 lets the unit die through the Dying state, 1 takes it straight to Dead. Either
    // way the order is done after one step and does not wait for the death to finish.
    ASSERT_TRUE(dying->QueueAction(MakeKillAction(0)));
    ASSERT_TRUE(removed->QueueAction(MakeKillAction(1)));
    Step();
    EXPECT_EQ(dying->GetState(), UNIT_DYING);
    EXPECT_EQ(removed->GetState(), UNIT_DEAD);
    EXPECT_EQ(dying->GetActionCount(), 0);
}

} // namespace
