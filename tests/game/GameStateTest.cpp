// The game object's states: their entry work and previous-state rules, the profile wait, the
// campaign choice, the achievement counts and every mode's end tests.
#include "game/GameTestSupport.h"

#include "battle/Structure.h"
#include "battle/Team.h"

#include <gtest/gtest.h>

using namespace gametest;

// The whole start-up runs inside one SetGameState call: no pass is run, yet the game is already in
// the front end when the call returns. The fakes write to one shared log, so the order of module
// hooks, map choice, music and screen can be compared as a single list.
TEST(GameStates, BootRunsTheModuleHooksInOrderAndReachesTheFrontEndWithMenuMusic)
{
    GameFixture f;
    f.game->SetGameState(STATE_BOOT);
    EXPECT_EQ(f.game->GetGameState(), STATE_FRONT_END);
    // The previous state is the profile load, not the boot the test asked for, because the boot
    // moves on through further states before the front end is entered.
    EXPECT_EQ(f.game->GetPreviousState(), STATE_LOAD_PROFILE);
    // The comparison is exact, so an extra, missing or reordered entry fails it. The music entry
    // stands before the screen entry, and both follow the last hook.
    const std::vector<std::string> expected = {"InitTeamColours",
                                               "LoadMarkerModels",
                                               "LoadUnitResources",
                                               "InitRoutePools",
                                               "CreateScreens",
                                               "LoadProjectileModels",
                                               "LoadStructureModels",
                                               "CoinEffectInit",
                                               "WeatherAssetsInit",
                                               "LoadHelpIconModels",
                                               "LoadBanks",
                                               "select map Campaigns\\Skirmish\\CloseQuarters",
                                               "music 1",
                                               "open 8"};
    EXPECT_EQ(Log(), expected);
    ASSERT_NE(f.game->GetProfile(), nullptr);
    EXPECT_EQ(f.game->GetProfile()->GetLaunchCount(), 1);
    EXPECT_EQ(f.game->GetFadeColour(), kNoFadeColour);
    // The world scenes and the camera exist from the boot on.
    EXPECT_NE(f.game->GetWorldScene(), nullptr);
    EXPECT_EQ(f.game->GetExplosionScene()->GetParent(), f.game->GetWorldScene());

    // The front end entered again from itself keeps its music playing.
    Log().clear();
    // The log was cleared just before, so the two counts cover this second entry alone: the screen
    // opens again, but the track is not restarted.
    f.game->SetGameState(STATE_FRONT_END);
    EXPECT_EQ(Count("music 1"), 0);
    EXPECT_EQ(Count("open 8"), 1);

    // The game is destroyed by hand while the recording hooks are still installed and the log can
    // still be read. The fixture's own reset later finds an empty pointer and does nothing.
    f.game.reset();
    const std::vector<std::string> released = {
        "ReleaseProjectileModels", "ReleaseStructureModels", "ReleaseRoutePools",    "ReleaseUnitResources",
        "DestroyScreens",          "CoinEffectShutdown",     "ReleaseHelpIconModels"};
    // Just the last seven entries are compared, so whatever the game logs before its release work
    // does not matter, while the order of the releases does.
    std::vector<std::string> tail(Log().end() - long(released.size()), Log().end());
    EXPECT_EQ(tail, released);
}

