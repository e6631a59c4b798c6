// The pruned range fills against their plain recursions on thousands of random small maps:
// every layer field bit for bit, the odds shown per unit, the selection per structure and the
// target counts, for every entry point, with display effects on and off and for second fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "BattleFakes.h"
#include "LiteralFills.h"
#include "SanitizedBuild.h"
#include "battle/Structure.h"

namespace {

// The battle lives in a patch of 6 x 6 hexes, columns 2..7 and rows 2..7. Cells outside it stay
// default ones, and the patch is kept small because the plain recursions have to finish on every
// seed.
constexpr int kRegionColumn = 2, kRegionRow = 2, kRegionSize = 6;

// Blocks a shot by where its box lies; the same answer for the same shot.
bool PatternBlocks(const LineOfFireBox& box)
{
    // Depends on the box's centre alone and keeps no state, so the number and order of queries,
    // which may differ between the two kinds of fill, cannot change an answer. A centre at x 0.5,
    // z 1.5 gives 1.5 + 7.5 = 9 and blocks; x 1, z 2 gives 13 and does not.
    return int(std::floor(box.centre.x * 3.0f + box.centre.z * 5.0f)) % 3 == 0;
}

// A copy of everything a fill can change that the test compares. The first five vectors come from
// a layer; odds and selected come from the live units and structures, in the order of
// RandomBattle's own lists.
struct Snapshot
{
    std::vector<uint16_t> overlay, stepMark, threat;
    std::vector<float> movePoints, unitWeight;
    std::vector<int> odds;
    std::vector<int> selected;
};

class RandomBattle
{
public:
    // Build runs in the body because it draws from rng_ and hands out lof_, which are declared,
    // and so constructed, after world.
    explicit RandomBattle(uint32_t seed) : rng_(seed), lof_(PatternBlocks) { Build(); }

    BattleWorld world;
    std::vector<Unit*> units;
    std::vector<Structure*> structures;
    HexScratchLayer start; // where both runs begin
    std::mt19937 rng_;
    BoxLineOfFire lof_;

    // Both ends are included. All draws share one generator, so adding, removing or moving a draw
    // changes everything drawn after it for the same seed.
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(int percent) { return Pick(0, 99) < percent; }
    HexCoord RegionHex()
    {
        return MakeHexCoord(kRegionColumn + Pick(0, kRegionSize - 1), kRegionRow + Pick(0, kRegionSize - 1));
    }
    // The cheapest terrain cost of a type (1 when it has none), for budgets the plain recursion
    // can finish.
    float CheapestCost(UnitType type) const
    {
        UnitTerrainCosts c = world.field.costs.GetTerrainCosts(type);
        // 100 stands for "none found"; the costs drawn in Build go no higher than 3. Zero costs
        // are passed over, as they would make every budget zero.
        float best = 100.0f;
        for (float v : {c.feature, c.feature2, c.paved, c.land, c.sea, c.shore, c.river})
            if (v > 0.0f)
                best = std::min(best, v);
        return best == 100.0f ? 1.0f : best;
    }
    float Budget(UnitType type, int steps)
    {
        // With steps 5 the highest draw is 50, so the budget is 5.0 x 0.83 = 4.15 times the
        // cheapest cost: enough for four such steps and not a fifth. The lowest draw gives a
        // budget of zero, which is a case worth filling too.
        return float(Pick(0, steps * 10)) * 0.1f * CheapestCost(type) * 0.83f;
    }

