// The mission file and the win and lose conditions: every id against a battle set up for it,
// the file's edge cases and the mended readings.
#include <gtest/gtest.h>

#include "LevelFixture.h"

namespace {

// The tests feed mission text to a LevelWorld through Mission, then ask its level what was kept or
// which condition holds. The boolean on GetConditionCount, GetCondition and EvaluateWinLose picks
// the list: true for the win list, false for the lose list. Evaluation looks at the battle as it
// stands, so those tests first place the teams, units, structures or cash their conditions depend
// on. EvaluateWinLose gives the id of a met condition, or 0 when none is met.
HexCoord H(int c, int r)
{
    return MakeHexCoord(c, r);
}

// Both condition lists mix a bare entry with one that carries a parameter after a comma, so a hex
// and an amount are each read once.
const char* kFixture = R"([GAMEMODE]
SURVIVOR,0
[WIN]
WLC_NO_ENEMY_UNITS
WLC_REACHTILE_ANY,C5
[ENDWIN]
[LOSE]
WLC_CASHGRAB,5000
WLC_NO_ALLIED_UNITS
[ENDLOSE]
[UNLOCK]
UT_SNIPER
UT_APC
[ENDUNLOCK]
[AICONFIG]
AICFG_OFFENCE_AGGRO,1.5
AICFG_ENGINEER_AGRO,0.2
[ENDAICONFIG]
)";

TEST(Mission, ReadsTheFixture)
{
    LevelWorld w;
    w.Mission(kFixture);
    // SURVIVOR,0 leaves the mode off, which is why the win list below is kept; a survivor mission
    // would drop it.
    EXPECT_FALSE(w.level->IsSurvivorMode());
    ASSERT_EQ(w.level->GetConditionCount(true), 2);
    EXPECT_EQ(w.level->GetCondition(true, 1).id, WLC_REACHTILE_ANY);
    HexCoord c5;
    ASSERT_TRUE(ParseHexCoord("C5", c5));
    EXPECT_EQ(w.level->GetCondition(true, 1).hex, c5);
    ASSERT_EQ(w.level->GetConditionCount(false), 2);
    EXPECT_EQ(w.level->GetCondition(false, 0).amount, 5000);
    EXPECT_TRUE(w.level->IsUnitTypeBuyable(UT_SNIPER));
    EXPECT_TRUE(w.level->IsUnitTypeBuyable(UT_APC));
    // The fixture does not list UT_GRUNT, so it is buyable without an unlock line, while UT_BOMBER
    // is not.
    EXPECT_TRUE(w.level->IsUnitTypeBuyable(UT_GRUNT));
    EXPECT_FALSE(w.level->IsUnitTypeBuyable(UT_BOMBER));
    EXPECT_FLOAT_EQ(w.level->GetAiConfig(5), 1.5f);
    EXPECT_FLOAT_EQ(w.level->GetAiConfig(0), 0.2f);
    // Keys 2 and 6 are not in the fixture and show the values an unset key holds, which differ
    // from key to key: 1 and 0.
    EXPECT_FLOAT_EQ(w.level->GetAiConfig(2), 1.0f);
    EXPECT_EQ(w.level->GetAiConfig(6), 0.0f);
    // The team list's cheapest-price queries ask the level.
    EXPECT_TRUE(w.list->GetBuyableTest()(UT_SNIPER));
    EXPECT_FALSE(w.list->GetBuyableTest()(UT_SUBMARINE));
}

