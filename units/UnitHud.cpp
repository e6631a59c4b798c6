// The tint of a unit's model (team colour, flashes, highlight, odds pulse, dimming after its
// attack) and the overhead display above it (odds box, promotion star, health bar, supply
// warnings), built as a record and drawn through the units' host.
#include <cstdio>

#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/ColourGradient.h"
#include "core/EngineString.h"
#include "core/FrameTimer.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "scene/Camera.h"
#include "ui/Text.h"
#include "units/UnitBase.h"

namespace {

constexpr ArgbColour kWhite = 0xFFFFFFFFu;
constexpr ArgbColour kBlack = 0xFF000000u;
constexpr ArgbColour kHalfBlack = 0x80000000u;
constexpr ArgbColour kRed = 0xFFFF0000u;
constexpr ArgbColour kGreen = 0xFF00FF00u;

constexpr int kOddsWidth = 95;
constexpr int kOddsHeight = 26;
constexpr int kHealthWidth = 40;
// Text alignment code 6: centred on the point.
constexpr TextAlign kAlignCentred = 6;

// Only the low eight bits of alpha are kept, so a caller has to stay within 0..255: 256 would wrap
// round to fully transparent.
ArgbColour WithAlpha(ArgbColour colour, int alpha)
{
    return (colour & 0x00FFFFFFu) | (ArgbColour(alpha & 0xFF) << 24);
}

ArgbColour Gradient(ArgbColour a, ArgbColour b, float t)
{
    ColourGradient g;
    g.AddKey(a);
    g.AddKey(b);
    return g.Sample(t);
}

// Without a frame timer the pulse rests at 0, which leaves a pulsing tint at the start of its
// gradient and a supply icon at its plain size.
float Pulse(float period)
{
    const FrameTimer* timer = GetUnitsHost().GetFrameTimer();
    return timer ? timer->SmoothPulse(period) : 0.0f;
}

// The maximum must not be zero; the callers test it before they divide.
float Share(float value, float maximum)
{
    float s = value / maximum;
    return s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
}

// No team counts as neutral, so a missing current team matches neither the human nor the computer
// side in the tests below.
int SideOf(const Team* team)
{
    return team ? team->GetSide() : TEAM_SIDE_NEUTRAL;
}

} // namespace

// The star cells lie side by side in the atlas, 32 pixels apart: level 1 starts at x 224 and level
// 2 at x 256.
IntRect UnitHudStarCell(int promotion)
{
    return IntRect{192 + 32 * promotion, 120, 32, 32};
}

// One look is chosen in a fixed order: the wait flash, the odds pulse, the highlight, the dark
// look of a spent unit, and last the plain team material. The first four colour the unit's own
// tint material, so they don't show on other units of its type.
void UnitBase::UpdateTint()
{
    const ArgbColour team = GetTeamColour(GetTeamKind());
    const TeamList* list = GetTeamList();
    const Team* current = list ? list->GetCurrentTeam() : nullptr;
    const int ownSide = SideOf(GetTeam());
    const float t = Fields().waitTimer;
    int material = tintMaterial_;
    ArgbColour colour = team;
    if (t > 0.3f && t <= 0.7f) {
        // The flash in the middle of the wait a resupply or a promotion starts.
        const float u = (t - 0.3f) / 0.4f;
        // The cube holds the flash back and then lets it rise steeply. At t = 0.5, u is 0.5 and v
        // is 0.125, so a is 31 and the colour has moved only an eighth of the way from the team
        // colour to white with alpha 224.
        const float v = u * u * u;
        const int a = int(v * 255.0f);
        colour = Gradient(team, WithAlpha(kWhite, 255 - a), v);
    } else {
        bool odds = Fields().showOdds != 0;
        // Odds pulse only on units outside the human side, and not while the computer side has its
        // turn.
        if (SideOf(current) == TEAM_SIDE_COMPUTER || ownSide == TEAM_SIDE_HUMAN)
            odds = false;
        // The odds pulse wins when a unit is highlighted as well.
        if (highlight_ != UNIT_HIGHLIGHT_NONE || odds) {
            if (odds)
                colour = Gradient(WithAlpha(team, 128), kBlack, Pulse(0.5f));
            else if (highlight_ == UNIT_HIGHLIGHT_STEADY)
                colour = kBlack;
            else
                colour = Gradient(kWhite, team, Pulse(0.25f));
        } else if (ownSide == TEAM_SIDE_HUMAN && current && GetTeam() == current && HasWeapon() &&
                   !CanAttackNow() && GetType() != UT_ENGINEER) {
            // A unit that has made its attack is drawn dark until its next turn.
            colour = ScaleArgb(team, 64);
        } else {
            // With nothing to show, the unit goes back to the shared team material, and colour is
            // still the team colour set at the top.
            material = teamMaterial_;
        }
    }
    // The colour is kept even when there is no material to put it on.
    tintColour_ = colour;
    if (material == 0)
        return;
    // The model is given a material only when the choice changes; a pulse merely recolours the
    // material already in place.
    if (material != appliedMaterial_) {
        ApplyMaterial(material);
        appliedMaterial_ = material;
    }
    // The team material shared by every unit of the type and side keeps the team colour it was
    // made with; written here, it would race a planning thread cloning it for a new unit.
    if (material == teamMaterial_)
        return;
    if (Material* m = GetMaterial(material))
        m->SetColour(colour, 0);
}

