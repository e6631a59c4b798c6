// Feeds arbitrary text to the mission reader, then evaluates both lists over a small battle and
// asks every configuration key in every mode.
#include <cmath>
#include <cstdlib>

#include "FuzzBattle.h"

// Loads the input as a mission, evaluates its win and lose lists, then queries the settings and
// buyable types. Condition results must stay within the condition count, and settings must be
// finite.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBattle b;
    ScriptReader reader;
    FuzzBattle::Open(reader, data, size);
    b.level->LoadMissionFrom(reader);
    if (b.level->GetConditionCount(true) > WIN_LOSE_LIST_SIZE ||
        b.level->GetConditionCount(false) > WIN_LOSE_LIST_SIZE)
        std::abort();
    for (int pass = 0; pass < 2; ++pass) {
        int win = b.level->EvaluateWinLose(true);
        int lose = b.level->EvaluateWinLose(false);
        if (win < 0 || win >= WIN_LOSE_CONDITION_COUNT || lose < 0 || lose >= WIN_LOSE_CONDITION_COUNT)
            std::abort();
        b.level->CheckOpponentHqLost();
        // Teams appear between the passes, so the conditions are evaluated once without them and
        // once with them.
        if (pass == 0)
            b.level->CreateTeams(*b.list);
    }
    // The mode changes on the host with no reload, so one loaded mission answers for each mode.
    // Keys start at -1 and include AI_CONFIG_KEYS itself.
    for (GameMode mode : {GAME_MODE_CAMPAIGN, GAME_MODE_PASS_AND_PLAY, GAME_MODE_SKIRMISH, GameMode(7)}) {
        b.game.mode = mode;
        for (int key = -1; key <= AI_CONFIG_KEYS; ++key)
            if (!std::isfinite(b.level->GetAiConfig(key)))
                std::abort();
        for (int t = 0; t <= UNIT_TYPE_COUNT; ++t)
            b.level->IsUnitTypeBuyable(UnitType(t));
    }
    return 0;
}
