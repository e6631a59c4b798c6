// A campaign: the folder "Campaigns\<name>" with its list of up to 20 missions, each a map folder
// with a parameter block; the current mission; medals from the turns a mission took; the
// results kept in the profile; and the campaign map's view state (glide, drag, markers).
//
// The "Campaign" file:            Each mission's "Mission" file:
//   [LISTBOXNAME]                   [PARAMS]
//   Standard Campaign               title id / description id / objective id
//   [MISSIONORDER]                  marker x, y          (default 32, 32)
//   Mission01                       t1, t2, t3           (default 1, 5, 5)
//   MISSIONORDEREND                 player cash, enemy cash (default 0, 0)
//                                   start hex, e.g. B12  (default column 23, row 15)
//                                   ENDPARAMS
// Lists end at their terminator, at a line opening another block, or at the end of the file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "battle/HexCoord.h"

class FrameTimer;
class Profile;
class RenderTarget;
class ScriptReader;
class SoundManager;
class TextLines;

inline constexpr int CAMPAIGN_MAX_MISSIONS = 20;

// Medals: 0 not played, 1 gold, 2 silver, 3 bronze, 4 wood.
inline constexpr int MEDAL_NONE = 0;
inline constexpr int MEDAL_GOLD = 1;
inline constexpr int MEDAL_WOOD = 4;

// One mission of the campaign, its texts already looked up.
struct MissionRecord
{
    std::string folder;
    std::string title;
    std::string description;
    std::string objective;
    int markerX = 32;
    int markerY = 32;
    int t1 = 1, t2 = 5, t3 = 5;
    int enemyCash = 0;  // the enemy and neutral sides
    int playerCash = 0; // the player's sides
    HexCoord startHex = {23, 15};
    // The stored result of the current difficulty (filled by GetCurrentMissionRecord).
    int medal = 0;
    int turns = 0;
};

// The campaign map's layout: viewport, scroll extent, click radius.
struct CampaignMapLayout
{
    int x = 0, y = 0; // the viewport's corner (screen centre - 426, - 213)
    int width = 416, height = 364;
    int extent = 1023;
    int clickRadius = 60;
};

class Campaign
{
public:
    // name: the part after "Campaigns\"; profile: where the results are kept (may be null).
    explicit Campaign(std::string_view name, Profile* profile = nullptr);
    virtual ~Campaign();
    Campaign(const Campaign&) = delete;
    Campaign& operator=(const Campaign&) = delete;

    // 1 when the campaign's files were read and at least one mission stands.
    virtual int LoadCampaign();
    // The same over an open "Campaign" reader, without the map picture.
    int LoadCampaignFrom(ScriptReader& campaign);
    // Opens a mission's "Mission" file (path: campaign folder/mission folder/Mission).
    virtual bool OpenMissionFile(const std::string& path, ScriptReader& reader);
    void ParseMissionOrder(ScriptReader& reader);
    // Reads the PARAMS block the reader stands in; false when lines 1-3 are not all there.
    bool ParseMissionParams(ScriptReader& reader, MissionRecord& record) const;

    // Makes a mission current; an index outside the list is ignored.
    void SelectMission(int index);
    virtual std::string GetMissionPath() const;
    std::string GetFolderPath() const { return folder_; }
    std::string GetName() const { return name_; }
    virtual HexCoord GetStartHex() const;
    virtual std::string GetTitle() const { return title_; }
    int GetCurrentMission() const { return current_; }
    int GetMissionCount() const { return count_; }
    const MissionRecord& GetMission(int index) const;
    std::string GetDescription() const { return description_; }
    // Side index 0 the enemy and neutral sides, 1 the player's.
    int GetStartCash(int side) const;