TEST(GameStates, ProfileWaitEndsAtAnyFinishedWrite)
{
    // Each case lists the answers the profile's storage gives, one per poll, and the saves they
    // should cause. A new or a damaged answer costs one save, while loading, saving and ready cost
    // none: loading, new, damaged, ready gives 0 + 1 + 1 + 0 = 2.
    struct Case
    {
        std::vector<ProfileState> states;
        int saves;
    };
    const Case cases[] = {
        {{PROFILE_STATE_READY}, 0},
        {{PROFILE_STATE_NEW, PROFILE_STATE_SAVING, PROFILE_STATE_READY}, 1},
        // A damaged file whose rewrite failed still leads to ready: the start-up never stalls.
        {{PROFILE_STATE_DAMAGED, PROFILE_STATE_SAVING, PROFILE_STATE_SAVING, PROFILE_STATE_READY}, 1},
        {{PROFILE_STATE_LOADING, PROFILE_STATE_NEW, PROFILE_STATE_DAMAGED, PROFILE_STATE_READY}, 2},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case clears the shared log, so saves from the case before are
        // not counted.
        GameFixture f;
        // The maker has to be in place before the boot, whose profile load is what polls the
        // scripted answers.
        f.game->SetProfileMaker([&] { return std::make_unique<ScriptedProfile>(c.states); });
        // The state is set directly because the fixture's Boot() clears the log afterwards, which
        // would lose the saves being counted.
        f.game->SetGameState(STATE_BOOT);
        EXPECT_EQ(f.game->GetGameState(), STATE_FRONT_END);
        EXPECT_EQ(Count("profile save"), c.saves);
    }
}

TEST(GameStates, ShopClosedReturnsToTheTurnWithoutItsEntryWork)
{
    GameFixture f;
    f.Boot();
    f.game->SetGameMode(GAME_MODE_SKIRMISH);
    // The mode is set before the battle is adopted, and each side gets an HQ, so the turn has two
    // real teams to work with.
    AdoptMap(*f.game, SkirmishMap({{2, 2, STRUCTURE_HQ, TEAM_BLUE}, {9, 9, STRUCTURE_HQ, TEAM_GREEN}}));
    f.game->SetGameState(STATE_TURN_START);
    f.game->SetGameState(STATE_TURN);
    EXPECT_EQ(Count("announce human"), 1);
    EXPECT_EQ(Count("autosave 3"), 1);
    f.game->SetGameState(STATE_UNIT_SHOP);
    // Closing the shop lands in the turn within the same call. Had the turn's entry work run
    // again, the announcement and the autosave to slot 3 would each be counted twice.
    f.game->SetGameState(STATE_SHOP_CLOSED);
    EXPECT_EQ(f.game->GetGameState(), STATE_TURN);
    EXPECT_EQ(Count("announce human"), 1);
    EXPECT_EQ(Count("autosave 3"), 1);
}

TEST(GameStates, RestartReloadsTheSameKindOfBattle)
{
    // Each mode has its own load state, so a restart that ignored the mode would fail at least two
    // of the three cases.
    const std::pair<GameMode, int> cases[] = {{GAME_MODE_CAMPAIGN, STATE_LOAD_CAMPAIGN_MISSION},
                                              {GAME_MODE_PASS_AND_PLAY, STATE_LOAD_PASS_AND_PLAY_MAP},
                                              {GAME_MODE_SKIRMISH, STATE_LOAD_SKIRMISH_MAP}};
    for (auto [mode, state] : cases) {
        GameFixture f;
        f.Boot();
        f.game->SetGameMode(mode);
        AdoptMap(*f.game, SkirmishMap({}));
        // No pass follows, so the game is still waiting in the load state. That leaves the moment
        // visible when the old level and teams are gone and no new ones have been made.
        f.game->SetGameState(STATE_RESTART);
        EXPECT_EQ(f.game->GetGameState(), state);
        EXPECT_EQ(f.game->GetLevel(), nullptr);
        EXPECT_EQ(f.game->GetTeamList(), nullptr);
    }
}

