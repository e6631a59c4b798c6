// SoundManager: the game's one entry point to sound.
//
// Every sample is loaded once at start-up into the engine's named sound banks: "GUI" for the
// screens, "LEVEL" for the battle, "MUSIC" (streamed) and "VP" for the speech pack previews.
// Two more banks, both named "SPEECH", hold the unit voices of the two voice sides, each
// filled from the speech pack the profile chose for it. Sounds are played by bank and id,
// centred, at the profile's volumes (0-100, handed to the voice scheduler as 0.0-1.0): effects
// and speech at the effects volume, music at the music volume. A slot whose file did not load
// stays empty and plays nothing.
//
// The profile and the game come later than the manager and reach it through a
// SoundManagerHost; until one is given, a default keeps the volumes in memory.
#pragma once

#include "audio/SoundBank.h"
#include "battle/BattleHosts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class VoiceScheduler;

// A sample's slot in one of the manager's banks.
using SoundId = int;

// The profile's option bit that silences unit speech.
inline constexpr uint32_t PROFILE_FLAG_SPEECH_OFF = 0x04;

// The music tracks.
enum MusicTrack : int
{
    MUSIC_BATTLE = 0, // looped
    MUSIC_MENU = 1,   // looped
    MUSIC_WON = 2,    // played once
    MUSIC_LOST = 3,   // played once
};

// What the sound manager reads and keeps of the player's profile and of the running game. The
// game installs one backed by its profile and game object. This default keeps the volumes in
// memory, starting at the profile's own defaults, with speech on and the campaign mode.
class SoundManagerHost
{
public:
    virtual ~SoundManagerHost() = default;
    virtual int GetSfxVolume() const { return sfxVolume_; }
    virtual int GetMusicVolume() const { return musicVolume_; }
    // The manager clamps to 0..100 before it stores.
    virtual void SetSfxVolume(int volume) { sfxVolume_ = volume; }
    virtual void SetMusicVolume(int volume) { musicVolume_ = volume; }
    // The profile's option word (PROFILE_FLAG_SPEECH_OFF and the others).
    virtual uint32_t GetProfileFlags() const { return 0; }
    // Chooses which side's voices the green side speaks with.
    virtual GameMode GetGameMode() const { return GAME_MODE_CAMPAIGN; }

private:
    int musicVolume_ = 40;
    int sfxVolume_ = 80;
};

class SoundManager : public MusicHost
{
public:
    static constexpr int kMusicTracks = 4;
    static constexpr int kSpeechLines = 40;
    static constexpr int kSpeechSides = 2;
    // Music changes and music volume changes take this long.
    static constexpr float kMusicFadeSeconds = 0.5f;

    // audio: the voice scheduler to play on; null plays on the engine's audio device (none:
    // every play gives 0). host: null answers through the default above.
    explicit SoundManager(VoiceScheduler* audio = nullptr, SoundManagerHost* host = nullptr);
    ~SoundManager() override;
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // The profile and game the manager reads from now on; null goes back to the default.
    void SetHost(SoundManagerHost* host);

    // Creates and fills the banks "GUI", "VP", "LEVEL" and "MUSIC" (again from scratch when
    // called twice).
    void LoadBanks();
    // Side 0 or 1: a pack named as the current one (ignoring case) changes nothing; otherwise
    // the side's speech bank is replaced by one filled from "Sound\DLC\<pack>\". A sample the
    // pack lacks leaves its line silent.
    void SetSpeechPack(int side, std::string_view pack);

    // Effects at the effects volume, centred, not looped unless asked; the voice handle, 0
    // when nothing was queued.
    uint32_t PlayUiSound(SoundId id);
    uint32_t PlayLevelSound(SoundId id, int loop);
    uint32_t PlayVoicePreview(SoundId id);
    // Line 0..39 of the speech bank that speaks for the team kind; 0 with speech off in the
    // profile, for another line, or when the side has no pack.
    uint32_t PlaySpeech(SoundId id, int teamKind);

    // Fades the playing track out and starts track 0..3 at once at the music volume (looped
    // but for the won and lost tunes). Another id is ignored: the current music goes on.
    void PlayMusic(int id) override;
    // Fades the playing music out and stops it; the handle is forgotten.
    void StopMusic();
    // The battle's name for StopMusic.
    void FadeOutMusic() override { StopMusic(); }

    void StopSound(uint32_t handle);
    // Fades a voice to silence over the seconds and stops it.
    void FadeOutSound(uint32_t handle, float seconds);
    // When the flag is set, stops every voice of an in-memory sample (all but the music).
    void StopEffects(int flag);

    // Clamp to 0..100 and store in the profile; the music setter also brings the playing track
    // to the new level. A new effects volume applies to later plays.
    void SetSfxVolume(int volume);
    void SetMusicVolume(int volume);
    // 0..100, and as the 0.0-1.0 level a play uses.
    int GetSfxVolume() const;
    int GetMusicVolume() const;
    float GetSfxLevel() const;
    float GetMusicLevel() const;

    // The side whose voices speak for a team kind: 0 for the enemy and, outside campaigns, for
    // green; 1 for every other kind (blue, green as a campaign ally, yellow, neutral).
    static int SpeechSideOf(int teamKind, GameMode mode);

    const SoundBank& GuiBank() const { return gui_; }
    const SoundBank& MusicBank() const { return music_; }
    const SoundBank& LevelBank() const { return level_; }
    const SoundBank& VoicePreviewBank() const { return voicePreview_; }
    // Null before the side's first pack and for a side other than 0 or 1.
    const SoundBank* SpeechBank(int side) const;
    // "UnInitialised" until a pack is set; empty for a side other than 0 or 1.
    const std::string& SpeechPack(int side) const;
    uint32_t MusicHandle() const { return musicHandle_; }

private:
    VoiceScheduler* Audio() const;
    SoundManagerHost& Host() const { return host_ ? *host_ : defaultHost_; }
    uint32_t Play(SoundBank* bank, SoundId id, float level, int loop) const;

    SoundBank gui_;
    SoundBank music_;
    SoundBank level_;
    SoundBank voicePreview_;
    std::unique_ptr<SoundBank> speech_[kSpeechSides];
    uint32_t musicHandle_ = 0;
    std::string speechPack_[kSpeechSides];

    VoiceScheduler* audio_ = nullptr;
    SoundManagerHost* host_ = nullptr;
    mutable SoundManagerHost defaultHost_;
};
