#include "battle/SnapshotLineOfFire.h"

#include "core/TriangleList.h"
#include "scene/ScenePick.h"

void LineOfFireGatherBox(const LineOfFireBox& box, BoundingBox& extent, Matrix4& frame)
{
    // The box's own frame: its axes as rows, its centre as the translation.
    frame.SetIdentity();
    for (int i = 0; i < 3; ++i) {
        frame.row[i] = box.axis[i];
        frame.row[i].w = 0.0f;
    }
    frame.row[3] = box.centre;
    frame.row[3].w = 1.0f;
    extent = BoundingBox(Vec3(-box.half.x, -box.half.y, -box.half.z), box.half);
}

bool AnyTriangleTouchesBox(const LineOfFireBox& box, const TriangleList& list)
{
    // The gather may keep triangles that only come near; the exact test decides.
    for (int i = 0; i < list.Count(); ++i) {
        const TriangleEntry& t = list.Entry(i);
        if (TriangleTouchesBox(box, t.points[0], t.points[1], t.points[2]))
            return true;
    }
    return false;
}

bool SnapshotHasTriangleInBox(const CollisionSnapshot& snapshot, const LineOfFireBox& box)
{
    BoundingBox extent;
    Matrix4 frame;
    LineOfFireGatherBox(box, extent, frame);
    // The exact test decides each gathered triangle; the first that lies in the box settles it.
    return snapshot.AnyTriangleInBox(
        extent, frame,
        [](const void* user, const Vec3 corners[3]) {
            return TriangleTouchesBox(*static_cast<const LineOfFireBox*>(user), corners[0], corners[1],
                                      corners[2]);
        },
        &box);
}

bool GatheredTriangleInBox(const CollisionSnapshot& snapshot, const LineOfFireBox& box)
{
    BoundingBox extent;
    Matrix4 frame;
    LineOfFireGatherBox(box, extent, frame);
    TriangleList list;
    snapshot.CollectTrianglesInBox(extent, list, frame);
    return AnyTriangleTouchesBox(box, list);
}

SnapshotLineOfFire::SnapshotLineOfFire(const CollisionSnapshot* snapshot)
    : snapshot_(snapshot), box_([this](const LineOfFireBox& box) {
          return snapshot_ && SnapshotHasTriangleInBox(*snapshot_, box);
      })
{
}

bool SnapshotLineOfFire::HasLineOfFire(const Vec3& a, const Vec3& b) const
{
    return box_.HasLineOfFire(a, b);
}
