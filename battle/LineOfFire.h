// Whether a shot between two world points is clear of the map's geometry.
//
// The test is a thin box along the segment: 0.1 wide and high, centred on the midpoint, its
// length short of each end by 0.01 |d| + 0.05 so that the ground under the firer and under the
// target never counts. The shot is blocked when any triangle of the map lies in the box. The
// box is built per call and nothing is kept between calls, so the planner and the main thread
// may test at the same time.
#pragma once

#include <functional>

#include "core/MathTypes.h"

// A box in a frame whose Z axis runs along the shot: axes (unit length), centre and half sizes
// along each axis.
struct LineOfFireBox
{
    Vec3 axis[3];
    Vec3 centre;
    Vec3 half;
};

// The box for a shot from a to b; false when it is empty: the points closer than 1.1920929e-7
// or so close (under 0.102 apart) that the shortened box has no length. Either way the shot is
// clear.
bool BuildLineOfFireBox(const Vec3& a, const Vec3& b, LineOfFireBox& out);

// Whether the triangle has a point in the box (separating-axis test).
bool TriangleTouchesBox(const LineOfFireBox& box, const Vec3& v0, const Vec3& v1, const Vec3& v2);

class LineOfFireProvider
{
public:
    virtual ~LineOfFireProvider() = default;
    // True when nothing lies between a and b. Called from both threads.
    virtual bool HasLineOfFire(const Vec3& a, const Vec3& b) const = 0;
};

// The box test over a source of triangles: the gatherer answers whether any triangle lies in the
// box (it may stop at the first). The scene's collision snapshot plugs in here.
class BoxLineOfFire : public LineOfFireProvider
{
public:
    using Gatherer = std::function<bool(const LineOfFireBox& box)>;
    explicit BoxLineOfFire(Gatherer anyTriangleInBox) : gather_(std::move(anyTriangleInBox)) {}
    bool HasLineOfFire(const Vec3& a, const Vec3& b) const override;

private:
    Gatherer gather_;
};
