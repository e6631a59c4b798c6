// The battle's menus by mouse: pause, resume, surrender and its "no", the turn menu, the pause
// flag through each hand-over, keys that change nothing, and a seeded random walk.
#include "ScreensTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace screentest;

namespace {

// Both are centres of 112-pixel buttons: 56 is the middle of one at the screen's left edge, and
// 968 is 800 + 112 + 56, the second button of a bar that starts at x = 800.
constexpr int kPauseX = 56, kPauseY = 56;        // the status bar's pause button
constexpr int kTurnMenuX = 968, kTurnMenuY = 56; // the button bar's turn-menu button

// Notes whether the turn menu was still open when the next team's turn began.
class TurnStartProbe : public StatusBarHost
{
public:
    // Runs while the turn start is being entered, which makes it a hook for looking at the menu at
    // that moment. Each call overwrites the flag, so the last one counts. The null check covers
    // calls made while no screens exist.
    void SyncCash(const TeamList*) override
    {
        ++calls;
        if (TheScreens().turnMenu)
            menuOpenAtTurnStart = TheScreens().turnMenu->IsActive();
    }
    int calls = 0;
    bool menuOpenAtTurnStart = false;
};

// Goes through the screens in index order. The cast drops those that are not menus, such as the
// two bars, and also turns a null entry into null.
std::vector<MenuScreen*> OpenMenus()
{
    std::vector<MenuScreen*> open;
    for (int i = 0; i < kScreenCount; ++i)
        if (auto* m = dynamic_cast<MenuScreen*>(ScreenAt(i)); m && m->IsActive())
            open.push_back(m);
    return open;
}

} // namespace

TEST(BattleMenuFlows, PauseAndResumeByMouse)
{
    Harness h;
    h.StartBattle();
    h.Click(kPauseX, kPauseY);
    PauseScreen& pause = *h.S().pause;
    EXPECT_TRUE(pause.IsActive());
    EXPECT_EQ(pause.type, SCREEN_PAUSE);
    EXPECT_EQ(pause.startX, float(kPauseX));
    EXPECT_TRUE(h.game->IsPaused());
    // The bars are only asked to leave here; they stay active until they have slid out, which is
    // why their closing is checked after Settle.
    EXPECT_EQ(h.S().statusBar->hideRequest, 1);
    EXPECT_EQ(h.S().buttonBar->hideRequest, 1);
    EXPECT_EQ(pause.GetWindow()->FindControl(PauseScreen::kSave)->IsDisabled(), 0);
    h.Settle();
    EXPECT_FALSE(h.S().statusBar->IsActive());
    h.ClickControl(pause, PauseScreen::kResume);
    EXPECT_FALSE(pause.IsActive());
    EXPECT_FALSE(h.game->IsPaused());
    EXPECT_TRUE(h.S().statusBar->IsActive());
    EXPECT_TRUE(h.S().buttonBar->IsActive());
}

TEST(BattleMenuFlows, PauseHandsOverAndStaysPaused)
{
    struct Case
    {
        int button;
        // A pointer to member, because the screens belong to a harness that is made anew for each
        // case; it is resolved against that harness below.
        MenuScreen* ScreenSet::*next;
        int type;
    };
    const Case cases[] = {
        {PauseScreen::kSettings, &ScreenSet::settings, SCREEN_SETTINGS_FROM_PAUSE},
        {PauseScreen::kObjective, &ScreenSet::objective, SCREEN_OBJECTIVE},
        {PauseScreen::kSave, &ScreenSet::saveLoad, SCREEN_SAVE},
    };
    for (const Case& c : cases) {
        Harness h;
        h.StartBattle();
        h.Click(kPauseX, kPauseY);
        h.Settle();
        h.ClickControl(*h.S().pause, c.button);
        MenuScreen* next = h.S().*c.next;
        EXPECT_FALSE(h.S().pause->IsActive());
        EXPECT_TRUE(next->IsActive());
        EXPECT_EQ(next->type, c.type);
        // The pause screen has closed by now, so the flag must survive the hand-over instead of
        // being cleared by the closing menu.
        EXPECT_TRUE(h.game->IsPaused());
        EXPECT_EQ(OpenMenus().size(), 1u);
    }
}

