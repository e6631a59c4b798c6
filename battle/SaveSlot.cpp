// Decoding of a saved battle's slot through the bounded reader.
#include "battle/SaveSlot.h"

#include <cmath>

#include "core/ByteReader.h"

namespace {

// A failed seek or read gives 0, so callers need no check of their own; DecodeSaveSlot returns the
// reader's Ok() at the end.
int32_t I32At(ByteReader& r, size_t offset)
{
    int32_t v = 0;
    if (!r.Seek(offset) || !r.ReadI32(v))
        return 0;
    return v;
}

// Reads at the reader's current position. NaN and infinity become 0 so that they cannot spread
// through later arithmetic.
float FiniteF32(ByteReader& r)
{
    float v = 0.0f;
    r.ReadF32(v);
    return std::isfinite(v) ? v : 0.0f;
}

// One seek, then fifteen 4-byte reads that fill the 60-byte record: the order of the reads is the
// layout. If the seek fails, the record keeps its defaults, and type 0 marks it empty.
void ReadUnitRecord(ByteReader& r, size_t offset, SavedUnitRecord& u)
{
    if (!r.Seek(offset))
        return;
    uint32_t hex = 0;
    r.ReadI32(u.type);
    r.ReadI32(u.id);
    r.ReadU32(hex);
    u.hex = HexCoord::FromPacked(hex);
    r.ReadI32(u.facing);
    if (u.facing < 0 || u.facing > 5)
        u.facing = 0;
    r.ReadI32(u.cargoId);
    r.ReadI32(u.carrierId);
    u.health = FiniteF32(r);
    u.movePoints = FiniteF32(r);
    r.ReadI32(u.hold);
    r.ReadI32(u.promotion);
    r.ReadI32(u.actionsTaken);
    r.ReadI32(u.kills);
    u.fuel = FiniteF32(r);
    r.ReadI32(u.ammo);
    r.ReadI32(u.airborne);
}

} // namespace

bool DecodeSaveSlot(std::span<const uint8_t> slot, SavedBattleData& out)
{
    out = SavedBattleData{};
    if (slot.size() < SAVE_SLOT_SIZE)
        return false;
    ByteReader r(slot.first(SAVE_SLOT_SIZE));
    int32_t count = I32At(r, SaveSlotOffset::TEAM_COUNT);
    // A stored 7 becomes 5 and -1 becomes 0. The loop below decodes all five team slots whatever
    // the count says.
    out.teamCount = count < 0 ? 0 : (count > int32_t(SAVE_SLOT_TEAMS) ? int32_t(SAVE_SLOT_TEAMS) : count);
    for (size_t t = 0; t < SAVE_SLOT_TEAMS; ++t) {
        SavedTeamData& team = out.teams[t];
        // Each team field is an array of 4-byte values, one per team: the cash of team 2 is at
        // 14600 + 8 = 14608.
        team.kind = I32At(r, SaveSlotOffset::TEAM_KINDS + 4 * t);
        team.liveUnits = I32At(r, SaveSlotOffset::TEAM_LIVE_UNITS + 4 * t);
        team.cash = I32At(r, SaveSlotOffset::TEAM_CASH + 4 * t);
        team.kills = I32At(r, SaveSlotOffset::TEAM_KILLS + 4 * t);
        for (size_t u = 0; u < SAVE_SLOT_UNITS_PER_TEAM; ++u)
            ReadUnitRecord(r, SaveSlotOffset::UnitRecord(t, u), team.units[u]);
    }
    for (size_t i = 0; i < size_t(SAVED_STRUCTURE_RECORDS); ++i) {
        SavedStructureRecord& s = out.structures[i];
        if (!r.Seek(SaveSlotOffset::StructureRecord(i)))
            break;
        uint32_t hex = 0;
        r.ReadI32(s.type);
        r.ReadI32(s.owner);
        r.ReadU32(hex);
        s.hex = HexCoord::FromPacked(hex);
        s.capturePoints = FiniteF32(r);
        r.ReadI32(s.capturingTeam);
    }
    return r.Ok();
}
