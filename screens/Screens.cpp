// The factory of the screen singletons and the installer that hands them to the game.
#include "screens/Screens.h"

#include "battle/Level.h"
#include "battle/TeamList.h"
#include "game/Game.h"
#include "game/ScreenEntryPoints.h"
#include "screens/BattleBars.h"
#include "screens/BattleMenus.h"
#include "screens/ComicScreen.h"
#include "screens/FrontEndScreens.h"
#include "screens/MoveChoicePopup.h"
#include "screens/PlaceholderScreens.h"
#include "screens/ResultScreens.h"
#include "screens/SaveLoadScreen.h"
#include "screens/ShopScreen.h"

#include <memory>

namespace {

// Plain pointers that own nothing; g_owned holds the objects. Before CreateScreens and after
// DestroyScreens they are null, which is why the functions below test their slot first.
ScreenSet g_screens;
// Owned in creation order; deleted in the reverse.
std::unique_ptr<ScreenWindow> g_owned[kScreenCount];
// Makes a second CreateScreens do nothing. DestroyScreens clears it, so the set can be built
// again.
bool g_created = false;

// InstallScreens hands out the addresses of these two hosts, so they have to outlive any use of
// the table; as statics they last until the program ends.
ScreenButtonBarHost g_buttonBarHost;
ScreenStatusBarHost g_statusBarHost;

// Builds a T, stores its address in the typed slot and passes ownership to g_owned. Moving the
// unique_ptr does not move the object, so the slot stays valid. It is filled only after T's
// constructor has returned, so the constructor cannot find itself there.
template <class T, class P> void Make(int index, P*& slot)
{
    auto screen = std::make_unique<T>();
    slot = screen.get();
    g_owned[index] = std::move(screen);
}

void OpenBars()
{
    if (g_screens.statusBar)
        g_screens.statusBar->SetActive(true, false);
    if (g_screens.buttonBar)
        g_screens.buttonBar->SetActive(true, false);
}

void HideBars()
{
    if (g_screens.statusBar)
        g_screens.statusBar->RequestHide();
    if (g_screens.buttonBar)
        g_screens.buttonBar->RequestHide();
}

void ToggleBars()
{
    // While the game is paused a menu shows: bars opened under it would let a second menu open.
    Game* game = Game::Instance();
    if (game && game->IsPaused())
        return;
    if (g_screens.statusBar)
        g_screens.statusBar->Toggle();
    if (g_screens.buttonBar)
        g_screens.buttonBar->Toggle();
}

void ShowMoveChoices(int x, int y)
{
    if (g_screens.moveChoice)
        g_screens.moveChoice->Show(x, y);
}

void AddMoveChoice(MoveChoice choice)
{
    if (g_screens.moveChoice)
        g_screens.moveChoice->AddChoice(choice);
}

MoveChoice GetMoveChoice()
{
    const int c = g_screens.moveChoice ? g_screens.moveChoice->GetChoice() : 0;
    // A value outside MC_CANCEL to MC_ATTACK, or the 0 used without a popup, is checked before the
    // cast and becomes MC_NONE if it does not fit.
    return c >= MC_CANCEL && c <= MC_ATTACK ? MoveChoice(c) : MC_NONE;
}

void CloseMoveChoices()
{
    if (g_screens.moveChoice)
        g_screens.moveChoice->SetActive(false, false);
}

bool IsMoveChoiceOpen()
{
    return g_screens.moveChoice && g_screens.moveChoice->IsActive();
}

void ShowMissionLose()
{
    // The cast is unchecked. It holds because CreateScreens puts a MissionLoseScreen in this slot;
    // a different class there needs a change here too. The same goes for the two result screens
    // below.
    if (auto* s = static_cast<MissionLoseScreen*>(g_screens.missionLose))
        s->Show();
}

void ShowGameOver()
{
    if (auto* s = static_cast<GameOverScreen*>(g_screens.gameOver))
        s->Show();
}

// medal and turns as the main loop has them: outside a survivor mission the screen shows the
// days still left within the medal's window, and the title of the mission's record.
void ShowMissionWin(int medal, int turns)
{
    auto* s = static_cast<MissionWinScreen*>(g_screens.missionWin);
    if (!s)
        return;
    Game* game = Game::Instance();
    Level* level = game ? game->GetLevel() : nullptr;
    Campaign* campaign = game ? game->GetCampaign() : nullptr;
    int number = turns;
    // A missing level counts as no survivor mission. Without a campaign or a team list the number
    // stays at turns.
    if (!(level && level->IsSurvivorMode()) && campaign && game->GetTeamList())
        number = campaign->MedalDaysLeft(game->GetTeamList()->GetDay());
    // Without a campaign the title is an empty string.
    s->Show(medal, number, campaign ? campaign->GetCurrentMissionRecord().title : std::string());
}

} // namespace

