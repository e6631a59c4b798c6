// Render targets on the GL back end (SDL's offscreen driver): one fixed 2D scene drawn into the
// "Main RT" and read back, with every expectation worked out from where a Direct3D 9 device puts
// quads and how it blends and filters; the tint and glow passes, the multisampled pass and a
// screenshot decoded again.
#include "core/DataTestSupport.h"
#include "core/SaveStorage.h"
#include "render/Image.h"
#include "render/PngFile.h"
#include "render/RenderTarget.h"
#include "render/RenderTestSupport.h"
#include "render/TextureTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The scene has to fit this size: the 64x32 texture doubled from (10, 60) ends at x 138 and y 124,
// inside 256x128.
constexpr int kWidth = 256;
constexpr int kHeight = 128;

// Distinct texels: red 4i, green 8j, blue 0x40, opaque.
uint32_t Texel(int i, int j)
{
    // With i up to 63 and j up to 31 the channels reach 252 and 248, so no value carries into the
    // next byte. Texel(5, 5) has red 20, green 40 and blue 64, which is 0xFF142840.
    return 0xFF000040u | uint32_t(4 * i) << 16 | uint32_t(8 * j) << 8;
}

// Shift 16 gives red, 8 green, 0 blue and 24 alpha. The result is signed so that callers can
// subtract two channels and take the absolute difference.
int Channel(uint32_t pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}

class RenderTargetGlTest : public RenderEngineTest
{
protected:
    void SetUp() override
    {
        // One GL device kept for the process keeps the driver loaded for leak checks.
        if (!GlTestDeviceAvailable())
            GTEST_SKIP() << "no GL 4.5 context";
        // Has to be set before Start, which brings up the device with these settings.
        NextTestDevice().gl = true;
        if (!Start(1, kWidth, kHeight))
            GTEST_SKIP() << "no GL 4.5 context";
        main = engine->MainRenderTarget();
        ASSERT_NE(main, nullptr);
        // Every texel has its own colour, so a quad that lands one pixel off or mirrored shows up
        // in the values read back.
        Image image(64, 32, "Distinct");
        for (int j = 0; j < 32; ++j)
            for (int i = 0; i < 64; ++i)
                image.SetPixel(i, j, Texel(i, j));
        texture = CreateTextureFromImage(image, 0);
        ASSERT_NE(texture, 0);
    }

    // The target's current image, 0xAARRGGBB, rows top first.
    std::vector<uint32_t> ReadBack()
    {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(Device().Gpu()->ReadSurface(main->CurrentColourSurface(), &bytes), GPU_OK);
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        // A short read leaves the pixels zero instead of copying past the end of bytes. The failed
        // read itself is reported by an EXPECT, as an ASSERT cannot be used in a function that
        // returns a value.
        if (bytes.size() >= pixels.size() * 4)
            std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
        return pixels;
    }

    // A single-colour texture.
    int Uniform(uint32_t colour, int size = 8)
    {
        Image image(size, size, "Uniform" + std::to_string(colour));
        std::fill(image.pixels.begin(), image.pixels.end(), colour);
        // Runs after the fill so that the alpha class matches the pixels the texture is made from.
        image.ClassifyAlpha();
        return CreateTextureFromImage(image, 0);
    }

    RenderTarget* main = nullptr;
    int texture = 0;
};

#define EXPECT_CHANNELS_NEAR(actual, expected, tolerance)                                                    \
    do {                                                                                                     \
        for (int shift : {16, 8, 0})                                                                         \
            EXPECT_NEAR(Channel(actual, shift), Channel(expected, shift), tolerance) << "shift " << shift;   \
    } while (0)

