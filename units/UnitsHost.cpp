// The process-wide units' host and its neutral default.
#include "units/UnitsHost.h"

#include "units/ProjectileManager.h"

namespace {

UnitsHost& DefaultHost()
{
    static UnitsHost host;
    return host;
}

std::atomic<UnitsHost*> gInstalled{nullptr};

} // namespace

int UnitsHost::NextUnitId()
{
    return unitIdSerial_.fetch_add(1, std::memory_order_relaxed) + 1;
}

void UnitsHost::RaiseUnitIdAbove(int id)
{
    int seen = unitIdSerial_.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so a serial another thread has raised meanwhile is never
    // lowered: from 5, id 9 makes the next unit 10, while id 3 changes nothing.
    while (seen < id && !unitIdSerial_.compare_exchange_weak(seen, id, std::memory_order_relaxed)) {
    }
}

ProjectileManager* UnitsHost::GetProjectiles() const
{
    static ProjectileManager projectiles;
    return &projectiles;
}

UnitsHost& GetUnitsHost()
{
    UnitsHost* host = gInstalled.load(std::memory_order_acquire);
    return host ? *host : DefaultHost();
}

void InstallUnitsHost(UnitsHost* host)
{
    // Pairs with the acquire load in GetUnitsHost: a thread that sees the new pointer also sees
    // the host as set up before this store.
    gInstalled.store(host, std::memory_order_release);
}
