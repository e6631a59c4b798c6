// The seven soldiers made by the factory from small models that play the demo's soldier actions
// (data/units/InfantryActions.TXT) on the test's clock, one fixed step per 20 ms: constants,
// each kind's attack with its moments, effects and sounds, the Sniper's and Grunt's aim turns
// and moves, the Grenadier's throw with battle zooms on and off, the Engineer's capture timings
// and two-point structures, and the fallbacks for missing actions, parts and effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../battle/BattleTestSupport.h"
#include "UnitTestSupport.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "core/ScriptReader.h"
#include "scene/Animation.h"
#include "units/ProjectileManager.h"
#include "units/UnitOrders.h"
#include "units/UnitResources.h"

namespace {

std::string DemoActions()
{
    std::ifstream in(std::string(ZYFOR_SOURCE_DIR) + "/data/units/InfantryActions.TXT", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The demo text without the named actions.
std::string Without(std::string text, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        const std::string head = "[ACTION]\n" + name + "\n";
        const size_t at = text.find(head);
        if (at == std::string::npos)
            continue;
        const size_t next = text.find("[ACTION]", at + head.size());
        const size_t end = next == std::string::npos ? text.find("[ENDANIMATION]", at) : next;
        text.erase(at, end - at);
    }
    return text;
}

// A soldier: an animated root with the text's actions and the part nodes of its type.
SceneNode* MakeSoldier(UnitType type, const std::string& text, bool withParts = true)
{
    SceneNode* root = NodeInit(NodeAnimatedMesh, "Unit");
    ScriptReader reader;
    reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                     "ZyforUnit.TXT");
    if (std::unique_ptr<ScriptReader> section = reader.SubReader(true, "ANIMATION_V1", "ENDANIMATION"))
        ParseAnimActions(root, *section);
    const char* part = type == UT_TROOPER     ? "bazooka"
                       : type == UT_SNIPER    ? "sniper_rifle"
                       : type == UT_GRUNT     ? "rifle_rifle"
                       : type == UT_GRENADIER ? "grenade"
                                              : nullptr;
    if (part && withParts) {
        SceneNode* node = NodeInit(NodeTransform, part);
        node->local.row[3].Assign(Vec3(0.1f, 0.4f, 0.0f));
        AttachChild(root, node);
    }
    return root;
}

Engine* MakeHeadless(const AppConfig&)
{
    return new HeadlessEngine();
}

const UnitType kInfantry[] = {UT_TROOPER, UT_ENGINEER, UT_SNIPER,      UT_GRENADIER,
                              UT_GRUNT,   UT_GENERAL,  UT_SUPERSOLDIER};

class Infantry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EngineSteps steps;
        steps.createRoot = &MakeHeadless;
        AppConfig config;
        config.title = "InfantryTest";
        engine_ = CreateEngine(config, steps);
        ASSERT_NE(engine_, nullptr);
        battle = std::make_unique<UnitBattle>();
        engine_->Parts().timer = &battle->timer;
        costs.SetAll(1.0f);
        battle->level->GetHexGrid().SetCostProvider(&costs);
        structures = std::make_unique<StructureManager>(battle->hosts);
        for (UnitType t : kInfantry)
            SetUnitPrototype(t, MakeSoldier(t, DemoActions()));
        // Effects without emitters: nothing of theirs to wait for.
        for (int e : {EFFECT_MUZZLE_FLASH_SMALL, EFFECT_MUZZLE_EXHAUST, EFFECT_MUZZLE_FLASH_SNIPER,
                      EFFECT_ENGINEER_SUCK})
            SetUnitEffectPrototype(e, NodeInit(NodeTransform, "effect"));
        battle->SetCurrent(TEAM_BLUE);
    }
    void TearDown() override
    {
        if (ProjectileManager* p = GetUnitsHost().GetProjectiles())
            p->Clear();
        structures.reset();
        battle.reset();
        for (UnitType t : kInfantry)
            SetUnitPrototype(t, nullptr);
        for (int e : {EFFECT_MUZZLE_FLASH_SMALL, EFFECT_MUZZLE_EXHAUST, EFFECT_MUZZLE_FLASH_SNIPER,
                      EFFECT_ENGINEER_SUCK})
            SetUnitEffectPrototype(e, nullptr);
        if (engine_) {
            engine_->Parts().timer = nullptr;
            delete engine_;
        }
    }

    // One fixed step of 20 ms: the clock, the frame, the units' orders and the projectiles.
    void Step()
    {
        battle->Frame(20.0);
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
            if (Team* team = battle->list->GetTeam(slot))
                for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
                    if (Unit* u = team->GetUnit(i))
                        u->UpdateOrders();
        if (ProjectileManager* p = GetUnitsHost().GetProjectiles())
            p->Step();
    }
    // Steps until the unit has no orders left (and its projectiles landed); the steps taken,
    // each new action the unit played recorded.
    int RunOrders(UnitBase& unit, std::vector<std::string>* actions = nullptr, int limit = 2000)
    {
        for (int n = 1; n <= limit; ++n) {
            Step();
            const std::string now = Action(unit);
            if (actions && (actions->empty() || actions->back() != now))
                actions->push_back(now);
            const bool busy = GetUnitsHost().GetProjectiles() && GetUnitsHost().GetProjectiles()->IsBusy();
            if (unit.GetState() != UNIT_ACTING && !busy)
                return n;
        }
        return -1;
    }
    static std::string Action(const UnitBase& unit)
    {
        AnimController* c = unit.GetAnimController();
        return c && c->Current() ? c->GetActionName().ToBytes() : "";
    }
    bool Heard(int id) const
    {
        for (const auto& s : battle->host.sounds)
            if (s.id == id)
                return true;
        return false;
    }
    static bool Contains(const std::vector<std::string>& list, const std::vector<std::string>& inOrder)
    {
        size_t at = 0;
        for (const std::string& s : list)
            if (at < inOrder.size() && s == inOrder[at])
                ++at;
        return at == inOrder.size();
    }
    void ZoomBattles(bool on) { battle->profile.flags = on ? PROFILE_FLAG_BATTLE_ZOOM : 0; }

    Engine* engine_ = nullptr;
    std::unique_ptr<UnitBattle> battle;
    TestCosts costs;
    std::unique_ptr<StructureManager> structures;
};

