// Structures and the structure manager: capture, ownership of pads, production, building from
// the grid, counts, the timers and the visual values handed to the scene.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BattleFakes.h"
#include "core/EngineTestSupport.h"
#include "core/RandomStream.h"

namespace {

// Returns the neighbour by value, so a lookup can be nested in one expression, as in
// FindAt(Step(pad, 1)).
HexCoord Step(HexCoord h, int dir)
{
    HexCoord n;
    HexNeighbour(h, dir, n);
    return n;
}

// Writes the map cell and nothing more: no Structure exists for it until BuildFromGrid reads the
// grid. The cell pointer is used unchecked, so h has to lie on the grid.
void PutStructure(BattleWorld& w, HexCoord h, int type, int owner, bool oriented = false)
{
    HexCell& c = *w.Grid().GetCell(h);
    c.objectKind = CELL_OBJECT_STRUCTURE;
    c.subType = type;
    c.owner = owner;
    c.orientation = oriented ? 1 : 0;
}

// Calls the manager's Step directly, so a test can stop exactly one step short of a timer's end
// and check both sides of it.
void RunSteps(StructureManager& m, int n)
{
    for (int i = 0; i < n; ++i)
        m.Step();
}

TEST(Structure, CaptureByTurns)
{
    struct Case
    {
        const char* what;
        int type;
        std::vector<std::pair<int, float>> points; // team, points, one entry per turn
        bool captured;
        // Expected after the last turn; 0 means no team has a capture under way, which is also the
        // result once a capture completes.
        int capturing;
        float progress;
    } cases[] = {
        {"radio in one turn", STRUCTURE_RADIO, {{TEAM_BLUE, 1.0f}}, true, 0, 0.0f},
        {"factory not in one turn", STRUCTURE_FACTORY, {{TEAM_BLUE, 1.0f}}, false, TEAM_BLUE, 1.0f},
        {"factory in two turns", STRUCTURE_FACTORY, {{TEAM_BLUE, 1.0f}, {TEAM_BLUE, 1.0f}}, true, 0, 0.0f},
        {"a second team restarts the count",
         STRUCTURE_FACTORY,
         {{TEAM_BLUE, 1.0f}, {TEAM_GREEN, 1.0f}, {TEAM_BLUE, 1.0f}},
         false,
         TEAM_BLUE,
         1.0f},
        {"HQ needs two", STRUCTURE_HQ, {{TEAM_BLUE, 1.5f}}, false, TEAM_BLUE, 1.5f},
        {"the owner's own points complete at once",
         STRUCTURE_FACTORY,
         {{TEAM_BLUE, 1.0f}, {TEAM_ENEMY, 0.5f}},
         true,
         0,
         0.0f},
        {"team outside 1..4 ignored", STRUCTURE_RADIO, {{7, 5.0f}, {0, 5.0f}}, false, 0, 0.0f},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps progress and ownership from leaking into the next one.
        BattleWorld w;
        Structure* s = w.structures.CreateStructure(MakeHexCoord(10, 10), c.type, TEAM_ENEMY, false);
        ASSERT_NE(s, nullptr);
        int owner = TEAM_ENEMY;
        // The pair holds team then points, but AddCapturePoints takes points then team; keep the
        // two orders apart when adding cases.
        for (auto [team, points] : c.points) {
            AddCapturePoints(*s, points, team);
            // The expected owner is the team whose points completed the capture. In the owner's
            // case that is the enemy with 0.5, although blue had put in 1.0 before.
            if (s->GetState() == STRUCTURE_CAPTURED)
                owner = team;
        }
        // The captured state can still be seen here because no step is run; stepping would play
        // the pop out and return the structure to idle.
        EXPECT_EQ(s->GetState() == STRUCTURE_CAPTURED, c.captured) << c.what;
        EXPECT_EQ(s->GetTeam(), c.captured ? owner : TEAM_ENEMY) << c.what;
        EXPECT_EQ(s->GetCapturingTeam(), c.capturing) << c.what;
        EXPECT_FLOAT_EQ(s->GetCapturePoints(), c.progress) << c.what;
    }
}

// The pop lasts 10 fixed steps after the flash, if any, has run out.
TEST(Structure, PopAndFlashTimers)
{
    for (bool flashing : {false, true}) {
        BattleWorld w;
        Structure* s =
            w.structures.CreateStructure(MakeHexCoord(10, 10), STRUCTURE_RADIO, TEAM_NEUTRAL, false);
        // The flash has to start before the stepping does: while it runs, the pop timer waits.
        if (flashing)
            s->Flash();
        AddCapturePoints(*s, 1.0f, TEAM_BLUE);
        EXPECT_TRUE(s->IsBusy());
        // The step that ends the flash goes on to the pop in the same step.
        int flashSteps = flashing ? 49 : 0;
        // One step short of the end. With a flash that is 49 + 9 = 58 steps, the flash ending in
        // step 50, which is also the pop's first; without one it is 9.
        RunSteps(w.structures, flashSteps + 9);
        EXPECT_EQ(s->GetState(), STRUCTURE_CAPTURED) << flashing;
        w.structures.Step();
        EXPECT_EQ(s->GetState(), STRUCTURE_IDLE) << flashing;
        EXPECT_FALSE(s->IsBusy());
        EXPECT_FALSE(w.structures.AnyBusy());
    }
}

// The award hangs on the end of the pop and not on the capture itself, so the list must still be
// empty right after the points are added.
TEST(Structure, SkirmishAllCapturedWhenThePopEnds)
{
    BattleWorld w;
    w.hosts.game.mode = GAME_MODE_SKIRMISH;
    // Already blue, so taking the neutral radio leaves blue owning both structures in this world.
    w.structures.CreateStructure(MakeHexCoord(4, 4), STRUCTURE_FACTORY, TEAM_BLUE, false);
    Structure* last =
        w.structures.CreateStructure(MakeHexCoord(10, 10), STRUCTURE_RADIO, TEAM_NEUTRAL, false);
    AddCapturePoints(*last, 1.0f, TEAM_BLUE);
    EXPECT_TRUE(w.hosts.profile.awarded.empty());
    RunSteps(w.structures, 10);
    EXPECT_EQ(w.hosts.profile.awarded, std::vector<int>{ACHIEVEMENT_ALL_STRUCTURES});
    // Campaign: never.
    BattleWorld c;
    // The game mode is left as BattleWorld sets it, and the same capture and ten steps must then
    // award nothing.
    Structure* r = c.structures.CreateStructure(MakeHexCoord(10, 10), STRUCTURE_RADIO, TEAM_NEUTRAL, false);
    AddCapturePoints(*r, 1.0f, TEAM_BLUE);
    RunSteps(c.structures, 10);
    EXPECT_TRUE(c.hosts.profile.awarded.empty());
}

// A blue factory with one pad directly above it, built through the grid so that the manager does
// the linking. The structure pointers lead into w and are good only as long as w lives.
struct FactoryWithPad
{
    BattleWorld w;
    HexCoord factoryHex = MakeHexCoord(20, 10);
    HexCoord padHex;
    Structure* factory = nullptr;
    Structure* pad = nullptr;

