// Math library implementation. Products, the inversion and the transforms use double
// intermediates, the closest match on this platform to extended-precision arithmetic.
#include "core/MathTypes.h"

#include <cmath>

namespace {

// tan(22.5 degrees).
constexpr float TanPiOver8 = 0.41421356f;
// Atan2 returns this, with the sign of y, where the y / x quotient would be too steep to use.
constexpr float HalfPi = Pi / 2.0f;
constexpr float VectorEpsilon = 1.1920929e-7f;
constexpr float CompareTolerance = 0.0001f;
// Beyond this the angle-doubling steps of ArcTan have met a rounding cycle; the library's value
// is as good and ends the recursion.
constexpr int ArcTanMaxDepth = 48;

// The series in doubles, standing in for the extended precision the steps below need to stay
// within 3e-7 (sqrt(x^2 + 1) - 1 cancels badly in float).
double SeriesD(double x)
{
    // Nested evaluation of x - x^3/3 + ... - x^15/15. The first dropped term, x^17/17, is about
    // 2e-8 at x = 0.4142, so ArcTanDepth brings its arguments down to roughly that size before
    // calling here.
    const double x2 = x * x;
    return x * (1.0 + x2 * (-1.0 / 3.0 +
                            x2 * (1.0 / 5.0 +
                                  x2 * (-1.0 / 7.0 +
                                        x2 * (1.0 / 9.0 + x2 * (-1.0 / 11.0 +
                                                                x2 * (1.0 / 13.0 + x2 * (-1.0 / 15.0))))))));
}

// Picks an identity by the size of x so that SeriesD only sees arguments up to about 0.417. Only
// the branch for 1.5 < |x| <= 2.414 recurses, and depth counts those steps. Zero returns from the
// first branch and so never reaches a division by x; NaN fails each comparison and comes out of
// the last line as NaN.
double ArcTanDepth(double x, int depth)
{
    constexpr double HalfPiD = 1.57079632679489661923;
    constexpr double PiD = 3.14159265358979323846;
    const double a = std::fabs(x);
    if (a < TanPiOver8)
        return SeriesD(x);
    // Half-angle step: tan(t/2) = (sqrt(x^2 + 1) - 1) / x. For x just below 1 the argument is
    // about 0.4142, the edge of the direct range.
    if (a < 1.0)
        return 2.0 * SeriesD((std::sqrt(x * x + 1.0) - 1.0) / x);
    // Reciprocal step: atan(x) = +-pi/2 - atan(1/x). An infinite x gives 1/x = 0 and so exactly
    // the quarter turn.
    if (a > 2.414f) {
        const double s = SeriesD(1.0 / x);
        return x > 0.0 ? HalfPiD - s : -HalfPiD - s;
    }
    // Doubling step: f = tan(2t), and 2t lies past a quarter turn, so atan(f) is 2t less pi (plus
    // pi for negative x); adding it back and halving gives t. For x = 2, f = -1.3333, whose arc
    // tangent is -0.9273, and (-0.9273 + 3.1416) / 2 = 1.1071.
    if (a > 1.5) {
        // Near sqrt(3) the doubling hardly changes the size of its argument: f = 2 * 1.732 / (1 -
        // 3) = -1.732. Without the depth limit such an input could keep recursing.
        if (depth >= ArcTanMaxDepth)
            return std::atan(x);
        const double f = 2.0 * x / (1.0 - x * x);
        return x >= 0.0 ? (ArcTanDepth(f, depth + 1) + PiD) / 2.0 : (ArcTanDepth(f, depth + 1) - PiD) / 2.0;
    }
    // For 1 <= |x| <= 1.5 this uses the cotangent of the doubled angle, (1 - x^2) / (2x), which
    // runs from 0 at x = 1 to -0.417 at x = 1.5 and so suits the series.
    const double s = SeriesD((1.0 - x * x) / (2.0 * x));
    return x > 0.0 ? (HalfPiD - s) / 2.0 : (-s - HalfPiD) / 2.0;
}

// 3x3 part of a matrix in doubles.
struct Rot
{
    double m[3][3];
};

// Reads three rows and ignores w, so the row array of a Matrix4 or a Matrix3 fits. The result is a
// copy, which lets callers write back into the rows it came from.
Rot RotOf(const Vec3 rows[3])
{
    Rot r;
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = rows[i].x;
        r.m[i][1] = rows[i].y;
        r.m[i][2] = rows[i].z;
    }
    return r;
}

