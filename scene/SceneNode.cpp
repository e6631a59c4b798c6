// Scene node records and the operations on trees.
#include "scene/SceneNode.h"

#include "render/Material.h"
#include "render/MaterialTable.h"
#include "scene/Animation.h"
#include "scene/ParticleEmitter.h"
#include "scene/ParticleStore.h"
#include "scene/Skeleton.h"
#include "scene/Spline.h"

#include <algorithm>

namespace {

// Shared by the mesh lookups below. Each use tests its own pointer first, so a hook that is not
// installed yields null.
SceneMeshHooks g_meshHooks;

// The extent of a box node until a file or a clone overwrites it: 5 by 2 by 5 units, centred on
// the origin.
const BoundingBox kDefaultBox(Vec3(-2.5f, -1.0f, -2.5f), Vec3(2.5f, 1.0f, 2.5f));

// Keeps the order of the remaining siblings and leaves the node's own parent pointer alone; the
// callers clear it.
void RemoveFromArray(SceneNode* parent, SceneNode* node)
{
    auto& array = parent->children;
    auto it = std::find(array.begin(), array.end(), node);
    if (it == array.end())
        return;
    array.erase(it);
    if (array.empty())
        array.shrink_to_fit();
}

// Takes a node out of its parent whatever the parent's kind.
void Unlink(SceneNode* node)
{
    SceneNode* parent = node->parent;
    if (!parent)
        return;
    // The group's entry goes along with the array slot, so the group keeps no pointer to a node
    // that may be about to be deleted.
    if (parent->type == NodeLodGroup && parent->lod)
        RemoveLodEntry(*parent->lod, node);
    RemoveFromArray(parent, node);
    node->parent = nullptr;
}

// Climbs the parent chain, so the cost is the depth of the node and not the size of the tree. A
// node counts as inside its own subtree.
bool IsInSubtree(const SceneNode* root, const SceneNode* node)
{
    for (const SceneNode* n = node; n; n = n->parent)
        if (n == root)
            return true;
    return false;
}

// The text after the last folder separator.
EngineString FileNamePart(const EngineString& name)
{
    const std::u16string_view view = name.View();
    // Both separators count and the last one wins: "a/b\c" gives "c". A name ending in a separator
    // gives empty text.
    const size_t cut = view.find_last_of(u"/\\");
    return cut == std::u16string_view::npos ? name : EngineString::FromWide(view.substr(cut + 1));
}

void RestartEmitter(ParticleEmitter* emitter)
{
    emitter->restart = 1;
    emitter->stop = 0;
}

// A zero from the predicate stops the descent below that node only; its siblings are still
// visited. If two siblings both match, the predicate ends up holding the second.
int VisitWithPredicate(SceneNode* node, NodePredicate& predicate, const EngineString& query)
{
    if (!node->IsEnabled())
        return 0;
    if (predicate.Test(node, query))
        for (size_t i = 0; i < node->children.size(); ++i)
            VisitWithPredicate(node->children[i], predicate, query);
    return 1;
}

} // namespace

void SetSceneMeshHooks(const SceneMeshHooks& hooks)
{
    g_meshHooks = hooks;
}

const SceneMeshHooks& GetSceneMeshHooks()
{
    return g_meshHooks;
}

// ---- Life -----------------------------------------------------------------------------------

SceneNode::SceneNode(int32_t nodeType, const char* nodeName) : type(nodeType)
{
    local = IdentityMatrix();
    world = IdentityMatrix();
    name = EngineString::FromText(nodeName);
    // Allocates the payload that belongs to the type. Loading and cloning count on this: they
    // write into the emitter and box without allocating them.
    switch (type) {
    case NodeDecal:
        decal = new Decal();
        decal->owner = this;
        break;
    case NodeEmitter:
        emitter = new ParticleEmitter(this);
        break;
    case NodeParticleBuffer:
        particleBuffer = new ParticleBuffer();
        break;
    case NodeParticleSystem:
        particleSystem = new ParticleSystem();
        break;
    case NodeLodGroup:
        lod = new LodGroup();
        lod->owner = this;
        break;
    case NodeAnimatedMesh:
        controller = new AnimController(this);
        break;
    case NodeBox:
        box = new BoundingBox(kDefaultBox);
        break;
    case NodePath:
        spline = new Spline();
        break;
    default:
        break;
    }
}

