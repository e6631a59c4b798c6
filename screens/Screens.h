// The screen singletons, made once at boot by CreateScreens (in the order below, which is also
// the GUI registry's order, so the order the GUI routes the pointer and draws in) and deleted
// at exit by DestroyScreens, and the installer that hands them to the game.
#pragma once

class ScreenWindow;
class MenuScreen;
class TopStatusBar;
class InGameButtonBar;
class PauseScreen;
class TurnMenuScreen;
class ConfirmScreen;
class MoveChoicePopup;
class ComicScreen;

struct ScreenSet
{
    MenuScreen* playBar = nullptr;
    TopStatusBar* statusBar = nullptr;
    InGameButtonBar* buttonBar = nullptr;
    PauseScreen* pause = nullptr;
    TurnMenuScreen* turnMenu = nullptr;
    ConfirmScreen* confirm = nullptr;
    MenuScreen* shop = nullptr;
    MoveChoicePopup* moveChoice = nullptr;
    MenuScreen* mainMenu = nullptr;
    MenuScreen* gameType = nullptr;
    MenuScreen* difficulty = nullptr;
    ComicScreen* comic = nullptr;
    MenuScreen* missionWin = nullptr;
    MenuScreen* gameOver = nullptr;
    MenuScreen* skirmish = nullptr;
    MenuScreen* missionLose = nullptr;
    MenuScreen* settings = nullptr;
    MenuScreen* passPlayOptions = nullptr;
    MenuScreen* credits = nullptr;
    MenuScreen* objective = nullptr;
    MenuScreen* speechPicker = nullptr;
    MenuScreen* campaignPicker = nullptr;
    MenuScreen* passAndPlay = nullptr;
    MenuScreen* saveLoad = nullptr;
    MenuScreen* pickMap = nullptr;
    MenuScreen* achievements = nullptr;
};

inline constexpr int kScreenCount = 26;

// The singletons (all null before CreateScreens and after DestroyScreens).
ScreenSet& TheScreens();
// In creation order; null entries before CreateScreens.
ScreenWindow* ScreenAt(int index);

// Makes every screen, closed. A second call without DestroyScreens does nothing.
void CreateScreens();
void DestroyScreens();

// The menu screen that opens as a type (null for a type without one).
MenuScreen* ScreenForType(int type);
// OpenScreen of the type's screen; nothing for a type without one.
void OpenScreenByType(int type, int x, int y);
// Re-lays what depends on the screen size.
void RelayoutScreens(int width, int height);

// Fills the game's screen entry points and the move-choice seam with the screens'.
void InstallScreens();