    FactoryWithPad()
    {
        padHex = Step(factoryHex, TD_ABOVE);
        PutStructure(w, factoryHex, STRUCTURE_FACTORY, TEAM_BLUE);
        // The pad's cell has owner 0; its team comes from the factory when the grid is built. Both
        // cells must be written before BuildFromGrid, which reads them.
        PutStructure(w, padHex, STRUCTURE_BUILD_PAD, 0);
        w.structures.BuildFromGrid(w.Grid());
        factory = w.structures.FindAt(factoryHex);
        pad = w.structures.FindAt(padHex);
    }
};

// Ownership of a pad follows its parent twice: once when the grid is built and again at a capture.
// The model's tint has to change along with the team, or the pad would go on showing the old
// owner.
TEST(Structure, CapturedFactoryTakesItsPads)
{
    FactoryWithPad f;
    ASSERT_NE(f.pad, nullptr);
    EXPECT_EQ(f.pad->GetParent(), f.factory);
    EXPECT_EQ(f.factory->GetFirstPad(), f.pad);
    EXPECT_EQ(f.pad->GetTeam(), TEAM_BLUE);
    RecordingScene& scene = f.w.hosts.scene;
    EXPECT_EQ(scene.shown[f.pad->GetModel()], f.w.structures.GetTint(STRUCTURE_BUILD_PAD, TEAM_BLUE));
    // Two points in one call reach the factory's threshold, so the capture completes without any
    // step.
    AddCapturePoints(*f.factory, 2.0f, TEAM_ENEMY);
    EXPECT_EQ(f.factory->GetTeam(), TEAM_ENEMY);
    EXPECT_EQ(f.pad->GetTeam(), TEAM_ENEMY);
    int enemyPadTint = f.w.structures.GetTint(STRUCTURE_BUILD_PAD, TEAM_ENEMY);
    // Guards the comparison below: a missing tint of 0 would match the default a lookup gives for
    // a model that was never shown.
    ASSERT_NE(enemyPadTint, 0);
    EXPECT_EQ(scene.shown[f.pad->GetModel()], enemyPadTint);
    EXPECT_EQ(scene.colours[enemyPadTint], GetTeamColour(TEAM_ENEMY));
    EXPECT_EQ(scene.shown[f.factory->GetModel()], f.w.structures.GetTint(STRUCTURE_FACTORY, TEAM_ENEMY));
}

TEST(Structure, ProduceUnitOnPadSlotZero)
{
    FactoryWithPad f;
    // The team must be in the list before anything is produced for it; the yellow case at the end
    // fails for lack of one.
    f.w.list.FindOrCreateTeam(TEAM_BLUE);
    // The result is a unit id, with 0 kept for failure, so it is checked before the id is used for
    // lookups.
    int first = f.factory->ProduceUnit(UT_LIGHT_TANK);
    ASSERT_NE(first, 0);
    EXPECT_EQ(f.w.list.FindUnitById(first)->GetHex(), f.padHex);
    EXPECT_EQ(f.w.hosts.camera.flights.size(), 1u);
    EXPECT_EQ(AsFake(f.w.list.FindUnitById(first))->buildEffects, 1);
    // Holds as soon as either hex is occupied. Here the unit stands on the pad, which also leaves
    // FindFreePad with nothing to return.
    EXPECT_FALSE(f.factory->IsHexFree() && f.pad->IsHexFree());
    EXPECT_EQ(f.factory->FindFreePad(), nullptr);
    // Even when a unit already stands there.
    int second = f.factory->ProduceUnit(UT_MED_TANK);
    ASSERT_NE(second, 0);
    EXPECT_EQ(f.w.list.FindUnitById(second)->GetHex(), f.padHex);
    EXPECT_FLOAT_EQ(f.w.list.FindUnitById(second)->GetHealth(), 1.0f);
    // A failed spawn reports 0.
    f.w.factory.refuse = true;
    EXPECT_EQ(f.factory->ProduceUnit(UT_MED_TANK), 0);
    f.w.factory.refuse = false;
    // No pad, no owning team, not a producer: 0.
    Structure* lonely =
        f.w.structures.CreateStructure(MakeHexCoord(4, 30), STRUCTURE_BARRACKS, TEAM_BLUE, false);
    // Created directly and not from the grid, so this barracks has no pad linked to it.
    EXPECT_EQ(lonely->ProduceUnit(UT_GRUNT), 0);
    Structure* hq = f.w.structures.CreateStructure(MakeHexCoord(30, 30), STRUCTURE_HQ, TEAM_BLUE, false);
    EXPECT_EQ(hq->ProduceUnit(UT_GRUNT), 0);
    // Yellow now owns the factory and its pad, but was never added to the team list, so there is
    // no team to receive the unit.
    AddCapturePoints(*f.factory, 2.0f, TEAM_YELLOW);
    EXPECT_EQ(f.factory->ProduceUnit(UT_GRUNT), 0); // yellow has no team
}

// An HQ is given by one map cell but covers three hexes: its own, the one below, and the lower
// right one, or the lower left when oriented. Building must mark the extra cells, and a lookup on
// any of the three must give the same structure.
TEST(StructureManager, BuildsFootprintsFromTheGrid)
{
    for (bool oriented : {false, true}) {
        BattleWorld w;
        HexCoord hq = MakeHexCoord(15, 15);
        PutStructure(w, hq, STRUCTURE_HQ, TEAM_ENEMY, oriented);
        w.structures.BuildFromGrid(w.Grid());
        HexCoord extras[2] = {Step(hq, TD_BELOW), Step(hq, oriented ? TD_LEFTDN : TD_RIGHTDN)};
        Structure* s = w.structures.FindAt(hq);
        ASSERT_NE(s, nullptr);
        for (HexCoord e : extras) {
            EXPECT_EQ(w.Grid().GetCell(e)->objectKind, CELL_OBJECT_STRUCTURE);
            EXPECT_EQ(w.Grid().GetCell(e)->subType, STRUCTURE_HQ);
            EXPECT_EQ(w.Grid().GetCell(e)->owner, 0); // left as the map gave it
            EXPECT_EQ(w.structures.FindAt(e), s);
        }
        // The lower hex on the opposite side stays empty, which shows that the orientation moves
        // the third hex and does not add a fourth.
        HexCoord other = Step(hq, oriented ? TD_RIGHTDN : TD_LEFTDN);
        EXPECT_EQ(w.structures.FindAt(other), nullptr);
        EXPECT_EQ(w.structures.FindAt(MakeHexCoord(99, 0)), nullptr);
        // The unit list must agree with the manager about the extra hexes.
        EXPECT_EQ(w.list.FindStructureAt(extras[1]), s);
        // Seen from the hex under the lower extra, the structure lies straight above, so an extra
        // cell counts as the structure for direction finding too.
        EXPECT_EQ(w.Grid().FindDirectionToStructure(0, Step(extras[0], TD_BELOW), s), TD_ABOVE);
    }
}

// The pad touches a factory in direction 1 and a barracks in direction 4. The lower direction
// wins, so the pad goes to the factory and takes blue, not green.
TEST(StructureManager, PadsBelongToTheFirstParentInDirectionOrder)
{
    BattleWorld w;
    HexCoord pad = MakeHexCoord(20, 10);
    PutStructure(w, Step(pad, 1), STRUCTURE_FACTORY, TEAM_BLUE);
    PutStructure(w, Step(pad, 4), STRUCTURE_BARRACKS, TEAM_GREEN);
    PutStructure(w, pad, STRUCTURE_BUILD_PAD, 0);
    PutStructure(w, MakeHexCoord(40, 30), STRUCTURE_BUILD_PAD, 0); // lone pad
    PutStructure(w, MakeHexCoord(30, 3), STRUCTURE_RADIO, TEAM_BLUE);
    PutStructure(w, Step(MakeHexCoord(30, 3), TD_BELOW), STRUCTURE_BUILD_PAD, 0); // radios have none
    w.structures.BuildFromGrid(w.Grid());
    Structure* p = w.structures.FindAt(pad);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetParent(), w.structures.FindAt(Step(pad, 1)));
    EXPECT_EQ(p->GetTeam(), TEAM_BLUE);
    // A pad without a producer beside it gets no structure at all, although its cell is marked on
    // the map.
    EXPECT_EQ(w.structures.FindAt(MakeHexCoord(40, 30)), nullptr);
    EXPECT_EQ(w.structures.FindAt(Step(MakeHexCoord(30, 3), TD_BELOW)), nullptr);
    // Counting: pads never count.
    int allied, neutral, enemy;
    w.structures.CountBySide(allied, neutral, enemy);
    // The blue factory, the green barracks and the blue radio: blue and green both count as
    // allied, and the linked pad adds nothing.
    EXPECT_EQ(allied, 3);
    EXPECT_EQ(neutral + enemy, 0);
}

