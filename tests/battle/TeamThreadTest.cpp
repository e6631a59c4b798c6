// The planning thread against the main thread on the teams: lock-free lookups and purchases on
// one side, spawns and restores on the other, boarding, transfers and removal only while the
// planner waits. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "BattleFakes.h"
#include "battle/PathSearch.h"

namespace {

// A unit as the lookups may see it: published only once its id, type, hex and health are set.
bool FullyBuilt(const Unit* u)
{
    return u && u->GetId() != 0 && IsValidUnitType(u->GetType()) && IsValidHex(u->Fields().hex) &&
           u->GetHealth() == 1.0f && u->GetTeam() != nullptr;
}

TEST(TeamThreads, PlannerLooksUpAndBuysWhileMainSpawns)
{
    BattleWorld w;
    Team* blue = w.list.FindOrCreateTeam(TEAM_BLUE);
    Team* enemy = w.list.FindOrCreateTeam(TEAM_ENEMY);
    FakeAiPlayer* ai = w.Ai(TEAM_ENEMY);
    constexpr int kRounds = 12;
    std::barrier<> sync(2);
    std::atomic<int> bad{0};
    std::atomic<int> bought{0};

    // The planner thinks from before its thread starts until the barrier, as a real one does.
    ai->thinking = true;
    std::thread planner([&] {
        Route route;
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < 40; ++i) {
                HexCoord h = MakeHexCoord((i * 7 + round) % HEX_COLUMNS, (i * 3) % 36);
                const Unit* seen[] = {w.list.FindUnitAt(h, ai), w.list.FindAirUnitAt(h, ai),
                                      w.list.FindUnitAt(h), enemy->FindUnitAt(h, ai)};
                for (const Unit* u : seen)
                    if (u && !FullyBuilt(u))
                        ++bad;
                const Unit* byId = w.list.FindUnitById(i + 1);
                if (byId && (byId->GetId() != i + 1 || !FullyBuilt(byId)))
                    ++bad;
            }
            if (blue->CountLiveUnits() < 0 || enemy->CountEngineers() < 0)
                ++bad;
            const Unit* truck = blue->FindClosestUnitOfType(MakeHexCoord(20, 20), UT_TRUCK, route,
                                                            PATH_AVOID_UNITS, false, false);
            if (truck && !FullyBuilt(truck))
                ++bad;
            for (int k = 0; k < 2; ++k)
                if (enemy->CreateUnplacedUnit(UT_TROOPER, MakeHexCoord(40, 2 + k)) != 0)
                    ++bought;
            sync.arrive_and_wait(); // main boards, transfers and removes now
            sync.arrive_and_wait();
        }
    });

    int nextColumn = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            int c = nextColumn++;
            blue->SpawnUnit(k ? UT_TRUCK : UT_LIGHT_TANK, MakeHexCoord(c % 30, 5 + c / 30), 0, false, 1.0f);
        }
        SavedUnitRecord r;
        r.type = UT_ENGINEER;
        r.id = 10000 + round;
        r.hex = MakeHexCoord(round, 30);
        r.health = 1.0f;
        enemy->RestoreUnit(r);
        sync.arrive_and_wait();
        // The planner waits: links, transfers and deletion are safe now.
        ai->thinking = false;
        int apc = blue->SpawnUnit(UT_APC, MakeHexCoord(round, 20), 0, false, 1.0f);
        blue->SpawnUnit(UT_GRUNT, MakeHexCoord(round, 20), 0, false, 1.0f);
        if (Unit* t = blue->FindUnitById(apc); t && round % 3 == 0)
            blue->TransferUnit(t, TEAM_ENEMY);
        if (Unit* old = blue->GetUnit(0))
            old->SetState(UNIT_DEAD);
        w.list.RemoveDeadUnits();
        ai->thinking = true;
        sync.arrive_and_wait();
    }
    ai->thinking = false;
    planner.join();
    EXPECT_EQ(bad, 0);
    EXPECT_GT(bought, 0);
    // The restored engineers keep their records, the four APCs brought theirs; every purchase
    // went at a removal.
    EXPECT_EQ(ai->Records().size(), size_t(kRounds + 4));
    EXPECT_EQ(enemy->CountLiveUnits(), kRounds + 4); // and four APCs came over
}

} // namespace
