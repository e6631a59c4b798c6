// The in-battle bars: sliding, the cash figure, the day and survivor figures, the medal, the
// buttons by side and the seams every battle's hosts get.
#include "ScreensTestSupport.h"

#include <gtest/gtest.h>

using namespace screentest;

namespace {

void Survivor(Level& level, int days)
{
    const std::string text = "[GAMEMODE]\nSURVIVOR," + std::to_string(days) + "\n";
    ScriptReader r;
    r.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                "Mission");
    level.LoadMissionFrom(r);
}

} // namespace

TEST(BattleBars, SlideInAndOutAtFiveHundredPixelsASecond)
{
    Harness h;
    h.game->SetGameMode(GAME_MODE_SKIRMISH);
    gametest::AdoptMap(*h.game, gametest::SkirmishMap({{2, 2, STRUCTURE_HQ, TEAM_BLUE}}));
    h.game->SetGameState(STATE_TURN_START);
    ASSERT_NE(h.game->GetTeamList()->GetCurrentTeam(), nullptr);
    TopStatusBar& bar = *h.S().statusBar;
    InGameButtonBar& buttons = *h.S().buttonBar;
    EXPECT_EQ(bar.slideOffset, -112.0f);
    GetScreenEntryPoints().openBattleBars();
    h.Frame(100.0);
    EXPECT_FLOAT_EQ(bar.slideOffset, -62.0f);
    EXPECT_FLOAT_EQ(buttons.slideOffset, -62.0f);
    h.Frame(100.0);
    h.Frame(24.0);
    EXPECT_FLOAT_EQ(bar.slideOffset, 0.0f);
    // Its controls are drawn moved down by the offset, over the team-tinted bar picture.
    h.Frame(10.0);
    const auto back = h.target.From({0, 0, 256, 112});
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(RectText(back[0].dest), "112,0,256,112");
    EXPECT_EQ(back[0].colour, h.game->GetTeamList()->GetCurrentTeam()->GetColour());
    EXPECT_EQ(back[0].flags, 1);

    GetScreenEntryPoints().hideBattleBars();
    h.Frame(100.0);
    EXPECT_FLOAT_EQ(bar.slideOffset, -50.0f);
    h.Frame(60.0);
    // Reopened while sliding out: on from where it was, downwards.
    GetScreenEntryPoints().openBattleBars();
    EXPECT_EQ(bar.hideRequest, 0);
    h.Frame(20.0);
    EXPECT_FLOAT_EQ(bar.slideOffset, -70.0f);
    GetScreenEntryPoints().hideBattleBars();
    h.Frame(84.0);
    EXPECT_TRUE(bar.IsActive());
    h.Frame(10.0);
    EXPECT_FALSE(bar.IsActive());
    EXPECT_FALSE(buttons.IsActive());
    EXPECT_EQ(bar.slideOffset, -112.0f);
    EXPECT_EQ(bar.hideRequest, 0);
}

TEST(BattleBars, CashCountsUpOnlyWithAnimatedUpkeeps)
{
    Harness h;
    h.StartBattle();
    TopStatusBar& bar = *h.S().statusBar;
    Team& team = *h.game->GetTeamList()->GetCurrentTeam();
    h.game->GetProfile()->SetFlags(h.game->GetProfile()->GetFlags() & ~0x02u);
    const int start = team.GetCash();
    EXPECT_EQ(bar.displayedCash, start);
    AddTeamCash(team, 1000);
    h.Frame(50.0);
    EXPECT_EQ(bar.displayedCash, start + 1000); // jumps with the option off

    h.game->GetProfile()->SetFlags(h.game->GetProfile()->GetFlags() | 0x02);
    AddTeamCash(team, 100);
    h.Frame(50.0);
    EXPECT_EQ(bar.displayedCash, start + 1005);
    h.Frame(5.0);
    EXPECT_EQ(bar.displayedCash, start + 1006); // at least 1 a frame
    h.Frames(40, 50.0);
    EXPECT_EQ(bar.displayedCash, start + 1100); // never past it
    AddTeamCash(team, -600);
    h.Frame(50.0);
    EXPECT_EQ(bar.displayedCash, start + 500); // a drop shows at once

    // The hosts' SyncCash jumps to the team's cash at a turn start.
    AddTeamCash(team, 300);
    h.game->GetHosts().StatusBar().SyncCash(h.game->GetTeamList());
    EXPECT_EQ(bar.displayedCash, start + 800);
    EXPECT_EQ(h.game->GetHosts().statusBar, GetScreenEntryPoints().statusBarHost);
    EXPECT_EQ(h.game->GetHosts().buttonBar, GetScreenEntryPoints().buttonBarHost);
}

