// The aircraft classes in a headless battle: what each class is and carries, the crash of the
// Fighter and the Bomber step by step, take-off and landing with the refill beside a supplier,
// the rotors and the frame placement, the weapons' launch transforms and the fired test, a
// Skyhook picking up, carrying and dropping its cargo, and a trigger that stops its walker and
// drops a flying Skyhook's cargo from inside the walker's own move.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "UnitTestWorld.h"
#include "battle/MissionScript.h"
#include "units/Projectile.h"
#include "units/ProjectileLaunch.h"
#include "units/ProjectileManager.h"
#include "units/UnitOrders.h"
#include "units/UnitResources.h"
#include "units/classes/AirUnits.h"

#ifdef ZYFOR_PROGRAM_DIR
#include "core/DemoArchiveMount.h"
#include "render/RenderTestSupport.h"
#include "scene/SceneSteps.h"
#endif

namespace {

using unitworld::AnimatedUnit;
using unitworld::TestTableRows;

const char* const kCargoAnim = "[ACTION]\nidle\nloop\n0,0.1\n"
                               "[ACTION]\ndangle\nloop\n0,0.1\n"
                               "[ACTION]\ndisembark\nhold\n0-4,0.02\n";

class SceneTestGame : public unitworld::TestGame
{
public:
    SceneNode* GetWorldScene() const override { return world; }
    SceneNode* GetExplosionScene() const override { return effects; }
    SceneNode* world = nullptr;
    SceneNode* effects = nullptr;
};

// A prototype like the demo aircraft: a body and the rotors (those named) under the root.
SceneNode* MakeAircraftPrototype(const char* first, const char* second)
{
    SceneNode* root = NodeInit(NodeTransform, "Unit");
    AttachChild(root, NodeInit(NodeTransform, "Body"));
    struct
    {
        const char* name;
        Vec3 at;
    } rotors[] = {{first, Vec3(0.0f, 0.15f, -0.02f)}, {second, Vec3(0.03f, 0.09f, 0.35f)}};
    for (const auto& r : rotors) {
        if (!r.name)
            continue;
        // Found by name part, as the exported names carry prefixes and suffixes.
        SceneNode* node = NodeInit(NodeTransform, (std::string("mesh_") + r.name + "_0").c_str());
        node->local = IdentityMatrix();
        node->local.row[3].Assign(r.at);
        AttachChild(root, node);
    }
    return root;
}

// A Truck standing in for the vehicle family's: it resupplies the units of its team kind.
class StandInTruck : public UnitBase
{
public:
    explicit StandInTruck(Team* team) : UnitBase(team) { Init(GetMaterialName(), 0); }
    UnitType GetType() const override { return UT_TRUCK; }
    bool CanResupply(const Unit& unit) const override { return unit.GetTeamKind() == GetTeamKind(); }
};

// A battle on the unit tests' map with world and explosion scenes, the aircraft prototypes and
// named effect prototypes ("effect<N>"), on a manual clock.
struct AirWorld
{
    SceneTestGame game;
    unitworld::TestProfile profile;
    unitworld::RecordingParts parts;
    unitworld::RecordingUnitsHost host;
    ManualTimer clock;
    std::unique_ptr<SceneNode> world{NodeInit(NodeTransform, "MainWorld")};
    std::unique_ptr<SceneNode> effects{NodeInit(NodeTransform, "MainExplosions")};
    std::unique_ptr<Level> level;
    std::unique_ptr<TeamList> list;
    double nowMs = 0.0;
    bool ownsPrototypes;

