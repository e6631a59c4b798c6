// zyfor-smoke: creates the engine with the game's configuration, clears its window through the
// GPU layer in a slowly shifting colour, plays a looping tune and a chime every two seconds
// (silent when there is no audio device), runs frames until the window is closed (or a given
// number of frames has passed) and exits 0. A second copy finds the
// first one running and exits 0 at once.
//
//   zyfor-smoke [--frames N] [--fullscreen]
#include "audio/AudioDevice.h"
#include "audio/GeneratedSound.h"
#include "audio/SoundSample.h"
#include "audio/VoiceScheduler.h"
#include "core/AppEventQueue.h"
#include "core/Engine.h"
#include "platform/SdlEngine.h"
#include "platform/gpu/GlGpuDevice.h"
#include "render/RenderSteps.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

struct Options
{
    long frames = 0; // 0: until closed
    bool fullScreen = false;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            options.frames = std::strtol(argv[++i], &end, 10);
            if (!end || *end || options.frames < 0)
                return false;
        } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
            options.fullScreen = true;
        } else {
            return false;
        }
    }
    return true;
}

// Dark blue to teal and back over about eight seconds at 60 frames a second.
GpuColour BackgroundColour(long frame)
{
    const float t = 0.5f - 0.5f * std::cos(float(frame) * 0.0131f);
    const uint32_t green = uint32_t(24 + 72 * t);
    const uint32_t blue = uint32_t(72 + 40 * t);
    return 0xFF000000u | (12u << 16) | (green << 8) | blue;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: zyfor-smoke [--frames N] [--fullscreen]\n");
        return 2;
    }

    AppConfig config;
    config.title = "Marrowick";
    config.company = "Corvanth";
    config.windowed = options.fullScreen ? 0 : 1;
    const bool wide = GetDesktopWidth() > 1024;
    config.width = wide ? 1024 : 960;
    config.height = wide ? 768 : 640;
    config.caption = 1;
    config.pickAnimatedMeshes = 1;
    config.cullMargin = 2.0f;

    PrepareGlGpuWindowAttributes();
    InstallPlatformSteps(EngineStepTable());
    InstallAudioSteps(EngineStepTable());
    InstallRenderSteps(EngineStepTable());
    Engine* engine = CreateEngine(config);
    if (!engine) {
        if (LastCreateEngineStatus() == EngineCreateStatus::AlreadyRunning) {
            std::fprintf(stderr, "zyfor-smoke: another copy is running\n");
            return 0;
        }
        char text[512];
        std::snprintf(text, sizeof text, "The engine could not start (step %s). %s",
                      EngineStepName(LastCreateEngineFailedStep()), PlatformErrorText());
        ShowPlatformMessage("Marrowick", text);
        return 1;
    }
    std::printf("zyfor-smoke: running\n");

    auto tune = MakeGeneratedSample(GeneratedSoundKind::Tune);
    auto chime = MakeGeneratedSample(GeneratedSoundKind::Chime);
    VoiceScheduler* audio = engine->Parts().audio;
    if (audio)
        audio->Queue(tune.get(), 0.6f, 1, 0.0f);
    std::printf("zyfor-smoke: sound %s\n", audio && audio->Enabled() ? "on" : "off");

    // Until the render device exists, the window is cleared straight through the GPU layer.
    GpuDevice* gpu = CreateGlGpuDevice(PlatformWindow(), GpuPresentParameters{});
    std::printf("zyfor-smoke: graphics %s\n", gpu ? "on" : "off");
    std::fflush(stdout);

    const bool throttle = engine->Steps().frame.present == nullptr;
    long frames = 0;
    for (;;) {
        AppEvent event;
        PopAppEvent(event);
        if (event.code == AppEventCloseRequested)
            break;
        if (audio && frames % 120 == 0)
            audio->Queue(chime.get(), 1.0f, 0, (frames / 120) % 2 ? -0.5f : 0.5f);
        if (gpu) {
            gpu->BeginScene();
            gpu->Clear(0, nullptr, GPUCLEAR_TARGET | GPUCLEAR_ZBUFFER, BackgroundColour(frames), 1.0f, 0);
            gpu->EndScene();
            gpu->Present();
        }
        engine->Frame(nullptr, 0);
        ++frames;
        if (options.frames && frames >= options.frames)
            break;
        // Nothing waits for the display yet: keep the loop near 60 frames a second.
        if (throttle)
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    std::printf("zyfor-smoke: %ld frames\n", frames);
    delete gpu;
    delete engine;
    return 0;
}
