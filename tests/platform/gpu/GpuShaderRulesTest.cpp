// What the shader pipeline must accept as Direct3D 9 does (constants declared in any register
// order, pixel inputs the vertex shader leaves out, any semantics, HLSL's fmod), with the same
// verdict on both back ends; the pixels are checked on GL.
#include "GpuTestDevice.h"

#include "platform/gpu/GpuShaderTranslate.h"

namespace {

// Each test draws one quad over the whole 16 x 16 target and judges the shader by the centre
// pixel, so geometry and edges play no part in the result.
class GpuShaderRules : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (!dev.Open(GetParam()))
            GTEST_SKIP() << "no " << GetParam() << " device here";
        // The clear below covers the colour target only, so depth testing is off to keep whatever
        // the depth buffer holds from rejecting the quad.
        dev->SetRenderState(GPURS_ZENABLE, GPUZB_FALSE);
        // Black makes a draw that left no picture differ from the colours the tests expect.
        dev->Clear(0, nullptr, GPUCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // The layout follows GpuTestVertex: three floats fill bytes 0 to 11, so the colour starts
        // at byte 12. Decl adds the end marker itself.
        decl = dev.Decl({{0, 0, GPUDECLTYPE_FLOAT3, 0, GPUDECLUSAGE_POSITION, 0},
                         {0, 12, GPUDECLTYPE_D3DCOLOR, 0, GPUDECLUSAGE_COLOR, 0}});
    }

    // Links the pair through the layer's call, then draws the whole target with it; true when
    // the draw was made (not skipped).
    bool LinkAndDraw(GpuVertexShader* vs, GpuPixelShader* ps)
    {
        // Vs and Ps record a failure but still return null, so a shader that could not be created
        // ends here instead of reaching the link call.
        if (!vs || !ps)
            return false;
        std::string error;
        EXPECT_EQ(dev->LinkShaders(vs, ps, &error), GPU_OK) << error;
        // Read after the link and before the draw: if the draw had to link the pair again, the
        // count would move and the check below would fail.
        uint64_t links = dev->GetStats().programLinks;
        dev->SetVertexShader(vs);
        dev->SetPixelShader(ps);
        dev->SetVertexDeclaration(decl);
        // DrawQuad already expects a success code; the counter additionally tells a draw that was
        // made from one that was skipped.
        uint64_t draws = dev->GetStats().draws;
        // The extent matches the default size of Open, so the quad covers all of the target. Its
        // white colour leaves shaders that multiply by vertex colour unchanged.
        dev.DrawQuad(0, 0, 16, 16, 0.5f, 0xFFFFFFFF);
        // The draw finds the program the link call made.
        EXPECT_EQ(dev->GetStats().programLinks, links);
        return dev->GetStats().draws == draws + 1;
    }

    // The centre pixel on GL (0 on the null back end, which draws no picture).
    uint32_t Centre() { return dev.IsGl() ? dev.Pixel(8, 8) & 0xFFFFFF : 0; }

    GpuTestDevice dev;
    // Kept by dev, which releases it; the fixture must not.
    GpuVertexDeclaration* decl = nullptr;
};

INSTANTIATE_TEST_SUITE_P(BackEnds, GpuShaderRules, ::testing::Values("Null", "GL"));

// Writes a position and nothing else, so a pixel shader paired with it gets no varying from the
// vertex stage.
const char* kPlainVs = "float4 main(float4 Pos:POSITION0):POSITION0{return Pos;}\n";

