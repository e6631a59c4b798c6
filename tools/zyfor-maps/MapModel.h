// The map tool's model of a map: the scene "<folder>/Map" the level loads over the battle
// map, and the files every map's model shares.
//
// The mesh holds one hexagonal top per cell with terrain, at the height a unit stands on
// (`HexGrid::HexToWorldOnSurface`, less its lift), walls down from a top to each lower
// neighbour and to below the map's edge, one material per terrain ("Maps/Sea", "Maps/Blocked",
// "Maps/Land", "Maps/Paved", "Maps/Shore", "Maps/River") and "Maps/Wall" for the walls, with its
// AABB tree and octree. The scene's root is the map's mesh node; its child "MapTopTree" holds one
// "Maps/Tree" node per wooded feature cell (sub-types 1 and 3) so the level can hide them all.
// Every call gives the same bytes for the same input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zyfor-maps/MapSource.h"

struct MapModelFile
{
    std::string path; // relative to the output folder, with its extension
    std::vector<uint8_t> bytes;
};

// "Campaigns/Skirmish/<name>/Map.MDL" and ".CNT" of a built map; false with `error` when its
// map file does not read or the mesh does not fit a mesh file. The caller's mesh table must
// exist; the mesh is built in it and removed again.
bool BuildMapModel(const MapBuild& build, std::vector<MapModelFile>& out, std::string& error);
// The shared files: the materials' ".MTL" files and the tree mesh "Maps/Tree.MDL".
bool BuildMapCommonFiles(std::vector<MapModelFile>& out, std::string& error);
