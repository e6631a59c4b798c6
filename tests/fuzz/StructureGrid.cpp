// Feeds arbitrary bytes to the map reader and builds the structures of the map that loads;
// whatever follows the map's records is read as saved structure records and capture points.
// Every hex is looked up, the structures are counted, restored, captured and stepped.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "battle/HexGrid.h"
#include "battle/MapFile.h"
#include "battle/StructureManager.h"
#include "battle/TeamList.h"
#include "core/ByteReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto grid = std::make_unique<HexGrid>();
    if (!grid->LoadHexMapBytes(std::span<const uint8_t>(data, size)))
        return 0;
    TeamList list;
    StructureManager structures;
    list.SetGrid(grid.get());
    list.SetStructures(&structures);
    structures.SetTeamList(&list);
    grid->SetOccupancy(&list);
    for (int kind = 0; kind < TEAM_KIND_COUNT; ++kind)
        list.FindOrCreateTeam(kind);
    structures.BuildFromGrid(*grid);

    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        HexCoord h = HexFromCellIndex(i);
        const Structure* s = structures.FindAt(h);
        if (s && (!s->OccupiesHex(h) || s->GetTeam() < 0 || s->GetTeam() >= TEAM_KIND_COUNT))
            std::abort();
    }
    int allied, neutral, enemy, shops[3];
    structures.CountBySide(allied, neutral, enemy);
    structures.CountShopsBySide(shops[0], shops[1], shops[2]);
    if (allied + neutral + enemy > STRUCTURE_SLOTS ||
        shops[0] + shops[1] + shops[2] > allied + neutral + enemy)
        std::abort();

    // The rest: saved structure records, then capture points by slot.
    size_t used = 4;
    ByteReader header(std::span<const uint8_t>(data, size));
    int version = header.U16();
    int columns = header.U8();
    int rows = header.U8();
    used = MapHeaderSize(version) + size_t(columns) * size_t(rows) * MapRecordSize(version);
    ByteReader rest(std::span<const uint8_t>(data + used, size - used));
    std::vector<SavedStructureRecord> records;
    while (records.size() < SAVED_STRUCTURE_RECORDS && rest.Remaining() >= 20) {
        SavedStructureRecord r;
        r.type = int32_t(rest.U32());
        r.owner = int32_t(rest.U32());
        r.hex = HexCoord::FromPacked(rest.U32());
        r.capturePoints = rest.F32();
        r.capturingTeam = int32_t(rest.U32());
        records.push_back(r);
    }
    structures.RestoreOwners(records);
    for (int slot = 0; slot < STRUCTURE_SLOTS && rest.Remaining() >= 2; ++slot)
        if (Structure* s = structures.GetStructure(slot))
            AddCapturePoints(*s, float(rest.U8()) * 0.25f, rest.U8() % 6);
    for (int step = 0; step < 20; ++step)
        structures.Step();
    structures.StartBattleEndEffects(true);
    structures.MakeGreenEnemy();
    structures.UpdateVisuals(nullptr);
    return 0;
}
