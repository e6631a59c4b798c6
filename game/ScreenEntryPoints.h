// What the game flow calls of the screens: opening a screen by type, the three result screens,
// the top status bar and the in-battle button bar, the map picker's choice, making and laying
// out the screens. The screens install the table when they exist; until then every entry is
// empty and a call does nothing.
#pragma once

#include <string>
#include <string_view>

// The screen types the game flow opens (SCREEN_MAIN_MENU, SCREEN_CREDITS, ...).
#include "battle/BattleHosts.h"

// The move-choice popup's choices, in the caption order of its buttons.
enum MoveChoice : int
{
    MC_NONE = 0,
    MC_CANCEL = 1,
    MC_MOVEOVER = 2,
    MC_MOVEUNDER = 3,
    MC_SELECTTAPPED = 4,
    MC_PICKUP = 5,
    MC_EMBARK = 6,
    MC_DISEMBARK = 7,
    MC_MOVEHERE = 8,
    MC_ATTACK = 9,
};

struct ScreenEntryPoints
{
    // OpenScreen(type, start point).
    void (*openScreen)(int type, int x, int y) = nullptr;
    void (*showMissionLose)() = nullptr;
    void (*showGameOver)() = nullptr;
    void (*showMissionWin)(int medal, int turns) = nullptr;
    // The top status bar and the in-battle button bar: open, slide out, toggle.
    void (*openBattleBars)() = nullptr;
    void (*hideBattleBars)() = nullptr;
    void (*toggleBattleBars)() = nullptr;
    // The front end's play-button bar.
    void (*openPlayBar)() = nullptr;
    void (*closeAllWindows)() = nullptr;
    // PickMapScreen::SelectMap.
    void (*selectMap)(std::string_view mapPath) = nullptr;
    void (*createScreens)() = nullptr;
    void (*destroyScreens)() = nullptr;
    // The move-choice popup: open at a screen point with no choices, add one, read the choice
    // clicked (MC_NONE while none), close, and whether it is open.
    void (*showMoveChoices)(int x, int y) = nullptr;
    void (*addMoveChoice)(MoveChoice choice) = nullptr;
    MoveChoice (*getMoveChoice)() = nullptr;
    void (*closeMoveChoices)() = nullptr;
    bool (*isMoveChoiceOpen)() = nullptr;
    // After a change of the screen size.
    void (*relayout)(int width, int height) = nullptr;
    // The bars' seams every battle's hosts get (null: the neutral defaults).
    ButtonBarHost* buttonBarHost = nullptr;
    StatusBarHost* statusBarHost = nullptr;

    // Saved battles: the map list's title of a map folder.
    std::string (*getMapTitle)(std::string_view mapPath) = nullptr;
};

// The installed table; all entries empty until the screens install theirs.
const ScreenEntryPoints& GetScreenEntryPoints();
void InstallScreenEntryPoints(const ScreenEntryPoints& entries);
