// Unit records, planned damage and claims, the end-of-turn reset, and how the lookups use them.
#include <gtest/gtest.h>

#include "ai/AiTestWorld.h"
#include "units/UnitOrders.h"

using namespace aiworld;

namespace {

// Stands in for the real makers: each maker notes the unit's id in call order and returns a
// scripted task, so a test can see for whom a reset wanted a task. The lambdas keep this and w by
// reference, so both must outlive the last reset that may call them.
struct ResetMakers
{
    std::vector<int> repairs;
    std::vector<int> transports;
    void Install(AiWorld& w)
    {
        AiTaskMakers m;
        m.repair = [this, &w](ComputerPlayer&, Unit& u) {
            // Noted when the maker is called, before the task has a place in the list. The vector
            // therefore counts tasks made, not tasks linked to a record.
            repairs.push_back(u.GetId());
            return std::make_unique<ScriptedTask>(AI_TASK_REPAIR, std::vector<int>{AI_STEP_NEXT_NOW}, &w.log);
        };
        m.transport = [this, &w](ComputerPlayer&, Unit& u, HexCoord) {
            transports.push_back(u.GetId());
            return std::make_unique<ScriptedTask>(AI_TASK_TRANSPORT, std::vector<int>{AI_STEP_NEXT_NOW},
                                                  &w.log);
        };
        InstallAiTaskMakers(m);
    }
};

} // namespace

TEST(AiRecords, OneRecordPerUnitFollowingSpawnsRemovalsAndTransfers)
{
    AiWorld w;
    Unit* a = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 5, 8);
    Unit* b = w.Spawn(TEAM_ENEMY, UT_TRUCK, 6, 8);
    // A bought unit that stands nowhere on the map gets a record too, so the planner can reach it
    // by id.
    int bought = w.Enemy().CreateUnplacedUnit(UT_TROOPER, kBarracksPad);
    ASSERT_NE(w.Ai().FindUnitRecord(a->GetId()), nullptr);
    ASSERT_NE(w.Ai().FindUnitRecord(bought), nullptr);
    EXPECT_EQ(w.Ai().FindUnitRecord(a->GetId())->GetHex(), MakeHexCoord(5, 8));
    // The id is read before the transfer, since the unit is afterwards looked up by id on
    // whichever side owns it.
    int bid = b->GetId();
    ASSERT_TRUE(w.Enemy().TransferUnit(b, TEAM_BLUE));
    EXPECT_EQ(w.Ai().FindUnitRecord(bid), nullptr);
    // Back to the computer side: a record again.
    ASSERT_TRUE(w.Blue().TransferUnit(w.Blue().FindUnitById(bid), TEAM_ENEMY));
    EXPECT_NE(w.Ai().FindUnitRecord(bid), nullptr);
    w.Enemy().RemoveDeadUnits(); // the unplaced purchase goes
    EXPECT_EQ(w.Ai().FindUnitRecord(bought), nullptr);
    // A held spawn cell holds the unit.
    w.Grid().GetCell(MakeHexCoord(9, 9))->hold = 1;
    // The hold sits on the cell before the spawn. Nothing here calls SetUnitHold, so the record
    // can only get it from the cell.
    Unit* held = w.Spawn(TEAM_ENEMY, UT_TROOPER, 9, 9);
    EXPECT_TRUE(w.Ai().IsUnitHeld(held->GetId()));
}

TEST(AiRecords, HeadingToPrefersGroundWithoutTheFlagAndTakesTheLastAirborne)
{
    AiWorld w;
    Unit* air1 = w.Spawn(TEAM_ENEMY, UT_FIGHTER, 2, 9);
    Unit* ground = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 3, 9);
    Unit* air2 = w.Spawn(TEAM_ENEMY, UT_BOMBER, 4, 9);
    ASSERT_TRUE(air1->IsAirborne());
    ASSERT_FALSE(ground->IsAirborne());
    HexCoord goal = MakeHexCoord(8, 10);
    // All three get the same goal, with the ground unit between the two aircraft in spawn order.
    // Taking simply the first or the last match would return an aircraft for the false case.
    for (Unit* u : {air1, ground, air2})
        w.Ai().SetUnitDestination(u->GetId(), goal);
    EXPECT_EQ(w.Ai().FindUnitHeadingTo(goal, false), ground);
    // With true the airborne units count, and air2 is expected over air1 because the later match
    // replaces the earlier one.
    EXPECT_EQ(w.Ai().FindUnitHeadingTo(goal, true), air2);
    EXPECT_EQ(w.Ai().FindUnitHeadingTo(MakeHexCoord(1, 1), false), nullptr);
    // The planner's view finds them where they are heading, not where they stand.
    EXPECT_EQ(w.list->FindUnitAt(goal, &w.Ai()), ground);
    EXPECT_EQ(w.list->FindUnitAt(MakeHexCoord(3, 9), &w.Ai()), nullptr);
    // Without the planner argument the same lookup goes by the hex the unit really stands on.
    EXPECT_EQ(w.list->FindUnitAt(MakeHexCoord(3, 9)), ground);
    HexCoord out = NO_HEX;
    EXPECT_TRUE(w.Ai().GetUnitDestination(ground->GetId(), out));
    EXPECT_EQ(out, goal);
    // An id without a record gives false instead of a destination.
    EXPECT_FALSE(w.Ai().GetUnitDestination(12345, out));
}

