/*
 * Connects the pixel-graph registry to the running engine: each draw passes nodes_ a context that
 * turns its abstract calls into calls on the render device, the vertex-shader manager or the
 * pixel-shader state. The context looks those up in the engine on each call, so while one is
 * absent a setter does nothing and a getter gives 0 or null. The view source and the shadow hooks
 * are globals, shared by every registry. For each camera, SetLightConstants has to come before the
 * draws, because it leaves in nodes_ the light flags that belong to that camera.
 */
#include "render/EngineEffectRegistry.h"

#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "platform/gpu/GpuDevice.h"
#include "render/Material.h"
#include "render/PixelShaderState.h"
#include "render/RenderDevice.h"
#include "render/TextureTable.h"
#include "render/VertexShaderManager.h"

namespace {

CameraViewSource g_viewSource = nullptr;
ShadowHooks g_shadowHooks;

// Starts from a neutral view, so a null camera or a missing source still gives usable values:
// identity view matrix, white tint, no layers. The source's result is not looked at, so a source
// that returns false must leave the view untouched.
CameraLightView ViewOf(const Camera* camera)
{
    CameraLightView view;
    view.viewMatrix.SetIdentity();
    if (g_viewSource && camera)
        g_viewSource(camera, view);
    return view;
}

} // namespace

void SetCameraViewSource(CameraViewSource source)
{
    // Null is allowed and puts every later draw back on the neutral view.
    g_viewSource = source;
}

void SetShadowHooks(const ShadowHooks& hooks)
{
    // The hooks are copied, so the caller's struct may go afterwards; passing a default
    // ShadowHooks removes them.
    g_shadowHooks = hooks;
}

// The render device, the vertex-shader manager and the pixel-shader state as one draw context.
class EngineEffectRegistry::DeviceContext : public EffectDrawContext, public LightConstantSink
{
public:
    // Only a reference is kept, so the engine must outlive the registry that owns this context.
    explicit DeviceContext(Engine& engine) : engine_(engine) {}
    ~DeviceContext() override
    {
        // Id 0 means the cube was never needed. Otherwise the texture table must still be usable
        // when the registry is destroyed.
        if (cubePlaceholder_)
            DeleteTexture(cubePlaceholder_);
    }

    void SetPixelConstant(int reg, float x, float y, float z, float w) override
    {
        const float v[4] = {x, y, z, w};
        // Pixel constants go straight to the GPU device, one four-float register per call, while
        // the vertex constants below go through the vertex-shader manager.
        if (GpuDevice* gpu = Gpu())
            gpu->SetPixelShaderConstantF(uint32_t(reg), v, 1);
    }
    void SetVertexMatrix(int reg, const Matrix4& matrix) override
    {
        if (VertexShaderManager* vs = engine_.Parts().vertexShaders)
            vs->SetMatrixConstant(matrix, uint32_t(reg));
    }
    void SetVertexVector(int reg, float x, float y, float z, float w) override
    {
        if (VertexShaderManager* vs = engine_.Parts().vertexShaders)
            vs->SetVectorConstant(Vec4{x, y, z, w}, uint32_t(reg));
    }
    void SetTexture(int stage, int textureId) override
    {
        if (RenderDevice* d = Device())
            d->SetTexture(stage, textureId);
    }
    void SetSamplerFilter(int stage, int filter) override
    {
        if (RenderDevice* d = Device())
            d->SetSamplerFilter(stage, filter, 0);
    }
    void SetSamplerAddress(int stage, int mode) override
    {
        if (RenderDevice* d = Device())
            d->SetSamplerAddress(stage, mode);
    }
    int PlaceholderTexture() override { return Device() ? Device()->PlaceholderTexture() : 0; }
    // The blue and red checkerboard cube for empty cube-map slots, made on first need.
    int PlaceholderCubeMap() override
    {
        // The id alone is not enough: if the texture table no longer knows it, the cube is built
        // again and the new id replaces the old one.
        if (!cubePlaceholder_ || !GetTexture(cubePlaceholder_))
            cubePlaceholder_ = MakeCheckerCubeMap(ArgbFromRgb(0, 0, 255), ArgbFromRgb(255, 0, 0));
        return cubePlaceholder_;
    }
    double GameMilliseconds() override { return engine_.Timer() ? engine_.Timer()->GameNowMs() : 0.0; }
    void SetVertexShader(GpuVertexShader* shader) override
    {
        if (VertexShaderManager* vs = engine_.Parts().vertexShaders)
            vs->SetVertexShader(shader);
    }
    void SetPixelShader(GpuPixelShader* shader) override
    {
        if (PixelShaderState* ps = engine_.Parts().pixelShaders)
            ps->SetPixelShader(shader);
    }
    GpuVertexShader* FixedVertexShader(int kind) override
    {
        VertexShaderManager* vs = engine_.Parts().vertexShaders;
        if (!vs)
            return nullptr;
        // Called for its effect only; its result is dropped and the pointer handed back is the one
        // FixedShader then reports for the same kind.
        vs->GetFixedVertexShader(kind);
        return vs->FixedShader(kind);
    }
    GpuPixelShader* SharedDepthPixelShader(const char* text) override
    {
        PixelShaderState* ps = engine_.Parts().pixelShaders;
        return ps ? ps->FixedShader(kFixedPsShadowDepth, text) : nullptr;
    }
    void SetDepthMode(int test, int write, int reversed) override
    {
        if (RenderDevice* d = Device())
            d->SetDepthMode(test, write, reversed);
    }
    void SetBlendOff() override
    {
        if (RenderDevice* d = Device())
            d->SetBlendMode(0);
    }
    void SetAlphaTestOff() override
    {
        if (RenderDevice* d = Device())
            d->SetAlphaTest(0, 0);
    }
    void SetColourWriteMask(int mask) override
    {
        if (RenderDevice* d = Device())
            d->SetColourWriteMask(uint32_t(mask));
    }

