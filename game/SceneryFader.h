// The scenery fader of a level: the trees, palms, crystals and cacti of the map scene, up to
// 128 of them. While a battle zoom is shown, the ones that stand between the camera and the
// fight show a private copy of their material, half transparent the flatter the camera looks.
// The copy is shown through the node's material override, which wins over its mesh's own
// materials; a reset gives the node its override back.
#pragma once

#include "battle/LevelParts.h"
#include "core/MathTypes.h"
#include "core/ViewCone.h"

class Game;

class GameSceneryFader : public SceneryFader
{
public:
    static constexpr int kMaxEntries = 128;

    struct Entry
    {
        SceneNode* node = nullptr;
        int ownMaterial = 0;   // the material the node shows (its mesh's first when it has none)
        int ownOverride = 0;   // the node's material override when collected
        int fadedMaterial = 0; // the private copy (the material table's)
        Vec3 centre;
        float radius = 0.0f;
    };

    // game: whose camera the fader looks through (null: only UpdateFrom works).
    explicit GameSceneryFader(Game* game = nullptr) : game_(game) {}

    void Collect(SceneNode* map) override;
    void SetTarget(const Vec3& point, float radius) override;
    void Update() override;
    void Reset() override;

    // One update through the given camera matrix (row 3 its position, row 2 its forward axis).
    void UpdateFrom(const Matrix4& camera);
    // The fade factor of a sphere seen from the camera towards the current target: 1 or more
    // (or below 0) opaque.
    float FadeFactor(const Matrix4& camera, const Vec3& centre, float radius) const;

    // A node name naming a scenery model.
    static bool IsSceneryName(const EngineString& name);

    int GetCount() const { return count_; }
    const Entry& GetEntry(int i) const { return entries_[i]; }
    bool IsEnabled() const { return enabled_; }

private:
    void Record(SceneNode* node);
    void ShowOwn(Entry& e);

    Game* game_ = nullptr;
    SceneNode* scene_ = nullptr;
    int count_ = 0;
    Entry entries_[kMaxEntries];
    bool enabled_ = false;
    Vec3 target_;
    float targetRadius_ = 0.0f;
    ViewCone cone_;
    float distance_ = 0.0f;
};
