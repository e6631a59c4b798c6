// The assets that live for the whole run: the seven game fonts with their colour slots and
// inline-icon callbacks, the GUI atlases, and, through the module hooks, the other parts'
// assets. Loaded once in the boot state (LoadGlobalAssets) and released once by the game's
// destructor (Game::ReleaseGlobalAssets). Everything lives in resource group 0.
#pragma once

#include "core/Colour.h"

class Font;
class RenderTarget;

enum GameFontSlot : int
{
    FONT_TINY,
    FONT_MAIN,
    FONT_LARGE,
    FONT_MED,
    FONT_TITLE,
    FONT_EPIC,
    FONT_COMIC,
    GAME_FONT_COUNT,
};

// The font of the slot; null before the assets are loaded and after they are released.
Font* GetGameFont(int slot);

// The GUI atlases the screens draw from, loaded with the global assets.
enum GuiAtlas : int
{
    ATLAS_INGAME_UI,     // "GUI/ingameUi"
    ATLAS_UI_BITS,       // "GUI/uibits2"
    ATLAS_BUTTON_BITS,   // "GUI/ButtonBits"
    ATLAS_ZOOMER,        // "GUI/Zoomer"
    ATLAS_CHOICE_BACK,   // "GUI/ChoiceBack"
    ATLAS_CAMPAIGN_BACK, // "GUI/CampaignBack"
    GUI_ATLAS_COUNT,
};
// The atlas's texture id; 0 when it is missing or not loaded.
int GetGuiAtlas(int atlas);
const char* GuiAtlasName(int atlas);

// The module hooks, called in the table's order by LoadGlobalAssets, and their releases, called
// by Game::ReleaseGlobalAssets. Tests install their own to see the order; an empty entry is
// skipped.
struct GlobalAssetHooks
{
    void (*initTeamColours)() = nullptr;
    void (*loadMarkerModels)() = nullptr;
    void (*loadUnitResources)() = nullptr;
    void (*initRoutePools)() = nullptr;
    void (*createScreens)() = nullptr;
    void (*loadProjectileModels)() = nullptr;
    void (*loadStructureModels)() = nullptr;
    void (*coinEffectInit)() = nullptr;
    void (*weatherAssetsInit)() = nullptr;
    void (*loadHelpIconModels)() = nullptr;
    void (*loadSoundBanks)() = nullptr; // the game's SoundManager::LoadBanks when empty

    void (*releaseProjectileModels)() = nullptr;
    void (*releaseStructureModels)() = nullptr;
    void (*releaseRoutePools)() = nullptr;
    void (*releaseUnitResources)() = nullptr;
    void (*destroyScreens)() = nullptr;
    void (*coinEffectShutdown)() = nullptr;
    void (*releaseHelpIconModels)() = nullptr;
};

// The hooks of the parts that exist (the screens' through the screen entry points).
GlobalAssetHooks DefaultGlobalAssetHooks();
void InstallGlobalAssetHooks(const GlobalAssetHooks& hooks);
const GlobalAssetHooks& GetGlobalAssetHooks();

// Loads the global assets of the game instance.
void LoadGlobalAssets();

// Inline-icon callbacks of the fonts: the advance in pixels.
int DrawLargeIconGlyph(Font& font, int x, int y, ArgbColour colour, int icon, int measureOnly,
                       RenderTarget* target);
int DrawSmallIconGlyph(Font& font, int x, int y, ArgbColour colour, int icon, int measureOnly,
                       RenderTarget* target);