TEST(Mission, EdgeCases)
{
    // An unreadable entry ends its own section but keeps what came before it, so UT_SNIPER stays
    // unlocked, and the WIN list with WLC_BOGUS second keeps one entry while LOSE is still read. A
    // list without its end marker keeps nothing. Survivor mode suppresses WIN even when GAMEMODE
    // comes last in the text, so the order of sections must not matter.
    const struct
    {
        const char* what;
        const char* text;
        int wins, loses;
        uint32_t unlockMask;
        bool survivor;
    } cases[] = {
        {"unknown unit ends the unlocks", "[UNLOCK]\nUT_SNIPER\nUT_NOTHING\nUT_APC\n[ENDUNLOCK]\n", 0, 0,
         LEVEL_START_UNLOCKS | (1u << UT_SNIPER), false},
        {"unknown condition ends its list only",
         "[WIN]\nWLC_NO_ENEMY_UNITS\nWLC_BOGUS\nWLC_NO_ENEMY_HQ\n[ENDWIN]\n[LOSE]\nWLC_NO_ALLIED_UNITS\n["
         "ENDLOSE]\n",
         1, 1, LEVEL_START_UNLOCKS, false},
        {"survival skips WIN", "[GAMEMODE]\nSURVIVOR,5\n[WIN]\nWLC_NO_ENEMY_UNITS\n[ENDWIN]\n", 0, 0,
         LEVEL_START_UNLOCKS, true},
        {"sections in any order",
         "[LOSE]\nWLC_NO_ALLIED_UNITS\n[ENDLOSE]\n[WIN]\nWLC_NO_ENEMY_UNITS\n[ENDWIN]\n[GAMEMODE]\nSURVIVOR,"
         "2\n",
         0, 1, LEVEL_START_UNLOCKS, true},
        {"no sections", "// nothing\n", 0, 0, LEVEL_START_UNLOCKS, false},
        {"no end marker", "[WIN]\nWLC_NO_ENEMY_UNITS\n", 0, 0, LEVEL_START_UNLOCKS, false},
        {"null and cheat are no conditions", "[WIN]\nWLC_CHEAT\nWLC_NO_ENEMY_UNITS\n[ENDWIN]\n", 0, 0,
         LEVEL_START_UNLOCKS, false},
    };
    for (const auto& c : cases) {
        // A new world for each case means no result can be left over from an earlier text.
        LevelWorld w;
        w.Mission(c.text);
        EXPECT_EQ(w.level->GetConditionCount(true), c.wins) << c.what;
        EXPECT_EQ(w.level->GetConditionCount(false), c.loses) << c.what;
        EXPECT_EQ(w.level->GetUnlockMask(), c.unlockMask) << c.what;
        EXPECT_EQ(w.level->IsSurvivorMode(), c.survivor) << c.what;
    }
}

TEST(Mission, ThirtyWinLinesKeepTheFirstTwentyFour)
{
    std::string text = "[WIN]\n";
    for (int i = 0; i < 30; ++i)
        text += i < 24 ? "WLC_NO_ENEMY_UNITS\n" : "WLC_NO_ENEMY_HQ\n";
    text += "[ENDWIN]\n";
    LevelWorld w;
    w.Mission(text);
    ASSERT_EQ(w.level->GetConditionCount(true), 24);
    EXPECT_EQ(w.level->GetCondition(true, 23).id, WLC_NO_ENEMY_UNITS);
}

