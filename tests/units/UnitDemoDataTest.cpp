// The units' demo data as the build packed it into DataPC.zip, read on the null back end through
// the engine's own readers: every particle prototype with its one-shot flag and an end for every
// wait on it, every unit model with the part nodes the classes look up and a single tint
// material, the soldiers' actions and chains, the projectiles' models and the barrage rocket's
// trail, the unit tables, the texts and the sounds.
#ifdef ZYFOR_PROGRAM_DIR

#include "audio/SoundFile.h"
#include "battle/StringTable.h"
#include "core/CsvTable.h"
#include "core/DemoArchiveMount.h"
#include "core/EngineString.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "render/RenderTestSupport.h"
#include "scene/Animation.h"
#include "scene/Mesh.h"
#include "scene/ParticleEmitter.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "scene/SceneSteps.h"
#include "scene/Skeleton.h"
#include "units/UnitTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

class UnitDemoData : public RenderEngineTest
{
protected:
    void InstallMoreSteps(EngineSteps& steps) override { InstallSceneSteps(steps); }
    void SetUp() override
    {
        if (!Start())
            GTEST_SKIP() << "no render device";
        archive_ = std::make_unique<DemoArchiveMount>(ZYFOR_PROGRAM_DIR);
        ASSERT_GE(archive_->MountedCount(), 1);
    }
    void TearDown() override
    {
        delete root_;
        root_ = nullptr;
        archive_.reset();
        RenderEngineTest::TearDown();
    }

    SceneNode* Load(const char* model)
    {
        delete root_;
        root_ = LoadModel(model);
        return root_;
    }

    std::unique_ptr<DemoArchiveMount> archive_;
    SceneNode* root_ = nullptr;
};

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every node of a tree, enabled or not, depth first.
void Collect(SceneNode* node, std::vector<SceneNode*>& out)
{
    out.push_back(node);
    for (SceneNode* child : node->children)
        Collect(child, out);
}

// The names of every material a tree uses: node materials and those of the nodes' meshes.
std::set<std::string> MaterialNames(SceneNode* root)
{
    std::vector<SceneNode*> nodes;
    Collect(root, nodes);
    std::set<std::string> names;
    for (SceneNode* n : nodes) {
        std::vector<int> ids;
        if (n->material)
            ids.push_back(n->material);
        int mesh[512];
        const int count = n->GetMeshIndex() ? ListMeshMaterials(n->GetMeshIndex(), mesh, 512) : 0;
        ids.insert(ids.end(), mesh, mesh + count);
        for (int id : ids)
            if (const Material* m = GetMaterial(id))
                names.insert(m->name.ToBytes());
    }
    return names;
}

// ---- Particle prototypes --------------------------------------------------------------------

struct EffectCase
{
    const char* name;
    bool oneShot;
    bool streams; // emits for as long as it is attached: never finishes by itself
};

const EffectCase kEffects[] = {
    {"Particles/MuzzleExhaust", false, false},
    {"Particles/MuzzleFlashSmall", false, false},
    {"Particles/MuzzleFlashSniper", false, false},
    {"Particles/EngineerSuck", false, true},
    {"Particles/ComboTracer", false, false},
    {"Particles/tank_track_smoke", false, true},
    {"Particles/ComboFlare", false, true},
    {"Particles/BloodSplatSmall", true, false},
    {"Particles/Ricochet", true, false},
    {"Particles/ComboExplosion_airbourne1", true, false},
    {"Particles/ComboExplosion_airbourne2", true, false},
    {"Particles/ComboExplosion_airbourne3", true, false},
    {"Particles/ComboExplosion_ground1", true, false},
    {"Particles/ComboExplosion_ground2", true, false},
    {"Particles/ComboExplosion_ground3", true, false},
    {"Particles/ComboExplosion_water1", true, false},
    {"Particles/Combo_chard", true, false},
    {"Particles/ComboExplosion_grenade", true, false},
    {"Particles/ComboExplosion_missile", true, false},
    {"Particles/ComboExplosion_barrage", true, false},
    {"Particles/Combo_Unit_build", true, false},
    {"Particles/Combo_resupply", true, false},
    {"Particles/Combo_splash_small", true, false},
    {"Particles/Combo_fireworks_red", true, false},
    {"Particles/Combo_fireworks_green", true, false},
    {"Particles/Combo_fireworks_yellow", true, false},
    {"Particles/Rocket", false, true},
};