PlainMenuScreen::PlainMenuScreen()
{
    // The corner at 0, 0 is only a start value: when the zoom ends, MenuScreen::Draw places the
    // window around the screen's middle.
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
}

ScreenSet& TheScreens()
{
    return g_screens;
}

ScreenWindow* ScreenAt(int index)
{
    // Null for an index out of range, and also for a valid one while the screens do not exist.
    return index >= 0 && index < kScreenCount ? g_owned[index].get() : nullptr;
}

void CreateScreens()
{
    if (g_created)
        return;
    // Set before the first screen is made, so a call that came back in from a constructor would
    // return at once.
    g_created = true;
    ScreenSet& s = g_screens;
    // i numbers the screens in creation order, 0 to 25 here. That number is the index for ScreenAt
    // and fixes the order of deletion. Make does not check it, so a screen added here needs room
    // in kScreenCount.
    int i = 0;
    Make<PlayButtonBar>(i++, s.playBar);
    Make<TopStatusBar>(i++, s.statusBar);
    Make<InGameButtonBar>(i++, s.buttonBar);
    Make<PauseScreen>(i++, s.pause);
    Make<TurnMenuScreen>(i++, s.turnMenu);
    Make<ConfirmScreen>(i++, s.confirm);
    Make<ShopScreen>(i++, s.shop);
    Make<MoveChoicePopup>(i++, s.moveChoice);
    Make<MainMenuScreen>(i++, s.mainMenu);
    Make<GameTypeScreen>(i++, s.gameType);
    Make<DifficultyScreen>(i++, s.difficulty);
    Make<ComicScreen>(i++, s.comic);
    Make<MissionWinScreen>(i++, s.missionWin);
    Make<GameOverScreen>(i++, s.gameOver);
    Make<SkirmishScreen>(i++, s.skirmish);
    Make<MissionLoseScreen>(i++, s.missionLose);
    Make<SettingsScreen>(i++, s.settings);
    Make<PassPlayOptionsScreen>(i++, s.passPlayOptions);
    Make<CreditsScreen>(i++, s.credits);
    Make<ObjectiveScreen>(i++, s.objective);
    Make<SpeechPickerScreen>(i++, s.speechPicker);
    Make<CampaignPickerScreen>(i++, s.campaignPicker);
    Make<PassAndPlayScreen>(i++, s.passAndPlay);
    Make<SaveLoadScreen>(i++, s.saveLoad);
    Make<PickMapScreen>(i++, s.pickMap);
    Make<AchievementsScreen>(i++, s.achievements);
}

void DestroyScreens()
{
    // The slots are cleared before any object is deleted, so a destructor that reaches one of the
    // functions above finds null and not a pointer to a deleted screen.
    g_screens = ScreenSet{};
    // Backwards, so that a screen goes before those made earlier; the play bar, at index 0, is the
    // last.
    for (int i = kScreenCount - 1; i >= 0; --i)
        g_owned[i].reset();
    g_created = false;
}