TEST_F(Infantry, EveryKindAnswersItsConstants)
{
    struct Row
    {
        UnitType type;
        const char* material;
        float top;
        bool weapon;
    };
    const Row rows[] = {
        {UT_TROOPER, "standardmaterial", 0.3f, true},      {UT_ENGINEER, "standardmaterial", 0.3f, false},
        {UT_SNIPER, "standardmaterial", 0.2f, true},       {UT_GRENADIER, "grenadier", 0.3f, true},
        {UT_GRUNT, "standardmaterial", 0.3f, true},        {UT_GENERAL, "genralisimo", 0.3f, true},
        {UT_SUPERSOLDIER, "standardmaterial", 0.3f, true},
    };
    int column = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        UnitBase* u = battle->Spawn(TEAM_BLUE, r.type, MakeHexCoord(column++, 1));
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->GetType(), r.type);
        EXPECT_EQ(u->GetMaterialName(), r.material);
        EXPECT_TRUE(u->IsInfantry());
        EXPECT_EQ(u->GetCategory(), UNIT_CATEGORY_INFANTRY);
        EXPECT_EQ(u->GetDomain(), UNIT_DOMAIN_LAND);
        EXPECT_EQ(u->HasWeapon(), r.weapon);
        EXPECT_FALSE(u->CanAttackAir());
        EXPECT_TRUE(u->CanAttackSurface());
        EXPECT_FALSE(u->IsWaterCapable());
        EXPECT_FLOAT_EQ(u->GetTopPosition().y - u->Fields().position.y, r.top);
        ASSERT_NE(u->GetAnimController(), nullptr);
    }
}

