// A light layer of a render list: one of the scene's five lights. Type 0 is the directional
// light with split shadows, 1 and 2 the spot lights with shadows, 3 and 4 point lights without.
#pragma once

#include "core/Colour.h"
#include "core/MathTypes.h"

class RenderTarget;

inline constexpr int RenderLayerCount = 5;

struct RenderLayer
{
    explicit RenderLayer(int layerType = 0)
        : type(layerType), castsShadows(layerType <= 2 ? 1 : 0),
          shadowBias(layerType == 1 || layerType == 2 ? 0.05f : 0.001f)
    {
        viewMatrix.SetIdentity();
    }

    int type = 0;
    int enabled = 0;
    ArgbColour colour = ColourWhite;
    float range = 20.0f; // never below 0.001
    float scale = 1.0f;  // the falloff exponent
    float angle = 45.0f; // degrees, the whole cone
    int castsShadows = 0;
    int wholeScene = 0; // a spot's shadow takes every visible item, not only those in its cone
    float shadowBias = 0.001f;
    Matrix4 viewMatrix; // the light's placement: row 2 its direction, row 3 its position
    RenderTarget* shadowTarget = nullptr;
    // Set by the scene render when this frame drew no map for the layer (nothing in view casts):
    // the layer then lights without shadows rather than read an earlier frame's map.
    int shadowMapMissing = 0;

    void SetEnabled(int on) { enabled = on; }
    void SetColour(ArgbColour c) { colour = c; }
    void SetDistance(float d) { range = d >= 0.001f ? d : 0.001f; } // NaN too
    void SetScale(float s) { scale = s; }
    void SetAngle(float degrees) { angle = degrees; }
    void SetFlag(int on) { wholeScene = on; }
    void SetViewMatrix(const Matrix4& m) { viewMatrix = m; }
};