// DestroyNode does the whole cleanup, so deleting a node also unlinks it and deletes its subtree.
SceneNode::~SceneNode()
{
    DestroyNode(this);
}

// Has no effect on kinds other than the two mesh kinds.
void SceneNode::SetPayload(int32_t index)
{
    if (type == NodeMesh || type == NodeAnimatedMesh)
        meshIndex = index;
}

// The caller owns the node until it is attached; from then on it is deleted together with its
// parent.
SceneNode* NodeInit(int32_t type, const char* name)
{
    return new SceneNode(type, name);
}

// Empties the node but does not free the object itself, which is left to delete. Pointers are
// cleared as their objects go, so the destructor may run over an already emptied node.
void DestroyNode(SceneNode* node)
{
    if (!node)
        return;
    // First of all, so that the parent never lists a node that is half taken apart.
    Unlink(node);
    // Straight from the array: a LOD group's children would not leave it by detaching.
    std::vector<SceneNode*> children;
    // The children move to a local array and lose their parent before deletion. Each child's own
    // destructor would otherwise erase itself from the array being walked.
    children.swap(node->children);
    for (SceneNode* child : children) {
        child->parent = nullptr;
        delete child;
    }
    // Drops this node's share only. Shallow clones that hold the same list keep it alive, and the
    // same goes for the extra block, frame matrices and remap below.
    node->actions.reset();
    if (node->palette) {
        // Reached through the palette, so it has to be deleted before the palette is.
        delete node->palette->debugTree;
        delete node->palette;
        node->palette = nullptr;
    }
    node->extra.reset();
    delete node->controller;
    node->controller = nullptr;
    node->frameMatrices.reset();
    node->frameRemap.reset();
    delete node->decal;
    node->decal = nullptr;
    delete node->emitter;
    node->emitter = nullptr;
    delete node->particleBuffer;
    node->particleBuffer = nullptr;
    delete node->particleSystem;
    node->particleSystem = nullptr;
    delete node->lod;
    node->lod = nullptr;
    delete node->box;
    node->box = nullptr;
    if (node->spline) {
        DestroySpline(*node->spline);
        delete node->spline;
        node->spline = nullptr;
    }
    node->name.Clear();
}

