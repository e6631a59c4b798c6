// The scene's slots in the engine's start-up table.
#pragma once

struct EngineSteps;

// The mesh table joins the resource-tables step after the renderer's tables (and goes before
// them at shutdown, with the build scratch), the meshes' purge, the "$$$ColVol" step, the mesh
// hooks of the scene nodes, and the clearing of the octree-cell counter each frame.
void InstallSceneSteps(EngineSteps& steps);
