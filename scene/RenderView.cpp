/*
 * Draws a scene's render list into a render target through a SkyCamera, shadow maps included. The
 * frame starts by culling both item arrays, because the shadow casters and the depth range of the
 * splits are taken from the visible lists. The shadow pass then comes back into SkyCamera::Render
 * through RenderTarget::DrawObject and the installed hook, this time with the shadow camera and a
 * shadow target, which selects the depth branch. After that the main target is bound again, the
 * lists are sorted, the light constants are set and the items are drawn. The split records at file
 * scope carry the directional light's result from the shadow pass to the pixel constants.
 */
#include "scene/RenderView.h"

#include "core/Engine.h"
#include "core/ViewCone.h"
#include "platform/gpu/GpuDevice.h"
#include "render/EngineEffectRegistry.h"
#include "render/LightConstants.h"
#include "render/Material.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/VertexShaderManager.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/ParticleEmitter.h"
#include "scene/ParticleStore.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"
#include "scene/Spline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Half the map's edge, 2048 / 2 = 1024: the side of the square viewport that one split gets.
constexpr int kQuarter = kShadowMapSize / 2;
// A limit on list positions, not on the length of a run; InstanceRunLength stops looking ahead
// there.
constexpr int kMaxRun = 80000;
// The longest distance the light's camera is moved back behind a split's sphere, so that casters
// between the light and the slice are still in its range. A camera with a nearer far plane lowers
// it.
constexpr float kSplitDistanceLimit = 300.0f;
constexpr ArgbColour kOpaqueBlack = 0xFF000000u;

// One set for all cameras: a later directional pass overwrites it, so SplitConstantsHook uploads
// the records of the latest successful pass.
ShadowSplitRecord g_splits[kShadowSplitCount];
// The run's world matrices for an instanced draw; grows only when a longer run appears.
std::vector<Matrix4> g_runMatrices;

RenderDevice* Device()
{
    return EngineRenderDevice();
}

EffectRegistry* Effects()
{
    Engine* engine = GetEngine();
    return engine ? engine->Parts().effects : nullptr;
}

// The engine's own registry draws the depth shaders and sets the lights; a stand-in does not.
EngineEffectRegistry* EngineEffects()
{
    return dynamic_cast<EngineEffectRegistry*>(Effects());
}

void BindShadowCaster(Material& material, const Camera& camera, const Matrix4& matrix, int skinned,
                      int instanced)
{
    if (EngineEffectRegistry* effects = EngineEffects())
        effects->DrawShadowCaster(material, &camera, matrix, skinned, instanced);
}

Matrix4 Identity()
{
    Matrix4 m;
    m.SetIdentity();
    return m;
}

// Mesh ids, not addresses: the same scene sorts the same way in every run.
int ObjectKey(const DrawItem& item)
{
    // The object is an untyped pointer, and for these three kinds it is read as a Mesh. The other
    // kinds get 0, tie on this key and are ordered by the ones after it.
    if (item.kind == DrawItemPlainBatch || item.kind == DrawItemMeshBatch || item.kind == DrawItemRawBatch)
        return item.object ? static_cast<const Mesh*>(item.object)->tableIndex : 0;
    return 0;
}

int MaterialKey(const DrawItem& item)
{
    return item.material ? item.material->id : 0;
}

bool IsShadowTarget(const RenderTarget* target)
{
    return target && target->Kind() == kTargetShadow;
}

// Form 1 is the opaque order, form 2 the transparent one. The form is remembered on the items, so
// a repeated call with the same form returns at once; a list with fewer than two entries returns
// without recording it.
void SortVisible(RenderItems& items, int form)
{
    if (items.VisibleCount() < 2 || items.visibleSorted == form)
        return;
    std::sort(items.Visible(), items.Visible() + items.VisibleCount(),
              form == 1 ? CompareOpaqueItems : CompareTransparentItems);
    items.visibleSorted = form;
}

// Unlike the visible list, the casters carry no mark of being sorted, so the sort runs for each
// shadow draw, the four splits of one map included. It brings equal mesh batches together, which
// DrawDepthItems needs to find instanced runs.
void SortCasters(RenderItems& items)
{
    if (items.CasterCount() >= 2)
        std::sort(items.Casters(), items.Casters() + items.CasterCount(), CompareOpaqueItems);
}

// Fur goes item by item because InstanceRunLength does not compare fur layers and the instanced
// draw is given none; a run would merge different layers into one.
bool CanInstanceItem(const DrawItem& item)
{
    if (!item.material || (item.material->flags & MaterialFur))
        return false;
    EffectRegistry* effects = Effects();
    return effects && effects->CanInstance(*item.material);
}