// Returns a copy with no parent, owned by the caller, with the children cloned the same way. Deep
// copies get their own actions, frames, remap and extra block; shallow ones share them with the
// source.
SceneNode* CloneNode(const SceneNode* source, int deep)
{
    if (!source)
        return nullptr;
    SceneNode* copy = NodeInit(source->type, "");
    copy->name = source->name;
    copy->shared = deep ? 0 : 1;
    copy->meshIndex = source->meshIndex;
    // The two play fields are copied before Init for the same reason as in loading: the store
    // reads the sort flag there.
    if (source->type == NodeEmitter) {
        if (source->emitter) {
            copy->emitter->fileValues[0] = source->emitter->fileValues[0];
            copy->emitter->fileValues[1] = source->emitter->fileValues[1];
            copy->emitter->playForward = source->emitter->playForward;
            copy->emitter->sortSprites = source->emitter->sortSprites;
            // A new pool and store of its own; no GPU work, so a planning thread may clone.
            copy->emitter->Init(source->emitter->settings);
        } else {
            // A source without an emitter is a group. The constructor gave the copy an emitter
            // because of its type, and that has to go for the copy to be a group too.
            delete copy->emitter;
            copy->emitter = nullptr;
        }
    }
    if (source->type == NodeBox && source->box && copy->box)
        *copy->box = *source->box;
    copy->local = source->local;
    copy->world = source->world;
    copy->flags = source->flags;
    copy->boneAttachment = source->boneAttachment;
    copy->material = source->material;
    copy->materialOverride = source->materialOverride;
    if (deep) {
        if (source->actions)
            copy->actions = MakeSharedActionList(CopyActionList(*source->actions));
        if (source->frameMatrices)
            copy->frameMatrices = std::make_shared<std::vector<Matrix4>>(*source->frameMatrices);
        if (source->frameRemap)
            copy->frameRemap = std::make_shared<std::vector<uint16_t>>(*source->frameRemap);
        if (source->extra)
            copy->extra = std::make_shared<NodeExtraBlock>(*source->extra);
    } else {
        // Shared pointers, so either node may be destroyed first. A change made through one is
        // seen by the other.
        copy->actions = source->actions;
        copy->frameMatrices = source->frameMatrices;
        copy->frameRemap = source->frameRemap;
        copy->extra = source->extra;
    }
    if (source->controller) {
        // For an animated mesh the constructor has already made a controller, which is replaced
        // here.
        delete copy->controller;
        // It refers to the source node and plays the source's actions.
        copy->controller = new AnimController(const_cast<SceneNode*>(source));
        copy->controller->CopyPlayState(*source->controller);
    }
    // Attaching has side effects for emitters: a cloned child with an emitter is restarted and
    // enabled, even if the flags copied from the source had it disabled.
    for (const SceneNode* child : source->children)
        AttachChild(copy, CloneNode(child, deep));
    return copy;
}

// Moves the child to the end of the parent's list, taking it from any former parent first. The
// parent owns it afterwards.
void AttachChild(SceneNode* parent, SceneNode* child)
{
    // Refuses a parent that is the child itself or lies below it. Such a link would close a ring,
    // and the walks up and down the tree would not end.
    if (!parent || !child || IsInSubtree(child, parent))
        return;
    Unlink(child);
    parent->children.push_back(child);
    child->parent = parent;
    if (child->type != NodeEmitter)
        return;
    // Only a node with its own emitter is switched on. For a group, its direct emitter children
    // are restarted and the enabled flags stay as they are.
    if (child->emitter) {
        RestartEmitter(child->emitter);
        child->flags |= NodeFlagEnabled;
    } else {
        for (SceneNode* c : child->children)
            if (c->type == NodeEmitter && c->emitter)
                RestartEmitter(c->emitter);
    }
}

// Takes a node out without destroying it, so outside a LOD group it passes to the caller.
void DetachNode(SceneNode* node)
{
    if (!node || !node->parent)
        return;
    SceneNode* parent = node->parent;
    // Below a LOD group only the entry goes. The node stays in the child array with its parent
    // set, and so is still destroyed with the group.
    if (parent->type == NodeLodGroup && parent->lod) {
        RemoveLodEntry(*parent->lod, node);
        return;
    }
    if (std::find(parent->children.begin(), parent->children.end(), node) == parent->children.end())
        return;
    RemoveFromArray(parent, node);
    node->parent = nullptr;
}

// ---- Visits and searches --------------------------------------------------------------------

void VisitNodes(SceneNode* root, NodeVisitor visitor, void* user)
{
    // A disabled node hides its whole subtree from the visitor.
    if (!root || !root->IsEnabled())
        return;
    // Zero skips the children of this node and nothing else; the visit goes on with its siblings.
    if (!visitor(root, user))
        return;
    // Walks by index and reads the size again at each step, so a visitor that appends children
    // does not invalidate the loop.
    for (size_t i = 0; i < root->children.size(); ++i)
        VisitNodes(root->children[i], visitor, user);
}

