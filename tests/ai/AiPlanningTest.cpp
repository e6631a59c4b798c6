// The planning pass, purchases and the weighted bag, fronts, and the unit records on the small
// map: the Parts' edge cases as tables where they vary one thing.
#include <gtest/gtest.h>

#include "ai/AiTestWorld.h"
#include "battle/PathSearch.h"
#include "core/ScriptReader.h"

using namespace aiworld;

namespace {

// Makers that record what the pass made.
struct RecordingMakers
{
    std::vector<std::pair<int, HexCoord>> buildings; // unit id, hex
    std::vector<int> unitTasks;                      // unit ids
    // Borrowed pointers: ownership goes to the caller with the returned task, so an entry may be
    // read only while the computer player still holds that task.
    std::vector<ScriptedTask*> squads;
    std::vector<int> repairs;
    std::vector<std::pair<int, HexCoord>> transports;

    // Replaces five makers with ones that note their arguments and return a scripted task. The
    // lambdas keep a pointer to this recorder and a reference to the world, so both must outlive
    // the last pass that makes a task.
    void Install(AiWorld& w)
    {
        AiTaskMakers m;
        m.building = [this, &w](ComputerPlayer&, int id, HexCoord hex) {
            buildings.push_back({id, hex});
            return std::make_unique<ScriptedTask>(AI_TASK_BUILDING, std::vector<int>{AI_STEP_DONE}, &w.log);
        };
        m.unit = [this, &w](ComputerPlayer&, Unit& u) {
            unitTasks.push_back(u.GetId());
            return std::make_unique<ScriptedTask>(AI_TASK_UNIT, std::vector<int>{AI_STEP_DONE}, &w.log);
        };
        m.squad = [this, &w](ComputerPlayer&, float strength, HexCoord hex) {
            auto t =
                std::make_unique<ScriptedTask>(AI_TASK_SQUAD, std::vector<int>{AI_STEP_NEXT_NOW}, &w.log);
            // Front and strength are kept on the task itself, so a test can read through squads
            // where each squad was sent and in which order they were made.
            t->front = hex;
            t->evalWeight = strength;
            squads.push_back(t.get());
            return t;
        };
        m.repair = [this, &w](ComputerPlayer&, Unit& u) {
            repairs.push_back(u.GetId());
            return std::make_unique<ScriptedTask>(AI_TASK_REPAIR, std::vector<int>{AI_STEP_NEXT_NOW}, &w.log);
        };
        m.transport = [this, &w](ComputerPlayer&, Unit& u, HexCoord goal) {
            transports.push_back({u.GetId(), goal});
            return std::make_unique<ScriptedTask>(AI_TASK_TRANSPORT, std::vector<int>{AI_STEP_NEXT_NOW},
                                                  &w.log);
        };
        InstallAiTaskMakers(m);
    }
};

// Runs the purchases of a pass on the calling thread, as the pass does.
void Buy(ComputerPlayer& ai)
{
    // The search context is bound by hand because no planner runs here, and unbound again so that
    // later searches on this thread don't use this player's context. Purchases are charged to the
    // cash budget, not to the team's cash, so the budget has to be set before the first BuyNext,
    // which returns false once nothing more can be bought.
    BindPathSearchContext(&ai.GetRouteContext());
    ai.SetCashBudget(ai.GetTeam().GetCash());
    while (ai.BuyNext())
        ;
    BindPathSearchContext(nullptr);
}

// Sets the cash to the given sum instead of adding to it: AddTeamCash takes a difference, so a
// side that holds 300 and should have 49 gets -251.
void GiveCash(Team& team, int cash)
{
    AddTeamCash(team, cash - team.GetCash());
}

} // namespace

// ---- The pass ---------------------------------------------------------------------------------

