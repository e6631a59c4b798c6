// The sound manager over a voice scheduler that plays every request it is given, with sample
// files the test writes into its own data folder: the banks' rows against the test's own copy
// of the table, the voice sides, speech off, speech packs, volumes and the guarded ids.
#include "game/SoundManager.h"

#include "audio/AudioDevice.h"
#include "audio/SoundSample.h"
#include "audio/VoiceScheduler.h"
#include "battle/Team.h"
#include "core/DataFile.h"
#include "core/FrameTimer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A clock that moves 1 ms at each look, so a fade is seen under way.
class StepClock : public FrameTimer
{
public:
    // The raw count stays constant, so the time the test sees comes from ElapsedMilliseconds and
    // moves when Step is called.
    uint32_t RawTicks() override { return 1; }
    double ElapsedMilliseconds() override { return ms_; }
    void Step()
    {
        // The time is raised before Update so that the timer refreshes against the new millisecond
        // instead of the last one.
        ms_ += 1.0;
        Update();
    }

private:
    double ms_ = 0.0;
};

// Every request gets a voice and keeps it until stopped.
class PlayingScheduler : public VoiceScheduler
{
public:
    // The body runs after both the base scheduler and clock_ are built, so the clock's address can
    // be handed over here. The first step puts the clock at 1 ms before a request is queued.
    PlayingScheduler()
    {
        SetEnabled(1);
        SetClock(&clock_);
        clock_.Step();
    }
    // The clock is taken away first because clock_ is destroyed before the base class. Without
    // this the scheduler's own destructor would still hold a pointer to a dead clock.
    ~PlayingScheduler() override { SetClock(nullptr); }

    // The voice a handle plays on after the frame's update; null when it has none.
    const Voice* VoiceOf(uint32_t handle)
    {
        // Looking is not free of effects: each call moves time by 1 ms and runs one scheduler
        // update, which is what gives queued requests their voices. A 0.5 s fade therefore needs
        // about 500 looks to finish. The pointer returned refers to the scheduler's own voice, so
        // read it before the next look.
        clock_.Step();
        Update();
        const int v = FindVoiceOf(handle);
        return v >= 0 ? &VoiceAt(v) : nullptr;
    }

protected:
    // Reports each start as a success, so a request without a voice was turned away earlier, by
    // the manager or by the scheduler's own rules.
    int StartVoice(int) override { return 1; }
    // A voice never runs out by itself, although the sample files last about 3 ms. When a handle
    // loses its voice in these tests, a stop, a finished fade or a replacement did it.
    int VoicePlaying(int) override { return 1; }

private:
    StepClock clock_;
};

// A profile and game the test sets.
class TestHost : public SoundManagerHost
{
public:
    int GetSfxVolume() const override { return sfx; }
    int GetMusicVolume() const override { return music; }
    // Stores the number as given, without clamping, so that a test reading sfx sees exactly what
    // the manager passed on.
    void SetSfxVolume(int v) override { sfx = v; }
    void SetMusicVolume(int v) override { music = v; }
    uint32_t GetProfileFlags() const override { return flags; }
    GameMode GetGameMode() const override { return mode; }

    // The two volumes start at different values, so a sound played at the wrong kind's volume
    // shows up in the expected level.
    int sfx = 80;
    int music = 40;
    uint32_t flags = 0x33; // the profile's starting options: speech on
    GameMode mode = GAME_MODE_CAMPAIGN;
};

// One expected sample. Bank and id together are the key, since the same file can stand in several
// slots with other settings.
struct Row
{
    const char* bank;
    int id;
    // The name as the sample reports it, with backslashes and no extension. PathOf turns it into
    // the path on disk.
    std::string file;
    int voices;
    float priority;
    int replaceOwn;
    bool streamed;
};