TEST_P(GpuShaderRules, ConstantsDeclaredOutOfRegisterOrderReadTheirRegisters)
{
    // The declaration order is c0, c30, c8. Constants laid out in that order instead of by
    // register would give the matrix at c8 wrong values and move the quad.
    GpuVertexShader* vs =
        dev.Vs("uniform float4x4\tProj:register(c0);\nuniform float4\t\tUVOffset:register(c30);\n"
               "uniform float4x4 ModelToWorld:register(c8);\n"
               "float4 main(float4 Pos:POSITION0):POSITION0"
               "{return mul(mul(Pos,ModelToWorld),Proj)+UVOffset;}\n");
    GpuPixelShader* ps = dev.Ps("uniform float4 A:register(c30);\nuniform float4 B:register(c8);\n"
                                "uniform float4 C:register(c11);\nuniform float4 D:register(c0);\n"
                                "float4 main():COLOR{return float4(A.x,B.y,C.z,D.w);}\n");
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(ps, nullptr);
    // An identity matrix is its own transpose, so the test does not depend on whether rows or
    // columns fill the registers.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float zero[4] = {0, 0, 0, 0};
    // A float4x4 takes four registers, so this fills c0 to c3 and the next call c8 to c11.
    dev->SetVertexShaderConstantF(0, identity, 4);
    dev->SetVertexShaderConstantF(8, identity, 4);
    dev->SetVertexShaderConstantF(30, zero, 1);
    // Each register holds a value unlike its neighbours', so a shifted read shows.
    for (uint32_t r = 0; r < 40; ++r) {
        const float decoy[4] = {1, 1, 1, 0};
        dev->SetPixelShaderConstantF(r, decoy, 1);
    }
    // Only the channel that the shader reads from each register is distinctive: x of c30, y of c8
    // and z of c11. Reading a neighbour or a swapped register gives 1 there, which shows as FF.
    const float a[4] = {0.25f, 1, 1, 1}, b[4] = {1, 0.5f, 1, 1}, c[4] = {1, 1, 0.75f, 1}, d[4] = {1, 1, 1, 1};
    dev->SetPixelShaderConstantF(30, a, 1);
    dev->SetPixelShaderConstantF(8, b, 1);
    dev->SetPixelShaderConstantF(11, c, 1);
    dev->SetPixelShaderConstantF(0, d, 1);
    ASSERT_TRUE(LinkAndDraw(vs, ps));
    if (dev.IsGl()) {
        // 0.25, 0.5 and 0.75 of 255 are about 64, 128 and 191, which is 40, 80 and BF in hex.
        EXPECT_TRUE(Near(Centre(), 0x4080BF)) << std::hex << Centre();
    }
}

TEST_P(GpuShaderRules, ConstantsThatCannotBeMadeAreRefusedOnBothBackEnds)
{
    // The matrix at c8 fills c8 to c11, so X at c11 lands on its last row. The array at c2 fills
    // c2 to c5, so X at c4 lies inside it. Pixel shader 3.0 has float registers c0 to c223, so
    // c224 is the first one past the end.
    struct Case
    {
        const char* name;
        const char* profile;
        const char* text;
    } cases[] = {
        {"a register inside a matrix", "ps_3_0",
         "float4x4 M:register(c8);\nfloat4 X:register(c11);\nfloat4 main():COLOR{return M[0]+X;}\n"},
        {"an array over another constant", "vs_3_0",
         "float4 W[4]:register(c2);\nfloat4 X:register(c4);\n"
         "float4 main(float4 P:POSITION0):POSITION0{return P+W[3]+X;}\n"},
        {"beyond the pixel registers", "ps_3_0",
         "float4 X:register(c224);\nfloat4 main():COLOR{return X;}\n"},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> code;
        std::string errors;
        // The compiler is expected to accept these texts; the refusal has to come from the
        // analysis of the compiled code, which is why compiling is asserted first.
        ASSERT_TRUE(GpuCompileShader(c.text, std::strlen(c.text), "main", c.profile, &code, &errors))
            << c.name << ": " << errors;
        GpuTranslatedShader analysed;
        EXPECT_FALSE(GpuAnalyseShader(c.profile[0] == 'v', code.data(), code.size(), &analysed)) << c.name;
        // The analysis must say why it refused, as creation below gives only a result code.
        EXPECT_FALSE(analysed.error.empty()) << c.name;
        GpuResult r;
        if (c.profile[0] == 'v') {
            GpuVertexShader* vs = nullptr;
            r = dev->CreateVertexShader(code.data(), code.size(), &vs);
            // A refused creation must leave the output pointer null, so a caller never holds half
            // a shader.
            EXPECT_EQ(vs, nullptr);
        } else {
            GpuPixelShader* ps = nullptr;
            r = dev->CreatePixelShader(code.data(), code.size(), &ps);
            EXPECT_EQ(ps, nullptr);
        }
        // The null back end has to refuse as GL does, otherwise a shader could pass tests without
        // graphics and fail on screen.
        EXPECT_EQ(r, GPUERR_INVALIDCALL) << c.name;
    }
}