TEST(AiPass, PurchasesGoToTheirTasksOrToABuildingTask)
{
    AiWorld w;
    RecordingMakers made;
    made.Install(w);
    GiveCash(w.Enemy(), 5000);
    ScriptedTask* full = w.Push(AI_TASK_SQUAD, {AI_STEP_DONE});
    full->takes = false; // a squad of twelve
    ScriptedTask* capture = w.Push(AI_TASK_CAPTURE, {AI_STEP_NEXT_NOW});
    // Each request names the serial of the task that wants the unit, and 0 stands for no task. The
    // falling weights 5, 4, 3 fix the order of buying, which the order of the building tasks below
    // relies on.
    w.Ai().AddProduction(UT_LIGHT_TANK, 5.0f, full->GetSerial(), MakeHexCoord(6, 10));
    w.Ai().AddProduction(UT_ENGINEER, 4.0f, capture->GetSerial(), NO_HEX);
    w.Ai().AddProduction(UT_TROOPER, 3.0f, 0, NO_HEX);
    w.PlayTurn();
    ASSERT_EQ(capture->taken.size(), 1u);
    Unit* engineer = w.Enemy().FindUnitById(capture->taken[0]);
    ASSERT_NE(engineer, nullptr);
    EXPECT_EQ(engineer->GetType(), UT_ENGINEER);
    // Still unplaced after the whole turn: the capture task has been handed the unit, but the
    // scripted task never deploys it.
    EXPECT_EQ(engineer->GetState(), UNIT_UNPLACED);
    // The tank the full squad refused and the trooper nobody asked for.
    ASSERT_EQ(made.buildings.size(), 2u);
    EXPECT_EQ(w.Enemy().FindUnitById(made.buildings[0].first)->GetType(), UT_LIGHT_TANK);
    EXPECT_EQ(made.buildings[0].second, kFactoryPad);
    EXPECT_EQ(w.Enemy().FindUnitById(made.buildings[1].first)->GetType(), UT_TROOPER);
    EXPECT_EQ(made.buildings[1].second, kBarracksPad);
    // Requests of other kinds than repairs and transports are made afresh each pass.
    EXPECT_TRUE(w.Ai().GetProduction().empty());
    // Unplaced purchases are not paid for and are no one's until deployed.
    EXPECT_EQ(w.Enemy().GetCash(), 5000 + 100);
}

// Four units, four outcomes: the free tank gets a unit task, the truck a building task at the hex
// it stands on, the Engineer nothing, and the tagged tank nothing because it counts as taken.
TEST(AiPass, UnitScanGivesFreeUnitsTasksButEngineersWait)
{
    AiWorld w;
    RecordingMakers made;
    made.Install(w);
    Unit* tank = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 5, 8);
    Unit* truck = w.Spawn(TEAM_ENEMY, UT_TRUCK, 6, 8);
    w.Spawn(TEAM_ENEMY, UT_ENGINEER, 7, 8);
    Unit* claimed = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 8, 8);
    // The tag alone keeps the scan away from this tank; the test pushes no task that it could
    // belong to.
    claimed->SetAiTag(99);
    w.PlayTurn();
    EXPECT_EQ(made.unitTasks, std::vector<int>{tank->GetId()});
    ASSERT_EQ(made.buildings.size(), 1u);
    EXPECT_EQ(made.buildings[0].first, truck->GetId());
    EXPECT_EQ(made.buildings[0].second, truck->GetHex());
}

// Kind goes before weight: the capture leads with only 0.2, and the building task comes last in
// spite of its 7. Weight decides between the squads, 3 and 3 before 1.
TEST(AiPass, SortedCapturesThenSquadsByWeightThenUnitTasksByAge)
{
    AiWorld w;
    ComputerPlayer& ai = w.Ai();
    w.Push(AI_TASK_UNIT, {}, 9.0f);
    w.Push(AI_TASK_SQUAD, {}, 1.0f);
    w.Push(AI_TASK_UNIT, {}, 0.1f);
    w.Push(AI_TASK_CAPTURE, {}, 0.2f);
    w.Push(AI_TASK_SQUAD, {}, 3.0f);
    w.Push(AI_TASK_SQUAD, {}, 3.0f);
    w.Push(AI_TASK_BUILDING, {}, 7.0f);
    // Serials are noted before the sort because positions change with it; serials[i] is the task
    // pushed as number i.
    std::vector<int> serials;
    for (int i = 0; i < ai.GetTaskCount(); ++i)
        serials.push_back(ai.GetTask(i)->GetSerial());
    ai.SortTasks();
    std::vector<int> order;
    for (int i = 0; i < ai.GetTaskCount(); ++i)
        order.push_back(ai.GetTask(i)->GetSerial());
    // Equal weights keep their order.
    EXPECT_EQ(order, (std::vector<int>{serials[3], serials[4], serials[5], serials[1], serials[0], serials[2],
                                       serials[6]}));
}

