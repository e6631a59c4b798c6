// Render lists: a scene subtree flattened once per frame into draw items, so that every camera
// that looks at the scene (the view, the shadow cameras, a cube-map capture) culls, sorts and
// draws the same items. A list also holds the scene's five light layers and its sky box.
//
// Items live in arrays of fixed capacity (the configuration's render-list capacity); a full
// array drops further items for that frame. Nothing allocates per frame except the node list,
// which grows by 256 entries when a scene outgrows it.
#pragma once

#include "core/MathTypes.h"
#include "render/MeshBatch.h"
#include "render/RenderLayer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Camera;
class Mesh;
class ParticleBuffer;
class ParticleSystem;
class SceneNode;
struct ParticleEmitter;
struct Material;

enum DrawItemKind : int32_t
{
    DrawItemPlainBatch = 0,
    DrawItemMeshBatch = 1,
    DrawItemDecal = 2,
    DrawItemRawBatch = 3,
    DrawItemEmitter = 4,
    DrawItemParticleBuffer = 5,
    DrawItemParticleSystem = 8,
    DrawItemBoxVolume = 10,
    DrawItemSpline = 11
};

struct DrawItem
{
    const void* object = nullptr; // a Mesh for kinds 0, 1 and 3; the node's payload otherwise
    int32_t kind = DrawItemMeshBatch;
    int32_t batch = 0;
    Material* material = nullptr;
    Matrix4 world;
    float radius = 0.0f;
    Vec3 centre;
    uint32_t flags = 0; // the node's flags, 0x2 always set, 0x800 casts no shadow
    float depth = 0.0f; // by culling: view depth of the centre plus the material's sort bias
    BonePalette bones;  // matrices null unless skinned
    int32_t furLayer = 0;
    SceneNode* node = nullptr;

    bool HasBones() const { return bones.matrices != nullptr; }
    MeshBatch* GetBatch() const;
};

// A mesh that carries its own octree: its batches are culled through the tree per camera.
struct MeshTreeRecord
{
    Mesh* mesh = nullptr;
    Matrix4 world;
    SceneNode* node = nullptr;
};

class RenderItems
{
public:
    RenderItems(int capacity, bool transparent);

    // Counts, visible, caster and tree lists to 0.
    void Clear();
    // A fresh item at the end, or null when the array is full.
    DrawItem* Add();

    // Fills the visible list for the camera (depth of every item not hidden, sphere test with
    // the configured culling margin), then walks the mesh trees. Returns the visible count.
    int Cull(Camera& camera);

    // One kind-1 item per batch of the mesh; 0 when the mesh is missing or the array is full.
    int AddMesh(int meshId, int fallbackMaterial, int overrideMaterial, uint32_t flags, const Matrix4& matrix,
                const BonePalette* bones);
    // A tree-walked batch (identity matrix, the record's node flags) straight onto the visible
    // list; 0 when the items or the visible list are full.
    int AddOctreeBatchItem(const MeshTreeRecord& record, const Vec3& centre, float radius, int batch,
                           Material* material);
    // A particle item (kinds 4, 5 and 8) of the material's id (outside the table: the first
    // material), centred on the matrix's translation; 0 without a material or when full.
    int AddParticleItem(int32_t kind, const void* store, int32_t material, float radius, uint32_t flags,
                        const Matrix4& matrix, SceneNode* node);
    // Stores filled by game code: their particles are in world space, the item's sphere reaches them.
    int AddKind5(uint32_t flags, const Matrix4& matrix, ParticleBuffer* buffer);
    int AddKind8(uint32_t flags, const Matrix4& matrix, ParticleSystem* system);
    // 0 when the tree records are full.
    int AddMeshTree(Mesh* mesh, const Matrix4& world, SceneNode* node);

    int Capacity() const { return capacity_; }
    int Count() const { return count_; }
    DrawItem& Item(int i) { return items_[size_t(i)]; }
    bool Transparent() const { return transparent_; }

