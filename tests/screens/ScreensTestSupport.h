// The screens' test harness: a headless engine with a manual clock and a pointer the test
// moves, the game object with the screens installed and made, a render target that records
// every picture drawn, and a skirmish battle in the turn state.
#pragma once

#include "battle/Level.h"
#include "battle/StringTable.h"
#include "battle/Structure.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/ScriptReader.h"
#include "game/GameTestSupport.h"
#include "render/RenderTarget.h"
#include "screens/BattleBars.h"
#include "screens/BattleMenus.h"
#include "screens/MoveChoicePopup.h"
#include "screens/ScreenPainters.h"
#include "screens/Screens.h"
#include "ui/Gui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace screentest {

struct Picture
{
    IntRect dest;
    IntRect source;
    int texture = 0;
    ArgbColour colour = 0;
    int blend = 0;
    int flags = 0;
};

// Records the pictures (rectangles and scaled textures); everything else does nothing.
class PictureTarget : public RenderTarget
{
public:
    PictureTarget() : RenderTarget("ScreensRecording", 1024, 768, kTargetOffscreen) {}

    void DrawTextureRect(const IntRect& d, const IntRect& s, int t, ArgbColour c, int b, int f) override
    {
        pictures.push_back({d, s, t, c, b, f});
    }
    void DrawTextureScaledAt(float x, float y, float sx, float sy, float ox, float oy, int t, ArgbColour c,
                             int b, int) override
    {
        scaled.push_back({x, y, sx, sy, ox, oy, t, c, b});
    }
    void ResolveCopy() override { ++resolves; }
    void Clear() override {}
    void Forget()
    {
        pictures.clear();
        scaled.clear();
        resolves = 0;
    }
    // The pictures whose source is the rectangle.
    std::vector<Picture> From(const IntRect& source) const
    {
        std::vector<Picture> out;
        for (const Picture& p : pictures)
            if (p.source.x == source.x && p.source.y == source.y && p.source.width == source.width &&
                p.source.height == source.height)
                out.push_back(p);
        return out;
    }

    struct Scaled
    {
        float x, y, sx, sy, ox, oy;
        int texture;
        ArgbColour colour;
        int blend;
    };
    std::vector<Picture> pictures;
    std::vector<Scaled> scaled;
    int resolves = 0;

    void BeginDepthPass(GpuCubeTexture*) override {}
    void BeginClear(ArgbColour) override {}
    void Begin(ArgbColour) override {}
    void End() override {}
    void DrawTexture(float, float, int, ArgbColour, int, int) override {}
    void DrawTextureScaled(float, float, float, float, int, ArgbColour, int, int) override {}
    void DrawTextureRotated(float, float, float, float, float, int, ArgbColour, int, int) override {}
    void DrawTextureTransformed(float, float, float, float, float, float, float, int, ArgbColour, int,
                                int) override
    {
    }
    QueueEntry* QueueTextureRect(int, const IntRect&, const IntRect&, int, ArgbColour, int) override
    {
        return nullptr;
    }
    void FillRectColour(const IntRect&, ArgbColour, int) override {}
    void FillRectGradient(const IntRect&, ArgbColour, ArgbColour, ArgbColour, ArgbColour, int) override {}
    QueueEntry* QueueGradientRect(int, const IntRect&, ArgbColour, ArgbColour, ArgbColour, ArgbColour,
                                  int) override
    {
        return nullptr;
    }
    void SetScissor(const IntRect*) override {}
    void EndFrame() override {}
    void DrawOverlays() override {}
    void DrawPrimitives(int, const void*, int, int) override {}
    int CopyToTexture() override { return 0; }
    int CopyToNewTexture() override { return 0; }
    int SaveScreenshot() override { return 0; }
    int ApplyPostEffect(float, ArgbColour) override { return 0; }
    void ApplyBlur() override {}
    void ClearRect(const IntRect&) override {}
    void SetViewportRect(const IntRect&) override {}
    void ClearDepth() override {}
    void ResetQueues(int) override {}
    void CreateSurfaces() override {}
    void SetWholeViewport() override {}
    GpuTexture* CurrentColourTexture() const override { return nullptr; }
    GpuSurface* CurrentColourSurface() const override { return nullptr; }
    GpuSurface* DepthInUse() const override { return nullptr; }
    bool CanDraw() const override { return true; }
};

class PointerInput : public ScriptedInput
{
public:
    MousePoint GetMousePosition(int) override { return at; }
    MousePoint at;
};

class ScreensEngine : public HeadlessEngine
{
public:
    ScreensEngine()
    {
        Parts().timer = &clock;
        Parts().inputDevices[0] = &input;
    }
    ~ScreensEngine() override
    {
        Parts().timer = nullptr;
        Parts().inputDevices[0] = nullptr;
    }
    int Frame(const FrameRect*, int) override { return 1; }
    ManualTimer clock;
    PointerInput input;
};