    explicit AirWorld(bool withRotors = true) : ownsPrototypes(withRotors)
    {
        TestTableRows rows;
        GetUnitTables().LoadBasicParams(rows.basic);
        GetUnitTables().LoadDamage(rows.damage);
        InstallUnitEntryPoints();
        InstallUnitsHost(&host);
        host.timer = &clock;
        clock.TickTo(0.0);
        if (withRotors) {
            SetUnitPrototype(UT_SKYHOOK,
                             MakeAircraftPrototype("Helicopter_blades_01", "Helicopter_blades_02"));
            SetUnitPrototype(UT_BOMBER, MakeAircraftPrototype("bomber_blades_01", "bomber_blades_02"));
            SetUnitPrototype(UT_FIGHTER, MakeAircraftPrototype("fighter_blades_01", "fighter_blades_02"));
        }
        for (int e = EFFECT_EXPLOSION_AIR1; e <= EFFECT_CHARD; ++e)
            SetUnitEffectPrototype(e, NodeInit(NodeTransform, ("effect" + std::to_string(e)).c_str()));
        game.world = world.get();
        game.effects = effects.get();
        BattleHosts hosts;
        hosts.game = &game;
        hosts.profile = &profile;
        hosts.levelParts = &parts;
        level = std::make_unique<Level>(hosts);
        list = std::make_unique<TeamList>(hosts);
        level->GetHexGrid().SetCostProvider(&GetUnitTables());
        level->LoadLevelWithMap("UnitTests/NoSuchFolder", unitworld::TestMapBytes());
        level->AttachTeamList(list.get());
        Grid().SetTeamList(list.get());
    }
    ~AirWorld()
    {
        GetUnitsHost().GetProjectiles()->Clear();
        list->Destroy();
        Grid().SetTeamList(nullptr);
        level->AttachTeamList(nullptr);
        level.reset();
        list.reset();
        ReleaseUnitEffects();
        for (int e = EFFECT_EXPLOSION_AIR1; e <= EFFECT_CHARD; ++e)
            SetUnitEffectPrototype(e, nullptr);
        if (ownsPrototypes)
            for (int t : {UT_SKYHOOK, UT_BOMBER, UT_FIGHTER})
                SetUnitPrototype(t, nullptr);
        InstallUnitsHost(nullptr);
        GetUnitTables().Clear();
    }
    HexGrid& Grid() { return level->GetHexGrid(); }
    UnitBase* Spawn(int kind, UnitType type, int column, int row)
    {
        Team* team = list->FindOrCreateTeam(kind);
        const int id = team->SpawnUnit(type, MakeHexCoord(column, row), 0, false, 1.0f);
        return static_cast<UnitBase*>(team->FindUnitById(id));
    }
    template <typename T> T* Add(int kind, std::unique_ptr<T> unit, HexCoord hex)
    {
        Team* team = list->FindOrCreateTeam(kind);
        T* u = static_cast<T*>(team->AddUnit(std::move(unit)));
        if (u)
            u->SetHex(hex);
        return u;
    }
    AnimatedUnit* AddAnimated(int kind, UnitType type, HexCoord hex, const char* anim)
    {
        Team* team = list->FindOrCreateTeam(kind);
        return Add(kind, std::make_unique<AnimatedUnit>(type, team, &clock, anim), hex);
    }
    // One drawn frame of the length for every unit.
    void Frame(double milliseconds = 20.0)
    {
        nowMs += milliseconds;
        clock.TickTo(nowMs);
        list->UpdateUnitVisuals();
    }
    // One fixed step of the battle: the units' orders, then the projectiles.
    void Step()
    {
        list->Step();
        GetUnitsHost().GetProjectiles()->Step();
    }
    std::vector<std::string> ChildNames(const SceneNode& scene) const
    {
        std::vector<std::string> names;
        for (const SceneNode* child : scene.children)
            names.push_back(child->name.ToBytes());
        return names;
    }
};

// The rotor's angle at the clock, one turn at most.
float RotorAngleForTest(float seconds)
{
    return float(std::fmod(double(AIRCRAFT_ROTOR_RATE) * double(seconds), 360.0));
}

std::string EffectName(int effect)
{
    return "effect" + std::to_string(effect);
}

void ExpectMatrixNear(const Matrix4& a, const Matrix4& b, const char* what)
{
    for (int r = 0; r < 4; ++r) {
        EXPECT_NEAR(a.row[r].x, b.row[r].x, 1e-4f) << what << " row " << r;
        EXPECT_NEAR(a.row[r].y, b.row[r].y, 1e-4f) << what << " row " << r;
        EXPECT_NEAR(a.row[r].z, b.row[r].z, 1e-4f) << what << " row " << r;
    }
}

void ExpectVecNear(const Vec3& a, const Vec3& b, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// ---- Classes and carrying ----------------------------------------------------------------------

TEST(AirUnits, EachTypeIsItsClassWithItsMaterialAndRotors)
{
    AirWorld w;
    const struct
    {
        UnitType type;
        const char* material;
        bool transport;
        const char* first;
        const char* second;
    } cases[] = {
        {UT_SKYHOOK, "body", true, "mesh_Helicopter_blades_01_0", "mesh_Helicopter_blades_02_0"},
        {UT_BOMBER, "bomber_helicopter", false, "mesh_bomber_blades_01_0", "mesh_bomber_blades_02_0"},
        {UT_FIGHTER, "fighter_helicopter", false, "mesh_fighter_blades_01_0", "mesh_fighter_blades_02_0"},
    };
    int column = 1;
    for (const auto& c : cases) {
        UnitBase* u = w.Spawn(TEAM_BLUE, c.type, column++, 2);
        ASSERT_NE(u, nullptr) << c.type;
        auto* heli = dynamic_cast<HelicopterUnit*>(u);
        ASSERT_NE(heli, nullptr) << c.type;
        EXPECT_EQ(u->GetType(), c.type);
        EXPECT_EQ(u->GetMaterialName(), c.material);
        EXPECT_EQ(u->IsTransport(), c.transport) << c.type;
        EXPECT_TRUE(u->IsAircraft()) << c.type;
        ASSERT_NE(heli->GetFirstRotor(), nullptr) << c.type;
        ASSERT_NE(heli->GetSecondRotor(), nullptr) << c.type;
        EXPECT_EQ(heli->GetFirstRotor()->name.ToBytes(), c.first);
        EXPECT_EQ(heli->GetSecondRotor()->name.ToBytes(), c.second);
        // Spawned units are in the air at the height they took off from.
        EXPECT_EQ(u->Fields().airborne, 1) << c.type;
        EXPECT_EQ(u->Fields().groundHeight, u->Fields().position.y) << c.type;
        // Flying, they move with the chopper sound and stop without one.
        EXPECT_EQ(u->GetMoveSoundId(), 33) << c.type;
        EXPECT_EQ(u->GetStopSoundId(), 0) << c.type;
    }
    EXPECT_NE(dynamic_cast<SkyhookUnit*>(w.Spawn(TEAM_BLUE, UT_SKYHOOK, 5, 8)), nullptr);
    EXPECT_NE(dynamic_cast<BomberUnit*>(w.Spawn(TEAM_BLUE, UT_BOMBER, 6, 8)), nullptr);
    EXPECT_NE(dynamic_cast<FighterUnit*>(w.Spawn(TEAM_BLUE, UT_FIGHTER, 7, 8)), nullptr);
    // Other families are not made here.
    EXPECT_EQ(dynamic_cast<HelicopterUnit*>(w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 8, 8)), nullptr);
}

TEST(AirUnits, CarryTable)
{
    AirWorld w;
    UnitBase* skyhook = w.Spawn(TEAM_BLUE, UT_SKYHOOK, 2, 2);
    UnitBase* bomber = w.Spawn(TEAM_BLUE, UT_BOMBER, 3, 2);
    UnitBase* fighter = w.Spawn(TEAM_BLUE, UT_FIGHTER, 4, 2);
    // By type 0..24: not the Ferry and the aircraft (10-13), nor the warships (18-21).
    const std::string skyhookCarries = "0111111111000011110000111";
    for (int t = 0; t <= 26; ++t) {
        const bool expected = t < int(skyhookCarries.size()) && skyhookCarries[size_t(t)] == '1';
        EXPECT_EQ(skyhook->CanCarryType(UnitType(t)), expected) << t;
        EXPECT_FALSE(bomber->CanCarryType(UnitType(t))) << t;
        EXPECT_FALSE(fighter->CanCarryType(UnitType(t))) << t;
    }
    EXPECT_FALSE(skyhook->CanCarryType(UnitType(-1)));

    // A spawn onto the Skyhook's hex boards it by the same rule; not onto a Fighter's.
    UnitBase* truck = w.Spawn(TEAM_BLUE, UT_TRUCK, 2, 2);
    EXPECT_EQ(skyhook->Fields().cargoId, truck->GetId());
    EXPECT_EQ(truck->Fields().carrierId, skyhook->GetId());
    EXPECT_TRUE(truck->IsAirborne());
    UnitBase* trooper = w.Spawn(TEAM_BLUE, UT_TROOPER, 4, 2);
    EXPECT_EQ(trooper->Fields().carrierId, 0);
    EXPECT_EQ(fighter->Fields().cargoId, 0);
    UnitBase* hook2 = w.Spawn(TEAM_BLUE, UT_SKYHOOK, 6, 6);
    UnitBase* sub = w.Spawn(TEAM_BLUE, UT_SUBMARINE, 6, 6);
    EXPECT_EQ(hook2->Fields().cargoId, 0);
    EXPECT_EQ(sub->Fields().carrierId, 0);
}

// ---- The crash ----------------------------------------------------------------------------------

TEST(AirUnits, CrashStepsAndWhereItExplodes)
{
    const struct
    {
        const char* what;
        UnitType type;
        float above; // flight height over the ground when killed
        int column, row;
        int steps;    // fixed steps until Dead
        int lastRise; // the last step that still climbs; 0: no crash
        int soundLow; // the explosion's sound
        int soundHigh;
        int effectLow; // and effect
        int effectHigh;
    } cases[] = {
        {"fighter at ground height", UT_FIGHTER, 0.0f, 3, 3, 33, 16, 20, 23, EFFECT_EXPLOSION_GROUND1,
         EFFECT_EXPLOSION_GROUND3},
        {"fighter 2 above", UT_FIGHTER, 2.0f, 3, 3, 57, 16, 20, 23, EFFECT_EXPLOSION_GROUND1,
         EFFECT_EXPLOSION_GROUND3},
        {"bomber at ground height", UT_BOMBER, 0.0f, 4, 4, 33, 16, 20, 23, EFFECT_EXPLOSION_GROUND1,
         EFFECT_EXPLOSION_GROUND3},
        {"bomber 2 above the sea", UT_BOMBER, 2.0f, 3, 14, 57, 16, 24, 24, EFFECT_EXPLOSION_WATER1,
         EFFECT_EXPLOSION_WATER1},
        {"fighter into the river", UT_FIGHTER, 1.0f, 5, 3, 47, 16, 24, 24, EFFECT_EXPLOSION_WATER1,
         EFFECT_EXPLOSION_WATER1},
        // The Skyhook keeps the base death: it bursts in the air and is gone once still.
        {"skyhook", UT_SKYHOOK, 2.0f, 6, 6, 1, 0, 25, 25, EFFECT_EXPLOSION_AIR1, EFFECT_EXPLOSION_AIR3},
    };
    for (const auto& c : cases) {
        AirWorld w;
        UnitBase* u = w.Spawn(TEAM_BLUE, c.type, c.column, c.row);
        ASSERT_NE(u, nullptr) << c.what;
        u->Fields().groundHeight = u->Fields().position.y + c.above;
        const float ground = u->Fields().position.y;
        u->TakeDamage(1.0f, nullptr);
        ASSERT_EQ(u->GetState(), UNIT_DYING) << c.what;
        if (c.lastRise != 0) {
            // The crash starts without an explosion: the shake is gone, only the crash sound.
            EXPECT_EQ(u->GetHitShake(), 0.0f) << c.what;
            EXPECT_EQ(CountUnitEffects(), 0) << c.what;
            ASSERT_FALSE(w.host.sounds.empty()) << c.what;
            EXPECT_EQ(w.host.sounds.back(), std::make_pair(AIRCRAFT_CRASH_SOUND, false)) << c.what;
            w.host.sounds.clear();
        } else {
            u->SetHitShake(0.0f);
        }
        int steps = 0, lastRise = 0;
        float previous = u->Fields().groundHeight;
        while (u->GetState() == UNIT_DYING && steps < 300) {
            ++steps;
            u->UpdateOrders();
            if (u->GetState() == UNIT_DYING && u->Fields().groundHeight > previous)
                lastRise = steps;
            previous = u->Fields().groundHeight;
        }
        EXPECT_EQ(steps, c.steps) << c.what;
        EXPECT_EQ(lastRise, c.lastRise) << c.what;
        EXPECT_EQ(u->GetState(), UNIT_DEAD) << c.what;
        if (c.lastRise != 0) {
            // On the ground, out of the air, exploding there.
            EXPECT_EQ(u->Fields().groundHeight, ground) << c.what;
            EXPECT_EQ(u->Fields().airborne, 0) << c.what;
            ASSERT_EQ(w.host.sounds.size(), 1u) << c.what;
        }
        ASSERT_FALSE(w.host.sounds.empty()) << c.what;
        EXPECT_GE(w.host.sounds.back().first, c.soundLow) << c.what;
        EXPECT_LE(w.host.sounds.back().first, c.soundHigh) << c.what;
        // Aircraft leave no crater or scorch: one explosion under the explosion scene.
        ASSERT_EQ(w.effects->children.size(), 1u) << c.what;
        EXPECT_TRUE(w.world->children.empty()) << c.what;
        const SceneNode* blast = w.effects->children[0];
        bool known = false;
        for (int e = c.effectLow; e <= c.effectHigh; ++e)
            known = known || blast->name.ToBytes() == EffectName(e);
        EXPECT_TRUE(known) << c.what << ": " << blast->name.ToBytes();
        if (c.lastRise != 0)
            ExpectVecNear(blast->local.row[3], u->Fields().position, c.what);
        // The model is out of the scene.
        EXPECT_EQ(u->GetModel()->GetParent(), nullptr) << c.what;
    }
}

TEST(AirUnits, KilledWhileLandedStillHopsAndDamagedHeightsEndTheCrash)
{
    AirWorld w;
    UnitBase* fighter = w.Spawn(TEAM_BLUE, UT_FIGHTER, 3, 3);
    fighter->SetAirborne(0);
    fighter->Die(0, nullptr);
    int steps = 0;
    while (fighter->GetState() == UNIT_DYING && steps < 300) {
        fighter->UpdateOrders();
        ++steps;
    }
    EXPECT_EQ(steps, 33);

    // A flight height that is no number comes down at once.
    UnitBase* bomber = w.Spawn(TEAM_BLUE, UT_BOMBER, 4, 4);
    bomber->Die(0, nullptr);
    bomber->Fields().groundHeight = std::nanf("");
    bomber->UpdateOrders();
    EXPECT_EQ(bomber->GetState(), UNIT_DEAD);
    EXPECT_EQ(bomber->Fields().groundHeight, bomber->Fields().position.y);
}

TEST(AirUnits, DyingAircraftTumbleFasterAndFaster)
{
    const struct
    {
        UnitType type;
        float spinPerSecond;
    } cases[] = {{UT_FIGHTER, 10.0f}, {UT_BOMBER, 20.0f}};
    for (const auto& c : cases) {
        AirWorld w;
        auto* u = dynamic_cast<CrashingHelicopter*>(w.Spawn(TEAM_BLUE, c.type, 3, 3));
        ASSERT_NE(u, nullptr);
        u->Fields().groundHeight = u->Fields().position.y + 5.0f;
        w.Frame();
        u->Die(0, nullptr);
        Vec3 side = u->GetModel()->local.row[0];
        Vec3 up = u->GetModel()->local.row[1];
        for (int frame = 1; frame <= 50; ++frame) {
            u->UpdateOrders();
            w.Frame(20.0);
            const float spin = c.spinPerSecond * 0.02f * float(frame);
            EXPECT_NEAR(u->GetSpinAngle(), spin, 1e-4f) << frame;
            const Matrix4& m = u->GetModel()->local;
            // Drawn at the falling flight height.
            EXPECT_EQ(m.row[3].y, u->Fields().groundHeight);
            EXPECT_EQ(m.row[3].x, u->Fields().position.x);
            // The turn about its own Y grows with the spin angle, the one about its own X is
            // 100 degrees per second of frame time.
            const auto degreesBetween = [](const Vec3& a, const Vec3& b) {
                return std::atan2(a.CrossWith(b).Length(), a.Dot(b)) * 57.2957795f;
            };
            EXPECT_NEAR(degreesBetween(side, m.row[0]), spin, 0.01f) << frame;
            EXPECT_NEAR(degreesBetween(up, m.row[1]), 2.0f, 0.01f) << frame;
            EXPECT_NEAR(m.row[0].Length(), 1.0f, 1e-3f);
            side = m.row[0];
            up = m.row[1];
        }
        EXPECT_EQ(u->GetState(), UNIT_DYING);
    }
}

// ---- Take-off and landing ----------------------------------------------------------------------

TEST(AirUnits, TakeOffKeepsTheFirstHeightAndLandingRefillsBesideOwnSupplier)
{
    const struct
    {
        const char* what;
        int truckKind; // 0: none
        bool fuelMissing;
        bool ammoMissing;
        bool refilled;
    } cases[] = {
        {"own truck, fuel missing", TEAM_BLUE, true, false, true},
        {"own truck, ammo missing", TEAM_BLUE, false, true, true},
        {"other side's truck", TEAM_ENEMY, true, true, false},
        {"own truck, nothing missing", TEAM_BLUE, false, false, false},
        {"no truck", 0, true, true, false},
    };
    for (UnitType type : {UT_SKYHOOK, UT_BOMBER, UT_FIGHTER}) {
        for (const auto& c : cases) {
            AirWorld w;
            UnitBase* u = w.Spawn(TEAM_BLUE, type, 6, 6);
            ASSERT_NE(u, nullptr);
            HexCoord beside;
            ASSERT_TRUE(HexNeighbour(u->GetHex(), 2, beside));
            if (c.truckKind != 0) {
                Team* team = w.list->FindOrCreateTeam(c.truckKind);
                ASSERT_NE(w.Add(c.truckKind, std::make_unique<StandInTruck>(team), beside), nullptr);
            }
            const UnitBasicParams& p = *GetBasicParams(type);
            const float fuel = c.fuelMissing ? p.maxFuel - 5.0f : p.maxFuel;
            const int ammo = c.ammoMissing && p.maxAmmo > 0 ? p.maxAmmo - 1 : p.maxAmmo;
            u->SetFuel(fuel);
            u->Fields().ammo = ammo;
            w.host.sounds.clear();
            const float height = u->Fields().groundHeight;

            u->SetAirborne(0);
            EXPECT_EQ(u->Fields().airborne, 0) << c.what;
            EXPECT_EQ(u->Fields().groundHeight, height) << c.what;
            const bool wanted = c.refilled && (c.fuelMissing || p.maxAmmo > 0);
            EXPECT_EQ(u->Fields().fuel, wanted ? p.maxFuel : fuel) << type << " " << c.what;
            EXPECT_EQ(u->Fields().ammo, wanted ? p.maxAmmo : ammo) << type << " " << c.what;
            EXPECT_EQ(w.parts.texts.size(), wanted ? 1u : 0u) << type << " " << c.what;
            EXPECT_EQ(w.host.sounds.size(), wanted ? 1u : 0u) << type << " " << c.what;
            if (wanted) {
                EXPECT_EQ(w.host.sounds[0], std::make_pair(37, false));
                EXPECT_EQ(u->Fields().waitTimer, 1.0f);
            }

            // Taking off from the ground takes the height there; a second take-off keeps it.
            u->Fields().position.y += 0.5f;
            u->SetAirborne(1);
            const float takeOff = u->Fields().position.y;
            EXPECT_EQ(u->Fields().groundHeight, takeOff) << c.what;
            u->Fields().position.y += 2.0f;
            u->SetAirborne(1);
            EXPECT_EQ(u->Fields().groundHeight, takeOff) << c.what;
            EXPECT_EQ(u->Fields().airborne, 1);
        }
    }
}

// ---- Rotors and frames ----------------------------------------------------------------------------

TEST(AirUnits, RotorsTurnByTheClockAndTheModelSitsAtTheFlightHeight)
{
    const struct
    {
        UnitType type;
        bool tail; // the second rotor is a tail rotor, else a second main rotor turning back
    } cases[] = {{UT_SKYHOOK, false}, {UT_BOMBER, true}, {UT_FIGHTER, true}};
    for (const auto& c : cases) {
        AirWorld w;
        auto* a = dynamic_cast<HelicopterUnit*>(w.Spawn(TEAM_BLUE, c.type, 3, 3));
        auto* b = dynamic_cast<HelicopterUnit*>(w.Spawn(TEAM_ENEMY, c.type, 7, 8));
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->GetModel()->GetParent(), nullptr);
        a->Fields().groundHeight = a->Fields().position.y + 1.25f;
        // 12.3 ms of game clock: 123 degrees.
        w.Frame(12.3);
        EXPECT_EQ(a->GetModel()->GetParent(), w.world.get());
        const Vec3 at = a->GetModel()->local.row[3];
        EXPECT_EQ(at.x, a->Fields().position.x);
        EXPECT_EQ(at.y, a->Fields().groundHeight);
        EXPECT_EQ(at.z, a->Fields().position.z);

        Matrix4 first = RotationYMatrix(123.0f);
        first.row[3].Assign(Vec3(0.0f, 0.15f, -0.02f));
        Matrix4 second = c.tail ? RotationXMatrix(-123.0f) : RotationYMatrix(-123.0f);
        if (c.tail)
            second.RotateZ(90.0f);
        second.row[3].Assign(Vec3(0.03f, 0.09f, 0.35f));
        ExpectMatrixNear(a->GetFirstRotor()->local, first, "first rotor");
        ExpectMatrixNear(a->GetSecondRotor()->local, second, "second rotor");
        // Another helicopter of the type turns in step, and world matrices follow.
        ExpectMatrixNear(b->GetFirstRotor()->local, a->GetFirstRotor()->local, "in step");
        ExpectMatrixNear(b->GetSecondRotor()->local, a->GetSecondRotor()->local, "in step");
        EXPECT_NEAR(a->GetFirstRotor()->world.row[3].y, a->Fields().groundHeight + 0.15f, 1e-4f);

        // Unplaced or dead units are left alone.
        a->SetState(UNIT_DEAD);
        const Matrix4 held = a->GetFirstRotor()->local;
        w.Frame(5.0);
        ExpectMatrixNear(a->GetFirstRotor()->local, held, "dead");
    }
}

