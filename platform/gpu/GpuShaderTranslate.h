// Internal to the GPU layer: turns the SPIR-V the compiler made from the engine's HLSL into GLSL
// 450 for the GL back end, after the patches GL needs (locations from semantics, POSITION to
// gl_Position, per-stage constant blocks), and reports the vertex inputs by semantic.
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

struct GpuTranslatedShader
{
    bool vertex = false;
    std::string glsl;
    std::vector<GpuShaderInput> inputs; // vertex shaders only
    bool writesColour0 = false;         // pixel shaders: has a COLOR0 output (for the alpha test)
    std::string error;
};

// Uniform buffer bindings the translated shaders use.
constexpr uint32_t GpuVsConstantBinding = 0;
constexpr uint32_t GpuPsConstantBinding = 1;
constexpr uint32_t GpuVsFixupBinding = 2; // vec4: (1/viewport width, -1/viewport height, 0, 0)
constexpr uint32_t GpuPsFixupBinding = 3; // ivec4: (alpha test on, compare function, reference, 0)

// Splits a semantic such as "TEXCOORD1" into a declaration usage and index; false for names the
// layer does not know.
bool GpuParseSemantic(const char* semantic, uint8_t* usage, uint8_t* index);

bool GpuTranslateShader(bool vertex, const uint32_t* code, size_t words, GpuTranslatedShader* out);
