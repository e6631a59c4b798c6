/*
 * Starts the program, runs its main loop and tears it down, with each platform call reached
 * through a ProgramSteps table. RunProgram hands one ProgramRun to StartProgram, which builds the
 * config, fills the engine's step table, then makes the engine, the texts and the game in that
 * order. On success the main loop runs until it returns and EndProgram releases everything. The
 * icon pixels are file-level state, because the config carries only pointers to them.
 */
#include "game/ProgramEntry.h"

#include "audio/AudioDevice.h"
#include "battle/StringTable.h"
#include "game/Game.h"
#include "game/SettingsFile.h"
#include "platform/EngineIcon.h"
#include "platform/SdlEngine.h"
#include "platform/gpu/GlGpuDevice.h"
#include "render/RenderSteps.h"
#include "scene/SceneSteps.h"
#include "ui/UiSteps.h"
#include "units/UnitTables.h"

#include <cstdio>
#include <vector>

namespace {

// The window's icons, drawn in code, live for the run.
std::vector<uint32_t> g_smallIconPixels;
std::vector<uint32_t> g_largeIconPixels;
// Both icons point into the pixel vectors above, so those vectors must not be resized once filled.
AppIcon g_smallIcon;
AppIcon g_largeIcon;

void InstallAllSteps(EngineSteps& steps)
{
    InstallPlatformSteps(steps);
    InstallAudioSteps(steps);
    InstallRenderSteps(steps);
    InstallUiSteps(steps);
    InstallSceneSteps(steps);
}

Engine* CreateWithTable(const AppConfig& config)
{
    return CreateEngine(config, EngineStepTable());
}

int ReadSettings()
{
    return int(ReadFullscreenSetting());
}

} // namespace

ProgramSteps ProgramPlatformSteps()
{
    ProgramSteps s;
    s.installEngineSteps = InstallAllSteps;
    s.createEngine = CreateWithTable;
    s.desktopWidth = GetDesktopWidth;
    s.readFullscreenSetting = ReadSettings;
    s.showMessage = ShowPlatformMessage;
    s.prepareWindow = PrepareGlGpuWindowAttributes;
    return s;
}

AppConfig MakeAppConfig(int desktopWidth, int fullScreen)
{
    AppConfig config;
    // Drawn on the first call only; redrawing would move the pixels under a config handed out
    // earlier.
    if (g_smallIconPixels.empty()) {
        g_smallIconPixels = DrawEngineIcon(16);
        g_largeIconPixels = DrawEngineIcon(64);
        g_smallIcon = AppIcon{16, 16, g_smallIconPixels.data()};
        g_largeIcon = AppIcon{64, 64, g_largeIconPixels.data()};
    }
    config.smallIcon = &g_smallIcon;
    config.largeIcon = &g_largeIcon;
    // A width of exactly 1024 is not wide: 1024, or 0 for unknown, gives 960x640, while 1025 gives
    // 1024x768.
    const bool wide = desktopWidth > 1024;
    config.width = wide ? 1024 : 960;
    config.height = wide ? 768 : 640;
    config.windowed = fullScreen == 0 ? 1 : 0;
    config.title = "Marrowick";
    config.company = "Corvanth";
    config.presentImmediately = 0;
    config.pickAnimatedMeshes = 1;
    config.cullMargin = 2.0f;
    config.caption = 1;
    return config;
}

ProgramStart StartProgram(ProgramRun& run, const ProgramSteps& steps)
{
    // A null step falls back to a default: width 0 picks the small size, and a missing settings
    // step means full screen.
    const int width = steps.desktopWidth ? steps.desktopWidth() : 0;
    const int fullScreen = steps.readFullscreenSetting ? steps.readFullscreenSetting() : 1;
    const AppConfig config = MakeAppConfig(width, fullScreen);
    if (steps.prepareWindow)
        steps.prepareWindow();
    if (steps.installEngineSteps)
        steps.installEngineSteps(EngineStepTable());
    // The battle makes its units and their orders through the units' entry points.
    InstallUnitEntryPoints();
    run.engine = steps.createEngine ? steps.createEngine(config) : nullptr;
    if (!run.engine) {
        if (LastCreateEngineStatus() == EngineCreateStatus::AlreadyRunning)
            return PROGRAM_ALREADY_RUNNING;
        char text[512];
        // snprintf cuts the message at 511 characters and still ends it.
        std::snprintf(text, sizeof text, "Marrowick could not start (step %s). %s",
                      EngineStepName(LastCreateEngineFailedStep()), PlatformErrorText());
        if (steps.showMessage)
            steps.showMessage("Marrowick", text);
        return PROGRAM_FAILED;
    }
    run.strings = std::make_unique<StringTable>();
    run.strings->LoadLocale();
    run.game = std::make_unique<Game>(run.engine);
    run.game->SetGameState(STATE_BOOT);
    return PROGRAM_STARTED;
}

// Also works on a run that failed to start: the null tests, reset and delete all accept missing
// parts.
void EndProgram(ProgramRun& run)
{
    if (run.game && run.game->GetProfile() && run.game->GetProfile()->IsDirty())
        run.game->GetProfile()->Save();
    // The game goes before the texts: a battle torn down on exit may still look a text up.
    run.game.reset();
    run.strings.reset();
    delete run.engine;
    run.engine = nullptr;
}

int RunProgram(const ProgramSteps& steps)
{
    ProgramRun run;
    switch (StartProgram(run, steps)) {
    case PROGRAM_ALREADY_RUNNING:
        // No engine, texts or game exist at this point, so there is nothing to tear down.
        return 0;
    case PROGRAM_FAILED:
        EndProgram(run);
        return 1;
    case PROGRAM_STARTED:
        break;
    }
    RunMainLoop(*run.game);
    EndProgram(run);
    return 0;
}