TEST(AiPass, PushTaskKeepsAtMost256)
{
    AiWorld w;
    for (int i = 0; i < AI_TASK_SLOTS; ++i)
        ASSERT_NE(w.Push(AI_TASK_UNIT, {}), nullptr);
    // The list is full, so one more push yields null and leaves the count as it was.
    EXPECT_EQ(w.Push(AI_TASK_UNIT, {}), nullptr);
    EXPECT_FALSE(w.Ai().PushTask(nullptr));
    EXPECT_EQ(w.Ai().GetTaskCount(), AI_TASK_SLOTS);
}

TEST(AiPass, SerialsRiseAndAreNeverReused)
{
    // Both tasks are temporaries that die at the end of their statement. That b is still a + 1
    // shows that a destroyed task doesn't give its number back. Serials start above 0 because a
    // request uses 0 for "no requester".
    int a = ScriptedTask(AI_TASK_UNIT, {}).GetSerial();
    int b = ScriptedTask(AI_TASK_UNIT, {}).GetSerial();
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(AiTask::PeekNextSerial(), b + 1);
}

// ---- Purchases ---------------------------------------------------------------------------------

TEST(AiPurchases, LimitsOfOnePass)
{
    struct Row
    {
        const char* name;
        // With equal weights the requests are bought in the order listed, so the order within a
        // row matters: of 17, 3, 3, 17, 3 the first four are bought and the last 3 is the one over
        // the limit.
        std::vector<std::pair<int, float>> requests; // type, weight (anywhere)
        int cash;
        int extraLive; // enemy units spawned first
        std::vector<int> bought;
        // Tells two kinds of refusal apart. A grunt or light tank over the limit of four is struck
        // off the list, leaving 0; a third engineer, a unit too dear or one without a producer
        // stays listed, leaving 1.
        int leftWanted; // requests still listed after the buying
    };
    const Row rows[] = {
        {"five grunts: the fifth dropped",
         {{17, 1}, {17, 1}, {17, 1}, {17, 1}, {17, 1}},
         10000,
         0,
         {17, 17, 17, 17},
         0},
        {"grunts and light tanks share the limit",
         {{17, 1}, {3, 1}, {3, 1}, {17, 1}, {3, 1}},
         10000,
         0,
         {17, 3, 3, 17},
         0},
        {"three engineers: two bought", {{2, 1}, {2, 1}, {2, 1}}, 10000, 0, {2, 2}, 1},
        {"too dear stays, cheaper behind bought", {{20, 9}, {1, 1}}, 200, 0, {1}, 1},
        {"no producer for the type", {{11, 1}}, 10000, 0, {}, 1},
        {"36 live units buy nothing", {{1, 1}}, 10000, 36, {}, 1},
        // Purchases stand unplaced and do not count as live: 35 live units buy on.
        {"35 live units buy on", {{1, 1}, {1, 1}}, 10000, 35, {1, 1}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        AiWorld w;
        // Fills rows of twelve from row 7 down, so that no two units share a hex: unit 0 stands at
        // (0, 7), unit 35 at (11, 9).
        for (int i = 0; i < r.extraLive; ++i)
            w.Spawn(TEAM_ENEMY, UT_TROOPER, i % 12, 7 + i / 12);
        GiveCash(w.Enemy(), r.cash);
        for (auto [type, weight] : r.requests)
            w.Ai().AddProductionAnywhere(type, weight, 0);
        // The purchases stand on their pads; a second on the same pad is allowed this pass.
        Buy(w.Ai());
        std::vector<int> bought;
        // A purchase slot holds only the unit's id; the unit already belongs to the team, though
        // unplaced, and is found there.
        for (const PurchaseSlot& p : w.Ai().GetPurchases())
            bought.push_back(w.Enemy().FindUnitById(p.unitId)->GetType());
        EXPECT_EQ(bought, r.bought);
        EXPECT_EQ(int(w.Ai().GetProduction().size()), r.leftWanted);
        // Every request here has requester 0, so the prune also removes those that could not be
        // bought. The list of purchases is emptied with them.
        w.Ai().PrunePurchases();
        EXPECT_TRUE(w.Ai().GetProduction().empty());
        EXPECT_TRUE(w.Ai().GetPurchases().empty());
    }
}

TEST(AiPurchases, WeightsScaleByTheRatiosButEngineers)
{
    AiWorld w;
    ScriptReader reader;
    std::string text = "AICFG_AIRUNITS_RATIO,0.5\nAICFG_SEAUNITS_RATIO,2\nAICFG_LANDUNITS_RATIO,3\n";
    // The span only views the bytes of text, which is therefore a named string that lives through
    // the reading.
    reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                     "ai");
    // The ratios have to be in place before the requests: a weight is scaled when its request is
    // added, not when it is bought.
    w.level->ReadAiConfigBlock(reader);
    w.Ai().AddProductionAnywhere(UT_FIGHTER, 1.0f, 0);
    w.Ai().AddProductionAnywhere(UT_DESTROYER, 1.0f, 0);
    w.Ai().AddProductionAnywhere(UT_LIGHT_TANK, 1.0f, 0);
    w.Ai().AddProductionAnywhere(UT_ENGINEER, 1.0f, 0);
    // A reference to the player's own list, so the size checked at the end includes the requests
    // added after this line.
    const std::vector<ProductionEntry>& p = w.Ai().GetProduction();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_FLOAT_EQ(p[0].weight, 0.5f);
    EXPECT_FLOAT_EQ(p[1].weight, 2.0f);
    EXPECT_FLOAT_EQ(p[2].weight, 3.0f);
    // An Engineer would have 3.0 if the land ratio applied to it.
    EXPECT_FLOAT_EQ(p[3].weight, 1.0f);
    // With the four above, 74 requests are made; the list stops at AI_PRODUCTION_SLOTS and ignores
    // the rest.
    for (int i = 0; i < 70; ++i)
        w.Ai().AddProductionAnywhere(UT_TROOPER, 1.0f, 0);
    EXPECT_EQ(int(p.size()), AI_PRODUCTION_SLOTS);
}

