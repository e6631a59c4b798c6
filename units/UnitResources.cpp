// The units' shared resources: prototype models, effect prototypes and their live clones, type
// texts and the tables.
#include "units/UnitResources.h"

#include <algorithm>
#include <string>
#include <vector>

#include "battle/StringTable.h"
#include "battle/UnitType.h"
#include "scene/ParticleEmitter.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "units/ProjectileManager.h"
#include "units/UnitBase.h"
#include "units/UnitTables.h"

namespace {

// Loads the unit types' prototype models, effect trees and texts, hands them out by index and
// manages the effect clones made from them. Everything lives in the one Resources object behind
// Res(): LoadUnitResources fills it, the getters read it and ReleaseUnitResources frees its trees.
// SpawnUnitEffect copies an effect prototype into a scene and records the copy in the clone list.
// From there UpdateUnitEffects frees finished one-shot clones, DestroyUnitEffect a chosen one and
// ReleaseUnitEffects the rest. No lock guards that list.
struct TypeInfo
{
    const char* key;     // "UT_TROOPER"
    const char* longKey; // "UTL_TROOPER"
    const char* descKey; // "UTD_TROOPER"
    const char* model;
};

// Indexed by UnitType, so rows must stay in the enum's order. Row 0 stands for no unit; the
// loading loops start at UT_TROOPER and skip it.
const TypeInfo kTypes[UNIT_TYPE_COUNT] = {
    {"", "", "", ""},
    {"UT_TROOPER", "UTL_TROOPER", "UTD_TROOPER", "Units/Trooper/Unit"},
    {"UT_ENGINEER", "UTL_ENGINEER", "UTD_ENGINEER", "Units/Engineer/Unit"},
    {"UT_LIGHT_TANK", "UTL_LIGHT_TANK", "UTD_LIGHT_TANK", "Units/LightTank/Unit"},
    {"UT_MED_TANK", "UTL_MED_TANK", "UTD_MED_TANK", "Units/MedTank/Unit"},
    {"UT_HEAVY_TANK", "UTL_HEAVY_TANK", "UTD_HEAVY_TANK", "Units/HeavyTank/Unit"},
    {"UT_MLRS", "UTL_MLRS", "UTD_MLRS", "Units/MLRS/Unit"},
    {"UT_ARTILLERY", "UTL_ARTILLERY", "UTD_ARTILLERY", "Units/Artillery/Unit"},
    {"UT_APC", "UTL_APC", "UTD_APC", "Units/APC/Unit"},
    {"UT_TRUCK", "UTL_TRUCK", "UTD_TRUCK", "Units/Truck/Unit"},
    {"UT_FERRY", "UTL_FERRY", "UTD_FERRY", "Units/TransportBoat/Unit"},
    {"UT_SKYHOOK", "UTL_SKYHOOK", "UTD_SKYHOOK", "Units/TransportChopper/Unit"},
    {"UT_BOMBER", "UTL_BOMBER", "UTD_BOMBER", "Units/Bomber/Unit"},
    {"UT_FIGHTER", "UTL_FIGHTER", "UTD_FIGHTER", "Units/Fighter/Unit"},
    {"UT_SNIPER", "UTL_SNIPER", "UTD_SNIPER", "Units/Sniper/Unit"},
    {"UT_ANTIAIR", "UTL_ANTIAIR", "UTD_ANTIAIR", "Units/AntiAir/Unit"},
    {"UT_GRENADIER", "UTL_GRENADIER", "UTD_GRENADIER", "Units/Grenadier/Unit"},
    {"UT_GRUNT", "UTL_GRUNT", "UTD_GRUNT", "Units/Grunt/Unit"},
    {"UT_SUBMARINE", "UTL_SUBMARINE", "UTD_SUBMARINE", "Units/Submarine/Unit"},
    {"UT_DESTROYER", "UTL_DESTROYER", "UTD_DESTROYER", "Units/Destroyer/Unit"},
    {"UT_CRUISER", "UTL_CRUISER", "UTD_CRUISER", "Units/Cruiser/Unit"},
    {"UT_AEGIS", "UTL_AEGIS", "UTD_AEGIS", "Units/Aegis/Unit"},
    {"UT_GENERAL", "UTL_GENERAL", "UTD_GENERAL", "Units/Generalisimo/Unit"},
    {"UT_SUPERSOLDIER", "UTL_SUPERSOLDIER", "UTD_SUPERSOLDIER", "Units/SuperSoldier/Unit"},
    // The gate has no long name of its own; its description is its own key, where the
    // SuperSoldier's would describe another unit.
    {"UT_DOOR", "UT_DOOR", "UTD_DOOR", "Structures/Wall_Closed/Wall_Closed"},
};

// The order the models are read in; it only changes file access.
constexpr int kModelLoadOrder[] = {UT_ENGINEER,  UT_TROOPER, UT_LIGHT_TANK,   UT_MED_TANK,  UT_HEAVY_TANK,
                                   UT_ARTILLERY, UT_MLRS,    UT_APC,          UT_TRUCK,     UT_SKYHOOK,
                                   UT_FERRY,     UT_FIGHTER, UT_BOMBER,       UT_SNIPER,    UT_ANTIAIR,
                                   UT_GRENADIER, UT_GRUNT,   UT_SUBMARINE,    UT_DESTROYER, UT_CRUISER,
                                   UT_AEGIS,     UT_GENERAL, UT_SUPERSOLDIER, UT_DOOR};
// Checks the number of entries only, so keep them distinct: a repeated type would overwrite the
// pointer loaded first, and the type it displaced would have no model.
static_assert(sizeof(kModelLoadOrder) / sizeof(kModelLoadOrder[0]) == 24, "every type once");

// Indexed by UnitEffect. Position also decides behaviour: entries from EFFECT_BLOOD_SPLAT_SMALL
// (7) on are one-shot, and the last three must stay the red, green and yellow fireworks.
const char* const kEffectPaths[UNIT_EFFECT_COUNT] = {
    "Particles/MuzzleExhaust",
    "Particles/MuzzleFlashSmall",
    "Particles/MuzzleFlashSniper",
    "Particles/EngineerSuck",
    "Particles/ComboTracer",
    "Particles/tank_track_smoke",
    "Particles/ComboFlare",
    "Particles/BloodSplatSmall",
    "Particles/Ricochet",
    "Particles/ComboExplosion_airbourne1",
    "Particles/ComboExplosion_airbourne2",
    "Particles/ComboExplosion_airbourne3",
    "Particles/ComboExplosion_ground1",
    "Particles/ComboExplosion_ground2",
    "Particles/ComboExplosion_ground3",
    "Particles/ComboExplosion_water1",
    "Particles/Combo_chard",
    "Particles/ComboExplosion_grenade",
    "Particles/ComboExplosion_missile",
    "Particles/ComboExplosion_barrage",
    "Particles/Combo_Unit_build",
    "Particles/Combo_resupply",
    "Particles/Combo_splash_small",
    "Particles/Combo_fireworks_red",
    "Particles/Combo_fireworks_green",
    "Particles/Combo_fireworks_yellow",
};

struct EffectClone
{
    SceneNode* node = nullptr;
    bool oneShot = false;
};

struct Resources
{
    SceneNode* models[UNIT_TYPE_COUNT] = {};
    SceneNode* effects[UNIT_EFFECT_COUNT] = {};
    // Borrowed pointers into effects, so they are set to null and never deleted.
    SceneNode* fireworks[3] = {};
    EngineString names[UNIT_TYPE_COUNT];
    EngineString longNames[UNIT_TYPE_COUNT];
    EngineString descriptions[UNIT_TYPE_COUNT];
    // Owns its nodes even though they hang under a scene; a freed node must also leave this list.
    std::vector<EffectClone> clones;
};

// Built on the first call. The raw pointers have no destructor behind them, so the trees are freed
// only by explicit calls such as ReleaseUnitResources.
Resources& Res()
{
    static Resources r;
    return r;
}

// Visits a node before its children, depth first. The child list is read after f returns, so f
// must not delete the node. State travels through user, since a plain function pointer cannot hold
// captures.
void ForEachNode(SceneNode* node, void (*f)(SceneNode*, void*), void* user)
{
    if (!node)
        return;
    f(node, user);
    for (SceneNode* child : node->children)
        ForEachNode(child, f, user);
}

// Starts from true and lets one unfinished emitter clear the flag, so a tree with no emitters
// counts as finished and a one-shot clone of it goes at the next update.
bool AllEmittersFinished(SceneNode* node)
{
    bool finished = true;
    ForEachNode(
        node,
        [](SceneNode* n, void* user) {
            if (ParticleEmitter* e = n->GetEmitter())
                if (!e->IsFinished())
                    *static_cast<bool*>(user) = false;
        },
        &finished);
    return finished;
}

void MakeOneShot(SceneNode* root)
{
    SetEmitterOneShot(root, 1);
    // Emitters deeper in the tree play once as well.
    ForEachNode(
        root,
        [](SceneNode* n, void*) {
            if (ParticleEmitter* e = n->GetEmitter())
                e->settings.oneShot = 1;
        },
        nullptr);
}

// Detaches first because a scene deletes its children: a clone left attached would be deleted
// again with the scene.
void FreeClone(SceneNode* node)
{
    DetachNode(node);
    delete node;
}

} // namespace