TEST(StructureManager, SeventhPadIsNotLinked)
{
    BattleWorld w;
    // The factory is linked as its own pad merely to fill the slots; what matters is that AddPad
    // reports false once they are full.
    Structure* f = w.structures.CreateStructure(MakeHexCoord(20, 20), STRUCTURE_FACTORY, TEAM_BLUE, false);
    for (int i = 0; i < STRUCTURE_PAD_SLOTS; ++i)
        EXPECT_TRUE(f->AddPad(f));
    EXPECT_FALSE(f->AddPad(f));
}

TEST(StructureManager, SixtyFourStructuresAtMost)
{
    BattleWorld w;
    // Twenty radios to a row, two columns and four rows apart, so no two share a hex: i = 21 lands
    // on (2, 4).
    for (int i = 0; i < 70; ++i)
        PutStructure(w, MakeHexCoord((i % 20) * 2, (i / 20) * 4), STRUCTURE_RADIO, TEAM_BLUE);
    w.structures.BuildFromGrid(w.Grid());
    // With the table full there is no free index, and the surplus radios are left out without
    // disturbing those already built.
    EXPECT_EQ(w.structures.FindFreeSlot(), -1);
    EXPECT_EQ(w.structures.CountOwned(STRUCTURE_RADIO, TEAM_BLUE), STRUCTURE_SLOTS);
    EXPECT_EQ(w.structures.FindAt(MakeHexCoord(38, 12)), nullptr); // the 70th: no structure
    // Direct creation meets the same limit and gives null, so callers have to check the result.
    EXPECT_EQ(w.structures.CreateStructure(MakeHexCoord(1, 30), STRUCTURE_FACTORY, 1, false), nullptr);
}

