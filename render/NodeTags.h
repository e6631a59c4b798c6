// The tags by which material files name their pixel-graph node, in registry order: a material's
// node index is the position of its tag here. Tags are compared as two 32-bit little-endian words
// of eight NUL-padded bytes.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int PixelGraphNodeCount = 9;

enum PixelGraphNodeIndex : int
{
    NodeJustColour = 0,
    NodeTexture = 1,
    NodeColourDecal = 2,
    NodeTerrain = 3,
    NodeFoggedTerrain = 4,
    NodeWater = 5,
    NodeFoggedWater = 6,
    NodeAtlasTile = 7,
    NodeFur = 8,
};

inline constexpr const char* kNodeTags[PixelGraphNodeCount] = {
    "JUSTCOL", "TEXTURE", "COLOURD", "MRWKLAND", "MRWK2LND", "MRWKWATA", "MRWK2WAT", "TSFD", "FUR"};

// The two words of a tag text (cut at 8 characters, NUL-padded).
inline void NodeTagWords(std::string_view tag, uint32_t& first, uint32_t& second)
{
    uint8_t bytes[8] = {};
    for (size_t i = 0; i < tag.size() && i < 8; ++i)
        bytes[i] = uint8_t(tag[i]);
    first =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    second =
        uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
}

// Index of the first node whose tag has these words; 0 (the plain colour) when none has.
inline int FindNodeByTag(uint32_t first, uint32_t second)
{
    for (int i = 0; i < PixelGraphNodeCount; ++i) {
        uint32_t a = 0, b = 0;
        NodeTagWords(kNodeTags[i], a, b);
        if (a == first && b == second)
            return i;
    }
    return 0;
}
