#include "ui/UiSteps.h"

#include "core/Engine.h"
#include "render/RenderTarget.h"
#include "ui/DebugDisplay.h"
#include "ui/DeviceGlyphRenderer.h"
#include "ui/Gui.h"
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
                                           SetOverlayDrawer(
                                               [](RenderTarget& target) { DrawDebugDisplays(&target); });
                                           return 1;
                                       },
                                       [](Engine&) {
                                           SetOverlayDrawer(nullptr);
                                           SetGlyphRenderer(nullptr);
                                           ClearDebugText();
                                       }};
    steps.step[EngineStepGui] = {[](Engine&) {
                                     InitGui();
                                     SetGuiDrawer([](RenderTarget& target) { DrawGui(&target); });
                                     return 1;
                                 },
                                 [](Engine&) {
                                     SetGuiDrawer(nullptr);
                                     ShutdownGui();
                                 }};
    steps.frame.updateGui = [](Engine&) { UpdateGui(); };
}
