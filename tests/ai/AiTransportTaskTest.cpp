// The transport task on a map of two land masses across a strait: the transport it picks or
// asks for, the pickup and drop hexes, and a passenger aboard already.
#include <gtest/gtest.h>

#include "ai/AiTestWorld.h"
#include "ai/AiTransportTask.h"
#include "battle/PathSearch.h"

using namespace aiworld;

namespace {

// West land (columns 0-5, shore at 6), sea (7-9), east land (shore at 10, land 11-15).
std::vector<uint8_t> StraitMapBytes()
{
    return WriteMapFile(12, 16, 16, 2, [](int c, int r) {
        MapRecord m;
        HexCoord h = MakeHexCoord(c, r);
        if (c >= 7 && c <= 9)
            m.terrain = TERRAIN_SEA;
        else if (c == 6 || c == 10)
            m.terrain = TERRAIN_SHORE;
        // Each shore column belongs to the land beside it: column 6 gets land mass 1 and column 10
        // gets 2, while sea columns 7 to 9 keep the record's default. The drop-hex test compares
        // these ids.
        if (c <= 6)
            m.landMass = 1;
        else if (c >= 10)
            m.landMass = 2;
        // kBarracks is (8, 5), so its cell is both a structure and sea. No build pads or
        // Refineries are placed.
        if (h == kFactory || h == kBarracks) {
            m.objectKind = CELL_OBJECT_STRUCTURE;
            m.subType = uint8_t(h == kFactory ? STRUCTURE_FACTORY : STRUCTURE_BARRACKS);
            m.owner = TEAM_ENEMY;
        }
        return m;
    });
}

// Lets a test call a transport task's Evaluate and Plan directly on its own thread, without
// beginning a turn. The constructor binds the computer player's route context for path searches
// and builds the threat map before the test spawns any unit.
struct TransportWorld : AiWorld
{
    explicit TransportWorld(std::vector<uint8_t> map = StraitMapBytes()) : AiWorld(std::move(map))
    {
        BindPathSearchContext(&Ai().GetRouteContext());
        Grid().BuildThreatMap(Enemy(), Ai().GetFillContext());
    }
    // Runs before the base destructor destroys the teams, so the binding is gone before the
    // computer player is.
    ~TransportWorld() { BindPathSearchContext(nullptr); }
    AiTransportTask& Task(Unit& passenger, HexCoord goal)
    {
        auto task = std::make_unique<AiTransportTask>(Ai(), passenger, goal);
        // Taken before the move, which leaves the local pointer empty; the player's task list owns
        // the task from then on.
        AiTransportTask* t = task.get();
        Ai().PushTask(std::move(task));
        return *t;
    }
};

} // namespace

TEST(AiTransportTask, ATankAcrossTheSeaWithoutTransportsAsksForAFerry)
{
    TransportWorld w;
    Unit* tank = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 3, 8);
    AiTransportTask& task = w.Task(*tank, MakeHexCoord(13, 8));
    task.Evaluate();
    EXPECT_FLOAT_EQ(task.GetWeight(), 0.1f);
    task.Plan();
    ASSERT_EQ(w.Ai().GetProduction().size(), 1u);
    EXPECT_EQ(w.Ai().GetProduction()[0].requester, task.GetSerial());
    EXPECT_EQ(w.Ai().GetProduction()[0].type, UT_FERRY);
    EXPECT_TRUE(task.IsSeaCrossing());
    EXPECT_TRUE(task.IsTransportRequested());
    // Asked once until one is bought.
    task.Plan();
    EXPECT_EQ(w.Ai().GetProduction().size(), 1u);
}

// Start (1, 2) and goal (4, 13) both lie on land mass 1, so no crossing is needed. The APC stands
// close by, the Skyhook beyond the strait.
TEST(AiTransportTask, InfantryInItsOwnAreaTakesTheNearerApc)
{
    TransportWorld w;
    Unit* trooper = w.Spawn(TEAM_ENEMY, UT_TROOPER, 1, 2);
    Unit* apc = w.Spawn(TEAM_ENEMY, UT_APC, 2, 3);
    w.Spawn(TEAM_ENEMY, UT_SKYHOOK, 14, 14);
    AiTransportTask& task = w.Task(*trooper, MakeHexCoord(4, 13));
    task.Evaluate();
    task.Plan();
    EXPECT_EQ(task.GetTransportUnitId(), apc->GetId());
    // Plan reserves the chosen transport by writing the task's serial into its AI tag.
    EXPECT_EQ(apc->GetAiTag(), task.GetSerial());
    EXPECT_EQ(task.GetStage(), AI_TRANSPORT_READY);
}

TEST(AiTransportTask, APassengerAboardLooksForItsDropHexAtOnce)
{
    TransportWorld w;
    Unit* skyhook = w.Spawn(TEAM_ENEMY, UT_SKYHOOK, 4, 8);
    // One column from the goal at (13, 8), so the drop-hex search meets this tank.
    Unit* other = w.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, 12, 8);
    // Spawned on the Skyhook's hex, the trooper boards it.
    Unit* trooper = w.Spawn(TEAM_ENEMY, UT_TROOPER, 4, 8);
    ASSERT_EQ(trooper->GetCarrier(), skyhook);
    AiTransportTask& task = w.Task(*trooper, MakeHexCoord(13, 8));
    // Already set before Evaluate or Plan has run.
    EXPECT_EQ(task.GetStage(), AI_TRANSPORT_CARRYING);
    EXPECT_EQ(task.GetTransportUnitId(), skyhook->GetId());
    skyhook->SetAiTag(task.GetSerial());
    task.Evaluate();
    task.Plan();
    EXPECT_EQ(task.GetStage(), AI_TRANSPORT_CARRYING);
    // The drop-hex search asks every unit of the side it meets to leave.
    EXPECT_TRUE(w.Ai().IsUnitMarked(other->GetId()));
    HexCoord drop;
    ASSERT_TRUE(task.FindDropHex(skyhook->GetHex(), UT_SKYHOOK, drop));
    EXPECT_EQ(w.Grid().GetCell(drop)->landMass, w.Grid().GetCell(MakeHexCoord(13, 8))->landMass);
    HexCoord ferryDrop;
    // Same start hex, but the transport type changes the answer: a Ferry's drop must be a shore
    // hex.
    ASSERT_TRUE(task.FindDropHex(skyhook->GetHex(), UT_FERRY, ferryDrop));
    EXPECT_EQ(w.Grid().GetCell(ferryDrop)->terrain, TERRAIN_SHORE);
}
