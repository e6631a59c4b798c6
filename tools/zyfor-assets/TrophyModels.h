// The asset tool's trophies of the mission win screen: "Trophies/<Medal>/Trophy" for Gold,
// Silver, Bronze and Fail, each a lathe-turned cup (foot, stem, bowl, rim) standing on its
// origin, in a lit metal material of the medal's colour (grey for the failed one). Every call
// gives the same bytes.
#pragma once

#include "StructureModels.h"

#include <string>
#include <vector>

// Every trophy file; false with `error` when one does not fit its format. The caller's mesh
// table must exist.
bool BuildTrophyAssets(std::vector<StructureAssetFile>& out, std::string& error);

// "trophies <output folder>": writes the set; argv[0] is the command.
int RunTrophiesCommand(int argc, char** argv);