TEST_P(GpuShaderRules, PixelInputsTheVertexShaderLeavesOutReadZero)
{
    // TEXCOORD3 is not written, TEXCOORD1 is written narrower and TEXCOORD2 wider than read.
    GpuVertexShader* vs =
        dev.Vs("struct O{float4 P:POSITION0; float4 C:COLOR0; float2 T1:TEXCOORD1; float4 T2:TEXCOORD2;};\n"
               "O main(float4 Pos:POSITION0){O o; o.P=Pos; o.C=float4(0,0,0.5,1); o.T1=float2(0.5,0.25);"
               " o.T2=float4(0.125,0.125,7,7); return o;}\n");
    // Red is 0.5+0.125 = 0.625. Green is 0.25+0+0+0.125 = 0.375, as the missing z and w of T1 read
    // zero. Blue is 0.5 plus four zeros from the unwritten TEXCOORD3. The two 7s in T2 have no
    // place in the narrower input and must not leak into any channel.
    GpuPixelShader* ps = dev.Ps(
        "float4 main(float4 C:COLOR0, float4 T1:TEXCOORD1, float2 T2:TEXCOORD2, float4 T3:TEXCOORD3):COLOR"
        "{return float4(T1.x+T2.x, T1.y+T1.z+T1.w+T2.y, C.b+T3.x+T3.y+T3.z+T3.w, 1);}\n");
    ASSERT_TRUE(LinkAndDraw(vs, ps));
    if (dev.IsGl()) {
        // 0.625, 0.375 and 0.5 of 255 are about 159, 96 and 128, which is 9F, 60 and 80 in hex.
        EXPECT_TRUE(Near(Centre(), 0x9F6080)) << std::hex << Centre();
    }
}

TEST_P(GpuShaderRules, AnySemanticsPassThroughCompactLocations)
{
    // Both stages are built from this one string, so their declarations cannot drift apart when it
    // is edited.
    const char* io = "float4 T:TEXCOORD15; float4 C:COLOR3; float3 B:BINORMAL1; float2 P:POSITION4;";
    GpuVertexShader* vs =
        dev.Vs(std::string("struct O{float4 Pos:POSITION0; ") + io +
               "};\nO main(float4 Pos:POSITION0){O o; o.Pos=Pos; o.T=float4(0.25,0,0,0);"
               " o.C=float4(0,0.5,0,0); o.B=float3(0,0,0.75); o.P=float2(0,0.25); return o;}\n");
    // Each varying feeds a known channel: T gives red 0.25, C and P add up to green 0.5+0.25 =
    // 0.75, and B gives blue 0.75. Mixed-up locations would change the colour.
    GpuPixelShader* ps =
        dev.Ps(std::string("struct I{") + io +
               "};\nfloat4 main(I In):COLOR{return float4(In.T.x, In.C.y+In.P.y, In.B.z, 1);}\n");
    ASSERT_TRUE(LinkAndDraw(vs, ps));
    if (dev.IsGl()) {
        EXPECT_TRUE(Near(Centre(), 0x40BFBF)) << std::hex << Centre();
    }
    // The pair's four varyings sit at locations 0..3 whatever their semantics.
    std::vector<uint32_t> code;
    // A second pixel shader is compiled here because the check needs the translated text. It reads
    // every component of all four inputs.
    std::string text = std::string("struct I{") + io +
                       "};\nfloat4 main(I In):COLOR{return In.T+In.C+In.B.xyzz+In.P.xyxy;}\n";
    ASSERT_TRUE(GpuCompileShader(text.data(), text.size(), "main", "ps_3_0", &code, nullptr));
    GpuTranslatedShader t;
    ASSERT_TRUE(GpuTranslateShader(false, code.data(), code.size(), &t)) << t.error;
    ASSERT_EQ(t.varyings.size(), 4u);
    // Finding location 3 but not 4 shows that the four inputs are packed from zero, although their
    // semantic indices run up to 15.
    EXPECT_EQ(t.glsl.find("location = 4)"), std::string::npos);
    EXPECT_NE(t.glsl.find("location = 3) in"), std::string::npos);
}

