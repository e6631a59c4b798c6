// The pictures of the demo's effects and sky, drawn in code. Deterministic: the same bytes on
// every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScenePicture
{
    std::string name; // archive path without extension
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // ARGB, row 0 on top
};

// The smoke's sprite sheet: frames of a puff that swells and thins out, in this many columns
// and rows of square frames (frame 0 top left, along the rows).
inline constexpr int kSmokeSheetColumns = 4;
inline constexpr int kSmokeSheetRows = 2;
inline constexpr int kSmokeFrameSize = 64;
ScenePicture DrawSmokeSheet(const char* name);

// The six faces "<name>_X", "_NX", "_Y", "_NY", "_Z", "_NZ" of a sky cube: a blue dome paling
// to a hazy horizon, a glow towards the sun (the direction the light comes from), a dark
// ground below.
inline constexpr int kSkyFaceSize = 128;
std::vector<ScenePicture> DrawSkyFaces(const char* name, float sunX, float sunY, float sunZ);
// The game's boot splash and its loading picture.
ScenePicture DrawSplash(const char* name);
ScenePicture DrawMenuPicture(const char* name);

// "Effects/Textures/SmokeSheet.png" and the faces of "Demo/Sky" under the folder; false with a
// message on failure.
bool WriteSceneTextures(const std::string& folder, std::string* error);
