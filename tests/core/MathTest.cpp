// Vector, matrix and plane math: conventions, rotation senses, angle helpers and edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/MathTypes.h"

namespace {

constexpr float Tolerance = 1e-5f;

// Compares x, y and z; w is left out because many of these operations do not set it.
void ExpectVec(const Vec3& v, float x, float y, float z, float tolerance = Tolerance)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Checks three columns of all four rows. Row 3 holds the translation and must be zero; the fourth
// column is skipped because the rotation builders leave it alone.
void ExpectIdentity3x4(const Matrix4& m, float tolerance = Tolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m.At(r, c), (r == c) ? 1.0f : 0.0f, tolerance) << r << "," << c;
}

} // namespace

TEST(MathTest, RotationSenses)
{
    const Vec3 p(1, 0, 0);
    // A positive angle about z takes +x to +y; about y it takes +x to -z, and about x it takes +y
    // to +z.
    ExpectVec(TransformPoint(RotationZMatrix(90), p), 0, 1, 0);
    // The axis-angle builder turns the other way for the same axis and angle.
    ExpectVec(TransformPoint(AxisAngleMatrix(90, 0, 0, 1), p), 0, -1, 0);
    ExpectVec(TransformPoint(RotationYMatrix(90), p), 0, 0, -1);
    ExpectVec(TransformPoint(RotationXMatrix(90), Vec3(0, 1, 0)), 0, 0, 1);

    Vec3 v(1, 0, 0);
    v.RotateYDeg(90);
    ExpectVec(v, 0, 0, -1); // the sense of RotationYMatrix
    // The 2D turn has the same sense as RotationZMatrix.
    const Vec2 r = Vec2(1, 0).RotateDeg(90);
    EXPECT_NEAR(r.x, 0, Tolerance);
    EXPECT_NEAR(r.y, 1, Tolerance);

    // An axis of zero length turns nothing.
    ExpectIdentity3x4(AxisAngleMatrix(45, 0, 0, 0));
}

TEST(MathTest, MultiplyAffineAppliesTheSecondArgumentFirst)
{
    Matrix4 translation;
    translation.SetTranslation(1, 0, 0);
    const Matrix4 rotation = RotationZMatrix(90);
    Matrix4 out;
    // The output is the middle argument. The origin is first moved to (1, 0, 0) and then turned to
    // (0, 1, 0); in the other order it would end at (1, 0, 0).
    MultiplyAffine(rotation, out, translation);
    ExpectVec(TransformPoint(out, Vec3(0, 0, 0)), 0, 1, 0);

    // out may be one of the inputs.
    Matrix4 inPlace = rotation;
    // This works only if the inputs are used before the result overwrites them.
    MultiplyAffine(inPlace, inPlace, translation);
    ExpectVec(TransformPoint(inPlace, Vec3(0, 0, 0)), 0, 1, 0);
}

TEST(MathTest, LocalAndWorldChanges)
{
    Matrix4 m;
    m.SetTranslation(5, 0, 0);
    m.RotateZ(90); // about its own axis: the translation stays
    // (1, 0, 0) is turned to (0, 1, 0) and then moved by the unchanged translation of 5.
    ExpectVec(TransformPoint(m, Vec3(1, 0, 0)), 5, 1, 0);
    m.Translate(1, 0, 0); // along its own (turned) x axis
    ExpectVec(m.row[3], 5, 1, 0);
    // Moves along the parent's axes, so the earlier turn has no effect on the direction.
    m.TranslateWorld(0, 0, 2);
    ExpectVec(m.row[3], 5, 1, 2);

    Matrix4 w;
    w.SetTranslation(1, 0, 0);
    w.RotateYWorld(90); // about the parent's axis: the translation turns too
    ExpectVec(w.row[3], 0, 0, -1);

    Matrix4 s;
    s.SetIdentity();
    s.Scale(2, 3, 4);
    ExpectVec(TransformDirection(s, Vec3(1, 1, 1)), 2, 3, 4);
}

