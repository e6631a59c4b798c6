// A pixel-graph node: the shader generator behind a material tag. Each node writes, as HLSL text,
// the vertex and pixel shader for any combination of skinning, instancing, light flags, lighting
// model and bump mapping, keeps every shader it made in caches indexed by that combination,
// uploads its own constants and binds its own textures for a draw, and may have its own
// shadow-pass shaders. It also describes itself (texture slots, colour layers) for a material
// editor; at run time only the texture-slot kinds are read.
//
// Cache entries fill on first use and live until the node is destroyed. A combination whose text
// does not compile is remembered as failed and not compiled again in the run: its draws find no
// shader and return 0 without paying for a compile every frame.
#pragma once

#include "core/EngineString.h"
#include "core/MathTypes.h"
#include "render/NodeTags.h"
#include "render/ShaderTemplates.h"

#include <cstdint>
#include <memory>

class GpuPixelShader;
class GpuVertexShader;
class ShaderTextBuffer;
struct Material;

struct MaterialParameterEntry
{
    EngineString name;
    int kind = 0; // 0 not used, 1 a number edited between the limits
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
};

struct MaterialDescriptor
{
    static constexpr int TextureSlotKindTexture = 1;
    static constexpr int TextureSlotKindCubeMap = 2;

    struct TextureSlot
    {
        int kind = 0; // 0 not used, 1 a 2D texture, 2 a cube map
        EngineString name;
    };
    struct ColourEntry
    {
        int kind = 0; // 0 not used, 2 a colour, 6 four named parameters
        MaterialParameterEntry parameters[4];
        EngineString name;
    };

    EngineString name;
    EngineString description;
    TextureSlot textures[6];
    ColourEntry colours[4];
};

// What a node's constant upload reaches: the render device behind the effect registry.
class NodeDrawContext
{
public:
    virtual ~NodeDrawContext() = default;
    virtual void SetPixelConstant(int reg, float x, float y, float z, float w) = 0;
    // A 4-register matrix constant (uploaded transposed, as every vertex matrix).
    virtual void SetVertexMatrix(int reg, const Matrix4& matrix) = 0;
    virtual void SetTexture(int stage, int textureId) = 0;
    // 0 point without mips, 1 linear without mips, 2 linear with mips, 3 point with linear mips.
    virtual void SetSamplerFilter(int stage, int filter) = 0;
    // 1 wrap, 2 mirror, 3 clamp, 4 border.
    virtual void SetSamplerAddress(int stage, int mode) = 0;
    // The device's blue and red checkerboards for empty slots, made once for the run.
    virtual int PlaceholderTexture() = 0;
    virtual int PlaceholderCubeMap() = 0;
    // The game clock (game time now, milliseconds).
    virtual double GameMilliseconds() = 0;
};

// Binds the material's texture slot on sampler stage `slot` with its sampling states: an empty
// slot gets the placeholder (the cube one where the node's descriptor marks a cube map);
// environment maps sample linearly without mips and wrap; flag 0x80 samples by point.
void BindMaterialTexture(NodeDrawContext& context, int slot, const Material& material,
                         const MaterialDescriptor& descriptor);

class PixelGraphNode
{
public:
    static constexpr int VertexVariants = 3; // 0 plain, 1 skinned, 2 instanced

    explicit PixelGraphNode(const char* tag);
    virtual ~PixelGraphNode();
    PixelGraphNode(const PixelGraphNode&) = delete;
    PixelGraphNode& operator=(const PixelGraphNode&) = delete;

    // Uploads the node's constants and binds its textures for a draw; 1 on success.
    virtual int SetConstants(NodeDrawContext& context, const Material& material, const Matrix4& object,
                             bool skinned, bool instanced) = 0;
    // The shader texts of a combination; false when the node has none for it (a lighting model
    // outside 0..4).
    virtual bool WriteVertexShader(ShaderTextBuffer& text, bool skinned, bool instanced, int lightFlags,
                                   bool bump) const = 0;
    virtual bool WritePixelShader(ShaderTextBuffer& text, int lightFlags, int lightingModel,
                                  bool bump) const = 0;
    // 1 when runs of this node's items may be drawn as one instanced draw.
    virtual int SupportsInstancing() const = 0;
    // Called by the shadow pass after its shaders are bound.
    virtual int DrawExtra(NodeDrawContext&, const Material&, const Matrix4&, bool, bool) { return 1; }
    // 1 when the material's shadow is drawn with the node's own shadow shaders.
    virtual int HasShadowShaders(const Material&) const { return 0; }
    virtual bool WriteShadowVertexShader(ShaderTextBuffer&, bool, bool) const { return false; }
    virtual bool WriteShadowPixelShader(ShaderTextBuffer&) const { return false; }

    // The cached shaders, made on first use (null when the text is missing or did not compile).
    GpuVertexShader* CreateVertexShader(bool skinned, bool instanced, int lightFlags, bool bump);
    GpuPixelShader* CreatePixelShader(int lightFlags, int lightingModel, bool bump);
    GpuVertexShader* CreateShadowVertexShader(bool skinned, bool instanced);
    GpuPixelShader* CreateShadowPixelShader();
    // Shaders compiled by this node so far (cache misses that reached the compiler).
    int CompileCount() const { return compiles_; }

    const MaterialDescriptor& Descriptor() const { return descriptor_; }
    const char* TagText() const { return tag_; }
    void TagWords(uint32_t& first, uint32_t& second) const { NodeTagWords(tag_, first, second); }

protected:
    MaterialDescriptor descriptor_;

private:
    struct Cache;
    char tag_[9] = {};
    std::unique_ptr<Cache> cache_;
    int compiles_ = 0;
};

// The node of a registry index (0..8), or null for another index.
std::unique_ptr<PixelGraphNode> MakePixelGraphNode(int registryIndex);