// The returned pointer is good until the next call, which overwrites the matrices and may move the
// storage. Only the first count entries belong to this run, since the vector keeps the size of the
// longest one so far.
const Matrix4* GatherRun(DrawItem* const* list, int first, int count)
{
    if (int(g_runMatrices.size()) < count)
        g_runMatrices.resize(size_t(count));
    for (int k = 0; k < count; ++k)
        g_runMatrices[size_t(k)] = list[first + k]->world;
    return g_runMatrices.data();
}

// A particle item's draw for the pass: the emitter is advanced (once per engine frame) and its
// store drawn, or a game-filled store drawn as it stands. Particles are in world space.
void DrawParticleItem(SkyCamera& camera, const DrawItem& item, int depth)
{
    camera.SetModelMatrix(Identity());
    void* object = const_cast<void*>(item.object);
    if (!object)
        return;
    switch (item.kind) {
    case DrawItemEmitter:
        DrawEmitter(*static_cast<ParticleEmitter*>(object), item.world, &camera, depth);
        break;
    case DrawItemParticleBuffer:
        static_cast<ParticleBuffer*>(object)->Draw(&camera, depth);
        break;
    case DrawItemParticleSystem:
        static_cast<ParticleSystem*>(object)->Draw(&camera, depth);
        break;
    default:
        break;
    }
}

} // namespace

