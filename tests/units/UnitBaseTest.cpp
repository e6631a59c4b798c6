// The unit base class in a headless battle: the order runner and its steps, death and its
// effects, ids, team materials and tints, and the overhead display's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

#include "UnitTestSupport.h"
#include "battle/HexCell.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "scene/Camera.h"
#include "units/UnitResources.h"
#include "units/UnitTables.h"

namespace {

// Most tests put their first unit here. kNext lies one column over and takes the second unit when
// a test needs two different map points.
const HexCoord kHex = MakeHexCoord(4, 4);

// Counts the ids that still resolve to a material. The tint test compares the count before and
// after a team change: one tint deleted and one cloned leaves it equal, while a leaked tint would
// raise it by 1.
int LiveMaterials()
{
    int n = 0;
    // Ids start at 1, because 0 is how a unit reports that it has no tint or team material, so the
    // last id equals the table size and the loop must include it.
    for (int id = 1; id <= MaterialTableSize(); ++id)
        n += GetMaterial(id) ? 1 : 0;
    return n;
}
const HexCoord kNext = MakeHexCoord(5, 4);

// An order that counts its steps and is done after a number of them.
class CountingAction : public UnitAction
{
public:
    // The record belongs to the test and not to the order, because the order is handed to the unit
    // as a unique_ptr. The vector has to outlive the queued orders that write to it.
    CountingAction(std::vector<int>& firsts, int steps) : firsts_(firsts), steps_(steps) {}
    // Writes 1 for the call that starts the order and 0 for each later one, then counts down. With
    // steps = 2 the first call records 1 and returns false, and the second records 0 and returns
    // true. A count of 0 or less is done after its first call.
    bool Update(bool first) override
    {
        firsts_.push_back(first ? 1 : 0);
        return --steps_ <= 0;
    }
    int GetKind() const override { return 99; }

private:
    std::vector<int>& firsts_;
    int steps_;
};

// A unit that records the runner's calls into its steps.
class ProbeUnit final : public UnitBase
{
public:
    // The probe is not made by battle.Spawn, so it builds its own model. The call sits in this
    // constructor's body, where the base is complete and log_ is bound, so a virtual call made
    // from here already reaches ProbeUnit's overrides.
    ProbeUnit(Team* team, std::vector<std::string>& log) : UnitBase(team), log_(log)
    {
        BuildModelFromPrototype();
    }
    UnitType GetType() const override { return UT_LIGHT_TANK; }
    void UpdateFlightHeight() override { log_.push_back("flight"); }
    void UpdateIdle() override { log_.push_back("idle"); }
    // log_ is a reference, so this const method can still append to the test's vector. The answer
    // comes from a public flag, which lets the test decide on which step the death ends.
    bool IsDeathFinished() const override
    {
        log_.push_back("death?");
        return deathFinished;
    }
    bool deathFinished = false;

private:
    std::vector<std::string>& log_;
};

// The framework builds a new fixture for each test, so the battle starts fresh every time.
// Prototypes are set through free functions and are not part of the battle, which is why tests
// that install them set them back to null before they end.
class UnitBaseTest : public ::testing::Test
{
protected:
    UnitBattle battle;
};

// Takes one unit through an idle, a waiting and a dying step and compares the whole log each time,
// so an extra call or a changed order fails as surely as a missing one.
TEST_F(UnitBaseTest, RunnerStepsFlightFirstThenIdleOrDying)
{
    std::vector<std::string> log;
    Team& team = battle.TeamOf(TEAM_BLUE);
    auto owned = std::make_unique<ProbeUnit>(&team, log);
    // The raw pointer is taken before the move, because owned is null once AddUnit has the unit
    // and the test still needs to reach it.
    ProbeUnit* probe = owned.get();
    probe->Init(probe->GetMaterialName(), 0);
    team.AddUnit(std::move(owned));

    battle.Steps(1);
    EXPECT_EQ(log, (std::vector<std::string>{"flight", "idle"}));
    // A running wait stops the step after the flight height.
    log.clear();
    probe->StartWaitTimer();
    battle.Steps(1);
    EXPECT_EQ(log, (std::vector<std::string>{"flight"}));
    // The wait is zeroed by hand so that it plays no part in the dying steps that follow.
    probe->Fields().waitTimer = 0.0f;
    log.clear();
    probe->SetState(UNIT_DYING);
    battle.Steps(1);
    // In the dying state the runner asks whether the death is over instead of calling the idle
    // step. While the answer is false the unit stays in UNIT_DYING; the first step that gets true
    // moves it to UNIT_DEAD.
    EXPECT_EQ(log, (std::vector<std::string>{"flight", "death?"}));
    EXPECT_EQ(probe->GetState(), UNIT_DYING);
    probe->deathFinished = true;
    battle.Steps(1);
    EXPECT_EQ(probe->GetState(), UNIT_DEAD);
}

TEST_F(UnitBaseTest, OrdersStartNextStepAndWaitForTheTimer)
{
    UnitBase* u = battle.Spawn(TEAM_BLUE, UT_LIGHT_TANK, kHex);
    ASSERT_NE(u, nullptr);
    std::vector<int> firsts;
    u->QueueAction(std::make_unique<CountingAction>(firsts, 2));
    u->QueueAction(std::make_unique<CountingAction>(firsts, 1));
    // Queueing alone changes the state. The order's first Update comes with the next step, so the
    // record is still empty here.
    EXPECT_EQ(u->GetState(), UNIT_ACTING);
    EXPECT_TRUE(firsts.empty());
    battle.Steps(3);
    // The first order gives 1, 0 and the second gives 1. The second starts on the step right after
    // the first has finished, with no idle step in between, and the unit is idle again within the
    // step that ends the last order.
    EXPECT_EQ(firsts, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(u->GetState(), UNIT_IDLE);

    // The 1.0 s wait in steps of 0.02 s: work resumes on the 51st step.
    firsts.clear();
    u->StartWaitTimer();
    u->QueueAction(std::make_unique<CountingAction>(firsts, 1));
    // 50 steps of 0.02 s use up exactly the 1.0 s wait, so the order queued behind it must not
    // have run yet.
    battle.Steps(50);
    EXPECT_TRUE(firsts.empty());
    battle.Steps(1);
    EXPECT_EQ(firsts.size(), 1u);
}

// Each row sets two separate switches and gives the answer IsBusy must return just after a wait
// was started.
struct WaitCase
{
    uint32_t flags;
    bool fastForward;
    bool busy;
};

TEST_F(UnitBaseTest, BusyClearsTheWaitUnderInstantMovesOrFastForward)
{
    const WaitCase cases[] = {{0, false, true}, {PROFILE_FLAG_INSTANT_MOVE, false, false}, {0, true, false}};
    UnitBase* u = battle.Spawn(TEAM_BLUE, UT_TROOPER, kHex);
    for (const WaitCase& c : cases) {
        battle.profile.flags = c.flags;
        battle.host.fastForward = c.fastForward;
        // The timer is started again for each row, because a row that expects false also expects
        // the timer to be cleared.
        u->StartWaitTimer();
        EXPECT_EQ(u->IsBusy(), c.busy) << c.flags << c.fastForward;
        // IsBusy does more than answer: when it returns false here it has also zeroed the timer.
        // The timer is therefore read after the call and has to agree with the answer.
        EXPECT_EQ(u->Fields().waitTimer > 0.0f, c.busy);
    }
}

TEST_F(UnitBaseTest, IdsFromTwoThreadsNeverRepeat)
{
    // A host of its own makes the first id predictable. Raising the serial above 40 makes 41 the
    // next id.
    UnitsHost fresh;
    EXPECT_EQ(fresh.NextUnitId(), 2);
    fresh.RaiseUnitIdAbove(40);
    EXPECT_EQ(fresh.NextUnitId(), 41);

    // A saved battle's id keeps the serial above it.
    const int saved = GetUnitsHost().NextUnitId() + 50;
    // Creating a unit with a given id also lifts the serial. If NextUnitId gave n, saved is n +
    // 50, and the next unit created with id 0, which asks for a new one, gets n + 51.
    EXPECT_EQ(CreateUnit(UT_GRUNT, nullptr, saved)->GetId(), saved);
    EXPECT_EQ(CreateUnit(UT_GRUNT, nullptr, 0)->GetId(), saved + 1);

    // Each thread fills a vector of its own, so the threads share no container and need no lock
    // around push_back.
    std::vector<int> a, b;
    auto make = [](std::vector<int>& out) {
        for (int i = 0; i < 300; ++i)
            out.push_back(CreateUnit(UT_GRUNT, nullptr, 0)->GetId());
    };
    // std::thread copies its arguments, so std::ref is needed for the ids to land in a. The join
    // has to come before a is read below.
    std::thread other(make, std::ref(a));
    make(b);
    other.join();
    std::set<int> ids(a.begin(), a.end());
    ids.insert(b.begin(), b.end());
    // A set drops duplicates, so one id handed out twice among the 2 x 300 units would leave fewer
    // than 600 entries.
    EXPECT_EQ(ids.size(), 600u);
    EXPECT_GE(*ids.begin(), 2);
}

// The cargo dies with its carrier but adds no blast, scorch or sound of its own. The effect and
// sound counts are taken right after the death and again after the step, and must not have grown.
TEST_F(UnitBaseTest, TransportDyingTakesItsCargoWithoutEffects)
{
    // All three ground blasts get a prototype because the test pins down the number of clones and
    // not which blast is used. An effect without a prototype would make no clone and spoil the
    // count.
    SetUnitEffectPrototype(EFFECT_EXPLOSION_GROUND1, MakeTestPrototype("boom", ""));
    SetUnitEffectPrototype(EFFECT_EXPLOSION_GROUND2, MakeTestPrototype("boom", ""));
    SetUnitEffectPrototype(EFFECT_EXPLOSION_GROUND3, MakeTestPrototype("boom", ""));
    SetUnitEffectPrototype(EFFECT_CHARD, MakeTestPrototype("chard", ""));
    UnitBase* apc = battle.Spawn(TEAM_BLUE, UT_APC, kHex);
    UnitBase* trooper = battle.Spawn(TEAM_BLUE, UT_TROOPER, kHex); // boards the APC
    // The link is held as ids on both sides, cargoId on the carrier and carrierId on the
    // passenger. Both have to be set here and both have to be 0 after the death.
    ASSERT_EQ(apc->Fields().cargoId, trooper->GetId());
    ASSERT_EQ(trooper->GetCarrier(), apc);

    // With 0 the death plays out over steps and the unit is first UNIT_DYING. Other tests pass 1,
    // after which the unit is UNIT_DEAD at once.
    apc->Die(0, nullptr);
    EXPECT_EQ(apc->GetState(), UNIT_DYING);
    EXPECT_EQ(CountUnitEffects(), 2); // scorch and one ground blast
    ASSERT_EQ(battle.host.sounds.size(), 1u);
    EXPECT_GE(battle.host.sounds[0].id, 20);
    EXPECT_LE(battle.host.sounds[0].id, 23);
    // The shake is 0: the death has played out by the next step.
    battle.Steps(1);
    EXPECT_EQ(apc->GetState(), UNIT_DEAD);
    EXPECT_EQ(trooper->GetState(), UNIT_DEAD);
    EXPECT_EQ(apc->Fields().cargoId, 0);
    EXPECT_EQ(trooper->Fields().carrierId, 0);
    EXPECT_EQ(CountUnitEffects(), 2);
    EXPECT_EQ(battle.host.sounds.size(), 1u);
    // One-shot clones without emitters have played out.
    UpdateUnitEffects();
    EXPECT_EQ(CountUnitEffects(), 0);
    // The prototypes outlast the battle, so they are set back to null for the tests that count
    // effects or expect none.
    for (int e : {EFFECT_EXPLOSION_GROUND1, EFFECT_EXPLOSION_GROUND2, EFFECT_EXPLOSION_GROUND3, EFFECT_CHARD})
        SetUnitEffectPrototype(e, nullptr);
}

TEST_F(UnitBaseTest, ACycleOfLinksEnds)
{
    UnitBase* a = battle.Spawn(TEAM_BLUE, UT_FERRY, kHex);
    UnitBase* b = battle.Spawn(TEAM_BLUE, UT_SKYHOOK, kNext);
    UnitBase* c = battle.Spawn(TEAM_BLUE, UT_APC, MakeHexCoord(6, 4));
    // A damaged save: a carries b carries c carries a.
    a->Fields().cargoId = b->GetId(), b->Fields().carrierId = a->GetId();
    b->Fields().cargoId = c->GetId(), c->Fields().carrierId = b->GetId();
    c->Fields().cargoId = a->GetId(), a->Fields().carrierId = c->GetId();
    // A carrier's death passes on to its cargo. If it followed the ids without cutting the links
    // or marking the unit first, it would go from a to b to c and back to a without end, so
    // returning from this call is already part of the test.
    a->Die(1, nullptr);
    for (UnitBase* u : {a, b, c}) {
        EXPECT_EQ(u->GetState(), UNIT_DEAD);
        EXPECT_EQ(u->Fields().cargoId, 0);
        EXPECT_EQ(u->Fields().carrierId, 0);
    }
}

// A killer type of UT_NONE stands for a death without a killer and is passed on as nullptr;
// killerKind is then unused.
struct AchievementCase
{
    UnitType killer;
    int killerKind;
    GameMode mode;
    bool award;
};

TEST_F(UnitBaseTest, BehemothAchievementOnlyForABlueGruntOutsidePassAndPlay)
{
    const AchievementCase cases[] = {
        {UT_GRUNT, TEAM_BLUE, GAME_MODE_CAMPAIGN, true},
        {UT_GRUNT, TEAM_BLUE, GAME_MODE_SKIRMISH, true},
        {UT_GRUNT, TEAM_BLUE, GAME_MODE_PASS_AND_PLAY, false},
        {UT_GRUNT, TEAM_GREEN, GAME_MODE_CAMPAIGN, false},
        {UT_TROOPER, TEAM_BLUE, GAME_MODE_CAMPAIGN, false},
        {UT_NONE, TEAM_BLUE, GAME_MODE_CAMPAIGN, false},
    };
    int row = 0;
    for (const AchievementCase& c : cases) {
        battle.game.mode = c.mode;
        // Cleared for each row, so that an award counted below was given for this row's kill.
        battle.profile.awarded.clear();
        // The case index serves as the column, so each row gets two hexes that no earlier row has
        // used.
        UnitBase* tank = battle.Spawn(TEAM_ENEMY, UT_HEAVY_TANK, MakeHexCoord(row, 1));
        UnitBase* killer =
            c.killer == UT_NONE ? nullptr : battle.Spawn(c.killerKind, c.killer, MakeHexCoord(row, 2));
        tank->Die(0, killer);
        EXPECT_EQ(!battle.profile.awarded.empty(), c.award) << row;
        if (c.award) {
            EXPECT_EQ(battle.profile.awarded[0], ACHIEVEMENT_BEHEMOTH_TAKEDOWN);
        }
        ++row;
    }
}

// Aircraft count as water-capable: landed, they leave no crater either.
struct PlaceCase
{
    UnitType type;
    int terrain;
    bool airborne;
    int effects;  // clones made
    int decals;   // crater decals
    int soundLow; // 0: no sound
    int soundHigh;
};

// A land vehicle leaves a scorch, a blast and a crater even on a river, where only the sound
// changes. Ships and aircraft make the blast alone, and infantry leave nothing. A landed Skyhook
// has the ground sounds of a tank, and in the air it has one of its own.
TEST_F(UnitBaseTest, DeathEffectsByPlace)
{
    for (int e = EFFECT_EXPLOSION_AIR1; e <= EFFECT_CHARD; ++e)
        SetUnitEffectPrototype(e, MakeTestPrototype("effect", ""));
    // The Skyhook keeps the base death; the Fighter and the Bomber crash instead.
    const PlaceCase cases[] = {
        {UT_LIGHT_TANK, TERRAIN_LAND, false, 2, 1, 20, 23},
        {UT_LIGHT_TANK, TERRAIN_RIVER, false, 2, 1, 24, 24},
        {UT_DESTROYER, TERRAIN_SEA, false, 1, 0, 24, 24},
        {UT_SKYHOOK, TERRAIN_LAND, true, 1, 0, 25, 25},
        {UT_SKYHOOK, TERRAIN_LAND, false, 1, 0, 20, 23},
        {UT_TROOPER, TERRAIN_LAND, false, 0, 0, 0, 0},
    };
    int row = 0;
    for (const PlaceCase& c : cases) {
        const HexCoord hex = MakeHexCoord(row + 1, 6);
        // The terrain is set before the spawn, so the unit is placed on the ground the row asks
        // for. The airborne flag is written after it, so the row decides and not what the spawn
        // chose.
        battle.SetTerrain(hex, c.terrain);
        UnitBase* u = battle.Spawn(TEAM_BLUE, c.type, hex);
        u->Fields().airborne = c.airborne ? 1 : 0;
        battle.host.sounds.clear();
        ReleaseUnitEffects();
        // Craters of earlier rows stay on the level, so a row is judged by the difference. By the
        // table the count goes from 0 to 1 in the first row and from 1 to 2 in the second. A slot
        // counts as used when its time or its x is not 0.
        int decalsBefore = 0, decalsAfter = 0;
        for (int s = 0; s < CRATER_DECAL_SLOTS; ++s)
            decalsBefore += battle.level->GetDecal(false, s).time != 0.0f ||
                            battle.level->GetDecal(false, s).position.x != 0.0f;
        u->Die(0, nullptr);
        for (int s = 0; s < CRATER_DECAL_SLOTS; ++s)
            decalsAfter += battle.level->GetDecal(false, s).time != 0.0f ||
                           battle.level->GetDecal(false, s).position.x != 0.0f;
        EXPECT_EQ(CountUnitEffects(), c.effects) << row;
        EXPECT_EQ(decalsAfter - decalsBefore, c.decals) << row;
        if (c.soundLow == 0) {
            EXPECT_TRUE(battle.host.sounds.empty()) << row;
        } else {
            // Exactly one sound is expected. Its id may be anywhere in the closed range, and rows
            // with equal ends, such as 24 and 24, allow one id only.
            ASSERT_EQ(battle.host.sounds.size(), 1u) << row;
            EXPECT_GE(battle.host.sounds[0].id, c.soundLow) << row;
            EXPECT_LE(battle.host.sounds[0].id, c.soundHigh) << row;
        }
        ++row;
    }
    ReleaseUnitEffects();
    for (int e = EFFECT_EXPLOSION_AIR1; e <= EFFECT_CHARD; ++e)
        SetUnitEffectPrototype(e, nullptr);
}

// The shake runs down in frames while the death is checked in steps. Three steps alone leave the
// unit dying, two frames bring the shake to exactly 0, and the next step ends the death and takes
// the model out of the scene.
TEST_F(UnitBaseTest, DyingVehicleWaitsForItsShakeToRunDownInFrames)
{
    UnitBase* u = battle.Spawn(TEAM_BLUE, UT_LIGHT_TANK, kHex);
    u->SetHitShake(0.1f);
    u->Die(0, nullptr);
    battle.Steps(3);
    EXPECT_EQ(u->GetState(), UNIT_DYING);
    battle.Frame(60.0);
    battle.Frame(60.0);
    EXPECT_EQ(u->GetHitShake(), 0.0f);
    battle.Steps(1);
    EXPECT_EQ(u->GetState(), UNIT_DEAD);
    EXPECT_EQ(u->GetModel()->GetParent(), nullptr);
}

TEST_F(UnitBaseTest, MoveSoundStopsOnDeathAndCancel)
{
    UnitBase* u = battle.Spawn(TEAM_BLUE, UT_LIGHT_TANK, kHex);
    u->Fields().waitTimer = 0.0f;
    struct Sounding : UnitBase
    {
        static void Set(UnitBase& u, UnitSoundHandle h) { static_cast<Sounding&>(u).moveSound_ = h; }
    };
    Sounding::Set(*u, 7);
    u->CancelActions();
    // Cancelling stops the sound once and sets the handle back to 0, the value for no sound, so
    // the same handle is not left behind to be stopped again.
    EXPECT_EQ(battle.host.stopped, (std::vector<UnitSoundHandle>{7}));
    EXPECT_EQ(u->GetMoveSound(), 0);
    Sounding::Set(*u, 8);
    u->Die(0, nullptr);
    // The list still holds the 7 from the cancel, so only its last entry is compared.
    EXPECT_EQ(battle.host.stopped.back(), 8);
}

TEST_F(UnitBaseTest, ModelAttachesAndContainsOnlyEnabledNodes)
{
    // The prototype must be in place before the spawn, because the model is built from it then.
    // Without one the unit gets an empty node, as the gate does below.
    SetUnitPrototype(UT_GRUNT, MakeTestPrototype("Grunt", "standardmaterial"));
    UnitBase* u = battle.Spawn(TEAM_BLUE, UT_GRUNT, kHex);
    UnitBase* gate = battle.Spawn(TEAM_NEUTRAL, UT_DOOR, kNext);
    ASSERT_NE(u->GetModel(), nullptr);
    // Spawning builds the model but does not put it into the scene; the next frame attaches it to
    // the world.
    EXPECT_EQ(u->GetModel()->GetParent(), nullptr);
    battle.Frame();
    EXPECT_EQ(u->GetModel()->GetParent(), battle.world.get());
    // The gate's model hangs under the map scene, which a headless level does not have.
    EXPECT_EQ(gate->GetModel()->GetParent(), nullptr);
    SceneNode* body = u->GetModel()->GetChild(0);
    EXPECT_TRUE(u->ContainsNode(body));
    EXPECT_FALSE(u->ContainsNode(nullptr));
    EXPECT_FALSE(u->ContainsNode(gate->GetModel()));
    // Only the enabled flag is cleared and the node stays in the tree. ContainsNode must go by the
    // flag as well as by descent.
    body->flags &= ~uint32_t(NodeFlagEnabled);
    EXPECT_FALSE(u->ContainsNode(body));
    EXPECT_EQ(battle.list->FindUnitByNode(u->GetModel()), u);
    // A type without a prototype shows an empty node.
    EXPECT_EQ(gate->GetModel()->GetType(), NodeTransform);
    EXPECT_EQ(gate->GetModel()->GetChildCount(), 0);
    SetUnitPrototype(UT_GRUNT, nullptr);
}

TEST_F(UnitBaseTest, TeamMaterialsOnePerTypeAndKindAndOneTintPerUnit)
{
    // The Trooper's material has a folder in front of its name and still gets a tint, while the
    // APC's is called something else and gets none.
    SetUnitPrototype(UT_TROOPER, MakeTestPrototype("Trooper", "Units/standardmaterial"));
    SetUnitPrototype(UT_APC, MakeTestPrototype("APC", "other"));
    const int before = MaterialCloneCount();
    UnitBase* a = battle.Spawn(TEAM_BLUE, UT_TROOPER, MakeHexCoord(1, 1));
    UnitBase* b = battle.Spawn(TEAM_BLUE, UT_TROOPER, MakeHexCoord(2, 1));
    UnitBase* c = battle.Spawn(TEAM_GREEN, UT_TROOPER, MakeHexCoord(3, 1));
    // Two team materials, one for blue and one for green Troopers, plus a tint for each of the
    // three units make five clones. The two blue units share a team material but not a tint.
    EXPECT_EQ(MaterialCloneCount() - before, 2 + 3);
    EXPECT_EQ(CountCachedTeamMaterials(), 2);
    EXPECT_EQ(a->GetTeamMaterial(), b->GetTeamMaterial());
    EXPECT_NE(a->GetTeamMaterial(), c->GetTeamMaterial());
    EXPECT_NE(a->GetTintMaterial(), b->GetTintMaterial());
    const Material* blue = GetMaterial(a->GetTeamMaterial());
    ASSERT_NE(blue, nullptr);
    // The model shows the tint where it showed its own material.
    const SceneNode* body = a->GetModel()->GetChild(0);
    EXPECT_EQ(body->swapTo, a->GetTintMaterial());
    EXPECT_EQ(body->swapFrom, body->material);

    // A new team deletes the old tint before the new clone.
    const int live = LiveMaterials();
    a->SetTeam(&battle.TeamOf(TEAM_GREEN));
    // The old tint is gone and one new tint has come, so the number of live materials is
    // unchanged. The green Trooper material was already cached for c, so the cache stays at two.
    EXPECT_EQ(LiveMaterials(), live);
    EXPECT_EQ(a->GetTeamMaterial(), c->GetTeamMaterial());
    EXPECT_EQ(CountCachedTeamMaterials(), 2);

    // A model without the material gets no tint at all.
    UnitBase* apc = battle.Spawn(TEAM_BLUE, UT_APC, MakeHexCoord(4, 1));
    EXPECT_EQ(apc->GetTintMaterial(), 0);
    EXPECT_EQ(apc->GetTeamMaterial(), 0);
    battle.Frame();

    // A purge that frees a tint first, its id taken again: the unit leaves the newcomer alone.
    const int purged = c->GetTintMaterial();
    DeleteMaterial(purged);
    const int newcomer = NewMaterial("newcomer", 0, 0, 0, 0);
    c->Die(1, nullptr);
    // Die(1, ...) has made the unit dead at once, so it is removed here. If its tint were deleted
    // by id alone, the newcomer would go with it.
    battle.list->RemoveDeadUnits();
    EXPECT_NE(GetMaterial(newcomer), nullptr);

    // The id is read while b still exists. The cache is emptied before the units are destroyed, to
    // show that a unit's own tint is still released after the shared materials are gone.
    const int tint = b->GetTintMaterial();
    ClearTeamMaterialCache();
    EXPECT_EQ(CountCachedTeamMaterials(), 0);
    battle.list->Destroy();
    EXPECT_EQ(GetMaterial(tint), nullptr);
    SetUnitPrototype(UT_TROOPER, nullptr);
    SetUnitPrototype(UT_APC, nullptr);
}

// A row gives the state of one unit on one turn and a code for the look it must get. The code is
// read by the switch in the test.
struct TintCase
{
    const char* what;
    UnitType type;
    int kind;    // the unit's team
    int current; // the team whose turn it is
    float wait;
    int highlight;
    int showOdds;
    int attacks;
    int expect; // 0 plain team colour on the team material, 1 flash, 2 black, 3 dimmed, 4 pulse
};

// The rows also settle which look wins. The flash row sets the wait, the highlight and an attack
// together and expects the flash, so the flash comes before both the black highlight and the
// dimming.
TEST_F(UnitBaseTest, TintsInTheirOrder)
{
    SetUnitPrototype(UT_TROOPER, MakeTestPrototype("Trooper", "standardmaterial"));
    SetUnitPrototype(UT_ENGINEER, MakeTestPrototype("Engineer", "standardmaterial"));
    const TintCase cases[] = {
        {"plain", UT_TROOPER, TEAM_BLUE, TEAM_BLUE, 0.0f, 0, 0, 0, 0},
        {"flash", UT_TROOPER, TEAM_BLUE, TEAM_BLUE, 0.5f, 1, 0, 1, 1},
        {"steady highlight", UT_TROOPER, TEAM_BLUE, TEAM_BLUE, 0.0f, 1, 0, 0, 2},
        {"attacked", UT_TROOPER, TEAM_BLUE, TEAM_BLUE, 0.0f, 0, 0, 1, 3},
        {"attacked, not its turn", UT_TROOPER, TEAM_BLUE, TEAM_ENEMY, 0.0f, 0, 0, 1, 0},
        {"engineer never dimmed", UT_ENGINEER, TEAM_BLUE, TEAM_BLUE, 0.0f, 0, 0, 1, 0},
        {"enemy dimming is not shown", UT_TROOPER, TEAM_ENEMY, TEAM_ENEMY, 0.0f, 0, 0, 1, 0},
        {"odds on an enemy", UT_TROOPER, TEAM_ENEMY, TEAM_BLUE, 0.0f, 0, 1, 0, 4},
        {"no odds tint on a human side", UT_TROOPER, TEAM_GREEN, TEAM_BLUE, 0.0f, 0, 1, 0, 0},
        {"no odds tint in a computer turn", UT_TROOPER, TEAM_ENEMY, TEAM_ENEMY, 0.0f, 0, 1, 0, 0},
    };
    int row = 0;
    for (const TintCase& c : cases) {
        UnitBase* u = battle.Spawn(c.kind, c.type, MakeHexCoord(row % 12, 8 + row / 12));
        battle.SetCurrent(c.current);
        u->Fields().waitTimer = c.wait;
        u->SetHighlight(c.highlight);
        u->Fields().showOdds = c.showOdds;
        u->Fields().actionsTaken = c.attacks;
        // The tint is worked out by a direct call and not through a frame, after every field it
        // depends on has been written over.
        u->UpdateTint();
        const ArgbColour team = GetTeamColour(c.kind);
        const SceneNode* body = u->GetModel()->GetChild(0);
        switch (c.expect) {
        case 0:
            EXPECT_EQ(u->GetTintColour(), team) << c.what;
            // The plain look shows the shared team material. The unit's own tint material is put
            // in only when its colour differs from the team's.
            EXPECT_EQ(body->swapTo, u->GetTeamMaterial()) << c.what;
            break;
        case 1:
            // Half way through the flash window: a quarter of u cubed towards white.
            EXPECT_NE(u->GetTintColour(), team) << c.what;
            EXPECT_EQ(body->swapTo, u->GetTintMaterial()) << c.what;
            break;
        case 2:
            EXPECT_EQ(u->GetTintColour(), 0xFF000000u) << c.what;
            break;
        case 3:
            EXPECT_EQ(u->GetTintColour(), ScaleArgb(team, 64)) << c.what;
            EXPECT_EQ(body->swapTo, u->GetTintMaterial()) << c.what;
            // The material keeps colours as floats from 0 to 1 and the tint is packed in bytes, so
            // a red byte of 51 must read as 51 / 255 = 0.2. This shows that the colour reached the
            // material and not just the unit's field.
            EXPECT_EQ(GetMaterial(u->GetTintMaterial())->colours[0].r,
                      float(ArgbRed(ScaleArgb(team, 64))) / 255.0f)
                << c.what;
            break;
        case 4:
            // The pulse at 0 shows the team colour at half alpha.
            EXPECT_EQ(u->GetTintColour(), (team & 0x00FFFFFFu) | 0x80000000u) << c.what;
            EXPECT_EQ(body->swapTo, u->GetTintMaterial()) << c.what;
            break;
        }
        ++row;
    }
    SetUnitPrototype(UT_TROOPER, nullptr);
    SetUnitPrototype(UT_ENGINEER, nullptr);
}

// A camera over the map looking straight down at a hex.
struct DownCamera
{
    // The camera hangs 20 above the target and looks along -Y. The up vector is Z because it must
    // not be parallel to the view. The target then falls in the middle of the 960 x 640 view, at
    // (480, 320).
    explicit DownCamera(const Vec3& target) : camera(IntRect{0, 0, 960, 640}, 0.0f, 0.5f, 200.0f)
    {
        Matrix4 pose = BasisFromDirectionAndUp(AxisZ, Vec3(0.0f, -1.0f, 0.0f));
        pose.row[3].Set(target.x, target.y + 20.0f, target.z);
        camera.GetView()->SetPose(pose);
        // Comes after SetPose, so that the camera is brought up to date from the new pose.
        camera.Update();
    }
    SkyCamera camera;
};

struct HudCase
{
    const char* what;
    GameMode mode;
    int kind;
    int current;
    int showOdds;
    bool visible;
    bool oddsBox;
    bool bars;
};

// Nothing is shown in a computer turn. The odds box needs showOdds and a suitable target: a
// computer side in a campaign, or the team not on turn in pass-and-play. A human ally in a
// campaign and the team on turn get bars only.
TEST_F(UnitBaseTest, HudRecordsByTurnModeAndSide)
{
    const HudCase cases[] = {
        {"computer turn", GAME_MODE_CAMPAIGN, TEAM_BLUE, TEAM_ENEMY, 1, false, false, false},
        {"enemy in a campaign", GAME_MODE_CAMPAIGN, TEAM_ENEMY, TEAM_BLUE, 1, true, true, true},
        {"human unit in a campaign", GAME_MODE_CAMPAIGN, TEAM_GREEN, TEAM_BLUE, 1, true, false, true},
        {"current team in a skirmish", GAME_MODE_SKIRMISH, TEAM_BLUE, TEAM_BLUE, 1, true, false, true},
        {"other team in pass-and-play", GAME_MODE_PASS_AND_PLAY, TEAM_GREEN, TEAM_BLUE, 1, true, true, true},
        {"no odds asked", GAME_MODE_CAMPAIGN, TEAM_ENEMY, TEAM_BLUE, 0, true, false, true},
    };
    UnitBase* attacker = battle.Spawn(TEAM_BLUE, UT_LIGHT_TANK, kNext);
    for (const HudCase& c : cases) {
        battle.game.mode = c.mode;
        UnitBase* u = battle.Spawn(c.kind, UT_LIGHT_TANK, kHex);
        battle.SetCurrent(c.current);
        // The camera is aimed at the unit's top point, since that is the point the record places
        // on the screen. The view lives for one pass of the loop, so the host's pointer to it is
        // set back to null before the pass ends.
        DownCamera view(u->GetTopPosition());
        battle.host.camera = &view.camera;
        u->Fields().showOdds = c.showOdds;
        struct Odds : UnitBase
        {
            static void Set(UnitBase& u, int v) { static_cast<Odds&>(u).oddsPercent_ = v; }
        };
        Odds::Set(*u, c.showOdds ? 40 : 0);
        const UnitHudRecord r = u->BuildHudRecord();
        EXPECT_EQ(r.visible, c.visible) << c.what;
        EXPECT_EQ(r.oddsBox, c.oddsBox) << c.what;
        EXPECT_EQ(r.bars, c.bars) << c.what;
        if (r.visible) {
            // The top point is in the middle of the view.
            EXPECT_NEAR(r.x, 480, 1) << c.what;
            EXPECT_NEAR(r.y, 320, 1) << c.what;
            // The offsets are taken from the record's own x and y, as the projected point may be a
            // pixel off. At (480, 320) the health frame starts at (460, 348) and the odds box at
            // (433, 296).
            EXPECT_EQ(r.healthFrame.x, r.x - 20);
            EXPECT_EQ(r.healthFrame.y, r.y + 28);
            EXPECT_EQ(r.healthRect.width, 36);
        }
        if (r.oddsBox) {
            EXPECT_EQ(r.oddsRect.x, r.x - 47);
            EXPECT_EQ(r.oddsRect.y, r.y - 24);
            EXPECT_EQ(r.oddsRect.width, 95);
            EXPECT_EQ(r.oddsPercent, 40);
        }
        battle.host.camera = nullptr;
        // The unit is dead at once rather than dying, and the next row puts its own unit on the
        // same hex.
        u->Die(1, nullptr);
    }
    (void)attacker;
}

struct WarningCase
{
    UnitType type;
    float health;
    float fuel;
    int ammo;
    int promotion;
    bool fuelIcon, fuelRed, ammoIcon, ammoRed, star;
    int healthWidth;
};

// The health bar is 36 wide at full health, so 0.5 gives 18 and 0.25 gives 9. Fuel of 12 out of 60
// shows the icon and 2.4 turns it red; for ammo, 1 out of 6 shows it and 0 turns it red. The
// Trooper has no fuel or ammo maximum, so its zeros warn of nothing.
TEST_F(UnitBaseTest, HudBarsStarAndSupplyWarnings)
{
    // Vehicles: fuel 60, ammo 6; infantry: neither.
    const WarningCase cases[] = {
        {UT_APC, 1.0f, 60.0f, 6, 0, false, false, false, false, false, 36},
        {UT_APC, 0.5f, 12.0f, 6, 1, true, false, false, false, true, 18},
        {UT_APC, 0.5f, 2.4f, 6, 2, true, true, false, false, true, 18},
        {UT_LIGHT_TANK, 0.25f, 60.0f, 1, 0, false, false, true, false, false, 9},
        {UT_LIGHT_TANK, 1.0f, 60.0f, 0, 0, false, false, true, true, false, 36},
        {UT_TROOPER, 0.0f, 0.0f, 0, 0, false, false, false, false, false, 0},
    };
    battle.SetCurrent(TEAM_BLUE);
    for (const WarningCase& c : cases) {
        UnitBase* u = battle.Spawn(TEAM_BLUE, c.type, kHex);
        DownCamera view(u->GetTopPosition());
        battle.host.camera = &view.camera;
        u->Fields().health = c.health;
        u->Fields().fuel = c.fuel;
        u->Fields().ammo = c.ammo;
        u->Fields().promotion = c.promotion;
        const UnitHudRecord r = u->BuildHudRecord();
        ASSERT_TRUE(r.visible);
        EXPECT_EQ(r.fuelIcon, c.fuelIcon) << c.type << " " << c.fuel;
        EXPECT_EQ(r.fuelRed, c.fuelRed) << c.type << " " << c.fuel;
        EXPECT_EQ(r.ammoIcon, c.ammoIcon) << c.type << " " << c.ammo;
        EXPECT_EQ(r.ammoRed, c.ammoRed) << c.type << " " << c.ammo;
        EXPECT_EQ(r.star, c.star);
        if (c.star) {
            // The star images lie 32 apart in one row: promotion 1 reads from x = 224 and
            // promotion 2 from x = 256.
            EXPECT_EQ(r.starSource.x, 192 + 32 * c.promotion);
            EXPECT_EQ(r.starSource.y, 120);
        }
        // At health 0 there is no bar at all, so the width is compared only when a bar is drawn.
        EXPECT_EQ(r.healthBar, c.healthWidth > 0);
        if (r.healthBar) {
            EXPECT_EQ(r.healthRect.width, c.healthWidth);
        }
        // A unit of a human side sees warnings only in a human turn.
        battle.SetCurrent(TEAM_ENEMY);
        EXPECT_FALSE(u->BuildHudRecord().visible);
        // The turn goes back to blue, because the next row expects a visible record.
        battle.SetCurrent(TEAM_BLUE);
        battle.host.camera = nullptr;
        u->Die(1, nullptr);
    }
    UnitBase* u = battle.Spawn(TEAM_BLUE, UT_TROOPER, kHex);
    EXPECT_FALSE(u->BuildHudRecord().visible); // no camera, nothing drawn
}

TEST_F(UnitBaseTest, ResourcesFallBackWhenTheFilesAreMissing)
{
    // No resource file can be read here, so each getter has to give its fallback. The load also
    // replaces the tables the other tests rely on, which is why the test tables are loaded again
    // at the end.
    LoadUnitResources();
    for (int t = UT_TROOPER; t <= UT_DOOR; ++t)
        EXPECT_EQ(GetUnitPrototype(t), nullptr);
    for (int e = 0; e < UNIT_EFFECT_COUNT; ++e)
        EXPECT_EQ(GetUnitEffectPrototype(e), nullptr);
    EXPECT_EQ(GetFlareTemplate(), nullptr);
    EXPECT_EQ(SpawnUnitEffect(EFFECT_CHARD, battle.world.get(), Vec3()), nullptr);
    // Paths and the one-shot flag are known without any file, so they keep their values while the
    // prototypes are null.
    EXPECT_STREQ(GetUnitEffectPath(EFFECT_COMBO_FLARE), "Particles/ComboFlare");
    EXPECT_FALSE(IsOneShotUnitEffect(EFFECT_COMBO_FLARE));
    EXPECT_TRUE(IsOneShotUnitEffect(EFFECT_FIREWORKS_YELLOW));
    EXPECT_STREQ(GetUnitModelPath(UT_SKYHOOK), "Units/TransportChopper/Unit");
    // Without a string table every text is the missing-key text.
    EXPECT_EQ(GetUnitTypeDescription(UT_DOOR).ToBytes(), "No String");
    EXPECT_EQ(GetUnitTypeName(0).ToBytes(), "");
    // The tables could not be read either: all zero, yet a hex is walked in at least a step.
    EXPECT_EQ(GetBasicParams(UT_TROOPER)->movePoints, 0.0f);
    EXPECT_EQ(GetBasicParams(UT_TROOPER)->stepsPerHex, 1);
    // A unit can still be created with empty tables and no prototype; its model is a node without
    // children.
    UnitBase* u = battle.Spawn(TEAM_BLUE, UT_SNIPER, kHex);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->GetModel()->GetChildCount(), 0);
    ReleaseUnitResources();
    LoadTestUnitTables();
}

TEST_F(UnitBaseTest, TopPointAndTurning)
{
    UnitBase* a = battle.Spawn(TEAM_BLUE, UT_TROOPER, kHex);
    UnitBase* b = battle.Spawn(TEAM_BLUE, UT_TROOPER, kHex);
    const Vec3 p = a->Fields().position;
    EXPECT_FLOAT_EQ(a->GetTopPosition().y, p.y + 0.3f);
    // Turning towards a unit on the same point changes nothing.
    const int yaw = a->GetModelYaw();
    a->TurnTo(*b);
    EXPECT_EQ(a->GetModelYaw(), yaw);
    UnitBase* c = battle.Spawn(TEAM_BLUE, UT_TROOPER, kNext);
    a->TurnTo(*c);
    const Vec2 d = c->GetMapPoint() - a->GetMapPoint();
    // atan2 gives -180 to 180 degrees. Adding 360 and taking the remainder brings that into 0 to
    // 360, so -90 becomes 270. The yaw is a whole number, hence the tolerance of one degree.
    EXPECT_NEAR(a->GetModelYaw(), int(std::fmod(std::atan2(d.y, d.x) * 57.2957795f + 360.0f, 360.0f)), 1);
    battle.host.zoom = true;
    // TurnToFace refuses while the host's zoom is on and reports it by returning false.
    EXPECT_FALSE(a->TurnToFace(*c));
    battle.host.zoom = false;
    EXPECT_TRUE(a->TurnToFace(*c));
    // Facings from saves and scripts stay 0..5.
    a->SetFacing(9);
    // A facing out of range becomes 0. It is neither wrapped, which would give 3, nor clamped to
    // 5.
    EXPECT_EQ(a->GetFacing(), 0);
}

// The frame moves a model to its unit's place without losing the way it faces, and effects
// spawn at their point still turned to stand up.
TEST_F(UnitBaseTest, FramesAndEffectsKeepTheirTurnAtTheirPlace)
{
    UnitBase* a = battle.Spawn(TEAM_BLUE, UT_TROOPER, kHex);
    UnitBase* c = battle.Spawn(TEAM_BLUE, UT_TROOPER, kNext);
    a->TurnTo(*c);
    battle.Frame();
    const Matrix4& m = a->GetModel()->local;
    // The yaw is an angle on the map and the model turns by 270 degrees minus it. A yaw of 0 is a
    // turn of 270 degrees, whose row 0 is (0, 0, 1).
    const float yaw = (270.0f - float(a->GetModelYaw())) * 3.14159265f / 180.0f;
    // A turn about Y by the yaw: row 0 is (cos, 0, -sin).
    EXPECT_NEAR(m.row[0].x, std::cos(yaw), 1e-4f);
    EXPECT_NEAR(m.row[0].z, -std::sin(yaw), 1e-4f);
    // Row 3 holds the translation. It must be the unit's position as it stands, unaffected by the
    // turn in the rows above it.
    EXPECT_NEAR(m.row[3].x, a->Fields().position.x, 1e-4f);
    EXPECT_NEAR(m.row[3].z, a->Fields().position.z, 1e-4f);

    SetUnitEffectPrototype(EFFECT_UNIT_BUILD, MakeTestPrototype("build", ""));
    SceneNode* effect = SpawnUnitEffect(EFFECT_UNIT_BUILD, battle.effects.get(), Vec3{1.0f, 2.0f, 3.0f});
    ASSERT_NE(effect, nullptr);
    // Turned a quarter about X: the node's Y axis lies along Z, no longer along Y.
    EXPECT_NEAR(std::fabs(effect->local.row[1].z), 1.0f, 1e-4f);
    EXPECT_NEAR(effect->local.row[1].y, 0.0f, 1e-4f);
    // The quarter turn must not be applied to the spawn point, so x and z come out as they were
    // given.
    EXPECT_FLOAT_EQ(effect->local.row[3].x, 1.0f);
    EXPECT_FLOAT_EQ(effect->local.row[3].z, 3.0f);
    SetUnitEffectPrototype(EFFECT_UNIT_BUILD, nullptr);
}

} // namespace