TEST(AiPurchases, NearestProducerAndTakenPads)
{
    // Two Factories as far from the wanted hex, each with a pad above it.
    const HexCoord f1 = MakeHexCoord(4, 5), f2 = MakeHexCoord(10, 5);
    auto map = WriteMapFile(12, 16, 16, 2, [&](int c, int r) {
        MapRecord m;
        HexCoord h = MakeHexCoord(c, r);
        if (h == f1 || h == f2) {
            m.objectKind = CELL_OBJECT_STRUCTURE;
            m.subType = STRUCTURE_FACTORY;
            m.owner = TEAM_ENEMY;
        } else if (h == MakeHexCoord(4, 4) || h == MakeHexCoord(10, 4)) {
            m.objectKind = CELL_OBJECT_STRUCTURE;
            m.subType = STRUCTURE_BUILD_PAD;
            m.owner = TEAM_ENEMY;
        }
        return m;
    });
    AiWorld w(map);
    GiveCash(w.Enemy(), 10000);
    // Column 7 lies three columns from both pads, which makes the tie. The weights 2 and 1 settle
    // which request chooses its pad first.
    w.Ai().AddProduction(UT_LIGHT_TANK, 2.0f, 0, MakeHexCoord(7, 4));
    w.Ai().AddProduction(UT_LIGHT_TANK, 1.0f, 0, MakeHexCoord(7, 4));
    Buy(w.Ai());
    ASSERT_EQ(w.Ai().GetPurchases().size(), 2u);
    // The first listed wins the tie; its pad then costs 100 more.
    EXPECT_EQ(w.Ai().GetPurchases()[0].padHex, MakeHexCoord(4, 4));
    EXPECT_EQ(w.Ai().GetPurchases()[1].padHex, MakeHexCoord(10, 4));
    // Each light tank takes 130 from the budget, leaving 9740. The 100 added for a taken pad
    // counts only in the choice of producer and is not charged.
    EXPECT_EQ(w.Ai().GetCashBudget(), 10000 - 2 * 130);
}

