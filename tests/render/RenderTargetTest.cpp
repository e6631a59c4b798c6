// Render targets on the null back end: where 2D quads land (read from the shared vertex
// buffer's copy), the states each blend mode sets, the safe-area bands, screenshot numbering,
// post passes flipping the colour textures, a device reset releasing and rebuilding every
// target, the multisample fallback, render queues and the effect shaders.
#include "render/RenderTarget.h"
#include "core/DataTestSupport.h"
#include "core/EngineTestSupport.h"
#include "render/DynamicVertexBuffer.h"
#include "render/EffectShaders.h"
#include "render/Image.h"
#include "render/PixelShaderState.h"
#include "render/RenderQueue.h"
#include "render/RenderTestSupport.h"
#include "render/ShaderCache.h"
#include "render/TextureTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One decoded vertex. In the buffer it takes 16 bytes: three floats of clip-space position, then u
// and v as 16-bit integers.
struct QuadVertex
{
    float x, y; // pixels, the offset added back
    float u, v;
};

// Each test starts the engine itself, because the target size, and in one test the device's
// capabilities, must be chosen before the device exists.
class RenderTargetTest : public RenderEngineTest
{
public:
    bool StartTargets(int width = 256, int height = 128)
    {
        if (!Start(1, width, height))
            return false;
        main = engine->MainRenderTarget();
        return main != nullptr;
    }

    // A texture of the size whose pixels all have the alpha given.
    int MakeTexture(int w, int h, int alpha = 255)
    {
        // The counter gives each image of a test its own name.
        Image image(w, h, "Tex" + std::to_string(++made));
        for (uint32_t& p : image.pixels)
            p = uint32_t(alpha) << 24 | 0x808080u;
        image.ClassifyAlpha();
        return CreateTextureFromImage(image, 0);
    }

    // The last four kind-3 vertices written, back in target pixels with offset d.
    std::vector<QuadVertex> LastQuad(const RenderTarget& target, float d)
    {
        // A quad is four vertices of 16 bytes, so the last one fills the 64 bytes before the write
        // position. Call this straight after the draw in question, as the next draw moves that
        // position. The result is empty if less than a quad has been written or the lock fails.
        DynamicVertexBuffer* shared = SharedVertexBuffer();
        const uint32_t end = shared->WritePosition();
        void* data = nullptr;
        std::vector<QuadVertex> out;
        if (end < 64 || GpuFailed(shared->Buffer()->Lock(end - 64, 64, &data, GPULOCK_READONLY)) || !data)
            return out;
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (int i = 0; i < 4; ++i) {
            float xyz[3];
            uint32_t word;
            // Copied out byte by byte, as the locked memory is only known as bytes and has no
            // promised alignment for a cast.
            std::memcpy(xyz, bytes + 16 * i, 12);
            std::memcpy(&word, bytes + 16 * i + 12, 4);
            // Undoes the mapping to clip space, where x runs from -1 to 1 and y points up. On a
            // 256 pixel wide target, -0.9246 gives 0.0754 * 128, about 9.65, and d = 0.35 brings
            // that back to 10. Texture coordinates are stored with 4095 as 1.0, and the cast to
            // int16_t keeps their sign.
            out.push_back({(xyz[0] + 1.0f) * 0.5f * target.WidthF() + d,
                           (1.0f - xyz[1]) * 0.5f * target.HeightF() + d,
                           float(int16_t(word & 0xFFFF)) / 4095.0f, float(int16_t(word >> 16)) / 4095.0f});
        }
        shared->Buffer()->Unlock();
        return out;
    }

    // Reads the value RenderDevice has cached, while Sampler below asks the GPU device itself
    // about sampler 0.
    uint32_t State(GpuRenderStateType state) { return Device().CachedRenderState(state); }
    uint32_t Sampler(GpuSamplerStateType state) { return Device().Gpu()->GetSamplerState(0, state); }

    RenderTarget* main = nullptr;
    int made = 0;
};

// Records what the queues draw.
class RecordingTarget : public DeviceRenderTarget
{
public:
    // Constructed directly and not through CreateRenderTarget, so it creates its surfaces itself.
    RecordingTarget() : DeviceRenderTarget("Recording", 64, 64, kTargetOffscreen) { CreateSurfaces(); }
    void DrawTextureRect(const IntRect&, const IntRect&, int textureId, ArgbColour, int, int) override
    {
        // Replaces the real drawing, so a queued rectangle leaves only its texture id, in the
        // order the queues were worked through.
        drawn.push_back(textureId);
    }
    void FillRectGradient(const IntRect&, ArgbColour, ArgbColour, ArgbColour, ArgbColour, int) override
    {
        drawn.push_back(-1);
    }
    std::vector<int> drawn; // texture ids, -1 for a gradient
};

} // namespace

