/*
 * Runs one visit to the shop. Opening hides the battle bars and builds the entry list from the
 * producer's kind, each entry owning a display unit whose model hangs under one shared root node.
 * Drawing then lays the models out in a grid and stores each entry's cell, and a press on the
 * model area is matched against those stored cells. The selected index ties the parts together: it
 * drives the highlight, the buy button's text, the description and what a purchase spawns.
 * Cancelling or buying goes through CloseShop, and deactivating the screen frees the entries
 * again.
 */
#include "screens/ShopScreen.h"

#include "battle/Level.h"
#include "battle/StringTable.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "battle/UnitServices.h"
#include "core/RandomStream.h"
#include "game/Game.h"
#include "game/GlobalAssets.h"
#include "render/RenderDevice.h"
#include "render/RenderLayer.h"
#include "render/RenderTarget.h"
#include "scene/Camera.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"
#include "screens/BattleBars.h"
#include "screens/BattleMenus.h"
#include "screens/ScreenPainters.h"
#include "screens/Screens.h"
#include "ui/Text.h"
#include "units/UnitBase.h"
#include "units/UnitResources.h"
#include "units/UnitTables.h"

#include <algorithm>
#include <cstdio>

namespace {

// The order in these four lists is the order on screen: DrawModels fills the grid row by row, and
// the first type the level allows is the default selection.
constexpr UnitType kFactoryTypes[] = {UT_APC,      UT_TRUCK,      UT_ANTIAIR,   UT_LIGHT_TANK,
                                      UT_MED_TANK, UT_HEAVY_TANK, UT_ARTILLERY, UT_MLRS};
constexpr UnitType kAirportTypes[] = {UT_SKYHOOK, UT_FIGHTER, UT_BOMBER};
constexpr UnitType kDockyardTypes[] = {UT_FERRY, UT_DESTROYER, UT_AEGIS, UT_CRUISER};
constexpr UnitType kBarracksTypes[] = {UT_GRUNT,     UT_TROOPER, UT_ENGINEER,
                                       UT_GRENADIER, UT_SNIPER,  UT_SUPERSOLDIER};

// The cash box of the zoomer sheet.
constexpr IntRect kCashBox{502, 664, 258, 86};
// Measured from the window's left edge; with the box's width of 258 it covers x 702 up to 960.
constexpr int kCashBoxOffsetX = 702;

// The bio's layout.
constexpr int kLineStep = 24;
// Stars run leftwards from the right margin, so a rating of 3 sits at right, right - 24 and right
// - 48.
constexpr int kStarStep = 24;
constexpr int kRightMargin = 15;
constexpr int kNameY = 40;
constexpr int kLongNameY = 80;
constexpr int kDescriptionX = 20;
constexpr int kDescriptionY = 130;
// Twice kDescriptionX, so wrapped text keeps 20 pixels free on both sides of the panel.
constexpr int kDescriptionWrapReduction = 40;

constexpr float kNoMoneyFlashSeconds = 0.1f;

Game* TheGame()
{
    return Game::Instance();
}

// Null when there is no game or no team list, so callers must test it before dereferencing.
Team* CurrentTeam()
{
    Game* game = TheGame();
    TeamList* teams = game ? game->GetTeamList() : nullptr;
    return teams ? teams->GetCurrentTeam() : nullptr;
}

// Structure ids start at 1 while the manager counts from 0: id 1 is its item 0. An id of 0 means
// no structure and gives null, as does a missing game, level or manager.
Structure* StructureById(int id)
{
    Game* game = TheGame();
    Level* level = game ? game->GetLevel() : nullptr;
    StructureManager* m = level ? level->GetStructureManager() : nullptr;
    return m && id > 0 ? m->GetStructure(id - 1) : nullptr;
}

void ReopenBars()
{
    if (TopStatusBar* s = TheScreens().statusBar)
        s->SetActive(true, false);
    if (InGameButtonBar* b = TheScreens().buttonBar)
        b->SetActive(true, false);
}

void HideBars()
{
    if (TopStatusBar* s = TheScreens().statusBar)
        s->RequestHide();
    if (InGameButtonBar* b = TheScreens().buttonBar)
        b->RequestHide();
}

// The source rectangle has the panel's own size, so the frame is copied pixel for pixel from the
// atlas's top left corner instead of being stretched.
void FrameRect(RenderTarget& target, const IntRect& panel)
{
    target.DrawTextureRect(panel, IntRect{0, 0, panel.width, panel.height}, GetGuiAtlas(ATLAS_UI_BITS),
                           kUiWhite, kBlendAlpha, 0);
}

// Turns a rectangle relative to the window into screen coordinates. It works on a copy, so the
// caller's rectangle stays as it was.
IntRect Moved(IntRect r, const GuiWindow& window)
{
    r.x += window.x;
    r.y += window.y;
    return r;
}

// The close is asked for before the state changes, because OnActivate(false) reopens the bars only
// while the state is still STATE_UNIT_SHOP. A close handler that ran after the change would leave
// them hidden.
void CloseShop(ShopScreen& shop)
{
    CloseScreen(shop);
    if (Game* game = TheGame())
        game->SetGameState(STATE_SHOP_CLOSED);
}

} // namespace

