// The glyph quad batch over a recording glyph renderer, and the debug displays with a fake
// font.
#include "ui/QuadBatch2D.h"

#include "UiTestSupport.h"
#include "core/Engine.h"
#include "core/EngineTestSupport.h"
#include "render/VertexPacking.h"
#include "ui/DebugDisplay.h"
#include "ui/Text.h"
#include "ui/UiSteps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingRenderer : public GlyphRenderer
{
public:
    // The fixed size of 100 by 50 is what the expected corner positions in
    // GlyphQuadCornersAndOrder are worked out from.
    void TargetSize(RenderTarget*, float& width, float& height) override
    {
        width = 100.0f;
        height = 50.0f;
    }
    void BeginGlyphs(const Font&) override { ++begins; }
    bool DrawGlyphQuads(const GlyphVertex* vertices, int quadCount) override
    {
        // Recorded before the result is returned, so refused draws are listed too;
        // FailedLocksDropTheWaitingQuads counts on that.
        draws.push_back(quadCount);
        // Six vertices make one quad. Each draw overwrites them, so after several draws this holds
        // the first quad of the latest one; quadCount must be at least 1.
        first.assign(vertices, vertices + 6);
        return lockWorks;
    }
    void FillRect(RenderTarget*, int x, int y, int width, int height, ArgbColour colour, int blend) override
    {
        // Only the top eight bits of the colour are kept, so a row reads x, y, width, height,
        // alpha, blend.
        fills.push_back({x, y, width, height, int(colour >> 24), blend});
    }

    std::vector<int> draws;
    std::vector<GlyphVertex> first;
    std::vector<std::vector<int>> fills;
    int begins = 0;
    bool lockWorks = true;
};

class QuadBatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGlyphRenderer(&renderer_);
        font_ = std::make_unique<BatchedFont>();
        std::vector<uint8_t> bytes = uitest::MakeQgl(uitest::SyntheticSpec());
        ASSERT_TRUE(ReadFontMetrics(*font_, bytes.data(), bytes.size()));
        // Stands for a texture of 64 by 32, the size the expected texture coordinates divide by.
        font_->invTexWidth = 1.0f / 64.0f;
        font_->invTexHeight = 1.0f / 32.0f;
    }
    // The renderer is a member of the fixture, so the global pointer is cleared before it is
    // destroyed.
    void TearDown() override { SetGlyphRenderer(nullptr); }

    RecordingRenderer renderer_;
    std::unique_ptr<BatchedFont> font_;
};

TEST_F(QuadBatchTest, ThreeHundredGlyphsTakeTwoDraws)
{
    DrawTextAligned(nullptr, *font_, 0, std::u16string(300, u'A'), 0x80, 0);
    EXPECT_EQ(renderer_.begins, 1);
    // The batch holds 256 quads: 300 glyphs fill it once and leave 44 for the final flush, all
    // within a single BeginGlyphs.
    EXPECT_EQ(renderer_.draws, (std::vector<int>{256, 44}));
    EXPECT_EQ(font_->quadCount, 0);
}

TEST_F(QuadBatchTest, EmptyTextDrawsNothing)
{
    DrawTextAligned(nullptr, *font_, 0, std::u16string(), 0x80, 0);
    DrawTextAligned(nullptr, *font_, 0, std::u16string(u"   \n"), 0x80, 0);
    EXPECT_TRUE(renderer_.draws.empty());
    EXPECT_EQ(font_->quadCount, 0);
}

TEST_F(QuadBatchTest, FailedLocksDropTheWaitingQuads)
{
    // The array holds 256 quads: after a refused flush it must not keep filling.
    renderer_.lockWorks = false;
    DrawTextAligned(nullptr, *font_, 0, std::u16string(1000, u'A'), 0x80, 0);
    // Each refused flush still empties the batch, so 1000 glyphs make three full attempts and one
    // of 1000 - 768 = 232.
    EXPECT_EQ(renderer_.draws, (std::vector<int>{256, 256, 256, 232}));
    EXPECT_EQ(font_->quadCount, 0);
}

