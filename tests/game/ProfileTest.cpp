// The profile: defaults, fields, texts, storage states, the older block versions, damaged files,
// campaign progress, and writes that are killed half-way.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "ProfileTestSupport.h"
#include "core/SaveDataBlob.h"
#include "game/GameTestSupport.h"
#include "game/Profile.h"
#include "platform/PosixSaveStorage.h"

using namespace profiletest;

namespace {

// The tests take a profile through load, change, save and reload, and check both its getters and
// the raw bytes of its block. All but the last two run on this bundle, where a save file is a byte
// vector that a test can plant before Load or inspect after Save. LoadProfile and Save start the
// work and PollStorage takes over the outcome, so a test polls before it relies on the final
// state, while the dirty flag is already settled when Save returns. The last two tests use real
// folders, one with a writer process that gets killed and one where no write can succeed.
struct ProfileFixtureParts
{
    // The order of these members matters: the blob takes the storage's address and the profile
    // takes both, so they are built in this order and destroyed in reverse.
    MemoryStorage storage;
    SaveDataBlob blob{&storage};
    std::unique_ptr<Profile> profile = std::make_unique<Profile>(&blob, &storage);

    // Loads and polls to the first state that is not loading.
    ProfileState Load()
    {
        profile->LoadProfile();
        return profile->PollStorage();
    }
    // A fresh profile over the same storage, loaded.
    ProfileState Reload()
    {
        // The old profile is destroyed first, because plain assignment would build the new one
        // while the old one still shared the blob. A reference to the old profile dangles after
        // this call.
        profile.reset();
        profile = std::make_unique<Profile>(&blob, &storage);
        return Load();
    }
};

// Holds for a new profile and for one whose file was damaged, so both ways of falling back are
// checked against the same values.
void ExpectDefaults(const Profile& p)
{
    EXPECT_EQ(p.GetMusicVolume(), 40);
    EXPECT_EQ(p.GetSfxVolume(), 80);
    EXPECT_EQ(p.GetFlags(), 0x33u);
    EXPECT_EQ(p.GetGraphicsLevel(), 2);
    EXPECT_EQ(p.GetDifficulty(), 0);
    EXPECT_EQ(p.GetCampaignNameText(), "Standard");
    EXPECT_EQ(p.GetSpeechPack(0), "Pack1");
    EXPECT_EQ(p.GetSpeechPack(1), "Standard");
    EXPECT_EQ(p.GetMapPath(), "Campaigns\\Skirmish\\CloseQuarters");
    EXPECT_EQ(p.GetKills(), 0);
    EXPECT_FALSE(p.IsSaveSlotInUse(3));
}

// Returns a copy, so later changes to the profile, or its destruction, do not reach the bytes kept
// for comparison.
std::vector<uint8_t> BlockOf(const Profile& p)
{
    return std::vector<uint8_t>(p.GetBlock(), p.GetBlock() + PROFILE_BLOCK_SIZE);
}

} // namespace

TEST(ProfileStorage, NoFileTakesTheDefaultsAndWritesThemOnce)
{
    ProfileFixtureParts f;
    EXPECT_EQ(f.Load(), PROFILE_STATE_NEW);
    ExpectDefaults(*f.profile);
    // Finding no file marks the profile dirty, since otherwise the Save below would have nothing
    // to write. A profile that was constructed but never loaded starts clean.
    EXPECT_TRUE(f.profile->IsDirty());
    f.profile->Save();
    // The memory storage has already taken the bytes here, but the state stays at saving until the
    // next poll.
    EXPECT_EQ(f.profile->GetState(), PROFILE_STATE_SAVING);
    EXPECT_EQ(f.profile->PollStorage(), PROFILE_STATE_READY);
    EXPECT_FALSE(f.profile->IsDirty());
    EXPECT_EQ(f.storage.writes, 1);
    // A clean profile writes nothing.
    f.profile->Save();
    EXPECT_EQ(f.storage.writes, 1);
    EXPECT_EQ(f.Reload(), PROFILE_STATE_READY);
    ExpectDefaults(*f.profile);
}

