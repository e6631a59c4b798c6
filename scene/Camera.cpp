// Camera projection, frustum, world/screen mappings and the free-fly debug camera.
#include "scene/Camera.h"

#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputDevice.h"
#include "render/VertexShaderManager.h"
#include "scene/ScenePick.h"

#include <cmath>

namespace {

// The gap between 1 and the next larger float. It serves as the limit below which an aspect ratio
// or a clip w is too small to be used as a divisor or kept.
constexpr float kEpsilon = 1.1920929e-7f;
// The projection divides by the tangent of half the angle: at 180 degrees that tangent has no
// bound and at 0 it is zero, so both ends stay a thousandth of a degree away.
constexpr float kMaxFov = 179.999f;
constexpr float kMinFov = 0.001f;
// Virtual keys of the mouse buttons.
constexpr int kLeftMouseButton = 1;
constexpr int kRightMouseButton = 2;

// Borrowed, and not reset when a camera is destroyed: whoever sets it must replace or clear it
// before that camera goes.
const Camera* g_frustumCamera = nullptr;

// Returns a reference into the matrix, so it can be assigned to. The column is not checked: 3 and
// anything else outside 0 to 2 give w.
float& Entry(Matrix4& m, int r, int c)
{
    Vec3& row = m.row[r];
    return c == 0 ? row.x : c == 1 ? row.y : c == 2 ? row.z : row.w;
}

Matrix4 ZeroMatrix()
{
    // The fourth component is cleared as well, because the projection's last column decides clip w
    // and Update writes at most one entry of it.
    Matrix4 m;
    for (Vec3& row : m.row)
        row = Vec3(0.0f, 0.0f, 0.0f, 0.0f);
    return m;
}

// Truncates to an int when the value fits one (NaN does not).
bool TruncateToInt(float value, int& out)
{
    // Converting a float outside the range of int is undefined, so the test comes first.
    // 2147483520 is 2^31 - 128, the largest float below 2^31; the negated form also turns NaN
    // away.
    if (!(value > -2147483520.0f && value < 2147483520.0f))
        return false;
    out = int(value);
    return true;
}

// Rows 0 to 2 give right, up and forward, row 3 the position.
Vec3 Axis(const Matrix4& pose, int row)
{
    return Vec3(pose.row[row].x, pose.row[row].y, pose.row[row].z);
}

} // namespace

// ---- CameraView -----------------------------------------------------------------------------

CameraView::CameraView()
{
    pose_ = IdentityMatrix();
    view_ = IdentityMatrix();
}

void CameraView::SetPose(const Matrix4& pose)
{
    pose_ = pose;
    // The inversion waits for GetViewMatrix, so several poses set in a row cost one inversion
    // between them.
    viewValid_ = 0;
}

void CameraView::SetFov(float degrees)
{
    // NaN becomes the smallest angle rather than spreading into the projection.
    fov_ = degrees > kMinFov ? (degrees < kMaxFov ? degrees : kMaxFov) : kMinFov;
}

// Changes the cache, so two threads must not call it on one view. The returned reference stays in
// place, but its contents change at the first call after a new pose.
const Matrix4& CameraView::GetViewMatrix()
{
    if (!viewValid_) {
        pose_.InverseAffine(view_);
        viewValid_ = 1;
        ++inversions_;
    }
    return view_;
}

// ---- Camera ---------------------------------------------------------------------------------

Camera::Camera(const IntRect& viewport, float aspect, float nearPlane, float farPlane)
    : view_(new CameraView()), viewport_(viewport), near_(nearPlane < MinNear ? MinNear : nearPlane),
      far_(farPlane)
{
    // Reads viewport_, which the initialiser list has already filled. The two matrices stay
    // identity until the first Update.
    SetAspect(aspect);
    projection_ = IdentityMatrix();
    viewProjection_ = IdentityMatrix();
}

Camera::~Camera()
{
    delete view_;
}

VertexShaderManager* Camera::VertexShaders() const
{
    return vertexShaders_ ? vertexShaders_ : EngineVertexShaders();
}

