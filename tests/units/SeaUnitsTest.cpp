// The sea units: the warships on the turret rig with their own numbers, the Destroyer's
// twentieth steps, the Cruiser's fixed elevation and shell, the Aegis's second of flak fire, the
// Ferry's cargo and the Submarine's and Ferry's materials.
#include <gtest/gtest.h>

#include <vector>

#include "TurretRigTestSupport.h"
#include "battle/HexCell.h"
#include "units/classes/VehicleUnits.h"

namespace {

using rigtest::RigBattleTest;
using rigtest::RigCase;
using rigtest::TurretRigTest;

// clang-format off
const RigCase kShipRigs[] = {
    {UT_DESTROYER, "Destroyer", "destoyer", 1, 20, 1, 1.1f, 0.5f, 0.7f, 0.3f, 0.9f, 0.1f, 31, 32, false},
    {UT_CRUISER, "Cruiser", "cruiser", 1, 20, 2, 1.1f, 1.0f, 1.1f, 1.0f, 0.99f, 0.2f, 31, 32, false},
    {UT_AEGIS, "Aegis", "anitair boat", 1, 20, 1, 1.1f, 0.5f, 0.7f, 0.3f, 0.9f, 0.1f, 31, 32, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Ships, TurretRigTest, ::testing::ValuesIn(kShipRigs),
                         [](const auto& info) { return std::string(info.param.root); });

class SeaUnitsTest : public RigBattleTest
{
protected:
    void SetUp() override
    {
        RigBattleTest::SetUp();
        for (int c = 0; c < 12; ++c)
            for (int r = 0; r < 12; ++r)
                battle->SetTerrain(MakeHexCoord(c, r), TERRAIN_SEA);
    }
};

// 40 degrees to go: 2 in the first step, a twentieth of what remains after, the snap below 1.
TEST_F(SeaUnitsTest, DestroyerTurnsATwentiethPerStep)
{
    TurretRig* u = SpawnRig(UT_DESTROYER, MakeHexCoord(4, 4));
    ASSERT_NE(u, nullptr);
    const float hull = float(DirectionToAngle(u->GetFacing()));
    UnitBase* target = TargetAt(*u, std::fmod(hull - 40.0f + 360.0f, 360.0f));
    u->TurnToFace(*target);
    EXPECT_NEAR(u->GetTurretYaw(), 2.0f, 1e-4f);
    u->TurnToFace(*target);
    EXPECT_NEAR(u->GetTurretYaw(), 2.0f + 38.0f / 20.0f, 1e-4f);
    float last = 0.0f;
    for (int i = 0; i < 200 && u->GetTurretYaw() != 40.0f; ++i) {
        last = 40.0f - u->GetTurretYaw();
        u->TurnToFace(*target);
    }
    EXPECT_NEAR(u->GetTurretYaw(), 40.0f, 1e-4f);
    EXPECT_LT(last, 1.0f); // the snap came once less than a degree was left
    EXPECT_GT(last / 0.95f, 1.0f - 1e-3f);
}

// The Cruiser's shell at 60 degrees from the gun turned about X; the Destroyer's shot; the
// Aegis's six bursts and its looped fire, over only once the second has run out, however soon
// the flak has landed.
TEST_F(SeaUnitsTest, WarshipWeaponsAndTheAegisFire)
{
    struct Case
    {
        int type;
        int live;
        int sound;
    };
    for (const Case c : {Case{UT_DESTROYER, 1, 1}, Case{UT_CRUISER, 1, 7}, Case{UT_AEGIS, 6, 9}}) {
        SCOPED_TRACE(c.type);
        battle->host.sounds.clear();
        TurretRig* u = SpawnRig(c.type, MakeHexCoord(3, 3));
        UnitBase* target = TargetAt(*u, 90.0f, 6.0f);
        battle->Frame();
        u->FireAt(*target);
        ProjectileManager& p = *GetUnitsHost().GetProjectiles();
        EXPECT_EQ(p.CountLive(), c.live);
        ASSERT_FALSE(battle->host.sounds.empty());
        EXPECT_EQ(battle->host.sounds[0].id, c.sound);
        for (int i = 0; i < 40 && !u->HasFired(); ++i)
            p.Step();
        ASSERT_TRUE(u->HasFired());
        p.Clear(); // the flak is over
        if (c.type == UT_AEGIS) {
            const UnitSoundHandle handle = u->GetFireSound();
            EXPECT_NE(handle, 0);
            EXPECT_FALSE(u->IsFireFinished());
            for (int i = 0; i < 15; ++i)
                battle->Frame(62.5);
            EXPECT_FALSE(u->IsFireFinished());
            EXPECT_TRUE(battle->host.stopped.empty());
            battle->Frame(62.5);
            EXPECT_EQ(battle->host.stopped, std::vector<UnitSoundHandle>{handle});
        }
        EXPECT_TRUE(u->IsFireFinished());
        u->Die(1, nullptr);
        target->Die(1, nullptr);
        battle->list->RemoveDeadUnits();
    }
}

// The Cruiser writes its turret's own translation back each frame, whatever was set on it.
TEST_F(SeaUnitsTest, CruiserTurretKeepsItsRestPlace)
{
    TurretRig* u = SpawnRig(UT_CRUISER, MakeHexCoord(3, 3));
    ASSERT_NE(u, nullptr);
    u->GetTurretNode()->local.row[3].Set(1.0f, 2.0f, 3.0f);
    battle->Frame();
    const Vec3& t = u->GetTurretNode()->local.row[3];
    EXPECT_NEAR(t.x, 0.0f, 1e-6f);
    EXPECT_NEAR(t.y, rigtest::kTurretY, 1e-6f);
    EXPECT_NEAR(t.z, rigtest::kTurretZ, 1e-6f);
}

// The Ferry carries every type but itself and the aircraft, warships and the gate included; the
// Submarine is plain.
TEST_F(SeaUnitsTest, FerryCargoAndPlainShips)
{
    UnitBase* ferry = battle->Spawn(TEAM_BLUE, UT_FERRY, MakeHexCoord(3, 3));
    UnitBase* sub = battle->Spawn(TEAM_BLUE, UT_SUBMARINE, MakeHexCoord(5, 5));
    EXPECT_TRUE(ferry->IsTransport());
    EXPECT_EQ(ferry->GetMaterialName(), "Material");
    EXPECT_EQ(sub->GetMaterialName(), "submarine");
    EXPECT_FALSE(sub->IsTransport());
    EXPECT_EQ(dynamic_cast<TurretRig*>(sub), nullptr);
    for (int type = 1; type <= 24; ++type) {
        const bool want = !(type >= 10 && type <= 13);
        EXPECT_EQ(ferry->CanCarryType(UnitType(type)), want) << type;
        EXPECT_EQ(FerryCanCarry(type), want) << type;
        EXPECT_FALSE(sub->CanCarryType(UnitType(type))) << type;
    }
}

} // namespace