// Expected contents of the four banks that do not depend on a speech pack. GUI has no row for id
// 1, and that gap is part of the expectation: the slot must hold no sample.
std::vector<Row> FixedBankRows()
{
    std::vector<Row> rows = {
        {"GUI", 0, "Sound\\buttonclick", 2, 99, 1, false},
        {"GUI", 2, "Sound\\ZoomOpen", 2, 99, 1, false},
        {"GUI", 3, "Sound\\yourturn", 1, 99, 1, false},
        {"GUI", 4, "Sound\\Textpopup", 2, 99, 1, false},
        {"GUI", 5, "Sound\\Bleep", 2, 99, 1, false},
        {"GUI", 6, "Sound\\fail", 4, 99, 1, false},
        {"GUI", 7, "Sound\\swish", 2, 99, 1, false},
        {"GUI", 8, "Sound\\ach", 1, 200, 1, false},
        {"MUSIC", 0, "Music/Theme", 1, 9000, 1, true},
        {"MUSIC", 1, "Music/MenuMusic", 1, 9000, 1, true},
        {"MUSIC", 2, "Music/WinMusic", 1, 9000, 1, true},
        {"MUSIC", 3, "Music/LoseMusic", 1, 9000, 1, true},
        {"VP", 0, "Sound\\DLC\\Pack1\\Select4", 1, 99, 1, false},
        {"VP", 1, "Sound\\DLC\\Pack2\\Select6", 1, 99, 1, false},
        {"VP", 2, "Sound\\DLC\\Pack3\\Congrats2", 1, 99, 1, false},
        {"VP", 3, "Sound\\DLC\\Pack4\\Select2", 1, 99, 1, false},
        {"VP", 4, "Sound\\DLC\\Pack5\\Congrats1", 1, 99, 1, false},
    };
    // A level row without its id, which comes from its place in the array. Putting a row in the
    // middle would move the ids of those after it.
    struct Level
    {
        const char* file;
        int voices;
        float priority;
        int replaceOwn;
    };
    // Forty rows in id order. Files repeat on purpose: AAFire3 stands at ids 7 and 10 with two
    // voices and one, and ChaingunTail2 at 15, 16 and 17, so a lookup by file name would be
    // ambiguous.
    const Level level[] = {
        {"AAFire4", 2, 99, 1},         {"RifleSniper", 1, 99, 1},     {"RifleStandard", 1, 99, 1},
        {"RPGFire2", 1, 99, 1},        {"GrenadeToss", 1, 99, 1},     {"MLRSFire", 6, 99, 1},
        {"AAFire3", 2, 99, 1},         {"ChaingunFire2", 8, 99, 1},   {"ChaingunFire1", 1, 99, 1},
        {"AAFire3", 1, 99, 1},         {"GunRicochet", 2, 99, 1},     {"HeadShot", 2, 99, 1},
        {"RPGFire1", 2, 99, 1},        {"ChaingunTail1", 2, 99, 1},   {"ChaingunTail2", 6, 99, 1},
        {"ChaingunTail2", 6, 99, 1},   {"ChaingunTail2", 2, 99, 1},   {"AAFire1", 1, 99, 1},
        {"FlakExplode", 6, 99, 1},     {"shellexplosion1", 1, 99, 1}, {"shellexplosion2", 1, 99, 1},
        {"shellexplosion3", 1, 99, 1}, {"shellexplosion4", 1, 99, 1}, {"UnderwaterExplosion", 1, 99, 1},
        {"helidie", 1, 99, 1},         {"Footfall_Ground", 1, 50, 1}, {"TrackedMove", 1, 50, 1},
        {"TrackedStop", 1, 50, 0},     {"WheeledMove", 1, 50, 1},     {"WheeledStop", 1, 50, 0},
        {"SeaborneMove", 1, 50, 1},    {"SeaborneStop", 1, 50, 0},    {"ChopperMove", 1, 50, 0},
        {"HelpIcon", 1, 50, 1},        {"UnitReady", 1, 40, 1},       {"KaChing", 4, 40, 1},
        {"ReStocked", 4, 40, 1},       {"JumpWater", 2, 30, 1},       {"suck", 1, 60, 1},
        {"Captured", 1, 60, 1},
    };
    // Ids begin at 1, so the first row, AAFire4, is id 1 and the last, Captured, is id 40. Slot 0
    // of the level bank stays empty.
    for (int i = 0; i < int(std::size(level)); ++i)
        rows.push_back({"LEVEL", i + 1, std::string("Sound\\") + level[i].file, level[i].voices,
                        level[i].priority, level[i].replaceOwn, false});
    return rows;
}

// Expected lines of one speech pack. The packs share ids and settings and differ in the folder
// part of the name, so one builder serves them all.
std::vector<Row> SpeechRows(const std::string& pack)
{
    std::vector<Row> rows;
    // Adds one numbered group. The id is the count of rows so far, starting at 0, while the file
    // number starts at 1: after the four Jump lines, Select1 gets id 4.
    auto run = [&](const char* name, int count, int voices, int replaceOwn) {
        for (int n = 1; n <= count; ++n)
            rows.push_back({"SPEECH", int(rows.size()),
                            "Sound\\DLC\\" + pack + "\\" + name + std::to_string(n), voices, 99, replaceOwn,
                            false});
    };
    // The order of these calls fixes the ids: Jump 0 to 3, Select 4 to 11, Yes 12 to 19, Hit 20 to
    // 27, Death 28 to 35 and Congrats 36 to 39. Other tests use these numbers directly.
    run("Jump", 4, 2, 1);
    run("Select", 8, 2, 1);
    run("Yes", 8, 2, 1);
    run("Hit", 8, 1, 0);
    run("Death", 8, 1, 0);
    run("Congrats", 4, 1, 1);
    return rows;
}