// Shops are counted by side and not by team: blue, green and yellow make three allied, the neutral
// airport one. The enemy's HQ is no shop, hence an enemy count of 0.
TEST(StructureManager, ShopsAndOwnersBySide)
{
    BattleWorld w;
    w.structures.CreateStructure(MakeHexCoord(2, 2), STRUCTURE_FACTORY, TEAM_BLUE, false);
    w.structures.CreateStructure(MakeHexCoord(8, 2), STRUCTURE_FACTORY, TEAM_GREEN, false);
    w.structures.CreateStructure(MakeHexCoord(14, 2), STRUCTURE_FACTORY, TEAM_YELLOW, false);
    w.structures.CreateStructure(MakeHexCoord(20, 2), STRUCTURE_HQ, TEAM_ENEMY, false);
    w.structures.CreateStructure(MakeHexCoord(26, 2), STRUCTURE_AIRPORT, TEAM_NEUTRAL, false);
    int allied, neutral, enemy;
    w.structures.CountShopsBySide(allied, neutral, enemy);
    EXPECT_EQ(allied, 3);
    EXPECT_EQ(neutral, 1);
    EXPECT_EQ(enemy, 0);
    // Moves green's factory from the allied to the enemy count, 3 and 0 becoming 2 and 1, with no
    // structure captured.
    w.structures.MakeGreenEnemy();
    w.structures.CountShopsBySide(allied, neutral, enemy);
    EXPECT_EQ(allied, 2);
    EXPECT_EQ(enemy, 1);
    // Indices follow the order of creation: 0 is the blue factory, 3 the HQ and 4 the airport.
    EXPECT_EQ(w.structures.GetStructure(0)->GetShopScreen(), SCREEN_FACTORY_SHOP);
    EXPECT_EQ(w.structures.GetStructure(3)->GetShopScreen(), SCREEN_NONE);
    EXPECT_EQ(w.structures.GetStructure(4)->GetShopScreen(), SCREEN_AIRPORT_SHOP);
}

