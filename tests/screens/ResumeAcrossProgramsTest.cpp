// A battle against the computer, played a few turns and saved by the pointer as a player saves
// it (pause, save, a slot, overwrite), quit to the menu, the program ended; a new program on the
// same save folder, the load screen from the main menu by the pointer, the battle back as it was
// saved and played on. Then the profile file damaged on disk between two programs: the program
// starts, each slot shows what its fallback leaves, nothing else is lost.
#include "ProgramPointer.h"
#include "ScreensTestSupport.h"
#include "game/BattleDigest.h"
#include "game/HeadlessProgram.h"

#include "ai/ComputerPlayer.h"
#include "battle/HexCell.h"
#include "battle/HexGrid.h"
#include "battle/LevelParts.h"
#include "battle/SaveSlot.h"
#include "battle/StructureManager.h"
#include "core/ByteReader.h"
#include "core/CompressedFile.h"
#include "core/EngineHash.h"
#include "core/SaveDataBlob.h"
#include "core/SaveStorage.h"
#include "game/SavedBattles.h"
#include "scene/Camera.h"
#include "screens/FrontEndScreens.h"
#include "screens/SaveLoadScreen.h"
#include "screens/ShopScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#ifdef ZYFOR_PROGRAM_DIR

using namespace screentest;

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A slot's bytes but for its date, which a later write changes.
std::vector<uint8_t> Undated(std::span<const uint8_t> slot)
{
    std::vector<uint8_t> bytes(slot.begin(), slot.end());
    std::fill(bytes.begin() + SaveSlotOffset::DATE, bytes.begin() + SaveSlotOffset::DATE + 64, 0);
    return bytes;
}

class ResumeAcrossPrograms : public ::testing::Test, protected ProgramPointer
{
protected:
    void SetUp() override
    {
        InstallComputerPlayer();
        InstallScreenEntryPoints({});
        InstallScreens();
        program = std::make_unique<headless::Program>();
        Begin();
    }
    void TearDown() override
    {
        UnhookPointer();
        program.reset();
        InstallScreenEntryPoints({});
        InstallAiPlayerMaker(nullptr);
    }
    // The program started on the save folder as it stands, the test's pointer in place of its
    // input.
    void Begin()
    {
        ASSERT_TRUE(program->Start());
        game = program->game;
        HookPointer();
        clickSettle = 20;
        pointer.SetKey(1, false);
        Passes(4);
    }
    // The program ended and a new one started on the same save folder; between: what happens
    // to the files while no program runs.
    void Restart(const std::function<void()>& between = {})
    {
        UnhookPointer();
        program->End();
        game = nullptr;
        if (between)
            between();
        Begin();
    }
    std::string ProfilePath() const
    {
        return GetEngine()->Parts().saveStorage->PathOfName(SaveDataBlob::FileName);
    }

    bool Project(const Vec3& world, int& x, int& y)
    {
        return game->GetCamera()->WorldToScreen(world, x, y) != 0;
    }
    void TapHex(HexCoord hex)
    {
        int x = 0, y = 0;
        ASSERT_TRUE(Project(game->GetLevel()->GetHexGrid().HexToWorldOnSurface(hex), x, y));
        Click(x, y);
    }
    void TapUnit(const Unit& unit)
    {
        int x = 0, y = 0;
        ASSERT_TRUE(Project(unit.Fields().position + Vec3(0.0f, 0.3f, 0.0f), x, y));
        Click(x, y);
    }
    TeamList& Teams() { return *game->GetTeamList(); }
    HexGrid& Grid() { return game->GetLevel()->GetHexGrid(); }
    Team& Blue() { return *Teams().FindTeam(TEAM_BLUE); }
    bool Settled() { return !Teams().IsActionInProgress(); }

