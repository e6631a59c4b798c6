// The camera controller on its own: a host the test sets (state, mode, day, flags, grid, fader,
// actions), a camera view to pose and plain units as attackers and targets.
#include "game/CameraController.h"

#include "battle/HexGrid.h"
#include "battle/LevelParts.h"
#include "battle/Team.h"
#include "battle/Unit.h"
#include "game/Game.h"
#include "scene/Camera.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

// Drives the camera controller through a fake host whose public fields each test changes between
// calls; the controller reads them back through the getters. The resulting pose lands in the
// camera view, where the tests compare it with matrices worked out by hand, and calls to the
// scenery fader are counted. Update takes its seconds from the test, while Step runs on the host's
// frame time and also reacts to the host's state, such as a finished attack or an ended battle.
class CameraTestHost : public CameraControllerHost
{
public:
    int GetGameState() const override { return state; }
    bool IsCampaign() const override { return campaign; }
    int GetDay() const override { return day; }
    uint32_t GetProfileFlags() const override { return flags; }
    bool IsFastForward() const override { return fastForward; }
    const HexGrid* GetGrid() const override { return grid; }
    SceneryFader* GetSceneryFader() const override { return fader; }
    bool IsActionInProgress() const override { return acting; }
    Team* GetCurrentTeam() const override { return team; }
    Unit* FindUnitById(int id) const override
    {
        // Knows a single unit at most: any id other than that of the followed unit gives null, as
        // if the unit were gone.
        return followed && followed->GetId() == id ? followed : nullptr;
    }
    HexCoord GetCampaignStartHex() const override { return startHex; }
    float GetFrameSeconds() const override { return frame; }

    int state = STATE_TURN;
    bool campaign = false;
    int day = 1;
    uint32_t flags = 0;
    bool fastForward = false;
    const HexGrid* grid = nullptr;
    SceneryFader* fader = nullptr;
    bool acting = false;
    Team* team = nullptr;
    Unit* followed = nullptr;
    HexCoord startHex = NO_HEX;
    float frame = 0.02f;
};

// Counts the calls instead of fading anything, so a test can tell a refused zoom (no new target)
// from one that started. The radius of -1 marks a fader that was never given a target.
class CameraTestFader : public SceneryFader
{
public:
    void SetTarget(const Vec3& p, float r) override
    {
        point = p;
        radius = r;
        ++targets;
    }
    void Update() override { ++updates; }
    void Reset() override { ++resets; }
    Vec3 point;
    float radius = -1.0f;
    int targets = 0, updates = 0, resets = 0;
};

// A unit without a team, placed by writing its position straight into the fields.
class CameraTestUnit : public Unit
{
public:
    CameraTestUnit(int id, const Vec3& at) : Unit(nullptr, id) { Fields().position = at; }
    UnitType GetType() const override { return UT_LIGHT_TANK; }
};

bool Finite(const Matrix4& m)
{
    // Tests x, y and z of all four rows, the last being the position; one NaN or infinity is
    // enough to fail.
    for (int r = 0; r < 4; ++r)
        if (!std::isfinite(m.row[r].x) || !std::isfinite(m.row[r].y) || !std::isfinite(m.row[r].z))
            return false;
    return true;
}

// Each test gets its own fresh set of these objects. The camera is declared last and so destroyed
// first, which keeps the host, fader, grid and view alive for as long as it holds pointers to
// them.
class CameraControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.grid = &grid;
        host.fader = &fader;
        camera.SetHost(&host);
        camera.SetScreenWidth(1024);
        camera.Attach(&view);
    }
    CameraTestHost host;
    CameraTestFader fader;
    HexGrid grid;
    CameraView view;
    CameraController camera;
};

TEST_F(CameraControllerTest, AdjustSpeedFollowsTheDistance)
{
    struct Case
    {
        // Below a distance of 0.001 the speed drops by 0.02 but not under 0 (0.01 becomes 0);
        // above 1 it grows by 0.002 up to 0.1 (0.0999 becomes 0.1). In between it is only raised
        // to at least 0.02. The cases at exactly 0.001 and 1.0 belong to the middle range.
        float before, distance, after;
    } cases[] = {
        {0.05f, 0.0005f, 0.03f}, {0.01f, 0.0005f, 0.0f}, {0.05f, 2.0f, 0.052f}, {0.0999f, 2.0f, 0.1f},
        {0.005f, 0.5f, 0.02f},   {0.06f, 0.5f, 0.06f},   {0.0f, 0.001f, 0.02f}, {0.03f, 1.0f, 0.03f},
    };
    for (const Case& c : cases) {
        camera.SetGlideSpeed(c.before);
        camera.AdjustSpeed(c.distance);
        EXPECT_NEAR(camera.GetGlideSpeed(), c.after, 1e-6) << c.before << " at " << c.distance;
    }
}

