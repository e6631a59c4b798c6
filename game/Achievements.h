// The achievements the game flow awards. For now none is ever held.
#pragma once

#include <cstdint>

class RenderTarget;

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
    // The front end's calls: whether an award is held, and the icon sheet's texture.
    virtual bool IsEarned(int id) const
    {
        (void)id;
        return false;
    }
    virtual int GetIconSheet() const { return 0; }
};
