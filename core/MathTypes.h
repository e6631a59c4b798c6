// The engine's small math library: 2D and 3D float vectors, a 4x4 matrix used as a 3x4 affine
// transform, a 3x3 rotation matrix, an axis-aligned box and planes, degree-based trigonometry,
// angle wrapping, the engine's own arc tangent and tolerant vector ordering.
//
// Row-vector convention: a point p becomes p x M = p.x * row0 + p.y * row1 + p.z * row2 + row3.
// Rows 0-2 are the axes, row 3 the translation. A x B applies A first, then B.
// Angles are degrees, except Tangent, ArcTan and Atan2, which work in radians.
// Builders fill the 3x4 part only; the fourth column (each row's w) is left as it was, and
// Matrix4::CopyAffine completes it as (0, 0, 0, 1) where a full 4x4 form is needed.
#pragma once

#include <cstdint>

// The colour constants (ColourWhite, ColourDarkGrey) are engine constants too.
#include "core/Colour.h"

// ---- Scalars and angles ---------------------------------------------------------------------

constexpr float Pi = 3.14159265358979323846f;
// Degrees to radians, as a float.
constexpr float DegToRad = 0.017453292f;

float FloatMod(float a, float b);
float FloatAbs(float a);
float SquareRoot(float a);
float Tangent(float radians);
// Larger / smaller of two values (b when equal).
inline float MaxFloat(float a, float b)
{
    return a > b ? a : b;
}
inline float MinFloat(float a, float b)
{
    return a < b ? a : b;
}
inline int AbsInt(int a)
{
    return a < 0 ? -a : a;
}
inline int MinInt(int a, int b)
{
    return a < b ? a : b;
}
inline int MaxInt(int a, int b)
{
    return a > b ? a : b;
}
// -1 for a negative value, else 1 (also for 0).
inline int SignInt(int a)
{
    return a < 0 ? -1 : 1;
}

float SinDeg(float degrees);
float CosDeg(float degrees);
float TanDeg(float degrees);
// An angle in [0, 360). Ends at once for any input; infinities and NaN give 0.
float WrapDegrees(float degrees);
// The shortest signed turn from a to b, in [-180, 180].
float AngleDifferenceDeg(float a, float b);
// x - x^3/3 + x^5/5 - ... - x^15/15.
float ArcTanSeries(float x);
// Arc tangent in radians, within 3e-7 of the exact value.
float ArcTan(float x);
// The angle of (x, y) in radians, in (-pi, pi]; (0, 0) gives +pi/2.
float Atan2(float y, float x);

// ---- Vectors --------------------------------------------------------------------------------

struct IntPair
{
    int a = 0;
    int b = 0;
    void Set(int first, int second)
    {
        a = first;
        b = second;
    }
};

struct Vec2
{
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float vx, float vy) : x(vx), y(vy) {}

    void Set(float vx, float vy)
    {
        x = vx;
        y = vy;
    }
    void SetBoth(float s) { x = y = s; }
    void Assign(const Vec2& other) { *this = other; }
    Vec2 Add(const Vec2& other) const { return {x + other.x, y + other.y}; }
    void AddInPlace(const Vec2& other)
    {
        x += other.x;
        y += other.y;
    }
    Vec2 Sub(const Vec2& other) const { return {x - other.x, y - other.y}; }
    void SubInPlace(const Vec2& other)
    {
        x -= other.x;
        y -= other.y;
    }
    Vec2 Scale(float s) const { return {x * s, y * s}; }
    // Multiplication by 1 / s (no zero check).
    Vec2 Divide(float s) const { return Scale(1.0f / s); }
    void DivideInPlace(float s) { *this = Divide(s); }
    float LengthSquared() const { return x * x + y * y; }
    float Length() const;
    float Distance(const Vec2& other) const { return Sub(other).Length(); }
    // No zero check.
    Vec2 Normalised() const { return Divide(Length()); }
    // Counter-clockwise: x' = x cos - y sin, y' = x sin + y cos.
    Vec2 RotateDeg(float degrees) const;

    Vec2 operator+(const Vec2& o) const { return Add(o); }
    Vec2 operator-(const Vec2& o) const { return Sub(o); }
    Vec2 operator*(float s) const { return Scale(s); }
};