    void Build()
    {
        HexGrid& grid = world.Grid();
        grid.SetTeamList(&world.list);
        // Compare passes the same object to the plain recursions, so both sides get the same
        // answer for the same shot.
        grid.SetLineOfFire(&lof_);
        for (int i = 0; i < HEX_CELL_COUNT; ++i)
            *grid.GetCell(HexFromCellIndex(i)) = HexCell();
        for (int c = 0; c < kRegionSize; ++c)
            for (int r = 0; r < kRegionSize; ++r) {
                HexCell& cell = *grid.GetCell(MakeHexCoord(kRegionColumn + c, kRegionRow + r));
                // Repeated entries weight the draw: 3 comes up four times in ten, 4 twice and the
                // others once.
                static const int kTerrains[] = {1, 2, 3, 3, 3, 3, 4, 4, 5, 0};
                cell.terrain = kTerrains[Pick(0, 9)];
                // The second draw can give 0 as well, so about 68 percent of the cells are level 0
                // (60 + 40 / 5) and the rest are spread evenly over 1 to 4.
                cell.level = Chance(60) ? 0 : Pick(0, 4);
                cell.paved = Chance(20);
                cell.height = cell.level * 0.25f;
                if (Chance(10)) {
                    cell.objectKind = CELL_OBJECT_FEATURE;
                    static const int kFeatures[] = {1, 2, 3, 4, 5, 6, 8};
                    cell.subType = kFeatures[Pick(0, 6)];
                } else if (Chance(8)) {
                    // Tried only when the feature draw failed, so a cell holds one or the other
                    // and about 7 percent hold a structure (0.9 x 8).
                    cell.objectKind = CELL_OBJECT_STRUCTURE;
                    cell.subType = Pick(1, 11);
                    cell.owner = cell.subType == 1 ? 0 : Pick(0, 4);
                }
            }
        // One cost in six is zero, which closes that terrain to the type; two in six are 1.
        static const float kCosts[] = {0.0f, 1.0f, 1.0f, 1.5f, 2.0f, 3.0f};
        for (int t = 1; t < UNIT_TYPE_COUNT; ++t) {
            UnitTerrainCosts& c = world.field.costs.rows[t];
            for (float* v : {&c.feature, &c.feature2, &c.paved, &c.land, &c.sea, &c.shore, &c.river})
                *v = kCosts[Pick(0, 5)];
            UnitBasicParams& p = world.factory.rows[t];
            p.minRange = Pick(0, 3);
            // Drawn from minRange upwards, so a type's own range is never inverted: a minimum of 3
            // gives a maximum of 3 to 5.
            p.maxRange = Pick(p.minRange, 5);
            p.lineOfFire = Chance(50);
            p.maxAmmo = Chance(30) ? 2 : 0;
            // Needs the cost row filled just above, since Budget scales by the type's cheapest
            // cost.
            p.movePoints = Budget(UnitType(t), 5);
        }
        // Has to follow the cell loop, because the structures are made from what the cells hold.
        world.structures.BuildFromGrid(grid);
        for (int s = 0; s < STRUCTURE_SLOTS; ++s)
            if (Structure* st = world.structures.GetStructure(s)) {
                structures.push_back(st);
                if (Chance(20))
                    AddCapturePoints(*st, 1.0f, Pick(1, 4));
            }
        int count = Pick(1, 9);
        static const UnitType kTypes[] = {UT_TROOPER,   UT_ENGINEER, UT_APC,       UT_FERRY,
                                          UT_SKYHOOK,   UT_ANTIAIR,  UT_DOOR,      UnitType(11),
                                          UnitType(13), UnitType(3), UnitType(16), UnitType(20)};
        for (int i = 0; i < count; ++i) {
            HexCoord h = RegionHex();
            UnitType type = kTypes[Pick(0, 11)];
            Unit* u = world.Spawn(Pick(1, 4), type, h.column, h.row);
            // A spawn can come back empty, so there may be fewer units than count, or none at all;
            // the test skips a seed without units.
            if (!u)
                continue;
            UnitFields& f = u->Fields();
            f.airborne = u->IsAircraft() && Chance(60);
            f.movePoints = Chance(80) ? Budget(type, 5) : 0.0f;
            f.actionsTaken = Chance(20);
            f.ammo = Pick(0, 2);
            f.showOdds = Chance(20);
            units.push_back(u);
        }
        // A carried unit now and then, on its carrier's hex.
        if (units.size() >= 2 && Chance(40)) {
            // Only the first two units are tried, and both must be free of cargo and carrier, so
            // no chain or double load arises. The two ids and the shared hex are set together to
            // keep the link consistent from both sides.
            Unit* carrier = units[0];
            Unit* cargo = units[1];
            if (carrier->IsTransport() && carrier->Fields().cargoId == 0 && cargo->Fields().cargoId == 0 &&
                cargo->Fields().carrierId == 0 && carrier->Fields().carrierId == 0) {
                carrier->Fields().cargoId = cargo->GetId();
                cargo->Fields().carrierId = carrier->GetId();
                cargo->Fields().hex = carrier->GetHex();
            }
        }
        world.list.SetCurrentIndex(Pick(-1, 3));
        if (FakeAiPlayer* ai = world.Ai(TEAM_ENEMY))
            for (Unit* u : units)
                if (u->GetTeamKind() == TEAM_ENEMY && Chance(20))
                    ai->SetUnitHold(u->GetId(), true);
        // Earlier fills left marks, points and flags behind.
        for (int i = 0; i < HEX_CELL_COUNT; ++i) {
            // The fills meet these leftovers as they are, so a shortcut that assumed a clean layer
            // would show up as a difference. Marks run from 1 to 5 and points from 0 to 4.0 in
            // tenths.
            start.overlay[i] = Chance(10) ? uint16_t(Pick(0, 0x3FFF)) : 0;
            start.stepMark[i] = Chance(15) ? uint16_t(Pick(1, 5)) : 0;
            start.movePoints[i] = Chance(10) ? float(Pick(0, 40)) * 0.1f : 0.0f;
        }
    }

