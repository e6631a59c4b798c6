#include "game/Profile.h"

Profile::Profile() = default;
