// The game's presentation parts and player records that later work fills in: the profile, the
// achievements, the campaign, the saved battles, the camera controller, the human turn input,
// the turn announcer, the message banner, the turn-start queue and the unit info panel.
//
// Each holds only what the game object, its loop and its frame call, and answers neutrally: the
// profile keeps its defaults in memory and is ready at once, no achievement is held, no campaign
// loads, no battle is saved, the announcer and the banner never show, the turn-start queue is
// always empty. Every call is virtual so that tests can record what the game asks of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "battle/BattleHosts.h"
#include "battle/HexCoord.h"
#include "core/Colour.h"
#include "core/MathTypes.h"

class CameraView;
class Game;
class HexGrid;
class RenderTarget;
class TeamList;
class Unit;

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
    virtual bool IsSaveSlotInUse(int slot) const
    {
        (void)slot;
        return false;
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
};

// Achievement ids the game flow awards.
inline constexpr int ACHIEVEMENT_CAMPAIGN_COMPLETE = 2;
inline constexpr int ACHIEVEMENT_CAMPAIGN_ALLGOLD = 3;
inline constexpr int ACHIEVEMENT_VANTRETH = 4;
inline constexpr int ACHIEVEMENT_OSSALIND = 5;
inline constexpr int ACHIEVEMENT_SKIRMISH_10 = 10;
inline constexpr int ACHIEVEMENT_SKIRMISH_100 = 11;

class Achievements
{
public:
    virtual ~Achievements() = default;
    virtual void Init() {}
    // 1 when newly earned, 0 when already held.
    virtual int AwardAchievement(int id)
    {
        (void)id;
        return 0;
    }
    virtual void DrawPopup(RenderTarget& target) { (void)target; }
};

// What a finished mission records: its medal and the turns it took.
struct MissionRecord
{
    int medal = 0;
    int turns = 0;
};

class Campaign
{
public:
    explicit Campaign(std::string_view name) : name_(name) {}
    virtual ~Campaign() = default;
    // 1 when the campaign's files were read; none are yet.
    virtual int LoadCampaign() { return 0; }
    virtual std::string GetMissionPath() const { return {}; }
    virtual HexCoord GetStartHex() const { return NO_HEX; }
    virtual std::string GetTitle() const { return name_; }
    virtual bool IsLastMission() const { return false; }
    virtual bool IsAllGold() const { return false; }
    virtual int MedalForTurns(int turns) const
    {
        (void)turns;
        return 1;
    }
    virtual MissionRecord GetCurrentMissionRecord() const { return {}; }
    // True when a next mission follows.
    virtual bool RecordMissionResult(int medal, int turns)
    {
        (void)medal;
        (void)turns;
        return false;
    }

private:
    std::string name_;
};

// The saved battles of the profile's slots.
class SavedBattles
{
public:
    virtual ~SavedBattles() = default;
    virtual bool SaveGameToSlot(Game& game, int slot)
    {
        (void)game;
        (void)slot;
        return false;
    }
    // True when the slot's battle was restored (the game is then in the turn state).
    virtual bool LoadGameFromSlot(Game& game, int slot)
    {
        (void)game;
        (void)slot;
        return false;
    }
};

class CameraController
{
public:
    virtual ~CameraController() = default;
    // The camera view the controller poses.
    void Attach(CameraView* view) { view_ = view; }
    CameraView* GetCameraView() const { return view_; }
    // The pose the camera takes: the camera node's matrix.
    const Matrix4& GetPose() const { return pose_; }
    // Back to the start pose over the grid's centre.
    virtual void Reset(const HexGrid* grid);
    // The start pose over the hex.
    virtual void FlyToHex(const HexGrid* grid, HexCoord hex);
    virtual void Step() {}
    virtual void Update(float deltaSeconds) { (void)deltaSeconds; }
    virtual void EndBattleZoom() {}
    virtual void RotateStep(int direction) { (void)direction; }
    virtual void MoveSideways(int direction) { (void)direction; }
    virtual void MoveForward(int direction) { (void)direction; }
    float GetZoom() const { return zoom_; }
    // The start zoom: 16 on a screen at most 960 pixels wide, else 20.
    void SetScreenWidth(int width) { zoom_ = width <= 960 ? 16.0f : 20.0f; }

private:
    void PoseOver(const Vec3& ground);

    CameraView* view_ = nullptr;
    Matrix4 pose_ = IdentityMatrix();
    float zoom_ = 20.0f;
};

// The human side's map and order input for one pass of the turn state.
void HandleMapInput(Game& game);
void HandleOrderInput(Game& game);

class TurnAnnouncer
{
public:
    virtual ~TurnAnnouncer() = default;
    virtual void Show(const EngineString& text, int computer)
    {
        (void)text;
        (void)computer;
    }
    virtual bool IsActive() const { return false; }
    virtual void Draw(RenderTarget& target, float deltaSeconds)
    {
        (void)target;
        (void)deltaSeconds;
    }
    virtual void Reset() {}
};

class MessageBanner
{
public:
    virtual ~MessageBanner() = default;
    virtual void Show(const EngineString& text, float seconds)
    {
        (void)text;
        (void)seconds;
    }
    virtual bool IsShowing() const { return false; }
    virtual void Clear() {}
    virtual void Draw(RenderTarget& target, float deltaSeconds)
    {
        (void)target;
        (void)deltaSeconds;
    }
};

class TurnStartQueue
{
public:
    virtual ~TurnStartQueue() = default;
    // Fills the queue with the current team's turn-start events; their number.
    virtual int BuildTurnStartEvents(TeamList& list)
    {
        (void)list;
        return 0;
    }
    // One fixed step of the queue; true when it is done.
    virtual bool Step() { return true; }
};

class UnitInfoPanel
{
public:
    virtual ~UnitInfoPanel() = default;
    virtual void Draw(RenderTarget& target) { (void)target; }
    virtual void ForgetUnit(const Unit& unit) { (void)unit; }
};