// A bad record is skipped whole: one with a valid owner but a capturer out of range must not
// change the owner either. Records that pass may name any hex of the footprint.
TEST(StructureManager, RestoreOwnersSkipsWhatNamesNothing)
{
    BattleWorld w;
    HexCoord hex = MakeHexCoord(12, 12);
    PutStructure(w, hex, STRUCTURE_FACTORY, TEAM_BLUE);
    w.structures.BuildFromGrid(w.Grid());
    Structure* s = w.structures.FindAt(hex);
    // Zeroed, because a type of 0 marks a record as not in use.
    SavedStructureRecord records[SAVED_STRUCTURE_RECORDS] = {};
    records[0] = {STRUCTURE_FACTORY, TEAM_ENEMY, MakeHexCoord(30, 30), 1.0f, TEAM_GREEN}; // nothing there
    records[1] = {STRUCTURE_FACTORY, 9, hex, 1.0f, TEAM_GREEN};  // owner out of range
    records[2] = {STRUCTURE_FACTORY, TEAM_GREEN, hex, 1.0f, -3}; // capturer out of range
    records[3] = {0, TEAM_ENEMY, hex, 1.0f, TEAM_GREEN};         // not in use
    w.structures.RestoreOwners(records);
    EXPECT_EQ(s->GetTeam(), TEAM_BLUE);
    // Names the factory by its lower hex instead of its own. Progress that is not a number is
    // stored as 0, while owner and capturer are still taken.
    records[4] = {STRUCTURE_FACTORY, TEAM_ENEMY, Step(hex, TD_BELOW), std::nanf(""), TEAM_YELLOW};
    w.structures.RestoreOwners(records);
    EXPECT_EQ(s->GetTeam(), TEAM_ENEMY);
    EXPECT_EQ(s->GetCapturingTeam(), TEAM_YELLOW);
    EXPECT_EQ(s->GetCapturePoints(), 0.0f);
    // Record 4 is still in the array and names the same factory for the enemy. Records apply in
    // array order, so the later one decides: green with 1.5.
    records[5] = {STRUCTURE_FACTORY, TEAM_GREEN, hex, 1.5f, TEAM_BLUE};
    w.structures.RestoreOwners(records);
    EXPECT_EQ(s->GetTeam(), TEAM_GREEN);
    EXPECT_EQ(s->GetCapturePoints(), 1.5f);

    // From a decoded slot, the structure found on the grid given.
    auto slot = std::make_unique<SavedBattleData>();
    // A high index with the slots before it zeroed, so the search must not stop at the first
    // unused record. The hex is again an extra one of the footprint.
    slot->structures[63] = {STRUCTURE_FACTORY, TEAM_YELLOW, Step(hex, TD_RIGHTDN), 0.5f, TEAM_ENEMY};
    w.structures.RestoreOwners(w.Grid(), *slot);
    EXPECT_EQ(s->GetTeam(), TEAM_YELLOW);
    EXPECT_EQ(s->GetCapturingTeam(), TEAM_ENEMY);
    EXPECT_EQ(s->GetCapturePoints(), 0.5f);
}