TEST(AiRecords, PlannedDamageAddsUpAndHidesTheDoomed)
{
    AiWorld w;
    Unit* target = w.Spawn(TEAM_BLUE, UT_TROOPER, 6, 9);
    // Damage is a share of the target: 0.6 leaves it visible to the planner's lookup, and 0.6 +
    // 0.4 = 1.0 counts as already destroyed, so no further attack is planned on it.
    w.Ai().AddPlannedDamage(target->GetId(), 0.6f);
    EXPECT_EQ(w.list->FindUnitAt(MakeHexCoord(6, 9), &w.Ai()), target);
    w.Ai().AddPlannedDamage(target->GetId(), 0.4f);
    EXPECT_FLOAT_EQ(w.Ai().GetPlannedDamage(target->GetId()), 1.0f);
    EXPECT_EQ(w.list->FindUnitAt(MakeHexCoord(6, 9), &w.Ai()), nullptr);
    // Only the planner's view hides the unit; the plain lookup still finds it, as nothing has hit
    // it yet.
    EXPECT_EQ(w.list->FindUnitAt(MakeHexCoord(6, 9)), target);
    w.Ai().SetClaim(target->GetId(), 77);
    EXPECT_EQ(w.Ai().GetClaim(target->GetId()), 77);
    // Claim and planned damage are kept for the same target, and setting one must leave the other
    // as it was.
    EXPECT_FLOAT_EQ(w.Ai().GetPlannedDamage(target->GetId()), 1.0f);
    // A full table records nothing more; the turn start clears it.
    for (int id = 1000; id < 1000 + AI_RECORD_SLOTS; ++id)
        w.Ai().AddPlannedDamage(id, 0.5f);
    // The target already holds one slot, so the loop offers one id too many: ids from 1000 on fill
    // the rest, and the last finds no room and reads back as 0.
    EXPECT_FLOAT_EQ(w.Ai().GetPlannedDamage(1000 + AI_RECORD_SLOTS - 1), 0.0f);
    EXPECT_FLOAT_EQ(w.Ai().GetPlannedDamage(1000), 0.5f);
    w.Ai().BeginTurn();
    // The thread is stopped before the table is read, so the checks below do not run beside it.
    w.Ai().StopThread();
    EXPECT_FLOAT_EQ(w.Ai().GetPlannedDamage(target->GetId()), 0.0f);
    EXPECT_EQ(w.Ai().GetClaim(target->GetId()), 0);
}

TEST(AiRecords, HoldingASquadMemberDropsItOnce)
{
    AiWorld w;
    Unit* u = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 5, 8);
    ScriptedTask* other = w.Push(AI_TASK_SQUAD, {AI_STEP_DONE});
    ScriptedTask* squad = w.Push(AI_TASK_SQUAD, {AI_STEP_DONE});
    // This squad lists some other id, which shows that a hold takes the unit only out of the squad
    // that has it.
    other->members = {u->GetId() + 1000};
    squad->members = {u->GetId()};
    // The tag is set by hand because the scripted squad does not recruit. It ties the unit to the
    // squad, and the hold must clear it together with the membership.
    u->SetAiTag(squad->GetSerial());
    w.Ai().SetUnitHold(u->GetId(), true);
    EXPECT_TRUE(w.Ai().IsUnitHeld(u->GetId()));
    EXPECT_EQ(u->GetAiTag(), 0);
    EXPECT_EQ(other->members.size(), 1u);
    EXPECT_TRUE(squad->members.empty());
    // Again: no squad has it, nothing more changes.
    w.Ai().SetUnitHold(u->GetId(), true);
    EXPECT_EQ(other->members.size(), 1u);
    EXPECT_TRUE(w.Ai().IsUnitHeld(u->GetId()));
    w.Ai().SetUnitHold(u->GetId(), false);
    EXPECT_FALSE(w.Ai().IsUnitHeld(u->GetId()));
}