    // ---- Medals and results --------------------------------------------------------------------
    // The medal the day would earn; turnsLeft: turns left within that medal's window.
    virtual int MedalForTurns(int day) const
    {
        int left = 0;
        return MedalForTurns(day, left);
    }
    int MedalForTurns(int day, int& turnsLeft) const;
    // The turns left within the window of the medal the day would earn.
    virtual int MedalDaysLeft(int day) const
    {
        int left = 0;
        MedalForTurns(day, left);
        return left;
    }
    virtual MissionRecord GetCurrentMissionRecord() const;
    int GetMedal(int difficulty, int mission) const;
    int GetScore(int difficulty, int mission) const;
    // Keeps the better medal (the score decides between equal medals), selects the next mission
    // (or mission 0 after the last), saves the profile. True when a next mission followed.
    virtual bool RecordMissionResult(int medal, int turns)
    {
        bool best = false;
        return RecordMissionResult(medal, turns, best);
    }
    bool RecordMissionResult(int medal, int score, bool& newBest);
    bool IsCompleteAt(int difficulty) const;
    virtual bool IsAllGold() const;
    int FirstOpenMission() const;
    virtual bool IsLastMission() const { return count_ > 0 && count_ == current_ + 1; }

    // ---- The campaign map ----------------------------------------------------------------------
    // now: the scaled clock's seconds.
    void RestartMapView(float now = 0.0f);
    // The first selectable mission whose marker is within the click radius of a point on the
    // map picture; -1 when none.
    int MissionAtPoint(float x, float y) const;
    // One frame of the map view's scrolling and picking: pointer in screen pixels, the button's
    // state, the real frame time (at most 0.1 s is used), now for a newly selected mission.
    // True when a tap selected a mission (the caller plays its sound).
    bool UpdateMapView(float pointerX, float pointerY, bool down, float frameSeconds, float now = 0.0f);
    void SetMapLayout(const CampaignMapLayout& layout) { layout_ = layout; }
    const CampaignMapLayout& GetMapLayout() const { return layout_; }
    int GetScrollMode() const { return scrollMode_; }
    float GetScrollX() const { return scrollX_; }
    float GetScrollY() const { return scrollY_; }
    int GetPressedMission() const { return pressed_; }
    int GetHighestSelectable() const { return highestSelectable_; }
    int GetFirstOpen() const { return firstOpen_; }
    float GetSelectionTime() const { return selectedAt_; }
    // The map picture's texture (0 none).
    int GetMapTexture() const { return mapTexture_; }
    // One frame of the campaign map on the screen's centre: the view's scrolling and picking from
    // the pointer and the button's state, then the picture and the markers. timer: the clock
    // (frame time, pulse, now), sound: where a tap's sound plays; either may be null.
    void DrawCampaignMap(RenderTarget& target, float pointerX, float pointerY, bool down,
                         const FrameTimer* timer, SoundManager* sound = nullptr);
    // The whole campaign screen: the map, the frame "GUI/CampaignBack" over it, the description
    // fading in line by line and the mission's title.
    void DrawCampaignScreen(RenderTarget& target, float pointerX, float pointerY, bool down,
                            const FrameTimer* timer, SoundManager* sound = nullptr);
    // The description's line i colour at a time after the selection.
    static uint32_t DescriptionLineColour(int line, float secondsSinceSelection);

private:
    int Difficulty() const;
    void Release();

    Profile* profile_ = nullptr;
    std::string name_;
    std::string folder_;
    std::string missionFolder_;
    std::string description_;
    float selectedAt_ = 0.0f;
    int mapTexture_ = 0;
    int count_ = 0;
    MissionRecord missions_[CAMPAIGN_MAX_MISSIONS];
    std::string title_ = "Unnamed";
    int current_ = -1;
    bool downBefore_ = false;
    float pressX_ = 0.0f, pressY_ = 0.0f;
    bool dragging_ = false;
    int pressed_ = -1;
    float targetX_ = 0.0f, targetY_ = 0.0f;
    float scrollX_ = 0.0f, scrollY_ = 0.0f;
    int scrollMode_ = 0;
    float dragStartX_ = 0.0f, dragStartY_ = 0.0f;
    int highestSelectable_ = 0;
    int firstOpen_ = 0;
    CampaignMapLayout layout_;
    std::unique_ptr<TextLines> lines_;
};