    std::vector<int> initialOdds;
    std::vector<int> initialSelection;
    // Odds and selection are kept in the units and structures, not in the layer, so copying start
    // does not bring them back. They must be saved before the first run and restored before each
    // later one.
    void SaveDisplays()
    {
        initialOdds.clear();
        initialSelection.clear();
        for (Unit* u : units)
            initialOdds.push_back(u->GetShowOdds());
        for (Structure* s : structures)
            initialSelection.push_back(s->IsSelected());
    }
    void RestoreDisplays()
    {
        // Values are matched to units by index, so the lists must not change between saving and
        // restoring.
        for (size_t i = 0; i < units.size(); ++i)
            units[i]->SetShowOdds(initialOdds[i], nullptr);
        for (size_t i = 0; i < structures.size(); ++i)
            structures[i]->SetSelected(initialSelection[i] != 0, nullptr);
    }

    // Reads the displays from the live objects, so it has to be called after a run and before
    // RestoreDisplays.
    Snapshot Take(const HexScratchLayer& l) const
    {
        Snapshot s;
        s.overlay.assign(l.overlay, l.overlay + HEX_CELL_COUNT);
        s.stepMark.assign(l.stepMark, l.stepMark + HEX_CELL_COUNT);
        s.movePoints.assign(l.movePoints, l.movePoints + HEX_CELL_COUNT);
        s.unitWeight.assign(l.unitWeight, l.unitWeight + HEX_CELL_COUNT);
        // Flattens the table cell by cell: the entry for cell i and type t lands at i x
        // UNIT_TYPE_COUNT + t.
        s.threat.assign(&l.threat[0][0], &l.threat[0][0] + HEX_CELL_COUNT * UNIT_TYPE_COUNT);
        for (Unit* u : units)
            s.odds.push_back(u->GetShowOdds());
        for (Structure* st : structures)
            s.selected.push_back(st->IsSelected());
        return s;
    }
};

void ExpectSameLayer(const Snapshot& a, const Snapshot& b, const char* what, uint32_t seed)
{
    // A failed ASSERT leaves only this function; Compare carries on, and the test's loop stops at
    // the end of that seed.
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        ASSERT_EQ(a.overlay[i], b.overlay[i]) << what << " overlay, seed " << seed << " cell " << i
                                              << " marks " << a.stepMark[i] << " " << b.stepMark[i];
        ASSERT_EQ(a.stepMark[i], b.stepMark[i]) << what << " step mark, seed " << seed << " cell " << i;
        // Compares bytes, not values, so 0.0 against -0.0 or a difference in the last bit fails.
        ASSERT_EQ(std::memcmp(&a.movePoints[i], &b.movePoints[i], sizeof(float)), 0)
            << what << " move points " << a.movePoints[i] << " vs " << b.movePoints[i] << ", seed " << seed
            << " cell " << i;
    }
    ASSERT_EQ(a.threat, b.threat) << what << " threat, seed " << seed;
    ASSERT_EQ(std::memcmp(a.unitWeight.data(), b.unitWeight.data(), a.unitWeight.size() * sizeof(float)), 0)
        << what << " weight, seed " << seed;
}