    bool Over() const { return game->GetGameState() == STATE_WON || game->GetGameState() == STATE_LOST; }
    // Passes, the computer's turns fast-forwarded, until blue's turn has settled or the battle
    // is over.
    bool PlayToBluesTurn(int passes = 60000)
    {
        const bool reached = program->PassUntil(
            [&] {
                Team* current = program->Current();
                if (current && current->GetSide() == TEAM_SIDE_COMPUTER)
                    game->StartFastForward();
                return program->BluesTurn() || Over();
            },
            passes);
        return reached && (Over() || program->SettleTurn());
    }
    // The turn menu's end of turn, then on to blue's next turn (or the battle's end).
    void EndTurnByPointer()
    {
        ScreenSet& s = TheScreens();
        Click(GetScreenMetrics().width - 56, 56);
        ASSERT_TRUE(s.turnMenu->IsActive());
        Passes(20);
        ClickControl(*s.turnMenu, TurnMenuScreen::kYes);
        ASSERT_FALSE(s.turnMenu->IsActive());
        ASSERT_TRUE(program->PassUntil([&] { return !program->BluesTurn(); }, 400));
        ASSERT_TRUE(PlayToBluesTurn());
    }

    // Blue's producers tapped in turn, its Factories first (they sell the carriers), until one's
    // shop offers units; its first one bought. False when none offers any.
    bool BuyByPointer()
    {
        StructureManager& structures = *game->GetLevel()->GetStructureManager();
        auto& shop = *static_cast<ShopScreen*>(TheScreens().shop);
        for (int i = 0; i < 2 * STRUCTURE_SLOTS; ++i) {
            Structure* producer = structures.GetStructure(i % STRUCTURE_SLOTS);
            if (!producer || !producer->IsProducer() || producer->GetTeam() != TEAM_BLUE ||
                !producer->FindFreePad() ||
                (producer->GetType() == STRUCTURE_FACTORY) != (i < STRUCTURE_SLOTS))
                continue;
            const int cash = Blue().GetCash(), live = Blue().CountLiveUnits();
            for (int k = 0; k < 2 && game->GetGameState() != STATE_UNIT_SHOP; ++k)
                TapHex(producer->GetHex());
            EXPECT_EQ(game->GetGameState(), STATE_UNIT_SHOP);
            Passes(20);
            if (!shop.IsActive())
                continue;
            if (shop.entryCount == 0) {
                ClickControl(shop, ShopScreen::kCancel);
                EXPECT_EQ(game->GetGameState(), STATE_TURN);
                continue;
            }
            EXPECT_TRUE(shop.entries[shop.selected].affordable) << Blue().GetCash();
            ClickControl(shop, ShopScreen::kBuy);
            EXPECT_EQ(game->GetGameState(), STATE_TURN);
            EXPECT_LT(Blue().GetCash(), cash);
            EXPECT_EQ(Blue().CountLiveUnits(), live + 1);
            EXPECT_TRUE(program->PassUntil([&] { return Settled(); }, 600));
            return true;
        }
        return false;
    }

    // Each blue unit that can act: tapped, then an enemy in its reach tapped (an attack), else
    // the reach hex nearest the enemy's side tapped (a move), else tapped again to let it go.
    // The number of attacks queued.
    int ActByPointer()
    {
        int attacks = 0;
        for (int u = 0; u < TEAM_UNIT_SLOTS; ++u) {
            Unit* unit = Blue().GetUnit(u);
            if (!unit || unit->GetState() != UNIT_IDLE || unit->Fields().carrierId != 0 ||
                unit->Fields().actionsTaken != 0 || unit->Fields().movePoints <= 0.0f)
                continue;
            program->SettleTurn(); // taps land where the unit stands once the camera rests
            TapUnit(*unit);
            if (game->GetSelectedUnit() != unit->GetId()) {
                game->SetGameState(STATE_TURN); // a tap that opened something else
                continue;
            }
            const Unit* target = nullptr;
            for (int t = 0; t < TEAM_LIST_SLOTS && !target; ++t) {
                Team* other = Teams().GetTeam(t);
                if (!other || other == &Blue())
                    continue;
                for (int k = 0; k < TEAM_UNIT_SLOTS && !target; ++k)
                    if (const Unit* e = other->GetUnit(k);
                        e && e->GetState() == UNIT_IDLE && e->GetShowOdds() && unit->CanAttackTarget(e))
                        target = e;
            }
            HexCoord goal = NO_HEX;
            int best = 1 << 30;
            for (int i = 0; i < HEX_CELL_COUNT && !target; ++i) {
                const HexCoord h = HexFromCellIndex(i);
                if (!IsValidHex(h) || !(Grid().GetOverlayFlags(h) & HEX_OVERLAY_MOVE) ||
                    Teams().FindUnitAt(h) || Grid().GetCell(h)->objectKind != CELL_OBJECT_NONE ||
                    HexDistance(h, unit->GetHex()) < 2)
                    continue;
                const int d = HexDistance(h, enemyGoal_);
                if (d < best)
                    best = d, goal = h;
            }
            if (target) {
                TapUnit(*target);
                ++attacks;
            } else if (IsValidHex(goal)) {
                TapHex(goal);
            } else {
                TapUnit(*unit);
            }
            program->PassUntil([&] { return Settled(); }, 1500);
        }
        return attacks;
    }

