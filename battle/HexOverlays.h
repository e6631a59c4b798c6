// The hex markers as drawn: the flat "Marker" mesh and the nine marker materials, made once at
// the global asset load and read by HexGrid::DrawOverlays on the main thread.
#pragma once

#include "battle/HexMarkers.h"

struct HexMarkerModels
{
    int mesh = 0;                         // mesh id, 0 when it could not be made
    int materials[HEX_MARKER_COUNT] = {}; // material ids per HexMarker, 0 when missing
};

// Makes the marker mesh and materials. A texture that does not load leaves the slot empty (the
// renderer's missing-texture placeholder then shows through the tint); false when the mesh or a material
// could not be made, and the markers that were made stay usable. A second call makes nothing new.
bool LoadMarkerModels();
const HexMarkerModels& GetHexMarkerModels();
// Forgets the ids (the tables that own mesh and materials free them on their own shutdown).
void ForgetMarkerModels();

// Draw flags of a marker item.
inline constexpr uint32_t HEX_MARKER_DRAW_FLAGS = 2048;
