// Cone-against-sphere visibility test.
#include "core/ViewCone.h"

// Tests spheres against a cone using terms the setters compute ahead, so TouchesSphere needs no
// trigonometry. It rejects by distance first, then against a cone widened by the radius, then
// behind the apex.
void ViewCone::Set(float halfAngleDegrees, float range, const Matrix4& frame)
{
    frame_ = frame;
    SetAngle(halfAngleDegrees);
    SetRange(range);
}

void ViewCone::SetAngle(float halfAngleDegrees)
{
    halfAngle_ = halfAngleDegrees;
    const float s = SinDeg(halfAngleDegrees);
    const float c = CosDeg(halfAngleDegrees);
    invSin_ = 1.0f / s;
    cosSquared_ = c * c;
    sinSquared_ = s * s;
}

void ViewCone::SetRange(float range)
{
    range_ = range;
    rangeSquared_ = range * range;
}

int ViewCone::TouchesSphere(const Vec3& centre, float radius) const
{
    const Vec3& apex = frame_.row[3];
    const Vec3& axis = frame_.row[2];
    const Vec3 e = centre - apex;
    const float distanceSquared = e.LengthSquared();
    if (distanceSquared > radius * radius + rangeSquared_)
        return 0;
    // The apex moved back so that the cone widened by the radius passes through it.
    const Vec3 moved = apex - axis * (radius * invSin_);
    // With a half angle of 30 degrees and radius 1, moved lies 2 behind the apex.
    const Vec3 d = centre - moved;
    const float along = axis.Dot(d);
    // The sign is tested first because squaring would lose it.
    if (along <= 0.0f || cosSquared_ * d.LengthSquared() > along * along)
        return 0;
    const float behind = -axis.Dot(e);
    // Where the apex is the cone's nearest point, only a sphere reaching the apex counts.
    if (behind > 0.0f && behind * behind >= sinSquared_ * distanceSquared &&
        distanceSquared > radius * radius)
        return 0;
    return 1;
}
