// The turret rig tests' battle: the unit test battle with prototypes laid out as the rigged
// models are (a hull root "Unit" holding the turret, the gun under the turret, the tracks beside
// it), plain prototypes for the other types, and the process's projectiles cleared after each
// test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "UnitTestSupport.h"
#include "scene/SceneNode.h"
#include "units/ProjectileManager.h"
#include "units/UnitResources.h"
#include "units/classes/TurretRig.h"

namespace rigtest {

inline constexpr float kTurretY = 0.13f;
inline constexpr float kTurretZ = 0.02f;
inline constexpr float kGunY = 0.04f;
inline constexpr float kGunZ = -0.06f;
inline constexpr float kTrackX = 0.18f;

inline SceneNode* Part(SceneNode* parent, const char* name, float x, float y, float z)
{
    SceneNode* node = NodeInit(NodeTransform, name);
    node->local.row[3].Set(x, y, z);
    AttachChild(parent, node);
    return node;
}

// A rigged prototype as the model files lay it out; parts left out by the flags.
inline SceneNode* MakeRigPrototype(const TurretRigTable& t, bool withTurret = true, bool withGun = true)
{
    SceneNode* root = MakeTestPrototype("Unit", t.material);
    if (withTurret) {
        SceneNode* turret = Part(root, t.turret, 0.0f, kTurretY, kTurretZ);
        if (t.gun && withGun)
            Part(turret, t.gun, 0.0f, kGunY, kGunZ);
    }
    if (t.left)
        Part(root, t.left, -kTrackX, 0.0f, 0.0f);
    if (t.right)
        Part(root, t.right, kTrackX, 0.0f, 0.0f);
    return root;
}

// An effect prototype: an emitter root, or a plain node when `emitter` is false.
inline SceneNode* MakeEffectPrototype(bool emitter)
{
    return NodeInit(emitter ? NodeEmitter : NodeTransform, "effect");
}

class RigBattleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        battle = std::make_unique<UnitBattle>();
        for (int type = UT_TROOPER; type <= UT_DOOR; ++type) {
            const TurretRigTable* t = FindTurretRigTable(type);
            SetUnitPrototype(type, t ? MakeRigPrototype(*t) : MakeTestPrototype("Unit", "standardmaterial"));
        }
    }
    void TearDown() override
    {
        if (ProjectileManager* p = GetUnitsHost().GetProjectiles())
            p->Clear();
        battle.reset();
        for (int type = UT_TROOPER; type <= UT_DOOR; ++type)
            SetUnitPrototype(type, nullptr);
        for (int e = 0; e < UNIT_EFFECT_COUNT; ++e)
            SetUnitEffectPrototype(e, nullptr);
    }

    TurretRig* SpawnRig(int type, HexCoord hex, int kind = TEAM_BLUE)
    {
        UnitBase* u = battle->Spawn(kind, UnitType(type), hex);
        return dynamic_cast<TurretRig*>(u);
    }
    // A target standing at the bearing (degrees, the units' convention: atan2 of z over x) and
    // distance from the unit, at the same height.
    UnitBase* TargetAt(const UnitBase& from, float bearing, float distance = 3.0f)
    {
        UnitBase* t = battle->Spawn(TEAM_ENEMY, UT_LIGHT_TANK, MakeHexCoord(10, 10));
        const Vec3 p = from.Fields().position;
        const float r = bearing * 0.017453292f;
        t->Fields().position = Vec3(p.x + std::cos(r) * distance, p.y, p.z + std::sin(r) * distance);
        return t;
    }

    std::unique_ptr<UnitBattle> battle;
};

// Each rigged class's numbers, written out here rather than read from the class.
struct RigCase
{
    int type;
    const char* root;
    const char* material;
    float yawSnap, yawDivisor;
    int elevation; // 0 none, 1 aimed, 2 fixed 60
    float pitchSnap, pitchStep;
    float homePitchSnap, homePitchStep;
    float decay, slide;
    int moveSound, stopSound;
    bool tracks;
};

// The rig cases that every rigged class runs (bodies in VehicleUnitsTest.cpp; each family
// instantiates them with its classes).
class TurretRigTest : public RigBattleTest, public ::testing::WithParamInterface<RigCase>
{
};

} // namespace rigtest