TEST(GameStates, ResultExitsEndTheBattleAndOpenTheirScreens)
{
    struct Case
    {
        int state;
        GameMode mode;
        const char* screen;
        bool music;
    };
    // The first two rows share a state and differ in mode alone, which shows that the mode picks
    // the screen: a skirmish opens screen 23, a campaign opens the play bar.
    const Case cases[] = {
        {STATE_MODE_GAME_OVER, GAME_MODE_SKIRMISH, "open 23", true},
        {STATE_MODE_GAME_OVER, GAME_MODE_CAMPAIGN, "play bar", true},
        {STATE_PASS_AND_PLAY_SETUP, GAME_MODE_PASS_AND_PLAY, "open 24", true},
        {STATE_SKIRMISH_SETUP, GAME_MODE_SKIRMISH, "open 25", true},
        {STATE_QUIT_TO_MENU, GAME_MODE_SKIRMISH, "open 8", false},
    };
    for (const Case& c : cases) {
        GameFixture f;
        f.Boot();
        f.game->SetGameMode(c.mode);
        AdoptMap(*f.game, SkirmishMap({}));
        // A fade is started first so that the later colour check means something. Without it the
        // colour would already be the empty one, and an exit that forgot to clear it would still
        // pass.
        f.game->StartFade(2.0f, kWonFadeColour);
        f.game->SetGameState(c.state);
        EXPECT_EQ(f.game->GetGameState(), STATE_FRONT_END) << c.state;
        EXPECT_EQ(f.game->GetLevel(), nullptr) << c.state;
        EXPECT_EQ(Count(c.screen), 1) << c.state;
        EXPECT_EQ(f.game->GetFadeColour(), kNoFadeColour) << c.state;
        // The quit to the menu comes from the battle, so the front end starts its music itself.
        EXPECT_EQ(Count("music 1"), 1) << c.state;
        (void)c.music;
    }
}

TEST(GameStates, NoTeamToPlayLosesWithItsOwnReason)
{
    GameFixture f;
    f.Boot();
    f.game->SetGameMode(GAME_MODE_CAMPAIGN);
    // A map with no start cells: the battle has only the blue team, which cannot act.
    f.game->AdoptBattle(std::make_unique<Level>(f.game->GetHosts()),
                        std::make_unique<TeamList>(f.game->GetHosts()));
    // An older reason is planted here to show that the loss writes its own over it.
    f.game->SetGameOverReason(3);
    // With empty team and level objects the loss comes inside this call, without waiting for a
    // pass.
    f.game->SetGameState(STATE_TURN_START);
    EXPECT_EQ(f.game->GetGameState(), STATE_LOST);
    EXPECT_EQ(f.game->GetGameOverReason(), WLC_UNABLE_TO_TAKE_A_TURN);
    EXPECT_EQ(Count("music 3"), 1);
    EXPECT_EQ(Count("bars hide"), 1);
    // The result has just begun: no pass has run that could move it on to its next phase.
    EXPECT_EQ(f.game->GetResultPhase(), 1);
}

TEST(GameStates, SelectCampaignKeepsTheNameOnlyWhenItLoads)
{
    GameFixture f;
    f.Boot();
    int made = 0;
    bool loads = false;
    // The outcome of the load is fixed when the campaign is made, so one that failed keeps failing
    // and a later success needs a new object.
    struct TestCampaign : Campaign
    {
        TestCampaign(std::string_view name, bool ok) : Campaign(name), ok_(ok) {}
        int LoadCampaign() override { return ok_ ? 1 : 0; }
        bool ok_;
    };
    // The lambda holds both locals by reference, so changing the flag below affects the next
    // campaign made, and the counter shows how often the game asked for one.
    f.game->SetCampaignMaker([&](std::string_view name) {
        ++made;
        return std::make_unique<TestCampaign>(name, loads);
    });
    // A failed load returns 0 and leaves the starting name in place.
    EXPECT_EQ(f.game->SelectCampaign("Vantreth"), 0);
    EXPECT_EQ(f.game->GetCampaignName(), "Uninitialised");
    // Asking again after a failed load tries again.
    loads = true;
    EXPECT_EQ(f.game->SelectCampaign("Vantreth"), 1);
    // One campaign was made for the failed try and one for the successful try.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(f.game->GetCampaignName(), "Vantreth");
    EXPECT_EQ(f.game->GetProfile()->GetCampaignNameText(), "Vantreth");
    // Asking for the campaign that is already loaded succeeds without calling the maker, so the
    // count stays at 2.
    EXPECT_EQ(f.game->SelectCampaign("Vantreth"), 1);
    EXPECT_EQ(made, 2);
}

