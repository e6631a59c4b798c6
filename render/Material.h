// Material: how a batch of triangles is drawn. It names the pixel-graph node that generates its
// shaders, the lighting model, colours and lighting parameters, up to six textures with their
// sampler address modes, a bump map, fur parameters, the blend, alpha, depth and cull states and
// its place in the draw order.
//
// This header holds the record alone. Materials live in the engine-wide table
// (render/MaterialTable.h), which owns them, gives them their 1-based ids and reads ".MTL" files;
// everything else refers to a material by id.
#pragma once

#include <cstdint>

#include "core/Colour.h"
#include "core/EngineString.h"

// Bits of Material::flags.
enum MaterialFlags : uint32_t
{
    MaterialNotPickable = 0x0001,     // ray picks and triangle gathering skip it
    MaterialReversedDepth = 0x0002,   // reversed depth compare
    MaterialNoDepthTest = 0x0004,     //
    MaterialNoDepthWrite = 0x0008,    //
    MaterialDepthOnly = 0x0020,       // depth write forced on, colour writes off
    MaterialForceDepthWrite = 0x0040, //
    MaterialPointSampling = 0x0080,   // point instead of filtered sampling of its textures
    MaterialBump = 0x0200,            // bumpMap on stage 6, shaders generated with tangent space
    MaterialFur = 0x2000,             // drawn again in furLayers layers, never instanced
};

// Lighting models of Material::lightingModel.
enum LightingModel : int
{
    LightingUnlit = 0,
    LightingLambert = 1,
    LightingBlinn = 2,
    LightingCookTorrance = 3,
    LightingRim = 4,
};
inline constexpr int LightingModelCount = 5;

struct Material
{
    static constexpr int TextureSlots = 6;
    static constexpr int ColourLayers = 4;

    // A material with the defaults below; it is not entered in any table (NewMaterial does that).
    Material(const char* materialName, int node, int model, int alpha, int blend)
        : name(materialName), blendMode(blend), alphaMode(alpha), lightingModel(model), nodeIndex(node)
    {
    }

    EngineString name;
    int32_t blendMode = 0;     // BlendMode 0..5; non-zero draws in the transparent list
    int32_t alphaMode = 0;     // 0 off, 1 test against alphaRef, 2 test against 1
    int32_t lightingModel = 0; // LightingModel
    int32_t cullMode = 3;      // 1 none, 2 clockwise, 3 counter-clockwise
    int32_t nodeIndex = 0;     // pixel-graph node 0..8
    uint32_t flags = 0;        // MaterialFlags
    ArgbColour ambientColour = ArgbFromRgb(128, 128, 128);
    ArgbColour diffuseColour = ArgbFromRgb(240, 240, 240);
    ArgbColour specularColour = ColourWhite;
    int32_t textures[TextureSlots] = {};
    ColourF colours[ColourLayers] = {{1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    int32_t addressModes[TextureSlots] = {1, 1, 1, 1, 1, 1}; // 1 wrap, 2 mirror, 3 clamp, 4 border; 0 = 1
    float specularPower = 10.0f;                             // squared into SpecularValues.x
    float specularIntensity = 0.3f;
    int32_t group = 0; // resource group stamped at creation and cloning
    int32_t id = 0;    // own 1-based id, 0 when the table was full
    // Given when the table takes the material, never twice in a run: an owner that kept the id
    // can tell its material from a later one that took the id after a purge.
    uint32_t serial = 0;
    int32_t sortOrder = 1000;
    float cookRoughness = 0.3f;
    float cookReflectance = 0.9f;
    float cookScale = 0.6f;
    int32_t furTexture = 0;
    int32_t furLayers = 16;
    float furLength = 0.02f;
    float furScale = 1.0f;
    float uvTransform[4] = {1, 1, 0, 0}; // scale u, scale v, offset u, offset v
    int32_t bumpMap = 0;
    float sortDepthBias = 0.0f;
    int32_t reservedBytes[3] = {};
    int32_t alphaRef = 255;
    float reservedFloats[3] = {};

    EngineString GetName() const { return name; }
    uint32_t GetFlags() const { return flags; }
    void SetFlags(uint32_t value) { flags = value; }
    int GetIndex() const { return id; }
    int GetNodeIndex() const { return nodeIndex; }
    int GetTextureSlot(int slot) const { return slot >= 0 && slot < TextureSlots ? textures[slot] : 0; }
    void SetTexture(int slot, int texture)
    {
        if (slot >= 0 && slot < TextureSlots)
            textures[slot] = texture;
    }
    ColourF GetColour(int layer) const
    {
        return layer >= 0 && layer < ColourLayers ? colours[layer] : ColourF();
    }
    void SetColourVector(int layer, const ColourF& colour)
    {
        if (layer >= 0 && layer < ColourLayers)
            colours[layer] = colour;
    }
    // Layer = the colour's channels / 255; returns the alpha byte.
    int SetColour(ArgbColour colour, int layer)
    {
        SetColourVector(layer, ColourF(ArgbRed(colour) / 255.0f, ArgbGreen(colour) / 255.0f,
                                       ArgbBlue(colour) / 255.0f, ArgbAlpha(colour) / 255.0f));
        return ArgbAlpha(colour);
    }
    void SetAlphaMode(int mode) { alphaMode = mode; }
    void SetBlendMode(int mode) { blendMode = mode; }
    void SetSortOrder(int order) { sortOrder = order; }
    void SetBumpMap(int texture) { bumpMap = texture; }
};
