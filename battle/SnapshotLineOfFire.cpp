#include "battle/SnapshotLineOfFire.h"

#include "core/TriangleList.h"
#include "scene/ScenePick.h"

bool SnapshotHasTriangleInBox(const CollisionSnapshot& snapshot, const LineOfFireBox& box)
{
    // The box's own frame: its axes as rows, its centre as the translation.
    Matrix4 frame;
    frame.SetIdentity();
    for (int i = 0; i < 3; ++i) {
        frame.row[i] = box.axis[i];
        frame.row[i].w = 0.0f;
    }
    frame.row[3] = box.centre;
    frame.row[3].w = 1.0f;
    const Vec3 lo(-box.half.x, -box.half.y, -box.half.z);
    TriangleList list;
    snapshot.CollectTrianglesInBox(BoundingBox(lo, box.half), list, frame);
    // The gather may keep triangles that only come near; the exact test decides.
    for (int i = 0; i < list.Count(); ++i) {
        const TriangleEntry& t = list.Entry(i);
        if (TriangleTouchesBox(box, t.points[0], t.points[1], t.points[2]))
            return true;
    }
    return false;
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
