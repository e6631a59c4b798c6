// The screens that later work fills in, made now as plain menus so that the factory, the
// registry and the flows between screens stand complete: each opens, zooms and shows its
// panel and title, and has no buttons yet.
#pragma once

#include "screens/ScreenWindow.h"

// A full-screen menu with no controls of its own.
class PlainMenuScreen : public MenuScreen
{
public:
    PlainMenuScreen();
};

// The front end.
class PlayButtonBar : public PlainMenuScreen
{
};
class MainMenuScreen : public PlainMenuScreen
{
};
class GameTypeScreen : public PlainMenuScreen
{
};
class DifficultyScreen : public PlainMenuScreen
{
};
class SkirmishScreen : public PlainMenuScreen
{
};
class SettingsScreen : public PlainMenuScreen
{
};
class PassPlayOptionsScreen : public PlainMenuScreen
{
};
class CreditsScreen : public PlainMenuScreen
{
};
class SpeechPickerScreen : public PlainMenuScreen
{
};
class CampaignPickerScreen : public PlainMenuScreen
{
};
class PassAndPlayScreen : public PlainMenuScreen
{
};
class PickMapScreen : public PlainMenuScreen
{
};
class AchievementsScreen : public PlainMenuScreen
{
};

// The shop, the results and the save screen.
class ShopScreen : public PlainMenuScreen
{
};
class MissionWinScreen : public PlainMenuScreen
{
};
class GameOverScreen : public PlainMenuScreen
{
};
class MissionLoseScreen : public PlainMenuScreen
{
};
class ObjectiveScreen : public PlainMenuScreen
{
};
class SaveLoadScreen : public PlainMenuScreen
{
};
