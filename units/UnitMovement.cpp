// How a unit walks its route hex by hex in fixed steps (move points, fuel, jumps, splashes,
// trigger cells), how aircraft ease to their flight height, the transport's load state machine
// and how a carried unit follows its carrier, the layers units block each other in, and the
// supply queries and refills.
//
// These bodies are neutral stand-ins (no walking, moves done at once, loads finished at once,
// the battle's base answers for layers and movability, supplies full) until the rules are
// written.
#include "units/UnitBase.h"

bool UnitBase::IsMoveDone() const
{
    return true;
}

void UnitBase::UpdateMove() {}

bool UnitBase::HasReachableNeighbour() const
{
    return false;
}

bool UnitBase::CanMove() const
{
    return Unit::CanMove();
}

int UnitBase::GetMoveSoundId() const
{
    return 0;
}

int UnitBase::GetStopSoundId() const
{
    return 0;
}

Vec3 UnitBase::GetGroundPosition() const
{
    return Fields().position;
}

bool UnitBase::IsInLayer(int airborne) const
{
    return Unit::IsInLayer(airborne);
}

bool UnitBase::IsBlockedBy(const Unit* other) const
{
    return Unit::IsBlockedBy(other);
}

void UnitBase::SetAirborne(int flag)
{
    Unit::SetAirborne(flag);
}

void UnitBase::UpdateFlightHeight() {}

void UnitBase::StartLoading(UnitBase& cargo)
{
    (void)cargo;
}

bool UnitBase::UpdateLoading()
{
    return true;
}

void UnitBase::SyncCargo() {}

void UnitBase::Resupply(int silent)
{
    (void)silent;
}

bool UnitBase::NeedsSupplies(float threshold, bool ignoreAmmo) const
{
    (void)threshold;
    (void)ignoreAmmo;
    return false;
}

bool UnitBase::HasAmmo() const
{
    return true;
}

float UnitBase::GetAmmoShare(bool& noMaximum) const
{
    noMaximum = true;
    return 1.0f;
}

float UnitBase::GetFuelShare(bool& noMaximum) const
{
    noMaximum = true;
    return 1.0f;
}

float UnitBase::GetHealthShare() const
{
    return 1.0f;
}

UnitBase* UnitBase::FindAdjacentSupplier() const
{
    return nullptr;
}
