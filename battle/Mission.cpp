// The mission file's keyword tables and numbers.
#include "battle/Mission.h"

#include <charconv>
#include <cmath>

#include "core/AsciiText.h"

namespace {

// The index of each name is its WinLoseCondition value, so the order must follow the enum.
const char* const kConditionNames[WIN_LOSE_CONDITION_COUNT] = {
    "WLC_NULL",
    "WLC_CHEAT",
    "WLC_NO_ALLIED_ENGINEER",
    "WLC_NO_ENEMY_HQ",
    "WLC_NO_ALLIED_HQ",
    "WLC_NO_ALLIED_SUPERSOLDIER",
    "WLC_NO_ENEMY_SUPERSOLDIER",
    "WLC_NO_ALLIED_GENERAL",
    "WLC_NO_ENEMY_GENERAL",
    "WLC_NO_ALLIED_UNITS",
    "WLC_NO_ENEMY_UNITS",
    "WLC_REACHTILE_GENERAL",
    "WLC_REACHTILE_SUPERSOLDIER",
    "WLC_REACHTILE_ANY",
    "WLC_UNABLE_TO_TAKE_A_TURN",
    "WLC_SURVIVOR_FAIL",
    "WLC_NO_ENEMY_STRUCTURES",
    "WLC_NO_ALLIED_STRUCTURES",
    "WLC_NO_ENEMY_SHOPS",
    "WLC_NO_ALLIED_SHOPS",
    "WLC_ALL_ENEMY_STRUCTURES",
    "WLC_ALL_ALLIED_STRUCTURES",
    "WLC_CASHGRAB",
    "WLC_NO_ALLIED_SKIRMISH",
};

const char* const kAiKeys[AI_CONFIG_KEYS] = {
    "AICFG_ENGINEER_AGRO",  "AICFG_FUNDS_DONATION", "AICFG_LANDUNITS_RATIO",
    "AICFG_AIRUNITS_RATIO", "AICFG_SEAUNITS_RATIO", "AICFG_OFFENCE_AGGRO",
};
// Runs parallel to kAiKeys: the index that ParseAiConfigKey returns picks the default here, such
// as 0.4 for key 0.
const float kAiDefaults[AI_CONFIG_KEYS] = {0.4f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};

const char* const kTeamIds[] = {"TEAM_NEUTRAL", "TEAM_ALLY1", "TEAM_ALLY2", "TEAM_ALLY3", "TEAM_ENEMY"};
const char* const kDirections[] = {"TD_ABOVE", "TD_RIGHTUP", "TD_RIGHTDN",
                                   "TD_BELOW", "TD_LEFTDN",  "TD_LEFTUP"};
// ParseUnitType returns the index plus one, so a new type belongs at the end or the later numbers
// shift.
const char* const kUnitTypes[] = {
    "UT_TROOPER",   "UT_ENGINEER", "UT_LIGHT_TANK", "UT_MED_TANK",  "UT_HEAVY_TANK",   "UT_MLRS",
    "UT_ARTILLERY", "UT_APC",      "UT_TRUCK",      "UT_FERRY",     "UT_SKYHOOK",      "UT_BOMBER",
    "UT_FIGHTER",   "UT_SNIPER",   "UT_ANTIAIR",    "UT_GRENADIER", "UT_GRUNT",        "UT_SUBMARINE",
    "UT_DESTROYER", "UT_CRUISER",  "UT_AEGIS",      "UT_GENERAL",   "UT_SUPERSOLDIER", "UT_DOOR",
};

template <size_t N> int FindKeyword(const char* const (&table)[N], std::string_view text, int none)
{
    // Case is ignored and the first match wins; the caller chooses a value for no match that its
    // table cannot produce, or one that means none.
    for (size_t i = 0; i < N; ++i)
        if (EqualsNoCaseAscii(text, table[i]))
            return int(i);
    return none;
}

} // namespace

int ParseWinLoseCondition(std::string_view text)
{
    int id = FindKeyword(kConditionNames, text, WLC_NULL);
    // These names are in the table, so GetWinLoseConditionName can still print them, but text that
    // asks for them is read as no condition.
    if (id == WLC_CHEAT || id == WLC_UNABLE_TO_TAKE_A_TURN || id == WLC_SURVIVOR_FAIL)
        return WLC_NULL;
    return id;
}

std::string_view GetWinLoseConditionName(int id)
{
    // The view points at a string literal, so it stays valid for the whole run.
    return id >= 0 && id < WIN_LOSE_CONDITION_COUNT ? kConditionNames[id] : "";
}

int ParseAiConfigKey(std::string_view text)
{
    return FindKeyword(kAiKeys, text, -1);
}

float GetDefaultAiConfig(int key)
{
    return key >= 0 && key < AI_CONFIG_KEYS ? kAiDefaults[key] : 0.0f;
}

int ParseTeamId(std::string_view text)
{
    return FindKeyword(kTeamIds, text, 5);
}

int ParseTurnDirection(std::string_view text)
{
    return FindKeyword(kDirections, text, 6);
}

int ParseUnitType(std::string_view text)
{
    int i = FindKeyword(kUnitTypes, text, -1);
    // Zero is kept for no match: "UT_TROOPER" gives 1 and "UT_DOOR" 24.
    return i < 0 ? 0 : i + 1;
}

double ParseMissionNumber(std::string_view text)
{
    // As atof reads it, but with the C locale's decimal point whatever the user's locale.
    size_t i = 0;
    // from_chars skips no blanks and accepts no leading plus, so both are passed over by hand.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    double v = 0.0;
    // Reading stops at the first character that does not fit, so "12abc" gives 12 and "1,5" gives
    // 1.
    std::from_chars_result r = std::from_chars(text.data() + i, text.data() + text.size(), v);
    // Covers text without a number as well as values out of a double's range.
    if (r.ec != std::errc())
        return 0.0;
    // from_chars also accepts "inf" and "nan", which must not reach the caller.
    return std::isfinite(v) ? v : 0.0;
}
