// The human turn played by real input events: the program on the SDL engine (offscreen driver,
// null render back end, a timer the test drives) on the Coast skirmish, its pointer, wheel and
// key events injected through SDL's queue at the pixels the game camera projects hexes and units
// to; and the move-choice popup a fake that records its choices and answers one.
#include "game/HeadlessProgram.h"

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "game/ScreenEntryPoints.h"
#include "render/RenderTarget.h"
#include "scene/Camera.h"
#include "scene/SceneNode.h"
#include "units/UnitBase.h"
#include "units/UnitOrders.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#ifdef ZYFOR_PROGRAM_DIR

namespace {

// State behind the fake popup. The lambdas of PopupScreens write and read it in the program's
// place, and the tests look at it or set the answer. MC_NONE means nothing has been picked yet.
struct TurnInputPopupFake
{
    bool open = false;
    int x = 0, y = 0;
    std::vector<MoveChoice> choices;
    MoveChoice answer = MC_NONE;
    // Counts openings over a whole test. Showing the popup adds one and closing leaves it alone;
    // SetUp's fresh value brings it back to zero.
    int shows = 0;
};

// One shared object, because the screen lambdas capture nothing and need somewhere to reach their
// state. It outlives each test, so SetUp has to overwrite it.
TurnInputPopupFake& Popup()
{
    static TurnInputPopupFake popup;
    return popup;
}

// Starts from the table installed at the time and replaces just the five move-choice entries, so
// the other screens keep the behaviour they had.
ScreenEntryPoints PopupScreens()
{
    ScreenEntryPoints s = GetScreenEntryPoints();
    s.showMoveChoices = [](int x, int y) {
        Popup().open = true;
        Popup().x = x;
        Popup().y = y;
        // The list belongs to the popup now showing. Closing does not empty it, so a reader must
        // check `open` as well as the list.
        Popup().choices.clear();
        ++Popup().shows;
    };
    s.addMoveChoice = [](MoveChoice c) { Popup().choices.push_back(c); };
    s.getMoveChoice = [] { return Popup().answer; };
    s.closeMoveChoices = [] { Popup().open = false; };
    s.isMoveChoiceOpen = [] { return Popup().open; };
    return s;
}

// Brings the program to blue's turn with a resting camera. The input helpers merely queue SDL
// events; nothing reacts until a later Pass, so each test chooses how many passes lie between an
// event and its check.
class TurnInputCoast : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SDL reads this variable when its video subsystem starts, so it must be set before the
        // program does.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        headless::UseSdlPlatform() = true;
        Popup() = TurnInputPopupFake();
        program_ = std::make_unique<headless::Program>();
        ASSERT_TRUE(program_->Start());
        game_ = program_->game;
        // Kept so that TearDown can put the real table back; it must be read before the fake one
        // is installed.
        screens_ = GetScreenEntryPoints();
        InstallScreenEntryPoints(PopupScreens());
        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        focus.window.windowID = SDL_GetWindowID(PlatformWindow());
        SDL_PushEvent(&focus);
        ASSERT_TRUE(program_->StartSkirmish("Coast"));
        // The announcement ends and the camera settles over blue's view hex.
        CameraController& c = *game_->GetCameraController();
        // Tests turn world positions into pixels through this camera, so a camera still moving
        // would make those pixels stale before the press arrives. The point may stop within 0.001,
        // but the yaw must equal its target exactly.
        ASSERT_TRUE(program_->PassUntil([&] {
            return c.GetCurrentPoint().Distance(c.GetGoalPoint()) < 0.001f && c.GetYaw() == c.GetTargetYaw();
        }));
        Pass();
        Pass();
    }
    // Undoes SetUp: the saved screens go back while the program still exists, then the program
    // goes, and the platform flag is cleared last.
    void TearDown() override
    {
        InstallScreenEntryPoints(screens_);
        program_.reset();
        headless::UseSdlPlatform() = false;
    }

    bool Pass() { return program_->Pass(); }
    TeamList& Teams() { return *game_->GetTeamList(); }
    HexGrid& Grid() { return game_->GetLevel()->GetHexGrid(); }
    // Returns the first unit of the type in slot order, or nullptr when there is no blue team or
    // no such unit. Slots may be empty, hence the null check inside the loop.
    UnitBase* Blue(UnitType type)
    {
        Team* blue = Teams().FindTeam(TEAM_BLUE);
        for (int i = 0; blue && i < TEAM_UNIT_SLOTS; ++i)
            if (Unit* u = blue->GetUnit(i); u && u->GetType() == type)
                return static_cast<UnitBase*>(u);
        return nullptr;
    }
    // The pixel holds for the camera as it is now. Project again after anything that may have
    // moved the view.
    bool Project(const Vec3& world, int& x, int& y)
    {
        return game_->GetCamera()->WorldToScreen(world, x, y) != 0;
    }
    // Aims 0.3 above the unit's position rather than at the point itself. A failed ASSERT leaves
    // just this helper, not the calling test, and it is also why the helper returns void and hands
    // the pixel back by reference.
    void ProjectUnit(const UnitBase& u, int& x, int& y)
    {
        ASSERT_TRUE(Project(u.Fields().position + Vec3(0.0f, 0.3f, 0.0f), x, y));
    }
    void ProjectHex(HexCoord hex, int& x, int& y)
    {
        ASSERT_TRUE(Project(Grid().HexToWorldOnSurface(hex), x, y));
    }

    static void Motion(int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }
    // Queues a motion to the same pixel first, so the pointer is already there when the button
    // event is read.
    static void Button(bool down, int x, int y)
    {
        Motion(x, y);
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // Positive y zooms in: one notch lowers the camera's zoom value.
    static void Wheel(int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        SDL_PushEvent(&e);
    }
    // Fills in the scancode but leaves the key symbol zero, so code that looks at the symbol would
    // not recognise the key.
    static void Key(SDL_Scancode code, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.windowID = SDL_GetWindowID(PlatformWindow());
        SDL_PushEvent(&e);
    }
    // A quick tap: the press taken by one frame, the release by the next; both acted on.
    void Tap(int x, int y)
    {
        Button(true, x, y);
        Pass();
        Button(false, x, y);
        Pass();
        // Input is acted on one pass after it is taken: pass one takes the press, pass two acts on
        // it and takes the release, and this third pass acts on the release.
        Pass();
    }
    // A press held for `passes` passes, then released.
    void Hold(int x, int y, int passes)
    {
        Button(true, x, y);
        // With `passes` at 3 the press is taken in the first pass and is in force for the next
        // two; the release then needs its own two passes, as in Tap.
        for (int i = 0; i < passes; ++i)
            Pass();
        Button(false, x, y);
        Pass();
        Pass();
    }
    // A free hex of the unit's move reach, two or more hexes from it.
    HexCoord FreeReachHex(const Unit& unit)
    {
        // Relies on the overlay flags that selecting a unit puts on the grid. With no reach marked
        // it finds nothing, and the tests use that to see that a deselection cleared the marks.
        // Otherwise the lowest matching cell index wins, so the choice is repeatable.
        for (int i = 0; i < HEX_CELL_COUNT; ++i) {
            const HexCoord h = HexFromCellIndex(i);
            if (IsValidHex(h) && (Grid().GetOverlayFlags(h) & HEX_OVERLAY_MOVE) && !Teams().FindUnitAt(h) &&
                HexDistance(h, unit.GetHex()) >= 2 && Grid().GetCell(h)->objectKind == CELL_OBJECT_NONE)
                return h;
        }
        return NO_HEX;
    }
    // Expects no selection beforehand, since a tap on an already selected tank would deselect it.
    // The tank comes back by reference because ASSERT needs a void function.
    void SelectTank(UnitBase*& tank)
    {
        tank = Blue(UT_LIGHT_TANK);
        ASSERT_NE(tank, nullptr);
        int x = 0, y = 0;
        ProjectUnit(*tank, x, y);
        Tap(x, y);
        ASSERT_EQ(game_->GetSelectedUnit(), tank->GetId());
    }

    std::unique_ptr<headless::Program> program_;
    // Borrowed from program_, so it must not be used once TearDown has reset that.
    Game* game_ = nullptr;
    ScreenEntryPoints screens_;
};

