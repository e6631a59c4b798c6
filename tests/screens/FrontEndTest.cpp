// The front end by mouse: the flow between its screens as a table, the mends for bad profile
// values, the cash steps and captions, the settings' toggles, and, on the demo archive, a new
// player's way from the main menu to a skirmish on the second listed map with 1000 start cash.
#include "ProgramPointer.h"
#include "ScreensTestSupport.h"
#include "game/HeadlessProgram.h"
#include "screens/ComicScreen.h"
#include "screens/FrontEndScreens.h"
#include "ui/Font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <tuple>

using namespace screentest;

namespace {

// Drives the menu screens by simulated clicks and direct handler calls, then checks which screen
// is active and what the profile, lists and sliders hold. FrontEndHarness adds to Harness what
// these tests share: profile access, opening a screen and letting it settle, and collecting the
// active menus. Tests that use it build it as a local, and table tests that change screens or
// stored types build one per case, so state left by one case can't help the next. The usual order
// is to prepare the profile, open, settle, click, then inspect. The scenario fixture near the end
// instead runs a whole headless program and is compiled only with ZYFOR_PROGRAM_DIR defined.
struct FrontEndHarness : Harness
{
    // Hands out a reference, so flags or cash set through it land in the profile that the game
    // itself holds.
    Profile& P() { return *game->GetProfile(); }
    // Settles after opening because a screen that is still zooming takes no clicks; a ClickControl
    // right after OpenScreen could miss. The assertion on null leaves only this method, not the
    // calling test.
    void Open(MenuScreen* screen, int type)
    {
        ASSERT_NE(screen, nullptr);
        OpenScreen(*screen, type, 512, 384);
        Settle();
    }
    // Goes through the screen slots by index and keeps the active ones. The dynamic_cast yields
    // null for an empty slot and for a screen that is not a MenuScreen, so both are skipped. The
    // result is in slot order.
    std::vector<MenuScreen*> OpenMenus()
    {
        std::vector<MenuScreen*> open;
        for (int i = 0; i < kScreenCount; ++i)
            if (auto* m = dynamic_cast<MenuScreen*>(ScreenAt(i)); m && m->IsActive())
                open.push_back(m);
        return open;
    }
};

} // namespace

// Opens each starting screen, clicks one control, and expects exactly one menu afterwards: the
// right screen, opened as the right type.
TEST(FrontEndFlow, EachControlHandsOverToItsScreen)
{
    using Slot = MenuScreen* ScreenSet::*;
    // Holds members of ScreenSet rather than screen pointers, because the table is built before
    // the harnesses exist. Each case resolves its slots against its own harness with
    // h.S().*c.from.
    struct Case
    {
        Slot from;
        int fromType;
        // The id passed to FindControl-style lookups. The skirmish and pass-and-play screens use
        // bare numbers here: 87 and 83 open the map picker, 86 and 82 the cash options, 88 and 84
        // go back.
        int control;
        Slot to;
        // Checked as well as the slot because one screen object serves several types. The map
        // picker opened as SCREEN_PICK_MAP_SKIRMISH must return to the skirmish screen, and as
        // SCREEN_PICK_MAP_PASS_AND_PLAY to pass and play.
        int toType;
    };
    const Case cases[] = {
        {&ScreenSet::mainMenu, SCREEN_MAIN_MENU, MainMenuScreen::kPlay, &ScreenSet::gameType,
         SCREEN_GAME_TYPE},
        {&ScreenSet::mainMenu, SCREEN_MAIN_MENU, MainMenuScreen::kLoad, &ScreenSet::saveLoad, SCREEN_LOAD},
        {&ScreenSet::mainMenu, SCREEN_MAIN_MENU, MainMenuScreen::kSettings, &ScreenSet::settings,
         SCREEN_SETTINGS_FROM_MENU},
        {&ScreenSet::mainMenu, SCREEN_MAIN_MENU, MainMenuScreen::kAchievements, &ScreenSet::achievements,
         SCREEN_ACHIEVEMENTS},
        {&ScreenSet::mainMenu, SCREEN_MAIN_MENU, MainMenuScreen::kCredits, &ScreenSet::credits,
         SCREEN_CREDITS},
        {&ScreenSet::gameType, SCREEN_GAME_TYPE, GameTypeScreen::kBack, &ScreenSet::mainMenu,
         SCREEN_MAIN_MENU},
        {&ScreenSet::skirmish, SCREEN_SKIRMISH_OPTIONS, 87, &ScreenSet::pickMap, SCREEN_PICK_MAP_SKIRMISH},
        {&ScreenSet::skirmish, SCREEN_SKIRMISH_OPTIONS, 86, &ScreenSet::passPlayOptions,
         SCREEN_CASH_OPTIONS_SKIRMISH},
        {&ScreenSet::skirmish, SCREEN_SKIRMISH_OPTIONS, 88, &ScreenSet::gameType, SCREEN_GAME_TYPE},
        {&ScreenSet::passAndPlay, SCREEN_PASS_AND_PLAY, 83, &ScreenSet::pickMap,
         SCREEN_PICK_MAP_PASS_AND_PLAY},
        {&ScreenSet::passAndPlay, SCREEN_PASS_AND_PLAY, 82, &ScreenSet::passPlayOptions,
         SCREEN_CASH_OPTIONS_PASS_AND_PLAY},
        {&ScreenSet::passAndPlay, SCREEN_PASS_AND_PLAY, 84, &ScreenSet::gameType, SCREEN_GAME_TYPE},
        {&ScreenSet::pickMap, SCREEN_PICK_MAP_SKIRMISH, PickMapScreen::kSelect, &ScreenSet::skirmish,
         SCREEN_SKIRMISH_OPTIONS},
        {&ScreenSet::pickMap, SCREEN_PICK_MAP_PASS_AND_PLAY, PickMapScreen::kSelect, &ScreenSet::passAndPlay,
         SCREEN_PASS_AND_PLAY},
        {&ScreenSet::passPlayOptions, SCREEN_CASH_OPTIONS_SKIRMISH, PassPlayOptionsScreen::kDone,
         &ScreenSet::skirmish, SCREEN_SKIRMISH_OPTIONS},
        {&ScreenSet::passPlayOptions, SCREEN_CASH_OPTIONS_PASS_AND_PLAY, PassPlayOptionsScreen::kDone,
         &ScreenSet::passAndPlay, SCREEN_PASS_AND_PLAY},
        {&ScreenSet::settings, SCREEN_SETTINGS_FROM_MENU, SettingsScreen::kDone, &ScreenSet::mainMenu,
         SCREEN_MAIN_MENU},
        {&ScreenSet::settings, SCREEN_SETTINGS_FROM_MENU, SettingsScreen::kSpeech, &ScreenSet::speechPicker,
         SCREEN_SPEECH_PICKER},
        {&ScreenSet::campaignPicker, SCREEN_CAMPAIGN_PICKER, CampaignPickerScreen::kDifficulty,
         &ScreenSet::difficulty, SCREEN_DIFFICULTY},
        {&ScreenSet::difficulty, SCREEN_DIFFICULTY, DifficultyScreen::kDone, &ScreenSet::campaignPicker,
         SCREEN_CAMPAIGN_PICKER},
        {&ScreenSet::achievements, SCREEN_ACHIEVEMENTS, AchievementsScreen::kBack, &ScreenSet::mainMenu,
         SCREEN_MAIN_MENU},
    };
    for (const Case& c : cases) {
        // A new harness for each row, so a screen left open by the previous row can't be counted
        // in this one.
        FrontEndHarness h;
        MenuScreen* from = h.S().*c.from;
        h.Open(from, c.fromType);
        h.ClickControl(*from, c.control);
        // Exactly one active menu proves two things at once: the target opened and the starting
        // screen closed. The size is asserted, not just expected, because the next lines index
        // open[0].
        const std::vector<MenuScreen*> open = h.OpenMenus();
        ASSERT_EQ(open.size(), 1u) << c.fromType << " " << c.control;
        EXPECT_EQ(open[0], h.S().*c.to) << c.fromType << " " << c.control;
        EXPECT_EQ(open[0]->type, c.toType) << c.fromType << " " << c.control;
    }
    // Settings opened from the pause screen go back there.
    FrontEndHarness h;
    h.Open(h.S().settings, SCREEN_SETTINGS_FROM_PAUSE);
    h.ClickControl(*h.S().settings, SettingsScreen::kDone);
    EXPECT_TRUE(h.S().pause->IsActive());
}

