// The unit shop: the unit types a producer makes, posed as slowly lit 3D models in a grid on the
// left, the selected type's name, ranges, ratings and description on the right, the current
// team's cash at the top, and a buy and a cancel button. Buying spawns the unit on the
// producer's free build pad, takes its price and returns to the turn.
#pragma once

#include "battle/UnitType.h"
#include "screens/ScreenWindow.h"

#include <memory>

class RenderList;
class SceneNode;
class SkyCamera;
class UnitBase;
class Unit;
class CameraView;
struct RenderLayer;

struct ShopEntry
{
    // Made only for the picture; never placed in a team's unit list.
    std::unique_ptr<Unit> displayUnit;
    UnitType type = UT_NONE;
    // The current team's cash was at least the price when the list was built.
    bool affordable = false;
    int price = 0;
    // Set while drawing.
    IntRect cell;
};

class ShopScreen : public MenuScreen
{
public:
    static constexpr int kModelArea = 16;
    static constexpr int kCancel = 17;
    static constexpr int kBuy = 18;
    static constexpr int kMaxEntries = 25;
    // The most stars a rating draws: a damaged table must not ask for billions of glyphs.
    static constexpr int kMaxStars = 10;

    ShopScreen();
    ~ShopScreen() override;

    int OnActivate(bool open) override;
    int OnButton(bool pressed, int controlId) override;
    int DrawControl(int controlId, int x, int y, int width, int height) override;
    bool DrawPanel(GuiWindow& window) override;

    void BuildList();
    void AddEntry(UnitType type);
    void SelectType(int type);
    void Select(int i);
    void UpdateBuyButton();
    int HitTest(int x, int y) const;
    void DrawModels(GuiWindow& window);
    void DrawCash(GuiWindow& window);
    void DrawBio(GuiWindow& window);
    // Deletes every entry's display unit and clears the list.
    void ClearEntries();

    // The kind's index into Team::lastShopUnit (barracks, dockyard, airport, factory); -1 for
    // a structure type that is no shop.
    static int LastShopIndex(int shopKind);
    // The stars a rating draws: 0 to kMaxStars.
    static int StarCount(int rating) { return rating < 0 ? 0 : rating > kMaxStars ? kMaxStars : rating; }

    std::unique_ptr<SkyCamera> camera;
    std::unique_ptr<RenderList> renderList;
    SceneNode* modelRoot = nullptr; // "ShopSpinny", owned
    CameraView* cameraView = nullptr;
    RenderLayer* layer = nullptr;
    int entryCount = 0;
    int selected = 0;
    float noMoneyFlash = 0.0f;
    int shopKind = 0;
    ShopEntry entries[kMaxEntries];
};
