// Walking, flight height, loading and cargo, supplies and layers on real units in a small
// battle, driven step by step with a test clock for the animations.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "UnitTestWorld.h"

using namespace unitworld;

namespace {

const char* const kAnim = "[ACTION]\nrun\nloop\n0-3,0.02\n"
                          "[ACTION]\njump\nhold\n0-9,0.02\n"
                          "[ACTION]\nembark\nhold\n0-4,0.02\n"
                          "[ACTION]\ndrive\nloop\n0,0.1\n"
                          "[ACTION]\ndangle\nloop\n0,0.1\n"
                          "[ACTION]\nidle\nloop\n0,0.1\n";

// What a move order does before the first step: the route copied in, the fill's move points
// on the main layer, the walk's start noted.
void StartWalk(UnitWorld& w, UnitBase& u, std::initializer_list<int> directions, float movePoints,
               float fill = 5.0f)
{
    Route& r = u.GetRoute();
    r.Clear();
    r.start = u.Fields().hex;
    for (int d : directions)
        r.directions[r.stepCount++] = d;
    w.Grid().MainLayer().FillMovePoints(fill);
    u.SetMovePoints(movePoints);
    u.Fields().moveStartPoints = movePoints;
    u.Fields().moveStep = 0;
    u.SetState(UNIT_ACTING);
}

// Fixed steps (the clock moving on by one each) until the unit leaves its hex; 0 when it does
// not within the limit.
int StepsToNextHex(UnitWorld& w, UnitBase& u, int limit = 400)
{
    const HexCoord start = u.Fields().hex;
    for (int step = 1; step <= limit; ++step) {
        w.clock.TickTo(w.clock.nowMs + 20.0);
        u.UpdateMove();
        if (u.Fields().hex != start)
            return step;
    }
    return 0;
}

TEST(UnitMovement, HexStepLengths)
{
    struct Case
    {
        const char* what;
        bool animated;
        UnitType type;
        uint32_t profileFlags;
        bool fastForward;
        int scripted;
        int steps;
    } cases[] = {
        {"a tank starting its run", true, UT_LIGHT_TANK, 0, false, 0, 9},
        {"a tank without animations", false, UT_LIGHT_TANK, 0, false, 0, 10},
        {"infantry", false, UT_TROOPER, 0, false, 0, 15},
        {"instant moves", false, UT_LIGHT_TANK, PROFILE_FLAG_INSTANT_MOVE, false, 0, 1},
        {"instant moves, running", true, UT_LIGHT_TANK, PROFILE_FLAG_INSTANT_MOVE, false, 0, 1},
        {"fast-forward", false, UT_LIGHT_TANK, 0, true, 0, 1},
        {"instant moves, scripted", false, UT_LIGHT_TANK, PROFILE_FLAG_INSTANT_MOVE, false, 1, 10},
    };
    for (const Case& c : cases) {
        UnitWorld w;
        w.profile.flags = c.profileFlags;
        w.host.fastForward = c.fastForward;
        UnitBase* u = c.animated ? AddAnimated(w, TEAM_BLUE, c.type, MakeHexCoord(2, 3), kAnim)
                                 : w.Spawn(TEAM_BLUE, c.type, 2, 3);
        ASSERT_NE(u, nullptr);
        u->SetScripted(c.scripted);
        StartWalk(w, *u, {3, 3}, 5.0f);
        EXPECT_EQ(StepsToNextHex(w, *u), c.steps) << c.what;
        EXPECT_EQ(u->Fields().hex, MakeHexCoord(2, 4)) << c.what;
        EXPECT_EQ(u->GetRoute().cursor, 1);
        EXPECT_EQ(u->Fields().moveStep, 0);
        // The walk goes on with the next step.
        EXPECT_FALSE(u->IsMoveDone()) << c.what;
    }
}

TEST(UnitMovement, WalkingOverTheLandAndIntoTheRiver)
{
    UnitWorld w;
    // A vehicle walks along the hex, its model turned and placed as it goes.
    UnitBase* tank = w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 2, 3);
    const Vec3 from = w.Grid().HexToWorldOnSurface(MakeHexCoord(2, 3));
    const Vec2 to = HexToWorld(MakeHexCoord(2, 4));
    StartWalk(w, *tank, {3}, 5.0f);
    tank->UpdateMove();
    EXPECT_FLOAT_EQ(tank->Fields().position.x, from.x + (to.x - from.x) / 10.0f);
    EXPECT_FLOAT_EQ(tank->Fields().position.z, from.z + (to.y - from.z) / 10.0f);
    EXPECT_EQ(tank->GetFacing(), 3);
    EXPECT_EQ(tank->GetModelYaw(), RoundAngleTo5(DirectionToAngle(3)));
    ASSERT_NE(tank->GetModel(), nullptr);
    EXPECT_FLOAT_EQ(tank->GetModel()->local.row[3].x, tank->Fields().position.x);
    ASSERT_FALSE(w.host.sounds.empty());
    EXPECT_EQ(w.host.sounds[0], std::make_pair(27, true));