TEST_F(TurnInputCoast, ATapSelectsAndASecondTapDeselects)
{
    UnitBase* tank = nullptr;
    SelectTank(tank);
    // Highlight values as the tests see them: 0 is none, 1 is pressed, 2 is selected.
    EXPECT_EQ(tank->GetHighlight(), 2);
    EXPECT_NE(FreeReachHex(*tank).Pack(), NO_HEX.Pack()) << "the reach is marked";
    int column = -1, row = -1;
    Teams().GetCurrentTeam()->GetViewHex(column, row);
    EXPECT_EQ(MakeHexCoord(column, row).Pack(), tank->GetHex().Pack());
    int x = 0, y = 0;
    ProjectUnit(*tank, x, y);
    Tap(x, y);
    EXPECT_EQ(game_->GetSelectedUnit(), 0);
    EXPECT_EQ(tank->GetHighlight(), 0);
    EXPECT_EQ(FreeReachHex(*tank).Pack(), NO_HEX.Pack());
}

TEST_F(TurnInputCoast, ATapOnAReachHexMovesTheUnitThere)
{
    UnitBase* tank = nullptr;
    SelectTank(tank);
    const HexCoord goal = FreeReachHex(*tank);
    ASSERT_TRUE(IsValidHex(goal));
    // Planned here while the tank still stands on its start hex, to compare with the route the
    // press will plan.
    Route expected;
    ASSERT_TRUE(Grid().FindRoute(tank->GetHex(), goal, expected, tank->GetType(), 2, false));
    int x = 0, y = 0;
    ProjectHex(goal, x, y);
    // Tap is spelled out to stop halfway: after two passes the press has been acted on, but the
    // release has merely been taken, so the planned route can still be seen.
    Button(true, x, y);
    Pass();
    Button(false, x, y);
    Pass();
    // The press planned the route and marked it.
    EXPECT_EQ(game_->GetTurnInput().plannedRoute.stepCount, expected.stepCount);
    EXPECT_NE(Grid().GetOverlayFlags(goal) & HEX_OVERLAY_ROUTE, 0);
    // Now the release is acted on: the move is ordered and the selection dropped.
    Pass();
    EXPECT_EQ(game_->GetSelectedUnit(), 0);
    EXPECT_TRUE(Teams().CanUndoMove());
    ASSERT_NE(game_->GetMoveMarker(), nullptr);
    EXPECT_NE(game_->GetMoveMarker()->parent, nullptr);
    // Row 3 of the local matrix holds the translation. The marker's height is left out of the
    // comparison.
    const Vec3 marker = game_->GetMoveMarker()->local.row[3];
    const Vec3 surface = Grid().HexToWorldOnSurface(goal);
    EXPECT_NEAR(marker.x, surface.x, 1e-4);
    EXPECT_NEAR(marker.z, surface.z, 1e-4);
    // Waits for the tank's own queue and for the teams' running action; the hex is final when both
    // are done.
    ASSERT_TRUE(
        program_->PassUntil([&] { return tank->GetActionCount() == 0 && !Teams().IsActionInProgress(); }));
    EXPECT_EQ(tank->GetHex().Pack(), goal.Pack());
}

