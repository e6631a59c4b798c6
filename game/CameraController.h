// What poses the battle camera. For now it holds the start pose over a hex or the grid's centre.
#pragma once

#include "battle/HexCoord.h"
#include "core/MathTypes.h"

class CameraView;
class HexGrid;

class CameraController
{
public:
    virtual ~CameraController() = default;
    // The camera view the controller poses.
    void Attach(CameraView* view) { view_ = view; }
    CameraView* GetCameraView() const { return view_; }
    // The pose the camera takes: the camera node's matrix.
    const Matrix4& GetPose() const { return pose_; }
    // Back to the start pose over the grid's centre.
    virtual void Reset(const HexGrid* grid);
    // The start pose over the hex.
    virtual void FlyToHex(const HexGrid* grid, HexCoord hex);
    virtual void Step() {}
    virtual void Update(float deltaSeconds) { (void)deltaSeconds; }
    virtual void EndBattleZoom() {}
    virtual void RotateStep(int direction) { (void)direction; }
    virtual void MoveSideways(int direction) { (void)direction; }
    virtual void MoveForward(int direction) { (void)direction; }
    float GetZoom() const { return zoom_; }
    // The start zoom: 16 on a screen at most 960 pixels wide, else 20.
    void SetScreenWidth(int width) { zoom_ = width <= 960 ? 16.0f : 20.0f; }

private:
    void PoseOver(const Vec3& ground);

    CameraView* view_ = nullptr;
    Matrix4 pose_ = IdentityMatrix();
    float zoom_ = 20.0f;
};