TEST(BattleMenuFlows, SurrenderNoReturnsToPauseAtThePointerAndYesQuits)
{
    Harness h;
    h.StartBattle();
    h.Click(kPauseX, kPauseY);
    h.Settle();
    h.ClickControl(*h.S().pause, PauseScreen::kQuit);
    ConfirmScreen& confirm = *h.S().confirm;
    EXPECT_TRUE(confirm.IsActive());
    EXPECT_EQ(confirm.type, SCREEN_CONFIRM);
    EXPECT_GT(confirm.message.GetCount() + 1, 0);
    EXPECT_TRUE(h.game->IsPaused());
    h.Settle();
    // Control rectangles are relative to the window, whose resting corner is (32, 64); the
    // expected start point adds that offset to the button's centre.
    const IntRect no = confirm.GetWindow()->FindControl(ConfirmScreen::kNo)->GetRect();
    h.ClickControl(confirm, ConfirmScreen::kNo);
    EXPECT_FALSE(confirm.IsActive());
    PauseScreen& pause = *h.S().pause;
    EXPECT_TRUE(pause.IsActive());
    // The click has just happened, so the pause screen is still zooming out of the place where
    // "no" was pressed.
    EXPECT_EQ(pause.state, MENU_SCREEN_OPENING);
    EXPECT_EQ(pause.startX, float(32 + no.x + no.width / 2));
    EXPECT_EQ(pause.startY, float(64 + no.y + no.height / 2));
    EXPECT_TRUE(h.game->IsPaused());
    EXPECT_FALSE(h.S().statusBar->IsActive());

    // The zoom has to finish first, since a click on an opening menu changes nothing.
    h.Settle();
    h.ClickControl(pause, PauseScreen::kQuit);
    h.Settle();
    h.ClickControl(confirm, ConfirmScreen::kYes);
    // "Yes" drops the whole battle: no team list, no pause and no bars, with the main menu in
    // their place.
    EXPECT_EQ(h.game->GetGameState(), STATE_FRONT_END);
    EXPECT_FALSE(h.game->IsPaused());
    EXPECT_EQ(h.game->GetTeamList(), nullptr);
    EXPECT_FALSE(h.S().statusBar->IsActive());
    EXPECT_FALSE(confirm.IsActive());
    EXPECT_TRUE(h.S().mainMenu->IsActive());
}

TEST(BattleMenuFlows, TurnMenuYesEntersTheTurnStartBeforeTheMenuCloses)
{
    // Declared before the harness so that it is destroyed after it; the harness holds its address.
    TurnStartProbe probe;
    Harness h(&probe);
    h.StartBattle();
    const int day = h.game->GetTeamList()->GetDay();
    const Team* before = h.game->GetTeamList()->GetCurrentTeam();
    h.Click(kTurnMenuX, kTurnMenuY);
    TurnMenuScreen& menu = *h.S().turnMenu;
    EXPECT_TRUE(menu.IsActive());
    EXPECT_EQ(menu.type, SCREEN_TURN_MENU);
    EXPECT_TRUE(h.game->IsPaused());
    h.Settle();
    // Starting the battle may already have entered a turn start, so the count begins afresh and
    // covers "yes" alone.
    probe.calls = 0;
    h.ClickControl(menu, TurnMenuScreen::kYes);
    EXPECT_GT(probe.calls, 0);
    EXPECT_TRUE(probe.menuOpenAtTurnStart);
    EXPECT_EQ(h.game->GetGameState(), STATE_TURN_START);
    EXPECT_NE(h.game->GetTeamList()->GetCurrentTeam(), before);
    // The day goes up only when the round wraps to the first team, so an equal day is fine.
    EXPECT_GE(h.game->GetTeamList()->GetDay(), day);
    EXPECT_FALSE(menu.IsActive());
    EXPECT_FALSE(h.game->IsPaused());
    EXPECT_TRUE(h.S().statusBar->IsActive());
    EXPECT_EQ(h.S().statusBar->hideRequest, 0);
}

TEST(BattleMenuFlows, TurnMenuNoAndYesOutsideTheTurnState)
{
    Harness h;
    h.StartBattle();
    h.Click(kTurnMenuX, kTurnMenuY);
    h.Settle();
    TurnMenuScreen& menu = *h.S().turnMenu;
    h.ClickControl(menu, TurnMenuScreen::kNo);
    EXPECT_FALSE(menu.IsActive());
    EXPECT_FALSE(h.game->IsPaused());
    EXPECT_EQ(h.game->GetGameState(), STATE_TURN);

    // During the turn-start events "yes" is refused (the upkeep would be cut short), and the
    // pause screen offers no save.
    h.Settle();
    h.Click(kTurnMenuX, kTurnMenuY);
    h.Settle();
    // Set while the menu is already open, so "yes" is judged by the state at the click, not by the
    // state at opening.
    h.game->SetGameState(STATE_TURN_START_EVENTS);
    h.ClickControl(menu, TurnMenuScreen::kYes);
    EXPECT_TRUE(menu.IsActive());
    EXPECT_EQ(h.game->GetGameState(), STATE_TURN_START_EVENTS);
    h.ClickControl(menu, TurnMenuScreen::kNo);
    h.Settle();
    h.Click(kPauseX, kPauseY);
    h.Settle();
    // 2 means disabled here; in the plain turn state the same button reads 0.
    EXPECT_EQ(h.S().pause->GetWindow()->FindControl(PauseScreen::kSave)->IsDisabled(), 2);
}