const char* GetUnitEffectPath(int effect)
{
    return effect >= 0 && effect < UNIT_EFFECT_COUNT ? kEffectPaths[effect] : "";
}

bool IsOneShotUnitEffect(int effect)
{
    return effect >= EFFECT_BLOOD_SPLAT_SMALL && effect < UNIT_EFFECT_COUNT;
}

const char* GetUnitModelPath(int type)
{
    return IsValidUnitType(type) ? kTypes[type].model : "";
}

void LoadUnitResources()
{
    Resources& r = Res();
    ClearUnitTeamMaterialCache();
    for (SceneNode*& m : r.models) {
        delete m;
        m = nullptr;
    }
    for (int type : kModelLoadOrder)
        r.models[type] = LoadModel(kTypes[type].model);
    for (int t = UT_TROOPER; t <= UT_DOOR; ++t)
        r.names[t] = LookupString(kTypes[t].key);
    for (int t = UT_TROOPER; t <= UT_DOOR; ++t)
        r.longNames[t] = LookupString(kTypes[t].longKey);
    for (int t = UT_TROOPER; t <= UT_DOOR; ++t)
        r.descriptions[t] = LookupString(kTypes[t].descKey);
    for (int e = 0; e < UNIT_EFFECT_COUNT; ++e) {
        delete r.effects[e];
        r.effects[e] = LoadModel(kEffectPaths[e]);
        if (r.effects[e] && IsOneShotUnitEffect(e))
            MakeOneShot(r.effects[e]);
    }
    // Set after the loop, because on a repeated load the previous pointers refer to trees it has
    // just deleted.
    r.fireworks[FIREWORKS_RED] = r.effects[EFFECT_FIREWORKS_RED];
    r.fireworks[FIREWORKS_GREEN] = r.effects[EFFECT_FIREWORKS_GREEN];
    r.fireworks[FIREWORKS_YELLOW] = r.effects[EFFECT_FIREWORKS_YELLOW];
    LoadUnitTables();
    LoadProjectileModels();
}