// The outcome stays in the predicate, so the caller reads it there afterwards. Disabled subtrees
// are not searched.
void VisitNodesWith(SceneNode* root, NodePredicate& predicate, const EngineString& query)
{
    if (root)
        VisitWithPredicate(root, predicate, query);
}

// Folders are ignored on both sides, as is case: the query "a/Gun" matches a node named "b/gun".
int ExactNamePredicate::Test(SceneNode* node, const EngineString& query)
{
    if (FileNamePart(node->name).EqualsNoCase(FileNamePart(query))) {
        result = node;
        return 0;
    }
    return 1;
}

// The query's file part may occur anywhere in the node's file part, so "gun" matches
// "units/MainGun01". A match in the folder does not count.
int NamePartPredicate::Test(SceneNode* node, const EngineString& query)
{
    if (FileNamePart(node->name).ContainsNoCase(FileNamePart(query))) {
        result = node;
        return 0;
    }
    return 1;
}

SceneNode* FindNodeByNamePart(SceneNode* root, const char* text)
{
    NamePartPredicate predicate;
    VisitNodesWith(root, predicate, EngineString::FromText(text));
    return predicate.result;
}

namespace {

// Compares against the whole material name, folder included. An id with no material in the table
// counts as no match.
bool MaterialNameContains(int32_t id, const EngineString& query)
{
    const Material* material = GetMaterial(id);
    return material && material->name.ContainsNoCase(query);
}

} // namespace

// The node's own material is tried before those of its mesh, and the id that matched is kept
// beside the node.
int MaterialNamePredicate::Test(SceneNode* node, const EngineString& query)
{
    if (node->material && MaterialNameContains(node->material, query)) {
        result = node;
        material = node->material;
        return 0;
    }
    if (node->type != NodeMesh && node->type != NodeAnimatedMesh)
        return 1;
    // Upper bound on the ids requested from one mesh, and the size of the buffer they are written
    // to.
    constexpr int kMaxListed = 512;
    std::vector<int> ids(kMaxListed);
    const int n = ListMeshMaterials(node->meshIndex, ids.data(), kMaxListed);
    for (int i = 0; i < n; ++i)
        if (MaterialNameContains(ids[size_t(i)], query)) {
            result = node;
            material = ids[size_t(i)];
            return 0;
        }
    return 1;
}

int FindMaterialInTree(SceneNode* root, const char* text)
{
    MaterialNamePredicate predicate;
    VisitNodesWith(root, predicate, EngineString::FromText(text));
    return predicate.material;
}

// Matches part of a name, exactly as FindNodeByNamePart does. Use FindNodeByExactName where "gun"
// must not find "gun2".
SceneNode* FindNodeByName(SceneNode* root, const char* text)
{
    return FindNodeByNamePart(root, text);
}

SceneNode* FindNodeByExactName(SceneNode* root, const char* text)
{
    ExactNamePredicate predicate;
    VisitNodesWith(root, predicate, EngineString::FromText(text));
    return predicate.result;
}

// ---- Data -----------------------------------------------------------------------------------

void SetNodeUserData(SceneNode* node, int32_t to, int32_t from)
{
    node->swapTo = to;
    node->swapFrom = from;
}

// Transforms and emitters have no mesh of their own and answer with the common cube from the
// hooks. Null comes back for other kinds and while a hook is absent.
Mesh* GetNodeMesh(const SceneNode* node)
{
    if (!node)
        return nullptr;
    switch (node->type) {
    case NodeTransform:
    case NodeEmitter:
        return g_meshHooks.nullCube ? g_meshHooks.nullCube() : nullptr;
    case NodeMesh:
    case NodeAnimatedMesh:
        return g_meshHooks.meshAt ? g_meshHooks.meshAt(node->meshIndex) : nullptr;
    default:
        return nullptr;
    }
}