TEST_P(GpuShaderRules, FmodKeepsTheSignOfItsFirstOperand)
{
    // The first two results are negative and a colour cannot be, so they are negated to become
    // visible: fmod(-0.75, 0.5) is -0.25 and shows as 0.25.
    GpuPixelShader* ps =
        dev.Ps("uniform float4 A:register(c0);\n"
               "float4 main():COLOR{return float4(-fmod(A.x,0.5),-fmod(A.y,0.5),fmod(A.z,0.5),1);}\n");
    const float a[4] = {-0.75f, -0.3f, 0.7f, 0};
    dev->SetPixelShaderConstantF(0, a, 1);
    ASSERT_TRUE(LinkAndDraw(dev.Vs(kPlainVs), ps));
    // Truncating: (0.25, 0.3, 0.2); a floor-based mod would give (0, 0, 0.2).
    if (dev.IsGl()) {
        // 0.25, 0.3 and 0.2 of 255 are about 64, 77 and 51, which is 40, 4D and 33 in hex.
        EXPECT_TRUE(Near(Centre(), 0x404D33)) << std::hex << Centre();
    }
    ASSERT_NE(ps, nullptr);
    GpuTranslatedShader t;
    // The picture is checked on GL only, so the rest of the test inspects the patched SPIR-V,
    // which works the same on both back ends.
    const std::vector<uint32_t>& code = ps->GetFunction();
    ASSERT_TRUE(GpuAnalyseShader(false, code.data(), code.size(), &t)) << t.error;
    bool fmod = false, frem = false;
    // A SPIR-V module starts with a header of five words. The first word of each instruction holds
    // its length in words in the upper 16 bits and its opcode in the lower 16, so adding the
    // length steps to the next instruction. A valid length is at least one, so the loop advances.
    for (size_t i = 5; i < t.patched.size(); i += t.patched[i] >> 16) {
        fmod = fmod || (t.patched[i] & 0xFFFF) == 141;
        frem = frem || (t.patched[i] & 0xFFFF) == 140;
    }
    // SPIR-V's FMod takes the sign of the second operand and FRem that of the first. HLSL needs
    // the latter, so no FMod may remain.
    EXPECT_FALSE(fmod);
    EXPECT_TRUE(frem);
}

