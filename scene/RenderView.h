// Scene rendering through a camera: a built render list culled for the camera, a shadow map
// for every shadow-casting light layer (the directional light's four parallel splits as the four
// 1024-pixel quarters of one 2048-pixel map), then the sorted opaque items, the sky box and the
// transparent items. SkyCamera::Render runs it; RenderTarget::DrawObject calls that.
//
// Sort keys are ids and array positions, never addresses of separately made objects, so the
// same scene draws in the same order every frame.
#pragma once

#include "core/MathTypes.h"

class Camera;
class RenderDevice;
class RenderItems;
class RenderList;
class RenderTarget;
class SceneNode;
class SkyCamera;
struct DrawItem;
struct RenderLayer;

constexpr int kShadowMapSize = 2048;
constexpr int kShadowSplitCount = 4;

struct ShadowSplitRecord
{
    Matrix4 lightMatrix; // the light's rotation, placed behind the split's slice
    Vec3 lightPosition;
    float splitNear = 0.0f;
    float splitFar = 0.0f;
    float shadowNear = 0.0f;
    float shadowFar = 0.0f;
    float orthographicWidth = 0.0f;
};

// The four records the directional shadow pass fills and the lighting uploads.
ShadowSplitRecord* ShadowSplits();

// Strict weak orders for std::sort.
bool CompareOpaqueItems(const DrawItem* a, const DrawItem* b);
bool CompareTransparentItems(const DrawItem* a, const DrawItem* b);

// How many items from `index` draw as one instanced batch: 0 without shader model 3, for an
// item of another kind or with bones; else 1 plus the directly following items of the same
// mesh, batch and material, none past item 80,000.
int InstanceRunLength(int index, DrawItem* const* list, int count, bool shaderModel3);
// The same over the items' visible list, with the engine device's shader model.
int InstanceRunLength(int index, RenderItems& items);

// The caster list of both of the camera's item arrays: for a spot layer without its
// whole-scene flag only items meeting its cone, else every visible item.
void CollectShadowCasters(int layerIndex, SkyCamera& shadowCamera, RenderList& list);

// The nearest and farthest extent of the casting items (depth -/+ radius) within the camera's
// planes; false when no visible item casts.
bool CasterDepthRange(RenderList& list, const Camera& camera, float& nearOut, float& farOut);
// Fills the four records for the camera's caster range; false when no visible item casts (the
// records are left alone).
bool ComputeShadowSplits(ShadowSplitRecord* records, SkyCamera& camera, RenderList& list,
                         const Matrix4& lightMatrix);
// The same over the camera's render list (false without one).
bool ComputeShadowSplits(ShadowSplitRecord* records, SkyCamera& camera, const Matrix4& lightMatrix);
void SetShadowSplitCamera(int split, const ShadowSplitRecord* records, SkyCamera& shadowCamera,
                          Matrix4& lightMatrixOut);
// 1 when at least one shadow map was drawn.
int RenderShadowMaps(SkyCamera& camera);
void DrawItems(SkyCamera& camera, DrawItem* const* list, int count, bool transparent);
void DrawDepthItems(SkyCamera& camera, DrawItem* const* list, int count);
// The items' visible list in their own pass (transparent or not); a shadow camera's lists are
// the items' casters.
void DrawItems(SkyCamera& camera, RenderItems& items);
void DrawDepthItems(SkyCamera& camera, RenderItems& items);

// Pixel constants c34-c49: each split's world-to-shadow-texture matrix (world to light, the
// split's orthographic projection, the texture bias), transposed; c33: the four split far
// distances, which pick the split a pixel reads.
void SetShadowSplitConstants(const ShadowSplitRecord* records);
// The spot's world-to-shadow-texture matrix (its cone's perspective from 0.1 to its range, the
// texture bias) as a matrix constant at the vertex register.
void SetSpotLightTextureMatrix(const RenderLayer& light, int vertexRegister);

// The camera's scene pass and its parts under one name.
namespace RenderView {
// Draws the list through the camera into the target (the camera keeps both).
void Render(SkyCamera& camera, RenderList* list, RenderTarget* target);
inline void DrawItems(SkyCamera& camera, DrawItem* const* list, int count, bool transparent)
{
    ::DrawItems(camera, list, count, transparent);
}
inline void DrawDepthItems(SkyCamera& camera, DrawItem* const* list, int count)
{
    ::DrawDepthItems(camera, list, count);
}
inline void DrawItems(SkyCamera& camera, RenderItems& items)
{
    ::DrawItems(camera, items);
}
inline void DrawDepthItems(SkyCamera& camera, RenderItems& items)
{
    ::DrawDepthItems(camera, items);
}
inline int RenderShadowMaps(SkyCamera& camera)
{
    return ::RenderShadowMaps(camera);
}
} // namespace RenderView

// The node's box (null cube, mesh or box payload; nothing for other kinds), a little grown, as
// yellow corner brackets: from each corner three lines 0.3 of the way along its edges.
void DrawNodeBounds(const SceneNode* node, RenderDevice& device);
// For each node of the camera's render list, what its debug flags ask for: its mesh's normals,
// tangents and axes, then its bounds, in the node's world frame.
void DrawNodeDebugInfo(Camera& camera);

// Installs the scene drawing into the render targets, the lighting's camera view and its
// shadow hooks.
void InstallSceneRenderHooks();
