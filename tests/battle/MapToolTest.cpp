// The map tool's converter: a tiny map against a hand-written byte table, repeatable output,
// texts that lose a line refused, and both demo maps played for a few turns with fake units.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "LevelFixture.h"
#include "battle/StringTable.h"
#include "core/DataFile.h"
#ifdef ZYFOR_PROGRAM_DIR
#include "core/DemoArchiveMount.h"
#endif
#include "tools/zyfor-maps/MapSource.h"

namespace {

// Two rows of three cells. In a hex name the letter is the row and the number the column, both
// from zero, so B2 is the last cell, R0 B0's right-hand one. The digit after a terrain letter is
// the level: H1 is level 1 and P2 level 2.
const char* kTiny = R"(// three by two
@map Tiny
title,Tiny Map
theme,3
@rows
L0 S0 H1
P2 R0 B0
@units
A0,UT_GRUNT,1
@structures
B2,6,4,2
@hold
A0
)";

TEST(MapTool, TinyMapGivesTheByteTable)
{
    MapBuild b;
    std::string error;
    ASSERT_TRUE(BuildMapSource(kTiny, 12, b, error)) << error;
    // Six header bytes, then 13 bytes a cell, row by row: 6 + 6 * 13 = 84. A cell begins with its
    // height as a little-endian float, so 00 00 40 3F is 0x3F400000, or 0.75. Terrain, a paved
    // mark and the level follow, then what stands on the cell.
    const std::vector<uint8_t> expected = {
        0x0C, 0x00, 0x03, 0x02, 0x03, 0x00, // version 12, 3 x 2, theme 3
        0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
        0x04, 0x11, 0x01, 0x00, 0x01, 0x00, // A0 land, grunt start, hold
        0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // A1 sea
        0x00, 0x00, 0x40, 0x3F, 0x04, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // A2 shore, level 1: 0.75
        0x00, 0x00, 0x80, 0x3F, 0x03, 0x01, 0x02,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // B0 paved, level 2: 1.0
        0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // B1 river
        0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
        0x03, 0x06, 0x04, 0x02, 0x00, 0x00, // B2 blocked, enemy HQ
    };
    EXPECT_EQ(b.map, expected);
    // The same MapBuild is filled again, so this comparison also shows that nothing of the version
    // 12 map stays in it.
    ASSERT_TRUE(BuildMapSource(kTiny, 8, b, error)) << error;
    // Four header bytes and seven a cell, 4 + 6 * 7 = 46. A cell loses the four height bytes at
    // its front and the two bytes at its end, while the seven in between are the same as in
    // version 12.
    const std::vector<uint8_t> v8 = {
        0x08, 0x00, 0x03, 0x02, // version 8: no theme, height, hold or land mass
        0x03, 0x00, 0x00, 0x04, 0x11, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00,
        0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x03, 0x06, 0x04, 0x02,
    };
    EXPECT_EQ(b.map, v8);
    // One above the version accepted at the top of this test: an unknown version is refused, not
    // written as the nearest known one.
    EXPECT_FALSE(BuildMapSource(kTiny, 13, b, error));
}