// Bilinear filtering of the distinct texture at (u, v), clamped at the edges.
uint32_t Bilinear(float u, float v)
{
    // Texel centres lie at half texels, so taking off 0.5 puts whole numbers on the centres. The
    // first of 128 pixels has u = 0.5/128, which gives tu = 0.25 - 0.5 = -0.25, i0 = -1 and fu =
    // 0.75. Floor is needed here: truncation would give i0 = 0 and a negative weight.
    const float tu = u * 64.0f - 0.5f, tv = v * 32.0f - 0.5f;
    const int i0 = int(std::floor(tu)), j0 = int(std::floor(tv));
    const float fu = tu - float(i0), fv = tv - float(j0);
    // The clamp turns neighbours outside the texture, such as i0 = -1 above, into the edge texel,
    // so the border keeps its colour.
    auto texel = [](int i, int j) { return Texel(std::clamp(i, 0, 63), std::clamp(j, 0, 31)); };
    uint32_t out = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        const float a =
            float(Channel(texel(i0, j0), shift)) * (1 - fu) + float(Channel(texel(i0 + 1, j0), shift)) * fu;
        const float b = float(Channel(texel(i0, j0 + 1), shift)) * (1 - fu) +
                        float(Channel(texel(i0 + 1, j0 + 1), shift)) * fu;
        out |= uint32_t(std::lround(a * (1 - fv) + b * fv)) << shift;
    }
    return out;
}

} // namespace

