// The planner's fills and threat map on its own layer, without display effects and with line of
// fire, while the main thread shows a selection on the main layer and draws its markers. Run under
// ThreadSanitizer: no race, and each side's results as on one thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "BattleFakes.h"
#include "FillTestUnits.h"
#include "MarkerTestSupport.h"
#include "scene/RenderList.h"

namespace {

// A byte comparison of everything laid out before fillStamp; the stamp and what follows may differ
// between equal results.
bool SameLayer(const HexScratchLayer& a, const HexScratchLayer& b)
{
    return std::memcmp(&a, &b, offsetof(HexScratchLayer, fillStamp)) == 0;
}

TEST(RangeFillThreads, PlannerFillsWhileMainShowsASelection)
{
    MarkerTables tables;
    BattleWorld w;
    HexGrid& grid = w.Grid();
    grid.SetTeamList(&w.list);
    // The answer depends on the box centre alone and touches no shared state, so both threads get
    // the same result in any order. It blocks some shots and lets others pass.
    BoxLineOfFire lof(
        [](const LineOfFireBox& box) { return int(std::floor(box.centre.x + box.centre.z)) % 4 == 0; });
    grid.SetLineOfFire(&lof);
    for (UnitBasicParams& row : w.factory.rows) {
        row.movePoints = 6.0f;
        row.minRange = 1;
        row.maxRange = 4;
        row.lineOfFire = 1;
    }
    Team* blue = w.list.FindOrCreateTeam(TEAM_BLUE);
    Team* enemy = w.list.FindOrCreateTeam(TEAM_ENEMY);
    FakeAiPlayer* ai = w.Ai(TEAM_ENEMY);
    for (int i = 0; i < 12; ++i) {
        Unit* u = blue->AddUnit(std::make_unique<ThreatUnit>(UT_TROOPER, blue, 1000 + i));
        u->SetHex(MakeHexCoord(4 + i * 3, 10 + i % 5));
        w.Spawn(TEAM_ENEMY, i % 3 ? UT_TROOPER : UT_ARTILLERY, 5 + i * 3, 14 + i % 4);
    }
    Unit* selected = blue->GetUnit(0);
    Unit* planned = enemy->GetUnit(2);
    selected->SetMovePoints(6.0f);

    // One full planner turn on the given layer. All its calls share one context; the pose is
    // changed just before the last fill.
    auto plan = [&](HexScratchLayer& layer, int& targets) {
        FillContext c;
        c.layer = &layer;
        c.view = ai;
        c.effects = false;
        grid.BuildThreatMap(*enemy, c);
        grid.MarkStrikeReach(*planned, c);
        // The strike reach has just used this layer, and FloodMoveRange is called directly, so
        // step marks and move points are reset by hand first.
        layer.ClearStepMarks();
        layer.FillMovePoints(0.0f);
        grid.FloodMoveRange(planned->GetHex(), *planned, 6.0f, c);
        targets = grid.CountTargetsInRange(*planned, c);
        c.pose.hex = MakeHexCoord(20, 20);
        grid.MarkAttackRangeFrom(*planned, planned->GetHex(), false, true, c);
    };
    // Each side alone first.
    auto planAlone = std::make_unique<HexScratchLayer>();
    int targetsAlone = 0;
    plan(*planAlone, targetsAlone);
    grid.MarkUnitRanges(*selected, true);
    auto mainAlone = std::make_unique<HexScratchLayer>(grid.MainLayer());
    RenderItems items(4096, true);
    const int markersAlone = grid.DrawOverlays(items);

    // Set before the thread starts and taken back after the join, so the flag is not written while
    // the planner runs.
    ai->thinking = true;
    std::atomic<bool> planSame{true};
    std::thread planner([&] {
        // One layer serves all six rounds, so each round also has to cope with the marks of the
        // one before.
        auto layer = std::make_unique<HexScratchLayer>();
        for (int round = 0; round < 6; ++round) {
            int targets = 0;
            plan(*layer, targets);
            if (!SameLayer(*layer, *planAlone) || targets != targetsAlone)
                planSame = false;
        }
    });
    // Needs no atomic: the main thread alone reads and writes it.
    bool mainSame = true;
    for (int round = 0; round < 30; ++round) {
        grid.MarkUnitRanges(*selected, true);
        mainSame = mainSame && SameLayer(grid.MainLayer(), *mainAlone);
        items.Clear();
        mainSame = mainSame && grid.DrawOverlays(items) == markersAlone;
    }
    planner.join();
    ai->thinking = false;
    EXPECT_TRUE(planSame);
    EXPECT_TRUE(mainSame);
    // Two empty results would also be equal, so both sides must have found something.
    EXPECT_GT(targetsAlone, 0);
    EXPECT_GT(markersAlone, 0);
    // The blocker is a local declared after the world and is destroyed before it, so the grid must
    // let go of it here.
    grid.SetLineOfFire(nullptr);
}

} // namespace