TEST(ProfileStorage, EveryFieldComesBackAtItsOffset)
{
    ProfileFixtureParts f;
    f.Load();
    Profile& p = *f.profile;
    p.SetMusicVolume(12);
    p.SetSfxVolume(34);
    p.SetFlags(0xC5);
    p.SetCashOptions({100, 200, 30, 40});
    p.SetMapPath("Campaigns\\Skirmish\\Delta");
    p.SetAchievementBitsLow(0x8001);
    p.SetAchievementBitsHigh(0x10);
    p.SetGraphicsLevel(3);
    p.AddKill();
    p.AddSkirmishWin();
    p.AddSniperKill();
    p.AddLifetimeIncome(500);
    p.SetLastGameType(2);
    p.SetDifficulty(1);
    p.SetCampaignNameText("mappack1");
    p.SetSpeechPack(0, "Gruff");
    p.SetSpeechPack(1, "Calm");
    p.SetLaunchCount(7);
    // The result goes to the record of the current campaign name at the current difficulty, so
    // both are set beforehand. No record bears mappack1 yet, and the first free one takes that
    // name.
    p.SetCampaignResult(4, 2, 9);
    // A save slot begins with its in-use word, so this byte makes slot 2 count as used. The
    // profile is still dirty from the load that found no file, so Save will write it.
    p.GetSaveSlot(2)[0] = 1;
    p.Save();
    ASSERT_FALSE(p.IsDirty());
    const std::vector<uint8_t>& file = f.storage.files.at("savedata");
    // Eight header bytes come before the block: the version word, then the check value over the
    // payload. Block offsets below therefore start at file byte 8.
    ASSERT_EQ(file.size(), 8u + PROFILE_BLOCK_SIZE);
    EXPECT_EQ(LoadU32LE(file.data()), 4u);
    const uint8_t* b = file.data() + 8;
    // Pairs of block offset and expected word. The last one is the in-use word of slot 2: the
    // slots start at 3244 and are 17528 bytes long, which gives 3244 + 35056 = 38300.
    const std::pair<size_t, uint32_t> words[] = {
        {0, 12},  {4, 34},       {12, 0xC5},  {16, 100}, {20, 200}, {24, 30},
        {28, 40}, {164, 0x8001}, {168, 0x10}, {424, 3},  {428, 1},  {432, 1},
        {436, 1}, {440, 500},    {444, 2},    {448, 1},  {552, 7},  {3244 + 2 * 17528, 1}};
    for (auto [at, v] : words)
        EXPECT_EQ(LoadU32LE(b + at), v) << "offset " << at;
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 36), "Campaigns\\Skirmish\\Delta");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 452), "mappack1");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 484), "Gruff");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 516), "Calm");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 556), "mappack1");
    // A record is a 32-byte name followed by 8-byte cells, medal then score, with 20 missions to a
    // difficulty. Difficulty 1 and mission 4 give cell 24, so the medal is at 556 + 32 + 192 = 780
    // and the score at 784.
    EXPECT_EQ(LoadU32LE(b + 556 + 32 + (1 * 20 + 4) * 8), 2u);
    EXPECT_EQ(LoadU32LE(b + 556 + 32 + (1 * 20 + 4) * 8 + 4), 9u);

    // Copied before Reload, which destroys the profile that p refers to.
    const std::vector<uint8_t> before = BlockOf(p);
    EXPECT_EQ(f.Reload(), PROFILE_STATE_READY);
    EXPECT_EQ(BlockOf(*f.profile), before);
    EXPECT_FALSE(f.profile->IsDirty());
}

