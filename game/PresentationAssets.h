// What the battle's presentation parts (banner, unit panel, floating texts, comic) draw with:
// the small font ("Common/MainFont"), the comic font and the two GUI atlases, taken from the
// global assets. Tests put their own in place; a missing one draws nothing.
#pragma once

#include "core/Utility.h"

class Font;

struct PresentationAssets
{
    Font* smallFont = nullptr;
    Font* comicFont = nullptr;
    int ingameUi = 0; // "GUI/ingameUi"
    int zoomer = 0;   // "GUI/Zoomer"
};

// The installed assets, else the global ones.
PresentationAssets GetPresentationAssets();
// Not owned; null returns to the global assets.
void InstallPresentationAssets(const PresentationAssets* assets);

// The rectangle of the unit type's icon in "GUI/ingameUi": 64 x 64 cells, seven to a row every
// 72 pixels from y 152; types below 1 take the first icon.
IntRect GetUnitIconRect(int type);