// The engine singleton, with no platform steps: the GUI and the screens find it.
inline ScreensEngine* MakeScreensEngine()
{
    EngineSteps steps;
    steps.createRoot = [](const AppConfig&) -> Engine* { return new ScreensEngine(); };
    AppConfig config;
    return static_cast<ScreensEngine*>(CreateEngine(config, steps));
}

inline GlobalAssetHooks ScreensOnlyHooks()
{
    GlobalAssetHooks h;
    h.createScreens = [] {
        if (GetScreenEntryPoints().createScreens)
            GetScreenEntryPoints().createScreens();
    };
    h.destroyScreens = [] {
        if (GetScreenEntryPoints().destroyScreens)
            GetScreenEntryPoints().destroyScreens();
    };
    h.loadSoundBanks = [] {};
    return h;
}

// The game booted to the front end with the screens made and every window closed.
struct Harness
{
    gametest::UnitTablesFixture tables;
    std::unique_ptr<ScreensEngine> engine{MakeScreensEngine()};
    std::unique_ptr<Game> game;
    gametest::RecordingMusic music;
    PictureTarget target;
    double nowMs = 1000.0;

    // statusHost: in place of the screens' status-bar host.
    explicit Harness(StatusBarHost* statusHost = nullptr)
    {
        gametest::Log().clear();
        InitGui();
        InstallScreenEntryPoints({});
        InstallScreens();
        if (statusHost) {
            ScreenEntryPoints e = GetScreenEntryPoints();
            e.statusBarHost = statusHost;
            InstallScreenEntryPoints(e);
        }
        InstallGlobalAssetHooks(ScreensOnlyHooks());
        engine->clock.TickTo(nowMs);
        game = std::make_unique<Game>(engine.get());
        game->SetRenderer(&target);
        RefreshScreenMetrics(&target);
        game->SetMusic(&music);
        game->SetTurnAnnouncer(std::make_unique<gametest::RecordingAnnouncer>());
        game->SetSavedBattles(std::make_unique<gametest::RecordingSaves>());
        game->SetGameState(STATE_BOOT);
        CloseAllGuiWindows();
    }
    ~Harness()
    {
        game.reset();
        engine.reset();
        DestroyScreens();
        ShutdownGui();
        InstallScreenEntryPoints({});
        InstallGlobalAssetHooks(DefaultGlobalAssetHooks());
    }

    ScreenSet& S() { return TheScreens(); }

    // A skirmish on a 12 x 12 map, blue (human) to move, in the turn state, bars open and
    // resting.
    void StartBattle(GameMode mode = GAME_MODE_SKIRMISH)
    {
        game->SetGameMode(mode);
        gametest::AdoptMap(*game, gametest::SkirmishMap(
                                      {{2, 2, STRUCTURE_HQ, TEAM_BLUE}, {9, 9, STRUCTURE_HQ, TEAM_GREEN}}));
        game->SetGameState(STATE_TURN_START);
        game->SetGameState(STATE_TURN);
        GetScreenEntryPoints().openBattleBars();
        Frames(30);
    }

    // One frame of ms: the clock, the input, the GUI's input and its drawing.
    void Frame(double ms = 1000.0 / 60.0)
    {
        nowMs += ms;
        engine->clock.TickTo(nowMs);
        engine->input.Update(engine->clock, 1);
        UpdateGui();
        target.Forget();
        DrawGui(&target);
    }
    void Frames(int n, double ms = 1000.0 / 60.0)
    {
        for (int i = 0; i < n; ++i)
            Frame(ms);
    }
    void MoveTo(int x, int y) { engine->input.at = MousePoint{x, y}; }
    void SetButton(bool down) { engine->input.SetKey(1, down); }
    // Press and release at the point, a frame each, then one more frame.
    void Click(int x, int y)
    {
        MoveTo(x, y);
        Frame();
        SetButton(true);
        Frame();
        SetButton(false);
        Frame();
    }
    // Clicks the centre of a control of the screen's window.
    void ClickControl(ScreenWindow& screen, int id)
    {
        GuiWindow* w = screen.GetWindow();
        ASSERT_NE(w, nullptr);
        GuiControl* c = w->FindControl(id);
        ASSERT_NE(c, nullptr);
        Click(w->x + c->x + c->width / 2, w->y + c->y + c->height / 2);
    }
    // Past the zoom and the grow-in.
    void Settle() { Frames(30); }
};

inline std::string RectText(const IntRect& r)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", r.x, r.y, r.width, r.height);
    return text;
}

} // namespace screentest