TEST_F(RenderTargetTest, UnscaledAndScaledQuadsLandAsADirect3D9DevicePutsThem)
{
    ASSERT_TRUE(StartTargets());
    const int id = MakeTexture(64, 32);
    main->Begin(0xFF000000u);
    main->DrawTexture(10.0f, 20.0f, id, ColourWhite, kBlendOff, 0);
    // An offset of 0 leaves the shift in the result, so the shift itself can be checked.
    std::vector<QuadVertex> q = LastQuad(*main, 0.0f);
    ASSERT_EQ(q.size(), 4u);
    // X from (10 - 0.35) * 2 / w - 1: in pixels the corners sit 0.35 before 10 and 74.
    EXPECT_NEAR(q[0].x, 10.0f - 0.35f, 1e-3);
    // The vertices come in the order top left, top right, bottom left, bottom right, and the
    // checks on q rely on it.
    EXPECT_NEAR(q[1].x, 74.0f - 0.35f, 1e-3);
    EXPECT_NEAR(q[0].y, 20.0f - 0.35f, 1e-3);
    EXPECT_NEAR(q[2].y, 52.0f - 0.35f, 1e-3);
    EXPECT_NEAR(q[3].u, 1.0f, 1e-3);
    EXPECT_NEAR(q[3].v, 1.0f, 1e-3);
    EXPECT_EQ(Sampler(GPUSAMP_MAGFILTER), uint32_t(GPUTEXF_POINT));

    main->DrawTextureScaled(10.0f, 20.0f, 2.0f, 2.0f, id, ColourWhite, kBlendOff, 0);
    q = LastQuad(*main, 0.0f);
    // Scaled quads move by half a pixel and not by 0.35, which lines texel centres up with pixel
    // centres for linear filtering. The far corner is 10 + 64 * 2 = 138 and 20 + 32 * 2 = 84.
    EXPECT_NEAR(q[0].x, 10.0f - 0.5f, 1e-3);
    EXPECT_NEAR(q[3].x, 138.0f - 0.5f, 1e-3);
    EXPECT_NEAR(q[3].y, 84.0f - 0.5f, 1e-3);
    EXPECT_EQ(Sampler(GPUSAMP_MAGFILTER), uint32_t(GPUTEXF_LINEAR));
    // The flag overrides the filter that scaling would otherwise choose.
    main->pointSampling = true;
    main->DrawTextureScaled(10.0f, 20.0f, 2.0f, 2.0f, id, ColourWhite, kBlendOff, 0);
    EXPECT_EQ(Sampler(GPUSAMP_MAGFILTER), uint32_t(GPUTEXF_POINT));
}

