// Hex addresses and directions of the battle map, with their algebra.
//
// The map is 48 columns of hexagonal cells; every odd column sits half a row towards row 0
// against its even neighbours, so even columns hold rows 0..36 and odd columns rows 0..37.
// A `HexCoord` packs into 32 bits (column in the low half, row in the high half, both signed),
// which is how saves and scripts carry it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/MathTypes.h"

inline constexpr int HEX_COLUMNS = 48;
inline constexpr int HEX_ROWS = 38;
// Cells stored per grid, including the never-valid row 37 of even columns.
inline constexpr int HEX_CELL_COUNT = HEX_COLUMNS * HEX_ROWS;

struct HexCoord
{
    int16_t column = 0;
    int16_t row = 0;

    constexpr uint32_t Pack() const { return uint32_t(uint16_t(column)) | (uint32_t(uint16_t(row)) << 16); }
    static constexpr HexCoord FromPacked(uint32_t packed)
    {
        return HexCoord{int16_t(uint16_t(packed & 0xffffu)), int16_t(uint16_t(packed >> 16))};
    }
    constexpr bool operator==(const HexCoord& other) const = default;
};

// The six directions in the order of the script keywords, and 6 for "not adjacent".
enum HexDirection : int32_t
{
    TD_ABOVE = 0,
    TD_RIGHTUP = 1,
    TD_RIGHTDN = 2,
    TD_BELOW = 3,
    TD_LEFTDN = 4,
    TD_LEFTUP = 5,
    HEX_NO_DIRECTION = 6,
};

inline constexpr HexCoord MakeHexCoord(int column, int row)
{
    return HexCoord{int16_t(column), int16_t(row)};
}

// The hex that no cell answers to: what failed picks return.
inline constexpr HexCoord NO_HEX = MakeHexCoord(-1, -1);

inline constexpr bool IsOddColumn(int column)
{
    return (column & 1) != 0;
}

inline constexpr bool IsValidHex(HexCoord h)
{
    if (h.column < 0 || h.column >= HEX_COLUMNS || h.row < 0)
        return false;
    return h.row < (IsOddColumn(h.column) ? HEX_ROWS : HEX_ROWS - 1);
}

// Column-major storage index (all rows of column 0 first); meaningful for column 0..47 and
// row 0..37 only.
inline constexpr int HexCellIndex(HexCoord h)
{
    return h.column * HEX_ROWS + h.row;
}
inline constexpr HexCoord HexFromCellIndex(int index)
{
    return MakeHexCoord(index / HEX_ROWS, index % HEX_ROWS);
}

inline constexpr bool IsValidDirection(int dir)
{
    return dir >= 0 && dir < 6;
}

// The direction that leads back: a step in dir followed by one in the opposite direction
// returns to the start.
inline constexpr int OppositeDirection(int dir)
{
    return IsValidDirection(dir) ? (dir + 3) % 6 : HEX_NO_DIRECTION;
}

// Column and row offsets of a step, [odd column][direction].
inline constexpr int8_t HEX_NEIGHBOUR_OFFSETS[2][6][2] = {
    {{0, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}},
    {{0, -1}, {1, -1}, {1, 0}, {0, 1}, {-1, 0}, {-1, -1}},
};

// With an invalid h or a direction outside 0..5: out = h and false. Otherwise out is the
// neighbour (also when it lies off the map) and the result says whether it is valid.
inline bool HexNeighbour(HexCoord h, int dir, HexCoord& out)
{
    if (!IsValidHex(h) || !IsValidDirection(dir)) {
        out = h;
        return false;
    }
    const int8_t* d = HEX_NEIGHBOUR_OFFSETS[IsOddColumn(h.column) ? 1 : 0][dir];
    out = MakeHexCoord(h.column + d[0], h.row + d[1]);
    return IsValidHex(out);
}

// The first direction 0..5 whose valid neighbour of from is to; 6 when they are not adjacent.
int HexDirectionBetween(HexCoord from, HexCoord to);

// The computer player's distance estimate: columns and rows moving the same way (a zero delta
// counts as positive) take the larger delta, otherwise the sum. It does not follow the column
// offsets exactly, and callers rely on its values as they are.
inline int HexDistance(HexCoord a, HexCoord b)
{
    int dc = b.column - a.column;
    int dr = b.row - a.row;
    int ac = dc < 0 ? -dc : dc;
    int ar = dr < 0 ? -dr : dr;
    if ((dc >= 0) == (dr >= 0))
        return ac > ar ? ac : ar;
    return ac + ar;
}

// Script hex names: letters give the row, digits the column. "C5" = (5, 2), "c12" = (12, 2),
// "AB10" = (10, 27); the three-character letter-letter-digit form reads like the four-character
// one ("AB5" = (5, 27)). Only the length is checked, so callers validate the result with
// IsValidHex; the row is formed as a signed 8-bit value.
bool ParseHexCoord(std::string_view text, HexCoord& out);

// Degrees of a direction's facing: 0 -> 90, 1 -> 30, ... 5 -> 150.
int DirectionToAngle(int dir);
// Nearest multiple of 5 below degrees + 2.5, in 0..355 for degrees above -362.
int RoundAngleTo5(int degrees);

// Centre of a hex on the ground plane: x is world x, y is world z. Columns are 0.866 apart and
// rows 1.0 apart, with the grid centred on the world origin.
inline Vec2 HexToWorld(HexCoord h)
{
    float x = (float(h.column) + 0.5f) * 0.866f - 20.784f;
    float r = float(h.row) + 0.5f;
    if (!IsOddColumn(h.column))
        r += 0.5f;
    return Vec2(x, -(r - 19.0f));
}

// The valid hex whose centre is nearest to a ground-plane point (x = world x, y = world z);
// the inverse of HexToWorld for every valid hex. Points off the map give the nearest edge hex.
HexCoord WorldToHex(Vec2 point);

template <> struct std::hash<HexCoord>
{
    size_t operator()(const HexCoord& h) const noexcept { return std::hash<uint32_t>()(h.Pack()); }
};