float Camera::ViewportHeightF() const
{
    return viewport_.height != 0 ? float(viewport_.height) : 1.0f;
}

void Camera::SetPlanes(float nearPlane, float farPlane)
{
    // Takes effect at the next Update, which divides by far - near, so the two must differ.
    near_ = nearPlane < MinNear ? MinNear : nearPlane;
    far_ = farPlane;
}

void Camera::SetAspect(float aspect)
{
    // NaN fails the comparison and takes the viewport's ratio too: 1280 x 720 with an aspect of 0
    // gives 1.78. A later SetViewport does not come back here, so the aspect has to be set again
    // by the caller.
    aspect_ = aspect > kEpsilon ? aspect : float(viewport_.width) / ViewportHeightF();
}

const FrustumPlane& Camera::GetFrustumPlane(int index) const
{
    // An index out of range gives the near plane instead of reading past the array.
    return frustum_[index >= 0 && index < FrustumPlaneCount ? index : 0];
}

// Has to run after a change of pose, angle, planes or aspect: the sphere and box tests and the
// perspective WorldToScreen use what the last call left, while ScreenToRay reads the pose
// directly.
void Camera::Update()
{
    const Matrix4& pose = view_->Pose();
    const float width = view_->OrthographicWidth();
    const Vec3 position = Axis(pose, 3);
    projection_ = ZeroMatrix();
    if (width == 0.0f) {
        // Tangent of half the vertical angle. The default 30 degrees give 0.268, so y is scaled by
        // 3.73 and x by that divided by the aspect.
        const float t = std::tan(view_->Fov() * 0.5f * DegToRad);
        Entry(projection_, 0, 0) = 1.0f / (t * aspect_);
        Entry(projection_, 1, 1) = 1.0f / t;
        // With the -near * far term below, depth near becomes 0 and depth far becomes 1 after the
        // division by w. For near 1 and far 101 the terms are 1.01 and -1.01: depth 1 gives 0,
        // depth 101 gives 101 / 101.
        Entry(projection_, 2, 2) = far_ / (far_ - near_);
        // Copies view depth into clip w, which makes the later division shrink distant things.
        Entry(projection_, 2, 3) = 1.0f;
        Entry(projection_, 3, 2) = -near_ * far_ / (far_ - near_);

        // View-space frustum corners; the side planes pass through the camera.
        const float wn = 2.0f * t * near_ * aspect_, hn = 2.0f * t * near_;
        const float wf = 2.0f * t * far_ * aspect_, hf = 2.0f * t * far_;
        Vec3 normals[FrustumPlaneCount];
        normals[FrustumNear] = Vec3(0.0f, 0.0f, 1.0f);
        normals[FrustumFar] = Vec3(0.0f, 0.0f, -1.0f);
        normals[FrustumLeft] = PlaneFromPoints(Vec3(-wn / 2, hn / 2, near_), Vec3(-wf / 2, hf / 2, far_),
                                               Vec3(-wf / 2, -hf / 2, far_))
                                   .normal;
        // The view is symmetric, so the right plane is the left one mirrored in x, and the bottom
        // one below is the top mirrored in y. Normals point inwards: a positive distance is
        // inside.
        normals[FrustumRight] = normals[FrustumLeft];
        normals[FrustumRight].x = -normals[FrustumRight].x;
        normals[FrustumTop] = PlaneFromPoints(Vec3(-wn / 2, hn / 2, near_), Vec3(wf / 2, hf / 2, far_),
                                              Vec3(-wf / 2, hf / 2, far_))
                                  .normal;
        normals[FrustumBottom] = normals[FrustumTop];
        normals[FrustumBottom].y = -normals[FrustumBottom].y;
        for (int i = 0; i < FrustumPlaneCount; ++i) {
            Vec3 n = TransformDirection(pose, Vec3(normals[i].x, normals[i].y, normals[i].z));
            frustum_[i].Set(n, n.Dot(position));
        }
        // This leaves the near plane a little behind the camera; it only culls less.
        frustum_[FrustumNear].d -= near_;
        // The far normal faces back to the camera, so a point at depth z scores far - z: with far
        // 100, depth 90 gives 10 and depth 110 gives -10.
        frustum_[FrustumFar].d -= far_;
    } else {
        // The width value measures the view's height. At 20 and an aspect of 2, y = 10 and x = 20
        // both land on 1, the edge of clip space.
        Entry(projection_, 0, 0) = 2.0f / (width * aspect_);
        Entry(projection_, 1, 1) = 2.0f / width;
        // Depth is linear here: with near 1 and far 101, depth 51 becomes 0.5.
        Entry(projection_, 2, 2) = 1.0f / (far_ - near_);
        Entry(projection_, 3, 2) = near_ / (near_ - far_);
        Entry(projection_, 3, 3) = 1.0f;

        // Shadow cameras use this form and do not cull with it, so the side distances are not
        // offset by the camera position.
        const Vec3 normals[FrustumPlaneCount] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0},
                                                 {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
        const float distances[FrustumPlaneCount] = {-near_, -far_, -width, -width, -width, -width};
        for (int i = 0; i < FrustumPlaneCount; ++i)
            frustum_[i].Set(TransformDirection(pose, normals[i]), distances[i]);
    }
    Matrix4 view;
    view.CopyAffine(view_->GetViewMatrix());
    // Row vectors pass through the left matrix first, so the view has to stand before the
    // projection.
    viewProjection_ = MultiplyMatrix4(view, projection_);
    // Without a manager the upload is skipped, but the planes and matrices above are ready for
    // culling and picking.
    if (VertexShaderManager* shaders = VertexShaders())
        shaders->SetMatrixConstant(viewProjection_, kVsRegProj);
}

