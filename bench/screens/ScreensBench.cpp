// The screens on the null device with the demo archive's fonts and atlases: the battle's bars,
// the pause screen open and zooming, the open cost of the turn menu, the surrender question and
// the move-choice popup, and the factory. Beside the bars and the pause screen, a plain GUI
// window with the same controls in the GUI's default look, for the ratio.
#include "game/HeadlessProgram.h"

#include "game/GlobalAssets.h"
#include "render/RenderTarget.h"
#include "screens/BattleBars.h"
#include "screens/BattleMenus.h"
#include "screens/MoveChoicePopup.h"
#include "screens/ScreenPainters.h"
#include "screens/Screens.h"
#include "ui/Gui.h"

#include <benchmark/benchmark.h>

#include <memory>

#ifdef ZYFOR_PROGRAM_DIR

namespace {

struct ScreensBattle
{
    std::unique_ptr<headless::Program> program;
    bool ready = false;
    ScreensBattle()
    {
        InstallScreenEntryPoints({});
        InstallScreens();
        program = std::make_unique<headless::Program>();
        ready = program->Start();
        if (!ready)
            return;
        CloseAllGuiWindows();
        ready = program->StartSkirmish("Coast");
        for (int i = 0; ready && i < 20; ++i)
            program->Pass(20.0);
    }
    ~ScreensBattle()
    {
        program.reset();
        InstallScreenEntryPoints({});
    }
    // The clock moved on by ms, then the GUI's input and drawing into the target begun
    // outside the timing (the null device clears its whole back buffer there).
    void Frame(benchmark::State& state, double ms)
    {
        RenderTarget* target = program->game->GetRenderer();
        state.PauseTiming();
        headless::Clock()->TickTo(headless::Clock()->nowMs + ms);
        target->Begin(0xFF000000u);
        state.ResumeTiming();
        UpdateGui();
        DrawGui(target);
        target->End();
    }
    // The same outside a timed loop.
    void Frame(double ms)
    {
        RenderTarget* target = program->game->GetRenderer();
        headless::Clock()->TickTo(headless::Clock()->nowMs + ms);
        target->Begin(0xFF000000u);
        UpdateGui();
        DrawGui(target);
        target->End();
    }
};

// A window of the GUI's own look with the controls of the given screen's window.
std::unique_ptr<GuiWindow> PlainCopy(const GuiWindow& of)
{
    auto w = std::make_unique<GuiWindow>();
    w->Init("Plain", of.x, of.y, of.width, of.height, nullptr, 0, 0);
    for (GuiControl* c = of.controls; c; c = c->next)
        w->AddButton(c->id + 1000, c->GetRect(), "Button", 0, nullptr, "");
    return w;
}

void BM_BattleHud(benchmark::State& state)
{
    ScreensBattle b;
    if (!b.ready) {
        state.SkipWithError("no battle");
        return;
    }
    for (auto _ : state)
        b.Frame(state, 16.0);
}
BENCHMARK(BM_BattleHud)->Unit(benchmark::kMicrosecond);

void BM_BattleHudPlainGui(benchmark::State& state)
{
    ScreensBattle b;
    if (!b.ready) {
        state.SkipWithError("no battle");
        return;
    }
    auto top = PlainCopy(*TheScreens().statusBar->GetWindow());
    auto buttons = PlainCopy(*TheScreens().buttonBar->GetWindow());
    TheScreens().statusBar->SetActive(false, false);
    TheScreens().buttonBar->SetActive(false, false);
    top->SetOpen(1, 0);
    buttons->SetOpen(1, 0);
    for (auto _ : state)
        b.Frame(state, 16.0);
}
BENCHMARK(BM_BattleHudPlainGui)->Unit(benchmark::kMicrosecond);

void BM_PauseScreenOpen(benchmark::State& state)
{
    ScreensBattle b;
    if (!b.ready) {
        state.SkipWithError("no battle");
        return;
    }
    OpenScreen(*TheScreens().pause, SCREEN_PAUSE, 56, 56);
    for (int i = 0; i < 30; ++i)
        b.Frame(16.0);
    for (auto _ : state)
        b.Frame(state, 16.0);
}
BENCHMARK(BM_PauseScreenOpen)->Unit(benchmark::kMicrosecond);

void BM_PauseScreenPlainGui(benchmark::State& state)
{
    ScreensBattle b;
    if (!b.ready) {
        state.SkipWithError("no battle");
        return;
    }
    CloseAllGuiWindows();
    GuiWindow& pause = *TheScreens().pause->GetWindow();
    pause.SetRect(IntRect{32, 64, 960, 640});
    auto plain = PlainCopy(pause);
    plain->SetOpen(1, 0);
    for (auto _ : state)
        b.Frame(state, 16.0);
}
BENCHMARK(BM_PauseScreenPlainGui)->Unit(benchmark::kMicrosecond);

void BM_PauseScreenZoomFrame(benchmark::State& state)
{
    ScreensBattle b;
    if (!b.ready) {
        state.SkipWithError("no battle");
        return;
    }
    CloseAllGuiWindows();
    MenuScreen& pause = *TheScreens().pause;
    OpenScreen(pause, SCREEN_PAUSE, 56, 56);
    for (auto _ : state) {
        // Always 0.1 s into the zoom.
        pause.openStart = headless::Clock()->Seconds(0) - 0.1f;
        b.Frame(state, 0.0);
    }
}
BENCHMARK(BM_PauseScreenZoomFrame)->Unit(benchmark::kMicrosecond);

// From the click to the first open frame: the opening (the portrait loaded from the archive in
// memory, the message made) and the frame 0.2 s later.
template <bool Confirm> void BM_OpenToFirstOpenFrame(benchmark::State& state)
{
    ScreensBattle b;
    if (!b.ready) {
        state.SkipWithError("no battle");
        return;
    }
    CloseAllGuiWindows();
    MenuScreen* screen = Confirm ? static_cast<MenuScreen*>(TheScreens().confirm)
                                 : static_cast<MenuScreen*>(TheScreens().turnMenu);
    for (auto _ : state) {
        OpenScreen(*screen, Confirm ? SCREEN_CONFIRM : SCREEN_TURN_MENU, 500, 300);
        b.Frame(state, 200.0);
        state.PauseTiming();
        CloseScreen(*screen);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstOpenFrame<false>)
    ->Name("BM_TurnMenuOpenToFirstOpenFrame")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenToFirstOpenFrame<true>)
    ->Name("BM_ConfirmOpenToFirstOpenFrame")
    ->Unit(benchmark::kMicrosecond);

void BM_PopupShowFourChoicesAndAFrame(benchmark::State& state)
{
    ScreensBattle b;
    if (!b.ready) {
        state.SkipWithError("no battle");
        return;
    }
    MoveChoicePopup& popup = *TheScreens().moveChoice;
    for (auto _ : state) {
        popup.Show(400, 300);
        for (int c : {MC_MOVEOVER, MC_PICKUP, MC_ATTACK, MC_CANCEL})
            popup.AddChoice(c);
        b.Frame(state, 16.0);
    }
    popup.SetActive(false, false);
}
BENCHMARK(BM_PopupShowFourChoicesAndAFrame)->Unit(benchmark::kMicrosecond);

// CreateScreens with the atlases (from the archive in memory), then DestroyScreens, timed apart.
void BM_CreateScreens(benchmark::State& state)
{
    ScreensBattle b;
    if (!b.ready) {
        state.SkipWithError("no battle");
        return;
    }
    CloseAllGuiWindows();
    const GlobalAssetHooks& hooks = GetGlobalAssetHooks();
    hooks.destroyScreens();
    for (auto _ : state) {
        hooks.createScreens();
        state.PauseTiming();
        hooks.destroyScreens();
        state.ResumeTiming();
    }
    hooks.createScreens();
}
BENCHMARK(BM_CreateScreens)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DestroyScreens(benchmark::State& state)
{
    ScreensBattle b;
    if (!b.ready) {
        state.SkipWithError("no battle");
        return;
    }
    CloseAllGuiWindows();
    const GlobalAssetHooks& hooks = GetGlobalAssetHooks();
    for (auto _ : state) {
        state.PauseTiming();
        hooks.destroyScreens();
        hooks.createScreens();
        state.ResumeTiming();
        hooks.destroyScreens();
        state.PauseTiming();
        hooks.createScreens();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DestroyScreens)->Unit(benchmark::kMicrosecond)->Iterations(10);

} // namespace

#endif
