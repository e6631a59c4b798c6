/*
 * Turns a scene subtree into draw items, then finds which of them a camera can see. Build drives
 * the first half: CollectNodes walks down from the root, advancing emitters, skin palettes and
 * bone attachments on the way, and FillItems turns the surviving node entries into items, choosing
 * the opaque or transparent array. Cull is the second half and must come after Build; it runs per
 * camera on each array and rewrites that array's visible list, so one camera's result has to be
 * used before the next cull. Materials travel as ids and are resolved through RenderMaterialAt,
 * which relies on the mesh material hooks.
 */
#include "scene/RenderList.h"

#include "core/Engine.h"
#include "render/Material.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/ParticleEmitter.h"
#include "scene/ParticleStore.h"
#include "scene/SceneNode.h"
#include "scene/ScenePick.h"
#include "scene/Skeleton.h"

#include <algorithm>

namespace {

constexpr int kNodeGrowth = 256;
// Culling radius given to every decal item; the decal's real extent is not measured.
constexpr float kDecalRadius = 100.0f;

Matrix4 Identity()
{
    Matrix4 m;
    m.SetIdentity();
    return m;
}

int MaterialTableSize()
{
    const MeshMaterialHooks& hooks = GetMeshMaterialHooks();
    return hooks.tableSize ? hooks.tableSize() : 0;
}

// Gives 0 when no load hook is set. Passed on to RenderMaterialAt, 0 lies outside the table and so
// ends up as material 1.
int LoadMaterial(const char* name)
{
    const MeshMaterialHooks& hooks = GetMeshMaterialHooks();
    return hooks.load ? hooks.load(name) : 0;
}

// Points into the node's own matrix array and copies nothing, so the array must not be resized or
// freed while an item still holds the palette. A node without matrices gives the default palette,
// which DrawItem::HasBones reports as no bones.
BonePalette PaletteOf(const SceneNode* node)
{
    BonePalette bones;
    if (node->palette && !node->palette->matrices.empty()) {
        bones.matrices = node->palette->matrices.data();
        bones.count = int(node->palette->matrices.size());
    }
    return bones;
}

// An item's flags: the node's, always enabled, and casting no shadow when its material is unlit
// (an unlit material has no shadow shaders to cast with).
uint32_t ItemFlags(uint32_t nodeFlags, const Material& material)
{
    uint32_t flags = nodeFlags | NodeFlagEnabled;
    if (material.lightingModel == LightingUnlit)
        flags |= NodeFlagNoShadow;
    return flags;
}

// A fur material's layers 1..n after its normal item: opaque, casting no shadow, a unit wider.
// False when the array filled up.
bool AddFurLayers(RenderItems& into, const DrawItem& item)
{
    if (!(item.material->flags & MaterialFur))
        return true;
    for (int layer = 1; layer <= item.material->furLayers; ++layer) {
        // The item passed in may live in this same array. That works because the array is never
        // resized, so adding a slot does not move it. With 3 fur layers a batch takes 4 slots: the
        // normal item with layer 0, then layers 1 to 3.
        DrawItem* fur = into.Add();
        if (!fur)
            return false;
        *fur = item;
        fur->furLayer = layer;
        fur->flags |= NodeFlagNoShadow;
        // Each layer is copied from the normal item, not from the layer before it, so the widening
        // does not add up: a batch of radius 5 gives 6 for every layer.
        fur->radius += 1.0f;
    }
    return true;
}

// How far a store's particles reach from the centre: the farthest particle plus its width, so
// that a plume drifting off its emitter is not culled while part of it is still on screen.
float ReachOf(const ParticleSystem* store, const Vec3& centre)
{
    float reach = 0.0f;
    for (int i = 0; store && i < store->Count(); ++i) {
        const ParticleSprite& s = store->Sprites()[i];
        // A particle 3 units from the centre, 0.5 wide and 2 high, reaches 3 + 2 = 5. A null or
        // empty store leaves the reach at 0.
        reach = std::max(reach, (s.position - centre).Length() + std::max(s.width, s.height));
    }
    return reach;
}

// The same measure for streaks, where both ends count: a head 4 units away of size 1 and a tail 7
// units away of size 0.5 give 7.5.
float ReachOf(const ParticleBuffer* store, const Vec3& centre)
{
    float reach = 0.0f;
    for (int i = 0; store && i < store->Count(); ++i) {
        const Streak& s = store->Streaks()[i];
        reach = std::max({reach, (s.head.position - centre).Length() + s.head.size,
                          (s.tail.position - centre).Length() + s.tail.size});
    }
    return reach;
}

// The frame an emitter is advanced in: its own world matrix, its group's for the emitters of a
// group.
const Matrix4& EmitterFrame(const SceneNode& node)
{
    // CollectNodes advances the emitter in this frame and FillEmitter stores the same one in the
    // draw item, so the two must keep using this one choice. Only the direct parent is looked at.
    return node.parent && node.parent->type == NodeEmitter ? node.parent->world : node.world;
}

// What the octree walk adds its visible batches to.
struct TreeSink
{
    RenderItems& items;
    const MeshTreeRecord& record;
    const Matrix4& view;
    bool full = false;
};

// Callback for CullMeshOctree. After one failed add the remaining calls return at once, and Cull
// reads the full flag to stop going through further trees.
void AddTreeBatch(void* user, SceneNode*, int batch, int materialId)
{
    TreeSink& s = *static_cast<TreeSink*>(user);
    if (s.full || batch < 0 || batch >= s.record.mesh->BatchCount())
        return;
    const MeshBatch& b = *s.record.mesh->Batch(batch);
    Material* material = RenderMaterialAt(materialId);
    if (!s.items.AddOctreeBatchItem(s.record, b.centre, b.radius, batch, material)) {
        s.full = true;
        return;
    }
    DrawItem& added = *s.items.Visible()[s.items.VisibleCount() - 1];
    // AddOctreeBatchItem leaves the depth unset, so it is filled in here through the last visible
    // entry, which is the item just added. The batch centre needs no world transform because Cull
    // takes this path only for an identity placement.
    added.depth = TransformPoint(s.view, b.centre).z + material->sortDepthBias;
}

// An exact comparison with no tolerance: a mesh moved by even a tiny amount counts as placed
// elsewhere and is culled batch by batch.
bool IsIdentity(const Matrix4& m)
{
    float a[16], b[16];
    m.ToFloats(a);
    IdentityMatrix().ToFloats(b);
    return std::equal(a, a + 16, b);
}

} // namespace

