// Saved battles: a skirmish on the demo Coast map changed in every way a slot records, saved,
// restored, and compared field by field; the autosave the restored turn writes; the resume at
// start-up; and slots that fail their check leave battle and slot as they were.
#include "game/BattleDigest.h"
#include "game/HeadlessProgram.h"

#include "battle/Level.h"
#include "battle/LevelParts.h"
#include "battle/SaveSlot.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "core/ByteReader.h"
#include "game/SavedBattles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef ZYFOR_PROGRAM_DIR

namespace {

// Help icons that keep their slots, standing in for the presentation's own.
class SlotHelpIcons : public HelpIcons
{
public:
    // Takes the lowest free slot and keeps the text as UTF-8. With all 16 slots used the icon is
    // dropped without a word.
    void Add(HexCoord hex, const EngineString& text, float seconds) override
    {
        for (Slot& s : slots_)
            if (!s.used) {
                s = {true, hex, text.ToUtf8(), seconds};
                return;
            }
    }
    // False for an index outside 0 to 15 or for a free slot, and then the three outputs keep what
    // the caller had in them.
    bool ReadSlot(int slot, HexCoord& hex, EngineString& text, float& seconds) const override
    {
        if (slot < 0 || slot >= 16 || !slots_[slot].used)
            return false;
        hex = slots_[slot].hex;
        text = EngineString::FromUtf8(slots_[slot].text);
        seconds = slots_[slot].seconds;
        return true;
    }
    // Clears only the flag. The old hex, text and time stay behind it until Add fills the slot
    // again, so read a slot through ReadSlot, which looks at the flag first. The index is not
    // checked here.
    void Free(int slot) { slots_[slot].used = false; }

private:
    struct Slot
    {
        bool used = false;
        HexCoord hex;
        std::string text;
        float seconds = 0.0f;
    };
    Slot slots_[16];
};

class SlotPartsMaker : public LevelPartsMaker
{
public:
    std::unique_ptr<HelpIcons> MakeHelpIcons(Level&) override { return std::make_unique<SlotHelpIcons>(); }
};

// The first valid cell at or after the index from that holds neither a unit nor an object, or
// NO_HEX when the scan reaches the last cell without one. It does not wrap round to the cells
// before from.
HexCoord FreeHex(TeamList& teams, const HexGrid& grid, int from)
{
    for (int i = from; i < HEX_CELL_COUNT; ++i) {
        const HexCoord h = HexFromCellIndex(i);
        if (IsValidHex(h) && !teams.FindUnitAt(h) && grid.GetCell(h) && grid.GetCell(h)->objectKind == 0)
            return h;
    }
    return NO_HEX;
}

class SavedBattle : public ::testing::Test
{
protected:
    void SetUp() override { Start(); }
    // Also run by Restart, so game_ and the parts maker are set anew for each started program. The
    // hosts are handed out const, hence the cast. PlayAndChange casts the level's help icons to
    // SlotHelpIcons, which holds only if the level was built with this maker.
    void Start()
    {
        ASSERT_TRUE(program_.Start());
        game_ = program_.game;
        const_cast<BattleHosts&>(game_->GetHosts()).levelParts = &parts_;
    }
    // Ends the program and starts it again within one test. Pointers and references taken from the
    // earlier game must be fetched again through game_ afterwards.
    void Restart()
    {
        program_.End();
        Start();
    }
    // The Coast skirmish at blue's first turn, then changed in every way a slot records.
    // passAndPlay: the same map through the pass-and-play loading state, green the other side.
    void PlayAndChange(bool passAndPlay = false)
    {
        other_ = passAndPlay ? TEAM_GREEN : TEAM_ENEMY;
        // Set before the map loads. The values differ from one another and from the {1, 2, 3, 4}
        // and difficulty 0 that the first test puts in force before it restores the slot.
        game_->GetProfile()->SetCashOptions({300, 400, 50, 60});
        game_->GetProfile()->SetDifficulty(2);
        if (passAndPlay) {
            game_->GetProfile()->SetMapPath("Campaigns\\Skirmish\\Coast");
            game_->SetGameState(STATE_LOAD_PASS_AND_PLAY_MAP);
            ASSERT_TRUE(program_.PassUntil([&] { return program_.BluesTurn(); }, 200));
        } else {
            ASSERT_TRUE(program_.StartSkirmish("Coast"));
        }
        TeamList& teams = *game_->GetTeamList();
        HexGrid& grid = game_->GetLevel()->GetHexGrid();
        teams.SetDay(4);
        teams.SetLastAnnouncedDay(3);
        Team& blue = *teams.FindTeam(TEAM_BLUE);
        AddTeamCash(blue, 1234);
        blue.SetKillCount(7);
        blue.SetViewHex(6, 5);
        // Counts the units found, not the slots passed, so that gaps in the team's slots leave no
        // gaps in the values. The first unit gets health 0.25, no move points, promotion 0 and
        // facing 2; the second 0.35, 1.5, 1 and 3. Promotion runs round 0 to 2 and facing round 0
        // to 5, so the fifth unit faces 0 again.
        int n = 0;
        for (int u = 0; u < TEAM_UNIT_SLOTS; ++u)
            if (Unit* unit = blue.GetUnit(u)) {
                UnitFields& f = unit->Fields();
                f.health = 0.25f + 0.1f * float(n);
                f.movePoints = 1.5f * float(n);
                f.promotion = n % 3;
                f.actionsTaken = 1;
                f.kills = n + 2;
                f.fuel = 12.5f;
                f.ammo = 3 + n;
                unit->SetFacing((n + 2) % 6);
                ++n;
            }
        // A loaded carrier, an airborne aircraft, a unit dying and one dead.
        const HexCoord a = FreeHex(teams, grid, 4 * HEX_ROWS + 5);
        ASSERT_TRUE(IsValidHex(a));
        const int apc = blue.SpawnUnit(UT_APC, a, 1, false, 1.0f);
        // Spawned on the hex the APC already stands on, which puts it aboard: the check of cargoId
        // below confirms that the carrier holds it. The APC therefore has to be spawned first.
        const int rider = blue.SpawnUnit(UT_GRUNT, a, 1, false, 0.5f);
        ASSERT_NE(apc, 0);
        ASSERT_NE(rider, 0);
        ASSERT_EQ(blue.FindUnitById(apc)->Fields().cargoId, rider);
        // Searched only after the APC stands on the map, so its hex can no longer be picked.
        const HexCoord b = FreeHex(teams, grid, 8 * HEX_ROWS + 5);
        const int fighter = blue.SpawnUnit(UT_FIGHTER, b, 2, false, 1.0f);
        ASSERT_NE(fighter, 0);
        blue.FindUnitById(fighter)->SetAirborne(1);
        Team& green = *teams.FindTeam(other_);
        // The first unit found is set dying, the second dead, and the loop stops there. The other
        // side needs at least two units, or the check below fails.
        int killed = 0;
        for (int u = 0; u < TEAM_UNIT_SLOTS && killed < 2; ++u)
            if (Unit* unit = green.GetUnit(u))
                unit->SetState(killed++ == 0 ? UNIT_DYING : UNIT_DEAD);
        ASSERT_EQ(killed, 2);
        // A capture under way and hotspots.
        StructureManager& sm = *game_->GetLevel()->GetStructureManager();
        // The first structure that is not blue's and has a type other than 0 gets half a point of
        // capture by blue, which must make blue its capturing team.
        for (int i = 0; i < STRUCTURE_SLOTS; ++i)
            if (Structure* s = sm.GetStructure(i); s && s->GetTeam() != TEAM_BLUE && s->GetType() != 0) {
                AddCapturePoints(*s, 0.5f, TEAM_BLUE);
                ASSERT_EQ(s->GetCapturingTeam(), TEAM_BLUE);
                break;
            }
        grid.SetHotspot(MakeHexCoord(3, 4), 1);
        grid.SetHotspot(MakeHexCoord(10, 2), 1);
        // Two icons not yet tapped, one freed before them.
        HelpIcons& icons = *game_->GetLevel()->GetHelpIcons();
        // Meant for slot 0, the one freed below, so the level must have no icons of its own at
        // this point.
        icons.Add(MakeHexCoord(7, 7), EngineString("gone"), 1.0f);
        icons.Add(MakeHexCoord(8, 8), EngineString("Hold the bridge"), 4.0f);
        // Seventy characters, more than the slot's text field can keep. The tests that compare
        // digests shorten the expected text to 63 to match.
        icons.Add(MakeHexCoord(9, 9), EngineString::FromUtf8(std::string(70, 'x')), 2.5f);
        // Freed last on purpose: freed any sooner, its slot would be taken by the next Add, and
        // there would be no gap in front of the two icons that remain.
        static_cast<SlotHelpIcons&>(icons).Free(0);
    }

