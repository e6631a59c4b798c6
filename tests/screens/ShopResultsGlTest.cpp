// The shop's display units and the win screen's trophy drawn on GL (SDL's offscreen driver)
// over a skirmish on the demo archive and read back: each model's pixels fall inside its own
// cell, and the trophy inside its viewport, turning from one frame to the next.
#include "ScreensTestSupport.h"
#include "game/HeadlessProgram.h"

#include "battle/StructureManager.h"
#include "scene/SceneNode.h"
#include "screens/ResultScreens.h"
#include "screens/ShopScreen.h"
#include "units/UnitBase.h"

#include <gtest/gtest.h>

#ifdef ZYFOR_PROGRAM_DIR

using namespace screentest;

namespace {

struct ShopGlWorld
{
    std::unique_ptr<headless::Program> program;
    bool ready = false;

    ShopGlWorld()
    {
        static GpuDevice* keeper = [] {
            setenv("SDL_VIDEODRIVER", "offscreen", 0);
            return CreateHiddenGlGpuDevice(16, 16);
        }();
        if (!keeper)
            return;
        InstallScreenEntryPoints({});
        InstallScreens();
        program = std::make_unique<headless::Program>(std::string(), &headless::GlDevice);
        ready = program->Start();
    }
    ~ShopGlWorld()
    {
        program.reset();
        InstallScreenEntryPoints({});
    }
    std::vector<uint8_t> Read()
    {
        Game& game = *program->game;
        std::vector<uint8_t> bytes;
        EXPECT_EQ(game.GetEngine()->Parts().renderDevice->Gpu()->ReadSurface(
                      game.GetRenderer()->CurrentColourSurface(), &bytes),
                  GPU_OK);
        return bytes;
    }
    // The pixels that differ between two frames, as a bounding box (width 0 when none).
    IntRect Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int& count)
    {
        const int w = program->game->GetRenderer()->Width(), h = program->game->GetRenderer()->Height();
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        count = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
                if (i + 3 >= a.size() || i + 3 >= b.size())
                    continue;
                int d = 0;
                for (int c = 0; c < 3; ++c)
                    d = std::max(d, std::abs(int(a[i + size_t(c)]) - int(b[i + size_t(c)])));
                if (d > 8) {
                    ++count;
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
            }
        return count ? IntRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1} : IntRect{0, 0, 0, 0};
    }
    // ms 0 holds the clock, so the battle behind the panel looks the same from pass to pass.
    void Passes(int n, double ms = 20.0)
    {
        for (int i = 0; i < n; ++i)
            program->Pass(ms);
    }
};

bool Inside(const IntRect& inner, const IntRect& outer)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

void SetEnabled(SceneNode* node, bool on)
{
    if (node)
        node->flags = on ? (node->flags | NodeFlagEnabled) : (node->flags & ~uint32_t(NodeFlagEnabled));
}

} // namespace

TEST(ShopResultsGl, ShopModelsStayInTheirCellsAndTheTrophyTurnsInItsViewport)
{
    ShopGlWorld w;
    if (!w.ready)
        GTEST_SKIP() << "no GL 4.5 context";
    Game& game = *w.program->game;
    CloseAllGuiWindows();
    ASSERT_TRUE(w.program->StartSkirmish("Coast"));
    StructureManager& structures = *game.GetLevel()->GetStructureManager();
    int factory = 0, pad = 0;
    for (int i = 0; i < STRUCTURE_SLOTS; ++i) {
        Structure* st = structures.GetStructure(i);
        if (st && st->GetType() == STRUCTURE_FACTORY && st->GetTeam() == TEAM_BLUE) {
            factory = i + 1;
            for (int p = 0; p < STRUCTURE_SLOTS; ++p)
                if (structures.GetStructure(p) == st->FindFreePad())
                    pad = p + 1;
        }
    }
    ASSERT_TRUE(factory && pad);
    game.SetShopSelection(factory, pad);
    game.SetGameState(STATE_UNIT_SHOP);
    w.Passes(30);
    auto& shop = *static_cast<ShopScreen*>(TheScreens().shop);
    ASSERT_EQ(shop.entryCount, 8);
    auto model = [&](int k) { return static_cast<UnitBase*>(shop.entries[k].displayUnit.get())->GetModel(); };
    // The selected entry flashes: select the last, and look at the others one by one.
    shop.Select(7);
    for (int k = 0; k < 8; ++k)
        SetEnabled(model(k), false);
    w.Passes(2, 0.0);
    const std::vector<uint8_t> empty = w.Read();
    int cellsWithPixels = 0;
    for (int k = 0; k < 7; ++k) {
        SetEnabled(model(k), true);
        w.Passes(2, 0.0);
        int count = 0;
        const IntRect changed = w.Changed(empty, w.Read(), count);
        SetEnabled(model(k), false);
        if (count == 0)
            continue;
        ++cellsWithPixels;
        EXPECT_TRUE(Inside(changed, shop.entries[k].cell))
            << k << ": " << RectText(changed) << " outside " << RectText(shop.entries[k].cell);
    }
    EXPECT_GE(cellsWithPixels, 6);
    CloseScreen(shop);
    game.SetGameState(STATE_SHOP_CLOSED);
    w.Passes(5);

    auto& win = *static_cast<MissionWinScreen*>(TheScreens().missionWin);
    win.Show(1, 3, "Coast");
    w.Passes(30);
    ASSERT_NE(win.trophy, nullptr);
    w.Passes(1, 0.0);
    const GuiWindow& window = *win.GetWindow();
    const IntRect viewport{window.x + 40, window.y + 150, 300, 300};
    const std::vector<uint8_t> first = w.Read();
    SetEnabled(win.trophy, false);
    w.Passes(1, 0.0);
    const std::vector<uint8_t> without = w.Read();
    SetEnabled(win.trophy, true);
    int count = 0;
    const IntRect cup = w.Changed(without, first, count);
    EXPECT_GT(count, 50);
    EXPECT_TRUE(Inside(cup, viewport)) << RectText(cup) << " outside " << RectText(viewport);
    // Half a second on (ten degrees), with the clock held so that only the cup moves: its
    // faces catch the light differently.
    win.spinTime += 0.5f;
    w.Passes(1, 0.0);
    const IntRect turned = w.Changed(first, w.Read(), count);
    EXPECT_GT(count, 0);
    EXPECT_TRUE(Inside(turned, viewport)) << RectText(turned);
    CloseScreen(win);
}

#endif
