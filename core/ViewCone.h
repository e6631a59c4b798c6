// ViewCone: a cone for visibility tests of spheres; apex at the frame's translation, axis along
// its row 2 (kept of unit length by the caller).
#pragma once

#include "core/MathTypes.h"

class ViewCone
{
public:
    ViewCone() = default;
    virtual ~ViewCone() = default;

    void Set(float halfAngleDegrees, float range, const Matrix4& frame);
    void SetFrame(const Matrix4& frame) { frame_ = frame; }
    void SetAngle(float halfAngleDegrees);
    void SetRange(float range);

    // 1 when the sphere may meet the cone. The range test compares the squared distance with
    // r^2 + range^2, so it is conservative only within the cone's own length.
    int TouchesSphere(const Vec3& centre, float radius) const;

    float HalfAngle() const { return halfAngle_; }
    float Range() const { return range_; }
    const Matrix4& Frame() const { return frame_; }

private:
    float halfAngle_ = 0.0f;
    float range_ = 0.0f;
    Matrix4 frame_;
    float invSin_ = 0.0f;
    float cosSquared_ = 0.0f;
    float sinSquared_ = 0.0f;
    float rangeSquared_ = 0.0f;
};