// A short mono 16-bit WAV.
std::vector<uint8_t> TinyWav()
{
    // 64 frames of two bytes give 128 data bytes, and with the 44-byte header a file of 172 bytes.
    constexpr uint32_t kFrames = 64, kRate = 22050, kDataBytes = kFrames * 2;
    std::vector<uint8_t> out(44 + kDataBytes);
    // Writes the low byte first, as WAV wants, whatever the byte order of the machine. The value
    // 164 in four bytes becomes A4 00 00 00.
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b)
            out[at + b] = uint8_t(v >> (8 * b));
    };
    // The chunk tags are written as numbers whose lowest byte is the first letter, so put lays
    // them down in reading order.
    const uint32_t riff = 0x46464952, wave = 0x45564157, fmt = 0x20746D66, data = 0x61746164;
    put(0, riff, 4);
    // The size field leaves out the first eight bytes, the tag and the field itself: 172 - 8 =
    // 164, which is 36 + 128.
    put(4, 36 + kDataBytes, 4);
    put(8, wave, 4);
    put(12, fmt, 4);
    put(16, 16, 4);
    put(20, 1, 2); // PCM
    put(22, 1, 2); // mono
    put(24, kRate, 4);
    // Bytes per second and bytes per frame must agree with the fields around them: one channel of
    // 16 bits is 2 bytes a frame, so 22050 frames make 44100 bytes a second.
    put(28, kRate * 2, 4);
    put(32, 2, 2);
    put(34, 16, 2);
    put(36, data, 4);
    put(40, kDataBytes, 4);
    // A rising ramp instead of silence. Its last value is 63 * 300 = 18900, which still fits a
    // signed 16-bit sample.
    for (uint32_t i = 0; i < kFrames; ++i)
        put(44 + 2 * i, uint16_t(int16_t(i * 300)), 2);
    return out;
}

// A data folder made the engine's data root for the test.
class SoundManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device rd;
        // The random number keeps test processes running side by side out of each other's folders,
        // since TearDown deletes the whole tree.
        root_ = fs::temp_directory_path() / ("zyfor-game-sound-" + std::to_string(rd()));
        fs::create_directories(root_);
        // The old root is read before it is replaced. It is process-wide state, and TearDown must
        // put it back for the tests that follow.
        oldRoot_ = GetDataRoot();
        SetDataRoot(root_.string() + "/");
    }
    void TearDown() override
    {
        SetDataRoot(oldRoot_);
        // With an error code remove_all does not throw, so a file that cannot be deleted leaves
        // litter behind but does not fail the test.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Maps a sample name to its file under the test root. Sound\DLC\Pack1\Jump1 becomes
    // Sound/DLC/Pack1/Jump1.wav, because a backslash is an ordinary character in file names on
    // some systems.
    fs::path PathOf(const std::string& file) const
    {
        std::string name = file;
        for (char& c : name)
            if (c == '\\')
                c = '/';
        return root_ / (name + ".wav");
    }
    void WriteSample(const std::string& file) const
    {
        const fs::path path = PathOf(file);
        // An output stream does not create folders, so without this the open would fail and the
        // sample would be missing with no message.
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        const std::vector<uint8_t> wav = TinyWav();
        out.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    }
    // Rows that name the same file write it again with the same bytes, so repeated names do no
    // harm. The stream in WriteSample closes on return, and the files are complete when a bank is
    // loaded.
    void WriteRows(const std::vector<Row>& rows) const
    {
        for (const Row& row : rows)
            WriteSample(row.file);
    }

    fs::path root_;
    std::string oldRoot_;
};

// The side matters for speech alone, and a name that matches no other bank falls through to
// speech. That last result can be null when the side has no pack; the others are addresses of
// references.
const SoundBank* BankNamed(const SoundManager& m, const std::string& name, int speechSide)
{
    if (name == "GUI")
        return &m.GuiBank();
    if (name == "MUSIC")
        return &m.MusicBank();
    if (name == "LEVEL")
        return &m.LevelBank();
    if (name == "VP")
        return &m.VoicePreviewBank();
    return m.SpeechBank(speechSide);
}

