// The campaign's files, medals and results, and the campaign map's view state.
#include "game/Campaign.h"

#include "battle/StringTable.h"
#include "core/ScriptReader.h"
#include "game/Profile.h"
#include "render/RenderDevice.h"
#include "render/TextureTable.h"
#include "ui/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// GetMission hands out a reference to this for an index outside the list, so the caller's
// reference stays valid. It also gives MedalForTurns its windows 1, 5, 5 while no mission is
// current.
const MissionRecord kNoMission;
constexpr int kMaxTurnWindow = 100000;

// Strips spaces, tabs and carriage returns from both ends. A line of nothing but these comes out
// empty, and EndsList then takes it as the end of a list.
std::string Trim(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return std::string(s.substr(a, b - a));
}

// A line that ends a list: its terminator or the opening of another block.
bool EndsList(const std::string& line, std::string_view terminator)
{
    return line.empty() || line == terminator || line.front() == '[';
}

// The next line unless it ends the list; the cursor is left before a line that does.
std::string ReadListLine(ScriptReader& reader, std::string_view terminator)
{
    // The cursor is kept from before the read so that a terminator can be put back. When a PARAMS
    // block stops early, each later ReadListLine meets the same ENDPARAMS again and returns empty
    // instead of running into the text after it.
    const int at = reader.Cursor();
    std::string line = Trim(reader.ReadLine().ToUtf8());
    if (EndsList(line, terminator)) {
        reader.SetCursor(at);
        return {};
    }
    return line;
}

// "\n" sequences become line breaks.
std::string WithLineBreaks(std::string s)
{
    // Two characters shrink to one, so the search goes on at at + 1, just past the new line break.
    for (size_t at = s.find("\\n"); at != std::string::npos; at = s.find("\\n", at + 1))
        s.replace(at, 2, "\n");
    return s;
}

// Set 1 is the one LoadCampaign fills from the campaign's own folder. With no string table the
// placeholder text is used, so the result can always be stored.
std::string LookupCampaignText(const std::string& id)
{
    StringTable* table = StringTable::Instance();
    if (!table)
        return StringTable::NoString().ToUtf8();
    return table->LookupInSet(id.c_str(), 1).ToUtf8();
}

// A "%i" number: decimal, 0x hex or 0 octal; 0 when there is none.
int ReadNumber(const std::string& token)
{
    const std::string t = Trim(token);
    if (t.empty())
        return 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose the base: "0x10" gives 16, "010" gives 8 and "500abc" gives
    // 500. An end pointer still at the start means that no digit was read.
    const long v = std::strtol(t.c_str(), &end, 0);
    if (end == t.c_str())
        return 0;
    return int(std::clamp<long>(v, -2147483647L - 1, 2147483647L));
}

} // namespace

Campaign::Campaign(std::string_view name, Profile* profile)
    : profile_(profile), name_(name), folder_("Campaigns\\" + std::string(name))
{
}

Campaign::~Campaign()
{
    Release();
}

// Puts the object back to having no missions, and is also the first step of LoadCampaign, so a
// second load never mixes with the first. Zeroing the handle keeps a repeated call from deleting
// the texture twice.
void Campaign::Release()
{
    if (mapTexture_)
        DeleteTexture(mapTexture_);
    mapTexture_ = 0;
    description_.clear();
    for (MissionRecord& m : missions_)
        m = MissionRecord();
    count_ = 0;
    current_ = -1;
}

int Campaign::LoadCampaign()
{
    Release();
    // The map picture is needed where there is something to draw it with.
    if (EngineRenderDevice()) {
        mapTexture_ = LoadTexture(folder_ + "/CampaignMap", 1);
        if (!mapTexture_)
            return 0;
    }
    ScriptReader reader;
    if (!reader.Open(folder_ + "/Campaign"))
        return 0;
    // The campaign's texts must be in the table before the missions are parsed, because
    // ParseMissionParams looks the ids up at once and stores the resulting texts in the records.
    if (StringTable* table = StringTable::Instance())
        table->LoadCampaignLocale(1, folder_);
    return LoadCampaignFrom(reader);
}

int Campaign::LoadCampaignFrom(ScriptReader& campaign)
{
    ParseMissionOrder(campaign);
    // A campaign without a mission has nothing to select or play.
    return count_ > 0 ? 1 : 0;
}

bool Campaign::OpenMissionFile(const std::string& path, ScriptReader& reader)
{
    return reader.Open(path) != 0;
}