void ReleaseUnitResources()
{
    Resources& r = Res();
    ReleaseUnitEffects();
    ReleaseProjectileModels();
    for (SceneNode*& e : r.effects) {
        delete e;
        e = nullptr;
    }
    for (SceneNode*& f : r.fireworks)
        f = nullptr;
    for (SceneNode*& m : r.models) {
        delete m;
        m = nullptr;
    }
    ClearUnitTeamMaterialCache();
}

// Ownership passes in every case, so an invalid type deletes the model instead of leaking it. The
// old tree is deleted before the new one is stored, so never pass the tree already in the slot.
void SetUnitPrototype(int type, SceneNode* model)
{
    if (!IsValidUnitType(type)) {
        delete model;
        return;
    }
    delete Res().models[type];
    Res().models[type] = model;
}

void SetUnitEffectPrototype(int effect, SceneNode* model)
{
    if (effect < 0 || effect >= UNIT_EFFECT_COUNT) {
        delete model;
        return;
    }
    Resources& r = Res();
    delete r.effects[effect];
    if (model && IsOneShotUnitEffect(effect))
        MakeOneShot(model);
    r.effects[effect] = model;
    // The fireworks are the last effects, so the difference is the colour slot: green is 24 - 23 =
    // 1. An effect added after them would index past the array.
    if (effect >= EFFECT_FIREWORKS_RED)
        r.fireworks[effect - EFFECT_FIREWORKS_RED] = model;
}

