// The order input's move choices and popup results over small battles: carriers and cargo in both
// layers, reach, embark and unload hexes set by the test, presses and taps given as the input
// state the map input leaves, and a popup fake that records its choices and answers one.
#include "GameTestSupport.h"

#include "battle/HexGrid.h"
#include "battle/Team.h"
#include "units/UnitBase.h"
#include "units/UnitOrders.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace gametest;

// The state of the fake popup. The test writes the answer, and the input code opens the popup,
// fills the choices and reads the answer back.
struct ChoicesPopup
{
    bool open = false;
    std::vector<MoveChoice> choices;
    // MC_NONE stands for a player who has not chosen yet, so the popup stays open until the test
    // sets something else.
    MoveChoice answer = MC_NONE;
};
// The screen hooks capture nothing, so they reach the fake through this one static object. It
// outlives a single test, which is why SetUp resets it.
ChoicesPopup& Popup()
{
    static ChoicesPopup popup;
    return popup;
}

class TurnInputChoices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Popup() = ChoicesPopup();
        // Starts from the recording hooks and replaces the five that belong to the popup, so the
        // other screens stay covered.
        ScreenEntryPoints s = RecordingScreens();
        s.showMoveChoices = [](int, int) {
            Popup().open = true;
            // Opening empties the list, so the choices must be added after the popup is shown.
            // Closing leaves them in place, and a test can still read them.
            Popup().choices.clear();
        };
        s.addMoveChoice = [](MoveChoice c) { Popup().choices.push_back(c); };
        s.getMoveChoice = [] { return Popup().answer; };
        s.closeMoveChoices = [] { Popup().open = false; };
        s.isMoveChoiceOpen = [] { return Popup().open; };
        InstallScreenEntryPoints(s);
        game().SetGameMode(GAME_MODE_SKIRMISH);
        AdoptMap(game(), SkirmishMap({}));
        game().GetTeamList()->FindOrCreateTeam(TEAM_BLUE);
        game().GetTeamList()->FindOrCreateTeam(TEAM_ENEMY);
        // The current team is set by its slot and not by its kind, so the blue team's slot has to
        // be searched for. Orders are given for the current team.
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
            if (Team* t = game().GetTeamList()->GetTeam(slot); t && t->GetKind() == TEAM_BLUE)
                game().GetTeamList()->SetCurrentIndex(slot);
    }
    Game& game() { return *fixture_.game; }
    HexGrid& Grid() { return game().GetLevel()->GetHexGrid(); }
    // Puts a unit on the map and looks it up by the id the team returned. The result is null when
    // no such unit is found, so callers check it before use. Units start on the ground and are
    // lifted afterwards when asked.
    UnitBase* Spawn(int kind, UnitType type, int column, int row, bool airborne = false)
    {
        Team* team = game().GetTeamList()->FindOrCreateTeam(kind);
        const int id = team->SpawnUnit(type, MakeHexCoord(column, row), 0, false, 1.0f);
        auto* u = static_cast<UnitBase*>(team->FindUnitById(id));
        if (u && airborne)
            u->SetAirborne(1);
        return u;
    }
    // A press on the hex, then its release, as the map input leaves them.
    void Press(HexCoord hex)
    {
        TurnInputState& s = game().GetTurnInput();
        s.hoverHex = hex;
        // No model is picked, so the input has to go by the hex alone.
        s.pickedNode = nullptr;
        // A press is the step from up to down between two passes, so both states are set by hand
        // before the input runs.
        s.buttonWasDown = false;
        s.buttonDown = true;
        HandleOrderInput(game());
    }
    void Release()
    {
        TurnInputState& s = game().GetTurnInput();
        s.buttonWasDown = true;
        s.buttonDown = false;
        HandleOrderInput(game());
        // Clears the last trace of the button. Otherwise the next pass would see it go from down
        // to up again and take it for another release.
        s.buttonWasDown = false;
    }
    void TapHex(HexCoord hex)
    {
        Press(hex);
        Release();
    }
    void Select(UnitBase& unit)
    {
        // Without this, a tap on the unit could be read as an order to the unit selected before.
        // The ASSERT below leaves this helper alone, and the calling test runs on.
        game().ClearSelection();
        TapHex(unit.GetHex());
        ASSERT_EQ(game().GetSelectedUnit(), unit.GetId());
    }
    void SetFlags(HexCoord hex, uint16_t flags)
    {
        // Wipes the marks of the whole grid before setting one cell, so a single hex is marked at
        // a time and marks computed by the game do not mix with those of the test.
        Grid().ClearOverlayFlags(0xFFFF);
        Grid().MainLayer().overlay[HexCellIndex(hex)] = flags;
    }
    // The choice answered by the popup, acted on in the next pass.
    void Answer(MoveChoice choice)
    {
        Popup().answer = choice;
        // Both button states are up, so the pass handles the popup's answer and no press or
        // release along with it. The answer is then withdrawn so that a later popup does not
        // receive it.
        game().GetTurnInput().buttonDown = false;
        game().GetTurnInput().buttonWasDown = false;
        HandleOrderInput(game());
        Popup().answer = MC_NONE;
    }
    // Lists the kinds of the queued actions in queue order. Comparing the whole list catches an
    // extra order as well as a wrong one.
    static std::vector<int> Orders(const Unit& u)
    {
        std::vector<int> kinds;
        for (int i = 0; i < u.GetActionCount(); ++i)
            if (UnitAction* a = u.GetAction(i))
                kinds.push_back(a->GetKind());
        return kinds;
    }

    // The tables are declared before the game, so they are built first and destroyed last, and
    // units can use them for as long as they exist.
    UnitTablesFixture tables_;
    GameFixture fixture_;
};

