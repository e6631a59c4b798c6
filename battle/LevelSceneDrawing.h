// The level's scene side over the engine's scene: the map model under the world scene, its
// tree tops, the crater and shadow decal batches with their materials, the flare that marks a
// hex to reach, and the collision snapshot of the map that the line-of-fire test reads.
//
// Everything here runs on the main thread. The snapshot is taken once per map, after the model
// is attached and its world matrices are set, and is never changed afterwards: the computer
// player's planner reads it from its own thread through the grid's line-of-fire test. A new map
// gets a new snapshot and frees the last, so a host serves one level at a time (a level takes
// the test off its grid before it lets the snapshot go), and outlives it: the host owns the
// batches, the snapshot and the flare template it may have loaded itself.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "battle/AiPlayer.h" // BattleHosts.h needs it whole
#include "battle/BattleHosts.h"

class CollisionSnapshot;
class ParticleSystem;
class SnapshotLineOfFire;

// Matches the crater and shadow batches' materials.
inline constexpr int CRATER_BATCH_CAPACITY = 32;
inline constexpr int SHADOW_BATCH_CAPACITY = 240;

class LevelSceneDrawing : public LevelSceneHost
{
public:
    // The world scene is the game's ("MainWorld"), asked each time a node is attached.
    explicit LevelSceneDrawing(const GameHost& game);
    ~LevelSceneDrawing() override;
    LevelSceneDrawing(const LevelSceneDrawing&) = delete;
    LevelSceneDrawing& operator=(const LevelSceneDrawing&) = delete;

    SceneNode* LoadMapModel(std::string_view folder) override;
    SceneNode* FindNode(SceneNode* root, std::string_view name) override;
    void SetSubtreeEnabled(SceneNode* node, bool on) override;
    int MakeDecalBatch(bool craters) override;
    void ClearBatch(int batch) override;
    void AddParticleRect(int batch, const Vec3& position, float angle, float u, float v, float w,
                         float h) override;
    void QueueBatch(int batch, RenderItems* items) override;
    void DestroyBatch(int batch) override;
    SceneNode* CloneFlareMarker(const Vec3& position) override;
    void DestroyMapNode(SceneNode* node) override;
    void DetachUnitModels(SceneNode* map, const TeamList& teams) override;
    const LineOfFireProvider* SetLineOfFireScene(SceneNode* map) override;

    // What was made, for the game's debug views and for tests.
    ParticleSystem* GetBatch(int batch) const;
    const CollisionSnapshot* GetCollisionSnapshot() const { return snapshot_.get(); }
    // The last map's water material (first of the current group whose name holds "Water") and
    // river material (first "River" on pixel-graph node 5 in the map); 0 when none. Kept, never
    // used.
    int GetWaterMaterial() const { return waterMaterial_; }
    int GetRiverMaterial() const { return riverMaterial_; }

private:
    int DecalMaterial(bool craters);
    SceneNode* FlareTemplate();

    const GameHost& game_;
    std::vector<std::unique_ptr<ParticleSystem>> batches_; // handle = index + 1
    SceneNode* ownFlare_ = nullptr;                        // loaded here when the units install no template
    bool flareTried_ = false;
    std::unique_ptr<CollisionSnapshot> snapshot_;
    std::unique_ptr<SnapshotLineOfFire> lineOfFire_;
    int waterMaterial_ = 0;
    int riverMaterial_ = 0;
};
