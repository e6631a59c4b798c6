/*
 * Turns a material into bound shaders and constants for one draw. DrawMeshWithNode finds the node,
 * uploads lighting constants, bump map and UV transform, then passes on to DrawWithNode, which
 * binds the shader pair and ends with the node's own constants; the two shadow methods do the same
 * for depth. CreateNodes has to run first, because until then the node slots are null and mesh and
 * shadow draws return 0. The light flags stored here select the shaders of lit materials, so they
 * must be set before a camera's draws.
 */
#include "render/PixelGraphRegistry.h"

#include "platform/gpu/GpuDevice.h"
#include "render/Material.h"
#include "render/ShaderCache.h"
#include "render/ShaderText.h"

#include <algorithm>

namespace {

// A NaN fails the first comparison and comes out as 0.
float Clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

void ColourConstant(EffectDrawContext& context, int reg, ArgbColour c)
{
    context.SetPixelConstant(reg, ArgbRed(c) / 255.0f, ArgbGreen(c) / 255.0f, ArgbBlue(c) / 255.0f,
                             ArgbAlpha(c) / 255.0f);
}

} // namespace

// Each index must appear exactly once: a repeated entry would leave another slot null.
const int PixelGraphRegistry::kCreationOrder[PixelGraphNodeCount] = {
    NodeJustColour,    NodeTexture, NodeColourDecal, NodeFur,      NodeTerrain,
    NodeFoggedTerrain, NodeWater,   NodeFoggedWater, NodeAtlasTile};

PixelGraphRegistry::PixelGraphRegistry() = default;

PixelGraphRegistry::~PixelGraphRegistry() = default;

void PixelGraphRegistry::CreateNodes()
{
    // The old nodes are all destroyed before the first new one is made, so pointers obtained
    // earlier from Node() dangle after this call.
    for (auto& node : nodes_)
        node.reset();
    for (int index : kCreationOrder)
        nodes_[index] = MakePixelGraphNode(index);
}

PixelGraphNode* PixelGraphRegistry::Node(int index) const
{
    if (index < 0 || index >= PixelGraphNodeCount)
        index = 0;
    return nodes_[index].get();
}

// A result of 0 is ambiguous: either node 0 carries the tag or no node does.
int PixelGraphRegistry::FindNode(uint32_t first, uint32_t second) const
{
    for (int i = 0; i < PixelGraphNodeCount; ++i) {
        if (!nodes_[i])
            continue;
        uint32_t a = 0, b = 0;
        nodes_[i]->TagWords(a, b);
        if (a == first && b == second)
            return i;
    }
    return 0;
}

int PixelGraphRegistry::CanInstance(const Material& material) const
{
    PixelGraphNode* node = Node(material.nodeIndex);
    return node ? node->SupportsInstancing() : 0;
}

int PixelGraphRegistry::DrawMeshWithNode(EffectDrawContext& context, const Material& material,
                                         const CameraLightView& camera, const Matrix4& object, bool skinned,
                                         bool instanced)
{
    PixelGraphNode* node = Node(material.nodeIndex);
    const int model = material.lightingModel;
    // Both checks come before the first upload, so a rejected draw leaves the context untouched.
    if (!node || !IsKnownLightingModel(model))
        return 0;
    // An unlit material (model 0) requests the same shaders whatever lights the camera has.
    const int flags = model != 0 ? lightFlags_ : 0;
    if (model != 0) {
        // The camera tints the material's ambient reflectance and adds its own colour.
        ColourF a = ColourFromArgb(material.ambientColour);
        // With reflectance 0.5, tint 0.8 and add 0.2, a channel becomes 0.6; sums above 1 are cut
        // to 1. Alpha is only added to, not tinted.
        context.SetPixelConstant(6, Clamp01(a.r * camera.tint.r + camera.add.r),
                                 Clamp01(a.g * camera.tint.g + camera.add.g),
                                 Clamp01(a.b * camera.tint.b + camera.add.b), Clamp01(a.a + camera.add.a));
        ColourConstant(context, 7, material.diffuseColour);
        // The stored power is squared, so a material value of 8 reaches the shader as 64. Models 1
        // and 3 don't use it.
        const float power = material.specularPower * material.specularPower;
        if (model == 2) {
            context.SetPixelConstant(9, power, material.specularIntensity, 0, 0);
            ColourConstant(context, 8, material.specularColour);
        } else if (model == 3) {
            context.SetPixelConstant(10, material.cookScale, material.cookRoughness, material.cookReflectance,
                                     0);
            ColourConstant(context, 8, material.specularColour);
        } else if (model == 4) {
            context.SetPixelConstant(9, power, material.specularIntensity, 0, 0);
        }
    }
    const bool bump = (material.flags & MaterialBump) != 0;
    if (bump) {
        // Without the placeholder, a bump material lacking a map would sample whatever an earlier
        // draw left in stage 6.
        context.SetTexture(6, material.bumpMap ? material.bumpMap : context.PlaceholderTexture());
        context.SetSamplerFilter(6, 2);
        context.SetSamplerAddress(6, 1);
    }
    const float* uv = material.uvTransform;
    context.SetVertexVector(30, uv[0], uv[1], uv[2], uv[3]);
    return DrawWithNode(context, *node, material, camera, object, skinned, instanced, flags, model, bump);
}