TEST_F(RenderTargetTest, RotatedQuadSpans31PixelsAndTheMirroredRectangleSwapsItsSource)
{
    ASSERT_TRUE(StartTargets());
    const int id = MakeTexture(32, 32);
    main->DrawTextureRotated(100.0f, 60.0f, 16.0f, 16.0f, 90.0f, id, ColourWhite, kBlendAlpha, 0);
    std::vector<QuadVertex> q = LastQuad(*main, 0.35f);
    ASSERT_EQ(q.size(), 4u);
    // About the origin the far edge is the last texel: 31 x 31, turned a quarter about (100, 60).
    EXPECT_NEAR(std::hypot(q[1].x - q[0].x, q[1].y - q[0].y), 31.0f, 1e-3);
    EXPECT_NEAR(std::hypot(q[2].x - q[0].x, q[2].y - q[0].y), 31.0f, 1e-3);
    // Relative to the origin (16, 16) the first corner is (-16, -16). A quarter turn takes (x, y)
    // to (-y, x), here (16, -16), which is (116, 44) on the target. The second corner (15, -16)
    // becomes (16, 15), so it lands on (116, 75).
    EXPECT_NEAR(q[0].x, 116.0f, 1e-3);
    EXPECT_NEAR(q[0].y, 44.0f, 1e-3);
    EXPECT_NEAR(q[1].x, 116.0f, 1e-3);
    EXPECT_NEAR(q[1].y, 75.0f, 1e-3);

    main->DrawTextureRect(IntRect{10, 20, -32, 32}, IntRect{0, 0, 32, 32}, id, ColourWhite, kBlendOff, 0);
    q = LastQuad(*main, 0.35f);
    // The negative width leaves the destination at 10 to 42 and swaps u instead, so the vertex
    // order, and with it the winding, stays the same.
    EXPECT_NEAR(q[0].x, 10.0f, 1e-3);
    EXPECT_NEAR(q[1].x, 42.0f, 1e-3);
    EXPECT_NEAR(q[0].u, 1.0f, 1e-3);
    EXPECT_NEAR(q[1].u, 0.0f, 1e-3);
    EXPECT_NEAR(q[2].v, 1.0f, 1e-3);
    // Destination equal to the source: no filtering.
    EXPECT_EQ(Sampler(GPUSAMP_MAGFILTER), uint32_t(GPUTEXF_POINT));
    // Half a texture stretched over 64 pixels filters.
    main->DrawTextureRect(IntRect{10, 20, 64, 32}, IntRect{16, 0, 16, 32}, id, ColourWhite, kBlendOff, 0);
    q = LastQuad(*main, 0.35f);
    // Source columns 16 to 32 of a 32 pixel wide texture are u 0.5 to 1.
    EXPECT_NEAR(q[0].u, 0.5f, 1e-3);
    EXPECT_NEAR(q[1].u, 1.0f, 1e-3);
    EXPECT_EQ(Sampler(GPUSAMP_MAGFILTER), uint32_t(GPUTEXF_LINEAR));
}

TEST_F(RenderTargetTest, BlendModeAndAlphaDecideAlphaTestAndColourMask)
{
    ASSERT_TRUE(StartTargets());
    const int cutOut = MakeTexture(8, 8, 0);
    const int opaque = MakeTexture(8, 8, 255);
    struct Case
    {
        bool rect; // DrawTextureRect, else DrawTexture
        int texture;
        int blend;
        int alpha;
        // The expected states. The reference counts only where testOn is 1.
        uint32_t testOn, reference, mask, blendOn;
    };
    // Without blending all four channels are written (15), with blending alpha is left alone (7).
    // Reference 254 goes with the cut-out texture, except where DrawTextureRect gets a colour
    // alpha of 128, which lowers it to 1. Two cases switch the test off: an opaque texture at full
    // alpha without blending, and the inverse multiply.
    const Case cases[] = {
        {false, cutOut, kBlendOff, 255, 1, 254, 15, 0},
        {false, cutOut, kBlendOff, 128, 1, 254, 15, 0},
        {true, cutOut, kBlendOff, 128, 1, 1, 15, 0},
        {true, opaque, kBlendOff, 255, 0, 0, 15, 0},
        {false, opaque, kBlendAlpha, 255, 1, 1, 7, 1},
        {false, opaque, kBlendPremultiplied, 128, 1, 1, 7, 1},
        {false, cutOut, kBlendAdditiveAlpha, 255, 1, 254, 7, 1},
        {false, opaque, kBlendAdditive, 128, 1, 1, 7, 1},
        {false, opaque, kBlendMultiplyInverse, 255, 0, 0, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "blend " << c.blend << " alpha " << c.alpha << " rect " << c.rect);
        // Leave the states somewhere else first.
        Device().SetAlphaTest(1, 77);
        // The values 77 and 3 match no expected reference or mask, so a draw that fails to set its
        // states cannot pass on what the case before left behind.
        Device().SetColourWriteMask(3);
        const ArgbColour colour = uint32_t(c.alpha) << 24 | 0xFFFFFFu;
        if (c.rect)
            main->DrawTextureRect(IntRect{0, 0, 8, 8}, IntRect{0, 0, 8, 8}, c.texture, colour, c.blend, 0);
        else
            main->DrawTexture(0.0f, 0.0f, c.texture, colour, c.blend, 0);
        EXPECT_EQ(State(GPURS_ALPHATESTENABLE), c.testOn);
        if (c.testOn) {
            EXPECT_EQ(State(GPURS_ALPHAREF), c.reference);
        }
        EXPECT_EQ(State(GPURS_COLORWRITEENABLE), c.mask);
        EXPECT_EQ(State(GPURS_ALPHABLENDENABLE), c.blendOn);
        EXPECT_EQ(State(GPURS_ZENABLE), uint32_t(GPUZB_FALSE));
        // The two calls differ in culling: DrawTextureRect culls counterclockwise faces and
        // DrawTexture culls none.
        EXPECT_EQ(State(GPURS_CULLMODE), uint32_t(c.rect ? GPUCULL_CCW : GPUCULL_NONE));
    }
}