// A box node answers with its own box, a transform or mesh with the bounds of its mesh. Animated
// meshes and emitters give null, although GetNodeMesh may have a mesh for them. The node's
// matrices are not applied.
const BoundingBox* GetNodeBounds(const SceneNode* node)
{
    if (!node)
        return nullptr;
    if (node->type == NodeBox)
        return node->box;
    if (node->type != NodeTransform && node->type != NodeMesh)
        return nullptr;
    Mesh* mesh = GetNodeMesh(node);
    return mesh && g_meshHooks.meshBounds ? g_meshHooks.meshBounds(mesh) : nullptr;
}

// ---- Matrices and animation -----------------------------------------------------------------

void UpdateWorldMatrices(SceneNode* node, const Matrix4& parentWorld)
{
    // A baked frame takes the place of the local matrix; the two are not combined.
    const Matrix4* frame = GetFrameMatrix(node);
    // The second argument receives the product. It must be complete before the children are
    // visited, since they build on it.
    MultiplyAffine(parentWorld, node->world, frame ? *frame : node->local);
    // Below a LOD group the entries are walked in place of the child array, so a child whose entry
    // was removed is no longer updated.
    if (node->type == NodeLodGroup && node->lod) {
        for (int i = 0; i < node->lod->count && i < LodGroup::MaxEntries; ++i)
            if (SceneNode* entry = node->lod->entries[i].node)
                UpdateWorldMatrices(entry, node->world);
        return;
    }
    for (SceneNode* child : node->children)
        UpdateWorldMatrices(child, node->world);
}

// Uses the parent's world matrix as it stands. If an ancestor has moved, the update has to start
// from that ancestor.
void UpdateWorldFromParent(SceneNode* node)
{
    if (node)
        UpdateWorldMatrices(node, node->parent ? node->parent->world : IdentityMatrix());
}

// The nearest controller on the way up counts, the node's own first. One controller at the root
// thus drives every part that has none nearer.
AnimController* FindAnimController(const SceneNode* node)
{
    for (const SceneNode* n = node; n; n = n->parent)
        if (n->controller)
            return n->controller;
    return nullptr;
}

// Null tells the caller to use the local matrix. The result points into the node's own array and
// holds only as long as that array does.
const Matrix4* GetFrameMatrix(const SceneNode* node)
{
    if (!node || !node->frameMatrices || node->frameMatrices->empty())
        return nullptr;
    AnimController* controller = FindAnimController(node);
    if (!controller)
        return nullptr;
    // An override of 0 or more wins over the playing frame, but only where a controller was found
    // above.
    int frame = node->frameOverride >= 0 ? node->frameOverride : controller->CurrentFrame();
    if (frame < 0)
        frame = 0;
    if (node->frameRemap && !node->frameRemap->empty()) {
        const std::vector<uint16_t>& remap = *node->frameRemap;
        // Frames past the end hold the last entry. With the remap 0, 2, 2 and frame 5, the index
        // is clamped to 2 and frame 2 is taken.
        frame = remap[size_t(std::min(frame, int(remap.size()) - 1))];
    }
    const std::vector<Matrix4>& frames = *node->frameMatrices;
    return &frames[size_t(std::min(frame, int(frames.size()) - 1))];
}

// A matching palette is returned as it is. A different bone count replaces it, which leaves
// pointers from earlier calls dangling.
SkinPalette* EnsureSkinPalette(SceneNode* node, int boneCount)
{
    if (node->palette && node->palette->boneCount == boneCount)
        return node->palette;
    // Saved before the old palette is deleted; -1 when there was none.
    const int keptFrame = node->palette ? node->palette->frame : -1;
    if (node->palette) {
        delete node->palette->debugTree;
        delete node->palette;
    }
    node->palette = new SkinPalette();
    node->palette->Resize(boneCount);
    node->palette->frame = keptFrame;
    return node->palette;
}