// A lit pixel shader written as the material generator writes its frame (uniform block with
// CamPosWorld at c11 before Ambient at c6, the PS_IN block, Lambert from one directional light)
// with the standard vertex shader's register order.
TEST_P(GpuShaderRules, GeneratedPixelFrameCreatesLinksAndDraws)
{
    // The normal is the constant (0,0,-1), so the lighting is the same at every pixel. UVOffset
    // reaches only the two UV outputs, which the pixel shader declares but does not use, so c30
    // needs no value here.
    GpuVertexShader* vs =
        dev.Vs("uniform float4x4\tProj:register(c0);\n"
               "uniform float4\t\tUVOffset:register(c30);\n"
               "uniform float4x4 ModelToWorld:register(c8);\n"
               "struct VS_IN\n{\nfloat4 Pos:POSITION0;\nfloat4 Col:COLOR0;\n};\n"
               "struct VS_OUT\n{\nfloat4 ProjPos:POSITION0;\nfloat4 Col:COLOR0;\n"
               "float4 NormW:TEXCOORD7;\nfloat4 PosW:TEXCOORD6;\nfloat2 UV1:TEXCOORD0;\n"
               "float2 UV2:TEXCOORD1;\n};\n"
               "VS_OUT main (VS_IN In)\n{\nVS_OUT\tOut;\n"
               "float4\tInPos=float4(In.Pos.xyz,1);\n"
               "float4\t\tWorldPos=mul(InPos,ModelToWorld);\nOut.ProjPos=mul(WorldPos,Proj);\n"
               "Out.PosW=WorldPos;\nOut.NormW=float4(0,0,-1,0);\nOut.Col=In.Col;\n"
               "Out.UV1=UVOffset.zw;\nOut.UV2=UVOffset.zw;\nreturn Out;\n}\n");
    // Members are named and ordered differently from VS_OUT, so the two blocks can be matched only
    // by semantic: Col and VertCol meet through COLOR0.
    GpuPixelShader* ps = dev.Ps(
        "uniform float4\t\tCamPosWorld:register(c11);\n"
        "uniform float4\t\tAmbient:register(c6);\nuniform float4\t\tDiffuse:register(c7);\n"
        "uniform float4\t\tLightDir_LT_DIRECTIONAL:register(c17);\n"
        "uniform float4\t\tLightCol_LT_DIRECTIONAL:register(c18);\n"
        "uniform float4\t\tMatColour:register(c0);\n"
        "struct PS_IN\n{\nfloat4 VertCol:COLOR0;\nfloat2 UV1:TEXCOORD0;\nfloat2 UV2:TEXCOORD1;\n"
        "float4 PosWorld:TEXCOORD6;\nfloat4 NormWorld:TEXCOORD7;\n};\n"
        "float4 main (PS_IN In):COLOR\n{\nfloat4\tMainPix=MatColour;\nfloat3 "
        "Normal=normalize(In.NormWorld.xyz);\n"
        "float3\tCalculatedDiffuse=0;\n{\n"
        "float Atten=saturate(dot(-Normal.xyz,LightDir_LT_DIRECTIONAL.xyz));\n"
        "float3\tThisDiffuse=(LightCol_LT_DIRECTIONAL.rgb*Atten).rgb;\nCalculatedDiffuse+=ThisDiffuse;\n}\n"
        "float3\tLighting=  (Ambient.rgb + Diffuse.rgb*CalculatedDiffuse)*In.VertCol.rgb;\n"
        "return\tfloat4(  MainPix.rgb*Lighting ,MainPix.a);\n}\n");
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    dev->SetVertexShaderConstantF(0, identity, 4);
    dev->SetVertexShaderConstantF(8, identity, 4);
    // The negated normal (0,0,1) and dir (0,0,1) have a dot product of 1, so Atten is 1 and the
    // light colour arrives undimmed.
    const float ambient[4] = {0.25f, 0.25f, 0.25f, 1}, diffuse[4] = {1, 1, 1, 1}, dir[4] = {0, 0, 1, 1},
                colour[4] = {0.5f, 0.25f, 0, 1}, white[4] = {1, 1, 1, 1}, cam[4] = {0, 0, -10, 1};
    dev->SetPixelShaderConstantF(6, ambient, 1);
    dev->SetPixelShaderConstantF(7, diffuse, 1);
    dev->SetPixelShaderConstantF(17, dir, 1);
    dev->SetPixelShaderConstantF(18, colour, 1);
    // Vertex and pixel constants are separate sets: c0 is the material colour here and the start
    // of Proj in the vertex shader, and neither call disturbs the other.
    dev->SetPixelShaderConstantF(0, white, 1);
    dev->SetPixelShaderConstantF(11, cam, 1);
    ASSERT_TRUE(LinkAndDraw(vs, ps));
    // (ambient + light colour) x white: (0.75, 0.5, 0.25).
    if (dev.IsGl()) {
        // 0.75, 0.5 and 0.25 of 255 are about 191, 128 and 64, which is BF, 80 and 40 in hex.
        EXPECT_TRUE(Near(Centre(), 0xBF8040)) << std::hex << Centre();
    }
}