    // Infantry stepping from land onto the river jumps, though the levels are equal.
    AnimatedUnit* trooper = AddAnimated(w, TEAM_BLUE, UT_TROOPER, MakeHexCoord(4, 8), kAnim);
    ASSERT_NE(trooper, nullptr);
    w.host.speech.clear();
    w.host.sounds.clear();
    StartWalk(w, *trooper, {1}, 3.0f);
    const int steps = StepsToNextHex(w, *trooper);
    EXPECT_GT(steps, 5);
    EXPECT_LT(steps, 30);
    EXPECT_EQ(trooper->Fields().hex, MakeHexCoord(5, 8));
    EXPECT_FALSE(trooper->IsJumping());
    ASSERT_EQ(w.host.speech.size(), 1u);
    EXPECT_LE(w.host.speech[0].first, 3);
    EXPECT_FLOAT_EQ(trooper->Fields().position.y, w.Grid().HexToWorldOnSurface(MakeHexCoord(5, 8)).y - 0.2f);
    // The splash, and no engine sound: the jump started none.
    EXPECT_NE(std::find(w.host.sounds.begin(), w.host.sounds.end(), std::make_pair(38, false)),
              w.host.sounds.end());
    // The route ends there; the move is over.
    EXPECT_TRUE(trooper->IsMoveDone());

    // With instant moves the jump ends in the step that starts it.
    w.profile.flags = PROFILE_FLAG_INSTANT_MOVE;
    AnimatedUnit* quick = AddAnimated(w, TEAM_BLUE, UT_TROOPER, MakeHexCoord(4, 6), kAnim);
    StartWalk(w, *quick, {1}, 3.0f);
    EXPECT_EQ(StepsToNextHex(w, *quick), 1);
    EXPECT_FALSE(quick->IsJumping());
    w.profile.flags = 0;

    // Without animations the same step is walked, not jumped.
    UnitBase* plain = w.Spawn(TEAM_BLUE, UT_TROOPER, 4, 10);
    StartWalk(w, *plain, {1}, 3.0f);
    EXPECT_EQ(StepsToNextHex(w, *plain), 15);
    EXPECT_FALSE(plain->IsJumping());
}

TEST(UnitMovement, MoveEndsOnTheFillAndChargesFuel)
{
    UnitWorld w;
    UnitBase* tank = w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 2, 3);
    tank->SetFuel(3.0f);
    StartWalk(w, *tank, {3, 3, 3}, 5.0f, 0.5f);
    EXPECT_EQ(StepsToNextHex(w, *tank), 10);
    // A fill value below 1 leaves no move points, which ends the move.
    EXPECT_EQ(tank->GetMovePoints(), 0.0f);
    EXPECT_TRUE(tank->IsMoveDone());
    EXPECT_EQ(tank->Fields().fuel, 0.0f); // 5 used, not below 0
    EXPECT_EQ(tank->GetMaxMovePoints(), 0.0f);
    ASSERT_EQ(w.host.faded.size(), 1u);
    EXPECT_EQ(tank->GetMoveSound(), 0);
    EXPECT_EQ(w.host.sounds.back(), std::make_pair(28, false));
    // Nothing more happens however often it is stepped.
    const Vec3 at = tank->Fields().position;
    const size_t sounds = w.host.sounds.size();
    for (int i = 0; i < 5; ++i)
        tank->UpdateMove();
    EXPECT_EQ(tank->Fields().position.x, at.x);
    EXPECT_EQ(w.host.sounds.size(), sounds);

    // A scripted unit ignores the fill and walks on.
    UnitBase* scripted = w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 7, 3);
    scripted->SetScripted(1);
    StartWalk(w, *scripted, {3, 3}, 5.0f, 0.0f);
    StepsToNextHex(w, *scripted);
    EXPECT_EQ(scripted->GetMovePoints(), 5.0f);
    EXPECT_FALSE(scripted->IsMoveDone());
    EXPECT_EQ(scripted->Fields().fuel, GetBasicParams(UT_LIGHT_TANK)->maxFuel);
}

