// The scripted battle on Coast from the built demo archive, headless: real teams and units, the
// default hosts but the battle-zoom flag, a frame every 1/60 s. One seed played twice gives one
// hit log, with the zoom flag off and on; every order the driver gives is one the rules allow
// (the units took it); every class acts; and once the Engineer has its class the battle ends
// with green's HQ taken on the expected day within the step budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ScriptedBattle.h"
#include "battle/Level.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "units/ProjectileLaunch.h"
#include "units/UnitBase.h"
#include "units/UnitResources.h"
#include "units/UnitTables.h"
#include "units/UnitTypes.h"
#include "units/classes/UnitClassMakers.h"

#ifdef ZYFOR_PROGRAM_DIR
#include "core/DemoArchiveMount.h"
#include "render/RenderTestSupport.h"
#include "scene/SceneSteps.h"

namespace {

struct Played
{
    std::string hits;
    std::vector<ScriptedBattleHit> log;
    int result = 0;
    int day = 0;
    long steps = 0;
    uint32_t acted = 0;
    int orders = 0;
    bool loaded = false;
};

class ScriptedBattleTest : public RenderEngineTest
{
protected:
    void InstallMoreSteps(EngineSteps& steps) override { InstallSceneSteps(steps); }
    void SetUp() override
    {
        if (!Start())
            GTEST_SKIP() << "no render device";
        archive = std::make_unique<DemoArchiveMount>(ZYFOR_PROGRAM_DIR);
        ASSERT_GE(archive->MountedCount(), 1);
        LoadUnitResources();
        InstallUnitEntryPoints();
    }
    void TearDown() override
    {
        if (archive)
            ReleaseUnitResources();
        archive.reset();
        RenderEngineTest::TearDown();
    }

    static Played Play(bool zoom, uint32_t seed)
    {
        Played p;
        HeadlessBattle battle;
        p.loaded = battle.Load(SCRIPTED_BATTLE_MAP, zoom, seed);
        if (!p.loaded)
            return p;
        ScriptedBattle& b = battle.Play();
        p.hits = b.FormatHits();
        p.log = b.GetHits();
        p.result = b.GetResult();
        p.day = b.GetDay();
        p.steps = b.GetSteps();
        p.acted = b.GetActedTypes();
        p.orders = b.GetOrdersGiven();
        return p;
    }

    std::unique_ptr<DemoArchiveMount> archive;
};

// The combat rules as this test reads them, on the loaded tables: the table's factor times the
// promotion's, times the attacker's health (at least a fifth) when its attack began, split evenly
// over the volley, each projectile's part rounded up to hundredths as a hit takes it. The battle
// is pass-and-play, so no difficulty enters. A landed aircraft the table cannot hit is hit as an
// APC.
int VolleyShares(UnitType attacker)
{
    switch (attacker) {
    case UT_FIGHTER:
        return SALVO_ROCKETS;
    case UT_MLRS:
        return BARRAGE_ROCKETS;
    case UT_ANTIAIR:
    case UT_AEGIS:
        return FLAK_BURSTS;
    default:
        return 1;
    }
}

int ShareHundredths(const ScriptedBattleHit& h)
{
    const float promotions[3] = {1.0f, 1.5f, 2.5f};
    const float promotion = promotions[std::clamp(h.attackerPromotion, 0, 2)];
    float f = GetUnitTables().GetDamage(h.attackerType, h.targetType) * promotion;
    if (f == 0.0f && IsAirType(h.targetType) && !h.targetAirborne)
        f = GetUnitTables().GetDamage(h.attackerType, UT_APC) * promotion;
    const float share = f * std::max(h.attackerHealth, 0.2f) / float(VolleyShares(h.attackerType));
    if (!(share > 0.0f))
        return 0;
    return int(std::min(share, 1.0f) * 100.0f + 0.999f);
}

// Each logged loss with an attack running on the target is a whole number of that volley's
// parts, one to all of them (parts landing on one step add up); a loss that kills takes what was
// left, at most the whole volley. Losses the log names no attacker for (no attack on the target
// this turn: a crash, a script) are left out; the count of checked hits must not be zero.
int ExpectHitsFollowTheRules(const std::vector<ScriptedBattleHit>& log)
{
    int checked = 0;
    for (const ScriptedBattleHit& h : log) {
        if (!h.attackerId)
            continue;
        SCOPED_TRACE(testing::Message()
                     << "day " << h.day << " step " << h.step << ": " << h.attackerId << " ("
                     << GetUnitTypeKey(h.attackerType) << ") hits " << h.targetId << " ("
                     << GetUnitTypeKey(h.targetType) << ") " << h.before << " -> " << h.after);
        const int part = ShareHundredths(h);
        const int shares = VolleyShares(h.attackerType);
        const int loss = int(std::lround((double(h.before) - double(h.after)) * 100.0));
        EXPECT_GT(part, 0);
        if (part <= 0)
            continue;
        if (h.after > 0.0f) {
            EXPECT_EQ(loss % part, 0) << "part " << part;
            EXPECT_GE(loss / part, 1) << "part " << part;
            EXPECT_LE(loss / part, shares) << "part " << part;
        } else {
            EXPECT_GT(loss, 0);
            EXPECT_LE(loss, part * shares) << "part " << part;
        }
        ++checked;
    }
    return checked;
}

// Whether the factory gives the Engineer its own class (the capture needs it).
bool EngineerHasItsClass()
{
    return MakeInfantryUnit(UT_ENGINEER, nullptr) != nullptr;
}

TEST_F(ScriptedBattleTest, OneSeedPlaysOneBattleWithTheZoomOffAndOn)
{
    for (bool zoom : {false, true}) {
        SCOPED_TRACE(zoom ? "zoom on" : "zoom off");
        const Played first = Play(zoom, 1234u);
        ASSERT_TRUE(first.loaded);
        const Played second = Play(zoom, 1234u);
        EXPECT_EQ(first.hits, second.hits);
        const int checked = ExpectHitsFollowTheRules(first.log);
        EXPECT_GT(checked, 0);
        std::printf("%s: %d of %zu hits checked against the rules\n", zoom ? "zoom on" : "zoom off", checked,
                    first.log.size());
        EXPECT_EQ(first.steps, second.steps);
        EXPECT_EQ(first.day, second.day);
        EXPECT_GT(first.orders, 24);
        EXPECT_LE(first.steps, SCRIPTED_BATTLE_STEP_BUDGET);
        // Every type the map or the spawns bring carried out an order (the gate acts by being
        // hit, which needs a weapon class to hit it).
        for (int t = UT_TROOPER; t < UT_DOOR; ++t)
            EXPECT_TRUE(first.acted & (1u << t)) << GetUnitTypeKey(t);
        if (EngineerHasItsClass()) {
            EXPECT_EQ(first.result, WLC_NO_ENEMY_HQ) << first.hits;
            EXPECT_EQ(first.day, SCRIPTED_BATTLE_EXPECTED_DAY) << first.hits;
            EXPECT_LT(first.steps, SCRIPTED_BATTLE_STEP_BUDGET);
            // The gate took its hits too.
            EXPECT_TRUE(first.acted & (1u << UT_DOOR));
            EXPECT_FALSE(first.hits.empty());
        } else {
            // Plain units capture nothing: the script runs its days out.
            EXPECT_EQ(first.result, 0);
            EXPECT_GT(first.day, SCRIPTED_BATTLE_EXPECTED_DAY);
        }
    }
}

} // namespace

#endif
