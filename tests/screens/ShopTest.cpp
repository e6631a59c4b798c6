// The unit shop: lists by producer and unlocks, the grid of display units, the hit test, the buy
// button's caption, the preselect and every way to buy or leave.
#include "ScreensTestSupport.h"

#include "battle/StructureManager.h"
#include "battle/UnitServices.h"
#include "scene/SceneNode.h"
#include "screens/ShopScreen.h"
#include "units/UnitBase.h"

#include <gtest/gtest.h>

using namespace screentest;

namespace {

struct ShopHarness : Harness
{
    // A battle with a blue producer of the kind at (5, 5), its pad at (4, 5), and blue's HQ.
    void StartShopBattle(int kind, GameMode mode = GAME_MODE_SKIRMISH, bool withPad = true)
    {
        game->SetGameMode(mode);
        std::vector<gametest::MapStructure> s = {
            {2, 2, STRUCTURE_HQ, TEAM_BLUE}, {9, 9, STRUCTURE_HQ, TEAM_GREEN}, {5, 5, kind, TEAM_BLUE}};
        if (withPad)
            s.push_back({4, 5, STRUCTURE_BUILD_PAD, TEAM_BLUE});
        gametest::AdoptMap(*game, gametest::SkirmishMap(s));
        game->SetGameState(STATE_TURN_START);
        game->SetGameState(STATE_TURN);
        Frames(5);
    }
    StructureManager& Structures() { return *game->GetLevel()->GetStructureManager(); }
    int IdOfType(int type)
    {
        for (int i = 0; i < 64; ++i)
            if (Structure* st = Structures().GetStructure(i); st && st->GetType() == type)
                return i + 1;
        return 0;
    }
    Team& Blue() { return *game->GetTeamList()->GetCurrentTeam(); }
    ShopScreen& Shop() { return *static_cast<ShopScreen*>(S().shop); }
    void OpenShop(int kind)
    {
        game->SetShopSelection(IdOfType(kind), IdOfType(STRUCTURE_BUILD_PAD));
        game->SetGameState(STATE_UNIT_SHOP);
        Settle();
    }
    std::vector<int> Listed()
    {
        std::vector<int> out;
        for (int i = 0; i < Shop().entryCount; ++i)
            out.push_back(Shop().entries[i].type);
        return out;
    }
    int UnitsOnTeam()
    {
        int n = 0;
        for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
            n += Blue().GetUnit(i) ? 1 : 0;
        return n;
    }
};

} // namespace

