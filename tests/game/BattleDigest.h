// A running battle as text: what a saved battle brings back. Units by slot with every field a
// slot records and the computer planner's hold marks, teams, structures with their capture,
// help icons, hotspots, counters and the cash options in force. Two digests compare equal when
// a save and load lost nothing.
#pragma once

#include <cstdio>
#include <string>

#include "battle/AiPlayer.h"
#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/LevelParts.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "battle/Unit.h"
#include "game/Game.h"

namespace gametest {

// Walks the running game in a fixed order, a header first, then teams with their units,
// structures, help icons, hotspots and cash options, and appends one entry to the text for each
// thing found. The order follows slot and cell numbers, so a unit that came back in another slot
// changes the text. The game must have a team list, a profile and a level; the structure manager
// and the help icons may be null.
inline std::string BattleDigest(Game& game)
{
    std::string out;
    // Holds one entry at a time before it is appended. snprintf cuts at 319 characters plus the
    // terminator, so a very long help icon text is compared by its beginning.
    char line[320];
    TeamList& teams = *game.GetTeamList();
    Team* current = teams.GetCurrentTeam();
    // With no current team the kind prints as -1.
    std::snprintf(line, sizeof line, "day %d/%d current %d kind %d mode %d difficulty %d\n", teams.GetDay(),
                  teams.GetLastAnnouncedDay(), teams.GetCurrentIndex(), current ? current->GetKind() : -1,
                  int(game.GetGameMode()), game.GetProfile()->GetDifficulty());
    out += line;
    for (int t = 0; t < TEAM_LIST_SLOTS; ++t) {
        Team* team = teams.GetTeam(t);
        if (!team)
            continue;
        std::snprintf(line, sizeof line, "team %d kind %d side %d cash %d kills %d\n", t, team->GetKind(),
                      int(team->GetSide()), team->GetCash(), team->GetKillCount());
        out += line;
        // Only the current team's view hex goes in; another team's view may differ without
        // changing the digest.
        if (t == teams.GetCurrentIndex()) {
            int vc = 0, vr = 0;
            team->GetViewHex(vc, vr);
            std::snprintf(line, sizeof line, "view %d,%d\n", vc, vr);
            out += line;
        }
        for (int u = 0; u < TEAM_UNIT_SLOTS; ++u) {
            const Unit* unit = team->GetUnit(u);
            // A dying unit is left out like a dead one, so a battle caught while a unit is dying
            // matches one where the slot is already empty.
            if (!unit || unit->GetState() == UNIT_DEAD || unit->GetState() == UNIT_DYING)
                continue;
            const UnitFields& f = unit->Fields();
            int hold = 0;
            // Without a computer player hold stays 0. The guard keeps the team's lock just for
            // this read and releases it before the line is formatted.
            if (team->GetAiPlayer()) {
                LockGuard guard(team->GetLock());
                hold = team->GetAiPlayer()->IsUnitHeld(unit->GetId());
            }
            // Health keeps four decimals, fuel and moves three: healths of 0.50001 and 0.50004
            // both print as 0.5000 and count as equal.
            std::snprintf(line, sizeof line,
                          "  slot %d id %d type %d hex %d,%d facing %d health %.4f promotion %d fuel %.3f "
                          "ammo %d moves %.3f acts %d kills %d cargo %d carrier %d air %d hold %d\n",
                          u, unit->GetId(), int(unit->GetType()), f.hex.column, f.hex.row, f.facing,
                          double(f.health), f.promotion, double(f.fuel), f.ammo, double(f.movePoints),
                          f.actionsTaken, f.kills, f.cargoId, f.carrierId, unit->IsAirborne() ? 1 : 0, hold);
            out += line;
        }
    }
    StructureManager* sm = game.GetLevel()->GetStructureManager();
    // Without a structure manager the condition fails at once and nothing is listed.
    for (int i = 0; sm && i < STRUCTURE_SLOTS; ++i)
        if (const Structure* s = sm->GetStructure(i)) {
            std::snprintf(line, sizeof line, "structure %d type %d owner %d at %d,%d capture %.3f by %d\n", i,
                          s->GetType(), s->GetTeam(), s->GetHex().column, s->GetHex().row,
                          double(s->GetCapturePoints()), s->GetCapturingTeam());
            out += line;
        }
    if (HelpIcons* icons = game.GetLevel()->GetHelpIcons())
        for (int i = 0; i < 16; ++i) {
            HexCoord hex;
            EngineString text;
            float seconds = 0;
            if (icons->ReadSlot(i, hex, text, seconds)) {
                std::snprintf(line, sizeof line, "icon %d,%d %.2f %s\n", hex.column, hex.row, double(seconds),
                              text.ToUtf8().c_str());
                out += line;
            }
        }
    const HexGrid& grid = game.GetLevel()->GetHexGrid();
    // The number printed is the cell's index in the grid's array, not its column and row.
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        if (grid.CellData()[i].hotspot) {
            std::snprintf(line, sizeof line, "hotspot %d\n", i);
            out += line;
        }
    const CashOptions c = game.GetProfile()->GetCashOptions();
    std::snprintf(line, sizeof line, "cash options %d %d %d %d\n", c.blueStartCash, c.otherStartCash,
                  c.blueTurnBonus, c.otherTurnBonus);
    out += line;
    return out;
}

} // namespace gametest
