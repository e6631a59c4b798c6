// The achievements' table, bits and popup.
#include "game/Achievements.h"

#include "battle/StringTable.h"
#include "core/FrameTimer.h"
#include "game/GlobalAssets.h"
#include "game/Profile.h"
#include "game/SoundManager.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "ui/Text.h"

#include <algorithm>
#include <string>

namespace {

struct TableRow
{
    // The middle part of the string-table keys that LoadTexts builds, not a text to display.
    const char* name;
    int points;
};

// The row index is the achievement id and also its bit number in the profile, so moving a row
// would hand bits already saved to another achievement. A missing row would still compile but
// leave a null name, from which LoadTexts cannot build a key.
constexpr TableRow kTable[ACHIEVEMENT_COUNT] = {
    {"VIEWCREDITS", 50},
    {"FACEBOOKBRAG", 0},
    {"CAMPAIGN_COMPLETE", 75},
    {"CAMPAIGN_ALLGOLD", 100},
    {"CAMPAIGN_PACK1_COMPLETE", 100},
    {"CAMPAIGN_PACK2_COMPLETE", 100},
    {"FIRST_SERGEANT", 50},
    {"BEHEMOTH_TAKEDOWN", 50},
    {"KILLS_100", 50},
    {"KILLS_1000", 75},
    {"SKIRMISH_10", 50},
    {"SKIRMISH_100", 100},
    {"SLUM_LANDLORD", 50},
    {"SNIPER_SCHOOL", 50},
    {"MILLIONAIRE", 50},
    {"BANK_5000", 50},
};

constexpr int kUiSoundAchievement = 8;

bool InTable(int id)
{
    return id >= 0 && id < ACHIEVEMENT_COUNT;
}

} // namespace

Achievements::~Achievements()
{
    if (iconSheet_)
        DeleteTexture(iconSheet_);
}

void Achievements::Attach(Profile* profile, SoundManager* sound, const FrameTimer* timer)
{
    profile_ = profile;
    sound_ = sound;
    timer_ = timer;
}

void Achievements::LoadTexts()
{
    // The sheet is loaded once and skipped while there is no render device, so a later call can
    // still fetch it. The texts below are looked up again on every call.
    if (!iconSheet_ && EngineRenderDevice())
        iconSheet_ = LoadTexture("GUI/achievements", 0);
    for (int id = 0; id < ACHIEVEMENT_COUNT; ++id) {
        // Id 8 gives ACH_KILLS_100, and so the keys ACH_KILLS_100_TITLE, ACH_KILLS_100_DESC_EARNED
        // and ACH_KILLS_100_DESC_NOTEARNED.
        const std::string key = std::string("ACH_") + kTable[id].name;
        AchievementEntry& e = entries_[id];
        e.title = LookupString((key + "_TITLE").c_str());
        e.earnedText = LookupString((key + "_DESC_EARNED").c_str());
        e.notEarnedText = LookupString((key + "_DESC_NOTEARNED").c_str());
        e.externalId = EngineString();
        e.points = kTable[id].points;
    }
}

const AchievementEntry& Achievements::GetEntry(int id) const
{
    // Static, so the reference returned for an id outside the table stays valid after the call.
    static const AchievementEntry none;
    return InTable(id) ? entries_[id] : none;
}

IntRect Achievements::IconCell(int id)
{
    // Negative ids share cell 0. The sheet has eight cells to a row: id 13 is column 5 of row 1,
    // at x 320 and y 64.
    const int i = std::max(id, 0);
    return {(i % 8) * 64, (i / 8) * 64, 64, 64};
}

int Achievements::PointsOf(int id)
{
    return InTable(id) ? kTable[id].points : 0;
}

bool Achievements::IsEarned(int id) const
{
    if (!profile_ || id < 0 || id > 63)
        return false;
    // Two 32-bit words hold the 64 bits: id 40 is bit 8 of the high word.
    const uint32_t word = id < 32 ? profile_->GetAchievementBitsLow() : profile_->GetAchievementBitsHigh();
    return (word >> (id % 32)) & 1u;
}

