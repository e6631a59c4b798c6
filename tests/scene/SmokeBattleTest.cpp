// The smoke program's battle-map view under the offscreen video driver: a demo map runs 60
// frames and its screenshot shows the map over much of the window, its start units change the
// picture; a map that is not in the
// archive is refused with a message and a failing exit status.
#include "tools/zyfor-smoke/SmokeBattle.h"
#include "SmokeRun.h"

#ifdef ZYFOR_SMOKE_PROGRAM

namespace {

TEST_F(SmokeRun, CoastIsDrawnOverMostOfTheWindow)
{
    ASSERT_EQ(Run({"--map", "Coast", "--frames", "60", "--screenshot"}), 0) << out << err;
    EXPECT_NE(out.find("map Campaigns/Skirmish/Coast (skirmish), model on"), std::string::npos) << out;

    std::vector<uint32_t> pixels;
    ASSERT_TRUE(Screenshot(pixels));
    // Not one colour, and the sky the view clears to is left in under half of it (a frame
    // without the map would keep it nearly everywhere) but still shows: the whole small map is
    // in view.
    size_t differing = 0, sky = 0;
    for (uint32_t p : pixels) {
        differing += (p & 0xFFFFFFu) != (pixels[0] & 0xFFFFFFu);
        sky += (p & 0xFFFFFFu) == (SMOKE_BATTLE_SKY & 0xFFFFFFu);
    }
    EXPECT_GT(differing, pixels.size() / 20);
    EXPECT_LT(sky, pixels.size() / 2) << sky << " of " << pixels.size();
    EXPECT_GT(sky, pixels.size() / 20) << sky << " of " << pixels.size();
}

// The sides' start units are listed, and their models and overhead displays change the picture
// of the same map without them.
TEST_F(SmokeRun, CoastShowsItsStartUnits)
{
    ASSERT_EQ(Run({"--map", "Coast", "--frames", "60", "--screenshot", "--no-units"}), 0) << out << err;
    std::vector<uint32_t> bare;
    ASSERT_TRUE(Screenshot(bare));
    std::filesystem::remove(root + "/Marrowick/ScreenDumps/Marrowick001.PNG");

    ASSERT_EQ(Run({"--map", "Coast", "--frames", "60", "--screenshot"}), 0) << out << err;
    EXPECT_NE(out.find("BLUE TEAM UT_GRUNT at "), std::string::npos) << out;
    EXPECT_NE(out.find("ENEMY TEAM UT_DOOR at "), std::string::npos) << out;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(Screenshot(shown));
    ASSERT_EQ(shown.size(), bare.size());
    size_t differing = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        differing += (shown[i] & 0xFFFFFFu) != (bare[i] & 0xFFFFFFu);
    // Seven health bars alone are some two thousand pixels; the statistics text differs by
    // a few hundred between any two runs.
    EXPECT_GT(differing, 1500u);
}

// The scripted battle drawn: it starts as a pass-and-play game and its picture shows the map.
TEST_F(SmokeRun, CoastPlaysTheScriptedBattle)
{
    ASSERT_EQ(Run({"--map", "Coast", "--play", "--frames", "240", "--screenshot"}), 0) << out << err;
    EXPECT_NE(out.find("map Campaigns/Skirmish/Coast (pass and play), model on"), std::string::npos) << out;
    EXPECT_NE(out.find("BLUE TEAM UT_SUPERSOLDIER at "), std::string::npos) << out;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(Screenshot(pixels));
    size_t differing = 0;
    for (uint32_t p : pixels)
        differing += (p & 0xFFFFFFu) != (pixels[0] & 0xFFFFFFu);
    EXPECT_GT(differing, pixels.size() / 20);
}

TEST_F(SmokeRun, UnknownMapsAreRefused)
{
    for (const char* map : {"Nowhere", "../Skirmish/Coast", ""}) {
        SCOPED_TRACE(map);
        const int status = Run({"--map", map, "--frames", "60"});
        EXPECT_GT(status, 0) << out << err;
        EXPECT_NE(err.find("zyfor-smoke:"), std::string::npos) << err;
        EXPECT_EQ(out.find("frames"), std::string::npos) << out;
    }
}

} // namespace

#endif
