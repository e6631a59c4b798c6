// The structures' scene work: model clones, tint materials and swap pairs, snow, fireworks and
// the capture marker.
#include "battle/StructureSceneDrawing.h"

#include <string>

#include "battle/AiPlayer.h"
#include "battle/Structure.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/TextureTable.h"
#include "scene/Mesh.h"
#include "scene/ParticleEmitter.h"
#include "scene/RenderList.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"

namespace {

constexpr int kModelCount = STRUCTURE_TYPE_SLOTS - 1;
SceneNode* g_models[kModelCount] = {};

// Every node of the tree, disabled ones too: a hidden snow node must be found again to be shown.
template <typename Node, typename Visit> void ForEachNode(Node* node, Visit&& visit)
{
    if (!node)
        return;
    visit(node);
    for (SceneNode* child : node->children)
        ForEachNode(child, visit);
}

// A material id the table holds; 0 and ids past the table would reach "Default".
Material* HeldMaterial(int id)
{
    return id > 0 && id < MaterialTableSize() ? GetMaterial(id) : nullptr;
}

} // namespace

bool LoadStructureModels()
{
    bool all = true;
    for (int type = 1; type <= kModelCount; ++type) {
        SceneNode*& model = g_models[type - 1];
        if (!model)
            model = LoadModel(GetStructureModelName(type));
        all = all && model;
    }
    return all;
}

void ReleaseStructureModels()
{
    for (SceneNode*& model : g_models) {
        delete model;
        model = nullptr;
    }
}

SceneNode* GetStructureModel(int type)
{
    return type >= 1 && type <= kModelCount ? g_models[type - 1] : nullptr;
}

StructureMarkerAssets LoadStructureMarkerAssets()
{
    StructureMarkerAssets assets;
    assets.spannerMesh = LoadMesh("Suckage/spanner");
    assets.spannerTexture = LoadTexture("Suckage/MRWK_countdown_spanner_grey", 1);
    return assets;
}

StructureSceneDrawing::StructureSceneDrawing(SceneNode* world, SceneNode* effects,
                                             const StructureMarkerAssets& assets)
    : world_(world), effects_(effects), assets_(assets)
{
}

SceneNode* StructureSceneDrawing::CloneStructureModel(int type)
{
    SceneNode* clone = CloneNode(GetStructureModel(type), 1);
    if (clone && world_)
        AttachChild(world_, clone);
    return clone;
}

void StructureSceneDrawing::DestroyNode(SceneNode* node)
{
    delete node; // detaches it first
}

void StructureSceneDrawing::SetLocalMatrix(SceneNode* node, const Matrix4& m)
{
    if (node)
        node->local = m;
}

void StructureSceneDrawing::UpdateWorldMatrices(SceneNode* node)
{
    UpdateWorldFromParent(node);
}

void StructureSceneDrawing::SetSnow(SceneNode* model, bool on)
{
    const EngineString snow = EngineString::FromText("snow");
    ForEachNode(model, [&](SceneNode* node) {
        if (node->name.EqualsNoCase(snow)) {
            if (on)
                node->flags |= NodeFlagEnabled;
            else
                node->flags &= ~uint32_t(NodeFlagEnabled);
        }
    });
}

bool StructureSceneDrawing::ContainsNode(const SceneNode* model, const SceneNode* node) const
{
    for (const SceneNode* n = node; n; n = n->parent)
        if (n == model)
            return true;
    return false;
}

int StructureSceneDrawing::FindMaterialInTree(SceneNode* model, std::string_view name)
{
    return ::FindMaterialInTree(model, std::string(name).c_str());
}

int StructureSceneDrawing::CloneMaterial(int material)
{
    return HeldMaterial(material) ? CloneMaterialByIndex(material) : 0;
}

void StructureSceneDrawing::SetMaterialColour(int material, ArgbColour colour)
{
    if (Material* m = HeldMaterial(material))
        m->SetColour(colour, 0);
}

void StructureSceneDrawing::FreeMaterial(int material)
{
    if (HeldMaterial(material))
        DeleteMaterial(material);
}

uint32_t StructureSceneDrawing::MaterialSerial(int material) const
{
    const Material* m = HeldMaterial(material);
    return m ? m->serial : 0;
}

void StructureSceneDrawing::ReplaceNodeMaterial(SceneNode* model, int baseMaterial, int material)
{
    // Each clone carries its own pair over the shared meshes: batches of the base material
    // draw with the tint instead.
    ForEachNode(model, [&](SceneNode* node) { SetNodeUserData(node, material, baseMaterial); });
}

int StructureSceneDrawing::MakeSpannerMaterial(int nodeIndex)
{
    const int id = NewMaterial("Suck", nodeIndex, LightingUnlit, 0, 0);
    if (Material* m = HeldMaterial(id)) {
        m->SetTexture(0, assets_.spannerTexture);
        m->SetFlags(MaterialNotPickable);
    }
    return id;
}

SceneNode* StructureSceneDrawing::CloneFireworks(FireworksColour colour, const Matrix4& m)
{
    // Without an effects scene nothing would run the emitters, and the clone would never end.
    if (!effects_)
        return nullptr;
    SceneNode* clone = CloneNode(GetFireworksTemplate(colour), 1);
    if (!clone)
        return nullptr;
    clone->local = m;
    AttachChild(effects_, clone);
    UpdateWorldFromParent(clone);
    return clone;
}

bool StructureSceneDrawing::IsEffectFinished(const SceneNode* effect) const
{
    bool finished = true;
    ForEachNode(effect, [&](const SceneNode* node) {
        if (ParticleEmitter* emitter = node->GetEmitter())
            finished = finished && emitter->IsFinished();
    });
    return finished;
}

void StructureSceneDrawing::AddSpannerMesh(RenderItems* items, int material, const Matrix4& m)
{
    if (items && assets_.spannerMesh)
        items->AddMesh(assets_.spannerMesh, material, material, NodeFlagNoShadow, m, nullptr);
}