int Achievements::CountEarned(int& points) const
{
    int count = 0;
    points = 0;
    for (int id = 0; id < ACHIEVEMENT_COUNT; ++id)
        if (IsEarned(id)) {
            ++count;
            points += kTable[id].points;
        }
    return count;
}

int Achievements::SetEarned(int id)
{
    if (!InTable(id) || !profile_)
        return 0;
    // Table ids stay below 16, so the low word is enough and the shift stays in range.
    profile_->SetAchievementBitsLow(profile_->GetAchievementBitsLow() | (1u << id));
    profile_->Save();
    return 1;
}

// The IsEarned test must come before SetEarned, or each repeat would play the sound and restart
// the popup. The profile needs its own test because IsEarned also answers false without one.
int Achievements::AwardAchievement(int id)
{
    // Ids outside the table have no entry to show: they award nothing.
    if (!InTable(id) || IsEarned(id) || !profile_)
        return 0;
    SetEarned(id);
    if (sound_)
        sound_->PlayUiSound(kUiSoundAchievement);
    // There is one popup and no queue: a new award replaces the one on screen and starts the full
    // time again.
    popupLeft_ = ACHIEVEMENT_POPUP_SECONDS;
    popupId_ = id;
    return 1;
}

void Achievements::TickPopup(float seconds)
{
    // Negative time counts as zero, so the clock cannot run backwards.
    popupLeft_ = std::max(0.0f, popupLeft_ - std::max(seconds, 0.0f));
}

void Achievements::DrawPopup(RenderTarget& target)
{
    if (popupLeft_ <= 0.0f)
        return;
    DrawPopupLayer(target, 0.0f);
    if (popupLeft_ > 4.8f) {
        // A flash over the first 0.2 s: four additive layers fading from white.
        const float s = std::min((popupLeft_ - 4.8f) / 0.2f, 1.0f);
        // The strength falls with the clock: at 4.9 s left it is about 0.5, a grey of 127 in each
        // channel.
        for (int i = 0; i < 4; ++i)
            DrawPopupLayer(target, s);
    }
    // The clock moves after drawing, so a new popup is drawn at least once, however long the
    // frame.
    TickPopup(timer_ ? timer_->DeltaSeconds(0) : 0.0f);
}

void Achievements::DrawPopupLayer(RenderTarget& target, float strength)
{
    const int cx = target.Width() / 2;
    const int y0 = target.Height() - 180;
    ArgbColour tint = 0xFFFFFFFFu;
    int blend = kBlendAlpha;
    // Strength 0 is the normal layer; anything above it is a flash layer, whose grey level sets
    // how much light is added.
    if (strength > 0.0f) {
        const uint32_t g = uint32_t(int(strength * 255.0f) & 255);
        tint = 0xFF000000u | (g << 16) | (g << 8) | g;
        blend = kBlendAdditive;
    }
    if (iconSheet_) {
        const IntRect panel = PanelCell();
        target.DrawTextureRect({cx - panel.width / 2, y0, panel.width, panel.height}, panel, iconSheet_, tint,
                               blend, 0);
        target.DrawTextureRect({cx - 247, y0 + 8, 64, 64}, IconCell(popupId_), iconSheet_, tint, blend, 0);
    }
    // The flash brightens only panel and icon; the texts come once, from the normal layer.
    if (strength > 0.0f)
        return;
    const int textX = cx + 34;
    if (Font* small = GetGameFont(FONT_MAIN)) {
        const std::string line = "@C[4]" + LookupString("ACH_POPUP_TITLE").ToUtf8();
        DrawTextAligned(&target, *small, textX, EngineString::FromUtf8(line), TextAlign(6), y0 + 25);
    }
    if (Font* large = GetGameFont(FONT_LARGE))
        DrawTextAligned(&target, *large, textX, GetEntry(popupId_).title, TextAlign(6), y0 + 53);
}