    // The team kind that plays against blue, chosen by PlayAndChange and used again when a test
    // looks for that team's units.
    int other_ = TEAM_ENEMY;
    // Declared before program_ and so destroyed after it: the game's hosts point at this maker
    // while the program lives.
    SlotPartsMaker parts_;
    headless::Program program_;
    // Owned by program_ and replaced at each Start.
    Game* game_ = nullptr;
};

} // namespace

TEST_F(SavedBattle, ARestoredBattleEqualsTheSavedOneAndItsAutosaveTheSlot)
{
    PlayAndChange();
    ASSERT_TRUE(game_->GetSavedBattles()->SaveGameToSlot(*game_, 0));
    Profile& profile = *game_->GetProfile();
    const auto slot0 = profile.GetSaveSlot(0);
    EXPECT_EQ(CheckSaveSlot(slot0), "");
    EXPECT_EQ(LoadU32LE(slot0.data() + SaveSlotOffset::GAME_MODE), uint32_t(GAME_MODE_SKIRMISH));
    EXPECT_STREQ(reinterpret_cast<const char*>(slot0.data() + SaveSlotOffset::TITLE), "Skirmish");
    EXPECT_STREQ(reinterpret_cast<const char*>(slot0.data() + SaveSlotOffset::MAP_FOLDER),
                 "Campaigns\\Skirmish\\Coast");
    // The first record holds the icon from slot 1: the freed slot before it takes no room in the
    // save.
    EXPECT_STREQ(reinterpret_cast<const char*>(slot0.data() + SaveSlotOffset::HELP_ICONS), "Hold the bridge");
    // Icon records lie 72 bytes apart, so this is the second icon's text: 70 characters cut to 63,
    // with a zero after them.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(slot0.data() + SaveSlotOffset::HELP_ICONS + 72)),
              63u);
    // The dying and the dead green units are not saved; the live count is what was written.
    Team& green = *game_->GetTeamList()->FindTeam(other_);
    // The slot's tables of teams follow the order of the team list, so the team's index there
    // finds its unit records and its live count.
    const int greenSlot = [&] {
        for (int t = 0; t < TEAM_LIST_SLOTS; ++t)
            if (game_->GetTeamList()->GetTeam(t) == &green)
                return t;
        return -1;
    }();
    // A record whose first word, the unit type, is 0 is empty. Each other one adds 1 to the count.
    int greenRecords = 0;
    for (size_t u = 0; u < SAVE_SLOT_UNITS_PER_TEAM; ++u)
        greenRecords += LoadU32LE(slot0.data() + SaveSlotOffset::UnitRecord(size_t(greenSlot), u)) != 0;
    EXPECT_EQ(int(LoadU32LE(slot0.data() + SaveSlotOffset::TEAM_LIVE_UNITS + 4 * size_t(greenSlot))),
              greenRecords);
    // The long icon text comes back cut at its field: a loss that is accepted.
    std::string before = gametest::BattleDigest(*game_);
    // The digest carries the icon text as it stands, so the expected one is shortened by hand. If
    // the 70 characters were not in it, find would give npos and replace would throw.
    before.replace(before.find(std::string(70, 'x')), 70, std::string(63, 'x'));

    // Other options in force meanwhile: the slot brings its own back.
    profile.SetCashOptions({1, 2, 3, 4});
    profile.SetDifficulty(0);
    ASSERT_TRUE(game_->GetSavedBattles()->LoadGameFromSlot(*game_, 0));
    EXPECT_EQ(game_->GetGameState(), STATE_TURN);
    EXPECT_EQ(gametest::BattleDigest(*game_), before);
    // The restored turn's entry wrote the autosave: the slot but for its date.
    std::vector<uint8_t> a(slot0.begin(), slot0.end());
    const auto slot3 = profile.GetSaveSlot(3);
    std::vector<uint8_t> b(slot3.begin(), slot3.end());
    std::fill(a.begin() + SaveSlotOffset::DATE, a.begin() + SaveSlotOffset::DATE + 64, 0);
    std::fill(b.begin() + SaveSlotOffset::DATE, b.begin() + SaveSlotOffset::DATE + 64, 0);
    const auto diff = std::mismatch(a.begin(), a.end(), b.begin());
    EXPECT_TRUE(diff.first == a.end()) << "first difference at offset " << (diff.first - a.begin());

    // The program closed mid-battle resumes it at start-up, its help icons with it.
    Restart();
    ASSERT_EQ(game_->GetGameState(), STATE_TURN);
    // The same digest serves a second time: a text already cut to 63 characters loses nothing more
    // when it is saved and read again.
    EXPECT_EQ(gametest::BattleDigest(*game_), before);
}