SceneNode* GetUnitPrototype(int type)
{
    return IsValidUnitType(type) ? Res().models[type] : nullptr;
}

SceneNode* GetUnitEffectPrototype(int effect)
{
    return effect >= 0 && effect < UNIT_EFFECT_COUNT ? Res().effects[effect] : nullptr;
}

SceneNode* GetFireworksPrototype(FireworksColour colour)
{
    return colour >= 0 && colour < 3 ? Res().fireworks[colour] : nullptr;
}

EngineString GetUnitTypeName(int type)
{
    return IsValidUnitType(type) ? Res().names[type] : EngineString();
}

EngineString GetUnitTypeLongName(int type)
{
    return IsValidUnitType(type) ? Res().longNames[type] : EngineString();
}

EngineString GetUnitTypeDescription(int type)
{
    return IsValidUnitType(type) ? Res().descriptions[type] : EngineString();
}

// The clone list keeps ownership of the returned node. A one-shot clone's pointer is valid only
// until UpdateUnitEffects finds it finished, so callers should not hold it across frames.
SceneNode* SpawnUnitEffect(int effect, SceneNode* scene, const Vec3& position)
{
    SceneNode* prototype = GetUnitEffectPrototype(effect);
    if (!prototype || !scene)
        return nullptr;
    SceneNode* clone = CloneNode(prototype, 1);
    if (!clone)
        return nullptr;
    // Replaces the whole local matrix, dropping the prototype's root transform, so the position
    // must be written into the translation row afterwards.
    clone->local = RotationXMatrix(-90.0f);
    clone->local.row[3].Assign(position);
    AttachChild(scene, clone);
    // The world transform depends on the parent, so this follows the attach.
    UpdateWorldFromParent(clone);
    Res().clones.push_back({clone, IsOneShotUnitEffect(effect)});
    return clone;
}

// Searches by address without reading the node, so null or a clone that has already left the list
// is ignored.
void DestroyUnitEffect(SceneNode* clone)
{
    std::vector<EffectClone>& clones = Res().clones;
    auto it =
        std::find_if(clones.begin(), clones.end(), [&](const EffectClone& c) { return c.node == clone; });
    if (it == clones.end())
        return;
    FreeClone(it->node);
    clones.erase(it);
}

void UpdateUnitEffects()
{
    std::vector<EffectClone>& clones = Res().clones;
    size_t kept = 0;
    // Survivors are packed to the front in order: with A, B, C and B finished, C moves to slot 1
    // and the list shrinks to 2. Erasing inside the loop would invalidate its iterators.
    for (EffectClone& c : clones) {
        if (c.oneShot && AllEmittersFinished(c.node)) {
            FreeClone(c.node);
            continue;
        }
        clones[kept++] = c;
    }
    clones.resize(kept);
}

void ReleaseUnitEffects()
{
    for (EffectClone& c : Res().clones)
        FreeClone(c.node);
    Res().clones.clear();
}

int CountUnitEffects()
{
    return int(Res().clones.size());
}
