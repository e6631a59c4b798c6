// The player's profile: options, progress counts and the save slots' use. For now it keeps
// its defaults in memory and is ready at once; every call is virtual so tests can record it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "battle/BattleHosts.h"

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

class Profile
{
public:
    Profile();
    virtual ~Profile() = default;
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // Starts reading the player's file; here the defaults are taken at once.
    virtual void LoadProfile() { state_ = PROFILE_STATE_READY; }
    virtual ProfileState PollStorage() { return state_; }
    // Writes the profile when it changed; here nothing is written and the profile is clean.
    virtual void Save() { dirty_ = false; }
    bool IsDirty() const { return dirty_; }

    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { Change(flags_, flags); }
    int GetMusicVolume() const { return musicVolume_; }
    void SetMusicVolume(int volume) { Change(musicVolume_, volume); }
    int GetSfxVolume() const { return sfxVolume_; }
    void SetSfxVolume(int volume) { Change(sfxVolume_, volume); }
    int GetGraphicsLevel() const { return graphicsLevel_; }
    int GetDifficulty() const { return difficulty_; }
    void SetDifficulty(int difficulty) { Change(difficulty_, difficulty); }
    int GetLaunchCount() const { return launchCount_; }
    void SetLaunchCount(int count) { Change(launchCount_, count); }
    bool IsLaunchCountStopped() const { return launchCountStopped_; }
    const std::string& GetCampaignNameText() const { return campaignName_; }
    void SetCampaignNameText(std::string_view name) { Change(campaignName_, std::string(name)); }
    // Side 0 the enemy's voices, side 1 the player's.
    const std::string& GetSpeechPack(int side) const { return speechPack_[side == 0 ? 0 : 1]; }
    const std::string& GetMapPath() const { return mapPath_; }
    void SetMapPath(std::string_view path) { Change(mapPath_, std::string(path)); }
    CashOptions GetCashOptions() const { return cash_; }
    void SetCashOptions(const CashOptions& cash) { cash_ = cash, dirty_ = true; }
    int GetSkirmishWins() const { return skirmishWins_; }
    void AddSkirmishWin() { ++skirmishWins_, dirty_ = true; }
    int GetKills() const { return kills_; }
    void AddKill() { ++kills_, dirty_ = true; }
    int GetSniperKills() const { return sniperKills_; }
    void AddSniperKill() { ++sniperKills_, dirty_ = true; }
    // The slot's bytes (a slot is in use when its first word is not 0); empty outside 0-3.
    std::span<uint8_t> GetSaveSlot(int slot)
    {
        return slot >= 0 && slot < 4 ? std::span<uint8_t>(slots_[slot]) : std::span<uint8_t>();
    }
    std::span<const uint8_t> GetSaveSlot(int slot) const
    {
        return slot >= 0 && slot < 4 ? std::span<const uint8_t>(slots_[slot]) : std::span<const uint8_t>();
    }
    virtual bool IsSaveSlotInUse(int slot) const
    {
        const std::span<const uint8_t> s = GetSaveSlot(slot);
        return s.size() >= 4 && (s[0] | s[1] | s[2] | s[3]) != 0;
    }
    virtual void ClearSaveSlot(int slot) { (void)slot; }

private:
    template <typename T> void Change(T& field, const T& value)
    {
        if (!(field == value)) {
            field = value;
            dirty_ = true;
        }
    }

    ProfileState state_ = PROFILE_STATE_MADE;
    bool dirty_ = false;
    uint32_t flags_ = 0x33;
    int musicVolume_ = 40;
    int sfxVolume_ = 80;
    int graphicsLevel_ = 2;
    int difficulty_ = 0;
    int launchCount_ = 0;
    bool launchCountStopped_ = false;
    std::string campaignName_ = "Standard";
    std::string speechPack_[2] = {"Pack1", "Standard"};
    std::string mapPath_ = "Campaigns\\Skirmish\\CloseQuarters";
    CashOptions cash_;
    int skirmishWins_ = 0;
    int kills_ = 0;
    int sniperKills_ = 0;
    std::vector<uint8_t> slots_[4] = {std::vector<uint8_t>(17528), std::vector<uint8_t>(17528),
                                      std::vector<uint8_t>(17528), std::vector<uint8_t>(17528)};
};
