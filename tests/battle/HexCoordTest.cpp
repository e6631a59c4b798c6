// Hex addresses: validity, packing, neighbours and their inverse, distance, names, angles and
// world points, checked over every hex of the map where the property allows.
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

#include "battle/HexCoord.h"

namespace {

// Collects the hexes column by column and leaves the shape of the map to IsValidHex, so the
// whole-map tests below cover exactly what that function accepts.
std::vector<HexCoord> AllValidHexes()
{
    std::vector<HexCoord> hexes;
    for (int c = 0; c < HEX_COLUMNS; ++c)
        for (int r = 0; r < HEX_ROWS; ++r)
            if (IsValidHex(MakeHexCoord(c, r)))
                hexes.push_back(MakeHexCoord(c, r));
    return hexes;
}

// Even columns end at row 36 and odd ones at row 37, which is why (46, 37) is off the map while
// (47, 37) is on it.
TEST(HexCoord, ValidityFollowsShortEvenColumns)
{
    struct Case
    {
        int column, row;
        bool valid;
    } cases[] = {{0, 37, false}, {1, 37, true},  {47, 0, true},  {48, 0, false},  {-1, 0, false},
                 {0, 36, true},  {0, -1, false}, {47, 37, true}, {46, 37, false}, {1, 38, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsValidHex(MakeHexCoord(c.column, c.row)), c.valid) << c.column << "," << c.row;
    // 24 even columns of 37 rows and 24 odd ones of 38 give 888 + 912 = 1800.
    EXPECT_EQ(AllValidHexes().size(), 1800u);
}

TEST(HexCoord, PacksColumnLowRowHigh)
{
    EXPECT_EQ(MakeHexCoord(5, 2).Pack(), 0x00020005u);
    EXPECT_EQ(MakeHexCoord(-1, -1).Pack(), 0xffffffffu);
    // The margin of two beyond the map brings in negative columns and rows, which survive the
    // round trip only if each 16-bit half gets its sign back.
    for (int c = -2; c < HEX_COLUMNS + 2; ++c)
        for (int r = -2; r < HEX_ROWS + 2; ++r)
            EXPECT_EQ(HexCoord::FromPacked(MakeHexCoord(c, r).Pack()), MakeHexCoord(c, r));
    std::unordered_set<HexCoord> set;
    for (HexCoord h : AllValidHexes())
        set.insert(h);
    EXPECT_EQ(set.size(), 1800u);
}

TEST(HexCoord, NeighbourEdgeCases)
{
    // The output counts on failure too: a step off the map still yields the computed address,
    // while an unknown direction or an invalid origin hands the origin back. Sideways steps depend
    // on the column's parity: direction 1 keeps the row from even column 4 but goes up a row from
    // odd column 5.
    struct Case
    {
        HexCoord from;
        int dir;
        HexCoord out;
        bool valid;
    } cases[] = {
        {MakeHexCoord(1, 0), 0, MakeHexCoord(1, -1), false},
        {MakeHexCoord(2, 36), 3, MakeHexCoord(2, 37), false},
        {MakeHexCoord(3, 36), 3, MakeHexCoord(3, 37), true},
        {MakeHexCoord(4, 4), 1, MakeHexCoord(5, 4), true},
        {MakeHexCoord(5, 4), 1, MakeHexCoord(6, 3), true},
        {MakeHexCoord(5, 4), 6, MakeHexCoord(5, 4), false},   // no such direction
        {MakeHexCoord(48, 0), 3, MakeHexCoord(48, 0), false}, // invalid origin
    };
    for (const Case& c : cases) {
        HexCoord out;
        EXPECT_EQ(HexNeighbour(c.from, c.dir, out), c.valid);
        EXPECT_EQ(out, c.out);
    }
}

TEST(HexCoord, EveryStepHasItsWayBack)
{
    for (HexCoord h : AllValidHexes()) {
        int neighbours = 0;
        for (int dir = 0; dir < 6; ++dir) {
            HexCoord n, back;
            if (!HexNeighbour(h, dir, n))
                continue;
            ++neighbours;
            // Fatal on failure, since back is worth comparing only when the return step succeeded.
            ASSERT_TRUE(HexNeighbour(n, OppositeDirection(dir), back));
            EXPECT_EQ(back, h);
            EXPECT_EQ(HexDirectionBetween(h, n), dir);
            // Adjacent centres are one unit apart (0.99998 on the diagonals).
            Vec2 a = HexToWorld(h), b = HexToWorld(n);
            EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), 1.0f, 1e-3f);
        }
        // Corner (47, 0) touches just (47, 1) and (46, 0), so two is the lowest count on the map.
        EXPECT_GE(neighbours, 2);
    }
    EXPECT_EQ(HexDirectionBetween(MakeHexCoord(4, 4), MakeHexCoord(4, 6)), HEX_NO_DIRECTION);
    EXPECT_EQ(OppositeDirection(HEX_NO_DIRECTION), HEX_NO_DIRECTION);
}