// Walks the slots of the bank and not the rows of the table, so a sample standing where the table
// has none fails as well as a missing or wrong one.
void ExpectBankHoldsRows(const SoundManager& m, const std::string& bankName, int speechSide,
                         const std::vector<Row>& all)
{
    const SoundBank* bank = BankNamed(m, bankName, speechSide);
    // A failed ASSERT leaves this helper but not the test that called it, so the remaining banks
    // are still compared.
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->Name(), bankName);
    for (int slot = 0; slot < SoundBank::kSlotCount; ++slot) {
        SCOPED_TRACE(bankName + " " + std::to_string(slot));
        const Row* row = nullptr;
        for (const Row& r : all)
            if (r.bank == bankName && r.id == slot)
                row = &r;
        const SoundSample* sample = bank->Sample(slot);
        if (!row) {
            EXPECT_EQ(sample, nullptr);
            continue;
        }
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->Name(), row->file);
        EXPECT_EQ(sample->MaxVoices(), row->voices);
        // The priorities are whole numbers that a float holds exactly, so a plain comparison is
        // enough.
        EXPECT_EQ(sample->Priority(), row->priority);
        EXPECT_EQ(sample->ReplaceOwn(), row->replaceOwn);
        EXPECT_EQ(sample->Kind(), row->streamed ? SampleStreamed : SampleInMemory);
    }
}

} // namespace

TEST_F(SoundManagerTest, BanksHoldTheRowsOfTheTable)
{
    const std::vector<Row> rows = FixedBankRows();
    const std::vector<Row> pack1 = SpeechRows("Pack1");
    const std::vector<Row> standard = SpeechRows("Standard");
    WriteRows(rows);
    WriteRows(pack1);
    WriteRows(standard);
    // The scheduler is declared before the manager that points to it, so it is destroyed after it.
    // The other tests keep the same order.
    PlayingScheduler audio;
    SoundManager manager(&audio);
    // Before loading, a side has a placeholder name and no bank, which callers have to expect.
    EXPECT_EQ(manager.SpeechPack(0), "UnInitialised");
    EXPECT_EQ(manager.SpeechPack(1), "UnInitialised");
    EXPECT_EQ(manager.SpeechBank(0), nullptr);
    manager.LoadBanks();
    // The sides are filled in reverse order and with different packs, so a mix-up of the two would
    // show in the sample names.
    manager.SetSpeechPack(1, "Standard");
    manager.SetSpeechPack(0, "Pack1");
    for (const char* bank : {"GUI", "MUSIC", "LEVEL", "VP"})
        ExpectBankHoldsRows(manager, bank, 0, rows);
    ExpectBankHoldsRows(manager, "SPEECH", 0, pack1);
    ExpectBankHoldsRows(manager, "SPEECH", 1, standard);
    EXPECT_EQ(manager.SpeechPack(0), "Pack1");
    EXPECT_EQ(manager.SpeechPack(1), "Standard");
}

TEST_F(SoundManagerTest, PlaysComeFromTheirBankAtTheirKindsVolume)
{
    WriteRows(FixedBankRows());
    PlayingScheduler audio;
    TestHost host;
    // Effects and music get different levels, so 0.5 in the checks can come only from the effects
    // volume.
    host.sfx = 50;
    host.music = 40;
    SoundManager manager(&audio, &host);
    manager.LoadBanks();

    struct Case
    {
        const char* what;
        uint32_t handle;
        const SoundSample* sample;
        int loop;
    };
    // The plays are queued while this array is built, from top to bottom, before any scheduler
    // update. The first VoiceOf then handles them together. The loop flags differ so that a
    // dropped argument is noticed.
    const Case cases[] = {
        {"ui click", manager.PlayUiSound(0), manager.GuiBank().Sample(0), 0},
        {"achievement", manager.PlayUiSound(8), manager.GuiBank().Sample(8), 0},
        {"capture, looped", manager.PlayLevelSound(39, 1), manager.LevelBank().Sample(39), 1},
        {"rifle", manager.PlayLevelSound(3, 0), manager.LevelBank().Sample(3), 0},
        {"preview", manager.PlayVoicePreview(4), manager.VoicePreviewBank().Sample(4), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.handle, 0u);
        const Voice* voice = audio.VoiceOf(c.handle);
        ASSERT_NE(voice, nullptr);
        // Comparing the address proves that the voice plays the bank's own sample, not another one
        // with the same name.
        EXPECT_EQ(voice->sample, c.sample);
        EXPECT_FLOAT_EQ(voice->volume, 0.5f);
        EXPECT_EQ(voice->pan, 0.0f);
        EXPECT_EQ(voice->loop, c.loop);
    }
    // Empty slots and ids past the banks queue nothing.
    EXPECT_EQ(manager.PlayUiSound(1), 0u);
    // Level ids run from 1 to 40, so 0 and 41 lie just outside on either side. A zero handle is
    // the sign that nothing was queued.
    EXPECT_EQ(manager.PlayLevelSound(0, 0), 0u);
    EXPECT_EQ(manager.PlayLevelSound(41, 0), 0u);
    EXPECT_EQ(manager.PlayUiSound(-1), 0u);
    EXPECT_EQ(manager.PlayVoicePreview(64), 0u);
}

