// The GUI on the null back end: one window with 30 buttons, a slider and a 100-row list box
// showing 10 rows, the pointer over a button and the accept key held. Goals: UpdateGui under
// 20 us a frame; DrawGui (fills through the "Main RT", captions and rows through the glyph
// batch) under 5 us per control drawn.
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "platform/gpu/GpuDevice.h"
#include "render/RenderDevice.h"
#include "render/RenderSteps.h"
#include "render/RenderTarget.h"
#include "tests/core/EngineTestSupport.h"
#include "ui/Gui.h"
#include "ui/QuadBatch2D.h"
#include "ui/UiSteps.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// The 30 buttons, the slider and the list box; BM_DrawGui divides by this, so it must change along
// with the controls the constructor adds.
constexpr int kControls = 32;

class PointedInput : public ScriptedInput
{
public:
    // With the window at (100, 100) this point lies (50, 40) from its corner, inside button 0's
    // rectangle of x 10 to 90 and y 30 to 60. Moving the window or the first button means moving
    // this too.
    MousePoint GetMousePosition(int) override { return MousePoint{150, 140}; }
};

GpuDevice* MakeNullDevice(Engine&, const GpuPresentParameters& params)
{
    GpuNullConfig config;
    // A width or height of 0 falls back to 1024 or 768, each on its own.
    config.backBufferWidth = params.backBufferWidth ? params.backBufferWidth : 1024;
    config.backBufferHeight = params.backBufferHeight ? params.backBufferHeight : 768;
    return CreateNullGpuDevice(config);
}

std::unique_ptr<BatchedFont> MakeFont()
{
    auto font = std::make_unique<BatchedFont>();
    font->firstChar = 33;
    font->lastChar = 126;
    font->glyphHeight = 16;
    font->lineSpacing = 18;
    font->baseline = 12;
    // Glyph cells are 12 by 16 with sixteen to a row: 'A' (65) gives 65 % 16 = 1 and 65 / 16 = 4,
    // so its rectangle starts at (12, 64).
    for (int c = 33; c < 127; ++c)
        font->glyphs[c] = GlyphRect{(c % 16) * 12, (c / 16) * 16, 8, 16};
    // The first index starts at 32, one below firstChar, so that a space has an advance although
    // it has no glyph.
    for (int a = 32; a < 127; ++a)
        for (int b = 0; b < 127; ++b)
            font->pairAdvance[a][b] = 9;
    return font;
}

struct GuiBenchEngine
{
    GuiBenchEngine()
    {
        EngineSteps steps = DefaultEngineSteps();
        steps.createRoot = [](const AppConfig&) -> Engine* { return new HeadlessEngine(); };
        steps.step[EngineStepFrameTimer].create = [](Engine& e) {
            e.Parts().timer = new ManualTimer();
            return 1;
        };
        steps.step[EngineStepInputDevice].create = [](Engine& e) {
            e.Parts().inputDevices[0] = new PointedInput();
            return 1;
        };
        InstallRenderSteps(steps);
        InstallUiSteps(steps);
        // The factory has to be in place before CreateEngine, which is handed the steps that open
        // the device.
        SetGpuDeviceFactory(&MakeNullDevice);
        AppConfig config;
        config.title = "GuiBench";
        config.windowed = 1;
        config.width = 1024;
        config.height = 768;
        engine = CreateEngine(config, steps);
        // A failed start leaves the font and the window unset, so both benchmarks test engine
        // before touching anything else.
        if (!engine)
            return;
        font = MakeFont();
        SetGuiFont(font.get());
        window.Init("Benchmark window", 100, 100, 700, 500, nullptr, 1, 1);
        for (int i = 0; i < 30; ++i) {
            const std::string caption = "Button " + std::to_string(i);
            // Five rows of six: button 8 is in column 2, row 1, at (190, 70). The last row ends at
            // y 220, above the slider at 240, and the last column at x 540, left of the list box
            // at 560.
            window.AddButton(i, IntRect{10 + (i % 6) * 90, 30 + (i / 6) * 40, 80, 30}, caption.c_str(), 0,
                             nullptr, "A tooltip");
        }
        GuiSlider* slider = window.AddSlider(40, IntRect{10, 240, 300, 20}, "Volume", 0, nullptr, nullptr);
        slider->SetStepCount(11);
        GuiListBox* list = window.AddListBox(41, IntRect{560, 30, 120, 200}, 0, nullptr, nullptr);
        list->SetVisibleRows(10);
        for (int i = 0; i < 100; ++i)
            list->AddItem(EngineString(("Row " + std::to_string(i)).c_str()), i);
        list->SetSelection(3);
        window.SetOpen(1, 0);
        // The cast holds only because the input step above put a PointedInput in the engine.
        auto* input = static_cast<PointedInput*>(engine->Input());
        input->SetMouseCursor(0, 1);
        input->SetKey(13, true);
        // One frame runs here so that first-frame work stays out of the measured loops.
        engine->Frame(nullptr, 0);
    }
    ~GuiBenchEngine()
    {
        // The window goes while the engine still exists, and the GUI lets go of the font before it
        // is freed, or it would keep a dangling pointer.
        window.Destroy();
        SetGuiFont(nullptr);
        font.reset();
        delete engine;
        SetGpuDeviceFactory(nullptr);
    }

    Engine* engine = nullptr;
    std::unique_ptr<BatchedFont> font;
    GuiWindow window;
};

void BM_UpdateGui(benchmark::State& state)
{
    GuiBenchEngine bench;
    if (!bench.engine) {
        state.SkipWithError("no engine");
        return;
    }
    for (auto _ : state)
        UpdateGui();
    // Rate and invert together give seconds per iteration: 1000 frames in 0.02 s show as 20 us.
    state.counters["per_frame"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateGui)->Unit(benchmark::kMicrosecond);

void BM_DrawGui(benchmark::State& state)
{
    GuiBenchEngine bench;
    RenderTarget* main = bench.engine ? bench.engine->MainRenderTarget() : nullptr;
    if (!main) {
        state.SkipWithError("no engine");
        return;
    }
    // A single begin and end enclose the warm-up and all timed draws, so neither the clear nor the
    // end is part of the time.
    main->BeginClear(0xFF000000u);
    DrawGui(main); // shaders compiled and caches filled
    for (auto _ : state)
        DrawGui(main);
    main->End();
    // 1000 iterations count as 32,000 controls; if they take 0.16 s, the counter shows 5 us per
    // control.
    const double controls = double(state.iterations()) * kControls;
    state.counters["per_control"] =
        benchmark::Counter(controls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawGui)->Unit(benchmark::kMicrosecond);

} // namespace