TEST_F(RenderTargetTest, DrawsWithoutTextureOrSurfacesDoNothing)
{
    ASSERT_TRUE(StartTargets());
    const int id = MakeTexture(8, 8);
    RenderTarget* empty = CreateRenderTarget("Empty", 0, -4, kTargetOffscreen);
    // A width of 0 and a negative height must still give finite reciprocals, as a division by zero
    // here would spread into every vertex position.
    EXPECT_TRUE(std::isfinite(empty->InvWidth()));
    EXPECT_TRUE(std::isfinite(empty->InvHeight()));
    EXPECT_FALSE(empty->CanDraw());
    // Forgets the calls made during setup, so the counts below cover only the draws that should be
    // dropped.
    Calls().Clear();
    empty->BeginClear(0xFF000000u);
    empty->DrawTexture(0.0f, 0.0f, id, ColourWhite, kBlendOff, 0);
    empty->FillRectColour(IntRect{0, 0, 4, 4}, ColourWhite, kBlendOff);
    main->DrawTexture(0.0f, 0.0f, 999, ColourWhite, kBlendOff, 0); // names no texture
    // Id 0 stands for no texture, so this draw has to be dropped like the one with an unknown id.
    main->DrawTextureRect(IntRect{0, 0, 4, 4}, IntRect{0, 0, 4, 4}, 0, ColourWhite, kBlendOff, 0);
    EXPECT_EQ(Calls().Count(Sent::Draw), 0u);
    EXPECT_EQ(Calls().Count(Sent::Clear), 0u);
    // Both calls report failure with 0 and need no surface to do so.
    EXPECT_EQ(empty->CopyToTexture(), 0);
    EXPECT_EQ(empty->ApplyPostEffect(1.0f, ColourWhite), 0);
    delete empty;
}

TEST(RenderTargetBands, SafeAreaOfFivePercentOn1024x768)
{
    IntRect bands[4];
    // The bands come in the order top, left, right, bottom, and each value is cut to a whole
    // number on its own. The margins are 51.2 and 38.4, so the right band starts at int(972.8) =
    // 972, the bottom one at int(729.6) = 729, and the side bands are int(691.2) = 691 high.
    SafeAreaBands(5.0f, 1024, 768, bands);
    const IntRect expected[4] = {{0, 0, 1024, 38}, {0, 38, 51, 691}, {972, 38, 51, 691}, {0, 729, 1024, 38}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bands[i].x, expected[i].x);
        EXPECT_EQ(bands[i].y, expected[i].y);
        EXPECT_EQ(bands[i].width, expected[i].width);
        EXPECT_EQ(bands[i].height, expected[i].height);
    }
}

TEST(RenderTargetScreenshots, TakeTheFirstFreeNumberUpTo1000)
{
    datatest::ScratchFolder folder;
    folder.Write("Marrowick001.PNG", "x");
    folder.Write("Marrowick002.PNG", "x");
    // The name is joined to the root with nothing in between, so the root has to end in a
    // separator.
    EXPECT_EQ(FreeScreenshotPath(folder.Root(), "Marrowick"), folder.Root() + "Marrowick003.PNG");
    // Fills every remaining three-digit number. The next name then has four digits, as the padding
    // is a minimum width and not a limit.
    for (int n = 3; n <= 999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "Marrowick%03d.PNG", n);
        folder.Write(name, "x");
    }
    EXPECT_EQ(FreeScreenshotPath(folder.Root(), "Marrowick"), folder.Root() + "Marrowick1000.PNG");
    folder.Write("Marrowick1000.PNG", "x");
    // With all 1000 names taken the result is an empty path, not a name that would overwrite a
    // picture.
    EXPECT_EQ(FreeScreenshotPath(folder.Root(), "Marrowick"), "");
}