Material* RenderMaterialAt(int id)
{
    const MeshMaterialHooks& hooks = GetMeshMaterialHooks();
    if (!hooks.at)
        return nullptr;
    // Ids start at 1. With a table of 40, id 40 is kept while 0, -3 and 41 all become 1. Without a
    // size hook the table counts as empty, so every id becomes 1.
    if (id < 1 || id > MaterialTableSize())
        id = 1;
    return hooks.at(id);
}

bool MaterialBlends(const Material& material)
{
    return material.blendMode != 0 || material.alphaMode == 2;
}

MeshBatch* DrawItem::GetBatch() const
{
    // The cast is not checked against the item's kind. Call this only on items whose object is a
    // Mesh; for a decal, an emitter or a box the pointer leads to something else.
    const Mesh* mesh = static_cast<const Mesh*>(object);
    if (!mesh || batch < 0 || batch >= mesh->BatchCount())
        return nullptr;
    return mesh->Batch(batch);
}

// ---- RenderItems ------------------------------------------------------------------------------

RenderItems::RenderItems(int capacity, bool transparent)
    : capacity_(capacity < 1 ? 1 : capacity), transparent_(transparent), items_(size_t(capacity_)),
      visible_(size_t(capacity_)), casters_(size_t(capacity_)), trees_(size_t(capacity_))
{
}

void RenderItems::Clear()
{
    count_ = 0;
    visibleCount_ = 0;
    casterCount_ = 0;
    treeCount_ = 0;
    visibleSorted = 0;
    // -1 means that no cull has run since the clear; the first Cull then records how many items
    // were built.
    builtCount_ = -1;
}

// The returned pointer stays good because the array keeps its size, but its slot is handed out
// again after Clear, or after a Cull that drops tree items. Slots are reused, so each one is reset
// to defaults before it is returned.
DrawItem* RenderItems::Add()
{
    if (count_ >= capacity_)
        return nullptr;
    DrawItem* item = &items_[size_t(count_++)];
    *item = DrawItem();
    return item;
}

int RenderItems::AddMeshTree(Mesh* mesh, const Matrix4& world, SceneNode* node)
{
    if (treeCount_ >= capacity_)
        return 0;
    MeshTreeRecord& record = trees_[size_t(treeCount_++)];
    record.mesh = mesh;
    record.world = world;
    record.node = node;
    return 1;
}

