/*
 * Checks the camera against results worked out separately: projection entries by formula, picking
 * by a round trip, culling by angles, and key or mouse flight by expected steps. A pose or lens is
 * set on the camera's view, and Update then derives the matrices and uploads them, so it has to
 * run before anything is projected or culled. Matrices work on row vectors, with forward in row 2
 * and position in row 3. The box test reads one shared current camera, which the fixture clears
 * after each test.
 */
#include "scene/Camera.h"

#include "core/EngineTestSupport.h"
#include "render/VertexShaderManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A pose looking along `forward` from `position` (up near +Y).
Matrix4 Pose(const Vec3& position, const Vec3& forward)
{
    Vec3 unit;
    forward.Normalised(unit);
    // The up vector is passed first and the direction second. The direction ends up in row 2,
    // where the flight tests read it back.
    Matrix4 pose = BasisFromDirectionAndUp(AxisY, unit);
    pose.row[3].Set(position.x, position.y, position.z);
    return pose;
}

float At(const Matrix4& m, int r, int c)
{
    const Vec3& row = m.row[r];
    return c == 0 ? row.x : c == 1 ? row.y : c == 2 ? row.z : row.w;
}

// Register reg + c holds column c of an uploaded matrix.
float Uploaded(const VertexShaderManager& shaders, uint32_t reg, int r, int c)
{
    // The upload is transposed, so the row picks the component: entry (3, 0), the x translation,
    // is the w of the first register.
    const Vec4& v = shaders.CachedConstant(reg + uint32_t(c));
    return r == 0 ? v.x : r == 1 ? v.y : r == 2 ? v.z : v.w;
}

class CameraTest : public ::testing::Test
{
protected:
    // The cameras are locals of the tests, so a shared pointer left set would dangle. Clearing it
    // here also covers a test that stops at a failed ASSERT.
    void TearDown() override { SetCurrentFrustumCamera(nullptr); }
};

TEST_F(CameraTest, ConstructionAndViewRules)
{
    SkyCamera camera(IntRect{0, 0, 960, 640}, 0.0f, 0.0f, 500.0f);
    EXPECT_FLOAT_EQ(camera.Aspect(), 1.5f);
    // A near distance of 0 is raised to 0.001, because a perspective projection with its near
    // plane at 0 maps every depth to the same value.
    EXPECT_FLOAT_EQ(camera.Near(), 0.001f);
    SkyCamera flat(IntRect{0, 0, 300, 0}, 0.0f, 1.0f, 10.0f); // a minimised window
    // A height of 0 counts as 1, so the aspect is 300 / 1 instead of a division by zero.
    EXPECT_FLOAT_EQ(flat.Aspect(), 300.0f);

    CameraView& view = *camera.GetView();
    EXPECT_FLOAT_EQ(view.Fov(), 30.0f);
    view.SetFov(0.0f);
    // The angle is kept strictly between 0 and 180 degrees, where the tangent of its half is
    // finite and not zero.
    EXPECT_FLOAT_EQ(view.Fov(), 0.001f);
    view.SetFov(200.0f);
    EXPECT_FLOAT_EQ(view.Fov(), 179.999f);

    view.SetPose(Pose({1, 2, 3}, {0, 0, 1}));
    view.GetViewMatrix();
    const Matrix4 inverse = view.GetViewMatrix();
    // Two requests but one inversion: the matrix is cached until the next SetPose, which makes the
    // following request invert again.
    EXPECT_EQ(view.ViewInversions(), 1);
    EXPECT_FLOAT_EQ(TransformPoint(inverse, Vec3(1, 2, 3)).z, 0.0f);
    view.SetPose(Pose({0, 0, 0}, {0, 0, 1}));
    view.GetViewMatrix();
    EXPECT_EQ(view.ViewInversions(), 2);
}