TEST(ProfileFields, TextsAreCutAtTheirFieldAndUnsafePathsReadAsDefaults)
{
    ProfileFixtureParts f;
    Profile& p = *f.profile;
    // The path field has 128 bytes, so 300 characters are cut to 127 and the last byte stays NUL.
    p.SetMapPath(std::string(300, 'm'));
    EXPECT_EQ(p.GetMapPath(), std::string(127, 'm'));
    EXPECT_EQ(p.GetBlock()[ProfileOffset::MAP_FOLDER + 127], 0);
    // The name field is 32 bytes at offset 452. Forty characters left uncut would run to 492 and
    // overwrite the first speech pack, which starts at 484.
    p.SetCampaignNameText(std::string(40, 'c'));
    EXPECT_EQ(p.GetCampaignNameText(), std::string(31, 'c'));
    p.SetSpeechPack(1, std::string(32, 's'));
    EXPECT_EQ(p.GetSpeechPack(1), std::string(31, 's'));
    EXPECT_EQ(p.GetBlock()[ProfileOffset::SPEECH_PACK_0], 'P'); // the neighbour is untouched

    // A stored text without its NUL ends at the field.
    std::memset(p.GetBlock() + ProfileOffset::SPEECH_PACK_0, 'x', 32);
    // The setter leaves room for a NUL, so the bytes are put straight into the block. The getter
    // must stop after 32 of them and not read on into the second speech pack.
    EXPECT_EQ(p.GetSpeechPack(0), std::string(32, 'x'));

    // Parent steps with either slash, leading slashes and drive letters are refused, and each
    // getter then answers with its own default. The first row leaves Delta in all three fields, so
    // the refused rows also show that the earlier text does not come back.
    const struct
    {
        const char* stored;
        bool kept;
    } paths[] = {{"Campaigns\\Skirmish\\Delta", true},
                 {"..\\..\\etc", false},
                 {"Campaigns/../x", false},
                 {"/etc/passwd", false},
                 {"\\server\\share", false},
                 {"C:\\Windows", false}};
    for (const auto& c : paths) {
        p.SetMapPath(c.stored);
        p.SetCampaignNameText(c.stored);
        p.SetSpeechPack(0, c.stored);
        EXPECT_EQ(p.GetMapPath(), c.kept ? c.stored : "Campaigns\\Skirmish\\CloseQuarters") << c.stored;
        EXPECT_EQ(p.GetCampaignNameText(), c.kept ? c.stored : "Standard") << c.stored;
        EXPECT_EQ(p.GetSpeechPack(0), c.kept ? c.stored : "Pack1") << c.stored;
    }
}

TEST(ProfileFields, ClampedLevelsAndChangesMarkDirtyOnlyWhenTheyChange)
{
    ProfileFixtureParts f;
    Profile& p = *f.profile;
    EXPECT_FALSE(p.IsDirty());
    // These calls repeat the default volume and path and clear a slot that is already empty, so
    // none of them may mark the profile dirty.
    p.SetMusicVolume(40);
    p.SetMapPath("Campaigns\\Skirmish\\CloseQuarters");
    p.ClearSaveSlot(3);
    EXPECT_FALSE(p.IsDirty());
    // Levels read back within 0 to 3: -5 becomes 0, while 4 and 1 << 30 become 3.
    const std::pair<int, int> levels[] = {{-5, 0}, {0, 0}, {3, 3}, {4, 3}, {1 << 30, 3}};
    for (auto [stored, read] : levels) {
        p.SetDifficulty(stored);
        p.SetGraphicsLevel(stored);
        EXPECT_EQ(p.GetDifficulty(), read);
        EXPECT_EQ(p.GetGraphicsLevel(), read);
    }
    EXPECT_TRUE(p.IsDirty());
    p.AddLifetimeIncome(INT32_MAX);
    // The sum would pass the largest 32-bit value, so the income stays at that maximum instead of
    // wrapping to a negative number.
    p.AddLifetimeIncome(1000);
    EXPECT_EQ(p.GetLifetimeIncome(), INT32_MAX);
}