// Items added before a failure stay in the array, so a result of 0 can still leave part of the
// mesh to be drawn. The items carry no node.
int RenderItems::AddMesh(int meshId, int fallbackMaterial, int overrideMaterial, uint32_t flags,
                         const Matrix4& matrix, const BonePalette* bones)
{
    Mesh* mesh = GetMesh(meshId);
    if (!mesh)
        return 0;
    for (int b = 0; b < mesh->BatchCount(); ++b) {
        const MeshBatch& batch = *mesh->Batch(b);
        // The first id that is not 0 wins, in the order override, batch, fallback. With override
        // 0, batch 12 and fallback 5 the batch draws with 12; if all three are 0, the default
        // material is loaded by name.
        int id = overrideMaterial ? overrideMaterial : batch.material ? batch.material : fallbackMaterial;
        if (!id)
            id = LoadMaterial("DefaultWithNormals");
        Material* material = RenderMaterialAt(id);
        if (!material)
            return 0;
        DrawItem* item = Add();
        if (!item)
            return 0;
        item->object = mesh;
        item->kind = DrawItemMeshBatch;
        item->batch = b;
        item->material = material;
        item->world = matrix;
        item->centre = TransformPoint(matrix, batch.centre);
        item->radius = batch.radius;
        item->flags = ItemFlags(flags, *material);
        if (bones)
            item->bones = *bones;
        if (!AddFurLayers(*this, *item))
            return 0;
    }
    return 1;
}

int RenderItems::AddParticleItem(int32_t kind, const void* store, int32_t material, float radius,
                                 uint32_t flags, const Matrix4& matrix, SceneNode* node)
{
    Material* m = RenderMaterialAt(material);
    // The material is looked up before a slot is taken, so a missing material uses up no item.
    DrawItem* item = m ? Add() : nullptr;
    if (!item)
        return 0;
    item->object = store;
    item->kind = kind;
    item->material = m;
    item->world = matrix;
    item->centre = matrix.row[3];
    item->radius = radius;
    item->flags = ItemFlags(flags, *m);
    item->node = node;
    return 1;
}

int RenderItems::AddKind5(uint32_t flags, const Matrix4& matrix, ParticleBuffer* buffer)
{
    return buffer ? AddParticleItem(DrawItemParticleBuffer, buffer, buffer->GetMaterial(),
                                    ReachOf(buffer, matrix.row[3]), flags, matrix, nullptr)
                  : 0;
}

int RenderItems::AddKind8(uint32_t flags, const Matrix4& matrix, ParticleSystem* system)
{
    return system ? AddParticleItem(DrawItemParticleSystem, system, system->GetMaterial(),
                                    ReachOf(system, matrix.row[3]), flags, matrix, nullptr)
                  : 0;
}

int RenderItems::AddOctreeBatchItem(const MeshTreeRecord& record, const Vec3& centre, float radius, int batch,
                                    Material* material)
{
    // The visible list can be full while items are not: both bound the push.
    if (visibleCount_ >= capacity_ || !material)
        return 0;
    DrawItem* item = Add();
    if (!item)
        return 0;
    item->object = record.mesh;
    item->kind = DrawItemMeshBatch;
    item->batch = batch;
    item->material = material;
    // The centre is taken as already being in world space. Cull replaces this identity with the
    // real placement for meshes that stand elsewhere.
    item->world.SetIdentity();
    item->centre = centre;
    item->radius = radius;
    item->flags = ItemFlags(record.node ? record.node->flags : 0, *material);
    visible_[size_t(visibleCount_++)] = item;
    return 1;
}

