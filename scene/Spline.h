// Splines: the payload of path nodes. A list of knots forms a polyline or a cardinal curve
// through them, with an arc-length table so that a point can be found by the fraction of the
// path's length.
//
// Degenerate paths have fixed answers: with a total length of 0 every fraction is 0 and every
// point the first knot; a curve of fewer than 4 knots is treated as a polyline; fewer than 2
// knots give the first knot, none the origin.
#pragma once

#include "core/Colour.h"
#include "core/MathTypes.h"

#include <cstdint>
#include <vector>

class Camera;
class SceneNode;

enum SplineKind : int32_t
{
    SplinePolyline = 0,
    SplineCurve = 1
};

struct SplineKnot
{
    Vec3 position;
    float segmentLength = 0.0f;  // of the segment that ends here; 0 for knot 0
    float fraction = 0.0f;       // path length up to here / total
    SceneNode* marker = nullptr; // the editing handle; owned by the spline
};

struct Spline
{
    Spline() = default;
    Spline(Spline&& other) = default;
    Spline(const Spline&) = delete;
    Spline& operator=(const Spline&) = delete;
    ~Spline();

    int32_t kind = SplineCurve;
    std::vector<SplineKnot> knots;
    float totalLength = 0.0f;
    int32_t stale = 1;
    float tension = 0.0f;

    int KnotCount() const { return int(knots.size()); }
    // A curve needs four knots for its table; fewer are drawn and measured as a polyline.
    bool MeasuresAsCurve() const { return kind == SplineCurve && knots.size() >= 4; }
};

// Appends a knot with its marker node ("$$$SplineDragger", in no tree) and marks the table
// stale.
void InsertKnot(Spline& spline, const Vec3& position);
// Rebuilds lengths and fractions when stale.
void BuildArcTable(Spline& spline);
// The point at length fraction u (u <= 0 the first knot, u >= 1 the last).
void SplinePoint(Vec3& out, Spline& spline, float u);
// The point of curve segment i at local parameter t; indices wrap around the knots.
void CardinalPoint(const Spline& spline, int segment, Vec3& out, float t);
// Deletes every knot's marker and frees the knots.
void DestroySpline(Spline& spline);

// One streak of the path line: from, to, width at both ends and colour.
struct SplineStreak
{
    Vec3 from;
    Vec3 to;
    float widthFrom = 0.0f;
    float widthTo = 0.0f;
    ArgbColour colour = ColourWhite;
};

constexpr int kMaxSplineStreaks = 5000;
constexpr float kSplineStreakWidth = 0.0125f;
constexpr float kSplineStreaksPerUnit = 50.0f;

// The line the debug display draws: a curve gets ceil(50 x length) + 1 streaks (at most 5000)
// between successive points at fractions k / n; a polyline one streak per segment.
void BuildSplineStreaks(Spline& spline, std::vector<SplineStreak>& out);

// The knot sphere "$$$Knot" and the path display's four materials (made once, in resource group
// 0); false when the sphere cannot be made.
bool InitSplineDebugResources();
// The path in world space: each knot a sphere (the first green, the last red, the others
// yellow), the line through its streaks in a store made and deleted for the draw.
void DrawSpline(Spline& spline, Camera& camera);
