// Decoding of "GameMap.Hex" into the grid, with the fix-ups that let older maps load and the
// centre and extent the camera keeps the view over.
#include "battle/MapFile.h"

#include "battle/HexGrid.h"
#include "core/ByteReader.h"

namespace {

// Brings one decoded record to what the grid expects.
void FixUpCell(HexCell& c, int version)
{
    // File levels are whole steps; the grid counts half steps so that ramps fit in between.
    c.level *= 2;
    if (c.objectKind == CELL_OBJECT_FEATURE && c.subType == FEATURE_RAISED)
        c.level += 1;
    if (c.terrain == TERRAIN_SHORE) {
        if (c.level != 0)
            c.terrain = TERRAIN_LAND;
        c.level += 1;
    }
    if (version < MAP_VERSION_HEIGHT)
        c.height = float(c.level) * 0.25f;
    // Pads take their owner from their producer.
    if (c.objectKind == CELL_OBJECT_STRUCTURE && c.subType == STRUCTURE_BUILD_PAD)
        c.owner = 0;
    if (c.objectKind == CELL_OBJECT_FEATURE && c.subType == FEATURE_REMOVED) {
        c.objectKind = CELL_OBJECT_NONE;
        c.subType = 0;
        c.owner = 0;
    }

    // Values that would index the team and unit tables out of bounds are settled here: an
    // owner outside the five team kinds becomes neutral, and a unit start of a type outside the
    // unit types starts a light tank, as making such a unit does. A structure cell of a type
    // outside the structure types stays a structure cell (it counts for its owner and cannot
    // be entered); no structure is made for it, so no lookup finds one. An object of a kind
    // that names nothing is dropped.
    if (c.owner >= TEAM_KIND_COUNT)
        c.owner = 0;
    if (c.objectKind == CELL_OBJECT_UNIT_START && !IsValidUnitType(c.subType))
        c.subType = UT_LIGHT_TANK;
    bool known = c.objectKind == CELL_OBJECT_NONE || c.objectKind == CELL_OBJECT_FEATURE ||
                 c.objectKind == CELL_OBJECT_STRUCTURE || c.objectKind == CELL_OBJECT_UNIT_START;
    if (!known) {
        c.objectKind = CELL_OBJECT_NONE;
        c.subType = 0;
        c.owner = 0;
    }
}

} // namespace

bool HexGrid::LoadHexMapBytes(std::span<const uint8_t> bytes)
{
    ClearCells();
    ByteReader in(bytes);
    int version = in.U16();
    int columns = in.U8();
    int rows = in.U8();
    int theme = 0;
    if (version >= MAP_VERSION_THEME) {
        theme = in.U8();
        in.U8(); // spare
    }
    // The file carries no length: a file shorter than its header promises is refused whole.
    size_t recordSize = MapRecordSize(version);
    if (!in.Ok() || size_t(rows) * size_t(columns) * recordSize > in.Remaining())
        return false;

    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            HexCell c;
            if (version >= MAP_VERSION_HEIGHT)
                c.height = in.F32();
            c.terrain = in.U8();
            c.paved = in.U8() != 0 ? 1 : 0;
            c.level = in.U8();
            c.objectKind = in.U8();
            c.subType = in.U8();
            c.owner = in.U8();
            c.orientation = in.U8();
            if (version >= MAP_VERSION_HOLD)
                c.hold = in.U8();
            if (version >= MAP_VERSION_LAND_MASS)
                c.landMass = in.U8();
            FixUpCell(c, version);
            // Records beyond the grid are read and dropped, so later rows still line up.
            if (column < HEX_COLUMNS && row < HEX_ROWS)
                cells_[HexCellIndex(MakeHexCoord(column, row))] = c;
        }
    }
    if (!in.Ok()) {
        ClearCells();
        return false;
    }

    // Bounds of the used cells, including the never-valid row 37 of even columns.
    int minColumn = 255, maxColumn = 255, minRow = 255, maxRow = 255;
    bool any = false;
    for (int row = 0; row < HEX_ROWS; ++row) {
        for (int column = 0; column < HEX_COLUMNS; ++column) {
            if (cells_[HexCellIndex(MakeHexCoord(column, row))].terrain == TERRAIN_NONE)
                continue;
            if (!any) {
                minColumn = maxColumn = column;
                minRow = maxRow = row;
                any = true;
                continue;
            }
            minColumn = column < minColumn ? column : minColumn;
            maxColumn = column > maxColumn ? column : maxColumn;
            minRow = row < minRow ? row : minRow;
            maxRow = row > maxRow ? row : maxRow;
        }
    }
    // A map without a single playable cell cannot hold a battle.
    if (!any) {
        ClearCells();
        return false;
    }
    int width = maxColumn - minColumn;
    int height = maxRow - minRow;
    int centreColumn = minColumn + width / 2;
    int centreRow = minRow + height / 2;
    theme_ = theme;
    centreOffset_ = Vec3(float(centreColumn - 24), float(19 - centreRow), 0.0f);
    float e = float(width > height ? width : height) / 2.0f;
    halfExtent_ = Vec3(e, 0.0f, e);
    BuildRouteRegions();
    return true;
}