// Every item from the build must be in place before the first call after Clear, since that call
// fixes the built count and later calls cut the array back to it.
int RenderItems::Cull(Camera& camera)
{
    visibleCount_ = 0;
    visibleSorted = 0;
    if (builtCount_ < 0)
        builtCount_ = count_;
    // Drops the tree batches that the previous camera appended. With 100 built items and 7 tree
    // batches the count is 107 after one cull and goes back to 100 here, so the batches of several
    // cameras do not pile up.
    count_ = builtCount_;
    const Matrix4& view = camera.GetView()->GetViewMatrix();
    const float margin = CullMargin();
    for (int i = 0; i < count_; ++i) {
        DrawItem& item = items_[size_t(i)];
        if (item.flags & NodeFlagHidden)
            continue;
        // Worked out before the sphere test, so items outside the view get a depth too. A centre
        // at view depth 10 with a bias of -2 is stored as 8.
        item.depth =
            TransformPoint(view, item.centre).z + (item.material ? item.material->sortDepthBias : 0.0f);
        if (camera.IsSphereVisible(item.centre, item.radius + margin) && visibleCount_ < capacity_)
            visible_[size_t(visibleCount_++)] = &item;
    }
    // Meshes with their own tree: each batch whose sphere the camera sees. Their items follow
    // the built ones and are dropped again at the next camera's cull.
    for (int t = 0; t < treeCount_; ++t) {
        const MeshTreeRecord& record = trees_[size_t(t)];
        // The tree's boxes are in the mesh's coordinates: a mesh standing where it was built is
        // walked through its tree, one placed elsewhere batch by batch.
        if (record.node && IsIdentity(record.world)) {
            TreeSink sink{*this, record, view};
            CullMeshOctree(camera, record.node, AddTreeBatch, &sink);
            if (sink.full)
                break;
            continue;
        }
        for (int b = 0; record.mesh && b < record.mesh->BatchCount(); ++b) {
            const MeshBatch& batch = *record.mesh->Batch(b);
            const Vec3 centre = TransformPoint(record.world, batch.centre);
            if (!camera.IsSphereVisible(centre, batch.radius + margin))
                continue;
            // A batch without a material takes the node's, and without a node the id is 0, which
            // resolves to the first material.
            Material* material = RenderMaterialAt(batch.material ? batch.material
                                                  : record.node  ? record.node->material
                                                                 : 0);
            if (!AddOctreeBatchItem(record, centre, batch.radius, b, material))
                break;
            // The item just added is the last visible one. It was given an identity matrix, so the
            // mesh's placement has to be written over it before drawing.
            DrawItem& added = *visible_[size_t(visibleCount_ - 1)];
            added.world = record.world;
            added.depth = TransformPoint(view, centre).z + material->sortDepthBias;
        }
    }
    return visibleCount_;
}

// ---- RenderList -------------------------------------------------------------------------------

RenderList::RenderList(int capacity)
    : opaque_(capacity > 0 ? capacity : EffectiveRenderListCapacity(EngineConfig()), false),
      transparent_(capacity > 0 ? capacity : EffectiveRenderListCapacity(EngineConfig()), true)
{
    for (int i = 0; i < RenderLayerCount; ++i)
        layers_[i] = RenderLayer(i);
}

RenderList::~RenderList()
{
    Destroy();
}

void RenderList::Destroy()
{
    // The engine destroys the targets it still lists when it shuts down first: only a target
    // still listed is ours to delete.
    for (RenderLayer& layer : layers_) {
        for (int slot = 0; layer.shadowTarget && slot < kRenderTargetSlots; ++slot)
            if (RenderTargetAt(slot) == layer.shadowTarget)
                delete layer.shadowTarget;
        // Cleared whether or not the target was deleted here, so a second call, such as the
        // destructor's after an explicit Destroy, finds nothing left to delete.
        layer.shadowTarget = nullptr;
    }
    nodeCount_ = 0;
    opaque_.Clear();
    transparent_.Clear();
}

void RenderList::RemoveNodeEntry(int i)
{
    if (i < 0 || i >= nodeCount_)
        return;
    // Closes the gap by moving the later entries down one place: removing 1 from A, B, C, D leaves
    // A, C, D. The vector keeps its size and only the count shrinks.
    std::move(nodes_.begin() + i + 1, nodes_.begin() + nodeCount_, nodes_.begin() + i);
    --nodeCount_;
}

// One switch for drawing and picking box nodes.
void RenderList::SetBoxDisplay(int on)
{
    ::SetBoxDisplay(on);
}

int RenderList::BoxDisplay()
{
    // The leading colons matter: without them the name would mean this method and it would call
    // itself forever.
    return ::BoxDisplay();
}

int RenderList::SetSkyBox(const char* cubeMapName)
{
    skyBox_ = cubeMapName ? CreateSkyBoxMesh(cubeMapName) : 0;
    return skyBox_;
}

RenderLayer* RenderList::GetLayer(int i)
{
    return i >= 0 && i < RenderLayerCount ? &layers_[i] : nullptr;
}