TEST_F(SoundManagerTest, MusicFadesTheOldTrackAndLoopsAllButTheResultTunes)
{
    WriteRows(FixedBankRows());
    PlayingScheduler audio;
    TestHost host;
    SoundManager manager(&audio, &host);
    manager.LoadBanks();
    // Music is started through the battle's host interface here, as a battle would do it, and then
    // checked on the manager.
    BattleHosts hosts;
    hosts.music = &manager;

    hosts.Music().PlayMusic(MUSIC_MENU);
    const uint32_t menu = manager.MusicHandle();
    const Voice* voice = audio.VoiceOf(menu);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->sample, manager.MusicBank().Sample(1));
    // The host's music volume of 40 becomes 0.4 of full level.
    EXPECT_FLOAT_EQ(voice->volume, 0.4f);
    EXPECT_EQ(voice->loop, 1);

    // The same track again takes over its fading voice and plays on.
    manager.PlayMusic(MUSIC_MENU);
    // The Music rows allow one voice and let a sample replace its own, so the repeated track does
    // not get a second voice. The voice passes to a new handle, and the old handle finds nothing.
    const uint32_t again = manager.MusicHandle();
    EXPECT_NE(again, menu);
    ASSERT_NE(audio.VoiceOf(again), nullptr);
    EXPECT_EQ(audio.VoiceOf(again)->fading, 0);
    EXPECT_EQ(audio.VoiceOf(menu), nullptr);

    manager.PlayMusic(MUSIC_WON);
    const uint32_t won = manager.MusicHandle();
    EXPECT_NE(won, again);
    const Voice* old = audio.VoiceOf(again);
    // The looks so far have moved the clock by a few milliseconds, far short of the 0.5 s fade, so
    // the old track must still have its voice.
    ASSERT_NE(old, nullptr); // still fading
    EXPECT_EQ(old->fading, 1);
    EXPECT_EQ(old->fadeTarget, 0.0f);
    EXPECT_FLOAT_EQ(old->fadeDuration, 0.5f);
    EXPECT_EQ(old->stopAfterFade, 1);
    ASSERT_NE(audio.VoiceOf(won), nullptr);
    EXPECT_EQ(audio.VoiceOf(won)->loop, 0);
    EXPECT_EQ(audio.VoiceOf(won)->fading, 0);

    // Outside 0..3 nothing plays and the track goes on.
    for (int id : {-1, 4, 64}) {
        // An id outside the range has to be refused before the running track is faded, or a bad id
        // would leave the battle without music.
        manager.PlayMusic(id);
        EXPECT_EQ(manager.MusicHandle(), won);
        EXPECT_EQ(audio.VoiceOf(won)->fading, 0);
    }

    // The battle's fade-out is the stop: the track fades and is forgotten.
    hosts.Music().FadeOutMusic();
    EXPECT_EQ(manager.MusicHandle(), 0u);
    // The manager has dropped the handle, but the copy kept by the test still finds the voice,
    // which ends once its fade is over.
    EXPECT_EQ(audio.VoiceOf(won)->stopAfterFade, 1);
}