int Camera::IsSphereVisible(const Vec3& centre, float radius) const
{
    // The side planes first: they cull most of what lies around a camera.
    static constexpr int kOrder[FrustumPlaneCount] = {FrustumLeft,   FrustumRight, FrustumTop,
                                                      FrustumBottom, FrustumNear,  FrustumFar};
    // A sphere counts as outside when its centre lies more than a radius behind one plane: at
    // radius 2, a distance of -1.5 passes and -2.5 does not. One beyond a corner can pass all six
    // tests and still be out of view, which costs a draw but loses nothing.
    for (int i : kOrder) {
        const FrustumPlane& plane = frustum_[i];
        if (plane.normal.Dot(centre) - plane.d < -radius)
            return 0;
    }
    return 1;
}

int Camera::WorldToScreen(const Vec3& world, int& pixelX, int& pixelY)
{
    const float vw = float(viewport_.width);
    const float vh = ViewportHeightF();
    float px = 0.0f, py = 0.0f;
    int front = 0;
    const float width = view_->OrthographicWidth();
    if (width == 0.0f) {
        const Vec4 clip = TransformVec4(Vec4{world.x, world.y, world.z, 1.0f}, viewProjection_);
        // w is the view depth, so this drops points behind the camera as well as those in its
        // plane, and NaN with them.
        if (!(clip.w > kEpsilon))
            return 0;
        px = (clip.x / clip.w + 1.0f) * vw * 0.5f;
        // Clip y grows upwards and pixel rows downwards, hence the subtraction: at height 600, a
        // clip y of 0.5 gives row 150.
        py = vh - 0.5f * vh * (clip.y / clip.w + 1.0f);
        // A point between the camera and the near plane has a negative clip z: its pixel is still
        // written, but the result is 0.
        front = clip.z >= 0.0f;
    } else {
        const Vec3 v = TransformPoint(view_->GetViewMatrix(), world);
        // Pixels per world unit: a height of 600 over a view of 20 gives 30, so a point 5 units
        // right of the axis lands 150 pixels right of the centre.
        const float scale = vh / width;
        px = v.x * scale + vw * 0.5f;
        py = 0.5f * vh - v.y * scale;
        front = v.z >= 0.0f;
    }
    // Both values go through locals, so the caller's outputs stay untouched when just one of them
    // fits.
    int x = 0, y = 0;
    if (!TruncateToInt(px, x) || !TruncateToInt(py, y))
        return 0;
    pixelX = x;
    pixelY = y;
    return front ? 1 : 0;
}

