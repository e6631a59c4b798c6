// Range fills on hand-made battles: the cases the fills are known for, the guards against damaged
// tables, the planner's mode without display effects, the straddled structure, the threat map.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <deque>

#include "BattleFakes.h"
#include "FillTestUnits.h"
#include "battle/Structure.h"

namespace {

// Adds to BattleWorld a grid that knows the team list, four move points for each unit type, and
// short ways to reach cells and overlay flags by column and row. The tests here build one of their
// own each, so table changes and marks do not carry over.
struct FillWorld : BattleWorld
{
    FillWorld()
    {
        Grid().SetTeamList(&list);
        for (UnitBasicParams& row : factory.rows)
            row.movePoints = 4.0f;
    }
    HexScratchLayer& Main() { return Grid().MainLayer(); }
    uint16_t Flags(int c, int r) { return Main().overlay[HexCellIndex(MakeHexCoord(c, r))]; }
    HexCell& Cell(int c, int r) { return *Grid().GetCell(MakeHexCoord(c, r)); }
    // Sets the attack range of a whole unit type. Units already spawned follow the change: the
    // line-of-fire case calls this again after its trooper stands on the map. Leaving out the last
    // argument switches the line-of-fire column off.
    void Range(UnitType t, int mn, int mx, int lineOfFire = 0)
    {
        factory.rows[t].minRange = mn;
        factory.rows[t].maxRange = mx;
        factory.rows[t].lineOfFire = lineOfFire;
    }
};

// The hexes in steps of at most n from h over cells with terrain, as a breadth-first walk.
std::vector<int> Distances(const HexGrid& grid, HexCoord h)
{
    // -1 means not reached. It also serves as the visited test, since a hex gets its distance at
    // the moment it is queued and is not queued again.
    std::vector<int> d(HEX_CELL_COUNT, -1);
    std::deque<HexCoord> open{h};
    d[HexCellIndex(h)] = 0;
    while (!open.empty()) {
        HexCoord c = open.front();
        open.pop_front();
        for (int dir = 0; dir < 6; ++dir) {
            HexCoord n;
            // HexNeighbour has to come first: the cell is dereferenced and the index used only for
            // a neighbour it has accepted.
            if (HexNeighbour(c, dir, n) && grid.GetCell(n)->terrain != 0 && d[HexCellIndex(n)] < 0) {
                d[HexCellIndex(n)] = d[HexCellIndex(c)] + 1;
                open.push_back(n);
            }
        }
    }
    return d;
}

// The known cases, one row each.
struct EdgeCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get all
    // their state through w.
    void (*run)(FillWorld& w);
};

