/*
 * Poses a camera over a hex map with a small state machine. Calls such as FlyToHex, FollowUnit or
 * StartBattleZoom mostly just set the mode and a goal; Step then advances the glide and the zoom
 * timer by fixed steps, and Update turns the result into a pose for each drawn frame. The close-up
 * is the exception, since Step poses it and Update only runs the scenery fader. The ground point
 * current_ chases goal_, and both are Vec2 values whose y is the world's z. Game state comes
 * through the host, which is asked again each time and not cached.
 */
#include "game/CameraController.h"

#include <cfloat>
#include <cmath>

#include "battle/HexGrid.h"
#include "battle/LevelParts.h"
#include "battle/Team.h"
#include "battle/Unit.h"
#include "game/Game.h"
#include "scene/Camera.h"
#include "units/UnitBase.h"

namespace {

constexpr uint32_t kFlagBattleZoom = 0x01;
constexpr uint32_t kFlagMissionIntros = 0x20;
// World units between hex columns; rows are one unit apart.
constexpr float kColumnSpacing = 0.866f;

// Stands in when no host is set, so callers of Host() need no null check.
CameraControllerHost& NeutralHost()
{
    static CameraControllerHost host;
    return host;
}

const UnitBase* AsUnitBase(const Unit& unit)
{
    return dynamic_cast<const UnitBase*>(&unit);
}

Vec3 GroundPosition(const Unit& unit)
{
    if (const UnitBase* b = AsUnitBase(unit))
        return b->GetGroundPosition();
    return unit.Fields().position;
}

float WrapYaw(float yaw)
{
    // fmod keeps the sign of its input, so -30 stays -30 here and becomes 330 on the next line.
    yaw = std::fmod(yaw, 360.0f);
    return yaw < 0.0f ? yaw + 360.0f : yaw;
}

} // namespace

CameraControllerHost& CameraController::Host() const
{
    return host_ ? *host_ : NeutralHost();
}

const HexGrid* CameraController::Grid(const HexGrid* given) const
{
    const HexGrid* grid = Host().GetGrid();
    return grid ? grid : given;
}

// This also drops a zoom set earlier, because the old value could lie outside the new limits: 30
// fits a wide screen but exceeds the narrow maximum of 24.
void CameraController::SetScreenWidth(int width)
{
    narrow_ = width <= 960;
    zoom_ = narrow_ ? 16.0f : 20.0f;
}

void CameraController::Attach(CameraView* view)
{
    zoom_ = narrow_ ? 16.0f : 20.0f;
    // The view must be stored before SetPose, which passes the pose on only when there is one.
    view_ = view;
    Matrix4 m = RotationXMatrix(60.0f);
    m.Translate(0.0f, 0.0f, -10.0f);
    SetPose(m);
}

void CameraController::SetPose(const Matrix4& m)
{
    pose_ = m;
    if (view_)
        view_->SetPose(pose_);
}

void CameraController::Reset(const HexGrid* grid)
{
    // Setting the mode first makes EndBattleZoom take its default branch, which resets the fader
    // and starts no zoom-out. It also lets FlyToHex pass its CanFly test.
    mode_ = CAMERA_MODE_MOVE_TO;
    EndBattleZoom();
    if (Host().IsCampaign())
        FlyToHex(grid, Host().GetCampaignStartHex());
    // Jumps to the goal without a glide. If FlyToHex declined, this is the earlier goal.
    current_ = goal_;
}

// Remembers the hex as the current team's view position, except in the two turn-start states,
// where camera flights leave the stored hex alone.
void CameraController::NoteViewHex(HexCoord hex)
{
    const int state = Host().GetGameState();
    Team* team = Host().GetCurrentTeam();
    if (team && state != STATE_TURN_START && state != STATE_TURN_START_EVENTS)
        team->SetViewHex(hex.column, hex.row);
}

