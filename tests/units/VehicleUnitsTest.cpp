// The land vehicles: each turreted class's aiming, return home, pose and shot as its own numbers
// say, the flak's looped fire and when a shot is over, the muzzle effects, a model without its
// parts, and the APC's, Truck's and every class's carrying, resupply, sounds and materials.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TurretRigTestSupport.h"
#include "battle/BattleHosts.h"
#include "battle/HexCoord.h"
#include "scene/ParticleEmitter.h"
#include "units/UnitOrders.h"
#include "units/classes/VehicleUnits.h"

namespace {

using rigtest::RigBattleTest;
using rigtest::RigCase;
using rigtest::TurretRigTest;

// clang-format off
const RigCase kVehicleRigs[] = {
    {UT_LIGHT_TANK, "LightTank", "standardmaterial", 2, 10, 1, 1.1f, 0.5f, 0.7f, 0.3f, 0.9f, 0.1f, 27, 28, true},
    {UT_MED_TANK, "MedTank", "Material", 2, 10, 1, 1.1f, 0.5f, 0.7f, 0.3f, 0.9f, 0.1f, 27, 28, true},
    {UT_HEAVY_TANK, "HeavyTank", "Material", 2, 10, 1, 1.1f, 0.5f, 0.7f, 0.3f, 0.9f, 0.2f, 27, 28, true},
    {UT_MLRS, "MLRS", "standardmaterial", 2, 10, 0, 0, 0, 0, 0, 0.8f, 0.05f, 29, 30, true},
    {UT_ARTILLERY, "Artillery", "standardmaterial", 2, 10, 2, 1.1f, 1.0f, 1.1f, 1.0f, 0.99f, 0.2f, 29, 30, true},
    {UT_ANTIAIR, "AntiAir", "standardmaterial", 1, 20, 1, 1.1f, 0.5f, 0.7f, 0.3f, 0.9f, 0.1f, 27, 28, true},
};
// clang-format on

// The turret covers its share of the remaining 30 degrees per step and snaps below its snap;
// the gun pitches at its rate to its elevation; only both on target, without a zoom, is done.
TEST_P(TurretRigTest, AimsAtTheTargetInItsOwnSteps)
{
    const RigCase& c = GetParam();
    TurretRig* u = SpawnRig(c.type, MakeHexCoord(4, 4));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->GetModel()->GetName().ToBytes(), c.root);
    EXPECT_EQ(u->GetMaterialName(), c.material);
    const float hull = float(DirectionToAngle(u->GetFacing()));
    UnitBase* target = TargetAt(*u, std::fmod(hull + 30.0f + 360.0f, 360.0f));

    float elevation = 0.0f;
    if (c.elevation == 2)
        elevation = 60.0f;
    if (c.elevation == 1) {
        const Vec3 v = target->GetTopPosition() - (u->GetGroundPosition() + u->GetAimOrigin());
        elevation = std::atan2(v.y, v.Length()) * 57.29578f;
    }

    // Yaw: the share of what remains, then the snap; the pitch at its rate alongside.
    float remaining = 30.0f;
    int steps = 0;
    int pitchSteps = 0;
    bool done = false;
    while (!done && steps < 400) {
        const float before = u->GetTurretYaw();
        const float pitchBefore = u->GetGunPitch();
        done = u->TurnToFace(*target);
        ++steps;
        const float pitched = u->GetGunPitch() - pitchBefore;
        if (pitched != 0.0f) {
            pitchSteps = steps;
            if (std::fabs(u->GetGunPitch() - elevation) > 1e-4f) {
                EXPECT_NEAR(std::fabs(pitched), c.pitchStep, 1e-5f) << "pitch step " << steps;
            }
        }
        const float moved = before - u->GetTurretYaw();
        if (remaining >= c.yawSnap) {
            EXPECT_NEAR(moved, remaining / c.yawDivisor, 2e-3f) << "step " << steps;
            remaining -= moved;
        } else if (remaining != 0.0f) {
            EXPECT_NEAR(moved, remaining, 2e-3f) << "snap at step " << steps;
            remaining = 0.0f;
        }
    }
    ASSERT_TRUE(done);
    EXPECT_NEAR(u->GetTurretYaw(), -30.0f, 1e-3f);

    EXPECT_NEAR(u->GetGunPitch(), elevation, 1e-3f);
    if (c.elevation == 2) {
        EXPECT_EQ(pitchSteps, 60); // 1 degree per step, snapping in the last 1.1
    }

