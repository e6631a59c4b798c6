// Scene nodes: every model, map, unit, effect and marker is a tree of SceneNodes. A node has a
// local and a world matrix, a name, flags, a kind (NodeType) with a per-kind payload, children,
// an optional animation controller, baked per-frame local matrices and a skin palette.
//
// Nodes have no virtual functions; behaviour by kind is a switch. Meshes are reached through
// the mesh table by index; this file sees a mesh only as an opaque pointer, through the hooks
// the mesh table installs (SetSceneMeshHooks).
//
// Ownership: a node owns its children, payload, controller and skin palette. Frame matrices,
// remap table, extra block and action list are shared with the source by a shallow clone (the
// shared flag); both keep them alive. A clone's controller still plays the source's actions,
// so model templates must outlive their clones.
//
// Rules a caller can rely on beyond the obvious:
// - destroying a node deletes its children straight from its array, whatever its kind (the
//   children of a LOD group never leave the array by detaching);
// - attaching a node takes it out of its old parent's array and LOD entries, whatever the old
//   parent's kind; attaching a node below itself does nothing;
// - frames from the animation are held to the last baked matrix; a node on a mesh without a
//   skeleton gets no palette, and a node without a controller poses frame 0.
#pragma once

#include "core/EngineString.h"
#include "core/MathTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class AnimController;
class Camera;
class DynamicVertexBuffer;
class Mesh;
class ParticleBuffer;
class ParticleSystem;
class SceneNode;
struct ActionList;
struct ParticleEmitter;
struct ParticleVertex;
struct SkinPalette;
struct Skeleton;
struct Spline;

enum NodeType : int32_t
{
    NodeTransform = 0,
    NodeMesh = 1,
    NodeDecal = 2,
    NodeMarker = 3,
    NodeEmitter = 4,
    NodeParticleBuffer = 5,
    NodeLodGroup = 6,
    NodeAnimatedMesh = 7,
    NodeParticleSystem = 8,
    NodeMarker2 = 9,
    NodeBox = 10,
    NodePath = 11,
    NodePhysicsBody = 12
};

enum NodeFlags : uint32_t
{
    NodeFlagEnabled = 0x0002,
    NodeFlagHidden = 0x0004,
    NodeFlagSkipSelf = 0x0008,
    NodeFlagDrawAxes = 0x0010,
    NodeFlagDrawBounds = 0x0020,
    NodeFlagDrawNormals = 0x0040,
    NodeFlagGizmo = 0x0080,
    NodeFlagDropped = 0x0200,
    NodeFlagGizmoArrow = 0x0400,
    NodeFlagNoShadow = 0x0800,
    NodeFlagDrawTangents = 0x2000,
    NodeFlagShowAsBox = 0x4000,
    NodeFlagShowPath = 0x8000
};

// A decal: triangles of its own (declaration-4 vertices in its node's space) drawn with one
// material. Game code gives it its vertices (SetDecalVertices); the GPU buffer is made at the
// first draw and written again at each draw, so a device reset loses nothing.
struct Decal
{
    Decal();
    ~Decal();
    Decal(const Decal&) = delete;
    Decal& operator=(const Decal&) = delete;

    float values[10][4] = {};
    Matrix4 matrix;
    SceneNode* owner = nullptr;
    DynamicVertexBuffer* vertexBuffer = nullptr;
    int32_t material = 0;
    int32_t vertexCount = 0;
    std::vector<ParticleVertex> vertices;
};

struct LodEntry
{
    SceneNode* node = nullptr;
    float bandStart = 0.0f;
    float bandLength = 0.0f;
};

struct LodGroup
{
    static constexpr int MaxEntries = 4;
    int32_t count = 0;
    LodEntry entries[MaxEntries];
    SceneNode* owner = nullptr;
};

// The 36-byte block of scene files from version 4: an i32 and eight f32, kept as read.
using NodeExtraBlock = std::array<uint8_t, 36>;

