#include "game/CameraController.h"

#include <algorithm>

#include "battle/HexGrid.h"
#include "scene/Camera.h"

namespace {

// The grid's centre on the ground: the middle of the used cells' box.
Vec3 GridCentre(const HexGrid* grid)
{
    if (!grid)
        return {};
    bool any = false;
    Vec3 lo, hi;
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        const HexCoord h = HexFromCellIndex(i);
        if (!IsValidHex(h) || grid->GetCell(h)->terrain == TERRAIN_NONE)
            continue;
        const Vec3 p = grid->HexToWorldAtLevel(h);
        if (!any) {
            lo = hi = p;
            any = true;
        }
        lo.Set(std::min(lo.x, p.x), 0.0f, std::min(lo.z, p.z));
        hi.Set(std::max(hi.x, p.x), 0.0f, std::max(hi.z, p.z));
    }
    return any ? Vec3((lo.x + hi.x) * 0.5f, 0.0f, (lo.z + hi.z) * 0.5f) : Vec3();
}

} // namespace

void CameraController::PoseOver(const Vec3& ground)
{
    // Pitched down 70 degrees, turned 30 degrees about the world's up axis, backed off along its
    // own view axis by the zoom, over the ground point.
    Matrix4 m;
    MultiplyAffine(RotationYMatrix(30.0f), m, RotationXMatrix(70.0f));
    const Vec3 back = m.row[2];
    // The position alone: SetTranslation would reset the rotation too.
    m.row[3].Set(ground.x - back.x * zoom_, -back.y * zoom_, ground.z - back.z * zoom_);
    pose_ = m;
    if (view_)
        view_->SetPose(pose_);
}

void CameraController::Reset(const HexGrid* grid)
{
    PoseOver(GridCentre(grid));
}

void CameraController::FlyToHex(const HexGrid* grid, HexCoord hex)
{
    if (!grid || !IsValidHex(hex)) {
        Reset(grid);
        return;
    }
    Vec3 p = grid->HexToWorldAtLevel(hex);
    p.y = 0.0f;
    PoseOver(p);
}
