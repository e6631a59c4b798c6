// The HLSL pipeline: shapes of shader text the renderer generates compile to SPIR-V and are
// accepted by both back ends; what cannot be made is refused with a message.
#include "GpuTestDevice.h"

#include "platform/gpu/GpuShaderTranslate.h"

namespace {

// One row of the shader table. All three strings are literals, so a row owns nothing and can be
// copied freely.
struct ShaderCase
{
    // Used only in failure messages, to tell which row of the table broke.
    const char* name;
    // Goes to the compiler as it is; its first letter also tells the test which stage to translate
    // and create, so it must start with v for a vertex shader.
    const char* profile;
    const char* text;
};

// Each text must name its entry point main, because the loop compiles every row with that name. A
// new row needs no other change in the test.
const ShaderCase kShaders[] = {
    {"skinned and instanced", "vs_3_0",
     "float4x4 Proj:register(c0);\nfloat4x3 BonePalette[40]:register(c33);\n"
     "struct VS_IN{float4 Pos:POSITION0; float4 Norm:NORMAL0; int4 Bone:BLENDINDICES0; float4 W:BLENDWEIGHT0;"
     " float4 Row1:POSITION1; float4 Row2:POSITION2; float4 Row3:POSITION3; float4 Row4:POSITION4;};\n"
     "struct VS_OUT{float4 Pos:POSITION0; float3 N:TEXCOORD8; float4 W:TEXCOORD9; float4 C:COLOR0;};\n"
     "VS_OUT main(VS_IN In){VS_OUT Out; float4x4 M=float4x4(In.Row1,In.Row2,In.Row3,In.Row4);"
     " float3 p=mul(In.Pos,BonePalette[In.Bone.x])*In.W.x; Out.Pos=mul(mul(float4(p,1),M),Proj);"
     " Out.N=mul((float3x3)M,(In.Norm.xyz/127)-1); Out.W=In.W/255; Out.C=float4(1,1,1,1); return Out;}\n"},
    {"depth returned as colour", "ps_3_0",
     "float4 main(\n\t\t\tfloat\t\tShadowMapDepth:TEXCOORD0\n):COLOR\n{\n\treturn\tShadowMapDepth;\n}\n"},
    {"float returned as COLOR", "ps_3_0", "float main(float Depth:TEXCOORD0):COLOR{return Depth;}\n"},
    {"uniform sampler with tex2D", "ps_3_0",
     "uniform sampler Texture0:register(s1);\nfloat4 main(float2 TexCoord:TEXCOORD0):COLOR"
     "{return tex2D(Texture0,TexCoord);}\n"},
    {"cube sampling and clip", "ps_3_0",
     "samplerCUBE Env:register(s5);\nfloat4 main(float3 D:TEXCOORD3):COLOR"
     "{float4 c=texCUBE(Env,D); clip(c.a-0.5); if(c.r>2) clip(-1); return c;}\n"},
    {"blur loop over constants", "ps_3_0",
     "sampler2D Texture0:register(s0);\nfloat4 Weights[7]:register(c0);\n"
     "float4 main(float2 TexCoord:TEXCOORD0):COLOR{float4 Colour=0;"
     " for(int x=0;x<7;x++) Colour+=tex2D(Texture0,TexCoord+Weights[x].xy)*Weights[x].w;"
     " return float4(Colour.rgb,1);}\n"},
    {"fmod and early return", "ps_3_0",
     "float4 Params:register(c1);\nfloat4 main(float2 UV:TEXCOORD1, float4 C:COLOR0):COLOR"
     "{if(C.a<0.1) return float4(0,0,0,0); return float4(fmod(UV*0.5F,1),Params.x,1);}\n"},
    {"vertex shader parameters with registers", "vs_3_0",
     "struct OUT{float4 Position:POSITION0; float2 TexCoord:TEXCOORD0;};\n"
     "OUT main(float4 Position:POSITION0, float2 TexCoord:TEXCOORD0, uniform float4x4 Proj:register(c0))"
     "{\tOUT\tOut;\t\t\t\t\t\n\tOut.Position=mul(Position,Proj);\n\tOut.TexCoord=TexCoord/4095;\n"
     "\tOut.Position.w=Out.Position.z;\n\treturn Out;}\n"},
};

// The parameter is a back end name, so each test below runs once for each back end, with a fresh
// device every time.
class GpuShaderPipeline : public ::testing::TestWithParam<const char*>
{
protected:
    // A machine without a usable back end skips the test instead of failing it. A skip raised in
    // SetUp also keeps the test body from running on a device that did not open.
    void SetUp() override
    {
        if (!dev.Open(GetParam()))
            GTEST_SKIP() << "no " << GetParam() << " device here";
    }
    // Declared as a member so that its destructor deletes the device after the test body,
    // whichever way the body ends.
    GpuTestDevice dev;
};

// Open compares the name with "Null" and takes the GL path for anything else, so a misspelt name
// here would test GL twice.
INSTANTIATE_TEST_SUITE_P(BackEnds, GpuShaderPipeline, ::testing::Values("Null", "GL"));

TEST_P(GpuShaderPipeline, GeneratedShapesCompileAndCreate)
{
    for (const ShaderCase& c : kShaders) {
        std::vector<uint32_t> code;
        std::string errors;
        // An assertion, not an expectation: without code the later steps have nothing to work on,
        // so the first row that fails to compile ends the test.
        ASSERT_TRUE(GpuCompileShader(c.text, std::strlen(c.text), "main", c.profile, &code, &errors))
            << c.name << ": " << errors;
        GpuTranslatedShader translated;
        // "vs_3_0" gives true and "ps_3_0" gives false.
        bool vertex = c.profile[0] == 'v';
        // Translation is tried by itself before creation because it leaves an error text, while
        // creation returns only a result code.
        EXPECT_TRUE(GpuTranslateShader(vertex, code.data(), code.size(), &translated))
            << c.name << ": " << translated.error;
        // A pointer to the common base lets one Release below serve both kinds of shader.
        GpuObject* shader = nullptr;
        GpuResult r;
        if (vertex) {
            GpuVertexShader* vs = nullptr;
            r = dev->CreateVertexShader(code.data(), code.size(), &vs);
            shader = vs;
        } else {
            GpuPixelShader* ps = nullptr;
            r = dev->CreatePixelShader(code.data(), code.size(), &ps);
            shader = ps;
        }
        EXPECT_EQ(r, GPU_OK) << c.name;
        // These shaders are not handed to Keep, so they must be released here, before the fixture
        // deletes the device. A failed creation only records an error and goes on, hence the null
        // check.
        if (shader)
            shader->Release();
    }
}

TEST(GpuShaderCompiler, RefusesWhatItCannotCompile)
{
    // The text is valid, so only the profile can be the reason for the refusal.
    const char* good = "float4 main():COLOR{return 1;}";
    std::vector<uint32_t> code;
    std::string errors;
    EXPECT_FALSE(GpuCompileShader(good, std::strlen(good), "main", "ps_4_0", &code, &errors));
    EXPECT_FALSE(errors.empty());
    const char* broken = "float4 main():COLOR{return missing;}";
    EXPECT_FALSE(GpuCompileShader(broken, std::strlen(broken), "main", "ps_3_0", &code, &errors));
    // The message must name the undeclared identifier, so that whoever wrote the shader can find
    // the mistake.
    EXPECT_NE(errors.find("missing"), std::string::npos);
    // Neither refused call may leave words behind that a caller could take for a shader.
    EXPECT_TRUE(code.empty());
}

TEST(GpuShaderCompiler, SemanticsGiveLocationsAndPositionBecomesBuiltIn)
{
    // The inputs are declared as TEXCOORD, BLENDINDICES, POSITION, an order unlike the usual one,
    // so the checks below show that the translated list follows the declaration.
    const char* vs = "struct O{float4 P:POSITION0; float4 C:COLOR0; float2 T:TEXCOORD5;};\n"
                     "O main(float2 T:TEXCOORD0, int4 B:BLENDINDICES, float4 P:POSITION){O o; o.P=P;"
                     " o.C=float4(B); o.T=T; return o;}\n";
    std::vector<uint32_t> code;
    ASSERT_TRUE(GpuCompileShader(vs, std::strlen(vs), "main", "vs_3_0", &code, nullptr));
    GpuTranslatedShader t;
    ASSERT_TRUE(GpuTranslateShader(true, code.data(), code.size(), &t)) << t.error;
    ASSERT_EQ(t.inputs.size(), 3u);
    EXPECT_EQ(t.inputs[0].usage, GPUDECLUSAGE_TEXCOORD);
    EXPECT_FALSE(t.inputs[0].integer);
    EXPECT_EQ(t.inputs[1].usage, GPUDECLUSAGE_BLENDINDICES);
    // An int4 parameter must be reported as integer and a float2 one, as above, must not.
    EXPECT_TRUE(t.inputs[1].integer);
    EXPECT_EQ(t.inputs[2].usage, GPUDECLUSAGE_POSITION);
    // The POSITION0 output turns into the built-in, so it uses up none of the locations counted
    // below.
    EXPECT_NE(t.glsl.find("gl_Position ="), std::string::npos);
    // Varyings take compact locations in semantic order: TEXCOORD5, then COLOR0.
    EXPECT_NE(t.glsl.find("location = 0) out vec2"), std::string::npos);
    // The struct declares COLOR0 before TEXCOORD5, so locations handed out in declaration order
    // would be the other way round and fail here.
    EXPECT_NE(t.glsl.find("location = 1) out vec4"), std::string::npos);
}

TEST(GpuShaderCompiler, SemanticNames)
{
    // Expected results of parsing: the trailing number becomes the index, so "TEXCOORD9" gives 9,
    // and a name without one gives 0. Lower case is accepted, SV_Target1 counts as colour 1, and
    // an unknown name, a three-digit index or an empty string is refused.
    struct Case
    {
        const char* text;
        bool ok;
        uint8_t usage, index;
    } cases[] = {{"TEXCOORD9", true, GPUDECLUSAGE_TEXCOORD, 9},
                 {"color", true, GPUDECLUSAGE_COLOR, 0},
                 {"POSITIONT", true, GPUDECLUSAGE_POSITIONT, 0},
                 {"SV_Target1", true, GPUDECLUSAGE_COLOR, 1},
                 {"BLENDINDICES", true, GPUDECLUSAGE_BLENDINDICES, 0},
                 {"WHATEVER2", false, 0, 0},
                 {"TEXCOORD123", false, 0, 0},
                 {"", false, 0, 0}};
    for (const Case& c : cases) {
        // No row expects index 0xFF, so a parser that reported success without writing its results
        // would be caught.
        uint8_t usage = 0xFF, index = 0xFF;
        EXPECT_EQ(GpuParseSemantic(c.text, &usage, &index), c.ok) << c.text;
        // After a refusal the two outputs are not checked; the zeros in those rows are only
        // fillers.
        if (c.ok) {
            EXPECT_EQ(usage, c.usage) << c.text;
            EXPECT_EQ(index, c.index) << c.text;
        }
    }
}

} // namespace