TEST_F(TurnInputCoast, FivePixelsIsNoDragAndMoreIsADragThatPans)
{
    UnitBase* tank = Blue(UT_LIGHT_TANK);
    ASSERT_NE(tank, nullptr);
    int x = 0, y = 0;
    ProjectUnit(*tank, x, y);
    CameraController& camera = *game_->GetCameraController();
    // Exactly 5.0 pixels away: still a tap, which selects.
    Button(true, x, y);
    Pass();
    // Offsets 3 and 4 give sqrt(9 + 16) = 5.0 with no rounding, which pins the limit itself as
    // still being a tap.
    Motion(x + 3, y + 4);
    Pass();
    Pass();
    EXPECT_FALSE(game_->GetTurnInput().dragging);
    Button(false, x + 3, y + 4);
    Pass();
    Pass();
    EXPECT_EQ(game_->GetSelectedUnit(), tank->GetId());
    Tap(x, y); // deselect
    ASSERT_EQ(game_->GetSelectedUnit(), 0);
    // Just over 5 pixels: a drag; the pose moves in the frame of the pass that took it, and the
    // release is no tap.
    const Vec2 before = camera.GetCurrentPoint();
    Button(true, x, y);
    Pass();
    Pass();
    // sqrt(25 + 1) is about 5.1, the smallest step past the limit along this line, so it starts
    // the drag.
    Motion(x + 5, y + 1);
    Pass();
    // A copy, not a reference, because the camera goes on changing. It is taken after the drag
    // began, so the later difference comes from the next 55 pixels.
    const Matrix4 poseBefore = camera.GetPose();
    Motion(x + 60, y + 1);
    Pass();
    Pass();
    EXPECT_TRUE(game_->GetTurnInput().dragging);
    EXPECT_NE(camera.GetPanOffset().x, 0.0f);
    EXPECT_NE(camera.GetPose().row[3].x, poseBefore.row[3].x);
    // The pointer has stayed at y + 1 since the drag began, so no vertical pan is expected; the
    // one pixel between press and drag start does not count.
    EXPECT_EQ(camera.GetPanOffset().y, 0.0f);
    Button(false, x + 60, y + 1);
    Pass();
    Pass();
    EXPECT_FALSE(game_->GetTurnInput().dragging);
    EXPECT_EQ(game_->GetSelectedUnit(), 0) << "a drag ends without a tap";
    // The release makes the pan lasting: the current point has moved, while the temporary offset
    // is back at zero.
    EXPECT_NE(camera.GetCurrentPoint().x, before.x);
    EXPECT_EQ(camera.GetPanOffset().x, 0.0f);
}