TEST_F(TurnInputChoices, TheChoicesOfferedInOrderAtMostFour)
{
    struct Case
    {
        const char* what;
        UnitType sel;
        bool selAir;
        UnitType pressed;
        bool pressedAir;
        // The selected unit is moved onto the pressed unit's hex once it is selected, as an
        // aircraft hovering over it.
        bool sameHex;
        bool selCarries;
        // The marks on the pressed hex decide much of the list: a skyhook that taps a tank is
        // offered a move over it when the hex is marked for moving.
        uint16_t flags;
        std::vector<MoveChoice> expected; // empty: the tapped unit is selected
    } cases[] = {
        {"a passenger taps an empty APC",
         UT_GRUNT,
         false,
         UT_APC,
         false,
         false,
         false,
         HEX_OVERLAY_EMBARK,
         {MC_EMBARK, MC_SELECTTAPPED, MC_CANCEL}},
        {"a skyhook over a tank",
         UT_SKYHOOK,
         true,
         UT_LIGHT_TANK,
         false,
         true,
         false,
         0,
         {MC_PICKUP, MC_SELECTTAPPED, MC_CANCEL}},
        {"a skyhook taps a tank in reach",
         UT_SKYHOOK,
         true,
         UT_LIGHT_TANK,
         false,
         false,
         false,
         HEX_OVERLAY_MOVE,
         {MC_PICKUP, MC_MOVEOVER, MC_SELECTTAPPED, MC_CANCEL}},
        {"a fighter over a tank in reach",
         UT_FIGHTER,
         true,
         UT_LIGHT_TANK,
         false,
         false,
         false,
         HEX_OVERLAY_MOVE,
         {MC_MOVEOVER, MC_SELECTTAPPED, MC_CANCEL}},
        {"a tank under a fighter in reach",
         UT_LIGHT_TANK,
         false,
         UT_FIGHTER,
         true,
         false,
         false,
         HEX_OVERLAY_MOVE,
         {MC_MOVEUNDER, MC_SELECTTAPPED, MC_CANCEL}},
        {"a loaded APC by an unload hex",
         UT_APC,
         false,
         UT_LIGHT_TANK,
         false,
         false,
         true,
         HEX_OVERLAY_UNLOAD,
         {MC_DISEMBARK, MC_SELECTTAPPED, MC_CANCEL}},
        {"a loaded APC taps a landed skyhook",
         UT_APC,
         false,
         UT_SKYHOOK,
         false,
         false,
         true,
         HEX_OVERLAY_EMBARK | HEX_OVERLAY_UNLOAD,
         {MC_EMBARK, MC_DISEMBARK, MC_CANCEL}},
        {"nothing to choose", UT_LIGHT_TANK, false, UT_MED_TANK, false, false, false, 0, {}},
    };
    // The lists are compared in order, with cancel last wherever a popup opens. A loaded APC at a
    // hex marked for both embarking and unloading gets embark and disembark, and select tapped is
    // left out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game().ClearSelection();
        Popup() = ChoicesPopup();
        UnitBase* sel = Spawn(TEAM_BLUE, c.sel, 3, 4, c.selAir);
        UnitBase* p = Spawn(TEAM_BLUE, c.pressed, 4, 4, c.pressedAir);
        ASSERT_NE(sel, nullptr);
        ASSERT_NE(p, nullptr);
        UnitBase* cargo = nullptr;
        if (c.selCarries) {
            cargo = Spawn(TEAM_BLUE, UT_GRUNT, 3, 5);
            ASSERT_NE(cargo, nullptr);
            // Cargo is linked from both ends, the carrier naming its passenger and the passenger
            // its carrier. Setting one side alone would leave the pair inconsistent.
            sel->Fields().cargoId = cargo->GetId();
            cargo->Fields().carrierId = sel->GetId();
        }
        // Selecting comes before the move to the shared hex. With both units on one hex, the tap
        // could pick the wrong one.
        Select(*sel);
        // Selected, the skyhook flies over the tank.
        if (c.sameHex)
            sel->SetHex(p->GetHex());
        // The marks are written before the press and again before the release, so each pass reads
        // the case's marks whatever the press did to the overlay.
        SetFlags(p->GetHex(), c.flags);
        Press(p->GetHex());
        SetFlags(p->GetHex(), c.flags);
        Release();
        if (c.expected.empty()) {
            EXPECT_FALSE(Popup().open);
            EXPECT_EQ(game().GetSelectedUnit(), p->GetId());
        } else {
            EXPECT_TRUE(Popup().open);
            EXPECT_EQ(Popup().choices, c.expected);
            EXPECT_LE(Popup().choices.size(), 4u);
        }
        Popup() = ChoicesPopup();
        // Units are marked dead first, because RemoveDeadUnits takes out just those. The next case
        // puts its units on the same hexes and needs them empty. The cargo is null in cases
        // without one.
        for (UnitBase* u : {sel, p, cargo})
            if (u)
                u->SetState(UNIT_DEAD);
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
            if (Team* t = game().GetTeamList()->GetTeam(slot))
                t->RemoveDeadUnits();
    }
}