// An ASSERT that fails inside a row returns from that row's lambda only; the loop in KnownCases
// goes on with the next row.
const EdgeCase kEdgeCases[] = {
    {"downhill artillery reaches one further but not inside its minimum",
     [](FillWorld& w) {
         w.Range(UT_ARTILLERY, 2, 3);
         // An even column has rows 0 to 36. Flattening all of them leaves the artillery's own
         // cell, raised to level 2 below, as the one height difference along the column.
         for (int r = 0; r < 37; ++r)
             w.Cell(10, r).level = 0;
         w.Cell(10, 10).level = 2;
         Unit* a = w.Spawn(TEAM_BLUE, UT_ARTILLERY, 10, 10);
         w.Grid().FloodAttackRange(a->GetHex(), 0, 2, 3, 2, a);
         // Rows 14, 15 and 11 are four, five and one steps away. With a range of 2 to 3, four
         // steps is the one extra gained by shooting downhill, five is still too far, and one
         // stays inside the minimum.
         EXPECT_TRUE(w.Flags(10, 14) & HEX_OVERLAY_ATTACK);
         EXPECT_FALSE(w.Flags(10, 15) & HEX_OVERLAY_ATTACK);
         EXPECT_FALSE(w.Flags(10, 11) & HEX_OVERLAY_ATTACK);
     }},
    {"an engineer marks capture reach and selects a foreign factory",
     [](FillWorld& w) {
         w.Range(UT_ENGINEER, 1, 1);
         // The cell must hold the factory before BuildFromGrid runs, because the structures are
         // made from what the grid contains at that moment.
         w.Cell(12, 10) = HexCell{0.0f, TERRAIN_LAND, CELL_OBJECT_STRUCTURE, TEAM_ENEMY, STRUCTURE_FACTORY};
         w.structures.BuildFromGrid(w.Grid());
         Unit* e = w.Spawn(TEAM_BLUE, UT_ENGINEER, 11, 10);
         w.Grid().FloodAttackRange(e->GetHex(), 0, 1, 1, 0, e);
         Structure* s = w.structures.FindAt(MakeHexCoord(12, 10));
         // The pointer is dereferenced next, so a missing structure has to end the case here.
         ASSERT_NE(s, nullptr);
         EXPECT_TRUE(s->IsSelected());
         // The whole layer is searched, not just the factory: an engineer's reach must appear as
         // capture marks and nowhere as attack marks. The hex checked after the loop is empty
         // ground one step below the engineer.
         for (int i = 0; i < HEX_CELL_COUNT; ++i)
             EXPECT_FALSE(w.Main().overlay[i] & HEX_OVERLAY_ATTACK);
         EXPECT_TRUE(w.Flags(11, 11) & HEX_OVERLAY_CAPTURE);
     }},
    {"a ground enemy blocks the move fill beyond it and is not reachable",
     [](FillWorld& w) {
         Unit* u = w.Spawn(TEAM_BLUE, UT_TROOPER, 10, 10);
         u->SetMovePoints(2.0f);
         w.Spawn(TEAM_ENEMY, UT_TROOPER, 10, 11);
         // Only the column below is open.
         for (int dir = 1; dir < 6; ++dir) {
             HexCoord n;
             if (dir != 3 && HexNeighbour(u->GetHex(), dir, n))
                 w.Grid().GetCell(n)->terrain = TERRAIN_BLOCKED;
         }
         w.Grid().ComputeMoveRange(*u);
         EXPECT_FALSE(w.Flags(10, 11) & HEX_OVERLAY_MOVE);
         EXPECT_FALSE(w.Flags(10, 12) & HEX_OVERLAY_MOVE);
     }},
    {"nine move points are not enough to board an APC",
     [](FillWorld& w) {
         Unit* u = w.Spawn(TEAM_BLUE, UT_TROOPER, 10, 10);
         u->SetMovePoints(9.0f);
         w.Spawn(TEAM_BLUE, UT_APC, 10, 11);
         w.Grid().ComputeMoveRange(*u);
         EXPECT_FALSE(w.Flags(10, 11) & HEX_OVERLAY_EMBARK);
         u->SetMovePoints(11.5f);
         // Removes what the first fill left, so that the embark mark expected below can come only
         // from the fill with 11.5 points.
         w.Main().Clear();
         w.Grid().ComputeMoveRange(*u);
         EXPECT_TRUE(w.Flags(10, 11) & HEX_OVERLAY_EMBARK);
     }},
    {"over a river only a skyhook gets a landing zone",
     [](FillWorld& w) {
         w.Cell(10, 10).terrain = TERRAIN_RIVER;
         w.Cell(20, 10).terrain = TERRAIN_RIVER;
         Unit* sky = w.Spawn(TEAM_BLUE, UT_SKYHOOK, 10, 10);
         // Type 12 lies in the range 11 to 13, which ReferencePathSearch.cpp treats as air units,
         // so this is a flyer that is not a skyhook.
         Unit* plane = w.Spawn(TEAM_BLUE, UnitType(12), 20, 10);
         sky->Fields().airborne = 1;
         plane->Fields().airborne = 1;
         w.Grid().MarkUnitRanges(*sky, true);
         // Compares the whole flag word: the skyhook's own hex must carry the landing mark and no
         // other.
         EXPECT_EQ(w.Flags(10, 10), HEX_OVERLAY_LANDING);
         w.Grid().MarkUnitRanges(*plane, true);
         EXPECT_FALSE(w.Flags(20, 10) & HEX_OVERLAY_LANDING);
     }},
    {"without the line-of-fire column no shot is tested",
     [](FillWorld& w) {
         w.Range(UT_TROOPER, 1, 3, 0);
         // Reports every box as blocked, so one single shot tested against it would lose its
         // attack mark. The grid is handed a pointer, so the object has to outlive the fills.
         static BoxLineOfFire blocked([](const LineOfFireBox&) { return true; });
         w.Grid().SetLineOfFire(&blocked);
         Unit* u = w.Spawn(TEAM_BLUE, UT_TROOPER, 10, 10);
         w.Grid().MarkUnitRanges(*u, false);
         int attack = 0;
         for (int i = 0; i < HEX_CELL_COUNT; ++i) {
             EXPECT_FALSE(w.Main().overlay[i] & HEX_OVERLAY_LINE_TESTED);
             attack += (w.Main().overlay[i] & HEX_OVERLAY_ATTACK) ? 1 : 0;
         }
         // Keeps the loop above from passing on an empty fill. Since the blocker stops everything,
         // attack marks can exist only if it was not asked.
         EXPECT_GT(attack, 0);
         w.Range(UT_TROOPER, 1, 3, 1);
         // The layer is not cleared in between, so this also needs MarkUnitRanges to drop the
         // attack marks of the call before.
         w.Grid().MarkUnitRanges(*u, false);
         for (int i = 0; i < HEX_CELL_COUNT; ++i)
             EXPECT_FALSE(w.Main().overlay[i] & HEX_OVERLAY_ATTACK);
         w.Grid().SetLineOfFire(nullptr);
     }},
    {"a route of no steps marks its start only",
     [](FillWorld& w) {
         Route r;
         r.start = MakeHexCoord(5, 5);
         // A leftover route mark away from the new route, which MarkRoute has to remove.
         w.Main().overlay[HexCellIndex(MakeHexCoord(6, 6))] = HEX_OVERLAY_ROUTE;
         w.Grid().MarkRoute(r);
         for (int i = 0; i < HEX_CELL_COUNT; ++i)
             EXPECT_EQ(bool(w.Main().overlay[i] & HEX_OVERLAY_ROUTE), i == HexCellIndex(r.start));
     }},
    {"ranges from a damaged table reach past 255 steps without a wrapped mark",
     [](FillWorld& w) {
         Unit* u = w.Spawn(TEAM_BLUE, UT_TROOPER, 0, 0);
         // Nothing is expected of the marks here; the call just has to come to an end with INT_MAX
         // as its upper range. Its step marks are cleared before the fill that is measured.
         w.Grid().MarkHexesWithin(u->GetHex(), 0, INT_MAX);
         w.Grid().ClearStepMarks();
         w.Grid().FloodAttackRange(u->GetHex(), 0, 0, INT_MAX, 511, u);
         std::vector<int> d = Distances(w.Grid(), u->GetHex());
         for (int i = 0; i < HEX_CELL_COUNT; ++i) {
             // Leaves out the start, at distance 0, and hexes the walk could not reach, at -1.
             if (d[i] > 0) {
                 ASSERT_EQ(w.Main().stepMark[i], d[i]) << i;
             }
         }
     }},
    {"a NaN budget stops at once, an endless one reaches everything",
     [](FillWorld& w) {
         Unit* u = w.Spawn(TEAM_BLUE, UT_TROOPER, 10, 10);
         // A NaN compares false with everything, so a loop that waits for the budget to fall below
         // a cost would not notice that it is spent. Both fills must leave every hex at zero
         // points.
         w.Grid().FloodMoveRange(u->GetHex(), *u, std::nanf(""));
         w.Grid().FloodCargoRange(u->GetHex(), *u, std::nanf(""));
         for (int i = 0; i < HEX_CELL_COUNT; ++i)
             ASSERT_EQ(w.Main().movePoints[i], 0.0f);
         w.Grid().FloodMoveRange(u->GetHex(), *u, INFINITY);
         // Infinity less any finite cost is still infinity, so a reached hex holds exactly that
         // value, even one thirty columns away.
         EXPECT_EQ(w.Main().movePoints[HexCellIndex(MakeHexCoord(40, 30))], INFINITY);
     }},
    {"tiny and negative step costs count as a thousandth",
     [](FillWorld& w) {
         w.field.costs.SetAll(1e-7f);
         w.field.costs.rows[UT_MED_TANK].land = -1.0f;
         Unit* u = w.Spawn(TEAM_BLUE, UT_TROOPER, 10, 10);
         w.Grid().FloodMoveRange(u->GetHex(), *u, 0.01f);
         HexCoord n;
         HexNeighbour(u->GetHex(), 3, n);
         // The hex straight below costs one step: 0.01 less 0.001 plus 0.00001 leaves 0.00901. Had
         // the 1e-7 been charged as it stands, nearly the full 0.01 would remain.
         EXPECT_FLOAT_EQ(w.Main().movePoints[HexCellIndex(n)], 0.01f - 0.001f + 0.00001f);
         Unit* t = w.Spawn(TEAM_BLUE, UT_MED_TANK, 30, 10);
         // A budget of 0.005 pays for about five steps of 0.001, so the hex one step down is
         // marked and the one ten steps down is not. A cost of -1 taken literally would raise the
         // budget with each step and the fill would spread on.
         w.Grid().FloodCargoRange(t->GetHex(), *t, 0.005f);
         EXPECT_GT(w.Flags(30, 11) & HEX_OVERLAY_MOVE, 0);
         EXPECT_EQ(w.Flags(30, 20) & HEX_OVERLAY_MOVE, 0);
     }},
};