TEST(MathTest, InverseAffine)
{
    Matrix4 m = RotationYMatrix(30);
    m.row[3].Set(1, 2, 3);
    Matrix4 inverse;
    m.InverseAffine(inverse);
    Matrix4 product;
    // A full round trip must give identity, translation row included, which fails if the inverse
    // merely negates the translation without turning it.
    MultiplyAffine(m, product, inverse);
    ExpectIdentity3x4(product);
    // The tolerance is wider because rounding errors of two transforms add up on larger
    // coordinates.
    ExpectVec(TransformPoint(inverse, TransformPoint(m, Vec3(4, 5, 6))), 4, 5, 6, 1e-4f);

    Matrix4 scaled;
    scaled.SetScaling(2, 4, 0.5f);
    scaled.InverseAffine(inverse);
    // Shows that the scale is really inverted: a plain transpose, enough for a pure rotation,
    // would give (4, 16, 0.25) here.
    ExpectVec(TransformDirection(inverse, Vec3(2, 4, 0.5f)), 1, 1, 1);

    // A singular matrix gives a finite result: identity rotation, negated translation.
    Matrix4 singular;
    singular.SetScaling(0, 0, 0);
    singular.row[3].Set(1, 2, 3);
    Matrix4::InverseAffine(singular, inverse);
    ExpectIdentity3x4(Matrix4(RotationXMatrix(0)));
    ExpectVec(inverse.row[0], 1, 0, 0);
    ExpectVec(inverse.row[3], -1, -2, -3);
}

TEST(MathTest, FourthColumn)
{
    Matrix4 m;
    // A marker value that shows whether a builder writes to this column.
    m.row[0].w = 7;
    m.SetRotationX(30); // builders leave the fourth column alone
    EXPECT_EQ(m.row[0].w, 7);
    Matrix4 full;
    // Copies the three affine columns and sets the fourth to 0, 0, 0, 1, so the marker 7 does not
    // come along.
    full.CopyAffine(m);
    EXPECT_EQ(full.At(0, 3), 0);
    EXPECT_EQ(full.At(3, 3), 1);
    EXPECT_EQ(IdentityMatrix().At(3, 3), 1);
    float floats[16];
    full.ToFloats(floats);
    EXPECT_EQ(floats[15], 1);
    // The floats are stored row by row: index 5 is row 1 x 4 + column 1.
    EXPECT_EQ(floats[5], m.row[1].y);

    Vec3 slot(1, 2, 3, 9);
    Vec3 other(0, 0, 0, 5);
    other.Assign(slot); // x, y, z only
    EXPECT_EQ(other.w, 5);
}

TEST(MathTest, Bases)
{
    // Direction and up are parallel, so their cross product is zero and gives no side axis. The
    // result must still be a proper basis, with the direction in row 2.
    const Matrix4 b = BasisFromDirectionAndUp(Vec3(0, 1, 0), Vec3(0, 1, 0));
    ExpectVec(b.row[0], 1, 0, 0);
    ExpectVec(b.row[1], 0, 0, -1);
    ExpectVec(b.row[2], 0, 1, 0);

    const Matrix4 forward = BasisFromDirection(Vec3(0, 0, 1));
    ExpectVec(forward.row[0], 1, 0, 0);
    ExpectVec(forward.row[1], 0, 1, 0);
    ExpectVec(forward.row[2], 0, 0, 1);

    Matrix4 look;
    const Vec3 position(1, 2, 3, 4);
    // The target is 10 units ahead on z; row 2 holds that direction at unit length.
    look.SetLookAt(position, Vec3(1, 2, 13), 0);
    ExpectVec(look.row[2], 0, 0, 1);
    EXPECT_EQ(look.row[3].w, 4); // the position's whole slot
    // The last argument rolls the basis about the viewing direction: rows 0 and 1 turn by 90
    // degrees.
    look.SetLookAt(position, Vec3(1, 2, 13), 90);
    ExpectVec(look.row[0], 0, 1, 0);
    ExpectVec(look.row[1], -1, 0, 0);
}

TEST(MathTest, Matrix3)
{
    const Matrix3 a = Matrix3::RotationZ(90);
    const Matrix3 b = Matrix3::RotationY(90);
    Matrix3 out;
    // Here the output comes last, unlike in MultiplyAffine, where it is in the middle.
    Matrix3::Multiply(a, b, out); // b first
    // (1,0,0) through Ry(90) -> (0,0,-1), then Rz(90) leaves it.
    const Vec3& r0 = out.row[0];
    ExpectVec(r0, 0, 0, -1);
    Matrix3 m = Matrix3::Identity();
    m.RotateZ(90);
    ExpectVec(m.row[0], 0, 1, 0);
    Matrix3 x90;
    x90.SetRotationX90();
    ExpectVec(x90.row[1], 0, 0, 1);
    // The axis has length 2 and still gives a pure rotation, so it is normalised first. The sense
    // is again opposite to RotationZ.
    const Matrix3 axis = Matrix3::AxisAngle(90, 0, 0, 2);
    ExpectVec(axis.row[0], 0, -1, 0);
}