class SceneNode
{
public:
    // Identity matrices, flags = enabled, frame override -1, the kind's empty payload (and a
    // controller for animated meshes).
    SceneNode(int32_t type, const char* name);
    ~SceneNode();
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    int32_t GetType() const { return type; }
    SceneNode* GetParent() const { return parent; }
    int GetChildCount() const { return int(children.size()); }
    SceneNode* GetChild(int i) const { return i >= 0 && i < GetChildCount() ? children[size_t(i)] : nullptr; }
    EngineString GetName() const { return name; }
    int32_t GetMaterialIndex() const { return material; }
    void SetMaterialIndex(int32_t index) { material = index; }
    // The mesh index of mesh and animated-mesh nodes; other kinds own a payload that an index
    // would leak, and are left alone.
    void SetPayload(int32_t meshIndex);
    int32_t GetMeshIndex() const { return type == NodeMesh || type == NodeAnimatedMesh ? meshIndex : 0; }
    ParticleEmitter* GetEmitter() const { return type == NodeEmitter ? emitter : nullptr; }
    BoundingBox* GetBox() const { return type == NodeBox ? box : nullptr; }
    ParticleBuffer* GetParticleBuffer() const
    {
        return type == NodeParticleBuffer ? particleBuffer : nullptr;
    }
    ParticleSystem* GetParticleSystem() const
    {
        return type == NodeParticleSystem ? particleSystem : nullptr;
    }
    bool IsEnabled() const { return (flags & NodeFlagEnabled) != 0; }

    Matrix4 local;
    Matrix4 world;
    EngineString name;
    uint32_t flags = NodeFlagEnabled;
    int32_t boneAttachment = 0; // b >= 1 follows bone b - 1 of the parent's palette
    int32_t shared = 0;
    int32_t type = NodeTransform;
    int32_t material = 0;
    int32_t materialOverride = 0;
    std::vector<SceneNode*> children;
    SceneNode* parent = nullptr;
    SkinPalette* palette = nullptr;
    AnimController* controller = nullptr;
    int32_t frameOverride = -1;
    std::shared_ptr<NodeExtraBlock> extra;
    int32_t swapFrom = 0;
    int32_t swapTo = 0;
    std::shared_ptr<std::vector<Matrix4>> frameMatrices;
    std::shared_ptr<std::vector<uint16_t>> frameRemap;
    std::shared_ptr<ActionList> actions;

    // Payload by kind.
    int32_t meshIndex = 0;                    // 1 and 7
    Decal* decal = nullptr;                   // 2
    ParticleEmitter* emitter = nullptr;       // 4; null: an emitter group
    ParticleBuffer* particleBuffer = nullptr; // 5
    LodGroup* lod = nullptr;                  // 6
    ParticleSystem* particleSystem = nullptr; // 8
    BoundingBox* box = nullptr;               // 10
    Spline* spline = nullptr;                 // 11
};

// What the node code needs of meshes, installed by the mesh table. Unset hooks give null.
struct SceneMeshHooks
{
    // The table entry of a 1-based index, null when out of range or empty.
    Mesh* (*meshAt)(int32_t index) = nullptr;
    // The unit cube transform and emitter nodes are picked and bounded as.
    Mesh* (*nullCube)() = nullptr;
    const BoundingBox* (*meshBounds)(const Mesh* mesh) = nullptr;
    Skeleton* (*meshSkeleton)(const Mesh* mesh) = nullptr;
};
void SetSceneMeshHooks(const SceneMeshHooks& hooks);
const SceneMeshHooks& GetSceneMeshHooks();

SceneNode* NodeInit(int32_t type, const char* name);
// Detaches the node, deletes its children and releases what it owns; the node stays a valid,
// empty transform-less record until deleted (`delete node` runs this too).
void DestroyNode(SceneNode* node);
// A new tree: deep copies frame matrices, remap, extra block and actions; shallow shares them.
// Only reads the source, so it may run on another thread than the one that changes the tree.
SceneNode* CloneNode(const SceneNode* node, int deep);
void AttachChild(SceneNode* parent, SceneNode* child);
// A LOD group's child only leaves the group's entries and keeps its place in the array.
void DetachNode(SceneNode* node);