TEST_F(CameraControllerTest, ZoomLimitsFollowTheScreenWidth)
{
    EXPECT_FLOAT_EQ(camera.GetZoom(), 20.0f);
    camera.SetZoom(5.0f);
    EXPECT_FLOAT_EQ(camera.GetZoom(), 12.0f);
    camera.SetZoom(40.0f);
    EXPECT_FLOAT_EQ(camera.GetZoom(), 32.0f);
    // At a width of 960 the starting zoom is 16 and the range 8 to 24, against 20 and 12 to 32 at
    // 1024.
    CameraController narrow;
    narrow.SetScreenWidth(960);
    narrow.Attach(&view);
    EXPECT_FLOAT_EQ(narrow.GetZoom(), 16.0f);
    narrow.SetZoom(5.0f);
    EXPECT_FLOAT_EQ(narrow.GetZoom(), 8.0f);
    narrow.SetZoom(40.0f);
    EXPECT_FLOAT_EQ(narrow.GetZoom(), 24.0f);
    // The first pose: 60 degrees down, 10 back.
    Matrix4 expected = RotationXMatrix(60.0f);
    expected.Translate(0.0f, 0.0f, -10.0f);
    for (int r = 0; r < 4; ++r)
        EXPECT_NEAR(view.Pose().row[r].y, expected.row[r].y, 1e-5);
}

TEST_F(CameraControllerTest, FlyToHexRules)
{
    Team team(TEAM_BLUE);
    host.team = &team;
    const HexCoord hex = MakeHexCoord(10, 8);
    // The first day's turn start of a campaign without intros: no flight.
    host.campaign = true;
    host.state = STATE_TURN_START;
    camera.FlyToHex(hex);
    EXPECT_EQ(camera.GetGoalPoint().x, 0.0f);
    // With bit 0x20 in the profile flags the same call in the same state does fly.
    host.flags = 0x20;
    camera.FlyToHex(hex);
    EXPECT_FLOAT_EQ(camera.GetGoalPoint().x, HexToWorld(hex).x);
    // The view hex is not taken in the turn-start states, and is in the turn.
    int column = -1, row = -1;
    team.GetViewHex(column, row);
    EXPECT_NE(column, 10);
    host.state = STATE_TURN_START_EVENTS;
    camera.FlyToHex(MakeHexCoord(11, 8));
    team.GetViewHex(column, row);
    EXPECT_NE(column, 11);
    host.state = STATE_TURN;
    camera.FlyToHex(MakeHexCoord(12, 7));
    team.GetViewHex(column, row);
    EXPECT_EQ(column, 12);
    EXPECT_EQ(row, 7);
    // An invalid hex changes nothing; flying stops a follow.
    const Vec2 goal = camera.GetGoalPoint();
    camera.FlyToHex(NO_HEX);
    EXPECT_EQ(camera.GetGoalPoint().x, goal.x);
    CameraTestUnit unit(5, Vec3(1.0f, 0.0f, 2.0f));
    camera.FollowUnit(unit);
    EXPECT_EQ(camera.GetMode(), CAMERA_MODE_FOLLOW_UNIT);
    camera.FlyToHex(hex);
    EXPECT_EQ(camera.GetMode(), CAMERA_MODE_MOVE_TO);
    EXPECT_EQ(camera.GetFollowedUnit(), 0);
}

TEST_F(CameraControllerTest, AGoalBeyondTheMapGlidesBackByTwoPercent)
{
    grid.SetCentreOffset(Vec3(0.0f, 0.0f, 0.0f));
    // A half extent of 8 leaves the goal 5 to either side of the centre, a margin of 3.
    grid.SetHalfExtent(Vec3(8.0f, 0.0f, 8.0f));
    camera.SetGoalPoint(Vec2(15.0f, -2.0f));
    camera.Update(0.02f);
    // Allowed half-size 5: 10 over in x, none in z.
    EXPECT_NEAR(camera.GetGoalPoint().x, 15.0f - 0.2f, 1e-5);
    EXPECT_FLOAT_EQ(camera.GetGoalPoint().y, -2.0f);
    // The negative side works the same way: -9 lies 4 beyond -5, and 2% of 4 is 0.08. The goal's y
    // holds the world z.
    camera.SetGoalPoint(Vec2(0.0f, -9.0f));
    camera.Update(0.02f);
    EXPECT_NEAR(camera.GetGoalPoint().y, -9.0f + 0.08f, 1e-5);
}

