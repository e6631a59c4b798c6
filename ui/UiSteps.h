// The UI library's slots in the engine's start-up table and frame: the shared word-wrap line
// buffer; the debug text lines (cleared and switched off at start and at shutdown) with the
// glyph renderer that draws through the render device; the GUI (its registry and actions, its
// per-frame input, its drawing at the render target's end of frame); and the debug displays in
// the render target's overlay pass.
#pragma once

struct EngineSteps;

void InstallUiSteps(EngineSteps& steps);