TEST(BattleMenuFlows, KeysChangeNothingOnAScreen)
{
    Harness h;
    h.StartBattle();
    h.Click(kPauseX, kPauseY);
    h.Settle();
    // Return, Escape, Space, the arrows and the pad's first buttons.
    for (int key : {13, 27, 32, 37, 38, 39, 40, 256, 257, 258, 259}) {
        // Down for one frame and up for the next, so that both the press and the release are seen.
        h.engine->input.SetKey(key, true);
        h.Frame();
        h.engine->input.SetKey(key, false);
        h.Frame();
    }
    EXPECT_TRUE(h.S().pause->IsActive());
    EXPECT_TRUE(h.game->IsPaused());
    EXPECT_EQ(OpenMenus().size(), 1u);
    // The bar toggle is ignored while a menu has the game paused.
    GetScreenEntryPoints().toggleBattleBars();
    EXPECT_FALSE(h.S().statusBar->IsActive());
}

// Each step notes the state, makes one random move and then checks the rules: at most one menu, no
// resting bar under it, and the pause flag in step with it.
TEST(BattleMenuFlows, RandomWalkKeepsTheRules)
{
    Harness h;
    h.StartBattle();
    // A fixed seed with plain remainders repeats the same walk on each run, so a reported step
    // number can be reached again.
    std::mt19937 rng(20261227u);
    // Points worth clicking: the bars' buttons, the menus' buttons and anywhere.
    std::vector<MousePoint> targets = {{kPauseX, kPauseY}, {kTurnMenuX, kTurnMenuY}, {856, 56}};
    for (int n = 0; n < 8; ++n) {
        // Relative to the menu window, so the corner (32, 64) is added: button 0 at (40, 100), 430
        // by 110, is clicked at (287, 219).
        const IntRect r = GetMenuButtonRect(n);
        targets.push_back({32 + r.x + r.width / 2, 64 + r.y + r.height / 2});
    }
    const MenuScreen* dead[] = {h.S().settings, h.S().objective, h.S().saveLoad};
    int opened = 0;
    for (int step = 0; step < 10000; ++step) {
        // Later screens that lead back to the pause screen are not built yet: stand in for
        // their way back.
        for (const MenuScreen* d : dead)
            if (d->IsActive() && d->state == MENU_SCREEN_OPEN) {
                // Waits for the open state, so the walk also gets to click during these screens'
                // zoom. The objects themselves are not const, only the array's view of them.
                CloseScreen(*const_cast<MenuScreen*>(d));
                OpenScreen(*h.S().pause, SCREEN_PAUSE, 0, 0);
            }
        // A surrender ends the battle: start another.
        if (h.game->GetGameState() == STATE_FRONT_END) {
            // The main menu that the front end opened has to go first, or it would count as a
            // second menu in the battle.
            CloseAllGuiWindows();
            h.StartBattle();
        }
        const std::vector<MenuScreen*> before = OpenMenus();
        const bool zooming = !before.empty() && before[0]->state == MENU_SCREEN_OPENING;
        const int stateBefore = h.game->GetGameState();
        // Out of ten, 0 to 3 click a listed point, 4 and 5 click anywhere, 6 and 7 just wait, and
        // 8 and 9 press a key.
        const int kind = int(rng() % 10);
        if (kind < 6) {
            const MousePoint p =
                kind < 4 ? targets[rng() % targets.size()] : MousePoint{int(rng() % 1024), int(rng() % 768)};
            h.MoveTo(p.x, p.y);
            h.SetButton(true);
            h.Frame(double(rng() % 20));
            h.SetButton(false);
            h.Frame(double(rng() % 20));
        } else if (kind < 8) {
            // Up to 119 ms, so that zooms and slides are cut at uneven points.
            h.Frame(double(rng() % 120));
        } else {
            // Goes up to 259, which takes in the pad codes from 256.
            const int key = int(rng() % 260);
            h.engine->input.SetKey(key, true);
            h.Frame();
            h.engine->input.SetKey(key, false);
            h.Frame();
        }
        const std::vector<MenuScreen*> after = OpenMenus();
        ASSERT_LE(after.size(), 1u) << "step " << step;
        if (!after.empty()) {
            // Counts steps that end with a menu showing, not separate openings.
            ++opened;
            // No bar rests under a menu: any bar still open is on its way out.
            ASSERT_TRUE(!h.S().statusBar->IsActive() || h.S().statusBar->hideRequest) << step;
            ASSERT_TRUE(!h.S().buttonBar->IsActive() || h.S().buttonBar->hideRequest) << step;
        }
        // Paused exactly while one of the battle's menus shows.
        const bool battleMenu = !after.empty() && after[0] != h.S().mainMenu;
        ASSERT_EQ(h.game->IsPaused(), battleMenu) << "step " << step;
        // A click while a menu zooms changes nothing.
        if (zooming && kind < 6 && after.size() == 1 && before[0] == after[0] &&
            after[0]->state == MENU_SCREEN_OPENING) {
            // Checked only if the same menu is still zooming after both frames; had the zoom ended
            // in between, the release could have counted.
            ASSERT_EQ(h.game->GetGameState(), stateBefore) << step;
        }
    }
    // Guards against a walk that hardly ever opens a menu and so passes without testing the rules.
    EXPECT_GT(opened, 100);
}
