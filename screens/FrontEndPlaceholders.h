// The front end's screens are built (screens/FrontEndScreens.h); nothing stands in for them.
#pragma once

#include "screens/PlainMenuScreen.h"