// The settings' type decides where their Done button leads, main menu or pause screen, so the
// detour through the speech picker must not lose it. Both types are tried, since a picker that
// reopened the settings with a fixed type would pass with one of them.
TEST(FrontEndFlow, SpeechPickerReturnsToTheSettingsOfTheTypeTheyHad)
{
    for (int type : {SCREEN_SETTINGS_FROM_MENU, SCREEN_SETTINGS_FROM_PAUSE}) {
        FrontEndHarness h;
        h.Open(h.S().settings, type);
        h.ClickControl(*h.S().settings, SettingsScreen::kSpeech);
        // The picker has to finish its zoom before its Done button can take the click.
        h.Settle();
        h.ClickControl(*h.S().speechPicker, SpeechPickerScreen::kDone);
        EXPECT_TRUE(h.S().settings->IsActive());
        EXPECT_EQ(h.S().settings->type, type);
    }
}

TEST(FrontEndFlow, QuitAndClicksDuringTheZoom)
{
    FrontEndHarness h;
    MenuScreen& menu = *h.S().mainMenu;
    // Calls OpenScreen directly, as the harness's Open would settle and the zoom would be over
    // before the click.
    OpenScreen(menu, SCREEN_MAIN_MENU, 512, 384);
    // Still zooming: the click reaches nothing.
    h.Frame();
    GuiControl* play = menu.GetWindow()->FindControl(MainMenuScreen::kPlay);
    const IntRect r = GetMenuButtonRect(1);
    // Aims at the middle of the Play button: the offsets 192 and 64 move the button's rectangle to
    // screen coordinates, and half its size leads to the centre. The click therefore fails because
    // of the zoom, not because it misses.
    h.MoveTo(192 + r.x + r.width / 2, 64 + r.y + r.height / 2);
    // Press and release each get a frame of their own, so the input code sees both changes. With
    // both inside one frame the press could go unnoticed and the test would prove nothing.
    h.SetButton(true);
    h.Frame();
    h.SetButton(false);
    h.Frame();
    (void)play;
    EXPECT_TRUE(menu.IsActive());
    EXPECT_FALSE(h.S().gameType->IsActive());
    // Once settled, the same menu does take clicks, which shows that the zoom alone held back the
    // first one. Quit then closes the menu, and RunPass returns false, the sign that the game's
    // loop is to end.
    h.Settle();
    h.ClickControl(menu, MainMenuScreen::kQuit);
    EXPECT_FALSE(menu.IsActive());
    EXPECT_FALSE(h.game->RunPass());
}