TEST(AirUnits, MissingRotorsAreSkipped)
{
    AirWorld w(false);
    w.ownsPrototypes = true;
    SetUnitPrototype(UT_SKYHOOK, MakeAircraftPrototype("Helicopter_blades_01", nullptr));
    SetUnitPrototype(UT_FIGHTER, MakeAircraftPrototype(nullptr, "fighter_blades_02"));
    SetUnitPrototype(UT_BOMBER, nullptr);
    auto* skyhook = dynamic_cast<HelicopterUnit*>(w.Spawn(TEAM_BLUE, UT_SKYHOOK, 2, 2));
    auto* fighter = dynamic_cast<HelicopterUnit*>(w.Spawn(TEAM_BLUE, UT_FIGHTER, 3, 3));
    auto* bomber = dynamic_cast<HelicopterUnit*>(w.Spawn(TEAM_BLUE, UT_BOMBER, 4, 4)); // no model
    ASSERT_NE(skyhook, nullptr);
    ASSERT_NE(fighter, nullptr);
    ASSERT_NE(bomber, nullptr);
    EXPECT_NE(skyhook->GetFirstRotor(), nullptr);
    EXPECT_EQ(skyhook->GetSecondRotor(), nullptr);
    EXPECT_EQ(fighter->GetFirstRotor(), nullptr);
    EXPECT_NE(fighter->GetSecondRotor(), nullptr);
    EXPECT_EQ(bomber->GetFirstRotor(), nullptr);
    EXPECT_EQ(bomber->GetSecondRotor(), nullptr);
    w.Frame(12.3);
    Matrix4 first = RotationYMatrix(123.0f);
    first.row[3].Assign(Vec3(0.0f, 0.15f, -0.02f));
    ExpectMatrixNear(skyhook->GetFirstRotor()->local, first, "the rotor that is there");
    EXPECT_EQ(bomber->GetModel()->GetParent(), w.world.get());
    // The crash and the weapons work without rotors.
    bomber->Die(0, nullptr);
    for (int i = 0; i < 40 && bomber->GetState() == UNIT_DYING; ++i) {
        bomber->UpdateOrders();
        w.Frame();
    }
    EXPECT_EQ(bomber->GetState(), UNIT_DEAD);
}

