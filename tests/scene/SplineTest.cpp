/*
 * Checks the measuring of a path by arc length: the table of knot fractions, the point at a
 * fraction u of the length, and the cutting of a path into streaks. Knots go in first and leave
 * the path marked stale; SplinePoint and BuildSplineStreaks then build the table when they need
 * it, so a test calls BuildArcTable itself where it reads or overrides the table. Paths with too
 * few or coincident knots, an unknown kind or a NaN parameter must still give an answer.
 */
#include "scene/Spline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Knots are inserted in list order. No table is built here, so the returned path is still stale.
Spline Path(int kind, std::initializer_list<Vec3> knots)
{
    Spline spline;
    spline.kind = kind;
    for (const Vec3& k : knots)
        InsertKnot(spline, k);
    return spline;
}

void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Spline, PolylineFractionsAndPoints)
{
    Spline line = Path(SplinePolyline, {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}});
    BuildArcTable(line);
    EXPECT_FLOAT_EQ(line.totalLength, 3.0f);
    EXPECT_FLOAT_EQ(line.knots[0].fraction, 0.0f);
    EXPECT_FLOAT_EQ(line.knots[1].fraction, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(line.knots[2].fraction, 1.0f);
    // A knot holds the length of the segment that ends at it: from x = 1 to x = 3 is 2.
    EXPECT_FLOAT_EQ(line.knots[2].segmentLength, 2.0f);
    const struct
    {
        // u is a share of the length, not of the knot count: 0.5 of 3 is x = 1.5, inside the
        // second segment. Values outside 0 to 1 clamp to the end knots.
        float u;
        Vec3 point;
    } cases[] = {{0.5f, {1.5f, 0, 0}}, {0.9f, {2.7f, 0, 0}}, {-1.0f, {0, 0, 0}}, {2.0f, {3, 0, 0}}};
    for (const auto& c : cases) {
        Vec3 p;
        SplinePoint(p, line, c.u);
        ExpectNear(p, c.point);
    }
}

TEST(Spline, EndsNeedNoTable)
{
    Spline line = Path(SplineCurve, {{1, 2, 3}, {4, 0, 0}, {5, 0, 0}, {6, 1, 0}});
    Vec3 p;
    SplinePoint(p, line, 0.0f);
    ExpectNear(p, {1, 2, 3}, 0.0f);
    SplinePoint(p, line, 1.0f);
    ExpectNear(p, {6, 1, 0}, 0.0f);
    EXPECT_EQ(line.stale, 1);
    // The ends came straight from the knots; a point in between needs lengths, so this call builds
    // the table.
    SplinePoint(p, line, 0.5f);
    EXPECT_EQ(line.stale, 0);
}

TEST(Spline, CatmullRomPassesThroughItsKnots)
{
    Spline curve = Path(SplineCurve, {{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, -1, 2}, {6, 0, 0}});
    for (int i = 0; i < 4; ++i) {
        Vec3 p;
        CardinalPoint(curve, i, p, 0.0f);
        ExpectNear(p, curve.knots[size_t(i)].position);
        CardinalPoint(curve, i, p, 1.0f);
        ExpectNear(p, curve.knots[size_t(i + 1)].position);
    }
    // Tension 1 gives zero tangents: halfway is the midpoint.
    curve.tension = 1.0f;
    Vec3 mid;
    CardinalPoint(curve, 1, mid, 0.5f);
    ExpectNear(mid, {2.0f, 1.5f, 0.5f});

    // The arc table of a curve: fractions rise to 1 and the points follow the curve.
    curve.tension = 0.0f;
    curve.stale = 1;
    BuildArcTable(curve);
    // The straight chords between the knots already add up to about 10.1, so this bound of about
    // 5.66 is a loose one.
    EXPECT_GT(curve.totalLength, 4.0f * std::sqrt(2.0f));
    for (int i = 1; i < 5; ++i)
        EXPECT_GT(curve.knots[size_t(i)].fraction, curve.knots[size_t(i - 1)].fraction);
    EXPECT_FLOAT_EQ(curve.knots[4].fraction, 1.0f);
    Vec3 atKnot;
    SplinePoint(atKnot, curve, curve.knots[2].fraction);
    ExpectNear(atKnot, curve.knots[2].position, 1e-4f);
}

