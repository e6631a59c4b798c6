// The combat rules of every unit: table damage with promotion and difficulty, who may attack
// whom, the odds shown before an attack and the computer player's estimates, what a hit does,
// kills and promotion with their achievements, counter-attacks, and the threat a unit puts on
// the hexes it can reach.
//
// There is no chance in a fight: the same units in the same places always trade the same
// hits. Damage is taken in whole hundredths of a unit, and the odds and estimates are worked
// out in the same hundredths, so what the display promises is what the hit takes.
#include "units/UnitCombat.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/LevelParts.h"
#include "battle/StringTable.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/RandomStream.h"
#include "units/UnitBase.h"
#include "units/UnitTables.h"

namespace {

GameMode ModeOf(const Unit& unit)
{
    return unit.GetTeam() ? unit.GetTeam()->GetHosts().Game().GetGameMode() : GAME_MODE_CAMPAIGN;
}

ProfileHost* ProfileOf(const Unit& unit)
{
    return unit.GetTeam() ? &unit.GetTeam()->GetHosts().Profile() : nullptr;
}

bool IsCapturableUnit(const Unit& unit)
{
    if (const auto* u = dynamic_cast<const UnitBase*>(&unit))
        return u->IsCapturable();
    return unit.GetType() != UT_DOOR;
}

void ShowFloatingText(const UnitBase& unit, std::string_view text)
{
    Level* level =
        unit.GetTeam() && unit.GetTeam()->GetTeamList() ? unit.GetTeam()->GetTeamList()->GetLevel() : nullptr;
    if (FloatingText* texts = level ? level->GetFloatingText() : nullptr)
        texts->Add(text, unit.GetTopPosition());
}

float DamageFactorAgainst(const UnitBase& self, const Unit& target, bool targetAirborne);
bool CanAttackFrom(const UnitBase& self, const Unit& target, bool ownAirborne, bool targetAirborne);

} // namespace

float CombatDifficultyMultiplier(int difficulty)
{
    static constexpr float kMultipliers[4] = {1.0f, 1.2f, 1.4f, 1.8f};
    return kMultipliers[std::clamp(difficulty, 0, 3)];
}

float CombatPromotionMultiplier(int promotion)
{
    static constexpr float kMultipliers[UNIT_MAX_PROMOTION + 1] = {1.0f, 1.5f, 2.5f};
    return kMultipliers[ClampPromotion(promotion)];
}

int CombatHundredths(float share)
{
    // Negative, not finite and oversized shares are no share a unit can have.
    if (!(share > 0.0f))
        return 0;
    if (share > 1.0f)
        share = 1.0f;
    return int(share * 100.0f + 0.999f);
}

float LookupDamage(int attacker, int target, int promotion)
{
    return GetUnitTables().GetDamage(attacker, target) * CombatPromotionMultiplier(promotion);
}

// ---- Damage -------------------------------------------------------------------------------------

float UnitBase::GetDamageFactor(const Unit& target) const
{
    return DamageFactorAgainst(*this, target, target.IsAirborne());
}

namespace {

float DamageFactorAgainst(const UnitBase& self, const Unit& target, bool targetAirborne)
{
    float m = 1.0f;
    if (ModeOf(self) == GAME_MODE_CAMPAIGN && target.GetTeamKind() == TEAM_BLUE)
        m = CombatDifficultyMultiplier(GetUnitsHost().GetDifficulty());
    const int promotion = self.Fields().promotion;
    float d = LookupDamage(self.GetType(), target.GetType(), promotion);
    if (d != 0.0f)
        return d * m;
    // A landed aircraft is hit as if it were an APC.
    if (target.IsAircraft() && !targetAirborne)
        d = LookupDamage(self.GetType(), UT_APC, promotion);
    return d != 0.0f ? d * m : 0.0f;
}

bool CanAttackFrom(const UnitBase& self, const Unit& target, bool ownAirborne, bool targetAirborne)
{
    if (&target == &self)
        return false;
    const UnitState state = target.GetState();
    if (state == UNIT_DYING || state == UNIT_DEAD || state == UNIT_UNPLACED)
        return false;
    // Only an own wall gate may be fired on by the own side.
    if (target.GetTeam() == self.GetTeam() && target.GetType() != UT_DOOR)
        return false;
    if (!self.HasAmmo())
        return false;
    // Anti-air guns cannot hit aircraft on the ground.
    if (self.CanAttackAir() && !self.CanAttackSurface() && IsAirType(target.GetType()) && !targetAirborne)
        return false;
    // Nor can a landed aircraft attack.
    if (IsAirType(self.GetType()) && !ownAirborne)
        return false;
    // An Engineer takes neutral units over rather than fighting them.
    if (self.GetType() == UT_ENGINEER && target.GetTeamKind() == TEAM_NEUTRAL)
        return IsCapturableUnit(target);
    return DamageFactorAgainst(self, target, targetAirborne) != 0.0f;
}

} // namespace

