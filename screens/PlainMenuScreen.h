// A full-screen menu with no controls of its own: the screens that later work fills in are made
// as these, so that the factory, the registry and the flows between screens stand complete:
// each opens, zooms and shows its panel and title, and has no buttons yet.
#pragma once

#include "screens/ScreenWindow.h"

class PlainMenuScreen : public MenuScreen
{
public:
    PlainMenuScreen();
};