TEST(Mission, NumbersReadInTheCLocaleAndNonFiniteAsZero)
{
    // Reading skips a leading space and stops at the first character that does not fit, so "
    // 2.25x" gives 2.25 and "1,5" gives 1, not one and a half. 1e999 is too large for a double and
    // counts as non-finite, hence 0.
    const struct
    {
        const char* text;
        double value;
    } cases[] = {{"1.5", 1.5}, {" 2.25x", 2.25}, {"+3", 3.0}, {"-0.5", -0.5}, {"nan", 0.0},
                 {"inf", 0.0}, {"1e999", 0.0},   {"", 0.0},   {"abc", 0.0},   {"1,5", 1.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseMissionNumber(c.text), c.value) << c.text;
    LevelWorld w;
    w.Mission(
        "[AICONFIG]\nAICFG_OFFENCE_AGGRO,nan\nAICFG_BOGUS,3\nAICFG_AIRUNITS_RATIO,0.75\n[ENDAICONFIG]\n");
    EXPECT_EQ(w.level->GetAiConfig(5), 0.0f);
    // Unlike an unknown unit or condition, the unknown AICFG_BOGUS key does not end its section:
    // the ratio on the next line is still read.
    EXPECT_FLOAT_EQ(w.level->GetAiConfig(3), 0.75f);
}

TEST(Mission, AiConfigIsFixedOutsideCampaigns)
{
    for (GameMode mode : {GAME_MODE_PASS_AND_PLAY, GAME_MODE_SKIRMISH}) {
        LevelWorld w(mode);
        w.Mission("[AICONFIG]\nAICFG_FUNDS_DONATION,250\nAICFG_ENGINEER_AGRO,0.9\n[ENDAICONFIG]\n");
        // The text asks for 250 and 0.9, but these modes ignore the section and keep 0 and 0.5.
        EXPECT_EQ(w.level->GetAiConfig(1), 0.0f);
        EXPECT_FLOAT_EQ(w.level->GetAiConfig(0), 0.5f);
        EXPECT_FLOAT_EQ(w.level->GetAiConfig(4), 1.0f);
        // No unlock was given, yet the bomber is buyable here, while in a campaign it needs one.
        EXPECT_TRUE(w.level->IsUnitTypeBuyable(UT_BOMBER));
        EXPECT_FALSE(w.level->IsUnitTypeBuyable(UT_SUBMARINE));
    }
    LevelWorld campaign;
    campaign.Mission("[AICONFIG]\nAICFG_FUNDS_DONATION,250\n[ENDAICONFIG]\n");
    EXPECT_FLOAT_EQ(campaign.level->GetAiConfig(1), 250.0f);
    campaign.level->UnlockUnitType(UT_SUBMARINE);
    // An unlock alone is not enough: the submarine stays unbuyable even after UnlockUnitType.
    EXPECT_FALSE(campaign.level->IsUnitTypeBuyable(UT_SUBMARINE));
}

TEST(Mission, ConditionNames)
{
    EXPECT_EQ(GetWinLoseConditionName(22), "WLC_CASHGRAB");
    EXPECT_EQ(GetWinLoseConditionName(24), "");
    EXPECT_EQ(GetWinLoseConditionName(-1), "");
    for (int id = 0; id < WIN_LOSE_CONDITION_COUNT; ++id) {
        int parsed = ParseWinLoseCondition(GetWinLoseConditionName(id));
        // These four ids do not survive the trip through their names. They parse to 0, which also
        // stands for text that names no condition.
        bool unreadable = id == 0 || id == 1 || id == 14 || id == 15;
        EXPECT_EQ(parsed, unreadable ? 0 : id) << id;
    }
    EXPECT_EQ(ParseWinLoseCondition("wlc_no_enemy_hq"), 3);
    // Failure is -1 here, not 0, because 0 is a valid key, the one AICFG_ENGINEER_AGRO sets.
    EXPECT_EQ(ParseAiConfigKey("AICFG_OFFENCE_AGRO"), -1); // the spellings are the data's
}

// A battle for the condition table: blue with units of every kind the table counts, an enemy
// with units and structures, neutral structures.
MapRecord ConditionCells(int c, int r)
{
    if (c == 10 && r == 10)
        return StructureCell(STRUCTURE_HQ, TEAM_BLUE);
    if (c == 20 && r == 10)
        return StructureCell(STRUCTURE_HQ, TEAM_ENEMY);
    if (c == 30 && r == 10)
        return StructureCell(STRUCTURE_FACTORY, TEAM_ENEMY);
    if (c == 30 && r == 20)
        return StructureCell(STRUCTURE_RADIO, TEAM_NEUTRAL);
    return MapRecord();
}

TEST(Mission, EveryConditionAgainstItsTable)
{
    LevelWorld w(GAME_MODE_CAMPAIGN, ConditionCells);
    w.list->FindOrCreateTeam(TEAM_BLUE);
    w.list->FindOrCreateTeam(TEAM_ENEMY);
    w.Spawn(TEAM_BLUE, UT_ENGINEER, 2, 2);
    w.Spawn(TEAM_BLUE, UT_GENERAL, 3, 3);
    w.Spawn(TEAM_ENEMY, UT_GRUNT, 40, 30);
    // Exactly 1000 puts the cash rows on the boundary: a goal of 1000 is met and 1001 is not.
    // Goals of 0 or nothing are unmet although blue has more than that.
    AddTeamCash(*w.list->FindTeam(TEAM_BLUE), 1000);
    // Expected with that battle, then with blue's General on the reach hex and a cash goal.
    const struct
    {
        int id;
        const char* parameter;
        bool met;
    } table[] = {
        {0, "", false},      {1, "", false},   {2, "", false},    {3, "", false},   {4, "", false},
        {5, "", true},       {6, "", true},    {7, "", false},    {8, "", true},    {9, "", false},
        {10, "", false},     {11, "C3", true}, {12, "C3", false}, {13, "C3", true}, {13, "Z99", false},
        {13, "", false},     {14, "", false},  {15, "", false},   {16, "", false},  {17, "", false},
        {18, "", false},     {19, "", true},   {20, "", false},   {21, "", false},  {22, "1000", true},
        {22, "1001", false}, {22, "0", false}, {22, "", false},   {23, "", false},
    };
    // Parsing the name puts the General on the very hex that C3 means in the mission text, without
    // assuming how letters and digits map to column and row.
    HexCoord c3;
    ASSERT_TRUE(ParseHexCoord("C3", c3));
    // The General stands on C3.
    w.list->FindTeam(TEAM_BLUE)->FindUnitAt(H(3, 3))->SetHex(c3);
    for (const auto& t : table) {
        std::string name(GetWinLoseConditionName(t.id));
        std::string text = "[WIN]\n" + name + "," + t.parameter + "\n[ENDWIN]\n";
        // Loading again replaces the previous list, so one world serves all rows; the count of 1
        // below depends on it.
        w.Mission(text);
        // Ids whose names cannot be read must store nothing, and with no entry there is nothing to
        // evaluate.
        if (ParseWinLoseCondition(name) == 0) {
            EXPECT_EQ(w.level->GetConditionCount(true), 0) << name;
            continue;
        }
        ASSERT_EQ(w.level->GetConditionCount(true), 1) << name;
        EXPECT_EQ(w.level->EvaluateWinLose(true), t.met ? t.id : 0) << name << " " << t.parameter;
    }
}

TEST(Mission, ListEvaluationCases)
{
    LevelWorld w(GAME_MODE_CAMPAIGN, ConditionCells);
    w.list->FindOrCreateTeam(TEAM_BLUE);
    AddTeamCash(*w.list->FindTeam(TEAM_BLUE), 4000);
    w.Mission("[LOSE]\nWLC_CASHGRAB,5000\nWLC_NO_ALLIED_UNITS\n[ENDLOSE]\n");
    // Blue's 4000 falls short of the 5000 goal, so evaluation goes on to the second entry, which
    // holds because blue has no units.
    EXPECT_EQ(w.level->EvaluateWinLose(false), WLC_NO_ALLIED_UNITS);
    // A bad reach hex first no longer hides the entries after it.
    w.Mission("[WIN]\nWLC_REACHTILE_ANY,Z99\nWLC_NO_ALLIED_UNITS\n[ENDWIN]\n");
    EXPECT_EQ(w.level->EvaluateWinLose(true), WLC_NO_ALLIED_UNITS);
    EXPECT_EQ(w.level->GetReachTileMarker(), nullptr);
    // No enemy team: its HQ is never lost.
    w.Mission("[WIN]\nWLC_NO_ENEMY_HQ\n[ENDWIN]\n");
    EXPECT_EQ(w.level->EvaluateWinLose(true), 0);
}

TEST(Mission, OneNeutralStructureKeepsAllEnemyStructuresUnmet)
{
    LevelWorld w(GAME_MODE_CAMPAIGN, [](int c, int r) {
        if (c == 30 && r == 20)
            return StructureCell(STRUCTURE_RADIO, TEAM_NEUTRAL);
        if (c == 10 && r == 20)
            return StructureCell(STRUCTURE_RADIO, TEAM_ENEMY);
        return MapRecord();
    });
    w.Mission("[WIN]\nWLC_ALL_ENEMY_STRUCTURES\n[ENDWIN]\n");
    EXPECT_EQ(w.level->EvaluateWinLose(true), 0);
    // Giving the neutral radio to the enemy is what meets the condition: the enemy must hold both
    // structures. The mission is not reloaded, so the owner is looked up at each evaluation.
    w.level->GetStructureManager()->FindAt(H(30, 20))->SetOwner(TEAM_ENEMY);
    EXPECT_EQ(w.level->EvaluateWinLose(true), WLC_ALL_ENEMY_STRUCTURES);
}

TEST(Mission, OpponentHqLost)
{
    LevelWorld w(GAME_MODE_PASS_AND_PLAY, ConditionCells);
    w.list->FindOrCreateTeam(TEAM_BLUE);
    w.list->FindOrCreateTeam(TEAM_GREEN);
    // The index selects whose turn it is, and the check looks at the other team. No mission text
    // is loaded, so the result does not come from a win list.
    w.list->SetCurrentIndex(0);
    EXPECT_EQ(w.level->CheckOpponentHqLost(), WLC_NO_ENEMY_HQ); // green owns no HQ
    w.list->SetCurrentIndex(1);
    EXPECT_EQ(w.level->CheckOpponentHqLost(), 0); // blue does
}

} // namespace