// Works out what to draw and where, without drawing. Each early return hands back a record that is
// not marked visible, which DrawUnitHudRecord skips.
UnitHudRecord UnitBase::BuildHudRecord() const
{
    UnitHudRecord r;
    const UnitState state = GetState();
    if (state == UNIT_UNPLACED || state == UNIT_DYING || state == UNIT_DEAD)
        return r;
    const TeamList* list = GetTeamList();
    const Team* current = list ? list->GetCurrentTeam() : nullptr;
    // An odds value of 0 means there is nothing to show, which is also what SetShowOdds stores
    // when the display is switched off.
    bool odds = Fields().showOdds != 0 && oddsPercent_ != 0;
    bool bars = true;
    // Outside a human side's turn neither odds nor bars are shown.
    if (SideOf(current) != TEAM_SIDE_HUMAN)
        odds = bars = false;
    const GameMode mode = GetTeam() ? GetTeam()->GetHosts().Game().GetGameMode() : GAME_MODE_CAMPAIGN;
    // The player can't attack the own side in a campaign, so its units show no odds. Where both
    // teams may be human, the team whose turn it is takes that place.
    if (mode == GAME_MODE_CAMPAIGN && SideOf(GetTeam()) == TEAM_SIDE_HUMAN)
        odds = false;
    if ((mode == GAME_MODE_PASS_AND_PLAY || mode == GAME_MODE_SKIRMISH) && GetTeam() == current)
        odds = false;
    if (!odds && !bars)
        return r;
    Camera* camera = GetUnitsHost().GetCamera();
    int px = 0;
    int py = 0;
    if (!camera || !camera->WorldToScreen(GetTopPosition(), px, py))
        return r;
    // The projected point is relative to the viewport, so it is tested against the size alone and
    // the viewport's corner is added afterwards.
    const IntRect& view = camera->Viewport();
    if (px < 0 || py < 0 || px >= view.width || py >= view.height)
        return r;
    const int x = view.x + px;
    const int y = view.y + py;
    r.visible = true;
    r.x = x;
    r.y = y;
    if (odds) {
        r.oddsBox = true;
        // The box runs from 24 pixels above the anchor to 2 below it, and the text is centred 9
        // above it, slightly under the middle of the box.
        r.oddsRect = IntRect{x - kOddsWidth / 2, y - 24, kOddsWidth, kOddsHeight};
        r.oddsPercent = oddsPercent_;
        r.oddsTextX = x - 4;
        r.oddsTextY = y - 24 + kOddsHeight / 2 + 2;
    }
    if (!bars)
        return r;
    r.bars = true;
    const int promotion = Fields().promotion;
    // Any other level draws no star, which also keeps the atlas cell within the two that are used
    // here.
    if (promotion == 1 || promotion == 2) {
        r.star = true;
        r.starSource = UnitHudStarCell(promotion);
        r.starRect = IntRect{x - 40, y + 10, 32, 32};
    }
    r.healthFrame = IntRect{x - kHealthWidth / 2, y + 28, kHealthWidth, 7};
    const float health = Share(Fields().health, 1.0f);
    if (health > 0.0f) {
        r.healthBar = true;
        // The bar sits 2 pixels inside its frame, so full health is 36 pixels wide and half health
        // 18.
        r.healthRect = IntRect{x - kHealthWidth / 2 + 2, y + 30, int(float(kHealthWidth - 4) * health), 3};
        r.healthLeft = kRed;
        // The left end stays red and the right end moves towards green with health, so a shorter
        // bar is also a redder one.
        r.healthRight = Gradient(kRed, kGreen, health);
    }
    // Supply warnings are for the human side's own units, during a human turn.
    if (SideOf(GetTeam()) == TEAM_SIDE_HUMAN && SideOf(current) == TEAM_SIDE_HUMAN) {
        const UnitBasicParams& p = *::GetBasicParams(GetType());
        r.pulse = Pulse(0.5f);
        // A type without a fuel maximum has no fuel to warn of, and the test also keeps the
        // division valid.
        if (p.maxFuel > 0.0f) {
            const float s = Share(Fields().fuel, p.maxFuel);
            // With a maximum of 40 the icon appears at 10 and turns red at 2.
            if (s <= 0.25f) {
                r.fuelIcon = true;
                r.fuelRed = s <= 0.05f;
                r.fuelX = x - 14;
                r.fuelY = y + 42;
            }
        }
        if (p.maxAmmo > 0) {
            const float s = Share(float(Fields().ammo), float(p.maxAmmo));
            if (s <= 0.25f) {
                r.ammoIcon = true;
                // For a maximum below 100 rounds, red means that no ammunition is left at all.
                r.ammoRed = s <= 0.01f;
                r.ammoX = x + 14;
                r.ammoY = y + 42;
            }
        }
    }
    return r;
}

