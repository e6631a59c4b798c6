// Every mission of the demo campaigns has its comic dialogue: it reads whole, brings on two
// portraits the archive holds, and each line it speaks is one of the campaign's own texts.
#include "HeadlessProgram.h"
#include "core/DataFile.h"
#include "game/Campaign.h"
#include "game/Comic.h"
#include "game/Game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Loads the comic script of one mission after another and inspects its events without playing
// them. For slide-ons it looks up the picture in the data files, for speeches it checks the text,
// and the counts per script must come to two, three and one.
TEST(DemoComics, EachCampaignMissionSpeaksItsCampaignsTexts)
{
    headless::Program program;
    ASSERT_TRUE(program.Start());
    Game& game = *program.game;
    for (const char* name : {"Standard", "mappack1", "mappack2"}) {
        ASSERT_EQ(game.SelectCampaign(name), 1) << name;
        Campaign& campaign = *game.GetCampaign();
        // With no missions the loop below would check nothing and still pass.
        ASSERT_GT(campaign.GetMissionCount(), 0) << name;
        for (int m = 0; m < campaign.GetMissionCount(); ++m) {
            // GetMissionPath takes no index and follows the selection, so the mission is selected
            // first.
            campaign.SelectMission(m);
            const std::string folder = campaign.GetMissionPath();
            // No timer is needed because this comic is never ticked.
            Comic comic(&game, nullptr);
            ASSERT_EQ(LoadComicScript(comic, folder + "/comic"), 1) << folder;
            int slides = 0, speeches = 0, finishes = 0;
            for (int i = 0; i < comic.GetEventCount(); ++i) {
                ComicEvent* e = comic.GetEvent(i);
                // An event matching none of the three casts is passed over uncounted.
                if (auto* on = dynamic_cast<ComicSlideOnEvent*>(e)) {
                    ++slides;
                    std::vector<uint8_t> bytes;
                    EXPECT_TRUE(ReadDataFile("Comic/" + on->GetPicture() + ".png", bytes))
                        << folder << ": " << on->GetPicture();
                } else if (auto* speak = dynamic_cast<ComicSpeakEvent*>(e)) {
                    ++speeches;
                    EXPECT_FALSE(speak->GetText().IsEmpty()) << folder;
                    // "No String" stands in for a key the campaign texts lack, so testing for
                    // empty text alone would miss it.
                    EXPECT_NE(speak->GetText().ToUtf8(), "No String") << folder;
                } else if (dynamic_cast<ComicFinishEvent*>(e)) {
                    ++finishes;
                }
            }
            EXPECT_EQ(slides, 2) << folder;
            EXPECT_EQ(speeches, 3) << folder;
            EXPECT_EQ(finishes, 1) << folder;
        }
    }
}