TEST_F(QuadBatchTest, GlyphQuadCornersAndOrder)
{
    GlyphVertex v[6];
    BuildGlyphQuad(v, 10.0f, 20.0f, GlyphRect{4, 8, 6, 10}, 0xFF102030u, 100.0f, 50.0f, 1.0f / 64.0f,
                   1.0f / 32.0f);
    // Pixels become clip coordinates after a shift of 0.35 up and left, with y flipped. The pen is
    // at 10,20 and the glyph is 6 by 10, so right is 16 and bottom 30; left is 9.65 * 2 / 100 - 1
    // = -0.807 and top is 1 - 19.65 * 2 / 50 = 0.214.
    const float left = (10.0f - 0.35f) * 2.0f / 100.0f - 1.0f;
    const float right = (16.0f - 0.35f) * 2.0f / 100.0f - 1.0f;
    const float top = 1.0f - (20.0f - 0.35f) * 2.0f / 50.0f;
    const float bottom = 1.0f - (30.0f - 0.35f) * 2.0f / 50.0f;
    const uint32_t uvTL = PackUv16(4.0f / 64.0f, 8.0f / 32.0f);
    const uint32_t uvTR = PackUv16(10.0f / 64.0f, 8.0f / 32.0f);
    const uint32_t uvBL = PackUv16(4.0f / 64.0f, 18.0f / 32.0f);
    const uint32_t uvBR = PackUv16(10.0f / 64.0f, 18.0f / 32.0f);
    // Two triangles share the diagonal from top left to bottom right and run the same way round,
    // so a changed vertex order fails here even if the corners are right.
    const struct
    {
        float x, y;
        uint32_t uv;
    } expected[6] = {{left, top, uvTL}, {right, bottom, uvBR}, {left, bottom, uvBL},
                     {left, top, uvTL}, {right, top, uvTR},    {right, bottom, uvBR}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i].y) << i;
        EXPECT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].uv0, expected[i].uv) << i;
        EXPECT_EQ(v[i].uv1, 0u);
        EXPECT_EQ(v[i].normal0, 0u);
        EXPECT_EQ(v[i].colour, 0xFF102030u);
    }
    // Consistent with scaling by 4095, dropping the fraction and keeping 16 bits, u low and v
    // high: 0.5 gives 2047.5, so 2047; 16.5 gives 67567, which wraps to 67567 - 65536 = 2031.
    EXPECT_EQ(PackUv16(0.5f, 1.0f), 2047u | (4095u << 16));
    EXPECT_EQ(PackUv16(16.5f, 0.0f), 2031u);

    // Through the font: the first quad of a draw is the pen's glyph.
    DrawTextAligned(nullptr, *font_, 10, EngineString("B"), 0x80, 20);
    ASSERT_EQ(renderer_.first.size(), 6u);
    EXPECT_FLOAT_EQ(renderer_.first[0].x, left);
    EXPECT_EQ(renderer_.first[0].uv0, PackUv16(66.0f / 64.0f, 0.0f));
}

Engine* MakeTestEngine(const AppConfig&)
{
    return new HeadlessEngine();
}

class DebugDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The steps must be complete before CreateEngine is called with them, since this factory
        // supplies the engine under test.
        steps_.createRoot = &MakeTestEngine;
        InstallUiSteps(steps_);
        AppConfig config;
        config.title = "DebugDisplayTest";
        engine_ = CreateEngine(config, steps_);
        ASSERT_NE(engine_, nullptr);
        engine_->SetScreenSize(640, 480);
        engine_->Parts().timer = &timer_;
        SetGlyphRenderer(&renderer_);
        // Cleared here and in TearDown, so no test sees a default font left by another.
        ClearDefaultFont();
        font_ = uitest::MakeSyntheticFont();
        ASSERT_TRUE(font_);
    }
    void TearDown() override
    {
        SetGlyphRenderer(nullptr);
        ClearDefaultFont();
        // The timer belongs to the fixture, so it is detached before the engine is deleted.
        engine_->Parts().timer = nullptr;
        delete engine_;
    }
    EngineSteps steps_;
    Engine* engine_ = nullptr;
    ManualTimer timer_;
    RecordingRenderer renderer_;
    std::unique_ptr<uitest::RecordingFont> font_;
};