TEST_P(GpuShaderRules, LinkingReportsThePairWithoutDrawing)
{
    GpuVertexShader* vs = dev.Vs(kPlainVs);
    GpuPixelShader* ps = dev.Ps("float4 main(float4 C:COLOR0):COLOR{return C;}\n");
    std::string error;
    // A missing stage is refused with a message as well as a code, so the caller can report which
    // pair failed.
    EXPECT_EQ(dev->LinkShaders(nullptr, ps, &error), GPUERR_INVALIDCALL);
    EXPECT_FALSE(error.empty());
    uint64_t draws = dev->GetStats().draws;
    // The vertex shader does not write the COLOR0 that this pixel shader reads; the pair must link
    // all the same.
    EXPECT_EQ(dev->LinkShaders(vs, ps, &error), GPU_OK) << error;
    EXPECT_EQ(dev->GetStats().draws, draws);
    // Linking again reuses the pair's program.
    uint64_t links = dev->GetStats().programLinks;
    // The error text is optional, so passing null must work.
    EXPECT_EQ(dev->LinkShaders(vs, ps, nullptr), GPU_OK);
    EXPECT_EQ(dev->GetStats().programLinks, links);
}

TEST_P(GpuShaderRules, BackEndTextServesALaterCreation)
{
    // The shader needs a constant, so the draws below also show that a shader made from saved text
    // still finds its registers.
    const std::string hlsl =
        "float4 Tint:register(c3);\nfloat4 main(float4 C:COLOR0):COLOR{return C*Tint;}\n";
    std::vector<uint32_t> code;
    ASSERT_TRUE(GpuCompileShader(hlsl.data(), hlsl.size(), "main", "ps_3_0", &code, nullptr));
    GpuPixelShader* first = nullptr;
    // Created without any text, so this shader's back end text is the reference for every row
    // below.
    ASSERT_EQ(dev->CreatePixelShader(code.data(), code.size(), &first), GPU_OK);
    dev.Keep(first);
    const std::string text = first->GetBackEndText();
    // GL keeps its GLSL; the null back end makes none.
    EXPECT_EQ(text.empty(), !dev.IsGl());
    // Every row must lead to the same working shader: the text is a shortcut and the code stays
    // the authority. On the null back end the saved text is empty, so the rows taken from it all
    // pass an empty string there.
    struct Case
    {
        const char* name;
        std::string text;
        // True when the caller vouches for the SPIR-V; it says nothing about the text, as the rows
        // with cut or refused text also set it.
        bool validated;
    } cases[] = {
        {"its own text", text, false},
        {"its own text, code known valid", text, true},
        {"no text", "", false},
        {"no text, code known valid", "", true},
        {"text of another version", text.substr(0, text.size() / 2), true},
        {"text the driver refuses", "#version 450\nbroken(" + std::string(GpuShaderTextTag()), true},
    };
    for (const Case& c : cases) {
        GpuPixelShader* ps = nullptr;
        ASSERT_EQ(dev->CreatePixelShaderWithText(code.data(), code.size(), c.text, c.validated, &ps), GPU_OK)
            << c.name;
        dev.Keep(ps);
        // Whatever text was offered, the shader must end up with the same text as the first, so an
        // unusable one is replaced and not kept.
        EXPECT_EQ(ps->GetBackEndText(), text) << c.name;
        const float tint[4] = {0, 1, 0, 1};
        dev->SetPixelShaderConstantF(3, tint, 1);
        ASSERT_TRUE(
            LinkAndDraw(dev.Vs("struct O{float4 P:POSITION0; float4 C:COLOR0;};\n"
                               "O main(float4 P:POSITION0, float4 C:COLOR0){O o; o.P=P; o.C=C; return o;}\n"),
                        ps))
            << c.name;
        // White times (0,1,0,1) is pure green. Zero and one have exact 8-bit values, so no
        // tolerance is needed here.
        if (dev.IsGl()) {
            EXPECT_EQ(Centre(), 0x00FF00u) << c.name;
        }
    }
    // Code that does not validate is refused whatever text comes with it; cut code is refused
    // even when the caller vouches for it.
    std::vector<uint32_t> broken = code;
    // Half of the words are gone, so the module breaks off early. The text passed with it below is
    // still the good one, so a back end that relied on the text alone would wrongly succeed.
    broken.resize(broken.size() / 2);
    for (bool validated : {false, true}) {
        GpuPixelShader* ps = nullptr;
        EXPECT_EQ(dev->CreatePixelShaderWithText(broken.data(), broken.size(), text, validated, &ps),
                  GPUERR_INVALIDCALL);
        EXPECT_EQ(ps, nullptr);
    }
}

