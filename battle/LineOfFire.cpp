/*
 * Answers whether a shot is clear by turning its two end points into a thin oriented box and
 * asking a gatherer whether any triangle lies in it. TriangleTouchesBox is the matching test for
 * one triangle, run in the box's own frame.
 */
#include "battle/LineOfFire.h"

#include <algorithm>
#include <cmath>

namespace {

// Projections of the three corners on an axis against the box's radius on it.
bool Separated(const Vec3 v[3], const Vec3& axis, const Vec3& half)
{
    float p0 = v[0].Dot(axis), p1 = v[1].Dot(axis), p2 = v[2].Dot(axis);
    // The box covers -r to r on the axis. Mere contact does not separate, and a zero axis from
    // parallel edges gives 0 against 0, so it never rules out a hit.
    float r = half.x * std::fabs(axis.x) + half.y * std::fabs(axis.y) + half.z * std::fabs(axis.z);
    return std::min({p0, p1, p2}) > r || std::max({p0, p1, p2}) < -r;
}

} // namespace

bool BuildLineOfFireBox(const Vec3& a, const Vec3& b, LineOfFireBox& out)
{
    Vec3 d = b - a;
    float length = d.Length();
    // Written as a negated comparison so that a NaN length is refused too.
    if (!(length > 1.1920929e-7f))
        return false;
    // For points 10 apart this is 4.85, so the box runs from 0.15 to 9.85 along the shot.
    float halfLength = 0.49f * length - 0.05f;
    if (!(halfLength > 0.0f))
        return false;
    Vec3 z = d * (1.0f / length);
    Matrix4 frame;
    frame.SetFromDirection(z);
    out.axis[0] = frame.row[0];
    out.axis[1] = frame.row[1];
    out.axis[2] = frame.row[2];
    for (Vec3& axis : out.axis)
        axis.w = 0.0f;
    out.centre = (a + b) * 0.5f;
    out.half = Vec3(0.05f, 0.05f, halfLength);
    return true;
}

bool TriangleTouchesBox(const LineOfFireBox& box, const Vec3& v0, const Vec3& v1, const Vec3& v2)
{
    // Into the box's frame, where the box is axis-aligned about the origin.
    Vec3 v[3];
    const Vec3* in[3] = {&v0, &v1, &v2};
    for (int i = 0; i < 3; ++i) {
        Vec3 p = *in[i] - box.centre;
        v[i] = Vec3(p.Dot(box.axis[0]), p.Dot(box.axis[1]), p.Dot(box.axis[2]));
    }
    const Vec3 boxAxes[3] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
    for (const Vec3& axis : boxAxes)
        if (Separated(v, axis, box.half))
            return false;
    const Vec3 edges[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
    // Two edges give the triangle's normal; the nine edge pairings below complete the test.
    if (Separated(v, edges[0].CrossWith(edges[1]), box.half))
        return false;
    for (const Vec3& edge : edges)
        for (const Vec3& axis : boxAxes)
            if (Separated(v, axis.CrossWith(edge), box.half))
                return false;
    return true;
}

bool BoxLineOfFire::HasLineOfFire(const Vec3& a, const Vec3& b) const
{
    LineOfFireBox box;
    // No box or no gatherer means nothing can block.
    if (!BuildLineOfFireBox(a, b, box) || !gather_)
        return true;
    return !gather_(box);
}