TEST(UnitMovement, AMoveThatIsOverStartsNoStep)
{
    struct Case
    {
        const char* what;
        int steps;
        float movePoints;
        UnitState state;
    } cases[] = {
        {"a route without steps", 0, 5.0f, UNIT_ACTING},
        {"no move points left", 2, 0.0f, UNIT_ACTING},
        {"an idle unit", 2, 5.0f, UNIT_IDLE},
    };
    for (const Case& c : cases) {
        UnitWorld w;
        UnitBase* tank = w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 2, 3);
        tank->SetFacing(1);
        StartWalk(w, *tank, {}, c.movePoints);
        tank->GetRoute().stepCount = c.steps;
        tank->SetState(c.state);
        const Vec3 at = tank->Fields().position;
        for (int i = 0; i < 3; ++i)
            tank->UpdateMove();
        EXPECT_EQ(tank->Fields().position.x, at.x) << c.what;
        EXPECT_EQ(tank->GetFacing(), 1) << c.what;
        EXPECT_TRUE(w.host.sounds.empty()) << c.what;
        EXPECT_EQ(tank->GetMoveSound(), 0) << c.what;
    }
}

TEST(UnitMovement, FlightHeightEases)
{
    UnitWorld w;
    UnitBase* fighter = w.Spawn(TEAM_BLUE, UT_FIGHTER, 6, 6);
    const HexCoord hex = MakeHexCoord(6, 6);
    ASSERT_EQ(fighter->Fields().airborne, 1);
    const float h0 = fighter->Fields().groundHeight;
    EXPECT_EQ(h0, fighter->Fields().position.y); // the take-off height
    const float flying = w.Grid().GetStandHeight(hex, true);
    fighter->UpdateFlightHeight();
    EXPECT_FLOAT_EQ(fighter->Fields().groundHeight, h0 + (flying - h0) * 0.1f);
    for (int i = 0; i < 200; ++i)
        fighter->UpdateFlightHeight();
    EXPECT_NEAR(fighter->Fields().groundHeight, flying, 1e-4f);
    // Landing eases it back to the ground.
    fighter->SetAirborne(0);
    const float up = fighter->Fields().groundHeight;
    fighter->UpdateFlightHeight();
    EXPECT_FLOAT_EQ(fighter->Fields().groundHeight, up + (w.Grid().GetStandHeight(hex, false) - up) * 0.1f);
    // Not while loading or dying; nothing for ground units.
    fighter->SetLoadState(UNIT_LOAD_DROP_DESCEND);
    const float held = fighter->Fields().groundHeight;
    fighter->UpdateFlightHeight();
    EXPECT_EQ(fighter->Fields().groundHeight, held);
    fighter->SetLoadState(UNIT_LOAD_NONE);
    fighter->SetState(UNIT_DYING);
    fighter->UpdateFlightHeight();
    EXPECT_EQ(fighter->Fields().groundHeight, held);
    UnitBase* tank = w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 2, 2);
    tank->Fields().groundHeight = 3.0f;
    tank->UpdateFlightHeight();
    EXPECT_EQ(tank->Fields().groundHeight, 3.0f);
    // A second take-off keeps the first one's height.
    UnitBase* skyhook = w.Spawn(TEAM_BLUE, UT_SKYHOOK, 8, 8);
    const float first = skyhook->Fields().groundHeight;
    skyhook->Fields().position.y += 2.0f;
    skyhook->SetAirborne(1);
    EXPECT_EQ(skyhook->Fields().groundHeight, first);
    // Carrying, it flies higher and slower.
    UnitBase* cargo = w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 8, 9);
    skyhook->Fields().cargoId = cargo->GetId();
    const float before = skyhook->Fields().groundHeight;
    skyhook->UpdateFlightHeight();
    const float target = w.Grid().GetStandHeight(MakeHexCoord(8, 8), true) + 1.1f;
    EXPECT_FLOAT_EQ(skyhook->Fields().groundHeight, before + (target - before) * 0.05f);
}

// Steps the carrier's load state machine until it reports the step finished; the count, 0 when
// it does not within the limit.
int StepsToLoaded(UnitWorld& w, UnitBase& carrier, int limit = 2000)
{
    for (int step = 1; step <= limit; ++step) {
        w.clock.TickTo(w.clock.nowMs + 20.0);
        if (carrier.UpdateLoading())
            return step;
    }
    return 0;
}