TEST(BattleBars, DayOrDaysToSurviveAndTheMedalOnlyInACampaign)
{
    struct Case
    {
        GameMode mode;
        int survivorDays;
        bool survivor;
        int figure;
        bool medal;
    };
    const Case cases[] = {
        {GAME_MODE_CAMPAIGN, 10, true, 8, false},
        {GAME_MODE_CAMPAIGN, 0, false, 3, true},
        {GAME_MODE_SKIRMISH, 10, false, 3, false},
        {GAME_MODE_PASS_AND_PLAY, 0, false, 3, false},
    };
    for (const Case& c : cases) {
        Harness h;
        h.game->SelectCampaign("Standard");
        h.StartBattle(c.mode);
        if (c.survivorDays)
            Survivor(*h.game->GetLevel(), c.survivorDays);
        h.game->GetTeamList()->SetDay(3);
        bool survivor = false;
        EXPECT_EQ(h.S().statusBar->DayFigure(survivor), c.figure);
        EXPECT_EQ(survivor, c.survivor);
        h.Frame();
        size_t medals = 0;
        for (int medal = 1; medal <= 4; ++medal)
            medals += h.target.From(Game::MedalRect(medal)).size();
        EXPECT_EQ(medals, c.medal ? 1u : 0u) << int(c.mode);
    }
}

TEST(BattleBars, ButtonsBySide)
{
    Harness h;
    h.StartBattle();
    InGameButtonBar& bar = *h.S().buttonBar;
    GuiWindow& w = *bar.GetWindow();
    EXPECT_EQ(RectText(w.GetRect()), "800,0,224,112");
    auto state = [&](int id) { return w.FindControl(id)->IsDisabled(); };
    EXPECT_EQ(state(InGameButtonBar::kTurnMenuButton), 0);
    EXPECT_EQ(state(InGameButtonBar::kUndoButton), 0);
    EXPECT_EQ(state(InGameButtonBar::kFastForwardButton), 2);
    // No move to undo: the undo button is faint, the turn-menu button not.
    h.MoveTo(500, 500);
    h.Frame();
    auto undo = h.target.From({256, 0, 112, 112});
    ASSERT_EQ(undo.size(), 3u); // the pause button and the two shown here
    int faint = 0;
    for (const Picture& p : undo)
        faint += (p.colour >> 24) == 0x40;
    EXPECT_EQ(faint, 1);
    // Undo with nothing to undo does nothing.
    h.ClickControl(bar, InGameButtonBar::kUndoButton);
    EXPECT_FALSE(h.game->IsPaused());

    // A computer team's turn: only fast-forward, until pressed.
    TeamList& teams = *h.game->GetTeamList();
    int computer = -1;
    for (int i = 0; i < 8; ++i)
        if (teams.GetTeam(i) && teams.GetTeam(i)->GetSide() == TEAM_SIDE_COMPUTER)
            computer = i;
    ASSERT_GE(computer, 0);
    teams.SetCurrentIndex(computer);
    h.Frame();
    EXPECT_EQ(state(InGameButtonBar::kTurnMenuButton), 2);
    EXPECT_EQ(state(InGameButtonBar::kUndoButton), 2);
    EXPECT_EQ(state(InGameButtonBar::kFastForwardButton), 0);
    h.ClickControl(bar, InGameButtonBar::kFastForwardButton);
    EXPECT_TRUE(h.game->IsFastForward());
    EXPECT_EQ(bar.hideRequest, 1);
    EXPECT_EQ(state(InGameButtonBar::kFastForwardButton), 2);
    EXPECT_TRUE(h.S().statusBar->IsActive());
    h.Frames(20);
    EXPECT_FALSE(bar.IsActive());
}

TEST(BattleBars, WithoutACurrentTeamButtonStatesStayAndNothingActs)
{
    Harness h;
    h.StartBattle();
    InGameButtonBar& bar = *h.S().buttonBar;
    h.game->GetTeamList()->SetCurrentIndex(-1);
    h.Frame();
    EXPECT_EQ(bar.GetWindow()->FindControl(InGameButtonBar::kTurnMenuButton)->IsDisabled(), 0);
    h.Click(56, 56); // pause button: opens the pause screen (there is a team list)
    EXPECT_TRUE(h.S().pause->IsActive());
    h.Settle();
    EXPECT_EQ(h.S().pause->GetWindow()->FindControl(PauseScreen::kSave)->IsDisabled(), 2);
}
