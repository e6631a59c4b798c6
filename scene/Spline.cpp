// Spline knots, arc-length table, evaluation and the path line's streaks.
#include "scene/Spline.h"

#include "scene/SceneNode.h"

#include <cmath>

namespace {

// The smallest gap between two fractions that SplinePoint will divide by; below it the point is
// the knot itself.
constexpr float kFractionEpsilon = 1.1920929e-7f;
// Steps per curve segment when measuring its length.
constexpr int kCurveLengthSteps = 20;

// Any segment number wraps into the knots (64-bit, so segment + 2 cannot overflow).
int WrapIndex(int64_t i, int count)
{
    // The C++ remainder keeps the sign of the dividend, hence the corrections before and after it.
    // With 5 knots, -1 gives 4, 6 gives 1 and -7 gives 3.
    if (i < 0)
        i += count;
    i %= count;
    return int(i < 0 ? i + count : i);
}

Vec3 Lerp(const Vec3& a, const Vec3& b, float s)
{
    return a + (b - a) * s;
}

// Turns the segment lengths into running sums over the total. Lengths 0, 2, 6, 2 make a total of
// 10 and fractions 0, 0.2, 0.8, 1. The two ends are set outright, so rounding in the sum cannot
// leave the last knot short of 1.
void SetFractions(Spline& spline)
{
    const int count = spline.KnotCount();
    float sum = 0.0f;
    for (int j = 0; j < count; ++j) {
        sum += spline.knots[size_t(j)].segmentLength;
        // Coincident knots: no length to divide by, every fraction 0.
        if (spline.totalLength > 0.0f)
            spline.knots[size_t(j)].fraction =
                j == 0 ? 0.0f : (j == count - 1 ? 1.0f : sum / spline.totalLength);
        else
            spline.knots[size_t(j)].fraction = 0.0f;
    }
}

} // namespace

Spline::~Spline()
{
    // A moved-from spline has an empty knot list, so its destructor deletes no marker a second
    // time.
    DestroySpline(*this);
}

void InsertKnot(Spline& spline, const Vec3& position)
{
    SplineKnot knot;
    knot.position = position;
    knot.marker = NodeInit(NodeMesh, "$$$SplineDragger");
    spline.knots.push_back(knot);
    spline.stale = 1;
}

void BuildArcTable(Spline& spline)
{
    // Code that changes a position, the kind or the tension must set stale as InsertKnot does, or
    // the old lengths and fractions stay in use.
    if (!spline.stale)
        return;
    spline.totalLength = 0.0f;
    spline.stale = 0;
    const int count = spline.KnotCount();
    if (count < 2)
        return;
    spline.knots[0].segmentLength = 0.0f;
    if (spline.MeasuresAsCurve()) {
        // The path is open, so only count - 1 segments are measured. CardinalPoint still wraps its
        // neighbours: the first segment takes the last knot as the one before it, and the last
        // segment takes the first knot as the one after it.
        for (int i = 0; i + 1 < count; ++i) {
            Vec3 previous = spline.knots[size_t(i)].position;
            float length = 0.0f;
            for (int step = 1; step <= kCurveLengthSteps; ++step) {
                Vec3 point;
                CardinalPoint(spline, i, point, float(step) * (1.0f / kCurveLengthSteps));
                length += point.Distance(previous);
                previous = point;
            }
            // Stored at the knot where the segment ends, which is the layout SetFractions sums up.
            spline.knots[size_t((i + 1) % count)].segmentLength = length;
            spline.totalLength += length;
        }
    } else {
        for (int i = 0; i + 1 < count; ++i) {
            const float length =
                spline.knots[size_t(i)].position.Distance(spline.knots[size_t(i + 1)].position);
            spline.knots[size_t(i + 1)].segmentLength = length;
            spline.totalLength += length;
        }
    }
    SetFractions(spline);
}

void CardinalPoint(const Spline& spline, int segment, Vec3& out, float t)
{
    const int count = spline.KnotCount();
    if (count == 0) {
        out.Set(0.0f, 0.0f, 0.0f);
        return;
    }
    const int64_t i = segment;
    const Vec3& a = spline.knots[size_t(WrapIndex(i - 1, count))].position;
    const Vec3& b = spline.knots[size_t(WrapIndex(i, count))].position;
    const Vec3& c = spline.knots[size_t(WrapIndex(i + 1, count))].position;
    const Vec3& d = spline.knots[size_t(WrapIndex(i + 2, count))].position;
    // Cubic Hermite form: h00 and h01 blend the ends b and c, h10 and h11 weigh the tangents (c -
    // a) * s and (d - b) * s. Tension 0 gives s = 0.5, the Catmull-Rom curve; tension 1 gives s =
    // 0 and a straight line from b to c. At t = 0 the result is b, at t = 1 it is c.
    const float s = (1.0f - spline.tension) * 0.5f;
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h01 = 3.0f * t2 - 2.0f * t3;
    const float h11 = t3 - t2;
    const Vec3 p = b * h00 + c * h01 + (c - a) * (h10 * s) + (d - b) * (h11 * s);
    out.Set(p.x, p.y, p.z);
}

