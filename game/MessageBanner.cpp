/*
 * Runs a timed message band. Show wraps the text and starts the clock, and Draw spends that clock,
 * turns the elapsed time into an opening factor and scales the band's height and opacity by it. A
 * time left of exactly 0 means hidden, so Draw sets that value itself when time runs out. The
 * wrapped lines stay stored after that, until the next Show.
 */
#include "game/MessageBanner.h"

#include "game/Game.h"
#include "game/PresentationAssets.h"
#include "game/SoundManager.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "ui/Font.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr ArgbColour kBandEdge = 0x40000000u;
constexpr int kStripY = 648;
constexpr int kStripHeight = 8;
constexpr int kPopupSound = 4;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

} // namespace

MessageBanner::MessageBanner(Game* game) : game_(game)
{
    // 40% of the screen width: 1280 pixels give 512, and Show wraps the text to 20 less, 492.
    width_ = int(float(GetScreenMetrics().width) * 0.4f);
}

void MessageBanner::Show(const EngineString& text, float seconds)
{
    // A missing profile counts as intros off. A refused message leaves one already showing
    // untouched.
    if (game_ && game_->GetGameState() == STATE_TURN_START &&
        !(game_->GetProfile() && (game_->GetProfile()->GetFlags() & PROFILE_FLAG_INTROS)))
        return;
    if (!std::isfinite(seconds))
        seconds = 0.0f;
    // Both start equal; Draw takes the elapsed time from their difference.
    timeLeft_ = duration_ = seconds;
    if (Font* font = GetPresentationAssets().smallFont)
        WrapText(lines_, *font, text, width_ - 20);
    else
        lines_.Clear();
    if (game_ && game_->GetSoundManager())
        game_->GetSoundManager()->PlayUiSound(kPopupSound);
}

float MessageBanner::OpeningFactor(float elapsed, float duration)
{
    // A quarter sine: 0.1 s gives sin 45° * 1.2, about 0.85. This test comes first, so a duration
    // under 0.3 s has no fully open stretch.
    if (elapsed < 0.2f)
        return std::sin(elapsed * 5.0f * 90.0f * kDegrees) * 1.2f;
    if (elapsed > duration - 0.1f)
        return std::sin((duration - elapsed) * 10.0f * 90.0f * kDegrees);
    return 1.0f;
}

void MessageBanner::Draw(RenderTarget& target, float deltaSeconds)
{
    if (timeLeft_ == 0.0f)
        return;
    timeLeft_ -= deltaSeconds;
    if (timeLeft_ < 0.0f) {
        timeLeft_ = 0.0f;
        return;
    }
    const float e = duration_ - timeLeft_;
    const float r = OpeningFactor(e, duration_);
    const PresentationAssets assets = GetPresentationAssets();
    const ScreenMetrics& screen = GetScreenMetrics();
    const int spacing = assets.smallFont ? assets.smallFont->GetLineSpacing() : 0;
    const int bandHeight = lines_.GetCount() * spacing + 20;
    const int y0 = int(float(screen.height) * 0.6f);
    const int x0 = screen.halfWidth - width_ / 2;
    int h = 0;
    if (r != 0.0f) {
        // The overshoot may stretch the height but not the opacity: 1.2 would give 152 + 128 =
        // 280, which wraps to 24 in a byte.
        const float a = std::min(r, 1.0f);
        h = int(float(bandHeight) * r * 0.5f);
        const ArgbColour middle = ArgbColour(uint8_t(int(a * 127.0f) + 0x80)) << 24;
        target.FillRectGradient(IntRect{x0, y0 - h, width_, h}, kBandEdge, kBandEdge, middle, middle,
                                kBlendAlpha);
        target.FillRectGradient(IntRect{x0, y0, width_, h}, middle, middle, kBandEdge, kBandEdge,
                                kBlendAlpha);
    }
    if (assets.zoomer) {
        const int w = std::min(width_, GetTextureWidth(assets.zoomer));
        const IntRect source{x0, kStripY, w, kStripHeight};
        const int x = screen.halfWidth - w / 2;
        target.DrawTextureRect(IntRect{x, y0 - h - kStripHeight / 2, w, kStripHeight}, source, assets.zoomer,
                               ColourWhite, kBlendAlpha, 0);
        target.DrawTextureRect(IntRect{x, y0 + h - kStripHeight / 2, w, kStripHeight}, source, assets.zoomer,
                               ColourWhite, kBlendAlpha, 0);
    }
    // The exact comparison works because OpeningFactor returns a literal 1 while open.
    if (r == 1.0f && assets.smallFont)
        DrawTextLines(&target, *assets.smallFont, y0 - ((lines_.GetCount() - 1) * spacing) / 2, lines_, 6,
                      target.Width() / 2);
}
