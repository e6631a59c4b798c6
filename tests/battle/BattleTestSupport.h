// Fakes and builders shared by the battle-map tests: fixed cost columns per unit type, unit and
// structure lookups held in plain arrays, and a writer of map-file bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "battle/HexGrid.h"
#include "core/ByteReader.h"

class TestCosts : public UnitCostProvider
{
public:
    std::array<UnitTerrainCosts, UNIT_TYPE_COUNT> rows{};

    // Every column of every type the same cost.
    void SetAll(float cost)
    {
        for (UnitTerrainCosts& c : rows)
            c = {cost, cost, cost, cost, cost, cost, cost};
    }
    UnitTerrainCosts GetTerrainCosts(UnitType type) const override
    {
        return IsValidUnitType(type) ? rows[type] : UnitTerrainCosts();
    }
};

class FakeOccupancy : public HexOccupancy
{
public:
    struct Entry
    {
        bool present = false;
        HexOccupant occupant;
    };
    std::vector<Entry> ground = std::vector<Entry>(HEX_CELL_COUNT);
    std::vector<Entry> air = std::vector<Entry>(HEX_CELL_COUNT);
    std::vector<const Structure*> structures = std::vector<const Structure*>(HEX_CELL_COUNT, nullptr);

    // A unit standing on the ground (in the ground layer) or flying (in the air layer).
    void PlaceGround(HexCoord h, UnitType type) { Place(ground, h, type, true, false); }
    void PlaceAir(HexCoord h, UnitType type) { Place(air, h, type, false, true); }
    void Place(std::vector<Entry>& layer, HexCoord h, UnitType type, bool inGround, bool inAir)
    {
        Entry& e = layer[HexCellIndex(h)];
        e.present = true;
        e.occupant.unit = UnitId(HexCellIndex(h) * 2 + (&layer == &air ? 1 : 0));
        e.occupant.type = type;
        e.occupant.inGroundLayer = inGround;
        e.occupant.inAirLayer = inAir;
    }
    void SetStructure(HexCoord h, int id) { structures[HexCellIndex(h)] = StructureId(id); }
    void Clear()
    {
        ground.assign(HEX_CELL_COUNT, Entry());
        air.assign(HEX_CELL_COUNT, Entry());
        structures.assign(HEX_CELL_COUNT, nullptr);
    }

    bool FindUnitAt(HexCoord h, HexOccupant& out) const override
    {
        if (!IsValidHex(h))
            return false;
        const Entry& g = ground[HexCellIndex(h)];
        const Entry& a = air[HexCellIndex(h)];
        if (!g.present && !a.present)
            return false;
        out = g.present ? g.occupant : a.occupant;
        return true;
    }
    bool FindAirUnitAt(HexCoord h, HexOccupant& out) const override
    {
        if (!IsValidHex(h) || !air[HexCellIndex(h)].present)
            return false;
        out = air[HexCellIndex(h)].occupant;
        return true;
    }
    const Structure* FindStructureAt(HexCoord h) const override
    {
        return IsValidHex(h) ? structures[HexCellIndex(h)] : nullptr;
    }
    // Structure id n is owned by team kind n % 5.
    int GetStructureOwner(const Structure* s) const override
    {
        for (int n = 0; n < 64; ++n)
            if (s == StructureId(n))
                return n % 5;
        return 0;
    }

    // Identities that are compared, never dereferenced.
    static const Unit* UnitId(int n) { return reinterpret_cast<const Unit*>(&Tokens()[n % kTokens]); }
    static const Structure* StructureId(int n)
    {
        return reinterpret_cast<const Structure*>(&Tokens()[n % kTokens]);
    }

private:
    static constexpr int kTokens = 2 * HEX_CELL_COUNT + 2;
    static const char* Tokens()
    {
        static const char tokens[kTokens] = {};
        return tokens;
    }
};

// A grid with its costs and units wired up, every cell empty.
struct TestBattlefield
{
    std::unique_ptr<HexGrid> grid = std::make_unique<HexGrid>();
    TestCosts costs;
    FakeOccupancy units;

    TestBattlefield()
    {
        grid->SetCostProvider(&costs);
        grid->SetOccupancy(&units);
    }
    HexCell& Cell(int column, int row) { return *grid->GetCell(MakeHexCoord(column, row)); }
    // Land of level 0 over the whole map.
    void FillLand()
    {
        for (int i = 0; i < HEX_CELL_COUNT; ++i)
            if (IsValidHex(HexFromCellIndex(i)))
                grid->GetCell(HexFromCellIndex(i))->terrain = TERRAIN_LAND;
    }
};

// One cell as the map file stores it, before the loader's fix-ups.
struct MapRecord
{
    float height = 0.0f;
    uint8_t terrain = TERRAIN_LAND;
    uint8_t paved = 0;
    uint8_t level = 0;
    uint8_t objectKind = 0;
    uint8_t subType = 0;
    uint8_t owner = 0;
    uint8_t orientation = 0;
    uint8_t hold = 0;
    uint8_t landMass = 0;
};

// Map-file bytes of the given version; cell(column, row) gives each record.
template <typename CellFn>
std::vector<uint8_t> WriteMapFile(int version, int columns, int rows, int theme, CellFn cell)
{
    ByteWriter w;
    w.U16(uint16_t(version));
    w.U8(uint8_t(columns));
    w.U8(uint8_t(rows));
    if (version >= 10) {
        w.U8(uint8_t(theme));
        w.U8(0);
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            MapRecord m = cell(c, r);
            if (version >= 9)
                w.F32(m.height);
            w.U8(m.terrain);
            w.U8(m.paved);
            w.U8(m.level);
            w.U8(m.objectKind);
            w.U8(m.subType);
            w.U8(m.owner);
            w.U8(m.orientation);
            if (version >= 11)
                w.U8(m.hold);
            if (version >= 12)
                w.U8(m.landMass);
        }
    }
    return w.Bytes();
}
