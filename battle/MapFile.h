// The map file "GameMap.Hex": a small header and one record per cell, rows outer, columns
// inner, all little-endian without gaps. Fields join the record at versions 9 (height),
// 10 (theme in the header), 11 (hold flag) and 12 (land mass); any version loads with the
// field set its number selects. HexGrid::LoadHexMapBytes reads it.
#pragma once

#include <cstddef>

inline constexpr char MAP_FILE_NAME[] = "GameMap.Hex";

inline constexpr int MAP_VERSION_HEIGHT = 9;
inline constexpr int MAP_VERSION_THEME = 10;
inline constexpr int MAP_VERSION_HOLD = 11;
inline constexpr int MAP_VERSION_LAND_MASS = 12;

// Bytes before the first record.
inline constexpr size_t MapHeaderSize(int version)
{
    return version >= MAP_VERSION_THEME ? 6 : 4;
}

// Bytes of one cell record: 7, 11 (versions 9 and 10), 12 (11) or 13 (12 and later).
inline constexpr size_t MapRecordSize(int version)
{
    size_t size = 7;
    if (version >= MAP_VERSION_HEIGHT)
        size += 4;
    if (version >= MAP_VERSION_HOLD)
        size += 1;
    if (version >= MAP_VERSION_LAND_MASS)
        size += 1;
    return size;
}
