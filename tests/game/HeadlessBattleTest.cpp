// The game's own entry on the null device: booted from the demo archive to the front end, then
// the Coast skirmish played turn by turn with real orders, the enemy's turns passing at once,
// towards a win.
#include "game/GlobalAssets.h"
#include "game/HeadlessProgram.h"
#include "render/TextureTable.h"
#include "ui/Font.h"
#include "ui/Gui.h"

#include "battle/Level.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "units/UnitBase.h"
#include "units/UnitOrders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef ZYFOR_PROGRAM_DIR

namespace {

class HeadlessBattle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program_.Start());
        game_ = program_.game;
    }
    template <typename P> bool PassUntil(P done, int passes = 2000)
    {
        return program_.PassUntil(done, passes);
    }
    Team* Current() const { return program_.Current(); }
    bool BluesTurn() const { return program_.BluesTurn(); }
    void StartCoast()
    {
        ASSERT_TRUE(program_.StartSkirmish("Coast"))
            << "state " << game_->GetGameState() << " reason " << game_->GetGameOverReason();
    }
    // Ends the run and starts a fresh one with the streams reseeded as at the start.
    void Restart()
    {
        program_.End();
        // Without the autosave the first run left, which the start would resume.
        program_.ClearSaves();
        ASSERT_TRUE(program_.Start());
        game_ = program_.game;
    }
    // Every unit's id, type, hex, health and facing, team by team.
    std::string UnitDigest() const
    {
        std::string out;
        const TeamList& teams = *game_->GetTeamList();
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot) {
            const Team* team = teams.GetTeam(slot);
            for (int i = 0; team && i < TEAM_UNIT_SLOTS; ++i) {
                if (const Unit* u = team->GetUnit(i)) {
                    const UnitBase& b = *static_cast<const UnitBase*>(u);
                    char text[96];
                    std::snprintf(text, sizeof text, "%d:%d:%d@%d,%d h%.4f;", team->GetKind(), b.GetId(),
                                  int(b.GetType()), b.GetHex().column, b.GetHex().row, double(b.GetHealth()));
                    out += text;
                }
            }
        }
        return out;
    }
    // Blue's units each walk a hex on, then three days pass.
    std::string PlayScript()
    {
        StartCoast();
        if (!game_->GetTeamList())
            return {};
        Team& blue = *game_->GetTeamList()->FindTeam(TEAM_BLUE);
        for (int i = 0; i < TEAM_UNIT_SLOTS; ++i) {
            if (Unit* u = blue.GetUnit(i)) {
                const HexCoord h = u->GetHex();
                u->QueueAction(std::make_unique<MoveAction>(MakeHexCoord(h.column, h.row + 1)));
            }
        }
        PassUntil([&] { return !game_->GetTeamList()->IsActionInProgress() && blue.CountLiveUnits() > 0; },
                  400);
        PassUntil([] { return false; }, 100);
        for (int day = 2; day <= 4; ++day) {
            game_->SetGameState(STATE_TURN_START);
            PassUntil([&] { return BluesTurn(); });
        }
        return UnitDigest();
    }

    headless::Program program_;
    Game* game_ = nullptr;
};

} // namespace