TEST_F(SoundManagerTest, VolumesClampAndTheMusicFollowsAtOnce)
{
    WriteRows(FixedBankRows());
    PlayingScheduler audio;
    TestHost host;
    SoundManager manager(&audio, &host);
    manager.LoadBanks();
    manager.PlayMusic(MUSIC_BATTLE);
    const uint32_t music = manager.MusicHandle();
    ASSERT_NE(audio.VoiceOf(music), nullptr);

    struct Case
    {
        int given;
        int stored;
    };
    // Each value is clamped to 0..100 and then divided by 100: 150 is stored as 100 and gives
    // level 1.0, while -5 is stored as 0. The closing 0 follows a full volume, so it is a real
    // change down to silence.
    for (const Case c : {Case{150, 100}, Case{-5, 0}, Case{55, 55}, Case{100, 100}, Case{0, 0}}) {
        SCOPED_TRACE(c.given);
        manager.SetMusicVolume(c.given);
        EXPECT_EQ(host.music, c.stored);
        EXPECT_EQ(manager.GetMusicVolume(), c.stored);
        EXPECT_FLOAT_EQ(manager.GetMusicLevel(), c.stored / 100.0f);
        const Voice* voice = audio.VoiceOf(music);
        ASSERT_NE(voice, nullptr);
        // The change takes effect as a fade towards the new level, so the target is checked and
        // not the volume at this moment.
        EXPECT_FLOAT_EQ(voice->fadeTarget, c.stored / 100.0f);
        EXPECT_FLOAT_EQ(voice->fadeDuration, 0.5f);
        // Volume 0 mutes the track without ending it. If the voice stopped here, turning the
        // volume up again would bring nothing back.
        EXPECT_EQ(voice->stopAfterFade, 0);

        manager.SetSfxVolume(c.given);
        EXPECT_EQ(host.sfx, c.stored);
        EXPECT_FLOAT_EQ(manager.GetSfxLevel(), c.stored / 100.0f);
    }
    // A volume from a damaged profile plays at a level the scheduler takes.
    host.sfx = 5000;
    // The host's value is clamped on reading too, since it was put there without passing through
    // SetSfxVolume.
    EXPECT_EQ(manager.GetSfxVolume(), 100);
    EXPECT_FLOAT_EQ(audio.VoiceOf(manager.PlayUiSound(0))->volume, 1.0f);

    // Without a host of its own the manager keeps the volumes itself, from the profile's defaults.
    SoundManager plain(&audio);
    EXPECT_EQ(plain.GetMusicVolume(), 40);
    EXPECT_EQ(plain.GetSfxVolume(), 80);
    // The clamping also holds when the manager stores the volume itself.
    plain.SetMusicVolume(150);
    EXPECT_EQ(plain.GetMusicVolume(), 100);
}

TEST_F(SoundManagerTest, SpeechSideByKindAndMode)
{
    struct Case
    {
        int kind;
        GameMode mode;
        int side;
    };
    // The enemy is on side 0 in each mode listed, and blue, yellow and neutral on side 1. Green is
    // the one that changes with the mode: side 1 in the campaign, side 0 otherwise.
    const Case cases[] = {
        {TEAM_ENEMY, GAME_MODE_CAMPAIGN, 0},       {TEAM_ENEMY, GAME_MODE_PASS_AND_PLAY, 0},
        {TEAM_ENEMY, GAME_MODE_SKIRMISH, 0},       {TEAM_GREEN, GAME_MODE_CAMPAIGN, 1},
        {TEAM_GREEN, GAME_MODE_PASS_AND_PLAY, 0},  {TEAM_GREEN, GAME_MODE_SKIRMISH, 0},
        {TEAM_BLUE, GAME_MODE_CAMPAIGN, 1},        {TEAM_BLUE, GAME_MODE_SKIRMISH, 1},
        {TEAM_YELLOW, GAME_MODE_PASS_AND_PLAY, 1}, {TEAM_YELLOW, GAME_MODE_SKIRMISH, 1},
        {TEAM_NEUTRAL, GAME_MODE_CAMPAIGN, 1},     {TEAM_NEUTRAL, GAME_MODE_SKIRMISH, 1},
    };
    // The rule is a static function, so it is checked first without packs, voices or a manager.
    for (const Case& c : cases)
        EXPECT_EQ(SoundManager::SpeechSideOf(c.kind, c.mode), c.side) << c.kind << " in mode " << c.mode;

    // Played: green speaks with the enemy's pack in a skirmish and with the player's in a
    // campaign.
    WriteRows(SpeechRows("Pack1"));
    WriteRows(SpeechRows("Standard"));
    PlayingScheduler audio;
    TestHost host;
    SoundManager manager(&audio, &host);
    manager.SetSpeechPack(1, "Standard");
    manager.SetSpeechPack(0, "Pack1");
    for (const Case& c : cases) {
        host.mode = c.mode;
        const Voice* voice = audio.VoiceOf(manager.PlaySpeech(12, c.kind));
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->sample, manager.SpeechBank(c.side)->Sample(12)) << c.kind << " in mode " << c.mode;
        EXPECT_FLOAT_EQ(voice->volume, 0.8f);
        EXPECT_EQ(voice->loop, 0);
    }
    // Lines outside 0..39 say nothing.
    for (int id : {-1, 40, 63})
        EXPECT_EQ(manager.PlaySpeech(id, TEAM_BLUE), 0u) << id;
}

