// DrawOverlays over a selection of 400 flagged hexes (move reach with attack reach on a quarter
// of them) into a fresh frame's items.
#include <benchmark/benchmark.h>

#include <memory>

#include "battle/HexGrid.h"
#include "battle/HexOverlays.h"
#include "render/MaterialTable.h"
#include "render/TextureTable.h"
#include "scene/Mesh.h"
#include "scene/RenderList.h"

namespace {

// Sets up the texture, material and mesh tables, flags hexes on the grid's main layer, then times
// DrawOverlays refilling one item list. The material hooks are in place before the marker models
// load, and teardown runs in the reverse order of the setup.
void BM_DrawOverlays(benchmark::State& state)
{
    InitTextures(64);
    InitMaterials(64);
    MeshMaterialHooks hooks;
    hooks.load = LoadMaterial;
    hooks.at = GetMaterial;
    hooks.tableSize = MaterialTableSize;
    hooks.make = NewMaterial;
    SetMeshMaterialHooks(hooks);
    InitMeshTable(64);
    ForgetMarkerModels();
    LoadMarkerModels();
    auto grid = std::make_unique<HexGrid>();
    int flagged = 0;
    // Takes every fourth cell index, which spreads the selection over the map.
    for (int i = 0; i < HEX_CELL_COUNT && flagged < 400; i += 4) {
        if (!IsValidHex(HexFromCellIndex(i)))
            continue;
        // Flagged hexes 0, 4, 8 and so on get both flags: 100 of 400.
        grid->MainLayer().overlay[i] =
            uint16_t(HEX_OVERLAY_MOVE | (flagged % 4 == 0 ? HEX_OVERLAY_ATTACK : 0));
        ++flagged;
    }
    RenderItems items(2048, true);
    int added = 0;
    for (auto _ : state) {
        // Without this the markers of earlier iterations would pile up in the list.
        items.Clear();
        added = grid->DrawOverlays(items);
        benchmark::DoNotOptimize(added);
    }
    state.counters["markers"] = added;
    ForgetMarkerModels();
    ShutdownMeshTable();
    SetMeshMaterialHooks({});
    ShutdownMaterials();
    ShutdownTextures();
}
BENCHMARK(BM_DrawOverlays)->Unit(benchmark::kMicrosecond);

} // namespace