namespace {

// A bought unit exists in its team before it is on the map. Deploy makes it idle, sets an aircraft
// flying, takes the price, and plays one effect and one sound. A second Deploy must change
// nothing.
TEST_F(UnitBaseTest, DeployPlacesABoughtUnitAndPaysForIt)
{
    SetUnitEffectPrototype(EFFECT_UNIT_BUILD, MakeTestPrototype("build", ""));
    Team& enemy = battle.TeamOf(TEAM_ENEMY);
    AddTeamCash(enemy, 1000);
    // The call returns an id and not a pointer, so the unit is looked up in its team.
    const int id = enemy.CreateUnplacedUnit(UT_FIGHTER, kHex);
    UnitBase* u = static_cast<UnitBase*>(enemy.FindUnitById(id));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->GetState(), UNIT_UNPLACED);
    battle.Frame();
    EXPECT_EQ(u->GetModel()->GetParent(), nullptr); // not on the map yet
    u->Deploy();
    EXPECT_EQ(u->GetState(), UNIT_IDLE);
    EXPECT_EQ(u->Fields().airborne, 1);
    EXPECT_EQ(u->Fields().groundHeight, u->Fields().position.y);
    EXPECT_EQ(enemy.GetCash(), 1000 - GetBasicParams(UT_FIGHTER)->price);
    EXPECT_EQ(CountUnitEffects(), 1);
    ASSERT_FALSE(battle.host.sounds.empty());
    EXPECT_EQ(battle.host.sounds.back().id, 35);
    // Only an unplaced unit deploys.
    u->Deploy();
    // The same sum as before: the price has not been taken twice.
    EXPECT_EQ(enemy.GetCash(), 1000 - GetBasicParams(UT_FIGHTER)->price);
    ReleaseUnitEffects();
    SetUnitEffectPrototype(EFFECT_UNIT_BUILD, nullptr);
}

} // namespace
