// The markers a hex shows per combination of overlay flags, and the nine marker materials.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/HexCell.h"
#include "battle/HexMarkers.h"

namespace {

// Turns the picks of ChooseHexMarkers for one hex into a single string of material names, so one
// literal can check which markers appear, in what order and how far each is raised. The first test
// runs a table of flag combinations through it, for human and computer turns. The second feeds
// each marker's own flag back through it and checks the colours, one texture and a lookup with a
// bad index.
std::string Names(uint16_t flags, bool human, bool sea)
{
    HexMarkerPick picks[HEX_MARKERS_PER_HEX];
    int n = ChooseHexMarkers(flags, human, sea, picks);
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += s.empty() ? "" : " ";
        s += GetHexMarkerSpec(picks[i].marker).material;
        // A marker that is not raised adds no suffix. Otherwise the raise is written in tenths,
        // with half a tenth added before the cut to int: 0.3 gives about 3.5, then 3, hence
        // "MarkerEmbark+3" in the table.
        if (picks[i].raise != 0.0f)
            s += "+" + std::to_string(int(picks[i].raise * 10.0f + 0.5f));
    }
    return s;
}

TEST(HexMarkers, ChoicePerFlagCombination)
{
    struct Row
    {
        uint16_t flags;
        bool human, sea;
        const char* markers;
    };
    const Row rows[] = {
        {0, true, false, ""},
        {HEX_OVERLAY_MOVE, true, false, "MarkerMove"},
        {HEX_OVERLAY_MOVE | HEX_OVERLAY_LANDING, true, false, "LandingZone"},
        {HEX_OVERLAY_MOVE | HEX_OVERLAY_ROUTE | HEX_OVERLAY_LANDING, true, false, "MarkerBest"},
        {HEX_OVERLAY_ATTACK, true, false, "FireMarker"},
        {HEX_OVERLAY_ATTACK | HEX_OVERLAY_ATTACK_AFTER_MOVE, true, false, "FireMarkerExt"},
        {HEX_OVERLAY_ATTACK | HEX_OVERLAY_CAPTURE, true, false, "EngMarker"},
        {HEX_OVERLAY_CAPTURE | HEX_OVERLAY_CAPTURE_AFTER_MOVE, true, false, "EngMarkerExt"},
        {HEX_OVERLAY_MOVE | HEX_OVERLAY_EMBARK | HEX_OVERLAY_ATTACK, true, false, "MarkerMove MarkerEmbark"},
        {HEX_OVERLAY_EMBARK, true, true, "MarkerEmbark+3"},
        {HEX_OVERLAY_UNLOAD | HEX_OVERLAY_MOVE | HEX_OVERLAY_ATTACK, true, false,
         "MarkerMove MarkerDisEmbark FireMarker"},
        // Scratch bits show nothing.
        {HEX_OVERLAY_FERRY_LANDING | HEX_OVERLAY_LINE_TESTED | HEX_OVERLAY_ATTACK_COPY, true, false, ""},
        // A computer side's turn: capture reach only, as a move marker.
        {HEX_OVERLAY_CAPTURE | HEX_OVERLAY_MOVE | HEX_OVERLAY_ATTACK, false, false, "MarkerMove"},
        {HEX_OVERLAY_MOVE | HEX_OVERLAY_ATTACK | HEX_OVERLAY_EMBARK, false, true, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Names(r.flags, r.human, r.sea), r.markers) << std::hex << r.flags << " human " << r.human;
}

TEST(HexMarkers, MaterialsStandForTheirBits)
{
    for (int m = 0; m < HEX_MARKER_COUNT; ++m) {
        const HexMarkerSpec& s = GetHexMarkerSpec(m);
        // The top byte of the packed colour is its alpha; 0x80 of 0xFF is about half, so the
        // ground shows through.
        EXPECT_EQ(s.colour >> 24, 0x80u) << s.material;
        // The marker a hex with only this bit shows, on a human turn, is this one.
        EXPECT_EQ(Names(s.flag, true, false), s.material);
    }
    EXPECT_STREQ(GetHexMarkerSpec(HEX_MARKER_DISEMBARK).texture, "Common/ExitMarker");
    EXPECT_EQ(GetHexMarkerSpec(HEX_MARKER_ENG_EXT).colour, 0x80c810c8u);
    // An index below the table is answered with the move marker's spec, so callers still get a
    // usable reference.
    EXPECT_STREQ(GetHexMarkerSpec(-1).material, "MarkerMove");
}

} // namespace
