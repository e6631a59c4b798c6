// The screens not built yet, each a plain menu.
#pragma once

#include "screens/BattleScreenPlaceholders.h"
#include "screens/FrontEndPlaceholders.h"
