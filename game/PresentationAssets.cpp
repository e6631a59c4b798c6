#include "game/PresentationAssets.h"

#include "game/GlobalAssets.h"

namespace {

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
    if (type < 1 || type > 24)
        return IntRect{0, 0, 0, 0};
    const int i = type - 1;
    return IntRect{(i % 16) * 32, 160 + (i / 16) * 32, 32, 32};
}
