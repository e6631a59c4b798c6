// The smoke program's text and GUI: the UI library's steps, then, once the engine is built,
// "Common/TinyFont" from the demo archive as the default and GUI font, the statistics overlay
// switched on, one marked-up line along the bottom and one window (title, three buttons, a
// slider and a scrolled list box) that answers the mouse, the keys and a pad. What the window
// is told is printed.
#pragma once

struct EngineSteps;

// Before the engine is created.
void InstallSmokeUi(EngineSteps& steps);