    // Drawn, the gun (or the launcher) points along the bearing: its own -Z in the world.
    battle->Frame();
    SceneNode* gun = u->GetGunNode() ? u->GetGunNode() : u->GetTurretNode();
    const Vec3 forward = -gun->world.row[2];
    const float drawn = std::atan2(forward.z, forward.x) * 57.29578f;
    EXPECT_NEAR(AngleDifferenceDeg(drawn, hull + 30.0f), 0.0f, 0.05f);

    // The battle zoom holds the order even on target.
    battle->host.zoom = true;
    EXPECT_FALSE(u->TurnToFace(*target));
    battle->host.zoom = false;
    EXPECT_TRUE(u->TurnToFace(*target));
}

// Idle, the turret comes home 2 degrees a step from 10 and snaps below 3; the gun at its home
// rate; after a move step as well.
TEST_P(TurretRigTest, ReturnsHomeWhileIdleAndMoving)
{
    const RigCase& c = GetParam();
    TurretRig* u = SpawnRig(c.type, MakeHexCoord(4, 4));
    ASSERT_NE(u, nullptr);
    u->SetTurretYaw(10.0f);
    u->SetGunPitch(c.elevation ? 5.0f : 0.0f);
    std::vector<float> yaws;
    for (int i = 0; i < 5; ++i) {
        u->UpdateIdle();
        yaws.push_back(u->GetTurretYaw());
    }
    EXPECT_EQ(yaws, (std::vector<float>{8, 6, 4, 2, 0}));
    if (c.elevation) {
        float pitch = 5.0f - 5.0f * c.homePitchStep;
        EXPECT_NEAR(u->GetGunPitch(), pitch, 1e-4f);
        for (int i = 0; i < 40; ++i)
            u->UpdateIdle();
        EXPECT_EQ(u->GetGunPitch(), 0.0f);
    }
    u->SetTurretYaw(-20.0f);
    u->UpdateMove();
    EXPECT_EQ(u->GetTurretYaw(), -18.0f);
}

// The sounds: wheeled for the launcher and the artillery, tracked for the rest.
TEST_P(TurretRigTest, MoveSounds)
{
    const RigCase& c = GetParam();
    TurretRig* u = SpawnRig(c.type, MakeHexCoord(4, 4));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->GetMoveSoundId(), c.moveSound);
    EXPECT_EQ(u->GetStopSoundId(), c.stopSound);
}

