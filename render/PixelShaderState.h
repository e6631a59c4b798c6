// The pixel-shader state: the text in which pixel-shader HLSL is assembled, the engine's fixed
// pixel shaders (each compiled once on first use and kept to the end), and the current pixel
// shader, bound only when it changes. Also the helpers that put engine values into pixel
// constants.
#pragma once

#include "core/Colour.h"
#include "render/ShaderText.h"

#include <cstdint>

class GpuDevice;
class GpuPixelShader;
struct Matrix4;
struct Vec3;

// The fixed pixel shaders' slots.
enum FixedPixelShader : int
{
    kFixedPsTextureColour = 0,
    kFixedPsColourise,
    kFixedPsVertexColour,
    kFixedPsTexture,
    kFixedPsTint,
    kFixedPsGlyph,
    kFixedPsGlowCombine,
    kFixedPsBlur,
    kFixedPsAlphaBlur,
    kFixedPsShadowDepth,
    kFixedPsSky,
    kFixedPsParticle,
    kFixedPsReserved12,
    kFixedPsReserved13,
    kFixedPixelShaderSlots
};

// The HLSL of the vertex-colour shader: the interpolated vertex colour as it stands.
extern const char* const kVertexColourPixelShaderText;

class PixelShaderState
{
public:
    PixelShaderState();
    virtual ~PixelShaderState();
    PixelShaderState(const PixelShaderState&) = delete;
    PixelShaderState& operator=(const PixelShaderState&) = delete;

    // The GPU device shaders are bound on (the render device sets it; null binds nothing).
    void SetDevice(GpuDevice* device) { device_ = device; }
    // At shutdown: unbinds the current shader and releases every fixed shader.
    void Release();
    // Counts a request; binds when the shader differs from the current one.
    void SetPixelShader(GpuPixelShader* shader);
    // The device's shader is no longer known (after a state reset).
    void Forget() { current_ = nullptr; }
    GpuPixelShader* Current() const { return current_; }

    // The fixed shader of a slot, compiled from text on first use (null when that fails; it is
    // tried again next time). A slot outside the table gives null.
    GpuPixelShader* FixedShader(int slot, const char* text);
    GpuPixelShader* FixedSlot(int slot) const;

    ShaderTextBuffer& Text() { return text_; }

private:
    ShaderTextBuffer text_;
    GpuPixelShader* fixed_[kFixedPixelShaderSlots] = {};
    GpuPixelShader* current_ = nullptr;
    GpuDevice* device_ = nullptr;
};

// The engine's pixel-shader state and vertex-shader manager (null without an engine).
PixelShaderState* EnginePixelShaders();

// The transposed matrix into four registers from `reg` (one call per register).
void SetPixelShaderMatrix(const Matrix4& matrix, uint32_t reg);
// (r, g, b, a) / 255.
void SetPixelShaderColour(ArgbColour colour, uint32_t reg);
void SetPixelShaderColourF(const ColourF& colour, uint32_t reg);
// (x, y, z, 1).
void SetPixelShaderVec3(const Vec3& vector, uint32_t reg);

// Binds the vertex-colour pixel shader with the fixed vertex shader kind 2 (pre-transformed,
// colour); a shader that does not compile leaves the current one bound.
void SetVertexColourShader();