// Each prototype is an emitter or a group of emitters whose one-shot flags say what the unit
// resources switch them to, and everything a unit waits on finishes: within four seconds of
// being attached, or never for the streams (they run while attached).
TEST_F(UnitDemoData, EveryParticlePrototypeLoadsWithItsFlagAndEnds)
{
    for (const EffectCase& c : kEffects) {
        SCOPED_TRACE(c.name);
        SceneNode* root = Load(c.name);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->type, NodeEmitter); // an emitter, or a group made one by the loader
        std::vector<SceneNode*> nodes;
        Collect(root, nodes);
        std::vector<ParticleEmitter*> emitters;
        for (SceneNode* n : nodes)
            if (ParticleEmitter* e = n->GetEmitter())
                emitters.push_back(e);
        ASSERT_FALSE(emitters.empty());
        ManualTimer clock;
        for (ParticleEmitter* e : emitters) {
            EXPECT_EQ(e->settings.oneShot, c.oneShot ? 1 : 0);
            e->clock = &clock;
            e->Init(e->settings);
            e->restart = 1;
        }
        int frame = 0;
        bool finished = false;
        while (!finished && frame < 240) {
            clock.TickTo(++frame * 1000.0 / 60.0);
            finished = true;
            for (ParticleEmitter* e : emitters) {
                UpdateEmitter(root->world, *e, nullptr);
                finished = finished && e->IsFinished();
            }
            if (frame == 1) {
                int live = 0;
                for (ParticleEmitter* e : emitters)
                    live += e->StoreCount();
                EXPECT_GT(live, 0); // something shows at once
            }
        }
        EXPECT_EQ(finished, !c.streams) << frame;
    }
}

// ---- Unit models ----------------------------------------------------------------------------

struct ModelCase
{
    int type;
    const char* model;
    const char* tint;                // the material name the class tints
    std::vector<const char*> parts;  // found by exact name
    std::vector<const char*> rotors; // found by name part
};

const std::vector<ModelCase>& Models()
{
    static const std::vector<ModelCase> models = {
        {1, "Units/Trooper/Unit", "standardmaterial", {"bazooka"}, {}},
        {2, "Units/Engineer/Unit", "standardmaterial", {}, {}},
        {3,
         "Units/LightTank/Unit",
         "standardmaterial",
         {"tank_turret", "tank_barrels", "Unit", "tank_wheels_left", "tank_wheels_right"},
         {}},
        {4,
         "Units/MedTank/Unit",
         "Material",
         {"tank_turret", "tank_barrrel", "Unit", "tank_track_left", "tank_track_right"},
         {}},
        {5,
         "Units/HeavyTank/Unit",
         "Material",
         {"tank_turret", "tank_barrel", "Unit", "tank_wheel_left", "tank_wheel_right"},
         {}},
        {6,
         "Units/MLRS/Unit",
         "standardmaterial",
         {"artillery_gun", "Unit", "artillery_wheels_left", "artillery_wheels_right"},
         {}},
        {7,
         "Units/Artillery/Unit",
         "standardmaterial",
         {"artillery_heavy_body_turret", "artillery_heavy_missile_holder", "Unit",
          "artillery_heavy_wheels_left", "artillery_heavy_body_right"},
         {}},
        {8, "Units/APC/Unit", "apc", {}, {}},
        {9, "Units/Truck/Unit", "standardmaterial", {}, {}},
        {10, "Units/TransportBoat/Unit", "Material", {}, {}},
        {11, "Units/TransportChopper/Unit", "body", {}, {"Helicopter_blades_01", "Helicopter_blades_02"}},
        {12, "Units/Bomber/Unit", "bomber_helicopter", {}, {"bomber_blades_01", "bomber_blades_02"}},
        {13, "Units/Fighter/Unit", "fighter_helicopter", {}, {"fighter_blades_01", "fighter_blades_02"}},
        {14, "Units/Sniper/Unit", "standardmaterial", {"sniper_rifle"}, {}},
        {15,
         "Units/AntiAir/Unit",
         "standardmaterial",
         {"antiaircraft_turret", "antiaircraft_guns", "Unit", "antiaircraft_track_left",
          "antiaircraft_track_right"},
         {}},
        {16, "Units/Grenadier/Unit", "grenadier", {"grenade"}, {}},
        {17, "Units/Grunt/Unit", "standardmaterial", {"rifle_rifle"}, {}},
        {18, "Units/Submarine/Unit", "submarine", {}, {}},
        {19, "Units/Destroyer/Unit", "destoyer", {"destroyer_turret", "destroyer_gun", "Unit"}, {}},
        {20, "Units/Cruiser/Unit", "cruiser", {"crusier_turret", "cruiser_gun", "Unit"}, {}},
        {21, "Units/Aegis/Unit", "anitair boat", {"antiair_turret", "antiair_guns", "Unit"}, {}},
        {22, "Units/Generalisimo/Unit", "genralisimo", {}, {}},
        {23, "Units/SuperSoldier/Unit", "standardmaterial", {}, {}},
        {24, "Structures/Wall_Closed/Wall_Closed", "qy_wall_gate", {}, {}},
    };
    return models;
}