TEST_F(DebugDisplayTest, StatisticsSmoothFromTheRawFirstFrame)
{
    OverlayStatistics stats;
    FrameCounters counters;
    counters.vertices = 1000;
    counters.primitives = 500;
    counters.drawCalls = 10;
    counters.instances = 4;
    stats.Update(counters);
    EXPECT_DOUBLE_EQ(stats.vertices, 1000.0);
    EXPECT_DOUBLE_EQ(stats.batches, 4.0);
    counters.vertices = 2000;
    counters.instances = 14;
    // The first update took the raw values; later ones move a tenth of the way: 1000 + (2000 -
    // 1000) / 10 = 1100 and 4 + (14 - 4) / 10 = 5. Triangles got the same input again and stay at
    // 500.
    stats.Update(counters);
    EXPECT_DOUBLE_EQ(stats.vertices, 1100.0);
    EXPECT_DOUBLE_EQ(stats.batches, 5.0);
    EXPECT_DOUBLE_EQ(stats.triangles, 500.0);

    EngineString lines[5];
    stats.vertices = 1234.2;
    // The frame time is in milliseconds: 1000 / 16 = 62.50, while 20 gives a plain 50 and 0 gives
    // 0 instead of a division. The vertex count is rounded up, 1234.2 to 1,235.
    FormatOverlayLines(lines, 16.0, stats, 3, 12, 0);
    EXPECT_TRUE(lines[0].EqualsText("FPS:@J[80]62.50"));
    EXPECT_TRUE(lines[1].EqualsText("VERTS:@J[80]1,235"));
    EXPECT_TRUE(lines[2].EqualsText("TRIS:@J[80]500"));
    EXPECT_TRUE(lines[3].EqualsText("BATCHES:@J[80]10@J[120](5)"));
    EXPECT_TRUE(lines[4].EqualsText("RES:@J[80]3/12/0"));
    FormatOverlayLines(lines, 0.0, stats, 0, 0, 0);
    EXPECT_TRUE(lines[0].EqualsText("FPS:@J[80]0"));
    FormatOverlayLines(lines, 20.0, stats, 0, 0, 0);
    EXPECT_TRUE(lines[0].EqualsText("FPS:@J[80]50"));
}

TEST_F(DebugDisplayTest, OverlayNeedsTheSwitchTheFontAndATarget)
{
    RenderTarget* target = reinterpret_cast<RenderTarget*>(&renderer_);
    SetDefaultFont(font_.get());
    EXPECT_EQ(timer_.StatisticsOn(), 0);
    DrawDebugOverlay(target);
    EXPECT_EQ(font_->begins, 0);

    timer_.SetStatistics(1);
    DrawDebugOverlay(nullptr);
    EXPECT_EQ(font_->begins, 0);
    DrawDebugOverlay(target);
    EXPECT_EQ(font_->begins, 5);
    EXPECT_EQ(font_->ends, 5);
    // Line spacing 18 plus a gap of 2 makes rows of 20, so the panel is 140 high; at 180 wide from
    // x 460 it ends at the screen's right edge, 640.
    const int step = 18 + 2;
    ASSERT_EQ(renderer_.fills.size(), 1u);
    EXPECT_EQ(renderer_.fills[0], (std::vector<int>{460, 0, 180, 7 * step, 128, 3}));
    // Five lines down the panel, values at the jump column: "FPS:" starts at 462, top aligned.
    EXPECT_EQ(font_->log.substr(0, 8), "F462,2 P");
    EXPECT_NE(font_->log.find("T462,42 R472,42"), std::string::npos); // TRIS, the third line
    EXPECT_EQ(font_->renderTarget, target);
}

TEST_F(DebugDisplayTest, DebugTextLinesDrawAtSixteenPixelRows)
{
    SetDefaultFont(font_.get());
    SetDebugTextLine(0, "A");
    SetDebugTextLine(2, "B\xC8");
    SetDebugTextLine(40, "ignored");
    DrawDebugText(nullptr);
    EXPECT_EQ(font_->begins, 0); // off
    SetDebugTextShown(1);
    DrawDebugText(nullptr);
    EXPECT_EQ(font_->log, "A0,-12 B0,20 _0,20"); // on the baseline (12)
    ClearDebugText();
    EXPECT_EQ(DebugTextShown(), 0);
    EXPECT_STREQ(DebugTextLine(2), "");
}

} // namespace