TEST(ProfileProgress, NamesMatchWithoutCaseAndNoRecordIsEverEvicted)
{
    ProfileFixtureParts f;
    Profile& p = *f.profile;
    p.SetDifficulty(2);
    p.SetCampaignNameText("Standard");
    p.SetCampaignResult(0, 1, 5);
    p.SetCampaignNameText("standard");
    EXPECT_EQ(p.GetCampaignMedal(2, 0), 1);
    EXPECT_EQ(p.GetCampaignScore(2, 0), 5);
    // The result was stored at difficulty 2, so the same mission at difficulty 0 still has no
    // medal.
    EXPECT_EQ(p.GetCampaignMedal(0, 0), 0);
    // With Standard these three names fill all four records, which leaves none free for the fifth
    // name below.
    for (const char* name : {"mappack1", "mappack2", "Fourth"}) {
        p.SetCampaignNameText(name);
        p.SetCampaignResult(1, 3, 2);
        EXPECT_EQ(p.GetCampaignMedal(2, 1), 3) << name;
    }
    const std::vector<uint8_t> before = BlockOf(p);
    p.SetCampaignNameText("Fifth");
    EXPECT_EQ(p.GetCampaignProgress(), nullptr);
    p.SetCampaignResult(1, 1, 1);
    EXPECT_EQ(p.GetCampaignMedal(2, 1), 0);
    // Nothing but the name changed: no record was overwritten.
    std::vector<uint8_t> after = BlockOf(p);
    // The name field did change, so its old bytes are put back before the whole blocks are
    // compared.
    std::copy(before.begin() + ProfileOffset::CAMPAIGN_NAME,
              before.begin() + ProfileOffset::CAMPAIGN_NAME + PROFILE_NAME_FIELD,
              after.begin() + ProfileOffset::CAMPAIGN_NAME);
    EXPECT_EQ(after, before);
    // An empty name matches no record: empty means free.
    p.SetCampaignNameText("");
    EXPECT_EQ(p.GetCampaignProgress(), nullptr);
    p.SetCampaignResult(0, 1, 1);
    EXPECT_EQ(p.GetCampaignMedal(2, 0), 0);
    // Indices outside the record write nothing.
    p.SetCampaignNameText("Standard");
    // A record holds missions 0 to 19. Without a range check, mission 20 at difficulty 2 would
    // land in cell 60, mission 0 of difficulty 3, and mission -1 in cell 39, the last mission of
    // difficulty 1.
    p.SetCampaignResult(20, 1, 1);
    p.SetCampaignResult(-1, 1, 1);
    EXPECT_EQ(p.GetCampaignMedal(2, 20), 0);
}

// ---- Older versions -------------------------------------------------------------------------------

TEST(ProfileVersions, VersionOneMovesItsBattlesAndNamesTheLegacySlot)
{
    // Version 1 keeps one medal word per mission, with no score and no difficulty, so a record
    // takes 32 + 20 * 4 = 112 bytes and the second one starts at 140 + 112. Its battles are 17292
    // bytes long and start at 812.
    std::vector<uint8_t> v1(PROFILE_V1_SIZE, 0);
    PutI32(v1, 0, 55);
    PutI32(v1, 4, 66);
    PutI32(v1, 8, 77);
    PutI32(v1, 12, 0x45);
    PutText(v1, 16, "Standard");
    PutText(v1, 48, "Deep");
    PutText(v1, 80, "High");
    PutI32(v1, 112, 1);
    PutI32(v1, 116, 9);
    PutText(v1, 140, "Standard");
    for (int m = 0; m < 20; ++m)
        PutI32(v1, 140 + 32 + size_t(m) * 4, 1 + m % 4);
    PutText(v1, 140 + 112, "mappack1");
    PutI32(v1, 140 + 112 + 32, 3);
    // Battle 0 in use at mission index 4, battle 1 in use too.
    PutI32(v1, 812, 1);
    PutI32(v1, 812 + 132, 4);
    PutI32(v1, 812 + 140, 6);
    PutI32(v1, 812 + 17292, 1);
    PutI32(v1, 812 + 17292 + 140, 8);
    PutI32(v1, 812 + 17292 + 17288, 0x01020304); // the last hotspot entry

    ProfileFixtureParts f;
    f.storage.files["savedata"] = SaveDataFile(1, v1);
    EXPECT_EQ(f.Load(), PROFILE_STATE_READY);
    Profile& p = *f.profile;
    // Converting an old block leaves the profile clean, so loading alone gives Save nothing to
    // write.
    EXPECT_FALSE(p.IsDirty());
    EXPECT_EQ(p.GetMusicVolume(), 55);
    EXPECT_EQ(p.GetSfxVolume(), 66);
    EXPECT_EQ(int32_t(LoadU32LE(p.GetBlock() + 8)), 77);
    EXPECT_EQ(p.GetFlags(), 0x45u);
    EXPECT_EQ(p.GetCampaignNameText(), "Standard");
    EXPECT_EQ(p.GetSpeechPack(0), "Deep");
    EXPECT_EQ(p.GetSpeechPack(1), "High");
    EXPECT_TRUE(p.IsLaunchCountStopped());
    EXPECT_EQ(p.GetLaunchCount(), 9);
    EXPECT_EQ(p.GetMapPath(), "Campaigns\\Skirmish\\CloseQuarters");
    // A converted profile gets graphics level 0, not the 2 of a new one. The later version tests
    // store a 3 and still expect 0.
    EXPECT_EQ(p.GetGraphicsLevel(), 0);
    EXPECT_EQ(p.GetDifficulty(), 0);
    for (int m = 0; m < 20; ++m) {
        EXPECT_EQ(p.GetCampaignMedal(0, m), 1 + m % 4);
        EXPECT_EQ(p.GetCampaignScore(0, m), 0);
        EXPECT_EQ(p.GetCampaignMedal(1, m), 0);
    }
    p.SetCampaignNameText("MAPPACK1");
    EXPECT_EQ(p.GetCampaignMedal(0, 0), 3);

    // Battle 0 becomes slot 0 and battle 1 becomes slot 3, the autosave, so slot 1 must stay free.
    // The mission index 4 stored in battle 0 turns into the title text "Mission 5".
    auto slot0 = p.GetSaveSlot(0);
    auto slot3 = p.GetSaveSlot(3);
    EXPECT_TRUE(p.IsSaveSlotInUse(0));
    EXPECT_FALSE(p.IsSaveSlotInUse(1));
    EXPECT_TRUE(p.IsSaveSlotInUse(3));
    EXPECT_EQ(LoadU32LE(slot0.data() + 140), 6u);
    EXPECT_EQ(LoadU32LE(slot3.data() + 140), 8u);
    EXPECT_EQ(LoadU32LE(slot3.data() + 17288), 0x01020304u);
    EXPECT_EQ(LoadU32LE(slot0.data() + 17292), 0u); // campaign mode
    EXPECT_STREQ(reinterpret_cast<const char*>(slot0.data() + 17296), "Legacy Campaign");
    EXPECT_STREQ(reinterpret_cast<const char*>(slot0.data() + 17360), "Mission 5");
    EXPECT_EQ(slot0[17424], 0);
    EXPECT_EQ(slot3[17296], 0); // the autosave gets no title
    EXPECT_EQ(LoadU32LE(slot0.data() + 17524), 0u);
}