TEST(RangeFills, KnownCases)
{
    for (const EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        FillWorld w;
        c.run(w);
    }
}

// A structure of three hexes, one inside an engineer's minimum and one beyond it, is selected
// whichever hex the fill reaches last.
TEST(RangeFills, StraddledStructureIsSelected)
{
    FillWorld w;
    w.Range(UT_ENGINEER, 2, 3);
    w.Cell(12, 10) = HexCell{0.0f, TERRAIN_LAND, CELL_OBJECT_STRUCTURE, TEAM_ENEMY, STRUCTURE_FACTORY};
    w.structures.BuildFromGrid(w.Grid());
    Structure* s = w.structures.FindAt(MakeHexCoord(12, 10));
    ASSERT_NE(s, nullptr);
    // The engineer next to the structure's main hex; its other hexes lie further away.
    Unit* e = w.Spawn(TEAM_BLUE, UT_ENGINEER, 11, 10);
    int inside = 0, beyond = 0;
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        HexCoord h = HexFromCellIndex(i);
        // Indexes cover 38 rows in every column, but even columns have 37, so some indexes name no
        // hex on the map and must be dropped before the structure is asked.
        if (IsValidHex(h) && s->OccupiesHex(h))
            (HexDistance(e->GetHex(), h) < 2 ? inside : beyond)++;
    }
    // Both counts guard the setup. With all hexes on one side of the minimum of 2, the selection
    // at the end would say nothing about a straddled structure.
    ASSERT_GT(inside, 0);
    ASSERT_GT(beyond, 0);
    w.Grid().FloodAttackRange(e->GetHex(), 0, 2, 3, 0, e);
    EXPECT_TRUE(s->IsSelected());
}

