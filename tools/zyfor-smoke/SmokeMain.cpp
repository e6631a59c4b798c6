// zyfor-smoke: creates the engine with the game's configuration, draws into the main render target (a slowly
// shifting colour, a turning wire hexagon and a shaded band along the bottom), which the present copies to
// the window, plays a looping tune and a chime every two seconds (silent when there is no audio device), runs
// frames until the window is closed (or a given number of frames has passed) and exits 0. A second copy finds
// the first one running and exits 0 at once. With --map it shows the battle map of that name in place of the
// demo scene (an unknown map: a message and exit 1); with --play as well it plays the scripted battle on
// that map (tools/battle-driver), drawn, and lists its hits and its result.
//
//   zyfor-smoke [--frames N] [--screenshot] [--fullscreen] [--terrain] [--map NAME [--no-units] [--play]]
#include "SmokeBattle.h"
#include "SmokeScene.h"
#include "SmokeUi.h"
#include "audio/AudioDevice.h"
#include "audio/GeneratedSound.h"
#include "audio/SoundSample.h"
#include "audio/VoiceScheduler.h"
#include "core/AppEventQueue.h"
#include "core/Engine.h"
#include "core/MathTypes.h"
#include "platform/SdlEngine.h"
#include "platform/gpu/GlGpuDevice.h"
#include "render/RenderDevice.h"
#include "render/RenderSteps.h"
#include "render/RenderTarget.h"
#include "render/VertexShaderManager.h"
#include "scene/SceneSteps.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Options
{
    long frames = 0; // 0: until closed
    bool fullScreen = false;
    bool screenshot = false;   // the last frame goes to "ScreenDumps"
    bool terrain = false;      // the battle terrain in place of the demo world's ground
    const char* map = nullptr; // a map of "Campaigns/Skirmish" in place of the demo scene
    bool units = true;         // the map's start units (off: the bare map)
    bool play = false;         // the scripted battle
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
        } else if (std::strcmp(argv[i], "--screenshot") == 0) {
            options.screenshot = true;
        } else if (std::strcmp(argv[i], "--terrain") == 0) {
            options.terrain = true;
        } else if (std::strcmp(argv[i], "--map") == 0 && i + 1 < argc) {
            options.map = argv[++i];
        } else if (std::strcmp(argv[i], "--no-units") == 0) {
            options.units = false;
        } else if (std::strcmp(argv[i], "--play") == 0) {
            options.play = true;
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

// The six edges of a hexagon of radius 1 about the origin, and its three long diagonals.
int HexagonLines(ColouredVertex* out)
{
    int n = 0;
    for (int i = 0; i < 6; ++i) {
        const float a0 = 60.0f * float(i), a1 = 60.0f * float(i + 1);
        out[n++] = {CosDeg(a0), SinDeg(a0), 0.0f, 0xFFFFD040u};
        out[n++] = {CosDeg(a1), SinDeg(a1), 0.0f, 0xFFFFD040u};
    }
    for (int i = 0; i < 3; ++i) {
        const float a = 60.0f * float(i);
        out[n++] = {CosDeg(a), SinDeg(a), 0.0f, 0xFF60C0FFu};
        out[n++] = {-CosDeg(a), -SinDeg(a), 0.0f, 0xFF60C0FFu};
    }
    return n;
}

void DrawFrame(Engine& engine, long frame)
{
    RenderDevice* device = engine.Parts().renderDevice;
    VertexShaderManager* shaders = engine.Parts().vertexShaders;
    if (!device || !shaders || !device->Gpu() || device->ResetPending())
        return;
    // The frame goes into the "Main RT"; the present copies it to the window.
    RenderTarget* main = engine.MainRenderTarget();
    if (!main)
        return;
    main->BeginClear(BackgroundColour(frame));
    DrawSmokeScene(engine, *main);
    DrawSmokeBattle(engine, *main);
    // World units to clip space: the hexagon fills most of the window's height, square pixels.
    const float aspect =
        engine.ScreenHeightF() > 0.0f ? engine.ScreenWidthF() / engine.ScreenHeightF() : 1.0f;
    Matrix4 proj = IdentityMatrix();
    proj.row[0].x = 0.8f / aspect;
    proj.row[1].y = 0.8f;
    proj.row[3].z = 0.5f;
    shaders->SetAffineMatrixConstant(proj, kVsRegProj);
    shaders->SetAffineMatrixConstant(RotationZMatrix(float(frame) * 0.75f), kVsRegModelToWorld);
    ColouredVertex lines[18];
    device->DrawColouredPrimitives(lines, HexagonLines(lines));
    main->FillRectGradient(IntRect{0, main->Height() - 24, main->Width(), 24}, 0x00000000u, 0x00000000u,
                           0xC0000000u, 0xC0000000u, kBlendAlpha);
    main->DrawOverlays();
    main->End();
}

// Pixels of the frame drawn into the "Main RT" in the colours of the lines (before the frame is
// presented).
int LitLinePixels(Engine& engine)
{
    RenderDevice* device = engine.Parts().renderDevice;
    RenderTarget* main = engine.MainRenderTarget();
    if (!device || !device->Gpu() || !main || !main->CurrentColourSurface())
        return 0;
    std::vector<uint8_t> bytes;
    device->Gpu()->ReadSurface(main->CurrentColourSurface(), &bytes);
    int lit = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        const uint32_t p = (uint32_t(bytes[i + 2]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i];
        lit += p == 0xFFD040u || p == 0x60C0FFu;
    }
    return lit;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: zyfor-smoke [--frames N] [--screenshot] [--fullscreen] [--terrain] [--map NAME "
                    "[--no-units] [--play]]\n"
                    "  --terrain   the delta map's battle terrain in place of the demo world's ground\n"
                    "  --map NAME  shows the battle map Campaigns/Skirmish/NAME (Coast, Delta)\n"
                    "  --no-units  the map without its start units\n"
                    "  --play      plays the scripted battle on the map (Coast)\n%s",
                    SmokeSceneKeys());
        return 0;
    }
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: zyfor-smoke [--frames N] [--screenshot] [--fullscreen] [--terrain] [--map NAME "
                     "[--no-units] [--play]]\n%s",
                     SmokeSceneKeys());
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
    InstallSceneSteps(EngineStepTable());
    InstallSmokeUi(EngineStepTable());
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

    RenderDevice* device = engine->Parts().renderDevice;
    std::printf("zyfor-smoke: graphics %s, shader model %d\n",
                device ? device->Gpu()->GetBackEndName() : "off", device ? device->GetShaderModel() : 0);
    std::fflush(stdout);

    if (options.play && !options.map) {
        std::fprintf(stderr, "zyfor-smoke: --play needs --map\n");
        delete engine;
        return 2;
    }
    if (options.map && !StartSmokeBattle(*engine, options.map, options.units, options.play)) {
        delete engine;
        return 1;
    }
    if (!options.map)
        std::printf("zyfor-smoke: scene %s\n", StartSmokeScene(*engine, options.terrain) ? "on" : "off");
    long frames = 0;
    for (;;) {
        AppEvent event;
        PopAppEvent(event);
        if (event.code == AppEventCloseRequested)
            break;
        if (audio && frames % 120 == 0)
            audio->Queue(chime.get(), 1.0f, 0, (frames / 120) % 2 ? -0.5f : 0.5f);
        DrawFrame(*engine, frames);
        const bool last = options.frames && frames + 1 >= options.frames;
        if (last)
            std::printf("zyfor-smoke: lines light %d pixels\n", LitLinePixels(*engine));
        if (last && options.screenshot && engine->MainRenderTarget())
            std::printf("zyfor-smoke: screenshot %s\n",
                        engine->MainRenderTarget()->SaveScreenshot() ? "saved" : "failed");
        engine->Frame(nullptr, 0);
        ++frames;
        if (last)
            break;
        // Windowed presents never wait for the display: keep the loop near 60 frames a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    std::printf("zyfor-smoke: %ld frames\n", frames);
    StopSmokeBattle();
    StopSmokeScene();
    delete engine;
    return 0;
}