// ---- Weapons ---------------------------------------------------------------------------------------

TEST(AirUnits, FighterSalvoAndBomberBombLeaveFromTheirModels)
{
    AirWorld w;
    UnitBase* fighter = w.Spawn(TEAM_BLUE, UT_FIGHTER, 3, 3);
    UnitBase* bomber = w.Spawn(TEAM_BLUE, UT_BOMBER, 6, 3);
    UnitBase* tank = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 4, 3);
    ProjectileManager& projectiles = *GetUnitsHost().GetProjectiles();
    // A model turned 30 degrees, somewhere in the air.
    Matrix4 pose = RotationYMatrix(30.0f);
    pose.row[3].Assign(Vec3(2.0f, 1.5f, -3.0f));
    fighter->GetModel()->local = pose;
    bomber->GetModel()->local = pose;
    const Vec3 x = pose.row[0], y = pose.row[1], z = pose.row[2], t = pose.row[3];

    fighter->FireAt(*tank);
    ASSERT_EQ(projectiles.CountLive(), SALVO_ROCKETS);
    // Turned 210 degrees about X and moved 0.1 down its own Y: from (0, 0.0866, 0.05) in the
    // model's frame; the rockets alternate 0.25 to either side.
    const float c = std::cos(210.0f * 3.14159265f / 180.0f), s = std::sin(210.0f * 3.14159265f / 180.0f);
    const Vec3 origin = t + y * (-0.1f * c) + z * (-0.1f * s);
    for (int i = 0; i < SALVO_ROCKETS; ++i) {
        auto* rocket = dynamic_cast<RocketSalvoProjectile*>(projectiles.GetProjectile(i));
        ASSERT_NE(rocket, nullptr) << i;
        ExpectVecNear(rocket->GetPosition(), origin + x * (i % 2 == 0 ? -0.25f : 0.25f), std::to_string(i));
        EXPECT_EQ(rocket->GetDelay(), SALVO_DELAY_STEPS * i);
    }
    projectiles.Clear();

    w.host.sounds.clear();
    bomber->FireAt(*tank);
    ASSERT_EQ(projectiles.CountLive(), 1);
    auto* bomb = dynamic_cast<BombProjectile*>(projectiles.GetProjectile(0));
    ASSERT_NE(bomb, nullptr);
    // Turned over about X: from the model's origin, thrown along its nose (its -Z).
    ExpectVecNear(bomb->GetPosition(), t, "bomb");
    if (bomb->GetSpeed() > 0.0f) {
        Vec3 v = bomb->GetVelocity();
        v = v * (1.0f / v.Length());
        ExpectVecNear(v, z * -1.0f, "bomb heading");
    }
    ASSERT_FALSE(w.host.sounds.empty());
    EXPECT_EQ(w.host.sounds[0].first, SOUND_BOMB_DROP);
    projectiles.Clear();
}