// The count comes from a fill of its own: step marks an earlier fill left (a move reach from
// another hex) inside its reach are cleared first, marks beyond it stay. Neither this nor any
// other fill hands cells out for writing, so the route regions stay as they were.
TEST(RangeFills, CountTargetsIgnoresStaleMarksAndFillsLeaveTheRouteRegions)
{
    FillWorld w;
    w.Range(UT_TROOPER, 1, 3);
    FakeUnit* u = w.Spawn(TEAM_BLUE, UT_TROOPER, 10, 10);
    w.Spawn(TEAM_ENEMY, UT_TROOPER, 10, 12); // two steps away
    w.Spawn(TEAM_ENEMY, UT_TROOPER, 10, 13); // three
    w.Spawn(TEAM_ENEMY, UT_TROOPER, 10, 14); // out of range
    const HexCoord far = MakeHexCoord(30, 30);
    // The count must not depend on the display mode, so both modes run, each on a fresh layer.
    for (bool effects : {true, false}) {
        SCOPED_TRACE(effects);
        HexScratchLayer layer;
        for (uint16_t& mark : layer.stepMark)
            mark = 1; // a step mark of 1 stops every walk after its first step
        FillContext c;
        c.layer = &layer;
        c.effects = effects;
        EXPECT_EQ(w.Grid().CountTargetsInRange(*u, c), 2);
        EXPECT_EQ(w.Grid().CountTargetsInRange(*u, c), 2); // and again over its own marks
        EXPECT_EQ(layer.stepMark[HexCellIndex(far)], 1);
    }

    // An APC with cargo, for the unload hexes.
    FakeUnit* apc = w.Spawn(TEAM_BLUE, UT_APC, 20, 20);
    FakeUnit* cargo = w.Spawn(TEAM_BLUE, UT_TROOPER, 25, 25);
    // The link is written on both units by hand, as no boarding takes place. The check two lines
    // on makes sure the carrier finds its cargo, without which there would be nothing to unload.
    apc->Fields().cargoId = cargo->GetId();
    cargo->Fields().carrierId = apc->GetId();
    ASSERT_EQ(apc->GetCargo(), cargo);
    // The regions have to be current before the fills run, or the last check of this test would
    // prove nothing.
    w.Grid().BuildRouteRegions();
    ASSERT_TRUE(w.Grid().AreRouteRegionsCurrent());
    w.Grid().MarkUnitRanges(*u, true);
    w.Grid().MarkStrikeReach(*u);
    w.Grid().CountTargetsInRange(*u);
    w.Grid().MarkAttackRangeFrom(*u, MakeHexCoord(11, 11), false, true);
    w.Grid().MarkUnloadHexes(*apc);
    // Read before the next fill reuses the layer; it shows that the unload fill really made marks
    // and did not just return early.
    EXPECT_NE(w.Flags(20, 21) & HEX_OVERLAY_UNLOAD, 0);
    w.Grid().MarkUnitRanges(*apc, true);
    EXPECT_TRUE(w.Grid().AreRouteRegionsCurrent());
}

