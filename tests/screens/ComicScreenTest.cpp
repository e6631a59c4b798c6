// The comic dialogue's window: it ticks its comic once a frame, closes when the comic finishes
// or its corner button is clicked, then loads the campaign mission; the resource group current
// before it opened is current again after.
#include "screens/ComicScreen.h"
#include "ScreensTestSupport.h"

#include <gtest/gtest.h>

using namespace screentest;

namespace {

int g_ticksLeft = 0;
int g_ticks = 0;
std::string g_folder;

class CountdownComic : public ComicPlayer
{
public:
    void Start(std::string_view folder) override { g_folder = std::string(folder); }
    int Tick() override
    {
        ++g_ticks;
        return --g_ticksLeft > 0 ? 1 : 0;
    }
    bool HasEvents() const override { return true; }
};

std::unique_ptr<ComicPlayer> MakeCountdown()
{
    return std::make_unique<CountdownComic>();
}

} // namespace

TEST(ComicScreenTest, PlaysToItsEndOrTheCloseButtonThenLoadsTheMission)
{
    Harness h;
    ComicScreen& comic = *h.S().comic;
    GuiWindow& w = *comic.GetWindow();
    EXPECT_EQ(RectText(w.GetRect()), "0,0,1024,768");
    EXPECT_EQ(RectText(w.FindControl(ComicScreen::kCloseButton)->GetRect()), RectText(GetCornerButtonRect()));
    // The game's own comic by default: a mission without a comic file plays the default script.
    h.game->SetGameState(STATE_FRONT_END);
    CloseAllGuiWindows();
    comic.SetActive(true, false);
    ASSERT_NE(comic.GetComic(), nullptr);
    EXPECT_TRUE(comic.GetComic()->HasEvents());
    h.Frames(2);
    EXPECT_TRUE(comic.IsActive());
    h.ClickControl(comic, ComicScreen::kCloseButton);
    EXPECT_FALSE(comic.IsActive());

    const ComicMaker gameComic = SetComicMaker(&MakeCountdown);
    SetResourceGroup(0);

    struct Case
    {
        int ticks;
        bool clickClose;
        int framesOpen;
    };
    for (const Case& c : {Case{5, false, 4}, Case{1000, true, 2}}) {
        h.game->SetGameState(STATE_FRONT_END);
        CloseAllGuiWindows(); // the main menu the front end opened
        g_ticksLeft = c.ticks;
        g_ticks = 0;
        comic.SetActive(true, false);
        ASSERT_NE(comic.GetComic(), nullptr);
        if (c.clickClose)
            h.ClickControl(comic, ComicScreen::kCloseButton);
        else
            h.Frames(10);
        EXPECT_FALSE(comic.IsActive());
        EXPECT_EQ(comic.GetComic(), nullptr);
        EXPECT_EQ(h.game->GetGameState(), STATE_LOAD_CAMPAIGN_MISSION);
        EXPECT_EQ(SetResourceGroup(0), 0);
        if (!c.clickClose) {
            EXPECT_EQ(g_ticks, c.ticks);
        }
    }

    // Without a comic the window closes at its first frame.
    SetComicMaker(nullptr);
    h.game->SetGameState(STATE_FRONT_END);
    CloseAllGuiWindows();
    comic.SetActive(true, false);
    h.Frame();
    EXPECT_FALSE(comic.IsActive());
    EXPECT_EQ(h.game->GetGameState(), STATE_LOAD_CAMPAIGN_MISSION);
    SetComicMaker(gameComic);
}
