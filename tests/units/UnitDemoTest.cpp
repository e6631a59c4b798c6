// The units' resources from the demo archive: the effect prototypes with their one-shot flags
// and, once the archive holds a model for every type, a tint on every type.
#include <gtest/gtest.h>

#include <memory>

#include "UnitTestSupport.h"
#include "scene/ParticleEmitter.h"
#include "scene/SceneNode.h"
#include "units/UnitResources.h"

#ifdef ZYFOR_PROGRAM_DIR
#include "scene/DemoSceneTestBase.h"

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

class UnitDemoTest : public DemoSceneTestBase<>
{
protected:
    void SetUp() override
    {
        battle = std::make_unique<UnitBattle>();
        DemoSceneTestBase::SetUp();
        LoadUnitResources();
    }
    void TearDown() override
    {
        battle.reset();
        ReleaseUnitResources();
        DemoSceneTestBase::TearDown();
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
        EXPECT_GT(u->GetModel()->GetChildCount(), 0) << GetUnitModelPath(t);
    }
}

} // namespace

#endif