// Missions that fail to load are skipped and the rest close up, so indices run from 0 to count_ -
// 1 without gaps. The profile files results under these indices, which ties saved medals to the
// order of the list.
void Campaign::ParseMissionOrder(ScriptReader& reader)
{
    count_ = 0;
    title_ = "Unnamed";
    if (reader.FindBlock("LISTBOXNAME", true)) {
        const std::string t = Trim(reader.ReadLine().ToUtf8());
        // A line starting with '[' opens the next block, so the title was left out and "Unnamed"
        // stays.
        if (!t.empty() && t.front() != '[')
            title_ = t;
    }
    if (!reader.FindBlock("MISSIONORDER", true))
        return;
    // The loop counts names read, not missions accepted: a skipped name also uses up one of the 20
    // places, and count_ cannot pass the end of missions_.
    for (int names = 0; names < CAMPAIGN_MAX_MISSIONS; ++names) {
        const std::string name = ReadListLine(reader, "MISSIONORDEREND");
        if (name.empty())
            break;
        MissionRecord record;
        record.folder = name;
        ScriptReader mission;
        // The name is tested before it becomes part of a path; the short circuit means a rejected
        // name is not opened at all.
        if (!IsSafeDataPathText(name) || !OpenMissionFile(folder_ + "/" + name + "/Mission", mission))
            continue;
        if (!mission.FindBlock("PARAMS", true) || !ParseMissionParams(mission, record))
            continue;
        missions_[count_++] = record;
    }
}

// The three text ids are required, while the later lines may be missing or malformed. The record
// should come in freshly constructed, since its initial values are the defaults that then remain.
bool Campaign::ParseMissionParams(ScriptReader& reader, MissionRecord& record) const
{
    std::string ids[3];
    for (std::string& id : ids) {
        id = ReadListLine(reader, "ENDPARAMS");
        if (id.empty())
            return false;
    }
    record.title = LookupCampaignText(ids[0]);
    record.description = WithLineBreaks(LookupCampaignText(ids[1]));
    record.objective = WithLineBreaks(LookupCampaignText(ids[2]));
    int x = 32, y = 32;
    // The numbers go through locals, so a failed read leaves the record's default marker
    // untouched.
    if (reader.ReadInt2(x, y)) {
        record.markerX = x;
        record.markerY = y;
    }
    int a = 1, b = 5, c = 5;
    if (reader.ReadInt3(a, b, c)) {
        // Turn windows are counts of days: a file's negative or vast ones are kept in range.
        record.t1 = std::clamp(a, 0, kMaxTurnWindow);
        record.t2 = std::clamp(b, 0, kMaxTurnWindow);
        record.t3 = std::clamp(c, 0, kMaxTurnWindow);
    }
    // Line 6: player cash, then enemy cash, split at commas and tabs.
    const std::string cash = ReadListLine(reader, "ENDPARAMS");
    std::string tokens[2];
    int n = 0;
    // For "500, 300" the comma moves n to 1 and the tokens are "500" and " 300", which ReadNumber
    // trims. A second separator leaves the loop before tokens[2] could be written, and a missing
    // part reads as 0.
    for (char ch : cash) {
        if (ch == ',' || ch == '\t') {
            if (++n >= 2)
                break;
            continue;
        }
        tokens[n] += ch;
    }
    record.playerCash = ReadNumber(tokens[0]);
    record.enemyCash = ReadNumber(tokens[1]);
    // Line 7: the start hex.
    const std::string hexText = ReadListLine(reader, "ENDPARAMS");
    HexCoord hex;
    // Text that does not parse, or a hex that IsValidHex refuses, leaves the default start of
    // column 23, row 15.
    if (!hexText.empty() && ParseHexCoord(hexText, hex) && IsValidHex(hex))
        record.startHex = hex;
    return true;
}

// Without a profile the difficulty is 0, the easy one. The value indexes the four keys in
// SelectMission, so a profile has to supply 0 to 3.
int Campaign::Difficulty() const
{
    return profile_ ? profile_->GetDifficulty() : 0;
}

// Besides the index, this sets the glide's target to the marker, restarts the glide and rebuilds
// the description. Dropping lines_ makes DrawCampaignScreen wrap the new text. The fade's start
// time is not touched here; RestartMapView and UpdateMapView set it.
void Campaign::SelectMission(int index)
{
    if (index < 0 || index >= count_)
        return;
    current_ = index;
    const MissionRecord& m = missions_[index];
    missionFolder_ = folder_ + "/" + m.folder;
    targetX_ = float(m.markerX);
    targetY_ = float(m.markerY);
    scrollMode_ = 0;
    static const char* const kDifficultyKeys[] = {"DIFFHUD_EASY", "DIFFHUD_MEDIUM", "DIFFHUD_HARD",
                                                  "DIFFHUD_SILLY"};
    char head[64];
    std::snprintf(head, sizeof head, "Mission %i of %i\n", index + 1, count_);
    description_ = head;
    description_ += LookupString(kDifficultyKeys[Difficulty()]).ToUtf8();
    description_ += "\n\n";
    description_ += m.description;
    lines_.reset();
}