int RenderList::DefaultWithNormals()
{
    // The id is kept between frames but checked on each use, because its slot in the material
    // table may have become empty; the material is then loaded again.
    if (!defaultWithNormals_ || !RenderMaterialAt(defaultWithNormals_))
        defaultWithNormals_ = LoadMaterial("DefaultWithNormals");
    return defaultWithNormals_;
}

// Item pointers taken from the previous build must not be kept across this call, because the same
// slots are filled again. Without a root both arrays are simply left empty.
void RenderList::Build(const Matrix4* viewer)
{
    const Matrix4 viewerMatrix = viewer ? *viewer : Identity();
    if (RenderDevice* device = EngineRenderDevice())
        device->viewerMatrix = viewerMatrix;
    nodeCount_ = 0;
    opaque_.Clear();
    transparent_.Clear();
    if (root_)
        CollectNodes(root_, 0, viewerMatrix);
    // Emitter groups with nothing under them are dropped (and stay so).
    int kept = 0;
    for (int i = 0; i < nodeCount_; ++i) {
        SceneNode* node = nodes_[size_t(i)].node;
        if (node->type == NodeEmitter && !node->emitter && node->children.empty())
            node->flags |= NodeFlagDropped;
        // Packs the list in place. The write position never passes the read position, so no entry
        // is overwritten before it is read, and order is kept. Emitters that CollectNodes has just
        // flagged as dropped leave here too, before they can become items.
        if (!(node->flags & NodeFlagDropped))
            nodes_[size_t(kept++)] = nodes_[size_t(i)];
    }
    nodeCount_ = kept;
    FillItems();
}

void RenderList::AppendNodeEntry(const Matrix4* parent, SceneNode* node, int32_t override)
{
    // Growing can move the whole array, so a reference to an entry must not be held across a call
    // to this method.
    if (nodeCount_ >= int(nodes_.size()))
        nodes_.resize(nodes_.size() + kNodeGrowth);
    NodeEntry& entry = nodes_[size_t(nodeCount_++)];
    entry.node = node;
    entry.materialOverride = override;
    if ((node->type == NodeMesh || node->type == NodeAnimatedMesh) && node->boneAttachment != 0 &&
        node->parent && node->parent->palette) {
        // Follows the bone: the node and its children take the bone's placement this frame.
        node->world = BoneAttachedMatrix(node);
        for (SceneNode* child : node->children)
            UpdateWorldMatrices(child, node->world);
    }
    if (parent)
        MultiplyAffine(node->world, entry.world, *parent);
    else
        entry.world = node->world;
}

void RenderList::CollectNodes(SceneNode* node, int32_t override, const Matrix4& viewer)
{
    // A disabled node hides its whole subtree, as the walk never reaches its children.
    if (!node->IsEnabled())
        return;
    // An override passes down the tree until a deeper node sets its own; siblings are unaffected
    // because it is handed on by value.
    if (node->materialOverride)
        override = node->materialOverride;
    switch (node->type) {
    case NodeTransform:
        // A plain transform adds no entry of its own, but its children are still walked below.
        if (node->flags & NodeFlagShowAsBox)
            AppendNodeEntry(nullptr, node, override);
        break;
    case NodeMarker:
    case NodeMarker2:
        break;
    case NodeLodGroup:
        if (node->lod) {
            const Vec3 position = node->world.row[3];
            // A group at (0, 0, 30) seen from (0, 0, 10) is 20 away, and that distance picks the
            // child.
            const float distance = (position - viewer.row[3]).Length();
            SceneNode* chosen = SelectLodChild(*node->lod, distance);
            if (chosen && chosen->IsEnabled()) {
                // A chosen transform stands for the nodes under it, so its children are collected
                // in its place. Any other choice becomes an entry itself.
                if (chosen->type == NodeTransform && !chosen->children.empty()) {
                    for (SceneNode* child : chosen->children)
                        CollectNodes(child, override, viewer);
                } else {
                    AppendNodeEntry(nullptr, chosen, override);
                }
            }
        }
        break;
    case NodeEmitter:
        if (node->emitter) {
            // Advanced here, once per engine frame; the emitters of a group move with the group.
            if (UpdateEmitter(EmitterFrame(*node), *node->emitter, node))
                node->flags |= NodeFlagDropped;
        }
        AppendNodeEntry(nullptr, node, override);
        break;
    case NodeAnimatedMesh:
        // Must come before the children are visited: a mesh attached to one of these bones reads
        // the palette when its own entry is appended.
        UpdateSkinPalette(node);
        AppendNodeEntry(nullptr, node, override);
        break;
    case NodeBox:
        if (::BoxDisplay())
            AppendNodeEntry(nullptr, node, override);
        break;
    case NodePath:
        if (node->flags & NodeFlagShowPath)
            AppendNodeEntry(nullptr, node, override);
        break;
    default:
        AppendNodeEntry(nullptr, node, override);
        break;
    }
    // The chosen level has been collected above; walking the children as well would draw every
    // level at once.
    if (node->type == NodeLodGroup)
        return;
    for (SceneNode* child : node->children)
        CollectNodes(child, override, viewer);
}