ShopScreen::ShopScreen()
{
    CreateScreenWindow(*this, IntRect{0, 0, kScreenFrameWidth, kScreenFrameHeight});
    if (GuiWindow* w = GetWindow()) {
        // The text is empty here because it depends on the selection; UpdateBuyButton fills it in.
        w->AddButton(kBuy, GetMenuButtonRect(7), "", 4, nullptr, "");
        AddMenuButton(*w, kCancel, "GEN_CANCEL", 6, 5);
        // Exists only to receive presses over the models: DrawControl skips its drawing, and
        // OnButton finds the entry under the pointer.
        w->AddButton(kModelArea, GetHalfPanelRect(3, true), "", 0, nullptr, "");
    }
    const ScreenMetrics& m = GetScreenMetrics();
    camera = std::make_unique<SkyCamera>(IntRect{m.halfWidth - kScreenFrameWidth / 2,
                                                 m.halfHeight - kScreenFrameHeight / 2, kScreenFrameWidth,
                                                 kScreenFrameHeight},
                                         0.0f, 0.1f, 10.0f);
    renderList = std::make_unique<RenderList>();
    modelRoot = NodeInit(NodeTransform, "ShopSpinny");
    renderList->SetRoot(modelRoot);
    camera->SetRenderList(renderList.get());
}

// The order matters: the entries go first so that their models leave modelRoot while it still
// exists, and the render list lets go of the root before it is deleted.
ShopScreen::~ShopScreen()
{
    ClearEntries();
    if (renderList)
        renderList->SetRoot(nullptr);
    delete modelRoot;
    modelRoot = nullptr;
}

// Callers must check for a negative result before indexing with it. The numbers are positions in
// each team's remembered choices, so renumbering one kind would mix up what the shops reselect.
int ShopScreen::LastShopIndex(int kind)
{
    switch (kind) {
    case STRUCTURE_BARRACKS:
        return 0;
    case STRUCTURE_DOCKYARD:
        return 1;
    case STRUCTURE_AIRPORT:
        return 2;
    case STRUCTURE_FACTORY:
        return 3;
    default:
        return -1;
    }
}

void ShopScreen::ClearEntries()
{
    // Covers the whole array and not just the first entryCount slots, so no old unit, price or
    // cell survives into the next list.
    for (ShopEntry& e : entries) {
        if (e.displayUnit) {
            // The model belongs to the unit; it must leave "ShopSpinny" before the unit frees it.
            if (auto* u = dynamic_cast<UnitBase*>(e.displayUnit.get()); u && u->GetModel())
                DetachNode(u->GetModel());
            e.displayUnit.reset();
        }
        e = ShopEntry{};
    }
    entryCount = 0;
}