// With display effects off a fill switches no odds and no selection, clears none, and writes
// only its own layer; the marks it makes are those it makes with effects on.
TEST(RangeFills, EffectsOffTouchesNoDisplayAndNoOtherLayer)
{
    FillWorld w;
    w.Range(UT_TROOPER, 1, 2);
    w.Range(UT_ENGINEER, 1, 1);
    w.Cell(12, 12) = HexCell{0.0f, TERRAIN_LAND, CELL_OBJECT_STRUCTURE, TEAM_ENEMY, STRUCTURE_FACTORY};
    w.structures.BuildFromGrid(w.Grid());
    FakeUnit* u = w.Spawn(TEAM_BLUE, UT_TROOPER, 10, 10);
    FakeUnit* e = w.Spawn(TEAM_BLUE, UT_ENGINEER, 12, 11);
    FakeUnit* enemy = w.Spawn(TEAM_ENEMY, UT_TROOPER, 10, 11);
    FakeUnit* far = w.Spawn(TEAM_ENEMY, UT_TROOPER, 30, 30);
    // Set directly in the fields, so that it adds no odds call, and gives the fills a switched-on
    // display which they could wrongly clear.
    far->Fields().showOdds = 1;
    // A full copy, taken once all units and structures are in place, so any later difference comes
    // from the fills.
    HexScratchLayer before = w.Main();

    HexScratchLayer planner;
    FillContext off;
    off.layer = &planner;
    off.effects = false;
    w.Grid().MarkUnitRanges(*u, true, off);
    w.Grid().MarkStrikeReach(*u, off);
    // The enemy one step away counts; the one at (30, 30) is far outside the range of 1 to 2.
    EXPECT_EQ(w.Grid().CountTargetsInRange(*u, off), 1);
    w.Grid().MarkAttackRangeFrom(*e, e->GetHex(), false, true, off);
    w.Grid().MarkUnitRanges(*e, true, off);
    for (FakeUnit* f : {u, e, enemy, far})
        EXPECT_EQ(f->oddsCalls, 0);
    EXPECT_EQ(far->GetShowOdds(), 1);
    EXPECT_FALSE(w.structures.FindAt(MakeHexCoord(12, 12))->IsSelected());
    // Compares raw bytes up to fillStamp; that member and those after it take no part.
    EXPECT_EQ(std::memcmp(&before, &w.Main(), offsetof(HexScratchLayer, fillStamp)), 0);

    // The same marks as with effects on, which do switch the enemy's odds.
    HexScratchLayer quiet = planner;
    // The planner's last fill was this same call for the engineer, so the two layers can be
    // compared directly. A fill added in between on either side would break the match.
    w.Grid().MarkUnitRanges(*e, true);
    EXPECT_EQ(std::memcmp(&quiet, &w.Main(), offsetof(HexScratchLayer, fillStamp)), 0);
    EXPECT_TRUE(w.structures.FindAt(MakeHexCoord(12, 12))->IsSelected());
    w.Grid().MarkUnitRanges(*u, true);
    EXPECT_EQ(enemy->GetShowOdds(), 1);
}