TEST_F(SavedBattle, APassAndPlayBattleComesBackWithItsMode)
{
    PlayAndChange(true);
    ASSERT_EQ(game_->GetGameMode(), GAME_MODE_PASS_AND_PLAY);
    ASSERT_TRUE(game_->GetSavedBattles()->SaveGameToSlot(*game_, 1));
    const auto slot = game_->GetProfile()->GetSaveSlot(1);
    EXPECT_STREQ(reinterpret_cast<const char*>(slot.data() + SaveSlotOffset::TITLE), "Pass & Play");
    std::string before = gametest::BattleDigest(*game_);
    before.replace(before.find(std::string(70, 'x')), 70, std::string(63, 'x'));
    // Another mode is put in force first, so that the pass-and-play mode found after the load can
    // only have come from the slot.
    game_->SetGameMode(GAME_MODE_SKIRMISH);
    ASSERT_TRUE(game_->GetSavedBattles()->LoadGameFromSlot(*game_, 1));
    EXPECT_EQ(game_->GetGameMode(), GAME_MODE_PASS_AND_PLAY);
    EXPECT_EQ(gametest::BattleDigest(*game_), before);
}

TEST_F(SavedBattle, SlotsThatFailTheirCheckLeaveBattleAndSlotAsTheyWere)
{
    PlayAndChange();
    ASSERT_TRUE(game_->GetSavedBattles()->SaveGameToSlot(*game_, 1));
    Profile& profile = *game_->GetProfile();
    // A copy of the sound slot. Every case below starts from it afresh, so no case carries the
    // damage of the one before.
    const std::vector<uint8_t> good(profile.GetSaveSlot(1).begin(), profile.GetSaveSlot(1).end());
    using namespace SaveSlotOffset;
    // Overwrites one little-endian word at a byte offset, the form in which the slot keeps its
    // numbers.
    const auto put = [](std::vector<uint8_t>& s, size_t at, uint32_t v) { StoreU32LE(s.data() + at, v); };
    struct Case
    {
        const char* what;
        // A plain function pointer, which only lambdas without captures convert to. That is why
        // put comes in as an argument.
        void (*spoil)(std::vector<uint8_t>&, decltype(put)&);
    };
    // Each entry breaks one rule of the check and leaves the rest of the slot sound. Limits are
    // tried at their first bad value: the current team is an index from 0, so one equal to the
    // team count is already too high, and a unit id must lie below the next id to be given out. In
    // a unit record the type is at 0, the id at 4 and the hex at 8. 0xBF800000 is -1.0 as a float
    // and 0x7FC00000 a NaN.
    const Case cases[] = {
        {"mode 3", [](auto& s, auto& p) { p(s, GAME_MODE, 3); }},
        {"six teams", [](auto& s, auto& p) { p(s, TEAM_COUNT, 6); }},
        {"current past the teams",
         [](auto& s, auto& p) { p(s, CURRENT_TEAM, LoadU32LE(s.data() + TEAM_COUNT)); }},
        {"two blue teams", [](auto& s, auto& p) { p(s, TEAM_KINDS + 4, LoadU32LE(s.data() + TEAM_KINDS)); }},
        {"kind 5", [](auto& s, auto& p) { p(s, TEAM_KINDS, 5); }},
        {"49 live", [](auto& s, auto& p) { p(s, TEAM_LIVE_UNITS, 49); }},
        {"day 0", [](auto& s, auto& p) { p(s, DAY, 0); }},
        {"unit type 25", [](auto& s, auto& p) { p(s, UnitRecord(1, 0), 25); }},
        {"unit off the map", [](auto& s, auto& p) { p(s, UnitRecord(1, 0) + 8, 0x00FF00FF); }},
        {"id zero", [](auto& s, auto& p) { p(s, UnitRecord(1, 0) + 4, 0); }},
        {"id at the serial",
         [](auto& s, auto& p) { p(s, UnitRecord(1, 0) + 4, LoadU32LE(s.data() + NEXT_UNIT_ID)); }},
        {"two units, one id",
         [](auto& s, auto& p) { p(s, UnitRecord(1, 1) + 4, LoadU32LE(s.data() + UnitRecord(1, 0) + 4)); }},
        {"structure type 12", [](auto& s, auto& p) { p(s, StructureRecord(0), 12); }},
        {"folder without its end", [](auto& s, auto&) { std::memset(s.data() + MAP_FOLDER, 'a', 128); }},
        {"title without its end", [](auto& s, auto&) { std::memset(s.data() + TITLE, 'a', 64); }},
        {"folder climbs out", [](auto& s, auto&) { std::memcpy(s.data() + MAP_FOLDER, "..\\x\0", 5); }},
        {"absolute folder", [](auto& s, auto&) { std::memcpy(s.data() + MAP_FOLDER, "/tmp/x\0", 7); }},
        {"campaign without its folder", [](auto& s, auto& p) { p(s, GAME_MODE, 0); }},
        {"icon time NaN", [](auto& s, auto& p) { p(s, HELP_ICONS + 68, 0x7FC00000u); }},
        {"icon time below 0", [](auto& s, auto& p) { p(s, HELP_ICONS + 68, 0xBF800000u); }},
    };
    const std::string before = gametest::BattleDigest(*game_);
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        c.spoil(bad, put);
        EXPECT_NE(CheckSaveSlot(bad), "") << c.what;
        // Written straight into the profile, past the saving code, as a damaged profile would hold
        // it.
        std::memcpy(profile.GetSaveSlot(1).data(), bad.data(), bad.size());
        EXPECT_FALSE(game_->GetSavedBattles()->LoadGameFromSlot(*game_, 1)) << c.what;
        EXPECT_EQ(game_->GetGameState(), STATE_TURN) << c.what;
        EXPECT_EQ(gametest::BattleDigest(*game_), before) << c.what;
        // A slot that is refused is neither emptied nor repaired: its bad bytes stay as they were.
        EXPECT_TRUE(std::equal(bad.begin(), bad.end(), profile.GetSaveSlot(1).begin())) << c.what;
    }

    // A campaign slot whose mission lies outside its campaign fails like its campaign's load and
    // stays; a map that is gone empties the slot and leaves the front end.
    std::vector<uint8_t> campaign = good;
    put(campaign, GAME_MODE, 0);
    // 24 characters and their zero. The check of the slot's form is not what is tried here but the
    // load of a campaign that does not exist, after which the slot must still count as in use.
    std::memcpy(campaign.data() + MAP_FOLDER, "Campaigns\\NoSuchCampaign\0", 25);
    std::memcpy(profile.GetSaveSlot(1).data(), campaign.data(), campaign.size());
    EXPECT_FALSE(game_->GetSavedBattles()->LoadGameFromSlot(*game_, 1));
    EXPECT_TRUE(profile.IsSaveSlotInUse(1));
    std::vector<uint8_t> gone = good;
    // 23 characters and their zero. The zero matters: the old path ends in Coast, one letter
    // longer, and without it the folder would read Gonet.
    std::memcpy(gone.data() + MAP_FOLDER, "Campaigns\\Skirmish\\Gone\0", 24);
    std::memcpy(profile.GetSaveSlot(1).data(), gone.data(), gone.size());
    // Kept for last, since this failure ends the battle: the slot is emptied, the level is gone
    // and the front end is up, so no digest could be compared after it.
    EXPECT_FALSE(game_->GetSavedBattles()->LoadGameFromSlot(*game_, 1));
    EXPECT_FALSE(profile.IsSaveSlotInUse(1));
    EXPECT_EQ(game_->GetGameState(), STATE_FRONT_END);
    EXPECT_EQ(game_->GetLevel(), nullptr);
}