TEST(Spline, DegeneratePathsHaveAnswers)
{
    // Starts at a value no answer has, so the zero point below proves that an empty path writes
    // its result.
    Vec3 p(9, 9, 9);
    Spline none;
    SplinePoint(p, none, 0.5f);
    ExpectNear(p, {0, 0, 0}, 0.0f);

    Spline one = Path(SplinePolyline, {{2, 3, 4}});
    SplinePoint(p, one, 0.5f);
    ExpectNear(p, {2, 3, 4}, 0.0f);

    // Coincident knots: no NaN, fractions 0, the first knot.
    Spline same = Path(SplinePolyline, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    SplinePoint(p, same, 0.5f);
    ExpectNear(p, {1, 1, 1}, 0.0f);
    for (const SplineKnot& k : same.knots)
        EXPECT_EQ(k.fraction, 0.0f);

    // A curve of three knots is measured and evaluated as a polyline.
    Spline short3 = Path(SplineCurve, {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}});
    SplinePoint(p, short3, 0.9f);
    ExpectNear(p, {2.7f, 0, 0});

    // An unknown kind yields the first knot whatever u is.
    Spline odd = Path(7, {{5, 0, 0}, {6, 0, 0}});
    SplinePoint(p, odd, 0.5f);
    ExpectNear(p, {5, 0, 0}, 0.0f);

    Spline line = Path(SplinePolyline, {{0, 0, 0}, {1, 0, 0}});
    SplinePoint(p, line, std::nanf(""));
    EXPECT_FALSE(std::isnan(p.x));
}

TEST(Spline, StreakCounts)
{
    const struct
    {
        float length;
        size_t streaks;
    } cases[] = {{2.03f, 103}, {150.0f, 5000}, {0.0f, 1}, {INFINITY, 5000}, {NAN, 5000}};
    for (const auto& c : cases) {
        Spline curve = Path(SplineCurve, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
        // Built before the length is overwritten: a stale path would be measured again and lose
        // the test's value.
        BuildArcTable(curve);
        curve.totalLength = c.length; // the count depends on the length alone
        std::vector<SplineStreak> streaks;
        // The count is ceil(length * 50) + 1, capped at 5000: 2.03 gives ceil(101.5) + 1 = 103,
        // while 150 would give 7501. Infinity and NaN end at the cap too.
        BuildSplineStreaks(curve, streaks);
        EXPECT_EQ(streaks.size(), c.streaks) << c.length;
    }
}

TEST(Spline, StreaksJoinUpAlongThePath)
{
    Spline curve = Path(SplineCurve, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}});
    std::vector<SplineStreak> streaks;
    BuildSplineStreaks(curve, streaks);
    ASSERT_EQ(streaks.size(), size_t(std::ceil(curve.totalLength * 50.0f)) + 1);
    ExpectNear(streaks.front().from, curve.knots.front().position, 0.0f);
    ExpectNear(streaks.back().to, curve.knots.back().position, 0.0f);
    // Zero tolerance: neighbours share the very same point, so no gap can show between them.
    for (size_t k = 1; k < streaks.size(); ++k)
        ExpectNear(streaks[k].from, streaks[k - 1].to, 0.0f);
    EXPECT_EQ(streaks[3].widthFrom, 0.0125f);
    EXPECT_EQ(streaks[3].colour, ColourWhite);

    Spline line = Path(SplinePolyline, {{0, 0, 0}, {1, 0, 0}, {1, 5, 0}});
    BuildSplineStreaks(line, streaks);
    // A polyline gets one streak per segment whatever its length, and the vector's earlier content
    // is replaced.
    ASSERT_EQ(streaks.size(), 2u);
    ExpectNear(streaks[1].from, {1, 0, 0}, 0.0f);
    ExpectNear(streaks[1].to, {1, 5, 0}, 0.0f);
}

} // namespace