// The whole scene is drawn in one pass and read back once. The areas do not overlap, apart from
// the pairs stacked on purpose, so each one can be checked without regard to the others.
TEST_F(RenderTargetGlTest, FixedSceneLandsOnThePixelsTheFormulasGive)
{
    const uint32_t clear = 0xFF000000u;
    main->Begin(clear);
    main->DrawTexture(10.0f, 20.0f, texture, ColourWhite, kBlendOff, 0);
    // A negative width mirrors the picture but does not move it: columns 100 to 131 are covered,
    // and source column 31 lands on column 100.
    main->DrawTextureRect(IntRect{100, 20, -32, 32}, IntRect{0, 0, 32, 32}, texture, ColourWhite, kBlendOff,
                          0);
    main->DrawTextureScaled(10.0f, 60.0f, 2.0f, 2.0f, texture, ColourWhite, kBlendOff, 0);
    // Alpha blend of a half-transparent texture over a known background.
    const uint32_t background = 0xFF204080u, source = 0x80C06010u;
    main->FillRectColour(IntRect{150, 60, 20, 20}, background, kBlendOff);
    main->DrawTexture(150.0f, 60.0f, Uniform(source), ColourWhite, kBlendAlpha, 0);
    main->FillRectGradient(IntRect{180, 60, 16, 40}, 0xFF000000u, 0xFF000000u, 0xFF00C800u, 0xFF00C800u,
                           kBlendOff);
    // Colourised with colour alpha 0: the plain grey.
    main->DrawTexture(150.0f, 20.0f, texture, 0x00FF0000u, kBlendOff, 1);
    // Queue 2 over queue 1; within a queue the gradient comes last.
    const IntRect a{220, 60, 16, 16}, b{220, 80, 16, 16}, source16{0, 0, 16, 16};
    // Both pairs are queued in the opposite order to the one expected on screen, so the result can
    // only come from the queue numbers and the sorting inside a queue, not from the order of the
    // calls.
    main->QueueTextureRect(2, a, source16, texture, ColourWhite, kBlendOff);
    main->QueueGradientRect(1, a, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, kBlendOff);
    main->QueueGradientRect(3, b, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, kBlendOff);
    main->QueueTextureRect(3, b, source16, texture, ColourWhite, kBlendOff);
    // End draws the queued rectangles, so the image is complete only after it.
    main->End();
    const std::vector<uint32_t> p = ReadBack();
    auto at = [&](int x, int y) { return p[size_t(y) * kWidth + size_t(x)]; };

    // Differences are counted, so a misplaced quad gives one failure and not 2048. Alpha is masked
    // out because only the colours are compared.
    int wrong = 0;
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 64; ++i)
            wrong += (at(10 + i, 20 + j) & 0xFFFFFFu) != (Texel(i, j) & 0xFFFFFFu);
    EXPECT_EQ(wrong, 0) << "unscaled texels misplaced";
    // Columns 9 and 74 and rows 19 and 52 are the first ones outside the quad. The loops run two
    // pixels past it at both ends, so the corners are covered as well.
    for (int j = 18; j < 54; ++j) {
        EXPECT_EQ(at(9, j), clear) << j;
        EXPECT_EQ(at(74, j), clear) << j;
    }
    for (int i = 8; i < 76; ++i) {
        EXPECT_EQ(at(i, 19), clear) << i;
        EXPECT_EQ(at(i, 52), clear) << i;
    }

    wrong = 0;
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i)
            wrong += (at(100 + i, 20 + j) & 0xFFFFFFu) != (Texel(31 - i, j) & 0xFFFFFFu);
    EXPECT_EQ(wrong, 0) << "mirrored texels misplaced";

    wrong = 0;
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 128; ++i) {
            // The centre of target pixel i is at (i + 0.5) / 128 of the texture's width. One step
            // of difference is allowed for the precision of the GPU's filter.
            const uint32_t want = Bilinear((float(i) + 0.5f) / 128.0f, (float(j) + 0.5f) / 64.0f);
            for (int shift : {16, 8, 0})
                wrong += std::abs(Channel(at(10 + i, 60 + j), shift) - Channel(want, shift)) > 1;
        }
    EXPECT_EQ(wrong, 0) << "scaled texels are not the linear mix";

    // Source alpha 0x80 is 128/255, about 0.502. For red that gives 192 * 0.502 + 32 * 0.498,
    // about 112.3.
    const float alpha = 128.0f / 255.0f;
    for (int shift : {16, 8, 0}) {
        const float want =
            float(Channel(source, shift)) * alpha + float(Channel(background, shift)) * (1 - alpha);
        EXPECT_NEAR(Channel(at(154, 64), shift), want, 1.0) << shift;
    }
    // Outside the 8x8 texture the background is left.
    EXPECT_EQ(at(160, 70), background);

    // The quad's top edge lies 0.35 pixels before its first row's sampling point, so row j is (j +
    // 0.35) / 40 of the way down. Green runs from 1.75 in row 0 to 196.75 in row 39 and never
    // quite reaches 0 or 200.
    for (int j = 0; j < 40; ++j)
        EXPECT_NEAR(Channel(at(188, 60 + j), 8), 200.0f * (float(j) + 0.35f) / 40.0f, 1.0) << j;

    for (int j = 0; j < 32; j += 3)
        for (int i = 0; i < 64; i += 5) {
            const uint32_t t = Texel(i, j);
            // Texel (5, 3) is red 20, green 24 and blue 64: 5.98 + 14.09 + 7.30 gives a grey of
            // about 27.4 in all three channels.
            const float grey = 0.299f * float(Channel(t, 16)) + 0.587f * float(Channel(t, 8)) +
                               0.114f * float(Channel(t, 0));
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(Channel(at(150 + i, 20 + j), shift), grey, 1.0) << i << "," << j;
        }

    // Both points are five pixels into their squares. The first shows the texture of queue 2 over
    // the gradient of queue 1, the second the gradient over the texture of the same queue.
    EXPECT_EQ(at(225, 65) & 0xFFFFFFu, Texel(5, 5) & 0xFFFFFFu);
    EXPECT_EQ(at(225, 85), 0xFFFF0000u);
}

