// The tint of a unit's model (team colour, flashes, highlight, odds pulse, dimming after its
// attack) and the overhead display above it (odds box, promotion star, health bar, supply
// warnings), built as a record and drawn through the units' host.
#include "units/UnitBase.h"

IntRect UnitHudStarCell(int promotion)
{
    return IntRect{192 + 32 * promotion, 120, 32, 32};
}

void UnitBase::UpdateTint() {}

UnitHudRecord UnitBase::BuildHudRecord() const
{
    return UnitHudRecord();
}

void UnitBase::DrawHud() {}

void UnitBase::SetShowOdds(int flag, Unit* attacker)
{
    Unit::SetShowOdds(flag, attacker);
    const UnitBase* a = dynamic_cast<const UnitBase*>(attacker);
    oddsPercent_ = flag && a ? GetOddsPercent(*a) : 0;
}

void DrawUnitHudRecord(const UnitHudRecord& record, RenderTarget* target, Font* font, int atlas)
{
    (void)record;
    (void)target;
    (void)font;
    (void)atlas;
}
