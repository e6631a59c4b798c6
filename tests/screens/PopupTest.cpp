// The move-choice popup: its rectangles by count and anchor, its buttons and the seam the turn
// input calls.
#include "ScreensTestSupport.h"

#include <gtest/gtest.h>

using namespace screentest;

TEST(MoveChoicePopupTest, RectanglesByCountAndEdge)
{
    Harness h; // a 1024 x 768 screen
    MoveChoicePopup& popup = *h.S().moveChoice;
    struct Case
    {
        int x, y, count;
        const char* window;
        const char* back;
    };
    const Case cases[] = {
        {300, 400, 0, "400,250,256,300", "530,0,256,300"}, // no choice yet: as one
        {300, 400, 1, "400,250,256,300", "530,0,256,300"},
        {300, 400, 2, "400,250,256,300", "530,0,256,300"},
        {300, 400, 3, "400,190,256,420", "265,0,256,420"},
        {300, 400, 4, "400,130,256,540", "0,0,256,540"},
        {900, 400, 2, "768,250,256,300", "530,0,256,300"}, // pushed left to the edge
        {-300, 400, 2, "0,250,256,300", "530,0,256,300"},
        {300, 20, 3, "400,112,256,420", "265,0,256,420"}, // never above the top bar
        {300, 760, 4, "400,228,256,540", "0,0,256,540"},  // pushed up
    };
    for (const Case& c : cases) {
        popup.Show(c.x, c.y);
        for (int i = 0; i < c.count; ++i)
            popup.AddChoice(MC_MOVEHERE + (i & 1));
        EXPECT_EQ(RectText(popup.GetWindow()->GetRect()), c.window) << c.x << "," << c.y << " " << c.count;
        EXPECT_EQ(RectText(popup.GetBackRect()), c.back);
        for (int i = 0; i < 4; ++i) {
            GuiControl* b = popup.GetWindow()->FindControl(19 + i);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->IsDisabled(), i < c.count ? 0 : 2) << i;
            if (i < c.count) {
                EXPECT_EQ(RectText(b->GetRect()), RectText({24, 56 + 114 * i, 200, 112}));
            }
        }
    }
}

TEST(MoveChoicePopupTest, AClickRecordsTheChoiceAndAFifthIsIgnored)
{
    Harness h;
    h.StartBattle();
    const ScreenEntryPoints& seam = GetScreenEntryPoints();
    seam.showMoveChoices(300, 400);
    EXPECT_TRUE(seam.isMoveChoiceOpen());
    EXPECT_EQ(seam.getMoveChoice(), MC_NONE);
    for (MoveChoice c : {MC_EMBARK, MC_MOVEHERE, MC_ATTACK, MC_CANCEL, MC_PICKUP})
        seam.addMoveChoice(c);
    MoveChoicePopup& popup = *h.S().moveChoice;
    EXPECT_EQ(popup.choiceCount, 4);
    EXPECT_EQ(popup.GetWindow()->FindControl(22)->GetTag(), MC_CANCEL);
    EXPECT_EQ(popup.GetWindow()->FindControl(19)->GetText().ToUtf8(), LookupString("MC_EMBARK").ToUtf8());
    EXPECT_TRUE(popup.GetWindow()->modal);

    h.ClickControl(popup, 20);
    EXPECT_EQ(seam.getMoveChoice(), MC_MOVEHERE);
    // A second click replaces the first; the popup stays open until the caller closes it.
    h.ClickControl(popup, 21);
    EXPECT_EQ(seam.getMoveChoice(), MC_ATTACK);
    EXPECT_TRUE(seam.isMoveChoiceOpen());

    // Modal: the bars under it take no clicks.
    h.Click(56, 56);
    EXPECT_FALSE(h.S().pause->IsActive());

    // The popup draws its background over the window and one choice picture per button.
    h.Frame();
    EXPECT_EQ(h.target.From({0, 0, 256, 540}).size(), 1u);
    EXPECT_EQ(h.target.From({0, 550, 200, 112}).size(), 4u);

    seam.closeMoveChoices();
    EXPECT_FALSE(seam.isMoveChoiceOpen());
    // Opening again clears the count and the choice; hidden buttons take no clicks.
    seam.showMoveChoices(300, 400);
    seam.addMoveChoice(MC_CANCEL);
    EXPECT_EQ(seam.getMoveChoice(), MC_NONE);
    GuiWindow& w = *popup.GetWindow();
    h.Click(w.x + 124, w.y + 56 + 114 + 56);
    EXPECT_EQ(seam.getMoveChoice(), MC_NONE);
    h.ClickControl(popup, 19);
    EXPECT_EQ(seam.getMoveChoice(), MC_CANCEL);
}