std::string Campaign::GetMissionPath() const
{
    return current_ >= 0 ? missionFolder_ : std::string();
}

HexCoord Campaign::GetStartHex() const
{
    return current_ >= 0 ? missions_[current_].startHex : NO_HEX;
}

const MissionRecord& Campaign::GetMission(int index) const
{
    return index >= 0 && index < count_ ? missions_[index] : kNoMission;
}

int Campaign::GetStartCash(int side) const
{
    if (current_ < 0)
        return 0;
    return side == 1 ? missions_[current_].playerCash : missions_[current_].enemyCash;
}

// ---- Medals and results --------------------------------------------------------------------------

int Campaign::MedalForTurns(int day, int& turnsLeft) const
{
    const MissionRecord& m = current_ >= 0 ? missions_[current_] : kNoMission;
    // Clamping first keeps the subtraction from overflowing on an extreme day.
    int n = std::clamp(day, 0, 1 << 24) - 1;
    if (n < m.t1) {
        turnsLeft = m.t1 - n;
        return 1;
    }
    n -= m.t1;
    if (n < m.t2) {
        turnsLeft = m.t2 - n;
        return 2;
    }
    if (n - m.t2 < m.t3) {
        turnsLeft = m.t3 - (n - m.t2);
        return 3;
    }
    turnsLeft = 0;
    return 4;
}

// Without a profile this returns 0, which equals MEDAL_NONE, so every mission then counts as not
// played.
int Campaign::GetMedal(int difficulty, int mission) const
{
    return profile_ ? profile_->GetCampaignMedal(difficulty, mission) : 0;
}

int Campaign::GetScore(int difficulty, int mission) const
{
    return profile_ ? profile_->GetCampaignScore(difficulty, mission) : 0;
}

MissionRecord Campaign::GetCurrentMissionRecord() const
{
    // A copy is filled in, so the list's own records hold no results and the profile stays their
    // one source.
    MissionRecord r = current_ >= 0 ? missions_[current_] : MissionRecord();
    r.medal = GetMedal(Difficulty(), current_);
    r.turns = GetScore(Difficulty(), current_);
    return r;
}

// A lower medal number is better. With silver and 900 stored, silver with 1000 replaces it, but
// bronze with 5000 does not. The result must be stored before SelectMission moves current_, or it
// would land on the next mission.
bool Campaign::RecordMissionResult(int medal, int score, bool& newBest)
{
    newBest = false;
    if (profile_ && current_ >= 0) {
        const int d = Difficulty();
        const int storedMedal = GetMedal(d, current_);
        const int storedScore = GetScore(d, current_);
        if (storedMedal != MEDAL_NONE) {
            // A better medal wins; the score decides only between equal medals, so a slower
            // win never takes a gold away.
            if (medal < storedMedal || (medal == storedMedal && score > storedScore)) {
                profile_->SetCampaignResult(current_, medal, score);
                newBest = true;
            }
        } else {
            // A first result is stored without setting newBest, which reports only an improvement
            // on an earlier one.
            profile_->SetCampaignResult(current_, medal, score);
        }
    }
    const bool next = current_ + 1 < count_;
    SelectMission(next ? current_ + 1 : 0);
    if (profile_)
        profile_->Save();
    return next;
}

bool Campaign::IsCompleteAt(int difficulty) const
{
    for (int i = 0; i < count_; ++i)
        if (GetMedal(difficulty, i) == MEDAL_NONE)
            return false;
    // An empty campaign passes the loop untouched, so the count decides that it is not complete.
    return count_ > 0;
}

bool Campaign::IsAllGold() const
{
    const int d = Difficulty();
    for (int i = 0; i < count_; ++i)
        if (GetMedal(d, i) != MEDAL_GOLD)
            return false;
    return count_ > 0;
}

// When all missions have medals this gives the last one; for an empty campaign it gives -1.
int Campaign::FirstOpenMission() const
{
    const int d = Difficulty();
    for (int i = 0; i < count_; ++i)
        if (GetMedal(d, i) == MEDAL_NONE)
            return i;
    return count_ - 1;
}

