// Which coloured markers a flagged hex shows: the nine marker materials and the choice per
// combination of overlay flags. The drawing itself (mesh, materials, render items) belongs to
// the scene side; this is the part that needs none of it.
#pragma once

#include <cstdint>

enum HexMarker : int32_t
{
    HEX_MARKER_MOVE,
    HEX_MARKER_FIRE,
    HEX_MARKER_FIRE_EXT,
    HEX_MARKER_ENG,
    HEX_MARKER_ENG_EXT,
    HEX_MARKER_LANDING,
    HEX_MARKER_BEST,
    HEX_MARKER_EMBARK,
    HEX_MARKER_DISEMBARK,
    HEX_MARKER_COUNT,
};

struct HexMarkerSpec
{
    const char* material;
    const char* texture;
    uint32_t colour; // ARGB
    uint16_t flag;   // the overlay bit it stands for
};

// The material, texture, colour and bit of a marker; the move marker for a value out of range.
const HexMarkerSpec& GetHexMarkerSpec(int marker);

struct HexMarkerPick
{
    HexMarker marker;
    float raise; // above the hex's surface point
};

inline constexpr int HEX_MARKERS_PER_HEX = 3;

// The markers of one hex, in drawing order, into out; their count (0..3). During a turn of a
// side that is not human only capture reach shows, as a move marker. Otherwise one of route,
// landing or move; then unload; then one of embark (raised on Sea), capture or attack reach.
int ChooseHexMarkers(uint16_t flags, bool humanTurn, bool onSea, HexMarkerPick out[HEX_MARKERS_PER_HEX]);