TEST_F(TurnInputCoast, AQuickTapOutsideTheReachChangesNothingAHeldOneDropsTheRoute)
{
    UnitBase* tank = nullptr;
    SelectTank(tank);
    // A far hex: no reach flag there.
    const HexCoord far = MakeHexCoord(14, 11);
    // Guards the fixed coordinates: if this hex came within the tank's reach, the tap would order
    // a move and the test would prove nothing.
    ASSERT_EQ(Grid().GetOverlayFlags(far) & HEX_OVERLAY_MOVE, 0);
    int x = 0, y = 0;
    ProjectHex(far, x, y);
    Tap(x, y);
    EXPECT_EQ(game_->GetSelectedUnit(), tank->GetId());
    EXPECT_EQ(tank->GetActionCount(), 0);
    // Three passes of 20 ms keep the button down for about 60 ms, against a single pass in Tap.
    Hold(x, y, 3);
    EXPECT_EQ(game_->GetSelectedUnit(), tank->GetId());
    EXPECT_EQ(game_->GetTurnInput().plannedRoute.stepCount, 0);
    EXPECT_EQ(tank->GetActionCount(), 0);
}

TEST_F(TurnInputCoast, ALongPressShowsTheAttackRangeUntilTheRelease)
{
    UnitBase* tank = Blue(UT_LIGHT_TANK);
    ASSERT_NE(tank, nullptr);
    // A unit unable to attack would have no range to show, so this is checked before the press.
    ASSERT_TRUE(tank->CanAttackNow());
    int x = 0, y = 0;
    ProjectUnit(*tank, x, y);
    Button(true, x, y);
    // 0.5 s of 20 ms passes.
    for (int i = 0; i < 27; ++i)
        Pass();
    EXPECT_GE(game_->GetTurnInput().holdTime, 0.5f);
    int attack = 0;
    // The validity test comes first so that invalid cells are not looked up; each marked hex then
    // adds one.
    for (int i = 0; i < HEX_CELL_COUNT; ++i)
        attack += IsValidHex(HexFromCellIndex(i)) &&
                  (Grid().GetOverlayFlags(HexFromCellIndex(i)) & HEX_OVERLAY_ATTACK);
    EXPECT_GT(attack, 0);
    Button(false, x, y);
    Pass();
    Pass();
    EXPECT_EQ(game_->GetTurnInput().holdTime, 0.0f);
}

