// A campaign and the records of its missions. For now no campaign's files load.
#pragma once

#include <string>
#include <string_view>

#include "battle/HexCoord.h"

// What a finished mission records: its medal and the turns it took.
struct MissionRecord
{
    int medal = 0;
    int turns = 0;
    // The mission's title and objective texts, looked up.
    std::string title;
    std::string objective;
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
    // The days the medal MedalForTurns gives for the turns still holds.
    virtual int MedalDaysLeft(int turns) const
    {
        (void)turns;
        return 0;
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