TEST_F(RenderTargetGlTest, TintAmountZeroKeepsTheImageAndOneGivesTintTimesIntensity)
{
    main->Begin(0xFF000000u);
    main->DrawTexture(10.0f, 20.0f, texture, ColourWhite, kBlendOff, 0);
    main->End();
    const std::vector<uint32_t> before = ReadBack();
    // Even with amount 0 the pass has to report success. Its result may differ from the source by
    // one step, for rounding.
    ASSERT_EQ(main->ApplyPostEffect(0.0f, 0xFF80C0FFu), 1);
    const std::vector<uint32_t> kept = ReadBack();
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
        for (int shift : {16, 8, 0})
            changed += std::abs(Channel(kept[i], shift) - Channel(before[i], shift)) > 1;
    EXPECT_EQ(changed, 0);

    const uint32_t tint = 0xFF80C0FFu;
    // This pass works on the result of the one before, which was just shown to match the original
    // image, so the source texels still give the expected values.
    ASSERT_EQ(main->ApplyPostEffect(1.0f, tint), 1);
    const std::vector<uint32_t> tinted = ReadBack();
    for (int j = 0; j < 32; j += 7)
        for (int i = 0; i < 64; i += 9) {
            const uint32_t t = Texel(i, j);
            // Texel (0, 0) has only blue 64, so its intensity is 7.296 / 255, about 0.0286. The
            // tint of 128, 192 and 255 then becomes about 3.7, 5.5 and 7.3.
            const float intensity = (0.299f * float(Channel(t, 16)) + 0.587f * float(Channel(t, 8)) +
                                     0.114f * float(Channel(t, 0))) /
                                    255.0f;
            const uint32_t got = tinted[size_t(20 + j) * kWidth + size_t(10 + i)];
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(Channel(got, shift), float(Channel(tint, shift)) * intensity, 1.0)
                    << i << "," << j;
        }
}

TEST_F(RenderTargetGlTest, GlowAddsTheTransparentPartTwiceBlurredAndLeavesOpaqueAlone)
{
    // Two partly transparent colours and an opaque one, for which 1 - a is 0 and the gain exactly
    // 1.
    for (const uint32_t colour : {0x80643C14u, 0x40201008u, 0xFF643C14u}) {
        SCOPED_TRACE(colour);
        // The whole target uniform, written without blending: alpha as given.
        main->Begin(colour);
        main->End();
        main->ApplyBlur();
        const std::vector<uint32_t> p = ReadBack();
        const float a = float(colour >> 24) / 255.0f;
        // Blurring a uniform image changes only its brightness: the seven weights of a pass sum to
        // 1.05, and four passes give 1.05^4, about 1.2155. With alpha 0x80 the gain is 1 + 2 *
        // 1.2155 * 0.498, about 2.21, which takes red from 100 to about 221.
        const float gain = 1.0f + 2.0f * std::pow(1.05f, 4.0f) * (1.0f - a);
        for (int shift : {16, 8, 0}) {
            const float want = std::min(255.0f, float(Channel(colour, shift)) * gain);
            // Each of the four blur passes stores 8 bits (within half a step, then scaled by the
            // passes after it), and the sum is doubled: up to about 4.3 off.
            EXPECT_NEAR(Channel(p[size_t(kHeight / 2) * kWidth + kWidth / 2], shift), want, 4.5) << shift;
        }
    }
}

TEST_F(RenderTargetGlTest, MultisampledPassResolvesEdgesBetweenColoursAndThePlainPassDoesNot)
{
    // White over the upper left half of the target. The diagonal edge crosses pixels partway,
    // which is where a resolve has to mix white with the black background.
    const ColouredVertex triangle[3] = {
        {-1.0f, 1.0f, 0.0f, 0xFFFFFFFFu}, {1.0f, 1.0f, 0.0f, 0xFFFFFFFFu}, {-1.0f, -1.0f, 0.0f, 0xFFFFFFFFu}};
    auto between = [&](bool multisample) {
        if (multisample)
            main->BeginClear(0xFF000000u);
        else
            main->Begin(0xFF000000u);
        main->DrawPrimitives(2, triangle, 1, 0);
        main->End();
        const std::vector<uint32_t> p = ReadBack();
        // Counts pixels that are neither black nor white. Red alone is enough, since both colours
        // are grey levels.
        return std::count_if(p.begin(), p.end(), [](uint32_t c) {
            const int r = Channel(c, 16);
            return r > 0 && r < 255;
        });
    };
    // The cast is unchecked and relies on the engine's main target being a DeviceRenderTarget.
    auto* target = static_cast<DeviceRenderTarget*>(main);
    ASSERT_NE(target->MultisampledSurface(), nullptr);
    EXPECT_GT(between(true), 0);
    EXPECT_EQ(between(false), 0);
}