// A 3D vector in a 16-byte slot. The fourth word w carries no meaning for the vector; whole-slot
// copies carry it along (a matrix row's w is the matrix's fourth column). Assign copies x, y, z
// only.
struct alignas(16) Vec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}
    constexpr Vec3(float vx, float vy, float vz, float vw) : x(vx), y(vy), z(vz), w(vw) {}

    void Set(float vx, float vy, float vz)
    {
        x = vx;
        y = vy;
        z = vz;
    }
    void Init(float vx, float vy, float vz) { Set(vx, vy, vz); }
    void SetAll(float s) { x = y = z = s; }
    void Assign(const Vec3& other) { Set(other.x, other.y, other.z); }
    void CopyTo(Vec3& out) const { out.Set(x, y, z); }

    void Add(const Vec3& other, Vec3& out) const { out.Set(x + other.x, y + other.y, z + other.z); }
    void Sub(const Vec3& other, Vec3& out) const { out.Set(x - other.x, y - other.y, z - other.z); }
    void AddInPlace(const Vec3& other) { Set(x + other.x, y + other.y, z + other.z); }
    // No zero check.
    void DivideInPlace(float s) { Set(x / s, y / s, z / s); }
    void Scale(float s, Vec3& out) const { out.Set(x * s, y * s, z * s); }
    void Negated(Vec3& out) const { out.Set(-x, -y, -z); }
    float Dot(const Vec3& other) const { return x * other.x + y * other.y + z * other.z; }
    void Cross(const Vec3& other, Vec3& out) const
    {
        out.Set(y * other.z - z * other.y, z * other.x - x * other.z, x * other.y - y * other.x);
    }
    float LengthSquared() const { return Dot(*this); }
    float Length() const;
    float Distance(const Vec3& other) const;
    // Divides by the length; no zero check.
    void Normalise() { DivideInPlace(Length()); }
    void Normalised(Vec3& out) const
    {
        out.Set(x, y, z);
        out.Normalise();
    }
    // out = this / length when the length is above 1.1920929e-7, else an unchanged copy.
    void SafeNormalised(Vec3& out) const;
    // About the Y axis: x' = x cos + z sin, y' = y, z' = z cos - x sin.
    void RotatedYDeg(float degrees, Vec3& out) const;
    void RotateYDeg(float degrees) { RotatedYDeg(degrees, *this); }

    // Value forms of the above (w of the result is 0).
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 CrossWith(const Vec3& o) const
    {
        Vec3 r;
        Cross(o, r);
        return r;
    }
};
static_assert(sizeof(Vec3) == 16);

// Order by x, then y, then z, differences within 0.0001 counting as equal: 1 when b is larger,
// -1 when b is smaller, 0 when all equal.
int CompareVec3Tolerant(const Vec3& a, const Vec3& b);
// The sort-callback form (note the opposite sense): 1 when a is larger, -1 when smaller, 0 equal.
int CompareVec3(const void* a, const void* b);
int CompareVec3(const Vec3& a, const Vec3& b);

// ---- Matrices -------------------------------------------------------------------------------

struct alignas(16) Matrix4
{
    // Rows 0-2: the axes; row 3: the translation; each row's w is the fourth column.
    Vec3 row[4];

    Matrix4() = default;

    void SetIdentity();
    // Rows 0, 1, 2, 3 from the values, three each.
    void SetAffine(const float values[12]);
    void SetAffine(float r0x, float r0y, float r0z, float r1x, float r1y, float r1z, float r2x, float r2y,
                   float r2z, float tx, float ty, float tz);
    void SetScaling(float x, float y, float z);
    void SetTranslation(float x, float y, float z);
    void SetTranslationVec(const Vec3& v) { SetTranslation(v.x, v.y, v.z); }
    void SetRotationX(float degrees);
    void SetRotationY(float degrees);
    void SetFromDirection(const Vec3& direction);
    // Looks from position towards target, rolled about the view axis; the translation row is
    // the position's whole slot.
    void SetLookAt(const Vec3& position, const Vec3& target, float rollDegrees);

    // All 64 bytes.
    void Copy(const Matrix4& other) { *this = other; }
    // Copy, then the fourth column set to 0, 0, 0, 1.
    void CopyAffine(const Matrix4& other);

    // m = Rotation(a) x m: a turn about the matrix's own axis.
    void RotateX(float degrees);
    void RotateY(float degrees);
    void RotateZ(float degrees);
    // m = m x RotationY(a): a turn about the parent's Y axis.
    void RotateYWorld(float degrees);
    // m = m x AxisAngleMatrix(a, axis).
    void RotateAxisWorld(float degrees, const Vec3& axis);
    // out = RotationX(a) x this.
    void RotatedX(float degrees, Matrix4& out) const;
    static void RotatedX(const Matrix4& src, float degrees, Matrix4& out) { src.RotatedX(degrees, out); }
    // m = Translation x m, Scaling x m: along and by the matrix's own axes.
    void Translate(float x, float y, float z);
    void Scale(float x, float y, float z);
    // Adds to the translation row.
    void TranslateWorld(float x, float y, float z);
    // Inverse of the affine transform. A singular 3x3 part (determinant 0, as for a node of
    // zero scale) gives the identity rotation with the negated translation.
    void InverseAffine(Matrix4& out) const;
    static void InverseAffine(const Matrix4& src, Matrix4& out) { src.InverseAffine(out); }