TEST(UnitMovement, AircraftPickUpAndSetDown)
{
    UnitWorld w;
    UnitBase* skyhook = w.Spawn(TEAM_BLUE, UT_SKYHOOK, 6, 6);
    AnimatedUnit* trooper = AddAnimated(w, TEAM_BLUE, UT_TROOPER, MakeHexCoord(6, 6), kAnim);
    skyhook->StartLoading(*trooper);
    EXPECT_EQ(skyhook->GetLoadState(), UNIT_LOAD_PICKUP_DESCEND);
    EXPECT_EQ(skyhook->Fields().cargoId, trooper->GetId());
    EXPECT_EQ(trooper->Fields().carrierId, skyhook->GetId());
    int descent = 0;
    while (skyhook->GetLoadState() == UNIT_LOAD_PICKUP_DESCEND && descent < 1000) {
        EXPECT_FALSE(skyhook->UpdateLoading());
        ++descent;
    }
    EXPECT_EQ(skyhook->GetLoadState(), UNIT_LOAD_PICKUP_HOLD);
    EXPECT_NEAR(skyhook->Fields().groundHeight, w.Grid().GetStandHeight(MakeHexCoord(6, 6), false) + 1.1f,
                0.01f);
    // The hover lasts 25 steps; then the cargo dangles.
    EXPECT_EQ(StepsToLoaded(w, *skyhook), 25);
    EXPECT_EQ(skyhook->GetLoadState(), UNIT_LOAD_NONE);
    EXPECT_EQ(trooper->GetAnimController()->GetActionName().ToBytes(), "dangle");

    // Carried, it follows the carrier (frame sync) and answers the carrier's hex at once.
    skyhook->SetFacing(2);
    skyhook->SetHex(MakeHexCoord(7, 7));
    EXPECT_EQ(trooper->GetHex(), MakeHexCoord(7, 7));
    skyhook->SyncCargo();
    EXPECT_EQ(trooper->Fields().hex, MakeHexCoord(7, 7));
    EXPECT_EQ(trooper->GetFacing(), 2);
    EXPECT_FLOAT_EQ(trooper->Fields().position.y, skyhook->Fields().groundHeight - 1.1f);

    // Setting down: the release comes in the fixed step that settles, with the cargo on the
    // carrier's hex, before any frame syncs it.
    skyhook->SetHex(MakeHexCoord(9, 8));
    trooper->Fields().hex = MakeHexCoord(7, 7);
    skyhook->StartUnloading();
    int steps = 0;
    while (skyhook->GetLoadState() == UNIT_LOAD_DROP_DESCEND && steps < 1000) {
        EXPECT_FALSE(skyhook->UpdateLoading());
        ++steps;
    }
    EXPECT_EQ(skyhook->GetLoadState(), UNIT_LOAD_DROP_HOLD);
    EXPECT_EQ(skyhook->Fields().cargoId, 0);
    EXPECT_EQ(trooper->Fields().carrierId, 0);
    EXPECT_EQ(trooper->Fields().hex, MakeHexCoord(9, 8));
    EXPECT_EQ(trooper->GetFacing(), skyhook->GetFacing());
    EXPECT_EQ(StepsToLoaded(w, *skyhook), 25);
}