// A frame poses the turret at its yaw with the wobble, the gun at its pitch slid back by the
// recoil, the hull squashed against the wobble; the recoil decays by its factor.
TEST_P(TurretRigTest, FramePosesTheRig)
{
    const RigCase& c = GetParam();
    TurretRig* u = SpawnRig(c.type, MakeHexCoord(4, 4));
    ASSERT_NE(u, nullptr);
    SceneNode* root = u->GetModel();
    ASSERT_EQ(u->GetTurretNode()->GetParent(), root);
    if (c.tracks) {
        ASSERT_EQ(u->GetTrackNode(0)->GetParent(), root);
        ASSERT_EQ(u->GetTrackNode(1)->GetParent(), root);
    } else {
        EXPECT_EQ(u->GetTrackNode(0), nullptr);
    }
    u->SetTurretYaw(90.0f);
    u->SetGunPitch(c.elevation ? 20.0f : 0.0f);
    u->OnWeaponFired();
    battle->Frame(75.0); // a quarter of the way: the pulse is half up
    const float w = (battle->timer.SmoothPulse(0.3f) - 0.5f) * 0.03f;
    EXPECT_NEAR(u->GetRecoil(), c.decay, 1e-6f);
    const Matrix4& t = u->GetTurretNode()->local;
    // Rotation about Y by 90: the X axis goes to -Z; Y stretched by the wobble.
    EXPECT_NEAR(t.row[0].z, -1.0f, 1e-5f);
    EXPECT_NEAR(t.row[1].y, 1.0f + w, 1e-6f);
    const float slide = c.decay * c.slide;
    if (c.elevation) {
        EXPECT_NEAR(t.row[3].y, rigtest::kTurretY, 1e-6f);
        EXPECT_NEAR(t.row[3].z, rigtest::kTurretZ, 1e-6f);
        const Matrix4& g = u->GetGunNode()->local;
        const float co = std::cos(20.0f * 0.017453292f);
        EXPECT_NEAR(g.row[1].y, co, 1e-5f);
        // Slid along its own Z, which the pitch turned.
        EXPECT_NEAR(g.row[3].y, rigtest::kGunY + g.row[2].y * slide, 1e-5f);
        EXPECT_NEAR(g.row[3].z, rigtest::kGunZ + co * slide, 1e-5f);
    } else {
        // The launcher slides itself, along its turned Z (the world X after a 90 yaw).
        EXPECT_NEAR(t.row[3].x, t.row[2].x * slide, 1e-5f);
    }
    const Matrix4& h = u->GetHullNode()->local;
    EXPECT_NEAR(h.row[0].x, 1.0f + w, 1e-6f);
    EXPECT_NEAR(h.row[2].z, 1.0f - w, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Vehicles, TurretRigTest, ::testing::ValuesIn(kVehicleRigs),
                         [](const auto& info) { return std::string(info.param.root); });

class VehicleUnitsTest : public RigBattleTest
{
};

// The fired flag decides: not over before the shot leaves nor after the next aim; the launcher
// is over at once, the cannons when their effects have played, the flak when its second of fire
// has run out; a recoil left to decay for thousands of frames changes none of it.
TEST_F(VehicleUnitsTest, FireFinishedByTheFiredFlag)
{
    TurretRig* mlrs = SpawnRig(UT_MLRS, MakeHexCoord(2, 2));
    TurretRig* tank = SpawnRig(UT_MED_TANK, MakeHexCoord(2, 4));
    TurretRig* flak = SpawnRig(UT_ANTIAIR, MakeHexCoord(2, 6));
    UnitBase* target = TargetAt(*mlrs, 0.0f);
    for (TurretRig* u : {mlrs, tank, flak}) {
        SCOPED_TRACE(u->GetType());
        EXPECT_FALSE(u->IsFireFinished());
        u->OnWeaponFired();
        for (int i = 0; i < 3000; ++i)
            battle->Frame(1000.0 / 144.0);
        EXPECT_TRUE(u->IsFireFinished());
        u->TurnToFace(*target);
        EXPECT_FALSE(u->IsFireFinished());
        EXPECT_EQ(u->GetRecoil(), 0.0f);
    }
}

// The flak loops sound 9 for a second: frames of a sixteenth of a second reach 0 exactly and
// stop it there; it is over only then. Deleting a unit whose fire still loops stops it too.
TEST_F(VehicleUnitsTest, FlakFireSoundStopsAtZeroAndWithTheUnit)
{
    TurretRig* u = SpawnRig(UT_ANTIAIR, MakeHexCoord(3, 3));
    UnitBase* target = TargetAt(*u, 0.0f);
    u->FireAt(*target);
    ASSERT_EQ(battle->host.sounds.size(), 1u);
    EXPECT_EQ(battle->host.sounds[0].id, 9);
    EXPECT_TRUE(battle->host.sounds[0].loop);
    const UnitSoundHandle handle = u->GetFireSound();
    ASSERT_NE(handle, 0);
    u->OnWeaponFired(); // the first burst leaves
    for (int i = 0; i < 15; ++i) {
        battle->Frame(62.5);
        EXPECT_FALSE(u->IsFireFinished());
    }
    EXPECT_TRUE(battle->host.stopped.empty());
    battle->Frame(62.5);
    EXPECT_EQ(u->GetFireTimeLeft(), 0.0f);
    EXPECT_EQ(battle->host.stopped, std::vector<UnitSoundHandle>{handle});
    EXPECT_TRUE(u->IsFireFinished());

    u->FireAt(*target);
    const UnitSoundHandle second = u->GetFireSound();
    GetUnitsHost().GetProjectiles()->Clear();
    u->Fields().health = 0.0f;
    u->Die(1, nullptr);
    battle->list->RemoveDeadUnits();
    EXPECT_EQ(battle->host.stopped.back(), second);
}

// The cannon's shot: the flash and the exhaust are made at the first shot, hung in the world at
// the muzzle, reused by the next; the shot is over once both emitters have played out. An
// effect without an emitter has nothing to wait for.
TEST_F(VehicleUnitsTest, MuzzleEffectsAreReusedAndWaitedFor)
{
    SetUnitEffectPrototype(EFFECT_MUZZLE_FLASH_SMALL, rigtest::MakeEffectPrototype(true));
    SetUnitEffectPrototype(EFFECT_MUZZLE_EXHAUST, rigtest::MakeEffectPrototype(false));
    TurretRig* u = SpawnRig(UT_MED_TANK, MakeHexCoord(3, 3));
    UnitBase* target = TargetAt(*u, 0.0f);
    battle->Frame();
    u->FireAt(*target);
    SceneNode* flash = u->GetEffect(0);
    SceneNode* exhaust = u->GetEffect(1);
    ASSERT_NE(flash, nullptr);
    ASSERT_NE(exhaust, nullptr);
    EXPECT_EQ(flash->GetParent(), battle->world.get());
    EXPECT_EQ(exhaust->GetParent(), battle->world.get());
    // At the muzzle: the gun moved 0.3 along its own Z, turned about X.
    Matrix4 muzzle = u->GetGunNode()->world;
    muzzle.Translate(0.0f, 0.0f, -0.3f);
    EXPECT_NEAR(flash->world.row[3].x, muzzle.row[3].x, 1e-5f);
    EXPECT_NEAR(flash->world.row[3].z, muzzle.row[3].z, 1e-5f);
    EXPECT_NEAR(flash->world.row[1].y, -u->GetGunNode()->world.row[1].y, 1e-5f);
    EXPECT_EQ(GetUnitsHost().GetProjectiles()->CountLive(), 1);

    u->OnWeaponFired();
    EXPECT_FALSE(u->IsFireFinished()); // the flash restarts
    flash->GetEmitter()->restart = 0;
    EXPECT_TRUE(u->IsFireFinished());

    u->TurnToFace(*target);
    u->FireAt(*target);
    EXPECT_EQ(u->GetEffect(0), flash);
    EXPECT_EQ(u->GetEffect(1), exhaust);
    EXPECT_EQ(flash->GetEmitter()->restart, 1);
    int shown = 0;
    for (SceneNode* child : battle->world->children)
        shown += child == flash || child == exhaust ? 1 : 0;
    EXPECT_EQ(shown, 2);
}

// A model missing the turret or the gun: the missing part is left alone, aiming and the shot
// still run and the shot is still over once it has left.
TEST_F(VehicleUnitsTest, MissingPartsAreSkipped)
{
    struct Case
    {
        int type;
        bool turret, gun;
    };
    for (const Case c :
         {Case{UT_MED_TANK, false, false}, Case{UT_MED_TANK, true, false}, Case{UT_ANTIAIR, false, false},
          Case{UT_MLRS, false, false}, Case{UT_ARTILLERY, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.type << c.turret << c.gun);
        SetUnitPrototype(c.type, rigtest::MakeRigPrototype(*FindTurretRigTable(c.type), c.turret, c.gun));
        TurretRig* u = SpawnRig(c.type, MakeHexCoord(5, 5));
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->GetTurretNode() != nullptr, c.turret);
        EXPECT_EQ(u->GetGunNode(), nullptr);
        UnitBase* target = TargetAt(*u, 45.0f);
        int steps = 0;
        while (!u->TurnToFace(*target) && steps < 200)
            ++steps;
        EXPECT_LT(steps, 200);
        battle->Frame();
        u->FireAt(*target);
        for (int i = 0; i < 40 && !u->HasFired(); ++i)
            GetUnitsHost().GetProjectiles()->Step();
        for (int i = 0; i < 60; ++i)
            battle->Frame();
        EXPECT_TRUE(u->IsFireFinished());
        GetUnitsHost().GetProjectiles()->Clear();
        u->Die(1, nullptr);
        target->Die(1, nullptr);
        battle->list->RemoveDeadUnits();
    }
}

// The weapons: a shot from the tanks, a shell from the artillery, six bursts of flak and six
// barrage rockets, each told fired on its first step.
TEST_F(VehicleUnitsTest, EachClassLaunchesItsWeapon)
{
    struct Case
    {
        int type;
        int live;  // projectiles in flight after the launch
        int sound; // the launch sound (or the flak's fire)
    };
    for (const Case c : {Case{UT_LIGHT_TANK, 1, 1}, Case{UT_HEAVY_TANK, 1, 1}, Case{UT_ARTILLERY, 1, 7},
                         Case{UT_ANTIAIR, 6, 9}, Case{UT_MLRS, 6, -1}}) {
        SCOPED_TRACE(c.type);
        battle->host.sounds.clear();
        TurretRig* u = SpawnRig(c.type, MakeHexCoord(3, 3));
        UnitBase* target = TargetAt(*u, 90.0f, 6.0f);
        battle->Frame();
        u->FireAt(*target);
        ProjectileManager& p = *GetUnitsHost().GetProjectiles();
        EXPECT_EQ(p.CountLive(), c.live);
        if (c.sound >= 0) {
            ASSERT_FALSE(battle->host.sounds.empty());
            EXPECT_EQ(battle->host.sounds[0].id, c.sound);
        }
        EXPECT_FALSE(u->HasFired());
        for (int i = 0; i < 40 && !u->HasFired(); ++i)
            p.Step();
        EXPECT_TRUE(u->HasFired());
        p.Clear();
        u->Die(1, nullptr);
        target->Die(1, nullptr);
        battle->list->RemoveDeadUnits();
    }
}

// A real attack order with the battle zoom flag on, so it asks the attacker whether its fire is
// over: every rigged class turns, fires, hits and closes well inside the order's own give-up
// wait, the flak once its second of fire has run out.
TEST_F(VehicleUnitsTest, AttackOrderEndsOnTheRealShot)
{
    battle->profile.flags = PROFILE_FLAG_BATTLE_ZOOM | PROFILE_FLAG_INSTANT_MOVE;
    battle->SetCurrent(TEAM_BLUE);
    int count = 0;
    const TurretRigTable* tables = TurretRigTables(count);
    ProjectileManager& projectiles = *GetUnitsHost().GetProjectiles();
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(tables[i].root);
        const HexCoord at = MakeHexCoord(4, 4);
        HexCoord next;
        ASSERT_TRUE(HexNeighbour(at, 2, next));
        TurretRig* u = SpawnRig(tables[i].type, at);
        UnitBase* target = battle->Spawn(TEAM_ENEMY, UT_TRUCK, next); // strikes nothing back
        ASSERT_TRUE(u->QueueAction(std::make_unique<AttackAction>(target->GetId())));
        int steps = 0;
        int launched = -1;
        while (battle->list->IsActionInProgress() && steps < 600) {
            battle->list->Step();
            if (launched < 0 && (projectiles.CountLive() > 0 || u->HasFired()))
                launched = steps;
            projectiles.Step();
            battle->Frame(20.0);
            ++steps;
        }
        ASSERT_GE(launched, 0);
        EXPECT_LT(steps - launched, 150); // the give-up wait alone would be 250
        EXPECT_TRUE(u->HasFired());
        EXPECT_LT(target->Fields().health, 1.0f);
        projectiles.Clear();
        u->Die(1, nullptr);
        target->Die(1, nullptr);
        battle->list->RemoveDeadUnits();
    }
}