    DrawItem** Visible() { return visible_.data(); }
    int VisibleCount() const { return visibleCount_; }
    // Which order the visible list was last sorted in since its cull (0 none, 1 opaque, 2 far first).
    int visibleSorted = 0;

    // The caster list of a shadow pass: filled by the scene render from the visible list.
    DrawItem** Casters() { return casters_.data(); }
    int CasterCount() const { return casterCount_; }
    void ClearCasters() { casterCount_ = 0; }
    void AddCaster(DrawItem* item)
    {
        if (casterCount_ < capacity_)
            casters_[size_t(casterCount_++)] = item;
    }
    int TreeCount() const { return treeCount_; }

private:
    int capacity_ = 0;
    bool transparent_ = false;
    std::vector<DrawItem> items_;
    int count_ = 0;
    int builtCount_ = -1; // items before the first cull's tree batches
    std::vector<DrawItem*> visible_;
    int visibleCount_ = 0;
    std::vector<DrawItem*> casters_;
    int casterCount_ = 0;
    std::vector<MeshTreeRecord> trees_;
    int treeCount_ = 0;
};

struct NodeEntry
{
    SceneNode* node = nullptr;
    Matrix4 world;
    int32_t materialOverride = 0;
};

class RenderList
{
public:
    // Capacity 0 takes the configuration's render-list capacity (2000 when unset).
    explicit RenderList(int capacity = 0);
    ~RenderList();
    RenderList(const RenderList&) = delete;
    RenderList& operator=(const RenderList&) = delete;

    // Builds the sky-box mesh of the cube map's name (0 when it could not be made).
    int SetSkyBox(const char* cubeMapName);
    int SkyBoxMesh() const { return skyBox_; }
    void SetRoot(SceneNode* root) { root_ = root; }
    SceneNode* Root() const { return root_; }
    // Null for an index outside 0..4.
    RenderLayer* GetLayer(int i);
    RenderItems& GetItems(bool transparent) { return transparent ? transparent_ : opaque_; }

    // The frame's collection; the viewer matrix places the level-of-detail distances (null:
    // identity) and becomes the device's viewer matrix.
    void Build(const Matrix4* viewer);

    // Deletes the layers' shadow targets and empties the node list and both item arrays; the
    // list stays usable (the next Build fills it again).
    void Destroy();

    int NodeCount() const { return nodeCount_; }
    const NodeEntry& Node(int i) const { return nodes_[size_t(i)]; }
    int NodeCapacity() const { return int(nodes_.size()); }
    // An entry for the node at the end of the node list: its world matrix is the node's, or the
    // parent matrix (applied first) times it; a mesh on a bone of a skinned parent follows the
    // bone. The node list grows by 256 entries when full.
    void AppendNodeEntry(const Matrix4* parent, SceneNode* node, int32_t override);
    // Removes entry i, keeping the order of the rest; an index outside the list does nothing.
    void RemoveNodeEntry(int i);

    // Box nodes are collected only while the engine's box display (the switch picking reads)
    // is on.
    static void SetBoxDisplay(int on);
    static int BoxDisplay();

private:
    void CollectNodes(SceneNode* node, int32_t override, const Matrix4& viewer);
    void FillItems();
    void FillMesh(const NodeEntry& entry);
    void FillParticles(const NodeEntry& entry, int32_t kind, const void* store, int32_t material,
                       float radius, const Matrix4& matrix);
    void FillEmitter(const NodeEntry& entry, ParticleEmitter& emitter);
    void AddNullCube(const NodeEntry& entry);
    int DefaultWithNormals();

    SceneNode* root_ = nullptr;
    int skyBox_ = 0;
    std::vector<NodeEntry> nodes_;
    int nodeCount_ = 0;
    RenderLayer layers_[RenderLayerCount];
    RenderItems opaque_;
    RenderItems transparent_;
    int defaultWithNormals_ = 0;
    int nullMaterial_ = 0;
};

// Material of an id for drawing: an id outside the table takes the first material; null for an
// empty slot.
Material* RenderMaterialAt(int id);
// Whether the material draws in the transparent array.
bool MaterialBlends(const Material& material);