int ShopScreen::OnActivate(bool open)
{
    if (open) {
        HideBars();
        // Reset before BuildList, which may move the selection to the type remembered from the
        // last visit.
        selected = 0;
        noMoneyFlash = 0.0f;
        BuildList();
        // Needed even though Select does the same: with an empty list or no remembered type in it,
        // Select never runs and the button would keep its old text.
        UpdateBuyButton();
    } else {
        // Back to the turn. A shop closed with every window (the battle ending) leaves the bars
        // closed, or they would show over the front end.
        if (Game* game = TheGame(); game && game->GetGameState() == STATE_UNIT_SHOP)
            ReopenBars();
        ClearEntries();
    }
    return 0;
}

// Leaves the list empty when the structure is gone or is no shop. It doesn't reset the selection
// itself; OnActivate has done that.
void ShopScreen::BuildList()
{
    ClearEntries();
    Structure* shop = StructureById(TheGame() ? TheGame()->GetShopStructure() : 0);
    shopKind = shop ? shop->GetType() : 0;
    // A generic lambda, since the four arrays differ in length and so in type.
    auto add = [this](const auto& list) {
        for (UnitType t : list)
            AddEntry(t);
    };
    switch (shopKind) {
    case STRUCTURE_FACTORY:
        add(kFactoryTypes);
        break;
    case STRUCTURE_AIRPORT:
        add(kAirportTypes);
        break;
    case STRUCTURE_DOCKYARD:
        add(kDockyardTypes);
        break;
    case STRUCTURE_BARRACKS:
        add(kBarracksTypes);
        break;
    default:
        break;
    }
    // The remembered type may not be buyable on this level; SelectType then finds no match and the
    // first entry stays selected.
    const int index = LastShopIndex(shopKind);
    if (Team* team = CurrentTeam(); team && index >= 0)
        SelectType(team->lastShopUnit[index]);
}

// A type the level doesn't allow takes no slot, so the grid closes up without gaps.
void ShopScreen::AddEntry(UnitType type)
{
    Game* game = TheGame();
    Level* level = game ? game->GetLevel() : nullptr;
    if (!level || !level->IsUnitTypeBuyable(type) || entryCount >= kMaxEntries)
        return;
    Team* team = CurrentTeam();
    ShopEntry& e = entries[entryCount];
    e.type = type;
    e.price = GetBasicParams(type)->price;
    // Cash equal to the price is enough: 300 in hand buys a unit costing 300.
    e.affordable = team && team->GetCash() >= e.price;
    e.displayUnit = CreateUnit(type, team, 0);
    if (auto* u = dynamic_cast<UnitBase*>(e.displayUnit.get())) {
        u->StartIdle();
        if (SceneNode* model = u->GetModel()) {
            model->local.SetTranslation(0.0f, 0.0f, 0.0f);
            // The root only borrows the model for drawing, which is why ClearEntries has to detach
            // it again.
            AttachChild(modelRoot, model);
        }
    }
    ++entryCount;
}

void ShopScreen::SelectType(int type)
{
    for (int i = 0; i < entryCount; ++i)
        if (entries[i].type == type) {
            Select(i);
            return;
        }
}

// Highlight 0 marks an affordable entry, 1 one that is too dear and 2 the selected one. Every
// entry is reset first and the selected one set afterwards; the other way round, the loop would
// wipe out the 2. An index out of range changes nothing.
void ShopScreen::Select(int i)
{
    if (i < 0 || i >= entryCount)
        return;
    for (int k = 0; k < entryCount; ++k)
        if (auto* u = dynamic_cast<UnitBase*>(entries[k].displayUnit.get()))
            u->SetHighlight(entries[k].affordable ? 0 : 1);
    selected = i;
    if (auto* u = dynamic_cast<UnitBase*>(entries[i].displayUnit.get()))
        u->SetHighlight(2);
    UpdateBuyButton();
}

