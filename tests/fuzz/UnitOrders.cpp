// Feeds arbitrary bytes to the soldiers as their models' animation text, the last bytes also
// choosing the orders' parameters (move length and direction, target side, when fast-forward
// starts), then lets each of the seven foot types move, attack with battle zooms off and on,
// capture and leave a transport. Every order must end within its own steps plus the 250-step
// limit of each wait it may give up on; a longer order aborts.
#include "units/UnitOrders.h"
#include "battle/BattleHosts.h"
#include "battle/Level.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/Engine.h"
#include "core/ScriptReader.h"
#include "render/MaterialTable.h"
#include "scene/Animation.h"
#include "scene/SceneNode.h"
#include "tests/battle/BattleTestSupport.h"
#include "tests/core/EngineTestSupport.h"
#include "units/ProjectileManager.h"
#include "units/UnitBase.h"
#include "units/UnitResources.h"
#include "units/UnitTables.h"
#include "units/UnitsHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWait = ORDER_WAIT_LIMIT_STEPS;
// Goes into the foot types' parameter rows as well as the move bound in Play, so the two change
// together.
constexpr int kStepsPerHex = 15;
// Turn 1, aim 25, close 25, and a step either side; the aim turn's stand-up and the shot each
// may wait up to the limit.
constexpr int kAttackSteps = 1 + 25 + 25 + 2 + 2 * kWait;
// Suck delay 13, capture 101, "jumpin" up to the limit.
constexpr int kCaptureSteps = 1 + 13 + 101 + kWait + 2;
constexpr int kUnloadSteps = 1 + kWait + 2;

const UnitType kInfantry[] = {UT_TROOPER, UT_ENGINEER, UT_SNIPER,      UT_GRENADIER,
                              UT_GRUNT,   UT_GENERAL,  UT_SUPERSOLDIER};

Engine* MakeHeadless(const AppConfig&)
{
    return new HeadlessEngine();
}

// Battle::Run switches fastForward on and off; the timer points at the clock in Process.
class Host : public UnitsHost
{
public:
    bool IsFastForward() const override { return fastForward; }
    const FrameTimer* GetFrameTimer() const override { return timer; }
    bool fastForward = false;
    const FrameTimer* timer = nullptr;
};

class Game : public GameHost
{
public:
    SceneNode* GetWorldScene() const override { return world; }
    SceneNode* GetExplosionScene() const override { return world; }
    SceneNode* world = nullptr;
};

class Profile : public ProfileHost
{
public:
    uint32_t GetFlags() const override { return flags; }
    uint32_t flags = 0;
};

std::vector<std::string> Row(std::vector<int> cells)
{
    std::vector<std::string> row{"type"};
    for (int c : cells)
        row.push_back(std::to_string(c));
    return row;
}

// Set-up shared by all inputs. The engine and the installed units host keep pointers to the clock
// and host in here, so the object must stay at one address for as long as they are used.
struct Process
{
    ManualTimer clock;
    Host host;
    Engine* engine = nullptr;

    Process()
    {
        EngineSteps steps;
        steps.createRoot = &MakeHeadless;
        AppConfig config;
        config.title = "FuzzUnitOrders";
        engine = CreateEngine(config, steps);
        // With the manual clock in place, time moves only when Battle::Step ticks it, so an input
        // replays the same way each run.
        if (engine)
            engine->Parts().timer = &clock;
        if (MaterialTableSize() == 0) {
            InitMaterials(4096);
            // The table goes at exit, so the leak checker sees only what an input left behind.
            std::atexit([] { ShutdownMaterials(); });
        }
        InstallUnitEntryPoints();
        host.timer = &clock;
        InstallUnitsHost(&host);
        TableCellRows rows;
        rows.push_back(Row(std::vector<int>(19, 0)));
        for (int t = UT_TROOPER; t <= UT_DOOR; ++t) {
            // Both kinds of row need 19 cells, as many as the leading row of zeros. Rows are added
            // in type order, so the loop must not skip a type.
            std::vector<int> c = {5, 2, 0, 1, 1, 0, 1, 0, 100 + t, 1, 1, 0, 60, 6, 10, 1, 1, 1, 1};
            if (IsInfantryType(t))
                c = {3, 2, 0, 1, 1, 0, 1, 2, 50 + t, 1, 3, 0, 0, t == UT_GRENADIER ? 3 : 0, kStepsPerHex,
                     1, 1, 1, 1};
            rows.push_back(Row(c));
        }
        GetUnitTables().LoadBasicParams(rows);
        TableCellRows damage;
        damage.push_back(Row(std::vector<int>(24, 0)));
        for (int a = UT_TROOPER; a <= UT_DOOR; ++a) {
            std::vector<int> d(24, 30);
            for (int k : {UT_ENGINEER, UT_TRUCK, UT_APC})
                d[size_t(k - 1)] = a == UT_ENGINEER || a == UT_TRUCK || a == UT_APC ? 0 : 30;
            // The outcome is simple: the rows of these three types are all 0 and every other row
            // is 30 in all 24 cells.
            if (a == UT_ENGINEER || a == UT_TRUCK || a == UT_APC)
                d.assign(24, 0);
            damage.push_back(Row(d));
        }
        GetUnitTables().LoadDamage(damage);
    }
};

