// The sixteen achievements: their texts and points, whether each is earned (one bit each in the
// profile, so earning is permanent), and the popup at the bottom of the screen that an award
// shows for five seconds. Ids 16-63 have bits in the profile but no entry: they award nothing
// and their bits are kept as stored.
#pragma once

#include <cstdint>

#include "core/EngineString.h"
#include "core/Utility.h"

class FrameTimer;
class Profile;
class RenderTarget;
class SoundManager;

// Achievement ids the game flow awards.
inline constexpr int ACHIEVEMENT_VIEW_CREDITS = 0;
inline constexpr int ACHIEVEMENT_CAMPAIGN_COMPLETE = 2;
inline constexpr int ACHIEVEMENT_CAMPAIGN_ALLGOLD = 3;
inline constexpr int ACHIEVEMENT_VANTRETH = 4;
inline constexpr int ACHIEVEMENT_OSSALIND = 5;
inline constexpr int ACHIEVEMENT_SKIRMISH_10 = 10;
inline constexpr int ACHIEVEMENT_SKIRMISH_100 = 11;

inline constexpr int ACHIEVEMENT_COUNT = 16;
inline constexpr float ACHIEVEMENT_POPUP_SECONDS = 5.0f;

struct AchievementEntry
{
    EngineString title;
    EngineString earnedText;
    EngineString notEarnedText;
    EngineString externalId; // empty for every entry
    int32_t points = 0;
};

class Achievements
{
public:
    Achievements() = default;
    virtual ~Achievements();
    Achievements(const Achievements&) = delete;
    Achievements& operator=(const Achievements&) = delete;

    // Where the bits live, the award sound plays and the popup's clock runs (each may be null).
    void Attach(Profile* profile, SoundManager* sound, const FrameTimer* timer);
    // The texts and the icon sheet.
    virtual void Init() { LoadTexts(); }
    void LoadTexts();

    // The entry of ids 0-15; an empty one for any other id.
    const AchievementEntry& GetEntry(int id) const;
    int GetIconSheet() const { return iconSheet_; }
    static IntRect IconCell(int id);
    static IntRect PanelCell() { return {0, 432, 512, 80}; }
    // The table's points of ids 0-15 (0 for others).
    static int PointsOf(int id);

    bool IsEarned(int id) const;
    // The earned ids among the sixteen and their points.
    int CountEarned(int& points) const;
    // Sets the bit and saves the profile; 1 for ids 0-15, 0 (nothing set) for others.
    int SetEarned(int id);
    // 1 when newly earned (sound, popup, saved), 0 when already held or outside the table.
    virtual int AwardAchievement(int id);

    // Each frame, in menus and battles alike: the popup while it runs, then its clock.
    virtual void DrawPopup(RenderTarget& target);
    void DrawPopupLayer(RenderTarget& target, float strength);
    // Advances the popup's clock without drawing (what DrawPopup does after drawing).
    void TickPopup(float seconds);
    float GetPopupTimeLeft() const { return popupLeft_; }
    int GetPopupId() const { return popupId_; }

private:
    Profile* profile_ = nullptr;
    SoundManager* sound_ = nullptr;
    const FrameTimer* timer_ = nullptr;
    AchievementEntry entries_[ACHIEVEMENT_COUNT];
    float popupLeft_ = 0.0f;
    int popupId_ = 13;
    int iconSheet_ = 0;
};