void ShopScreen::UpdateBuyButton()
{
    GuiWindow* w = GetWindow();
    GuiControl* buy = w ? w->FindControl(kBuy) : nullptr;
    if (!buy)
        return;
    // With an empty list the button shows the plain word and no price.
    if (selected < 0 || selected >= entryCount) {
        buy->SetText(LookupString("GEN_BUY"));
        return;
    }
    const ShopEntry& e = entries[selected];
    EngineString text;
    if (e.affordable) {
        text = LookupString("GEN_BUY");
    } else {
        text = EngineString("@C[2]");
        text.Append(LookupString("GEN_COST"));
    }
    text.AppendText(" @X[000]");
    FormatThousands(e.price, text, 1);
    buy->SetText(text);
}

// Uses the screen coordinates stored by the last DrawModels. The right and bottom edges are
// exclusive, so a cell at x 100 with width 80 takes 100 to 179 and neighbouring cells can't both
// match.
int ShopScreen::HitTest(int x, int y) const
{
    for (int i = 0; i < entryCount; ++i) {
        const IntRect& c = entries[i].cell;
        if (x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height)
            return i;
    }
    return -1;
}

bool ShopScreen::DrawPanel(GuiWindow& window)
{
    RenderTarget* target = ScreenRenderer();
    if (!target)
        return true;
    target->ResolveCopy();
    DrawZoomerPanel(window);
    // The empty box must be drawn before DrawCash, or it would cover the amount.
    target->DrawTextureRect(IntRect{window.x + kCashBoxOffsetX, window.y, kCashBox.width, kCashBox.height},
                            kCashBox, GetGuiAtlas(ATLAS_ZOOMER), kUiWhite, kBlendAlpha, 0);
    DrawModels(window);
    target->ResolveCopy();
    DrawCash(window);
    DrawBio(window);
    return true;
}

void ShopScreen::DrawModels(GuiWindow& window)
{
    if (entryCount <= 0)
        return;
    const IntRect panel = Moved(GetHalfPanelRect(3, true), window);
    camera->SetViewport(panel);
    camera->SetAspect(1.0f);
    Matrix4 pose;
    pose.SetRotationX(0.0f);
    pose.TranslateWorld(0.0f, 0.3f, -4.7f);
    cameraView = camera->GetView();
    if (cameraView) {
        cameraView->SetPose(pose);
        cameraView->SetFov(35.0f);
    }

    layer = renderList->GetLayer(0);
    if (layer) {
        Matrix4 light;
        light.SetRotationX(30.0f);
        light.RotateYWorld(30.0f);
        layer->SetViewMatrix(light);
        layer->SetEnabled(1);
    }
    renderList->Build(nullptr);

    // Runs before the loop below, which overwrites each model's local transform, so the grid
    // placement is the one that gets drawn.
    for (int i = 0; i < entryCount; ++i)
        if (entries[i].displayUnit)
            entries[i].displayUnit->UpdateFrame();

    // At most three columns, with the row count rounded up: 8 entries give 3 columns and (8 + 2) /
    // 3 = 3 rows, 2 entries give 2 columns and one row. The early return for an empty list keeps
    // columns from being 0 in the divisions.
    const int columns = std::min(entryCount, 3);
    const int rows = (entryCount + columns - 1) / columns;
    for (int k = 0; k < entryCount; ++k) {
        const int row = k / columns;
        const int column = k % columns;
        // Stored before the model is looked up, so an entry without a model can still be selected.
        // Multiplying before dividing keeps the rounding small: a panel 400 wide with 3 columns
        // starts its cells at 0, 133 and 266.
        entries[k].cell =
            IntRect{panel.x + column * panel.width / columns, panel.y + row * panel.height / rows,
                    panel.width / columns, panel.height / rows};
        auto* u = dynamic_cast<UnitBase*>(entries[k].displayUnit.get());
        SceneNode* model = u ? u->GetModel() : nullptr;
        if (!model)
            continue;
        Matrix4 m;
        m.SetRotationX(-25.0f);
        m.RotateY(10.0f);
        // Centres the grid on the origin with 0.9 between models: three columns stand at -0.9, 0
        // and 0.9, two at -0.45 and 0.45. Row 0 gets the largest y. A short last row isn't
        // centred, so its models stay in line with their cells.
        m.TranslateWorld(float(column) * 0.9f + 0.9f * float(1 - columns) * 0.5f,
                         0.9f * float(rows - 1) * 0.5f - float(row) * 0.9f, 0.0f);
        model->local = m;
        // The local transform was just replaced, so the world transform has to be worked out again
        // before drawing.
        UpdateWorldFromParent(model);
    }

    RenderTarget* target = ScreenRenderer();
    if (!target)
        return;
    // Depth left by earlier drawing could otherwise hide the models.
    target->ClearDepth();
    target->DrawObject(renderList.get(), camera.get());
    FrameRect(*target, panel);
}