    // Pause, save, the slot, overwrite: back at the pause screen, then resumed.
    void SaveByPointer(int slot)
    {
        ScreenSet& s = TheScreens();
        Click(56, 56);
        ASSERT_TRUE(s.pause->IsActive());
        Passes(20);
        ClickControl(*s.pause, PauseScreen::kSave);
        auto& saveLoad = *static_cast<SaveLoadScreen*>(s.saveLoad);
        ASSERT_TRUE(saveLoad.IsActive());
        ASSERT_EQ(saveLoad.loadMode, 0);
        ClickControl(saveLoad, SaveLoadScreen::kSlot0 + slot);
        ASSERT_EQ(saveLoad.selectedSlot, slot);
        ClickControl(saveLoad, SaveLoadScreen::kOverwrite);
        ASSERT_FALSE(saveLoad.IsActive());
        ASSERT_TRUE(s.pause->IsActive());
        EXPECT_FALSE(game->GetProfile()->IsDirty());
        ClickControl(*s.pause, PauseScreen::kResume);
        ASSERT_FALSE(game->IsPaused());
    }
    // Pause, quit, yes: the battle ends and the main menu opens.
    void QuitByPointer()
    {
        ScreenSet& s = TheScreens();
        Click(56, 56);
        ASSERT_TRUE(s.pause->IsActive());
        Passes(20);
        ClickControl(*s.pause, PauseScreen::kQuit);
        ASSERT_TRUE(s.confirm->IsActive());
        ClickControl(*s.confirm, ConfirmScreen::kYes);
        ASSERT_EQ(game->GetGameState(), STATE_FRONT_END);
        ASSERT_TRUE(s.mainMenu->IsActive());
    }
    // The main menu's load, then the load screen open (not yet a slot clicked).
    SaveLoadScreen& OpenLoadByPointer()
    {
        ScreenSet& s = TheScreens();
        EXPECT_TRUE(s.mainMenu->IsActive());
        Passes(30); // past the menu's grow-in
        ClickControl(*s.mainMenu, MainMenuScreen::kLoad);
        auto& saveLoad = *static_cast<SaveLoadScreen*>(s.saveLoad);
        EXPECT_TRUE(saveLoad.IsActive());
        EXPECT_EQ(saveLoad.loadMode, 1);
        return saveLoad;
    }
    int SlotTag(SaveLoadScreen& screen, int slot)
    {
        return screen.GetWindow()->FindControl(SaveLoadScreen::kSlot0 + slot)->GetTag();
    }

    // A skirmish or campaign battle with the enemy's HQ as the place the units head for.
    void FindEnemyGoal()
    {
        StructureManager& sm = *game->GetLevel()->GetStructureManager();
        for (int i = 0; i < STRUCTURE_SLOTS; ++i)
            if (const Structure* st = sm.GetStructure(i);
                st && st->GetTeam() != TEAM_BLUE && st->GetTeam() != 0) {
                enemyGoal_ = st->GetHex();
                if (st->GetType() == STRUCTURE_HQ)
                    break;
            }
        ASSERT_TRUE(IsValidHex(enemyGoal_));
    }

    Game* game = nullptr;
    HexCoord enemyGoal_ = NO_HEX;
};

