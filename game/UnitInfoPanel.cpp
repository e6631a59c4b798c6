/*
 * Draws the unit box by cutting rectangles out of shared UI textures and placing them relative to
 * the box's top-left corner. Draw works from back to front: background, frame, icon, name, then
 * either cargo or ammunition, fuel and the attack mark. AmmoPips and FuelCells only compute
 * positions and colours into arrays supplied by the caller, so they need neither a unit nor a
 * render target.
 */
#include "game/UnitInfoPanel.h"

#include "battle/Team.h"
#include "battle/Unit.h"
#include "battle/UnitServices.h"
#include "game/Game.h"
#include "game/PresentationAssets.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "ui/Text.h"
#include "units/UnitResources.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr ArgbColour kEmptyPip = 0xFF404040u;
constexpr ArgbColour kFuelWarning = 0xFFFF0000u;
constexpr IntRect kBackground{0, 0, 256, 112};
constexpr IntRect kFrame{376, 0, 64, 64};
constexpr IntRect kPip{130, 120, 30, 32};
constexpr IntRect kCell{98, 120, 30, 32};
constexpr IntRect kAttackMark{352, 120, 32, 32};
// Spacing is smaller than the width of the pieces, so neighbours overlap: pips by 10 pixels (30
// wide, 20 apart), cells by 6.
constexpr int kPipX = 68, kPipY = 34, kPipSpacing = 20;
constexpr int kCellX = 68, kCellY = 66, kCellSpacing = 24;

// Takes only the width and height of the source rectangle, so a piece is drawn at its original
// size.
IntRect At(int x, int y, const IntRect& size)
{
    return IntRect{x, y, size.width, size.height};
}

} // namespace

int UnitInfoPanel::AmmoPips(int left, int maximum, PanelMark (&out)[8])
{
    if (maximum < 1)
        return 0;
    const int n = std::min(maximum, 8);
    // With 4 rounds of 6 left, four pips are white and two grey. Above 8 rounds the row is capped,
    // so 9 of 10 still shows eight white pips.
    for (int i = 0; i < n; ++i)
        out[i] = PanelMark{kPipX + i * kPipSpacing, kPipY, i < left ? ColourWhite : kEmptyPip, false};
    return n;
}

int UnitInfoPanel::FuelCells(float share, PanelMark (&out)[5])
{
    // A damaged share (not a number) reads as empty rather than as a huge percentage.
    int c = std::isfinite(share) ? int(std::clamp(share, 0.0f, 1.0f) * 100.0f + 0.5f) : 0;
    // At 5 percent or less a single red cell replaces the row.
    if (c <= 5) {
        out[0] = PanelMark{kCellX, kCellY, kFuelWarning, true};
        return 1;
    }
    int n = 0;
    for (int i = 0; i < 5; ++i) {
        if (c < 5)
            break;
        // Each cell stands for 20 percent and the last is dimmed by its remainder: 50 gives two
        // white cells and one of grey 10 * 12 = 120. A remainder under 5 gets no cell, so 24 shows
        // just one.
        const ArgbColour colour = c >= 20 ? ColourWhite : 0xFF000000u + uint32_t((c * 12) % 256) * 0x010101u;
        out[n++] = PanelMark{kCellX + i * kCellSpacing, kCellY, colour, false};
        c -= 20;
    }
    return n;
}

void UnitInfoPanel::Draw(RenderTarget& target)
{
    if (!unit_)
        return;
    const PresentationAssets assets = GetPresentationAssets();
    const int x = 0;
    const int y = GetScreenMetrics().height - kHeight;
    Team* team = unit_->GetTeam();
    const ArgbColour teamColour = team ? team->GetColour() : ColourWhite;
    if (game_ && game_->GetTeamList()) {
        // With a team list present, a unit without a team draws nothing; without a list the
        // background is skipped and the rest is still drawn.
        if (!team)
            return;
        target.DrawTextureRect(IntRect{x, y, kWidth, kHeight}, kBackground, assets.ingameUi, teamColour,
                               kBlendAlpha, 1);
    }
    const int type = int(unit_->GetType());
    target.DrawTextureRect(At(x + 6, y + 6, kFrame), kFrame, assets.ingameUi, ColourWhite, kBlendAlpha, 0);
    const IntRect icon = GetUnitIconRect(type);
    if (icon.width > 0)
        target.DrawTextureRect(At(x + 6, y + 6, icon), icon, assets.ingameUi, teamColour, kBlendAlpha, 1);
    if (assets.smallFont)
        DrawTextAligned(&target, *assets.smallFont, x + 68, GetUnitTypeName(type), 0, y + 24);
    const UnitBasicParams* params = GetBasicParams(type);
    // Cargo takes the row of the ammunition pips, so a loaded unit shows no rounds.
    if (Unit* cargo = unit_->GetCargo()) {
        if (assets.smallFont) {
            EngineString line;
            line.AssignText("@C[4]+");
            line.Append(GetUnitTypeName(int(cargo->GetType())));
            DrawTextAligned(&target, *assets.smallFont, x + 78, line, 0, y + 48);
        }
    } else if (params && params->maxAmmo != 0) {
        PanelMark pips[8];
        const int n = AmmoPips(unit_->Fields().ammo, params->maxAmmo, pips);
        for (int i = 0; i < n; ++i)
            target.DrawTextureRect(At(x + pips[i].x, y + pips[i].y, kPip), kPip, assets.ingameUi,
                                   pips[i].colour, kBlendAlpha, 0);
    }
    // Also keeps the division below from running with a maximum of zero.
    if (params && params->maxFuel != 0.0f) {
        PanelMark cells[5];
        const int n = FuelCells(unit_->Fields().fuel / params->maxFuel, cells);
        for (int i = 0; i < n; ++i)
            target.DrawTextureRect(At(x + cells[i].x, y + cells[i].y, kCell), kCell,
                                   cells[i].fromZoomer ? assets.zoomer : assets.ingameUi, cells[i].colour,
                                   kBlendAlpha, 0);
    }
    if (unit_->CanAttackNow() && type != UT_ENGINEER)
        target.DrawTextureRect(At(x + 24, y + 64, kAttackMark), kAttackMark, assets.ingameUi, ColourWhite,
                               kBlendAlpha, 0);
}