// Several types can lead to one object: the four shops share s.shop, and load and save share
// s.saveLoad. OpenScreen stores the type in the screen, which is how the uses are told apart.
MenuScreen* ScreenForType(int type)
{
    const ScreenSet& s = g_screens;
    switch (type) {
    case SCREEN_SETTINGS_FROM_MENU:
    case SCREEN_SETTINGS_FROM_PAUSE:
        return s.settings;
    case SCREEN_AIRPORT_SHOP:
    case SCREEN_BARRACKS_SHOP:
    case SCREEN_FACTORY_SHOP:
    case SCREEN_DOCKYARD_SHOP:
        return s.shop;
    case SCREEN_MAIN_MENU:
        return s.mainMenu;
    case SCREEN_PAUSE:
        return s.pause;
    case SCREEN_MISSION_WIN:
        return s.missionWin;
    case SCREEN_MISSION_LOSE:
        return s.missionLose;
    case SCREEN_CREDITS:
        return s.credits;
    case SCREEN_OBJECTIVE:
        return s.objective;
    case SCREEN_TURN_MENU:
        return s.turnMenu;
    case SCREEN_SPEECH_PICKER:
        return s.speechPicker;
    case SCREEN_CAMPAIGN_PICKER:
        return s.campaignPicker;
    case SCREEN_GAME_TYPE:
        return s.gameType;
    case SCREEN_PASS_AND_PLAY:
        return s.passAndPlay;
    case SCREEN_SKIRMISH_OPTIONS:
        return s.skirmish;
    case SCREEN_PICK_MAP_PASS_AND_PLAY:
    case SCREEN_PICK_MAP_SKIRMISH:
        return s.pickMap;
    case SCREEN_CASH_OPTIONS_PASS_AND_PLAY:
    case SCREEN_CASH_OPTIONS_SKIRMISH:
        return s.passPlayOptions;
    case SCREEN_LOAD:
    case SCREEN_SAVE:
        return s.saveLoad;
    case SCREEN_ACHIEVEMENTS:
        return s.achievements;
    case SCREEN_CONFIRM:
        return s.confirm;
    case SCREEN_DIFFICULTY:
        return s.difficulty;
    default:
        // The battle bars, the play bar, the move popup, the comic and the game-over screen have
        // no type here and cannot be opened through OpenScreenByType.
        return nullptr;
    }
}

void OpenScreenByType(int type, int x, int y)
{
    // An unknown type, or a call before the screens exist, is ignored without a sound or a
    // message.
    if (MenuScreen* screen = ScreenForType(type))
        OpenScreen(*screen, type, x, y);
}

void RelayoutScreens(int width, int height)
{
    // Only these three are told about a new size. MenuScreen::Draw reads the screen metrics itself
    // whenever it places a panel or title.
    if (g_screens.buttonBar)
        g_screens.buttonBar->Relayout(width);
    if (g_screens.comic)
        g_screens.comic->Relayout(width, height);
    // The slot's type does not offer this Relayout, hence the cast. A dynamic_cast of a null slot
    // gives null, so one test covers both cases.
    if (auto* bar = dynamic_cast<PlayButtonBar*>(g_screens.playBar))
        bar->Relayout(width, height);
}

void InstallScreens()
{
    // Works on a copy of the current table, so entries not assigned below keep their values.
    // Nothing takes effect until the copy is handed back at the end.
    ScreenEntryPoints e = GetScreenEntryPoints();
    // Installing makes no screens; the game does that later by calling this entry.
    e.createScreens = CreateScreens;
    e.destroyScreens = DestroyScreens;
    e.openScreen = OpenScreenByType;
    e.closeAllWindows = CloseAllGuiWindows;
    e.openBattleBars = OpenBars;
    e.hideBattleBars = HideBars;
    e.toggleBattleBars = ToggleBars;
    e.relayout = RelayoutScreens;
    // The result screens.
    e.showMissionLose = ShowMissionLose;
    e.showGameOver = ShowGameOver;
    e.showMissionWin = ShowMissionWin;
    e.showMoveChoices = ShowMoveChoices;
    e.addMoveChoice = AddMoveChoice;
    e.getMoveChoice = GetMoveChoice;
    e.closeMoveChoices = CloseMoveChoices;
    e.isMoveChoiceOpen = IsMoveChoiceOpen;
    // The front end's entries.
    e.openPlayBar = OpenPlayBarEntry;
    e.selectMap = SelectMapEntry;
    e.getMapTitle = GetMapTitleEntry;
    // The table keeps plain pointers to the two static hosts and does not own them.
    e.buttonBarHost = &g_buttonBarHost;
    e.statusBarHost = &g_statusBarHost;
    InstallScreenEntryPoints(e);
}