// Runs one entry point both ways from the same start: the plain recursion on one layer with
// displays on, the fills on another with displays on, then the fills with displays off.
template <typename Literal, typename Pruned>
void Compare(RandomBattle& b, uint32_t seed, const char* what, Literal literal, Pruned pruned,
             bool decidedCase = false)
{
    // Saves the displays first, as the plain run below may change them. The callbacks must do the
    // same work each time they are called, because pruned runs twice.
    b.SaveDisplays();
    HexScratchLayer reference = b.start;
    LiteralFills plain(b.world.Grid(), b.world.field.costs, b.world.list, reference, &b.lof_);
    int literalCount = literal(plain);
    Snapshot expected = b.Take(reference);

    b.RestoreDisplays();
    HexScratchLayer& main = b.world.Grid().MainLayer();
    // The context below names no layer, so the fills write to the grid's main layer; it is
    // overwritten here to begin exactly like the reference.
    main = b.start;
    FillContext on;
    int count = pruned(on);
    Snapshot got = b.Take(main);
    ExpectSameLayer(expected, got, what, seed);
    ASSERT_EQ(literalCount, count) << what << " count, seed " << seed;
    ASSERT_EQ(expected.odds, got.odds) << what << " odds, seed " << seed;
    // For an engineer with a minimum range of 2 or more the selection is left out here; layers,
    // count and odds are still compared.
    if (!decidedCase) {
        ASSERT_EQ(expected.selected, got.selected) << what << " selection, seed " << seed;
    }

    b.RestoreDisplays();
    HexScratchLayer planner = b.start;
    // Main is put back to start although this run works on planner, so that a stray write to it
    // shows in the last comparison.
    main = b.start;
    FillContext off;
    off.layer = &planner;
    off.effects = false;
    int quietCount = pruned(off);
    Snapshot quiet = b.Take(planner);
    ExpectSameLayer(expected, quiet, what, seed);
    // Without displays the count leaves out units that showed odds before the call.
    bool noOddsBefore = std::count(b.initialOdds.begin(), b.initialOdds.end(), 1) == 0;
    if (noOddsBefore) {
        ASSERT_EQ(literalCount, quietCount) << what << " quiet count, seed " << seed;
    }
    ASSERT_EQ(quiet.odds, b.initialOdds) << what << " quiet odds, seed " << seed;
    ASSERT_EQ(quiet.selected, b.initialSelection) << what << " quiet selection, seed " << seed;
    // Covers the bytes ahead of fillStamp only; that field and whatever is declared after it may
    // differ.
    ASSERT_EQ(std::memcmp(&main, &b.start, offsetof(HexScratchLayer, fillStamp)), 0)
        << what << " quiet fill wrote the main layer, seed " << seed;
    b.RestoreDisplays();
}

