// The structures' scene work over the engine's scene: clones of the structure model templates
// under the world scene, tinted material copies that share the templates' textures, the swap
// pairs that show a tint on a clone without copying its meshes, the "snow" node, the fireworks
// clones under the effects scene and the capture marker's spanner in the caller's render items.
//
// The templates are loaded once for the program (LoadStructureModels) and outlive every clone;
// a type whose model is missing gives no clone, so its structures are simply not drawn. Main
// thread only: clones attach to the live scenes.
#pragma once

#include "battle/BattleHosts.h"

class SceneNode;

// The eleven structure models "Structures/<Type>/<Type>" (the pad "Structures/BuildPad/Pad"),
// by type - 1; models loaded already are kept. True when every one loaded.
bool LoadStructureModels();
// Frees the templates; clones made from them must be gone.
void ReleaseStructureModels();
// The template of a type 1..11; null when missing or not loaded.
SceneNode* GetStructureModel(int type);

// The capture marker's spanner mesh "Suckage/spanner" and its texture
// "Suckage/MRWK_countdown_spanner_grey" (0 each when missing: no marker is drawn).
struct StructureMarkerAssets
{
    int spannerMesh = 0;
    int spannerTexture = 0;
};
StructureMarkerAssets LoadStructureMarkerAssets();

class StructureSceneDrawing : public StructureSceneHost
{
public:
    // The scenes the clones hang under ("MainWorld" and "MainExplosions"); without a scene the
    // clones are still made and freed, but nothing draws them.
    StructureSceneDrawing(SceneNode* world, SceneNode* effects, const StructureMarkerAssets& assets = {});

    SceneNode* CloneStructureModel(int type) override;
    void DestroyNode(SceneNode* node) override;
    void SetLocalMatrix(SceneNode* node, const Matrix4& m) override;
    void UpdateWorldMatrices(SceneNode* node) override;
    void SetSnow(SceneNode* model, bool on) override;
    bool ContainsNode(const SceneNode* model, const SceneNode* node) const override;
    int FindMaterialInTree(SceneNode* model, std::string_view name) override;
    int CloneMaterial(int material) override;
    void SetMaterialColour(int material, ArgbColour colour) override;
    void FreeMaterial(int material) override;
    uint32_t MaterialSerial(int material) const override;
    void ReplaceNodeMaterial(SceneNode* model, int baseMaterial, int material) override;
    int MakeSpannerMaterial(int nodeIndex) override;
    SceneNode* CloneFireworks(FireworksColour colour, const Matrix4& m) override;
    bool IsEffectFinished(const SceneNode* effect) const override;
    void AddSpannerMesh(RenderItems* items, int material, const Matrix4& m) override;

private:
    SceneNode* world_;
    SceneNode* effects_;
    StructureMarkerAssets assets_;
};
