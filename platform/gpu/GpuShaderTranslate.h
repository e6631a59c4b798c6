// Internal to the GPU layer: turns the SPIR-V the compiler made from the engine's HLSL into GLSL
// 450 for the GL back end, after the patches GL needs (locations from semantics, POSITION to
// gl_Position, per-stage constant blocks with their members in register order, fmod with HLSL's
// truncating meaning), and reports the vertex inputs and the varyings by semantic.
//
// The work is split so that the null back end checks exactly what GL would refuse without
// paying for the cross-compiler: GpuAnalyseShader validates, patches and checks (both back
// ends), GpuCrossCompileShader makes the GLSL (GL only), GpuCheckShaderLink applies the rules of
// linking a pair (both back ends) and GpuLinkVertexText adapts a vertex shader's GLSL to the
// pixel shader it is linked with (GL only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GpuShaderInput
{
    uint8_t usage; // GpuDeclUsage
    uint8_t usageIndex;
    uint8_t location;
    bool integer; // an int / uint shader input: fed through an integer attribute
};

// A vertex output or pixel input other than the position. Locations between the stages are
// compact: the n-th varying in semantic order has location n.
struct GpuVarying
{
    uint8_t semantic;   // the semantic's order (TEXCOORD0..15, COLOR0..3, NORMAL0..1, ...)
    uint8_t components; // 1..4
    uint8_t kind;       // 0 float, 1 int, 2 uint
    bool operator==(const GpuVarying& o) const
    {
        return semantic == o.semantic && components == o.components && kind == o.kind;
    }
};

struct GpuTranslatedShader
{
    bool vertex = false;
    std::string glsl;                   // GL back end only
    std::vector<GpuShaderInput> inputs; // vertex shaders only
    std::vector<GpuVarying> varyings;   // vertex outputs / pixel inputs, in location order
    bool writesColour0 = false;         // pixel shaders: has a COLOR0 output (for the alpha test)
    uint8_t colour0Components = 0;
    std::string error;
    // Between analysis and cross-compiling: the patched code and the names to give.
    std::vector<uint32_t> patched;
    std::vector<std::pair<uint32_t, std::string>> names;
};

// Uniform buffer bindings the translated shaders use.
constexpr uint32_t GpuVsConstantBinding = 0;
constexpr uint32_t GpuPsConstantBinding = 1;
constexpr uint32_t GpuVsFixupBinding = 2; // vec4: (1/viewport width, -1/viewport height, 0, 0)
constexpr uint32_t GpuPsFixupBinding = 3; // ivec4: (alpha test on, compare function, reference, 0)

// Most varyings a pair may pass (what GL 4.5 guarantees between the stages).
constexpr uint32_t GpuMaxVaryings = 16;

// Splits a semantic such as "TEXCOORD1" into a declaration usage and index; false for names the
// layer does not know.
bool GpuParseSemantic(const char* semantic, uint8_t* usage, uint8_t* index);

// Validates the code (unless the caller has: validate false), patches it and checks what GL would
// refuse of the shader alone. Code that does not validate is walked within its bounds and
// refused or patched without harm, but only validated code may go on to the cross-compiler.
bool GpuAnalyseShader(bool vertex, const uint32_t* code, size_t words, GpuTranslatedShader* out,
                      bool validate = true);
// GLSL for an analysed shader; frees the patched code.
bool GpuCrossCompileShader(GpuTranslatedShader* shader);
// Both steps.
bool GpuTranslateShader(bool vertex, const uint32_t* code, size_t words, GpuTranslatedShader* out);

// The last line of every GLSL text this layer makes; text made by another version of the
// translator (kept in a cache) lacks it and is made again.
const char* GpuShaderTextTag();
bool GpuHasCurrentShaderTextTag(const std::string& glsl);

// The rules of linking a vertex and a pixel shader, as Direct3D 9 has them: a pixel input the
// vertex shader does not write reads zero, a narrower output is widened with zeros, a wider one
// cut. False (with the reason) only for what no driver could link.
bool GpuCheckShaderLink(const GpuTranslatedShader& vs, const GpuTranslatedShader& ps, std::string* error);
// The vertex shader's GLSL adapted to the pixel shader's inputs; empty when its own text serves
// (both stages pass the same varyings).
std::string GpuLinkVertexText(const GpuTranslatedShader& vs, const GpuTranslatedShader& ps);
