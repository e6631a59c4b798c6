// The counts a planner's route context keeps for whoever measures it: every search begun, and
// the nodes each took past the list heads, summed over the searches, whether they found a
// route, refused at once or were cut short.
#include <gtest/gtest.h>

#include "ai/AiTestWorld.h"
#include "battle/PathSearch.h"

using namespace aiworld;

TEST(AiRouteCount, SumsEverySearchOfTheContext)
{
    AiWorld w{AiFullMapBytes(), GAME_MODE_SKIRMISH};
    PathSearchContext& routes = w.Ai().GetRouteContext();
    routes.SetOccupancy(nullptr);
    routes.SetLayer(nullptr);
    struct Case
    {
        HexCoord from, to;
        bool lenient;
    };
    const Case cases[] = {
        {MakeHexCoord(5, 10), MakeHexCoord(40, 30), false}, // a long route over the river
        {MakeHexCoord(5, 10), MakeHexCoord(5, 10), false},  // start is the goal
        {MakeHexCoord(5, 10), MakeHexCoord(60, 10), false}, // goal off the map: refused at once
        {MakeHexCoord(5, 10), MakeHexCoord(0, 0), true},    // into the sea, lenient
        {MakeHexCoord(10, 12), MakeHexCoord(12, 14), false},
    };
    const uint64_t searches = routes.SearchesBegun();
    uint64_t expected = routes.NodesTakenInAll();
    for (const Case& c : cases) {
        routes.FindPath(c.from, c.to, w.Grid(), UT_TROOPER, 0, false, c.lenient);
        expected += uint64_t(std::max(0, routes.NodesTaken() - 3));
        EXPECT_EQ(routes.NodesTakenInAll(), expected) << c.to.column << "," << c.to.row;
    }
    EXPECT_EQ(routes.SearchesBegun() - searches, std::size(cases));
    EXPECT_GT(expected, 20u); // the long route took nodes
}