struct ResumeCase
{
    const char* name;
    const char* campaign; // null: the skirmish map
    const char* map;
    int mission;
    bool fights; // the sides meet in the first days
};

class ResumeAcrossProgramsBattles : public ResumeAcrossPrograms,
                                    public ::testing::WithParamInterface<ResumeCase>
{
};

} // namespace

TEST_P(ResumeAcrossProgramsBattles, SavedByPointerLoadedByPointerInANewProgramAndPlayedOn)
{
    const ResumeCase& c = GetParam();
    Profile& profile = *game->GetProfile();
    profile.SetFlags(profile.GetFlags() | PROFILE_FLAG_INSTANT_MOVE); // short computer turns
    CloseAllGuiWindows();
    if (c.campaign) {
        ASSERT_EQ(game->SelectCampaign(c.campaign), 1);
        game->GetCampaign()->SelectMission(c.mission);
        game->SetGameMode(GAME_MODE_CAMPAIGN);
        game->SetGameState(STATE_LOAD_CAMPAIGN_MISSION);
        ASSERT_TRUE(program->PassUntil([&] { return program->BluesTurn(); }, 600));
    } else {
        // As the skirmish options set them: start cash and a bonus each turn for both sides.
        profile.SetCashOptions({1500, 1500, 300, 300});
        ASSERT_TRUE(program->StartSkirmish(c.map, 6000)); // a day-one script plays first
    }
    ASSERT_TRUE(program->SettleTurn());
    ASSERT_NE(Teams().FindTeam(TEAM_ENEMY), nullptr);
    ASSERT_EQ(Teams().FindTeam(TEAM_ENEMY)->GetSide(), TEAM_SIDE_COMPUTER);
    FindEnemyGoal();

    // A few turns: blue buys and moves, the computer plays its turns.
    const bool bought = BuyByPointer();
    EXPECT_TRUE(bought || c.campaign) << "the skirmish's factory sells";
    ActByPointer();
    EndTurnByPointer();
    ASSERT_FALSE(Over());
    ActByPointer();
    EndTurnByPointer();
    ASSERT_FALSE(Over());
    BuyByPointer();
    ActByPointer();
    ASSERT_TRUE(program->BluesTurn());
    // What the turns left behind: damaged units.
    int damaged = 0;
    for (int t = 0; t < TEAM_LIST_SLOTS; ++t)
        for (int u = 0; Teams().GetTeam(t) && u < TEAM_UNIT_SLOTS; ++u)
            if (const Unit* unit = Teams().GetTeam(t)->GetUnit(u))
                damaged += unit->GetHealth() < 1.0f ? 1 : 0;
    if (c.fights) {
        EXPECT_GT(damaged, 0);
    }

    // A rider in a carrier blue bought, and a capture under way.
    bool carried = false;
    for (int u = 0; u < TEAM_UNIT_SLOTS && !carried; ++u)
        if (Unit* carrier = Blue().GetUnit(u);
            carrier && carrier->CanCarryType(UT_GRUNT) && carrier->Fields().cargoId == 0) {
            const int rider = Blue().SpawnUnit(UT_GRUNT, carrier->GetHex(), 1, false, 0.5f);
            ASSERT_NE(rider, 0);
            ASSERT_EQ(carrier->Fields().cargoId, rider);
            carried = true;
        }
    EXPECT_TRUE(carried || c.campaign) << "the skirmish's factory sold a carrier";
    StructureManager& sm = *game->GetLevel()->GetStructureManager();
    for (int i = 0; i < STRUCTURE_SLOTS; ++i)
        if (Structure* st = sm.GetStructure(i); st && st->GetTeam() != TEAM_BLUE && st->GetType() != 1) {
            AddCapturePoints(*st, 0.5f, TEAM_BLUE);
            ASSERT_EQ(st->GetCapturingTeam(), TEAM_BLUE);
            break;
        }

    // The battle as it is saved.
    SaveByPointer(1);
    ASSERT_TRUE(profile.IsSaveSlotInUse(1));
    const std::string saved = gametest::BattleDigest(*game);
    const std::vector<uint8_t> slotSaved = Undated(profile.GetSaveSlot(1));
    const int day = Teams().GetDay();
    QuitByPointer();
    EXPECT_FALSE(game->GetProfile()->IsSaveSlotInUse(AUTOSAVE_SLOT));
    EXPECT_FALSE(game->GetProfile()->IsDirty());
    ASSERT_TRUE(std::filesystem::exists(ProfilePath()));

    // A new program on the same folder: the main menu, the load screen, the slot.
    Restart();
    ASSERT_EQ(game->GetGameState(), STATE_FRONT_END);
    SaveLoadScreen& load = OpenLoadByPointer();
    EXPECT_EQ(SlotTag(load, 0), 5);
    EXPECT_EQ(SlotTag(load, 1), 11);
    EXPECT_EQ(SlotTag(load, 2), 5);
    ClickControl(load, SaveLoadScreen::kSlot0 + 1);
    EXPECT_FALSE(load.IsActive());
    ASSERT_EQ(game->GetGameState(), STATE_TURN);
    ASSERT_TRUE(program->BluesTurn());
    EXPECT_EQ(game->GetGameMode(), c.campaign ? GAME_MODE_CAMPAIGN : GAME_MODE_SKIRMISH);
    if (c.campaign) {
        EXPECT_EQ(game->GetCampaign()->GetCurrentMission(), c.mission);
    }
    EXPECT_EQ(gametest::BattleDigest(*game), saved);
    // Every text the battle shows has its entry (a skirmish reads the game's own texts).
    EXPECT_EQ(saved.find("No String"), std::string::npos) << saved;
    // The resumed turn's autosave holds the slot as it was saved.
    EXPECT_TRUE(Undated(game->GetProfile()->GetSaveSlot(AUTOSAVE_SLOT)) == slotSaved);
    ASSERT_TRUE(program->SettleTurn());
    EXPECT_TRUE(TheScreens().statusBar->IsActive());

    // Played on: the computer takes its turns after the resume.
    const std::string resumed = gametest::BattleDigest(*game);
    for (int turn = 0; turn < 2 && !Over(); ++turn) {
        ActByPointer();
        EndTurnByPointer();
    }
    if (!Over()) {
        EXPECT_EQ(Teams().GetDay(), day + 2);
    }
    EXPECT_NE(gametest::BattleDigest(*game), resumed);
}