Process& TheProcess()
{
    // Built on the first call, then kept, so the tables and hosts are installed once however many
    // inputs run.
    static Process process;
    return process;
}

// Builds one model tree from the input. Without an ANIMATION_V1 section no actions are parsed, and
// the orders must still end on such a model.
SceneNode* MakeSoldier(const uint8_t* data, size_t size)
{
    SceneNode* root = NodeInit(NodeAnimatedMesh, "Unit");
    ScriptReader reader;
    reader.OpenBytes(std::span<const uint8_t>(data, size), "ZyforUnit.TXT");
    if (std::unique_ptr<ScriptReader> section = reader.SubReader(true, "ANIMATION_V1", "ENDANIMATION"))
        ParseAnimActions(root, *section);
    // These parts are attached whatever the bytes held, so the named nodes exist for each type.
    for (const char* part : {"bazooka", "sniper_rifle", "rifle_rifle", "grenade"})
        AttachChild(root, NodeInit(NodeTransform, part));
    return root;
}

// One level with its teams, made afresh for each order. The hosts and costs are declared before
// the level and list that point to them, so they are destroyed after them.
struct Battle
{
    Game game;
    Profile profile;
    TestCosts costs;
    std::unique_ptr<SceneNode> world;
    std::unique_ptr<Level> level;
    std::unique_ptr<TeamList> list;
    double nowMs = 0.0;

    explicit Battle(bool zoom)
    {
        world.reset(NodeInit(NodeTransform, "MainWorld"));
        game.world = world.get();
        profile.flags = zoom ? PROFILE_FLAG_BATTLE_ZOOM : 0;
        BattleHosts hosts;
        hosts.game = &game;
        hosts.profile = &profile;
        costs.SetAll(1.0f);
        level = std::make_unique<Level>(hosts);
        list = std::make_unique<TeamList>(hosts);
        level->GetHexGrid().SetCostProvider(&costs);
        // The map is the same for every battle, so its bytes are written once and reused.
        static const std::vector<uint8_t> map =
            WriteMapFile(12, 16, 16, 2, [](int, int) { return MapRecord(); });
        level->LoadLevelWithMap("Fuzz/NoSuchFolder", map);
        level->AttachTeamList(list.get());
        level->GetHexGrid().SetTeamList(list.get());
    }
    // The order matters: projectiles go first, while the units still exist, then the units while
    // the level is still attached. Both links are cut before either object is freed, so neither is
    // left pointing at a dead one.
    ~Battle()
    {
        if (ProjectileManager* p = GetUnitsHost().GetProjectiles())
            p->Clear();
        list->Destroy();
        level->GetHexGrid().SetTeamList(nullptr);
        level->AttachTeamList(nullptr);
        level.reset();
        list.reset();
        ReleaseUnitEffects();
        ClearUnitTeamMaterialCache();
    }
    // Gives null when no unit with the new id is found, so callers must check the result.
    UnitBase* Spawn(int kind, UnitType type, HexCoord hex)
    {
        Team* team = list->FindOrCreateTeam(kind);
        const int id = team->SpawnUnit(type, hex, 0, false, 1.0f);
        return static_cast<UnitBase*>(list->FindUnitById(id));
    }
    // One step is 20 ms. The clock moves first, so visuals, orders, projectiles and effects all
    // see the same new time.
    void Step()
    {
        nowMs += 20.0;
        TheProcess().clock.TickTo(nowMs);
        list->UpdateUnitVisuals();
        list->Step();
        if (ProjectileManager* p = GetUnitsHost().GetProjectiles())
            p->Step();
        UpdateUnitEffects();
    }
    // Steps until the unit's order is over; aborts past the bound. fastForwardAt: the step at
    // which fast-forward starts (negative: never).
    void Run(UnitBase& unit, int bound, int fastForwardAt = -1)
    {
        // The unit may be removed during a step, so it is looked up by id after each one instead
        // of through the reference. A unit that is gone counts as finished.
        const int id = unit.GetId();
        for (int n = 1;; ++n) {
            if (n == fastForwardAt)
                TheProcess().host.fastForward = true;
            Step();
            UnitBase* u = static_cast<UnitBase*>(list->FindUnitById(id));
            if (!u || u->GetState() != UNIT_ACTING)
                break;
            // Checked after the state, so an order may still be acting after step `bound` but must
            // be over after the next: with a bound of 2, acting after step 3 aborts.
            if (n > bound)
                std::abort();
        }
        // The host outlives this battle, so a flag left on would carry over into the next one.
        TheProcess().host.fastForward = false;
    }
};