// Builds or reuses the palette and poses it, or returns null when the node's mesh has no skeleton.
// BoneAttachedMatrix reads the palette of a parent, so the parent has to be posed first.
SkinPalette* UpdateSkinPalette(SceneNode* node)
{
    Mesh* mesh = GetNodeMesh(node);
    Skeleton* skeleton = mesh && g_meshHooks.meshSkeleton ? g_meshHooks.meshSkeleton(mesh) : nullptr;
    if (!skeleton)
        return nullptr;
    SkinPalette* palette = EnsureSkinPalette(node, skeleton->BoneCount());
    int frame = node->frameOverride;
    // A negative override means none. The frame then comes from the node's own controller, without
    // looking at its ancestors, and is 0 if it has none.
    if (frame < 0)
        frame = node->controller ? node->controller->CurrentFrame() : 0;
    PoseSkeleton(*skeleton, frame < 0 ? 0 : frame, *palette);
    return palette;
}

Matrix4 BoneAttachedMatrix(const SceneNode* node)
{
    const SceneNode* parent = node->parent;
    // Turns the stored number into an index. Stored 0 becomes -1 and falls back to the world
    // matrix, as does a bone beyond the parent's palette.
    const int bone = node->boneAttachment - 1;
    if (bone < 0 || !parent || !parent->palette || bone >= parent->palette->boneCount)
        return node->world;
    Matrix4 step, out;
    // The node's local matrix is combined with the bone first, and that result with the parent's
    // local matrix. Swapping the steps would change the placement, since matrix products depend on
    // order.
    MultiplyAffine(parent->palette->matrices[size_t(bone)], step, node->local);
    MultiplyAffine(parent->local, out, step);
    return out;
}

// ---- Emitters and LOD -----------------------------------------------------------------------

int MakeEmitterGroup(SceneNode* node, void*)
{
    // Only a transform whose children are all emitters is converted. One without children stays a
    // transform, and every path returns 1 so that the visit carries on.
    if (node->type != NodeTransform || node->children.empty())
        return 1;
    for (const SceneNode* child : node->children)
        if (child->type != NodeEmitter)
            return 1;
    node->type = NodeEmitter;
    // An emitter node with a null emitter is what marks a group; AttachChild and CloneNode tell
    // the two apart by this pointer.
    node->emitter = nullptr;
    return 1;
}

// Sets the value on the node's own emitter or, if it has none, on its direct emitter children.
// Deeper ones are not reached.
void SetEmitterOneShot(SceneNode* node, int value)
{
    if (node->type == NodeEmitter && node->emitter) {
        node->emitter->settings.oneShot = value;
        return;
    }
    bool any = false;
    for (SceneNode* child : node->children)
        if (child->type == NodeEmitter && child->emitter) {
            child->emitter->settings.oneShot = value;
            any = true;
        }
    // Only a transform becomes a group: any other kind would lose its own payload.
    if (any && node->type == NodeTransform)
        node->type = NodeEmitter;
}

// Takes the first entry whose band ends beyond the distance, so entries must be ordered from near
// to far. With bands 0 to 50 and 50 to 150, a distance of 50 picks the second and 150 gives null.
SceneNode* SelectLodChild(const LodGroup& group, float distance)
{
    for (int i = 0; i < group.count && i < LodGroup::MaxEntries; ++i)
        if (group.entries[i].bandStart + group.entries[i].bandLength > distance)
            return group.entries[i].node;
    return nullptr;
}

// Does nothing when the node has no entry. The child array is left alone; Unlink clears that
// itself.
void RemoveLodEntry(LodGroup& group, const SceneNode* node)
{
    const int count = std::min(group.count, int(LodGroup::MaxEntries));
    int i = 0;
    while (i < count && group.entries[i].node != node)
        ++i;
    if (i == count)
        return;
    // Only the nodes move up while the bands stay put. Removing A from A, B, C leaves B with the
    // first band and C with the second, and the count drops to 2.
    for (; i + 1 < count; ++i)
        group.entries[i].node = group.entries[i + 1].node;
    group.entries[count - 1].node = nullptr;
    group.count = count - 1;
}