TEST(ProfileVersions, VersionTwoKeepsItsCountersAndDropsTheSecondWords)
{
    std::vector<uint8_t> v2(PROFILE_V2_SIZE, 0);
    PutI32(v2, 0, 10);
    PutI32(v2, 16, 1500);
    PutI32(v2, 32, 99);
    PutText(v2, 36, "Campaigns\\Skirmish\\Delta");
    PutI32(v2, 164, 0x404);
    PutI32(v2, 168, 0x2);
    PutI32(v2, 300, 1234); // reserved area: not carried
    PutI32(v2, 424, 3);    // graphics: not carried
    for (int i = 0; i < 5; ++i)
        PutI32(v2, 428 + size_t(i) * 4, 100 + i);
    // Version 2 has no difficulty word at 448, so the campaign name sits there and the speech
    // packs, launch count and records also lie four bytes earlier than in the current block.
    PutText(v2, 448, "Standard");
    PutText(v2, 480, "Pa");
    PutText(v2, 512, "Pb");
    PutI32(v2, 548, 3);
    PutText(v2, 552, "Standard");
    for (int m = 0; m < 20; ++m) {
        // The cells are 8 bytes wide as in the current block, but the second word is not carried
        // over as a score: 777 must read back as 0. The medals land at difficulty 0.
        PutI32(v2, 552 + 32 + size_t(m) * 8, 2);
        PutI32(v2, 552 + 32 + size_t(m) * 8 + 4, 777);
    }
    for (int s = 0; s < 4; ++s) {
        PutI32(v2, 936 + size_t(s) * 17524, 1);
        // The last word of a 17524-byte slot, which shows that the slot is copied to its end. The
        // current slot has one more word, at 17524, and that one must be zero.
        PutI32(v2, 936 + size_t(s) * 17524 + 17520, 40 + s); // kills of team slot 4
    }

    ProfileFixtureParts f;
    f.storage.files["savedata"] = SaveDataFile(2, v2);
    EXPECT_EQ(f.Load(), PROFILE_STATE_READY);
    Profile& p = *f.profile;
    EXPECT_EQ(p.GetMusicVolume(), 10);
    EXPECT_EQ(p.GetCashOptions().blueStartCash, 1500);
    EXPECT_EQ(int32_t(LoadU32LE(p.GetBlock() + 32)), 99);
    EXPECT_EQ(p.GetMapPath(), "Campaigns\\Skirmish\\Delta");
    EXPECT_EQ(p.GetAchievementBitsLow(), 0x404u);
    EXPECT_EQ(p.GetAchievementBitsHigh(), 0x2u);
    EXPECT_EQ(LoadU32LE(p.GetBlock() + 300), 0u);
    EXPECT_EQ(p.GetGraphicsLevel(), 0);
    EXPECT_EQ(p.GetKills(), 100);
    EXPECT_EQ(p.GetSkirmishWins(), 101);
    EXPECT_EQ(p.GetSniperKills(), 102);
    EXPECT_EQ(p.GetLifetimeIncome(), 103);
    EXPECT_EQ(p.GetLastGameType(), 104);
    EXPECT_EQ(p.GetDifficulty(), 0);
    EXPECT_EQ(p.GetSpeechPack(0), "Pa");
    EXPECT_EQ(p.GetSpeechPack(1), "Pb");
    EXPECT_EQ(p.GetLaunchCount(), 3);
    for (int m = 0; m < 20; ++m) {
        EXPECT_EQ(p.GetCampaignMedal(0, m), 2);
        EXPECT_EQ(p.GetCampaignScore(0, m), 0);
        for (int d = 1; d < 4; ++d)
            EXPECT_EQ(p.GetCampaignMedal(d, m), 0);
    }
    for (int s = 0; s < 4; ++s) {
        EXPECT_TRUE(p.IsSaveSlotInUse(s));
        EXPECT_EQ(LoadU32LE(p.GetSaveSlot(s).data() + 17520), uint32_t(40 + s));
        EXPECT_EQ(LoadU32LE(p.GetSaveSlot(s).data() + 17524), 0u);
    }
}

