// The shop, the win screen and the save screen on the null device over the demo archive: the
// shop's opening (the factory's eight display units) to its first frame and an open shop's
// frame, beside the same models drawn from a plain render list and camera; the win screen's
// Show (the trophy from the archive) to its first frame and its frame; the save screen's frame
// with three used slots.
#include "game/HeadlessProgram.h"

#include "battle/Level.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "battle/UnitServices.h"
#include "game/ScreenEntryPoints.h"
#include "render/RenderTarget.h"
#include "scene/Camera.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"
#include "screens/ResultScreens.h"
#include "screens/SaveLoadScreen.h"
#include "screens/Screens.h"
#include "screens/ShopScreen.h"
#include "ui/Gui.h"
#include "units/UnitBase.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef ZYFOR_PROGRAM_DIR

namespace {

// Starts a skirmish, finds a factory and a free pad to shop from, and measures the shop, win and
// save screens over that battle. The constructor does the whole setup and leaves ready false if a
// step fails, so each benchmark checks ready before it touches anything else. On the null device,
// frames run only the GUI through Frame, while the GL pair runs whole program passes. Steady-frame
// benchmarks first run untimed frames, and the opening ones close their screen with the timer
// paused.
struct ShopBattle
{
    std::unique_ptr<headless::Program> program;
    bool ready = false;
    // Slot numbers plus one, so 0 can mean that nothing was found.
    int factory = 0, pad = 0;
    explicit ShopBattle(GpuDeviceFactory device = &headless::NullDevice)
    {
        // Set before the program starts, so SDL finds it when it picks a video driver. The last
        // argument 0 keeps a value already in the environment.
        if (device != &headless::NullDevice)
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
        InstallScreenEntryPoints({});
        InstallScreens();
        program = std::make_unique<headless::Program>(std::string(), device);
        ready = program->Start();
        if (!ready)
            return;
        CloseAllGuiWindows();
        ready = program->StartSkirmish("Coast");
        // Twenty passes of 20 ms let the battle run for 400 ms first. If the skirmish did not
        // start, the loop does not run.
        for (int i = 0; ready && i < 20; ++i)
            program->Pass(20.0);
        if (!ready)
            return;
        StructureManager& structures = *program->game->GetLevel()->GetStructureManager();
        for (int i = 0; i < STRUCTURE_SLOTS; ++i) {
            Structure* st = structures.GetStructure(i);
            if (st && st->GetType() == STRUCTURE_FACTORY && st->GetTeam() == TEAM_BLUE) {
                // A factory in slot 6 is stored as 7. There is no break, so a later blue factory
                // replaces an earlier one.
                factory = i + 1;
                // FindFreePad gives a structure and not its slot, so the slot is found by
                // comparing pointers.
                for (int p = 0; p < STRUCTURE_SLOTS; ++p)
                    if (structures.GetStructure(p) == st->FindFreePad())
                        pad = p + 1;
            }
        }
        // Both numbers must be non-zero. A map without a blue factory therefore ends in a skipped
        // benchmark and not in a shop opened on nothing.
        ready = factory && pad;
        if (ready)
            AddTeamCash(*program->game->GetTeamList()->GetCurrentTeam(), 5000);
    }
    ~ShopBattle()
    {
        program.reset();
        InstallScreenEntryPoints({});
    }
    // Runs the GUI's input and drawing but not the program's Pass. Inside a timed loop the
    // target's Begin and End are part of the figure too.
    void Frame(double ms)
    {
        RenderTarget* target = program->game->GetRenderer();
        headless::Clock()->TickTo(headless::Clock()->nowMs + ms);
        target->Begin(0xFF000000u);
        UpdateGui();
        DrawGui(target);
        target->End();
    }
    // The selection is set first, so it is in place when the state changes to the shop.
    void OpenShop()
    {
        program->game->SetShopSelection(factory, pad);
        program->game->SetGameState(STATE_UNIT_SHOP);
    }
    // The cast is unchecked and holds only while the shop entry really is a ShopScreen.
    ShopScreen& Shop() { return *static_cast<ShopScreen*>(TheScreens().shop); }
};

// Opening past the zoom (one 250 ms frame) to the first frame that draws the models.
void BM_ShopOpenToFirstFrame(benchmark::State& state)
{
    ShopBattle b;
    if (!b.ready) {
        state.SkipWithError("no battle");
        return;
    }
    for (auto _ : state) {
        b.OpenShop();
        b.Frame(250.0);
        b.Frame(16.0);
        // Closing is not timed. The screen is closed, the state is moved on and one frame is run,
        // so the next pass opens the shop from a closed state again.
        state.PauseTiming();
        CloseScreen(b.Shop());
        b.program->game->SetGameState(STATE_SHOP_CLOSED);
        b.Frame(16.0);
        state.ResumeTiming();
    }
    state.counters["entries"] = 8;
}
BENCHMARK(BM_ShopOpenToFirstFrame)->Unit(benchmark::kMicrosecond);

void BM_ShopFrame(benchmark::State& state)
{
    ShopBattle b;
    if (!b.ready) {
        state.SkipWithError("no battle");
        return;
    }
    b.OpenShop();
    for (int i = 0; i < 30; ++i)
        b.Frame(16.0);
    for (auto _ : state)
        b.Frame(16.0);
}
BENCHMARK(BM_ShopFrame)->Unit(benchmark::kMicrosecond);

// The factory's eight models under a plain root, drawn from a plain list and camera each frame.
void BM_ShopModelsPlainList(benchmark::State& state)
{
    ShopBattle b;
    if (!b.ready) {
        state.SkipWithError("no battle");
        return;
    }
    Team* team = b.program->game->GetTeamList()->GetCurrentTeam();
    // The units are kept alive for the whole loop, because the nodes drawn below are their models.
    std::vector<std::unique_ptr<Unit>> units;
    SceneNode* root = NodeInit(NodeTransform, "Plain");
    for (UnitType t :
         {UT_APC, UT_TRUCK, UT_ANTIAIR, UT_LIGHT_TANK, UT_MED_TANK, UT_HEAVY_TANK, UT_ARTILLERY, UT_MLRS}) {
        units.push_back(CreateUnit(t, team, 0));
        // Units that are not a UnitBase, or that have no model, are left out of the scene.
        if (auto* u = dynamic_cast<UnitBase*>(units.back().get()); u && u->GetModel())
            AttachChild(root, u->GetModel());
    }
    RenderList list;
    list.SetRoot(root);
    SkyCamera camera(IntRect{32, 176, 426, 372}, 1.0f, 0.1f, 10.0f);
    camera.SetRenderList(&list);
    RenderTarget* target = b.program->game->GetRenderer();
    for (auto _ : state) {
        target->Begin(0xFF000000u);
        // The list is rebuilt on each pass, so the figure covers gathering the nodes as well as
        // drawing them.
        list.Build(nullptr);
        target->ClearDepth();
        target->DrawObject(&list, &camera);
        target->End();
    }
    // The models leave the root before the units and the root are destroyed, so neither teardown
    // reaches a node through the other. The list then lets go of the root before it is deleted.
    for (auto& u : units)
        if (auto* ub = dynamic_cast<UnitBase*>(u.get()); ub && ub->GetModel())
            DetachNode(ub->GetModel());
    units.clear();
    list.SetRoot(nullptr);
    delete root;
}
BENCHMARK(BM_ShopModelsPlainList)->Unit(benchmark::kMicrosecond);

void BM_MissionWinShowToFirstFrame(benchmark::State& state)
{
    ShopBattle b;
    if (!b.ready) {
        state.SkipWithError("no battle");
        return;
    }
    auto& win = *static_cast<MissionWinScreen*>(TheScreens().missionWin);
    for (auto _ : state) {
        win.Show(1, 3, "Coast");
        b.Frame(250.0);
        b.Frame(16.0);
        state.PauseTiming();
        CloseScreen(win);
        state.ResumeTiming();
    }
    // Shows 1 if the screen held a trophy at the end and 0 if not, so a time measured without the
    // trophy can be told apart.
    state.counters["trophy"] = win.trophy ? 1 : 0;
}
BENCHMARK(BM_MissionWinShowToFirstFrame)->Unit(benchmark::kMicrosecond);

void BM_MissionWinFrame(benchmark::State& state)
{
    ShopBattle b;
    if (!b.ready) {
        state.SkipWithError("no battle");
        return;
    }
    auto& win = *static_cast<MissionWinScreen*>(TheScreens().missionWin);
    win.Show(1, 3, "Coast");
    // Runs 480 ms of untimed frames, well past the 250 ms that the opening benchmark allows for
    // the zoom.
    for (int i = 0; i < 30; ++i)
        b.Frame(16.0);
    for (auto _ : state)
        b.Frame(16.0);
    state.counters["trophy"] = win.trophy ? 1 : 0;
}
BENCHMARK(BM_MissionWinFrame)->Unit(benchmark::kMicrosecond);

void BM_SaveScreenThreeUsedSlots(benchmark::State& state)
{
    ShopBattle b;
    if (!b.ready) {
        state.SkipWithError("no battle");
        return;
    }
    Profile& profile = *b.program->game->GetProfile();
    for (int slot = 0; slot < 3; ++slot) {
        // The span is written through directly, so the slots are filled in the profile itself, and
        // this happens before the screen opens.
        std::span<uint8_t> s = profile.GetSaveSlot(slot);
        s[0] = 1;
        // The three copy lengths, 14, 5 and 16, are the exact text lengths, so no terminating null
        // is written.
        std::memcpy(s.data() + kSaveSlotTitleOffset, "Coast Skirmish", 14);
        std::memcpy(s.data() + kSaveSlotMissionOffset, "Coast", 5);
        std::memcpy(s.data() + kSaveSlotDateOffset, "27/12/2026 16:00", 16);
    }
    auto& screen = *static_cast<SaveLoadScreen*>(TheScreens().saveLoad);
    OpenScreen(screen, SCREEN_SAVE, 0, 0);
    for (int i = 0; i < 30; ++i)
        b.Frame(16.0);
    for (auto _ : state)
        b.Frame(16.0);
}
BENCHMARK(BM_SaveScreenThreeUsedSlots)->Unit(benchmark::kMicrosecond);

// Whole passes on GL (llvmpipe under SDL's offscreen driver, present included): the battle with
// the factory's shop open over it, and the battle alone.
void ShopPassGl(benchmark::State& state, bool shopOpen)
{
    ShopBattle b(&headless::GlDevice);
    if (!b.ready) {
        state.SkipWithError("no GL battle");
        return;
    }
    if (shopOpen)
        b.OpenShop();
    // Fifteen untimed passes of 20 ms take the clock 300 ms on, past the shop's opening zoom.
    for (int i = 0; i < 15; ++i)
        b.program->Pass(20.0);
    for (auto _ : state)
        b.program->Pass(20.0);
}
void BM_ShopOpenPassGl(benchmark::State& state)
{
    ShopPassGl(state, true);
}
void BM_BattlePassWithoutShopGl(benchmark::State& state)
{
    ShopPassGl(state, false);
}
// The fixed count makes both benchmarks time the same 20 passes, 400 ms of battle, so they are
// compared over the same stretch.
BENCHMARK(BM_ShopOpenPassGl)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BattlePassWithoutShopGl)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

#endif
