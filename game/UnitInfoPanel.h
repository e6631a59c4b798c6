// The small box in the bottom-left corner of the battle screen that describes one unit: its
// type icon in its team's colour, its type name, its cargo or its rounds left, its fuel and a
// mark while it can still attack this turn. The panel does not own the unit; a unit going away
// takes itself out (ForgetUnit).
#pragma once

#include "core/Colour.h"
#include "core/Utility.h"

class Game;
class RenderTarget;
class Unit;

// One ammunition pip or fuel cell: where it goes in the panel and its colour; fromZoomer: cut
// from "GUI/Zoomer" rather than "GUI/ingameUi".
struct PanelMark
{
    int x = 0;
    int y = 0;
    ArgbColour colour = 0;
    bool fromZoomer = false;
};

class UnitInfoPanel
{
public:
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 112;

    // game: whose team list the panel checks (null: none).
    explicit UnitInfoPanel(Game* game = nullptr) : game_(game) {}
    virtual ~UnitInfoPanel() = default;

    virtual void SetUnit(Unit* unit) { unit_ = unit; }
    Unit* GetUnit() const { return unit_; }
    virtual void ForgetUnit(const Unit& unit)
    {
        if (unit_ == &unit)
            unit_ = nullptr;
    }
    virtual void Draw(RenderTarget& target);

    // The pips of n rounds left of m (at most 8), offsets inside the panel; their count.
    static int AmmoPips(int left, int maximum, PanelMark (&out)[8]);
    // The cells of a fuel share 0..1 (at most 5); their count.
    static int FuelCells(float share, PanelMark (&out)[5]);

private:
    Game* game_ = nullptr;
    Unit* unit_ = nullptr;
};

// The panel module's hooks with the global assets: it holds no assets of its own.
inline void LoadUnitInfoPanelAssets() {}
inline void ReleaseUnitInfoPanelAssets() {}