void DrawNodeBounds(const SceneNode* node, RenderDevice& device)
{
    const BoundingBox* bounds = GetNodeBounds(node);
    if (!bounds)
        return;
    // Pushes the box out a little on each side, so the lines do not lie in the faces of a mesh
    // that fills its box exactly.
    constexpr float kGrow = 0.005f;
    constexpr float kReach = 0.3f;
    const Vec3 lo = bounds->min - Vec3(kGrow, kGrow, kGrow), hi = bounds->max + Vec3(kGrow, kGrow, kGrow);
    const Vec3 edge = (hi - lo) * kReach;
    const ArgbColour yellow = ArgbFromRgb(255, 255, 0);
    // 8 corners with 3 lines of 2 end points each make 48 vertices.
    ColouredVertex lines[48];
    int n = 0;
    // From each corner a short line along each of its three edges, towards the box.
    for (int corner = 0; corner < 8; ++corner) {
        // The three low bits of the corner number pick the high or low side in x, y and z: corner
        // 5 is binary 101 and gives hi.x, lo.y, hi.z.
        const Vec3 p((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z);
        // A corner on the high side runs in the negative direction and one on the low side in the
        // positive, so the lines stay on the box's edges instead of pointing away from it.
        const Vec3 along[3] = {Vec3((corner & 1) ? -edge.x : edge.x, 0, 0),
                               Vec3(0, (corner & 2) ? -edge.y : edge.y, 0),
                               Vec3(0, 0, (corner & 4) ? -edge.z : edge.z)};
        for (const Vec3& a : along) {
            const Vec3 q = p + a;
            lines[n++] = {p.x, p.y, p.z, yellow};
            lines[n++] = {q.x, q.y, q.z, yellow};
        }
    }
    device.DrawColouredPrimitives(lines, n);
}

// What the nodes' debug flags ask for: their mesh's normals, tangents and axes, then the node's
// bounds, each in the entry's world frame.
void DrawNodeDebugInfo(Camera& camera)
{
    RenderList* listPointer = camera.GetRenderList();
    if (!listPointer)
        return;
    RenderList& list = *listPointer;
    RenderDevice* device = Device();
    if (!device)
        return;
    constexpr uint32_t kMeshFlags = NodeFlagDrawNormals | NodeFlagDrawTangents | NodeFlagDrawAxes;
    for (int i = 0; i < list.NodeCount(); ++i) {
        const NodeEntry& entry = list.Node(i);
        const uint32_t flags = entry.node->flags;
        if (!(flags & (kMeshFlags | NodeFlagDrawBounds)))
            continue;
        // The mesh is looked up just for the flags that need one. A node without a mesh skips this
        // block but can still have its bounds drawn below.
        if (const Mesh* mesh = (flags & kMeshFlags) ? GetNodeMesh(entry.node) : nullptr) {
            camera.SetModelMatrix(entry.world);
            if (flags & NodeFlagDrawNormals)
                mesh->DrawNormals(*device);
            if (flags & NodeFlagDrawTangents)
                mesh->DrawTangents(*device);
            if (flags & NodeFlagDrawAxes)
                DrawMeshBounds(*mesh, *device);
        }
        if (flags & NodeFlagDrawBounds) {
            // Set again because the mesh block may have been skipped, which would leave the
            // previous node's matrix in place.
            camera.SetModelMatrix(entry.world);
            DrawNodeBounds(entry.node, *device);
        }
    }
}

namespace {

// The render targets' way into the scene pass. A camera of another class draws itself, and then
// the scene and target passed here are not used. The camera must not be null.
void DrawObjectHook(RenderTarget& target, RenderList* scene, Camera* camera)
{
    SkyCamera* sky = dynamic_cast<SkyCamera*>(camera);
    if (!sky) {
        camera->Render();
        return;
    }
    RenderView::Render(*sky, scene, &target);
}

Camera* MakeCubeCameraHook(int edge, float nearPlane, float farPlane)
{
    // With an aspect of 1 and a 90 degree field of view, one camera covers exactly one face of a
    // cube, so six poses cover all directions without gaps. The caller owns the camera and gives
    // it back through DestroyCameraHook.
    SkyCamera* camera = new SkyCamera(IntRect{0, 0, edge, edge}, 1.0f, nearPlane, farPlane);
    camera->GetView()->SetFov(90.0f);
    return camera;
}

void SetCameraPoseHook(Camera* camera, const Matrix4& pose)
{
    camera->GetView()->SetPose(pose);
}

void DestroyCameraHook(Camera* camera)
{
    delete camera;
}

void RebuildSceneHook(RenderList* scene)
{
    const Matrix4 identity = Identity();
    scene->Build(&identity);
}

bool CameraViewportHook(const Camera* camera, IntRect& out)
{
    out = camera->Viewport();
    return true;
}

// Returns false and leaves the view untouched for a camera that is not a SkyCamera. Without a
// render list the layers are null but the rest is still filled in.
bool CameraViewHook(const Camera* camera, CameraLightView& view)
{
    const SkyCamera* sky = dynamic_cast<const SkyCamera*>(camera);
    if (!sky)
        return false;
    RenderList* list = sky->GetRenderList();
    for (int i = 0; i < RenderLayerCount; ++i)
        view.layers[i] = list ? list->GetLayer(i) : nullptr;
    view.viewMatrix = sky->GetView()->GetViewMatrix();
    view.position = sky->GetView()->Pose().row[3];
    // The camera's light matrices are indexed by layer, the view's spot matrices from zero, so
    // layers 1 and 2 land in slots 0 and 1. RenderShadowMaps writes them when it draws a spot
    // layer's map.
    view.spotLightMatrices[0] = sky->lightMatrices[1];
    view.spotLightMatrices[1] = sky->lightMatrices[2];
    view.tint = ColourFromArgb(sky->Tint());
    view.add = ColourFromArgb(sky->AddColour());
    return true;
}

// A layer without a shadow target leaves whatever was bound to the stage.
void BindShadowMapHook(int stage, const RenderLayer& layer)
{
    RenderDevice* device = Device();
    if (device && layer.shadowTarget)
        device->BindTextureObject(layer.shadowTarget->CurrentColourTexture(), stage);
}

void SplitConstantsHook()
{
    SetShadowSplitConstants(g_splits);
}

} // namespace

ShadowSplitRecord* ShadowSplits()
{
    return g_splits;
}

void SetShadowSplitConstants(const ShadowSplitRecord* records)
{
    RenderDevice* device = Device();
    GpuDevice* gpu = device ? device->Gpu() : nullptr;
    if (!gpu || !records)
        return;
    for (int i = 0; i < kShadowSplitCount; ++i) {
        const ShadowSplitRecord& r = records[i];
        Matrix4 m;
        MakeSplitTextureMatrix(r.lightMatrix, r.orthographicWidth, r.shadowNear, r.shadowFar, m);
        float rows[16];
        m.ToFloats(rows);
        float transposed[16];
        // Rows become columns: element 1 of the first row moves to index 4, and element 4 moves to
        // index 1.
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                transposed[col * 4 + row] = rows[row * 4 + col];
        // Four registers per split: split 0 starts at 34, split 1 at 38 and split 3 at 46, ending
        // at 49.
        gpu->SetPixelShaderConstantF(uint32_t(34 + 4 * i), transposed, 4);
    }
    // Written out for exactly four splits, one per component, so a change of kShadowSplitCount has
    // to change this and the register layout too.
    const float far4[4] = {records[0].splitFar, records[1].splitFar, records[2].splitFar,
                           records[3].splitFar};
    gpu->SetPixelShaderConstantF(33, far4, 1);
}

// A negative register means the shader takes no such matrix, and nothing is set.
void SetSpotLightTextureMatrix(const RenderLayer& light, int vertexRegister)
{
    VertexShaderManager* shaders = EngineVertexShaders();
    if (!shaders || vertexRegister < 0)
        return;
    Matrix4 m;
    MakeSpotTextureMatrix(light.viewMatrix, light.angle, light.range, m);
    shaders->SetMatrixConstant(m, uint32_t(vertexRegister));
}

// Both pointers are stored before the draw because SkyCamera::Render returns at once when either
// is missing. They stay on the camera afterwards, so they must outlive any later use of it.
void RenderView::Render(SkyCamera& camera, RenderList* list, RenderTarget* target)
{
    camera.SetRenderList(list);
    camera.target = target;
    camera.Render();
}

// The keys run from the most binding to the least: the material's sort order, node index and fur
// layer fix the drawing order, and the rest put items with the same material, mesh and batch side
// by side. InstanceRunLength relies on that, as it looks only at direct neighbours. An item
// without a material counts as 0 in the material keys.
bool CompareOpaqueItems(const DrawItem* a, const DrawItem* b)
{
    const Material* ma = a->material;
    const Material* mb = b->material;
    const int ga = ma ? ma->sortOrder : 0, gb = mb ? mb->sortOrder : 0;
    if (ga != gb)
        return ga < gb;
    const int na = ma ? ma->nodeIndex : 0, nb = mb ? mb->nodeIndex : 0;
    if (na != nb)
        return na < nb;
    if (a->furLayer != b->furLayer)
        return a->furLayer < b->furLayer;
    if (MaterialKey(*a) != MaterialKey(*b))
        return MaterialKey(*a) < MaterialKey(*b);
    if (a->kind != b->kind)
        return a->kind < b->kind;
    if (ObjectKey(*a) != ObjectKey(*b))
        return ObjectKey(*a) < ObjectKey(*b);
    // Batches run downwards, unlike the keys above.
    if (a->batch != b->batch)
        return a->batch > b->batch;
    return a < b; // items of one array: their order of collection
}

bool CompareTransparentItems(const DrawItem* a, const DrawItem* b)
{
    if (a->material && b->material && a->material->sortOrder != b->material->sortOrder)
        return a->material->sortOrder < b->material->sortOrder;
    // The greater depth comes first, so that nearer surfaces blend over farther ones. Equal
    // batches are not brought together here, so transparent instancing happens just where the
    // depth order leaves them adjacent.
    if (a->depth != b->depth)
        return a->depth > b->depth;
    return a < b;
}

int InstanceRunLength(int index, DrawItem* const* list, int count, bool shaderModel3)
{
    if (!shaderModel3 || index < 0 || index >= count)
        return 0;
    // The last item returns 1 before its kind or bones are looked at. The draw loops ask for a run
    // of at least 4, so 0 and 1 lead to the same single draw there.
    if (index == count - 1)
        return 1;
    const DrawItem& first = *list[index];
    if (first.kind != DrawItemMeshBatch || first.HasBones())
        return 0;
    // With equal items at positions 5, 6 and 7 and a different one at 8, index 5 gives 3. Near the
    // limit, index 79,998 can give at most 2, and from 80,000 on the loop does not start and the
    // result is 1.
    int run = 1;
    // The instance buffer holds matrices for the first 80,000 items of a list.
    const int end = std::min(count, kMaxRun);
    for (int k = index + 1; k < end; ++k) {
        const DrawItem& next = *list[k];
        if (next.kind != first.kind || next.object != first.object || next.batch != first.batch ||
            next.material != first.material || next.HasBones())
            break;
        ++run;
    }
    return run;
}

int InstanceRunLength(int index, RenderItems& items)
{
    const RenderDevice* device = Device();
    return InstanceRunLength(index, items.Visible(), items.VisibleCount(),
                             device && device->HasShaderModel3());
}

// Casters are chosen from the visible lists, so the items must already be culled for the main
// camera. The lists share the item pointers and are cleared first, so they hold one layer's
// casters at a time. Items flagged to cast no shadow are still added; DrawDepthItems passes over
// them.
void CollectShadowCasters(int layerIndex, SkyCamera& shadowCamera, RenderList& list)
{
    const RenderLayer* layer = list.GetLayer(layerIndex);
    const bool cone = layer && (layer->type == 1 || layer->type == 2) && !layer->wholeScene;
    ViewCone view;
    // The layer's angle is the full opening, the same value the shadow camera gets as its field of
    // view, and the cone takes half: 60 degrees becomes 30. The shadow camera's light matrix for
    // this layer must be set before the call.
    if (cone)
        view.Set(layer->angle * 0.5f, layer->range, shadowCamera.lightMatrices[layerIndex]);
    for (int t = 0; t < 2; ++t) {
        RenderItems& items = list.GetItems(t == 1);
        items.ClearCasters();
        for (int i = 0; i < items.VisibleCount(); ++i) {
            DrawItem* item = items.Visible()[i];
            if (!cone || view.TouchesSphere(item->centre, item->radius))
                items.AddCaster(item);
        }
    }
}

bool CasterDepthRange(RenderList& list, const Camera& camera, float& nearOut, float& farOut)
{
    // Starting from opposite infinities leaves lo above hi when no item casts, which the test
    // after the loops turns into false.
    float lo = INFINITY, hi = -INFINITY;
    for (int t = 0; t < 2; ++t) {
        RenderItems& items = list.GetItems(t == 1);
        for (int i = 0; i < items.VisibleCount(); ++i) {
            const DrawItem& item = *items.Visible()[i];
            if (item.flags & NodeFlagNoShadow)
                continue;
            lo = std::min(lo, item.depth - item.radius);
            hi = std::max(hi, item.depth + item.radius);
        }
    }
    if (!(lo <= hi))
        return false;
    // Keeps both ends at or above the near plane, which the power in ComputeShadowSplits needs.
    // With planes 0.1 and 500, an item at depth 2 with radius 5 spans -3 to 7 and gives 0.1 to 7.
    // The far end is not limited by the far plane: depth 600 with radius 10 gives 500 to 610.
    farOut = std::max(hi, camera.Near());
    nearOut = std::max(std::min(lo, camera.Far()), camera.Near());
    return true;
}

bool ComputeShadowSplits(ShadowSplitRecord* records, SkyCamera& camera, RenderList& list,
                         const Matrix4& lightMatrix)
{
    float a = 0.0f, b = 0.0f;
    if (!CasterDepthRange(list, camera, a, b))
        return false;
    // Blends two ways of cutting the range: 1 gives equal ratios, with short slices close to the
    // camera, and 0 gives equal lengths. For a range of 1 to 16 the first inner border is 2 by
    // ratio and 4.75 by length, so 0.5 puts it at 3.375.
    const float lambda = camera.splitLambda;
    float d[kShadowSplitCount + 1];
    for (int i = 0; i < kShadowSplitCount; ++i) {
        const float t = float(i) / float(kShadowSplitCount);
        d[i] = lambda * a * std::pow(b / a, t) + (1.0f - lambda) * (a + (b - a) * t);
    }
    // The last border is the range's end itself, not a computed value, so rounding cannot leave
    // the farthest caster outside.
    d[kShadowSplitCount] = b;
    // The half height of the view at distance 1; a field of view of 90 degrees gives 1.
    const float s = std::tan(camera.GetView()->Fov() * 0.5f * float(M_PI) / 180.0f);
    const float aspect = camera.Aspect();
    const float limit = std::min(kSplitDistanceLimit, camera.Far());
    const Matrix4& pose = camera.GetView()->Pose();
    const Vec3 lightZ = lightMatrix.row[2];
    for (int i = 0; i < kShadowSplitCount; ++i) {
        const float n = d[i], f = d[i + 1];
        // A sphere around the middle of the slice that reaches a far corner also holds the near
        // corners, which lie closer to the axis. For a slice from 10 to 20 with s and aspect 1,
        // the far corner is about 28.7 from the centre and the near one 15. The radius does not
        // depend on the light's direction, so no fit to the light's axes is needed.
        const Vec3 corner(aspect * s * f, s * f, f);
        const Vec3 centre(0.0f, 0.0f, n + (f - n) * 0.5f);
        const float r = (corner - centre).Length();
        // Moves back from the sphere's centre against the light's direction, which must have unit
        // length for the distances to hold. With r = 10 and a limit of 300 the step is 310.1, so
        // the sphere lies between 300.1 and 320.1 in front of the light, inside the range of 0 to
        // 321 set below. The width of 20.1 just covers its diameter.
        const Vec3 position = TransformPoint(pose, centre) - lightZ * (1.01f * r + limit);
        ShadowSplitRecord& record = records[i];
        record.lightMatrix = lightMatrix;
        record.lightMatrix.row[3].Set(position.x, position.y, position.z);
        record.lightPosition = position;
        record.splitNear = n;
        record.splitFar = f;
        record.shadowNear = 0.0f;
        record.shadowFar = limit + 2.1f * r;
        record.orthographicWidth = 2.01f * r;
    }
    return true;
}

bool ComputeShadowSplits(ShadowSplitRecord* records, SkyCamera& camera, const Matrix4& lightMatrix)
{
    RenderList* list = camera.GetRenderList();
    return list && ComputeShadowSplits(records, camera, *list, lightMatrix);
}

void SetShadowSplitCamera(int split, const ShadowSplitRecord* records, SkyCamera& shadowCamera,
                          Matrix4& lightMatrixOut)
{
    const ShadowSplitRecord& record = records[split];
    shadowCamera.GetView()->SetPose(record.lightMatrix);
    shadowCamera.GetView()->SetOrthographicWidth(record.orthographicWidth);
    shadowCamera.SetPlanes(record.shadowNear, record.shadowFar);
    // The split's low bit picks the column and its high bit the row: 1 goes to (1024, 0), 2 to (0,
    // 1024) and 3 to (1024, 1024). The split must be from 0 to 3.
    shadowCamera.SetViewport((split & 1) ? kQuarter : 0, split >= 2 ? kQuarter : 0, kQuarter, kQuarter);
    // In the shadow pass this writes into the layer's own matrix, which afterwards holds the last
    // split's position. The rotation is the same in all four records and ComputeShadowSplits
    // replaces the position, so the next frame can start from it.
    lightMatrixOut = record.lightMatrix;
}

int RenderShadowMaps(SkyCamera& camera)
{
    RenderList* list = camera.GetRenderList();
    RenderDevice* device = Device();
    if (!list)
        return 0;
    if (device)
        device->SetColourWriteMask(15);
    // Made on first use and kept on the camera. Its planes, pose and viewport are set again for
    // each map, so the values given here do not last.
    if (!camera.shadowCamera) {
        camera.shadowCamera =
            new SkyCamera(IntRect{0, 0, kShadowMapSize, kShadowMapSize}, 1.0f, 0.1f, 100.0f);
        camera.shadowCamera->SetVertexShaders(camera.VertexShaders());
    }
    SkyCamera& shadow = *camera.shadowCamera;
    // Forgets the spot layers of the previous frame, so one that has since been switched off does
    // not stay in the camera's list.
    for (int i = 0; i < RenderLayerCount; ++i)
        camera.lightLayers[i] = nullptr;
    const bool anyVisible =
        list->GetItems(false).VisibleCount() > 0 || list->GetItems(true).VisibleCount() > 0;
    int drew = 0;
    for (int i = 0; i < RenderLayerCount; ++i) {
        RenderLayer& layer = *list->GetLayer(i);
        if (!layer.enabled || !layer.castsShadows || layer.type > 2)
            continue;
        // Until a map is drawn this frame the layer lights without shadows.
        layer.shadowMapMissing = 1;
        // Nothing to cast or catch: no split range exists, so no directional pass.
        if (layer.type == 0 && !anyVisible)
            continue;
        // Created when the layer first needs it and then kept on the layer. If that fails the
        // layer is skipped, still marked as having no map, and the next frame tries again.
        if (!layer.shadowTarget)
            layer.shadowTarget = CreateRenderTarget("Shadow", kShadowMapSize, kShadowMapSize, kTargetShadow);
        if (!layer.shadowTarget)
            continue;
        if (layer.type == 0) {
            CollectShadowCasters(0, shadow, *list);
            // Every visible item casts no shadow: no split range, and last frame's map is stale.
            if (!ComputeShadowSplits(g_splits, camera, *list, layer.viewMatrix))
                continue;
            shadow.GetView()->SetFov(camera.GetView()->Fov());
            // Cleared once, before the loop, so that the splits already drawn stay in their
            // quarters.
            layer.shadowTarget->BeginClear(kOpaqueBlack);
            for (int split = 0; split < kShadowSplitCount; ++split) {
                SetShadowSplitCamera(split, g_splits, shadow, layer.viewMatrix);
                layer.shadowTarget->DrawObject(list, &shadow);
            }
            layer.shadowTarget->End();
        } else {
            shadow.GetView()->SetPose(layer.viewMatrix);
            shadow.GetView()->SetFov(layer.angle);
            // The same camera may just have drawn directional splits with a width; zero returns it
            // to the perspective view that a spot's cone needs.
            shadow.GetView()->SetOrthographicWidth(0.0f);
            // These planes have to match the ones in the spot's texture matrix, or the stored
            // depths and the compared ones would be on different scales.
            shadow.SetPlanes(0.1f, layer.range);
            shadow.lightLayers[i] = &layer;
            camera.lightLayers[i] = &layer;
            // Set before the casters are collected, because CollectShadowCasters places the spot's
            // cone with the shadow camera's copy. The main camera's copy is the one CameraViewHook
            // hands to the lighting.
            shadow.lightMatrices[i] = layer.viewMatrix;
            camera.lightMatrices[i] = layer.viewMatrix;
            shadow.SetViewport(0, 0, kShadowMapSize, kShadowMapSize);
            CollectShadowCasters(i, shadow, *list);
            layer.shadowTarget->BeginClear(kOpaqueBlack);
            layer.shadowTarget->DrawObject(list, &shadow);
            layer.shadowTarget->End();
        }
        // Reached only after a map was drawn; each early continue above leaves the layer marked as
        // missing one.
        layer.shadowMapMissing = 0;
        drew = 1;
    }
    return drew;
}

void DrawItems(SkyCamera& camera, DrawItem* const* list, int count, bool transparent)
{
    RenderDevice* device = Device();
    if (!device)
        return;
    // Holds for the length of this loop and is set back to 0 at the end, so other drawing through
    // the camera is not taken for a transparent pass.
    camera.transparentPass = transparent ? 1 : 0;
    const bool model3 = device->HasShaderModel3() != 0;
    for (int i = 0; i < count; ++i) {
        DrawItem& item = *list[i];
        switch (item.kind) {
        case DrawItemPlainBatch:
        case DrawItemMeshBatch: {
            MeshBatch* batch = item.GetBatch();
            if (!batch || !item.material)
                break;
            if (item.kind == DrawItemMeshBatch && CanInstanceItem(item)) {
                const int run = InstanceRunLength(i, list, count, model3);
                // Shorter runs are drawn item by item. An instanced draw needs no model matrix on
                // the camera, as the run brings its own.
                if (run >= 4) {
                    device->DrawInstancedBatch(*item.material, *batch, GatherRun(list, i, run), run, &camera);
                    // The loop's own increment adds the last step: a run of 5 from position 10
                    // sets 14 and continues at 15. The break leaves the switch, not the loop.
                    i += run - 1;
                    break;
                }
            }
            camera.SetModelMatrix(item.world);
            const bool bones = item.kind == DrawItemMeshBatch && item.HasBones();
            // Bones and fur layer are passed for mesh batches alone; a plain batch gets null and
            // 0.
            device->DrawMeshBatch(*batch, item.world, *item.material, &camera, item.flags,
                                  bones ? &item.bones : nullptr,
                                  item.kind == DrawItemMeshBatch ? item.furLayer : 0);
            break;
        }
        case DrawItemRawBatch:
            if (MeshBatch* batch = item.GetBatch(); batch && item.material) {
                camera.SetModelMatrix(item.world);
                device->DrawBatchWithMaterial(*item.material, *batch, item.world, &camera, item.flags);
            }
            break;
        case DrawItemBoxVolume:
            if (item.object && item.material)
                DrawBoxVolume(*static_cast<const BoundingBox*>(item.object), camera, item.world,
                              *item.material);
            break;
        case DrawItemSpline:
            camera.SetModelMatrix(item.world);
            if (item.object)
                DrawSpline(*static_cast<Spline*>(const_cast<void*>(item.object)), camera);
            break;
        case DrawItemEmitter:
        case DrawItemParticleBuffer:
        case DrawItemParticleSystem:
            DrawParticleItem(camera, item, 0);
            break;
        case DrawItemDecal:
            camera.SetModelMatrix(item.world);
            if (item.object)
                DrawDecal(*static_cast<Decal*>(const_cast<void*>(item.object)), &camera, item.world);
            break;
        default:
            break;
        }
    }
    camera.transparentPass = 0;
}

void DrawDepthItems(SkyCamera& camera, DrawItem* const* list, int count)
{
    RenderDevice* device = Device();
    if (!device)
        return;
    const bool model3 = device->HasShaderModel3() != 0;
    for (int i = 0; i < count; ++i) {
        DrawItem& item = *list[i];
        if (item.flags & NodeFlagNoShadow)
            continue;
        // Sprites cast through their material's depth shaders; streaks cast nothing.
        if ((item.kind == DrawItemEmitter || item.kind == DrawItemParticleSystem) && item.material) {
            BindShadowCaster(*item.material, camera, Identity(), 0, 0);
            DrawParticleItem(camera, item, 1);
            continue;
        }
        // Plain batches, box volumes, splines and decals leave here without casting.
        if (item.kind != DrawItemMeshBatch && item.kind != DrawItemRawBatch)
            continue;
        MeshBatch* batch = item.GetBatch();
        if (!batch || !item.material)
            continue;
        // Bones are ruled out before the run is measured, because the shaders bound for a run are
        // the unskinned ones.
        if (item.kind == DrawItemMeshBatch && !item.HasBones() && CanInstanceItem(item)) {
            const int run = InstanceRunLength(i, list, count, model3);
            if (run >= 4) {
                BindShadowCaster(*item.material, camera, item.world, 0, 1);
                device->DrawInstancedBatch(*item.material, *batch, GatherRun(list, i, run), run, &camera);
                i += run - 1;
                continue;
            }
        }
        camera.SetModelMatrix(item.world);
        const bool bones = item.kind == DrawItemMeshBatch && item.HasBones();
        // Bound per item because the shaders are given this item's matrix and its skinned state;
        // DrawIndexedBatch itself gets neither material nor matrix.
        BindShadowCaster(*item.material, camera, item.world, bones ? 1 : 0, 0);
        device->DrawIndexedBatch(bones ? &item.bones : nullptr, *batch);
    }
}

void DrawItems(SkyCamera& camera, RenderItems& items)
{
    DrawItems(camera, items.Visible(), items.VisibleCount(), items.Transparent());
}

void DrawDepthItems(SkyCamera& camera, RenderItems& items)
{
    DrawDepthItems(camera, items.Casters(), items.CasterCount());
}

void SkyCamera::Render()
{
    RenderList* list = GetRenderList();
    RenderTarget* into = target;
    if (!list || !into)
        return;
    // No culling here: the list is the main camera's, and culling it for the light would replace
    // the visible lists that camera has yet to draw. Returning before RenderShadowMaps also keeps
    // the shadow pass from starting another one.
    if (IsShadowTarget(into)) {
        Update();
        for (int t = 0; t < 2; ++t) {
            RenderItems& items = list->GetItems(t == 1);
            SortCasters(items);
            DrawDepthItems(*this, items.Casters(), items.CasterCount());
        }
        return;
    }
    Update();
    RenderItems& opaque = list->GetItems(false);
    RenderItems& transparent = list->GetItems(true);
    opaque.Cull(*this);
    transparent.Cull(*this);
    if (RenderShadowMaps(*this)) {
        // The shadow passes left their own targets bound.
        if (RenderDevice* device = Device()) {
            GpuSurface* colour = into->CurrentColourSurface();
            // While a multisampled pass is not yet resolved, drawing has to go on in the
            // multisampled surface; the texture's own surface would miss what the pass has drawn
            // so far.
            if (into->MultisamplePass() && !into->Resolved())
                if (auto* own = dynamic_cast<DeviceRenderTarget*>(into); own && own->MultisampledSurface())
                    colour = own->MultisampledSurface();
            device->SetColourTarget(colour);
            if (device->Gpu())
                device->Gpu()->SetDepthStencilSurface(into->DepthInUse());
        }
        // The shadow passes also changed the viewport, to a quarter or the whole of the map.
        into->SetViewport(this);
    }
    SortVisible(opaque, 1);
    SortVisible(transparent, 2);
    // Set after the shadow pass, because that pass renews the split records, the spot matrices and
    // the marks for missing maps which describe this frame's shadows.
    if (EngineEffectRegistry* effects = EngineEffects())
        effects->SetLightConstants(this);
    // The shadow camera may have run its own Update since the first call, so this camera's is
    // repeated before its items are drawn.
    Update();
    DrawItems(*this, opaque.Visible(), opaque.VisibleCount(), false);
    // After the opaque items and before the transparent ones, which have to blend over the sky.
    DrawSkyBox();
    DrawItems(*this, transparent.Visible(), transparent.VisibleCount(), true);
    DrawNodeDebugInfo(*this);
}

// Has to run before a render target is asked to draw a scene, since the targets and the lighting
// reach this code through these hooks alone.
void InstallSceneRenderHooks()
{
    SceneDrawHooks draw;
    draw.drawObject = DrawObjectHook;
    draw.cameraViewport = CameraViewportHook;
    draw.makeCubeCamera = MakeCubeCameraHook;
    draw.setCameraPose = SetCameraPoseHook;
    draw.destroyCamera = DestroyCameraHook;
    draw.rebuildScene = RebuildSceneHook;
    SetSceneDrawHooks(draw);
    SetCameraViewSource(CameraViewHook);
    ShadowHooks shadows;
    shadows.bindShadowMap = BindShadowMapHook;
    shadows.setShadowSplitConstants = SplitConstantsHook;
    SetShadowHooks(shadows);
}