bool IsInfantry(int type)
{
    return type == 1 || type == 2 || type == 14 || type == 16 || type == 17 || type == 22 || type == 23;
}

// The parts the classes look up are there, and the tint search finds exactly one material: no
// other material of the model holds the tint's name ("Material" is inside "standardmaterial").
TEST_F(UnitDemoData, EveryModelHasItsPartsAndOneTintMaterial)
{
    ASSERT_EQ(Models().size(), 24u);
    for (const ModelCase& c : Models()) {
        SCOPED_TRACE(c.model);
        SceneNode* root = Load(c.model);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->type, IsInfantry(c.type) ? NodeAnimatedMesh : NodeMesh);
        ASSERT_NE(GetNodeMesh(root), nullptr);
        for (const char* part : c.parts) {
            SceneNode* node = FindNodeByExactName(root, part);
            ASSERT_NE(node, nullptr) << part;
            EXPECT_NE(GetNodeMesh(node), nullptr) << part;
        }
        for (const char* rotor : c.rotors)
            EXPECT_NE(FindNodeByNamePart(root, rotor), nullptr) << rotor;
        // The turret or launcher hangs under the hull, the gun under the turret.
        if (c.parts.size() >= 3 && std::string(c.parts[1]) != "Unit") {
            SceneNode* turret = FindNodeByExactName(root, c.parts[0]);
            SceneNode* gun = FindNodeByExactName(root, c.parts[1]);
            EXPECT_EQ(turret->parent, root);
            EXPECT_EQ(gun->parent, turret);
        }
        EXPECT_EQ(FindNodeByExactName(root, "Unit") != nullptr, c.type != 24);

        const int tint = FindMaterialInTree(root, c.tint);
        ASSERT_NE(tint, 0);
        int holders = 0;
        for (const std::string& name : MaterialNames(root))
            holders += Lower(name).find(Lower(c.tint)) != std::string::npos;
        EXPECT_EQ(holders, 1);
        // The tint covers the model's main mesh.
        int ids[512];
        const int count = ListMeshMaterials(root->GetMeshIndex(), ids, 512);
        EXPECT_NE(std::find(ids, ids + count, tint), ids + count);
    }
}

