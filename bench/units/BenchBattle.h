// What the units benchmarks share to run a battle without a program: a frame timer the
// benchmark moves by hand, the units' host giving it, the game's host giving one world scene,
// and the eight projectiles the fixed-step benchmarks keep in flight.
#pragma once

#include <cstdint>

#include "battle/BattleHosts.h"
#include "core/FrameTimer.h"
#include "units/ProjectileLaunch.h"
#include "units/ProjectileManager.h"
#include "units/UnitBase.h"
#include "units/UnitsHost.h"

#ifdef ZYFOR_PROGRAM_DIR
#include "core/Engine.h"
#include "scene/Mesh.h"
#include "scene/SceneSteps.h"
#include "tests/core/DemoArchiveMount.h"
#include "units/UnitResources.h"
#endif

class BenchTimer : public FrameTimer
{
public:
    BenchTimer() { Restart(); }
    uint32_t RawTicks() override { return ++ticks; }
    double ElapsedMilliseconds() override { return nowMs; }
    double nowMs = 0.0;
    uint32_t ticks = 1;
};

class BenchHost : public UnitsHost
{
public:
    const FrameTimer* GetFrameTimer() const override { return &timer; }
    BenchTimer timer;
};

class BenchGame : public GameHost
{
public:
    SceneNode* GetWorldScene() const override { return world; }
    SceneNode* GetExplosionScene() const override { return world; }
    SceneNode* world = nullptr;
};

// Six rockets climbing before they turn home and two shells fired away from the target, all
// still flying 71 steps after the launch.
inline void LaunchEightProjectiles(ProjectileManager& projectiles, UnitBase& attacker, UnitBase& target)
{
    projectiles.Clear();
    Matrix4 up;
    up.SetIdentity();
    up.SetFromDirection(Vec3(0.0f, 1.0f, 0.1f));
    up.row[3].Assign(attacker.GetTopPosition());
    projectiles.FireRocketBarrage(up, attacker, target);
    Matrix4 away = up;
    away.SetFromDirection(Vec3(-1.0f, 0.5f, 0.0f));
    projectiles.FireShell(SHELL_FIRE_ANGLE, away, attacker, target);
    projectiles.FireShell(SHELL_FIRE_ANGLE, away, attacker, target);
    // Past the rockets' start delays: all eight move.
    for (int i = 0; i < 41; ++i)
        projectiles.Step();
}

// The unit resources from the demo archive beside the programs, with the scene's hooks for
// meshes and their materials as an engine's start-up sets them; true when every type has its
// model. False in a build without the archive.
inline bool LoadDemoUnitResources()
{
#ifdef ZYFOR_PROGRAM_DIR
    {
        EngineSteps steps;
        InstallSceneSteps(steps);
        InitMeshTable(4096);
        DemoArchiveMount archive(ZYFOR_PROGRAM_DIR);
        LoadUnitResources();
    }
    bool all = true;
    for (int t = UT_TROOPER; t <= UT_DOOR; ++t)
        all = all && GetUnitPrototype(t) != nullptr;
    return all;
#else
    return false;
#endif
}