void UnitBase::DrawHud()
{
    const UnitHudRecord record = BuildHudRecord();
    if (!record.visible)
        return;
    UnitsHost& host = GetUnitsHost();
    DrawUnitHudRecord(record, host.GetHudTarget(), host.GetHudFont(), host.GetHudAtlas());
}

// The percentage is worked out once, when the display is switched on, and is not refreshed as
// health or ammunition changes. An attacker that is no UnitBase gives 0, which hides the box.
void UnitBase::SetShowOdds(int flag, Unit* attacker)
{
    Unit::SetShowOdds(flag, attacker);
    const UnitBase* a = dynamic_cast<const UnitBase*>(attacker);
    oddsPercent_ = flag && a ? GetOddsPercent(*a) : 0;
}

namespace {

void DrawIcon(RenderTarget& target, const IntRect& cell, int cx, int cy, float pulse, bool red, int atlas)
{
    // The warning swells by a fifth and back with the pulse.
    const float scale = 1.0f + 0.2f * pulse;
    const int w = int(float(cell.width) * scale);
    const int h = int(float(cell.height) * scale);
    // Half the scaled size is taken off each way, so the icon swells about its centre rather than
    // from a corner.
    target.DrawTextureRect(IntRect{cx - w / 2, cy - h / 2, w, h}, cell, atlas, red ? kRed : kWhite,
                           kBlendAlpha, 0);
}

} // namespace

// Missing resources drop only what needs them: without a font the odds box is drawn empty, and
// without an atlas the star and icons are left out while the health bar still appears.
void DrawUnitHudRecord(const UnitHudRecord& record, RenderTarget* target, Font* font, int atlas)
{
    if (!record.visible || !target)
        return;
    if (record.oddsBox) {
        target->FillRectColour(record.oddsRect, kHalfBlack, kBlendAlpha);
        if (font) {
            char text[48];
            std::snprintf(text, sizeof text, "@C[%i]@X[004]%i%%", 2, record.oddsPercent);
            DrawTextAligned(target, *font, record.oddsTextX, EngineString(text), kAlignCentred,
                            record.oddsTextY);
        }
    }
    if (!record.bars)
        return;
    if (record.star && atlas)
        target->DrawTextureRect(record.starRect, record.starSource, atlas, kWhite, kBlendAlpha, 0);
    target->FillRectColour(record.healthFrame, kHalfBlack, kBlendAlpha);
    if (record.healthBar)
        target->FillRectGradient(record.healthRect, record.healthLeft, record.healthRight, record.healthLeft,
                                 record.healthRight, kBlendAlpha);
    if (atlas && record.fuelIcon)
        DrawIcon(*target, UNIT_HUD_FUEL_CELL, record.fuelX, record.fuelY, record.pulse, record.fuelRed,
                 atlas);
    if (atlas && record.ammoIcon)
        DrawIcon(*target, UNIT_HUD_AMMO_CELL, record.ammoX, record.ammoY, record.pulse, record.ammoRed,
                 atlas);
}
