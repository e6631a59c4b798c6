/*
 * Turns the camera's light layers into shader constants and builds the matrices that take a world
 * point to a shadow texture. SetLightConstants walks the layers by index, 0 directional, 1 and 2
 * spots, the rest points, and collects a flag for each light it uploads. The registers and stages
 * used here must match those declared by EmitPixelUniforms in LightingText.cpp, and the returned
 * flags must reach the shader choice, or a shader would read registers nobody filled.
 */
#include "render/LightConstants.h"

#include "render/ShaderTemplates.h"
#include "render/VertexShaderManager.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
// Keeps 1 / (1 - cos) finite for a cone of angle 0.
constexpr float kMinSpotDenominator = 1.0e-4f;

void Colour(LightConstantSink& sink, int reg, ArgbColour c)
{
    sink.SetPixelConstant(reg, ArgbRed(c) / 255.0f, ArgbGreen(c) / 255.0f, ArgbBlue(c) / 255.0f,
                          ArgbAlpha(c) / 255.0f);
}

void Row(LightConstantSink& sink, int reg, const Vec3& v)
{
    sink.SetPixelConstant(reg, v.x, v.y, v.z, 1.0f);
}

void ShadowStage(LightConstantSink& sink, int stage, const RenderLayer& layer)
{
    sink.BindShadowMap(stage, layer);
    sink.SetSamplerFilter(stage, 1);
    sink.SetSamplerAddress(stage, 3);
}

void Set(Matrix4& m, int r, float x, float y, float z, float w)
{
    m.row[r] = Vec3(x, y, z, w);
}

// Maps clip space -1..1 to texture space 0..1, with y negated because texture rows run downwards:
// y = 1 lands near 0 and y = -1 near 1. The offset sits in the w row, so it still holds after a
// perspective divide.
void TextureBias(float offset, Matrix4& m)
{
    Set(m, 0, 0.5f, 0, 0, 0);
    Set(m, 1, 0, -0.5f, 0, 0);
    Set(m, 2, 0, 0, 1, 0);
    Set(m, 3, offset, offset, 0, 1);
}

// The inverse of the light's placement, as a full 4x4 matrix.
void WorldToLight(const Matrix4& lightMatrix, Matrix4& out)
{
    Matrix4 light;
    light.CopyAffine(lightMatrix);
    light.InverseAffine(out);
    // The affine inverse is not relied on for the w column; the full 4x4 products that follow need
    // exactly 0, 0, 0, 1 there.
    out.row[0].w = out.row[1].w = out.row[2].w = 0.0f;
    out.row[3].w = 1.0f;
}

} // namespace

void SpotLightValues(float angleDegrees, float exponent, float range, float out[4])
{
    const float c = std::cos(angleDegrees * 0.5f * kPi / 180.0f);
    float denominator = 1.0f - c;
    // Written as a negated test so that a NaN also takes the floor. At 60 degrees c is 0.866 and
    // the scale 1 / 0.134 = 7.46; below about 1.6 degrees the floor holds the scale at 10000.
    if (!(denominator > kMinSpotDenominator))
        denominator = kMinSpotDenominator;
    out[0] = c;
    out[1] = 1.0f / denominator;
    out[2] = exponent;
    out[3] = range;
}