TEST(RangeFills, ThreatMapAddsOtherTeamsThreatAndEveryonesWeight)
{
    FillWorld w;
    w.Range(UT_TROOPER, 1, 1);
    Team* own = w.list.FindOrCreateTeam(TEAM_ENEMY);
    Team* blue = w.list.FindOrCreateTeam(TEAM_BLUE);
    // AddUnit gives the unit to the team but not a place on the map, so SetHex follows.
    Unit* threat = blue->AddUnit(std::make_unique<ThreatUnit>(UT_TROOPER, blue, 900));
    ASSERT_NE(threat, nullptr);
    threat->SetHex(MakeHexCoord(10, 10));
    w.Spawn(TEAM_ENEMY, UT_TROOPER, 20, 20);
    HexScratchLayer planner;
    FillContext c;
    c.layer = &planner;
    c.effects = false;
    w.Grid().BuildThreatMap(*own, c);
    HexCoord n;
    HexNeighbour(MakeHexCoord(10, 10), 0, n);
    // The map is built for the enemy team, so the blue unit is the threat. Its range starts at 1,
    // so the hex above it is threatened and its own hex is not.
    EXPECT_FLOAT_EQ(w.Grid().GetThreat(n, UT_TROOPER, &planner), 0.1f);
    EXPECT_FLOAT_EQ(w.Grid().GetThreat(MakeHexCoord(10, 10), UT_TROOPER, &planner), 0.0f);
    // Weight is signed by side: the other team's unit counts -0.5 on its hex and the team's own
    // unit 0.5.
    EXPECT_FLOAT_EQ(planner.unitWeight[HexCellIndex(MakeHexCoord(10, 10))], -0.5f);
    EXPECT_FLOAT_EQ(planner.unitWeight[HexCellIndex(MakeHexCoord(20, 20))], 0.5f);
    // Without a layer argument the main layer is read, which must still be empty because the map
    // was built on the planner's.
    EXPECT_EQ(w.Grid().GetThreat(n, UT_TROOPER), 0.0f);
}

} // namespace
