// The renderer's slots in the engine's start-up table: the vertex-shader manager, the pixel-shader
// state, the render device (its GPU device from the factory of render/RenderDevice.h), the
// vertex declarations and the shared dynamic vertex buffer; the texture table is built in the
// resource-tables step and emptied by the engine's resource purge; the render device, render
// targets, materials and effects join these slots as they are built.
#pragma once

struct EngineSteps;

void InstallRenderSteps(EngineSteps& steps);
