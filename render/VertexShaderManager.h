// The vertex-shader manager: the text in which vertex-shader HLSL is assembled, the eleven fixed
// vertex shaders of the engine's non-material draws (built on first use), a cache of the 256
// vertex constant registers so that unchanged constants are never uploaded again, and the
// current vertex shader, bound only when it changes.
//
// Every vertex shader of the engine declares its uniforms at these registers:
//   c0..c3 Proj (world to clip), c8..c11 ModelToWorld, c12..c15 WorldToModel,
//   c18..c21 / c22..c25 the two shadowed spot lights' WorldToLight, c26..c29 WorldToCam,
//   c30 UVOffset (scale u, scale v, offset u, offset v), c31 ShellParams, c32 FurDir,
//   c33..c192 BonePalette[40] (bone i at c33 + 4i).
// Matrices are engine Matrix4 values (row vectors) uploaded transposed, one register per column,
// so that mul(vector, matrix) in the shader gives the engine's product.
#pragma once

#include "core/EngineString.h"
#include "core/MathTypes.h"

#include <cstdint>

class GpuDevice;
class GpuVertexShader;

struct Vec4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

enum VertexConstantRegister : uint32_t
{
    kVsRegProj = 0,
    kVsRegModelToWorld = 8,
    kVsRegWorldToModel = 12,
    kVsRegWorldToLightSpot1 = 18,
    kVsRegWorldToLightSpot2 = 22,
    kVsRegWorldToCam = 26,
    kVsRegUvOffset = 30,
    kVsRegShellParams = 31,
    kVsRegFurDir = 32,
    kVsRegBonePalette = 33,
};
constexpr uint32_t kVertexConstantCount = 256;

// FixedVertexShaderKind 1..11.
enum FixedVertexShaderKind : int
{
    kFixedVsScreenTexture = 1, // pre-transformed position, texture coordinate
    kFixedVsScreenColour = 2,  // pre-transformed position, colour
    kFixedVsWorldColour = 3,   // world position, colour (coloured lines)
    kFixedVsSky = 4,           // world position on the far plane
    kFixedVsClipColourTexture = 5,
    kFixedVsWorldTexture = 6,
    kFixedVsInstancedTexture = 7,
    kFixedVsSkinned = 8,
    kFixedVsShadowDepth = 9,
    kFixedVsShadowDepthInstanced = 10,
    kFixedVsShadowDepthSkinned = 11,
};
constexpr int kFixedVertexShaderKinds = 11;

// The HLSL text of a fixed vertex shader kind 1..11 (empty for other kinds).
EngineString FixedVertexShaderText(int kind);

class VertexShaderManager
{
public:
    VertexShaderManager();
    virtual ~VertexShaderManager();
    VertexShaderManager(const VertexShaderManager&) = delete;
    VertexShaderManager& operator=(const VertexShaderManager&) = delete;

    // The GPU device shaders and constants go to (the render device sets it; null sends
    // nothing).
    void SetDevice(GpuDevice* device) { device_ = device; }
    GpuDevice* Device() const { return device_; }

    // At shutdown: unbinds the current shader, asks the render device to unbind textures and
    // the index buffer, releases the fixed shaders and frees the text.
    void Release();
    // Builds the kind's shader on first use and binds it; a kind outside 1..11 only empties the
    // text. A shader that does not compile is not bound (and is built again next time).
    void GetFixedVertexShader(int kind);
    GpuVertexShader* FixedShader(int kind) const;
    // Counts a request; binds when the shader differs from the current one.
    void SetVertexShader(GpuVertexShader* shader);
    GpuVertexShader* Current() const { return current_; }

    // Uploads only what differs from the cache. Registers at or past 256 (r + 3 for matrices)
    // are ignored.
    void SetVectorConstant(const Vec4& value, uint32_t reg);
    // Transposed; all four registers when any element differs.
    void SetMatrixConstant(const Matrix4& matrix, uint32_t reg);
    // As SetMatrixConstant after completing the fourth column to (0, 0, 0, 1).
    void SetAffineMatrixConstant(const Matrix4& matrix, uint32_t reg);
    // c31 = 0 unless it is 0 already.
    void ClearShellParams();
    // Every register's cached value and the current shader forgotten (after a state reset).
    void InvalidateCache();
    const Vec4& CachedConstant(uint32_t reg) const
    {
        return constants_[reg < kVertexConstantCount ? reg : 0];
    }

    // The text being assembled; AppendLine adds one formatted line and "\n".
    EngineString& Text() { return text_; }
    void AppendLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    void Upload(uint32_t reg, const Vec4* values, uint32_t count);

    EngineString text_;
    GpuVertexShader* fixed_[kFixedVertexShaderKinds] = {};
    Vec4 constants_[kVertexConstantCount];
    GpuVertexShader* current_ = nullptr;
    GpuDevice* device_ = nullptr;
};

// The engine's vertex-shader manager (null without an engine).
VertexShaderManager* EngineVertexShaders();

// Matrix helpers of the shader code.
Matrix4 TransposeMatrix4(const Matrix4& m);
// From 16 values in row order.
Matrix4 MakeMatrix4(const float values[16]);
// The full 4x4 product a x b of all 16 terms.
Matrix4 MultiplyMatrix4(const Matrix4& a, const Matrix4& b);
// The row vector v times m.
Vec4 TransformVec4(const Vec4& v, const Matrix4& m);
bool Vec4Equals(const Vec4& a, const Vec4& b);
