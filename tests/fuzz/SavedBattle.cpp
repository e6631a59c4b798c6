// A saved battle's slot bytes: the check that guards a restore, and, when the bytes pass it, a
// headless restore on a small map with the icons and hotspots a load adds. A slot that passes
// never gives more units than its live counts, a unit off the map or two units with one id.
#include <cstdlib>
#include <cstring>
#include <set>

#include "FuzzBattle.h"
#include "battle/SaveSlot.h"
#include "core/ByteReader.h"
#include "game/SavedBattles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> slot(SAVE_SLOT_SIZE, 0);
    if (size > 0)
        std::memcpy(slot.data(), data, size < SAVE_SLOT_SIZE ? size : SAVE_SLOT_SIZE);
    // Short inputs reach the deeper checks: the in-use word, a day and one team.
    if (size < SAVE_SLOT_SIZE) {
        StoreU32LE(slot.data() + SaveSlotOffset::IN_USE, 1);
        if (size < 200) {
            std::memcpy(slot.data() + SaveSlotOffset::MAP_FOLDER, "Campaigns\\Skirmish\\Fuzz", 24);
            StoreU32LE(slot.data() + SaveSlotOffset::DAY, 1);
            StoreU32LE(slot.data() + SaveSlotOffset::GAME_MODE, 2);
        }
    }
    if (!CheckSaveSlot(slot).empty())
        return 0;
    FuzzBattle b;
    if (!b.level->RestoreFromSaveSlot(*b.list, slot))
        std::abort();
    std::set<int> ids;
    const int teams = int(LoadU32LE(slot.data() + SaveSlotOffset::TEAM_COUNT));
    for (int t = 0; t < TEAM_LIST_SLOTS; ++t) {
        Team* team = b.list->GetTeam(t);
        if (!team)
            continue;
        if (t >= teams)
            std::abort();
        int count = 0;
        for (int s = 0; s < TEAM_UNIT_SLOTS; ++s)
            if (Unit* u = team->GetUnit(s)) {
                ++count;
                if (!IsValidHex(u->GetHex()) || !ids.insert(u->GetId()).second)
                    std::abort();
            }
        if (count > int(LoadU32LE(slot.data() + SaveSlotOffset::TEAM_LIVE_UNITS + 4 * size_t(t))))
            std::abort();
    }
    for (size_t i = 0; i < SAVE_SLOT_HOTSPOTS; ++i)
        b.level->GetHexGrid().SetHotspot(
            HexCoord::FromPacked(LoadU32LE(slot.data() + SaveSlotOffset::HOTSPOTS + 4 * i)), 1);
    return 0;
}
