// The squad task on the small map: its enemies and claims, its hex, its members, its
// reinforcements, its plan and its steps.
#include <gtest/gtest.h>

#include "ai/AiSquadTask.h"
#include "ai/AiTestWorld.h"
#include "battle/PathSearch.h"
#include "core/ScriptReader.h"
#include "units/ProjectileManager.h"
#include "units/UnitOrders.h"

using namespace aiworld;

namespace {

// A world in which squad tasks can search routes and weigh threats from the test itself, without a
// planner turn: the constructor binds the route context and fills the threat map.
struct SquadWorld : AiWorld
{
    explicit SquadWorld(std::vector<uint8_t> map = AiMapBytes(), GameMode mode = GAME_MODE_CAMPAIGN)
        : AiWorld(std::move(map), mode)
    {
        BindPathSearchContext(&Ai().GetRouteContext());
        Grid().BuildThreatMap(Enemy(), Ai().GetFillContext());
    }
    // The bound context belongs to this world's Ai. This destructor runs before the base's, so the
    // binding is gone before the world is.
    ~SquadWorld() { BindPathSearchContext(nullptr); }
    AiSquadTask& Squad(HexCoord hex, float strength = 1.0f)
    {
        auto task = std::make_unique<AiSquadTask>(Ai(), TEAM_ENEMY, strength, hex);
        // The pointer is taken before the move, because PushTask takes over ownership. The
        // returned reference is good only while the task stays in the list.
        AiSquadTask* t = task.get();
        Ai().PushTask(std::move(task));
        return *t;
    }
    void Config(const std::string& text)
    {
        ScriptReader reader;
        reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                         "ai");
        level->ReadAiConfigBlock(reader);
    }
};

} // namespace

TEST(AiSquadTask, ListsAndClaimsEnemiesRecruitsAndEndsWithTheLastEnemy)
{
    SquadWorld w;
    Unit* enemy = w.Spawn(TEAM_BLUE, UT_TROOPER, 8, 10);
    Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 4, 9);
    Unit* truck = w.Spawn(TEAM_ENEMY, UT_TRUCK, 5, 9); // unarmed: never a member
    AiSquadTask& first = w.Squad(MakeHexCoord(8, 9));
    AiSquadTask& second = w.Squad(MakeHexCoord(9, 10));
    // The order matters: the squad that evaluates first claims the enemy, and the second then
    // finds it taken.
    first.Evaluate();
    second.Evaluate();
    ASSERT_EQ(first.GetEnemyCount(), 1);
    EXPECT_EQ(first.GetEnemyId(0), enemy->GetId());
    EXPECT_EQ(w.Ai().GetClaim(enemy->GetId()), first.GetSerial());
    // Claimed by the first squad: the second lists nothing and ends.
    EXPECT_EQ(second.GetEnemyCount(), 0);
    EXPECT_FLOAT_EQ(second.GetWeight(), 0.0f);
    ASSERT_EQ(first.GetMemberCount(), 1);
    EXPECT_EQ(first.GetMember(0).unitId, tank->GetId());
    EXPECT_EQ(tank->GetAiTag(), first.GetSerial());
    EXPECT_EQ(truck->GetAiTag(), 0);
    // 0.2 + 0.2 for the Trooper + the strength.
    EXPECT_NEAR(first.GetWeight(), 1.4f, 1e-5f);
    // The squad was created at (8, 9) and has moved to the mean of its enemies, which for a single
    // enemy is that enemy's own hex.
    EXPECT_EQ(first.GetHex(), enemy->GetHex());

    // The member heads for the squad and attacks on the way.
    first.Plan();
    AiUnitRecord* record = w.Ai().FindUnitRecord(tank->GetId());
    ASSERT_NE(record, nullptr);
    ASSERT_GT(record->GetOrderCount(), 0);
    EXPECT_EQ(record->GetOrder(0)->GetKind(), UNIT_ACTION_ROUTE_MOVE);

    // The last enemy dies: weight 0, members released, done at the next step.
    enemy->Die(1, nullptr);
    // Empties the table of claims and planned damage by hand, as a turn start would, so that the
    // next evaluation does not build on the old entries.
    for (int i = 0; i < AI_RECORD_SLOTS; ++i)
        const_cast<PlannedDamageEntry&>(w.Ai().GetTargetEntry(i)) = PlannedDamageEntry();
    first.Evaluate();
    EXPECT_FLOAT_EQ(first.GetWeight(), 0.0f);
    EXPECT_EQ(tank->GetAiTag(), 0);
    EXPECT_EQ(first.Step(true), AI_STEP_DONE);
}

TEST(AiSquadTask, MeanHexOfEnemiesIsAValidHex)
{
    SquadWorld w(AiFullMapBytes());
    w.Spawn(TEAM_BLUE, UT_DESTROYER, 1, 37);
    w.Spawn(TEAM_BLUE, UT_DESTROYER, 3, 37);
    AiSquadTask& squad = w.Squad(MakeHexCoord(2, 35));
    squad.Evaluate();
    ASSERT_EQ(squad.GetEnemyCount(), 2);
    // The plain mean of (1, 37) and (3, 37) is (2, 37), but the squad is expected one row lower in
    // number, at (2, 36), which must be a hex of the map.
    EXPECT_EQ(squad.GetHex(), MakeHexCoord(2, 36));
    EXPECT_TRUE(IsValidHex(squad.GetHex()));
}

