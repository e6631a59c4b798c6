// One unit's planners and the single-unit tasks on the small map: target choice, free planning,
// walks towards a goal, boarding, landing, the unit task and the building task.
#include <gtest/gtest.h>

#include <random>

#include "ai/AiTestWorld.h"
#include "ai/AiUnitTasks.h"
#include "battle/PathSearch.h"
#include "units/ProjectileManager.h"
#include "units/UnitBase.h"
#include "units/UnitOrders.h"

using namespace aiworld;

namespace {

struct PlanWorld : AiWorld
{
    PlanWorld() { BindPathSearchContext(&Ai().GetRouteContext()); }
    ~PlanWorld() { BindPathSearchContext(nullptr); }
    void Threats() { Grid().BuildThreatMap(Enemy(), Ai().GetFillContext()); }
    AiUnitRecord& Rec(const Unit* u) { return *Ai().FindUnitRecord(u->GetId()); }
    std::vector<int> Kinds(const Unit* u)
    {
        std::vector<int> kinds;
        AiUnitRecord& r = Rec(u);
        for (int i = 0; i < r.GetOrderCount(); ++i)
            kinds.push_back(r.GetOrder(i)->GetKind());
        return kinds;
    }
    int AttackTarget(const Unit* u)
    {
        AiUnitRecord& r = Rec(u);
        for (int i = 0; i < r.GetOrderCount(); ++i)
            if (auto* a = dynamic_cast<AttackAction*>(r.GetOrder(i)))
                return a->GetTargetId();
        return 0;
    }
};

int OddsOf(Unit* target, Unit* attacker)
{
    return static_cast<UnitBase*>(target)->GetOddsPercent(*static_cast<UnitBase*>(attacker));
}

} // namespace

TEST(AiUnitPlanning, ChooseTargetScoresGeneralsEngineersKillsAndDamage)
{
    // An Engineer in reach is taken at 100; a kill found before it that is worth more stays the
    // choice, still at 100.
    {
        PlanWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 6, 9);
        Unit* engineer = w.Spawn(TEAM_BLUE, UT_ENGINEER, 6, 10);
        float score = 0.0f;
        EXPECT_EQ(w.Rec(tank).ChooseTarget(score), engineer);
        EXPECT_FLOAT_EQ(score, 100.0f);
    }
    {
        PlanWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 6, 9);
        // Row 8 is scanned before row 10; a Medium tank costs more than an Engineer.
        Unit* weak = w.Spawn(TEAM_BLUE, UT_MED_TANK, 6, 8, 0.01f);
        w.Spawn(TEAM_BLUE, UT_ENGINEER, 6, 10);
        ASSERT_EQ(OddsOf(weak, tank), 100);
        float score = 0.0f;
        EXPECT_EQ(w.Rec(tank).ChooseTarget(score), weak);
        EXPECT_FLOAT_EQ(score, 100.0f);
    }
    // Partial damage: odds / 100 plus what is planned already, plus 0.1 or 0.2 against a unit
    // that cannot strike back; a unit planned to death is no candidate.
    {
        PlanWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 6, 9);
        Unit* truck = w.Spawn(TEAM_BLUE, UT_TRUCK, 6, 10);
        int odds = OddsOf(truck, tank);
        ASSERT_GT(odds, 0);
        ASSERT_LT(odds, 100);
        float score = 0.0f;
        EXPECT_EQ(w.Rec(tank).ChooseTarget(score), truck);
        EXPECT_NEAR(score, odds * 0.01f + 0.2f, 1e-5f);
        w.Ai().AddPlannedDamage(truck->GetId(), 0.25f);
        w.Rec(tank).ChooseTarget(score);
        float expected = odds * 0.01f + 0.25f + 0.2f;
        if (odds + 25 >= 100)
            expected = 1.0f;
        EXPECT_NEAR(score, expected, 1e-5f);
        w.Ai().AddPlannedDamage(truck->GetId(), 1.0f);
        EXPECT_EQ(w.Rec(tank).ChooseTarget(score), nullptr);
        EXPECT_FLOAT_EQ(score, 0.0f);
    }
    // Nothing in reach; a neutral unit is never a target.
    {
        PlanWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 6, 9);
        w.Spawn(TEAM_BLUE, UT_TRUCK, 12, 12);
        w.Spawn(TEAM_NEUTRAL, UT_TRUCK, 6, 10);
        float score = 1.0f;
        EXPECT_EQ(w.Rec(tank).ChooseTarget(score), nullptr);
        EXPECT_FLOAT_EQ(score, 0.0f);
    }
}

