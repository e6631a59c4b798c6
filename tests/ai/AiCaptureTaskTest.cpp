// The capture task on a small map with a blue Refinery and Barracks: weights, the Engineer it
// finds or asks for, its walk and capture, and the diversion past an armed enemy.
#include <gtest/gtest.h>

#include "ai/AiCaptureTask.h"
#include "ai/AiTestWorld.h"
#include "battle/PathSearch.h"
#include "units/UnitOrders.h"

using namespace aiworld;

namespace {

constexpr HexCoord kBlueRefinery = MakeHexCoord(12, 8);
constexpr HexCoord kBlueBarracks = MakeHexCoord(12, 12);

std::vector<uint8_t> CaptureMapBytes()
{
    return AiStructureMapBytes({{kFactory, STRUCTURE_FACTORY, TEAM_ENEMY},
                                {kBarracks, STRUCTURE_BARRACKS, TEAM_ENEMY},
                                {kFactoryPad, STRUCTURE_BUILD_PAD, TEAM_ENEMY},
                                {kBarracksPad, STRUCTURE_BUILD_PAD, TEAM_ENEMY},
                                {kBlueRefinery, STRUCTURE_REFINERY, TEAM_BLUE},
                                {kBlueBarracks, STRUCTURE_BARRACKS, TEAM_BLUE}},
                               14);
}

struct CaptureWorld : AiWorld
{
    CaptureWorld() : AiWorld(CaptureMapBytes())
    {
        BindPathSearchContext(&Ai().GetRouteContext());
        Grid().BuildThreatMap(Enemy(), Ai().GetFillContext());
    }
    ~CaptureWorld() { BindPathSearchContext(nullptr); }
    Structure* At(HexCoord hex) { return Ai().GetStructures()->FindAt(hex); }
    AiCaptureTask& Task(HexCoord hex)
    {
        auto task = std::make_unique<AiCaptureTask>(Ai(), TEAM_ENEMY, *At(hex));
        AiCaptureTask* t = task.get();
        Ai().PushTask(std::move(task));
        return *t;
    }
};

} // namespace

TEST(AiCaptureTask, WeightFallsWithTheEngineersRouteAndOwnStructuresWeighNothing)
{
    CaptureWorld w;
    ASSERT_NE(w.At(kBlueRefinery), nullptr);
    Unit* engineer = w.Spawn(TEAM_ENEMY, UT_ENGINEER, 6, 8);
    AiCaptureTask& refinery = w.Task(kBlueRefinery);
    AiCaptureTask& own = w.Task(kFactory);
    refinery.Evaluate();
    own.Evaluate();
    Route route;
    ASSERT_TRUE(w.Ai().FindRoute(engineer->GetHex(), kBlueRefinery, route, UT_ENGINEER, 0, true));
    float reach = float(int(600.0f * w.Ai().GetAiConfig(AICFG_ENGINEER_AGRO)));
    float f = std::max(0.0f, 1.0f - route.totalCost / reach);
    EXPECT_NEAR(refinery.GetWeight(), 1.3f * f * f, 1e-4f);
    EXPECT_FLOAT_EQ(own.GetWeight(), 0.0f);
}

// A home structure weighs nothing while held; once lost, its task sends an Engineer to take it
// back, which nothing else would do.
TEST(AiCaptureTask, ALostHomeStructureIsTakenBack)
{
    CaptureWorld w;
    Unit* engineer = w.Spawn(TEAM_ENEMY, UT_ENGINEER, 5, 5);
    AiCaptureTask& factory = w.Task(kFactory);
    factory.Evaluate();
    EXPECT_FLOAT_EQ(factory.GetWeight(), 0.0f);
    w.At(kFactory)->SetOwner(TEAM_BLUE);
    factory.Evaluate();
    EXPECT_GT(factory.GetWeight(), 8.0f);
    factory.Plan();
    EXPECT_EQ(factory.GetEngineerId(), engineer->GetId());
    EXPECT_TRUE(factory.HasPreparedMove() || factory.HasPreparedCapture());
}