TEST(ProfileVersions, VersionThreeKeepsItsThreeRecordsAndComesBackAtLevelZero)
{
    // Version 3 matches the current offsets up to the records but has three of them instead of
    // four. Its slots therefore start at 556 + 3 * 672 = 2572, not at 3244.
    std::vector<uint8_t> v3(PROFILE_V3_SIZE, 0);
    PutI32(v3, 4, 20);
    PutI32(v3, 12, 0x13);
    PutI32(v3, 164, 0xFFFF);
    PutI32(v3, 424, 3);
    PutI32(v3, 428, 5000);
    PutI32(v3, 448, 3);
    PutText(v3, 452, "Vantreth");
    PutText(v3, 484, "Q");
    PutText(v3, 516, "R");
    PutI32(v3, 552, 42);
    const char* names[] = {"Standard", "mappack1", "mappack2"};
    for (int r = 0; r < 3; ++r) {
        PutText(v3, 556 + size_t(r) * 672, names[r]);
        // Difficulty 3 and mission 19 give cell 79, the last of 80, so a record copied short would
        // lose this medal and score.
        PutI32(v3, 556 + size_t(r) * 672 + 32 + (3 * 20 + 19) * 8, 4);
        PutI32(v3, 556 + size_t(r) * 672 + 32 + (3 * 20 + 19) * 8 + 4, 10 + r);
    }
    for (int s = 0; s < 4; ++s) {
        PutI32(v3, 2572 + size_t(s) * 17528, 1);
        PutI32(v3, 2572 + size_t(s) * 17528 + 17524, 2);
    }

    ProfileFixtureParts f;
    f.storage.files["savedata"] = SaveDataFile(3, v3);
    EXPECT_EQ(f.Load(), PROFILE_STATE_READY);
    Profile& p = *f.profile;
    EXPECT_EQ(p.GetSfxVolume(), 20);
    EXPECT_EQ(p.GetFlags(), 0x13u);
    EXPECT_EQ(p.GetAchievementBitsLow(), 0xFFFFu);
    EXPECT_EQ(p.GetKills(), 5000);
    EXPECT_EQ(p.GetGraphicsLevel(), 0);
    EXPECT_EQ(p.GetDifficulty(), 0);
    EXPECT_EQ(p.GetCampaignNameText(), "Vantreth");
    EXPECT_EQ(p.GetLaunchCount(), 42);
    // Checked before the loop below, whose name changes mark the profile dirty.
    EXPECT_FALSE(p.IsDirty());
    for (int r = 0; r < 3; ++r) {
        p.SetCampaignNameText(names[r]);
        EXPECT_EQ(p.GetCampaignMedal(3, 19), 4);
        EXPECT_EQ(p.GetCampaignScore(3, 19), 10 + r);
    }
    EXPECT_EQ(p.GetBlock()[556 + 3 * 672], 0); // the fourth record is free
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(LoadU32LE(p.GetSaveSlot(s).data() + 17524), 2u);
}