TEST(StructureFormulas, PlacementPopFlashPulseAndMarker)
{
    Vec3 p(1.0f, 0.5f, 2.0f);
    // A radio covers a single hex, so the oriented flag neither shifts nor turns it.
    Matrix4 one = StructurePlacement(p, STRUCTURE_RADIO, true);
    EXPECT_EQ(one.row[3].x, 1.0f);
    EXPECT_EQ(one.row[0].x, 1.0f);
    // Larger structures are shifted from their own hex towards the middle of the footprint: from
    // (1, 2) to (1.4, 1.5) here, and to (0.8, 1.4) with a 60 degree turn when oriented. The height
    // is kept.
    Matrix4 wide = StructurePlacement(p, STRUCTURE_FACTORY, false);
    EXPECT_FLOAT_EQ(wide.row[3].x, 1.4f);
    EXPECT_FLOAT_EQ(wide.row[3].z, 1.5f);
    EXPECT_FLOAT_EQ(wide.row[0].x, 1.0f);
    Matrix4 turned = StructurePlacement(p, STRUCTURE_SILO, true);
    EXPECT_FLOAT_EQ(turned.row[3].x, 0.8f);
    EXPECT_FLOAT_EQ(turned.row[3].z, 1.4f);
    EXPECT_FLOAT_EQ(turned.row[0].x, 0.5f); // cos 60
    EXPECT_FLOAT_EQ(turned.row[3].y, 0.5f);

    // The argument is the time left, so the model starts at double size and shrinks to normal: 0.1
    // of 0.2 s left gives 1.5.
    EXPECT_FLOAT_EQ(StructurePopScale(0.2f), 2.0f);
    EXPECT_FLOAT_EQ(StructurePopScale(0.1f), 1.5f);
    EXPECT_FLOAT_EQ(StructurePopScale(0.0f), 1.0f);

    ArgbColour blue = GetTeamColour(TEAM_BLUE), c = 0;
    // False means no flash colour at this time, and the caller keeps the usual one. 0.35 and 0.7
    // fall outside the window, 0.5 and 0.65 inside.
    EXPECT_FALSE(StructureFlashColour(blue, 0.35f, c));
    EXPECT_FALSE(StructureFlashColour(blue, 0.7f, c));
    ASSERT_TRUE(StructureFlashColour(blue, 0.65f, c)); // u = 1 (to rounding): white, alpha 0
    EXPECT_LE(ArgbAlpha(c), 1);
    EXPECT_GE(ArgbRed(c), 254);
    EXPECT_GE(ArgbGreen(c), 254);
    ASSERT_TRUE(StructureFlashColour(blue, 0.5f, c)); // t = 0.5, u = 0.125
    float u = 0.125f;
    // Alpha fades to a value that itself depends on u: 255 - 31 = 224, so the blend is 0.875 * 255
    // + 0.125 * 224, about 251. Red goes from 0x3C towards 255, about 84; blue is 255 at both
    // ends.
    int alpha = 255 - int(u * 255.0f);
    EXPECT_NEAR(ArgbAlpha(c), (1 - u) * 255 + u * alpha, 1.0);
    EXPECT_NEAR(ArgbRed(c), (1 - u) * 0x3C + u * 255, 1.0);
    EXPECT_NEAR(ArgbBlue(c), 255, 1.0);

    ArgbColour from, to;
    float period;
    // With the flag set the pulse runs from the team colour to black over 1 s, even though the
    // third argument is 2. With it clear, 2 gives white to the team colour in 0.25 s, and 0 gives
    // no pulse.
    ASSERT_TRUE(StructurePulseKeys(blue, true, 2, from, to, period));
    EXPECT_EQ(from, blue);
    EXPECT_EQ(to, 0xFF000000u);
    EXPECT_EQ(period, 1.0f);
    ASSERT_TRUE(StructurePulseKeys(blue, false, 1, from, to, period));
    EXPECT_EQ(from, 0xFF000000u);
    ASSERT_TRUE(StructurePulseKeys(blue, false, 2, from, to, period));
    EXPECT_EQ(from, 0xFFFFFFFFu);
    EXPECT_EQ(to, blue);
    EXPECT_EQ(period, 0.25f);
    EXPECT_FALSE(StructurePulseKeys(blue, false, 0, from, to, period));

    Matrix4 m = CaptureMarkerMatrix(p, 0.5f, 3.0f); // scale 4.5, 90 degrees
    // At 90 degrees the cosine is 0, so the whole scale moves from x to z; its sign is left open.
    // The marker floats 1.3 above the given point: 0.5 + 1.3 = 1.8.
    EXPECT_NEAR(m.row[0].x, 0.0f, 1e-5);
    EXPECT_NEAR(std::fabs(m.row[0].z), 4.5f, 1e-5);
    EXPECT_FLOAT_EQ(m.row[1].y, 4.5f);
    EXPECT_FLOAT_EQ(m.row[3].y, 1.8f);
    EXPECT_FLOAT_EQ(m.row[3].x, 1.0f);
}

