// Uploading the camera's lights before its items are drawn: the active lights go to fixed pixel
// registers, their shadow maps to stages 7-9, and the result is the camera's light flags, which
// the effect registry reads for every material draw. A disabled layer uploads nothing and keeps
// whatever its registers held.
#pragma once

#include "core/Colour.h"
#include "core/MathTypes.h"
#include "render/RenderLayer.h"

// What the lighting reads of the camera being drawn; the scene's camera fills it.
struct CameraLightView
{
    const RenderLayer* layers[RenderLayerCount] = {}; // the render list's layers, null: none
    Matrix4 viewMatrix;                               // world to camera
    Vec3 position;                                    // in world space
    // The camera's light matrices of the two spot layers (for their shadow texture matrices).
    Matrix4 spotLightMatrices[2];
    ColourF tint{1, 1, 1, 1};
    ColourF add{0, 0, 0, 0};
};

// Where the constants go: the render device.
class LightConstantSink
{
public:
    virtual ~LightConstantSink() = default;
    virtual void SetPixelConstant(int reg, float x, float y, float z, float w) = 0;
    virtual void SetVertexMatrix(int reg, const Matrix4& matrix) = 0;
    // The layer's shadow target's texture on a stage, then its filter and address modes.
    virtual void BindShadowMap(int stage, const RenderLayer& layer) = 0;
    virtual void SetSamplerFilter(int stage, int filter) = 0;
    virtual void SetSamplerAddress(int stage, int mode) = 0;
    // c33 and c34-c49 from the device's shadow split records.
    virtual void SetShadowSplitConstants() = 0;
    // The spot's world-to-shadow-texture matrix at a vertex register.
    virtual void SetSpotLightTextureMatrix(const Matrix4& lightMatrix, const RenderLayer& layer, int reg) = 0;
};

// (cos(angle / 2), 1 / (1 - cos(angle / 2)), exponent, range) for a spot of `angle` degrees. The
// denominator is held above zero, so a cone of angle 0 gives a large finite value, not infinity.
void SpotLightValues(float angleDegrees, float exponent, float range, float out[4]);

// Uploads the enabled layers and returns the light flags (LightFlagBits).
int SetLightConstants(LightConstantSink& sink, const CameraLightView& camera);

// Row-vector matrices: a point p maps to p x M.
// World to a split's quarter-free shadow texture: world to light, the orthographic projection
// of the split (width, near, far), then the texture bias (0.5, -0.5, offset 0.500122).
void MakeSplitTextureMatrix(const Matrix4& lightMatrix, float width, float nearPlane, float farPlane,
                            Matrix4& out);
// World to a spot's shadow texture: world to light, a perspective of the cone (near 0.1, far the
// range), then the texture bias (0.5, -0.5, offset 0.500244).
void MakeSpotTextureMatrix(const Matrix4& lightMatrix, float angleDegrees, float range, Matrix4& out);
