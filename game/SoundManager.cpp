// The sound manager and its sample tables.
#include "game/SoundManager.h"

#include "audio/SoundSample.h"
#include "audio/VoiceScheduler.h"
#include "battle/Team.h"
#include "core/AsciiText.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr const char* kUninitialisedPack = "UnInitialised";

// One LoadSound call as data. The id is written out instead of taken from the row's position, so a
// table can leave slots empty.
struct SampleRow
{
    SoundId id;
    const char* file;
    int voices;
    float priority;
    int replaceOwn;
};

// Slot 1 is empty.
constexpr SampleRow kGuiRows[] = {
    {0, "Sound\\buttonclick", 2, 99.0f, 1}, {2, "Sound\\ZoomOpen", 2, 99.0f, 1},
    {3, "Sound\\yourturn", 1, 99.0f, 1},    {4, "Sound\\Textpopup", 2, 99.0f, 1},
    {5, "Sound\\Bleep", 2, 99.0f, 1},       {6, "Sound\\fail", 4, 99.0f, 1},
    {7, "Sound\\swish", 2, 99.0f, 1},       {8, "Sound\\ach", 1, 200.0f, 1},
};

// Streamed, one voice each. A track asked for again while its old play still fades out takes
// that voice over, so the same music can follow itself.
constexpr const char* kMusicFiles[] = {"Music/Theme", "Music/MenuMusic", "Music/WinMusic", "Music/LoseMusic"};
// Far above the effects' priorities, the highest of which is 200.
constexpr float kMusicPriority = 9000.0f;

// Slot 0 is empty. The move-end sounds and the chopper's do not take over their own voices.
constexpr SampleRow kLevelRows[] = {
    {1, "Sound\\AAFire4", 2, 99.0f, 1},
    {2, "Sound\\RifleSniper", 1, 99.0f, 1},
    {3, "Sound\\RifleStandard", 1, 99.0f, 1},
    {4, "Sound\\RPGFire2", 1, 99.0f, 1},
    {5, "Sound\\GrenadeToss", 1, 99.0f, 1},
    {6, "Sound\\MLRSFire", 6, 99.0f, 1},
    {7, "Sound\\AAFire3", 2, 99.0f, 1},
    {8, "Sound\\ChaingunFire2", 8, 99.0f, 1},
    {9, "Sound\\ChaingunFire1", 1, 99.0f, 1},
    {10, "Sound\\AAFire3", 1, 99.0f, 1},
    {11, "Sound\\GunRicochet", 2, 99.0f, 1},
    {12, "Sound\\HeadShot", 2, 99.0f, 1},
    {13, "Sound\\RPGFire1", 2, 99.0f, 1},
    {14, "Sound\\ChaingunTail1", 2, 99.0f, 1},
    {15, "Sound\\ChaingunTail2", 6, 99.0f, 1},
    {16, "Sound\\ChaingunTail2", 6, 99.0f, 1},
    {17, "Sound\\ChaingunTail2", 2, 99.0f, 1},
    {18, "Sound\\AAFire1", 1, 99.0f, 1},
    {19, "Sound\\FlakExplode", 6, 99.0f, 1},
    {20, "Sound\\shellexplosion1", 1, 99.0f, 1},
    {21, "Sound\\shellexplosion2", 1, 99.0f, 1},
    {22, "Sound\\shellexplosion3", 1, 99.0f, 1},
    {23, "Sound\\shellexplosion4", 1, 99.0f, 1},
    {24, "Sound\\UnderwaterExplosion", 1, 99.0f, 1},
    {25, "Sound\\helidie", 1, 99.0f, 1},
    {26, "Sound\\Footfall_Ground", 1, 50.0f, 1},
    {27, "Sound\\TrackedMove", 1, 50.0f, 1},
    {28, "Sound\\TrackedStop", 1, 50.0f, 0},
    {29, "Sound\\WheeledMove", 1, 50.0f, 1},
    {30, "Sound\\WheeledStop", 1, 50.0f, 0},
    {31, "Sound\\SeaborneMove", 1, 50.0f, 1},
    {32, "Sound\\SeaborneStop", 1, 50.0f, 0},
    {33, "Sound\\ChopperMove", 1, 50.0f, 0},
    {34, "Sound\\HelpIcon", 1, 50.0f, 1},
    {35, "Sound\\UnitReady", 1, 40.0f, 1},
    {36, "Sound\\KaChing", 4, 40.0f, 1},
    {37, "Sound\\ReStocked", 4, 40.0f, 1},
    {38, "Sound\\JumpWater", 2, 30.0f, 1},
    {39, "Sound\\suck", 1, 60.0f, 1},
    {40, "Sound\\Captured", 1, 60.0f, 1},
};

