// The constants of the combat rules, for the rules themselves (UnitCombat.cpp), the overhead
// display and the computer player.
#pragma once

#include "units/UnitBase.h"

// Promotion levels come from saves too: anything outside 0..2 reads as the nearest level.
inline constexpr int ClampPromotion(int promotion)
{
    return promotion < 0 ? 0 : promotion > UNIT_MAX_PROMOTION ? UNIT_MAX_PROMOTION : promotion;
}

// By the profile's difficulty 0..3 (easy .. silly; clamped): 1.0, 1.2, 1.4, 1.8. Applied in a
// campaign to hits on the player's side.
float CombatDifficultyMultiplier(int difficulty);
// By promotion level (clamped): 1.0, 1.5, 2.5.
float CombatPromotionMultiplier(int promotion);
// A share of a unit in whole hundredths, rounded up: what a hit takes and shows. Negative or
// not finite counts 0, above 1.0 as 1.0.
int CombatHundredths(float share);

// Kills that promote: the 3rd to level 1, the 8th to level 2 (never the General).
inline constexpr int COMBAT_FIRST_PROMOTION_KILLS = 3;
inline constexpr int COMBAT_SECOND_PROMOTION_KILLS = 8;
