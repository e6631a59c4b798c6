// The combat rules of every unit: table damage with promotion and difficulty, who may attack
// whom, the odds shown before an attack and the computer player's estimates, what a hit does,
// kills and promotion with their achievements, counter-attacks, and the threat a unit puts on
// the hexes it can reach.
//
// These bodies are neutral stand-ins (no damage, nobody attackable beyond the battle's base
// answer, no counter-attack, no threat) until the rules are written.
#include "units/UnitBase.h"

float LookupDamage(int attacker, int target, int promotion)
{
    (void)attacker;
    (void)target;
    (void)promotion;
    return 0.0f;
}

float UnitBase::GetDamageFactor(const Unit& target) const
{
    (void)target;
    return 0.0f;
}

float UnitBase::GetAttackDamage(const Unit& target) const
{
    (void)target;
    return 0.0f;
}

bool UnitBase::CanAttackNow() const
{
    return Unit::CanAttackNow();
}

bool UnitBase::CanAttackTarget(const Unit* target, const AttackerPose& pose) const
{
    return Unit::CanAttackTarget(target, pose);
}

void UnitBase::GetAttackRange(int& minimum, int& maximum) const
{
    Unit::GetAttackRange(minimum, maximum);
}

int UnitBase::GetOddsPercent(const UnitBase& attacker) const
{
    (void)attacker;
    return 0;
}

float UnitBase::EstimateDamageFrom(const UnitBase& attacker, float planned) const
{
    (void)attacker;
    (void)planned;
    return 0.0f;
}

void UnitBase::TakeDamage(float damage, Unit* attacker)
{
    (void)damage;
    (void)attacker;
}

void UnitBase::RegisterKill(Unit* victim)
{
    (void)victim;
}

bool UnitBase::CanCounterAttack(const Unit* attacker, const FillContext& context) const
{
    (void)attacker;
    (void)context;
    return false;
}

void UnitBase::AddThreat(HexGrid& grid, const FillContext& context)
{
    (void)grid;
    (void)context;
}
