/*
 * Creates the marker mesh and materials once, keeps their ids in one shared set, and turns the
 * main layer's overlay flags into render items. Loading has to come before drawing, since drawing
 * only reads the ids. Forgetting resets the set, and a later load fills it again.
 */
#include "battle/HexOverlays.h"

#include "battle/HexGrid.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/Colour.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/TextureTable.h"
#include "scene/Mesh.h"
#include "scene/RenderList.h"

namespace {

HexMarkerModels g_markers;

} // namespace

bool LoadMarkerModels()
{
    // A failure does not stop the rest. What was made is kept, so another call tries only the
    // missing pieces.
    bool complete = true;
    if (!g_markers.mesh)
        g_markers.mesh = CreateGridMesh("Marker", 1.0f, 1.0f, 1, 0);
    complete = complete && g_markers.mesh != 0;
    for (int m = 0; m < HEX_MARKER_COUNT; ++m) {
        if (g_markers.materials[m])
            continue;
        const HexMarkerSpec& spec = GetHexMarkerSpec(m);
        int id = NewMaterial(spec.material, 1, 0, 2, 3);
        Material* material = id ? GetMaterial(id) : nullptr;
        if (!material) {
            complete = false;
            continue;
        }
        material->SetTexture(0, LoadTexture(spec.texture, 1));
        material->colours[0] = ColourFromArgb(spec.colour);
        material->sortOrder = 990;
        g_markers.materials[m] = id;
    }
    return complete;
}

const HexMarkerModels& GetHexMarkerModels()
{
    return g_markers;
}

void ForgetMarkerModels()
{
    // Drops the ids only; nothing is released here.
    g_markers = HexMarkerModels();
}

int HexGrid::DrawOverlays(RenderItems& items) const
{
    const HexMarkerModels& models = g_markers;
    const Team* current = teams_ ? teams_->GetCurrentTeam() : nullptr;
    // Without a team list or a current team the turn counts as human, so the full choice of
    // markers shows.
    const bool humanTurn = !current || current->GetSide() == TEAM_SIDE_HUMAN;
    const HexScratchLayer& layer = MainLayer();
    int added = 0;
    // The same index addresses the overlay flags and the cells, and gives back the hex.
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        const uint16_t flags = layer.overlay[i];
        if (!flags)
            continue;
        const HexCoord h = HexFromCellIndex(i);
        if (!IsValidHex(h))
            continue;
        HexMarkerPick picks[HEX_MARKERS_PER_HEX];
        const int n = ChooseHexMarkers(flags, humanTurn, cells_[i].terrain == TERRAIN_SEA, picks);
        if (!n)
            continue;
        const Vec3 at = HexToWorldOnSurface(h);
        for (int k = 0; k < n; ++k) {
            Matrix4 m = IdentityMatrix();
            m.SetTranslation(at.x, at.y + picks[k].raise, at.z);
            const int material = models.materials[picks[k].marker];
            // A refused item ends the whole pass, not just this hex; markers added before it stay
            // in the list and are counted.
            if (!items.AddMesh(models.mesh, material, material, HEX_MARKER_DRAW_FLAGS, m, nullptr))
                return added; // the array is full (or the markers were never made)
            ++added;
        }
    }
    return added;
}