float UnitBase::GetAttackDamage(const Unit& target) const
{
    if (GetState() == UNIT_DEAD || !HasAmmo())
        return 0.0f;
    const float f = GetDamageFactor(target);
    if (f == 0.0f)
        return 0.0f;
    // A badly damaged unit still deals a fifth of its full damage.
    return f * std::max(GetHealth(), 0.2f);
}

// ---- Who may attack -------------------------------------------------------------------------------

bool UnitBase::CanAttackNow() const
{
    return (HasWeapon() || GetType() == UT_ENGINEER) && HasAmmo() && Fields().actionsTaken <= 0;
}

bool UnitBase::CanAttackTarget(const Unit* target, const AttackerPose& pose) const
{
    if (!target)
        return false;
    const bool airborne = pose.airborne >= 0 ? pose.airborne != 0 : IsAirborne();
    return CanAttackFrom(*this, *target, airborne, target->IsAirborne());
}

void UnitBase::GetAttackRange(int& minimum, int& maximum) const
{
    const UnitBasicParams& p = GetUnitTables().GetBasicParams(GetType());
    minimum = p.minRange;
    maximum = p.maxRange;
}

// ---- Odds and estimates -----------------------------------------------------------------------------

int UnitBase::GetOddsPercent(const UnitBase& attacker) const
{
    // In the hundredths the hit is taken in: the health shown, less the loss the hit shows.
    const int shown = CombatHundredths(GetHealth());
    const int loss = CombatHundredths(attacker.GetAttackDamage(*this));
    return 100 - std::max(0, shown - loss);
}

float UnitBase::EstimateDamageFrom(const UnitBase& attacker, float planned) const
{
    float d = attacker.GetAttackDamage(*this);
    // What would finish the unit counts as all of what is left of a whole unit, so the planned
    // total reaches 1.0; with more than that planned already there is nothing left to take.
    if (d + planned > GetHealth())
        d = 1.0f - planned;
    if (!(d > 0.0f))
        return 0.0f;
    return float(CombatHundredths(d)) / 100.0f;
}

// ---- Hits, kills and promotion -------------------------------------------------------------------------

void UnitBase::TakeDamage(float damage, Unit* attacker)
{
    const UnitState state = GetState();
    if (state == UNIT_DYING || state == UNIT_DEAD)
        return;
    // Damage comes in whole hundredths, rounded up; nothing heals and no hit takes more than a
    // whole unit.
    const int hundredths = CombatHundredths(damage);
    const float x = float(hundredths) / 100.0f;
    hitShake_ = std::clamp(x, 0.1f, 0.3f);
    const int shownBefore = CombatHundredths(GetHealth());
    Fields().health = GetHealth() - x;
    UnitsHost& host = GetUnitsHost();
    const int kind = GetTeamKind();
    if (GetHealth() < 0.01f) {
        Fields().health = 0.0f;
        Die(0, attacker);
        host.PlaySpeech(28 + int(RandomRaw(0) & 7u), kind);
        if (auto* killer = dynamic_cast<UnitBase*>(attacker))
            killer->RegisterKill(this);
    } else {
        PlayHitReaction(attacker);
        host.PlaySpeech(20 + int(RandomRaw(0) & 7u), kind);
    }
    int loss = hundredths;
    if (loss < 1)
        return;
    bool all = false;
    if (loss >= shownBefore) {
        // The hit took all that was left: the loss shows only that, in the warning colour.
        loss = shownBefore;
        all = true;
    }
    loss = std::min(loss, 100);
    // "@X[001]-40%", or "@X[001]@C[2]-40%" when it took all.
    char text[32] = "@X[001]";
    int n = 7;
    if (all)
        for (char ch : {'@', 'C', '[', '2', ']'})
            text[n++] = ch;
    text[n++] = '-';
    if (loss >= 100)
        text[n++] = '1';
    if (loss >= 10)
        text[n++] = char('0' + (loss / 10) % 10);
    text[n++] = char('0' + loss % 10);
    text[n++] = '%';
    ShowFloatingText(*this, std::string_view(text, size_t(n)));
}