TEST_F(RenderTargetTest, PostPassesFlipTheColourTexturesAndGlowTwiceComesBack)
{
    ASSERT_TRUE(StartTargets());
    main->BeginClear(0xFF000000u);
    // BeginClear opens a multisampled pass, while the plain Begin at the end of this test does
    // not.
    EXPECT_TRUE(main->MultisamplePass());
    EXPECT_EQ(main->BufferIndex(), 0);
    main->ApplyBlur();
    // The blur has to read a colour texture, so the multisampled surface is resolved into one
    // first.
    EXPECT_TRUE(main->Resolved());
    // A post pass reads one of the two colour textures and writes the other, so the index goes 0,
    // 1, 0, 1 over the three passes here.
    EXPECT_EQ(main->BufferIndex(), 1);
    main->ApplyBlur();
    EXPECT_EQ(main->BufferIndex(), 0);
    EXPECT_EQ(main->ApplyPostEffect(0.5f, 0xFF102030u), 1);
    EXPECT_EQ(main->BufferIndex(), 1);
    // The tint pass read the target's own copy texture.
    EXPECT_NE(main->CopyTextureId(), 0);
    EXPECT_EQ(GetTextureWidth(main->CopyTextureId()), 256);
    // This copy belongs to the caller, who has to delete it. It must not share the id of the
    // target's own copy, which the target goes on using.
    const int mine = main->CopyToNewTexture();
    EXPECT_NE(mine, 0);
    EXPECT_NE(mine, main->CopyTextureId());
    DeleteTexture(mine);
    main->Begin(0xFF000000u);
    // A new pass starts again on texture 0, whatever the post passes left.
    EXPECT_EQ(main->BufferIndex(), 0);
    EXPECT_FALSE(main->MultisamplePass());
}

TEST_F(RenderTargetTest, ResetReleasesEveryTargetAndTheMainTargetTakesTheNewSize)
{
    ASSERT_TRUE(StartTargets(64, 48));
    // One target of each further kind, so that the reset has to handle offscreen and shadow
    // targets as well as the main one.
    auto* offscreen = static_cast<DeviceRenderTarget*>(CreateRenderTarget("Off", 32, 32, kTargetOffscreen));
    auto* shadow = static_cast<DeviceRenderTarget*>(CreateRenderTarget("Shadow", 16, 16, kTargetShadow));
    auto* deviceMain = static_cast<DeviceRenderTarget*>(main);
    ASSERT_NE(deviceMain->MultisampledSurface(), nullptr);
    // Brings the targets into the middle of their work before the reset: resolved, flipped by post
    // passes, with copy textures made and a rectangle still queued.
    main->BeginClear(0xFF000000u);
    main->ApplyBlur();
    EXPECT_NE(offscreen->CopyToTexture(), 0);
    EXPECT_NE(main->ApplyPostEffect(1.0f, ColourWhite), 0);
    offscreen->QueueGradientRect(1, IntRect{0, 0, 4, 4}, 0, 0, 0, 0, kBlendOff);

    // The device refuses a reset while any default-pool object is alive.
    ASSERT_EQ(engine->Steps().changeDisplayMode(*engine, 0, 96, 72), 1);
    // The object stays the same and only its surfaces are rebuilt, so pointers to the target
    // remain valid across a reset.
    EXPECT_EQ(engine->MainRenderTarget(), main);
    EXPECT_EQ(main->Width(), 96);
    EXPECT_EQ(main->Height(), 72);
    // The stored reciprocal has to follow the new width, or quads would still be placed for 64
    // pixels.
    EXPECT_FLOAT_EQ(main->InvWidth(), 1.0f / 96.0f);
    GpuSurfaceDesc desc{};
    ASSERT_NE(main->CurrentColourSurface(), nullptr);
    main->CurrentColourSurface()->GetDesc(&desc);
    EXPECT_EQ(desc.width, 96u);
    EXPECT_NE(deviceMain->MultisampledSurface(), nullptr);
    // The copy made at the old size is dropped, and 0 means that the next request makes a new one.
    EXPECT_EQ(main->CopyTextureId(), 0);
    // Only the main target follows the display mode; an offscreen target is rebuilt at its own
    // size.
    EXPECT_EQ(offscreen->Width(), 32);
    EXPECT_NE(offscreen->CurrentColourSurface(), nullptr);
    // Rectangles queued before the reset are discarded. Queue 1 is entry 0 of the array.
    EXPECT_EQ(offscreen->Queues()->queues[0].Count(), 0);
    EXPECT_NE(shadow->CurrentColourSurface(), nullptr);
    // The shadow target has no depth surface of its own to compare with: it must use the one the
    // device holds after the reset.
    EXPECT_EQ(shadow->DepthInUse(), Device().GetShadowDepthSurface());
    delete offscreen;
    delete shadow;
    EXPECT_EQ(engine->Frame(nullptr, 0), 1);
}

