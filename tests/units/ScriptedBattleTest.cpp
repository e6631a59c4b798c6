// The scripted battle on Coast from the built demo archive, headless: real teams and units, the
// default hosts but the battle-zoom flag, a frame every 1/60 s. One seed played twice gives one
// hit log, with the zoom flag off and on; every order the driver gives is one the rules allow
// (the units took it); every class acts; and once the Engineer has its class the battle ends
// with green's HQ taken on the expected day within the step budget.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ScriptedBattle.h"
#include "battle/Level.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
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
        p.result = b.GetResult();
        p.day = b.GetDay();
        p.steps = b.GetSteps();
        p.acted = b.GetActedTypes();
        p.orders = b.GetOrdersGiven();
        return p;
    }

    std::unique_ptr<DemoArchiveMount> archive;
};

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