INSTANTIATE_TEST_SUITE_P(Battles, ResumeAcrossProgramsBattles,
                         ::testing::Values(ResumeCase{"SkirmishCoast", nullptr, "Coast", 0, true},
                                           ResumeCase{"SkirmishDelta", nullptr, "Delta", 0, false},
                                           ResumeCase{"CampaignRiverCrossing", "Standard", nullptr, 1,
                                                      false}),
                         [](const ::testing::TestParamInfo<ResumeCase>& info) { return info.param.name; });

namespace {

// A readable profile file whose block has the slot's bytes changed: the check value made
// again, so only the slot's own check stands between them and the game.
std::vector<uint8_t> WithSlotChanged(const std::vector<uint8_t>& payload, int slot,
                                     const std::function<void(uint8_t*)>& change)
{
    std::vector<uint8_t> p = payload;
    change(p.data() + SaveDataBlob::HeaderSize + ProfileOffset::SAVE_SLOTS +
           size_t(slot) * PROFILE_SAVE_SLOT_SIZE);
    StoreU32LE(p.data() + 4, HashTextCrc(int64_t(p.size() - SaveDataBlob::HeaderSize),
                                         p.data() + SaveDataBlob::HeaderSize));
    return p;
}

} // namespace

TEST_F(ResumeAcrossPrograms, DamagedProfileFilesBetweenProgramsStartWithTheirFallback)
{
    Profile& first = *game->GetProfile();
    first.SetFlags(first.GetFlags() | PROFILE_FLAG_INSTANT_MOVE);
    first.SetCashOptions({1500, 1500, 300, 300});
    CloseAllGuiWindows();
    ASSERT_TRUE(program->StartSkirmish("Coast"));
    ASSERT_TRUE(program->SettleTurn());
    FindEnemyGoal();
    SaveByPointer(0);
    const std::string battle0 = gametest::BattleDigest(*game);
    ActByPointer();
    SaveByPointer(2);
    QuitByPointer();
    // The profile's other data.
    for (int i = 0; i < 3; ++i)
        game->GetProfile()->AddSkirmishWin();
    game->GetProfile()->SetMusicVolume(55);
    game->GetProfile()->SetAchievementBitsLow(0x5);
    game->GetProfile()->SetCampaignResult(0, 2, 7); // a silver medal: the next mission opens
    game->GetProfile()->Save();
    ASSERT_FALSE(game->GetProfile()->IsDirty());
    const std::string path = ProfilePath();
    std::vector<uint8_t> good, payload;
    Restart([&] {
        good = ReadBytes(path);
        ASSERT_TRUE(ReadCompressedFile(path, payload));
    });
    ASSERT_EQ(payload.size(), SaveDataBlob::HeaderSize + size_t(PROFILE_BLOCK_SIZE));
    const auto keptData = [&](const char* what) {
        Profile& p = *game->GetProfile();
        EXPECT_EQ(p.GetSkirmishWins(), 3) << what;
        EXPECT_EQ(p.GetMusicVolume(), 55) << what;
        EXPECT_EQ(p.GetAchievementBitsLow(), 0x5u) << what;
        EXPECT_EQ(p.GetCampaignMedal(0, 0), 2) << what;
        EXPECT_EQ(p.GetCampaignScore(0, 0), 7) << what;
    };
    keptData("the file as written");

    // The file itself damaged: the profile starts from its defaults, every slot empty, the
    // damaged file kept aside whole and a readable one written in its place.
    struct FileCase
    {
        const char* what;
        std::function<std::vector<uint8_t>(std::vector<uint8_t>)> spoil;
    };
    const auto flip = [](size_t at) {
        return [at](std::vector<uint8_t> b) {
            b[std::min(at, b.size() - 1)] ^= 0x10;
            return b;
        };
    };
    const FileCase files[] = {
        {"empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>(); }},
        {"cut to 10 bytes",
         [](std::vector<uint8_t> b) {
             b.resize(10);
             return b;
         }},
        {"cut in half",
         [](std::vector<uint8_t> b) {
             b.resize(b.size() / 2);
             return b;
         }},
        {"last byte gone",
         [](std::vector<uint8_t> b) {
             b.pop_back();
             return b;
         }},
        {"a bit of the first byte", flip(0)},
        {"a bit of the header's end", flip(15)},
        {"a bit in the middle", flip(good.size() / 2)},
        {"a bit of the last byte", flip(good.size())},
        {"the block a slot short, its check value right",
         [&](std::vector<uint8_t>) {
             std::vector<uint8_t> p(payload.begin(), payload.end() - PROFILE_SAVE_SLOT_SIZE);
             StoreU32LE(p.data() + 4, HashTextCrc(int64_t(p.size() - SaveDataBlob::HeaderSize),
                                                  p.data() + SaveDataBlob::HeaderSize));
             return CompressBlob(p.data(), p.size());
         }},
    };
    for (const FileCase& c : files) {
        const std::vector<uint8_t> bad = c.spoil(good);
        Restart([&] {
            std::filesystem::remove(path + ".damaged");
            WriteBytes(path, bad);
        });
        ASSERT_EQ(game->GetGameState(), STATE_FRONT_END) << c.what;
        EXPECT_EQ(game->GetProfile()->GetSkirmishWins(), 0) << c.what;
        EXPECT_EQ(game->GetProfile()->GetMusicVolume(), 40) << c.what;
        EXPECT_TRUE(ReadBytes(path + ".damaged") == bad) << c.what;
        std::vector<uint8_t> now;
        EXPECT_TRUE(ReadCompressedFile(path, now)) << c.what;
        SaveLoadScreen& load = OpenLoadByPointer();
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(SlotTag(load, slot), 5) << c.what << " slot " << slot;
        ClickControl(load, SaveLoadScreen::kSlot0);
        EXPECT_TRUE(load.IsActive()) << c.what;
        ClickControl(load, SaveLoadScreen::kBack);
        EXPECT_TRUE(TheScreens().mainMenu->IsActive()) << c.what;
    }

    // One slot damaged in a readable file: that slot shows its fallback, the others and the
    // rest of the profile stay, and the good slot still brings its battle back.
    using namespace SaveSlotOffset;
    struct SlotCase
    {
        const char* what;
        std::function<void(uint8_t*)> change;
        int tag;          // the slot's icon on the load screen
        int tagAfterLoad; // after a click on it: 5 when the failed load emptied it
    };
    const SlotCase slots[] = {
        {"in-use word zeroed", [](uint8_t* s) { StoreU32LE(s + IN_USE, 0); }, 5, 5},
        {"nine teams", [](uint8_t* s) { StoreU32LE(s + TEAM_COUNT, 9); }, 11, 11},
        {"a unit of type 99", [](uint8_t* s) { StoreU32LE(s + UnitRecord(1, 0), 99); }, 11, 11},
        {"its map gone", [](uint8_t* s) { WriteFixedText(s + MAP_FOLDER, 128, "Campaigns\\Skirmish\\Gone"); },
         11, 5},
    };
    for (const SlotCase& c : slots) {
        const std::vector<uint8_t> changed = WithSlotChanged(payload, 2, c.change);
        Restart([&] { ASSERT_TRUE(WriteCompressedFile(path, changed.data(), changed.size())); });
        ASSERT_EQ(game->GetGameState(), STATE_FRONT_END) << c.what;
        keptData(c.what);
        SaveLoadScreen& load = OpenLoadByPointer();
        EXPECT_EQ(SlotTag(load, 0), 11) << c.what;
        EXPECT_EQ(SlotTag(load, 1), 5) << c.what;
        EXPECT_EQ(SlotTag(load, 2), c.tag) << c.what;
        ClickControl(load, SaveLoadScreen::kSlot0 + 2);
        EXPECT_TRUE(load.IsActive()) << c.what;
        EXPECT_EQ(game->GetTeamList(), nullptr) << c.what;
        EXPECT_EQ(SlotTag(load, 2), c.tagAfterLoad) << c.what;
        ClickControl(load, SaveLoadScreen::kSlot0);
        EXPECT_FALSE(load.IsActive()) << c.what;
        ASSERT_EQ(game->GetGameState(), STATE_TURN) << c.what;
        EXPECT_EQ(gametest::BattleDigest(*game), battle0) << c.what;
        keptData(c.what);
    }

    // A slot whose turn is the computer's: the resume hands the turn to the computer player,
    // which plays it and gives it back.
    {
        int enemySlot = -1;
        const uint8_t* slot0 = payload.data() + SaveDataBlob::HeaderSize + ProfileOffset::SAVE_SLOTS;
        for (int t = 0; t < int(LoadU32LE(slot0 + TEAM_COUNT)); ++t)
            if (LoadU32LE(slot0 + TEAM_KINDS + 4 * size_t(t)) == uint32_t(TEAM_ENEMY))
                enemySlot = t;
        ASSERT_GE(enemySlot, 0);
        const std::vector<uint8_t> changed = WithSlotChanged(
            payload, 0, [&](uint8_t* s) { StoreU32LE(s + CURRENT_TEAM, uint32_t(enemySlot)); });
        Restart([&] { ASSERT_TRUE(WriteCompressedFile(path, changed.data(), changed.size())); });
        SaveLoadScreen& load = OpenLoadByPointer();
        ClickControl(load, SaveLoadScreen::kSlot0);
        ASSERT_EQ(game->GetGameState(), STATE_TURN);
        ASSERT_EQ(program->Current()->GetKind(), TEAM_ENEMY);
        const int day = Teams().GetDay();
        EXPECT_TRUE(PlayToBluesTurn(20000));
        EXPECT_TRUE(Over() || Teams().GetDay() == day + 1);
    }

    // A write cut short by a crash left its temporary file beside the good one: the good one
    // is read, and the next save goes through.
    Restart([&] {
        ASSERT_TRUE(WriteCompressedFile(path, payload.data(), payload.size()));
        WriteBytes(path + ".tmp", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 3));
    });
    keptData("beside a stale temporary file");
    game->GetProfile()->AddSkirmishWin();
    game->GetProfile()->Save();
    EXPECT_FALSE(game->GetProfile()->IsDirty());
    Restart();
    EXPECT_EQ(game->GetProfile()->GetSkirmishWins(), 4);

    // Bits of one slot flipped at random: a slot that fails its check stays on the screen and
    // loads nothing; one that passes loads, and the battle plays on without a fault.
    std::mt19937 random(20261227);
    for (int round = 0; round < 8; ++round) {
        std::vector<size_t> bits;
        for (int i = 0; i < 12; ++i)
            bits.push_back(std::uniform_int_distribution<size_t>(0, PROFILE_SAVE_SLOT_SIZE * 8 - 1)(random));
        const std::vector<uint8_t> changed = WithSlotChanged(payload, 2, [&](uint8_t* s) {
            for (size_t bit : bits)
                s[bit / 8] ^= uint8_t(1u << (bit % 8));
        });
        Restart([&] { ASSERT_TRUE(WriteCompressedFile(path, changed.data(), changed.size())); });
        ASSERT_EQ(game->GetGameState(), STATE_FRONT_END) << round;
        keptData("random bits");
        SaveLoadScreen& load = OpenLoadByPointer();
        if (SlotTag(load, 2) != 11)
            continue;
        ClickControl(load, SaveLoadScreen::kSlot0 + 2);
        if (load.IsActive())
            continue;
        ASSERT_EQ(game->GetGameState(), STATE_TURN) << round;
        for (int pass = 0; pass < 400 && !Over(); ++pass) {
            if (program->BluesTurn() && pass == 200) {
                Click(GetScreenMetrics().width - 56, 56);
                ClickControl(*TheScreens().turnMenu, TurnMenuScreen::kYes);
            }
            if (Team* current = program->Current(); current && current->GetSide() == TEAM_SIDE_COMPUTER)
                game->StartFastForward();
            program->Pass();
        }
    }
}