#endif

#ifdef ZYFOR_PROGRAM_DIR

TEST_F(SavedBattle, TheDemoCampaignsLoadAndACampaignBattleComesBack)
{
    // Standard stands last because the rest of the test goes on with the campaign selected last.
    const struct
    {
        const char* name;
        const char* title;
        int missions;
    } campaigns[] = {
        {"mappack1", "Vantreth", 1}, {"mappack2", "Ossalind", 1}, {"Standard", "Standard Campaign", 3}};
    for (const auto& c : campaigns) {
        ASSERT_EQ(game_->SelectCampaign(c.name), 1) << c.name;
        Campaign& campaign = *game_->GetCampaign();
        EXPECT_EQ(campaign.GetTitle(), c.title);
        EXPECT_EQ(campaign.GetMissionCount(), c.missions);
        EXPECT_NE(campaign.GetMission(0).title, "No String") << c.name;
    }
    EXPECT_EQ(game_->GetProfile()->GetCampaignNameText(), "Standard");
    Campaign& standard = *game_->GetCampaign();
    EXPECT_EQ(standard.GetMission(1).markerX, 480);
    EXPECT_EQ(standard.GetMission(2).t1, 3);
    // The mission has to be chosen before the loading state is entered, which loads the current
    // one.
    standard.SelectMission(1);
    game_->SetGameState(STATE_LOAD_CAMPAIGN_MISSION);
    ASSERT_TRUE(program_.PassUntil([&] { return program_.BluesTurn(); }, 300));
    Team& blue = *game_->GetTeamList()->FindTeam(TEAM_BLUE);
    EXPECT_EQ(blue.GetCash(), 600); // the mission's start cash
    ASSERT_TRUE(game_->GetSavedBattles()->SaveGameToSlot(*game_, 2));
    const auto slot = game_->GetProfile()->GetSaveSlot(2);
    // A campaign slot names the campaign's folder, not a map's as a skirmish does. The mission
    // index below tells which of its maps was being played.
    EXPECT_STREQ(reinterpret_cast<const char*>(slot.data() + SaveSlotOffset::MAP_FOLDER),
                 "Campaigns\\Standard");
    EXPECT_EQ(LoadU32LE(slot.data() + SaveSlotOffset::MISSION_INDEX), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(slot.data() + SaveSlotOffset::TITLE), "Standard Campaign");
    EXPECT_STREQ(reinterpret_cast<const char*>(slot.data() + SaveSlotOffset::MISSION_NAME), "River Crossing");
    const std::string before = gametest::BattleDigest(*game_);
    // Moves the choice away from mission 1, so that finding 1 again after the load shows that the
    // slot restored it.
    standard.SelectMission(0);
    ASSERT_TRUE(game_->GetSavedBattles()->LoadGameFromSlot(*game_, 2));
    EXPECT_EQ(game_->GetCampaign()->GetCurrentMission(), 1);
    EXPECT_EQ(gametest::BattleDigest(*game_), before);
}

#endif
