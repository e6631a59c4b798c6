// The projectile set's slots and steps, and the projectile models.
#include "units/ProjectileManager.h"

#include "scene/SceneFile.h"
#include "scene/SceneNode.h"

namespace {

// Keeps the projectile models in one table and the flying projectiles in a fixed row of owning
// slots. Launches ask for a free slot, Step flies each projectile and empties the slot of one that
// has hit, and UpdateTransforms shows the result. The paths stand in the order of the
// ProjectileModel values, which index both tables.
const char* const kModelPaths[PROJECTILE_MODEL_COUNT] = {
    "Projectiles/CanonBall", "Projectiles/Rocket", "Projectiles/FireSpit",
    "Projectiles/Grenade",   "Particles/Rocket",
};

SceneNode* gModels[PROJECTILE_MODEL_COUNT] = {};

} // namespace

SceneNode* GetProjectileModel(int model)
{
    return model >= 0 && model < PROJECTILE_MODEL_COUNT ? gModels[model] : nullptr;
}

void LoadProjectileModels()
{
    // Frees an earlier set first, so loading twice leaks nothing.
    ReleaseProjectileModels();
    for (int m = 0; m < PROJECTILE_MODEL_COUNT; ++m)
        gModels[m] = LoadModel(kModelPaths[m]);
}

void ReleaseProjectileModels()
{
    // By reference, so the table entry itself becomes null and later lookups find no freed model.
    for (SceneNode*& m : gModels) {
        delete m;
        m = nullptr;
    }
}

ProjectileManager::ProjectileManager() = default;

ProjectileManager::~ProjectileManager()
{
    Clear();
}

int ProjectileManager::FindFreeSlot() const
{
    for (int i = 0; i < PROJECTILE_SLOTS; ++i)
        if (!slots_[i])
            return i;
    return -1;
}

void ProjectileManager::Step()
{
    // The slot stays taken until Update has returned, so a launch made during the hit cannot be
    // given it.
    for (std::unique_ptr<Projectile>& slot : slots_)
        if (slot && slot->Update())
            slot.reset();
}

void ProjectileManager::UpdateTransforms()
{
    for (const std::unique_ptr<Projectile>& slot : slots_)
        if (slot)
            slot->UpdateTransform();
}

void ProjectileManager::Clear()
{
    for (std::unique_ptr<Projectile>& slot : slots_)
        slot.reset();
}

int ProjectileManager::IsBusy() const
{
    for (const std::unique_ptr<Projectile>& slot : slots_)
        if (slot)
            return 1;
    return 0;
}

Projectile* ProjectileManager::GetProjectile(int slot) const
{
    return slot >= 0 && slot < PROJECTILE_SLOTS ? slots_[slot].get() : nullptr;
}

int ProjectileManager::CountLive() const
{
    int n = 0;
    for (const std::unique_ptr<Projectile>& slot : slots_)
        n += slot ? 1 : 0;
    return n;
}
