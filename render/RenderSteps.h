// The renderer's slots in the engine's start-up table. The texture table is built in the
// resource-tables step and emptied by the engine's resource purge; the render device, render
// targets, materials and effects join these slots as they are built.
#pragma once

struct EngineSteps;

void InstallRenderSteps(EngineSteps& steps);