TEST_F(SoundManagerTest, SpeechOffSilencesOnlyTheVoices)
{
    WriteRows(FixedBankRows());
    WriteRows(SpeechRows("Standard"));
    PlayingScheduler audio;
    TestHost host;
    SoundManager manager(&audio, &host);
    manager.LoadBanks();
    manager.SetSpeechPack(1, "Standard");
    // A play with speech still on comes first. It shows that the pack is loaded and that the
    // silence below is due to the flag.
    EXPECT_NE(manager.PlaySpeech(4, TEAM_BLUE), 0u);
    host.flags |= PROFILE_FLAG_SPEECH_OFF;
    EXPECT_EQ(manager.PlaySpeech(4, TEAM_BLUE), 0u);
    EXPECT_EQ(manager.PlaySpeech(36, TEAM_YELLOW), 0u);
    EXPECT_NE(manager.PlayUiSound(0), 0u);
    EXPECT_NE(manager.PlayLevelSound(20, 0), 0u);
    EXPECT_NE(manager.PlayVoicePreview(0), 0u);
    manager.PlayMusic(MUSIC_BATTLE);
    EXPECT_NE(manager.MusicHandle(), 0u);
    // With no flags set speech is on again at once, without loading the pack a second time: the
    // flag is read at each play and leaves the bank alone.
    host.flags = 0;
    EXPECT_NE(manager.PlaySpeech(4, TEAM_BLUE), 0u);
}

TEST_F(SoundManagerTest, TheSamePackIsKeptAndAnotherReplacesIt)
{
    WriteRows(SpeechRows("Standard"));
    WriteRows(SpeechRows("Pack2"));
    PlayingScheduler audio;
    SoundManager manager(&audio);
    manager.SetSpeechPack(1, "Standard");
    const SoundBank* bank = manager.SpeechBank(1);
    ASSERT_NE(bank, nullptr);
    const SoundSample* first = bank->Sample(0);
    ASSERT_NE(first, nullptr);
    // A voice is kept running through both pack changes to see which of them cuts it off.
    const uint32_t playing = manager.PlaySpeech(0, TEAM_BLUE);
    ASSERT_NE(audio.VoiceOf(playing), nullptr);

    // Gone from disk: a reload would empty the bank.
    fs::remove_all(root_ / "Sound/DLC/Standard");
    // Pack names are compared without regard to case. The call must change nothing: same bank,
    // same sample, the first spelling of the name, and the voice still playing.
    manager.SetSpeechPack(1, "STANDARD");
    EXPECT_EQ(manager.SpeechBank(1), bank);
    EXPECT_EQ(manager.SpeechBank(1)->Sample(0), first);
    EXPECT_EQ(manager.SpeechPack(1), "Standard");
    EXPECT_NE(audio.VoiceOf(playing), nullptr);

    // Another pack stops the old voices and loads its own lines; side 0 is untouched.
    manager.SetSpeechPack(1, "Pack2");
    EXPECT_EQ(manager.SpeechPack(1), "Pack2");
    ASSERT_NE(manager.SpeechBank(1)->Sample(0), nullptr);
    EXPECT_EQ(manager.SpeechBank(1)->Sample(0)->Name(), "Sound\\DLC\\Pack2\\Jump1");
    // A voice keeps a pointer to its sample, so one left running could refer to a sample of the
    // pack just replaced.
    EXPECT_EQ(audio.VoiceOf(playing), nullptr);
    EXPECT_EQ(manager.SpeechBank(0), nullptr);
    EXPECT_EQ(manager.SpeechPack(0), "UnInitialised");

    // Sides other than 0 and 1 are not there.
    manager.SetSpeechPack(2, "Pack2");
    manager.SetSpeechPack(-1, "Pack2");
    // Unknown sides are ignored on setting and give a null bank and an empty name on reading, not
    // an index outside the two sides.
    EXPECT_EQ(manager.SpeechBank(2), nullptr);
    EXPECT_EQ(manager.SpeechPack(2), "");
}