// The position in this list is the sound id, so reordering the entries changes which preview an id
// plays.
constexpr const char* kPreviewFiles[] = {
    "Sound\\DLC\\Pack1\\Select4", "Sound\\DLC\\Pack2\\Select6",   "Sound\\DLC\\Pack3\\Congrats2",
    "Sound\\DLC\\Pack4\\Select2", "Sound\\DLC\\Pack5\\Congrats1",
};

// The speech lines in id order: a run of numbered samples of one name each.
struct SpeechRun
{
    const char* name;
    int count;
    int voices;
    int replaceOwn;
};
// Ids run on from one row to the next: Jump 0-3, Select 4-11, Yes 12-19, Hit 20-27, Death 28-35,
// Congrats 36-39. Changing a count or the order shifts the ids of the rows after it.
constexpr SpeechRun kSpeechRuns[] = {
    {"Jump", 4, 2, 1}, {"Select", 8, 2, 1}, {"Yes", 8, 2, 1},
    {"Hit", 8, 1, 0},  {"Death", 8, 1, 0},  {"Congrats", 4, 1, 1},
};
constexpr float kSpeechPriority = 99.0f;

constexpr int SpeechLineCount()
{
    int n = 0;
    for (const SpeechRun& run : kSpeechRuns)
        n += run.count;
    return n;
}
// PlaySpeech checks ids against kSpeechLines, so a changed run count must stop the build until the
// constant agrees: 4 + 8 + 8 + 8 + 8 + 4 = 40.
static_assert(SpeechLineCount() == SoundManager::kSpeechLines);
static_assert(std::size(kMusicFiles) == SoundManager::kMusicTracks);

// SetUp comes first because setting a bank up again drops its old samples; loading before it would
// lose the new ones.
void LoadRows(SoundBank& bank, const char* name, const SampleRow* rows, size_t count)
{
    bank.SetUp(name);
    for (size_t i = 0; i < count; ++i)
        bank.LoadSound(rows[i].id, rows[i].file, rows[i].voices, rows[i].priority, rows[i].replaceOwn);
}

int ClampVolume(int volume)
{
    return std::clamp(volume, 0, 100);
}

} // namespace

SoundManager::SoundManager(VoiceScheduler* audio, SoundManagerHost* host) : audio_(audio), host_(host)
{
    for (std::string& pack : speechPack_)
        pack = kUninitialisedPack;
}

// The samples stop their own voices as they go, the music's among them.
SoundManager::~SoundManager() = default;

// Volumes are not carried over: from the next call on, levels, flags and mode are read from the
// new host. A track already playing keeps its level until the music volume is set or another track
// starts. The host is not owned and must outlive its use here.
void SoundManager::SetHost(SoundManagerHost* host)
{
    host_ = host;
}

// The engine's device is looked up on each call and not cached, so one that appears after the
// manager was built is still found.
VoiceScheduler* SoundManager::Audio() const
{
    return audio_ ? audio_ : EngineAudio();
}

void SoundManager::LoadBanks()
{
    LoadRows(gui_, "GUI", kGuiRows, std::size(kGuiRows));

    voicePreview_.SetUp("VP");
    for (int id = 0; id < int(std::size(kPreviewFiles)); ++id)
        voicePreview_.LoadSound(id, kPreviewFiles[id], 1, 99.0f, 1);

    LoadRows(level_, "LEVEL", kLevelRows, std::size(kLevelRows));

    // Setting the bank up again deletes a playing track's sample, which stops its voice.
    musicHandle_ = 0;
    music_.SetUp("MUSIC");
    for (int id = 0; id < kMusicTracks; ++id)
        music_.LoadStream(id, kMusicFiles[id], kMusicPriority, 1);
}

void SoundManager::SetSpeechPack(int side, std::string_view pack)
{
    // The comparison ignores case, so choosing "pack1" over "Pack1" neither reloads the samples
    // nor cuts off a line being spoken.
    if (side < 0 || side >= kSpeechSides || EqualsNoCaseAscii(pack, speechPack_[side]))
        return;
    speechPack_[side] = std::string(pack);
    // The old bank goes first, so its voices stop before the new pack loads.
    speech_[side].reset();
    auto bank = std::make_unique<SoundBank>("SPEECH");
    const std::string folder = "Sound\\DLC\\" + speechPack_[side] + "\\";
    int id = 0;
    for (const SpeechRun& run : kSpeechRuns) {
        // File numbers start at 1 while ids start at 0 and keep counting across runs. For pack
        // "Pack1", "Sound\DLC\Pack1\Yes3" gets id 12 + 2 = 14.
        for (int n = 1; n <= run.count; ++n, ++id) {
            const std::string file = folder + run.name + std::to_string(n);
            bank->LoadSound(id, file.c_str(), run.voices, kSpeechPriority, run.replaceOwn);
        }
    }
    speech_[side] = std::move(bank);
}

// The shared path of the play methods. Any nonzero loop value is passed as 1, and without a
// scheduler the result is 0, the handle value that means no voice.
uint32_t SoundManager::Play(SoundBank* bank, SoundId id, float level, int loop) const
{
    VoiceScheduler* audio = Audio();
    return audio ? audio->PlaySample(bank, id, level, loop ? 1 : 0, 0.0f) : 0;
}

