// The screens not built yet, each a plain menu.
#pragma once

#include "screens/FrontEndPlaceholders.h"