TEST(RangeFillDifferential, RandomSmallMapsMatchThePlainRecursions)
{
    // Sanitized builds run much slower, so they get fewer seeds.
    const uint32_t seeds = testbuild::kSanitized ? 600 : 2500;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        RandomBattle b(seed);
        HexGrid& grid = b.world.Grid();
        if (b.units.empty())
            continue;
        Unit& unit = *b.units[b.Pick(0, int(b.units.size()) - 1)];
        int minimum, maximum;
        unit.GetAttackRange(minimum, maximum);
        bool decided = unit.GetType() == UT_ENGINEER && minimum >= 2;
        bool check = b.Chance(50);

        // The comma gives 0 as the result of a fill that returns nothing, so the count check
        // passes trivially here; CountTargetsInRange is where it bites.
        Compare(
            b, seed, "MarkUnitRanges", [&](LiteralFills& l) { return l.MarkUnitRanges(unit, check), 0; },
            [&](const FillContext& c) { return grid.MarkUnitRanges(unit, check, c), 0; }, decided);
        Compare(
            b, seed, "MarkStrikeReach", [&](LiteralFills& l) { return l.MarkStrikeReach(unit), 0; },
            [&](const FillContext& c) { return grid.MarkStrikeReach(unit, c), 0; });
        Compare(
            b, seed, "CountTargetsInRange", [&](LiteralFills& l) { return l.CountTargetsInRange(unit); },
            [&](const FillContext& c) { return grid.CountTargetsInRange(unit, c); }, decided);

        // Direct fills from any hex, twice over without clearing in between.
        HexCoord from = b.RegionHex();
        // Every random value is drawn before the callbacks are built. A draw inside one would give
        // the plain and the pruned run different input.
        float p = b.Budget(unit.GetType(), 5);
        float p2 = b.Budget(unit.GetType(), 4);
        Compare(
            b, seed, "FloodMoveRange",
            [&](LiteralFills& l) {
                l.FloodMoveRange(from, unit, p);
                l.FloodMoveRange(unit.GetHex(), unit, p2);
                return 0;
            },
            [&](const FillContext& c) {
                grid.FloodMoveRange(from, unit, p, c);
                grid.FloodMoveRange(unit.GetHex(), unit, p2, c);
                return 0;
            });
        Compare(
            b, seed, "FloodCargoRange",
            [&](LiteralFills& l) {
                l.FloodCargoRange(from, unit, p);
                l.FloodCargoRange(from, unit, p2);
                return 0;
            },
            [&](const FillContext& c) {
                grid.FloodCargoRange(from, unit, p, c);
                grid.FloodCargoRange(from, unit, p2, c);
                return 0;
            });
        // These are independent draws, so the maximum can lie below the minimum (3 and 1) and the
        // starting step can already lie beyond the maximum (2 and 0).
        int mn = b.Pick(0, 3), mx = b.Pick(0, 5), level = b.Pick(0, 5), s = b.Pick(0, 2);
        // About one seed in seven passes no unit, to both the attack and the strike fills.
        Unit* who = b.Chance(15) ? nullptr : &unit;
        Compare(
            b, seed, "FloodAttackRange",
            [&](LiteralFills& l) {
                l.FloodAttackRange(from, s, mn, mx, level, who);
                l.FloodAttackRange(from, 0, mn, mx, level, who);
                return 0;
            },
            [&](const FillContext& c) {
                grid.FloodAttackRange(from, s, mn, mx, level, who, c);
                grid.FloodAttackRange(from, 0, mn, mx, level, who, c);
                return 0;
            },
            who && who->GetType() == UT_ENGINEER && mn >= 2);
        Compare(
            b, seed, "FloodStrikeRange",
            [&](LiteralFills& l) {
                l.FloodStrikeRange(from, s, mn, mx, level, who);
                l.FloodStrikeRange(unit.GetHex(), 0, mn, mx, level, who);
                return 0;
            },
            [&](const FillContext& c) {
                grid.FloodStrikeRange(from, s, mn, mx, level, who, c);
                grid.FloodStrikeRange(unit.GetHex(), 0, mn, mx, level, who, c);
                return 0;
            });
        Compare(
            b, seed, "MarkHexesWithin",
            [&](LiteralFills& l) {
                l.MarkHexesWithin(from, s, mx);
                l.MarkHexesWithin(from, 0, mx);
                return 0;
            },
            [&](const FillContext& c) {
                grid.MarkHexesWithin(from, s, mx, c);
                grid.MarkHexesWithin(from, 0, mx, c);
                return 0;
            });
        Compare(
            b, seed, "AddThreat sequence", [&](LiteralFills& l) { return l.AddThreatSequence(unit), 0; },
            [&](const FillContext& c) {
                // Picks the planner's layer in the quiet run and the main one otherwise. The
                // clearing must hit the layer the fills then write to, and it wipes start's
                // leftover marks, points and flags, which the other comparisons keep.
                HexScratchLayer& l = c.layer ? *c.layer : grid.MainLayer();
                l.ClearStepMarks();
                l.FillMovePoints(0.0f);
                l.ClearOverlayFlags(0xFFFF);
                grid.MarkAttackRangeFrom(unit, unit.GetHex(), false, false, c);
                grid.FloodAttackRange(unit.GetHex(), 0, minimum, maximum, grid.GetCell(unit.GetHex())->level,
                                      &unit, c);
                return 0;
            },
            decided);
        // Asserts inside Compare do not end the test by themselves. Stopping here keeps the report
        // to the first seed that fails.
        if (HasFatalFailure())
            return;
    }
}

} // namespace