class NoProjectilesHost : public unitworld::RecordingUnitsHost
{
public:
    ProjectileManager* GetProjectiles() const override { return nullptr; }
};

TEST(AirUnits, FighterFiredFlag)
{
    AirWorld w;
    auto* fighter = dynamic_cast<FighterUnit*>(w.Spawn(TEAM_BLUE, UT_FIGHTER, 3, 3));
    UnitBase* tank = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 4, 3);
    ASSERT_NE(fighter, nullptr);
    auto* bomber = w.Spawn(TEAM_BLUE, UT_BOMBER, 6, 6);
    EXPECT_TRUE(bomber->IsFireFinished()); // a bomb is gone at once
    EXPECT_FALSE(fighter->IsFireFinished());
    EXPECT_TRUE(fighter->TurnToFace(*tank));
    EXPECT_FALSE(fighter->IsFireFinished());
    fighter->OnWeaponFired();
    EXPECT_TRUE(fighter->IsFireFinished());
    EXPECT_EQ(fighter->GetRecoil(), 1.0f);
    w.Frame(1.0);
    EXPECT_FLOAT_EQ(fighter->GetRecoil(), 0.9f);
    // However long the recoil fades (high frame rates), fired stays fired ...
    for (int i = 0; i < 3000; ++i)
        w.Frame(1.0);
    EXPECT_LT(fighter->GetRecoil(), 1e-30f);
    EXPECT_TRUE(fighter->IsFireFinished());
    // ... until the next aim.
    fighter->TurnToFace(*tank);
    EXPECT_FALSE(fighter->IsFireFinished());
    EXPECT_EQ(fighter->GetRecoil(), 0.0f);
    // A salvo counts as fired when its first rocket leaves.
    fighter->FireAt(*tank);
    EXPECT_FALSE(fighter->IsFireFinished());
    int steps = 0;
    while (!fighter->IsFireFinished() && steps < 10) {
        GetUnitsHost().GetProjectiles()->Step();
        ++steps;
    }
    EXPECT_LE(steps, 2);
    GetUnitsHost().GetProjectiles()->Clear();
    // Without a manager nothing can fly, and the shot does not hold the attack.
    NoProjectilesHost bare;
    InstallUnitsHost(&bare);
    fighter->TurnToFace(*tank);
    fighter->FireAt(*tank);
    EXPECT_TRUE(fighter->IsFireFinished());
    bomber->FireAt(*tank);
    InstallUnitsHost(&w.host);
}

