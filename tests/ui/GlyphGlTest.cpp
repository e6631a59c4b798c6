// A line of the tool's "Common/MainFont" drawn in white on black through the glyph quad batch
// on the GL back end (no multisampling): every pixel must be the glyph sheet's texel (the
// sheet decoded by the engine's PNG reader) at the pen positions of the pair table, composited
// with premultiplied blending where kerned cells overlap.
#include "platform/gpu/GpuTestDevice.h"
#include "render/PngFile.h"
#include "ui/QuadBatch2D.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#ifdef ZYFOR_DEMO_STAGING

namespace {

// Side in pixels of the square target. The device, the size told to the glyph batch and the
// expected picture all use it, so they have to change together.
constexpr uint32_t kTarget = 256;

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Glyph quads straight to the test device, with a stand-in for the glyph shader: the texel
// times the vertex colour.
class TestGlyphRenderer : public GlyphRenderer
{
public:
    explicit TestGlyphRenderer(GpuTestDevice& device) : dev_(device)
    {
        // The position passes through untransformed, so the vertices must already be in clip
        // space; the declaration's three floats get w = 1. Texture coordinates arrive as 16-bit
        // integers where 4095 stands for the sheet's far edge, hence the division.
        vs_ = dev_.Vs("struct VS_IN{float4 Pos:POSITION0; float4 Col:COLOR0; float2 Tex:TEXCOORD0;};\n"
                      "struct VS_OUT{float4 Pos:POSITION0; float4 Col:COLOR0; float2 Tex:TEXCOORD0;};\n"
                      "VS_OUT main(VS_IN In){VS_OUT Out; Out.Pos=In.Pos; Out.Col=In.Col;"
                      " Out.Tex=In.Tex/4095.0; return Out;}\n");
        ps_ = dev_.Ps(
            "sampler Sheet:register(s0);\n"
            "float4 main(float4 Col:COLOR0, float2 Tex:TEXCOORD0):COLOR{return tex2D(Sheet,Tex)*Col;}\n");
        // The offsets add up to a 32-byte vertex, which has to agree with GlyphVertex, whose size
        // is the stride of the draw. The shader above reads only the position, the colour and the
        // first texture coordinate.
        decl_ = dev_.Decl({{0, 0, GPUDECLTYPE_FLOAT3, 0, GPUDECLUSAGE_POSITION, 0},
                           {0, 12, GPUDECLTYPE_UBYTE4, 0, GPUDECLUSAGE_NORMAL, 0},
                           {0, 16, GPUDECLTYPE_UBYTE4, 0, GPUDECLUSAGE_NORMAL, 1},
                           {0, 20, GPUDECLTYPE_D3DCOLOR, 0, GPUDECLUSAGE_COLOR, 0},
                           {0, 24, GPUDECLTYPE_SHORT2, 0, GPUDECLUSAGE_TEXCOORD, 0},
                           {0, 28, GPUDECLTYPE_SHORT2, 0, GPUDECLUSAGE_TEXCOORD, 1}});
    }
    // The target is ignored: the test passes null to DrawTextAligned and draws into the device's
    // own back buffer.
    void TargetSize(RenderTarget*, float& width, float& height) override
    {
        width = float(kTarget);
        height = float(kTarget);
    }
    void BeginGlyphs(const Font&) override
    {
        dev_->SetVertexShader(vs_);
        dev_->SetPixelShader(ps_);
        dev_->SetVertexDeclaration(decl_);
        dev_->SetTexture(0, sheet);
        // Point sampling returns one whole texel for each pixel; filtering would mix neighbours
        // and the comparison with the sheet would fail.
        dev_->SetSamplerState(0, GPUSAMP_MINFILTER, GPUTEXF_POINT);
        dev_->SetSamplerState(0, GPUSAMP_MAGFILTER, GPUTEXF_POINT);
        dev_->SetSamplerState(0, GPUSAMP_MIPFILTER, GPUTEXF_NONE);
        dev_->SetRenderState(GPURS_ZENABLE, GPUZB_FALSE);
        dev_->SetRenderState(GPURS_ALPHABLENDENABLE, 1);
        // The sheet's colours are already multiplied by alpha, so the source is added whole and
        // only the destination is scaled by one minus alpha. The expected picture is computed with
        // the same formula.
        dev_->SetRenderState(GPURS_SRCBLEND, GPUBLEND_ONE);
        dev_->SetRenderState(GPURS_DESTBLEND, GPUBLEND_INVSRCALPHA);
        dev_->SetRenderState(GPURS_CULLMODE, GPUCULL_CCW);
    }
    bool DrawGlyphQuads(const GlyphVertex* vertices, int quadCount) override
    {
        // The call counts triangles, not vertices: one quad is two triangles, or six vertices, in
        // the list.
        EXPECT_EQ(
            dev_->DrawPrimitiveUP(GPUPT_TRIANGLELIST, uint32_t(quadCount) * 2, vertices, sizeof(GlyphVertex)),
            GPU_OK);
        return true;
    }
    void FillRect(RenderTarget*, int, int, int, int, ArgbColour, int) override {}