// ---- Damaged files --------------------------------------------------------------------------------

TEST(ProfileDamaged, EveryDamagedFileGivesTheDefaultsAndIsKeptAside)
{
    // Music volume 5 differs from the default 40, so a damaged file that was accepted after all
    // would fail ExpectDefaults.
    std::vector<uint8_t> good(PROFILE_BLOCK_SIZE, 0);
    PutI32(good, 0, 5);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> file;
        bool unreadable = false;
    };
    std::vector<Case> cases;
    for (auto [version, size] : {std::pair{1, PROFILE_V1_SIZE},
                                 {2, PROFILE_V2_SIZE},
                                 {3, PROFILE_V3_SIZE},
                                 {4, PROFILE_BLOCK_SIZE}}) {
        // SaveDataFile computes the check value over the payload it is given, so in these cases
        // the length alone is wrong.
        for (int d : {-1, 1})
            cases.push_back(
                {"size off by one", SaveDataFile(uint32_t(version), std::vector<uint8_t>(size_t(size + d)))});
    }
    cases.push_back({"version 5", SaveDataFile(5, good)});
    cases.push_back({"version 0", SaveDataFile(0, good)});
    std::vector<uint8_t> flipped = SaveDataFile(4, good);
    // The bit is flipped after the check value was computed, so the payload no longer matches it.
    flipped[8 + 1000] ^= 0x10;
    cases.push_back({"bit flip", flipped});
    cases.push_back({"short header", {1, 2, 3}});
    // The storage reports that this file exists but fails to load it. That must count as damaged,
    // not as new, or its bytes would be replaced without being kept.
    cases.push_back({"does not inflate", SaveDataFile(4, good), true});
    for (const Case& c : cases) {
        ProfileFixtureParts f;
        f.storage.files["savedata"] = c.file;
        if (c.unreadable)
            f.storage.unreadable["savedata"] = true;
        EXPECT_EQ(f.Load(), PROFILE_STATE_DAMAGED) << c.what;
        ExpectDefaults(*f.profile);
        // Save, not the load, moves the damaged file aside and then writes the defaults under the
        // normal name, which is why the reload below finds a good file.
        f.profile->Save();
        EXPECT_EQ(f.profile->PollStorage(), PROFILE_STATE_READY);
        EXPECT_FALSE(f.profile->IsDirty()) << c.what;
        ASSERT_EQ(f.storage.files.count("savedata.sav.damaged"), 1u) << c.what;
        EXPECT_EQ(f.storage.files["savedata.sav.damaged"], c.file) << c.what;
        EXPECT_EQ(f.Reload(), PROFILE_STATE_READY) << c.what;
    }
}

TEST(ProfileDamaged, AFailedWriteEndsTheWaitAndKeepsTheProfileDirty)
{
    ProfileFixtureParts f;
    f.storage.failWrites = true;
    EXPECT_EQ(f.Load(), PROFILE_STATE_NEW);
    f.profile->Save();
    // The wait ends in the ready state even though the write failed. The dirty flag is what tells
    // that the changes are still unsaved.
    EXPECT_EQ(f.profile->PollStorage(), PROFILE_STATE_READY);
    EXPECT_TRUE(f.profile->IsDirty());
    // The exit save tries again and succeeds once the folder takes writes.
    f.storage.failWrites = false;
    f.profile->Save();
    EXPECT_FALSE(f.profile->IsDirty());
    EXPECT_EQ(f.Reload(), PROFILE_STATE_READY);

    // A damaged file that cannot be moved aside is not written over.
    ProfileFixtureParts g;
    g.storage.files["savedata"] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(g.Load(), PROFILE_STATE_DAMAGED);
    // Set after the load, because this switch also makes the memory storage refuse to move a file
    // aside.
    g.storage.failWrites = true;
    g.profile->Save();
    EXPECT_EQ(g.profile->PollStorage(), PROFILE_STATE_READY);
    EXPECT_TRUE(g.profile->IsDirty());
    EXPECT_EQ(g.storage.files["savedata"].size(), 9u);
}