TEST(UnitMovement, GroundLoading)
{
    struct Case
    {
        const char* what;
        bool animated;
        const char* anim;
        int steps; // to finished
        float movePointsAfter;
    } cases[] = {
        {"no animation controller", false, "", 1, 3.0f},
        {"no embark action", true, "[ACTION]\nidle\nloop\n0,0.1\n", 1, 0.0f},
        {"embark plays out", true, kAnim, 5, 0.0f},
    };
    for (const Case& c : cases) {
        UnitWorld w;
        UnitBase* apc = w.Spawn(TEAM_BLUE, UT_APC, 6, 6);
        UnitBase* trooper = c.animated ? AddAnimated(w, TEAM_BLUE, UT_TROOPER, MakeHexCoord(6, 7), c.anim)
                                       : w.Spawn(TEAM_BLUE, UT_TROOPER, 6, 7);
        ASSERT_NE(trooper, nullptr);
        trooper->SetMovePoints(3.0f);
        apc->StartLoading(*trooper);
        SCOPED_TRACE(c.what);
        // The cargo turns towards the carrier and stands on its hex.
        EXPECT_EQ(trooper->Fields().hex, MakeHexCoord(6, 6));
        EXPECT_EQ(trooper->GetFacing(), 0);
        EXPECT_EQ(apc->GetLoadState(), UNIT_LOAD_BOARDING);
        EXPECT_EQ(StepsToLoaded(w, *apc), c.steps);
        EXPECT_EQ(apc->GetLoadState(), UNIT_LOAD_NONE);
        EXPECT_EQ(trooper->GetMovePoints(), c.movePointsAfter);
        if (c.anim == kAnim) {
            EXPECT_EQ(static_cast<AnimatedUnit*>(trooper)->GetAnimController()->GetActionName().ToBytes(),
                      "drive");
        }
    }
    {
        // Aboard, the cargo answers the carrier's hex at once and follows its model each frame.
        UnitWorld w;
        UnitBase* apc = w.Spawn(TEAM_BLUE, UT_APC, 6, 6);
        UnitBase* trooper = w.Spawn(TEAM_BLUE, UT_TROOPER, 6, 7);
        apc->StartLoading(*trooper);
        EXPECT_TRUE(apc->UpdateLoading());
        apc->SetFacing(4);
        apc->SetHex(MakeHexCoord(8, 8));
        EXPECT_EQ(trooper->GetHex(), MakeHexCoord(8, 8));
        apc->SyncCargo();
        EXPECT_EQ(trooper->Fields().hex, MakeHexCoord(8, 8));
        EXPECT_EQ(trooper->GetFacing(), 4);
        EXPECT_EQ(trooper->Fields().position.x, apc->Fields().position.x);
        EXPECT_EQ(trooper->Fields().position.z, apc->Fields().position.z);
        // A carried unit does not walk on its own.
        StartWalk(w, *trooper, {3}, 3.0f);
        const Vec3 at = trooper->Fields().position;
        trooper->UpdateMove();
        EXPECT_EQ(trooper->Fields().position.x, at.x);
        EXPECT_EQ(trooper->Fields().moveStep, 0);
    }
    // A cargo that is gone ends the boarding.
    UnitWorld w;
    UnitBase* ferry = w.Spawn(TEAM_BLUE, UT_FERRY, 6, 13);
    UnitBase* tank = w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 6, 12);
    ferry->StartLoading(*tank);
    ferry->Fields().cargoId = 99999;
    EXPECT_TRUE(ferry->UpdateLoading());
    EXPECT_FALSE(ferry->UpdateLoading()); // nothing in progress
}

TEST(UnitMovement, Supplies)
{
    UnitWorld w;
    UnitBase* tank = w.Spawn(TEAM_BLUE, UT_LIGHT_TANK, 2, 2);
    UnitBase* trooper = w.Spawn(TEAM_BLUE, UT_TROOPER, 3, 3);
    const UnitBasicParams& p = *GetBasicParams(UT_LIGHT_TANK);
    struct Case
    {
        int ammo;
        float fuel;
        float threshold;
        bool ignoreAmmo;
        bool needs;
    } cases[] = {
        {p.maxAmmo, p.maxFuel, 1.0f, false, false},       {p.maxAmmo - 1, p.maxFuel, 1.0f, false, true},
        {p.maxAmmo - 1, p.maxFuel, 1.0f, true, false},    {p.maxAmmo, p.maxFuel - 1, 1.0f, true, true},
        {p.maxAmmo, p.maxFuel * 0.4f, 0.5f, false, true}, {p.maxAmmo / 2 + 1, p.maxFuel, 0.5f, false, false},
    };
    for (const Case& c : cases) {
        tank->Fields().ammo = c.ammo;
        tank->SetFuel(c.fuel);
        EXPECT_EQ(tank->NeedsSupplies(c.threshold, c.ignoreAmmo), c.needs) << c.ammo << " " << c.fuel;
    }
    EXPECT_FALSE(trooper->NeedsSupplies(1.0f, false));
    trooper->Fields().ammo = 0;
    EXPECT_TRUE(trooper->HasAmmo());
    tank->Fields().ammo = 0;
    EXPECT_FALSE(tank->HasAmmo());

    bool none = false;
    tank->Fields().ammo = 3;
    EXPECT_FLOAT_EQ(tank->GetAmmoShare(none), 3.0f / float(p.maxAmmo));
    EXPECT_FALSE(none);
    tank->SetFuel(p.maxFuel * 2.0f);
    EXPECT_EQ(tank->GetFuelShare(none), 1.0f);
    tank->SetFuel(-3.0f);
    EXPECT_EQ(tank->GetFuelShare(none), 0.0f);
    EXPECT_EQ(trooper->GetFuelShare(none), 1.0f);
    EXPECT_TRUE(none);
    EXPECT_EQ(trooper->GetAmmoShare(none), 1.0f);
    EXPECT_TRUE(none);
    tank->SetHealth(1.5f);
    EXPECT_EQ(tank->GetHealthShare(), 1.0f);
    tank->SetHealth(-0.5f);
    EXPECT_EQ(tank->GetHealthShare(), 0.0f);

    tank->Resupply(1);
    EXPECT_EQ(tank->Fields().ammo, p.maxAmmo);
    EXPECT_EQ(tank->Fields().fuel, p.maxFuel);
    EXPECT_TRUE(w.parts.texts.empty());
    EXPECT_EQ(tank->Fields().waitTimer, 0.0f);
    tank->Fields().ammo = 0;
    tank->Resupply(0);
    EXPECT_EQ(tank->Fields().ammo, p.maxAmmo);
    EXPECT_EQ(tank->Fields().waitTimer, 1.0f);
    ASSERT_EQ(w.parts.texts.size(), 1u);
    EXPECT_EQ(w.parts.texts[0], "@X[005]No String");
    EXPECT_EQ(w.host.sounds.back(), std::make_pair(37, false));
    // No unit of the plain classes supplies others.
    EXPECT_EQ(tank->FindAdjacentSupplier(), nullptr);
}

