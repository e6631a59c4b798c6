// The text library's slots in the engine's start-up table: the shared word-wrap line buffer, and
// the debug text lines (cleared and switched off at start and at shutdown) with the glyph
// renderer that draws through the render device.
#pragma once

struct EngineSteps;

void InstallUiSteps(EngineSteps& steps);
