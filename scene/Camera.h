// Cameras and view frusta: a viewport with a left-handed projection (clip z in 0..1), six
// frustum planes, the mappings between world and screen and a free-fly debug camera.
//
// A CameraView holds the pose: rows 0-2 the camera's right, up and forward axes in world
// space, row 3 its position. Matrices are row-vector (p x M).
//
// Guarded cases a caller can rely on:
// - a viewport height of 0 (a minimised window) counts as 1 wherever it divides;
// - WorldToScreen of a point in the camera's plane (w about 0), or one whose pixel would not fit
//   an int, returns 0 and leaves the outputs alone;
// - the orthographic WorldToScreen scales both axes by viewport height / width of view, as the
//   projection and ScreenToRay do.
#pragma once

#include "core/Colour.h"
#include "core/MathTypes.h"
#include "core/Utility.h"

#include <cstdint>

class FrameTimer;
class InputDevice;
class RenderList;
class SceneNode;
struct PickResult;
class RenderTarget;
struct RenderLayer;
class VertexShaderManager;

// A world ray: it spans from origin to origin + direction.
struct Ray
{
    Vec3 origin;
    Vec3 direction;
};

class CameraView
{
public:
    static constexpr float DefaultFov = 30.0f;

    CameraView();
    virtual ~CameraView() = default;

    // Copies the pose and marks the cached view stale.
    void SetPose(const Matrix4& pose);
    // Degrees, held within 0.001 .. 179.999.
    void SetFov(float degrees);
    // The inverse of the pose, computed once per pose change.
    const Matrix4& GetViewMatrix();

    const Matrix4& Pose() const { return pose_; }
    float Fov() const { return fov_; }
    // 0 for a perspective view, else the view's height in world units.
    float OrthographicWidth() const { return orthographicWidth_; }
    void SetOrthographicWidth(float width) { orthographicWidth_ = width; }
    int IsViewValid() const { return viewValid_; }
    // How often the view was computed (each pose change costs one inversion).
    int ViewInversions() const { return inversions_; }

private:
    Matrix4 pose_;
    Matrix4 view_;
    float fov_ = DefaultFov;
    float orthographicWidth_ = 0.0f;
    int viewValid_ = 0;
    int inversions_ = 0;
};

enum FrustumPlaneIndex : int
{
    FrustumNear = 0,
    FrustumFar = 1,
    FrustumLeft = 2,
    FrustumRight = 3,
    FrustumTop = 4,
    FrustumBottom = 5,
    FrustumPlaneCount = 6
};

class Camera
{
public:
    static constexpr float MinNear = 0.001f;

    // An aspect at or below 1.1920929e-7 becomes width / height; near below 0.001 becomes 0.001.
    Camera(const IntRect& viewport, float aspect, float nearPlane, float farPlane);
    virtual ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Draws the camera's render list.
    virtual void Render() = 0;
    virtual void DrawSkyBox() = 0;
    virtual void SetModelMatrix(const Matrix4& matrix) = 0;

    void SetViewport(const IntRect& viewport) { viewport_ = viewport; }
    void SetViewport(int x, int y, int width, int height) { viewport_ = IntRect{x, y, width, height}; }
    // Near below 0.001 becomes 0.001, as at construction.
    void SetPlanes(float nearPlane, float farPlane);
    // A non-positive aspect becomes width / height, as at construction.
    void SetAspect(float aspect);
    CameraView* GetView() const { return view_; }
    const FrustumPlane& GetFrustumPlane(int index) const;
    void SetTint(ArgbColour colour) { tint_ = colour; }
    void SetAddColour(ArgbColour colour) { addColour_ = colour; }

    // Rebuilds projection, frustum and view-projection and uploads the view-projection to
    // vertex constants c0-c3.
    void Update();

