// The result screens and the objective: texts by medal, days and survivor missions, the
// new-record rule, trophies, lose titles and reasons, the game-over blocks, the objective by
// mode, and where each button leads (with the bars left closed).
#include "ScreensTestSupport.h"

#include "battle/Mission.h"
#include "screens/ResultScreens.h"

#include <gtest/gtest.h>

using namespace screentest;

namespace {

// Drives the win, lose, game-over and objective screens and checks the texts they compose and
// where their buttons lead. ResultHarness first loads a string table in which nearly every key
// reads as its own name, then builds the screens, so an expected text is a row of keys. Each case
// takes a fresh harness, starts a battle, adds survivor rules where needed and shows a screen
// directly or through the entry points. A stored medal, title or objective comes from a stub
// campaign, which has to be selected before the battle starts.
const char* const kResultKeys[] = {"WIN_OWNAGE_YOU",  "WIN_SURVIVOR1",  "WIN_SURVIVOR2",  "WIN_GOLD",
                                   "WIN_SILVER",      "WIN_BRONZE",     "WIN_WOOD",       "WIN_REMAINING",
                                   "WIN_CONGRATS_G",  "WIN_CONGRATS_S", "WIN_CONGRATS_B", "WIN_CONGRATS_W",
                                   "GEN_DAY1",        "GEN_DAYS",       "PP_OBJECTIVE",   "SKM_OBJECTIVE",
                                   "WIN_NEWHIGHSCORE"};

// Every key's text is its own name, so compositions read plainly.
struct ResultTexts
{
    // Writes a small locale script, one "[KEY]" section with the key as its text, and loads it as
    // the game's string set. WIN_GOLD, for example, becomes "[WIN_GOLD]" followed by the line
    // "WIN_GOLD".
    ResultTexts()
    {
        // A table that already exists is reused. Otherwise this object creates one and keeps it,
        // because the load below goes through Instance().
        if (!StringTable::Instance())
            own = std::make_unique<StringTable>();
        std::string text;
        for (const char* k : kResultKeys)
            text += std::string("[") + k + "]\n" + k + "\n";
        // The one text that differs from its key. The doubled backslash puts a backslash and an n
        // into the script, not a real line break, so the text stays on one script line.
        text += "[LOSE_WLC_NO_ALLIED_HQ]\nHQ\\nlost\n";
        ScriptReader r;
        r.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                    "Locale");
        StringTable::Instance()->LoadSet(StringTable::GameSet, r);
    }
    // Loads an empty script into the same set. The destructor's body runs before `own` is
    // released, so Instance() can still be used here even when the table is ours.
    ~ResultTexts()
    {
        ScriptReader r;
        r.OpenBytes({}, "Locale");
        StringTable::Instance()->LoadSet(StringTable::GameSet, r);
    }
    // Null when a table already existed, so that table is left in place at the end.
    std::unique_ptr<StringTable> own;
};

// A campaign that needs no data: loading reports 1 at once, and the current mission's record is
// built from the constructor's medal and turns.
class StoredRecordCampaign : public Campaign
{
public:
    StoredRecordCampaign(int medal, int turns) : Campaign("Standard"), medal_(medal), turns_(turns) {}
    int LoadCampaign() override { return 1; }
    // Title and objective are fixed. The entry-point test expects "Beachhead" on the win screen,
    // and the objective test expects "Take the bridge".
    MissionRecord GetCurrentMissionRecord() const override
    {
        MissionRecord r;
        r.medal = medal_;
        r.turns = turns_;
        r.title = "Beachhead";
        r.objective = "Take the bridge";
        return r;
    }

private:
    int medal_ = 0;
    int turns_ = 0;
};

// Turns the loaded level into a survivor mission by feeding it a two-line script; 10 days gives
// "[GAMEMODE]" and "SURVIVOR,10". The level must exist, so call it after StartBattle.
void MakeSurvivor(Level& level, int days)
{
    const std::string text = "[GAMEMODE]\nSURVIVOR," + std::to_string(days) + "\n";
    ScriptReader r;
    r.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                "Mission");
    level.LoadMissionFrom(r);
}

// The texts come first: the objective screen makes its texts when the screens are made.
struct ResultHarness : ResultTexts, Harness
{
    // The maker goes in before SelectCampaign, so that the selection can use it. It captures the
    // two numbers by value because the game holds it after this call returns, and it ignores the
    // name it is given.
    void UseCampaign(int storedMedal, int storedTurns)
    {
        game->SetCampaignMaker([=](std::string_view) {
            return std::make_unique<StoredRecordCampaign>(storedMedal, storedTurns);
        });
        game->SelectCampaign("Standard");
    }
    // These casts are unchecked and rely on the screen set holding exactly these types.
    MissionWinScreen& Win() { return *static_cast<MissionWinScreen*>(S().missionWin); }
    MissionLoseScreen& Lose() { return *static_cast<MissionLoseScreen*>(S().missionLose); }
    GameOverScreen& Over() { return *static_cast<GameOverScreen*>(S().gameOver); }
    ObjectiveScreen& Objective() { return *static_cast<ObjectiveScreen*>(S().objective); }
    // True if either bar is open, so expecting false demands that both are closed.
    bool BarsOpen() { return S().statusBar->IsActive() || S().buttonBar->IsActive(); }
};

} // namespace

