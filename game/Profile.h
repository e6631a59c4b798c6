// The player's profile: options, progress counts, achievement bits, campaign medals and the four
// saved battles, kept as one fixed block (73,356 bytes, little-endian) that is the payload of the
// engine's save-data record "savedata". Older blocks (versions 1-3) are converted on loading. The
// block lives in the record's buffer, so it is always taken afresh from the record: a reset of the
// buffer never leaves a pointer behind.
//
// Every setter marks the profile dirty; Save writes only a dirty profile and clears the mark only
// when the write succeeded, so a failed write is tried again by the next save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "battle/BattleHosts.h"

class SaveDataBlob;
class SaveStorage;

// The profile's storage states.
enum ProfileState : int32_t
{
    PROFILE_STATE_MADE = 0,
    PROFILE_STATE_READY = 1,
    PROFILE_STATE_SAVING = 2,
    PROFILE_STATE_LOADING = 3,
    PROFILE_STATE_NEW = 4,
    PROFILE_STATE_DAMAGED = 5,
};

inline constexpr uint32_t PROFILE_FLAG_UPKEEPS = 0x02;
inline constexpr uint32_t PROFILE_FLAG_INTROS = 0x20;
// The autosave's slot.
inline constexpr int AUTOSAVE_SLOT = 3;

inline constexpr int PROFILE_BLOCK_SIZE = 73356;
inline constexpr int PROFILE_BLOCK_VERSION = 4;
inline constexpr int PROFILE_SAVE_SLOTS = 4;
inline constexpr int PROFILE_CAMPAIGN_RECORDS = 4;
inline constexpr int PROFILE_CAMPAIGN_MISSIONS = 20;
inline constexpr int PROFILE_DIFFICULTIES = 4;
inline constexpr size_t PROFILE_PROGRESS_SIZE = 672;
inline constexpr size_t PROFILE_SAVE_SLOT_SIZE = 17528;

// Field offsets of the version 4 block.
namespace ProfileOffset {
inline constexpr size_t MUSIC_VOLUME = 0;
inline constexpr size_t SFX_VOLUME = 4;
inline constexpr size_t FLAGS = 12;
inline constexpr size_t CASH_OPTIONS = 16;
inline constexpr size_t MAP_FOLDER = 36; // char[128]
inline constexpr size_t ACHIEVEMENTS_LOW = 164;
inline constexpr size_t ACHIEVEMENTS_HIGH = 168;
inline constexpr size_t GRAPHICS_LEVEL = 424;
inline constexpr size_t KILLS = 428;
inline constexpr size_t SKIRMISH_WINS = 432;
inline constexpr size_t SNIPER_KILLS = 436;
inline constexpr size_t LIFETIME_INCOME = 440;
inline constexpr size_t LAST_GAME_TYPE = 444;
inline constexpr size_t DIFFICULTY = 448;
inline constexpr size_t CAMPAIGN_NAME = 452; // char[32]
inline constexpr size_t SPEECH_PACK_0 = 484; // char[32]
inline constexpr size_t SPEECH_PACK_1 = 516; // char[32]
inline constexpr size_t LAUNCH_COUNT_STOP = 548;
inline constexpr size_t LAUNCH_COUNT = 552;
inline constexpr size_t CAMPAIGN_PROGRESS = 556;
inline constexpr size_t SAVE_SLOTS = 3244;
} // namespace ProfileOffset

static_assert(ProfileOffset::CAMPAIGN_PROGRESS + PROFILE_CAMPAIGN_RECORDS * PROFILE_PROGRESS_SIZE ==
              ProfileOffset::SAVE_SLOTS);
static_assert(ProfileOffset::SAVE_SLOTS + PROFILE_SAVE_SLOTS * PROFILE_SAVE_SLOT_SIZE == PROFILE_BLOCK_SIZE);

// Field widths of the texts, with their NUL.
inline constexpr size_t PROFILE_MAP_FOLDER_FIELD = 128;
inline constexpr size_t PROFILE_NAME_FIELD = 32;