// From a hex it does not stand on, the unit gets the target and score a unit of its type standing
// there gets, and stays where it was.
TEST(AiUnitPlanning, ChooseTargetFromAPoseMatchesAUnitStandingThere)
{
    const UnitType types[] = {UT_HEAVY_TANK, UT_SNIPER, UT_FIGHTER, UT_ARTILLERY, UT_ANTIAIR};
    for (int seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        PlanWorld w;
        UnitType type = types[seed % 5];
        Unit* self = w.Spawn(TEAM_ENEMY, type, 2, 12);
        for (int k = 0; k < 6; ++k) {
            UnitType t = UnitType(pick(1, 17));
            if (t != UT_SKYHOOK && t != UT_FERRY)
                w.Spawn(TEAM_BLUE, t, pick(4, 12), pick(6, 12), 0.2f + 0.1f * pick(0, 8));
        }
        HexCoord at = MakeHexCoord(pick(5, 11), pick(7, 11));
        if (w.list->FindUnitAt(at))
            continue;
        HexCoord before = self->GetHex();
        bool airborne = self->IsAirborne();
        float poseScore = 0.0f;
        Unit* poseTarget = w.Rec(self).ChooseTarget(poseScore, at);
        EXPECT_EQ(self->GetHex(), before);
        EXPECT_EQ(self->IsAirborne(), airborne);
        Unit* twin = w.Spawn(TEAM_ENEMY, type, at.column, at.row);
        ASSERT_NE(twin, nullptr);
        if (IsAirType(type))
            twin->SetAirborne(1);
        float twinScore = 0.0f;
        Unit* twinTarget = w.Rec(twin).ChooseTarget(twinScore);
        EXPECT_EQ(poseTarget, twinTarget);
        EXPECT_FLOAT_EQ(poseScore, twinScore);
    }
}

TEST(AiUnitPlanning, PlanUnitMovesAttacksOrStays)
{
    // A target a move away: the unit moves next to it and attacks.
    {
        PlanWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 6, 9);
        Unit* truck = w.Spawn(TEAM_BLUE, UT_TRUCK, 9, 10);
        w.Threats();
        ASSERT_TRUE(w.Rec(tank).PlanUnit());
        EXPECT_EQ(w.Kinds(tank), (std::vector<int>{UNIT_ACTION_ROUTE_MOVE, ACTION_ATTACK}));
        EXPECT_EQ(w.AttackTarget(tank), truck->GetId());
        HexCoord dest;
        ASSERT_TRUE(w.Rec(tank).GetDestination(dest));
        EXPECT_EQ(HexDistance(dest, truck->GetHex()), 1);
        EXPECT_GT(w.Ai().GetPlannedDamage(truck->GetId()), 0.0f);
    }
    // Held: at most an attack from where it stands.
    {
        PlanWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 6, 9);
        w.Spawn(TEAM_BLUE, UT_TRUCK, 9, 10);
        w.Threats();
        w.Ai().SetUnitHold(tank->GetId(), true);
        EXPECT_FALSE(w.Rec(tank).PlanUnit());
        EXPECT_EQ(w.Rec(tank).GetOrderCount(), 0);
        Unit* near = w.Spawn(TEAM_BLUE, UT_TRUCK, 6, 10);
        ASSERT_TRUE(w.Rec(tank).PlanUnit());
        EXPECT_EQ(w.Kinds(tank), (std::vector<int>{ACTION_ATTACK}));
        EXPECT_EQ(w.AttackTarget(tank), near->GetId());
    }
    // Nothing to gain: no orders.
    {
        PlanWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 6, 9);
        w.Threats();
        EXPECT_FALSE(w.Rec(tank).PlanUnit());
        EXPECT_EQ(w.Rec(tank).GetOrderCount(), 0);
    }
    // On a hotspot hex, or with the leave mark, it moves off.
    for (bool hotspot : {true, false}) {
        PlanWorld w;
        Unit* truck = w.Spawn(TEAM_ENEMY, UT_TRUCK, 6, 9);
        if (hotspot)
            w.Grid().SetHotspot(truck->GetHex(), 1);
        else
            w.Rec(truck).MarkLeave();
        w.Threats();
        ASSERT_TRUE(w.Rec(truck).PlanUnit());
        EXPECT_EQ(w.Kinds(truck), (std::vector<int>{UNIT_ACTION_ROUTE_MOVE}));
        HexCoord dest;
        ASSERT_TRUE(w.Rec(truck).GetDestination(dest));
        EXPECT_NE(dest, truck->GetHex());
    }
}

