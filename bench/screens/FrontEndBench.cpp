// The front end on the null device with the demo archive: a hand-over between two menus
// (close, open, the opening's work), the map picker's with 39 maps, and one frame of each
// front-end window once open.
#include "game/HeadlessProgram.h"

#include "core/ScriptReader.h"
#include "game/ScreenEntryPoints.h"
#include "render/RenderTarget.h"
#include "screens/FrontEndScreens.h"
#include "screens/Screens.h"
#include "ui/Gui.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#ifdef ZYFOR_PROGRAM_DIR

namespace {

// Runs the front-end screens inside a headless program and times hand-overs, a list fill, single
// frames and whole starts. The first three build a FrontEndRun, which installs the screens, starts
// the program and closes its windows, and they skip with an error if ready is false. The GL
// benchmark manages its own program, since starting is what it measures. Time moves only when a
// frame or pass advances the headless clock, so zooms and animations do not depend on the speed of
// the machine.
struct FrontEndRun
{
    std::unique_ptr<headless::Program> program;
    bool ready = false;
    FrontEndRun()
    {
        // Old entry points are cleared and the screens installed before the program exists, so
        // they are in place when Start runs.
        InstallScreenEntryPoints({});
        InstallScreens();
        program = std::make_unique<headless::Program>();
        ready = program->Start();
        if (ready)
            CloseAllGuiWindows();
    }
    ~FrontEndRun()
    {
        // Members are destroyed after this body, so without the explicit reset the program would
        // still be alive when its entry points are emptied.
        program.reset();
        InstallScreenEntryPoints({});
    }
    void Frame(double ms)
    {
        RenderTarget* target = program->game->GetRenderer();
        // The clock moves before UpdateGui and DrawGui, so both work at the new time.
        headless::Clock()->TickTo(headless::Clock()->nowMs + ms);
        target->Begin(0xFF000000u);
        UpdateGui();
        DrawGui(target);
        target->End();
    }
};

void BM_FrontEndHandOver(benchmark::State& state)
{
    FrontEndRun r;
    if (!r.ready) {
        state.SkipWithError("no program");
        return;
    }
    ScreenSet& s = TheScreens();
    bool toGameType = true;
    for (auto _ : state) {
        // The flag flips on each pass: main menu to game type, then back. From the second pass on,
        // the screen closed is the one the pass before opened, so only one of the two is open at a
        // time.
        MenuScreen& from = toGameType ? *s.mainMenu : *s.gameType;
        MenuScreen& to = toGameType ? *s.gameType : *s.mainMenu;
        CloseScreen(from);
        OpenScreen(to, toGameType ? SCREEN_GAME_TYPE : SCREEN_MAIN_MENU, 512, 384);
        toGameType = !toGameType;
    }
}
BENCHMARK(BM_FrontEndHandOver)->Unit(benchmark::kMicrosecond);

// Answers for any map with the same text, so no archive lookup is timed. The text is static
// because the reader is used after this function returns, and sizeof - 1 leaves out the
// terminating null.
bool BenchDetails(const EngineString&, ScriptReader& reader)
{
    static const char kDetails[] = "[NAMES]\r\nA Map\r\nSomewhere\r\n1\r\n";
    reader.OpenBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kDetails), sizeof kDetails - 1), "details");
    return true;
}

void BM_MapPickerOpenWith39Maps(benchmark::State& state)
{
    FrontEndRun r;
    if (!r.ready) {
        state.SkipWithError("no program");
        return;
    }
    auto& picker = static_cast<PickMapScreen&>(*TheScreens().pickMap);
    std::string list;
    for (int i = 0; i < 39; ++i)
        list += "Map" + std::to_string(i) + "\r\n";
    // Set before the list is loaded, so the maps' details come from BenchDetails, and put back to
    // null after the loop.
    picker.openDetails = BenchDetails;
    for (auto _ : state) {
        CloseScreen(*TheScreens().skirmish);
        // The screen is activated directly and not through OpenScreen, so its type has to be set
        // by hand first.
        picker.type = SCREEN_PICK_MAP_SKIRMISH;
        // A new reader on each pass starts again at the head of the list.
        ScriptReader reader;
        reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(list.data()), list.size()),
                         "list");
        picker.LoadMapListFrom(reader, "Campaigns/Skirmish/");
        picker.FillList();
        picker.SetActive(true, false);
        CloseScreen(picker);
    }
    picker.openDetails = nullptr;
}
BENCHMARK(BM_MapPickerOpenWith39Maps)->Unit(benchmark::kMicrosecond);