// ---- The campaign map ----------------------------------------------------------------------------

void Campaign::RestartMapView(float now)
{
    selectedAt_ = now;
    downBefore_ = false;
    dragging_ = false;
    pressed_ = -1;
    firstOpen_ = FirstOpenMission();
    // At difficulty 0 only missions up to the first open one can be picked; at the others the
    // whole list can. The max turns an empty campaign's -1 into 0, which SelectMission then
    // ignores.
    if (Difficulty() == 0) {
        firstOpen_ = std::max(firstOpen_, 0);
        highestSelectable_ = firstOpen_;
    } else {
        highestSelectable_ = count_ - 1;
    }
    SelectMission(firstOpen_);
    selectedAt_ = now;
}

int Campaign::MissionAtPoint(float x, float y) const
{
    const int limit = std::min(count_, highestSelectable_ + 1);
    // Comparing squares avoids a root. With a radius of 60 the limit is 3600, and a point 36 by 48
    // away reaches exactly that and misses. Where markers overlap, the lowest index wins.
    const float r2 = float(layout_.clickRadius) * float(layout_.clickRadius);
    for (int i = 0; i < limit; ++i) {
        const float dx = float(missions_[i].markerX) - x;
        const float dy = float(missions_[i].markerY) - y;
        if (dx * dx + dy * dy < r2)
            return i;
    }
    return -1;
}

bool Campaign::UpdateMapView(float pointerX, float pointerY, bool down, float frameSeconds, float now)
{
    const float w = float(layout_.width), h = float(layout_.height), extent = float(layout_.extent);
    bool selected = false;
    // Mode 0 glides to the selected marker and ignores the pointer; mode 1 handles dragging and
    // tapping.
    if (scrollMode_ == 0) {
        // The target is held where the view still fits the picture. With width 416 and extent 1023
        // the centre stays within 208 to 815, so a marker at 900 gives a goal of 208 - 815 = -607,
        // the limit of the clamp below. A goal beyond that could never be reached.
        const float tx = std::clamp(targetX_, w / 2, extent - w / 2);
        const float ty = std::clamp(targetY_, h / 2, extent - h / 2);
        const float gx = w / 2 - tx, gy = h / 2 - ty;
        // At most 0.1 s makes a step at most 0.7 of the remaining way, so a slow frame cannot
        // overshoot.
        const float dt = std::clamp(frameSeconds, 0.0f, 0.1f);
        scrollX_ += (gx - scrollX_) * dt * 7.0f;
        scrollY_ += (gy - scrollY_) * dt * 7.0f;
        // Each step covers only a part of the way, so the last two pixels are jumped to end the
        // glide.
        if (std::abs(gx - scrollX_) < 2.0f && std::abs(gy - scrollY_) < 2.0f) {
            scrollX_ = gx;
            scrollY_ = gy;
            scrollMode_ = 1;
        }
    } else {
        const float vx = float(layout_.x), vy = float(layout_.y);
        if (down && downBefore_) {
            if (dragging_) {
                // The offset is taken from where the press began, not from the last frame, so the
                // picture stays under the pointer. Moving beyond the small threshold turns the tap
                // into a drag.
                scrollX_ = dragStartX_ + (pointerX - pressX_);
                scrollY_ = dragStartY_ + (pointerY - pressY_);
                if (std::abs(pointerX - pressX_) > 6.0f || std::abs(pointerY - pressY_) >= 7.0f)
                    pressed_ = -1;
            }
        } else if (down) {
            if (pointerX >= vx && pointerX < vx + w && pointerY >= vy && pointerY < vy + h) {
                pressX_ = pointerX;
                pressY_ = pointerY;
                dragStartX_ = scrollX_;
                dragStartY_ = scrollY_;
                dragging_ = true;
                // Subtracting the viewport's corner and the scroll turns screen pixels into map
                // picture pixels, the space the markers are in.
                pressed_ = MissionAtPoint(pointerX - vx - scrollX_, pointerY - vy - scrollY_);
            }
        } else {
            dragging_ = false;
            // The selection waits for the release, so a drag can still cancel it.
            if (downBefore_ && pressed_ >= 0) {
                SelectMission(pressed_);
                selectedAt_ = now;
                selected = true;
            }
            pressed_ = -1;
        }
    }
    scrollX_ = std::clamp(scrollX_, -(extent - w), 0.0f);
    scrollY_ = std::clamp(scrollY_, -(extent - h), 0.0f);
    // Kept in both modes, so a button held down through the glide is not taken for a new press
    // when it ends.
    downBefore_ = down;
    return selected;
}