void Camera::ScreenToRay(Ray& out, int pixelX, int pixelY)
{
    const Matrix4& pose = view_->Pose();
    const Vec3 right = Axis(pose, 0), up = Axis(pose, 1), forward = Axis(pose, 2), position = Axis(pose, 3);
    const float vw = float(viewport_.width);
    const float vh = ViewportHeightF();
    const float px = float(pixelX), py = float(pixelY);
    const float width = view_->OrthographicWidth();
    if (width == 0.0f) {
        const float t = std::tan(view_->Fov() * 0.5f * DegToRad);
        out.origin = position;
        // Both axes divide by the height, so the horizontal spread follows the viewport's shape
        // and not aspect_. The centre pixel gives plain forward. Scaling by far puts the end of
        // the ray on the far plane, so the direction is not of unit length.
        out.direction =
            (forward + right * (t * (2.0f * px - vw) / vh) + up * (-t * (2.0f * py - vh) / vh)) * far_;
    } else {
        // Orthographic rays are parallel: the pixel moves the origin across the view plane and the
        // direction stays the same.
        out.origin =
            position + right * (width * (px - vw * 0.5f) / vh) + up * (-width * (py - vh * 0.5f) / vh);
        out.direction = forward * far_;
    }
}

SkyCamera::SkyCamera(const IntRect& viewport, float aspect, float nearPlane, float farPlane)
    : Camera(viewport, aspect, nearPlane, farPlane)
{
    for (Matrix4& m : lightMatrices)
        m.SetIdentity();
}

SkyCamera::~SkyCamera()
{
    delete shadowCamera;
}

void SkyCamera::SetModelMatrix(const Matrix4& matrix)
{
    if (VertexShaderManager* shaders = VertexShaders())
        shaders->SetAffineMatrixConstant(matrix, kVsRegModelToWorld);
}

// ---- Box test -------------------------------------------------------------------------------

void SetCurrentFrustumCamera(const Camera* camera)
{
    g_frustumCamera = camera;
}

const Camera* CurrentFrustumCamera()
{
    return g_frustumCamera;
}

int IsBoxInCurrentFrustum(const BoundingBox& box)
{
    if (!g_frustumCamera)
        return 1;
    for (int i = 0; i < FrustumPlaneCount; ++i) {
        const FrustumPlane& plane = g_frustumCamera->GetFrustumPlane(i);
        // The corner farthest along the plane's normal. If even that one is behind the plane, the
        // whole box is: for a normal of +x and d = 0, a box from x = -5 to -1 is judged by -1 and
        // rejected.
        const Vec3 corner(plane.normal.x >= 0.0f ? box.max.x : box.min.x,
                          plane.normal.y >= 0.0f ? box.max.y : box.min.y,
                          plane.normal.z >= 0.0f ? box.max.z : box.min.z);
        if (plane.normal.Dot(corner) - plane.d < 0.0f)
            return 0;
    }
    return 1;
}

// ---- Fly camera -----------------------------------------------------------------------------

namespace {

// Turns the pose's axes (not its position) by a rotation given in world terms.
void TurnAxes(Matrix4& pose, const Matrix4& rotation)
{
    // Nothing here makes the axes perpendicular or unit length again, so the matrix passed in has
    // to be a pure rotation.
    for (int r = 0; r < 3; ++r) {
        const Vec3 axis = TransformDirection(rotation, Axis(pose, r));
        pose.row[r].Set(axis.x, axis.y, axis.z);
    }
}

} // namespace