TEST_F(RenderTargetGlTest, ScreenshotDecodesToTheReadBackPixels)
{
    datatest::ScratchFolder folder;
    SaveStorage* storage = new SaveStorage(folder.Root());
    SaveStorage* old = engine->Parts().saveStorage;
    // The engine borrows the scratch storage for the two screenshots. Only EXPECT checks may stand
    // between here and the restore: an ASSERT would return early and leave the engine holding this
    // storage after its folder has gone.
    engine->Parts().saveStorage = storage;
    main->Begin(0x80102030u); // an alpha the picture must not carry
    main->DrawTexture(10.0f, 20.0f, texture, ColourWhite, kBlendOff, 0);
    main->End();
    const std::vector<uint32_t> pixels = ReadBack();
    EXPECT_EQ(main->SaveScreenshot(), 1);
    // The same picture again has to take the next number and leave the first file alone.
    EXPECT_EQ(main->SaveScreenshot(), 1);
    engine->Parts().saveStorage = old;
    delete storage;

    const std::filesystem::path dumps = folder.Path("ScreenDumps");
    // The folder must be open to its owner and to nobody else.
    EXPECT_EQ(std::filesystem::status(dumps).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_TRUE(std::filesystem::exists(dumps / "RenderDeviceTest002.PNG"));
    std::ifstream file(dumps / "RenderDeviceTest001.PNG", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    int w = 0, h = 0, alphaClass = -1;
    std::vector<uint32_t> decoded;
    ASSERT_EQ(DecodePng(png.data(), png.size(), w, h, alphaClass, decoded), PngError::None);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_EQ(alphaClass, int(kAlphaOpaque));
    ASSERT_EQ(decoded.size(), pixels.size());
    int wrong = 0;
    // The picture keeps the colours and forces alpha to 255, so the cleared pixels 0x80102030 have
    // to come back as 0xFF102030.
    for (size_t i = 0; i < pixels.size(); ++i)
        wrong += decoded[i] != (pixels[i] | 0xFF000000u);
    EXPECT_EQ(wrong, 0);
}

TEST_F(RenderTargetGlTest, TheFinalCopyPutsTheMainTargetOnTheBackBufferPixelForPixel)
{
    main->BeginClear(0xFF204060u);
    main->DrawTexture(10.0f, 20.0f, texture, ColourWhite, kBlendOff, 0);
    // Four different corner colours make neighbouring pixels differ, so a copy that is shifted or
    // filtered would not match.
    main->FillRectGradient(IntRect{100, 10, 50, 100}, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                           kBlendOff);
    main->End();
    const std::vector<uint32_t> drawn = ReadBack();
    // Called directly and not through Frame, so the back buffer is read before it is presented.
    CopyMainTargetToBackBuffer(*engine);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(Device().Gpu()->ReadSurface(Device().BackBuffer(), &bytes), GPU_OK);
    ASSERT_GE(bytes.size(), drawn.size() * 4);
    int wrong = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        uint32_t shown;
        std::memcpy(&shown, &bytes[i * 4], 4);
        wrong += (shown & 0xFFFFFFu) != (drawn[i] & 0xFFFFFFu);
    }
    EXPECT_EQ(wrong, 0);
    // A normal frame must still succeed after the extra copy.
    EXPECT_EQ(engine->Frame(nullptr, 0), 1);
}