// A whole attack with the battle zoom on, with frames between the fixed steps as a fast display
// gives them: the attack waits for the salvo and ends.
TEST(AirUnits, AttacksPlayOutToTheirEnd)
{
    for (UnitType type : {UT_FIGHTER, UT_BOMBER}) {
        AirWorld w;
        w.profile.flags = PROFILE_FLAG_BATTLE_ZOOM;
        UnitBase* attacker = w.Spawn(TEAM_BLUE, type, 3, 3);
        UnitBase* tank = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 4, 3);
        ASSERT_TRUE(attacker->QueueAction(std::make_unique<AttackAction>(tank->GetId())));
        int steps = 0, firedAt = 0;
        while (attacker->GetActionCount() > 0 && steps < 1000) {
            w.Step();
            for (int f = 0; f < 4; ++f)
                w.Frame(5.0);
            ++steps;
            if (!firedAt && attacker->IsFireFinished() && GetUnitsHost().GetProjectiles()->IsBusy())
                firedAt = steps;
        }
        EXPECT_EQ(attacker->GetActionCount(), 0) << type;
        // Aim, fire on the 25th aim step, the flight, the 0.5 s close: well inside the wait limit.
        EXPECT_LT(steps, 25 + ORDER_WAIT_LIMIT_STEPS) << type;
        EXPECT_LT(tank->GetHealth(), 1.0f) << type;
        EXPECT_FALSE(GetUnitsHost().GetProjectiles()->IsBusy());
        if (type == UT_FIGHTER) {
            EXPECT_GT(firedAt, 25);
        }
    }
}

