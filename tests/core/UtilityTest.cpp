// Small utilities: power-of-two rounding, rectangles, sorts, triangle lists and view cones.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/TriangleList.h"
#include "core/Utility.h"
#include "core/ViewCone.h"

TEST(UtilityTest, NearestPowerOfTwo)
{
    const struct
    {
        // The result lies between 2 and 2^31, so 0 and 1 give 2. A value halfway between two
        // powers goes down: 96 gives 64 while 97 gives 128. 0xFFFFFFFF is nearest to 2^32, which
        // does not fit in 32 bits, so it stays at 2^31.
        uint32_t in, out;
    } cases[] = {{0, 2},
                 {1, 2},
                 {3, 2},
                 {4, 4},
                 {90, 64},
                 {96, 64},
                 {97, 128},
                 {100, 128},
                 {3221225472u, 0x80000000u},
                 {0xFFFFFFFFu, 0x80000000u}};
    for (const auto& c : cases)
        EXPECT_EQ(NearestPowerOfTwo(c.in), c.out) << c.in;
}

TEST(UtilityTest, RectContainsPoint)
{
    // The third and fourth fields are width and height, and the far edges are outside: x runs from
    // 0 to 9.
    const IntRect r{0, 0, 10, 10};
    EXPECT_EQ(RectContainsPoint(r, 0, 0), 1);
    EXPECT_EQ(RectContainsPoint(r, 9, 9), 1);
    EXPECT_EQ(RectContainsPoint(r, 10, 5), 0);
    EXPECT_EQ(RectContainsPoint(r, 5, -1), 0);
    IntPair p;
    p.Set(3, 4);
    EXPECT_EQ(RectContainsPoint(r, p), 1);
    const IntRect far{2147483600, 0, 100, 1}; // reaches past the int range
    // 2147483600 + 100 does not fit in an int, but the point is just 47 from the left edge, which
    // is less than the width of 100.
    EXPECT_EQ(RectContainsPoint(far, 2147483647, 0), 1);
}

TEST(UtilityTest, SortArray)
{
    int values[] = {5, -1, 3, 3, 0};
    // The arguments are count, comparison, element size and data, an order that differs from
    // qsort's.
    SortArray(
        5,
        [](const void* a, const void* b) {
            return *static_cast<const int*>(a) - *static_cast<const int*>(b);
        },
        sizeof(int), values);
    EXPECT_EQ(std::vector<int>(values, values + 5), (std::vector<int>{-1, 0, 3, 3, 5}));
    int untouched[] = {2, 1};
    // With no comparison, or with an element size of 0, the array is left as it was.
    SortArray(2, nullptr, sizeof(int), untouched);
    SortArray(
        2, [](const void*, const void*) { return 1; }, 0, untouched);
    EXPECT_EQ(untouched[0], 2);

    Vec3 points[] = {Vec3(1, 0, 0), Vec3(0, 0, 0), Vec3(0.00005f, 1, 0)};
    SortArray(
        3, [](const void* a, const void* b) { return CompareVec3(a, b); }, sizeof(Vec3), points);
    EXPECT_EQ(points[0].y, 0);
    EXPECT_EQ(points[1].y, 1); // x within tolerance of 0, larger y
    EXPECT_EQ(points[2].x, 1);
}

TEST(UtilityTest, SortIndicesByPosition)
{
    // A fixed seed gives the same number sequence on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int count : {0, 1, 2, 7, 8, 9, 200}) {
        std::vector<Vec3> positions;
        std::vector<PositionRecord> records;
        positions.reserve(static_cast<size_t>(count));
        // There are just 4 x 3 x 2 = 24 coarse positions, so ties are common among 200 records.
        // The extra 0.00005 in z lies within the tolerance of CompareVec3 and makes ties between
        // positions that are not bitwise equal.
        for (int i = 0; i < count; ++i)
            positions.emplace_back(static_cast<float>(random() % 4), static_cast<float>(random() % 3),
                                   static_cast<float>(random() % 2) + ((random() % 2) ? 0.00005f : 0.0f));
        // Pointers into the positions are taken once that vector is complete, so no reallocation
        // can leave them dangling.
        for (int i = 0; i < count; ++i)
            records.push_back({&positions[static_cast<size_t>(i)], static_cast<int>(random() % 1000)});
        std::vector<int> indices(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            indices[static_cast<size_t>(i)] = i;
        SortIndicesByPosition(count, indices.data(), records.data());

        for (int i = 1; i < count; ++i) {
            const PositionRecord& a = records[static_cast<size_t>(indices[static_cast<size_t>(i - 1)])];
            const PositionRecord& b = records[static_cast<size_t>(indices[static_cast<size_t>(i)])];
            const int order = CompareVec3(*a.position, *b.position);
            ASSERT_LE(order, 0) << count << " at " << i;
            // Positions that compare equal must be ordered by value.
            if (order == 0) {
                ASSERT_LE(a.value, b.value);
            }
        }
        std::vector<int> sorted(indices);
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(sorted[static_cast<size_t>(i)], i); // a permutation
    }
}