TEST(ShopScreenTest, ListsByKindAndUnlocks)
{
    struct Case
    {
        int kind;
        GameMode mode;
        bool unlockAll;
        std::vector<int> types;
    };
    const Case cases[] = {
        {STRUCTURE_FACTORY, GAME_MODE_SKIRMISH, false, {8, 9, 15, 3, 4, 5, 7, 6}},
        {STRUCTURE_AIRPORT, GAME_MODE_SKIRMISH, false, {11, 13, 12}},
        {STRUCTURE_DOCKYARD, GAME_MODE_PASS_AND_PLAY, false, {10, 19, 21, 20}},
        {STRUCTURE_BARRACKS, GAME_MODE_SKIRMISH, false, {17, 1, 2, 16, 14, 23}},
        // A campaign mission with the starting unlocks (engineers and grunts).
        {STRUCTURE_BARRACKS, GAME_MODE_CAMPAIGN, false, {17, 2}},
        {STRUCTURE_FACTORY, GAME_MODE_CAMPAIGN, false, {}},
        {STRUCTURE_DOCKYARD, GAME_MODE_CAMPAIGN, true, {10, 19, 21, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + int(c.mode));
        ShopHarness h;
        h.StartShopBattle(c.kind, c.mode);
        if (c.unlockAll)
            for (int t = 1; t <= 23; ++t)
                h.game->GetLevel()->UnlockUnitType(UnitType(t));
        h.OpenShop(c.kind);
        ASSERT_TRUE(h.Shop().IsActive());
        EXPECT_EQ(h.Shop().shopKind, c.kind);
        EXPECT_EQ(h.Listed(), c.types);
        for (int i = 0; i < h.Shop().entryCount; ++i) {
            const ShopEntry& e = h.Shop().entries[i];
            EXPECT_EQ(e.price, GetBasicParams(e.type)->price);
            EXPECT_EQ(e.affordable, h.Blue().GetCash() >= e.price);
            auto* u = dynamic_cast<UnitBase*>(e.displayUnit.get());
            ASSERT_NE(u, nullptr);
            ASSERT_NE(u->GetModel(), nullptr);
            EXPECT_EQ(u->GetModel()->GetParent(), h.Shop().modelRoot);
        }
        // Whatever the list, the bars went away and cancel leaves to the turn, bars back.
        h.ClickControl(h.Shop(), ShopScreen::kCancel);
        EXPECT_FALSE(h.Shop().IsActive());
        EXPECT_EQ(h.game->GetGameState(), STATE_TURN);
        EXPECT_TRUE(h.S().statusBar->IsActive());
        EXPECT_EQ(h.Shop().modelRoot->GetChildCount(), 0);
        EXPECT_EQ(h.Shop().entryCount, 0);
    }
}

TEST(ShopScreenTest, GridCellsModelPlacesAndHitTest)
{
    struct Case
    {
        int kind;
        int count, columns, rows;
    };
    for (const Case c : {Case{STRUCTURE_FACTORY, 8, 3, 3}, Case{STRUCTURE_AIRPORT, 3, 3, 1},
                         Case{STRUCTURE_DOCKYARD, 4, 3, 2}}) {
        SCOPED_TRACE(c.kind);
        ShopHarness h;
        h.StartShopBattle(c.kind);
        h.OpenShop(c.kind);
        ShopScreen& shop = h.Shop();
        ASSERT_EQ(shop.entryCount, c.count);
        GuiWindow& w = *shop.GetWindow();
        IntRect panel = GetHalfPanelRect(3, true);
        panel.x += w.x;
        panel.y += w.y;
        for (int k = 0; k < c.count; ++k) {
            const int row = k / c.columns, column = k % c.columns;
            const IntRect& cell = shop.entries[k].cell;
            EXPECT_EQ(RectText(cell), RectText(IntRect{panel.x + column * panel.width / c.columns,
                                                       panel.y + row * panel.height / c.rows,
                                                       panel.width / c.columns, panel.height / c.rows}));
            const SceneNode* model = static_cast<UnitBase*>(shop.entries[k].displayUnit.get())->GetModel();
            EXPECT_NEAR(model->local.row[3].x, column * 0.9f + 0.9f * (1 - c.columns) * 0.5f, 1e-5f);
            EXPECT_NEAR(model->local.row[3].y, 0.9f * (c.rows - 1) * 0.5f - row * 0.9f, 1e-5f);
            EXPECT_NEAR(model->local.row[3].z, 0.0f, 1e-5f);
            // Cell edges: the corner is inside, one past the far edges is the next cell or none.
            EXPECT_EQ(shop.HitTest(cell.x, cell.y), k);
            EXPECT_EQ(shop.HitTest(cell.x + cell.width - 1, cell.y + cell.height - 1), k);
            const int right = shop.HitTest(cell.x + cell.width, cell.y);
            EXPECT_EQ(right, column + 1 < c.columns && k + 1 < c.count ? k + 1 : -1);
        }
        if (c.count == 8) {
            EXPECT_EQ(shop.entries[0].cell.width, 142);
            EXPECT_EQ(shop.entries[0].cell.height, 124);
        }
        EXPECT_EQ(shop.HitTest(panel.x - 1, panel.y), -1);
    }
}

TEST(ShopScreenTest, SelectionCaptionsAndPreselect)
{
    ShopHarness h;
    h.StartShopBattle(STRUCTURE_FACTORY);
    Team& blue = h.Blue();
    // Cash for the cheapest type only.
    int cheapest = 1 << 30, dearest = 0, cheapType = 0, dearType = 0;
    for (int t : {8, 9, 15, 3, 4, 5, 7, 6}) {
        const int price = GetBasicParams(t)->price;
        if (price < cheapest)
            cheapest = price, cheapType = t;
        if (price > dearest)
            dearest = price, dearType = t;
    }
    ASSERT_LT(cheapest, dearest);
    AddTeamCash(blue, -blue.GetCash() + cheapest);
    h.OpenShop(STRUCTURE_FACTORY);
    ShopScreen& shop = h.Shop();
    // The default last-bought factory type is the APC (entry 0).
    EXPECT_EQ(shop.selected, 0);
    auto caption = [&] { return shop.GetWindow()->FindControl(ShopScreen::kBuy)->GetText().ToUtf8(); };
    auto expected = [&](int i) {
        const ShopEntry& e = shop.entries[i];
        EngineString t = e.affordable ? LookupString("GEN_BUY") : EngineString("@C[2]");
        if (!e.affordable)
            t.Append(LookupString("GEN_COST"));
        t.AppendText(" @X[000]");
        FormatThousands(e.price, t, 1);
        return t.ToUtf8();
    };
    int heavy = -1;
    for (int i = 0; i < shop.entryCount; ++i)
        if (shop.entries[i].type == dearType)
            heavy = i;
    ASSERT_GE(heavy, 0);
    ASSERT_FALSE(shop.entries[heavy].affordable);
    // A press on the heavy tank's cell selects it: highlight 2, others by affordability.
    const IntRect cell = shop.entries[heavy].cell;
    h.MoveTo(cell.x + 5, cell.y + 5);
    h.Frame();
    h.SetButton(true);
    h.Frame();
    h.SetButton(false);
    h.Frame();
    EXPECT_EQ(shop.selected, heavy);
    EXPECT_EQ(caption(), expected(heavy));
    for (int i = 0; i < shop.entryCount; ++i) {
        const int want = i == heavy ? 2 : shop.entries[i].affordable ? 0 : 1;
        EXPECT_EQ(static_cast<UnitBase*>(shop.entries[i].displayUnit.get())->GetHighlight(), want) << i;
    }
    // Unaffordable: fail and a 0.1 s flash, the shop stays.
    const int cash = blue.GetCash();
    h.ClickControl(shop, ShopScreen::kBuy);
    EXPECT_TRUE(shop.IsActive());
    EXPECT_EQ(blue.GetCash(), cash);
    EXPECT_GT(shop.noMoneyFlash, 0.0f);
    EXPECT_LE(shop.noMoneyFlash, 0.1f);
    h.Frames(10);
    EXPECT_EQ(shop.noMoneyFlash, 0.0f);

    // Select the cheapest type and buy it: the factory's last type is that one next time.
    shop.SelectType(cheapType);
    EXPECT_TRUE(shop.entries[shop.selected].affordable);
    EXPECT_EQ(caption(), expected(shop.selected));
    h.ClickControl(shop, ShopScreen::kBuy);
    EXPECT_EQ(blue.lastShopUnit[3], cheapType);
    EXPECT_EQ(blue.GetCash(), 0);
    h.OpenShop(STRUCTURE_FACTORY);
    EXPECT_EQ(shop.entries[shop.selected].type, cheapType);
}

TEST(ShopScreenTest, BuyPaths)
{
    // A purchase: the unit on the pad, the price paid, the undo snapshot gone, state 12 back to
    // the turn without the turn's entry work.
    {
        ShopHarness h;
        h.StartShopBattle(STRUCTURE_BARRACKS);
        Team& blue = h.Blue();
        AddTeamCash(blue, 5000);
        const int before = h.UnitsOnTeam();
        const int cash = blue.GetCash();
        const int day = h.game->GetTeamList()->GetDay();
        h.OpenShop(STRUCTURE_BARRACKS);
        h.Shop().SelectType(UT_SNIPER);
        h.ClickControl(h.Shop(), ShopScreen::kBuy);
        EXPECT_FALSE(h.Shop().IsActive());
        EXPECT_EQ(h.game->GetGameState(), STATE_TURN);
        EXPECT_EQ(h.game->GetShopStructure(), 0);
        EXPECT_EQ(h.UnitsOnTeam(), before + 1);
        EXPECT_EQ(blue.GetCash(), cash - GetUnitCost(UT_SNIPER));
        EXPECT_FALSE(h.game->GetTeamList()->CanUndoMove());
        EXPECT_EQ(h.game->GetTeamList()->GetDay(), day);
        EXPECT_EQ(blue.lastShopUnit[0], UT_SNIPER);
        bool onPad = false;
        for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
            if (Unit* u = blue.GetUnit(i); u && u->GetType() == UT_SNIPER)
                onPad = u->GetHex() == HexCoord{4, 5};
        EXPECT_TRUE(onPad);
        EXPECT_EQ(h.Shop().modelRoot->GetChildCount(), 0);
    }
    // A spawn that fails (every unit slot of the team taken): no cash taken, the type is still
    // remembered, the shop closes.
    {
        ShopHarness h;
        h.StartShopBattle(STRUCTURE_BARRACKS);
        Team& blue = h.Blue();
        for (int c = 0; c < 12 && h.UnitsOnTeam() < TEAM_UNIT_SLOTS; ++c)
            for (int r = 7; r < 12 && h.UnitsOnTeam() < TEAM_UNIT_SLOTS; ++r)
                blue.SpawnUnit(UT_GRUNT, HexCoord{int16_t(c), int16_t(r)}, 0, false, 1.0f);
        ASSERT_EQ(h.UnitsOnTeam(), TEAM_UNIT_SLOTS);
        AddTeamCash(blue, 5000);
        const int cash = blue.GetCash();
        const int before = h.UnitsOnTeam();
        h.OpenShop(STRUCTURE_BARRACKS);
        h.Shop().SelectType(UT_ENGINEER);
        h.ClickControl(h.Shop(), ShopScreen::kBuy);
        EXPECT_FALSE(h.Shop().IsActive());
        EXPECT_EQ(h.game->GetGameState(), STATE_TURN);
        EXPECT_EQ(blue.GetCash(), cash);
        EXPECT_EQ(h.UnitsOnTeam(), before);
        EXPECT_EQ(blue.lastShopUnit[0], UT_ENGINEER);
        // The preselect follows the failed spawn too.
        h.OpenShop(STRUCTURE_BARRACKS);
        EXPECT_EQ(h.Shop().entries[h.Shop().selected].type, UT_ENGINEER);
    }
    // No entries (a campaign factory with only the starting unlocks): buy fails and stays,
    // cancel leaves; nothing is drawn for a unit that is not there.
    {
        ShopHarness h;
        h.StartShopBattle(STRUCTURE_FACTORY, GAME_MODE_CAMPAIGN);
        h.OpenShop(STRUCTURE_FACTORY);
        ASSERT_EQ(h.Shop().entryCount, 0);
        const int cash = h.Blue().GetCash();
        h.ClickControl(h.Shop(), ShopScreen::kBuy);
        EXPECT_TRUE(h.Shop().IsActive());
        EXPECT_EQ(h.Blue().GetCash(), cash);
        h.ClickControl(h.Shop(), ShopScreen::kCancel);
        EXPECT_FALSE(h.Shop().IsActive());
        EXPECT_EQ(h.game->GetGameState(), STATE_TURN);
    }
    // No build pad: fail sound, the shop closes into state 12.
    {
        ShopHarness h;
        h.StartShopBattle(STRUCTURE_BARRACKS, GAME_MODE_SKIRMISH, false);
        AddTeamCash(h.Blue(), 5000);
        const int before = h.UnitsOnTeam();
        h.game->SetShopSelection(h.IdOfType(STRUCTURE_BARRACKS), 0);
        h.game->SetGameState(STATE_UNIT_SHOP);
        h.Settle();
        ASSERT_TRUE(h.Shop().IsActive());
        h.ClickControl(h.Shop(), ShopScreen::kBuy);
        EXPECT_FALSE(h.Shop().IsActive());
        EXPECT_EQ(h.game->GetGameState(), STATE_TURN);
        EXPECT_EQ(h.UnitsOnTeam(), before);
    }
    // Closing every window with the shop open (the battle ending) leaves the bars closed and
    // no display unit behind.
    {
        ShopHarness h;
        h.StartShopBattle(STRUCTURE_BARRACKS);
        h.OpenShop(STRUCTURE_BARRACKS);
        ASSERT_GT(h.Shop().entryCount, 0);
        h.game->SetGameState(STATE_QUIT_TO_MENU);
        h.Frames(40);
        EXPECT_FALSE(h.Shop().IsActive());
        EXPECT_EQ(h.Shop().entryCount, 0);
        EXPECT_FALSE(h.S().statusBar->IsActive());
        EXPECT_FALSE(h.S().buttonBar->IsActive());
    }
    // The shop state without a producer goes straight back to the turn.
    {
        ShopHarness h;
        h.StartShopBattle(STRUCTURE_BARRACKS);
        h.game->SetShopSelection(0, 0);
        h.game->SetGameState(STATE_UNIT_SHOP);
        EXPECT_FALSE(h.Shop().IsActive());
        EXPECT_EQ(h.game->GetGameState(), STATE_TURN);
    }
}

TEST(ShopScreenTest, DamagedRatingsDrawAtMostTenStars)
{
    EXPECT_EQ(ShopScreen::StarCount(0), 0);
    EXPECT_EQ(ShopScreen::StarCount(3), 3);
    EXPECT_EQ(ShopScreen::StarCount(-7), 0);
    EXPECT_EQ(ShopScreen::StarCount(0x7FFFFFFF), 10);

    ShopHarness h;
    h.StartShopBattle(STRUCTURE_BARRACKS);
    h.OpenShop(STRUCTURE_BARRACKS);
    // A damaged table asking for billions of stars draws at most ten; the shop draws on.
    UnitBasicParams& p = const_cast<UnitBasicParams&>(*GetBasicParams(UT_GRUNT));
    const UnitBasicParams saved = p;
    p.versus[0] = 0x7FFFFFFF;
    p.versus[1] = -5;
    h.Shop().SelectType(UT_GRUNT);
    h.Frames(2);
    EXPECT_TRUE(h.Shop().IsActive());
    p = saved;
}