TEST(HexCoord, WorldPointsAndBack)
{
    // Neighbouring columns lie 0.866 apart in x, and odd columns sit half a unit higher in y.
    Vec2 a = HexToWorld(MakeHexCoord(0, 0));
    EXPECT_NEAR(a.x, -20.351f, 1e-4f);
    EXPECT_NEAR(a.y, 18.0f, 1e-4f);
    Vec2 b = HexToWorld(MakeHexCoord(1, 0));
    EXPECT_NEAR(b.x, -19.485f, 1e-4f);
    EXPECT_NEAR(b.y, 18.5f, 1e-4f);
    for (HexCoord h : AllValidHexes()) {
        Vec2 p = HexToWorld(h);
        EXPECT_EQ(WorldToHex(p), h);
        // The offset is about 0.42 long, less than the half unit from a centre to its hex's
        // nearest edge, so the same hex must answer.
        EXPECT_EQ(WorldToHex(Vec2(p.x + 0.3f, p.y - 0.3f)), h);
    }
    // Far off the map the nearest edge hex answers.
    EXPECT_TRUE(IsValidHex(WorldToHex(Vec2(-100.0f, 100.0f))));
    EXPECT_EQ(WorldToHex(Vec2(-100.0f, 100.0f)), MakeHexCoord(0, 0));
}

// The result can exceed the number of steps: (2, 2) reaches (4, 0) in three, by way of (3, 2) and
// (3, 1), yet the distance is 4.
TEST(HexCoord, DistanceKeepsItsQuirk)
{
    struct Case
    {
        HexCoord a, b;
        int distance;
    } cases[] = {
        {MakeHexCoord(0, 0), MakeHexCoord(3, 2), 3}, {MakeHexCoord(2, 2), MakeHexCoord(4, 0), 4},
        {MakeHexCoord(5, 5), MakeHexCoord(5, 2), 3}, {MakeHexCoord(5, 5), MakeHexCoord(2, 5), 3},
        {MakeHexCoord(5, 4), MakeHexCoord(6, 3), 2}, // an adjacent hex counts 2 here
        {MakeHexCoord(7, 7), MakeHexCoord(7, 7), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexDistance(c.a, c.b), c.distance);
    // Strides of 7 and 13 sample about 36,000 of the 3.24 million ordered pairs to check symmetry.
    std::vector<HexCoord> all = AllValidHexes();
    for (size_t i = 0; i < all.size(); i += 7)
        for (size_t j = 0; j < all.size(); j += 13)
            EXPECT_EQ(HexDistance(all[i], all[j]), HexDistance(all[j], all[i]));
}

TEST(HexCoord, ParsesScriptNames)
{
    // Letters give the row and digits the column, in either case. A second letter counts on in
    // 26s, so AB is 26 + 1 = 27. In "5C" plain character arithmetic gives row '5' - 'A' = -12 and
    // column 'C' - '0' = 19.
    struct Case
    {
        const char* text;
        bool ok;
        int column, row;
    } cases[] = {
        {"C5", true, 5, 2},    {"c12", true, 12, 2}, {"AB10", true, 10, 27}, {"AB5", true, 5, 27},
        {"A0", true, 0, 0},    {"A", false, 0, 0},   {"ABCDE", false, 0, 0}, {"", false, 0, 0},
        {"5C", true, 19, -12}, // characters are not validated: callers check IsValidHex
    };
    for (const Case& c : cases) {
        // Starts at an address no case expects, so a parse that succeeds without writing its
        // output is caught. After a rejected text the output is not checked.
        HexCoord out = MakeHexCoord(99, 99);
        EXPECT_EQ(ParseHexCoord(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, MakeHexCoord(c.column, c.row)) << c.text;
        }
    }
}

TEST(HexCoord, Angles)
{
    // Directions run clockwise from straight up, while angles run counter-clockwise from the x
    // axis, so each direction takes off 60 degrees, wrapped into 0 to 359.
    const int expected[6] = {90, 30, 330, 270, 210, 150};
    for (int dir = 0; dir < 6; ++dir)
        EXPECT_EQ(DirectionToAngle(dir), expected[dir]);
    // The result is a multiple of 5 from 0 to 355: 358 rounds up to 360 and wraps to 0, and -3 is
    // the same turn as 357, which rounds to 355.
    struct Case
    {
        int in, out;
    } cases[] = {{0, 0}, {3, 5}, {2, 0}, {357, 355}, {358, 0}, {-3, 355}, {722, 0}, {-360, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundAngleTo5(c.in), c.out) << c.in;
}

} // namespace