TEST(AiPurchases, RepairAndTransportRequestsCarryOver)
{
    AiWorld w;
    ScriptedTask* transport = w.Push(AI_TASK_TRANSPORT, {AI_STEP_NEXT_NOW});
    ScriptedTask* repair = w.Push(AI_TASK_REPAIR, {AI_STEP_NEXT_NOW});
    // The squad is the counterexample: its serial is as valid as the other two and it is still in
    // the list, yet its request is dropped, because only the kind of the requester decides what is
    // carried over.
    ScriptedTask* squad = w.Push(AI_TASK_SQUAD, {AI_STEP_NEXT_NOW});
    // Nothing affordable: none is bought this pass.
    w.Ai().AddProductionAnywhere(UT_SKYHOOK, 1.0f, transport->GetSerial());
    w.Ai().AddProductionAnywhere(UT_TRUCK, 1.0f, repair->GetSerial());
    w.Ai().AddProductionAnywhere(UT_MED_TANK, 1.0f, squad->GetSerial());
    w.Ai().AddProductionAnywhere(UT_MED_TANK, 1.0f, 0);
    w.PlayTurn();
    ASSERT_EQ(w.Ai().GetProduction().size(), 2u);
    EXPECT_EQ(w.Ai().GetProduction()[0].requester, transport->GetSerial());
    EXPECT_EQ(w.Ai().GetProduction()[1].requester, repair->GetSerial());
}

TEST(AiPurchases, TopUpBuysCheapUnitsOnlyWhenNothingIsWanted)
{
    struct Row
    {
        GameMode mode;
        int cash;
        int live;
        bool requested;
    };
    // One row that buys and one for each reason not to: 49 is just under the 50 needed, and 36
    // live units are the limit on purchases even with cash in hand.
    const Row rows[] = {{GAME_MODE_SKIRMISH, 300, 0, true},
                        {GAME_MODE_SKIRMISH, 49, 0, false},
                        {GAME_MODE_SKIRMISH, 300, 36, false}};
    for (const Row& r : rows) {
        // One number that differs in every row: 30000, 4900 and 30036.
        SCOPED_TRACE(r.cash * 100 + r.live);
        AiWorld w(AiMapBytes(), r.mode);
        for (int i = 0; i < r.live; ++i)
            w.Spawn(TEAM_ENEMY, UT_TROOPER, i % 12, 7 + i / 12);
        GiveCash(w.Enemy(), r.cash);
        w.Ai().TopUpPurchases();
        const std::vector<ProductionEntry>& p = w.Ai().GetProduction();
        EXPECT_EQ(!p.empty(), r.requested);
        EXPECT_LE(p.size(), 2u);
        for (const ProductionEntry& e : p) {
            EXPECT_TRUE(e.type == UT_GRUNT || e.type == UT_TROOPER || e.type == UT_LIGHT_TANK ||
                        e.type == UT_DESTROYER);
            // A weight far below those of real requests, so a top-up can't push ahead of a unit
            // that a task wants.
            EXPECT_FLOAT_EQ(e.weight, 0.01f);
        }
    }
}