// Every action the soldiers' classes play, with the chains and holds their sequences wait on,
// over frames every bone holds; the weapon part rides a bone of the figure.
TEST_F(UnitDemoData, SoldiersCarryEveryActionAndChain)
{
    const char* const actions[] = {
        "default",   "idle",      "stoodidle", "bored1", "bored2", "bored3",    "bored4", "bored5",
        "run",       "jump",      "aim",       "shoot",  "shoot1", "shoot2",    "stand",  "getup",
        "getdown",   "suck",      "jumpin",    "die",    "hit1",   "hit2",      "hit3",   "cower",
        "cowerloop", "celebrate", "despair",   "w00t",   "embark", "disembark", "dangle", "drive"};
    struct Chain
    {
        const char* action;
        int mode;
        const char* next;
    } const chains[] = {{"getup", AnimModeSpawn, "stoodidle"}, {"shoot", AnimModeSpawn, "idle"},
                        {"cower", AnimModeSpawn, "cowerloop"}, {"die", AnimModeHold, nullptr},
                        {"jumpin", AnimModeHold, nullptr},     {"shoot1", AnimModeHold, nullptr},
                        {"shoot2", AnimModeHold, nullptr},     {"idle", AnimModeHold, nullptr},
                        {"run", AnimModeLoop, nullptr},        {"cowerloop", AnimModeLoop, nullptr}};
    std::set<const Skeleton*> skeletons;
    for (const ModelCase& c : Models()) {
        if (!IsInfantry(c.type))
            continue;
        SCOPED_TRACE(c.model);
        SceneNode* root = Load(c.model);
        ASSERT_NE(root, nullptr);
        Mesh* mesh = GetNodeMesh(root);
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(mesh->skeleton, nullptr);
        skeletons.insert(mesh->skeleton);
        ASSERT_NE(mesh->skeleton->actions, nullptr);
        const ActionList* list = mesh->skeleton->actions;
        int frames = 1 << 30;
        for (const SkeletonBone& bone : mesh->skeleton->bones)
            frames = std::min(frames, bone.remap.empty() ? bone.FrameCount() : int(bone.remap.size()));
        for (const char* name : actions) {
            AnimAction* a = FindAction(list, name);
            ASSERT_NE(a, nullptr) << name;
            EXPECT_GT(a->KeyCount(), 0) << name;
            for (const AnimKey& k : a->keys)
                EXPECT_LT(k.frame, frames) << name;
        }
        for (const Chain& ch : chains) {
            AnimAction* a = FindAction(list, ch.action);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->mode, ch.mode) << ch.action;
            if (ch.next) {
                ASSERT_NE(a->spawnTarget, nullptr) << ch.action;
                EXPECT_EQ(a->spawnTarget->name.ToBytes(), ch.next);
            }
        }
        ASSERT_NE(root->controller, nullptr);
        EXPECT_EQ(root->controller->GetActionName().ToBytes(), "default");
        for (const char* part : c.parts) {
            SceneNode* weapon = FindNodeByExactName(root, part);
            ASSERT_NE(weapon, nullptr);
            EXPECT_GT(weapon->boneAttachment, 0);
            EXPECT_LE(weapon->boneAttachment, mesh->skeleton->BoneCount());
        }
    }
    EXPECT_EQ(skeletons.size(), 7u); // each type its own figure and its own action list
}

// ---- Projectiles ----------------------------------------------------------------------------

// A projectile's node takes its model's root mesh and root material and nothing below it, so
// each model is one mesh root with a node material of its own, every batch material found. The
// flying kinds are turned along their flight (the Z axis), nose forward; the cannon ball is
// drawn at unit size, which the shot's scale (0.05 to 0.07) brings to a shell's size.
TEST_F(UnitDemoData, ProjectileModelsAreOneMeshAlongTheirFlight)
{
    const struct
    {
        const char* model;
        const char* material;
        float longest; // the extent along Z
        bool alongZ;   // longer along Z than across, nose at +z
    } cases[] = {
        {"Projectiles/CanonBall", "Projectiles/Parts/Glow", 1.43f, false},
        {"Projectiles/Rocket", "Projectiles/Parts/Casing", 0.26f, true},
        {"Projectiles/FireSpit", "Projectiles/Parts/Glow", 0.17f, true},
        {"Projectiles/Grenade", "Projectiles/Parts/Olive", 0.05f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        SceneNode* root = Load(c.model);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetName().ToBytes(), c.model);
        EXPECT_EQ(root->type, NodeMesh);
        EXPECT_TRUE(root->IsEnabled());
        EXPECT_TRUE(root->children.empty());
        const Material* material = GetMaterial(root->GetMaterialIndex());
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->name.ToBytes(), c.material);
        Mesh* mesh = GetNodeMesh(root);
        ASSERT_NE(mesh, nullptr);
        EXPECT_GT(mesh->TriangleCount(), 0);
        for (int b = 0; b < mesh->BatchCount(); ++b) {
            const Material* m = GetMaterial(mesh->Batch(b)->material);
            ASSERT_NE(m, nullptr) << b;
            const std::string name = m->name.ToBytes();
            EXPECT_TRUE(name.rfind("Projectiles/Parts/", 0) == 0 || name.rfind("Units/Parts/", 0) == 0)
                << name;
        }
        // Faces turn their fronts outwards: away from the ball's centre, away from the rockets'
        // axis (or across it, for the fins and the ends).
        int inward = 0;
        for (int t = 0; t < mesh->TriangleCount(); ++t) {
            Vec3 corners[3];
            mesh->GetTriangle(t, corners);
            const Vec3 centroid = (corners[0] + corners[1] + corners[2]) * (1.0f / 3.0f);
            const Vec3 out = c.alongZ ? Vec3(centroid.x, centroid.y, 0) : centroid;
            const Vec3& n = mesh->drawData->triangles[size_t(t)].normal;
            const bool lever = std::string(c.model) == "Projectiles/Grenade" && centroid.y > 0.015f;
            if (!lever && n.x * out.x + n.y * out.y + n.z * out.z < -1e-5f)
                ++inward;
        }
        EXPECT_EQ(inward, 0);
        const BoundingBox& box = mesh->box;
        const Vec3 size = box.max - box.min;
        EXPECT_NEAR(size.z, c.longest, 0.05f * c.longest);
        if (c.alongZ) {
            EXPECT_GT(size.z, 2.0f * size.x);
            EXPECT_GT(size.z, 2.0f * size.y);
            EXPECT_GT(box.max.z, 0.0f); // the nose ahead of the node's point
            EXPECT_LT(box.min.z, 0.0f);
        } else {
            // Round: about as wide as long, centred on the node's point.
            EXPECT_NEAR(size.x, size.z, 0.1f * size.z);
            EXPECT_NEAR(box.min.z + box.max.z, 0.0f, 0.01f);
        }
    }
}

