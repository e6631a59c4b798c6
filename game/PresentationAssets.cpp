/*
 * Supplies the battle's drawing assets, looked up afresh on each call unless a set is installed.
 */
#include "game/PresentationAssets.h"

#include "game/GlobalAssets.h"

namespace {

// Borrowed: the set must outlive its installation.
const PresentationAssets* g_installed = nullptr;

} // namespace

PresentationAssets GetPresentationAssets()
{
    if (g_installed)
        return *g_installed;
    PresentationAssets a;
    a.smallFont = GetGameFont(FONT_MAIN);
    a.comicFont = GetGameFont(FONT_COMIC);
    a.ingameUi = GetGuiAtlas(ATLAS_INGAME_UI);
    a.zoomer = GetGuiAtlas(ATLAS_ZOOMER);
    return a;
}

void InstallPresentationAssets(const PresentationAssets* assets)
{
    g_installed = assets;
}

IntRect GetUnitIconRect(int type)
{
    const int i = type - 1 > 0 ? type - 1 : 0;
    // Type 9 has index 8: column 1, row 1, so x 72, y 216.
    return IntRect{(i % 7) * 72, 152 + 64 * (i / 7), 64, 64};
}