uint32_t SoundManager::PlayUiSound(SoundId id)
{
    return Play(&gui_, id, GetSfxLevel(), 0);
}

uint32_t SoundManager::PlayLevelSound(SoundId id, int loop)
{
    return Play(&level_, id, GetSfxLevel(), loop);
}

uint32_t SoundManager::PlayVoicePreview(SoundId id)
{
    return Play(&voicePreview_, id, GetSfxLevel(), 0);
}

// The speech option is read on each call, so turning it off silences the next line without
// touching the loaded banks. The game mode is read here too, so green can change sides between
// battles without a reload.
uint32_t SoundManager::PlaySpeech(SoundId id, int teamKind)
{
    if (Host().GetProfileFlags() & PROFILE_FLAG_SPEECH_OFF)
        return 0;
    if (id < 0 || id >= kSpeechLines)
        return 0;
    SoundBank* bank = speech_[SpeechSideOf(teamKind, Host().GetGameMode())].get();
    return bank ? Play(bank, id, GetSfxLevel(), 0) : 0;
}

void SoundManager::PlayMusic(int id)
{
    if (id < 0 || id >= kMusicTracks)
        return;
    // The old track must be faded before its handle is overwritten, or nothing could reach that
    // voice any more. The new one starts at once, so the two overlap for the half second of the
    // fade.
    StopMusic();
    const int loop = (id == MUSIC_WON || id == MUSIC_LOST) ? 0 : 1;
    musicHandle_ = Play(&music_, id, GetMusicLevel(), loop);
}

void SoundManager::StopMusic()
{
    if (musicHandle_ == 0)
        return;
    if (VoiceScheduler* audio = Audio())
        audio->FadeVoice(musicHandle_, 0.0f, kMusicFadeSeconds, 1);
    // Forgotten as soon as the fade begins, so a volume change during the fade cannot bring the
    // old track back up, and a second stop does nothing.
    musicHandle_ = 0;
}

void SoundManager::StopSound(uint32_t handle)
{
    if (VoiceScheduler* audio = Audio())
        audio->StopHandle(handle);
}

void SoundManager::FadeOutSound(uint32_t handle, float seconds)
{
    if (VoiceScheduler* audio = Audio())
        audio->FadeVoice(handle, 0.0f, seconds, 1);
}

void SoundManager::StopEffects(int flag)
{
    if (!flag)
        return;
    // Streamed voices are not of this kind, so the music plays on and musicHandle_ stays valid.
    if (VoiceScheduler* audio = Audio())
        audio->StopVoicesOfKind(StopInMemoryVoices);
}

void SoundManager::SetSfxVolume(int volume)
{
    Host().SetSfxVolume(ClampVolume(volume));
}

void SoundManager::SetMusicVolume(int volume)
{
    Host().SetMusicVolume(ClampVolume(volume));
    // The volume is stored first because GetMusicLevel reads it back from the host. The last
    // argument is 0 here, where StopMusic passes 1, so the voice goes on playing after reaching
    // the level, even at volume 0.
    if (musicHandle_ != 0)
        if (VoiceScheduler* audio = Audio())
            audio->FadeVoice(musicHandle_, GetMusicLevel(), kMusicFadeSeconds, 0);
}

// Clamped on reading as well, since a host may hold a value that did not come through the setter:
// a stored 150 reads as 100.
int SoundManager::GetSfxVolume() const
{
    return ClampVolume(Host().GetSfxVolume());
}

int SoundManager::GetMusicVolume() const
{
    return ClampVolume(Host().GetMusicVolume());
}

// A volume of 80 gives 0.8. The division is done in float; in integers each volume below 100 would
// become 0.
float SoundManager::GetSfxLevel() const
{
    return float(GetSfxVolume()) / 100.0f;
}

float SoundManager::GetMusicLevel() const
{
    return float(GetMusicVolume()) / 100.0f;
}

// Green speaks with side 1 in a campaign, where it is an ally, and with the enemy's side 0 in any
// other mode. The result is 0 or 1 for every input, so PlaySpeech can index the banks with it
// unchecked.
int SoundManager::SpeechSideOf(int teamKind, GameMode mode)
{
    if (teamKind == TEAM_ENEMY)
        return 0;
    if (teamKind == TEAM_GREEN && mode != GAME_MODE_CAMPAIGN)
        return 0;
    return 1;
}

const SoundBank* SoundManager::SpeechBank(int side) const
{
    return side >= 0 && side < kSpeechSides ? speech_[side].get() : nullptr;
}

const std::string& SoundManager::SpeechPack(int side) const
{
    // Static, so the reference returned for a side out of range stays valid after the call.
    static const std::string none;
    return side >= 0 && side < kSpeechSides ? speechPack_[side] : none;
}
