// The layout of a saved battle's slot (17,528 bytes, little-endian) and its decoding into the
// records the teams and structures read back. The save code writes the same offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "battle/SavedBattleRecords.h"

inline constexpr size_t SAVE_SLOT_SIZE = 17528;
inline constexpr size_t SAVE_SLOT_TEAMS = 5;
inline constexpr size_t SAVE_SLOT_UNITS_PER_TEAM = 48;
inline constexpr size_t SAVE_SLOT_UNIT_RECORD_SIZE = 60;
inline constexpr size_t SAVE_SLOT_STRUCTURE_RECORD_SIZE = 20;
inline constexpr size_t SAVE_SLOT_HELP_ICON_RECORD_SIZE = 72;
inline constexpr size_t SAVE_SLOT_HOTSPOTS = 60;

namespace SaveSlotOffset {
inline constexpr size_t IN_USE = 0;
inline constexpr size_t MAP_FOLDER = 4; // char[128]
inline constexpr size_t MISSION_INDEX = 132;
inline constexpr size_t CURRENT_TEAM = 136;
inline constexpr size_t DAY = 140;
inline constexpr size_t LAST_ANNOUNCED_DAY = 144;
inline constexpr size_t NEXT_UNIT_ID = 148;
inline constexpr size_t TEAM_COUNT = 152;
inline constexpr size_t VIEW_COLUMN = 156; // i16
inline constexpr size_t VIEW_ROW = 158;    // i16
inline constexpr size_t TEAM_KINDS = 160;
inline constexpr size_t TEAM_LIVE_UNITS = 180;
inline constexpr size_t UNIT_RECORDS = 200;
inline constexpr size_t TEAM_CASH = 14600;
inline constexpr size_t STRUCTURE_RECORDS = 14620;
inline constexpr size_t HELP_ICONS = 15900;
inline constexpr size_t HOTSPOTS = 17052;
inline constexpr size_t GAME_MODE = 17292;
inline constexpr size_t TITLE = 17296;        // char[64]
inline constexpr size_t MISSION_NAME = 17360; // char[64]
inline constexpr size_t DATE = 17424;         // char[64]
inline constexpr size_t CASH_OPTIONS = 17488; // 4 x i32
inline constexpr size_t TEAM_KILLS = 17504;
inline constexpr size_t DIFFICULTY = 17524;

constexpr size_t UnitRecord(size_t team, size_t unit)
{
    return UNIT_RECORDS + team * SAVE_SLOT_UNITS_PER_TEAM * SAVE_SLOT_UNIT_RECORD_SIZE +
           unit * SAVE_SLOT_UNIT_RECORD_SIZE;
}
constexpr size_t StructureRecord(size_t i)
{
    return STRUCTURE_RECORDS + i * SAVE_SLOT_STRUCTURE_RECORD_SIZE;
}
} // namespace SaveSlotOffset

static_assert(SaveSlotOffset::UnitRecord(SAVE_SLOT_TEAMS, 0) == SaveSlotOffset::TEAM_CASH);
static_assert(SaveSlotOffset::StructureRecord(SAVED_STRUCTURE_RECORDS) == SaveSlotOffset::HELP_ICONS);

// What a restore reads of one saved team slot.
struct SavedTeamData
{
    int32_t kind = 0;
    int32_t liveUnits = 0;
    int32_t cash = 0;
    int32_t kills = 0;
    SavedUnitRecord units[SAVE_SLOT_UNITS_PER_TEAM];
};

struct SavedBattleData
{
    int32_t teamCount = 0; // clamped to 0..5
    SavedTeamData teams[SAVE_SLOT_TEAMS];
    SavedStructureRecord structures[SAVED_STRUCTURE_RECORDS];
};

// False for a slot shorter than the layout. Floats that are not finite read 0, and so do
// facings outside 0..5.
bool DecodeSaveSlot(std::span<const uint8_t> slot, SavedBattleData& out);