// Each armed kind's attack on an Engineer (who cannot strike back), zoom battles off and on: the
// actions it plays, the sound of its weapon, the effects hung in the world, the damage.
TEST_F(Infantry, EachArmedKindAttacksWithItsActionsEffectsAndSounds)
{
    struct Row
    {
        UnitType type;
        std::vector<std::string> actions;       // zoom battles off: the attack does not wait
        std::vector<std::string> zoomedActions; // on: it waits for the shot to be over
        int sound;                              // the weapon's sound
        int effects;                            // muzzle clones under the world scene
    };
    // The lying soldiers face their target already: no "aim" after a small turn.
    const Row rows[] = {
        {UT_TROOPER, {"aim", "shoot"}, {"aim", "shoot"}, 4, 2},
        {UT_SUPERSOLDIER, {"aim", "shoot"}, {"aim", "shoot"}, 4, 2},
        {UT_SNIPER, {"shoot"}, {"shoot", "idle"}, 2, 1},
        {UT_GRUNT, {"shoot"}, {"shoot", "idle"}, 3, 1},
        {UT_GENERAL, {"aim", "shoot"}, {"aim", "shoot"}, 3, 1},
        {UT_GRENADIER, {"aim", "shoot1"}, {"aim", "shoot1", "shoot2", "idle"}, 5, 0},
    };
    for (bool zoom : {false, true}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::to_string(r.type) + (zoom ? " zoom" : ""));
            ZoomBattles(zoom);
            battle->host.sounds.clear();
            UnitBase* a = battle->Spawn(TEAM_BLUE, r.type, MakeHexCoord(4, 4));
            UnitBase* t = battle->Spawn(TEAM_GREEN, UT_ENGINEER, MakeHexCoord(5, 4));
            ASSERT_TRUE(a && t);
            // Lying soldiers face their target already: no stand-up turn here.
            a->SetModelYaw(int(std::fmod(std::atan2(t->Fields().position.z - a->Fields().position.z,
                                                    t->Fields().position.x - a->Fields().position.x) *
                                                 57.2957795f +
                                             360.0f,
                                         360.0f)));
            const size_t before = battle->world->children.size();
            ASSERT_TRUE(a->QueueAction(std::make_unique<AttackAction>(t->GetId())));
            std::vector<std::string> actions;
            const int steps = RunOrders(*a, &actions);
            EXPECT_GT(steps, 25);
            EXPECT_LT(steps, 250);
            EXPECT_TRUE(Contains(actions, zoom ? r.zoomedActions : r.actions))
                << ::testing::PrintToString(actions);
            EXPECT_TRUE(Heard(r.sound));
            EXPECT_LT(t->GetHealth(), 1.0f);
            EXPECT_EQ(a->Fields().actionsTaken, 1);
            EXPECT_GE(battle->world->children.size(), before + size_t(r.effects));
            a->SetState(UNIT_DEAD);
            t->SetState(UNIT_DEAD);
            battle->TeamOf(TEAM_BLUE).RemoveDeadUnits();
            battle->TeamOf(TEAM_GREEN).RemoveDeadUnits();
        }
    }
}

TEST_F(Infantry, TheFiredFlagDecidesWhenTheShotIsOver)
{
    for (UnitType type : {UT_TROOPER, UT_SUPERSOLDIER, UT_GENERAL, UT_GRUNT}) {
        SCOPED_TRACE(type);
        UnitBase* a = battle->Spawn(TEAM_BLUE, type, MakeHexCoord(2, 2));
        UnitBase* t = battle->Spawn(TEAM_GREEN, UT_ENGINEER, MakeHexCoord(3, 2));
        a->SetModelYaw(0);
        t->Fields().position = a->Fields().position + Vec3(1.0f, 0.0f, 0.0f);
        EXPECT_TRUE(a->TurnToFace(*t));
        EXPECT_FALSE(a->IsFireFinished()); // the shot has not left
        a->OnWeaponFired();
        if (type == UT_GRUNT) {
            // The Grunt then waits for "shoot" to play out back to "idle".
            for (int i = 0; i < 40; ++i)
                battle->Frame(20.0);
            a->IsFireFinished();
            battle->Frame(20.0);
        }
        EXPECT_TRUE(a->IsFireFinished()); // no effect made yet: nothing to wait for
        EXPECT_TRUE(a->TurnToFace(*t));
        EXPECT_FALSE(a->IsFireFinished());
    }
}

// A turn of 20 degrees or more: "stand", the turn when upright, "getdown", "aim"; less is done
// at once.
TEST_F(Infantry, SniperAndGruntAimTurns)
{
    struct Row
    {
        UnitType type;
        float degrees;
        bool atOnce;
    };
    const Row rows[] = {{UT_SNIPER, 25.0f, false},
                        {UT_SNIPER, 15.0f, true},
                        {UT_SNIPER, -25.0f, false},
                        {UT_GRUNT, 25.0f, false},
                        {UT_GRUNT, 19.0f, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.type) + " " + std::to_string(r.degrees));
        UnitBase* a = battle->Spawn(TEAM_BLUE, r.type, MakeHexCoord(6, 6));
        UnitBase* t = battle->Spawn(TEAM_GREEN, UT_ENGINEER, MakeHexCoord(8, 6));
        a->SetModelYaw(90);
        const float goal = 90.0f + r.degrees;
        t->Fields().position =
            a->Fields().position + Vec3(std::cos(goal / 57.2957795f), 0.0f, std::sin(goal / 57.2957795f));
        std::vector<std::string> actions;
        int calls = 0;
        bool done = false;
        while (!done && calls < 200) {
            ++calls;
            done = a->TurnToFace(*t);
            if (actions.empty() || actions.back() != Action(*a))
                actions.push_back(Action(*a));
            battle->Frame(20.0);
        }
        EXPECT_TRUE(done);
        EXPECT_NEAR(a->GetModelYaw(), int(std::fmod(goal + 360.0f, 360.0f)), 1);
        if (r.atOnce) {
            EXPECT_EQ(calls, 1);
        } else {
            EXPECT_TRUE(Contains(actions, {"stand", "getdown", "aim"})) << ::testing::PrintToString(actions);
            // "stand" (0.25 s) and "getdown" (0.3 s) play out first.
            EXPECT_GE(calls, 27);
            EXPECT_LT(calls, 40);
        }
        a->SetState(UNIT_DEAD);
        t->SetState(UNIT_DEAD);
        battle->TeamOf(TEAM_BLUE).RemoveDeadUnits();
        battle->TeamOf(TEAM_GREEN).RemoveDeadUnits();
    }
}