TEST_F(RenderTargetTest, WithoutMultisamplingTheMainTargetUsesTextureZeroAndTheSwapChainDepth)
{
    // Must be set before StartTargets, because the target decides on multisampling when the device
    // is created.
    NextTestDevice().null.caps.maxMultiSamples = 1;
    ASSERT_TRUE(StartTargets(64, 48));
    auto* target = static_cast<DeviceRenderTarget*>(main);
    EXPECT_EQ(target->MultisampledSurface(), nullptr);
    // Both colour textures are still needed, as the post passes go on flipping between them.
    EXPECT_NE(target->ColourTexture(0), nullptr);
    EXPECT_NE(target->ColourTexture(1), nullptr);
    main->BeginClear(0xFF000000u);
    EXPECT_EQ(main->DepthInUse(), Device().SwapChainDepth());
    GpuSurface* bound = nullptr;
    // The device hands out a reference of its own to the bound surface, which has to be released
    // at the end or the surface would outlive its target.
    ASSERT_EQ(Device().Gpu()->GetRenderTarget(0, &bound), GPU_OK);
    EXPECT_EQ(bound, main->CurrentColourSurface());
    GpuSafeRelease(bound);
}

TEST_F(RenderTargetTest, TheFinalCopyDrawsTheMainTargetOntoTheBackBuffer)
{
    ASSERT_TRUE(StartTargets(64, 48));
    main->BeginClear(0xFF000000u);
    main->End();
    EXPECT_EQ(main->State(), int(kTargetEnded));
    // Clears the record after the scene pass, so that the single draw and the single present
    // counted below both come from Frame.
    Calls().Clear();
    EXPECT_EQ(engine->Frame(nullptr, 0), 1);
    EXPECT_EQ(Calls().Count(Sent::Draw), 1u);
    EXPECT_EQ(Calls().Count(Sent::Present), 1u);
    EXPECT_EQ(State(GPURS_ALPHABLENDENABLE), 0u);
}

// ---- Queues

TEST_F(RenderTargetTest, QueuesDrawInLayersSortedByTextureWithGradientsLast)
{
    ASSERT_TRUE(Start());
    RecordingTarget target;
    // No queue set: ending draws nothing extra.
    target.Begin(0xFF000000u);
    target.End();
    // The queue set is still null here, so neither the constructor nor Begin and End create one.
    EXPECT_EQ(target.Queues(), nullptr);
    EXPECT_TRUE(target.drawn.empty());

    const IntRect r{0, 0, 4, 4};
    // The calls mix layers, textures and gradients so that no part of the expected order matches
    // the order of queueing.
    target.QueueTextureRect(2, r, r, 3, ColourWhite, kBlendOff);
    target.QueueGradientRect(2, r, 0, 0, 0, 0, kBlendOff);
    target.QueueTextureRect(2, r, r, 7, ColourWhite, kBlendOff);
    target.QueueTextureRect(2, r, r, 3, ColourWhite, kBlendOff);
    target.QueueGradientRect(1, r, 0, 0, 0, 0, kBlendOff);
    target.QueueTextureRect(1, r, r, 5, ColourWhite, kBlendOff);
    // Outside 1..8: the scratch entry, never drawn.
    EXPECT_EQ(target.QueueTextureRect(0, r, r, 9, ColourWhite, kBlendOff), RenderQueueScratchEntry());
    EXPECT_EQ(target.QueueTextureRect(9, r, r, 9, ColourWhite, kBlendOff), RenderQueueScratchEntry());
    target.End();
    // Layer 1 comes first with texture 5 and then its gradient. Layer 2 follows with texture 7,
    // the two draws of texture 3 side by side, and its gradient last. Higher texture ids go first,
    // and the two entries for id 9 do not appear.
    EXPECT_EQ(target.drawn, (std::vector<int>{5, -1, 7, 3, 3, -1}));

    target.drawn.clear();
    // A queue holds 64 entries, so the 65th is dropped without disturbing the others. Queue 8 is
    // also the highest valid number.
    for (int i = 0; i < 65; ++i)
        target.QueueTextureRect(8, r, r, 1, ColourWhite, kBlendOff);
    target.End();
    EXPECT_EQ(target.drawn.size(), 64u);
    target.drawn.clear();
    // The End before this one emptied the queue, so the same rectangles are not drawn twice.
    target.End();
    EXPECT_TRUE(target.drawn.empty());
}