TEST(AiRecords, OrdersAtMostSixIssuedWithTheirRouteMarked)
{
    AiWorld w;
    Unit* u = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 5, 8);
    AiUnitRecord* r = w.Ai().FindUnitRecord(u->GetId());
    ASSERT_NE(r, nullptr);
    // With nothing queued there is nothing to issue, and the caller learns it from the false.
    EXPECT_FALSE(r->IssueOrders());
    Route route;
    ASSERT_TRUE(w.Grid().FindRoute(MakeHexCoord(5, 8), MakeHexCoord(7, 8), route, UT_LIGHT_TANK, 0, false));
    // One route move and six moves make seven orders for six places. The surplus order is dropped
    // without disturbing those queued before it.
    r->QueueAction(std::make_unique<RouteMoveAction>(route));
    for (int i = 0; i < 6; ++i)
        r->QueueAction(std::make_unique<MoveAction>(MakeHexCoord(8, 8)));
    EXPECT_EQ(r->GetOrderCount(), AI_RECORD_ORDERS);
    EXPECT_TRUE(r->IssueOrders());
    // Issuing hands the orders over: the record's queue is empty afterwards and the unit holds all
    // of them.
    EXPECT_EQ(r->GetOrderCount(), 0);
    EXPECT_EQ(u->GetActionCount(), AI_RECORD_ORDERS);
    // The route is unpacked into its hexes so that the overlay flag can be checked on each hex of
    // the way.
    RouteHexList hexes;
    HexGrid::RouteToHexList(hexes, route);
    for (int k = 0; k < hexes.count; ++k)
        EXPECT_TRUE(w.Grid().GetOverlayFlags(hexes.hexes[k]) & HEX_OVERLAY_CAPTURE);
    EXPECT_EQ(w.camera.follows, std::vector<int>{u->GetId()});
    // No move: the camera flies to the unit.
    r->QueueAction(std::make_unique<MoveAction>(MakeHexCoord(8, 8)));
    u->CancelActions();
    EXPECT_TRUE(r->IssueOrders());
    EXPECT_EQ(w.camera.flights, std::vector<int>{u->GetId()});
}

TEST(AiRecords, ResetMakesRepairTasksBelowSixtyPercent)
{
    struct Row
    {
        float fuelShare;
        bool repair;
    };
    for (Row r : {Row{0.5f, true}, Row{0.7f, false}}) {
        SCOPED_TRACE(r.fuelShare);
        // A fresh world for each row, so that the first row's task and record cannot affect the
        // second.
        AiWorld w;
        ResetMakers made;
        made.Install(w);
        Unit* u = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 5, 8);
        // Only the fuel is lowered, so it alone decides: a share of 0.5 lies below the limit of
        // 0.6 and 0.7 lies above it.
        u->SetFuel(r.fuelShare * GetBasicParams(UT_LIGHT_TANK)->maxFuel);
        w.Ai().ResetRecordsForTurn();
        EXPECT_EQ(made.repairs.size(), r.repair ? 1u : 0u);
        AiUnitRecord* rec = w.Ai().FindUnitRecord(u->GetId());
        EXPECT_EQ(rec->GetRepairTask() != 0, r.repair);
        // Linked once: the next reset makes none while the task stands.
        w.Ai().ResetRecordsForTurn();
        EXPECT_EQ(made.repairs.size(), r.repair ? 1u : 0u);
    }
}

TEST(AiRecords, AFullListLinksNoRepairTask)
{
    AiWorld w;
    ResetMakers made;
    made.Install(w);
    Unit* u = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 5, 8);
    // SetFuel takes an amount, not a share, so this tank is nearly empty and surely wants a
    // repair.
    u->SetFuel(1.0f);
    for (int i = 0; i < AI_TASK_SLOTS; ++i)
        w.Push(AI_TASK_UNIT, {});
    w.Ai().ResetRecordsForTurn();
    EXPECT_EQ(made.repairs.size(), 1u);
    // The maker ran, but the full list had no slot for its task. The record must stay at 0, or it
    // would point to a task that does not exist and block later attempts.
    EXPECT_EQ(w.Ai().FindUnitRecord(u->GetId())->GetRepairTask(), 0);
}