void CameraController::FlyToHex(const HexGrid* grid, HexCoord hex)
{
    (void)grid;
    // A close-up or the result orbit is not interrupted: the request is dropped, not kept for
    // later.
    if (!CanFly())
        return;
    // The first day's turn start of a campaign belongs to the mission's intro.
    if (!(Host().GetProfileFlags() & kFlagMissionIntros) && Host().IsCampaign() &&
        Host().GetGameState() == STATE_TURN_START && Host().GetDay() == 1)
        return;
    if (!IsValidHex(hex))
        return;
    goal_ = HexToWorld(hex);
    mode_ = CAMERA_MODE_MOVE_TO;
    followedUnit_ = 0;
    NoteViewHex(hex);
}

Vec2 CameraController::ForwardDirection() const
{
    return Vec2(1.0f, 0.0f).RotateDeg(60.0f - yaw_);
}

void CameraController::FlyToUnit(Unit& unit)
{
    if (!CanFly())
        return;
    const HexCoord hex = unit.GetHex();
    if (!IsValidHex(hex))
        return;
    // Aimed so that the unit's top, not its foot, lands in the middle of the view.
    const UnitBase* b = AsUnitBase(unit);
    const float top = b ? b->GetTopPosition().y : unit.Fields().position.y;
    // The goal moves forward along the view by the top's height times cos 70 degrees: a top at
    // height 2 shifts it by about 0.68.
    goal_ = HexToWorld(hex) + ForwardDirection() * (top * CosDeg(kPitch));
    mode_ = CAMERA_MODE_MOVE_TO;
    followedUnit_ = 0;
    NoteViewHex(hex);
}

void CameraController::FollowUnit(Unit& unit)
{
    if (!CanFly())
        return;
    mode_ = CAMERA_MODE_FOLLOW_UNIT;
    // The id is kept and not the pointer, so a unit that has gone is noticed by the lookup in
    // Step.
    followedUnit_ = unit.GetId();
}

void CameraController::MoveForward(int flag)
{
    if (mode_ != CAMERA_MODE_MOVE_TO)
        return;
    // 20 units per second: a frame of 0.05 s moves the point by one unit.
    const Vec2 d = ForwardDirection() * (Host().GetFrameSeconds() * kKeyboardSpeed);
    current_ = flag ? current_ + d : current_ - d;
    // The goal moves along, or the glide in Step would pull the camera back to the old one.
    goal_ = current_;
    mode_ = CAMERA_MODE_MOVE_TO;
}

void CameraController::MoveSideways(int flag)
{
    if (mode_ != CAMERA_MODE_MOVE_TO)
        return;
    // This angle is ForwardDirection's less 90 degrees, so the move is square to the view at every
    // yaw.
    const Vec2 d =
        Vec2(1.0f, 0.0f).RotateDeg(-(yaw_ + kYawOffset)) * (Host().GetFrameSeconds() * kKeyboardSpeed);
    current_ = flag ? current_ + d : current_ - d;
    goal_ = current_;
    mode_ = CAMERA_MODE_MOVE_TO;
}

void CameraController::RotateStep(int flag)
{
    if (mode_ != CAMERA_MODE_MOVE_TO)
        return;
    const int direction = flag ? 1 : 0;
    // A second press during a turn the same way finishes the first one at once.
    if (yaw_ != targetYaw_ && direction == direction_)
        yaw_ = targetYaw_;
    previousDirection_ = direction_;
    direction_ = direction;
    // Adding 360 first keeps the input of fmod from going negative: from 0, a step with the flag
    // set gives 300. Update relies on direction_ to turn the same way, not the long way round.
    targetYaw_ = std::fmod(targetYaw_ + 360.0f + (flag ? -kRotationStep : kRotationStep), 360.0f);
    targetYaw_ = std::floor(targetYaw_);
}

void CameraController::SetZoom(float distance)
{
    zoom_ = distance < MinZoom() ? MinZoom() : distance > MaxZoom() ? MaxZoom() : distance;
}