TEST(AiUnitPlanning, PlanMoveToWalksTowardsTheGoalAndStopsBeforeBlocks)
{
    // A far goal: the move ends inside this turn's reach and does not reach the end.
    {
        PlanWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 1, 8);
        w.Threats();
        EXPECT_FALSE(w.Rec(tank).PlanMoveTo(MakeHexCoord(15, 8), true, false, 2));
        EXPECT_EQ(w.Kinds(tank), (std::vector<int>{UNIT_ACTION_ROUTE_MOVE}));
        HexCoord dest;
        ASSERT_TRUE(w.Rec(tank).GetDestination(dest));
        EXPECT_GT(dest.column, 1);
        EXPECT_LT(dest.column, 15);
    }
    // A near goal is reached; an enemy met on the way is attacked.
    {
        PlanWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 4, 8);
        EXPECT_TRUE(w.Rec(tank).PlanMoveTo(MakeHexCoord(6, 8), true, false, 2));
        HexCoord dest;
        ASSERT_TRUE(w.Rec(tank).GetDestination(dest));
        EXPECT_EQ(dest, MakeHexCoord(6, 8));
    }
    {
        PlanWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 1, 8);
        Unit* truck = w.Spawn(TEAM_BLUE, UT_TRUCK, 5, 7);
        w.Rec(tank).PlanMoveTo(MakeHexCoord(15, 8), false, false, 0);
        EXPECT_EQ(w.AttackTarget(tank), truck->GetId());
    }
    // A unit of its own on the way is asked to leave, and the walk stops before it.
    {
        PlanWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 1, 8);
        Route route;
        ASSERT_TRUE(w.Ai().FindRoute(tank->GetHex(), MakeHexCoord(6, 8), route, UT_HEAVY_TANK, 0, false));
        RouteHexList hexes;
        HexGrid::RouteToHexList(hexes, route);
        ASSERT_GT(hexes.count, 3);
        Unit* friendUnit = w.Spawn(TEAM_ENEMY, UT_TRUCK, hexes.hexes[2].column, hexes.hexes[2].row);
        w.Rec(tank).PlanMoveTo(MakeHexCoord(6, 8), true, false, 0);
        HexCoord dest;
        ASSERT_TRUE(w.Rec(tank).GetDestination(dest));
        EXPECT_EQ(dest, hexes.hexes[1]);
        EXPECT_TRUE(w.Ai().IsUnitMarked(friendUnit->GetId()));
    }
}

TEST(AiUnitPlanning, LandingTest)
{
    struct Case
    {
        const char* name;
        UnitType enemy; // none: no threat
        HexCoord hex;
        bool lands;
    };
    // Anti-air threatens aircraft only; a tank threatens the ground too.
    const Case cases[] = {
        {"anti-air only", UT_ANTIAIR, MakeHexCoord(6, 9), true},
        {"ground weapon", UT_HEAVY_TANK, MakeHexCoord(6, 9), false},
        {"no threat", UT_NONE, MakeHexCoord(6, 9), false},
        {"over the sea", UT_ANTIAIR, MakeHexCoord(6, 14), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlanWorld w;
        Unit* fighter = w.Spawn(TEAM_ENEMY, UT_FIGHTER, c.hex.column, c.hex.row);
        fighter->SetAirborne(1);
        if (c.enemy != UT_NONE)
            w.Spawn(TEAM_BLUE, c.enemy, c.hex.column, c.hex.row - 1);
        w.Threats();
        EXPECT_EQ(w.Rec(fighter).ShouldLand(), c.lands);
    }
    PlanWorld w;
    Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 6, 9);
    w.Threats();
    EXPECT_FALSE(w.Rec(tank).ShouldLand());
}