// A lying soldier gets up before it leaves its hex and lies down at the end; without "getup"
// or "run" it walks at once like the others.
TEST_F(Infantry, SniperAndGruntMoves)
{
    struct Row
    {
        UnitType type;
        std::vector<std::string> missing;
        bool getsUp;
    };
    const Row rows[] = {{UT_SNIPER, {}, true},
                        {UT_GRUNT, {}, true},
                        {UT_SNIPER, {"getup"}, false},
                        {UT_GRUNT, {"run"}, false},
                        {UT_TROOPER, {}, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.type) + " " + ::testing::PrintToString(r.missing));
        SetUnitPrototype(r.type, MakeSoldier(r.type, Without(DemoActions(), r.missing)));
        const HexCoord from = MakeHexCoord(3, 3);
        UnitBase* a = battle->Spawn(TEAM_BLUE, r.type, from);
        // Lying down, as after a shot.
        a->PlayAction("idle");
        Route route;
        route.start = from;
        route.stepCount = 1;
        route.directions[0] = 2;
        route.totalCost = 1.0f;
        ASSERT_TRUE(a->QueueAction(std::make_unique<RouteMoveAction>(route)));
        const Vec3 start = a->Fields().position;
        std::vector<std::string> actions;
        int stillSteps = 0;
        for (int n = 0; n < 200 && a->GetState() != UNIT_IDLE; ++n) {
            Step();
            if (actions.empty() || actions.back() != Action(*a))
                actions.push_back(Action(*a));
            if (a->Fields().position.x == start.x && a->Fields().position.z == start.z)
                ++stillSteps;
        }
        EXPECT_EQ(a->GetState(), UNIT_IDLE);
        HexCoord to;
        HexNeighbour(from, 2, to);
        EXPECT_EQ(a->GetHex(), to);
        if (r.getsUp) {
            EXPECT_TRUE(Contains(actions, {"getup", "run", "getdown"})) << ::testing::PrintToString(actions);
            // "getup" lasts 0.25 s before the soldier runs.
            EXPECT_GE(stillSteps, 12);
        } else {
            EXPECT_EQ(std::count(actions.begin(), actions.end(), "getup"), 0);
            EXPECT_LE(stillSteps, 2);
        }
        a->SetState(UNIT_DEAD);
        battle->TeamOf(TEAM_BLUE).RemoveDeadUnits();
        SetUnitPrototype(r.type, MakeSoldier(r.type, DemoActions()));
    }
}

SceneNode* GrenadeNode(UnitBase& u)
{
    return FindNodeByExactName(u.GetModel(), "grenade");
}

