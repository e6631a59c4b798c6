// The engine's effect registry: the pixel-graph registry behind the EffectRegistry slots the
// render device draws through, with the device as its draw context. What it reads of a camera
// (tint, add colour, position, view matrix, light layers and matrices) comes through a
// render-side view that the scene's camera fills, so the renderer never looks inside a Camera.
#pragma once

#include "render/EffectRegistry.h"
#include "render/LightConstants.h"
#include "render/PixelGraphRegistry.h"

#include <memory>

class Camera;
class Engine;
class RenderTarget;

// Fills the view of a camera; false leaves the neutral view (no tint, nothing added, no lights).
using CameraViewSource = bool (*)(const Camera* camera, CameraLightView& view);
void SetCameraViewSource(CameraViewSource source);

// What the lighting needs of the shadow pass and its targets, installed by the scene render:
// the layer's shadow texture on a stage, and the split constants (c33, c34-c49) from the
// device's split records. Without them a shadowed light binds and uploads nothing for its map.
struct ShadowHooks
{
    void (*bindShadowMap)(int stage, const RenderLayer& layer) = nullptr;
    void (*setShadowSplitConstants)() = nullptr;
};
void SetShadowHooks(const ShadowHooks& hooks);

class EngineEffectRegistry : public EffectRegistry
{
public:
    explicit EngineEffectRegistry(Engine& engine);
    ~EngineEffectRegistry() override;

    int DrawMeshWithNode(Material& material, const Camera* camera, const Matrix4& objectMatrix, int skinned,
                         int instanced) override;
    int CanInstance(const Material& material) override;
    int FindNode(uint32_t tagFirst, uint32_t tagSecond) override;
    void CreateNodes() override;

    int DrawShadowCaster(Material& material, const Camera* camera, const Matrix4& objectMatrix, int skinned,
                         int instanced);
    // The camera's lights to the device before its items are drawn; keeps and returns the flags.
    int SetLightConstants(const Camera* camera);

    PixelGraphRegistry& Nodes() { return nodes_; }

private:
    class DeviceContext;
    std::unique_ptr<DeviceContext> context_;
    PixelGraphRegistry nodes_;
};