TEST(GameStates, SkirmishAchievementsAtExactlyTenAndAHundredWins)
{
    struct Counting : Achievements
    {
        int AwardAchievement(int id) override
        {
            Note("award " + std::to_string(id));
            return 1;
        }
    };
    GameFixture f;
    // The maker is set before the boot so that the game takes the counting achievements instead of
    // its own.
    f.game->SetAchievementsMaker([] { return std::make_unique<Counting>(); });
    f.Boot();
    f.game->SetGameMode(GAME_MODE_SKIRMISH);
    // Going on to 120 passes both thresholds. An award given at "ten or more" would be logged 111
    // times and one at "a hundred or more" 21 times, so a count of one proves an exact match.
    for (int i = 0; i < 120; ++i)
        f.game->CountSkirmishWin();
    EXPECT_EQ(f.game->GetProfile()->GetSkirmishWins(), 120);
    EXPECT_EQ(Count("award 10"), 1);
    EXPECT_EQ(Count("award 11"), 1);
    // Pass-and-play wins are not counted.
    f.game->SetGameMode(GAME_MODE_PASS_AND_PLAY);
    f.game->CountSkirmishWin();
    EXPECT_EQ(f.game->GetProfile()->GetSkirmishWins(), 120);
}

TEST(GameStates, AccessorsAndTheUnitSerial)
{
    // No engine is made here, so the game gets a null one. The fixture's Pass() reads the engine's
    // clock and must not be used in such a test.
    GameFixture f(false);
    EXPECT_EQ(Game::MedalRect(1).x, 0);
    // The medals lie side by side in cells 50 wide, counted from 1: medal 4 starts at (4 - 1) * 50
    // = 150.
    EXPECT_EQ(Game::MedalRect(4).x, 150);
    EXPECT_EQ(Game::MedalRect(3).y, 416);
    EXPECT_EQ(Game::MedalRect(2).width, 50);
    EXPECT_EQ(f.game->NextUnitId(), 2);
    // The units' host draws from the game's own counter, so ids stay unique whichever of the two
    // is asked.
    EXPECT_EQ(GetUnitsHost().NextUnitId(), 3);
    // Raising the counter above 40 makes 41 the next id, so ids up to 40 are not handed out again.
    GetUnitsHost().RaiseUnitIdAbove(40);
    EXPECT_EQ(f.game->NextUnitId(), 41);
    EXPECT_EQ(GetUnitsHost().GetProjectiles(), f.game->GetProjectiles());
}

// ---- End tests --------------------------------------------------------------------------------