// Zoom battles off or fast-forward: the grenade leaves as "shoot1" starts and its node stays
// shown; zoom battles on: it leaves when "shoot1" ends, hidden until "shoot2" ends with
// grenades left (or the next resupply).
TEST_F(Infantry, GrenadierThrowWithZoomOnAndOff)
{
    struct Row
    {
        bool zoom;
        bool fastForward;
        int ammo;
        bool thrownAtOnce;
        bool hiddenAfter;
    };
    const Row rows[] = {{false, false, 3, true, false},
                        {true, true, 3, true, false},
                        {true, false, 3, false, false},
                        {true, false, 1, false, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.zoom << r.fastForward << r.ammo);
        ZoomBattles(r.zoom);
        battle->host.fastForward = r.fastForward;
        UnitBase* g = battle->Spawn(TEAM_BLUE, UT_GRENADIER, MakeHexCoord(4, 4));
        UnitBase* t = battle->Spawn(TEAM_GREEN, UT_ENGINEER, MakeHexCoord(5, 4));
        g->Fields().ammo = r.ammo;
        ProjectileManager& p = *GetUnitsHost().GetProjectiles();
        g->FireAt(*t);
        EXPECT_EQ(Action(*g), "shoot1");
        EXPECT_EQ(p.IsBusy() != 0, r.thrownAtOnce);
        if (!r.zoom || r.fastForward) {
            EXPECT_FALSE(GrenadeNode(*g)->flags & NodeFlagHidden);
        } else {
            // "shoot1" is 0.35 s: the grenade leaves on the poll after it ended.
            int polls = 0;
            while (!p.IsBusy() && polls < 100) {
                battle->Frame(20.0);
                EXPECT_FALSE(g->IsFireFinished());
                ++polls;
            }
            EXPECT_GE(polls, 17);
            EXPECT_LE(polls, 19);
            EXPECT_EQ(Action(*g), "shoot2");
            EXPECT_TRUE(GrenadeNode(*g)->flags & NodeFlagHidden);
            g->Fields().ammo = r.ammo - 1; // the attack's close spends it
            bool finished = false;
            for (int i = 0; i < 100 && !finished; ++i) {
                battle->Frame(20.0);
                finished = g->IsFireFinished();
            }
            EXPECT_TRUE(finished);
            EXPECT_EQ((GrenadeNode(*g)->flags & NodeFlagHidden) != 0, r.hiddenAfter);
            g->Resupply(1);
            EXPECT_FALSE(GrenadeNode(*g)->flags & NodeFlagHidden);
        }
        p.Clear();
        g->SetState(UNIT_DEAD);
        t->SetState(UNIT_DEAD);
        battle->TeamOf(TEAM_BLUE).RemoveDeadUnits();
        battle->TeamOf(TEAM_GREEN).RemoveDeadUnits();
    }
    battle->host.fastForward = false;
}

// The throw held back for "shoot1" still leaves when fast-forward starts before "shoot1" ends,
// or when the attack closes first (no "shoot1" or "shoot2" to wait for), and hits.
TEST_F(Infantry, GrenadierPendingThrowIsNeverLost)
{
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        ZoomBattles(true);
        if (c == 1)
            SetUnitPrototype(UT_GRENADIER,
                             MakeSoldier(UT_GRENADIER, Without(DemoActions(), {"shoot1", "shoot2"})));
        UnitBase* g = battle->Spawn(TEAM_BLUE, UT_GRENADIER, MakeHexCoord(4, 4));
        UnitBase* t = battle->Spawn(TEAM_GREEN, UT_ENGINEER, MakeHexCoord(5, 4));
        ASSERT_TRUE(g->QueueAction(std::make_unique<AttackAction>(t->GetId())));
        int steps = 0;
        auto* attack = static_cast<AttackAction*>(g->GetAction(0));
        while (attack->GetPhase() != 3 && steps < 100) {
            Step();
            ++steps;
        }
        if (c == 0) {
            EXPECT_FALSE(GetUnitsHost().GetProjectiles()->IsBusy());
            battle->host.fastForward = true;
        }
        EXPECT_GT(RunOrders(*g), 0);
        EXPECT_LT(t->GetHealth(), 1.0f);
        battle->host.fastForward = false;
        g->SetState(UNIT_DEAD);
        t->SetState(UNIT_DEAD);
        battle->TeamOf(TEAM_BLUE).RemoveDeadUnits();
        battle->TeamOf(TEAM_GREEN).RemoveDeadUnits();
    }
    SetUnitPrototype(UT_GRENADIER, MakeSoldier(UT_GRENADIER, DemoActions()));
}