void CameraController::Pan(const Vec3& delta, bool final)
{
    // Each delta is the whole drag so far, since it replaces the offset and does not add to it.
    // The final call ignores its own delta and folds the last offset into the ground point, so the
    // view does not jump.
    if (!final) {
        pan_ = -delta;
        return;
    }
    current_.x += pan_.x;
    current_.y += pan_.z;
    goal_ = current_;
    pan_ = Vec3();
}

// The glide speed is the share of the remaining distance covered in one step, kept between 0 and
// 0.1. Beyond one unit it grows by 0.002 a step, so reaching the maximum from rest takes about 50
// steps. Nearer than that it is held at 0.02 or more, so the glide still arrives, and at the goal
// it falls off quickly.
void CameraController::AdjustSpeed(float distance)
{
    if (distance < kGlideStop)
        glideSpeed_ -= 0.02f;
    else if (distance > kGlideFar)
        glideSpeed_ += 0.002f;
    else if (glideSpeed_ < 0.02f)
        glideSpeed_ = 0.02f;
    glideSpeed_ = glideSpeed_ < 0.0f ? 0.0f : glideSpeed_ > 0.1f ? 0.1f : glideSpeed_;
}

void CameraController::StartResultOrbit()
{
    mode_ = CAMERA_MODE_RESULT_ORBIT;
    // Starting from the normal pitch and the present yaw lets the orbit begin without a jump.
    orbitPitch_ = kPitch;
    orbitYaw_ = yaw_;
}

void CameraController::StartBattleZoom(Unit& attacker, Unit& target)
{
    if (!(Host().GetProfileFlags() & kFlagBattleZoom) || Host().IsFastForward() || !CanFly())
        return;
    const Matrix4 now = view_ ? view_->Pose() : pose_;
    // Row 3 of the pose is the camera's position; its w is cleared so that it takes no part in the
    // vector sums below.
    savedPosition_ = now.row[3];
    savedPosition_.w = 0.0f;
    const Vec3 a = GroundPosition(attacker);
    const Vec3 b = GroundPosition(target);
    const Vec3 mid = (a + b) * 0.5f;
    const Vec3 d = b - a;
    const float length = d.Length();
    if (SceneryFader* fader = Host().GetSceneryFader())
        fader->SetTarget(mid, length * 0.5f);
    Vec3 side;
    if (length > FLT_EPSILON) {
        const Vec3 n = d * (1.0f / length);
        side = Vec3(0.0f, 1.0f, 0.0f).CrossWith(n);
        // For a line that runs straight up the cross product with the up axis vanishes, so the x
        // axis is used.
        if (side.Length() <= FLT_EPSILON)
            side = Vec3(1.0f, 0.0f, 0.0f).CrossWith(n);
    } else {
        // Both on one point: no line between them to stand beside; the camera's own right
        // axis, kept level, gives the side.
        side = Vec3(now.row[0].x, 0.0f, now.row[0].z);
        if (side.Length() <= FLT_EPSILON)
            side = Vec3(1.0f, 0.0f, 0.0f);
    }
    side = side * (1.0f / side.Length());
    // Half the gap times tan 75 degrees, about 3.73: units 2 apart give a distance of 3.73, and
    // closer pairs soon reach the minimum of 3.
    float dist = length * 0.5f * TanDeg(75.0f);
    if (dist < 3.0f)
        dist = 3.0f;
    const Vec3 camZ(now.row[2].x, now.row[2].y, now.row[2].z);
    const Vec3 up(0.0f, dist, 0.0f);
    // The sign is chosen so that the camera stays on the side of the line it already views from
    // and does not swing across the fight. It is raised by the same distance as it stands off.
    closeUpPosition_ = side.Dot(camZ) < 0.0f ? mid + side * dist + up : mid - side * dist + up;
    // A point straight ahead of the present camera, as far off as the midpoint, so the zoom starts
    // with the view direction unchanged.
    savedTarget_ = savedPosition_ + camZ * (mid - savedPosition_).Length();
    closeUpTarget_ = mid + Vec3(0.0f, 0.5f, 0.0f);
    zoomTimer_ = kZoomTime;
    mode_ = CAMERA_MODE_ZOOM_IN;
}