int FlyCamera(CameraView& view, const FlyCameraBindings& bindings, InputDevice& input,
              const FrameTimer& timer)
{
    using B = FlyCameraBindings;
    double deltaMs = timer.GameDeltaMs();
    // A long frame counts as a tenth of a second: after a stall of 500 ms, a speed of 10 moves the
    // camera 1 unit and not 5.
    if (deltaMs > 100.0)
        deltaMs = 100.0;
    const float dt = float(0.001 * deltaMs);
    auto held = [&](int key) { return input.ReadKey(bindings.keys[key]).down != 0; };
    const bool a = held(B::SpeedA), b = held(B::SpeedB);
    // Holding both speed keys cancels them and gives the normal speed.
    const int speed = a == b ? 0 : (a ? 1 : 2);
    const float move = dt * bindings.moveSpeeds[speed];
    const float turn = dt * bindings.turnSpeeds[speed];

    Matrix4 pose = view.Pose();
    // Taken before any turning, so movement in this call follows the direction the camera had at
    // its start.
    const Vec3 right = Axis(pose, 0), up = Axis(pose, 1), forward = Axis(pose, 2);
    Vec3 position = Axis(pose, 3);
    const bool left = held(B::Left), rightKey = held(B::Right), upKey = held(B::Up), down = held(B::Down);
    int changed = 0;
    if (held(B::Strafe)) {
        if (left && !rightKey)
            position = position - right * move;
        if (rightKey && !left)
            position = position + right * move;
        if (upKey && !down)
            position = position + up * move;
        if (down && !upKey)
            position = position - up * move;
        // Reports the keys and not the distance, so it is set even when the speed or the frame
        // time is 0.
        changed |= (left != rightKey) || (upKey != down);
    } else {
        // Yaw turns about the world's vertical axis and pitch, below, about the camera's own right
        // axis, which keeps the horizon level.
        if (left && !rightKey)
            TurnAxes(pose, RotationYMatrix(-turn));
        if (rightKey && !left)
            TurnAxes(pose, RotationYMatrix(turn));
        if (upKey && !down)
            TurnAxes(pose, AxisAngleMatrix(turn, right.x, right.y, right.z));
        if (down && !upKey)
            TurnAxes(pose, AxisAngleMatrix(-turn, right.x, right.y, right.z));
        changed |= (left != rightKey) || (upKey != down);
    }
    const bool mouse = bindings.mouseLook != 0;
    const bool forwardKey = held(B::Forward), backward = held(B::Backward);
    // The mouse button works even while both movement keys cancel each other.
    if ((forwardKey && !backward) || (mouse && input.ReadKey(kLeftMouseButton).down)) {
        position = position + forward * move;
        changed = 1;
    }
    if ((backward && !forwardKey) || (mouse && input.ReadKey(kRightMouseButton).down)) {
        position = position - forward * move;
        changed = 1;
    }
    pose.row[3].Set(position.x, position.y, position.z);
    if (mouse) {
        const MousePoint offset = input.GetMousePosition(1);
        if (offset.x != 0 || offset.y != 0) {
            pose.RotateY(float(offset.x) * turn * 0.1f);
            // Read again because the yaw has just turned it; the older right axis would roll the
            // view.
            const Vec3 axis = Axis(pose, 0);
            TurnAxes(pose, AxisAngleMatrix(float(offset.y) * turn * -0.1f, axis.x, axis.y, axis.z));
            changed = 1;
        }
    }
    // Stored even when nothing moved, so the cached view goes stale on each call.
    view.SetPose(pose);
    return changed;
}

int FlyCamera(CameraView& view, const FlyCameraBindings& bindings)
{
    Engine* engine = GetEngine();
    if (!engine || !engine->Input() || !engine->Timer())
        return 0;
    return FlyCamera(view, bindings, *engine->Input(), *engine->Timer());
}

int Camera::PickAtScreen(Ray* rayCopy, int pixelX, int pixelY, PickResult& result, Vec3& point,
                         SceneNode* root)
{
    Ray ray;
    ScreenToRay(ray, pixelX, pixelY);
    // Copied before the root is tested, so the caller gets the ray even when there is nothing to
    // pick.
    if (rayCopy)
        *rayCopy = ray;
    if (!root)
        return 0;
    float fraction = 0.0f;
    return PickRay(point, fraction, result, root, ray);
}