    void BindShadowMap(int stage, const RenderLayer& layer) override
    {
        // With no hook the stage keeps the texture it had, though ShadowStage in
        // LightConstants.cpp still sets the sampler modes.
        if (g_shadowHooks.bindShadowMap)
            g_shadowHooks.bindShadowMap(stage, layer);
    }
    void SetShadowSplitConstants() override
    {
        if (g_shadowHooks.setShadowSplitConstants)
            g_shadowHooks.setShadowSplitConstants();
    }
    void SetSpotLightTextureMatrix(const Matrix4& lightMatrix, const RenderLayer& layer, int reg) override
    {
        // The cone angle and range come from the layer but the placement from the camera view's
        // spotLightMatrices, so the two must describe the same light.
        Matrix4 m;
        MakeSpotTextureMatrix(lightMatrix, layer.angle, layer.range, m);
        SetVertexMatrix(reg, m);
    }

private:
    RenderDevice* Device() const { return engine_.Parts().renderDevice; }
    GpuDevice* Gpu() const { return Device() ? Device()->Gpu() : nullptr; }

    Engine& engine_;
    int cubePlaceholder_ = 0;
};

EngineEffectRegistry::EngineEffectRegistry(Engine& engine) : context_(std::make_unique<DeviceContext>(engine))
{
}

// Defaulted here and not in the header because unique_ptr needs the complete DeviceContext to
// delete it, and that class is defined only in this file.
EngineEffectRegistry::~EngineEffectRegistry() = default;

int EngineEffectRegistry::DrawMeshWithNode(Material& material, const Camera* camera,
                                           const Matrix4& objectMatrix, int skinned, int instanced)
{
    // The view is rebuilt on every draw, so a camera changed between two draws is picked up by the
    // second.
    return nodes_.DrawMeshWithNode(*context_, material, ViewOf(camera), objectMatrix, skinned != 0,
                                   instanced != 0);
}

int EngineEffectRegistry::CanInstance(const Material& material)
{
    return nodes_.CanInstance(material);
}

int EngineEffectRegistry::FindNode(uint32_t tagFirst, uint32_t tagSecond)
{
    return nodes_.FindNode(tagFirst, tagSecond);
}

void EngineEffectRegistry::CreateNodes()
{
    nodes_.CreateNodes();
}

int EngineEffectRegistry::DrawShadowCaster(Material& material, const Camera* camera,
                                           const Matrix4& objectMatrix, int skinned, int instanced)
{
    return nodes_.DrawShadowCaster(*context_, material, ViewOf(camera), objectMatrix, skinned != 0,
                                   instanced != 0);
}

int EngineEffectRegistry::SetLightConstants(const Camera* camera)
{
    // The leading :: picks the free function; without it the name would find this one-argument
    // member and not compile. The flags are stored before returning so that nodes_ agrees with the
    // registers just written.
    const int flags = ::SetLightConstants(*context_, ViewOf(camera));
    nodes_.SetLightFlags(flags);
    return flags;
}