// The capture step by step: the suck starts on the 13th step, the capture point comes 101 steps
// later; a structure needing two points takes two captures and keeps the suck shown between;
// the completed capture plays sound 40 and "jumpin", and the engineer is gone when it ends.
TEST_F(Infantry, EngineerCaptureTimingsAndTwoPointStructures)
{
    struct Row
    {
        int structureType;
        int captures; // until the owner changes
    };
    const Row rows[] = {{STRUCTURE_REPAIR, 1}, {STRUCTURE_HQ, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.structureType);
        Structure* s = structures->CreateStructure(MakeHexCoord(8, 8), r.structureType, TEAM_GREEN, false);
        ASSERT_NE(s, nullptr);
        UnitBase* e = battle->Spawn(TEAM_BLUE, UT_ENGINEER, MakeHexCoord(7, 8));
        for (int capture = 1; capture <= r.captures; ++capture) {
            battle->host.sounds.clear();
            e->StartCapture(0.25f, 2.0f);
            int suckStep = 0, captureStep = 0, step = 0;
            bool done = false;
            while (!done && step < 400) {
                ++step;
                // The clock only: the capture order keeps the engineer from idling.
                battle->nowMs += 20.0;
                battle->timer.TickTo(battle->nowMs);
                done = e->StepCaptureStructure(*s);
                if (!suckStep && Heard(39))
                    suckStep = step;
                if (!captureStep && !battle->host.stopped.empty())
                    captureStep = step;
                if (!captureStep && s->GetCapturePoints() > 0.0f && capture == 1)
                    captureStep = step;
            }
            EXPECT_EQ(suckStep, 13);
            EXPECT_EQ(Action(*e), capture < r.captures ? "suck" : "jumpin");
            battle->host.stopped.clear();
            if (capture < r.captures) {
                EXPECT_TRUE(done);
                EXPECT_EQ(step, 114);
                EXPECT_EQ(s->GetTeam(), TEAM_GREEN);
                EXPECT_FALSE(Heard(40));
                EXPECT_EQ(e->GetState(), UNIT_IDLE);
                // The suck stays shown for the second capture.
                EXPECT_FALSE(battle->world->children.empty());
            } else {
                EXPECT_EQ(captureStep, 114);
                EXPECT_EQ(s->GetTeam(), TEAM_BLUE);
                EXPECT_TRUE(Heard(40));
                // "jumpin" lasts 0.5 s.
                EXPECT_GE(step, 114 + 24);
                EXPECT_LE(step, 114 + 27);
                EXPECT_EQ(e->GetState(), UNIT_DEAD);
            }
        }
        battle->TeamOf(TEAM_BLUE).RemoveDeadUnits();
    }
}

TEST_F(Infantry, EngineerCapturesANeutralUnitThroughTheOrder)
{
    UnitBase* e = battle->Spawn(TEAM_BLUE, UT_ENGINEER, MakeHexCoord(5, 5));
    UnitBase* truck = battle->Spawn(TEAM_NEUTRAL, UT_TRUCK, MakeHexCoord(6, 5));
    ASSERT_TRUE(e && truck);
    const int id = truck->GetId();
    ASSERT_TRUE(e->QueueAction(std::make_unique<CaptureUnitAction>(id)));
    std::vector<std::string> actions;
    const int steps = RunOrders(*e, &actions);
    EXPECT_GE(steps, 114 + 24);
    EXPECT_LE(steps, 114 + 28);
    EXPECT_TRUE(Contains(actions, {"suck", "jumpin"}));
    UnitBase* taken = static_cast<UnitBase*>(battle->list->FindUnitById(id));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->GetTeamKind(), TEAM_BLUE);
    EXPECT_EQ(e->GetState(), UNIT_DEAD);
    EXPECT_TRUE(Heard(39) && Heard(40));
    EXPECT_EQ(battle->host.stopped.size(), 1u);
}

// The suck loop stops when an engineer goes mid-capture, and a capture held up for ever (a
// battle zoom that never ends) gives up with the engineer in place.
TEST_F(Infantry, EngineerLoopStopsWithItAndCapturesHaveAStepLimit)
{
    Structure* s = structures->CreateStructure(MakeHexCoord(8, 8), STRUCTURE_REPAIR, TEAM_GREEN, false);
    UnitBase* e = battle->Spawn(TEAM_BLUE, UT_ENGINEER, MakeHexCoord(7, 8));
    e->StartCapture(0.25f, 2.0f);
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(e->StepCaptureStructure(*s));
    ASSERT_TRUE(Heard(39));
    EXPECT_TRUE(battle->host.stopped.empty());
    const UnitSoundHandle loop = battle->host.lastHandle;
    e->SetState(UNIT_DEAD);
    battle->TeamOf(TEAM_BLUE).RemoveDeadUnits();
    ASSERT_EQ(battle->host.stopped.size(), 1u);
    EXPECT_EQ(battle->host.stopped[0], loop);

    UnitBase* e2 = battle->Spawn(TEAM_BLUE, UT_ENGINEER, MakeHexCoord(7, 8));
    battle->host.zoom = true;
    e2->StartCapture(0.25f, 2.0f);
    int steps = 1;
    while (!e2->StepCaptureStructure(*s) && steps < 1000)
        ++steps;
    EXPECT_EQ(steps, 13 + 101 + 250 + 1);
    EXPECT_EQ(e2->GetState(), UNIT_IDLE);
    EXPECT_EQ(s->GetTeam(), TEAM_GREEN);
    battle->host.zoom = false;
}

