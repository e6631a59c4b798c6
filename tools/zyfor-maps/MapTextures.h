// The textures every battle loads beside its map: the crater atlas "Common/MRWK_craters" (a 4 x 4
// grid of 64-pixel craters: the lower half for one decal set, the upper half for the other),
// its normal map "Common/MRWK_craters_normals" and the soft round "Common/MRWK_shadow", drawn
// here as PNG files. Every call gives the same bytes.
#pragma once

#include <vector>

#include "tools/zyfor-maps/MapModel.h"

inline constexpr int kCraterCell = 64;
inline constexpr int kCraterAtlas = 4 * kCraterCell;
inline constexpr int kShadowSize = 64;

// Pixels as 0xAARRGGBB, rows from the top.
std::vector<uint32_t> CraterAtlasPixels(bool normals);
std::vector<uint32_t> ShadowPixels();
// "Common/MRWK_craters.png", "Common/MRWK_craters_normals.png", "Common/MRWK_shadow.png"; false
// when one does not encode.
bool BuildLevelTextures(std::vector<MapModelFile>& out);
