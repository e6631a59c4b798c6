// The units' resources shared by every battle: one prototype model per type, the particle-effect
// prototypes that units, projectiles, structures and the level clone, the fireworks table, the
// type names and descriptions, and the two unit tables. Loaded once at boot (LoadUnitResources)
// and read-only afterwards, from the main thread and the planning thread alike; released after
// the last unit and effect clone is gone.
//
// A model or effect that cannot be loaded leaves its prototype empty: a unit of that type
// shows an empty transform node, and clones of a missing effect simply do not appear.
//
// Effect clones made through SpawnUnitEffect hang under a scene, turned -90 degrees about X;
// UpdateUnitEffects (once per frame) frees the one-shot ones that have played out.
#pragma once

#include <cstdint>

#include "battle/UnitServices.h"
#include "core/EngineString.h"
#include "core/MathTypes.h"

class SceneNode;

// The particle prototypes, in load order.
enum UnitEffect : int32_t
{
    EFFECT_MUZZLE_EXHAUST = 0,
    EFFECT_MUZZLE_FLASH_SMALL,
    EFFECT_MUZZLE_FLASH_SNIPER,
    EFFECT_ENGINEER_SUCK,
    EFFECT_COMBO_TRACER,
    EFFECT_TRACK_SMOKE,
    EFFECT_COMBO_FLARE,
    EFFECT_BLOOD_SPLAT_SMALL, // the first one-shot effect
    EFFECT_RICOCHET,
    EFFECT_EXPLOSION_AIR1,
    EFFECT_EXPLOSION_AIR2,
    EFFECT_EXPLOSION_AIR3,
    EFFECT_EXPLOSION_GROUND1,
    EFFECT_EXPLOSION_GROUND2,
    EFFECT_EXPLOSION_GROUND3,
    EFFECT_EXPLOSION_WATER1,
    EFFECT_CHARD,
    EFFECT_EXPLOSION_GRENADE,
    EFFECT_EXPLOSION_MISSILE,
    EFFECT_EXPLOSION_BARRAGE,
    EFFECT_UNIT_BUILD,
    EFFECT_RESUPPLY,
    EFFECT_SPLASH_SMALL,
    EFFECT_FIREWORKS_RED,
    EFFECT_FIREWORKS_GREEN,
    EFFECT_FIREWORKS_YELLOW,
    UNIT_EFFECT_COUNT
};

// "Particles/..." of an effect; empty for a value outside the list.
const char* GetUnitEffectPath(int effect);
// Whether the effect's emitters are switched to one-shot at load.
bool IsOneShotUnitEffect(int effect);
// "Units/Trooper/Unit" ... "Structures/Wall_Closed/Wall_Closed"; empty outside 1..24.
const char* GetUnitModelPath(int type);

// Boot: clears the team-material cache and the prototypes, loads the 24 models, the texts,
// the effects (switching the one-shot ones) with the fireworks table, both tables, then the
// projectiles' models.
void LoadUnitResources();
// Frees the effect clones still alive, the projectiles' models, every effect prototype and the
// prototype models; no projectile may be alive (the game clears its manager first).
void ReleaseUnitResources();

// Replaces a prototype with a tree of the caller's (taken over; null: none), for tools and tests
// that make their models in memory. Not while units or clones of it exist.
void SetUnitPrototype(int type, SceneNode* model);
void SetUnitEffectPrototype(int effect, SceneNode* model);

// Null when missing or not loaded.
SceneNode* GetUnitPrototype(int type);
SceneNode* GetUnitEffectPrototype(int effect);
SceneNode* GetFireworksPrototype(FireworksColour colour);

// Copies of the type's texts ("UT_", "UTL_", "UTD_" keys; the Door's long name "UT_DOOR" and
// description "UTD_DOOR"); empty outside 1..24.
EngineString GetUnitTypeName(int type);
EngineString GetUnitTypeLongName(int type);
EngineString GetUnitTypeDescription(int type);

// A clone of the effect under the scene (none: null), turned -90 degrees about X at the
// position; null when the prototype or the scene is missing. The clone is the units' to free:
// one-shot effects go when they have played out (UpdateUnitEffects), the others with
// DestroyUnitEffect.
SceneNode* SpawnUnitEffect(int effect, SceneNode* scene, const Vec3& position);
void DestroyUnitEffect(SceneNode* clone);
// Frees the one-shot clones whose emitters have all finished; once per frame.
void UpdateUnitEffects();
// Frees every clone still alive; the owner of the scenes calls it before it deletes them (a
// scene deletes its children).
void ReleaseUnitEffects();
// Clones alive (tests count them).
int CountUnitEffects();