void BM_FrontEndFrame(benchmark::State& state)
{
    FrontEndRun r;
    if (!r.ready) {
        state.SkipWithError("no program");
        return;
    }
    ScreenSet& s = TheScreens();
    struct Window
    {
        MenuScreen* screen;
        int type;
    };
    // The benchmark's argument indexes this table, so the order here decides which window each
    // numbered result belongs to.
    const Window windows[] = {{s.mainMenu, SCREEN_MAIN_MENU},
                              {s.gameType, SCREEN_GAME_TYPE},
                              {s.campaignPicker, SCREEN_CAMPAIGN_PICKER},
                              {s.difficulty, SCREEN_DIFFICULTY},
                              {s.skirmish, SCREEN_SKIRMISH_OPTIONS},
                              {s.passAndPlay, SCREEN_PASS_AND_PLAY},
                              {s.pickMap, SCREEN_PICK_MAP_SKIRMISH},
                              {s.passPlayOptions, SCREEN_CASH_OPTIONS_SKIRMISH},
                              {s.settings, SCREEN_SETTINGS_FROM_MENU},
                              {s.speechPicker, SCREEN_SPEECH_PICKER},
                              {s.credits, SCREEN_CREDITS},
                              {s.achievements, SCREEN_ACHIEVEMENTS}};
    const Window& w = windows[state.range(0)];
    OpenScreen(*w.screen, w.type, 512, 384);
    // Thirty untimed frames of 20 ms move the clock on 600 ms, so the loop measures a window that
    // has been open for a while and not its opening.
    for (int i = 0; i < 30; ++i)
        r.Frame(20.0);
    for (auto _ : state)
        r.Frame(16.0);
}
// DenseRange includes both ends, giving 12 runs for the 12 windows. The upper bound has to change
// with the table: too high reads past its end, too low leaves windows out.
BENCHMARK(BM_FrontEndFrame)->DenseRange(0, 11)->Unit(benchmark::kMicrosecond);

// The program's start on GL (SDL's offscreen driver), screens installed, to the frame that
// opens the main menu; the shader cache warmed by an untimed start first. Five starts: the
// median is the figure.
void BM_StartToMainMenuGl(benchmark::State& state)
{
    InstallScreenEntryPoints({});
    InstallScreens();
    headless::Program program(std::string(), &headless::GlDevice);
    if (!program.Start()) {
        state.SkipWithError("no GL start");
        InstallScreenEntryPoints({});
        return;
    }
    program.Pass(20.0);
    program.End();
    for (auto _ : state) {
        if (!program.Start()) {
            state.SkipWithError("no GL start");
            break;
        }
        program.Pass(20.0);
        // Read before End, while the program is still running. The pointer is tested first because
        // it may be null.
        const bool open = TheScreens().mainMenu && TheScreens().mainMenu->IsActive();
        state.PauseTiming();
        program.End();
        state.ResumeTiming();
        // Checked only after End, so the program is already closed when the loop breaks. Breaking,
        // not returning, also lets the entry points be cleared below.
        if (!open) {
            state.SkipWithError("the main menu did not open");
            break;
        }
    }
    InstallScreenEntryPoints({});
}
// One iteration per repetition makes each start a sample of its own. Each repetition runs the
// whole function, warm-up included, so there are ten starts, of which five are timed.
BENCHMARK(BM_StartToMainMenuGl)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

#endif