    // 0 when the sphere lies wholly outside one frustum plane, else 1.
    int IsSphereVisible(const Vec3& centre, float radius) const;
    // 1 with the pixel (relative to the viewport's corner, truncated) when the point is in
    // front of the camera; 0 otherwise.
    int WorldToScreen(const Vec3& world, int& pixelX, int& pixelY);
    // The ray through a pixel, spanning to the far distance.
    void ScreenToRay(Ray& out, int pixelX, int pixelY);
    // PickRay along the pixel's ray over the root, the ray copied out when asked for. A null
    // root stands for the render list's tree, which is not reachable yet: 0.
    int PickAtScreen(Ray* rayCopy, int pixelX, int pixelY, PickResult& result, Vec3& point, SceneNode* root);

    const IntRect& Viewport() const { return viewport_; }
    float Near() const { return near_; }
    float Far() const { return far_; }
    float Aspect() const { return aspect_; }
    const Matrix4& Projection() const { return projection_; }
    const Matrix4& ViewProjection() const { return viewProjection_; }
    ArgbColour Tint() const { return tint_; }
    ArgbColour AddColour() const { return addColour_; }
    RenderList* GetRenderList() const { return renderList_; }
    void SetRenderList(RenderList* list) { renderList_ = list; }
    // Where the camera's constants go; null (the default) is the engine's manager.
    void SetVertexShaders(VertexShaderManager* shaders) { vertexShaders_ = shaders; }
    VertexShaderManager* VertexShaders() const;

protected:
    // The viewport height as a divisor (0 counts as 1).
    float ViewportHeightF() const;

private:
    CameraView* view_ = nullptr;
    RenderList* renderList_ = nullptr; // not owned
    VertexShaderManager* vertexShaders_ = nullptr;
    IntRect viewport_;
    float near_ = MinNear;
    float far_ = 1.0f;
    float aspect_ = 1.0f;
    Matrix4 projection_;
    Matrix4 viewProjection_;
    FrustumPlane frustum_[FrustumPlaneCount];
    ArgbColour tint_ = ColourWhite;
    ArgbColour addColour_ = 0;
};

// The game's camera: Render draws its render list into its target (culling, shadow maps,
// sorting, opaque items, the sky box, transparent items; scene/RenderView.cpp).
class SkyCamera : public Camera
{
public:
    SkyCamera(const IntRect& viewport, float aspect, float nearPlane, float farPlane);
    ~SkyCamera() override;

    void Render() override;
    // The list's sky box about the camera's position.
    void DrawSkyBox() override;
    // To vertex constants c8-c11 (model to world).
    void SetModelMatrix(const Matrix4& matrix) override;

    RenderTarget* GetTarget() const { return target; }
    SkyCamera* GetShadowCamera() const { return shadowCamera; }

    // The scene render's state of the current render.
    RenderTarget* target = nullptr; // not owned
    int transparentPass = 0;
    const RenderLayer* lightLayers[5] = {};
    Matrix4 lightMatrices[5];
    SkyCamera* shadowCamera = nullptr; // owned, made at the first shadow pass
    float splitLambda = 0.5f;          // blend of the split distances: 0 even, 1 geometric
};

// The camera whose frustum IsBoxInCurrentFrustum tests (the octree walk sets it); null: every
// box is inside.
void SetCurrentFrustumCamera(const Camera* camera);
const Camera* CurrentFrustumCamera();
// 0 when the box lies outside one plane of the current camera, else 1.
int IsBoxInCurrentFrustum(const BoundingBox& box);

struct FlyCameraBindings
{
    enum Key : int
    {
        Left = 0,
        Right,
        Up,
        Down,
        Forward,
        Backward,
        Strafe,
        SpeedA,
        SpeedB,
        KeyCount
    };

    int keys[KeyCount] = {};
    float moveSpeeds[3] = {}; // units per second: normal, with A only, with B only
    float turnSpeeds[3] = {}; // degrees per second, same order
    int mouseLook = 0;
};

// Moves and turns the view from the bindings' keys (and the pointer with mouse look). 1 when
// the pose changed this frame.
int FlyCamera(CameraView& view, const FlyCameraBindings& bindings, InputDevice& input,
              const FrameTimer& timer);
// The same through the engine's input device and frame timer; 0 without them.
int FlyCamera(CameraView& view, const FlyCameraBindings& bindings);