void RenderList::AddNullCube(const NodeEntry& entry)
{
    Mesh* cube = GetNullCubeMesh();
    if (!cube || cube->BatchCount() == 0)
        return;
    if (!nullMaterial_ || !RenderMaterialAt(nullMaterial_))
        nullMaterial_ = LoadMaterial("$$$NullMat");
    Material* material = RenderMaterialAt(entry.materialOverride ? entry.materialOverride : nullMaterial_);
    DrawItem* item = material ? transparent_.Add() : nullptr;
    if (!item)
        return;
    item->object = cube;
    item->kind = DrawItemMeshBatch;
    item->material = material;
    item->world = entry.world;
    item->centre = TransformPoint(entry.world, cube->Batch(0)->centre);
    item->radius = cube->radius;
    item->flags = entry.node->flags | NodeFlagEnabled | NodeFlagNoShadow;
    item->node = entry.node;
}

void RenderList::FillMesh(const NodeEntry& entry)
{
    SceneNode* node = entry.node;
    // A node whose mesh cannot be found is drawn with the null cube's mesh instead of vanishing.
    Mesh* mesh = GetNodeMesh(node);
    if (!mesh)
        mesh = GetNullCubeMesh();
    if (!mesh)
        return;
    // Only a record is stored here. The batches become items in each Cull, and they land in the
    // opaque array.
    if (mesh->octree) {
        opaque_.AddMeshTree(mesh, entry.world, node);
        return;
    }
    const BonePalette bones = PaletteOf(node);
    for (int b = 0; b < mesh->BatchCount(); ++b) {
        const MeshBatch& batch = *mesh->Batch(b);
        // The first id that is not 0 wins: override, batch, node, then the default. With no
        // override, no batch material and node material 4, the batch uses 4.
        int id = entry.materialOverride ? entry.materialOverride
                 : batch.material       ? batch.material
                 : node->material       ? node->material
                                        : DefaultWithNormals();
        // Applied to the final choice, so it also replaces an override: with a swap from 7 to 9,
        // any batch that ended up with 7 draws with 9.
        if (node->swapFrom && id == node->swapFrom)
            id = node->swapTo;
        Material* material = RenderMaterialAt(id);
        if (!material)
            return;
        const bool blends = MaterialBlends(*material);
        DrawItem* item = (blends ? transparent_ : opaque_).Add();
        if (!item)
            return;
        item->object = mesh;
        item->kind = DrawItemMeshBatch;
        item->batch = b;
        item->material = material;
        item->world = entry.world;
        item->centre = TransformPoint(entry.world, batch.centre);
        item->radius = batch.radius;
        item->flags = ItemFlags(node->flags, *material);
        item->bones = bones;
        item->node = node;
        // The layers go to the opaque array even when the batch itself blends and sits in the
        // transparent one.
        if (!AddFurLayers(opaque_, *item))
            return;
    }
}

void RenderList::FillParticles(const NodeEntry& entry, int32_t kind, const void* store, int32_t material,
                               float radius, const Matrix4& matrix)
{
    const Material* m = RenderMaterialAt(material);
    if (!m)
        return;
    RenderItems& into = MaterialBlends(*m) ? transparent_ : opaque_;
    // AddParticleItem centres the sphere on the matrix, which for an emitter in a group is the
    // group's. With the group at x 10 and the emitter at x 14, the item keeps the matrix at 10 for
    // drawing while its culling sphere is moved to 14.
    if (into.AddParticleItem(kind, store, material, radius, entry.node->flags, matrix, entry.node))
        into.Item(into.Count() - 1).centre = entry.world.row[3];
}