TEST(GameEndTests, EveryModeByTable)
{
    // The rows also fix which test wins when several apply. Blue without an HQ has no barracks or
    // engineer either, yet the HQ reason is given. Blue with a lone HQ wins against an enemy with
    // nothing, goes on against a lone factory, and loses against an HQ. With a barracks, either 50
    // cash or a refinery keeps the battle going.
    struct Case
    {
        const char* name;
        GameMode mode;
        std::vector<MapStructure> structures;
        bool noTeams;     // a battle without any team
        int blueEngineer; // units of blue's to spawn: 1 an engineer
        int cash;
        int expectState; // 0: goes on
        int reason;
    };
    // Map owners: 1 blue, 2 green (the enemy in a skirmish).
    const Case cases[] = {
        {"blue without HQ",
         GAME_MODE_SKIRMISH,
         {{9, 9, STRUCTURE_HQ, 2}},
         false,
         0,
         0,
         STATE_LOST,
         WLC_NO_ALLIED_HQ},
        {"enemy has nothing left",
         GAME_MODE_SKIRMISH,
         {{2, 2, STRUCTURE_HQ, 1}},
         false,
         0,
         0,
         STATE_WON,
         WLC_NO_ENEMY_UNITS},
        {"enemy keeps a factory",
         GAME_MODE_SKIRMISH,
         {{2, 2, STRUCTURE_HQ, 1}, {9, 9, STRUCTURE_FACTORY, 2}},
         false,
         0,
         0,
         0,
         0},
        {"no barracks, no engineer",
         GAME_MODE_SKIRMISH,
         {{2, 2, STRUCTURE_HQ, 1}, {9, 9, STRUCTURE_HQ, 2}},
         false,
         0,
         0,
         STATE_LOST,
         WLC_NO_ALLIED_SKIRMISH},
        {"an engineer however poor",
         GAME_MODE_SKIRMISH,
         {{2, 2, STRUCTURE_HQ, 1}, {9, 9, STRUCTURE_HQ, 2}},
         false,
         1,
         0,
         0,
         0},
        {"barracks, poor, no refinery",
         GAME_MODE_SKIRMISH,
         {{2, 2, STRUCTURE_HQ, 1}, {4, 4, STRUCTURE_BARRACKS, 1}, {9, 9, STRUCTURE_HQ, 2}},
         false,
         0,
         0,
         STATE_LOST,
         WLC_NO_ALLIED_SKIRMISH},
        {"barracks and cash",
         GAME_MODE_SKIRMISH,
         {{2, 2, STRUCTURE_HQ, 1}, {4, 4, STRUCTURE_BARRACKS, 1}, {9, 9, STRUCTURE_HQ, 2}},
         false,
         0,
         50,
         0,
         0},
        {"barracks and a refinery",
         GAME_MODE_SKIRMISH,
         {{2, 2, STRUCTURE_HQ, 1},
          {4, 4, STRUCTURE_BARRACKS, 1},
          {6, 6, STRUCTURE_REFINERY, 1},
          {9, 9, STRUCTURE_HQ, 2}},
         false,
         0,
         0,
         0,
         0},
        {"missing teams own nothing",
         GAME_MODE_SKIRMISH,
         {{2, 2, STRUCTURE_HQ, 1}, {9, 9, STRUCTURE_HQ, 4}},
         true,
         0,
         0,
         STATE_LOST,
         WLC_NO_ALLIED_SKIRMISH},
        {"pass and play, both HQs stand",
         GAME_MODE_PASS_AND_PLAY,
         {{2, 2, STRUCTURE_HQ, 1}, {9, 9, STRUCTURE_HQ, 2}},
         false,
         0,
         0,
         0,
         0},
        {"campaign without conditions", GAME_MODE_CAMPAIGN, {{2, 2, STRUCTURE_HQ, 1}}, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        GameFixture f(false);
        UnitTablesFixture tables;
        f.Boot();
        f.game->SetGameMode(c.mode);
        const auto bytes = SkirmishMap(c.structures);
        if (c.noTeams) {
            // The map is loaded but its teams are not created, so the structures stand while the
            // team list is empty.
            auto level = std::make_unique<Level>(f.game->GetHosts());
            level->LoadLevelWithMap("GameTests/NoSuchFolder", bytes);
            f.game->AdoptBattle(std::move(level), std::make_unique<TeamList>(f.game->GetHosts()));
        } else {
            AdoptMap(*f.game, bytes);
        }
        // The lookup gives null in the row without teams, which then gets neither unit nor cash.
        if (Team* blue = f.game->GetTeamList()->FindTeam(TEAM_BLUE)) {
            if (c.blueEngineer)
                blue->SpawnUnit(UT_ENGINEER, MakeHexCoord(3, 3), 0, false, 1.0f);
            AddTeamCash(*blue, c.cash);
        }
        // Entering the turn directly skips the turn start, whose income and own loss rule would
        // disturb the row's cash and result.
        f.game->SetGameState(STATE_TURN);
        // The step is called by itself rather than through a pass, because this fixture has no
        // engine clock to advance.
        const int ended = f.game->GameStep();
        EXPECT_EQ(ended, c.expectState ? 1 : 0) << c.name;
        EXPECT_EQ(f.game->GetGameState(), c.expectState ? c.expectState : STATE_TURN) << c.name;
        if (c.expectState) {
            EXPECT_EQ(f.game->GetGameOverReason(), c.reason) << c.name;
        }
        // A battle that has ended cannot end twice.
        if (c.expectState) {
            // The music of the first ending is wiped from the log, so the second step must return
            // 0 and start neither result track.
            Log().clear();
            EXPECT_EQ(f.game->GameStep(), 0) << c.name;
            EXPECT_EQ(Count("music 2") + Count("music 3"), 0) << c.name;
        }
        // The unit tables are declared after the fixture and so are cleared before the game goes.
        // Ending the battle here releases its units while their tables are still filled.
        f.game->EndBattle();
    }
}

TEST(GameTurnStart, DayOneViewHexAndTheCampaignsNoActionLoss)
{
    {
        // A skirmish starts each side's camera at its first HQ.
        GameFixture f;
        f.Boot();
        f.game->SetGameMode(GAME_MODE_SKIRMISH);
        // Blue's three structures stand on different hexes, so the view check can tell the HQ at
        // column 3, row 2 from the others.
        AdoptMap(*f.game, SkirmishMap({{3, 2, STRUCTURE_HQ, TEAM_BLUE},
                                       {5, 5, STRUCTURE_BARRACKS, TEAM_BLUE},
                                       {7, 3, STRUCTURE_REFINERY, TEAM_BLUE},
                                       {9, 9, STRUCTURE_HQ, TEAM_GREEN}}));
        f.game->SetGameState(STATE_TURN_START);
        ASSERT_EQ(f.game->GetGameState(), STATE_TURN_START);
        Team* blue = f.game->GetTeamList()->GetCurrentTeam();
        ASSERT_NE(blue, nullptr);
        // Both start at -1, so a call that left them untouched would fail the checks.
        int column = -1, row = -1;
        blue->GetViewHex(column, row);
        EXPECT_EQ(column, 3);
        EXPECT_EQ(row, 2);
        // The wait ends at once: the bars open, the refinery's income plays, and the turn
        // begins.
        f.Pass(20);
        EXPECT_EQ(f.game->GetGameState(), STATE_TURN_START_EVENTS);
        EXPECT_EQ(Count("bars open"), 1);
        // The loop gives the events at most 60 passes of 20 ms, 1.2 seconds of game time, so a
        // start that never finishes fails the next check instead of hanging.
        for (int i = 0; i < 60 && f.game->GetGameState() == STATE_TURN_START_EVENTS; ++i)
            f.Pass(20);
        EXPECT_EQ(f.game->GetGameState(), STATE_TURN);
        // Blue owns a single refinery, and its cash stands at 50 once the turn begins.
        EXPECT_EQ(blue->GetCash(), 50);
    }
    {
        // A campaign side with nothing that can act loses at its turn start.
        GameFixture f;
        f.Boot();
        f.game->SetGameMode(GAME_MODE_CAMPAIGN);
        // The map has no structures or units, but its teams are still created, unlike the battle
        // with an empty team list.
        AdoptMap(*f.game, SkirmishMap({}));
        f.game->SetGameState(STATE_TURN_START);
        // The state still holds after the call: here the loss is found by the next pass, not on
        // entry.
        ASSERT_EQ(f.game->GetGameState(), STATE_TURN_START);
        f.Pass(20);
        EXPECT_EQ(f.game->GetGameState(), STATE_LOST);
        EXPECT_EQ(f.game->GetGameOverReason(), WLC_UNABLE_TO_TAKE_A_TURN);
    }
}
