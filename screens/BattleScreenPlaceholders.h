// The shop, the result screens, the objective and the save screen, as plain menus until they
// are built.
#pragma once

#include "screens/PlainMenuScreen.h"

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