TEST_F(TurnInputChoices, EachChoiceGivesItsOrders)
{
    // A passenger beside an empty APC: embark on a route of one step queues only the boarding.
    UnitBase* grunt = Spawn(TEAM_BLUE, UT_GRUNT, 3, 4);
    // The two units stand on neighbouring hexes, so no move has to come before the boarding and
    // one order is expected.
    UnitBase* apc = Spawn(TEAM_BLUE, UT_APC, 4, 4);
    Select(*grunt);
    SetFlags(apc->GetHex(), HEX_OVERLAY_EMBARK);
    Press(apc->GetHex());
    SetFlags(apc->GetHex(), HEX_OVERLAY_EMBARK);
    Release();
    ASSERT_TRUE(Popup().open);
    Answer(MC_EMBARK);
    EXPECT_FALSE(Popup().open);
    EXPECT_EQ(Orders(*grunt), std::vector<int>{ACTION_BOARD});
    // Giving the order ends the selection, forgets the pressed unit and leaves no move to undo.
    EXPECT_EQ(game().GetSelectedUnit(), 0);
    EXPECT_EQ(game().GetPressedUnitId(), 0);
    EXPECT_FALSE(game().GetTeamList()->CanUndoMove());
    // Takes the boarding back, so the grunt is still on its hex with an empty queue for the next
    // choice.
    grunt->CancelActions();

    // Select tapped: the tapped unit becomes the selection.
    Select(*grunt);
    SetFlags(apc->GetHex(), HEX_OVERLAY_EMBARK);
    Press(apc->GetHex());
    SetFlags(apc->GetHex(), HEX_OVERLAY_EMBARK);
    Release();
    Answer(MC_SELECTTAPPED);
    EXPECT_EQ(game().GetSelectedUnit(), apc->GetId());
    EXPECT_EQ(apc->GetHighlight(), 2);

    // Cancel: nothing queued, nothing selected.
    Select(*grunt);
    SetFlags(apc->GetHex(), HEX_OVERLAY_EMBARK);
    Press(apc->GetHex());
    SetFlags(apc->GetHex(), HEX_OVERLAY_EMBARK);
    Release();
    Answer(MC_CANCEL);
    EXPECT_EQ(game().GetSelectedUnit(), 0);
    EXPECT_TRUE(Orders(*grunt).empty());

    // A skyhook over a tank picks it up where it is: the load alone.
    UnitBase* sky = Spawn(TEAM_BLUE, UT_SKYHOOK, 7, 6, true);
    UnitBase* tank = Spawn(TEAM_BLUE, UT_LIGHT_TANK, 7, 7);
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(tank, nullptr);
    Select(*sky);
    // The skyhook is moved over the tank after it was selected. The hex carries no marks, so the
    // pickup is offered because the two share a hex.
    sky->SetHex(tank->GetHex());
    SetFlags(tank->GetHex(), 0);
    Press(tank->GetHex());
    Release();
    ASSERT_TRUE(Popup().open);
    Answer(MC_PICKUP);
    EXPECT_EQ(Orders(*sky), std::vector<int>{ACTION_LOAD_CARGO});
    EXPECT_EQ(game().GetSelectedUnit(), 0);
}