TEST_F(CameraControllerTest, TwoQuickTurnsEndExactly120DegreesOnAndThePoseMatches)
{
    camera.RotateStep(0);
    camera.Update(0.05f); // 25 degrees of the first turn
    EXPECT_FLOAT_EQ(camera.GetYaw(), 25.0f);
    // A step asked for in mid-turn first completes the running one, so the yaw jumps from 25 to 60
    // and the new target is 60 further on. Adding to the current yaw instead would leave the
    // camera off the 60 degree grid.
    camera.RotateStep(0);
    EXPECT_FLOAT_EQ(camera.GetYaw(), 60.0f);
    EXPECT_FLOAT_EQ(camera.GetTargetYaw(), 120.0f);
    // At 500 degrees a second a whole second would give 500 degrees; the cap stops it at the
    // target.
    camera.Update(1.0f); // at most 60 degrees a frame
    EXPECT_FLOAT_EQ(camera.GetYaw(), 120.0f);
    // The other way wraps through 0.
    camera.RotateStep(1);
    // The three steps lead from 120 over 60 and 0 to -60, which is stored as 300.
    camera.RotateStep(1);
    camera.RotateStep(1);
    EXPECT_FLOAT_EQ(camera.GetTargetYaw(), 300.0f);
    // At 50 degrees an update the last 60 are done after two; the others show that the yaw stays
    // put once it has arrived.
    for (int i = 0; i < 10; ++i)
        camera.Update(0.1f);
    EXPECT_FLOAT_EQ(camera.GetYaw(), 300.0f);

    camera.SetCurrentPoint(Vec2(3.0f, -4.0f));
    camera.SetZoom(16.0f);
    camera.Update(0.02f);
    Matrix4 expected;
    // The result goes into the middle argument. A yaw of 300 gives a heading of 330, 30 degrees
    // more, and the pitch is now 70 instead of the first pose's 60.
    MultiplyAffine(RotationYMatrix(330.0f), expected, RotationXMatrix(70.0f));
    const Vec3 forward = expected.row[2];
    // Row 2 is the viewing direction, so the camera sits the zoom distance behind the point it
    // looks at.
    const Vec3 at = Vec3(3.0f, 0.0f, -4.0f) - forward * 16.0f;
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(view.Pose().row[r].x, expected.row[r].x, 1e-5);
        EXPECT_NEAR(view.Pose().row[r].z, expected.row[r].z, 1e-5);
    }
    EXPECT_NEAR(view.Pose().row[3].x, at.x, 1e-4);
    EXPECT_NEAR(view.Pose().row[3].y, at.y, 1e-4);
    EXPECT_NEAR(view.Pose().row[3].z, at.z, 1e-4);
}

TEST_F(CameraControllerTest, BattleZoomGeometryHoldsAndReturns)
{
    camera.Update(0.02f);
    const Matrix4 start = view.Pose();
    CameraTestUnit a(2, Vec3(0.0f, 0.0f, 0.0f)), b(3, Vec3(4.0f, 0.0f, 0.0f));
    // Off: no zoom.
    camera.StartBattleZoom(a, b);
    EXPECT_EQ(camera.GetMode(), CAMERA_MODE_MOVE_TO);
    EXPECT_EQ(camera.IsBattleZoomActive(), 0);
    host.flags = 0x01;
    // The zoom needs bit 0x01 in the flags and no fast forward; here the bit is set and fast
    // forward alone refuses it.
    host.fastForward = true;
    camera.StartBattleZoom(a, b);
    EXPECT_EQ(camera.GetMode(), CAMERA_MODE_MOVE_TO);
    host.fastForward = false;
    camera.StartBattleZoom(a, b);
    ASSERT_EQ(camera.GetMode(), CAMERA_MODE_ZOOM_IN);
    EXPECT_EQ(camera.IsBattleZoomActive(), 1);
    // The two refused calls did not reach the fader. The circle it gets lies around the midpoint
    // of the units, with half their distance of 4 as radius.
    EXPECT_EQ(fader.targets, 1);
    EXPECT_FLOAT_EQ(fader.radius, 2.0f);
    EXPECT_FLOAT_EQ(fader.point.x, 2.0f);
    // side = up x (1, 0, 0) = (0, 0, -1); dist = 2 tan 75.
    const float dist = 2.0f * std::tan(75.0f * 3.14159265f / 180.0f);
    const Vec3 camZ = start.row[2];
    // Picks the side of the line between the units on which the camera already stands: if the side
    // vector points against the viewing direction it is kept, otherwise it is turned round. The
    // expected z below follows from this sign.
    const float sign = Vec3(0.0f, 0.0f, -1.0f).Dot(camZ) < 0.0f ? 1.0f : -1.0f;
    EXPECT_NEAR(camera.GetCloseUpPosition().x, 2.0f, 1e-4);
    EXPECT_NEAR(camera.GetCloseUpPosition().y, dist, 1e-4);
    EXPECT_NEAR(camera.GetCloseUpPosition().z, -sign * dist, 1e-4);
    EXPECT_NEAR(camera.GetCloseUpTarget().y, 0.5f, 1e-6);
    EXPECT_NEAR(camera.GetSavedPosition().x, start.row[3].x, 1e-5);
    // While the attack plays the close-up holds.
    host.acting = true;
    // Twenty steps of 0.02 s make 0.4 s, enough to reach the close-up and then stay in it.
    for (int i = 0; i < 20; ++i)
        camera.Step();
    EXPECT_EQ(camera.GetMode(), CAMERA_MODE_ZOOM_IN);
    EXPECT_NEAR(view.Pose().row[3].y, dist, 1e-3);
    camera.Update(0.02f);
    // One count after two updates and many steps: the first Update ran outside a zoom and Step
    // leaves the fader alone.
    EXPECT_EQ(fader.updates, 1);
    host.acting = false;
    camera.Step();
    EXPECT_EQ(camera.GetMode(), CAMERA_MODE_ZOOM_OUT);
    // 0.3 s of 0.02 s steps, give or take the float remainder the last step clears.
    int steps = 0;
    // The limit of 30 keeps a zoom that never ends from hanging the test; the count check below
    // then fails instead.
    while (camera.GetMode() == CAMERA_MODE_ZOOM_OUT && steps < 30) {
        camera.Step();
        ++steps;
    }
    EXPECT_GE(steps, 15);
    EXPECT_LE(steps, 16);
    EXPECT_EQ(camera.GetMode(), CAMERA_MODE_MOVE_TO);
    EXPECT_EQ(fader.resets, 1);
    EXPECT_NEAR(view.Pose().row[3].x, start.row[3].x, 1e-4);
    EXPECT_NEAR(view.Pose().row[3].y, start.row[3].y, 1e-4);
    // A zoom asked for during a zoom or the orbit is ignored.
    camera.StartBattleZoom(a, b);
    // The first call starts a new zoom, as the last one is over; the second meets it running, so
    // the fader has two targets in all and not three.
    camera.StartBattleZoom(b, a);
    EXPECT_EQ(fader.targets, 2);
}

