// The map file: every version's record layout, the fix-ups, the centre and extent, and
// damaged files.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "BattleTestSupport.h"
#include "battle/MapFile.h"

namespace {

// A small map whose cells are all Land except the ones the test sets.
std::vector<uint8_t> OneCellMap(int version, const MapRecord& record)
{
    // A 2 x 2 map with theme 3; tests that read the theme back rely on that 3.
    return WriteMapFile(version, 2, 2, 3,
                        [&](int c, int r) { return c == 1 && r == 1 ? record : MapRecord(); });
}

// The sizes grow by 4 bytes of height at version 9, theme and spare in the header at 10, and one
// more record byte each at 11 and 12. Version 200 must be laid out like 12.
TEST(MapFile, RecordSizesByVersion)
{
    struct Case
    {
        int version;
        size_t header, record;
    } cases[] = {{0, 4, 7}, {8, 4, 7}, {9, 4, 11}, {10, 6, 11}, {11, 6, 12}, {12, 6, 13}, {200, 6, 13}};
    for (const Case& c : cases) {
        EXPECT_EQ(MapHeaderSize(c.version), c.header);
        EXPECT_EQ(MapRecordSize(c.version), c.record);
        // Six records follow the header, so version 8 gives 4 + 6 * 7 = 46 bytes and version 12
        // gives 6 + 6 * 13 = 84.
        EXPECT_EQ(WriteMapFile(c.version, 3, 2, 0, [](int, int) { return MapRecord(); }).size(),
                  c.header + 6 * c.record);
    }
}

// Each row feeds one record through the loader and states the cell it must become. The expected
// levels are twice the file's level, with one more for shore and for the raised feature: shore at
// file level 1 gives 1 * 2 + 1 = 3 and turns to land, while shore at 0 gives 1 and stays shore.
TEST(MapFile, FixUps)
{
    struct Case
    {
        const char* what;
        int version;
        MapRecord in;
        int terrain, level, objectKind, subType, owner;
        // Version 8 stores no height, so it follows from the mended level at 0.25 each: level 3
        // gives 0.75. From version 9 the stored value is kept, as the 4.5 row shows.
        float height;
    } cases[] = {
        {"v8 shore level 1", 8, {0, TERRAIN_SHORE, 0, 1}, TERRAIN_LAND, 3, 0, 0, 0, 0.75f},
        {"v8 shore level 0", 8, {0, TERRAIN_SHORE, 0, 0}, TERRAIN_SHORE, 1, 0, 0, 0, 0.25f},
        {"raised feature",
         8,
         {0, TERRAIN_LAND, 0, 1, CELL_OBJECT_FEATURE, 2},
         TERRAIN_LAND,
         3,
         1,
         2,
         0,
         0.75f},
        {"v9 keeps its height", 9, {4.5f, TERRAIN_LAND, 0, 1}, TERRAIN_LAND, 2, 0, 0, 0, 4.5f},
        {"pad loses its owner",
         12,
         {0, TERRAIN_LAND, 0, 0, CELL_OBJECT_STRUCTURE, 1, 3},
         TERRAIN_LAND,
         0,
         3,
         1,
         0,
         0},
        {"factory keeps its owner",
         12,
         {0, TERRAIN_LAND, 0, 0, CELL_OBJECT_STRUCTURE, 2, 3},
         TERRAIN_LAND,
         0,
         3,
         2,
         3,
         0},
        {"feature 7 erased",
         12,
         {0, TERRAIN_LAND, 0, 0, CELL_OBJECT_FEATURE, 7, 2},
         TERRAIN_LAND,
         0,
         0,
         0,
         0,
         0},
        {"unit start",
         12,
         {0, TERRAIN_LAND, 0, 0, CELL_OBJECT_UNIT_START, 17, 4},
         TERRAIN_LAND,
         0,
         4,
         17,
         4,
         0},
        // Values that would index the team, structure or unit tables out of range.
        {"owner 9 is neutral",
         12,
         {0, TERRAIN_LAND, 0, 0, CELL_OBJECT_STRUCTURE, 2, 9},
         TERRAIN_LAND,
         0,
         3,
         2,
         0,
         0},
        // A structure type that names none stays a structure cell of its owner.
        {"structure type 12",
         12,
         {0, TERRAIN_LAND, 0, 0, CELL_OBJECT_STRUCTURE, 12, 1},
         TERRAIN_LAND,
         0,
         CELL_OBJECT_STRUCTURE,
         12,
         1,
         0},
        {"structure type 0",
         12,
         {0, TERRAIN_LAND, 0, 0, CELL_OBJECT_STRUCTURE, 0, 2},
         TERRAIN_LAND,
         0,
         CELL_OBJECT_STRUCTURE,
         0,
         2,
         0},
        // A unit start of a type that names none starts a light tank.
        {"unit type 25",
         12,
         {0, TERRAIN_LAND, 0, 0, CELL_OBJECT_UNIT_START, 25, 1},
         TERRAIN_LAND,
         0,
         CELL_OBJECT_UNIT_START,
         UT_LIGHT_TANK,
         1,
         0},
        {"unit type 0",
         12,
         {0, TERRAIN_LAND, 0, 0, CELL_OBJECT_UNIT_START, 0, 3},
         TERRAIN_LAND,
         0,
         CELL_OBJECT_UNIT_START,
         UT_LIGHT_TANK,
         3,
         0},
        {"object kind 2", 12, {0, TERRAIN_LAND, 0, 0, 2, 1, 1}, TERRAIN_LAND, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        HexGrid grid;
        // ASSERT ends the test at the first map that will not load, since the cell checks after it
        // would read a cleared grid.
        ASSERT_TRUE(grid.LoadHexMapBytes(OneCellMap(c.version, c.in))) << c.what;
        const HexCell& cell = *grid.GetCell(MakeHexCoord(1, 1));
        EXPECT_EQ(cell.terrain, c.terrain) << c.what;
        EXPECT_EQ(cell.level, c.level) << c.what;
        EXPECT_EQ(cell.objectKind, c.objectKind) << c.what;
        EXPECT_EQ(cell.subType, c.subType) << c.what;
        EXPECT_EQ(cell.owner, c.owner) << c.what;
        EXPECT_FLOAT_EQ(cell.height, c.height) << c.what;
    }
}

// A structure cell of an unknown type must keep its owner, its type number and its power to block,
// while a pad has no owner and can be entered.
TEST(MapFile, StructureCellsOfUnknownTypesStillCountAndBlock)
{
    // Three structure cells of team 2 in a row of land: a factory, one of type 200, a pad.
    auto bytes = WriteMapFile(12, 5, 1, 0, [](int column, int) {
        MapRecord m;
        if (column >= 1 && column <= 3) {
            m.objectKind = CELL_OBJECT_STRUCTURE;
            // Columns 1, 2 and 3 become the factory, type 200 and the pad; columns 0 and 4 stay
            // plain land.
            m.subType = column == 1 ? 2 : column == 2 ? 200 : STRUCTURE_BUILD_PAD;
            m.owner = 2;
        }
        return m;
    });
    TestBattlefield b;
    // With every cost at 1, a result of 0 can only come from the structure rule and not from the
    // terrain.
    b.costs.SetAll(1.0f);
    ASSERT_TRUE(b.grid->LoadHexMapBytes(bytes));
    const HexGrid& grid = *b.grid;
    EXPECT_EQ(grid.CountStructureCells(2), 2); // the pad's owner comes from its producer
    EXPECT_EQ(grid.GetCell(MakeHexCoord(2, 0))->subType, 200);
    EXPECT_EQ(grid.GetTerrainCost(MakeHexCoord(2, 0), UT_LIGHT_TANK), 0.0f);
    // A pad on land costs twice the paved cost, 2 * 1.
    EXPECT_EQ(grid.GetTerrainCost(MakeHexCoord(3, 0), UT_LIGHT_TANK), 2.0f);
}

// Writes the same record in five versions. A field the version does not store must come back as 0,
// not as a value taken from a neighbouring byte.
TEST(MapFile, FieldsOfEachVersion)
{
    // Paved is written as 7 and must read back as 1: any nonzero byte counts as paved.
    MapRecord m{2.0f, TERRAIN_RIVER, 7, 0, CELL_OBJECT_STRUCTURE, 3, 2, 1, 1, 9};
    struct Case
    {
        int version;
        int theme, hold, landMass;
        // Version 8 expects 0 although the record says 2, because height is then worked out from
        // level 0.
        float height;
    } cases[] = {{8, 0, 0, 0, 0.0f},
                 {9, 0, 0, 0, 2.0f},
                 {10, 3, 0, 0, 2.0f},
                 {11, 3, 1, 0, 2.0f},
                 {12, 3, 1, 9, 2.0f}};
    for (const Case& c : cases) {
        HexGrid grid;
        ASSERT_TRUE(grid.LoadHexMapBytes(OneCellMap(c.version, m)));
        const HexCell& cell = *grid.GetCell(MakeHexCoord(1, 1));
        EXPECT_EQ(grid.GetTheme(), c.theme) << c.version;
        EXPECT_EQ(cell.hold, c.hold) << c.version;
        EXPECT_EQ(cell.landMass, c.landMass) << c.version;
        EXPECT_FLOAT_EQ(cell.height, c.height) << c.version;
        // These fields exist in every version, so one expectation serves all five rows.
        EXPECT_EQ(cell.paved, 1);
        EXPECT_EQ(cell.orientation, 1);
        EXPECT_EQ(cell.subType, 3);
        EXPECT_EQ(cell.owner, 2);
    }
}

// The bytes here do not pass through WriteMapFile, so a layout mistake shared by the writer and
// the loader would still show. In the v8 row, 3, 5, 1, 4, 17, 2, 1 read as land, paved, file level
// 1, unit start, type 17, owner 2, orientation 1; the level doubles to 2 and the height becomes
// 0.5.
TEST(MapFile, ReadsEditorBytesOfEveryVersion)
{
    // Files spelt out byte by byte: little-endian version, counts, optional theme and spare,
    // then the packed records.
    struct Case
    {
        const char* what;
        // Heights are little-endian floats: 00 00 20 40 is 0x40200000, or 2.5. The last row's
        // version bytes 12, 1 make 12 + 256 = 268, so a loader that looked at the low byte alone
        // would take it for 12; the layout is the same either way.
        std::vector<uint8_t> bytes;
        int theme;
        float height;
        int terrain, paved, level, objectKind, subType, owner, orientation, hold, landMass;
    } cases[] = {
        {"v8",
         {8, 0, 1, 1, 3, 5, 1, 4, 17, 2, 1},
         0,
         0.5f,
         TERRAIN_LAND,
         1,
         2,
         CELL_OBJECT_UNIT_START,
         17,
         2,
         1,
         0,
         0},
        {"v9",
         {9, 0, 1, 1, 0x00, 0x00, 0x20, 0x40, 5, 0, 0, 1, 3, 1, 0},
         0,
         2.5f,
         TERRAIN_RIVER,
         0,
         0,
         CELL_OBJECT_FEATURE,
         3,
         1,
         0,
         0,
         0},
        {"v10",
         {10, 0, 1, 1, 3, 7, 0x00, 0x00, 0x80, 0xbf, 3, 0, 0, 3, 1, 4, 1},
         3,
         -1.0f,
         TERRAIN_LAND,
         0,
         0,
         CELL_OBJECT_STRUCTURE,
         1,
         0,
         1,
         0,
         0},
        {"v11",
         {11, 0, 1, 1, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 0, 0, 0, 1},
         0,
         0.0f,
         TERRAIN_LAND,
         0,
         4,
         0,
         0,
         0,
         0,
         1,
         0},
        {"v12",
         {12, 0, 1, 1, 1, 0, 0x00, 0x00, 0x80, 0x3f, 1, 0, 0, 0, 0, 0, 0, 0, 7},
         1,
         1.0f,
         TERRAIN_SEA,
         0,
         0,
         0,
         0,
         0,
         0,
         0,
         7},
        {"v268",
         {12, 1, 1, 1, 2, 0, 0x00, 0x00, 0x80, 0x3f, 1, 0, 0, 0, 0, 0, 0, 1, 9},
         2,
         1.0f,
         TERRAIN_SEA,
         0,
         0,
         0,
         0,
         0,
         0,
         1,
         9},
    };
    for (const Case& c : cases) {
        HexGrid grid;
        ASSERT_TRUE(grid.LoadHexMapBytes(c.bytes)) << c.what;
        const HexCell& cell = *grid.GetCell(MakeHexCoord(0, 0));
        EXPECT_EQ(grid.GetTheme(), c.theme) << c.what;
        // Compared exactly, since each height in the table has an exact binary form.
        EXPECT_EQ(cell.height, c.height) << c.what;
        EXPECT_EQ(cell.terrain, c.terrain) << c.what;
        EXPECT_EQ(cell.paved, c.paved) << c.what;
        EXPECT_EQ(cell.level, c.level) << c.what;
        EXPECT_EQ(cell.objectKind, c.objectKind) << c.what;
        EXPECT_EQ(cell.subType, c.subType) << c.what;
        EXPECT_EQ(cell.owner, c.owner) << c.what;
        EXPECT_EQ(cell.orientation, c.orientation) << c.what;
        EXPECT_EQ(cell.hold, c.hold) << c.what;
        EXPECT_EQ(cell.landMass, c.landMass) << c.what;
        // One used cell at (0, 0): the view centres there with no extent.
        EXPECT_EQ(grid.GetCentreOffset().x, -24.0f) << c.what;
        // x is the centre column minus 24 and y is 19 minus the centre row, so column 0 and row 0
        // give -24 and 19.
        EXPECT_EQ(grid.GetCentreOffset().y, 19.0f) << c.what;
        EXPECT_EQ(grid.GetHalfExtent().x, 0.0f) << c.what;
        // One byte less is a damaged file.
        std::vector<uint8_t> cut(c.bytes.begin(), c.bytes.end() - 1);
        EXPECT_FALSE(grid.LoadHexMapBytes(cut)) << c.what;
    }
}

// The file is two columns and two rows larger than the board. The surplus records must be read to
// stay in step but must not land in any cell.
TEST(MapFile, ExtraColumnsAreReadAndDropped)
{
    // Column c of row r carries land mass r so the rows show whether they still line up.
    auto bytes = WriteMapFile(12, 50, 40, 0, [](int c, int r) {
        MapRecord m;
        m.landMass = uint8_t(r);
        // River exists only in the surplus columns, so one river cell on the board would mean the
        // records slipped.
        m.terrain = c >= 48 ? TERRAIN_RIVER : TERRAIN_LAND;
        return m;
    });
    HexGrid grid;
    ASSERT_TRUE(grid.LoadHexMapBytes(bytes));
    for (int r = 0; r < HEX_ROWS; ++r)
        for (int c = 0; c < HEX_COLUMNS; ++c) {
            // The last row exists in odd columns only, so the even ones are skipped there.
            if (!IsValidHex(MakeHexCoord(c, r)))
                continue;
            // ASSERT stops at the first wrong cell, because one slipped record would otherwise
            // fail nearly every cell after it.
            ASSERT_EQ(grid.GetCell(MakeHexCoord(c, r))->landMass, r);
            ASSERT_EQ(grid.GetCell(MakeHexCoord(c, r))->terrain, TERRAIN_LAND);
        }
}

// Only cells with terrain count towards the centre. Columns 5 to 40 give (5 + 40) / 2 = 22 in
// whole numbers, and rows 2 to 30 give 16.
TEST(MapFile, CentreAndExtent)
{
    auto bytes = WriteMapFile(12, 48, 38, 0, [](int c, int r) {
        MapRecord m;
        m.terrain = (c >= 5 && c <= 40 && r >= 2 && r <= 30) ? TERRAIN_LAND : TERRAIN_NONE;
        return m;
    });
    HexGrid grid;
    ASSERT_TRUE(grid.LoadHexMapBytes(bytes));
    EXPECT_EQ(grid.GetCentreOffset().x, -2.0f); // centre column 22
    EXPECT_EQ(grid.GetCentreOffset().y, 3.0f);  // centre row 16
    EXPECT_EQ(grid.GetCentreOffset().z, 0.0f);
    // Half the column span, (40 - 5) / 2 = 17.5. The same figure is expected in z, although the
    // rows span only 28.
    EXPECT_EQ(grid.GetHalfExtent().x, 17.5f);
    EXPECT_EQ(grid.GetHalfExtent().y, 0.0f);
    EXPECT_EQ(grid.GetHalfExtent().z, 17.5f);
}

// A failed load must not leave the earlier map, or half of the new one, in the grid.
TEST(MapFile, DamagedFilesFailWithAClearedGrid)
{
    // This map has land at (0, 0) and theme 3, so both checks after a failed load can tell a
    // cleared grid from an untouched one.
    auto good = WriteMapFile(12, 4, 3, 3, [](int, int) { return MapRecord(); });
    auto empty = WriteMapFile(12, 4, 3, 3, [](int, int) {
        MapRecord m;
        m.terrain = TERRAIN_NONE;
        return m;
    });
    // The sizes decide most of these: a version 12 header takes 6 bytes and each record 13. The
    // last row would need 65025 * 13 = 845325 bytes of records and brings 3, so the counts have to
    // be checked against the data.
    std::vector<std::vector<uint8_t>> bad = {
        {},
        {12, 0, 4},
        std::vector<uint8_t>(good.begin(), good.begin() + 5), // header cut short
        std::vector<uint8_t>(good.begin(), good.end() - 1),   // last record cut short
        empty,                                                // no playable cell
        {12, 0, 255, 255, 0, 0, 1, 2, 3},                     // promises 65025 records
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        HexGrid grid;
        // Fills the grid first. On a fresh grid the checks for a cleared one could pass without
        // the loader clearing anything.
        ASSERT_TRUE(grid.LoadHexMapBytes(good));
        EXPECT_FALSE(grid.LoadHexMapBytes(bad[i])) << i;
        EXPECT_EQ(grid.GetCell(MakeHexCoord(0, 0))->terrain, TERRAIN_NONE) << i;
        EXPECT_EQ(grid.GetTheme(), 0) << i;
    }
    // Trailing bytes after the records are not part of the map.
    auto longer = good;
    longer.push_back(0xee);
    HexGrid grid;
    // One byte too many is accepted, while one byte too few is refused above.
    EXPECT_TRUE(grid.LoadHexMapBytes(longer));
}

// The files the fuzz target replays, each with the one outcome it must have: refused with a
// cleared grid, or loaded with its damage mended.
TEST(MapFile, DamagedCorpusHasOneOutcomePerFile)
{
    const std::string folder = std::string(ZYFOR_TEST_DATA_DIR) + "/damaged/maps/";
    const struct
    {
        const char* name;
        bool loads;
        // A plain function pointer is enough because the lambdas capture nothing. Null goes with
        // the files that must be refused, which get the cleared-grid checks instead.
        void (*check)(const HexGrid& grid); // what the loaded map must hold
    } cases[] = {
        {"truncated-header.Hex", false, nullptr},
        {"truncated-record.Hex", false, nullptr}, // 7 x 6 records, the last one cut short
        {"huge-counts.Hex", false, nullptr},      // 255 x 255 promised in 200 bytes
        {"no-terrain.Hex", false, nullptr},       // no playable cell
        {"bad-owner.Hex", true,
         [](const HexGrid& grid) {
             // Owner 200 on every cell, unit starts and structures alike, becomes neutral.
             EXPECT_EQ(grid.GetTheme(), 9);
             EXPECT_EQ(grid.GetCell(MakeHexCoord(1, 0))->objectKind, CELL_OBJECT_STRUCTURE);
             EXPECT_EQ(grid.GetCell(MakeHexCoord(0, 0))->objectKind, CELL_OBJECT_UNIT_START);
             // Nine cells are read, covering both kinds of object, so neither may keep the owner
             // from the file.
             for (int column = 0; column < 3; ++column)
                 for (int row = 0; row < 3; ++row)
                     EXPECT_EQ(grid.GetCell(MakeHexCoord(column, row))->owner, 0) << column << "," << row;
         }},
        {"bitflip.Hex", true,
         [](const HexGrid& grid) {
             // Flipped bits: an owner of 64 (neutral now) and a file level of 9 (18 doubled).
             EXPECT_EQ(grid.GetTheme(), 2);
             EXPECT_EQ(grid.GetCell(MakeHexCoord(5, 4))->owner, 0);
             // File level 9 is doubled like any other and not cut to a smaller range.
             EXPECT_EQ(grid.GetCell(MakeHexCoord(4, 5))->level, 18);
             EXPECT_EQ(grid.GetCell(MakeHexCoord(4, 5))->terrain, TERRAIN_LAND);
         }},
    };
    for (const auto& c : cases) {
        // Adds the file name to any failure below, including those raised inside the check
        // functions.
        SCOPED_TRACE(c.name);
        // Binary mode matters: on Windows, text mode would change line-end bytes and shift the
        // records.
        std::ifstream in(folder + c.name, std::ios::binary);
        // A missing file would read as no bytes and be refused, so the rows that expect a refusal
        // would pass without testing anything.
        ASSERT_TRUE(in);
        // The extra parentheses around the first iterator stop the line from being parsed as a
        // function declaration.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        HexGrid grid;
        ASSERT_TRUE(grid.LoadHexMapBytes(WriteMapFile(12, 4, 3, 3, [](int, int) { return MapRecord(); })));
        // ASSERT keeps the checks from running on a grid with the wrong outcome. It also leaves
        // the whole test, so the files after a failing one are not tried.
        ASSERT_EQ(grid.LoadHexMapBytes(bytes), c.loads);
        if (c.check) {
            c.check(grid);
        } else {
            EXPECT_EQ(grid.GetCell(MakeHexCoord(0, 0))->terrain, TERRAIN_NONE);
            EXPECT_EQ(grid.GetTheme(), 0);
        }
    }
}

} // namespace

#include <filesystem>

#include "core/DataFile.h"

namespace {

// Loads by folder name instead of from bytes: the loader joins the data root, the folder and
// GameMap.Hex. A folder that does not exist must fail and clear the grid just as damaged bytes do.
TEST(MapFile, LoadsThroughTheDataFiles)
{
    namespace fs = std::filesystem;
    // The random part gives each run its own folder, so runs side by side do not write to or
    // delete each other's files.
    fs::path root = fs::temp_directory_path() / ("map-file-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "Maps" / "Isle");
    auto bytes = WriteMapFile(12, 5, 4, 3, [](int, int) { return MapRecord(); });
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before the grid reads it.
    std::ofstream(root / "Maps" / "Isle" / "GameMap.Hex", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The data root is shared by the whole test program, so it is put back at the end. The checks
    // in between use EXPECT, since a failing ASSERT would return before that line.
    std::string oldRoot = GetDataRoot();
    SetDataRoot(root.string());
    HexGrid grid;
    EXPECT_TRUE(grid.LoadHexMap("Maps/Isle"));
    EXPECT_EQ(grid.GetTheme(), 3);
    // (4, 3) is the last cell of the 5 x 4 map, so land there shows the file was read to its end.
    EXPECT_EQ(grid.GetCell(MakeHexCoord(4, 3))->terrain, TERRAIN_LAND);
    EXPECT_FALSE(grid.LoadHexMap("Maps/Nowhere"));
    EXPECT_EQ(grid.GetCell(MakeHexCoord(4, 3))->terrain, TERRAIN_NONE);
    SetDataRoot(oldRoot);
    std::error_code ec;
    // The error_code form does not throw, so trouble while removing the folder does not fail the
    // test.
    fs::remove_all(root, ec);
}

} // namespace