TEST(AiCaptureTask, PlansTheWalkAndTheCaptureOrAsksForAnEngineer)
{
    // Next to the structure: the capture is prepared and handed over at the first step.
    {
        CaptureWorld w;
        Unit* engineer = w.Spawn(TEAM_ENEMY, UT_ENGINEER, 11, 8);
        AiCaptureTask& task = w.Task(kBlueRefinery);
        task.Evaluate();
        ASSERT_GT(task.GetWeight(), 0.001f);
        task.Plan();
        EXPECT_EQ(task.GetEngineerId(), engineer->GetId());
        EXPECT_EQ(engineer->GetAiTag(), task.GetSerial());
        EXPECT_TRUE(task.HasPreparedCapture());
        EXPECT_EQ(task.Step(true), AI_STEP_AGAIN);
        EXPECT_FALSE(task.HasPreparedCapture());
        EXPECT_GT(engineer->GetActionCount(), 0);
    }
    // Far away: a move this turn, no capture yet; a second plan drops the first's orders.
    {
        CaptureWorld w;
        Unit* engineer = w.Spawn(TEAM_ENEMY, UT_ENGINEER, 1, 2);
        AiCaptureTask& task = w.Task(kBlueRefinery);
        task.Evaluate();
        ASSERT_GT(task.GetWeight(), 0.001f);
        task.Plan();
        EXPECT_TRUE(task.HasPreparedMove());
        EXPECT_FALSE(task.HasPreparedCapture());
        HexCoord dest;
        ASSERT_TRUE(w.Ai().GetUnitDestination(engineer->GetId(), dest));
        EXPECT_LE(HexDistance(engineer->GetHex(), dest), 3);
    }
    // No Engineer: one is asked for, near the structure.
    {
        CaptureWorld w;
        AiCaptureTask& task = w.Task(kBlueRefinery);
        task.Evaluate();
        ASSERT_GT(task.GetWeight(), 0.0f);
        task.Plan();
        const std::vector<ProductionEntry>& p = w.Ai().GetProduction();
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].type, UT_ENGINEER);
        EXPECT_EQ(p[0].requester, task.GetSerial());
        EXPECT_EQ(p[0].near, kBlueRefinery);
    }
}

TEST(AiCaptureTask, AnArmedEnemyNearDivertsTheEngineerToAStructureInReach)
{
    CaptureWorld w;
    // On its way to the far Barracks, with the Refinery a step away and a tank close by.
    Unit* engineer = w.Spawn(TEAM_ENEMY, UT_ENGINEER, 11, 7);
    w.Spawn(TEAM_BLUE, UT_HEAVY_TANK, 8, 8);
    AiCaptureTask& task = w.Task(kBlueBarracks);
    task.Evaluate();
    ASSERT_GT(task.GetWeight(), 0.001f);
    task.Plan();
    ASSERT_EQ(task.GetDivertedStructure(), w.At(kBlueRefinery));
    EXPECT_TRUE(w.At(kBlueRefinery)->IsReservedByAi());
    EXPECT_TRUE(task.HasPreparedCapture());
    // The Refinery's own task then gives its Engineer up for this pass.
    AiCaptureTask& other = w.Task(kBlueRefinery);
    other.Evaluate();
    other.AssignUnit(w.Spawn(TEAM_ENEMY, UT_ENGINEER, 2, 2)->GetId());
    other.Plan();
    EXPECT_EQ(other.GetEngineerId(), 0);
    (void)engineer;
}

namespace {

constexpr HexCoord kSeatEnemyHq = MakeHexCoord(3, 9);
constexpr HexCoord kSeatBarracks = MakeHexCoord(8, 10);
constexpr HexCoord kSeatRefinery = MakeHexCoord(12, 9);

// The enemy's HQ and Factory, a free Barracks and Refinery; blue owns nothing.
std::vector<uint8_t> BlueSeatMapBytes()
{
    return AiStructureMapBytes({{kFactory, STRUCTURE_FACTORY, TEAM_ENEMY},
                                {kFactoryPad, STRUCTURE_BUILD_PAD, TEAM_ENEMY},
                                {kSeatEnemyHq, STRUCTURE_HQ, TEAM_ENEMY},
                                {kSeatBarracks, STRUCTURE_BARRACKS, TEAM_NEUTRAL},
                                {kSeatRefinery, STRUCTURE_REFINERY, TEAM_NEUTRAL}});
}

// Blue seated as a computer player, before the teams are made.
struct CaptureBlueSeat
{
    CaptureBlueSeat() { SetComputerSeats(1u << TEAM_BLUE); }
    ~CaptureBlueSeat() { SetComputerSeats(0); }
};

struct CaptureBlueSeatWorld : CaptureBlueSeat, AiWorld
{
    explicit CaptureBlueSeatWorld(GameMode mode) : AiWorld(BlueSeatMapBytes(), mode)
    {
        BindPathSearchContext(&BlueAi().GetRouteContext());
    }
    ~CaptureBlueSeatWorld() { BindPathSearchContext(nullptr); }
    ComputerPlayer& BlueAi() { return *dynamic_cast<ComputerPlayer*>(Blue().GetAiPlayer()); }
    Structure* At(HexCoord hex) { return BlueAi().GetStructures()->FindAt(hex); }
};

} // namespace

