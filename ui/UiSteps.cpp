/*
 * Fills two slots of the engine's step table with pairs of functions: the first of a pair sets its
 * part up and returns 1, the second takes it down. Both pairs work on shared state that lives
 * elsewhere, so the functions capture nothing.
 */
#include "ui/UiSteps.h"

#include "core/Engine.h"
#include "ui/DebugDisplay.h"
#include "ui/DeviceGlyphRenderer.h"
#include "ui/Text.h"

void InstallUiSteps(EngineSteps& steps)
{
    steps.step[EngineStepWordWrapBuffer] = {[](Engine&) {
                                                ReserveWordWrapBuffer();
                                                return 1;
                                            },
                                            [](Engine&) { ReleaseWordWrapBuffer(); }};
    steps.step[EngineStepDebugText] = {[](Engine&) {
                                           ClearDebugText();
                                           OverlayState() = OverlayStatistics{};
                                           SetGlyphRenderer(&EngineGlyphRenderer());
                                           return 1;
                                       },
                                       [](Engine&) {
                                           // Takedown runs in reverse: the renderer set last at
                                           // start goes first here.
                                           SetGlyphRenderer(nullptr);
                                           ClearDebugText();
                                       }};
}