// The profile stores the last game type as a plain int, so it can hold a number with no matching
// choice. 7 and -1 must both show as choice 0, the campaign, and Start must then act on the choice
// shown and not on the stored number.
TEST(FrontEndGameType, StoredTypeOutOfRangeReadsCampaignAndStartGoesOn)
{
    struct Case
    {
        int stored;
        int choice;
        // Null marks the campaign, which has no menu of its own to compare with and is checked
        // through the play bar instead.
        MenuScreen* ScreenSet::*next;
        int nextType;
    };
    const Case cases[] = {
        {0, 0, nullptr, 0},
        {1, 1, &ScreenSet::passAndPlay, SCREEN_PASS_AND_PLAY},
        {2, 2, &ScreenSet::skirmish, SCREEN_SKIRMISH_OPTIONS},
        {7, 0, nullptr, 0},
        {-1, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        // Set before the screen opens, since the opened screen takes its choice from the profile.
        h.P().SetLastGameType(c.stored);
        auto& screen = static_cast<GameTypeScreen&>(*h.S().gameType);
        h.Open(&screen, SCREEN_GAME_TYPE);
        EXPECT_EQ(screen.choice, c.choice) << c.stored;
        h.ClickControl(screen, GameTypeScreen::kStart);
        EXPECT_FALSE(screen.IsActive());
        if (c.next) {
            EXPECT_TRUE((h.S().*c.next)->IsActive()) << c.stored;
        } else {
            // The campaign screen: the bar, at once, with a campaign selected.
            EXPECT_TRUE(h.S().playBar->IsActive()) << c.stored;
            // Start must have selected a campaign as well, not just shown the bar.
            EXPECT_NE(h.game->GetCampaign(), nullptr);
        }
    }
    // Choosing a type writes it at once.
    FrontEndHarness h;
    h.Open(h.S().gameType, SCREEN_GAME_TYPE);
    h.ClickControl(*h.S().gameType, GameTypeScreen::kSkirmish);
    // Start has not been clicked, so the 2 in the profile comes from the choice alone, and the
    // screen stays open.
    EXPECT_EQ(h.P().GetLastGameType(), 2);
    EXPECT_TRUE(h.S().gameType->IsActive());
}

// A campaign is selected but no mission, so Play has nothing to start: the bar must stay and the
// comic must not open. Back must still work after the failed attempt.
TEST(FrontEndPlayBar, PlayWithoutAMissionFailsAndStays)
{
    FrontEndHarness h;
    // The campaign is selected before the bar opens, so the missing mission is the one thing that
    // can hold Play back.
    h.game->SelectCampaign("standard");
    OpenPlayBarEntry();
    h.Frames(2);
    ASSERT_TRUE(h.S().playBar->IsActive());
    h.ClickControl(*h.S().playBar, PlayButtonBar::kPlay);
    EXPECT_TRUE(h.S().playBar->IsActive());
    EXPECT_FALSE(h.S().comic->IsActive());
    h.ClickControl(*h.S().playBar, PlayButtonBar::kBack);
    EXPECT_FALSE(h.S().playBar->IsActive());
    EXPECT_TRUE(h.S().gameType->IsActive());
}

// Runs the same check on both screens that start a game on a picked map, with 85 and 81 as their
// play buttons. No map is made current here, so Play must leave the screen open, the game state
// unchanged and the stored map path as it was.
TEST(FrontEndPlay, WithoutACurrentMapPlayStaysAndKeepsTheProfilesPath)
{
    for (auto [slot, type, play] : {std::tuple{&ScreenSet::skirmish, SCREEN_SKIRMISH_OPTIONS, 85},
                                    std::tuple{&ScreenSet::passAndPlay, SCREEN_PASS_AND_PLAY, 81}}) {
        FrontEndHarness h;
        // Path and state are noted before the screen opens, so a change made by opening it would
        // be caught too.
        const std::string path = h.game->GetProfile()->GetMapPath();
        const int state = h.game->GetGameState();
        MenuScreen* screen = h.S().*slot;
        h.Open(screen, type);
        h.ClickControl(*screen, play);
        EXPECT_TRUE(screen->IsActive()) << type;
        EXPECT_EQ(h.game->GetGameState(), state) << type;
        EXPECT_EQ(h.game->GetProfile()->GetMapPath(), path) << type;
    }
}

TEST(FrontEndCash, SliderPositionsStoreTheTableAmountsAndCaptionsFollowTheType)
{
    FrontEndHarness h;
    auto& options = static_cast<PassPlayOptionsScreen&>(*h.S().passPlayOptions);
    h.Open(&options, SCREEN_CASH_OPTIONS_SKIRMISH);
    // Slider 93 sets the other side's start cash, and its caption names that side: the enemy in a
    // skirmish, green in pass and play. The end of the test reopens the same screen object with
    // the other type to see the caption change.
    EXPECT_EQ(options.GetWindow()->FindControl(93)->GetText().ToUtf8(),
              LookupString("SKM_STARTCASH_ENEMY").ToUtf8());
    struct Case
    {
        int slider;
        int position;
        int CashOptions::*field;
        int amount;
    };
    // Start cash and turn bonus step through different tables: position 8 means 1000 for slider 92
    // but 200 for slider 95. The last row moves slider 92 from the 1000 of the first row back to
    // 0, so zero is tested as a real change and not as a starting value.
    const Case cases[] = {
        {92, 8, &CashOptions::blueStartCash, 1000}, {93, 7, &CashOptions::otherStartCash, 500},
        {94, 2, &CashOptions::blueTurnBonus, 25},   {95, 8, &CashOptions::otherTurnBonus, 200},
        {92, 0, &CashOptions::blueStartCash, 0},
    };
    for (const Case& c : cases) {
        // Calls the handler without touching the slider first. The slider's value is then compared
        // too, so the handler must both store the amount and leave the slider at the matching
        // position.
        options.OnSliderChanged(c.slider, c.position);
        EXPECT_EQ(h.game->GetProfile()->GetCashOptions().*c.field, c.amount) << c.slider;
        auto* slider = static_cast<GuiSlider*>(options.GetWindow()->FindControl(c.slider));
        EXPECT_EQ(slider->GetValue(), c.position);
    }
    // An amount not in the table shows as the first position, and stays stored.
    CashOptions odd = h.game->GetProfile()->GetCashOptions();
    // 123 stands for an amount that no slider position produces, as a profile might hold.
    odd.otherStartCash = 123;
    h.game->GetProfile()->SetCashOptions(odd);
    options.RefreshSliders();
    EXPECT_EQ(static_cast<GuiSlider*>(options.GetWindow()->FindControl(93))->GetValue(), 0);
    // The tooltip shows the amount of the position, 0, and not the stored 123.
    EXPECT_EQ(options.GetWindow()->FindControl(93)->GetTooltip().ToUtf8(), "@X[000]0");
    // Refreshing only displays: writing the shown 0 back would lose the stored 123 without the
    // player having moved anything.
    EXPECT_EQ(h.game->GetProfile()->GetCashOptions().otherStartCash, 123);
    h.ClickControl(options, PassPlayOptionsScreen::kDone);
    h.Open(&options, SCREEN_CASH_OPTIONS_PASS_AND_PLAY);
    EXPECT_EQ(options.GetWindow()->FindControl(93)->GetText().ToUtf8(),
              LookupString("SKM_STARTCASH_GREEN").ToUtf8());
}

// Each row but the full screen one flips one bit of the profile's flags as soon as it is chosen.
// Full screen is kept apart as a wanted value beside the value at opening, so the two can be
// compared at the close.
TEST(FrontEndSettings, TogglesFlipTheirBitsAndFullScreenWaitsForTheClose)
{
    FrontEndHarness h;
    auto& settings = static_cast<SettingsScreen&>(*h.S().settings);
    h.Open(&settings, SCREEN_SETTINGS_FROM_MENU);
    auto* list = static_cast<GuiListBox*>(settings.GetWindow()->FindControl(SettingsScreen::kToggles));
    // Eight rows, of which the table below covers seven; row 1 is full screen and has no flag bit
    // in it.
    ASSERT_EQ(list->GetCount(), 8);
    struct Case
    {
        int row;
        uint32_t bit;
    };
    // Row order and bit order differ, so the pairs are spelled out. Comparing with before ^ bit
    // also catches a row that disturbs other bits: from flags 0x10, row 2 must give 0x30, not
    // 0x20.
    for (const Case& c : {Case{0, 0x10}, Case{2, 0x20}, Case{3, 0x02}, Case{4, 0x01}, Case{5, 0x40},
                          Case{6, 0x04}, Case{7, 0x80}}) {
        const uint32_t before = h.game->GetProfile()->GetFlags();
        // Selecting the row and then calling OnButton stands in for a click on it. The selection
        // must come first, because the handler is told only the list's id and has to read the row
        // from the list.
        list->SetSelection(c.row);
        settings.OnButton(false, SettingsScreen::kToggles);
        EXPECT_EQ(h.game->GetProfile()->GetFlags(), before ^ c.bit) << c.row;
    }
    // Speech: the row reads OFF while the bit is set.
    const bool speechOff = (h.game->GetProfile()->GetFlags() & 0x04) != 0;
    EXPECT_EQ(list->GetItem(6).text.ToUtf8(),
              LookupString(speechOff ? "SET_SPEECH_OFF" : "SET_SPEECH_ON").ToUtf8());
    // Full screen flipped twice changes nothing at the close.
    list->SetSelection(1);
    settings.OnButton(false, SettingsScreen::kToggles);
    // One flip makes the wanted value differ from the one at opening; the second flip below makes
    // them equal again, leaving nothing to switch.
    EXPECT_NE(settings.wantedFullScreen, settings.fullScreenAtOpening);
    list->SetSelection(1);
    settings.OnButton(false, SettingsScreen::kToggles);
    EXPECT_EQ(settings.wantedFullScreen, settings.fullScreenAtOpening);
}

TEST(FrontEndSpeech, APackChosenForASideTurnsSpeechOn)
{
    FrontEndHarness h;
    Profile& profile = h.P();
    // Sets the bit that means speech is off, so that the test can see it cleared.
    profile.SetFlags(profile.GetFlags() | 0x04);
    auto& picker = static_cast<SpeechPickerScreen&>(*h.S().speechPicker);
    h.Open(&picker, SCREEN_SPEECH_PICKER);
    // Fresh profile: "Standard" for the player, "Pack1" for the enemy.
    EXPECT_EQ(picker.choice[1], 0);
    EXPECT_EQ(picker.choice[0], 1);
    auto* enemy = static_cast<GuiListBox*>(picker.GetWindow()->FindControl(SpeechPickerScreen::kEnemy));
    // Row 3 of the enemy's list is "Pack3". Only this side is changed, so the player's pack must
    // still read "Standard" at the end.
    enemy->SetSelection(3);
    picker.OnButton(false, SpeechPickerScreen::kEnemy);
    h.ClickControl(picker, SpeechPickerScreen::kDone);
    EXPECT_EQ(profile.GetSpeechPack(0), "Pack3");
    EXPECT_EQ(profile.GetSpeechPack(1), "Standard");
    EXPECT_EQ(profile.GetFlags() & 0x04, 0u);
}

namespace {

// Notes colour slot 0 at the start of every text drawn.
class SlotFont : public Font
{
public:
    // Gives the scroll a fixed line height to place its rows with.
    SlotFont() { SetLineSpacing(20); }
    void BeginDraw() override {}
    void DrawGlyph(int, int, ArgbColour, const GlyphRect&) override {}
    // The credits colour their text through slot 0, so reading it here yields one entry for each
    // text drawn, in drawing order, with no need to look at pixels.
    void BeforeText() override { seen.push_back(colourSlots[0]); }
    void EndDraw(int) override {}
    std::vector<ArgbColour> seen;
};

// Takes the place of the game's achievements and just notes the ids it is asked to award, so a
// test can tell both which award came and how often.
class AwardRecorder : public Achievements
{
public:
    int AwardAchievement(int id) override
    {
        awarded.push_back(id);
        return 1;
    }
    std::vector<int> awarded;
};

} // namespace

TEST(FrontEndCredits, TwentyLinesFadeInScrollOutAwardAndStartAgain)
{
    FrontEndHarness h;
    // The maker must be set before the state change, because the static_cast below is valid only
    // if the game's achievements object came from it.
    h.game->SetAchievementsMaker([] { return std::unique_ptr<Achievements>(new AwardRecorder()); });
    h.game->SetGameState(STATE_LOAD_PROFILE);
    CloseAllGuiWindows();
    auto& awards = static_cast<AwardRecorder&>(*h.game->GetAchievements());
    auto& credits = static_cast<CreditsScreen&>(*h.S().credits);
    SlotFont font;
    EngineString text;
    // Twenty lines, the first marked with # as a heading; the expected colours below show it in
    // orange.
    for (int i = 0; i < 20; ++i)
        text.AppendText(i == 0 ? "#Heading\n" : "line\n");
    credits.LoadCreditsText(text, font);
    ASSERT_EQ(credits.lines.GetCount(), 20);
    // With the start at zero, the times passed to DrawScrollWith are also the time elapsed.
    credits.scrollStart = 0.0f;
    const IntRect box{40, 100, 426, 500};
    struct Case
    {
        float t;
        std::vector<ArgbColour> colours; // of the texts drawn, top row first
    };
    const Case cases[] = {
        {0.5f, {}},                         // nothing yet
        {0.7f, {0x00000000u}},              // line 0 enters the last row unseen
        {1.05f, {0x7F7E3F00u}},             // half way: orange at alpha 127
        {1.4f, {0xFFFE7F00u, 0x00000000u}}, // opaque in row 11, line 1 entering
    };
    for (const Case& c : cases) {
        font.seen.clear();
        // Time is passed in rather than read from a clock, so a moment in the fade can be drawn
        // directly and gives the same colours on each run.
        credits.DrawScrollWith(font, nullptr, box, c.t);
        EXPECT_EQ(font.seen, c.colours) << c.t;
        // The scroll must put slot 0 back to opaque white, or the next text drawn with this font
        // would carry the faded colour.
        EXPECT_EQ(font.colourSlots[0], 0xFFFFFFFFu);
    }
    // 23.8 is 34 steps of 0.7, the moment the scroll ends. Just before it nothing is awarded; at
    // it, achievement 0 is awarded once and the scroll's start moves to that time, which begins
    // the next round.
    credits.DrawScrollWith(font, nullptr, box, 23.7f);
    EXPECT_TRUE(awards.awarded.empty());
    credits.DrawScrollWith(font, nullptr, box, 23.8f);
    EXPECT_EQ(awards.awarded, std::vector<int>{0});
    EXPECT_EQ(credits.scrollStart, 23.8f);
}

namespace {

// Details by folder for the picker's tests; a folder not here has none.
std::map<std::string, std::string>& PickerDetails()
{
    // A static, because PickerTestDetails is handed just the folder and the reader and has no
    // other way to reach a test's data. It outlives the test, so whoever fills it should clear it.
    static std::map<std::string, std::string> details;
    return details;
}

// Stands in for opening a map's details file. The folder must match a key exactly, in case and
// slashes; false tells the picker that the folder has no details.
bool PickerTestDetails(const EngineString& folder, ScriptReader& reader)
{
    const auto it = PickerDetails().find(folder.ToUtf8());
    if (it == PickerDetails().end())
        return false;
    reader.OpenBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(it->second.data()), it->second.size()),
        "details");
    return true;
}

