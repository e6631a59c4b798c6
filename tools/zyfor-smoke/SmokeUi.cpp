/*
 * Wraps the UI library's GUI step with the smoke program's own, so a font, a test window and an
 * overlay drawer come up with the engine and go down with it. InstallSmokeUi saves the step it
 * replaces; CreateSmokeGui runs that saved step before building anything, and DestroySmokeGui runs
 * it after its own things are gone. In between, DrawSmokeOverlay draws over the frame and
 * SmokeWindowProc prints what the window reports.
 */
#include "SmokeUi.h"

#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputDevice.h"
#include "render/RenderTarget.h"
#include "ui/DebugDisplay.h"
#include "ui/Gui.h"
#include "ui/QuadBatch2D.h"
#include "ui/Text.h"
#include "ui/UiSteps.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// The button ids must stay consecutive: OpenSmokeWindow gets them by adding 0, 1 and 2 to the
// first.
enum SmokeControl : int
{
    SmokeButtonOne = 1,
    SmokeButtonTwo = 2,
    SmokeButtonThree = 3,
    SmokeSlider = 4,
    SmokeList = 5,
};

EngineStepHooks g_guiStep;
std::unique_ptr<BatchedFont> g_font;
std::unique_ptr<GuiWindow> g_window;

int SmokeWindowProc(GuiWindow*, int code, int argument, intptr_t data)
{
    switch (code) {
    case GuiCodeFocus:
        std::printf("zyfor-smoke: focus on control %d\n", argument);
        break;
    case GuiCodeAction:
        if (argument == GuiActionBack)
            std::printf("zyfor-smoke: back\n");
        break;
    case GuiCodeReleased:
        std::printf("zyfor-smoke: control %d clicked (%d)\n", argument, int(data));
        break;
    case GuiCodeValue:
        std::printf("zyfor-smoke: slider at %d\n", int(data));
        break;
    default:
        return 0;
    }
    std::fflush(stdout);
    return 0;
}

void OpenSmokeWindow(Engine& engine)
{
    const int width = 360, height = 300;
    const int left = engine.ScreenWidth() - width - 40;
    g_window = std::make_unique<GuiWindow>();
    if (!g_window->Init("Smoke window", left, 140, width, height, &SmokeWindowProc, 1, 1))
        return;
    const char* captions[3] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i)
        g_window->AddButton(SmokeButtonOne + i, IntRect{20, 40 + 50 * i, 140, 36}, captions[i], 0, nullptr,
                            "A button of the smoke window");
    GuiSlider* slider = g_window->AddSlider(SmokeSlider, IntRect{20, 200, 320, 24}, "", 0, nullptr, nullptr);
    slider->SetStepCount(11);
    slider->SetValue(5);
    GuiListBox* list = g_window->AddListBox(SmokeList, IntRect{180, 40, 160, 140}, 0, nullptr, nullptr);
    list->SetVisibleRows(6);
    // A row's number counts from 0 and its caption from 1: "Row 1" is added with 0, "Row 24" with
    // 23.
    for (int i = 0; i < 24; ++i)
        list->AddItem(EngineString(("Row " + std::to_string(i + 1)).c_str()), i);
    g_window->SetOpen(1, 0);
}

// In the render target's overlay pass: the GUI, the marked-up line, the debug displays.
void DrawSmokeOverlay(RenderTarget& target)
{
    target.EndFrame();
    // Slots 1 and 2 in the markup are the colours CreateSmokeGui sets; without the font only this
    // line is dropped.
    if (g_font)
        DrawTextAligned(
            &target, *g_font, 20,
            std::u16string_view(u"Zyfor smoke: @C[1]yellow@C[0], @C[2]green@C[0] and @J[320]a jump"), 0x40,
            target.Height() - 30);
    DrawDebugDisplays(&target);
}

int CreateSmokeGui(Engine& engine)
{
    // An empty create hook counts as success; a failing one stops here, before anything of this
    // program is made.
    if (g_guiStep.create && !g_guiStep.create(engine))
        return 0;
    g_font = std::make_unique<BatchedFont>();
    if (LoadFont("Common/TinyFont", *g_font)) {
        g_font->SetColourSlot(0, ColourWhite);
        g_font->SetColourSlot(1, ArgbFromRgb(255, 220, 64));
        g_font->SetColourSlot(2, ArgbFromRgb(96, 255, 128));
        SetDefaultFont(g_font.get());
        SetGuiFont(g_font.get());
    } else {
        std::fprintf(stderr, "zyfor-smoke: no \"Common/TinyFont\" in the data\n");
        g_font.reset();
    }
    if (FrameTimer* timer = engine.Timer())
        timer->SetStatistics(1);
    if (InputDevice* input = engine.Input())
        input->SetMouseCursor(0, 1);
    OpenSmokeWindow(engine);
    SetOverlayDrawer(&DrawSmokeOverlay);
    return 1;
}

void DestroySmokeGui(Engine& engine)
{
    // The drawer goes first, as it uses the font; the GUI lets go of the font before it is freed.
    SetOverlayDrawer(nullptr);
    g_window.reset();
    SetGuiFont(nullptr);
    g_font.reset();
    if (g_guiStep.destroy)
        g_guiStep.destroy(engine);
}

} // namespace

void InstallSmokeUi(EngineSteps& steps)
{
    // Has to come first: the GUI hooks saved next are the ones the UI library installs.
    InstallUiSteps(steps);
    g_guiStep = steps.step[EngineStepGui];
    steps.step[EngineStepGui] = {&CreateSmokeGui, &DestroySmokeGui};
}