int SetLightConstants(LightConstantSink& sink, const CameraLightView& camera)
{
    int flags = 0;
    for (int i = 0; i < RenderLayerCount; ++i) {
        const RenderLayer* layer = camera.layers[i];
        if (!layer || !layer->enabled)
            continue;
        flags |= 1 << i;
        // The layer's matrix is read as the light's placement in the world: row 2 is its forward
        // axis, row 3 its position.
        const Vec3& direction = layer->viewMatrix.row[2];
        const Vec3& position = layer->viewMatrix.row[3];
        // A light whose map is missing is still uploaded, only without its shadow bit, so that its
        // shader does no lookup.
        const bool shadows = layer->castsShadows != 0 && !layer->shadowMapMissing;
        if (i == 0) {
            Row(sink, 17, direction);
            Colour(sink, 18, layer->colour);
            if (shadows) {
                flags |= LightDirectionalShadow;
                ShadowStage(sink, 7, *layer);
                sink.SetPixelConstant(12, layer->shadowBias, 0, 0, 0);
                sink.SetShadowSplitConstants();
                Matrix4 worldToCam;
                worldToCam.CopyAffine(camera.viewMatrix);
                sink.SetVertexMatrix(26, worldToCam);
            }
        } else if (i <= 2) {
            // Each spot fills four registers, 19-22 and 23-26: direction, position, colour, cone
            // values.
            const int base = i == 1 ? 19 : 23;
            Row(sink, base, direction);
            Row(sink, base + 1, position);
            Colour(sink, base + 2, layer->colour);
            float values[4];
            SpotLightValues(layer->angle, layer->scale, layer->range, values);
            sink.SetPixelConstant(base + 3, values[0], values[1], values[2], values[3]);
            if (shadows) {
                flags |= i == 1 ? LightSpot1Shadow : LightSpot2Shadow;
                ShadowStage(sink, i == 1 ? 8 : 9, *layer);
                sink.SetPixelConstant(i == 1 ? 13 : 14, layer->shadowBias, 0, 0, 0);
                sink.SetSpotLightTextureMatrix(camera.spotLightMatrices[i - 1], *layer, i == 1 ? 18 : 22);
            }
        } else {
            const int base = i == 3 ? 27 : 30;
            Row(sink, base, position);
            Colour(sink, base + 1, layer->colour);
            // Exponent and range stay in z and w, as for a spot, so the same falloff text serves
            // both kinds.
            sink.SetPixelConstant(base + 2, 0, 0, layer->scale, layer->range);
        }
    }
    // Sent even with no light enabled, since the uniform block declares CamPosWorld for every
    // shader.
    sink.SetPixelConstant(11, camera.position.x, camera.position.y, camera.position.z, 1.0f);
    return flags;
}

void MakeSplitTextureMatrix(const Matrix4& lightMatrix, float width, float nearPlane, float farPlane,
                            Matrix4& out)
{
    Matrix4 toLight;
    WorldToLight(lightMatrix, toLight);
    Matrix4 ortho;
    // Depth becomes (z - near) / (far - near): with near 10 and far 110, z = 60 gives 0.6 - 0.1 =
    // 0.5. The width must not be 0, nor near equal far.
    const float depth = farPlane - nearPlane;
    Set(ortho, 0, 2.0f / width, 0, 0, 0);
    Set(ortho, 1, 0, 2.0f / width, 0, 0);
    Set(ortho, 2, 0, 0, 1.0f / depth, 0);
    Set(ortho, 3, 0, 0, nearPlane / (nearPlane - farPlane), 1);
    Matrix4 bias;
    TextureBias(0.500122f, bias);
    out = MultiplyMatrix4(MultiplyMatrix4(toLight, ortho), bias);
}

void MakeSpotTextureMatrix(const Matrix4& lightMatrix, float angleDegrees, float range, Matrix4& out)
{
    Matrix4 toLight;
    WorldToLight(lightMatrix, toLight);
    // Cotangent of half the cone angle, so 90 degrees gives 1. Nothing is clamped here: the angle
    // must lie between 0 and 180 and the range above 0.1, the near plane.
    const float s = 1.0f / std::tan(angleDegrees * kPi / 360.0f);
    const float nearPlane = 0.1f;
    const float farPlane = range;
    Matrix4 perspective;
    Set(perspective, 0, s, 0, 0, 0);
    Set(perspective, 1, 0, s, 0, 0);
    Set(perspective, 2, 0, 0, farPlane / (farPlane - nearPlane), 1);
    Set(perspective, 3, 0, 0, -nearPlane * farPlane / (farPlane - nearPlane), 0);
    Matrix4 bias;
    TextureBias(0.500244f, bias);
    out = MultiplyMatrix4(MultiplyMatrix4(toLight, perspective), bias);
}