void ShopScreen::DrawCash(GuiWindow& window)
{
    // The flash counts down as it is drawn and stops at 0. With frames of 0.03 seconds, 0.1
    // becomes 0.07, 0.04 and 0.01, which show the flash, and the fourth frame is plain again.
    noMoneyFlash = std::max(0.0f, noMoneyFlash - ScreenDeltaSeconds());
    Team* team = CurrentTeam();
    Font* font = MainFont();
    RenderTarget* target = ScreenRenderer();
    if (!team || !font || !target)
        return;
    EngineString text(noMoneyFlash > 0.0f ? "@C[2]@X[000]" : "@X[000]");
    FormatThousands(team->GetCash(), text, 1);
    DrawTextAligned(target, *font, window.x + window.width - 40, text, kTextRight, window.y + 42);
}

void ShopScreen::DrawBio(GuiWindow& window)
{
    // With no entries there is no unit to describe.
    if (selected < 0 || selected >= entryCount)
        return;
    const ShopEntry& e = entries[selected];
    RenderTarget* target = ScreenRenderer();
    Font* main = MainFont();
    Font* small = SmallFont();
    if (!target || !main || !small)
        return;
    const IntRect panel = Moved(GetHalfPanelRect(3, false), window);
    const int middle = panel.x + panel.width / 2;
    DrawTextAligned(target, *main, middle, GetUnitTypeName(e.type), kTextCentre, panel.y + kNameY);
    EngineString longName("@C[3]");
    longName.Append(GetUnitTypeLongName(e.type));
    DrawTextAligned(target, *small, middle, longName, kTextCentre, panel.y + kLongNameY);

    const int right = panel.x + panel.width - kRightMargin;
    // Units without a weapon get no range or rating lines, only the names and the description.
    if (e.displayUnit && e.displayUnit->HasWeapon()) {
        const UnitBasicParams& p = *GetBasicParams(e.type);
        // Room for five lines, the range and four ratings: the block starts 5 * 24 = 120 pixels
        // above the panel's bottom.
        int y = panel.y + panel.height - 5 * kLineStep;
        char line[160];
        std::snprintf(line, sizeof line, "@C[4]%s@J[200]", LookupString("BIO_ATTACKRANGE").ToUtf8().c_str());
        DrawTextAligned(target, *small, panel.x + kRightMargin, EngineString::FromUtf8(line), kTextLeft, y);
        std::snprintf(line, sizeof line, "@C[4]%i - %i", int(p.minRange), int(p.maxRange));
        DrawTextAligned(target, *small, right - 5, EngineString::FromUtf8(line), kTextRight, y);
        // The labels must stay in the order of the versus ratings, as one index reads both.
        static const char* const kLabels[4] = {"BIO_VSINFANTRY", "BIO_VSVEHICLES", "BIO_VSAIRBORNE",
                                               "BIO_VSSHIPS"};
        for (int r = 0; r < 4; ++r) {
            y += kLineStep;
            std::snprintf(line, sizeof line, "@C[4]%s", LookupString(kLabels[r]).ToUtf8().c_str());
            DrawTextAligned(target, *small, panel.x + kRightMargin, EngineString::FromUtf8(line), kTextLeft,
                            y);
            const int n = StarCount(p.versus[r]);
            // A rating of 0 draws a single different glyph, so the row is never blank.
            if (n == 0)
                DrawTextAligned(target, *small, right, EngineString("@X[010]"), kTextRight, y);
            for (int i = 0; i < n; ++i)
                DrawTextAligned(target, *small, right - i * kStarStep, EngineString("@X[009]"), kTextRight,
                                y);
        }
    }

    EngineString description("@C[4]");
    description.Append(GetUnitTypeDescription(e.type));
    // Done before wrapping, so that the text's own line breaks count when the lines are split.
    description.UnescapeNewlines();
    TextLines lines;
    WrapText(lines, *small, description, panel.width - kDescriptionWrapReduction);
    DrawTextLines(target, *small, panel.y + kDescriptionY, lines, kTextLeft, panel.x + kDescriptionX);
    FrameRect(*target, panel);
}

