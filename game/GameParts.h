// The game's presentation parts and player records, gathered for the game object: the profile,
// the achievements, the campaign, the saved battles, the camera controller, the human turn
// input, the turn announcer, the message banner, the turn-start queue and the unit info panel.
#pragma once

#include "game/Achievements.h"
#include "game/CameraController.h"
#include "game/Campaign.h"
#include "game/MessageBanner.h"
#include "game/Profile.h"
#include "game/SavedBattles.h"
#include "game/TurnAnnouncer.h"
#include "game/TurnInput.h"
#include "game/TurnStartQueue.h"
#include "game/UnitInfoPanel.h"