// The trail clone hangs behind a barrage rocket turned to face backwards and streams along its
// own Z axis: its emitter carries no turn of its own (unlike the bursts, which face up), so the
// smoke it leaves stays behind the rocket's flight.
TEST_F(UnitDemoData, RocketTrailEmitsAlongItsOwnZ)
{
    SceneNode* root = Load("Particles/Rocket");
    ASSERT_NE(root, nullptr);
    ParticleEmitter* e = root->GetEmitter();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(root->children.empty());
    const Vec3 identity[4] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(0, 0, 0)};
    for (int r = 0; r < 4; ++r) {
        EXPECT_FLOAT_EQ(root->local.row[r].x, identity[r].x) << r;
        EXPECT_FLOAT_EQ(root->local.row[r].y, identity[r].y) << r;
        EXPECT_FLOAT_EQ(root->local.row[r].z, identity[r].z) << r;
    }
    EXPECT_EQ(e->settings.storeKind, 0);
    EXPECT_LE(e->settings.coneAngleMax, 20.0f);
    EXPECT_GT(e->settings.speedMin, 0.0f);
}

// ---- Tables and texts -----------------------------------------------------------------------

// The tables follow the reader's rules: a header row that is not read, a name in column 0 and
// every one of the 19 cells written, so no cell shifts; their values keep the game playable.
TEST_F(UnitDemoData, TablesReadWholeAndPlayable)
{
    for (const char* name : {"Units/BasicParams", "Units/Damage"}) {
        std::unique_ptr<CsvTable> table = LoadCsvTable(name);
        ASSERT_NE(table, nullptr) << name;
        ASSERT_EQ(table->RowCount(), 25) << name;
        const int cells = std::string(name) == "Units/Damage" ? 25 : 20;
        for (int r = 0; r < 25; ++r)
            EXPECT_EQ(table->CellCount(r), cells) << name << " row " << r;
    }
    ASSERT_TRUE(LoadUnitTables());
    const UnitTables& t = GetUnitTables();
    for (int type = 1; type <= 23; ++type) {
        SCOPED_TRACE(type);
        const UnitBasicParams& p = t.GetBasicParams(type);
        EXPECT_GT(p.price, 0);
        EXPECT_GT(p.movePoints, 0.0f);
        EXPECT_GE(p.stepsPerHex, 10);
        EXPECT_LE(p.minRange, p.maxRange);
    }
    EXPECT_EQ(t.GetBasicParams(24).price, 99999);
    EXPECT_EQ(t.GetBasicParams(24).movePoints, 0.0f);
    EXPECT_EQ(t.GetBasicParams(14).maxRange, 3);
    EXPECT_EQ(t.GetBasicParams(14).lineOfFire, 1);
    for (int unarmed : {2, 8, 9, 10, 11, 24})
        for (int target = 1; target <= 24; ++target)
            EXPECT_EQ(t.GetDamage(unarmed, target), 0.0f) << unarmed << " on " << target;
    // Anti-air fire reaches aircraft only; aircraft hit landed aircraft through the APC column.
    for (int flak : {15, 21})
        for (int target = 1; target <= 24; ++target)
            EXPECT_EQ(t.GetDamage(flak, target) != 0.0f, target >= 11 && target <= 13)
                << flak << " on " << target;
    EXPECT_GT(t.GetDamage(12, 8), 0.0f);
    EXPECT_GT(t.GetDamage(13, 8), 0.0f);
    EXPECT_GT(t.GetDamage(5, 24), 0.0f); // a heavy tank breaches a gate
    GetUnitTables().Clear();
}