    // Set by the test once the sheet is decoded, and needed before any text is drawn, since
    // BeginGlyphs binds it.
    GpuTexture* sheet = nullptr;

private:
    GpuTestDevice& dev_;
    GpuVertexShader* vs_ = nullptr;
    GpuPixelShader* ps_ = nullptr;
    GpuVertexDeclaration* decl_ = nullptr;
};

TEST(GlyphGl, MainFontLineIsItsSheetTexelsAtThePairAdvances)
{
    GpuTestDevice dev;
    if (!dev.Open("GL", kTarget))
        GTEST_SKIP() << "no GL 4.5 context here";
    const std::string base = std::string(ZYFOR_DEMO_STAGING) + "/Common/MainFont";
    std::vector<uint8_t> qgl = ReadAll(base + ".QGL");
    std::vector<uint8_t> png = ReadAll(base + ".png");
    auto font = std::make_unique<BatchedFont>();
    ASSERT_TRUE(ReadFontMetrics(*font, qgl.data(), qgl.size()));
    int w = 0, h = 0, alphaClass = 0;
    std::vector<uint32_t> sheet;
    ASSERT_EQ(DecodePng(png.data(), png.size(), w, h, alphaClass, sheet), PngError::None);
    // LoadFont is bypassed here and ReadFontMetrics reads only the ".QGL" data, so the inverse
    // sheet sizes come from the decoded image.
    font->invTexWidth = 1.0f / float(w);
    font->invTexHeight = 1.0f / float(h);

    TestGlyphRenderer renderer(dev);
    ASSERT_EQ(
        dev->CreateTexture(uint32_t(w), uint32_t(h), 1, 0, GPUFMT_A8R8G8B8, GPUPOOL_MANAGED, &renderer.sheet),
        GPU_OK);
    dev.Keep(renderer.sheet);
    GpuLockedRect lr;
    ASSERT_EQ(renderer.sheet->LockRect(0, &lr, nullptr, 0), GPU_OK);
    // Copied row by row because the texture's pitch may be larger than the width times 4.
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.bits) + size_t(y) * size_t(lr.pitch),
                    &sheet[size_t(y) * size_t(w)], size_t(w) * 4);
    ASSERT_EQ(renderer.sheet->UnlockRect(0), GPU_OK);

    // Opaque black, the same value the expected picture starts from.
    dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    SetGlyphRenderer(&renderer);
    const std::u16string text = u"AVAWTo Ty \"Wolf\" \u00C9t\u00E9 L'Yak";
    const int left = 3, top = 5;
    DrawTextAligned(nullptr, *font, left, text, 0x80, top);
    // Unset while the renderer, a local object, is still alive, so no pointer to it outlasts the
    // test.
    SetGlyphRenderer(nullptr);

    // The expected picture: each cell's texels at its pen, later cells composited over earlier.
    std::vector<uint32_t> expected(size_t(kTarget) * kTarget, 0xFF000000u);
    int pen = left;
    for (size_t i = 0; i < text.size(); ++i) {
        const int c = text[i];
        // Past the last character the partner is 0, the pair table's end-of-text entry.
        const int next = i + 1 < text.size() ? text[i + 1] : 0;
        const GlyphRect& g = font->Glyph(c);
        // A space draws no cell, but the pen below still moves by its pair advance.
        if (c != 32) {
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x) {
                    const uint32_t s = sheet[size_t(g.y + y) * size_t(w) + size_t(g.x + x)];
                    uint32_t& d = expected[size_t(top + y) * kTarget + size_t(pen + x)];
                    const uint32_t a = s >> 24;
                    uint32_t out = 0;
                    for (int shift = 0; shift < 32; shift += 8) {
                        const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                        // Source plus destination times (255 - a) / 255, rounded to nearest and
                        // capped at 255. Texel 0x80808080 over opaque black gives colour 128 + 127
                        // / 255 = 128 and alpha 128 + 32512 / 255 = 255.
                        out |= std::min(255u, sc + (dc * (255 - a) + 127) / 255) << shift;
                    }
                    d = out;
                }
        }
        pen += font->PairAdvance(c, next);
    }
    // A line wider than the target would be clipped when drawn, but in the expected picture its
    // cells would run on into the next row.
    ASSERT_LT(pen, int(kTarget));

    std::vector<uint32_t> drawn = dev.BackBufferPixels();
    ASSERT_EQ(drawn.size(), expected.size());
    int wrong = 0, lit = 0;
    for (uint32_t y = 0; y < kTarget; ++y)
        for (uint32_t x = 0; x < kTarget; ++x) {
            // Alpha is forced to 255 on both sides, so only the colours are compared.
            const uint32_t got = drawn[y * kTarget + x] | 0xFF000000u;
            const uint32_t want = expected[y * kTarget + x] | 0xFF000000u;
            // One channel is enough to count bright pixels, as the text is white on black.
            lit += (want & 0xFF) > 128;
            // A tolerance of 1 leaves room for the GPU's rounding in the blend. The counter goes
            // up at each mismatch, but only the first five are printed.
            if (!Near(got, want, 1) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got << ", not " << want;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lit, 100); // the line is really there
}

} // namespace

#endif