TEST(AiUnitPlanning, UnitTaskIssuesWaitsAndEnds)
{
    // Nothing worth doing: done at the first step, without a pause.
    {
        PlanWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 6, 9);
        w.Threats();
        AiUnitTask task(w.Ai(), *tank);
        task.Evaluate();
        EXPECT_FLOAT_EQ(task.GetWeight(), 0.2f);
        task.Plan();
        EXPECT_EQ(task.Step(true), AI_STEP_DONE);
    }
    // An attack: issued, then a pause, then steps until the unit is idle again.
    {
        PlanWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 6, 9);
        w.Spawn(TEAM_BLUE, UT_TRUCK, 9, 10);
        w.Threats();
        AiUnitTask task(w.Ai(), *tank);
        task.Plan();
        EXPECT_EQ(task.Step(true), AI_STEP_PAUSE_THEN_AGAIN);
        EXPECT_EQ(w.Rec(tank).GetOrderCount(), 0);
        EXPECT_GT(tank->GetActionCount(), 0);
        int steps = 0;
        while (task.Step(false) == AI_STEP_AGAIN && steps < 3000) {
            w.Enemy().Step();
            GetUnitsHost().GetProjectiles()->Step();
            ++steps;
        }
        EXPECT_LT(steps, 3000);
    }
    // A unit killed in between ends the task.
    {
        PlanWorld w;
        Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 6, 9);
        AiUnitTask task(w.Ai(), *tank);
        tank->Die(1, nullptr);
        EXPECT_EQ(task.Step(true), AI_STEP_DONE);
    }
}

TEST(AiUnitPlanning, BuildingTaskDeploysPurchasesAndClearsPads)
{
    // A purchase nobody took is deployed on its pad and paid for.
    {
        PlanWorld w;
        AddTeamCash(w.Enemy(), 1000);
        int id = w.Enemy().CreateUnplacedUnit(UT_TRUCK, kFactoryPad);
        ASSERT_NE(id, 0);
        w.Threats();
        AiBuildingTask task(w.Ai(), id, kFactoryPad);
        task.Evaluate();
        EXPECT_FLOAT_EQ(task.GetWeight(), 0.1f);
        task.Plan();
        int result = task.Step(true);
        EXPECT_TRUE(result == AI_STEP_RESTART_AFTER_PAUSE || result == AI_STEP_PAUSE_THEN_AGAIN);
        Unit* truck = w.Enemy().FindUnitById(id);
        ASSERT_NE(truck, nullptr);
        EXPECT_EQ(truck->GetState() == UNIT_UNPLACED, false);
        EXPECT_EQ(w.Enemy().GetCash(), 1000 - (100 + UT_TRUCK * 10));
        // Moved off the pad when it had a better hex.
        if (result == AI_STEP_RESTART_AFTER_PAUSE) {
            EXPECT_EQ(task.Step(true), AI_STEP_AGAIN);
        }
    }
    // A pad taken before the plan: the purchase is given up (killed when thinking ends), unpaid.
    {
        PlanWorld w;
        AddTeamCash(w.Enemy(), 1000);
        int id = w.Enemy().CreateUnplacedUnit(UT_TRUCK, kFactoryPad);
        w.Spawn(TEAM_BLUE, UT_TROOPER, kFactoryPad.column, kFactoryPad.row);
        AiBuildingTask task(w.Ai(), id, kFactoryPad);
        task.Evaluate();
        task.Plan();
        EXPECT_TRUE(w.Ai().IsDiscarded(id));
        EXPECT_EQ(task.Step(true), AI_STEP_DONE);
        EXPECT_EQ(w.Enemy().GetCash(), 1000);
    }
    // A pad taken after the plan: the deploy kills it instead, unpaid.
    {
        PlanWorld w;
        AddTeamCash(w.Enemy(), 1000);
        int id = w.Enemy().CreateUnplacedUnit(UT_TRUCK, kFactoryPad);
        AiBuildingTask task(w.Ai(), id, kFactoryPad);
        task.Evaluate();
        task.Plan();
        w.Spawn(TEAM_BLUE, UT_TROOPER, kFactoryPad.column, kFactoryPad.row);
        EXPECT_EQ(task.Step(true), AI_STEP_DONE);
        Unit* truck = w.Enemy().FindUnitById(id);
        EXPECT_TRUE(!truck || truck->GetState() == UNIT_DEAD);
        EXPECT_EQ(w.Enemy().GetCash(), 1000);
    }
    // An idle Truck on its side's pad is moved off; elsewhere it stays.
    for (bool onPad : {true, false}) {
        PlanWorld w;
        HexCoord at = onPad ? kBarracksPad : MakeHexCoord(6, 9);
        Unit* truck = w.Spawn(TEAM_ENEMY, UT_TRUCK, at.column, at.row);
        w.Threats();
        AiBuildingTask task(w.Ai(), truck->GetId(), at);
        task.Evaluate();
        task.Plan();
        EXPECT_EQ(w.Rec(truck).GetOrderCount() > 0, onPad);
    }
}