// What the scene is told: the pop's scale, the flash and pulse colours on the flash clone, the
// marker in the capturer's colour.
TEST(StructureVisuals, ThroughTheScene)
{
    BattleWorld w;
    RecordingScene& scene = w.hosts.scene;
    Structure* s = w.structures.CreateStructure(MakeHexCoord(10, 10), STRUCTURE_FACTORY, TEAM_BLUE, false);
    SceneNode* model = s->GetModel();
    ASSERT_NE(model, nullptr);
    // Materials form a chain: the base material of the type, a clone in the team's colour, and
    // this structure's own flash clone of that. Animating the last leaves the shared tint alone.
    int blueTint = w.structures.GetTint(STRUCTURE_FACTORY, TEAM_BLUE);
    EXPECT_EQ(scene.cloneOf[blueTint], w.structures.GetBaseMaterial(STRUCTURE_FACTORY));
    EXPECT_EQ(scene.colours[blueTint], GetTeamColour(TEAM_BLUE));
    EXPECT_EQ(scene.cloneOf[s->GetFlashMaterial()], blueTint);
    EXPECT_EQ(scene.shown[model], blueTint);
    // Kept as the resting placement, against which the marker height and the end of the pop are
    // checked.
    Matrix4 placed = scene.matrices[model];

    ManualTimer clock;
    clock.TickTo(250.0); // a quarter period into the pulse of 1.0 s
    s->SetSelected(true, nullptr);
    w.structures.UpdateVisuals(&clock);
    EXPECT_EQ(scene.shown[model], s->GetFlashMaterial());
    // The selection pulse runs from blue to black, so each channel is scaled by 1 - pulse. One
    // unit of tolerance covers rounding to bytes.
    float pulse = clock.SmoothPulse(1.0f);
    ArgbColour expected =
        ArgbFromFloats(0x3C / 255.0f * (1 - pulse), 0x3C / 255.0f * (1 - pulse), (1 - pulse), 1.0f);
    EXPECT_NEAR(ArgbBlue(scene.colours[s->GetFlashMaterial()]), ArgbBlue(expected), 1);
    w.structures.ClearSelection();
    EXPECT_FALSE(s->IsSelected());
    // The plain tint is back at once, without another UpdateVisuals.
    EXPECT_EQ(scene.shown[model], blueTint);

    s->Flash();
    RunSteps(w.structures, 25); // 0.5 s left: inside the window
    w.structures.UpdateVisuals(&clock);
    ArgbColour flash = 0;
    ASSERT_TRUE(StructureFlashColour(GetTeamColour(TEAM_BLUE), s->GetFlashTimer(), flash));
    EXPECT_EQ(scene.colours[s->GetFlashMaterial()], flash);
    // Runs the flash out, so that it can't hold back the pop timed further down.
    RunSteps(w.structures, 25);

    // Capture progress shows the spanner in the capturer's colour; the capture pops the model.
    AddCapturePoints(*s, 1.0f, TEAM_ENEMY);
    w.structures.DrawCaptureMarkers(nullptr, &clock);
    ASSERT_EQ(scene.spanners.size(), 1u);
    EXPECT_EQ(scene.colours[scene.spanners[0].material], GetTeamColour(TEAM_ENEMY));
    EXPECT_FLOAT_EQ(scene.spanners[0].m.row[3].y, placed.row[3].y + 1.3f);
    // The second point reaches the threshold of 2. No step has run since, so the pop is at its
    // full scale of 2 when the visuals are updated.
    AddCapturePoints(*s, 1.0f, TEAM_ENEMY);
    w.structures.UpdateVisuals(&clock);
    EXPECT_FLOAT_EQ(scene.matrices[model].row[1].y, 6.0f); // 3a with a = 2
    EXPECT_FLOAT_EQ(scene.matrices[model].row[0].x, 2.0f);
    RunSteps(w.structures, 10);
    // The last step of the pop restores the matrix itself; UpdateVisuals is not called in between.
    EXPECT_EQ(scene.matrices[model].row[1].y, placed.row[1].y);
    w.structures.DrawCaptureMarkers(nullptr, &clock);
    EXPECT_EQ(scene.spanners.size(), 1u); // no progress, no marker

    // Tints again: the old flash clone and spanner material are freed, not leaked.
    int oldFlash = s->GetFlashMaterial(), oldSpanner = s->GetSpannerMaterial();
    s->SetupTints();
    EXPECT_NE(std::find(scene.freed.begin(), scene.freed.end(), oldFlash), scene.freed.end());
    EXPECT_NE(std::find(scene.freed.begin(), scene.freed.end(), oldSpanner), scene.freed.end());
    // Picking and snow.
    SceneNode* part = scene.PartOf(model);
    EXPECT_EQ(w.structures.FindByNode(part), s);
    EXPECT_EQ(w.structures.FindByNode(nullptr), nullptr);
    w.structures.Destroy();
    // After Destroy nothing created through the scene may remain, the replaced materials included.
    EXPECT_TRUE(scene.live.empty());
}

// Only the structures with a two-point capture carry the spanner material, each with node
// index 1.
TEST(StructureVisuals, SpannerMaterialForProducersAndHq)
{
    BattleWorld w;
    RecordingScene& scene = w.hosts.scene;
    for (int type = STRUCTURE_FACTORY; type <= STRUCTURE_SUPPLY_SHED; ++type) {
        // Three columns per type keep neighbouring footprints from overlapping.
        Structure* s = w.structures.CreateStructure(MakeHexCoord(2 + 3 * type, 10), type, TEAM_BLUE, false);
        ASSERT_NE(s, nullptr) << type;
        const bool marked = IsProducerType(type) || type == STRUCTURE_HQ;
        ASSERT_EQ(s->GetSpannerMaterial() != 0, marked) << type;
        if (marked) {
            EXPECT_EQ(scene.spannerNodeIndex[s->GetSpannerMaterial()], 1) << type;
        }
    }
}

TEST(StructureVisuals, MissingModelOrTintLeavesItUndrawnOrUntinted)
{
    // Two runs: first the model is missing, then the model is there but its tint is not. Either
    // way the owner material is 0 and nothing is recorded as shown.
    for (bool noModel : {true, false}) {
        BattleWorld w;
        w.hosts.scene.missingModels = noModel;
        w.hosts.scene.missingTint = !noModel;
        Structure* s =
            w.structures.CreateStructure(MakeHexCoord(10, 10), STRUCTURE_FACTORY, TEAM_BLUE, false);
        EXPECT_EQ(s->GetModel() == nullptr, noModel);
        EXPECT_EQ(s->GetOwnerMaterial(), 0);
        EXPECT_EQ(w.hosts.scene.shown.count(s->GetModel()), 0u);
        AddCapturePoints(*s, 2.0f, TEAM_ENEMY);
        s->Flash();
        // Enough for the flash and the pop after it, 59 steps in all, so both timers run out
        // without a model or a tint.
        RunSteps(w.structures, 60);
        w.structures.UpdateVisuals(nullptr);
        EXPECT_EQ(s->GetTeam(), TEAM_ENEMY); // the logic runs all the same
    }
}

