// The mission file's vocabulary: win and lose conditions, the computer player's configuration
// keys and the script keyword tables shared with the unlock list.
#pragma once

#include <cstdint>
#include <string_view>

#include "battle/HexCoord.h"
#include "core/EngineString.h"

enum WinLoseCondition : int32_t
{
    WLC_NULL = 0,
    WLC_CHEAT = 1,
    WLC_NO_ALLIED_ENGINEER = 2,
    WLC_NO_ENEMY_HQ = 3,
    WLC_NO_ALLIED_HQ = 4,
    WLC_NO_ALLIED_SUPERSOLDIER = 5,
    WLC_NO_ENEMY_SUPERSOLDIER = 6,
    WLC_NO_ALLIED_GENERAL = 7,
    WLC_NO_ENEMY_GENERAL = 8,
    WLC_NO_ALLIED_UNITS = 9,
    WLC_NO_ENEMY_UNITS = 10,
    WLC_REACHTILE_GENERAL = 11,
    WLC_REACHTILE_SUPERSOLDIER = 12,
    WLC_REACHTILE_ANY = 13,
    WLC_UNABLE_TO_TAKE_A_TURN = 14,
    WLC_SURVIVOR_FAIL = 15,
    WLC_NO_ENEMY_STRUCTURES = 16,
    WLC_NO_ALLIED_STRUCTURES = 17,
    WLC_NO_ENEMY_SHOPS = 18,
    WLC_NO_ALLIED_SHOPS = 19,
    WLC_ALL_ENEMY_STRUCTURES = 20,
    WLC_ALL_ALLIED_STRUCTURES = 21,
    WLC_CASHGRAB = 22,
    WLC_NO_ALLIED_SKIRMISH = 23,
};
inline constexpr int WIN_LOSE_CONDITION_COUNT = 24;
inline constexpr int WIN_LOSE_LIST_SIZE = 24;
inline constexpr int AI_CONFIG_KEYS = 6;

// 0 for text that is no condition, and for the four that a file cannot ask for (null, cheat,
// unable to take a turn, survivor fail).
int ParseWinLoseCondition(std::string_view text);
// The keyword; "" for ids outside 0..23.
std::string_view GetWinLoseConditionName(int id);
// 0..5, -1 when not recognised.
int ParseAiConfigKey(std::string_view text);
float GetDefaultAiConfig(int key);

// Script and unlock keyword tables; no match: 5, 6 and 0.
int ParseTeamId(std::string_view text);
int ParseTurnDirection(std::string_view text);
int ParseUnitType(std::string_view text);

// A decimal number read in the C locale; 0 when the text is none or not finite.
double ParseMissionNumber(std::string_view text);

// One entry of a win or lose list. A reach-tile hex is parsed once when the file is read; an
// entry whose hex is missing or off the map is never met.
struct WinLoseEntry
{
    int id = WLC_NULL;
    EngineString parameter;
    HexCoord hex = NO_HEX;
    int amount = 0;
};