TEST_F(TurnInputCoast, WheelKeysAndDeleteTwiceTurnExactly120Degrees)
{
    CameraController& camera = *game_->GetCameraController();
    const float zoom = camera.GetZoom();
    Wheel(1);
    Pass();
    Pass();
    EXPECT_FLOAT_EQ(camera.GetZoom(), zoom - 2.0f);
    // Forty notches at 2.0 each ask for 80 units outward, all queued before one pass, so the zoom
    // has to stop at its maximum.
    for (int i = 0; i < 40; ++i)
        Wheel(-1);
    Pass();
    Pass();
    EXPECT_FLOAT_EQ(camera.GetZoom(), camera.MaxZoom());

    const float yaw = camera.GetYaw();
    Key(SDL_SCANCODE_DELETE, true);
    Pass();
    // Each press gets its release in a pass of its own, so the second press counts as a new one.
    Key(SDL_SCANCODE_DELETE, false);
    Pass();
    Key(SDL_SCANCODE_DELETE, true);
    Pass();
    Key(SDL_SCANCODE_DELETE, false);
    Pass();
    ASSERT_TRUE(program_->PassUntil([&] { return camera.GetYaw() == camera.GetTargetYaw(); }, 100));
    // Adding 360 before the fmod keeps the difference positive across the wrap: from 300 to 60
    // gives 60 - 300 + 360 = 120.
    EXPECT_FLOAT_EQ(std::fmod(camera.GetYaw() - yaw + 360.0f, 360.0f), 120.0f);
    Key(SDL_SCANCODE_PAGEDOWN, true);
    Pass();
    Key(SDL_SCANCODE_PAGEDOWN, false);
    Pass();
    // Page Down turns back one 60 degree step, from yaw + 120 to yaw + 60. The target is compared,
    // so there is no need to wait for the turn to finish.
    EXPECT_FLOAT_EQ(camera.GetTargetYaw(), std::fmod(yaw + 60.0f, 360.0f));
    // An arrow key held moves the camera.
    const Vec2 before = camera.GetCurrentPoint();
    Key(SDL_SCANCODE_UP, true);
    Pass();
    Pass();
    Pass();
    Key(SDL_SCANCODE_UP, false);
    Pass();
    EXPECT_GT(camera.GetCurrentPoint().Distance(before), 0.1f);
}