TEST(MapTool, DamagedDescriptionsAreRefused)
{
    const char* bad[] = {
        "@map X\n@rows\nL0 Q0\n",                      // unknown terrain
        "@map X\n@rows\nL0 L0\nL0\n",                  // ragged rows
        "@map X\n@rows\nL0\n@units\nZ99,UT_GRUNT,1\n", // off the map
        "@map X\n@rows\nL0\n@units\nA0,UT_NOTHING,1\n",
        "@map X\n@rows\nL0\n@structures\nA0,6,9\n", // owner 9
        "@rows\nL0\n",                              // no name
        "@map X\n@bogus\n",
    };
    // A new build and error for each text, so a message left by the one before cannot satisfy the
    // check that an error was given.
    for (const char* text : bad) {
        MapBuild b;
        std::string error;
        EXPECT_FALSE(BuildMapSource(text, 12, b, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

// The map itself is sound in each case and only the added script or mission differs.
// BuildMapSource takes them all; it is CheckMapTexts that finds a line which the game's readers
// would drop.
TEST(MapTool, TextsThatLoseALineFail)
{
    std::string base = std::string(kTiny);
    const struct
    {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"good", base + "@script\n[A]\n{\nHOTSPOT(A0)\n}\n@mission\n[WIN]\nWLC_NO_ENEMY_HQ\n[ENDWIN]\n",
         true},
        {"unknown command", base + "@script\n[A]\n{\nFLY(A0)\n}\n", false},
        {"off-map hex", base + "@script\n[A]\n{\nHOTSPOT(Z99)\n}\n", false},
        {"lost block", base + "@script\n[A]\nbegin\n}\n", false},
        {"unknown condition", base + "@mission\n[WIN]\nWLC_NO_ENEMY_HQ\nWLC_NOPE\n[ENDWIN]\n", false},
    };
    for (const auto& c : cases) {
        MapBuild b;
        std::string error;
        ASSERT_TRUE(BuildMapSource(c.text, 12, b, error)) << c.what << error;
        EXPECT_EQ(CheckMapTexts(b, error), c.ok) << c.what << ": " << error;
    }
}

// Reads a demo description, builds it for version 12, checks its texts and builds it once more to
// show that map and script come out the same. Failures are recorded with EXPECT, as the function
// returns a value, so a caller still gets a build after one.
MapBuild Demo(const char* file)
{
    // Binary mode hands the line ends to the converter just as the file has them.
    std::ifstream in(std::string(ZYFOR_TEST_DATA_DIR) + "/../../data/maps/" + file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MapBuild b;
    std::string error;
    EXPECT_TRUE(BuildMapSource(text, 12, b, error)) << file << error;
    EXPECT_TRUE(CheckMapTexts(b, error)) << file << error;
    MapBuild again;
    BuildMapSource(text, 12, again, error);
    EXPECT_EQ(again.map, b.map);
    EXPECT_EQ(again.script, b.script);
    return b;
}

// Turns a name such as C9 into a coordinate. A bad name fails the test through EXPECT, but the
// caller carries on with the coordinate it gets.
HexCoord Hex(const char* name)
{
    HexCoord h;
    EXPECT_TRUE(ParseHexCoord(name, h)) << name;
    return h;
}

TEST(MapTool, SkirmishDemoPlays)
{
    MapBuild b = Demo("coast.txt");
    EXPECT_EQ(b.columns, 16);
    LevelWorld w(GAME_MODE_SKIRMISH, b.map);
    ASSERT_TRUE(w.loaded);
    w.hosts.profile.cash = {2000, 2000, 0, 0};
    w.level->CreateTeams(*w.list);
    Team* blue = w.list->FindTeam(TEAM_BLUE);
    Team* enemy = w.list->FindTeam(TEAM_ENEMY);
    // Both teams are dereferenced below, so a missing one has to end the test here.
    ASSERT_TRUE(blue && enemy);
    // In this mode the map's green units are played by the enemy team, so there is no green team
    // and their three are part of the enemy's four.
    EXPECT_EQ(w.list->FindTeam(TEAM_GREEN), nullptr);
    EXPECT_EQ(blue->CountLiveUnits(), 3);
    EXPECT_EQ(enemy->CountLiveUnits(), 4); // green's three and the gate
    EXPECT_EQ(w.level->GetStructureManager()->CountOwned(STRUCTURE_HQ, TEAM_ENEMY), 1);
    EXPECT_EQ(w.level->GetStructureManager()->CountOwned(STRUCTURE_HQ, TEAM_BLUE), 1);
    EXPECT_NE(w.level->GetStructureManager()->FindAt(Hex("C9"))->GetFirstPad(), nullptr);
    EXPECT_EQ(w.level->CheckOpponentHqLost(), 0);
    // Four turn changes with ten steps after each, so that units and teams run for a while on the
    // converted map; each change must return 0.
    for (int turn = 0; turn < 4; ++turn) {
        ASSERT_EQ(NextTeam(*w.list), 0);
        for (int step = 0; step < 10; ++step)
            w.list->Step();
    }
}

TEST(MapTool, MissionDemoPlaysItsScripts)
{
    MapBuild b = Demo("delta.txt");
    EXPECT_EQ(b.columns, 48);
    EXPECT_EQ(b.rows, 38);
    // The mission's texts, as the campaign set, before the scripts look them up.
    StringTable table;
    // The texts can be loaded and checked only if the table made here is the one the scripts will
    // look in. When another is already in place, the text checks are left out and the rest of the
    // test still runs.
    bool ownTable = StringTable::Instance() == &table;
    if (ownTable) {
        ScriptReader locale;
        OpenText(locale, LocaleText({b}));
        table.LoadSet(StringTable::CampaignSet, locale);
        EXPECT_EQ(table.Count(StringTable::CampaignSet), 4);
    }
    LevelWorld w(GAME_MODE_CAMPAIGN, b.map);
    ASSERT_TRUE(w.loaded);
    w.Mission(b.mission);
    MissionScriptSet& set = w.Scripts(b.script);
    EXPECT_EQ(set.GetScriptCount(), 4);
    // True asks for the winning conditions and false for the losing ones, here and in
    // EvaluateWinLose.
    EXPECT_EQ(w.level->GetConditionCount(true), 3);
    EXPECT_EQ(w.level->GetConditionCount(false), 3);
    EXPECT_TRUE(w.level->IsUnitTypeBuyable(UT_SKYHOOK));
    EXPECT_FALSE(w.level->IsUnitTypeBuyable(UT_BOMBER));
    EXPECT_FLOAT_EQ(w.level->GetAiConfig(1), 100.0f);
    w.level->CreateTeams(*w.list);
    ASSERT_NE(w.list->FindTeam(TEAM_BLUE), nullptr);
    ASSERT_NE(w.list->FindTeam(TEAM_ENEMY), nullptr);
    // Zero means that no condition is met yet; a met one is returned by its own id, as the
    // general's arrival shows at the end.
    EXPECT_EQ(w.level->EvaluateWinLose(true), 0);

    set.RunDayStart(1);
    EXPECT_TRUE(set.IsAnyRunning()); // waiting on the banner
    // Scripts know units by name and the list knows them by id, so the lookup takes two steps. The
    // day's script must have run first, as it brings the general in.
    Unit* general = w.list->FindUnitById(set.FindUnit("General"));
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->GetType(), UT_GENERAL);
    EXPECT_EQ(w.level->EvaluateWinLose(false), 0); // the general lives
    ASSERT_EQ(w.extra.banners.size(), 1u);
    if (ownTable) {
        EXPECT_EQ(w.extra.banners[0].first, "Land the general and take the enemy headquarters.");
    }
    EXPECT_EQ(w.extra.hexFlights.size(), 1u);
    // Stands in for the banner leaving the screen, which lets the waiting script go on.
    w.extra.showing = false;
    // The limit of 600 passes turns a script that never ends into a failed check below instead of
    // a hung test. Units step along with the scripts, because script commands can wait on them.
    for (int pass = 0; pass < 600 && set.IsAnyRunning(); ++pass) {
        set.StepAll();
        w.list->Step();
    }
    EXPECT_FALSE(set.IsAnyRunning());
    EXPECT_EQ(w.parts.icons.size(), 1u);
    EXPECT_EQ(w.level->GetHexGrid().GetCell(Hex("Q20"))->hotspot, 1);
    EXPECT_NE(w.level->GetHexGrid().GetCell(Hex("S24"))->triggerScript, nullptr);

    // A unit walking onto the bridge fires its trigger.
    Unit* cargo = w.list->FindUnitById(set.FindUnit("Cargo"));
    ASSERT_NE(cargo, nullptr);
    // The unit has to be on the hex before the trigger runs, since INPUTUNIT is given to whoever
    // stands there.
    cargo->SetHex(Hex("S24"));
    size_t banners = w.extra.banners.size();
    set.RunCellTrigger(Hex("S24"));
    EXPECT_EQ(w.extra.banners.size(), banners + 1);
    EXPECT_EQ(set.FindUnit("INPUTUNIT"), cargo->GetId());

    // The general on the reach hex wins.
    general->SetHex(Hex("AE40"));
    EXPECT_EQ(w.level->EvaluateWinLose(true), WLC_REACHTILE_GENERAL);
    // Play must go on after a met condition: the next day starts and three more turns pass.
    set.RunDayStart(2);
    for (int turn = 0; turn < 3; ++turn)
        ASSERT_EQ(NextTeam(*w.list), 0);
}

#ifdef ZYFOR_PROGRAM_DIR
// The archive the build packed holds both maps as the tool makes them, and they play from it.
TEST(MapTool, DemoArchiveHoldsBothMaps)
{
    DemoArchiveMount archive(ZYFOR_PROGRAM_DIR);
    ASSERT_GE(archive.MountedCount(), 1);
    // Reads one file from the mounted archive. A failed read is recorded under the file's name,
    // and the empty or partial bytes then go to the caller's comparison.
    auto entry = [&](const std::string& name) {
        std::vector<uint8_t> out;
        EXPECT_TRUE(ReadDataFile(name, out)) << name;
        return out;
    };
    for (const char* file : {"coast.txt", "delta.txt"}) {
        MapBuild b = Demo(file);
        std::string folder = "Campaigns/Skirmish/" + b.name + "/";
        EXPECT_EQ(entry(folder + "GameMap.Hex"), b.map) << file;
        if (!b.script.empty()) {
            std::vector<uint8_t> script = entry(folder + "Script.TXT");
            EXPECT_EQ(std::string(script.begin(), script.end()), b.script);
        }
        // The level is loaded from the archive's bytes, not from the build just made, so this
        // plays what was packed. Coast is the skirmish map; Delta needs the campaign mode.
        LevelWorld w(b.name == "Coast" ? GAME_MODE_SKIRMISH : GAME_MODE_CAMPAIGN,
                     entry(folder + "GameMap.Hex"));
        ASSERT_TRUE(w.loaded) << file;
        w.level->CreateTeams(*w.list);
        EXPECT_NE(w.list->FindTeam(TEAM_BLUE), nullptr);
        EXPECT_NE(w.list->FindTeam(TEAM_ENEMY), nullptr);
    }
    std::vector<uint8_t> list = entry("Campaigns/Skirmish/standardpassandplaymaps.TXT");
    std::string text(list.begin(), list.end());
    // A folder name a line, no header.
    const std::string lines = "\n" + text;
    // The line break put in front lets the first name match as well, and the breaks on both sides
    // mean that the whole line must be the name.
    EXPECT_NE(lines.find("\nCoast\r\n"), std::string::npos) << text;
    EXPECT_NE(lines.find("\nDelta\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('['), std::string::npos) << text;
}
#endif

} // namespace
