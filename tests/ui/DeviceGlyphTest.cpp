// Glyph quads through the render device on the null GPU device: one draw call per 256 glyphs,
// six vertices per glyph in the shared buffer, and the glyph states.
#include "UiTestSupport.h"
#include "core/Engine.h"
#include "core/EngineTestSupport.h"
#include "platform/gpu/GpuDevice.h"
#include "render/DynamicVertexBuffer.h"
#include "render/RenderDevice.h"
#include "render/RenderSteps.h"
#include "ui/DeviceGlyphRenderer.h"
#include "ui/Text.h"
#include "ui/UiSteps.h"

#include <gtest/gtest.h>

namespace {

GpuDevice* NullFactory(Engine&, const GpuPresentParameters&)
{
    return CreateNullGpuDevice();
}

TEST(DeviceGlyphs, ThreeHundredGlyphsAreTwoDrawsOfTheirTriangles)
{
    EngineSteps steps = DefaultEngineSteps();
    steps.createRoot = [](const AppConfig&) -> Engine* { return new HeadlessEngine(); };
    InstallRenderSteps(steps);
    InstallUiSteps(steps);
    SetGpuDeviceFactory(&NullFactory);
    AppConfig config;
    config.title = "DeviceGlyphTest";
    config.windowed = 1;
    config.width = 64;
    config.height = 48;
    Engine* engine = CreateEngine(config, steps);
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(ActiveGlyphRenderer(), &EngineGlyphRenderer());
    RenderDevice* device = EngineRenderDevice();
    ASSERT_NE(device, nullptr);

    auto font = std::make_unique<BatchedFont>();
    std::vector<uint8_t> bytes = uitest::MakeQgl(uitest::SyntheticSpec());
    ASSERT_TRUE(ReadFontMetrics(*font, bytes.data(), bytes.size()));
    device->Gpu()->ResetStats();
    const uint32_t before = SharedVertexBuffer()->WritePosition();
    DrawTextAligned(nullptr, *font, 0, std::u16string(300, u'A'), 0x80, 0);
    const GpuStats& stats = device->Gpu()->GetStats();
    // Without the glyph shader (it comes with the render targets) the layer skips the draws
    // after counting them.
    EXPECT_EQ(stats.draws + stats.skippedDraws, 2u);
    EXPECT_EQ(SharedVertexBuffer()->WritePosition() - before, 300u * 6u * 32u);
    EXPECT_EQ(device->CachedRenderState(GPURS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(device->CachedRenderState(GPURS_ALPHAREF), 1u);
    EXPECT_EQ(device->CachedRenderState(GPURS_COLORWRITEENABLE), 7u);
    EXPECT_EQ(device->CachedRenderState(GPURS_ZENABLE), 0u);
    EXPECT_EQ(device->CachedRenderState(GPURS_CULLMODE), uint32_t(GPUCULL_CCW));

    font.reset();
    delete engine;
    SetGpuDeviceFactory(nullptr);
    EXPECT_EQ(ActiveGlyphRenderer(), nullptr);
}

} // namespace