TEST_P(GpuShaderRules, MultisampleCountsBeyondTheCapsAreRefused)
{
    GpuCaps caps;
    dev->GetDeviceCaps(&caps);
    // The test needs a count above the device's limit and uses 8, so a device that supports 8 has
    // nothing to refuse.
    if (caps.maxMultiSamples >= 8)
        GTEST_SKIP() << "this device takes every sample count";
    // A non-null start value lets the check below prove that the refused call itself clears the
    // pointer. It is only compared, never followed.
    GpuSurface* s = reinterpret_cast<GpuSurface*>(1);
    EXPECT_EQ(dev->CreateRenderTarget(16, 16, GPUFMT_A8R8G8B8, GPUMULTISAMPLE_8_SAMPLES, 0, false, &s),
              GPUERR_NOTAVAILABLE);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(dev->CreateDepthStencilSurface(16, 16, GPUFMT_D24S8, GPUMULTISAMPLE_8_SAMPLES, 0, false, &s),
              GPUERR_NOTAVAILABLE);
    // The counterpart to the refusals: a count within the limit must still work, so that refusing
    // everything would not pass.
    if (caps.maxMultiSamples >= 2) {
        ASSERT_EQ(dev->CreateRenderTarget(16, 16, GPUFMT_A8R8G8B8, GPUMULTISAMPLE_2_SAMPLES, 0, false, &s),
                  GPU_OK);
        // Not handed to Keep, so it has to be released before the fixture deletes the device.
        s->Release();
    }
}

TEST(GpuNull, DeviceWithoutMultisamplingRefusesEveryCount)
{
    GpuNullConfig config;
    // Zero stands for no multisampling at all, so even the smallest count, 2, is above the limit.
    config.caps.maxMultiSamples = 0;
    // This test has no fixture, so it owns the device and must delete it itself, after the last
    // surface is released.
    GpuDevice* device = CreateNullGpuDevice(config);
    ASSERT_NE(device, nullptr);
    for (GpuMultisampleType ms : {GPUMULTISAMPLE_2_SAMPLES, GPUMULTISAMPLE_4_SAMPLES}) {
        GpuSurface* s = nullptr;
        EXPECT_EQ(device->CreateRenderTarget(16, 16, GPUFMT_A8R8G8B8, ms, 0, false, &s), GPUERR_NOTAVAILABLE);
        EXPECT_EQ(device->CreateDepthStencilSurface(16, 16, GPUFMT_D24S8, ms, 0, false, &s),
                  GPUERR_NOTAVAILABLE);
    }
    GpuSurface* s = nullptr;
    // A plain surface must still be created; the limit applies to multisampled ones only.
    ASSERT_EQ(device->CreateRenderTarget(16, 16, GPUFMT_A8R8G8B8, GPUMULTISAMPLE_NONE, 0, false, &s), GPU_OK);
    s->Release();
    delete device;
}

} // namespace
