// The line-of-fire test over a collision snapshot of the map scene: the box of each shot goes
// through the snapshot's index and stops at the first triangle in it, so the planner's thread
// never walks the live tree and a blocked shot costs no more than finding one blocker.
#pragma once

#include "battle/LineOfFire.h"

class CollisionSnapshot;
class TriangleList;

class SnapshotLineOfFire : public LineOfFireProvider
{
public:
    // The snapshot is not owned and must outlive the provider; null: every shot is clear.
    explicit SnapshotLineOfFire(const CollisionSnapshot* snapshot);
    SnapshotLineOfFire(const SnapshotLineOfFire&) = delete;
    SnapshotLineOfFire& operator=(const SnapshotLineOfFire&) = delete;
    void SetSnapshot(const CollisionSnapshot* snapshot) { snapshot_ = snapshot; }
    // Any thread: the box, frame and triangle list live in the call.
    bool HasLineOfFire(const Vec3& a, const Vec3& b) const override;

private:
    const CollisionSnapshot* snapshot_;
    BoxLineOfFire box_; // gathers through snapshot_
};

// Whether any triangle of the snapshot lies in the box, through the snapshot's index.
bool SnapshotHasTriangleInBox(const CollisionSnapshot& snapshot, const LineOfFireBox& box);
// The same answer by gathering every triangle near the box over all entries, then testing them:
// the slow way, kept as the reference the index is checked against.
bool GatheredTriangleInBox(const CollisionSnapshot& snapshot, const LineOfFireBox& box);
// The box as the scene's gathers take it: its extent in its own frame, and that frame.
void LineOfFireGatherBox(const LineOfFireBox& box, BoundingBox& extent, Matrix4& frame);
// Whether any gathered triangle lies in the box.
bool AnyTriangleTouchesBox(const LineOfFireBox& box, const TriangleList& list);