TEST_F(HeadlessBattle, BootsToTheFrontEndAndPlaysTurnsToAWin)
{
    EXPECT_EQ(game_->GetGameState(), STATE_FRONT_END);
    // The loading picture and the GUI atlases come from the archive.
    EXPECT_NE(game_->GetMenuPicture(), 0);
    EXPECT_EQ(GetTextureWidth(game_->GetMenuPicture()), 960);
    // The fonts: windows take the main font; the title font keeps its own colour slots.
    ASSERT_NE(GetGameFont(FONT_MAIN), nullptr);
    EXPECT_EQ(GuiFont(), GetGameFont(FONT_MAIN));
    EXPECT_EQ(GetGameFont(FONT_MAIN)->spacing, -1);
    EXPECT_EQ(GetGameFont(FONT_EPIC)->spacing, -8);
    EXPECT_EQ(GetGameFont(FONT_MAIN)->colourSlots[2], 0xFFFF0000u);
    EXPECT_EQ(GetGameFont(FONT_TINY)->colourSlots[4], 0xFFFFFF40u);
    EXPECT_EQ(GetGameFont(FONT_TITLE)->colourSlots[2], 0u);
    EXPECT_EQ(GetGameFont(FONT_MAIN)->iconCallback, &DrawSmallIconGlyph);
    EXPECT_EQ(GetGameFont(FONT_LARGE)->iconCallback, &DrawLargeIconGlyph);
    EXPECT_EQ(GetGameFont(FONT_COMIC)->iconCallback, nullptr);
    StartCoast();
    TeamList& teams = *game_->GetTeamList();
    ASSERT_NE(teams.FindTeam(TEAM_BLUE), nullptr);
    ASSERT_NE(teams.FindTeam(TEAM_ENEMY), nullptr);
    EXPECT_EQ(teams.GetDay(), 1);
    EXPECT_EQ(game_->GetGameMode(), GAME_MODE_SKIRMISH);

    // A real move order: blue's grunt walks a hex on.
    Team& blue = *teams.FindTeam(TEAM_BLUE);
    UnitBase* grunt = nullptr;
    for (int i = 0; i < TEAM_UNIT_SLOTS && !grunt; ++i)
        if (Unit* u = blue.GetUnit(i); u && u->GetType() == UT_GRUNT)
            grunt = static_cast<UnitBase*>(u);
    ASSERT_NE(grunt, nullptr);
    const int gruntId = grunt->GetId();
    const HexCoord from = grunt->GetHex();
    const HexCoord to = MakeHexCoord(from.column, from.row + 1);
    ASSERT_TRUE(grunt->QueueAction(std::make_unique<MoveAction>(to)));
    ASSERT_TRUE(PassUntil([&] { return grunt->GetActionCount() == 0 && !teams.IsActionInProgress(); }));
    EXPECT_EQ(grunt->GetHex().Pack(), to.Pack());

    // Ending blue's turn: the enemy has no computer player, so its turn passes at once.
    for (int day = 2; day <= 4; ++day) {
        game_->SetGameState(STATE_TURN_START);
        ASSERT_TRUE(PassUntil([&] { return BluesTurn(); })) << day;
        EXPECT_EQ(teams.GetDay(), day);
    }
    EXPECT_NE(teams.FindUnitById(gruntId), nullptr);

    // The enemy's units fall to kill orders and its structures change hands: the skirmish is won.
    Team& enemy = *teams.FindTeam(TEAM_ENEMY);
    for (int i = 0; i < TEAM_UNIT_SLOTS; ++i) {
        if (Unit* u = enemy.GetUnit(i)) {
            ASSERT_TRUE(u->QueueAction(std::make_unique<KillAction>(1)));
        }
    }
    StructureManager& structures = *game_->GetLevel()->GetStructureManager();
    for (int slot = 0; slot < STRUCTURE_SLOTS; ++slot) {
        if (Structure* s = structures.GetStructure(slot); s && s->GetTeam() == TEAM_ENEMY)
            s->SetOwner(TEAM_BLUE);
    }
    ASSERT_TRUE(PassUntil([&] { return game_->GetGameState() == STATE_WON; }));
    EXPECT_EQ(game_->GetGameOverReason(), WLC_NO_ENEMY_UNITS);
    EXPECT_EQ(game_->GetProfile()->GetSkirmishWins(), 1);
    // The result fade starts and the battle keeps stepping beneath it.
    ASSERT_TRUE(PassUntil([&] { return game_->GetResultPhase() == 2; }, 10));
}

TEST_F(HeadlessBattle, TwoSeededRunsGiveEqualUnitDigests)
{
    const std::string first = PlayScript();
    Restart();
    const std::string second = PlayScript();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

TEST_F(HeadlessBattle, ExitMidBattleTearsDownCleanly)
{
    StartCoast();
    Team& blue = *game_->GetTeamList()->FindTeam(TEAM_BLUE);
    for (int i = 0; i < TEAM_UNIT_SLOTS; ++i) {
        if (Unit* u = blue.GetUnit(i)) {
            const HexCoord h = u->GetHex();
            u->QueueAction(std::make_unique<MoveAction>(MakeHexCoord(h.column, h.row + 1)));
        }
    }
    PassUntil([] { return false; }, 5);
    game_->RequestQuit();
    EXPECT_FALSE(game_->RunPass());
    // The fixture ends the program with the battle still running.
}

TEST(HeadlessBoot, WithoutAnArchiveOrWithADamagedOneTheFrontEndStillComes)
{
    for (bool damaged : {false, true}) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("marrowick-noarchive-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        if (damaged) {
            std::FILE* f = std::fopen((folder / "DataPC.zip").c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs("PK\x03\x04 not really a zip archive", f);
            std::fclose(f);
        }
        {
            headless::Program program(folder.string());
            ASSERT_TRUE(program.Start()) << damaged;
            EXPECT_EQ(program.game->GetGameState(), STATE_FRONT_END) << damaged;
            EXPECT_EQ(program.game->GetMenuPicture(), 0) << damaged;
            EXPECT_TRUE(program.Pass());
            program.game->RequestQuit();
            EXPECT_FALSE(program.Pass());
        }
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
}

TEST_F(HeadlessBattle, AMissingMapGoesBackToTheFrontEnd)
{
    game_->GetProfile()->SetMapPath("Campaigns\\Skirmish\\NoSuchMap");
    game_->SetGameState(STATE_LOAD_SKIRMISH_MAP);
    PassUntil([] { return false; }, 3);
    EXPECT_EQ(game_->GetGameState(), STATE_FRONT_END);
    EXPECT_EQ(game_->GetLevel(), nullptr);
    EXPECT_EQ(game_->GetTeamList(), nullptr);
}

#endif