// The battle-end fireworks draw from stream 0 in a fixed order: the first delay, then per
// launch the colour, the three offsets and the next delay.
TEST(StructureFireworks, FollowStreamZero)
{
    BattleWorld w;
    w.hosts.profile.flags = PROFILE_FLAG_QUALITY_EFFECTS;
    Structure* s = w.structures.CreateStructure(MakeHexCoord(10, 10), STRUCTURE_RADIO, TEAM_BLUE, false);
    Structure* e = w.structures.CreateStructure(MakeHexCoord(20, 10), STRUCTURE_RADIO, TEAM_ENEMY, false);
    const uint32_t seed = 4242;
    ReseedRandom(0, seed);
    // A twin of stream 0 with the same seed. It must repeat the same draws in the same order; one
    // extra or swapped draw in the structure code would throw off all values after it.
    RandomStream ref(seed);
    w.structures.StartBattleEndEffects(true);
    EXPECT_EQ(s->GetState(), STRUCTURE_FIREWORKS);
    // The enemy's radio must stay idle here: fireworks of its own would draw from the same stream
    // and spoil the comparison.
    EXPECT_EQ(e->GetState(), STRUCTURE_IDLE);
    float timer = RandomFloat(0.0f, 0.5f, ref);
    EXPECT_EQ(s->GetFireworksTimer(), timer);
    Vec3 at = s->GetLocalMatrix().row[3];
    size_t launches = 0;
    for (int step = 0; step < 500; ++step) {
        w.structures.Step();
        timer -= STRUCTURE_STEP;
        if (timer > 0.0f)
            continue;
        int colour = RandomInt(0, 2, ref);
        // Declarators in one declaration are evaluated left to right, so dx is drawn before dy. As
        // arguments of a single call their order would not be fixed.
        float dx = RandomFloat(-0.5f, 0.5f, ref), dy = RandomFloat(1.0f, 2.0f, ref);
        float dz = RandomFloat(-0.5f, 0.5f, ref);
        // Added to the timer and not assigned, so the time by which the last delay was overrun
        // shortens the next one.
        timer += RandomFloat(0.75f, 1.5f, ref);
        ASSERT_EQ(w.hosts.scene.launches.size(), ++launches);
        const RecordingScene::Launch& l = w.hosts.scene.launches.back();
        EXPECT_EQ(l.colour, colour);
        EXPECT_EQ(l.m.row[3].x, at.x + dx);
        EXPECT_EQ(l.m.row[3].y, at.y + dy);
        EXPECT_EQ(l.m.row[3].z, at.z + dz);
        EXPECT_NEAR(l.m.row[1].z, -1.0f, 1e-6); // turned -90 degrees about X
        // Every other effect has played out; it is reaped on the next step.
        if (launches % 2)
            w.hosts.scene.finished.insert(l.node);
    }
    EXPECT_GT(launches, 5u);
    // Odd launches are marked as finished, so about half stay alive. The extra 1 allows for one
    // marked in the last step and not yet reaped: after 7 launches, 3 + 1.
    EXPECT_LE(size_t(s->CountLiveFireworks()), launches / 2 + 1);
    EXPECT_TRUE(s->IsBusy());
    // Without the option nothing starts; losing starts the enemy's.
    BattleWorld quiet;
    Structure* q = quiet.structures.CreateStructure(MakeHexCoord(10, 10), STRUCTURE_RADIO, TEAM_BLUE, false);
    quiet.structures.StartBattleEndEffects(true);
    EXPECT_EQ(q->GetState(), STRUCTURE_IDLE);
    w.structures.StartBattleEndEffects(false);
    EXPECT_EQ(e->GetState(), STRUCTURE_FIREWORKS);
}

TEST(Structure, SelectionIgnoredInAComputerTurn)
{
    BattleWorld w;
    Structure* s = w.structures.CreateStructure(MakeHexCoord(10, 10), STRUCTURE_FACTORY, TEAM_BLUE, false);
    // The enemy needs a team in the list before NextTeam can hand it the turn.
    w.list.FindOrCreateTeam(TEAM_ENEMY);
    NextTeam(w.list);
    s->SetSelected(true, nullptr);
    EXPECT_FALSE(s->IsSelected());
    // The reservation is separate from the selection: it is accepted in the same turn in which
    // selecting was ignored.
    s->ReserveForAi();
    EXPECT_TRUE(s->IsReservedByAi());
    s->ClearAiReservation();
    EXPECT_FALSE(s->IsReservedByAi());
    EXPECT_EQ(s->GetCaptureThreshold(), 2.0f);
}

} // namespace
