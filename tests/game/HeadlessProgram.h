// The game's own entry on the null device for tests and benchmarks: the program's engine steps
// with a timer the caller drives, a scripted input device, the data root at the demo archive's
// folder and a scratch save folder (XDG_DATA_HOME), then the program's start, passes of a fixed
// length and its end.
#pragma once

#include "battle/HexOverlays.h"
#include "battle/StringTable.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/DataFile.h"
#include "core/EngineTestSupport.h"
#include "core/RandomStream.h"
#include "game/Game.h"
#include "game/ProgramEntry.h"
#include "platform/SdlEngine.h"
#include "platform/gpu/GlGpuDevice.h"
#include "platform/gpu/GpuDevice.h"
#include "render/RenderDevice.h"
#include "render/RenderSteps.h"
#include "scene/SceneSteps.h"
#include "ui/UiSteps.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#ifdef ZYFOR_PROGRAM_DIR

namespace headless {

inline ManualTimer*& Clock()
{
    static ManualTimer* clock = nullptr;
    return clock;
}

inline GpuDevice* NullDevice(Engine&, const GpuPresentParameters& params)
{
    GpuNullConfig config;
    if (params.backBufferWidth)
        config.backBufferWidth = params.backBufferWidth;
    if (params.backBufferHeight)
        config.backBufferHeight = params.backBufferHeight;
    return CreateNullGpuDevice(config);
}

// A hidden GL device of the asked size on SDL's offscreen driver, for real pixels and timings.
inline GpuDevice* GlDevice(Engine&, const GpuPresentParameters& params)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return CreateHiddenGlGpuDevice(params.backBufferWidth ? params.backBufferWidth : 640,
                                   params.backBufferHeight ? params.backBufferHeight : 480);
}

// The folder the engine's data root points at (the demo archive's by default).
inline std::string& DataRootFolder()
{
    static std::string folder = ZYFOR_PROGRAM_DIR;
    return folder;
}

// On: the platform's own engine and input device (SDL, its events injected by the test) in
// place of the headless engine and the scripted input.
inline bool& UseSdlPlatform()
{
    static bool on = false;
    return on;
}

inline void InstallSteps(EngineSteps& steps)
{
    steps = DefaultEngineSteps();
    InstallPlatformSteps(steps);
    InstallRenderSteps(steps);
    InstallUiSteps(steps);
    InstallSceneSteps(steps);
    if (!UseSdlPlatform())
        steps.createRoot = [](const AppConfig&) -> Engine* { return new HeadlessEngine(); };
    steps.step[EngineStepFrameTimer].create = [](Engine& e) {
        Clock() = new ManualTimer();
        e.Parts().timer = Clock();
        return 1;
    };
    steps.step[EngineStepDataRoot].create = [](Engine&) {
        SetDataRoot(DataRootFolder());
        return 1;
    };
    if (!UseSdlPlatform())
        steps.step[EngineStepInputDevice].create = [](Engine& e) {
            e.Parts().inputDevices[0] = new ScriptedInput();
            return 1;
        };
}

inline ProgramSteps Steps()
{
    ProgramSteps s;
    s.installEngineSteps = InstallSteps;
    s.createEngine = [](const AppConfig& config) { return CreateEngine(config, EngineStepTable()); };
    s.desktopWidth = [] { return 1280; };
    s.readFullscreenSetting = [] { return 0; };
    s.showMessage = [](const char*, const char*) {};
    return s;
}

class Program
{
public:
    // dataRoot: the folder with the archive; empty: the demo archive's. factory: the device
    // the program draws on (the null device unless a test wants real pixels).
    explicit Program(const std::string& dataRoot = {}, GpuDeviceFactory factory = &NullDevice)
    {
        DataRootFolder() = dataRoot.empty() ? std::string(ZYFOR_PROGRAM_DIR) : dataRoot;
        scratch_ =
            std::filesystem::temp_directory_path() / ("marrowick-headless-" + std::to_string(::getpid()));
        std::filesystem::create_directories(scratch_);
        const char* old = std::getenv("XDG_DATA_HOME");
        oldXdg_ = old ? old : "";
        hadXdg_ = old != nullptr;
        setenv("XDG_DATA_HOME", scratch_.c_str(), 1);
        SetGpuDeviceFactory(factory);
    }
    ~Program()
    {
        End();
        SetGpuDeviceFactory(nullptr);
        SetDataRoot("");
        EngineStepTable() = DefaultEngineSteps();
        if (hadXdg_)
            setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        std::filesystem::remove_all(scratch_, ec);
    }
    // Both random streams reseeded, then the program's start (to the front end).
    bool Start()
    {
        ReseedRandom(0, 1234);
        ReseedRandom(1, 5678);
        if (StartProgram(run_, Steps()) != PROGRAM_STARTED)
            return false;
        game = run_.game.get();
        return true;
    }
    void End()
    {
        EndProgram(run_);
        game = nullptr;
        // The hex markers' mesh and material ids outlive the engine whose tables they name; a
        // later start in this process must make its own, not draw whatever those ids name now.
        ForgetMarkerModels();
    }
    // Forgets the profile and settings the runs so far left (the next start is a first one).
    void ClearSaves()
    {
        std::error_code ec;
        std::filesystem::remove_all(scratch_, ec);
        std::filesystem::create_directories(scratch_, ec);
    }
    // One pass after ms of frame time; false when the loop would end.
    bool Pass(double ms = 20.0)
    {
        Clock()->TickTo(Clock()->nowMs + ms);
        return game->RunPass();
    }
    template <typename P> bool PassUntil(P done, int passes = 2000)
    {
        for (int i = 0; i < passes; ++i) {
            if (done())
                return true;
            if (!Pass())
                return false;
        }
        return done();
    }
    Team* Current() const { return game->GetTeamList() ? game->GetTeamList()->GetCurrentTeam() : nullptr; }
    bool BluesTurn() const
    {
        return game->GetGameState() == STATE_TURN && Current() && Current()->GetKind() == TEAM_BLUE;
    }
    // Passes until the turn's announcement has ended and the camera has glided to its goal.
    bool SettleTurn(int passes = 600)
    {
        CameraController& c = *game->GetCameraController();
        return PassUntil(
            [&] {
                return !game->GetTurnAnnouncer()->IsActive() &&
                       c.GetCurrentPoint().Distance(c.GetGoalPoint()) < 0.001f &&
                       c.GetYaw() == c.GetTargetYaw();
            },
            passes);
    }
    // The skirmish map of that name through the loading state, to blue's first turn.
    bool StartSkirmish(const std::string& map, int passes = 200)
    {
        game->GetProfile()->SetMapPath("Campaigns\\Skirmish\\" + map);
        game->SetGameState(STATE_LOAD_SKIRMISH_MAP);
        return PassUntil([&] { return BluesTurn(); }, passes);
    }

    Game* game = nullptr;

private:
    std::filesystem::path scratch_;
    std::string oldXdg_;
    bool hadXdg_ = false;
    ProgramRun run_;
};

} // namespace headless

#endif