TEST_F(CameraControllerTest, AttackerAndTargetOnOnePointStillGiveAFinitePose)
{
    host.flags = 0x01;
    camera.Update(0.02f);
    // A quarter of FLT_EPSILON is too small to change 1.0f, so both units stand on exactly the
    // same point and the line between them has no direction to normalize.
    CameraTestUnit a(2, Vec3(1.0f, 0.0f, 1.0f)), b(3, Vec3(1.0f, 0.0f, 1.0f + FLT_EPSILON * 0.25f));
    camera.StartBattleZoom(a, b);
    ASSERT_EQ(camera.GetMode(), CAMERA_MODE_ZOOM_IN);
    host.acting = true;
    for (int i = 0; i < 20; ++i) {
        camera.Step();
        ASSERT_TRUE(Finite(view.Pose())) << i;
    }
    // The camera stands 3 to the side and 3 up.
    EXPECT_NEAR(camera.GetCloseUpPosition().y, 3.0f, 1e-5);
    // Taking off the point and the height of 3 leaves the sideways part, whose length must be 3
    // whichever direction was chosen.
    const Vec3 off = camera.GetCloseUpPosition() - Vec3(1.0f, 3.0f, 1.0f);
    EXPECT_NEAR(off.Length(), 3.0f, 1e-4);
}

TEST_F(CameraControllerTest, AnEndedBattleStartsTheOrbit)
{
    for (int state : {STATE_WON, STATE_LOST}) {
        // A new controller for each state, so the second pass does not start in the orbit left by
        // the first.
        CameraController c;
        c.SetHost(&host);
        c.SetScreenWidth(1024);
        c.Attach(&view);
        host.state = state;
        c.Step();
        ASSERT_EQ(c.GetMode(), CAMERA_MODE_RESULT_ORBIT) << state;
        EXPECT_FLOAT_EQ(c.GetOrbitPitch(), 70.0f);
        c.Update(1.0f);
        EXPECT_FLOAT_EQ(c.GetOrbitPitch(), 60.0f);
        EXPECT_FLOAT_EQ(c.GetOrbitYaw(), -10.0f);
        // Ten more seconds at 10 degrees each would take the pitch from 60 to -40; it stops at 45.
        for (int i = 0; i < 10; ++i)
            c.Update(1.0f);
        EXPECT_FLOAT_EQ(c.GetOrbitPitch(), 45.0f);
        EXPECT_TRUE(Finite(view.Pose()));
        // Fly requests are ignored in the orbit; ending the zoom ends it.
        c.FlyToHex(MakeHexCoord(3, 3));
        EXPECT_EQ(c.GetMode(), CAMERA_MODE_RESULT_ORBIT);
        c.EndBattleZoom();
        EXPECT_EQ(c.GetMode(), CAMERA_MODE_MOVE_TO);
    }
}

} // namespace
