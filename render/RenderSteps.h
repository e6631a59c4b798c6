// The renderer's slots in the engine's start-up table: the vertex-shader manager, the pixel-shader
// state, the render device (its GPU device from the factory of render/RenderDevice.h), the
// vertex declarations, the shared dynamic vertex buffer and the texture table; the frame's
// present, the purge of the texture table and the dynamic buffers, and display-mode changes.
// Render targets, materials and effects join these slots as they are built.
#pragma once

struct EngineSteps;

void InstallRenderSteps(EngineSteps& steps);