TEST(ResultScreensTest, WinTextsByMedalDaysAndSurvivor)
{
    struct Case
    {
        bool survivor;
        int medal, number;
        const char* title;
        const char* text;
    };
    // A count of 1 takes GEN_DAY1 and others, 0 included, take GEN_DAYS. Medal 4 leaves the days
    // out altogether. In a survivor mission the medal has no say: medal 4 still gets the
    // WIN_CONGRATS_G title.
    const Case cases[] = {
        {false, 1, 3, "WIN_CONGRATS_G", "WIN_OWNAGE_YOU WIN_GOLD 3 GEN_DAYS WIN_REMAINING"},
        {false, 2, 1, "WIN_CONGRATS_S", "WIN_OWNAGE_YOU WIN_SILVER 1 GEN_DAY1 WIN_REMAINING"},
        {false, 3, 0, "WIN_CONGRATS_B", "WIN_OWNAGE_YOU WIN_BRONZE 0 GEN_DAYS WIN_REMAINING"},
        {false, 4, 9, "WIN_CONGRATS_W", "WIN_OWNAGE_YOU WIN_WOOD"},
        {true, 4, 1, "WIN_CONGRATS_G", "WIN_OWNAGE_YOU WIN_SURVIVOR1 1 GEN_DAY1, WIN_SURVIVOR2"},
        {true, 1, 12, "WIN_CONGRATS_G", "WIN_OWNAGE_YOU WIN_SURVIVOR1 12 GEN_DAYS, WIN_SURVIVOR2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ResultHarness h;
        h.StartBattle(GAME_MODE_CAMPAIGN);
        // Done between starting the battle and Show, which composes the text. The 10 days set here
        // do not appear in that text; the number printed is the one passed to Show, 1 or 12.
        if (c.survivor)
            MakeSurvivor(*h.game->GetLevel(), 10);
        h.Win().Show(c.medal, c.number, "Beachhead");
        EXPECT_TRUE(h.Win().IsActive());
        EXPECT_EQ(h.Win().titleText.ToUtf8(), c.title);
        EXPECT_EQ(h.Win().resultText.ToUtf8(), std::string("@C[4]") + c.text);
        EXPECT_EQ(h.Win().missionTitle, "Beachhead");
        h.Settle();
    }
}

TEST(ResultScreensTest, NewRecordRule)
{
    struct Case
    {
        bool withCampaign;
        int storedMedal, storedTurns, medal, number;
        bool newRecord;
    };
    // A lower medal number is better, and days count only between equal medals: stored 2 with 5
    // days loses to medal 1 with 1 day. A stored medal of 0 means no earlier win, so nothing is
    // beaten.
    const Case cases[] = {
        {true, 0, 0, 1, 5, false},  // first win
        {true, 2, 5, 1, 1, true},   // better medal
        {true, 2, 5, 2, 6, true},   // same medal, more days left
        {true, 2, 5, 2, 5, false},  // no better
        {true, 1, 5, 2, 3, false},  // worse medal, fewer days
        {false, 0, 0, 1, 9, false}, // no campaign: no record to beat
    };
    for (const Case& c : cases) {
        // Packs the case into one number for the failure message: stored medal 2, medal 1, number
        // 1 reads 211.
        SCOPED_TRACE(c.storedMedal * 100 + c.medal * 10 + c.number);
        ResultHarness h;
        if (c.withCampaign)
            h.UseCampaign(c.storedMedal, c.storedTurns);
        h.StartBattle(GAME_MODE_CAMPAIGN);
        h.Win().Show(c.medal, c.number, "M");
        EXPECT_EQ(h.Win().newRecord, c.newRecord);
    }
    EXPECT_STREQ(MissionWinScreen::TrophyName(1), "Trophies/Gold/Trophy");
    EXPECT_STREQ(MissionWinScreen::TrophyName(2), "Trophies/Silver/Trophy");
    EXPECT_STREQ(MissionWinScreen::TrophyName(3), "Trophies/Bronze/Trophy");
    EXPECT_STREQ(MissionWinScreen::TrophyName(4), "Trophies/Fail/Trophy");
    // Medal 0, outside the range 1 to 4, gets the same model as medal 4.
    EXPECT_STREQ(MissionWinScreen::TrophyName(0), "Trophies/Fail/Trophy");
}

TEST(ResultScreensTest, EntryPointsFillTheWinFromTheCampaign)
{
    ResultHarness h;
    h.UseCampaign(0, 0);
    h.StartBattle(GAME_MODE_CAMPAIGN);
    // Stops the test here, as calling through a null entry point would crash the whole run.
    ASSERT_NE(GetScreenEntryPoints().showMissionWin, nullptr);
    GetScreenEntryPoints().showMissionWin(2, 0);
    EXPECT_TRUE(h.Win().IsActive());
    // The days left within the medal's window.
    EXPECT_EQ(h.Win().number, h.game->GetCampaign()->MedalDaysLeft(h.game->GetTeamList()->GetDay()));
    EXPECT_EQ(h.Win().missionTitle, "Beachhead");
    // A missing trophy file leaves the screen without a model.
    EXPECT_EQ(h.Win().trophy, nullptr);
    h.Settle();
    h.ClickControl(h.Win(), MissionWinScreen::kContinue);
    EXPECT_FALSE(h.Win().IsActive());
    EXPECT_FALSE(h.BarsOpen());
    EXPECT_TRUE(h.S().credits->IsActive()); // the last mission: on to the credits
}

TEST(ResultScreensTest, LoseTitlesReasonsAndButtons)
{
    EXPECT_EQ(MissionLoseScreen::ReasonKey(WLC_NO_ALLIED_HQ), "LOSE_WLC_NO_ALLIED_HQ");
    // An unknown id still makes a key, whose text is the table's "No String".
    const std::string unknown = MissionLoseScreen::ReasonKey(9999);
    EXPECT_EQ(unknown.rfind("LOSE_", 0), 0u);
    // Runs before a harness exists, so none of the texts above are loaded.
    EXPECT_EQ(LookupString(unknown.c_str()).ToUtf8(), StringTable::NoString().ToUtf8());
    {
        ResultHarness h;
        h.StartBattle(GAME_MODE_CAMPAIGN);
        // TitleKey takes no arguments and reads the running game, so the same call changes its
        // answer once the level becomes a survivor mission.
        EXPECT_STREQ(MissionLoseScreen::TitleKey(), "LOSE_TITLE");
        MakeSurvivor(*h.game->GetLevel(), 5);
        EXPECT_STREQ(MissionLoseScreen::TitleKey(), "NOSURVIVE_TITLE");
        // Set before the screen is shown, which picks the reason up from the game.
        h.game->SetGameOverReason(WLC_NO_ALLIED_HQ);
        GetScreenEntryPoints().showMissionLose();
        EXPECT_EQ(h.Lose().loseReason, WLC_NO_ALLIED_HQ);
        h.Settle();
        EXPECT_FALSE(h.BarsOpen());
        h.ClickControl(h.Lose(), MissionLoseScreen::kBack);
        EXPECT_FALSE(h.Lose().IsActive());
        EXPECT_EQ(h.game->GetTeamList(), nullptr);
        EXPECT_FALSE(h.BarsOpen());
    }
    {
        ResultHarness h;
        h.StartBattle(GAME_MODE_SKIRMISH);
        EXPECT_STREQ(MissionLoseScreen::TitleKey(), "LOSE_TITLE");
        MakeSurvivor(*h.game->GetLevel(), 5);
        // Survivor rules change the title in campaign mode only; this skirmish keeps the plain
        // one.
        EXPECT_STREQ(MissionLoseScreen::TitleKey(), "LOSE_TITLE");
        GetScreenEntryPoints().showMissionLose();
        h.Settle();
        h.ClickControl(h.Lose(), MissionLoseScreen::kRetry);
        EXPECT_FALSE(h.Lose().IsActive());
        EXPECT_NE(h.game->GetGameState(), STATE_LOST);
        EXPECT_FALSE(h.BarsOpen());
    }
}

TEST(ResultScreensTest, GameOverHeadingsBlocksAndContinue)
{
    // With the last argument true, a side other than blue is called ENEMY; with false it goes by
    // its own colour.
    EXPECT_EQ(GameOverScreen::Heading(true, TEAM_BLUE, true), "BLUE Wins");
    EXPECT_EQ(GameOverScreen::Heading(false, TEAM_BLUE, false), "BLUE Loses");
    EXPECT_EQ(GameOverScreen::Heading(true, TEAM_GREEN, true), "ENEMY Wins");
    EXPECT_EQ(GameOverScreen::Heading(false, TEAM_ENEMY, true), "ENEMY Loses");
    EXPECT_EQ(GameOverScreen::Heading(true, TEAM_GREEN, false), "GREEN Wins");
    EXPECT_EQ(GameOverScreen::Heading(false, TEAM_GREEN, false), "GREEN Loses");
    struct Case
    {
        GameMode mode;
        int setupState;
    };
    for (const Case c : {Case{GAME_MODE_SKIRMISH, STATE_SKIRMISH_SETUP},
                         Case{GAME_MODE_PASS_AND_PLAY, STATE_PASS_AND_PLAY_SETUP}}) {
        ResultHarness h;
        h.StartBattle(c.mode);
        // The battle ends in the other side's turn: skirmish still names blue the winner.
        TeamList& teams = *h.game->GetTeamList();
        Team* blue = teams.GetCurrentTeam();
        Team* other = teams.FindOpponent(blue);
        ASSERT_NE(other, nullptr);
        // SetCurrentIndex wants a slot number, so the opponent's slot is searched for among the
        // five.
        for (int i = 0; i < 5; ++i)
            if (teams.GetTeam(i) == other)
                teams.SetCurrentIndex(i);
        // Skirmish names blue although the turn is now the other side's, while pass and play names
        // the side whose turn it is.
        EXPECT_EQ(GameOverScreen::Winner(), c.mode == GAME_MODE_SKIRMISH ? blue : other);
        GetScreenEntryPoints().showGameOver();
        EXPECT_TRUE(h.Over().IsActive());
        h.Settle();
        // The winner's frame and the loser's, 260 px apart.
        int blocks = 0;
        // A block is recognised by its frame picture, whose source rectangle starts at 0,400.
        for (const Picture& p : h.target.pictures)
            blocks += p.source.y == 400 && p.source.x == 0 ? 1 : 0;
        EXPECT_EQ(blocks, 2);
        h.ClickControl(h.Over(), GameOverScreen::kContinue);
        EXPECT_FALSE(h.Over().IsActive());
        EXPECT_FALSE(h.BarsOpen());
        EXPECT_EQ(h.game->GetTeamList(), nullptr);
        // The expected state serves only to pick which setup screen must be open.
        MenuScreen* setup = c.setupState == STATE_SKIRMISH_SETUP ? h.S().skirmish : h.S().passAndPlay;
        EXPECT_TRUE(setup->IsActive());
    }
    // A side without an opponent draws one block; no current team draws none.
    {
        ResultHarness h;
        h.game->SetGameMode(GAME_MODE_PASS_AND_PLAY);
        // A single blue headquarters leaves blue without an opponent. The map is adopted by hand
        // here, so the test also steps the game into its turn state itself.
        gametest::AdoptMap(*h.game, gametest::SkirmishMap({{2, 2, STRUCTURE_HQ, TEAM_BLUE}}));
        h.game->SetGameState(STATE_TURN_START);
        h.game->SetGameState(STATE_TURN);
        GetScreenEntryPoints().showGameOver();
        h.Settle();
        int blocks = 0;
        for (const Picture& p : h.target.pictures)
            blocks += p.source.y == 400 && p.source.x == 0 ? 1 : 0;
        EXPECT_LE(blocks, 1);
        // Index -1 selects no team. The next frame has to draw without one and leave the screen
        // open.
        h.game->GetTeamList()->SetCurrentIndex(-1);
        h.Frame();
        EXPECT_TRUE(h.Over().IsActive());
    }
}

TEST(ResultScreensTest, ObjectiveByModeAndBackToPause)
{
    {
        ResultHarness h;
        h.StartBattle(GAME_MODE_SKIRMISH);
        EXPECT_EQ(h.Objective().ObjectiveText().ToUtf8(), "SKM_OBJECTIVE");
        // Only the mode changes and the battle goes on, so the text must be worked out afresh at
        // each call.
        h.game->SetGameMode(GAME_MODE_PASS_AND_PLAY);
        EXPECT_EQ(h.Objective().ObjectiveText().ToUtf8(), "PP_OBJECTIVE");
        // A campaign without a current mission has nothing to state.
        h.game->SetGameMode(GAME_MODE_CAMPAIGN);
        EXPECT_EQ(h.Objective().ObjectiveText().Length(), 0);
    }
    {
        ResultHarness h;
        h.UseCampaign(0, 0);
        h.StartBattle(GAME_MODE_CAMPAIGN);
        EXPECT_EQ(h.Objective().ObjectiveText().ToUtf8(), "Take the bridge");
        OpenScreen(h.Objective(), SCREEN_OBJECTIVE, 100, 100);
        h.Settle();
        h.ClickControl(h.Objective(), ObjectiveScreen::kDone);
        EXPECT_FALSE(h.Objective().IsActive());
        // The test opened only the objective, so it is the Done button that brings up the pause
        // screen.
        EXPECT_TRUE(h.S().pause->IsActive());
    }
}
