// The human turn's work on a full battle on the null device (the Delta skirmish, five teams of 48
// real units): the tap that selects a Light Tank (pick and ranges), a press that plans a 10-hex
// route, an idle pass and a drag pass of the input, the camera's step and frame update, the
// turn-start collection and the announcer's draw.
#include "game/HeadlessProgram.h"

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "render/RenderTarget.h"
#include "scene/Camera.h"
#include "scene/ScenePick.h"
#include "units/UnitBase.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#ifdef ZYFOR_PROGRAM_DIR

namespace {

void FillTeamsForTurn(Game& game)
{
    TeamList& teams = *game.GetTeamList();
    const HexGrid& grid = game.GetLevel()->GetHexGrid();
    const UnitType types[] = {UT_GRUNT, UT_TROOPER, UT_LIGHT_TANK, UT_ENGINEER};
    // Declared outside the team loop, so each team goes on from the cell where the last one
    // stopped and no cell is tried twice.
    int cell = 0;
    for (int kind = TEAM_NEUTRAL; kind <= TEAM_ENEMY; ++kind) {
        Team* team = teams.FindOrCreateTeam(kind);
        if (!team)
            continue;
        // The type counter restarts with each team and moves only on usable cells, so every fourth
        // spawn is a Light Tank. The loop ends when the team is full or the map has no cells left.
        for (int n = 0; team->HasFreeUnitSlot() && cell < HEX_CELL_COUNT; ++cell) {
            const HexCoord h = HexFromCellIndex(cell);
            // The validity test guards the GetCell calls after it, whose results are dereferenced
            // unchecked.
            if (!IsValidHex(h) || grid.GetCell(h)->terrain != TERRAIN_LAND ||
                grid.GetCell(h)->objectKind != CELL_OBJECT_NONE || teams.FindUnitAt(h))
                continue;
            team->SpawnUnit(types[n++ % 4], h, 0, false, 1.0f);
        }
    }
}

struct TurnBattle
{
    headless::Program program;
    Game* game = nullptr;
    UnitBase* tank = nullptr;
    bool ready = false;
    TurnBattle()
    {
        // An early return leaves `game` and `tank` null, so a benchmark must test `ready` before
        // it touches either.
        if (!program.Start() || !program.StartSkirmish("Delta", 5000))
            return;
        game = program.game;
        FillTeamsForTurn(*game);
        // A few passes: the new units' models join the scene, the announcement ends.
        program.PassUntil([&] { return !game->GetTurnAnnouncer()->IsActive(); }, 400);
        for (int i = 0; i < 3; ++i)
            program.Pass();
        Team* blue = game->GetTeamList()->FindTeam(TEAM_BLUE);
        // Stops at the first Light Tank. Slots can be empty and the team can be missing, and both
        // cases end with no tank.
        for (int i = 0; blue && i < TEAM_UNIT_SLOTS && !tank; ++i)
            if (Unit* u = blue->GetUnit(i); u && u->GetType() == UT_LIGHT_TANK)
                tank = static_cast<UnitBase*>(u);
        // A ready battle therefore guarantees a blue team with a Light Tank, which the benchmarks
        // use without further null checks.
        ready = tank != nullptr;
    }
    // The cast is unchecked and holds only while the headless program's engine runs on a
    // ScriptedInput.
    ScriptedInput& Input() { return *static_cast<ScriptedInput*>(game->GetEngine()->Input()); }
    // Plays a tap by writing the turn's input state directly. The first call of the handler sees
    // the button go from up to down, the second from down to up.
    void PressRelease(HexCoord hex, SceneNode* picked)
    {
        TurnInputState& s = game->GetTurnInput();
        s.hoverHex = hex;
        s.pickedNode = picked;
        s.buttonWasDown = false;
        s.buttonDown = true;
        HandleOrderInput(*game);
        s.buttonWasDown = true;
        s.buttonDown = false;
        HandleOrderInput(*game);
        // Leaves both flags up, so the next press is again seen as a change from up to down.
        s.buttonWasDown = false;
    }
};

// A macro because its return has to leave the benchmark itself and the battle has to live in that
// scope. It expects a variable named `state` there.
#define TURN_BATTLE_OR_SKIP(b)                                                                               \
    TurnBattle b;                                                                                            \
    if (!b.ready) {                                                                                          \
        state.SkipWithError("the Delta battle did not start");                                               \
        return;                                                                                              \
    }

void BM_TapSelectingLightTank(benchmark::State& state)
{
    TURN_BATTLE_OR_SKIP(b);
    Camera& camera = *b.game->GetCamera();
    int x = 0, y = 0;
    // Projected once, before the loop, because nothing in the loop moves the camera or the tank.
    camera.WorldToScreen(b.tank->Fields().position, x, y);
    int selected = 0;
    for (auto _ : state) {
        // Without this, every tap after the first would land on a unit that is already selected.
        b.game->ClearSelection();
        PickResult result;
        Vec3 point;
        b.game->GetLevel()->SetTreeTopsFlag(false);
        const int hit = camera.PickAtScreen(nullptr, x, y, result, point, b.game->GetWorldScene());
        b.game->GetLevel()->SetTreeTopsFlag(true);
        // The picked node is passed on only after a hit. The hex is the tank's own in either case,
        // not one derived from the pick.
        b.PressRelease(b.tank->GetHex(), hit ? result.node : nullptr);
        selected += b.game->GetSelectedUnit() == b.tank->GetId();
    }
    // Each iteration adds 0 or 1, so a single tap that missed the tank makes the counts differ and
    // fails the run.
    if (selected != int(state.iterations()))
        state.SkipWithError("the tap did not select the tank");
}
BENCHMARK(BM_TapSelectingLightTank)->Unit(benchmark::kMicrosecond);

void BM_PressPlanningTenHexRoute(benchmark::State& state)
{
    TURN_BATTLE_OR_SKIP(b);
    HexGrid& grid = b.game->GetLevel()->GetHexGrid();
    // A blue tank and a free land hex whose route from it has ten steps.
    HexCoord goal = NO_HEX;
    Route probe;
    Team* blue = b.game->GetTeamList()->FindTeam(TEAM_BLUE);
    for (int t = 0; t < TEAM_UNIT_SLOTS && !IsValidHex(goal); ++t) {
        auto* u = static_cast<UnitBase*>(blue->GetUnit(t));
        if (!u || u->GetType() != UT_LIGHT_TANK)
            continue;
        for (int i = 0; i < HEX_CELL_COUNT && !IsValidHex(goal); ++i) {
            // The cheap tests come first and the route search last. Ten steps cannot reach a hex
            // more than ten away, but a nearer one can still qualify through a detour: a hex at
            // distance 7 passes if its route takes ten steps.
            const HexCoord h = HexFromCellIndex(i);
            if (IsValidHex(h) && HexDistance(h, u->GetHex()) <= 10 &&
                grid.GetCell(h)->terrain == TERRAIN_LAND && !b.game->GetTeamList()->FindUnitAt(h) &&
                grid.FindRoute(u->GetHex(), h, probe, u->GetType(), 2, false) && probe.stepCount == 10) {
                goal = h;
                // The press below must select the tank whose route was measured, which need not be
                // the one the constructor found.
                b.tank = u;
            }
        }
    }
    if (!IsValidHex(goal)) {
        state.SkipWithError("no 10-hex route");
        return;
    }
    b.game->ClearSelection();
    b.PressRelease(b.tank->GetHex(), nullptr);
    TurnInputState& s = b.game->GetTurnInput();
    int planned = 0;
    for (auto _ : state) {
        // The search above checked the length of the route, not the tank's range, so the goal is
        // marked as a move hex by hand. Doing it in each iteration keeps the mark there whatever
        // the last press did to the overlay.
        grid.MainLayer().overlay[HexCellIndex(goal)] |= HEX_OVERLAY_MOVE;
        s.hoverHex = goal;
        s.pickedNode = nullptr;
        s.buttonWasDown = false;
        s.buttonDown = true;
        HandleOrderInput(*b.game);
        planned += s.plannedRoute.stepCount == 10;
        // The button goes up without a call of the handler, so the release is never processed: the
        // route is planned but not carried out, and the next iteration starts from the same
        // position.
        s.buttonDown = false;
    }
    if (planned != int(state.iterations()))
        state.SkipWithError("the press did not plan the route");
}
BENCHMARK(BM_PressPlanningTenHexRoute)->Unit(benchmark::kMicrosecond);

void BM_IdleInputPass(benchmark::State& state)
{
    TURN_BATTLE_OR_SKIP(b);
    b.game->ClearSelection();
    for (auto _ : state) {
        HandleMapInput(*b.game);
        HandleOrderInput(*b.game);
    }
}
BENCHMARK(BM_IdleInputPass)->Unit(benchmark::kNanosecond);

void BM_DragInputPass(benchmark::State& state)
{
    TURN_BATTLE_OR_SKIP(b);
    ScriptedInput& input = b.Input();
    const int w = b.game->GetRenderer()->Width(), h = b.game->GetRenderer()->Height();
    input.mouse = MousePoint{w / 2, h / 2};
    // The key is held at the centre for two passes before the pointer moves 40 pixels, so the
    // movement is seen with the key already down.
    input.SetKey(1, true);
    b.program.Pass();
    b.program.Pass();
    input.mouse = MousePoint{w / 2 + 40, h / 2};
    b.program.Pass();
    if (!b.game->GetTurnInput().dragging) {
        state.SkipWithError("no drag started");
        return;
    }
    int flip = 0;
    for (auto _ : state) {
        // Alternates between 20 and 60 pixels right of the centre, so from the second iteration on
        // the pointer moves 40 pixels each time and the drag always has work to do.
        input.mouse = MousePoint{w / 2 + ((flip++ & 1) ? 60 : 20), h / 2 + 10};
        // The handlers are called directly rather than through a pass, which keeps the game's
        // steps and the drawing out of the time.
        HandleMapInput(*b.game);
        HandleOrderInput(*b.game);
    }
    input.SetKey(1, false);
}
BENCHMARK(BM_DragInputPass)->Unit(benchmark::kMicrosecond);

void BM_CameraStepAndUpdate(benchmark::State& state)
{
    TURN_BATTLE_OR_SKIP(b);
    CameraController& camera = *b.game->GetCameraController();
    int i = 0;
    for (auto _ : state) {
        if ((++i & 255) == 0)
            camera.SetGoalPoint(Vec2(float(i & 7), float(i & 3)));
        camera.Step();
        camera.Update(0.016f);
    }
}
BENCHMARK(BM_CameraStepAndUpdate)->Unit(benchmark::kNanosecond);

void BM_BuildTurnStartEvents(benchmark::State& state)
{
    TURN_BATTLE_OR_SKIP(b);
    // Some upkeep to collect: a quarter of blue's units damaged.
    Team* blue = b.game->GetTeamList()->FindTeam(TEAM_BLUE);
    // Steps through every fourth slot (0, 4, 8 and so on) and passes over empty ones.
    for (int i = 0; i < TEAM_UNIT_SLOTS; i += 4)
        if (Unit* u = blue->GetUnit(i))
            u->SetHealth(0.5f);
    TurnStartQueue& queue = *b.game->GetTurnStartQueue();
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildTurnStartEvents(*b.game, queue));
    queue.Clear();
}
BENCHMARK(BM_BuildTurnStartEvents)->Unit(benchmark::kMicrosecond);

void BM_TurnAnnouncerDraw(benchmark::State& state)
{
    TURN_BATTLE_OR_SKIP(b);
    TurnAnnouncer& announcer = *b.game->GetTurnAnnouncer();
    announcer.Show(EngineString("Your turn"), 0);
    announcer.Draw(*b.game->GetRenderer(), 1.0f); // halfway, fully open
    RenderTarget& target = *b.game->GetRenderer();
    // A time step of zero holds the announcement where the draw above left it, so every iteration
    // draws the same picture and it cannot run out during the loop.
    for (auto _ : state)
        announcer.Draw(target, 0.0f);
    announcer.Stop();
}
BENCHMARK(BM_TurnAnnouncerDraw)->Unit(benchmark::kMicrosecond);

} // namespace

#endif