// Loads a list from text instead of the archive. Names in the text are relative: with the prefix
// given here, "Big" becomes "Campaigns/Skirmish/Big", which is also the key its details need.
void LoadPickerList(PickMapScreen& picker, const std::string& text)
{
    // Has to be set before the load, which asks for the details of the maps it lists.
    picker.openDetails = PickerTestDetails;
    ScriptReader list;
    list.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                   "list");
    picker.LoadMapListFrom(list, "Campaigns/Skirmish/");
}

} // namespace

TEST(FrontEndMapPicker, ListDetailsClassesAndTheCap)
{
    FrontEndHarness h;
    auto& picker = static_cast<PickMapScreen&>(*h.S().pickMap);
    // The number after title and subtitle becomes the size class, held to 0 to 2: 7 reads as 2, -1
    // as 0, and 1 stays 1. NoNames does have details, but without the [NAMES] section.
    PickerDetails() = {
        {"Campaigns/Skirmish/Big", "[NAMES]\r\nBig One\r\nWide\r\n7\r\n"},
        {"Campaigns/Skirmish/Small", "[NAMES]\r\nSmall One\r\nTight\r\n-1\r\n"},
        {"Campaigns/Skirmish/CloseQuarters", "[NAMES]\r\nClose Quarters\r\nNear\r\n1\r\n"},
        {"Campaigns/Skirmish/NoNames", "[OTHER]\r\nx\r\n"},
    };
    // Six names go in and five come out: the prefix's 19 characters and the 120 letters make the
    // 139 that is too long. CloseQuarters comes after it to show that loading goes on past a
    // dropped name.
    LoadPickerList(picker, "Big\r\nSmall\r\nNoNames\r\nMissing\r\n" + std::string(120, 'L') +
                               "\r\nCloseQuarters\r\n");
    // The 139-character folder is not listed (never cut short).
    ASSERT_EQ(picker.GetMapCount(), 5);
    struct Row
    {
        const char* title;
        int sizeClass;
    };
    // A map without usable details is still listed, with its folder as title and size class 0.
    // NoNames and Missing get there by different ways, one lacking the section and the other the
    // details altogether.
    const Row rows[] = {{"Big One", 2},
                        {"Small One", 0},
                        {"Campaigns/Skirmish/NoNames", 0},
                        {"Campaigns/Skirmish/Missing", 0},
                        {"Close Quarters", 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(picker.GetMap(i).title.ToUtf8(), rows[i].title) << i;
        EXPECT_EQ(picker.GetMap(i).sizeClass, rows[i].sizeClass) << i;
    }
    EXPECT_EQ(picker.GetMap(2).subtitle.ToUtf8(), "no subtitle");
    // The profile's backslash default becomes current and is kept with forward slashes.
    picker.SelectMap("Campaigns\\Skirmish\\CloseQuarters");
    EXPECT_EQ(picker.GetCurrentMap().title.ToUtf8(), "Close Quarters");
    EXPECT_EQ(h.game->GetProfile()->GetMapPath(), "Campaigns/Skirmish/CloseQuarters");
    // An unlisted path changes nothing; titles fall back to the first map's.
    picker.SelectMap("Campaigns/Skirmish/Gone");
    EXPECT_EQ(picker.GetCurrentMap().title.ToUtf8(), "Close Quarters");
    EXPECT_EQ(picker.GetMapTitle("Campaigns/Skirmish/Gone").ToUtf8(), "Big One");
    // The lookup ignores both letter case and the direction of the slashes.
    EXPECT_EQ(picker.GetMapTitle("campaigns\\skirmish\\small").ToUtf8(), "Small One");
    // Making the current map current again reloads nothing.
    PickerDetails()["Campaigns/Skirmish/CloseQuarters"] = "[NAMES]\r\nRenamed\r\nx\r\n0\r\n";
    picker.SelectMap("Campaigns/Skirmish/CloseQuarters");
    EXPECT_EQ(picker.GetCurrentMap().title.ToUtf8(), "Close Quarters");
    // At most 39 maps.
    std::string many;
    // These 45 have no details, which doesn't keep a map off the list, so the count of 39 comes
    // from the cap alone.
    for (int i = 0; i < 45; ++i)
        many += "Map" + std::to_string(i) + "\r\n";
    LoadPickerList(picker, many);
    EXPECT_EQ(picker.GetMapCount(), 39);
    // Empties the shared map so that a later test starts without these details.
    PickerDetails().clear();
}

TEST(FrontEndAwards, FifteenRowsWithoutIdOneAndTheShownAwardKept)
{
    FrontEndHarness h;
    auto& awards = static_cast<AchievementsScreen&>(*h.S().achievements);
    h.Open(&awards, SCREEN_ACHIEVEMENTS);
    auto* list = static_cast<GuiListBox*>(awards.GetWindow()->FindControl(AchievementsScreen::kList));
    ASSERT_EQ(list->GetCount(), 15);
    // Looks at the value carried by each row, not its position: id 1 is left out, so from some row
    // on the two need not agree.
    for (int i = 0; i < list->GetCount(); ++i)
        EXPECT_NE(list->GetItem(i).value, 1);
    // -1 means that no award has been picked yet.
    EXPECT_EQ(awards.shown, -1);
    list->SetSelection(4);
    awards.OnButton(false, AchievementsScreen::kList);
    EXPECT_EQ(awards.shown, list->GetItem(4).value);
    h.ClickControl(awards, AchievementsScreen::kBack);
    EXPECT_TRUE(h.S().mainMenu->IsActive());
    // Reopening must keep the award picked before the screen was closed, not fall back to -1.
    h.Open(&awards, SCREEN_ACHIEVEMENTS);
    EXPECT_EQ(awards.shown, list->GetItem(4).value);
    // The details panel draws with an award shown and without one.
    h.Frame();
    awards.shown = -1;
    h.Frame();
}

// ---- On the demo archive -----------------------------------------------------------------------

#ifdef ZYFOR_PROGRAM_DIR

namespace {

// Runs the tests below on a started headless program with a hooked pointer, so their clicks pass
// through the program's own input and passes. Each test gets a new program.
class FrontEndScenario : public ::testing::Test, protected screentest::ProgramPointer
{
protected:
    void SetUp() override
    {
        // Entry points are emptied first and the screens installed next, both before the program
        // starts, so nothing from an earlier test is still connected when it does.
        InstallScreenEntryPoints({});
        InstallScreens();
        program = std::make_unique<headless::Program>();
        ASSERT_TRUE(program->Start());
        HookPointer();
        clickSettle = 15; // past the next screen's zoom
    }
    // Undoes SetUp backwards: the pointer is unhooked while the program still exists, and the
    // entry points are emptied once it is gone.
    void TearDown() override
    {
        UnhookPointer();
        program.reset();
        InstallScreenEntryPoints({});
    }
};

} // namespace

TEST_F(FrontEndScenario, KeysResolveAndThePickerListsTheArchivesMaps)
{
    for (const char* key : {"MM_LOADGAME",
                            "MM_PLAYGAME",
                            "MM_SETTINGS",
                            "MM_ACHIEVEMENTS",
                            "MM_CREDITS",
                            "MM_QUITGAME",
                            "MM_SINGLEGAMETYPE_CAMPAIGN",
                            "MM_SINGLEGAMETYPE_PASSANDPLAY",
                            "MM_SINGLEGAMETYPE_SKIRMISH",
                            "GEN_BACK",
                            "GEN_START",
                            "GEN_CHANGE",
                            "GEN_PLAY",
                            "GEN_DONE",
                            "GEN_SELECT",
                            "GEN_EASY",
                            "GEN_MEDIUM",
                            "GEN_HARD",
                            "GEN_SILLY",
                            "DESC_CAMPAIGN",
                            "DESC_PASSANDPLAY",
                            "DESC_SKIRMISH",
                            "DESC_PACKPICK_STANDARD",
                            "DESC_PACKPICK_PACK1",
                            "DESC_PACKPICK_PACK2",
                            "DESC_PACKPICK_PACK3",
                            "DESC_DIFF_EASY",
                            "DESC_DIFF_MEDIUM",
                            "DESC_DIFF_HARD",
                            "DESC_DIFF_SILLY",
                            "DIFFHUD_EASY",
                            "DIFFHUD_MEDIUM",
                            "DIFFHUD_HARD",
                            "DIFFHUD_SILLY",
                            "DLC_CAMPAIGNTITLE",
                            "DLC_CAMPAIGN_PACK0_TITLE",
                            "DLC_CAMPAIGN_PACK1_TITLE",
                            "DLC_CAMPAIGN_PACK2_TITLE",
                            "DLC_CAMPAIGN_PACK3_TITLE",
                            "SET_DIFFICULTY",
                            "SKM_PICKMAP",
                            "SKM_OPTIONS",
                            "SKM_STARTCASH_BLUE",
                            "SKM_STARTCASH_GREEN",
                            "SKM_STARTCASH_ENEMY",
                            "SKM_BONUSCASH_BLUE",
                            "SKM_BONUSCASH_GREEN",
                            "SKM_BONUSCASH_ENEMY",
                            "SET_PICKSPEECH",
                            "SET_QUALITY_ON",
                            "SET_QUALITY_OFF",
                            "SET_FULLSCREEN_ON",
                            "SET_FULLSCREEN_OFF",
                            "SET_MISSIONINTROS_ON",
                            "SET_MISSIONINTROS_OFF",
                            "SET_UPKEEPS_ON",
                            "SET_UPKEEPS_OFF",
                            "SET_ZOOMBATTLES_ON",
                            "SET_ZOOMBATTLES_OFF",
                            "SET_INSTAMOVE_ON",
                            "SET_INSTAMOVE_OFF",
                            "SET_SPEECH_ON",
                            "SET_SPEECH_OFF",
                            "SET_WEATHER_ON",
                            "SET_WEATHER_OFF",
                            "DLC_SPEECH_ALLIED",
                            "DLC_SPEECH_ENEMY",
                            "DLC_SPEECH_PACK0_TITLE",
                            "DLC_SPEECH_PACK1_TITLE",
                            "DLC_SPEECH_PACK2_TITLE",
                            "DLC_SPEECH_PACK3_TITLE",
                            "DLC_SPEECH_PACK4_TITLE",
                            "DLC_SPEECH_PACK5_TITLE",
                            "ACH_PLEASETAP",
                            "ACH_POINTS"}) {
        // LookupString answers an unknown key with the text "No String", so that text is what
        // marks a key the archive lacks.
        EXPECT_NE(LookupString(key).ToUtf8(), "No String") << key;
    }
    auto& picker = static_cast<PickMapScreen&>(*TheScreens().pickMap);
    ScriptReader list;
    ASSERT_TRUE(list.Open(PickMapScreen::kListPath));
    int names = 0;
    // Counts the names straight from the archive's list, up to the first empty line, as an
    // independent figure for the picker's own count. Equal counts mean that no map was dropped for
    // its length or by the cap.
    while (!list.ReadLine().IsEmpty())
        ++names;
    ASSERT_GE(names, 2);
    EXPECT_EQ(picker.GetMapCount(), names);
    for (int i = 0; i < picker.GetMapCount(); ++i) {
        // The title falls back to the folder when there are no details, so a title that differs
        // proves they were found.
        EXPECT_NE(picker.GetMap(i).title.ToUtf8(), picker.GetMap(i).folder.ToUtf8()) << i; // details read
        EXPECT_GE(picker.GetMap(i).sizeClass, 0);
        EXPECT_LE(picker.GetMap(i).sizeClass, 2);
    }
    EXPECT_EQ(GetMapTitleEntry("Campaigns\\Skirmish\\NoSuchMap"), picker.GetMap(0).title.ToUtf8());
}

TEST_F(FrontEndScenario, ANewPlayerStartsASkirmishOnTheSecondMapWithThousandCash)
{
    Game& game = *program->game;
    ScreenSet& s = TheScreens();
    Passes(15);
    ASSERT_TRUE(s.mainMenu->IsActive());
    ClickControl(*s.mainMenu, MainMenuScreen::kPlay);
    ASSERT_TRUE(s.gameType->IsActive());
    ClickControl(*s.gameType, GameTypeScreen::kSkirmish);
    ClickControl(*s.gameType, GameTypeScreen::kStart);
    ASSERT_TRUE(s.skirmish->IsActive());
    ClickControl(*s.skirmish, 87);
    ASSERT_TRUE(s.pickMap->IsActive());
    auto& picker = static_cast<PickMapScreen&>(*s.pickMap);
    ASSERT_GE(picker.GetMapCount(), 2);
    // The second row of the list.
    GuiWindow* w = picker.GetWindow();
    auto* list = static_cast<GuiListBox*>(w->FindControl(PickMapScreen::kList));
    // Row 1 starts one row height below the list's top, and half a row more reaches its middle:
    // with rows 40 high, the click lands 60 below the top.
    Click(w->x + list->x + list->width / 2, w->y + list->y + list->GetRowHeight() + list->GetRowHeight() / 2);
    EXPECT_EQ(picker.GetCurrentMap().folder.ToUtf8(), picker.GetMap(1).folder.ToUtf8());
    EXPECT_NE(picker.GetCurrentMap().thumbnail, 0);
    ClickControl(picker, PickMapScreen::kSelect);
    ASSERT_TRUE(s.skirmish->IsActive());
    ClickControl(*s.skirmish, 86);
    ASSERT_TRUE(s.passPlayOptions->IsActive());
    // Blue's start cash: a press at the slider's right end.
    w = s.passPlayOptions->GetWindow();
    GuiControl* slider = w->FindControl(PassPlayOptionsScreen::kBlueStart);
    // Four pixels inside the right end, so the press still hits the slider but is close enough to
    // the end for the last position, worth 1000.
    Click(w->x + slider->x + slider->width - 4, w->y + slider->y + slider->height / 2);
    EXPECT_EQ(game.GetProfile()->GetCashOptions().blueStartCash, 1000);
    ClickControl(*s.passPlayOptions, PassPlayOptionsScreen::kDone);
    ASSERT_TRUE(s.skirmish->IsActive());
    ClickControl(*s.skirmish, 85);
    // Loading the map and reaching blue's turn takes a varying number of passes, so the test waits
    // for the turn itself, up to a limit of 3000. On a timeout the state and map path show how far
    // it got.
    ASSERT_TRUE(program->PassUntil([&] { return program->BluesTurn(); }, 3000))
        << game.GetGameState() << " " << game.GetProfile()->GetMapPath();
    EXPECT_EQ(game.GetProfile()->GetMapPath(), picker.GetMap(1).folder.ToUtf8());
    Team* blue = game.GetTeamList()->FindTeam(TEAM_BLUE);
    ASSERT_NE(blue, nullptr);
    // A lower bound, so cash received on top of the start amount does not fail the test.
    EXPECT_GE(blue->GetCash(), 1000);
}

// Plays the picker's whole list in one program, going back to the front end after each map. This
// also shows that a game can be left and another started without a restart.
TEST_F(FrontEndScenario, EveryListedMapStartsASkirmishFromThePicker)
{
    Game& game = *program->game;
    ScreenSet& s = TheScreens();
    auto& picker = static_cast<PickMapScreen&>(*s.pickMap);
    std::vector<int> classes;
    for (int i = 0; i < picker.GetMapCount(); ++i) {
        CloseAllGuiWindows();
        OpenScreen(*s.pickMap, SCREEN_PICK_MAP_SKIRMISH, 512, 384);
        Passes(15);
        auto* list = static_cast<GuiListBox*>(picker.GetWindow()->FindControl(PickMapScreen::kList));
        // Selects by index and calls the handler instead of clicking, which also works for rows
        // scrolled out of view.
        list->SetSelection(i);
        picker.OnButton(false, PickMapScreen::kList);
        ASSERT_EQ(picker.GetCurrentMap().folder.ToUtf8(), picker.GetMap(i).folder.ToUtf8());
        classes.push_back(picker.GetCurrentMap().sizeClass);
        ClickControl(picker, PickMapScreen::kSelect);
        ASSERT_TRUE(s.skirmish->IsActive());
        ClickControl(*s.skirmish, 85);
        ASSERT_TRUE(program->PassUntil([&] { return program->BluesTurn(); }, 3000)) << i;
        EXPECT_EQ(game.GetProfile()->GetMapPath(), picker.GetMap(i).folder.ToUtf8());
        // The next round opens a menu screen, so the game must be back in the front end first; two
        // passes are given for the change, and the state is then asserted.
        game.SetGameState(STATE_QUIT_TO_MENU);
        Passes(2);
        ASSERT_EQ(game.GetGameState(), STATE_FRONT_END);
    }
    // One map of each size class among the demo maps.
    for (int c : {0, 1, 2})
        EXPECT_NE(std::find(classes.begin(), classes.end(), c), classes.end()) << c;
}

TEST_F(FrontEndScenario, AltF4QuitsFromAMenu)
{
    Passes(15);
    ASSERT_TRUE(TheScreens().mainMenu->IsActive());
    // Goes on to the settings first, so the keys are tried on a menu other than the main one.
    ClickControl(*TheScreens().mainMenu, MainMenuScreen::kSettings);
    ASSERT_TRUE(TheScreens().settings->IsActive());
    pointer.SetKey(164, true); // left Alt
    // Alt gets a pass to itself, so it is already held when F4 goes down, and by itself it must
    // not end the program.
    EXPECT_TRUE(program->Pass(20.0));
    pointer.SetKey(115, true); // F4
    bool running = true;
    // Allows up to three passes for the quit to take effect, and stops at the first false so that
    // a program that has ended is not run again.
    for (int i = 0; i < 3 && running; ++i)
        running = program->Pass(20.0);
    EXPECT_FALSE(running);
}

#endif