// Depth first over enabled nodes; a callback result of 0 skips that node's children.
using NodeVisitor = int (*)(SceneNode* node, void* user);
void VisitNodes(SceneNode* root, NodeVisitor visitor, void* user);

class NodePredicate
{
public:
    virtual ~NodePredicate() = default;
    // 0 stops the descent into the node (it matched), 1 goes on.
    virtual int Test(SceneNode* node, const EngineString& query) = 0;
    SceneNode* result = nullptr;
};
// Equal file-name parts, ignoring case.
class ExactNamePredicate : public NodePredicate
{
public:
    int Test(SceneNode* node, const EngineString& query) override;
};
// The query's file-name part within the node's, ignoring case.
class NamePartPredicate : public NodePredicate
{
public:
    int Test(SceneNode* node, const EngineString& query) override;
};
// A node whose material, else one of its mesh's materials (first in the mesh's order), has a
// name containing the query, ignoring case; `material` holds that id.
class MaterialNamePredicate : public NodePredicate
{
public:
    int Test(SceneNode* node, const EngineString& query) override;
    int32_t material = 0;
};
void VisitNodesWith(SceneNode* root, NodePredicate& predicate, const EngineString& query);

// The last match in depth-first order; matches are not searched inside, disabled subtrees not
// at all.
SceneNode* FindNodeByName(SceneNode* root, const char* text);
SceneNode* FindNodeByExactName(SceneNode* root, const char* text);
SceneNode* FindNodeByNamePart(SceneNode* root, const char* text);
// The material of the last node that MaterialNamePredicate matches; 0 when none.
int FindMaterialInTree(SceneNode* root, const char* text);

void SetNodeUserData(SceneNode* node, int32_t to, int32_t from);
Mesh* GetNodeMesh(const SceneNode* node);
// Transform: the null cube's box; mesh: its mesh's; box: the payload; others (animated meshes
// too) null.
const BoundingBox* GetNodeBounds(const SceneNode* node);

void UpdateWorldMatrices(SceneNode* node, const Matrix4& parentWorld);
void UpdateWorldFromParent(SceneNode* node);
AnimController* FindAnimController(const SceneNode* node);
// The baked local matrix of the current frame, or null.
const Matrix4* GetFrameMatrix(const SceneNode* node);
SkinPalette* EnsureSkinPalette(SceneNode* node, int boneCount);
SkinPalette* UpdateSkinPalette(SceneNode* node);
// The matrix a bone-attached node is drawn with: local x palette[b - 1] x parent local; the
// world matrix when the parent has no palette or the bone lies outside it.
Matrix4 BoneAttachedMatrix(const SceneNode* node);

int MakeEmitterGroup(SceneNode* node, void* user);
void SetEmitterOneShot(SceneNode* node, int value);

SceneNode* SelectLodChild(const LodGroup& group, float distance);
void RemoveLodEntry(LodGroup& group, const SceneNode* node);

// The decal's triangles and material: count is held to whole triangles (at most 65,536 of them)
// and copied; a negative count or no vertices leave the decal empty.
void SetDecalVertices(Decal& decal, const ParticleVertex* vertices, int count, int32_t material);
// Nothing while the decal has no vertices or material; else its material's states, the
// registry's shaders with the model matrix, culling of counter-clockwise triangles and one
// triangle-list draw from the decal's own buffer.
void DrawDecal(Decal& decal, const Camera* camera, const Matrix4& objectMatrix);

// A mesh node on an arrow of length 1 turned about its axis: plane 0 (XY) points along +Z, 1 (XZ)
// along +Y, 2 (YZ) along +X. Null when the mesh cannot be made.
SceneNode* CreateArrowNode(int plane, const char* name);
// The one arrow of a plane (0..2, else null), made on first use ("$$$ArrowXY" blue, "$$$ArrowXZ"
// green, "$$$ArrowYZ" red, drawn over everything after everything); marked a gizmo arrow and
// skipped by picking. Made in resource group 0; gone with its mesh.
SceneNode* GetGizmoArrow(int plane);