void RenderList::FillEmitter(const NodeEntry& entry, ParticleEmitter& emitter)
{
    // The item keeps the frame the emitter was advanced in, for its draw; its sphere stands on
    // the emitter's position and reaches its particles.
    const Vec3 at = entry.world.row[3];
    // Sprites are measured when the emitter has them, otherwise streaks; with neither the reach is
    // 0.
    const float reach = emitter.sprites ? ReachOf(emitter.sprites, at) : ReachOf(emitter.streaks, at);
    FillParticles(entry, DrawItemEmitter, &emitter, emitter.settings.material, reach,
                  EmitterFrame(*entry.node));
}

void RenderList::FillItems()
{
    for (int i = 0; i < nodeCount_; ++i) {
        const NodeEntry& entry = nodes_[size_t(i)];
        SceneNode* node = entry.node;
        if (!node->IsEnabled())
            continue;
        switch (node->type) {
        case NodeTransform:
            // A transform gets this far only when it is flagged to show as a box or when a
            // level-of-detail group chose one without children.
            AddNullCube(entry);
            break;
        case NodeMesh:
        case NodeAnimatedMesh:
            FillMesh(entry);
            break;
        case NodeDecal:
            if (node->decal)
                if (Material* material = RenderMaterialAt(node->decal->material))
                    if (DrawItem* item = (MaterialBlends(*material) ? transparent_ : opaque_).Add()) {
                        item->object = node->decal;
                        item->kind = DrawItemDecal;
                        item->material = material;
                        item->world = entry.world;
                        item->centre = entry.world.row[3];
                        item->radius = kDecalRadius;
                        item->flags = ItemFlags(node->flags, *material);
                        item->node = node;
                    }
            break;
        case NodeEmitter:
            if (ParticleEmitter* emitter = node->emitter)
                FillEmitter(entry, *emitter);
            // A box shows where the emitter stands.
            if (node->flags & NodeFlagShowAsBox)
                AddNullCube(entry);
            break;
        case NodeParticleBuffer:
            if (ParticleBuffer* buffer = node->particleBuffer)
                FillParticles(entry, DrawItemParticleBuffer, buffer, buffer->GetMaterial(),
                              ReachOf(buffer, entry.world.row[3]), entry.world);
            break;
        case NodeParticleSystem:
            if (ParticleSystem* system = node->particleSystem)
                FillParticles(entry, DrawItemParticleSystem, system, system->GetMaterial(),
                              ReachOf(system, entry.world.row[3]), entry.world);
            break;
        case NodeBox:
            if (const BoundingBox* box = node->box) {
                Material* material = RenderMaterialAt(entry.materialOverride ? entry.materialOverride
                                                                             : CollisionVolumeMaterial());
                DrawItem* item = material ? transparent_.Add() : nullptr;
                // This leaves only the switch, so the node's gizmo arrows are still added below.
                if (!item)
                    break;
                item->object = box;
                item->kind = DrawItemBoxVolume;
                item->material = material;
                item->world = entry.world;
                // The sphere encloses the box: corners (0, 0, 0) and (2, 4, 4) give the centre (1,
                // 2, 2) and half the diagonal of 6, a radius of 3.
                item->centre = TransformPoint(entry.world, (box->min + box->max) * 0.5f);
                item->radius = (box->max - box->min).Length() * 0.5f;
                item->flags = node->flags | NodeFlagEnabled | NodeFlagNoShadow;
                item->node = node;
            }
            break;
        case NodePath:
            if (node->spline) {
                Material* material = RenderMaterialAt(entry.materialOverride ? entry.materialOverride : 1);
                DrawItem* item = material ? transparent_.Add() : nullptr;
                if (!item)
                    break;
                item->object = node->spline;
                item->kind = DrawItemSpline;
                item->material = material;
                item->world = entry.world;
                item->centre = entry.world.row[3];
                // With radius 0 the sphere test uses only the node's position and the culling
                // margin.
                item->radius = 0.0f;
                item->flags = node->flags | NodeFlagEnabled | NodeFlagNoShadow;
                item->node = node;
            }
            break;
        default:
            break;
        }
        // The gizmo: an arrow along each axis in the node's frame, casting nothing.
        if (node->flags & NodeFlagGizmo)
            for (int plane = 0; plane < 3; ++plane)
                if (const SceneNode* arrow = GetGizmoArrow(plane))
                    opaque_.AddMesh(arrow->meshIndex, 0, arrow->material, arrow->flags | NodeFlagNoShadow,
                                    entry.world, nullptr);
    }
}