// ---- Effect shaders

TEST_F(RenderTargetTest, EffectShadersCompileAndASetterCompilesAndBindsOnce)
{
    ASSERT_TRUE(Start());
    for (int slot = kFixedPsTextureColour; slot <= kFixedPsAlphaBlur; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_NE(EffectShaderText(slot), nullptr);
        // Compiled straight from the text and released here, so the loop does not fill the
        // engine's fixed slots.
        GpuPixelShader* shader = CompileTestPixelShader(EffectShaderText(slot));
        EXPECT_NE(shader, nullptr);
        GpuSafeRelease(shader);
    }
    // The tint slot is still empty, which shows that the shader is compiled by its first use and
    // not at startup.
    EXPECT_EQ(EnginePixelShaders()->FixedSlot(kFixedPsTint), nullptr);
    Calls().Clear();
    SetTintShader(ColourF(1.0f, 0.5f, 0.25f, 0.5f));
    GpuPixelShader* first = EnginePixelShaders()->FixedSlot(kFixedPsTint);
    EXPECT_NE(first, nullptr);
    // Reset after the first call, so the sum below covers the second one. It has to be 0 even for
    // cache hits: the filled slot is used without asking the cache at all.
    ResetShaderCacheStats();
    SetTintShader(ColourF(1.0f, 0.5f, 0.25f, 0.5f));
    const ShaderCacheStats& stats = GetShaderCacheStats();
    EXPECT_EQ(stats.compiles + stats.cacheHits, 0u);
    EXPECT_EQ(EnginePixelShaders()->FixedSlot(kFixedPsTint), first);
    // Both SetTintShader calls fall inside this count, so the second one did not bind the shader
    // again.
    EXPECT_EQ(Calls().Count(Sent::PixelShader), 1u);

    // The glyph shader's identity projection goes through the constant cache, so the camera's
    // next projection is uploaded.
    Matrix4 proj;
    proj.SetScaling(2.0f, 2.0f, 1.0f);
    Shaders().SetMatrixConstant(proj, kVsRegProj);
    // Overwrites the projection register with the identity, whose first element is 1 where proj
    // has 2. If it bypassed the cache, the cache would still hold proj, and setting proj again
    // would be skipped as unchanged while the GPU kept the identity.
    SetGlyphShader();
    EXPECT_FLOAT_EQ(Shaders().CachedConstant(kVsRegProj).x, 1.0f);
    Calls().Clear();
    Shaders().SetMatrixConstant(proj, kVsRegProj);
    EXPECT_GE(Calls().Count(Sent::VsConstants), 1u);
}

TEST(EffectShaderWeights, SevenGaussianTapsSumTo105)
{
    float w[7];
    BlurWeights(w);
    const float expected[4] = {0.061009f, 0.131976f, 0.209681f, 0.244669f};
    float sum = 0.0f;
    // The weights are symmetric about the middle one, so taps 4, 5 and 6 are compared with entries
    // 2, 1 and 0. The sum is 2 * 0.402666 + 0.244669, about 1.05, which means that each pass
    // brightens the image by five percent.
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(w[i], expected[i < 4 ? i : 6 - i], 1e-5) << i;
        sum += w[i];
    }
    EXPECT_NEAR(sum, 1.05f, 1e-5);
}

namespace {

// An input device with the pointer at (40, 30).
class PointerInput : public ScriptedInput
{
public:
    MousePoint GetMousePosition(int) override { return MousePoint{40, 30}; }
};

// Filled by the overlay drawer. Its lambda captures nothing, so results go out through these
// globals and the fixture is reached through a static pointer.
std::vector<QuadVertex> g_atOverlay;
int g_overlayCalls = 0;
uint32_t g_blendAtOverlay = 0;

} // namespace

