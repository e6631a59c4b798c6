// What poses the one battle camera: it looks down on the hex map at a fixed pitch from a
// distance (zoom) and a yaw the player changes, glides to hexes and units, follows a moving
// unit, zooms into an attack's close-up and back, and orbits the map once a battle has ended.
// It owns no camera: it sets the pose of the game camera's view. Stepped once per fixed step
// (Step) and updated once per drawn frame (Update). Main thread only.
#pragma once

#include <cstdint>

#include "battle/HexCoord.h"
#include "core/MathTypes.h"

class CameraView;
class HexGrid;
class SceneryFader;
class Team;
class Unit;

enum CameraMode : int32_t
{
    CAMERA_MODE_NONE = 0, // a value of the field, never entered
    CAMERA_MODE_MOVE_TO = 1,
    CAMERA_MODE_FOLLOW_UNIT = 2,
    CAMERA_MODE_ZOOM_IN = 3,
    CAMERA_MODE_ZOOM_OUT = 4,
    CAMERA_MODE_RESULT_ORBIT = 5,
};

// What the controller asks of the game; the defaults answer as if no battle ran.
class CameraControllerHost
{
public:
    virtual ~CameraControllerHost() = default;
    virtual int GetGameState() const { return 0; }
    virtual bool IsCampaign() const { return false; }
    // The battle's day (0 without a battle).
    virtual int GetDay() const { return 0; }
    virtual uint32_t GetProfileFlags() const { return 0; }
    virtual bool IsFastForward() const { return false; }
    // The running level's grid and scenery fader; null without a level.
    virtual const HexGrid* GetGrid() const { return nullptr; }
    virtual SceneryFader* GetSceneryFader() const { return nullptr; }
    virtual bool IsActionInProgress() const { return false; }
    // The team whose turn it is; null without a battle.
    virtual Team* GetCurrentTeam() const { return nullptr; }
    virtual Unit* FindUnitById(int id) const
    {
        (void)id;
        return nullptr;
    }
    // The running campaign mission's start hex; NO_HEX outside a campaign.
    virtual HexCoord GetCampaignStartHex() const { return NO_HEX; }
    // Seconds of the frame being drawn (at most 0.1).
    virtual float GetFrameSeconds() const { return 0.0f; }
};

class CameraController
{
public:
    static constexpr float kPitch = 70.0f;
    static constexpr float kYawOffset = 30.0f;
    static constexpr float kRotationStep = 60.0f;
    static constexpr float kYawRate = 500.0f;
    static constexpr float kMaxYawPerFrame = 60.0f;
    static constexpr float kKeyboardSpeed = 20.0f;
    static constexpr float kGlideStop = 0.001f;
    static constexpr float kGlideFar = 1.0f;
    static constexpr float kZoomTime = 0.3f;
    static constexpr float kOrbitRate = 10.0f;
    static constexpr float kMapMargin = 3.0f;
    static constexpr float kPushBack = 0.02f;
    static constexpr float kStep = 0.02f;

    CameraController() = default;
    virtual ~CameraController() = default;

    // The host the controller asks (not owned; null: the neutral answers).
    void SetHost(CameraControllerHost* host) { host_ = host; }
    CameraControllerHost& Host() const;

    // Keeps the view, takes the start zoom and gives the view a first pose.
    void Attach(CameraView* view);
    CameraView* GetCameraView() const { return view_; }
    CameraView* GetCameraNode() const { return view_; }
    // The last pose set (the camera node's matrix).
    const Matrix4& GetPose() const { return pose_; }
    // The screen's width: the zoom limits and the start zoom follow it.
    void SetScreenWidth(int width);

    // After a battle has loaded: glide mode, no battle zoom, in a campaign over the mission's
    // start hex, the current point at the goal at once. grid: the one to use when the host
    // has none.
    virtual void Reset(const HexGrid* grid = nullptr);
    virtual void FlyToHex(HexCoord hex) { FlyToHex(nullptr, hex); }
    virtual void FlyToHex(const HexGrid* grid, HexCoord hex);
    virtual void FlyToUnit(Unit& unit);
    virtual void FollowUnit(Unit& unit);
    virtual void MoveForward(int flag);
    virtual void MoveSideways(int flag);
    virtual void RotateStep(int flag);
    float GetZoom() const { return zoom_; }
    void SetZoom(float distance);
    void Pan(const Vec3& delta, bool final);
    virtual void StartBattleZoom(Unit& attacker, Unit& target);
    virtual void EndBattleZoom();
    int IsBattleZoomActive() const;
    void AdjustSpeed(float distance);
    // One fixed step.
    virtual void Step();
    // One drawn frame.
    virtual void Update(float deltaSeconds);

    // ---- State, for the game and tests ---------------------------------------------------------
    CameraMode GetMode() const { return mode_; }
    float GetTargetYaw() const { return targetYaw_; }
    float GetYaw() const { return yaw_; }
    int GetRotateDirection() const { return direction_; }
    Vec2 GetCurrentPoint() const { return current_; }
    Vec2 GetGoalPoint() const { return goal_; }
    void SetCurrentPoint(const Vec2& p) { current_ = p; }
    void SetGoalPoint(const Vec2& p) { goal_ = p; }
    float GetGlideSpeed() const { return glideSpeed_; }
    void SetGlideSpeed(float speed) { glideSpeed_ = speed; }
    const Vec3& GetPanOffset() const { return pan_; }
    float GetZoomTimer() const { return zoomTimer_; }
    float GetOrbitPitch() const { return orbitPitch_; }
    float GetOrbitYaw() const { return orbitYaw_; }
    int GetFollowedUnit() const { return followedUnit_; }
    const Vec3& GetCloseUpPosition() const { return closeUpPosition_; }
    const Vec3& GetSavedPosition() const { return savedPosition_; }
    const Vec3& GetCloseUpTarget() const { return closeUpTarget_; }
    const Vec3& GetSavedTarget() const { return savedTarget_; }
    // The zoom limits for the screen's width.
    float MinZoom() const { return narrow_ ? 8.0f : 12.0f; }
    float MaxZoom() const { return narrow_ ? 24.0f : 32.0f; }
    // The horizontal view direction at the current yaw: (1, 0) turned by 60 - yaw degrees.
    Vec2 ForwardDirection() const;

private:
    void StartResultOrbit();
    void SetPose(const Matrix4& m);
    void PoseLooking();
    void NoteViewHex(HexCoord hex);
    bool CanFly() const { return mode_ == CAMERA_MODE_MOVE_TO || mode_ == CAMERA_MODE_FOLLOW_UNIT; }
    const HexGrid* Grid(const HexGrid* given) const;

    CameraControllerHost* host_ = nullptr;
    CameraView* view_ = nullptr;
    Matrix4 pose_ = IdentityMatrix();
    CameraMode mode_ = CAMERA_MODE_MOVE_TO;
    float targetYaw_ = 0.0f;
    float yaw_ = 0.0f;
    int direction_ = 0;
    int previousDirection_ = 0;
    Vec2 current_;
    Vec2 goal_;
    int followedUnit_ = 0; // unit id, looked up each step
    Vec3 closeUpPosition_;
    Vec3 savedPosition_;
    Vec3 closeUpTarget_;
    Vec3 savedTarget_;
    float zoomTimer_ = 0.0f;
    Vec3 pan_;
    float orbitPitch_ = 0.0f;
    float orbitYaw_ = 0.0f;
    float glideSpeed_ = 0.0f;
    float zoom_ = 20.0f;
    bool narrow_ = false;
};