// Payload sizes of the older blocks the loader converts.
inline constexpr int PROFILE_V1_SIZE = 812 + 2 * 17292;
inline constexpr int PROFILE_V2_SIZE = 936 + 4 * 17524;
inline constexpr int PROFILE_V3_SIZE = 2572 + 4 * 17528;

// The default texts.
inline constexpr std::string_view PROFILE_DEFAULT_MAP = "Campaigns\\Skirmish\\CloseQuarters";
inline constexpr std::string_view PROFILE_DEFAULT_CAMPAIGN = "Standard";
inline constexpr std::string_view PROFILE_DEFAULT_SPEECH_0 = "Pack1";
inline constexpr std::string_view PROFILE_DEFAULT_SPEECH_1 = "Standard";

// A text read from a fixed field: up to its NUL, or the whole field when it has none.
std::string ReadFixedText(const uint8_t* field, size_t width);
// Writes a text into a fixed field: cut to width - 1 bytes, the rest of the field zeroed.
void WriteFixedText(uint8_t* field, size_t width, std::string_view text);
// False for a text that would lead a path out of the data folders: "..", a leading separator or
// a drive colon.
bool IsSafeDataPathText(std::string_view text);

class Profile
{
public:
    // The engine's save-data record and storage when there is an engine; else a record of its
    // own that has nowhere to write (every save then fails and the profile stays dirty).
    Profile();
    // blob and storage are not owned; a null blob makes one of its own.
    Profile(SaveDataBlob* blob, SaveStorage* storage);
    virtual ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // ---- Storage -----------------------------------------------------------------------------
    // Reads "savedata" and converts an older block.
    virtual void LoadProfile();
    // The state after advancing it: a finished load gives ready, new or damaged; a finished
    // write, failed or not, gives ready (the profile stays usable in memory).
    virtual ProfileState PollStorage();
    ProfileState GetState() const { return state_; }
    // Writes the profile when it changed.
    virtual void Save();
    bool IsDirty() const { return dirty_; }
    void MarkDirty() { dirty_ = true; }
    // The whole block zeroed, then the defaults; marks dirty.
    void ResetToDefaults();
    // The block's bytes (PROFILE_BLOCK_SIZE).
    uint8_t* GetBlock();
    const uint8_t* GetBlock() const;

    // ---- Options ------------------------------------------------------------------------------
    uint32_t GetFlags() const { return U32(ProfileOffset::FLAGS); }
    void SetFlags(uint32_t flags) { SetU32(ProfileOffset::FLAGS, flags); }
    int GetMusicVolume() const { return I32(ProfileOffset::MUSIC_VOLUME); }
    void SetMusicVolume(int volume) { SetI32(ProfileOffset::MUSIC_VOLUME, volume); }
    int GetSfxVolume() const { return I32(ProfileOffset::SFX_VOLUME); }
    void SetSfxVolume(int volume) { SetI32(ProfileOffset::SFX_VOLUME, volume); }
    // 0-3; a stored value outside gives the nearest bound.
    int GetGraphicsLevel() const;
    void SetGraphicsLevel(int level) { SetI32(ProfileOffset::GRAPHICS_LEVEL, level); }
    // 0-3; a stored value outside gives the nearest bound.
    int GetDifficulty() const;
    void SetDifficulty(int difficulty) { SetI32(ProfileOffset::DIFFICULTY, difficulty); }
    int GetLastGameType() const { return I32(ProfileOffset::LAST_GAME_TYPE); }
    void SetLastGameType(int type) { SetI32(ProfileOffset::LAST_GAME_TYPE, type); }
    int GetLaunchCount() const { return I32(ProfileOffset::LAUNCH_COUNT); }
    void SetLaunchCount(int count) { SetI32(ProfileOffset::LAUNCH_COUNT, count); }
    bool IsLaunchCountStopped() const { return I32(ProfileOffset::LAUNCH_COUNT_STOP) != 0; }
    // The campaign name; a stored name that could lead a path astray reads as the default.
    std::string GetCampaignNameText() const;
    EngineString GetCampaignName() const;
    void SetCampaignNameText(std::string_view name);
    void SetCampaignName(const EngineString& name);
    // Side 0 the enemy's voices, side 1 the player's; unsafe stored names read as the default.
    std::string GetSpeechPack(int side) const;
    void SetSpeechPack(int side, std::string_view pack);
    // The skirmish and pass-and-play map folder; an unsafe stored folder reads as the default.
    std::string GetMapPath() const;
    void SetMapPath(std::string_view path);
    CashOptions GetCashOptions() const;
    void SetCashOptions(const CashOptions& cash);