// Without "jumpin" the engineer is gone at once and the capture ends; without "die" a soldier's
// death is over at once; a model without its part node or effects still fires.
TEST_F(Infantry, FallbacksForMissingActionsPartsAndEffects)
{
    SetUnitPrototype(UT_ENGINEER, MakeSoldier(UT_ENGINEER, Without(DemoActions(), {"jumpin", "die"})));
    Structure* s = structures->CreateStructure(MakeHexCoord(8, 8), STRUCTURE_REPAIR, TEAM_GREEN, false);
    UnitBase* e = battle->Spawn(TEAM_BLUE, UT_ENGINEER, MakeHexCoord(7, 8));
    e->StartCapture(0.25f, 2.0f);
    int step = 0;
    while (step < 400 && !e->StepCaptureStructure(*s))
        ++step;
    EXPECT_EQ(step + 1, 114);
    EXPECT_EQ(e->GetState(), UNIT_DEAD);
    EXPECT_EQ(s->GetTeam(), TEAM_BLUE);

    UnitBase* e2 = battle->Spawn(TEAM_BLUE, UT_ENGINEER, MakeHexCoord(2, 2));
    e2->Die(0, nullptr);
    EXPECT_TRUE(e2->IsDeathFinished());

    // A Trooper without its "bazooka" and with no muzzle effects fires from its model.
    SetUnitPrototype(UT_TROOPER, MakeSoldier(UT_TROOPER, DemoActions(), false));
    SetUnitEffectPrototype(EFFECT_MUZZLE_FLASH_SMALL, nullptr);
    SetUnitEffectPrototype(EFFECT_MUZZLE_EXHAUST, nullptr);
    UnitBase* a = battle->Spawn(TEAM_BLUE, UT_TROOPER, MakeHexCoord(4, 4));
    UnitBase* t = battle->Spawn(TEAM_GREEN, UT_ENGINEER, MakeHexCoord(5, 4));
    ASSERT_TRUE(a->QueueAction(std::make_unique<AttackAction>(t->GetId())));
    ZoomBattles(true);
    const int steps = RunOrders(*a);
    EXPECT_GT(steps, 0);
    EXPECT_LT(steps, 250);
    EXPECT_LT(t->GetHealth(), 1.0f);
}

// Reactions: a hit turns the soldier and plays one of "hit1".."hit3"; "cower", "celebrate" and
// "despair" stay until replaced, other actions give way to "idle" or "bored" when over; death
// is over when "die" has played.
TEST_F(Infantry, ReactionsIdleKeeperAndDeath)
{
    UnitBase* a = battle->Spawn(TEAM_BLUE, UT_TROOPER, MakeHexCoord(4, 4));
    UnitBase* b = battle->Spawn(TEAM_GREEN, UT_GRUNT, MakeHexCoord(4, 5));
    a->SetModelYaw(0);
    a->PlayHitReaction(b);
    // Turned towards the attacker.
    const Vec3 d = b->Fields().position - a->Fields().position;
    EXPECT_EQ(a->GetModelYaw(), int(std::fmod(std::atan2(d.z, d.x) * 57.2957795f + 360.0f, 360.0f)));
    const std::string hit = Action(*a);
    EXPECT_TRUE(hit == "hit1" || hit == "hit2" || hit == "hit3") << hit;
    for (int i = 0; i < 60; ++i)
        battle->Frame(20.0);
    EXPECT_TRUE(Action(*a) == "idle" || Action(*a).rfind("bored", 0) == 0) << Action(*a);

    for (const char* pose : {"cower", "celebrate", "despair"}) {
        if (std::string(pose) == "cower")
            a->Cower(b);
        else
            a->Celebrate(std::string(pose) == "celebrate");
        for (int i = 0; i < 100; ++i)
            battle->Frame(20.0);
        if (std::string(pose) == "cower")
            EXPECT_TRUE(Action(*a) == "cower" || Action(*a) == "cowerloop") << Action(*a);
        else
            EXPECT_EQ(Action(*a), pose);
    }
    // The Grunt's "stoodidle" stays too.
    EXPECT_EQ(Action(*b), "stoodidle");

    a->Die(0, b);
    EXPECT_EQ(a->GetState(), UNIT_DYING);
    EXPECT_EQ(Action(*a), "die");
    int steps = 0;
    while (a->GetState() == UNIT_DYING && steps < 300) {
        Step();
        ++steps;
    }
    EXPECT_EQ(a->GetState(), UNIT_DEAD);
    // "die" lasts 0.9 s.
    EXPECT_GE(steps, 44);
    EXPECT_LE(steps, 47);
}

} // namespace

#ifdef ZYFOR_PROGRAM_DIR
#include "core/DemoArchiveMount.h"
#include "render/RenderTestSupport.h"
#include "scene/ParticleEmitter.h"
#include "scene/SceneSteps.h"

