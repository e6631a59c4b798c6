// The owner of the nine pixel-graph nodes and the one entry through which a material draw gets
// its shaders: it uploads the material's lighting values, binds the bump map, picks or makes the
// vertex and pixel shader for the combination of material, lights, skinning and instancing, and
// lets the node upload its own constants. It also binds the depth-only shaders of the shadow
// pass. The engine's effect registry (render/EngineEffectRegistry.h) is this object behind the
// render device's slots.
//
// Guards the draw path adds: a node index outside 0..8 draws as node 0 (plain colour); a
// lighting model outside 0..4 has no shaders, so its draws set nothing and return 0.
#pragma once

#include "render/LightConstants.h"
#include "render/NodeTags.h"
#include "render/PixelGraphNode.h"

#include <memory>

class GpuPixelShader;
class GpuVertexShader;

// The device side of a draw: the node's constants plus shader binding and the shadow states.
class EffectDrawContext : public NodeDrawContext
{
public:
    virtual void SetVertexVector(int reg, float x, float y, float z, float w) = 0;
    virtual void SetVertexShader(GpuVertexShader* shader) = 0;
    virtual void SetPixelShader(GpuPixelShader* shader) = 0;
    // The fixed depth vertex shaders: 9 plain, 10 instanced, 11 skinned.
    virtual GpuVertexShader* FixedVertexShader(int kind) = 0;
    virtual void SetDepthMode(int test, int write, int reversed) = 0;
    virtual void SetBlendOff() = 0;
    virtual void SetAlphaTestOff() = 0;
    virtual void SetColourWriteMask(int mask) = 0;
    // The shared depth pixel shader of the shadow pass, made once from the text and kept (in
    // the pixel-shader state's fixed slot); with no text, the kept one or null.
    virtual GpuPixelShader* SharedDepthPixelShader(const char* text) = 0;
};

class PixelGraphRegistry
{
public:
    PixelGraphRegistry();
    ~PixelGraphRegistry();
    PixelGraphRegistry(const PixelGraphRegistry&) = delete;
    PixelGraphRegistry& operator=(const PixelGraphRegistry&) = delete;

    // Makes the nine nodes (again), each at its registry index; FUR is made fourth.
    void CreateNodes();
    // Shaders, constants and textures for one draw; the node's constant-upload result, 0 when a
    // shader is missing (the previous shaders then stay bound).
    int DrawMeshWithNode(EffectDrawContext& context, const Material& material, const CameraLightView& camera,
                         const Matrix4& object, bool skinned, bool instanced);
    int CanInstance(const Material& material) const;
    // Index of the node with this tag (two little-endian words), 0 when none has it.
    int FindNode(uint32_t first, uint32_t second) const;
    int DrawShadowCaster(EffectDrawContext& context, const Material& material, const CameraLightView& camera,
                         const Matrix4& object, bool skinned, bool instanced);

    int DrawWithNode(EffectDrawContext& context, PixelGraphNode& node, const Material& material,
                     const CameraLightView& camera, const Matrix4& object, bool skinned, bool instanced,
                     int lightFlags, int lightingModel, bool bump);
    int DrawShadowWithNode(EffectDrawContext& context, PixelGraphNode& node, const Material& material,
                           const CameraLightView& camera, const Matrix4& object, bool skinned,
                           bool instanced);

    // The light flags of the camera being drawn (set from SetLightConstants' result).
    int LightFlags() const { return lightFlags_; }
    void SetLightFlags(int flags) { lightFlags_ = flags; }
    // The node at a registry index; an index outside 0..8 gives node 0.
    PixelGraphNode* Node(int index) const;
    // The order CreateNodes made the nodes in (registry indices).
    static const int kCreationOrder[PixelGraphNodeCount];

private:
    std::unique_ptr<PixelGraphNode> nodes_[PixelGraphNodeCount];
    int lightFlags_ = 0;
};
