/*
 * Turns a hex's overlay bits into at most three marker picks, and holds the fixed table that gives
 * a marker its look. The choice reads nothing but its arguments, so the caller supplies whose turn
 * it is and whether the hex is sea.
 */
#include "battle/HexMarkers.h"

#include "battle/HexCell.h"

namespace {

// Indexed by HexMarker, so the rows must stay in the enum's order.
const HexMarkerSpec kSpecs[HEX_MARKER_COUNT] = {
    {"MarkerMove", "Common/MoveMarker", 0x8000ff00u, HEX_OVERLAY_MOVE},
    {"FireMarker", "Common/FireMarker", 0x80ff4000u, HEX_OVERLAY_ATTACK},
    {"FireMarkerExt", "Common/FireMarker", 0x80802000u, HEX_OVERLAY_ATTACK_AFTER_MOVE},
    {"EngMarker", "Common/FireMarker", 0x80ff40ffu, HEX_OVERLAY_CAPTURE},
    {"EngMarkerExt", "Common/FireMarker", 0x80c810c8u, HEX_OVERLAY_CAPTURE_AFTER_MOVE},
    {"LandingZone", "Common/MoveMarker", 0x80ff8000u, HEX_OVERLAY_LANDING},
    {"MarkerBest", "Common/MoveMarker", 0x80ffffffu, HEX_OVERLAY_ROUTE},
    {"MarkerEmbark", "Common/FireMarker", 0x808080ffu, HEX_OVERLAY_EMBARK},
    {"MarkerDisEmbark", "Common/ExitMarker", 0x808080ffu, HEX_OVERLAY_UNLOAD},
};

} // namespace

const HexMarkerSpec& GetHexMarkerSpec(int marker)
{
    return kSpecs[marker >= 0 && marker < HEX_MARKER_COUNT ? marker : HEX_MARKER_MOVE];
}

int ChooseHexMarkers(uint16_t flags, bool humanTurn, bool onSea, HexMarkerPick out[HEX_MARKERS_PER_HEX])
{
    int n = 0;
    // Leaves before the other groups, so move, route and attack bits stay hidden on such turns.
    if (!humanTurn) {
        if (flags & HEX_OVERLAY_CAPTURE)
            out[n++] = {HEX_MARKER_MOVE, 0.0f};
        return n;
    }
    // Each if/else chain adds one pick at most, which keeps n within out. Move, unload and embark
    // bits together on sea give MOVE at 0, DISEMBARK at 0 and EMBARK at 0.3, n = 3.
    if (flags & HEX_OVERLAY_ROUTE)
        out[n++] = {HEX_MARKER_BEST, 0.0f};
    else if (flags & HEX_OVERLAY_LANDING)
        out[n++] = {HEX_MARKER_LANDING, 0.0f};
    else if (flags & HEX_OVERLAY_MOVE)
        out[n++] = {HEX_MARKER_MOVE, 0.0f};
    if (flags & HEX_OVERLAY_UNLOAD)
        out[n++] = {HEX_MARKER_DISEMBARK, 0.0f};
    // Order is priority: with both capture bits set, the after-move marker wins.
    if (flags & HEX_OVERLAY_EMBARK)
        out[n++] = {HEX_MARKER_EMBARK, onSea ? 0.3f : 0.0f};
    else if (flags & HEX_OVERLAY_CAPTURE_AFTER_MOVE)
        out[n++] = {HEX_MARKER_ENG_EXT, 0.0f};
    else if (flags & HEX_OVERLAY_CAPTURE)
        out[n++] = {HEX_MARKER_ENG, 0.0f};
    else if (flags & HEX_OVERLAY_ATTACK_AFTER_MOVE)
        out[n++] = {HEX_MARKER_FIRE_EXT, 0.0f};
    else if (flags & HEX_OVERLAY_ATTACK)
        out[n++] = {HEX_MARKER_FIRE, 0.0f};
    return n;
}
