// The campaign screen's drawing: the scrolling map with its mission markers, the frame over it,
// and the current mission's description fading in.
#include "game/Campaign.h"

#include "core/EngineString.h"
#include "core/FrameTimer.h"
#include "game/Game.h"
#include "game/GlobalAssets.h"
#include "game/SoundManager.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "ui/Font.h"
#include "ui/Text.h"

#include <algorithm>

namespace {

constexpr int kMarkerRowY = 664;
constexpr int kMarkerWidth = 138;
constexpr int kMarkerHeight = 128;
// The tints of a mission with a medal, of the first open one and of the other unplayed ones. The
// current mission's pulse replaces them.
constexpr uint32_t kPlayedTint = 0xFF1096DCu;
constexpr uint32_t kOpenTint = 0xFF1EB41Eu;
constexpr uint32_t kLockedTint = 0xFFB41E1Eu;
constexpr int kUiSoundSelect = 5;

// Blends each of the four bytes separately, so the order of the channels does not matter. The
// added 0.5 rounds to nearest: halfway from 0 to 255 is 127.5, which becomes 128.
uint32_t Lerp(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = float((a >> shift) & 255u), cb = float((b >> shift) & 255u);
        out |= uint32_t(std::clamp(ca + (cb - ca) * t, 0.0f, 255.0f) + 0.5f) << shift;
    }
    return out;
}

} // namespace

uint32_t Campaign::DescriptionLineColour(int line, float secondsSinceSelection)
{
    // From nearly clear black through white to white with a quarter alpha, over 0.4 s, each line
    // 0.1 s after the one above.
    const float t = std::clamp((secondsSinceSelection - 0.1f * float(line)) / 0.4f, 0.0f, 1.0f);
    return t < 0.5f ? Lerp(0x00010101u, 0xFFFFFFFFu, t * 2.0f)
                    : Lerp(0xFFFFFFFFu, 0xFFFFFF40u, (t - 0.5f) * 2.0f);
}