#endif

#ifdef ZYFOR_PROGRAM_DIR

TEST_F(ResumeAcrossPrograms, ClosedWhileAUnitWalksTheNextProgramResumesTheTurnsStart)
{
    CloseAllGuiWindows();
    ASSERT_TRUE(program->StartSkirmish("Coast"));
    ASSERT_TRUE(program->SettleTurn());
    const std::string turnStart = gametest::BattleDigest(*game);
    Unit* tank = nullptr;
    for (int u = 0; u < TEAM_UNIT_SLOTS && !tank; ++u)
        if (Unit* x = Blue().GetUnit(u); x && x->GetType() == UT_LIGHT_TANK)
            tank = x;
    ASSERT_NE(tank, nullptr);
    TapUnit(*tank);
    ASSERT_EQ(game->GetSelectedUnit(), tank->GetId());
    HexCoord goal = NO_HEX;
    for (int i = 0, best = 0; i < HEX_CELL_COUNT; ++i) {
        const HexCoord h = HexFromCellIndex(i);
        if (IsValidHex(h) && (Grid().GetOverlayFlags(h) & HEX_OVERLAY_MOVE) && !Teams().FindUnitAt(h) &&
            Grid().GetCell(h)->objectKind == CELL_OBJECT_NONE && HexDistance(h, tank->GetHex()) > best)
            best = HexDistance(h, tank->GetHex()), goal = h;
    }
    ASSERT_TRUE(IsValidHex(goal));
    TapHex(goal);
    // Under way, its move marker on the map, when the program ends.
    ASSERT_TRUE(Teams().IsActionInProgress());
    ASSERT_NE(game->GetMoveMarker()->parent, nullptr);
    ASSERT_NE(tank->GetHex().Pack(), goal.Pack());
    Restart();
    ASSERT_EQ(game->GetGameState(), STATE_TURN);
    ASSERT_TRUE(program->BluesTurn());
    // The autosave of the turn's start: the tank back where it stood.
    EXPECT_EQ(gametest::BattleDigest(*game), turnStart);
}

#endif