// ---- Carrying --------------------------------------------------------------------------------------

TEST(AirUnits, SkyhookPicksUpCarriesAndDropsItsCargo)
{
    AirWorld w;
    UnitBase* skyhook = w.Spawn(TEAM_BLUE, UT_SKYHOOK, 6, 6);
    AnimatedUnit* trooper = w.AddAnimated(TEAM_BLUE, UT_TROOPER, MakeHexCoord(6, 6), kCargoAnim);
    ASSERT_NE(trooper, nullptr);
    trooper->SetHex(MakeHexCoord(6, 6));
    ASSERT_TRUE(skyhook->QueueAction(std::make_unique<LoadCargoAction>(trooper->GetId())));
    int steps = 0;
    while (skyhook->GetActionCount() > 0 && steps < 1000) {
        w.Step();
        w.Frame();
        ++steps;
    }
    ASSERT_EQ(skyhook->Fields().cargoId, trooper->GetId());
    EXPECT_EQ(trooper->GetAnimController()->GetActionName().ToBytes(), "dangle");

    // Carried: the cargo hangs under the helicopter's model wherever it goes.
    skyhook->SetFacing(4);
    skyhook->SetHex(MakeHexCoord(8, 7));
    for (int i = 0; i < 3; ++i) {
        w.Step();
        w.Frame();
    }
    const Matrix4& hook = skyhook->GetModel()->local;
    const Matrix4& hung = trooper->GetModel()->local;
    EXPECT_EQ(trooper->Fields().hex, MakeHexCoord(8, 7));
    EXPECT_EQ(trooper->GetFacing(), 4);
    EXPECT_EQ(hung.row[3].x, hook.row[3].x);
    EXPECT_EQ(hung.row[3].z, hook.row[3].z);
    EXPECT_FLOAT_EQ(hung.row[3].y, skyhook->Fields().groundHeight - 1.1f);
    EXPECT_TRUE(trooper->IsAirborne());

    // Dropping: set down on the helicopter's hex, free of it.
    ASSERT_TRUE(skyhook->QueueAction(std::make_unique<LoadCargoAction>(0)));
    steps = 0;
    while (skyhook->GetActionCount() > 0 && steps < 1000) {
        w.Step();
        w.Frame();
        ++steps;
    }
    EXPECT_LT(steps, 1000);
    EXPECT_EQ(skyhook->Fields().cargoId, 0);
    EXPECT_EQ(trooper->Fields().carrierId, 0);
    EXPECT_EQ(trooper->Fields().hex, MakeHexCoord(8, 7));
    EXPECT_FALSE(trooper->IsAirborne());
}

