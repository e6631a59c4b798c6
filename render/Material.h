// How a batch of triangles is drawn: the pixel-graph node that generates its shaders, the
// lighting model, colours and lighting parameters, up to six textures with their address
// modes, a bump map, fur parameters, the blend, alpha, depth and cull states and its place in
// the draw order. Materials are named by their 1-based id in the engine-wide material table.
#pragma once

#include "core/Colour.h"
#include "core/EngineString.h"

#include <cstdint>

enum LightingModel : int32_t
{
    kLightingUnlit = 0,
    kLightingLambert = 1,
    kLightingBlinn = 2,
    kLightingCookTorrance = 3,
    kLightingRim = 4,
};

enum MaterialFlags : uint32_t
{
    kMaterialNotPickable = 0x0001,
    kMaterialReversedDepth = 0x0002,
    kMaterialNoDepthTest = 0x0004,
    kMaterialNoDepthWrite = 0x0008,
    kMaterialDepthOnly = 0x0020, // depth write forced on, colour writes off
    kMaterialDepthWrite = 0x0040,
    kMaterialPointSampling = 0x0080,
    kMaterialBump = 0x0200,
    kMaterialFur = 0x2000,
};

constexpr int kMaterialTextureSlots = 6;
constexpr int kMaterialColourLayers = 4;

class Material
{
public:
    Material() = default;
    Material(const char* materialName, int node, int lighting, int alpha, int blend)
        : name(materialName ? materialName : ""), blendMode(blend), alphaMode(alpha), lightingModel(lighting),
          nodeIndex(node)
    {
    }

    EngineString name;
    int32_t blendMode = 0;     // BlendMode 0..5
    int32_t alphaMode = 0;     // 0 off, 1 test against alphaRef, 2 test against 1
    int32_t lightingModel = 0; // LightingModel
    int32_t cullMode = 3;      // 1 none, 2 clockwise, 3 counter-clockwise
    int32_t nodeIndex = 0;     // pixel-graph node of the effect registry, 0..8
    uint32_t flags = 0;        // MaterialFlags
    ArgbColour ambientColour = ArgbFromRgb(128, 128, 128);
    ArgbColour diffuseColour = ArgbFromRgb(240, 240, 240);
    ArgbColour specularColour = ArgbFromRgb(255, 255, 255);
    int32_t textures[kMaterialTextureSlots] = {};
    ColourF colours[kMaterialColourLayers] = {{1.0f, 1.0f, 1.0f, 1.0f},
                                              {0.0f, 0.0f, 0.0f, 1.0f},
                                              {0.0f, 0.0f, 0.0f, 1.0f},
                                              {0.0f, 0.0f, 0.0f, 1.0f}};
    int32_t addressModes[kMaterialTextureSlots] = {1, 1, 1, 1, 1, 1}; // 0 counts as 1
    float specularPower = 10.0f;
    float specularIntensity = 0.3f;
    int32_t group = 0;
    int32_t id = 0;
    int32_t sortOrder = 1000;
    float cookRoughness = 0.3f;
    float cookReflectance = 0.9f;
    float cookScale = 0.6f;
    int32_t furTexture = 0;
    int32_t furLayers = 16;
    float furLength = 0.02f;
    float furScale = 1.0f;
    float uvTransform[4] = {1.0f, 1.0f, 0.0f, 0.0f}; // scale u, scale v, offset u, offset v
    int32_t bumpMap = 0;
    float sortDepthBias = 0.0f;
    int32_t reservedBytes[3] = {};
    int32_t alphaRef = 255;
    float reservedFloats[3] = {};
};