int ShopScreen::DrawControl(int controlId, int x, int y, int width, int height)
{
    if (controlId == kModelArea)
        return 1;
    return MenuScreen::DrawControl(controlId, x, y, width, height);
}

// Presses only change the selection; cancelling and buying wait for the call with pressed false.
// Nothing is handled unless the screen is fully open.
int ShopScreen::OnButton(bool pressed, int controlId)
{
    if (state != MENU_SCREEN_OPEN)
        return 1;
    Game* game = TheGame();
    if (pressed) {
        if (controlId == kModelArea) {
            const MousePoint p = GetGuiPointer();
            const int i = HitTest(p.x, p.y);
            if (i >= 0) {
                if (i != selected)
                    PlayScreenSound(kUiSoundClick);
                Select(i);
            }
        }
        return 0;
    }
    if (controlId == kCancel) {
        PlayScreenSound(kUiSoundClick);
        CloseShop(*this);
        return 0;
    }
    if (controlId != kBuy)
        return 0;
    // No entries: nothing can be bought.
    if (selected < 0 || selected >= entryCount) {
        PlayScreenSound(kUiSoundFail);
        return 0;
    }
    ShopEntry& e = entries[selected];
    // The shop stays open here, so another unit can be chosen; the flash is shown by DrawCash.
    if (!e.affordable) {
        PlayScreenSound(kUiSoundFail);
        noMoneyFlash = kNoMoneyFlashSeconds;
        return 0;
    }
    Team* team = CurrentTeam();
    // The second selection holds the build pad's id. Without a game the id is 0 and the pad null,
    // so the test below also guards the later uses of game.
    Structure* pad = StructureById(game ? game->GetSecondSelection() : 0);
    // The producer or its pad went away under the shop: nothing to spawn on.
    if (!team || !pad || !StructureById(game->GetShopStructure())) {
        PlayScreenSound(kUiSoundFail);
        CloseShop(*this);
        return 0;
    }
    const UnitType type = e.type;
    const int id = team->SpawnUnit(type, pad->GetHex(), RandomInt(0, 5, 0), true, 1.0f);
    // An id of 0 means that nothing was spawned, so nothing is charged. The snapshot comes after
    // both the spawn and the payment.
    if (id != 0) {
        AddTeamCash(*team, -GetUnitCost(type));
        if (TeamList* teams = game->GetTeamList())
            teams->TakeUndoSnapshot(nullptr);
        PlayScreenSound(kUiSoundClick);
    }
    // BuildList reselects this type on the team's next visit to the same kind of shop. It is
    // stored even when the spawn failed.
    if (const int index = LastShopIndex(shopKind); index >= 0)
        team->lastShopUnit[index] = type;
    // Closing comes last, because deactivating the screen clears the entries and with them the one
    // e refers to.
    CloseShop(*this);
    return 0;
}