void Campaign::DrawCampaignMap(RenderTarget& target, float pointerX, float pointerY, bool down,
                               const FrameTimer* timer, SoundManager* sound)
{
    const int cx = target.Width() / 2, cy = target.Height() / 2;
    // The corner is worked out before UpdateMapView runs, which needs it to tell whether a press
    // falls inside the viewport and on which marker.
    layout_.x = cx - 426;
    layout_.y = cy - 213;
    const IntRect view{layout_.x, layout_.y, layout_.width, layout_.height};
    // Without a picture a grey area stands in, and the return skips UpdateMapView, so no mission
    // can be tapped.
    if (!mapTexture_) {
        target.FillRectColour(view, 0xFF404040u, kBlendOff);
        return;
    }
    const float now = timer ? timer->Seconds(0) : 0.0f;
    // UpdateMapView stands first in the condition so that it runs each frame even when there is no
    // sound manager.
    if (UpdateMapView(pointerX, pointerY, down, timer ? timer->DeltaSeconds(1) : 0.0f, now) && sound)
        sound->PlayUiSound(kUiSoundSelect);
    // The picture and the markers reach beyond the viewport as they scroll; the scissor cuts them
    // at its edge.
    target.SetScissor(&view);
    target.DrawTexture(float(layout_.x) + scrollX_, float(layout_.y) + scrollY_, mapTexture_, 0xFFFFFFFFu,
                       kBlendOff, 0);
    const int zoomer = GetGuiAtlas(ATLAS_ZOOMER);
    const int ui = GetGuiAtlas(ATLAS_INGAME_UI);
    Font* small = GetGameFont(FONT_MAIN);
    const int difficulty = Difficulty();
    const uint32_t pulse = Lerp(0xFFFFE600u, 0xFF968C00u, timer ? timer->SmoothPulse(0.5f) : 0.0f);
    for (int i = 0; i < count_; ++i) {
        const MissionRecord& m = missions_[i];
        // Markers are stored in map picture pixels, so the viewport's corner and the current
        // scroll bring them to the screen.
        const int mx = layout_.x + int(scrollX_) + m.markerX, my = layout_.y + int(scrollY_) + m.markerY;
        const int medal = GetMedal(difficulty, i);
        int cellX = 0;
        uint32_t tint = kPlayedTint;
        if (medal == MEDAL_NONE) {
            // The condition covers all three tests before the '?'. Cell 272 is left for unplayed
            // missions at difficulty 0 that are neither current nor first open, in line with the
            // limit RestartMapView sets there.
            cellX = i == current_ || i == firstOpen_ || difficulty != 0 ? 136 : 272;
            tint = i == firstOpen_ ? kOpenTint : kLockedTint;
        }
        if (i == current_)
            tint = pulse;
        IntRect dest{mx - kMarkerWidth / 2, my - kMarkerHeight / 2, kMarkerWidth, kMarkerHeight};
        // Two pixels come off each side, 138 wide becoming 134, so a pressed marker shrinks around
        // its own centre.
        if (i == pressed_)
            dest = {dest.x + 2, dest.y + 2, dest.width - 4, dest.height - 4};
        if (zoomer)
            target.DrawTextureRect(dest, {cellX, kMarkerRowY, kMarkerWidth, kMarkerHeight}, zoomer, tint,
                                   kBlendAlpha, 0);
        // A mission with a medal shows it centred on the marker, and the stored score is placed
        // relative to the medal's corner.
        if (medal != MEDAL_NONE) {
            const IntRect src = Game::MedalRect(medal);
            const IntRect at{mx - src.width / 2, my - src.height / 2, src.width, src.height};
            if (ui)
                target.DrawTextureRect(at, src, ui, 0xFFFFFFFFu, kBlendAlpha, 0);
            if (small) {
                EngineString score;
                FormatThousands(GetScore(difficulty, i), score, 1);
                DrawTextAligned(&target, *small, at.x + 36, score, TextAlign(0), at.y + 37);
            }
        }
    }
    // Cleared again so that the frame, description and title drawn afterwards are not cut to the
    // map's viewport.
    target.SetScissor(nullptr);
}

void Campaign::DrawCampaignScreen(RenderTarget& target, float pointerX, float pointerY, bool down,
                                  const FrameTimer* timer, SoundManager* sound)
{
    target.ResolveCopy();
    // The map comes first for two reasons: the frame is laid over it, and a tap handled in there
    // may change current_ and drop lines_, so the text below already belongs to the new mission.
    DrawCampaignMap(target, pointerX, pointerY, down, timer, sound);
    const int cx = target.Width() / 2, cy = target.Height() / 2;
    if (const int back = GetGuiAtlas(ATLAS_CAMPAIGN_BACK))
        target.DrawTexture(float(cx - GetTextureWidth(back) / 2), float(cy - GetTextureHeight(back) / 2),
                           back, 0xFFFFFFFFu, kBlendAlpha, 0);
    Font* small = GetGameFont(FONT_MAIN);
    if (small && current_ >= 0) {
        // Wrapping is done once per selection and kept; SelectMission clears lines_ whenever the
        // description changes.
        if (!lines_) {
            lines_ = std::make_unique<TextLines>();
            WrapText(*lines_, *small, EngineString::FromUtf8(description_), 386);
        }
        // Clock 0 must be used here, since selectedAt_ was taken from the same clock when a tap
        // selected the mission.
        const float since = (timer ? timer->Seconds(0) : 0.0f) - selectedAt_;
        for (int i = 0; i < lines_->GetCount(); ++i)
            lines_->SetLineColour(i, DescriptionLineColour(i, since));
        DrawTextLines(&target, *small, cy - 512 + 315 + 10, *lines_, TextAlign(0), cx - 512 + 540);
    }
    if (Font* main = GetGameFont(FONT_LARGE); main && current_ >= 0)
        DrawTextAligned(&target, *main, cx, EngineString::FromUtf8(missions_[current_].title), TextAlign(6),
                        cy - 276);
}