TEST_F(TurnInputChoices, AnUnloadHexAtZeroStepsUnloadsAtOnceAndFurtherAsks)
{
    UnitBase* apc = Spawn(TEAM_BLUE, UT_APC, 3, 4);
    UnitBase* cargo = Spawn(TEAM_BLUE, UT_GRUNT, 3, 5);
    apc->Fields().cargoId = cargo->GetId();
    cargo->Fields().carrierId = apc->GetId();
    Select(*apc);
    // The hex tapped is marked for unloading; no route to it (0 steps): unload at once.
    const HexCoord hex = MakeHexCoord(4, 4);
    SetFlags(hex, HEX_OVERLAY_UNLOAD);
    Press(hex);
    // The route is emptied after the press, since planning on the press would overwrite a value
    // set earlier. The release then finds an unload hex with zero steps and gives the order
    // without asking.
    game().GetTurnInput().plannedRoute.stepCount = 0;
    SetFlags(hex, HEX_OVERLAY_UNLOAD);
    Release();
    EXPECT_FALSE(Popup().open);
    EXPECT_EQ(Orders(*apc), std::vector<int>{ACTION_UNLOAD_CARGO});
    EXPECT_EQ(game().GetSelectedUnit(), 0);
    // Clears the queue, so the unload found at the end can come only from the second half.
    apc->CancelActions();
    // With a route of a step or more: asked, then the unload is given at the hex.
    Select(*apc);
    const HexCoord far = MakeHexCoord(6, 4);
    // The far hex can be moved to as well as unloaded at. This makes it a real choice, and a move
    // here is offered beside the disembarking.
    SetFlags(far, HEX_OVERLAY_UNLOAD | HEX_OVERLAY_MOVE);
    Press(far);
    SetFlags(far, HEX_OVERLAY_UNLOAD | HEX_OVERLAY_MOVE);
    // The second half depends on a planned route. When the map gives none the test is skipped,
    // after the checks of the first half have run.
    if (game().GetTurnInput().plannedRoute.stepCount == 0)
        GTEST_SKIP() << "no route to the far hex";
    Release();
    ASSERT_TRUE(Popup().open);
    EXPECT_EQ(Popup().choices, (std::vector<MoveChoice>{MC_DISEMBARK, MC_MOVEHERE, MC_CANCEL}));
    Answer(MC_DISEMBARK);
    EXPECT_EQ(Orders(*apc), std::vector<int>{ACTION_UNLOAD_CARGO});
}

TEST_F(TurnInputChoices, AnEngineerCapturesANeutralUnitThatShowsOddsAndATankAttacks)
{
    struct Case
    {
        UnitType attacker;
        int targetKind;
        int order;
    } cases[] = {
        {UT_ENGINEER, 0, ACTION_CAPTURE_UNIT},
        {UT_LIGHT_TANK, TEAM_ENEMY, ACTION_ATTACK},
    };
    // Counts the pairs that were really tested. A pair without an attack is passed over in the
    // loop, and the count of 2 at the end keeps that from going unnoticed.
    int ran = 0;
    for (const Case& c : cases) {
        game().ClearSelection();
        UnitBase* attacker = Spawn(TEAM_BLUE, c.attacker, 3, 4);
        UnitBase* target = Spawn(c.targetKind, UT_TRUCK, 4, 4);
        ASSERT_NE(attacker, nullptr);
        ASSERT_NE(target, nullptr);
        Select(*attacker);
        if (!attacker->CanAttackTarget(target))
            continue; // the test tables give this pair no attack
        ++ran;
        // The target is made to show odds against this attacker after the selection, so that the
        // tap finds it as a target. The same tap then gives a capture for the engineer and an
        // attack for the tank.
        target->SetShowOdds(1, attacker);
        TapHex(target->GetHex());
        EXPECT_EQ(Orders(*attacker), std::vector<int>{c.order}) << c.attacker;
        EXPECT_TRUE(Orders(*target).empty());
        EXPECT_EQ(game().GetSelectedUnit(), 0);
        attacker->CancelActions();
        attacker->SetState(UNIT_DEAD);
        target->SetState(UNIT_DEAD);
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
            if (Team* t = game().GetTeamList()->GetTeam(slot))
                t->RemoveDeadUnits();
    }
    EXPECT_EQ(ran, 2);
}