// first . second: a row vector goes through first, then through second.
Rot Product(const Rot& first, const Rot& second)
{
    Rot r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = first.m[i][0] * second.m[0][j] + first.m[i][1] * second.m[1][j] +
                        first.m[i][2] * second.m[2][j];
    return r;
}

// Rounds to float once, after the whole product is done in doubles. Vec3::Set leaves each row's w
// alone, which is how the fourth column survives.
void StoreRot(const Rot& r, Vec3 rows[3])
{
    for (int i = 0; i < 3; ++i)
        rows[i].Set(static_cast<float>(r.m[i][0]), static_cast<float>(r.m[i][1]),
                    static_cast<float>(r.m[i][2]));
}

// v . rotation (+ translation), in doubles.
void Apply(const Vec3 rows[4], const Vec3& v, bool translate, Vec3& out)
{
    // All three sums are finished before out is written, so out may be v itself or one of the
    // rows.
    double x = static_cast<double>(v.x) * rows[0].x + static_cast<double>(v.y) * rows[1].x +
               static_cast<double>(v.z) * rows[2].x;
    double y = static_cast<double>(v.x) * rows[0].y + static_cast<double>(v.y) * rows[1].y +
               static_cast<double>(v.z) * rows[2].y;
    double z = static_cast<double>(v.x) * rows[0].z + static_cast<double>(v.y) * rows[1].z +
               static_cast<double>(v.z) * rows[2].z;
    if (translate) {
        x += rows[3].x;
        y += rows[3].y;
        z += rows[3].z;
    }
    out.Set(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

// The 3x4 product first . second into out (first applied first); out's fourth column is kept.
void Combine(const Matrix4& first, const Matrix4& second, Matrix4& out)
{
    // Both the rotation and the translation are computed into locals before out is touched, so out
    // may be first or second.
    const Rot rot = Product(RotOf(first.row), RotOf(second.row));
    Vec3 translation;
    // The origin of first is a point in the space second works on, so it takes second's rotation
    // and translation. Moving by (1, 0, 0) and then turning 90 degrees about Y puts the
    // translation at (0, 0, -1).
    Apply(second.row, first.row[3], true, translation);
    StoreRot(rot, out.row);
    out.row[3].Set(translation.x, translation.y, translation.z);
}

void SetRows3(Vec3 rows[3], float a0, float a1, float a2, float b0, float b1, float b2, float c0, float c1,
              float c2)
{
    rows[0].Set(a0, a1, a2);
    rows[1].Set(b0, b1, b2);
    rows[2].Set(c0, c1, c2);
}

// Normalises the axis itself, so callers may pass one of any nonzero length. For the Z axis and 90
// degrees, row 0 is (0, -1, 0), where RotationZRows gives (0, 1, 0): the sign of the angle is not
// interchangeable between the two.
void AxisAngleRows(float degrees, float x, float y, float z, Vec3 rows[3])
{
    const float length = SquareRoot(x * x + y * y + z * z);
    // Written as a negated test so that a NaN length also takes this branch instead of spreading
    // through the rows.
    if (!(length > 0.0f)) {
        // No axis: no turn.
        SetRows3(rows, 1, 0, 0, 0, 1, 0, 0, 0, 1);
        return;
    }
    x /= length;
    y /= length;
    z /= length;
    const float c = CosDeg(degrees);
    const float s = SinDeg(degrees);
    const float t = 1.0f - c;
    SetRows3(rows, c + x * x * t, x * y * t - z * s, x * z * t + y * s, x * y * t + z * s, c + y * y * t,
             y * z * t - x * s, x * z * t - y * s, y * z * t + x * s, c + z * z * t);
}

// At 90 degrees +Y goes to +Z.
void RotationXRows(float degrees, Vec3 rows[3])
{
    const float c = CosDeg(degrees);
    const float s = SinDeg(degrees);
    SetRows3(rows, 1, 0, 0, 0, c, s, 0, -s, c);
}

// At 90 degrees +Z goes to +X and +X to -Z, the same sense as Vec3::RotatedYDeg.
void RotationYRows(float degrees, Vec3 rows[3])
{
    const float c = CosDeg(degrees);
    const float s = SinDeg(degrees);
    SetRows3(rows, c, 0, -s, 0, 1, 0, s, 0, c);
}

// At 90 degrees +X goes to +Y.
void RotationZRows(float degrees, Vec3 rows[3])
{
    const float c = CosDeg(degrees);
    const float s = SinDeg(degrees);
    SetRows3(rows, c, s, 0, -s, c, 0, 0, 0, 1);
}

Matrix4 MakeIdentity()
{
    Matrix4 m;
    m.SetIdentity();
    // SetIdentity leaves w alone and a new row has w = 0, so the last diagonal element has to be
    // set here.
    m.row[3].w = 1.0f;
    return m;
}

Matrix3 MakeIdentity3()
{
    Matrix3 m;
    SetRows3(m.row, 1, 0, 0, 0, 1, 0, 0, 0, 1);
    return m;
}

} // namespace

// ---- Scalars and angles ---------------------------------------------------------------------

float FloatMod(float a, float b)
{
    // The result has the sign of a: -30 with 360 stays -30. WrapDegrees is the form that lands in
    // [0, 360).
    return std::fmod(a, b);
}
float FloatAbs(float a)
{
    return std::fabs(a);
}
float SquareRoot(float a)
{
    return std::sqrt(a);
}
float Tangent(float radians)
{
    return std::tan(radians);
}

float SinDeg(float degrees)
{
    return std::sin(degrees * DegToRad);
}
// The angle is converted in float, which cannot hold pi / 2 exactly, so 90 degrees gives a tiny
// nonzero value. Do not compare the result with 0 exactly.
float CosDeg(float degrees)
{
    return std::cos(degrees * DegToRad);
}
float TanDeg(float degrees)
{
    return std::tan(degrees * DegToRad);
}

float WrapDegrees(float degrees)
{
    // One remainder and at most one turn added, so any input ends at once.
    if (!std::isfinite(degrees))
        return 0.0f;
    // fmod keeps the sign of its input: 725 gives 5, while -30 gives -30 and needs the turn added
    // below to become 330.
    float r = std::fmod(degrees, 360.0f);
    if (r < 0.0f)
        r += 360.0f;
    // A tiny negative remainder plus 360 rounds to 360 itself; whole turns backwards leave -0.
    if (r >= 360.0f || r == 0.0f)
        r = 0.0f;
    return r;
}

// h is the length of the path through 0 degrees. The direct difference wins when it is no longer
// than h; otherwise the turn goes through 0 with the opposite sign. From 350 to 10, h = 10 + 10 =
// 20 and the direct difference is -340, so the result is +20; from 10 to 350 it is -20. Exact half
// turns keep the direct sign: 0 to 180 gives 180, 180 to 0 gives -180.
float AngleDifferenceDeg(float a, float b)
{
    const float c = WrapDegrees(a);
    const float e = WrapDegrees(b);
    const float h = MinFloat(c, 360.0f - c) + MinFloat(e, 360.0f - e);
    if (FloatAbs(e - c) <= h)
        return e - c;
    return (c - e) < 0.0f ? -h : h;
}

// Float counterpart of SeriesD, without range reduction. It is accurate only for small |x|: at x =
// 1 it gives about 0.754 where the arc tangent is 0.785. Use ArcTan for general input.
float ArcTanSeries(float x)
{
    const float x2 = x * x;
    return x * (1.0f +
                x2 * (-1.0f / 3.0f +
                      x2 * (1.0f / 5.0f +
                            x2 * (-1.0f / 7.0f +
                                  x2 * (1.0f / 9.0f + x2 * (-1.0f / 11.0f +
                                                            x2 * (1.0f / 13.0f + x2 * (-1.0f / 15.0f))))))));
}

float ArcTan(float x)
{
    return ArcTanDepth(x, 0);
}

float Atan2(float y, float x)
{
    // Keeps y / x below about 7e13 in size and excludes x = 0, so the division is never by zero.
    // Steeper inputs, and (0, 0), fall through to the quarter turn.
    if (FloatAbs(x) > FloatAbs(y) * 1.4210855e-14f) {
        const float f = ArcTan(y / x);
        // ArcTan covers only the right half plane, so a negative x needs half a turn more. For y =
        // 1, x = -1, f = -pi/4 becomes 3pi/4. With y = 0, f is not above 0 and the result is +pi,
        // not -pi.
        if (x < 0.0f)
            return f > 0.0f ? f - Pi : f + Pi;
        return f;
    }
    return y >= 0.0f ? HalfPi : -HalfPi;
}

// ---- Vectors --------------------------------------------------------------------------------

float Vec2::Length() const
{
    return SquareRoot(LengthSquared());
}

Vec2 Vec2::RotateDeg(float degrees) const
{
    const float c = CosDeg(degrees);
    const float s = SinDeg(degrees);
    return {x * c - y * s, x * s + y * c};
}

float Vec3::Length() const
{
    return SquareRoot(LengthSquared());
}

float Vec3::Distance(const Vec3& other) const
{
    Vec3 d;
    Sub(other, d);
    return d.Length();
}

void Vec3::SafeNormalised(Vec3& out) const
{
    const float length = Length();
    if (length > VectorEpsilon)
        out.Set(x / length, y / length, z / length);
    else
        out.Set(x, y, z);
}

void Vec3::RotatedYDeg(float degrees, Vec3& out) const
{
    const float c = CosDeg(degrees);
    const float s = SinDeg(degrees);
    // The arguments are evaluated before Set stores anything, which RotateYDeg relies on when it
    // passes the vector itself as out.
    out.Set(x * c + z * s, y, z * c - x * s);
}

int CompareVec3Tolerant(const Vec3& a, const Vec3& b)
{
    const float d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    // The first axis that differs by more than the tolerance decides and later ones are not looked
    // at. For a = (1, 5, 0) and b = (1.00005, 4, 9), x counts as equal and y gives -1.
    for (float v : d) {
        if (v > CompareTolerance)
            return 1;
        if (v < -CompareTolerance)
            return -1;
    }
    return 0;
}

int CompareVec3(const Vec3& a, const Vec3& b)
{
    // Swapping the arguments flips the sign, which makes an ascending order when used as a sort
    // callback.
    return CompareVec3Tolerant(b, a);
}

// Matches the C library's qsort signature; both pointers must point at whole Vec3 elements.
int CompareVec3(const void* a, const void* b)
{
    return CompareVec3(*static_cast<const Vec3*>(a), *static_cast<const Vec3*>(b));
}

// ---- Matrix4 --------------------------------------------------------------------------------

void Matrix4::SetIdentity()
{
    SetRows3(row, 1, 0, 0, 0, 1, 0, 0, 0, 1);
    row[3].Set(0, 0, 0);
}

void Matrix4::SetAffine(const float v[12])
{
    for (int i = 0; i < 4; ++i)
        row[i].Set(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
}

void Matrix4::SetAffine(float r0x, float r0y, float r0z, float r1x, float r1y, float r1z, float r2x,
                        float r2y, float r2z, float tx, float ty, float tz)
{
    SetRows3(row, r0x, r0y, r0z, r1x, r1y, r1z, r2x, r2y, r2z);
    row[3].Set(tx, ty, tz);
}

void Matrix4::SetScaling(float x, float y, float z)
{
    // A zero factor on any axis makes the matrix singular, and InverseAffine then takes its
    // fallback.
    SetRows3(row, x, 0, 0, 0, y, 0, 0, 0, z);
    row[3].Set(0, 0, 0);
}

void Matrix4::SetTranslation(float x, float y, float z)
{
    SetRows3(row, 1, 0, 0, 0, 1, 0, 0, 0, 1);
    row[3].Set(x, y, z);
}

void Matrix4::SetRotationX(float degrees)
{
    RotationXRows(degrees, row);
    row[3].Set(0, 0, 0);
}

void Matrix4::SetRotationY(float degrees)
{
    RotationYRows(degrees, row);
    row[3].Set(0, 0, 0);
}

// direction must already have unit length, since nothing here normalises it. The translation is
// reset to zero; each row's w is kept.
void Matrix4::SetFromDirection(const Vec3& direction)
{
    const Matrix4 basis = BasisFromDirection(direction);
    for (int i = 0; i < 4; ++i)
        row[i].Assign(basis.row[i]);
}

// position and target must differ, because Normalise divides by the distance unchecked. position
// is read again after Combine has written this matrix, so it must not refer to this matrix's own
// row 3.
void Matrix4::SetLookAt(const Vec3& position, const Vec3& target, float rollDegrees)
{
    Vec3 direction;
    target.Sub(position, direction);
    direction.Normalise();
    const Matrix4 basis = BasisFromDirection(direction);
    const Matrix4 roll = RotationZMatrix(rollDegrees);
    // The roll is applied first, about local Z, which the basis then maps onto the view direction;
    // so rolling does not change where the matrix looks.
    Combine(roll, basis, *this);
    row[3] = position;
}

void Matrix4::CopyAffine(const Matrix4& other)
{
    *this = other;
    row[0].w = 0.0f;
    row[1].w = 0.0f;
    row[2].w = 0.0f;
    row[3].w = 1.0f;
}

void Matrix4::RotateX(float degrees)
{
    // The rotation goes first and has no translation, so the matrix's own translation stays as it
    // is. RotateY and RotateZ work the same way.
    Combine(RotationXMatrix(degrees), Matrix4(*this), *this);
}

void Matrix4::RotateY(float degrees)
{
    Combine(RotationYMatrix(degrees), Matrix4(*this), *this);
}

void Matrix4::RotateZ(float degrees)
{
    Combine(RotationZMatrix(degrees), Matrix4(*this), *this);
}

void Matrix4::RotateYWorld(float degrees)
{
    // Here the rotation goes last, so the translation swings about the parent's origin too: (0, 0,
    // 1) turned by 90 degrees becomes (1, 0, 0).
    Combine(Matrix4(*this), RotationYMatrix(degrees), *this);
}

void Matrix4::RotateAxisWorld(float degrees, const Vec3& axis)
{
    // Turns the opposite way to RotateYWorld for the same angle about +Y. A zero axis leaves the
    // matrix unchanged apart from rounding.
    Combine(Matrix4(*this), AxisAngleMatrix(degrees, axis.x, axis.y, axis.z), *this);
}

void Matrix4::RotatedX(float degrees, Matrix4& out) const
{
    const Matrix4 source(*this);
    Combine(RotationXMatrix(degrees), source, out);
}

void Matrix4::Translate(float x, float y, float z)
{
    Vec3 moved;
    // The offset passes through the matrix's rotation and scale: with a scale of 2, a step of 1
    // moves the translation by 2.
    Apply(row, Vec3(x, y, z), true, moved);
    row[3].Set(moved.x, moved.y, moved.z);
}

void Matrix4::Scale(float x, float y, float z)
{
    row[0].Set(row[0].x * x, row[0].y * x, row[0].z * x);
    row[1].Set(row[1].x * y, row[1].y * y, row[1].z * y);
    row[2].Set(row[2].x * z, row[2].y * z, row[2].z * z);
}

void Matrix4::TranslateWorld(float x, float y, float z)
{
    row[3].Set(row[3].x + x, row[3].y + y, row[3].z + z);
}

void Matrix4::InverseAffine(Matrix4& out) const
{
    const Rot r = RotOf(row);
    const double(&m)[3][3] = r.m;
    // The determinant from its positive and its negative terms, summed separately.
    const double positive =
        m[0][0] * m[1][1] * m[2][2] + m[0][1] * m[1][2] * m[2][0] + m[0][2] * m[1][0] * m[2][1];
    const double negative =
        -(m[0][2] * m[1][1] * m[2][0]) - (m[0][1] * m[1][0] * m[2][2]) - (m[0][0] * m[1][2] * m[2][1]);
    const double det = positive + negative;
    // A copy, because out may be this matrix and its row 3 would be overwritten before the last
    // use.
    const Vec3 t = row[3];
    if (det == 0.0 || !std::isfinite(det)) {
        // A node of zero scale has no inverse; undo the translation only, so nothing downstream
        // turns into infinities.
        SetRows3(out.row, 1, 0, 0, 0, 1, 0, 0, 0, 1);
        out.row[3].Set(-t.x, -t.y, -t.z);
        return;
    }
    const double inv = 1.0 / det;
    Rot result;
    // Transposed cofactors over the determinant. With a uniform scale of 2, det = 8 and each
    // diagonal element is 4 / 8 = 0.5.
    result.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * inv;
    result.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
    result.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
    result.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * inv;
    result.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
    result.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
    result.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * inv;
    result.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
    result.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
    double tr[3];
    // From q = p x R + t follows p = q x R^-1 - t x R^-1, so the translation must go through the
    // inverted 3x3 part. With scale 2 and t.x = 6 it becomes -(6 * 0.5) = -3.
    for (int j = 0; j < 3; ++j)
        tr[j] = -(t.x * result.m[0][j] + t.y * result.m[1][j] + t.z * result.m[2][j]);
    StoreRot(result, out.row);
    out.row[3].Set(static_cast<float>(tr[0]), static_cast<float>(tr[1]), static_cast<float>(tr[2]));
}

void Matrix4::ToFloats(float out[16]) const
{
    // The translation lands in out[12] to out[14]. The w values are copied as they stand, so a
    // matrix fresh from a builder has 0 in out[15] until CopyAffine completes it.
    for (int i = 0; i < 4; ++i) {
        out[4 * i] = row[i].x;
        out[4 * i + 1] = row[i].y;
        out[4 * i + 2] = row[i].z;
        out[4 * i + 3] = row[i].w;
    }
}

float Matrix4::At(int r, int c) const
{
    if (r < 0 || r > 3 || c < 0 || c > 3)
        return 0.0f;
    const Vec3& v = row[r];
    return c == 0 ? v.x : c == 1 ? v.y : c == 2 ? v.z : v.w;
}

// ---- Matrix3 --------------------------------------------------------------------------------

void Matrix3::Multiply(const Matrix3& a, const Matrix3& b, Matrix3& out)
{
    // b is passed as the first factor, so it is applied before a. The product is a separate value,
    // so out may be a or b.
    StoreRot(Product(RotOf(b.row), RotOf(a.row)), out.row);
}

const Matrix3& Matrix3::Identity()
{
    // Function-local, so static initialisers of other files may use it.
    static const Matrix3 identity = MakeIdentity3();
    return identity;
}

Matrix3 Matrix3::RotationY(float degrees)
{
    Matrix3 m;
    RotationYRows(degrees, m.row);
    return m;
}

Matrix3 Matrix3::RotationZ(float degrees)
{
    Matrix3 m;
    RotationZRows(degrees, m.row);
    return m;
}

Matrix3 Matrix3::AxisAngle(float degrees, float x, float y, float z)
{
    Matrix3 m;
    AxisAngleRows(degrees, x, y, z, m.row);
    return m;
}

void Matrix3::SetRotationX90()
{
    // Goes through CosDeg and SinDeg, so the elements that would be 0 may hold a tiny rounding
    // remainder.
    RotationXRows(90.0f, row);
}

void Matrix3::RotateZ(float degrees)
{
    const Matrix3 rz = RotationZ(degrees);
    StoreRot(Product(RotOf(rz.row), RotOf(row)), row);
}

// ---- Builders and products ------------------------------------------------------------------

const Matrix4& IdentityMatrix()
{
    // Built on the first call and initialised once even if several threads get here together.
    static const Matrix4 identity = MakeIdentity();
    return identity;
}

Matrix4 RotationXMatrix(float degrees)
{
    Matrix4 m;
    m.SetRotationX(degrees);
    return m;
}

Matrix4 RotationYMatrix(float degrees)
{
    Matrix4 m;
    m.SetRotationY(degrees);
    return m;
}

Matrix4 RotationZMatrix(float degrees)
{
    Matrix4 m;
    RotationZRows(degrees, m.row);
    return m;
}

Matrix4 AxisAngleMatrix(float degrees, float x, float y, float z)
{
    Matrix4 m;
    AxisAngleRows(degrees, x, y, z, m.row);
    return m;
}

// Both vectors must have unit length: the parallel test compares their dot product with nearly 1,
// and row 1 is not normalised afterwards. With up = +Y and direction = +Z, the rows come out as
// the identity.
Matrix4 BasisFromDirectionAndUp(const Vec3& up, const Vec3& direction)
{
    Matrix4 m;
    m.row[2].Assign(direction);
    // Nearly parallel vectors have a cross product close to zero, which Normalise would divide by
    // its own tiny length.
    if (FloatAbs(up.Dot(direction)) > 0.99999988f) {
        m.row[0].Assign(AxisX);
    } else {
        up.Cross(direction, m.row[0]);
        m.row[0].Normalise();
    }
    direction.Cross(m.row[0], m.row[1]);
    return m;
}

Matrix4 BasisFromDirection(const Vec3& direction)
{
    // With Y as up, the +X fallback is perpendicular to a vertical direction: +Y gives the rows
    // +X, -Z, +Y.
    return BasisFromDirectionAndUp(AxisY, direction);
}

void MultiplyAffine(const Matrix4& a, Matrix4& out, const Matrix4& b)
{
    // Note the order: b is the inner transform. With a = a move by 10 along X and b = a scale of
    // 2, the point (1, 0, 0) goes to 2 and then to 12.
    const Matrix4 first(b);
    const Matrix4 second(a);
    Combine(first, second, out);
}

void TransformPoint(const Matrix4& m, const Vec3& p, Vec3& out)
{
    Apply(m.row, p, true, out);
}

void TransformPointInPlace(const Matrix4& m, Vec3& p)
{
    Apply(m.row, Vec3(p), true, p);
}

Vec3 TransformPoint(const Matrix4& m, const Vec3& p)
{
    Vec3 out;
    Apply(m.row, p, true, out);
    return out;
}

void TransformDirection(const Matrix4& m, const Vec3& d, Vec3& out)
{
    // The 3x3 part's scale carries over, so a unit direction may come out with another length.
    Apply(m.row, d, false, out);
}

void TransformDirectionInPlace(const Matrix4& m, Vec3& d)
{
    Apply(m.row, Vec3(d), false, d);
}

Vec3 TransformDirection(const Matrix4& m, const Vec3& d)
{
    Vec3 out;
    Apply(m.row, d, false, out);
    return out;
}

// ---- Boxes and planes -----------------------------------------------------------------------

Vec3 BoundingBox::Centre() const
{
    return (min + max) * 0.5f;
}

float BoundingBox::Radius() const
{
    // Half the diagonal, the radius of the sphere about Centre that reaches the corners. A box of
    // 2 x 4 x 4 gives 3.
    return (max - min).Length() * 0.5f;
}

FrustumPlane PlaneFromPoints(const Vec3& a, const Vec3& b, const Vec3& c)
{
    // The winding sets the side: from the origin with b on +X and c on +Y the normal is +Z, and
    // swapping b and c flips both the normal and d.
    const Vec3 n = (b - a).CrossWith(c - a);
    FrustumPlane plane;
    // A degenerate triangle keeps a zero normal, which every intersection treats as parallel.
    n.SafeNormalised(plane.normal);
    plane.d = plane.normal.Dot(a);
    return plane;
}

int IntersectSegmentPlane(const Vec3& start, const Vec3& end, const FrustumPlane& plane, Vec3& out)
{
    const Vec3 delta = end - start;
    const float denominator = plane.normal.Dot(delta);
    // A segment lying in the plane also stops here and counts as no crossing. On each 0 return out
    // is left untouched.
    if (denominator == 0.0f)
        return 0;
    // Solves normal . (start + delta * t) = d. From y = 4 to y = -4 against the plane y = 2, t =
    // (2 - 4) / -8 = 0.25.
    const float t = (plane.d - plane.normal.Dot(start)) / denominator;
    // The negated form also rejects a NaN t.
    if (!(t >= 0.0f && t <= 1.0f))
        return 0;
    const Vec3 point = start + delta * t;
    out.Set(point.x, point.y, point.z);
    return 1;
}

int IntersectRayPlane(const Vec3& origin, const Vec3& direction, const FrustumPlane& plane, Vec3* out)
{
    const float denominator = plane.normal.Dot(direction);
    if (denominator == 0.0f)
        return 0;
    // Without out the caller only learns whether the line is parallel to the plane.
    if (out == nullptr)
        return 1;
    // t is not limited, so the crossing may lie behind the origin: from y = 5 going up, the plane
    // y = 2 gives t = -3 and still returns 1.
    const float t = -(plane.normal.Dot(origin) - plane.d) / denominator;
    const Vec3 point = origin + direction * t;
    out->Set(point.x, point.y, point.z);
    return 1;
}