int PixelGraphRegistry::DrawWithNode(EffectDrawContext& context, PixelGraphNode& node,
                                     const Material& material, const CameraLightView&, const Matrix4& object,
                                     bool skinned, bool instanced, int flags, int model, bool bump)
{
    // Skinned wins when both are set.
    const bool useSkinned = skinned;
    const bool useInstanced = !skinned && instanced;
    GpuVertexShader* vs = node.CreateVertexShader(useSkinned, useInstanced, flags, bump);
    if (!vs)
        return 0;
    context.SetVertexShader(vs);
    GpuPixelShader* ps = node.CreatePixelShader(flags, model, bump);
    if (!ps)
        return 0;
    context.SetPixelShader(ps);
    // The node receives both flags as the caller passed them, not the resolved pair used for the
    // vertex shader.
    return node.SetConstants(context, material, object, skinned, instanced);
}

int PixelGraphRegistry::DrawShadowCaster(EffectDrawContext& context, const Material& material,
                                         const CameraLightView& camera, const Matrix4& object, bool skinned,
                                         bool instanced)
{
    // The lighting model isn't checked in this pass, so a material whose mesh draw is rejected for
    // its model can still cast a shadow.
    const float* uv = material.uvTransform;
    context.SetVertexVector(30, uv[0], uv[1], uv[2], uv[3]);
    PixelGraphNode* node = Node(material.nodeIndex);
    return node ? DrawShadowWithNode(context, *node, material, camera, object, skinned, instanced) : 0;
}

int PixelGraphRegistry::DrawShadowWithNode(EffectDrawContext& context, PixelGraphNode& node,
                                           const Material& material, const CameraLightView&,
                                           const Matrix4& object, bool skinned, bool instanced)
{
    // One answer decides both shaders, so a node's own vertex shader isn't paired with the shared
    // depth pixel shader.
    const bool own = node.HasShadowShaders(material) != 0;
    GpuVertexShader* vs = own ? node.CreateShadowVertexShader(skinned, instanced)
                              : context.FixedVertexShader(skinned ? 11 : (instanced ? 10 : 9));
    if (!vs)
        return 0;
    context.SetVertexShader(vs);
    // These states are not restored afterwards, and DrawMeshWithNode doesn't set them, so whoever
    // draws colour next must set its own.
    context.SetDepthMode(1, 1, 0);
    context.SetBlendOff();
    context.SetAlphaTestOff();
    context.SetColourWriteMask(15);
    GpuPixelShader* ps = nullptr;
    if (own) {
        ps = node.CreateShadowPixelShader();
    } else if (!(ps = context.SharedDepthPixelShader(nullptr))) {
        // Its text is written only for the first draw; every caster of every frame shares it.
        ShaderTextBuffer depth;
        WriteDepthPixelShader(depth);
        // The buffer dies at the end of this branch, so the text must not be kept beyond the call.
        ps = context.SharedDepthPixelShader(depth.Text());
    }
    if (!ps)
        return 0;
    context.SetPixelShader(ps);
    return node.DrawExtra(context, material, object, skinned, instanced);
}