TEST(TriangleListTest, GrowthSteps)
{
    const struct
    {
        // The list grows by a quarter, rounded down, but by at least 100: 300 becomes 400, 400
        // becomes 500, and 1250 becomes 1250 + 312 = 1562.
        int capacity, grown;
    } cases[] = {{0, 100}, {300, 400}, {399, 499}, {400, 500}, {1250, 1562}};
    for (const auto& c : cases) {
        TriangleList list(c.capacity);
        list.Grow();
        EXPECT_EQ(list.Capacity(), c.grown) << c.capacity;
    }

    TriangleList list(1250);
    const Vec3 points[3] = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)};
    const Vec3 normals[3] = {AxisY, AxisY, AxisY};
    // The first 1250 triangles fill the list, and the last one makes it grow once.
    for (int i = 0; i < 1251; ++i)
        list.AddTriangle(IdentityMatrix(), i, nullptr, points, normals, AxisY, 3);
    EXPECT_EQ(list.Count(), 1251);
    EXPECT_EQ(list.Capacity(), 1562);
}

TEST(TriangleListTest, EntriesAreInWorldSpace)
{
    TriangleList list;
    list.SetDefaultMaterial(9);
    // The turn takes the x axis to the y axis and row 3 then moves by 5 in y, so the point (1, 0,
    // 0) becomes (0, 6, 0).
    Matrix4 m = RotationZMatrix(90);
    m.row[3].Set(0, 5, 0);
    const Vec3 points[3] = {Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(1, 0, 1)};
    const Vec3 normals[3] = {AxisX, AxisX, AxisX};
    list.AddTriangle(m, 4, nullptr, points, normals, AxisX, 0);
    ASSERT_EQ(list.Count(), 1);
    const TriangleEntry& e = list.Entry(0);
    EXPECT_EQ(e.triangle, 4);
    EXPECT_EQ(e.material, 9); // 0 stands for the default material
    EXPECT_NEAR(e.points[0].x, 0, 1e-5f);
    EXPECT_NEAR(e.points[0].y, 6, 1e-5f);
    EXPECT_NEAR(e.normals[1].y, 1, 1e-5f); // turned, not moved
    EXPECT_NEAR(e.faceNormal.y, 1, 1e-5f);
    // The plane distance is the world normal times a world point: (0, 1, 0) with (0, 6, 0) gives
    // 6.
    EXPECT_NEAR(e.d, 6, 1e-5f);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(ViewConeTest, TouchesSphere)
{
    Matrix4 frame = BasisFromDirection(Vec3(0, 0, 1));
    // Row 3 of the frame is the cone's apex; here it is at the origin, and the cone looks along +z
    // with angle 30 and range 10.
    frame.row[3].Set(0, 0, 0);
    ViewCone cone;
    cone.Set(30, 10, frame);
    const struct
    {
        Vec3 centre;
        float radius;
        int touches;
    } cases[] = {
        {Vec3(0, 0, 2), 1, 1},                             // in front, on the axis
        {Vec3(0, 0, -2), 1, 0},                            // behind the apex
        {Vec3(0, 0, -0.5f), 1, 1},                         // behind, but around the apex
        {Vec3(0, 0, 9), 1, 1},     {Vec3(0, 0, 20), 1, 0}, // too far
        {Vec3(8, 0, 2), 1, 0},                             // off to the side
        {Vec3(1.5f, 0, 2), 1, 1},                          // at the edge, within the radius
    };
    for (const auto& c : cases)
        EXPECT_EQ(cone.TouchesSphere(c.centre, c.radius), c.touches)
            << c.centre.x << "," << c.centre.y << "," << c.centre.z;

    // The sphere at z = 20 was out of reach at range 10 and is touched once the range is 30.
    cone.SetRange(30);
    EXPECT_EQ(cone.TouchesSphere(Vec3(0, 0, 20), 1), 1);
    cone.SetAngle(5);
    // The centre is about 21.5 from the apex, within the range of 30, so it is the narrow angle
    // that rules the sphere out.
    EXPECT_EQ(cone.TouchesSphere(Vec3(8, 0, 20), 1), 0);
}
