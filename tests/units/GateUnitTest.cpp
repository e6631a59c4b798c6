// The wall gate: a fixture of type 24 that never moves, turns or fires, blocks the ground but
// not the air, may be attacked by its own side and not captured, and pulses along the wall
// through its hex.
#include <gtest/gtest.h>

#include <cmath>

#include "TurretRigTestSupport.h"
#include "battle/HexCell.h"
#include "battle/HexCoord.h"

namespace {

class GateUnitTest : public rigtest::RigBattleTest
{
protected:
    void Wall(HexCoord gate, int dir)
    {
        HexCoord n;
        ASSERT_TRUE(HexNeighbour(gate, dir, n));
        HexCell* cell = battle->level->GetHexGrid().GetCell(n);
        cell->objectKind = CELL_OBJECT_FEATURE;
        cell->subType = FEATURE_WALL_FIRST;
    }
};

TEST_F(GateUnitTest, AFixtureThatNeverActs)
{
    UnitBase* gate = battle->Spawn(TEAM_BLUE, UT_DOOR, MakeHexCoord(5, 5));
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->GetType(), UT_DOOR);
    EXPECT_EQ(gate->GetModel()->GetName().ToBytes(), "Door");
    ASSERT_EQ(gate->GetModel()->GetChildCount(), 1); // the wall model's copy
    EXPECT_EQ(gate->GetMaterialName(), "qy_wall_gate");
    EXPECT_TRUE(gate->IsFixture());
    EXPECT_FALSE(gate->IsCapturable());
    EXPECT_FALSE(gate->HasWeapon());
    EXPECT_FALSE(gate->IsInfantry());
    EXPECT_FALSE(gate->IsAircraft());
    EXPECT_FALSE(gate->CanAttackSurface());
    EXPECT_FALSE(gate->CanAttackAir());
    EXPECT_EQ(gate->GetCategory(), UNIT_CATEGORY_NONE);
    EXPECT_EQ(gate->GetDomain(), UNIT_DOMAIN_LAND);
    EXPECT_TRUE(gate->IsFireFinished());

    UnitBase* tank = battle->Spawn(TEAM_ENEMY, UT_MED_TANK, MakeHexCoord(6, 5));
    const Matrix4 before = gate->GetModel()->local;
    EXPECT_TRUE(gate->TurnToFace(*tank));
    gate->UpdateIdle();
    gate->UpdateMove();
    const Matrix4& after = gate->GetModel()->local;
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(after.row[r].x, before.row[r].x);
        EXPECT_EQ(after.row[r].z, before.row[r].z);
    }
    EXPECT_EQ(gate->GetHex().column, 5);

    // Ground units are blocked by it, airborne ones are not.
    EXPECT_TRUE(gate->IsBlockedBy(tank));
    UnitBase* fighter = battle->Spawn(TEAM_ENEMY, UT_FIGHTER, MakeHexCoord(4, 5));
    fighter->SetAirborne(1);
    ASSERT_TRUE(fighter->IsAirborne());
    EXPECT_FALSE(gate->IsBlockedBy(fighter));

    // It hangs in the map scene (none without a loaded map), never in the world.
    battle->Frame();
    EXPECT_EQ(gate->GetModel()->GetParent(), battle->level->GetMapScene());
}

// Its own side may attack it, unlike any other unit of its side; an Engineer cannot take a
// neutral one.
TEST_F(GateUnitTest, OwnSideMayAttackItAndNobodyCapturesIt)
{
    UnitBase* gate = battle->Spawn(TEAM_BLUE, UT_DOOR, MakeHexCoord(5, 5));
    UnitBase* own = battle->Spawn(TEAM_BLUE, UT_MED_TANK, MakeHexCoord(5, 4));
    UnitBase* friendTruck = battle->Spawn(TEAM_BLUE, UT_TRUCK, MakeHexCoord(5, 6));
    EXPECT_TRUE(own->CanAttackTarget(gate));
    EXPECT_FALSE(own->CanAttackTarget(friendTruck));
    UnitBase* neutral = battle->Spawn(TEAM_NEUTRAL, UT_DOOR, MakeHexCoord(8, 8));
    UnitBase* engineer = battle->Spawn(TEAM_BLUE, UT_ENGINEER, MakeHexCoord(8, 7));
    EXPECT_FALSE(engineer->CanAttackTarget(neutral));
}

// The yaw of the wall through its hex, and the pulse: scaled by (1 + s, 1, 1 - s) with
// s = (pulse - 0.5) x 0.03.
TEST_F(GateUnitTest, PulsesAlongItsWall)
{
    struct Case
    {
        int a, b;    // wall pieces in these directions (-1: none)
        float angle; // the yaw
    };
    const Case cases[] = {{0, 3, 90.0f}, {5, 2, 390.0f}, {4, 1, 330.0f}, {0, 1, 0.0f}, {-1, -1, 0.0f}};
    int column = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const HexCoord at = MakeHexCoord(column, 5);
        column += 3;
        if (c.a >= 0) {
            Wall(at, c.a);
            Wall(at, c.b);
        }
        UnitBase* gate = battle->Spawn(TEAM_BLUE, UT_DOOR, at);
        for (double ms : {75.0, 75.0}) { // a pulse at its top, then back at the middle
            battle->Frame(ms);
            const float s = (battle->timer.SmoothPulse(0.3f) - 0.5f) * 0.03f;
            Matrix4 want;
            want.SetRotationY(c.angle);
            want.Scale(1.0f + s, 1.0f, 1.0f - s);
            const Matrix4& got = gate->GetModel()->local;
            for (int r = 0; r < 3; ++r) {
                EXPECT_NEAR(got.row[r].x, want.row[r].x, 1e-5f);
                EXPECT_NEAR(got.row[r].y, want.row[r].y, 1e-5f);
                EXPECT_NEAR(got.row[r].z, want.row[r].z, 1e-5f);
            }
            EXPECT_NEAR(got.row[3].x, gate->Fields().position.x, 1e-6f);
            EXPECT_NEAR(got.row[3].z, gate->Fields().position.z, 1e-6f);
        }
    }
}

} // namespace