void UnitBase::RegisterKill(Unit* victim)
{
    (void)victim;
    UnitFields& f = Fields();
    ++f.kills;
    if (Team* team = GetTeam())
        team->SetKillCount(team->GetKillCount() + 1);
    const bool counted = GetTeamKind() == TEAM_BLUE && ModeOf(*this) != GAME_MODE_PASS_AND_PLAY;
    ProfileHost* profile = ProfileOf(*this);
    UnitsHost& host = GetUnitsHost();
    if (counted) {
        host.AddKill();
        const int kills = host.GetKills();
        if (profile && kills == 100)
            profile->AwardAchievement(ACHIEVEMENT_KILLS_100);
        if (profile && kills == 1000)
            profile->AwardAchievement(ACHIEVEMENT_KILLS_1000);
        if (GetType() == UT_SNIPER) {
            host.AddSniperKill();
            if (profile && host.GetSniperKills() == 200)
                profile->AwardAchievement(ACHIEVEMENT_SNIPER_SCHOOL);
        }
    }
    if (GetType() == UT_GENERAL)
        return;
    int level = ClampPromotion(f.promotion);
    if (!((f.kills == COMBAT_FIRST_PROMOTION_KILLS && level == 0) ||
          (f.kills == COMBAT_SECOND_PROMOTION_KILLS && level == 1))) {
        f.promotion = level;
        return;
    }
    ++level;
    f.promotion = level;
    const std::string text = "@X[00" + std::to_string(level + 6) + "]" + LookupString("PROMOTION").ToBytes();
    ShowFloatingText(*this, text);
    Resupply(1);
    Fields().health = 1.0f;
    StartWaitTimer();
    if (level == UNIT_MAX_PROMOTION && counted && profile)
        profile->AwardAchievement(ACHIEVEMENT_FIRST_SERGEANT);
}

// ---- Counter-attacks -----------------------------------------------------------------------------------

bool UnitBase::CanCounterAttack(const Unit* attacker, const FillContext& context) const
{
    const UnitState state = GetState();
    if (!attacker || state == UNIT_DYING || state == UNIT_DEAD || GetHealth() < 0.01f)
        return false;
    // The attacker at the context's pose, this unit as it stands.
    const AttackerPose& pose = context.pose;
    const bool attackerAirborne = pose.airborne >= 0 ? pose.airborne != 0 : attacker->IsAirborne();
    if (!CanAttackFrom(*this, *attacker, IsAirborne(), attackerAirborne))
        return false;
    HexGrid* grid = GetGrid();
    if (!grid)
        return false;
    const HexCoord at = IsValidHex(pose.hex) ? pose.hex : attacker->GetHex();
    HexScratchLayer& layer = context.layer ? *context.layer : grid->MainLayer();
    // A question, not a selection: the reach is marked without switching any odds display.
    FillContext own = context;
    own.pose = AttackerPose();
    own.effects = false;
    // Lines found clear by an earlier fill from another hex say nothing about this unit's.
    const uint16_t marks = HEX_OVERLAY_ATTACK | HEX_OVERLAY_LINE_TESTED;
    layer.ClearOverlayFlags(marks);
    layer.ClearStepMarks();
    // The fills take the unit to look targets up for; they change nothing of it.
    grid->MarkAttackRange(const_cast<UnitBase&>(*this), false, false, own);
    const bool reaches = (layer.OverlayAt(at) & HEX_OVERLAY_ATTACK) != 0;
    layer.ClearOverlayFlags(marks);
    return reaches;
}

// ---- Threat -------------------------------------------------------------------------------------------

void UnitBase::AddThreat(HexGrid& grid, const FillContext& context)
{
    // The reach does not depend on the move points, so the unit keeps its own: nothing of it
    // changes while the planner looks at it. No display is switched either.
    HexScratchLayer& layer = context.layer ? *context.layer : grid.MainLayer();
    FillContext quiet = context;
    quiet.layer = &layer;
    quiet.effects = false;
    quiet.pose = AttackerPose();
    const HexCoord hex = GetHex();
    if (!IsValidHex(hex))
        return;
    int add[UNIT_TYPE_COUNT] = {};
    bool any = false;
    float health = GetHealth();
    health = health > 0.0f ? std::min(health, 1.0f) : 0.0f; // a damaged save's NaN counts 0
    for (int k = UT_TROOPER; k <= UT_DOOR; ++k) {
        add[k] = int(health * std::min(LookupDamage(GetType(), k, Fields().promotion), 1.0f) * 100.0f);
        any = any || add[k] > 0;
    }
    layer.ClearStepMarks();
    layer.FillMovePoints(0.0f);
    layer.ClearOverlayFlags(0xFFFF);
    if (any) {
        grid.MarkAttackRangeFrom(*this, hex, false, false, quiet);
        int minimum, maximum;
        GetAttackRange(minimum, maximum);
        grid.FloodAttackRange(hex, 0, minimum, maximum, grid.GetCell(hex)->level, this, quiet);
        for (int i = 0; i < HEX_CELL_COUNT; ++i) {
            if (!(layer.overlay[i] & HEX_OVERLAY_ATTACK) || !IsValidHex(HexFromCellIndex(i)))
                continue;
            uint16_t* threat = layer.threat[i];
            for (int k = UT_TROOPER; k <= UT_DOOR; ++k)
                threat[k] = uint16_t(std::min(int(threat[k]) + add[k], 0xFFFF));
        }
    }
    layer.ClearStepMarks();
    layer.FillMovePoints(0.0f);
    layer.ClearOverlayFlags(0xFFFF);
}