TEST_F(TurnInputCoast, AHumanTurnPlayedByEventsThenTheNextTurnsUpkeepAndAnnouncement)
{
    UnitBase* tank = Blue(UT_LIGHT_TANK);
    UnitBase* grunt = Blue(UT_GRUNT);
    ASSERT_NE(tank, nullptr);
    ASSERT_NE(grunt, nullptr);
    int x = 0, y = 0;
    ProjectUnit(*tank, x, y);
    // Latency: the press is taken by the frame of one pass and acted on in the next; the
    // release one pass later.
    Button(true, x, y);
    Pass();
    EXPECT_EQ(game_->GetPressedUnitId(), 0);
    Button(false, x, y);
    Pass();
    EXPECT_EQ(game_->GetPressedUnitId(), tank->GetId());
    EXPECT_EQ(tank->GetHighlight(), 1);
    Pass();
    ASSERT_EQ(game_->GetSelectedUnit(), tank->GetId());
    const HexCoord goal = FreeReachHex(*tank);
    ASSERT_TRUE(IsValidHex(goal));
    ProjectHex(goal, x, y);
    Tap(x, y);
    ASSERT_TRUE(
        program_->PassUntil([&] { return tank->GetActionCount() == 0 && !Teams().IsActionInProgress(); }));
    EXPECT_EQ(tank->GetHex().Pack(), goal.Pack());

    // The upkeep of blue's next turn: the grunt stands damaged on one of blue's producer pads.
    StructureManager& structures = *game_->GetLevel()->GetStructureManager();
    HexCoord pad = NO_HEX;
    // Takes the first blue build pad in slot order that belongs to a producer and has nobody on
    // it.
    for (int i = 0; i < STRUCTURE_SLOTS && !IsValidHex(pad); ++i)
        if (Structure* st = structures.GetStructure(i); st && st->GetType() == STRUCTURE_BUILD_PAD &&
                                                        st->GetParent() && st->GetParent()->IsProducer() &&
                                                        st->GetTeam() == TEAM_BLUE && st->IsHexFree())
            pad = st->GetHex();
    ASSERT_TRUE(IsValidHex(pad));
    grunt->SetHex(pad);
    grunt->SetHealth(0.25f);
    // Jumps straight to a turn start, without playing another team's turn in between.
    game_->SetGameState(STATE_TURN_START);
    bool sawEvents = false;
    ASSERT_TRUE(program_->PassUntil([&] {
        // Latched, because the events state has passed by the time BluesTurn ends the wait.
        sawEvents = sawEvents || game_->GetGameState() == STATE_TURN_START_EVENTS;
        return program_->BluesTurn();
    }));
    EXPECT_TRUE(sawEvents);
    EXPECT_FLOAT_EQ(grunt->GetHealth(), 1.0f);
    // The announcement holds the input: a tap on the grunt selects nothing while it shows.
    ASSERT_TRUE(game_->GetTurnAnnouncer()->IsActive());
    // Projected again because the grunt was put on a new hex.
    ProjectUnit(*grunt, x, y);
    Tap(x, y);
    EXPECT_EQ(game_->GetSelectedUnit(), 0);
    ASSERT_TRUE(program_->PassUntil([&] { return !game_->GetTurnAnnouncer()->IsActive(); }));
    Pass();
    ProjectUnit(*grunt, x, y);
    Tap(x, y);
    EXPECT_EQ(game_->GetSelectedUnit(), grunt->GetId());
}

TEST_F(TurnInputCoast, AProducerTappedOpensTheShopOrFailsWithoutAFreeSlot)
{
    StructureManager& structures = *game_->GetLevel()->GetStructureManager();
    Structure* producer = nullptr;
    for (int i = 0; i < STRUCTURE_SLOTS && !producer; ++i)
        if (Structure* st = structures.GetStructure(i); st && st->IsProducer() && st->GetTeam() == TEAM_BLUE)
            producer = st;
    ASSERT_NE(producer, nullptr);
    // A free pad is required up front, so that the refusal below can come from nothing but the
    // full unit slots.
    ASSERT_NE(producer->FindFreePad(), nullptr);
    int x = 0, y = 0;
    ProjectHex(producer->GetHex(), x, y);
    // Without a free unit slot: the "fail" sound, the shop and the structure dropped.
    Team& blue = *Teams().FindTeam(TEAM_BLUE);
    std::vector<int> filler;
    // Spawns grunts on empty land beyond column 10 until the team is full. FindUnitAt sees those
    // already placed, so no two share a hex.
    for (int cell = 0; blue.HasFreeUnitSlot() && cell < HEX_CELL_COUNT; ++cell) {
        const HexCoord h = HexFromCellIndex(cell);
        if (IsValidHex(h) && Grid().GetCell(h)->terrain == TERRAIN_LAND &&
            Grid().GetCell(h)->objectKind == CELL_OBJECT_NONE && !Teams().FindUnitAt(h) && h.column > 10)
            filler.push_back(blue.SpawnUnit(UT_GRUNT, h, 0, false, 1.0f));
    }
    ASSERT_FALSE(blue.HasFreeUnitSlot());
    Tap(x, y);
    Tap(x, y);
    EXPECT_EQ(game_->GetGameState(), STATE_TURN);
    EXPECT_EQ(game_->GetShopStructure(), 0);
    EXPECT_EQ(game_->GetSelectedStructure(), 0);
    // Units are looked up again by id, and one that is already gone is skipped. Setting the state
    // just marks them; RemoveDeadUnits below frees the slots.
    for (int id : filler)
        if (Unit* u = Teams().FindUnitById(id))
            u->SetState(UNIT_DEAD);
    blue.RemoveDeadUnits();
    ASSERT_TRUE(blue.HasFreeUnitSlot());
    // With one: the unit shop, over the producer and its free pad.
    Tap(x, y);
    // The second tap is conditional, as the first may already have opened the shop and another
    // would then land on it.
    if (game_->GetGameState() != STATE_UNIT_SHOP)
        Tap(x, y);
    EXPECT_EQ(game_->GetGameState(), STATE_UNIT_SHOP);
    EXPECT_NE(game_->GetShopStructure(), 0);
    EXPECT_NE(game_->GetSecondSelection(), 0);
    EXPECT_EQ(producer->GetHighlight(), 2);
}

