// A whole computer turn from arbitrary bytes: the text up to the first zero byte is the
// mission's AICONFIG block, then four bytes of the side's cash, then up to 96 units of eight
// bytes each (side, type, column, row, health, fuel, ammo, flags: 1 hold, 2 aboard the unit
// before) on a full map in a campaign battle. The turn must reach TurnOver within its step
// budget; nothing may crash or overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ai/AiTestWorld.h"
#include "core/ScriptReader.h"
#include "units/ProjectileManager.h"

namespace {

constexpr int kMaxUnits = 2 * TEAM_UNIT_SLOTS;
constexpr int kStepBudget = 20000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* zero = size ? static_cast<const uint8_t*>(std::memchr(data, 0, size)) : nullptr;
    size_t textSize = zero ? size_t(zero - data) : size;
    aiworld::AiWorld w(aiworld::AiFullMapBytes(), GAME_MODE_CAMPAIGN);
    InstallAiTaskMakers(MakeComputerTaskMakers());
    // The capture tasks of the map's structures, as at the battle's start.
    w.Ai().InitTasks();
    ScriptReader reader;
    if (textSize > 0)
        reader.OpenBytes(std::span<const uint8_t>(data, textSize), "aiconfig");
    w.level->ReadAiConfigBlock(reader);
    size_t at = zero ? textSize + 1 : size;
    if (at + 4 <= size) {
        int32_t cash = int32_t(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 |
                               uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24);
        AddTeamCash(w.Enemy(), cash);
        at += 4;
    }
    int previous[2] = {0, 0};
    for (int n = 0; n < kMaxUnits && at + 8 <= size; ++n, at += 8) {
        const uint8_t* u = data + at;
        int side = u[0] & 1;
        Team& team = side ? w.Enemy() : w.Blue();
        UnitType type = UnitType(1 + u[1] % 23); // no Doors
        HexCoord hex = MakeHexCoord(u[2] % HEX_COLUMNS, u[3] % HEX_ROWS);
        if (u[7] & 1)
            w.Grid().GetCell(hex)->hold = 1;
        // Aboard the side's unit before: on its hex, which boards the new one when it can.
        if ((u[7] & 2) && previous[side])
            if (Unit* carrier = team.FindUnitById(previous[side]))
                hex = carrier->GetHex();
        int id = team.SpawnUnit(type, hex, u[0] >> 1 & 3, false, float(u[4]) / 255.0f);
        if (Unit* unit = team.FindUnitById(id)) {
            unit->SetFuel(float(u[5]) / 2.0f);
            unit->Fields().ammo = u[6] % 16;
            previous[side] = id;
        }
    }
    ComputerPlayer& ai = w.Ai();
    ai.SetWaitForPlanner(true);
    ai.BeginTurn();
    ai.StartPlanning();
    int steps = 0;
    // The team list's step runs the current side's turn machine, then every unit's orders; the
    // units' frames (hit shakes, deaths) and the shots in flight move on as the game moves them.
    ProjectileManager* projectiles = GetUnitsHost().GetProjectiles();
    while (!ai.IsTurnOver() && steps++ < kStepBudget) {
        w.list->Step();
        w.list->UpdateUnitVisuals();
        if (projectiles)
            projectiles->Step();
    }
    if (!ai.IsTurnOver())
        std::abort();
    return 0;
}