namespace {

// The soldiers from the demo archive's models and effects: the part nodes they fire from are
// found, the muzzle sits at the soldier (not at the origin or far off), and an attack with
// battle zooms on ends through the real actions and emitters.
class InfantryDemo : public RenderEngineTest
{
protected:
    void InstallMoreSteps(EngineSteps& steps) override { InstallSceneSteps(steps); }
    void SetUp() override
    {
        if (!Start())
            GTEST_SKIP() << "no render device";
        {
            DemoArchiveMount archive(ZYFOR_PROGRAM_DIR);
            ASSERT_GE(archive.MountedCount(), 1);
            LoadUnitResources();
        }
        for (UnitType t : kInfantry)
            if (!GetUnitPrototype(t))
                GTEST_SKIP() << "no model for " << t;
        battle = std::make_unique<UnitBattle>();
        costs.SetAll(1.0f);
        battle->level->GetHexGrid().SetCostProvider(&costs);
    }
    void TearDown() override
    {
        if (ProjectileManager* p = GetUnitsHost().GetProjectiles())
            p->Clear();
        battle.reset();
        ReleaseUnitResources();
        RenderEngineTest::TearDown();
    }
    void Step()
    {
        nowMs += 20.0;
        timer->TickTo(nowMs);
        battle->Frame(20.0);
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
            if (Team* team = battle->list->GetTeam(slot))
                for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
                    if (Unit* u = team->GetUnit(i))
                        u->UpdateOrders();
        if (ProjectileManager* p = GetUnitsHost().GetProjectiles())
            p->Step();
        // What drawing the world would do to its emitters.
        UpdateEmitters(battle->world.get());
    }
    static void UpdateEmitters(SceneNode* node)
    {
        if (ParticleEmitter* e = node->GetEmitter())
            UpdateEmitter(node->world, *e, node);
        for (SceneNode* child : node->children)
            UpdateEmitters(child);
    }
    std::unique_ptr<UnitBattle> battle;
    TestCosts costs;
    double nowMs = 0.0;
};

TEST_F(InfantryDemo, SoldiersFireFromTheirModelsAndFinish)
{
    battle->profile.flags = PROFILE_FLAG_BATTLE_ZOOM;
    int column = 1;
    for (UnitType type : {UT_TROOPER, UT_SNIPER, UT_GRENADIER, UT_GRUNT, UT_GENERAL, UT_SUPERSOLDIER}) {
        SCOPED_TRACE(type);
        const char* part = type == UT_TROOPER     ? "bazooka"
                           : type == UT_SNIPER    ? "sniper_rifle"
                           : type == UT_GRUNT     ? "rifle_rifle"
                           : type == UT_GRENADIER ? "grenade"
                                                  : nullptr;
        if (part) {
            EXPECT_NE(FindNodeByExactName(GetUnitPrototype(type), part), nullptr) << part;
        }
        UnitBase* a = battle->Spawn(TEAM_BLUE, type, MakeHexCoord(column, 3));
        UnitBase* t = battle->Spawn(TEAM_GREEN, UT_ENGINEER, MakeHexCoord(column, 4));
        column += 2;
        ASSERT_TRUE(a && t);
        const size_t before = battle->world->children.size();
        ASSERT_TRUE(a->QueueAction(std::make_unique<AttackAction>(t->GetId())));
        bool muzzleChecked = false;
        int steps = 0;
        while (a->GetState() == UNIT_ACTING && steps < 600) {
            Step();
            ++steps;
            // The newest muzzle effect among the world's children (projectiles hang there too).
            SceneNode* effect = nullptr;
            if (battle->world->children.size() > before + 2)
                for (auto it = battle->world->children.rbegin();
                     it != battle->world->children.rend() && !effect; ++it)
                    if ((*it)->GetName().ToBytes().rfind("Particles/Muzzle", 0) == 0)
                        effect = *it;
            if (!muzzleChecked && effect && type != UT_GRENADIER) {
                const Vec3 at = effect->world.row[3];
                const Vec3 p = a->Fields().position;
                EXPECT_LT(std::hypot(at.x - p.x, at.z - p.z), 1.0f);
                EXPECT_GT(at.y - p.y, 0.0f);
                EXPECT_LT(at.y - p.y, 1.0f);
                muzzleChecked = true;
            }
        }
        EXPECT_EQ(a->GetState(), UNIT_IDLE);
        // Well inside the wait limits: the shot was over when its actions and emitters were.
        EXPECT_LT(steps, 200);
        for (int i = 0; i < 200 && GetUnitsHost().GetProjectiles()->IsBusy(); ++i)
            Step();
        EXPECT_LT(t->GetHealth(), 1.0f);
        if (type != UT_GRENADIER) {
            EXPECT_TRUE(muzzleChecked);
        }
    }
}

} // namespace
#endif