TEST_F(CameraTest, ProjectionEntries)
{
    SkyCamera camera(IntRect{0, 0, 800, 600}, 0.0f, 2.0f, 100.0f);
    VertexShaderManager shaders;
    camera.SetVertexShaders(&shaders);
    camera.GetView()->SetFov(60.0f);
    camera.Update();
    // The angle is the vertical one, so t comes from its half, 30 degrees, and the aspect widens
    // x.
    const float t = std::tan(30.0f * Pi / 180.0f), a = 800.0f / 600.0f, n = 2.0f, f = 100.0f;
    const Matrix4& p = camera.Projection();
    // Depth runs from 0 at the near plane to 1 at the far one. With n = 2 and f = 100 the entries
    // are 1.0204 and -2.0408: z = 2 gives 0, and z = 100 gives 100, which divided by w = 100 is 1.
    const float perspective[4][4] = {
        {1 / (t * a), 0, 0, 0}, {0, 1 / t, 0, 0}, {0, 0, f / (f - n), 1}, {0, 0, -n * f / (f - n), 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(At(p, r, c), perspective[r][c], 1e-5f) << r << "," << c;
    // The identity pose: view-projection is the projection, and it was uploaded to c0-c3.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(Uploaded(shaders, 0, r, c), perspective[r][c], 1e-5f);

    const float w = 40.0f;
    camera.GetView()->SetOrthographicWidth(w);
    camera.Update();
    // The width of 40 spans the height of the view here: y reaches 20 either way, and x reaches 20
    // x 4/3, about 26.7. Depth is linear and w stays 1.
    const float ortho[4][4] = {
        {2 / (w * a), 0, 0, 0}, {0, 2 / w, 0, 0}, {0, 0, 1 / (f - n), 0}, {0, 0, n / (n - f), 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(At(camera.Projection(), r, c), ortho[r][c], 1e-6f) << r << "," << c;

    // This entry is 0 in the perspective matrix, so a 1 shows that the second Update uploaded
    // again.
    EXPECT_NEAR(Uploaded(shaders, 0, 3, 3), 1.0f, 1e-6f);

    // A model matrix goes to c8-c11, completed to a full 4x4 form.
    Matrix4 model = Pose({5, 0, 0}, {1, 0, 0});
    // A stray value in the fourth column, which has to arrive as 0, with 1 in the corner.
    model.row[0].w = 7.0f;
    camera.SetModelMatrix(model);
    EXPECT_EQ(Uploaded(shaders, 8, 3, 0), 5.0f);
    EXPECT_EQ(Uploaded(shaders, 8, 0, 3), 0.0f);
    EXPECT_EQ(Uploaded(shaders, 8, 3, 3), 1.0f);
}

TEST_F(CameraTest, WorldToScreenCentreBehindAndInPlane)
{
    SkyCamera camera(IntRect{0, 0, 640, 480}, 0.0f, 1.0f, 100.0f);
    camera.GetView()->SetPose(Pose({10, 0, 5}, {1, 0, 0}));
    camera.Update();
    // -7 cannot come from a visible point, so finding it unchanged proves that nothing was
    // written.
    int x = -7, y = -7;
    // Straight ahead along +X by 20 units, hence the middle of 640 x 480.
    EXPECT_EQ(camera.WorldToScreen(Vec3(30, 0, 5), x, y), 1);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    x = y = -7;
    EXPECT_EQ(camera.WorldToScreen(Vec3(0, 0, 5), x, y), 0);
    EXPECT_EQ(x, -7); // behind: w < 0, nothing written
    EXPECT_EQ(camera.WorldToScreen(Vec3(10, 3, 5), x, y), 0);
    EXPECT_EQ(x, -7); // in the camera's plane: w = 0
    // Just in front of the camera, so w is positive but near 0.0001, and 3e9 divided by it is far
    // outside an int. Converting such a float would be undefined behaviour.
    EXPECT_EQ(camera.WorldToScreen(Vec3(10.0001f, 3e9f, 5), x, y), 0);
    EXPECT_EQ(y, -7); // a pixel beyond any int
}

struct RoundTripCase
{
    IntRect viewport;
    // 0 selects the perspective view; another value gives an orthographic one.
    float orthographicWidth;
    Vec3 position;
    Vec3 forward;
};

class RoundTrip : public CameraTest, public ::testing::WithParamInterface<RoundTripCase>
{
};

TEST_P(RoundTrip, RayEndProjectsBackToItsPixel)
{
    const RoundTripCase& c = GetParam();
    SkyCamera camera(c.viewport, 0.0f, 0.5f, 200.0f);
    camera.GetView()->SetFov(45.0f);
    camera.GetView()->SetOrthographicWidth(c.orthographicWidth);
    Vec3 forward = c.forward;
    // Normalised here because the dot product at the end compares it with a unit vector.
    forward.Normalise();
    camera.GetView()->SetPose(Pose(c.position, forward));
    camera.Update();
    const int width = c.viewport.width, height = c.viewport.height;
    for (int py : {1, height / 3, height / 2, height - 2})
        for (int px : {1, width / 4, width / 2, width - 2}) {
            Ray ray;
            camera.ScreenToRay(ray, px, py);
            // The ray's direction carries its full length, not a unit. Stopping just short of the
            // end keeps the point inside the far plane despite rounding.
            const Vec3 end = ray.origin + ray.direction * 0.999f;
            int x = -1, y = -1;
            ASSERT_EQ(camera.WorldToScreen(end, x, y), 1);
            // Truncation may land one pixel short.
            EXPECT_NEAR(x, px, 1) << px << "," << py;
            EXPECT_NEAR(y, py, 1) << px << "," << py;
        }
    // The centre ray runs along forward, as long as the far distance.
    Ray centre;
    camera.ScreenToRay(centre, width / 2, height / 2);
    Vec3 unit;
    centre.direction.Normalised(unit);
    EXPECT_NEAR(unit.Dot(forward), 1.0f, 1e-5f);
    // Holds for both kinds of projection, so callers may use origin + direction as the end point
    // without scaling it.
    EXPECT_NEAR(centre.direction.Length(), 200.0f, 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(Camera, RoundTrip,
                         ::testing::Values(RoundTripCase{{0, 0, 960, 640}, 0.0f, {0, 0, 0}, {0, 0, 1}},
                                           RoundTripCase{{0, 0, 640, 960}, 0.0f, {3, 10, -4}, {1, -2, 0.5f}},
                                           RoundTripCase{{0, 0, 960, 640}, 30.0f, {0, 0, 0}, {0, 0, 1}},
                                           RoundTripCase{
                                               {0, 0, 1024, 300}, 12.0f, {5, 40, 2}, {0.3f, -1, 0.2f}}));

// The test's own visibility rule: inside when within both half angles, past the near plane and
// short of the far one.
struct ViewAngles
{
    // Half angles are in radians, and the distances run along the view's forward axis.
    float halfX, halfY, nearZ, farZ;
};

// 1 inside, 0 outside, -1 within `margin` of a boundary (not compared).
int AngleCheck(const ViewAngles& v, const Vec3& p, float margin)
{
    // Depth is settled first, so with a near plane at 1 a point behind the camera never reaches
    // the angle test. The margin serves as a distance here and as an angle below.
    if (p.z < v.nearZ - margin || p.z > v.farZ + margin)
        return 0;
    if (p.z < v.nearZ + margin || p.z > v.farZ - margin)
        return -1;
    const float ax = std::atan2(std::fabs(p.x), p.z), ay = std::atan2(std::fabs(p.y), p.z);
    if (ax > v.halfX + margin || ay > v.halfY + margin)
        return 0;
    // Past the first check the point is not clearly outside, so what remains near a side is left
    // undecided.
    if (ax > v.halfX - margin || ay > v.halfY - margin)
        return -1;
    return 1;
}

TEST_F(CameraTest, SphereVisibilityAgreesWithAngles)
{
    SkyCamera camera(IntRect{0, 0, 960, 640}, 0.0f, 1.0f, 80.0f);
    camera.GetView()->SetFov(50.0f);
    const Matrix4 pose = Pose({4, 6, -2}, {0.4f, -0.3f, 1.0f});
    camera.GetView()->SetPose(pose);
    camera.Update();
    Matrix4 view;
    // Inverted here rather than taken from the camera, so that the expected answer does not depend
    // on the code under test.
    pose.InverseAffine(view);
    const float t = std::tan(25.0f * Pi / 180.0f);
    // The aspect scales the tangent, not the angle: 25 degrees up gives atan(0.466 x 1.5), about
    // 35 degrees sideways, not 37.5.
    const ViewAngles angles{std::atan(t * 1.5f), std::atan(t), 1.0f, 80.0f};

    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-120.0f, 120.0f);
    int inside = 0, outside = 0;
    for (int i = 0; i < 20000; ++i) {
        const Vec3 world(spread(random), spread(random), spread(random));
        const int expected = AngleCheck(angles, TransformPoint(view, world), 0.02f);
        // Near a plane the two methods may round differently, so such points are skipped.
        if (expected < 0)
            continue;
        (expected ? inside : outside)++;
        ASSERT_EQ(camera.IsSphereVisible(world, 0.0f), expected)
            << world.x << " " << world.y << " " << world.z;
    }
    // Guards against an empty test: if nearly all points fell on one side or were skipped,
    // agreement would prove little.
    EXPECT_GT(inside, 200);
    EXPECT_GT(outside, 200);
}

TEST_F(CameraTest, SpheresAndBoxesAtThePlanes)
{
    SkyCamera camera(IntRect{0, 0, 800, 600}, 0.0f, 1.0f, 50.0f);
    camera.Update();
    // Crossing the far plane by less than the radius stays visible; wholly beyond is culled.
    EXPECT_EQ(camera.IsSphereVisible(Vec3(0, 0, 51), 2.0f), 1);
    // The centre is 3 past the far plane at 50, more than the radius of 2. The sphere before it is
    // 1 past, so it still reaches in.
    EXPECT_EQ(camera.IsSphereVisible(Vec3(0, 0, 53), 2.0f), 0);
    EXPECT_EQ(camera.IsSphereVisible(Vec3(0, 0, -4), 2.0f), 0);
    EXPECT_EQ(camera.IsSphereVisible(Vec3(40, 0, 10), 2.0f), 0);

    EXPECT_EQ(IsBoxInCurrentFrustum(BoundingBox({-1, -1, -20}, {1, 1, -10})), 1); // no camera: all in
    // The same box behind the camera passed while no camera was set and is culled once one is.
    SetCurrentFrustumCamera(&camera);
    EXPECT_EQ(IsBoxInCurrentFrustum(BoundingBox({-1, -1, 10}, {1, 1, 12})), 1);
    EXPECT_EQ(IsBoxInCurrentFrustum(BoundingBox({-1, -1, -20}, {1, 1, -10})), 0);
    // Both ends lie outside, on opposite sides. No single plane has the whole box beyond it, so it
    // must be kept; testing the corners for being inside would lose it.
    EXPECT_EQ(IsBoxInCurrentFrustum(BoundingBox({-100, -1, 10}, {100, 1, 12})), 1); // spans the view
    EXPECT_EQ(IsBoxInCurrentFrustum(BoundingBox({30, -1, 10}, {40, 1, 12})), 0);
}

// ---- Fly camera -----------------------------------------------------------------------------

enum : int
{
    // The values need only differ from each other, since they all address the same set of scripted
    // keys.
    KeyMouseLeft = 1,
    KeyMouseRight = 2,
    KeyLeft = 'A',
    KeyRight = 'D',
    KeyUp = 'R',
    KeyDown = 'F',
    KeyForward = 'W',
    KeyBack = 'S',
    KeyStrafe = 16,
    KeyFast = 17,
    KeySlow = 18
};

// Reports a pointer offset from the window centre, once.
class LookInput : public ScriptedInput
{
public:
    MousePoint GetMousePosition(int relative) override
    {
        // A relative request hands out the offset. Either kind of request clears it, so one
        // setting turns the view for a single frame and later frames do not keep spinning.
        MousePoint p = relative ? offset : MousePoint{};
        offset = MousePoint{};
        return p;
    }
    MousePoint offset;
};

class Flying : public ::testing::Test
{
protected:
    Flying()
    {
        bindings.keys[FlyCameraBindings::Left] = KeyLeft;
        bindings.keys[FlyCameraBindings::Right] = KeyRight;
        bindings.keys[FlyCameraBindings::Up] = KeyUp;
        bindings.keys[FlyCameraBindings::Down] = KeyDown;
        bindings.keys[FlyCameraBindings::Forward] = KeyForward;
        bindings.keys[FlyCameraBindings::Backward] = KeyBack;
        bindings.keys[FlyCameraBindings::Strafe] = KeyStrafe;
        bindings.keys[FlyCameraBindings::SpeedA] = KeyFast;
        bindings.keys[FlyCameraBindings::SpeedB] = KeySlow;
        // Entry 0 is the normal speed, 1 applies with SpeedA held and 2 with SpeedB. Moves are
        // units a second and turns degrees a second.
        const float moves[3] = {10, 100, 1}, turns[3] = {90, 180, 9};
        for (int i = 0; i < 3; ++i) {
            bindings.moveSpeeds[i] = moves[i];
            bindings.turnSpeeds[i] = turns[i];
        }
        for (int key : {KeyLeft, KeyRight, KeyUp, KeyDown, KeyForward, KeyBack, KeyStrafe, KeyFast, KeySlow,
                        KeyMouseLeft, KeyMouseRight})
            input.SetKeyDisabled(key, 0);
        view.SetPose(Pose({1, 2, 3}, {0, 0, 1}));
        timer.TickTo(1000.0);
    }

    // One frame of `ms` with the keys held.
    int Fly(double ms, std::initializer_list<int> keys)
    {
        // Releases everything first, so keys from the previous frame do not carry over.
        for (int k : {KeyLeft, KeyRight, KeyUp, KeyDown, KeyForward, KeyBack, KeyStrafe, KeyFast, KeySlow,
                      KeyMouseLeft, KeyMouseRight})
            input.SetKey(k, false);
        for (int k : keys)
            input.SetKey(k, true);
        timer.TickTo(timer.nowMs + ms);
        // The order matters: the keys are set and the clock moved before the input is updated, and
        // FlyCamera then reads the state and the length of this frame.
        input.Update(timer, 1);
        return FlyCamera(view, bindings, input, timer);
    }
    Vec3 Position() const { return Vec3(view.Pose().row[3].x, view.Pose().row[3].y, view.Pose().row[3].z); }
    Vec3 Forward() const { return Vec3(view.Pose().row[2].x, view.Pose().row[2].y, view.Pose().row[2].z); }

    ManualTimer timer;
    LookInput input;
    FlyCameraBindings bindings;
    CameraView view;
};

TEST_F(Flying, MovesAtTheChosenSpeed)
{
    // A step is speed x time: 10 x 0.05 s = 0.5. The 250 ms frame counts as 100 ms, so it moves 1
    // and not 2.5. With Strafe held, the keys that otherwise turn the view slide it instead.
    const struct
    {
        std::initializer_list<int> keys;
        double ms;
        Vec3 move;
    } cases[] = {
        {{KeyForward}, 50, {0, 0, 0.5f}},
        {{KeyForward, KeyFast}, 50, {0, 0, 5}},
        {{KeyForward, KeySlow}, 50, {0, 0, 0.05f}},
        {{KeyForward, KeyFast, KeySlow}, 50, {0, 0, 0.5f}}, // both: the first speed
        {{KeyBack}, 250, {0, 0, -1}},                       // a frame counts at most 100 ms
        {{KeyForward, KeyBack}, 50, {0, 0, 0}},
        {{KeyStrafe, KeyRight}, 50, {0.5f, 0, 0}},
        {{KeyStrafe, KeyLeft, KeyUp}, 50, {-0.5f, 0.5f, 0}},
        {{KeyStrafe, KeyDown}, 50, {0, -0.5f, 0}},
    };
    for (const auto& c : cases) {
        // Each case starts from the same pose, so earlier steps do not add up.
        view.SetPose(Pose({1, 2, 3}, {0, 0, 1}));
        const Vec3 before = Position();
        const int moved = Fly(c.ms, c.keys);
        const Vec3 step = Position() - before;
        EXPECT_NEAR(step.x, c.move.x, 1e-4f);
        EXPECT_NEAR(step.y, c.move.y, 1e-4f);
        EXPECT_NEAR(step.z, c.move.z, 1e-4f);
        // The return value tells whether the pose changed; opposite keys cancel and give 0.
        EXPECT_EQ(moved, c.move.LengthSquared() > 0.0f ? 1 : 0);
    }
    // Changing the pose marks the cached view matrix stale, and nothing has asked for a new one
    // since.
    EXPECT_EQ(view.IsViewValid(), 0);
}

TEST_F(Flying, TurnsWithoutMoving)
{
    // 90 degrees a second for 100 ms: a 9 degree turn about world Y, position kept.
    ASSERT_EQ(Fly(100, {KeyRight}), 1);
    const Vec3 f = Forward();
    // The size of the turn is checked, not its direction. The left turn that follows must undo it.
    EXPECT_NEAR(std::fabs(std::atan2(f.x, f.z)) * 180.0f / Pi, 9.0f, 1e-3f);
    EXPECT_NEAR(f.y, 0.0f, 1e-6f);
    const Vec3 p = Position();
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f);
    ASSERT_EQ(Fly(100, {KeyLeft}), 1);
    EXPECT_NEAR(Forward().x, 0.0f, 1e-5f);
    ASSERT_EQ(Fly(100, {KeyUp}), 1);
    // Without Strafe the up key tilts the view instead of lifting it: 9 degrees gives a forward y
    // of about 0.156, and the height stays 2.
    EXPECT_NEAR(std::fabs(Forward().y), std::sin(9.0f * Pi / 180.0f), 1e-4f);
    EXPECT_FLOAT_EQ(Position().y, 2.0f);
    EXPECT_EQ(Fly(100, {}), 0);
}

TEST_F(Flying, MouseLookTurnsAndButtonsMove)
{
    bindings.mouseLook = 1;
    // Left button: forward at the normal speed.
    ASSERT_EQ(Fly(100, {KeyMouseLeft}), 1);
    EXPECT_NEAR(Position().z, 4.0f, 1e-5f);
    ASSERT_EQ(Fly(100, {KeyMouseRight}), 1);
    EXPECT_NEAR(Position().z, 3.0f, 1e-5f);

    // 20 pixels right at 9 degrees per frame: 20 x 9 x 0.1 = 18 degrees about the view's Y.
    input.offset = MousePoint{20, 0};
    ASSERT_EQ(Fly(100, {}), 1);
    const Vec3 f = Forward();
    EXPECT_NEAR(std::fabs(std::atan2(f.x, f.z)) * 180.0f / Pi, 18.0f, 1e-3f);
    EXPECT_NEAR(Position().x, 1.0f, 1e-6f);
    input.offset = MousePoint{0, -10};
    ASSERT_EQ(Fly(100, {}), 1);
    // 10 pixels x 9 x 0.1 = 9 degrees of tilt. The turn before it left forward level, so its y
    // alone gives the angle.
    EXPECT_NEAR(std::fabs(std::asin(Forward().y)) * 180.0f / Pi, 9.0f, 1e-3f);
    EXPECT_NEAR(Position().y, 2.0f, 1e-6f);

    // With mouse look off, neither the offset nor the button has an effect, and the call reports
    // no change.
    bindings.mouseLook = 0;
    input.offset = MousePoint{50, 50};
    EXPECT_EQ(Fly(100, {KeyMouseLeft}), 0);
}

} // namespace