TEST_F(RenderTargetTest, OverlaysDrawTheCursorThenTheHookThenTheSafeAreaBands)
{
    ASSERT_TRUE(StartTargets());
    PointerInput input;
    // The engine keeps a pointer to this local object, so the entry is set back to null before the
    // test returns.
    engine->Parts().inputDevices[0] = &input;
    const int cursor = MakeTexture(16, 8);
    input.SetMouseCursor(cursor, 1);
    input.SetCentreHotspot(1);
    static RenderTargetTest* self;
    self = this;
    SetOverlayDrawer([](RenderTarget& target) {
        // The hook draws nothing itself, so what it finds in the vertex buffer and the blend state
        // is what the cursor left there.
        ++g_overlayCalls;
        g_atOverlay = self->LastQuad(target, 0.35f);
        g_blendAtOverlay = self->State(GPURS_DESTBLEND);
    });
    // The configuration is the engine's copy; the bands read its margin.
    const_cast<AppConfig&>(EngineConfig()).safeAreaMargin = 5.0f;
    Calls().Clear();
    main->DrawOverlays();
    // The hook would otherwise outlive the test and use self after the fixture is gone.
    SetOverlayDrawer(nullptr);
    engine->Parts().inputDevices[0] = nullptr;

    EXPECT_EQ(g_overlayCalls, 1);
    // The cursor, moved up and left by half its size, alpha blended.
    ASSERT_EQ(g_atOverlay.size(), 4u);
    // The pointer is at (40, 30) and the cursor is 16x8, so its corner is at 40 - 8 = 32 and 30 -
    // 4 = 26.
    EXPECT_NEAR(g_atOverlay[0].x, 32.0f, 1e-3);
    EXPECT_NEAR(g_atOverlay[0].y, 26.0f, 1e-3);
    EXPECT_EQ(g_blendAtOverlay, uint32_t(GPUBLEND_INVSRCALPHA));
    // Then four bands, multiplying, the last along the bottom: int(128 - 6.4) = 121.
    EXPECT_EQ(Calls().Count(Sent::Draw), 5u);
    EXPECT_EQ(State(GPURS_DESTBLEND), uint32_t(GPUBLEND_INVSRCCOLOR));
    // The bottom band is drawn last, so it is the quad still found at the end of the buffer.
    const std::vector<QuadVertex> bottom = LastQuad(*main, 0.35f);
    EXPECT_NEAR(bottom[0].y, 121.0f, 1e-3);
    EXPECT_NEAR(bottom[3].x, 256.0f, 1e-3);

    int guiCalls = 0;
    static int* calls;
    calls = &guiCalls;
    SetGuiDrawer([](RenderTarget&) { ++*calls; });
    main->EndFrame();
    SetGuiDrawer(nullptr);
    // With the drawer removed EndFrame must still work, and the count stays at 1.
    main->EndFrame();
    EXPECT_EQ(guiCalls, 1);
}

TEST_F(RenderTargetTest, SixteenSlotsAndACopyTextureIdThePurgeGaveAway)
{
    ASSERT_TRUE(StartTargets(64, 48));
    std::vector<RenderTarget*> made;
    // Takes every slot that is left, so the next target finds the table full.
    for (int i = 1; i < kRenderTargetSlots; ++i) // the "Main RT" holds the first slot
        made.push_back(CreateRenderTarget("T" + std::to_string(i), 8, 8, kTargetOffscreen));
    RenderTarget* unlisted = CreateRenderTarget("Unlisted", 8, 8, kTargetOffscreen);
    // A full table does not stop a target from being made: it works without a slot and reports -1.
    EXPECT_EQ(unlisted->Slot(), -1);
    EXPECT_EQ(RenderTargetAt(0), main);
    EXPECT_EQ(RenderTargetAt(kRenderTargetSlots - 1), made.back());
    delete made.back();
    EXPECT_EQ(RenderTargetAt(kRenderTargetSlots - 1), nullptr);
    // Removes the pointer just deleted, so the loop at the end does not delete it a second time.
    made.pop_back();
    delete unlisted;

    // The copy texture deleted behind the target's back (a resource purge), its id then taken
    // by another texture: the target makes a new copy and leaves the other texture alone.
    const int copy = main->CopyToTexture();
    ASSERT_NE(copy, 0);
    DeleteTexture(copy);
    const int other = MakeTexture(4, 4);
    // The checks below prove something only if the freed id really was handed out again, so the
    // test stops here if it was not.
    ASSERT_EQ(other, copy);
    const int again = main->CopyToTexture();
    EXPECT_NE(again, 0);
    // The target has to notice that the id no longer names its own copy. Trusting the number alone
    // would make it copy the image into the other texture.
    EXPECT_NE(again, other);
    EXPECT_EQ(GetTextureWidth(other), 4);
    // Targets made with CreateRenderTarget belong to the caller, while the main one stays with the
    // engine.
    for (RenderTarget* target : made)
        delete target;
}