// Carrying and resupply: the APC takes the seven infantry types and nothing else.
TEST_F(VehicleUnitsTest, ApcCarriesInfantryOnly)
{
    UnitBase* apc = battle->Spawn(TEAM_BLUE, UT_APC, MakeHexCoord(3, 3));
    EXPECT_TRUE(apc->IsTransport());
    EXPECT_EQ(apc->GetMaterialName(), "apc");
    EXPECT_EQ(apc->GetMoveSoundId(), 29);
    EXPECT_EQ(apc->GetStopSoundId(), 30);
    const std::vector<int> infantry = {1, 2, 14, 16, 17, 22, 23};
    for (int type = 1; type <= 24; ++type) {
        const bool want = std::find(infantry.begin(), infantry.end(), type) != infantry.end();
        EXPECT_EQ(apc->CanCarryType(UnitType(type)), want) << type;
        EXPECT_EQ(ApcCanCarry(type), want) << type;
    }
}

// The Truck supplies a neighbour of its own side on the ground that lacks fuel or ammunition.
TEST_F(VehicleUnitsTest, TruckResupplyRules)
{
    const HexCoord at = MakeHexCoord(5, 5);
    UnitBase* truck = battle->Spawn(TEAM_BLUE, UT_TRUCK, at);
    EXPECT_EQ(truck->GetMoveSoundId(), 29);
    EXPECT_EQ(truck->GetStopSoundId(), 30);
    EXPECT_FALSE(truck->HasUnitToResupply());
    HexCoord n;
    ASSERT_TRUE(HexNeighbour(at, 4, n));
    struct Case
    {
        const char* what;
        int kind;
        UnitType type;
        bool airborne;
        bool short_;
        bool want;
    };
    const Case cases[] = {
        {"own, short of ammo", TEAM_BLUE, UT_MED_TANK, false, true, true},
        {"own, lacking nothing", TEAM_BLUE, UT_MED_TANK, false, false, false},
        {"another side", TEAM_ENEMY, UT_MED_TANK, false, true, false},
        {"airborne", TEAM_BLUE, UT_FIGHTER, true, true, false},
        {"own aircraft landed", TEAM_BLUE, UT_FIGHTER, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnitBase* u = battle->Spawn(c.kind, c.type, n);
        u->SetAirborne(c.airborne ? 1 : 0);
        if (c.short_)
            u->Fields().ammo -= 1;
        EXPECT_EQ(truck->CanResupply(*u), c.want);
        EXPECT_EQ(truck->HasUnitToResupply(), c.want);
        u->Die(1, nullptr);
        battle->list->RemoveDeadUnits();
    }
}

} // namespace