TEST_F(TurnInputChoices, AnAircraftLandsOnALandingHexAndAsksBeforeAttackingBelowIt)
{
    UnitBase* fighter = Spawn(TEAM_BLUE, UT_FIGHTER, 3, 4, true);
    ASSERT_NE(fighter, nullptr);
    Select(*fighter);
    ASSERT_TRUE(fighter->IsAirborne());
    // The selected aircraft tapped on a landing hex lands, and the selection ends.
    SetFlags(fighter->GetHex(), HEX_OVERLAY_LANDING);
    Press(fighter->GetHex());
    // The landing mark is set again for the release, which is the pass that acts on the tap.
    SetFlags(fighter->GetHex(), HEX_OVERLAY_LANDING);
    Release();
    EXPECT_FALSE(fighter->IsAirborne());
    EXPECT_EQ(game().GetSelectedUnit(), 0);

    // Over a reachable enemy on the ground that shows odds: attack or move over, asked.
    Select(*fighter); // takes off again
    UnitBase* enemy = Spawn(TEAM_ENEMY, UT_APC, 4, 4);
    ASSERT_NE(enemy, nullptr);
    if (!fighter->CanAttackTarget(enemy))
        GTEST_SKIP() << "the test tables give the fighter no attack on the APC";
    enemy->SetShowOdds(1, fighter);
    SetFlags(enemy->GetHex(), HEX_OVERLAY_MOVE);
    Press(enemy->GetHex());
    // The odds are set again along with the marks, in case the press has cleared them. The release
    // needs both to offer the attack and the move over.
    enemy->SetShowOdds(1, fighter);
    SetFlags(enemy->GetHex(), HEX_OVERLAY_MOVE);
    Release();
    ASSERT_TRUE(Popup().open);
    // The tapped unit is an enemy, so selecting it is not among the choices.
    EXPECT_EQ(Popup().choices, (std::vector<MoveChoice>{MC_ATTACK, MC_MOVEOVER, MC_CANCEL}));
    Answer(MC_ATTACK);
    EXPECT_EQ(Orders(*fighter), std::vector<int>{ACTION_ATTACK});
    EXPECT_EQ(game().GetSelectedUnit(), 0);
}

TEST_F(TurnInputChoices, AGoneSelectionIsDroppedAndAChoiceWithoutItCancels)
{
    UnitBase* grunt = Spawn(TEAM_BLUE, UT_GRUNT, 3, 4);
    UnitBase* apc = Spawn(TEAM_BLUE, UT_APC, 4, 4);
    Select(*grunt);
    SetFlags(apc->GetHex(), HEX_OVERLAY_EMBARK);
    Press(apc->GetHex());
    SetFlags(apc->GetHex(), HEX_OVERLAY_EMBARK);
    Release();
    ASSERT_TRUE(Popup().open);
    // A script removes the passenger while the popup is open.
    grunt->SetState(UNIT_DEAD);
    // After this the grunt pointer must not be used. The selection is kept as an id, so the input
    // can find out that the unit is gone, and the test goes on to read the APC alone.
    game().GetTeamList()->FindTeam(TEAM_BLUE)->RemoveDeadUnits();
    // The answer is a valid choice for a unit that no longer exists. It must end in no selection
    // and no order, and the APC must not receive one in the grunt's place.
    Answer(MC_EMBARK);
    EXPECT_EQ(game().GetSelectedUnit(), 0);
    EXPECT_TRUE(Orders(*apc).empty());
}

} // namespace
