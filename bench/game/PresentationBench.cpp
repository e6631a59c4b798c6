// The battle presentation per frame on the null device, over the demo archive's fonts and
// atlases on the coast skirmish: the weather's 0.1 s frame (rain of 1000 drops, snow of 2000
// flakes), the scenery fader's update over 128 entries, the 2D layers (banner, panel, eight
// floating texts, sixteen help icons), the comic's tick and draw, and all of a battle frame's
// presentation together. The snow scene's whole frame is also timed on GL.
#include "game/HeadlessProgram.h"

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/LevelParts.h"
#include "battle/Team.h"
#include "game/Comic.h"
#include "game/FloatingTexts.h"
#include "game/HelpIcons.h"
#include "game/MessageBanner.h"
#include "game/SceneryFader.h"
#include "game/UnitInfoPanel.h"
#include "game/Weather.h"
#include "render/Material.h"
#include "render/MaterialTable.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#ifdef ZYFOR_PROGRAM_DIR

namespace {

struct PresentationBattle
{
    headless::Program program;
    bool ready = false;
    explicit PresentationBattle(GpuDeviceFactory device = &headless::NullDevice, const char* map = "Coast",
                                int passes = 200)
        : program(std::string(), device)
    {
        ready = program.Start() && program.StartSkirmish(map, passes);
    }
    Game& game() { return *program.game; }
};

Matrix4 BenchCamera()
{
    Matrix4 m;
    m.SetLookAt(Vec3(8, 10, 2), Vec3(8, 0, 12), 0.0f);
    return m;
}

// 128 scenery trees in a row across the view, half of them between the camera and the fight.
struct FaderTrees
{
    SceneNode root{NodeTransform, "Map"};
    std::vector<std::unique_ptr<SceneNode>> owned;
    explicit FaderTrees(int material)
    {
        for (int i = 0; i < GameSceneryFader::kMaxEntries; ++i) {
            auto* node = new SceneNode(NodeTransform, "Map/Tree3/Tree3");
            node->local.SetIdentity();
            node->local.SetTranslation(8.0f + float(i % 16) * 0.5f - 4.0f, 0.0f, 4.0f + float(i / 16) * 2.0f);
            node->SetMaterialIndex(material);
            AttachChild(&root, node);
            UpdateWorldFromParent(node);
            owned.emplace_back(node);
        }
    }
    ~FaderTrees() { root.children.clear(); }
};

// The 2D layers as a battle frame has them at their busiest.
void FillLayers(Game& game)
{
    EngineString text;
    text.AssignText("Enemy armour is moving up the river. Hold the bridge until reinforcements arrive.");
    game.GetMessageBanner()->Show(text, 1.0e6f);
    Team* blue = game.GetTeamList()->GetCurrentTeam();
    for (int i = 0; i < TEAM_UNIT_SLOTS && blue; ++i)
        if (Unit* u = blue->GetUnit(i)) {
            game.GetUnitInfoPanel()->SetUnit(u);
            break;
        }
    HelpIcons* icons = game.GetLevel()->GetHelpIcons();
    for (int i = 0; i < 16; ++i)
        icons->Add(MakeHexCoord(2 + i % 8, 2 + i / 8), text, 3.0f);
}

void AddTexts(FloatingText& texts)
{
    for (int i = 0; i < 8; ++i)
        texts.Add("@X[001]-42", Vec3(8.0f + float(i), 0.5f, 8.0f));
}

void BM_RainFrame(benchmark::State& state)
{
    PresentationBattle b;
    if (!b.ready) {
        state.SkipWithError("the coast battle did not start");
        return;
    }
    GameWeather weather(0, &b.game());
    const Matrix4 camera = BenchCamera();
    weather.UpdateWith(camera, 0.0f);
    weather.GetRain()->SetIntensity(1000, 1000, 1);
    RenderItems& items = b.game().GetLightSet()->GetItems(true);
    for (auto _ : state) {
        items.Clear();
        weather.UpdateWith(camera, 0.1f);
    }
}
BENCHMARK(BM_RainFrame)->Unit(benchmark::kMicrosecond);

void BM_SnowFrame(benchmark::State& state)
{
    PresentationBattle b;
    if (!b.ready) {
        state.SkipWithError("the coast battle did not start");
        return;
    }
    GameWeather weather(3, &b.game());
    const Matrix4 camera = BenchCamera();
    weather.UpdateWith(camera, 0.0f);
    RenderItems& items = b.game().GetLightSet()->GetItems(true);
    for (auto _ : state) {
        items.Clear();
        weather.UpdateWith(camera, 0.1f);
    }
}
BENCHMARK(BM_SnowFrame)->Unit(benchmark::kMicrosecond);

void BM_SceneryFaderUpdate(benchmark::State& state)
{
    PresentationBattle b;
    if (!b.ready) {
        state.SkipWithError("the coast battle did not start");
        return;
    }
    const int material = NewMaterial("PresentationBenchTree", 1, LightingLambert, 0, 0);
    FaderTrees trees(material);
    GameSceneryFader fader;
    fader.Collect(&trees.root);
    fader.SetTarget(Vec3(8, 0, 12), 2.0f);
    const Matrix4 camera = BenchCamera();
    for (auto _ : state)
        fader.UpdateFrom(camera);
    fader.Reset();
}
BENCHMARK(BM_SceneryFaderUpdate)->Unit(benchmark::kMicrosecond);

void BM_HudLayers(benchmark::State& state)
{
    PresentationBattle b;
    if (!b.ready) {
        state.SkipWithError("the coast battle did not start");
        return;
    }
    Game& game = b.game();
    FillLayers(game);
    FloatingText& texts = *game.GetLevel()->GetFloatingText();
    RenderTarget& target = *game.GetRenderer();
    int frame = 0;
    for (auto _ : state) {
        // Texts live two seconds: a fresh eight every 100 frames keeps all slots in use.
        if (frame++ % 100 == 0)
            AddTexts(texts);
        game.GetUnitInfoPanel()->Draw(target);
        texts.Draw(target, 0.016f);
        game.GetMessageBanner()->Draw(target, 0.016f);
        game.GetLevel()->GetHelpIcons()->Update();
        benchmark::DoNotOptimize(game.GetLevel()->GetHelpIcons()->HasIconAt(MakeHexCoord(9, 3)));
    }
}
BENCHMARK(BM_HudLayers)->Unit(benchmark::kMicrosecond);

void BM_ComicTickAndDraw(benchmark::State& state)
{
    PresentationBattle b;
    if (!b.ready) {
        state.SkipWithError("the coast battle did not start");
        return;
    }
    ManualTimer clock;
    Comic comic(&b.game(), &clock);
    comic.Start("Campaigns/NoSuchMission");
    RenderTarget& target = *b.game().GetRenderer();
    for (auto _ : state) {
        clock.TickTo(clock.nowMs + 16.0);
        benchmark::DoNotOptimize(comic.Tick(target));
        // The default comic ends after a second: play it again from the start.
        if (comic.IsFinished())
            comic.Start("Campaigns/NoSuchMission");
    }
}
BENCHMARK(BM_ComicTickAndDraw)->Unit(benchmark::kMicrosecond);

void BM_BattleFramePresentation(benchmark::State& state)
{
    PresentationBattle b;
    if (!b.ready) {
        state.SkipWithError("the coast battle did not start");
        return;
    }
    Game& game = b.game();
    FillLayers(game);
    GameWeather weather(0, &game);
    const Matrix4 camera = BenchCamera();
    weather.UpdateWith(camera, 0.0f);
    weather.GetRain()->SetIntensity(1000, 1000, 1);
    const int material = NewMaterial("PresentationBenchTree", 1, LightingLambert, 0, 0);
    FaderTrees trees(material);
    GameSceneryFader fader;
    fader.Collect(&trees.root);
    fader.SetTarget(Vec3(8, 0, 12), 2.0f);
    FloatingText& texts = *game.GetLevel()->GetFloatingText();
    RenderTarget& target = *game.GetRenderer();
    RenderItems& items = game.GetLightSet()->GetItems(true);
    int frame = 0;
    for (auto _ : state) {
        if (frame++ % 100 == 0)
            AddTexts(texts);
        items.Clear();
        weather.UpdateWith(camera, 1.0f / 60.0f);
        fader.UpdateFrom(camera);
        game.GetUnitInfoPanel()->Draw(target);
        texts.Draw(target, 1.0f / 60.0f);
        game.GetMessageBanner()->Draw(target, 1.0f / 60.0f);
        game.GetLevel()->GetHelpIcons()->Update();
    }
    fader.Reset();
}
BENCHMARK(BM_BattleFramePresentation)->Unit(benchmark::kMicrosecond);

// The whole frame of a battle in the snow on GL (llvmpipe under CI): the frost skirmish.
void BM_SnowFrameGl(benchmark::State& state)
{
    PresentationBattle b(&headless::GlDevice, "Frost");
    if (!b.ready) {
        state.SkipWithError("no GL battle");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(b.program.Pass(16.0));
}
BENCHMARK(BM_SnowFrameGl)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

#endif