    // The 16 floats row by row (for upload).
    void ToFloats(float out[16]) const;
    float At(int r, int c) const;
};

struct alignas(16) Matrix3
{
    Vec3 row[3];

    Matrix3() = default;

    void Copy(const Matrix3& other) { *this = other; }
    // out = b x a.
    static void Multiply(const Matrix3& a, const Matrix3& b, Matrix3& out);
    static const Matrix3& Identity();
    static Matrix3 RotationY(float degrees);
    static Matrix3 RotationZ(float degrees);
    static Matrix3 AxisAngle(float degrees, float x, float y, float z);
    void SetRotationY(float degrees) { *this = RotationY(degrees); }
    void SetRotationZ(float degrees) { *this = RotationZ(degrees); }
    void SetRotationX90();
    // m = RotationZ x m.
    void RotateZ(float degrees);
};

// The process-wide identity matrix (fourth column set to 0, 0, 0, 1).
const Matrix4& IdentityMatrix();
// Rows (1, 0, 0), (0, c, s), (0, -s, c).
Matrix4 RotationXMatrix(float degrees);
// Rows (c, 0, -s), (0, 1, 0), (s, 0, c).
Matrix4 RotationYMatrix(float degrees);
// Rows (c, s, 0), (-s, c, 0), (0, 0, 1).
Matrix4 RotationZMatrix(float degrees);
// About the normalised axis (x, y, z), in the opposite sense to the three builders above.
Matrix4 AxisAngleMatrix(float degrees, float x, float y, float z);
// Row 2 = direction; row 0 = normalise(up x direction), or +X when up and direction are (anti)
// parallel; row 1 = direction x row 0; zero translation.
Matrix4 BasisFromDirectionAndUp(const Vec3& up, const Vec3& direction);
Matrix4 BasisFromDirection(const Vec3& direction);

// out = b x a on the 3x4 part: a point goes through b first, then through a. out may be a or b.
void MultiplyAffine(const Matrix4& a, Matrix4& out, const Matrix4& b);

// p x rotation + translation.
void TransformPoint(const Matrix4& m, const Vec3& p, Vec3& out);
void TransformPointInPlace(const Matrix4& m, Vec3& p);
Vec3 TransformPoint(const Matrix4& m, const Vec3& p);
// d x rotation (no translation).
void TransformDirection(const Matrix4& m, const Vec3& d, Vec3& out);
void TransformDirectionInPlace(const Matrix4& m, Vec3& d);
Vec3 TransformDirection(const Matrix4& m, const Vec3& d);

// ---- Boxes and planes -----------------------------------------------------------------------

struct BoundingBox
{
    Vec3 min;
    Vec3 max;

    BoundingBox() = default;
    BoundingBox(const Vec3& lo, const Vec3& hi) : min(lo), max(hi) {}
    Vec3 Centre() const;
    float Radius() const;
};

// A plane: a point p lies on it when normal . p = d.
struct FrustumPlane
{
    Vec3 normal;
    float d = 0.0f;

    void Set(const Vec3& n, float distance)
    {
        normal = n;
        d = distance;
    }
};

// normal = normalise((b - a) x (c - a)), d = normal . a.
FrustumPlane PlaneFromPoints(const Vec3& a, const Vec3& b, const Vec3& c);
// 1 with out = the crossing point when the segment meets the plane (0 <= t <= 1), else 0.
int IntersectSegmentPlane(const Vec3& start, const Vec3& end, const FrustumPlane& plane, Vec3& out);
// The whole line through origin along direction: 0 when parallel to the plane, else 1 (and out
// set when not null).
int IntersectRayPlane(const Vec3& origin, const Vec3& direction, const FrustumPlane& plane, Vec3* out);

// ---- Engine constants -----------------------------------------------------------------------

inline constexpr Vec3 AxisX{1.0f, 0.0f, 0.0f};
inline constexpr Vec3 AxisY{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 AxisZ{0.0f, 0.0f, 1.0f};
inline constexpr Vec3 AxisNegY{0.0f, -1.0f, 0.0f};
inline constexpr Vec3 AxisNegZ{0.0f, 0.0f, -1.0f};