TEST(AiSquadTask, ReinforcementsFollowTheEnemyAndAggroIsHeld)
{
    struct Case
    {
        const char* name;
        int cash;
        std::string config;
        size_t minRequests, maxRequests;
    };
    const Case cases[] = {
        {"poor: light tanks and troopers only", 200, "", 1, 64},
        {"aggro 1e9 stays within a pass", 100000, "AICFG_OFFENCE_AGGRO,1000000000\n", 1, AI_PRODUCTION_SLOTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every type is for sale in a skirmish.
        SquadWorld w(AiMapBytes(), GAME_MODE_SKIRMISH);
        // The config is read before the squad evaluates, since that is when the requests are made.
        if (!c.config.empty())
            w.Config(c.config);
        AddTeamCash(w.Enemy(), c.cash);
        // The computer side has no units here, so the two tanks can only be met by buying, and at
        // least one request must follow.
        w.Spawn(TEAM_BLUE, UT_HEAVY_TANK, 8, 10);
        w.Spawn(TEAM_BLUE, UT_MED_TANK, 9, 10);
        AiSquadTask& squad = w.Squad(MakeHexCoord(8, 9));
        squad.Evaluate();
        const std::vector<ProductionEntry>& p = w.Ai().GetProduction();
        EXPECT_GE(p.size(), c.minRequests);
        EXPECT_LE(p.size(), c.maxRequests);
        for (const ProductionEntry& e : p) {
            // Each request carries the squad's serial, which tells for whom the unit is bought.
            EXPECT_EQ(e.requester, squad.GetSerial());
            // True for the row with 200 cash only; the rich row may ask for other types.
            if (c.cash < 250) {
                EXPECT_TRUE(e.type == UT_LIGHT_TANK || e.type == UT_TROOPER) << e.type;
            }
        }
    }
}

TEST(AiSquadTask, StepsDeployIssueAndWaitMemberByMember)
{
    SquadWorld w;
    AddTeamCash(w.Enemy(), 2000);
    Unit* enemy = w.Spawn(TEAM_BLUE, UT_TROOPER, 8, 10);
    (void)enemy;
    Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 4, 9);
    int bought = w.Enemy().CreateUnplacedUnit(UT_LIGHT_TANK, kFactoryPad);
    AiSquadTask& squad = w.Squad(MakeHexCoord(8, 9));
    squad.Evaluate();
    // The purchase joins between Evaluate and Plan, so that the plan already covers it.
    ASSERT_TRUE(squad.TakePurchase(bought));
    squad.Plan();
    int steps = 0, pauses = 0;
    int result = squad.Step(true);
    // The bound of 5000 turns a squad that never finishes into a failed check instead of an
    // endless loop.
    while (result != AI_STEP_NEXT_NOW && steps < 5000) {
        pauses += result == AI_STEP_PAUSE_THEN_AGAIN;
        // Units and projectiles move only when stepped here. Without these calls the squad would
        // wait for ever for its members to finish.
        w.Enemy().Step();
        GetUnitsHost().GetProjectiles()->Step();
        result = squad.Step(false);
        ++steps;
    }
    EXPECT_EQ(result, AI_STEP_NEXT_NOW);
    EXPECT_GE(pauses, 1);
    // Looked up by id, because the purchase returned no pointer. It must have left the unplaced
    // state, which shows that the steps deployed it.
    Unit* light = w.Enemy().FindUnitById(bought);
    ASSERT_NE(light, nullptr);
    EXPECT_NE(light->GetState(), UNIT_UNPLACED);
    EXPECT_NE(tank->GetHex(), MakeHexCoord(4, 9));
}

// Facing only an aircraft, a tank would follow it for ever: it is neither recruited nor kept,
// while a unit that can hit the aircraft is.
TEST(AiSquadTask, MembersAreUnitsThatCanHurtAListedEnemy)
{
    SquadWorld w;
    Unit* hook = w.Spawn(TEAM_BLUE, UT_SKYHOOK, 8, 10);
    // Set by hand, as the tank's inability to hit the aircraft depends on its being in the air;
    // the two asserts below confirm this starting point.
    hook->SetAirborne(true);
    Unit* ground = w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 9, 10);
    Unit* tank = w.Spawn(TEAM_ENEMY, UT_MED_TANK, 4, 9);
    Unit* antiAir = w.Spawn(TEAM_ENEMY, UT_ANTIAIR, 5, 9);
    ASSERT_FALSE(tank->CanAttackTarget(hook));
    ASSERT_TRUE(antiAir->CanAttackTarget(hook));
    AiSquadTask& squad = w.Squad(MakeHexCoord(8, 9));
    squad.Evaluate();
    ASSERT_EQ(squad.GetEnemyCount(), 2);
    // One listed enemy that a unit can hurt is enough: the tank qualifies through the light tank
    // alone.
    EXPECT_TRUE(squad.HasMember(tank->GetId()));
    EXPECT_TRUE(squad.HasMember(antiAir->GetId()));

    // The ground enemy is gone: the tank is let go for other tasks; the squad goes on.
    ground->Die(1, nullptr);
    for (int i = 0; i < AI_RECORD_SLOTS; ++i)
        const_cast<PlannedDamageEntry&>(w.Ai().GetTargetEntry(i)) = PlannedDamageEntry();
    squad.Evaluate();
    ASSERT_EQ(squad.GetEnemyCount(), 1);
    EXPECT_FALSE(squad.HasMember(tank->GetId()));
    // The cleared tag is what lets another task take the tank.
    EXPECT_EQ(tank->GetAiTag(), 0);
    EXPECT_TRUE(squad.HasMember(antiAir->GetId()));
    EXPECT_GT(squad.GetWeight(), 0.0f);
}