TEST(UnitMovement, LayersAndSounds)
{
    UnitWorld w;
    UnitBase* fighter = w.Spawn(TEAM_BLUE, UT_FIGHTER, 2, 2);
    UnitBase* tank = w.Spawn(TEAM_ENEMY, UT_LIGHT_TANK, 3, 3);
    UnitBase* destroyer = w.Spawn(TEAM_ENEMY, UT_DESTROYER, 4, 14);
    UnitBase* trooper = w.Spawn(TEAM_ENEMY, UT_TROOPER, 5, 5);
    EXPECT_TRUE(fighter->IsInLayer(1));
    EXPECT_FALSE(fighter->IsInLayer(0));
    EXPECT_FALSE(fighter->IsBlockedBy(tank));
    EXPECT_FALSE(tank->IsBlockedBy(fighter));
    EXPECT_TRUE(tank->IsBlockedBy(trooper));
    EXPECT_FALSE(tank->IsBlockedBy(tank));
    EXPECT_FALSE(tank->IsBlockedBy(nullptr));
    EXPECT_EQ(fighter->GetMoveSoundId(), 33);
    EXPECT_EQ(fighter->GetStopSoundId(), 0);
    EXPECT_EQ(trooper->GetMoveSoundId(), 26);
    EXPECT_EQ(trooper->GetStopSoundId(), 0);
    EXPECT_EQ(tank->GetMoveSoundId(), 27);
    EXPECT_EQ(tank->GetStopSoundId(), 28);
    EXPECT_EQ(destroyer->GetMoveSoundId(), 31);
    EXPECT_EQ(destroyer->GetStopSoundId(), 32);
    // Landed, the fighter is in the ground layer and at its position's height.
    fighter->SetAirborne(0);
    EXPECT_TRUE(fighter->IsInLayer(0));
    EXPECT_TRUE(tank->IsBlockedBy(fighter));
    EXPECT_EQ(fighter->GetMoveSoundId(), 27);
    EXPECT_EQ(fighter->GetGroundPosition().y, fighter->Fields().position.y);
    fighter->SetAirborne(1);
    fighter->Fields().groundHeight = 2.5f;
    EXPECT_EQ(fighter->GetGroundPosition().y, 2.5f);
    // Riding a flying carrier takes a ground unit out of the ground layer.
    UnitBase* skyhook = w.Spawn(TEAM_ENEMY, UT_SKYHOOK, 3, 3);
    skyhook->Fields().cargoId = tank->GetId();
    tank->Fields().carrierId = skyhook->GetId();
    EXPECT_FALSE(tank->IsInLayer(0));
    EXPECT_FALSE(trooper->IsBlockedBy(tank));
    // Moving: some neighbour must be affordable (from the river, half of 2 and 1).
    trooper->SetMovePoints(1.5f);
    EXPECT_TRUE(trooper->CanMove());
    trooper->SetMovePoints(1.4f);
    EXPECT_FALSE(trooper->CanMove());
}

} // namespace