TEST_F(SoundManagerTest, MissingSamplesStaySilent)
{
    // A pack without its Hit lines and a data folder without any other sound.
    std::vector<Row> pack = SpeechRows("Pack3");
    // The backslash ties the match to the start of the line's name, so the folder part cannot
    // match by chance.
    for (const Row& row : pack)
        if (row.file.find("\\Hit") == std::string::npos)
            WriteSample(row.file);
    PlayingScheduler audio;
    SoundManager manager(&audio);
    manager.LoadBanks();
    manager.SetSpeechPack(1, "Pack3");
    for (int id = 0; id < SoundManager::kSpeechLines; ++id) {
        // The eight Hit lines have ids 20 to 27. The expected result is silence for these and a
        // handle for the other 32, so one missing file must not disturb its neighbours.
        const bool hit = id >= 20 && id < 28;
        EXPECT_EQ(manager.PlaySpeech(id, TEAM_BLUE) == 0u, hit) << id;
    }
    EXPECT_EQ(manager.PlaySpeech(0, TEAM_ENEMY), 0u); // side 0 has no pack yet
    EXPECT_EQ(manager.PlayUiSound(0), 0u);
    EXPECT_EQ(manager.PlayLevelSound(1, 1), 0u);
    EXPECT_EQ(manager.PlayVoicePreview(0), 0u);
    manager.PlayMusic(MUSIC_MENU);
    EXPECT_EQ(manager.MusicHandle(), 0u);
    // There is no track at this point. Stopping the music and changing its volume must both cope
    // with a zero handle.
    manager.StopMusic();
    manager.SetMusicVolume(20);

    // No engine and no scheduler of its own: every play is silent.
    WriteRows(FixedBankRows());
    SoundManager unplugged;
    unplugged.LoadBanks();
    // The samples load without a scheduler, so the zero handles that follow come from having
    // nothing to play on and not from missing files.
    EXPECT_NE(unplugged.GuiBank().Sample(0), nullptr);
    EXPECT_EQ(unplugged.PlayUiSound(0), 0u);
    unplugged.PlayMusic(MUSIC_MENU);
    EXPECT_EQ(unplugged.MusicHandle(), 0u);
    unplugged.StopEffects(1);
}

TEST_F(SoundManagerTest, PauseStopsTheEffectsButNotTheMusic)
{
    WriteRows(FixedBankRows());
    PlayingScheduler audio;
    SoundManager manager(&audio);
    manager.LoadBanks();
    manager.PlayMusic(MUSIC_BATTLE);
    const uint32_t music = manager.MusicHandle();
    const uint32_t loop = manager.PlayLevelSound(9, 1);
    const uint32_t click = manager.PlayUiSound(0);
    ASSERT_NE(audio.VoiceOf(loop), nullptr);
    // Zero means not paused, and the call must leave running voices alone.
    manager.StopEffects(0);
    EXPECT_NE(audio.VoiceOf(loop), nullptr);
    // A pause stops looped and single effects alike. The music voice survives, so it has to be
    // told apart from the effects on the same scheduler.
    manager.StopEffects(1);
    EXPECT_EQ(audio.VoiceOf(loop), nullptr);
    EXPECT_EQ(audio.VoiceOf(click), nullptr);
    EXPECT_NE(audio.VoiceOf(music), nullptr);

    // One voice stopped, one faded out over its own time.
    const uint32_t a = manager.PlayLevelSound(36, 0);
    // Two different samples are used, so stopping the first voice cannot touch the second through
    // a shared voice limit.
    const uint32_t b = manager.PlayLevelSound(37, 0);
    ASSERT_NE(audio.VoiceOf(a), nullptr);
    manager.StopSound(a);
    EXPECT_EQ(audio.VoiceOf(a), nullptr);
    // The caller's 2 s must reach the voice in place of the 0.5 s used for music. One look later
    // the fade is 1 ms old, so the voice is still there.
    manager.FadeOutSound(b, 2.0f);
    const Voice* faded = audio.VoiceOf(b);
    ASSERT_NE(faded, nullptr);
    EXPECT_FLOAT_EQ(faded->fadeDuration, 2.0f);
    EXPECT_EQ(faded->fadeTarget, 0.0f);
    EXPECT_EQ(faded->stopAfterFade, 1);
}

TEST_F(SoundManagerTest, SilentOnTheDummyDriver)
{
    WriteRows(FixedBankRows());
    WriteRows(SpeechRows("Standard"));
    AudioOutputOptions options;
    // The driver is chosen before the device is built from these options.
    options.driver = "dummy";
    AudioDevice device(options);
    SoundManager manager(&device);
    manager.LoadBanks();
    manager.SetSpeechPack(1, "Standard");
    // Loading works the same with a silent device. The plays return 0 although their samples are
    // there, and callers must take that as a normal result.
    EXPECT_NE(manager.LevelBank().Sample(1), nullptr);
    EXPECT_EQ(manager.PlayUiSound(0), 0u);
    EXPECT_EQ(manager.PlaySpeech(4, TEAM_BLUE), 0u);
    manager.PlayMusic(MUSIC_MENU);
    EXPECT_EQ(manager.MusicHandle(), 0u);
    // One update and one pause with nothing playing: both have to pass without a voice to work on.
    device.Update();
    manager.StopEffects(1);
}