TEST_F(TurnInputCoast, SeededRandomEventsLeaveEveryOrderAllowedAndThePoseFinite)
{
    Team& blue = *Teams().FindTeam(TEAM_BLUE);
    // Carriers beside an infantry unit (the grunt, or the Engineer when buildings crowd the
    // grunt), so that taps between them open the popup.
    auto freeLand = [&](HexCoord h) {
        return Grid().GetCell(h)->terrain == TERRAIN_LAND &&
               Grid().GetCell(h)->objectKind == CELL_OBJECT_NONE && !Teams().FindUnitAt(h);
    };
    UnitBase* rider = nullptr;
    for (UnitType type : {UT_GRUNT, UT_ENGINEER}) {
        UnitBase* u = Blue(type);
        int free = 0;
        for (int d = 0; u && d < 6; ++d) {
            HexCoord h;
            free += HexNeighbour(u->GetHex(), d, h) && freeLand(h) ? 1 : 0;
        }
        // Two free neighbours, one for each carrier spawned below.
        if (free >= 2) {
            rider = u;
            break;
        }
    }
    ASSERT_NE(rider, nullptr);
    // Each carrier takes the first free neighbour. The second finds the first one's hex occupied
    // and moves on to the next direction.
    for (UnitType carrier : {UT_APC, UT_SKYHOOK}) {
        for (int d = 0; d < 6; ++d) {
            HexCoord h;
            if (HexNeighbour(rider->GetHex(), d, h) && freeLand(h)) {
                blue.SpawnUnit(carrier, h, 0, false, 1.0f);
                break;
            }
        }
    }
    Pass();
    Pass();
    // The fixed seed repeats the same sequence, so the event number in a failure message can be
    // reached again. Adding or removing a draw changes everything after it.
    RandomStream rng(77);
    CameraController& camera = *game_->GetCameraController();
    const int width = game_->GetRenderer()->Width(), height = game_->GetRenderer()->Height();
    bool down = false;
    int selections = 0, shops = 0, events = 0;
    bool killed = false;
    int x = width / 2, y = height / 2;
    for (int event = 0; event < 5000; ++event) {
        const uint32_t r = rng.Next();
        // Cases 3 and 4 share the button toggle, doubling its weight, and 8 does nothing but let a
        // pass go by.
        switch (r % 9) {
        case 0:
            // On or off the window.
            x = int(rng.Next() % uint32_t(width + 200)) - 100;
            y = int(rng.Next() % uint32_t(height + 200)) - 100;
            Motion(x, y);
            break;
        case 1:
            // On a blue unit.
            if (Unit* u = blue.GetUnit(int(rng.Next() % 5)))
                Project(u->Fields().position, x, y);
            Motion(x, y);
            break;
        case 2: {
            // On a hex, or on the edge between two.
            const HexCoord h = HexFromCellIndex(int(rng.Next() % uint32_t(HEX_CELL_COUNT)));
            if (IsValidHex(h) && Grid().GetCell(h)->terrain != TERRAIN_NONE) {
                Vec3 p = Grid().HexToWorldOnSurface(h);
                if (rng.Next() & 1)
                    p.x += 0.433f;
                Project(p, x, y);
            }
            Motion(x, y);
            break;
        }
        case 3:
        case 4:
            down = !down;
            Button(down, x, y);
            break;
        case 5:
            for (uint32_t i = rng.Next() % 6; i > 0; --i)
                Wheel((rng.Next() & 1) ? 1 : -1);
            break;
        case 6:
            // The popup answers something now and then.
            if (Popup().open && !Popup().choices.empty())
                Popup().answer = Popup().choices[rng.Next() % Popup().choices.size()];
            else
                Popup().answer = MC_NONE;
            break;
        case 7:
            // Once, a script removes the selected unit (never the Engineer, which keeps the
            // skirmish going).
            if (!killed && game_->GetSelectedUnit())
                if (Unit* u = Teams().FindUnitById(game_->GetSelectedUnit());
                    u && u->GetType() != UT_ENGINEER && u->GetActionCount() == 0)
                    killed = u->QueueAction(std::make_unique<KillAction>(1));
            break;
        default:
            break;
        }
        Pass();
        ++events;
        selections += game_->GetSelectedUnit() != 0;
        const Matrix4& pose = camera.GetPose();
        for (int row = 0; row < 4; ++row)
            ASSERT_TRUE(std::isfinite(pose.row[row].x) && std::isfinite(pose.row[row].y) &&
                        std::isfinite(pose.row[row].z))
                << "event " << event;
        // Every order queued is one of the human turn's kinds on a blue unit.
        for (int i = 0; i < TEAM_UNIT_SLOTS; ++i) {
            Unit* u = blue.GetUnit(i);
            for (int a = 0; u && a < u->GetActionCount(); ++a) {
                if (UnitAction* order = u->GetAction(a)) {
                    // ACTION_KILL is in the list because the test itself queues one above.
                    ASSERT_TRUE(order->GetKind() == ACTION_ROUTE_MOVE || order->GetKind() == ACTION_ATTACK ||
                                order->GetKind() == ACTION_CAPTURE_STRUCTURE ||
                                order->GetKind() == ACTION_CAPTURE_UNIT ||
                                order->GetKind() == ACTION_LOAD_CARGO || order->GetKind() == ACTION_BOARD ||
                                order->GetKind() == ACTION_UNLOAD_CARGO || order->GetKind() == ACTION_KILL ||
                                order->GetKind() == ACTION_MOVE || order->GetKind() == ACTION_RESUPPLY)
                        << order->GetKind();
                }
            }
        }
        if (game_->GetGameState() == STATE_UNIT_SHOP) {
            ++shops;
            game_->SetGameState(STATE_SHOP_CLOSED); // the shop closes unbought
        }
        // Any other state ends the run early, leaving `events` short of 5000, and the last check
        // then fails.
        if (game_->GetGameState() != STATE_TURN && game_->GetGameState() != STATE_TURN_START &&
            game_->GetGameState() != STATE_TURN_START_EVENTS)
            break;
    }
    // Leaves the button released whatever the random toggles ended on.
    Button(false, x, y);
    Pass();
    Pass();
    // The run reached the selection and the popup, not only empty map.
    EXPECT_GT(selections, 0);
    EXPECT_GT(Popup().shows, 0);
    std::printf("events %d, selected passes %d, popups %d, shops %d, killed %d, state %d\n", events,
                selections, Popup().shows, shops, int(killed), game_->GetGameState());
    EXPECT_EQ(events, 5000);
}

} // namespace

#endif