TEST(MathTest, WrapAndDifferenceOfAngles)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float in;
        float out;
    } wraps[] = {{-30, 330}, {720, 0}, {359.5f, 359.5f}, {-1e30f, 0}, {-inf, 0}, {inf, 0}, {-1e-6f, 0}};
    for (const auto& c : wraps) {
        const float w = WrapDegrees(c.in);
        EXPECT_GE(w, 0.0f) << c.in;
        EXPECT_LT(w, 360.0f) << c.in;
        // At 1e30 neighbouring floats are much further apart than 360, so the exact angle means
        // nothing and the range check is enough.
        if (std::fabs(c.in) < 1e6f || !std::isfinite(c.in)) {
            EXPECT_NEAR(w, c.out, 1e-3f) << c.in;
        }
    }
    EXPECT_EQ(WrapDegrees(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_FALSE(std::signbit(WrapDegrees(-360.0f))); // whole turns back give 0, not -0

    // The result is b - a brought to the shorter way round: 10 - 350 = -340 becomes 20, and 300 -
    // 100 = 200 becomes -160. A half turn stays +180.
    const struct
    {
        float a, b, out;
    } differences[] = {{350, 10, 20}, {10, 350, -20}, {100, 300, -160}, {0, 180, 180}, {90, 45, -45}};
    for (const auto& c : differences)
        EXPECT_NEAR(AngleDifferenceDeg(c.a, c.b), c.out, 1e-4f) << c.a << " -> " << c.b;
}

TEST(MathTest, ArcTangents)
{
    // ASSERT stops at the first bad value, where EXPECT could report thousands of them.
    for (float x = -50.0f; x <= 50.0f; x += 0.0137f)
        ASSERT_NEAR(ArcTan(x), std::atan(static_cast<double>(x)), 3e-7) << x;
    for (float x : {1.7320508f, -1.7320508f, 1.5f, 2.414f, 1e30f, -1e30f})
        EXPECT_NEAR(ArcTan(x), std::atan(static_cast<double>(x)), 3e-7) << x;

    // The signs of y and x choose the quadrant. With x = -1e-20 the quotient is hugely negative,
    // yet the angle must be near +Pi/2. For (0, 0) this function gives Pi/2, where std::atan2
    // gives 0.
    const struct
    {
        float y, x, out;
    } cases[] = {
        {1, -1, 3 * Pi / 4}, {-1, 0, -Pi / 2}, {5, -1e-20f, Pi / 2},
        {0, -1, Pi},         {0, 0, Pi / 2},   {-1, -1, -3 * Pi / 4},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Atan2(c.y, c.x), c.out, 1e-6f) << c.y << "," << c.x;
}

TEST(MathTest, ScalarHelpers)
{
    // Zero counts as positive, so the sign is safe to use as a factor that must not be 0.
    EXPECT_EQ(SignInt(0), 1);
    EXPECT_EQ(SignInt(-3), -1);
    EXPECT_EQ(MaxFloat(1, 2), 2);
    EXPECT_EQ(MinFloat(1, 2), 1);
    EXPECT_NEAR(SinDeg(30), 0.5f, 1e-6f);
    EXPECT_NEAR(CosDeg(60), 0.5f, 1e-6f);
    EXPECT_NEAR(TanDeg(45), 1.0f, 1e-6f);
}

TEST(MathTest, VectorOrderingHasOppositeSenses)
{
    // The x values differ by less than the tolerance, so y decides, and the smaller vector gives
    // 1: this sorts in descending order. The exact comparison of the same pair below decides on x
    // and gives -1.
    EXPECT_EQ(CompareVec3Tolerant(Vec3(0, 0, 0), Vec3(0.00005f, 1, 0)), 1);
    EXPECT_EQ(CompareVec3Tolerant(Vec3(0, 1, 0), Vec3(0, 0, 0)), -1);
    EXPECT_EQ(CompareVec3Tolerant(Vec3(1, 2, 3), Vec3(1.00009f, 2, 3)), 0);
    EXPECT_EQ(CompareVec3(Vec3(0, 0, 0), Vec3(0.00005f, 1, 0)), -1);
    const Vec3 a(2, 0, 0), b(1, 0, 0);
    // This overload takes untyped pointers, the form that qsort expects.
    EXPECT_EQ(CompareVec3(static_cast<const void*>(&a), static_cast<const void*>(&b)), 1);
}

TEST(MathTest, Normalising)
{
    Vec3 out(9, 9, 9);
    // A vector this short is passed on unchanged instead of being divided by its tiny length; the
    // tolerance of 0 below demands the exact value.
    Vec3(1e-8f, 0, 0).SafeNormalised(out);
    ExpectVec(out, 1e-8f, 0, 0, 0);
    Vec3(0, 3, 4).SafeNormalised(out);
    ExpectVec(out, 0, 0.6f, 0.8f);
    EXPECT_NEAR(Vec3(1, 2, 2).Length(), 3, 1e-6f);
    EXPECT_NEAR(Vec3(1, 2, 2).Distance(Vec3(1, 2, 0)), 2, 1e-6f);
    Vec3 c;
    Vec3(1, 0, 0).Cross(Vec3(0, 1, 0), c);
    ExpectVec(c, 0, 0, 1);
    EXPECT_NEAR(Vec2(3, 4).Normalised().x, 0.6f, 1e-6f);
}

TEST(MathTest, BoxesAndPlanes)
{
    const BoundingBox box(Vec3(-1, 0, 0), Vec3(1, 2, 0));
    ExpectVec(box.Centre(), 0, 1, 0);
    // The radius is half the diagonal, from the centre to a corner: the sides 2, 2 and 0 give
    // sqrt(8) / 2.
    EXPECT_NEAR(box.Radius(), std::sqrt(8.0f) / 2, 1e-6f);

    // The order of the points sets the side of the normal: the edges +z and +x give +y. Swapping
    // the last two points would turn it round.
    const FrustumPlane ground = PlaneFromPoints(Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(1, 0, 0));
    ExpectVec(ground.normal, 0, 1, 0);
    EXPECT_EQ(ground.d, 0);

    Vec3 hit;
    EXPECT_EQ(IntersectSegmentPlane(Vec3(0, 1, 0), Vec3(0, 0, 0), ground, hit), 1); // ends on it
    ExpectVec(hit, 0, 0, 0);
    // y falls from 1 to -3, so the plane is met a quarter of the way along.
    EXPECT_EQ(IntersectSegmentPlane(Vec3(2, 1, 0), Vec3(2, -3, 0), ground, hit), 1);
    ExpectVec(hit, 2, 0, 0);
    EXPECT_EQ(IntersectSegmentPlane(Vec3(0, 1, 0), Vec3(0, 0.5f, 0), ground, hit), 0);
    EXPECT_EQ(IntersectSegmentPlane(Vec3(0, 1, 0), Vec3(5, 1, 0), ground, hit), 0); // parallel

    // The direction points away from the plane; the hit lies at -2 times the direction, so the ray
    // acts as a full line.
    EXPECT_EQ(IntersectRayPlane(Vec3(0, 2, 0), Vec3(0, 1, 0), ground, &hit), 1); // behind the origin too
    ExpectVec(hit, 0, 0, 0);
    EXPECT_EQ(IntersectRayPlane(Vec3(0, 2, 0), Vec3(1, 0, 0), ground, &hit), 0);
    // The hit point may be left out when the answer alone is wanted.
    EXPECT_EQ(IntersectRayPlane(Vec3(0, 2, 0), Vec3(0, -1, 0), ground, nullptr), 1);

    // A degenerate triangle gives a plane that nothing crosses.
    const FrustumPlane none = PlaneFromPoints(Vec3(1, 1, 1), Vec3(1, 1, 1), Vec3(2, 2, 2));
    // Two equal points make the normal's cross product zero, and normalising it must not divide by
    // zero.
    EXPECT_FALSE(std::isnan(none.normal.x));
    EXPECT_EQ(IntersectRayPlane(Vec3(0, 0, 0), Vec3(0, 1, 0), none, &hit), 0);
}

TEST(MathTest, Constants)
{
    ExpectVec(AxisX, 1, 0, 0);
    ExpectVec(AxisNegY, 0, -1, 0);
    ExpectVec(AxisNegZ, 0, 0, -1);
    // Compares the first three columns; the 1 in the last corner is checked in the FourthColumn
    // test.
    ExpectIdentity3x4(IdentityMatrix());
    ExpectVec(Matrix3::Identity().row[2], 0, 0, 1);
    EXPECT_EQ(ColourWhite, 0xFFFFFFFFu);
    EXPECT_EQ(ColourDarkGrey, 0xFF404040u);
}