// Seated at blue in a skirmish, the side loses once it has no Engineer and no way to make one
// while the enemy keeps an HQ; a capture spends its Engineer.
TEST(AiCaptureTask, BlueSeatKeepsItsLastEngineerFromACaptureThatLoses)
{
    struct Case
    {
        HexCoord target;
        int engineers;
        int cash;
        GameMode mode;
        bool loses;
    };
    const Case cases[] = {
        {kFactory, 1, 0, GAME_MODE_SKIRMISH, true},
        {kSeatRefinery, 1, 500, GAME_MODE_SKIRMISH, true},  // still no Barracks
        {kSeatBarracks, 1, 0, GAME_MODE_SKIRMISH, true},    // a Barracks but nothing to pay with
        {kSeatBarracks, 1, 100, GAME_MODE_SKIRMISH, false}, // it can buy the next Engineer
        {kSeatEnemyHq, 1, 0, GAME_MODE_SKIRMISH, false},    // the last enemy HQ ends that rule
        {kFactory, 2, 0, GAME_MODE_SKIRMISH, false},
        {kFactory, 1, 0, GAME_MODE_CAMPAIGN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.column << "," << c.target.row << " engineers "
                                        << c.engineers << " cash " << c.cash << " mode " << int(c.mode));
        CaptureBlueSeatWorld w(c.mode);
        ASSERT_NE(w.Blue().GetAiPlayer(), nullptr);
        for (int i = 0; i < c.engineers; ++i)
            w.Spawn(TEAM_BLUE, UT_ENGINEER, 6 + i, 2);
        AddTeamCash(w.Blue(), c.cash);
        ASSERT_NE(w.At(c.target), nullptr);
        EXPECT_EQ(w.BlueAi().CaptureWouldLose(*w.At(c.target)), c.loses);
        // The enemy's seat has no such rule.
        EXPECT_FALSE(w.Ai().CaptureWouldLose(*w.At(c.target)));
    }
}

TEST(AiCaptureTask, BlueSeatSendsItsLastEngineerOnlyWhereTheCaptureDoesNotLose)
{
    CaptureBlueSeatWorld w(GAME_MODE_SKIRMISH);
    Unit* engineer = w.Spawn(TEAM_BLUE, UT_ENGINEER, 4, 6);
    auto factory = std::make_unique<AiCaptureTask>(w.BlueAi(), TEAM_BLUE, *w.At(kFactory));
    auto hq = std::make_unique<AiCaptureTask>(w.BlueAi(), TEAM_BLUE, *w.At(kSeatEnemyHq));
    AiCaptureTask& f = *factory;
    AiCaptureTask& h = *hq;
    w.BlueAi().PushTask(std::move(factory));
    w.BlueAi().PushTask(std::move(hq));
    f.AssignUnit(engineer->GetId());
    f.Evaluate();
    h.Evaluate();
    EXPECT_FLOAT_EQ(f.GetWeight(), 0.0f);
    EXPECT_EQ(f.GetEngineerId(), 0);
    EXPECT_EQ(engineer->GetAiTag(), 0);
    EXPECT_GT(h.GetWeight(), 0.001f);
    h.Plan();
    EXPECT_EQ(h.GetEngineerId(), engineer->GetId());
}

namespace {

constexpr HexCoord kPaddedBarracks = MakeHexCoord(12, 12);
constexpr HexCoord kPaddedBarracksPad = MakeHexCoord(12, 11);

// Only a blue Barracks with its pad; the enemy's Engineer comes from the north, past the pad.
std::vector<uint8_t> PaddedBarracksMapBytes()
{
    return AiStructureMapBytes({{kPaddedBarracks, STRUCTURE_BARRACKS, TEAM_BLUE},
                                {kPaddedBarracksPad, STRUCTURE_BUILD_PAD, TEAM_BLUE}});
}

} // namespace

// A Barracks takes two captures, so the Engineer is still beside it when its owner's turn starts,
// and a foe on the owner's pad dies then: the Engineer captures from another neighbouring hex.
TEST(AiCaptureTask, TheEngineerCapturesABarracksFromBesideItsPadNotFromThePad)
{
    for (HexCoord start : {MakeHexCoord(12, 10), kPaddedBarracksPad}) {
        SCOPED_TRACE(start.row);
        AiWorld w(PaddedBarracksMapBytes());
        BindPathSearchContext(&w.Ai().GetRouteContext());
        Structure* barracks = w.Ai().GetStructures()->FindAt(kPaddedBarracks);
        ASSERT_NE(barracks, nullptr);
        ASSERT_EQ(barracks->GetFirstPad(), w.Ai().GetStructures()->FindAt(kPaddedBarracksPad));
        Unit* engineer = w.Spawn(TEAM_ENEMY, UT_ENGINEER, start.column, start.row);
        auto owned = std::make_unique<AiCaptureTask>(w.Ai(), TEAM_ENEMY, *barracks);
        AiCaptureTask& task = *owned;
        w.Ai().PushTask(std::move(owned));
        task.Evaluate();
        ASSERT_GT(task.GetWeight(), 0.001f);
        task.Plan();
        EXPECT_EQ(task.GetEngineerId(), engineer->GetId());
        HexCoord dest;
        ASSERT_TRUE(w.Ai().GetUnitDestination(engineer->GetId(), dest));
        EXPECT_NE(dest, kPaddedBarracksPad);
        EXPECT_EQ(HexDistance(dest, kPaddedBarracks), 1);
        EXPECT_TRUE(task.HasPreparedMove());
        EXPECT_TRUE(task.HasPreparedCapture());
        BindPathSearchContext(nullptr);
    }
}
