// The engine's own window icon, drawn in code: a green hex tile with a red pennant.
#pragma once

#include <cstdint>
#include <vector>

// size x size pixels, 0xAARRGGBB, rows top to bottom; transparent outside the tile.
std::vector<uint32_t> DrawEngineIcon(int size);
