/*
 * Makes and keeps the scene objects behind a level, handing nodes out as pointers and decal
 * batches as integer handles into one vector. LoadMapModel hangs the map under the world scene and
 * brings its matrices up to date; SetLineOfFireScene can then copy that map into a snapshot and
 * return a test that reads it. Decal batches are filled, queued and cleared through their handle
 * until DestroyBatch frees the slot for the next one. Calls that need the world scene ask the game
 * for it afresh and give null without one.
 */
#include "battle/LevelSceneDrawing.h"

#include <string>

#include "battle/SnapshotLineOfFire.h"
#include "battle/TeamList.h"
#include "battle/UnitServices.h"
#include "core/AsciiText.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/MipChain.h"
#include "render/TextureTable.h"
#include "scene/ParticleStore.h"
#include "scene/RenderList.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "scene/ScenePick.h"

namespace {

constexpr float kDecalSide = 0.8f;
constexpr float kDecalBatchSize = 100.0f;
constexpr int kRiverGraphNode = 5;

// The file-name part of a material name: no folder, no extension.
std::string_view NamePart(std::string_view name)
{
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // The folder is cut first so that a dot in it cannot pass for an extension: "a.b/River" leaves
    // "River", which has no dot and is returned whole.
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

bool IsRiverMaterial(int id)
{
    // Id 0 stands for no material, and a material found under the id counts only when it carries
    // that same id.
    const Material* m = id ? GetMaterial(id) : nullptr;
    return m && m->id == id && m->nodeIndex == kRiverGraphNode &&
           EqualsNoCaseAscii(NamePart(m->name.ToBytes()), "River");
}

struct RiverSearch
{
    int found = 0;
};

// The node's own material first, then its mesh's in batch order.
int FindRiverMaterial(SceneNode* node, void* user)
{
    auto& search = *static_cast<RiverSearch*>(user);
    // Once a river is found, later calls return at once, so the first match in visiting order is
    // the one kept.
    if (search.found)
        return 0;
    if (IsRiverMaterial(node->GetMaterialIndex())) {
        search.found = node->GetMaterialIndex();
        return 0;
    }
    constexpr int kMost = 64;
    int ids[kMost];
    const int n = node->GetMeshIndex() ? ListMeshMaterials(node->GetMeshIndex(), ids, kMost) : 0;
    for (int i = 0; i < n; ++i)
        if (IsRiverMaterial(ids[i])) {
            search.found = ids[i];
            return 0;
        }
    return 1;
}

// The engine's resource group, which materials and textures made now belong to.
int CurrentResourceGroup()
{
    return CurrentTextureGroup();
}

} // namespace

LevelSceneDrawing::LevelSceneDrawing(const GameHost& game) : game_(game) {}

LevelSceneDrawing::~LevelSceneDrawing()
{
    // Only the template loaded here is deleted; one supplied through GetFlareTemplate is never
    // stored in this field.
    delete ownFlare_;
}

SceneNode* LevelSceneDrawing::LoadMapModel(std::string_view folder)
{
    // The world is checked before loading, so no model is left without a parent. On either early
    // return the water and river ids keep the values of the previous map.
    SceneNode* world = game_.GetWorldScene();
    if (!world)
        return nullptr;
    SceneNode* map = LoadModel(std::string(folder) + "/Map");
    if (!map)
        return nullptr;
    AttachChild(world, map);
    UpdateWorldFromParent(map);
    waterMaterial_ = FindMaterialContaining("Water", CurrentResourceGroup());
    // Unlike the water lookup, which takes in the whole resource group, the river search sees only
    // materials used by nodes of this map.
    RiverSearch river;
    VisitNodes(map, FindRiverMaterial, &river);
    riverMaterial_ = river.found;
    return map;
}

SceneNode* LevelSceneDrawing::FindNode(SceneNode* root, std::string_view name)
{
    // The view may lack a terminating zero, so a temporary string supplies one and lives until the
    // call returns.
    return root ? FindNodeByName(root, std::string(name).c_str()) : nullptr;
}

void LevelSceneDrawing::SetSubtreeEnabled(SceneNode* node, bool on)
{
    if (!node)
        return;
    // Only this node's own flag changes; the flags of its children are left as they were.
    if (on)
        node->flags |= NodeFlagEnabled;
    else
        node->flags &= ~uint32_t(NodeFlagEnabled);
}

int LevelSceneDrawing::DecalMaterial(bool craters)
{
    const char* name = craters ? "Craters" : "Shadows";
    // One material of each serves every level of the resource group.
    if (int id = FindMaterialInContext(CurrentResourceGroup(), name))
        return id;
    const int id =
        craters ? NewMaterial(name, 1, LightingLambert, 2, 3) : NewMaterial(name, 1, LightingUnlit, 0, 2);
    // Reached only when the group has no such material yet, so the setup below runs once per new
    // material. A failed creation gives 0, and the batch is then still made, with material 0.
    Material* m = id ? GetMaterial(id) : nullptr;
    if (!m)
        return 0;
    if (craters) {
        m->SetTexture(0, LoadTexture("Common/MRWK_craters", kMipBox));
        m->SetSortOrder(900);
        m->SetBumpMap(LoadEnvironmentMap("Common/MRWK_craters_normals"));
        m->SetFlags(MaterialBump);
    } else {
        m->SetTexture(0, LoadTexture("Common/MRWK_shadow", 0));
        m->SetSortOrder(1);
        m->SetFlags(MaterialNoDepthWrite);
    }
    return id;
}

int LevelSceneDrawing::MakeDecalBatch(bool craters)
{
    const int material = DecalMaterial(craters);
    auto batch = std::make_unique<ParticleSystem>();
    batch->Init(craters ? CRATER_BATCH_CAPACITY : SHADOW_BATCH_CAPACITY, kDecalSide, kDecalSide, ColourWhite,
                material, kDecalBatchSize);
    // Decals lie on the ground, turned about Y by their angle.
    batch->SetFlat(1);
    // A freed slot is used again before the vector grows. With handles 1 to 3 made and 2
    // destroyed, the next batch gets 2 and the one after it 4. A handle kept past DestroyBatch may
    // therefore come to name a different batch.
    for (size_t i = 0; i < batches_.size(); ++i)
        if (!batches_[i]) {
            batches_[i] = std::move(batch);
            return int(i) + 1;
        }
    batches_.push_back(std::move(batch));
    return int(batches_.size());
}

ParticleSystem* LevelSceneDrawing::GetBatch(int batch) const
{
    // Zero, negative, too large and destroyed handles all give null, which the other batch methods
    // treat as nothing to do. The lower bound is tested before the cast, since a negative number
    // would turn into a huge size_t.
    return batch >= 1 && size_t(batch) <= batches_.size() ? batches_[size_t(batch) - 1].get() : nullptr;
}

void LevelSceneDrawing::ClearBatch(int batch)
{
    if (ParticleSystem* b = GetBatch(batch))
        b->Clear();
}

void LevelSceneDrawing::AddParticleRect(int batch, const Vec3& position, float angle, float u, float v,
                                        float w, float h)
{
    if (ParticleSystem* b = GetBatch(batch)) {
        // The batch takes two corners rather than a corner and a size: u 0.25 with w 0.25 spans
        // 0.25 to 0.5.
        const float rect[4] = {u, v, u + w, v + h};
        b->AddParticleRect(position, rect, angle);
    }
}

void LevelSceneDrawing::QueueBatch(int batch, RenderItems* items)
{
    ParticleSystem* b = GetBatch(batch);
    if (!b || !items)
        return;
    // Flat on the ground, the decals cast no shadow of their own.
    items->AddKind8(NodeFlagNoShadow, IdentityMatrix(), b);
}

void LevelSceneDrawing::DestroyBatch(int batch)
{
    // The slot is emptied, not erased, because erasing would shift the later batches and break
    // their handles.
    if (GetBatch(batch))
        batches_[size_t(batch) - 1].reset();
}

SceneNode* LevelSceneDrawing::FlareTemplate()
{
    if (SceneNode* units = GetFlareTemplate())
        return units;
    // The flag is set whether or not the load succeeds, so a missing model is not looked for again
    // at every marker. An installed template still wins on later calls.
    if (!flareTried_) {
        flareTried_ = true;
        ownFlare_ = LoadModel("Particles/ComboFlare");
    }
    return ownFlare_;
}

SceneNode* LevelSceneDrawing::CloneFlareMarker(const Vec3& position)
{
    SceneNode* world = game_.GetWorldScene();
    // Without a world the template is not even asked for, which avoids loading it for nothing.
    SceneNode* source = world ? FlareTemplate() : nullptr;
    SceneNode* marker = source ? CloneNode(source, 1) : nullptr;
    if (!marker)
        return nullptr;
    // The template's emitter points along Z; turned, it points up.
    marker->local.SetRotationX(-90.0f);
    marker->local.row[3].Set(position.x, position.y, position.z);
    AttachChild(world, marker);
    UpdateWorldFromParent(marker);
    return marker;
}

void LevelSceneDrawing::DetachUnitModels(SceneNode* map, const TeamList& teams)
{
    // Dying units too: only a dead unit has let go of its model already.
    auto owned = [&](const SceneNode* node) {
        for (int t = 0; t < TEAM_LIST_SLOTS; ++t)
            for (int i = 0; teams.GetTeam(t) && i < TEAM_UNIT_SLOTS; ++i)
                if (const Unit* u = teams.GetTeam(t)->GetUnit(i); u && u->ContainsNode(node))
                    return true;
        return false;
    };
    // Only direct children of the map are looked at, and the map must not be null. The walk runs
    // backwards because detaching a child moves the later ones down, and a forward walk would skip
    // the next.
    for (int i = map->GetChildCount() - 1; i >= 0; --i)
        if (SceneNode* child = map->GetChild(i); owned(child))
            DetachNode(child);
}

void LevelSceneDrawing::DestroyMapNode(SceneNode* node)
{
    delete node; // detaches it first
}

const LineOfFireProvider* LevelSceneDrawing::SetLineOfFireScene(SceneNode* map)
{
    // The test holds a plain pointer to the snapshot, so it goes first. Pointers returned by
    // earlier calls are dead from here on, even when the map is null.
    lineOfFire_.reset();
    snapshot_.reset();
    if (!map)
        return nullptr;
    // The snapshot is taken from world positions, so the matrices must be current before Take.
    UpdateWorldFromParent(map);
    auto snapshot = std::make_unique<CollisionSnapshot>();
    snapshot->Take(map);
    snapshot_ = std::move(snapshot);
    lineOfFire_ = std::make_unique<SnapshotLineOfFire>(snapshot_.get());
    return lineOfFire_.get();
}