void SplinePoint(Vec3& out, Spline& spline, float u)
{
    const int count = spline.KnotCount();
    if (count == 0) {
        out.Set(0.0f, 0.0f, 0.0f);
        return;
    }
    const Vec3& first = spline.knots.front().position;
    // These cases need no table, so they are answered before it is built. A kind that is neither
    // polyline nor curve also gives the first knot.
    if (count < 2 || (spline.kind != SplinePolyline && spline.kind != SplineCurve) || u <= 0.0f) {
        out.Set(first.x, first.y, first.z);
        return;
    }
    if (u >= 1.0f) {
        const Vec3& last = spline.knots.back().position;
        out.Set(last.x, last.y, last.z);
        return;
    }
    BuildArcTable(spline);
    // Written as a negated comparison so that a NaN total ends here too.
    if (!(spline.totalLength > 0.0f)) {
        out.Set(first.x, first.y, first.z);
        return;
    }
    const auto fraction = [&spline](int i) { return spline.knots[size_t(i)].fraction; };
    const auto position = [&spline](int i) -> const Vec3& { return spline.knots[size_t(i)].position; };
    if (!spline.MeasuresAsCurve()) {
        // With fractions 0, 0.2, 0.8, 1 and u = 0.5 the search stops at knot 2, and (0.5 - 0.2) /
        // (0.8 - 0.2) = 0.5 gives the point midway between knots 1 and 2.
        for (int i = 1; i < count; ++i) {
            if (!(fraction(i) >= u))
                continue;
            if (fraction(i) - fraction(i - 1) >= kFractionEpsilon) {
                const Vec3 p = Lerp(position(i - 1), position(i),
                                    (u - fraction(i - 1)) / (fraction(i) - fraction(i - 1)));
                out.Set(p.x, p.y, p.z);
            } else {
                out.Set(position(i).x, position(i).y, position(i).z);
            }
            return;
        }
    } else {
        for (int k = 1; k < count; ++k) {
            if (!(fraction(k) > u))
                continue;
            // k stays between 1 and count - 1, so the remainders change no index. The share of the
            // segment's length is used directly as t, so points are spread by length from segment
            // to segment but only roughly within one.
            const int j = (k - 1) % count;
            if (fraction(k % count) - fraction(j) >= kFractionEpsilon)
                CardinalPoint(spline, j, out, (u - fraction(j)) / (fraction(k) - fraction(j)));
            else
                out.Set(position(k % count).x, position(k % count).y, position(k % count).z);
            return;
        }
    }
    // Only a NaN fraction gets here.
    const Vec3& last = spline.knots.back().position;
    out.Set(last.x, last.y, last.z);
}

void DestroySpline(Spline& spline)
{
    // SplineKnot has no destructor of its own, which lets the vector copy knots as it grows; the
    // markers must therefore be deleted here, before the list is cleared.
    for (SplineKnot& knot : spline.knots) {
        delete knot.marker;
        knot.marker = nullptr;
    }
    spline.knots.clear();
    spline.knots.shrink_to_fit();
    spline.totalLength = 0.0f;
    spline.stale = 1;
}

void BuildSplineStreaks(Spline& spline, std::vector<SplineStreak>& out)
{
    out.clear();
    const int count = spline.KnotCount();
    auto add = [&out](const Vec3& from, const Vec3& to) {
        SplineStreak streak;
        streak.from = from;
        streak.to = to;
        streak.widthFrom = kSplineStreakWidth;
        streak.widthTo = kSplineStreakWidth;
        streak.colour = ColourWhite;
        out.push_back(streak);
    };
    if (!spline.MeasuresAsCurve()) {
        for (int i = 0; i + 1 < count; ++i)
            add(spline.knots[size_t(i)].position, spline.knots[size_t(i + 1)].position);
        return;
    }
    BuildArcTable(spline);
    // A length of 2.5 gives 125 + 1 = 126 streaks. A length of 0 still gives 1, so k / n below
    // never divides by 0.
    const float wanted = std::ceil(spline.totalLength * kSplineStreaksPerUnit) + 1.0f;
    // Also catches an infinite or NaN length before the conversion.
    const int n = wanted < float(kMaxSplineStreaks) ? int(wanted) : kMaxSplineStreaks;
    out.reserve(size_t(n));
    Vec3 previous = spline.knots[0].position;
    for (int k = 1; k <= n; ++k) {
        Vec3 point;
        SplinePoint(point, spline, float(k) / float(n));
        add(previous, point);
        previous = point;
    }
}
