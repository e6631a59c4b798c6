// The demo's material list: a text file of one material a line,
//   <name> <tag> <lighting model> [key=value ...]
// with '#' starting a comment. Keys: flags, tex0..tex5, address (six numbers), bump, fur,
// colour0..colour3 (r,g,b,a), ambient, diffuse, specular (0xAARRGGBB), power, intensity,
// cook (reflectance,roughness,scale), furLayers, furLength, furScale, blend, alpha, cull,
// alphaRef, sortOrder, sortBias. Unset fields keep the engine material's defaults.
#pragma once

#include "render/MaterialFile.h"

#include <string>
#include <vector>

struct MaterialListEntry
{
    std::string name;
    // Texture, bump and fur names; the fields' views point here.
    std::string textures[6];
    std::string bumpMap;
    std::string furTexture;
    MaterialFileFields fields;
};

// Parses the list; false with "line N: ..." in `error` on the first bad line. Entries are
// heap-held so the views stay valid.
bool ParseMaterialList(const std::string& text, std::vector<MaterialListEntry>& entries, std::string* error);