// A walker enters a trigger hex inside its own move order; the trigger cancels that order and
// queues the flying Skyhook's drop. The cancelled order finishes its step on freed-later state
// only (the runner disposes of it afterwards), the walker stays where the trigger caught it,
// and the Skyhook sets its cargo down.
TEST(AirUnits, TriggerStopsItsWalkerAndDropsAFlyingSkyhooksCargo)
{
    AirWorld w;
    MissionScriptSet& scripts = *w.level->GetScriptSet();
    {
        ScriptReader reader;
        const std::string text = "[T]\n{\nSTOPUNIT(INPUTUNIT)\nDROPUNIT(Hook)\n}\n"
                                 "[SETUP]\n{\nADDTRIGGER(D3,T)\n}\n";
        reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                         "Script");
        scripts.LoadFrom(reader);
    }
    ASSERT_NE(scripts.FindScript("SETUP"), nullptr);
    scripts.FindScript("SETUP")->Start();
    HexCoord trigger;
    ASSERT_TRUE(ParseHexCoord("D3", trigger));
    ASSERT_NE(w.Grid().GetCell(trigger)->triggerScript, nullptr);

    // The walker's route: from the trigger's neighbour through the trigger and on.
    HexCoord start, beyond;
    ASSERT_TRUE(HexNeighbour(trigger, 3, start));
    ASSERT_TRUE(HexNeighbour(trigger, 0, beyond));
    UnitBase* walker = w.Spawn(TEAM_BLUE, UT_TROOPER, start.column, start.row);
    ASSERT_NE(walker, nullptr);
    Route route;
    route.start = start;
    route.stepCount = 2;
    route.directions[0] = 0;
    route.directions[1] = 0;
    ASSERT_EQ(HexDirectionBetween(start, trigger), 0);

    UnitBase* skyhook = w.Spawn(TEAM_BLUE, UT_SKYHOOK, 8, 8);
    UnitBase* cargo = w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 8, 8);
    ASSERT_EQ(skyhook->Fields().cargoId, cargo->GetId());
    ASSERT_TRUE(skyhook->IsAirborne());
    scripts.SetUnit("Hook", skyhook->GetId());

    ASSERT_TRUE(walker->QueueAction(std::make_unique<RouteMoveAction>(route)));
    ASSERT_TRUE(walker->QueueAction(std::make_unique<MoveAction>(beyond)));
    int steps = 0;
    while ((walker->GetActionCount() > 0 || skyhook->GetActionCount() > 0 || skyhook->IsBusy()) &&
           steps < 2000) {
        w.Step();
        w.Frame();
        ++steps;
    }
    EXPECT_LT(steps, 2000);
    EXPECT_EQ(walker->GetHex(), trigger);
    EXPECT_EQ(walker->GetActionCount(), 0);
    EXPECT_EQ(walker->GetState(), UNIT_IDLE);
    for (int i = 0; i < 50; ++i)
        w.Step();
    EXPECT_EQ(walker->GetHex(), trigger);
    // The drop came down where the Skyhook hovers.
    EXPECT_EQ(skyhook->Fields().cargoId, 0);
    EXPECT_EQ(cargo->Fields().carrierId, 0);
    EXPECT_EQ(cargo->GetHex(), skyhook->GetHex());
    EXPECT_NE(cargo->GetState(), UNIT_DEAD);
}

#ifdef ZYFOR_PROGRAM_DIR

// The demo models from the built archive, on the null device's engine.
class AirUnitsDemo : public RenderEngineTest
{
protected:
    void InstallMoreSteps(EngineSteps& steps) override { InstallSceneSteps(steps); }
    void SetUp() override
    {
        if (!Start())
            GTEST_SKIP() << "no render device";
        DemoArchiveMount archive(ZYFOR_PROGRAM_DIR);
        ASSERT_GE(archive.MountedCount(), 1);
        LoadUnitResources();
    }
    void TearDown() override
    {
        ReleaseUnitResources();
        RenderEngineTest::TearDown();
    }
};

TEST_F(AirUnitsDemo, ModelsHaveTheirRotorsAndCargoDangles)
{
    for (int t : {UT_SKYHOOK, UT_BOMBER, UT_FIGHTER, UT_TROOPER})
        if (!GetUnitPrototype(t))
            GTEST_SKIP() << "the archive has no model \"" << GetUnitModelPath(t) << "\"";
    AirWorld w(false);
    int column = 2;
    for (UnitType type : {UT_SKYHOOK, UT_BOMBER, UT_FIGHTER}) {
        auto* u = dynamic_cast<HelicopterUnit*>(w.Spawn(TEAM_BLUE, type, column, 2));
        column += 2;
        ASSERT_NE(u, nullptr) << type;
        ASSERT_NE(u->GetFirstRotor(), nullptr) << type;
        ASSERT_NE(u->GetSecondRotor(), nullptr) << type;
        EXPECT_NE(u->GetTintMaterial(), 0) << type;
        const Vec3 hub = u->GetFirstRotor()->local.row[3];
        w.Frame(12.3);
        Matrix4 spun = RotationYMatrix(RotorAngleForTest(w.clock.Seconds(0)));
        EXPECT_NEAR(u->GetFirstRotor()->local.row[0].x, spun.row[0].x, 1e-3f) << type;
        EXPECT_NEAR(u->GetFirstRotor()->local.row[0].z, spun.row[0].z, 1e-3f) << type;
        ExpectVecNear(u->GetFirstRotor()->local.row[3], hub, "the hub stays");
        // Every rotor turns in its own plane: the main rotors lie flat, the tail rotors of the
        // Bomber and the Fighter stand across the X axis they spin about.
        for (int r = 0; r < 2; ++r) {
            SceneNode* rotor = r == 0 ? u->GetFirstRotor() : u->GetSecondRotor();
            const BoundingBox* box = GetNodeBounds(rotor);
            ASSERT_NE(box, nullptr) << type;
            const bool standing = r == 1 && type != UT_SKYHOOK;
            float thin = 0.0f;
            for (int corner = 0; corner < 8; ++corner) {
                const Vec3 p((corner & 1) ? box->max.x : box->min.x, (corner & 2) ? box->max.y : box->min.y,
                             (corner & 4) ? box->max.z : box->min.z);
                const Vec3 q = TransformDirection(rotor->local, p);
                thin = std::fmax(thin, std::fabs(standing ? q.x : q.y));
            }
            EXPECT_LT(thin, 0.01f) << type << " rotor " << r;
        }
    }
    // A Trooper spawned under a Skyhook is its cargo and dangles below it.
    UnitBase* skyhook = w.Spawn(TEAM_BLUE, UT_SKYHOOK, 7, 8);
    UnitBase* trooper = w.Spawn(TEAM_BLUE, UT_TROOPER, 7, 8);
    ASSERT_EQ(skyhook->Fields().cargoId, trooper->GetId());
    ASSERT_NE(trooper->GetAnimController(), nullptr);
    EXPECT_EQ(trooper->GetAnimController()->GetActionName().ToBytes(), "dangle");
    w.Frame();
    EXPECT_FLOAT_EQ(trooper->GetModel()->local.row[3].y, skyhook->Fields().groundHeight - 1.1f);
}

#endif

} // namespace
