// The asset tool's structure set: the eleven structure models of the battle map, the capture
// marker's spanner mesh and texture, the move marker "Markers/Movement/Marker" (a mesh whose
// baked frames its "default" action plays once), and the one-shot fireworks the winners'
// structures launch.
//
// Every structure model "Structures/<Type>/<Type>" (the pad "Structures/BuildPad/Pad") is a
// mesh root with a child node "snow" (snow patches on the foundation, shown on snow maps) and
// shows its owner's colour through one material whose name holds the type's tint name
// ("buildings", the refinery's "oil_platform", the pad's "Material"), unlit so the tint reads
// as it is. The 3-hex models stand centred on their origin, which the battle places in the
// middle of their three hexes. Every call gives the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct StructureAssetFile
{
    std::string path; // relative to the output folder, with its extension
    std::vector<uint8_t> bytes;
};

// Every file of the set; false with `error` when one does not fit its format. The caller's
// mesh table must exist; the meshes are built in it and removed again.
bool BuildStructureAssets(std::vector<StructureAssetFile>& out, std::string& error);

// What the asset commands of model sets share: a mesh table of that many slots for the build,
// the built files written under the folder (folders made as needed). 0 when every file is
// written, 1 (with a message) when the build or a write fails.
int BuildAndWriteAssetFiles(int meshSlots,
                            const std::function<bool(std::vector<StructureAssetFile>&, std::string&)>& build,
                            const char* folder);

// "structures <output folder>": writes the set (folders made as needed); argv[0] is the command.
int RunStructuresCommand(int argc, char** argv);
