// The front end's screens, as plain menus until they are built.
#pragma once

#include "screens/PlainMenuScreen.h"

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
