// A window drawn by the render target's end of frame on the GL back end (SDL's offscreen
// driver), read back: the frame and title bar in their greys, and a scrolled list box whose
// rows are cut at its rectangle by the scissor.
#include "UiTestSupport.h"
#include "core/DataTestSupport.h"
#include "platform/gpu/GlGpuDevice.h"
#include "render/RenderDevice.h"
#include "render/RenderSteps.h"
#include "render/RenderTarget.h"
#include "ui/Gui.h"
#include "ui/UiSteps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;

GpuDevice* GlFactory(Engine&, const GpuPresentParameters&)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return CreateHiddenGlGpuDevice(kWidth, kHeight);
}

TEST(GuiGl, FrameTitleAndAScissoredListBox)
{
    // One GL device kept to the end of the process: the driver stays loaded, so what it
    // allocates for itself is still attributable (and suppressed) when leaks are checked.
    static GpuDevice* keeper = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        return CreateHiddenGlGpuDevice(16, 16);
    }();
    if (!keeper)
        GTEST_SKIP() << "no GL 4.5 context";
    datatest::ScratchFolder data; // the shader cache
    EngineSteps steps = DefaultEngineSteps();
    steps.createRoot = [](const AppConfig&) -> Engine* { return new HeadlessEngine(); };
    InstallRenderSteps(steps);
    InstallUiSteps(steps);
    SetGpuDeviceFactory(&GlFactory);
    SetDataRoot(data.Root());
    AppConfig config;
    config.title = "GuiGlTest";
    config.windowed = 1;
    config.width = kWidth;
    config.height = kHeight;
    Engine* engine = CreateEngine(config, steps);
    if (!engine) {
        SetGpuDeviceFactory(nullptr);
        GTEST_SKIP() << "no GL 4.5 context";
    }
    RenderTarget* main = engine->MainRenderTarget();
    ASSERT_NE(main, nullptr);
    auto font = uitest::MakeSyntheticFont(); // its line spacing is 18: a 20-pixel title bar
    SetGuiFont(font.get());
    {
        GuiWindow w;
        ASSERT_EQ(w.Init("T", 20, 20, 200, 150, nullptr, 0, 0), 1);
        GuiListBox* list = w.AddListBox(1, IntRect{20, 40, 100, 60}, 0, nullptr, nullptr);
        list->SetVisibleRows(3);
        for (int i = 0; i < 10; ++i)
            list->AddItem(EngineString("r"), i);
        list->SetSelection(5);
        list->scroll = 10;
        list->dragging = 1; // held where it is
        w.SetOpen(1, 0);

        main->Begin(0xFF000000u);
        main->EndFrame();
        main->End();
        std::vector<uint8_t> bytes;
        ASSERT_EQ(engine->Parts().renderDevice->Gpu()->ReadSurface(main->CurrentColourSurface(), &bytes),
                  GPU_OK);
        ASSERT_GE(bytes.size(), size_t(kWidth) * kHeight * 4);
        const auto at = [&](int x, int y) {
            uint32_t p = 0;
            std::memcpy(&p, bytes.data() + (size_t(y) * kWidth + size_t(x)) * 4, 4);
            return p & 0xFFFFFFu;
        };
        const struct
        {
            int x, y;
            uint32_t rgb;
            const char* what;
        } probes[] = {
            {10, 10, 0x000000u, "outside the window"},
            {200, 30, 0x606060u, "title bar"},
            {200, 100, 0x808080u, "window"},
            {60, 55, 0x808080u, "row 0 above the list is cut"},
            {60, 65, 0x969696u, "row 0 inside"},
            {60, 115, 0x969696u, "row 3 inside"},
            {60, 125, 0x808080u, "row 3 below the list is cut"},
            {150, 80, 0x808080u, "right of the list"},
        };
        for (const auto& p : probes)
            EXPECT_EQ(at(p.x, p.y), p.rgb) << p.what << " at " << p.x << "," << p.y;
    }
    SetGuiFont(nullptr);
    font.reset();
    delete engine;
    SetGpuDeviceFactory(nullptr);
    SetDataRoot("");
}

} // namespace