// ---- Killed writes --------------------------------------------------------------------------------

TEST(ProfileKill, AWriterKilledAtAnyMomentLeavesOneOfItsProfiles)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("profile-kill-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Writes one of two patterns that differ in every byte touched, so a mix of both shows. Slot 0
    // starts with 31 or 62, for example. The two paths are equally long and the same bytes are
    // overwritten, so filling over the other pattern gives the same block as filling a fresh
    // profile.
    auto fill = [](Profile& p, int which) {
        p.SetMusicVolume(which);
        p.SetMapPath(which == 1 ? "Campaigns\\Skirmish\\One" : "Campaigns\\Skirmish\\Two");
        for (int s = 0; s < 4; ++s)
            for (size_t i = 0; i < PROFILE_SAVE_SLOT_SIZE; i += 7)
                p.GetSaveSlot(s)[i] = uint8_t(which * 31 + s + i);
        // Bytes written straight into a slot do not go through a setter, so the mark is set by
        // hand.
        p.MarkDirty();
    };
    // The two expected blocks come from profiles without storage, so they do not depend on the
    // writing and loading under test.
    std::vector<uint8_t> blocks[2];
    for (int w = 0; w < 2; ++w) {
        SaveDataBlob blob(nullptr);
        Profile p(&blob, nullptr);
        fill(p, w + 1);
        blocks[w] = BlockOf(p);
    }
    {
        // A complete profile is on disk before the first round, so a child killed before its first
        // write still leaves a file that loads.
        PosixSaveStorage storage(folder.string());
        SaveDataBlob blob(&storage);
        Profile p(&blob, &storage);
        fill(p, 1);
        p.Save();
        ASSERT_FALSE(p.IsDirty());
    }
    std::mt19937 random(31);
    for (int round = 0; round < 50; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            PosixSaveStorage storage(folder.string());
            SaveDataBlob blob(&storage);
            Profile p(&blob, &storage);
            // The loop has no exit, so the child never returns into the test framework and ends by
            // the kill. Alternating the patterns makes each save replace the other profile.
            for (int n = 0;; ++n) {
                fill(p, 1 + n % 2);
                p.Save();
            }
        }
        // Waits from 0 to 29999 microseconds, so the kill can fall before, during or between
        // writes. The fixed seed repeats the delays, not the exact moment reached in the child.
        usleep(useconds_t(random() % 30000));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is gone, so nothing writes to the folder while the parent loads
        // from it.
        waitpid(child, &status, 0);
        PosixSaveStorage storage(folder.string());
        SaveDataBlob blob(&storage);
        Profile p(&blob, &storage);
        p.LoadProfile();
        ASSERT_EQ(p.PollStorage(), PROFILE_STATE_READY) << "round " << round;
        const std::vector<uint8_t> now = BlockOf(p);
        EXPECT_TRUE(now == blocks[0] || now == blocks[1]) << "round " << round;
    }
    std::filesystem::remove_all(folder);
}

// ---- At boot ---------------------------------------------------------------------------------------

TEST(ProfileBoot, AFolderThatTakesNoWritesStillReachesTheFrontEndAndTheProfileStaysDirty)
{
    // A save folder below a plain file: no write can succeed, whoever runs the test.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("profile-no-folder-" + std::to_string(getpid()));
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // The folder's parent is a plain file, so the folder cannot be created.
    PosixSaveStorage storage((file / "save").string());
    SaveDataBlob blob(&storage);
    // Declared after the storage and the blob, because the game's profile keeps pointers to both
    // and must be destroyed before them.
    gametest::GameFixture g;
    g.game->SetProfileMaker([&] { return std::make_unique<Profile>(&blob, &storage); });
    g.game->SetGameState(STATE_BOOT);
    // Boot has to get past the failed save within this one call, as the test does no polling of
    // its own.
    EXPECT_EQ(g.game->GetGameState(), STATE_FRONT_END);
    ASSERT_NE(g.game->GetProfile(), nullptr);
    EXPECT_TRUE(g.game->GetProfile()->IsDirty());
    // The launch is counted in memory although it could not be stored.
    EXPECT_EQ(g.game->GetProfile()->GetLaunchCount(), 1);
    g.game.reset();
    std::filesystem::remove(file);
}