// Every text the units look up resolves: the type names, long names and descriptions (the
// gate's own description under "UTD_DOOR"), the promotion and supply texts.
TEST_F(UnitDemoData, EveryUnitTextResolves)
{
    StringTable table;
    ASSERT_EQ(table.LoadLocale(1), 1);
    const char* const types[] = {
        "TROOPER", "ENGINEER",  "LIGHT_TANK", "MED_TANK", "HEAVY_TANK", "MLRS",    "ARTILLERY",   "APC",
        "TRUCK",   "FERRY",     "SKYHOOK",    "BOMBER",   "FIGHTER",    "SNIPER",  "ANTIAIR",     "GRENADIER",
        "GRUNT",   "SUBMARINE", "DESTROYER",  "CRUISER",  "AEGIS",      "GENERAL", "SUPERSOLDIER"};
    std::vector<std::string> keys = {"UT_DOOR", "UTD_DOOR", "PROMOTION", "SUPPLY"};
    for (const char* t : types)
        for (const char* prefix : {"UT_", "UTL_", "UTD_"})
            keys.push_back(std::string(prefix) + t);
    std::set<std::string> descriptions;
    for (const std::string& key : keys) {
        const EngineString& text = table.LookupString(key.c_str());
        EXPECT_NE(&text, &StringTable::NoString()) << key;
        EXPECT_FALSE(text.IsEmpty()) << key;
        if (key.rfind("UTD_", 0) == 0)
            descriptions.insert(text.ToBytes());
    }
    EXPECT_EQ(descriptions.size(), 24u); // the gate does not borrow another type's description
}

// ---- Sounds ---------------------------------------------------------------------------------

// The battle sounds of the units' bank, by the names they are loaded with, decode to audible
// 16-bit mono PCM, as do the 40 lines of both default speech packs.
TEST_F(UnitDemoData, UnitSoundsAndSpeechDecode)
{
    std::vector<std::string> names;
    for (const char* n : {"AAFire4",
                          "RifleSniper",
                          "RifleStandard",
                          "RPGFire2",
                          "GrenadeToss",
                          "MLRSFire",
                          "AAFire3",
                          "ChaingunFire2",
                          "ChaingunFire1",
                          "GunRicochet",
                          "HeadShot",
                          "RPGFire1",
                          "ChaingunTail1",
                          "ChaingunTail2",
                          "AAFire1",
                          "FlakExplode",
                          "shellexplosion1",
                          "shellexplosion2",
                          "shellexplosion3",
                          "shellexplosion4",
                          "UnderwaterExplosion",
                          "helidie",
                          "Footfall_Ground",
                          "TrackedMove",
                          "TrackedStop",
                          "WheeledMove",
                          "WheeledStop",
                          "SeaborneMove",
                          "SeaborneStop",
                          "ChopperMove",
                          "UnitReady",
                          "ReStocked",
                          "JumpWater",
                          "suck",
                          "Captured"})
        names.push_back(std::string("Sound\\") + n);
    const struct
    {
        const char* line;
        int count;
    } lines[] = {{"Jump", 4}, {"Select", 8}, {"Yes", 8}, {"Hit", 8}, {"Death", 8}, {"Congrats", 4}};
    for (const char* pack : {"Pack1", "Standard"})
        for (const auto& l : lines)
            for (int i = 1; i <= l.count; ++i)
                names.push_back(std::string("Sound\\DLC\\") + pack + "\\" + l.line + std::to_string(i));
    EXPECT_EQ(names.size(), 35u + 80u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        SoundFile file;
        ASSERT_EQ(file.Open(name), 1);
        EXPECT_EQ(file.Kind(), SoundFileWav);
        EXPECT_EQ(file.Channels(), 1);
        EXPECT_EQ(file.SampleRate(), 22050);
        std::vector<int16_t> pcm(size_t(file.TotalBytes() / 2));
        ASSERT_GT(pcm.size(), 2000u); // at least a tenth of a second
        ASSERT_EQ(file.Read(pcm.data(), pcm.size() * 2), pcm.size() * 2);
        int peak = 0;
        for (int16_t s : pcm)
            peak = std::max(peak, std::abs(int(s)));
        EXPECT_GT(peak, 3000);
    }
}

} // namespace

#endif