    // ---- Counters and achievements ------------------------------------------------------------
    int GetSkirmishWins() const { return I32(ProfileOffset::SKIRMISH_WINS); }
    void AddSkirmishWin() { SetI32(ProfileOffset::SKIRMISH_WINS, GetSkirmishWins() + 1); }
    int GetKills() const { return I32(ProfileOffset::KILLS); }
    void AddKill() { SetI32(ProfileOffset::KILLS, GetKills() + 1); }
    int GetSniperKills() const { return I32(ProfileOffset::SNIPER_KILLS); }
    void AddSniperKill() { SetI32(ProfileOffset::SNIPER_KILLS, GetSniperKills() + 1); }
    int GetLifetimeIncome() const { return I32(ProfileOffset::LIFETIME_INCOME); }
    void AddLifetimeIncome(int amount);
    uint32_t GetAchievementBitsLow() const { return U32(ProfileOffset::ACHIEVEMENTS_LOW); }
    void SetAchievementBitsLow(uint32_t bits) { SetU32(ProfileOffset::ACHIEVEMENTS_LOW, bits); }
    uint32_t GetAchievementBitsHigh() const { return U32(ProfileOffset::ACHIEVEMENTS_HIGH); }
    void SetAchievementBitsHigh(uint32_t bits) { SetU32(ProfileOffset::ACHIEVEMENTS_HIGH, bits); }

    // ---- Campaign progress --------------------------------------------------------------------
    // The 672-byte record of the current campaign name (case-insensitive), claiming the first free
    // record for a new name; null for an empty name or when all four hold other names.
    uint8_t* GetCampaignProgress();
    // The stored medal and score at a difficulty and mission of the current campaign (0 when it
    // has no record or the indices are outside).
    int GetCampaignMedal(int difficulty, int mission) const;
    int GetCampaignScore(int difficulty, int mission) const;
    // Stores the pair at the current difficulty; nothing without a record or outside 0-19.
    void SetCampaignResult(int mission, int medal, int score);

    // ---- Saved battles ------------------------------------------------------------------------
    // The slot's 17,528 bytes; empty outside 0-3.
    std::span<uint8_t> GetSaveSlot(int slot);
    std::span<const uint8_t> GetSaveSlot(int slot) const;
    virtual bool IsSaveSlotInUse(int slot) const;
    virtual void ClearSaveSlot(int slot);

private:
    int32_t I32(size_t offset) const;
    uint32_t U32(size_t offset) const { return uint32_t(I32(offset)); }
    void SetI32(size_t offset, int32_t value);
    void SetU32(size_t offset, uint32_t value) { SetI32(offset, int32_t(value)); }
    std::string Text(size_t offset, size_t width, std::string_view fallback, bool path) const;
    void SetText(size_t offset, size_t width, std::string_view text);
    const uint8_t* FindCampaignProgress() const;
    // The stored block had another version: converts it, or false when it cannot be.
    bool ConvertOldBlock();
    void TakeDefaults();

    std::unique_ptr<SaveDataBlob> ownBlob_;
    SaveDataBlob* blob_ = nullptr;
    SaveStorage* storage_ = nullptr;
    ProfileState state_ = PROFILE_STATE_MADE;
    bool dirty_ = false;
    // The last load found a file it could not use: it is moved aside before the first write.
    bool moveAsideOnSave_ = false;
    bool lastSaveOk_ = false;
    bool convertFailed_ = false;
};
