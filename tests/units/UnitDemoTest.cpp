// The units' resources from the demo archive as start-up loads them: the effect prototypes with
// their one-shot flags, and a unit of every type made by the factory shows its team's tint.
#include <gtest/gtest.h>

#include <memory>

#include "UnitTestSupport.h"
#include "scene/ParticleEmitter.h"
#include "scene/SceneNode.h"
#include "units/UnitResources.h"

#ifdef ZYFOR_PROGRAM_DIR
#include "core/DemoArchiveMount.h"
#include "render/RenderTestSupport.h"
#include "scene/SceneSteps.h"

namespace {

// Every emitter of the tree plays once (or every one loops).
bool EmittersAre(const SceneNode* node, bool oneShot)
{
    if (const ParticleEmitter* e = node->GetEmitter(); e && (e->settings.oneShot != 0) != oneShot)
        return false;
    for (const SceneNode* child : node->children)
        if (!EmittersAre(child, oneShot))
            return false;
    return true;
}

// The resources as start-up loads them, on the null device's engine (its mesh and material
// tables), then a battle of units made from them.
class UnitDemoTest : public RenderEngineTest
{
protected:
    void InstallMoreSteps(EngineSteps& steps) override { InstallSceneSteps(steps); }
    void SetUp() override
    {
        if (!Start())
            GTEST_SKIP() << "no render device";
        {
            DemoArchiveMount archive(ZYFOR_PROGRAM_DIR);
            ASSERT_GE(archive.MountedCount(), 1);
            LoadUnitResources();
        }
        battle = std::make_unique<UnitBattle>();
    }
    void TearDown() override
    {
        battle.reset();
        ReleaseUnitResources();
        RenderEngineTest::TearDown();
    }
    std::unique_ptr<UnitBattle> battle;
};

TEST_F(UnitDemoTest, EffectsLoadWithTheirOneShotFlags)
{
    // The level's flare and the structures' fireworks come with the archive from the start.
    EXPECT_NE(GetFlareTemplate(), nullptr);
    for (FireworksColour c : {FIREWORKS_RED, FIREWORKS_GREEN, FIREWORKS_YELLOW})
        EXPECT_NE(GetFireworksTemplate(c), nullptr) << c;
    for (int e = 0; e < UNIT_EFFECT_COUNT; ++e) {
        if (const SceneNode* prototype = GetUnitEffectPrototype(e)) {
            EXPECT_TRUE(EmittersAre(prototype, IsOneShotUnitEffect(e))) << GetUnitEffectPath(e);
        }
    }
}

TEST_F(UnitDemoTest, EveryTypeIsTinted)
{
    for (int t = UT_TROOPER; t <= UT_DOOR; ++t)
        if (!GetUnitPrototype(t))
            GTEST_SKIP() << "the archive has no model \"" << GetUnitModelPath(t) << "\" yet";
    for (int t = UT_TROOPER; t <= UT_DOOR; ++t) {
        UnitBase* u = battle->Spawn(TEAM_BLUE, UnitType(t), MakeHexCoord(t % 12, 2 * (t / 12)));
        ASSERT_NE(u, nullptr) << t;
        EXPECT_NE(u->GetTintMaterial(), 0)
            << GetUnitModelPath(t) << " shows no \"" << u->GetMaterialName() << "\"";
    }
}

} // namespace

#endif
