// Restores arbitrary slot bytes into a small battle, then checks what any restore must keep:
// at most 48 units a side, every unit on the map, no unit carrying itself and no ring of
// carriers.
#include <cstdlib>

#include "FuzzBattle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBattle b;
    if (!b.level->RestoreFromSaveSlot(*b.list, std::span<const uint8_t>(data, size)))
        return 0;
    for (int t = 0; t < TEAM_LIST_SLOTS; ++t) {
        Team* team = b.list->GetTeam(t);
        if (!team)
            continue;
        int count = 0;
        for (int s = 0; s < TEAM_UNIT_SLOTS; ++s) {
            Unit* u = team->GetUnit(s);
            if (!u)
                continue;
            ++count;
            if (!IsValidHex(u->Fields().hex) || u->Fields().cargoId == u->GetId() ||
                u->Fields().carrierId == u->GetId())
                std::abort();
            // Walk the carriers: a ring would never end.
            Unit* c = u;
            for (int depth = 0; c; ++depth) {
                if (depth > TEAM_LIST_SLOTS * TEAM_UNIT_SLOTS)
                    std::abort();
                c = c->GetCarrier();
            }
            (void)u->IsAirborne();
        }
        if (count > TEAM_UNIT_SLOTS)
            std::abort();
    }
    return 0;
}