void CameraController::EndBattleZoom()
{
    switch (mode_) {
    case CAMERA_MODE_ZOOM_IN: {
        // Swapping the two ends lets PoseLooking run the same blend for the way back, with the
        // timer started afresh.
        const Vec3 p = closeUpPosition_, t = closeUpTarget_;
        closeUpPosition_ = savedPosition_;
        closeUpTarget_ = savedTarget_;
        savedPosition_ = p;
        savedTarget_ = t;
        zoomTimer_ = kZoomTime;
        mode_ = CAMERA_MODE_ZOOM_OUT;
        break;
    }
    // A zoom-out already running is left alone; swapping again would send the camera back to the
    // close-up.
    case CAMERA_MODE_ZOOM_OUT:
    case CAMERA_MODE_NONE:
        break;
    default:
        if (SceneryFader* fader = Host().GetSceneryFader())
            fader->Reset();
        mode_ = CAMERA_MODE_MOVE_TO;
        break;
    }
}

// Tells whether the camera is moving in or out: it gives 0 while the close-up holds, because the
// timer has then run down.
int CameraController::IsBattleZoomActive() const
{
    if (!(Host().GetProfileFlags() & kFlagBattleZoom) || Host().IsFastForward())
        return 0;
    return (mode_ == CAMERA_MODE_ZOOM_IN || mode_ == CAMERA_MODE_ZOOM_OUT) && zoomTimer_ > 0.0f ? 1 : 0;
}

void CameraController::PoseLooking()
{
    // Runs from 1 at the saved view to 0 at the close-up; with 0.15 s left the camera is halfway.
    const float t = zoomTimer_ / kZoomTime;
    const Vec3 position = closeUpPosition_ * (1.0f - t) + savedPosition_ * t;
    const Vec3 target = closeUpTarget_ * (1.0f - t) + savedTarget_ * t;
    if ((target - position).LengthSquared() <= FLT_EPSILON)
        return; // no direction to look in: the last pose stands
    Matrix4 m;
    m.SetLookAt(position, target, 0.0f);
    SetPose(m);
}

void CameraController::Step()
{
    const int state = Host().GetGameState();
    switch (mode_) {
    case CAMERA_MODE_MOVE_TO: {
        if (state == STATE_WON || state == STATE_LOST)
            StartResultOrbit();
        const float d = current_.Distance(goal_);
        AdjustSpeed(d);
        // Covers a share of what is left, so the glide slows as it nears: at speed 0.05 and
        // distance 2 it moves 0.1.
        if (d >= kGlideStop)
            current_ = current_ + (goal_ - current_) * glideSpeed_;
        break;
    }
    case CAMERA_MODE_FOLLOW_UNIT: {
        if (state == STATE_WON || state == STATE_LOST) {
            StartResultOrbit();
            break;
        }
        Unit* unit = followedUnit_ ? Host().FindUnitById(followedUnit_) : nullptr;
        if (!unit || unit->GetState() == UNIT_DEAD) {
            followedUnit_ = 0;
            mode_ = CAMERA_MODE_MOVE_TO;
            break;
        }
        const Vec3 position = unit->Fields().position;
        const Vec2 p(position.x, position.z);
        const float d = current_.Distance(p);
        AdjustSpeed(d);
        if (d >= kGlideStop) {
            current_ = current_ + (p - current_) * glideSpeed_;
            // Keeping the goal here means that the camera rests where it is when following ends.
            goal_ = current_;
        }
        break;
    }
    case CAMERA_MODE_ZOOM_IN:
        zoomTimer_ = zoomTimer_ - kStep > 0.0f ? zoomTimer_ - kStep : 0.0f;
        PoseLooking();
        // The close-up holds while the attack plays out.
        if (!Host().IsActionInProgress())
            EndBattleZoom();
        break;
    case CAMERA_MODE_ZOOM_OUT:
        zoomTimer_ = zoomTimer_ - kStep > 0.0f ? zoomTimer_ - kStep : 0.0f;
        PoseLooking();
        // The exact comparison holds because the timer is clamped to zero above. The fader is
        // reset only now, once the camera is back.
        if (zoomTimer_ == 0.0f) {
            if (SceneryFader* fader = Host().GetSceneryFader())
                fader->Reset();
            mode_ = CAMERA_MODE_MOVE_TO;
        }
        break;
    default:
        break;
    }
}