HexCoord Neighbour(HexCoord hex, int dir)
{
    HexCoord out;
    HexNeighbour(hex, dir, out);
    return out;
}

// Runs the four orders one after another, each in its own Battle so that nothing left by one
// reaches the next. A failed spawn returns, which skips the remaining orders too.
void Play(UnitType type, bool zoom, const uint8_t* params)
{
    const HexCoord home = MakeHexCoord(6, 7);
    const int side = params[0] % 6;
    // Move.
    {
        Battle b(zoom);
        UnitBase* u = b.Spawn(TEAM_BLUE, type, home);
        if (!u)
            return;
        if (params[1] & 1)
            u->PlayAction("idle");
        Route route;
        route.start = home;
        // One to three hexes, turning one direction further each time: params[1] = 5 gives 3
        // steps, and from side 5 they go 5, 0, 1. The bound is then 3 * 15 + 250 + 2 = 297.
        route.stepCount = 1 + params[1] % 3;
        for (int i = 0; i < route.stepCount; ++i)
            route.directions[i] = (side + i) % 6;
        route.totalCost = float(route.stepCount);
        u->QueueAction(std::make_unique<RouteMoveAction>(route));
        b.Run(*u, route.stepCount * kStepsPerHex + kWait + 2);
    }
    // Attack, maybe with fast-forward starting on the way.
    {
        Battle b(zoom);
        UnitBase* u = b.Spawn(TEAM_BLUE, type, home);
        UnitBase* t = b.Spawn(TEAM_GREEN, UT_ENGINEER, Neighbour(home, side));
        if (!u || !t)
            return;
        u->SetModelYaw(params[2] * 3);
        u->QueueAction(std::make_unique<AttackAction>(t->GetId()));
        // Only multiples of 4 start fast-forward, at a step from 1 to 77: 84 gives 1 + 4 = 5,
        // while 85 gives never.
        const int fastForwardAt = params[3] % 4 == 0 ? 1 + params[3] % 80 : -1;
        b.Run(*u, kAttackSteps, fastForwardAt);
    }
    // Capture a neutral unit (only the Engineer can; the others are done at once).
    {
        Battle b(zoom);
        UnitBase* u = b.Spawn(TEAM_BLUE, type, home);
        UnitBase* t = b.Spawn(TEAM_NEUTRAL, UT_TRUCK, Neighbour(home, side));
        if (!u || !t)
            return;
        u->QueueAction(std::make_unique<CaptureUnitAction>(t->GetId()));
        b.Run(*u, type == UT_ENGINEER ? kCaptureSteps : 2);
    }
    // Leave an APC.
    {
        Battle b(zoom);
        UnitBase* carrier = b.Spawn(TEAM_BLUE, UT_APC, home);
        // The soldier starts on the side opposite the unloading hex, so it does not occupy the hex
        // it is to be put on: side 1 places it at side 4.
        UnitBase* u = b.Spawn(TEAM_BLUE, type, Neighbour(home, (side + 3) % 6));
        if (!u || !carrier)
            return;
        // Cargo and carrier name each other, so both ids must be set together.
        carrier->Fields().cargoId = u->GetId();
        u->Fields().carrierId = carrier->GetId();
        carrier->QueueAction(std::make_unique<UnloadCargoAction>(Neighbour(home, side)));
        b.Run(*carrier, kUnloadSteps);
        // The soldier then stands where it was put, with its orders over.
        b.Run(*u, 2);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Process& process = TheProcess();
    if (!process.engine)
        return 0;
    // Parameters are read from the end backwards, and missing ones stay 0: the bytes 7, 9 give 9,
    // 7, 0, 0. A params[3] of 0 starts fast-forward at step 1.
    uint8_t params[4] = {};
    for (size_t i = 0; i < 4 && i < size; ++i)
        params[i] = data[size - 1 - i];
    // Each type gets its own tree parsed from the same bytes, before any soldier is spawned.
    for (UnitType t : kInfantry)
        SetUnitPrototype(t, MakeSoldier(data, size));
    for (UnitType t : kInfantry)
        for (bool zoom : {false, true})
            Play(t, zoom, params);
    // Cleared only after the last battle has been torn down, so no soldier is still in play and
    // the next input starts with no prototypes from this one.
    for (UnitType t : kInfantry)
        SetUnitPrototype(t, nullptr);
    return 0;
}