// The bag holds one entry per unit of weight, and each is drawn once before any comes again. After
// the last one the next draw refills the bag by itself.
TEST(AiWeightedBag, DrawsWithoutReplacementThenStartsAgain)
{
    RandomStream random(1234);
    WeightedBag bag(2);
    // An empty bag gives 0, so a caller can't tell it from an entry whose value is 0.
    EXPECT_EQ(bag.Draw(random), 0);
    bag.Add(17, 4);
    bag.AddOne(19);
    bag.Add(5, 0);
    // 4 + 1 + 0: a weight of 0 adds no entry, so 5 is never drawn. The bag was made for two
    // entries and has grown.
    EXPECT_EQ(bag.GetCount(), 5);
    EXPECT_GE(bag.GetCapacity(), 5);
    for (int round = 0; round < 3; ++round) {
        std::vector<int> drawn;
        for (int i = 0; i < 5; ++i)
            drawn.push_back(bag.Draw(random));
        // The order within a round is random; only its contents are fixed, so they are compared
        // sorted.
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(drawn, (std::vector<int>{17, 17, 17, 17, 19}));
    }
    WeightedBag one(1);
    one.AddOne(3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(one.Draw(random), 3);
    one.Clear();
    EXPECT_EQ(one.Draw(random), 0);
}

// ---- Fronts ------------------------------------------------------------------------------------

namespace {

// The list is always capacity long, and only the first count entries are clusters. With own false
// the negative weights are gathered, and strengths come out positive.
std::vector<ClusterEntry> Clusters(ComputerPlayer& ai, bool own, int capacity, int& count)
{
    std::vector<ClusterEntry> list(capacity);
    count = ai.BuildClusters(own, capacity, list);
    return list;
}

// Fills the layer that BuildClusters and PlanFronts read, so it must run after the last Spawn and
// before either of them.
void BuildThreat(AiWorld& w)
{
    w.Grid().BuildThreatMap(w.Enemy(), w.Ai().GetFillContext());
}

} // namespace

TEST(AiFronts, LoneEnemyMakesOneClusterAtItsFirstHex)
{
    AiWorld w;
    w.Spawn(TEAM_BLUE, UT_TROOPER, 6, 9);
    BuildThreat(w);
    int count = 0;
    std::vector<ClusterEntry> list = Clusters(w.Ai(), false, 20, count);
    ASSERT_EQ(count, 1);
    // The sum over all the hexes the trooper influences, merged into one entry.
    EXPECT_FLOAT_EQ(list[0].strength, 2.75f);
    // The first of the seven hexes, rows outer and columns inner.
    HexCoord first = NO_HEX;
    // The break leaves only the inner loop; the outer one stops through its own condition.
    // Validity is tested before the cell index is used.
    for (int row = 0; row < HEX_ROWS && !IsValidHex(first); ++row)
        for (int column = 0; column < HEX_COLUMNS; ++column)
            if (HexCoord h = MakeHexCoord(column, row);
                IsValidHex(h) && w.Ai().GetLayer().unitWeight[HexCellIndex(h)] < 0.0f) {
                first = h;
                break;
            }
    EXPECT_EQ(list[0].hex, first);
    // Entry 0 can be read although no cluster was found, because the list has its full length; its
    // strength is still the initial 0.
    EXPECT_EQ(Clusters(w.Ai(), true, 20, count)[0].strength, 0.0f);
    EXPECT_EQ(count, 0);
}

// The cluster scan against a literal reading of it on a few hand-made influence patterns.
TEST(AiFronts, ClustersMatchALiteralScan)
{
    AiWorld w;
    const float values[][3] = {{2, 2, -1},  {5, 9, -0.5f},    {5, 10, -3},
                               {14, 3, -2}, {14, 12, -0.25f}, {9, 9, 1}};
    HexScratchLayer& layer = w.Ai().GetLayer();
    // The weights are written by hand, so everything else must be zero, or leftover influence
    // would open clusters of its own.
    std::fill(std::begin(layer.unitWeight), std::end(layer.unitWeight), 0.0f);
    for (auto& v : values)
        layer.unitWeight[HexCellIndex(MakeHexCoord(int(v[0]), int(v[1])))] = v[2];
    int count = 0;
    std::vector<ClusterEntry> list = Clusters(w.Ai(), false, 2, count);
    // Visiting order: (2,2) 1, (14,3) 2, (5,9) 0.5, (5,10) 3, (14,12) 0.25 with capacity 2:
    // (2,2) opens slot 0; (14,3) slot 1; (5,9) finds the list full and no weaker entry: dropped;
    // (5,10) replaces slot 0 (strength 1 < 3); (14,12) merges into nothing within 4 of it ...
    // (14,12) is 9 rows from (14,3): no merge, full list, no weaker entry: dropped.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0].hex, MakeHexCoord(5, 10));
    // A replaced slot starts afresh: neither the 1 it held for (2,2) nor the 0.5 dropped at (5,9)
    // is added to the 3.
    EXPECT_FLOAT_EQ(list[0].strength, 3.0f);
    EXPECT_EQ(list[1].hex, MakeHexCoord(14, 3));
    EXPECT_FLOAT_EQ(list[1].strength, 2.0f);
    // With room, the merge within 4: (5,9) 0.5 then (5,10) 3 moves the entry and sums.
    list = Clusters(w.Ai(), false, 20, count);
    // The clusters at (2,2), (14,3), (5,10) and (14,12). The weight at (9,9) is positive, so a
    // scan for the other side passes over it.
    ASSERT_EQ(count, 4);
    EXPECT_EQ(list[2].hex, MakeHexCoord(5, 10));
    EXPECT_FLOAT_EQ(list[2].strength, 3.5f);
}

TEST(AiFronts, SquadsCoverFrontsWithinThreeHexes)
{
    struct Row
    {
        int distance;
        int newSquads;
    };
    for (Row r : {Row{3, 0}, Row{4, 1}}) {
        SCOPED_TRACE(r.distance);
        AiWorld w;
        RecordingMakers made;
        made.Install(w);
        // Without a unit of its own the side makes no squads at all, and the row with distance 4
        // would fail for the wrong reason.
        w.Spawn(TEAM_ENEMY, UT_MED_TANK, 2, 10);
        w.Spawn(TEAM_BLUE, UT_TROOPER, 10, 9);
        BuildThreat(w);
        int count = 0;
        // Measured from the cluster's hex and not from the trooper's, since a cluster can lie
        // beside the unit that causes it.
        HexCoord front = Clusters(w.Ai(), false, 20, count)[0].hex;
        ScriptedTask* squad = w.Push(AI_TASK_SQUAD, {AI_STEP_DONE});
        // A hex r.distance away from the cluster's.
        for (int c = 0; c < 16; ++c)
            for (int row = 0; row < 16; ++row)
                if (HexDistance(MakeHexCoord(c, row), front) == r.distance)
                    squad->front = MakeHexCoord(c, row);
        BindPathSearchContext(&w.Ai().GetRouteContext());
        w.Ai().PlanFronts();
        // The context belongs to this round's world, which is destroyed at the end of the loop
        // body, so it must not stay bound.
        BindPathSearchContext(nullptr);
        EXPECT_EQ(int(made.squads.size()), r.newSquads);
    }
}

TEST(AiFronts, NoOwnUnitsNoSquads)
{
    AiWorld w;
    RecordingMakers made;
    made.Install(w);
    // Gives the planner a front to cover, so that the missing squads can only come from the lack
    // of own units.
    w.Spawn(TEAM_BLUE, UT_TROOPER, 10, 9);
    BuildThreat(w);
    w.Ai().PlanFronts();
    EXPECT_TRUE(made.squads.empty());
}

TEST(AiFronts, AGeneralNearAFrontBringsItsSquadForward)
{
    for (bool general : {false, true}) {
        SCOPED_TRACE(general);
        AiWorld w;
        RecordingMakers made;
        made.Install(w);
        w.Spawn(TEAM_ENEMY, UT_MED_TANK, 7, 8);
        // A near front and a far one; the General stands by the far one.
        w.Spawn(TEAM_BLUE, UT_TROOPER, 9, 8);
        w.Spawn(TEAM_BLUE, UT_TROOPER, 1, 1);
        if (general)
            w.Spawn(TEAM_BLUE, UT_GENERAL, 2, 1);
        BuildThreat(w);
        w.Ai().PlanFronts();
        // Two with the General as well: he stands beside the far trooper, so their influence
        // merges into one front and he changes only the order.
        ASSERT_EQ(made.squads.size(), 2u);
        // Squads are listed as they were made, so the first shows which front came first. A
        // distance of up to 4 is allowed because the front is a hex near the trooper; the near
        // front is at least twice as far from (1,1).
        EXPECT_EQ(HexDistance(made.squads[0]->front, MakeHexCoord(1, 1)) <= 4, general);
    }
}

TEST(AiFronts, TwentyOneConcentrationsKeepTwentyClusters)
{
    AiWorld w(WriteMapFile(12, 48, 38, 2, [](int, int) { return MapRecord(); }));
    HexScratchLayer& layer = w.Ai().GetLayer();
    std::fill(std::begin(layer.unitWeight), std::end(layer.unitWeight), 0.0f);
    // 21 single hexes at least 5 apart: the weakest (visited last) finds no weaker entry.
    std::vector<HexCoord> hexes;
    // Rows outer and columns inner, as the cluster scan goes, so hexes[20] is the last one
    // visited. Steps of 5 keep the hexes outside the merge distance of 4.
    for (int row = 0; row < 38 && hexes.size() < 21; row += 5)
        for (int c = 0; c < 48 && hexes.size() < 21; c += 5)
            if (IsValidHex(MakeHexCoord(c, row)) && w.Grid().GetCell(MakeHexCoord(c, row))->terrain != 0)
                hexes.push_back(MakeHexCoord(c, row));
    // Must stop the test here, since hexes[20] is read below.
    ASSERT_EQ(hexes.size(), 21u);
    // Strength falls from 10.0 to 8.0, so when the last hex is reached the weakest of the twenty
    // entries still has 8.1 and none gives way.
    for (size_t i = 0; i < hexes.size(); ++i)
        layer.unitWeight[HexCellIndex(hexes[i])] = -(10.0f - 0.1f * float(i));
    int count = 0;
    std::vector<ClusterEntry> list = Clusters(w.Ai(), false, 20, count);
    EXPECT_EQ(count, 20);
    for (const ClusterEntry& e : list)
        EXPECT_NE(e.hex, hexes[20]);
}