void CameraController::Update(float deltaSeconds)
{
    if (!view_)
        return;
    switch (mode_) {
    case CAMERA_MODE_MOVE_TO:
    case CAMERA_MODE_FOLLOW_UNIT: {
        const HexGrid* grid = Host().GetGrid();
        if (!grid)
            return;
        // Yaw easing toward the target, the short way the last turn went.
        const float step = MinFloat(deltaSeconds * kYawRate, kMaxYawPerFrame);
        if (yaw_ != targetYaw_) {
            const float left = direction_ == 1 ? WrapYaw(yaw_ - targetYaw_) : WrapYaw(targetYaw_ - yaw_);
            // Landing exactly on the target matters: a step past it would wrap the remaining angle
            // to nearly 360 and send the camera round again.
            if (step >= left)
                yaw_ = targetYaw_;
            else
                yaw_ = WrapYaw(direction_ == 1 ? yaw_ - step : yaw_ + step);
        }
        Matrix4 m = RotationXMatrix(kPitch);
        m.RotateYWorld(yaw_ + kYawOffset);
        // The pull back by the zoom comes after the rotations and the world shift last, so the
        // camera turns about the ground point and keeps looking at it.
        m.Translate(0.0f, 0.0f, -zoom_);
        m.TranslateWorld(current_.x + pan_.x, pan_.y, current_.y + pan_.z);
        SetPose(m);
        // A goal beyond the map's edge drifts back a little each frame.
        const Vec3 offset = grid->GetCentreOffset();
        const Vec3 extent = grid->GetHalfExtent();
        const float cx = offset.x * kColumnSpacing, cz = offset.y;
        const float hx = extent.x - kMapMargin, hz = extent.z - kMapMargin;
        // Only the goal is pushed back, by 2% of the excess: 5 units too far gives 0.1 in a frame.
        // Step then glides the current point after it.
        const float ox = goal_.x - cx, oz = goal_.y - cz;
        if (ox > hx)
            goal_.x -= (ox - hx) * kPushBack;
        else if (ox < -hx)
            goal_.x -= (ox + hx) * kPushBack;
        if (oz > hz)
            goal_.y -= (oz - hz) * kPushBack;
        else if (oz < -hz)
            goal_.y -= (oz + hz) * kPushBack;
        break;
    }
    case CAMERA_MODE_ZOOM_IN:
    case CAMERA_MODE_ZOOM_OUT:
        if (SceneryFader* fader = Host().GetSceneryFader())
            fader->Update();
        break;
    case CAMERA_MODE_RESULT_ORBIT: {
        orbitPitch_ -= deltaSeconds * kOrbitRate;
        orbitPitch_ = orbitPitch_ < 45.0f ? 45.0f : orbitPitch_ > kPitch ? kPitch : orbitPitch_;
        // Squaring v eases the tilt out: it starts at 70 degrees, is 51.25 halfway through and
        // settles at 45 after 2.5 s. The yaw goes on turning, one circle in 36 s.
        const float v = (orbitPitch_ - 45.0f) / (kPitch - 45.0f);
        orbitYaw_ -= deltaSeconds * kOrbitRate;
        Matrix4 m = RotationXMatrix(45.0f + 25.0f * v * v);
        m.RotateYWorld(orbitYaw_ + kYawOffset);
        m.Translate(0.0f, 0.0f, -zoom_);
        m.TranslateWorld(current_.x + pan_.x, pan_.y, current_.y + pan_.z);
        SetPose(m);
        break;
    }
    default:
        break;
    }
}
