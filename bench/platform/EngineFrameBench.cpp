// One Engine::Frame with nothing to draw: event pump, frame timer, input update and the
// end-of-frame bookkeeping, under SDL's offscreen driver unless a display driver is chosen.
#include "core/AppEventQueue.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputDevice.h"
#include "platform/SdlEngine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Scratch runtime and data folders, so the benchmark neither meets a running game's lock nor
// writes into the user's data folder.
struct BenchEnvironment
{
    BenchEnvironment()
    {
        const std::string root = std::filesystem::temp_directory_path() / "zyfor-bench-engine-frame";
        std::filesystem::create_directories(root + "/runtime");
        std::filesystem::create_directories(root + "/data");
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
};

void BM_EngineFrame(benchmark::State& state)
{
    static BenchEnvironment environment;
    AppConfig config;
    config.title = "ZyforFrameBench";
    config.windowed = 1;
    config.width = 960;
    config.height = 640;
    config.caption = 1;
    EngineSteps steps = DefaultEngineSteps();
    InstallPlatformSteps(steps);
    Engine* engine = CreateEngine(config, steps);
    if (!engine) {
        state.SkipWithError("the engine could not start");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(engine->Frame(nullptr, 0));
    ClearAppEvents();
    delete engine;
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

} // namespace