TEST(AiRecords, AFifthTransportWaitsUnlessCarried)
{
    AiWorld w;
    ResetMakers made;
    made.Install(w);
    // Four standing transport tasks reach the limit before anyone asks.
    for (int i = 0; i < 4; ++i)
        w.Push(AI_TASK_TRANSPORT, {AI_STEP_NEXT_NOW});
    Unit* walker = w.Spawn(TEAM_ENEMY, UT_TROOPER, 5, 8);
    // A carried trooper: spawned onto its own APC.
    Unit* apc = w.Spawn(TEAM_ENEMY, UT_APC, 7, 8);
    // The APC has to be spawned first: the trooper boards it by arriving on the same hex.
    Unit* rider = w.Spawn(TEAM_ENEMY, UT_TROOPER, 7, 8);
    ASSERT_EQ(rider->GetCarrier(), apc);
    w.Ai().FindUnitRecord(walker->GetId())->RequestTransport(MakeHexCoord(12, 12));
    w.Ai().ResetRecordsForTurn();
    EXPECT_TRUE(made.transports.empty());
    // The refused request is kept in the record, so a later reset can still serve it.
    EXPECT_TRUE(w.Ai().FindUnitRecord(walker->GetId())->IsTransportWanted());
    w.Ai().FindUnitRecord(rider->GetId())->RequestTransport(MakeHexCoord(12, 12));
    // Four tasks plus the rider's request make 5. A carried unit is counted as soon as it asks,
    // while the walker's waiting request is not in the sum.
    EXPECT_EQ(w.Ai().GetTransportTaskCount(), 5);
    w.Ai().ResetRecordsForTurn();
    EXPECT_EQ(made.transports, std::vector<int>{rider->GetId()});
    EXPECT_TRUE(w.Ai().FindUnitRecord(walker->GetId())->IsTransportWanted());
    int carrierId = 0;
    // The record names the APC that carries the rider.
    EXPECT_TRUE(w.Ai().FindUnitRecord(rider->GetId())->GetCarrierTarget(carrierId));
    EXPECT_EQ(carrierId, apc->GetId());
}

// Carried requests every turn for twenty turns, their tasks ending each turn: the count the
// limit reads never drifts, so a walker still gets its transport at the end.
TEST(AiRecords, NoTransportCountDriftOverTwentyTurns)
{
    AiWorld w;
    ResetMakers made;
    AiTaskMakers m;
    // Unlike the maker in ResetMakers, this one returns a task that is done at its first step, so
    // each task leaves the list again.
    m.transport = [&](ComputerPlayer&, Unit& u, HexCoord) {
        made.transports.push_back(u.GetId());
        return std::make_unique<ScriptedTask>(AI_TASK_TRANSPORT, std::vector<int>{AI_STEP_DONE}, &w.log);
    };
    InstallAiTaskMakers(m);
    w.Spawn(TEAM_ENEMY, UT_APC, 7, 8);
    Unit* rider = w.Spawn(TEAM_ENEMY, UT_TROOPER, 7, 8);
    ASSERT_NE(rider->GetCarrier(), nullptr);
    // A request while the last task still stands is ignored: a task every second turn.
    for (int turn = 0; turn < 20; ++turn) {
        w.Ai().FindUnitRecord(rider->GetId())->RequestTransport(MakeHexCoord(12, 12));
        w.PlayTurn();
        EXPECT_LE(w.Ai().GetTransportTaskCount(), 1);
    }
    // Twenty requests, of which every second one meets a standing task and is ignored, give 10
    // tasks.
    EXPECT_EQ(made.transports.size(), 10u);
    // Three tasks leave room for exactly one more. A single count left over from the twenty turns
    // would make 3 + 1 = 4, and the walker would have to wait.
    for (int i = 0; i < 3; ++i)
        w.Push(AI_TASK_TRANSPORT, {AI_STEP_NEXT_NOW});
    Unit* walker = w.Spawn(TEAM_ENEMY, UT_TROOPER, 5, 8);
    w.Ai().FindUnitRecord(walker->GetId())->RequestTransport(MakeHexCoord(12, 12));
    w.Ai().ResetRecordsForTurn();
    EXPECT_EQ(made.transports.back(), walker->GetId());
}
