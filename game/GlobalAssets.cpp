#include "game/GlobalAssets.h"

#include "battle/HexOverlays.h"
#include "battle/PathSearch.h"
#include "battle/StructureSceneDrawing.h"
#include "battle/Team.h"
#include "core/Engine.h"
#include "game/Game.h"
#include "game/HelpIcons.h"
#include "game/ScreenEntryPoints.h"
#include "game/SoundManager.h"
#include "game/Weather.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "scene/Camera.h"
#include "scene/Mesh.h"
#include "scene/RenderList.h"
#include "scene/SceneFile.h"
#include "scene/SceneNode.h"
#include "ui/Font.h"
#include "ui/Gui.h"
#include "ui/QuadBatch2D.h"
#include "units/ProjectileManager.h"
#include "units/UnitResources.h"

#include <memory>

namespace {

struct FontSpec
{
    const char* file;
    int spacing;     // applied when not 0
    bool lineMinus2; // line spacing = its own - 2
    FontIconCallback icons;
    bool colourSlots; // colour slots 1-4
};

// In the order of creation.
const FontSpec kFonts[GAME_FONT_COUNT] = {
    {"Common/TinyFont", 0, false, nullptr, true},
    {"Common/MainFont", -1, true, DrawSmallIconGlyph, true},
    {"Common/LargeFont", -2, true, DrawLargeIconGlyph, true},
    {"Common/MedFont", 0, true, DrawSmallIconGlyph, true},
    {"Common/TitleFont", -2, true, DrawSmallIconGlyph, false},
    {"Common/EpicFont", -8, false, nullptr, true},
    {"Common/Comic", 0, false, nullptr, true},
};

constexpr ArgbColour kColourSlots[4] = {0xFF000000u, 0xFFFF0000u, 0xFF808080u, 0xFFFFFF40u};

const char* const kAtlasNames[GUI_ATLAS_COUNT] = {"GUI/ingameUi", "GUI/uibits2",    "GUI/ButtonBits",
                                                  "GUI/Zoomer",   "GUI/ChoiceBack", "GUI/CampaignBack"};

std::unique_ptr<BatchedFont> g_fonts[GAME_FONT_COUNT];
int g_atlases[GUI_ATLAS_COUNT] = {};
GlobalAssetHooks g_hooks = DefaultGlobalAssetHooks();

void Call(void (*hook)())
{
    if (hook)
        hook();
}

void InitRoutePools()
{
    // The main thread's route context, made now rather than at the first search of a battle.
    (void)GetThreadPathContext();
}

void CreateScreensHook()
{
    if (GetScreenEntryPoints().createScreens)
        GetScreenEntryPoints().createScreens();
    // The screens' atlases, loaded here until the screens load their own.
    for (int i = 0; i < GUI_ATLAS_COUNT; ++i)
        if (!g_atlases[i])
            g_atlases[i] = LoadTexture(kAtlasNames[i], 0);
}

void DestroyScreensHook()
{
    if (GetScreenEntryPoints().destroyScreens)
        GetScreenEntryPoints().destroyScreens();
    for (int& atlas : g_atlases) {
        if (atlas && GetEngine())
            DeleteTexture(atlas);
        atlas = 0;
    }
}

void LoadMarkerModelsHook()
{
    (void)LoadMarkerModels();
}

void LoadStructureModelsHook()
{
    (void)LoadStructureModels();
}

} // namespace

GlobalAssetHooks DefaultGlobalAssetHooks()
{
    GlobalAssetHooks h;
    h.initTeamColours = InitTeamColours;
    h.loadMarkerModels = LoadMarkerModelsHook;
    h.loadUnitResources = LoadUnitResources;
    h.initRoutePools = InitRoutePools;
    h.createScreens = CreateScreensHook;
    h.loadProjectileModels = LoadProjectileModels;
    h.loadStructureModels = LoadStructureModelsHook;
    h.releaseProjectileModels = ReleaseProjectileModels;
    h.releaseStructureModels = ReleaseStructureModels;
    h.releaseUnitResources = ReleaseUnitResources;
    h.destroyScreens = DestroyScreensHook;
    // The battle presentation's models.
    h.weatherAssetsInit = WeatherAssetsInit;
    h.loadHelpIconModels = LoadHelpIconModels;
    h.releaseHelpIconModels = ReleaseHelpIconModels;
    // The turn-start income's coins.
    h.coinEffectInit = CoinEffectInit;
    h.coinEffectShutdown = CoinEffectShutdown;
    return h;
}

void InstallGlobalAssetHooks(const GlobalAssetHooks& hooks)
{
    g_hooks = hooks;
}

const GlobalAssetHooks& GetGlobalAssetHooks()
{
    return g_hooks;
}

Font* GetGameFont(int slot)
{
    return slot >= 0 && slot < GAME_FONT_COUNT ? g_fonts[slot].get() : nullptr;
}

int GetGuiAtlas(int atlas)
{
    return atlas >= 0 && atlas < GUI_ATLAS_COUNT ? g_atlases[atlas] : 0;
}

const char* GuiAtlasName(int atlas)
{
    return atlas >= 0 && atlas < GUI_ATLAS_COUNT ? kAtlasNames[atlas] : "";
}

void LoadGlobalAssets()
{
    Game* game = Game::Instance();
    if (!game || game->globalAssetsLoaded_)
        return;
    game->globalAssetsLoaded_ = true;
    const bool drawing = GetEngine() != nullptr;

    if (drawing) {
        for (int i = 0; i < GAME_FONT_COUNT; ++i) {
            const FontSpec& spec = kFonts[i];
            g_fonts[i] = std::make_unique<BatchedFont>();
            Font& font = *g_fonts[i];
            LoadFont(spec.file, font);
            if (spec.spacing)
                font.SetSpacing(spec.spacing);
            if (spec.lineMinus2)
                font.SetLineSpacing(font.GetLineSpacing() - 2);
            if (spec.icons)
                font.SetIconCallback(spec.icons);
        }
        game->menuPicture_ = LoadTexture("Common/MenuPic", 0);
        for (int slot = 1; slot <= 4; ++slot)
            for (int i = 0; i < GAME_FONT_COUNT; ++i)
                if (kFonts[i].colourSlots)
                    g_fonts[i]->SetColourSlot(slot, kColourSlots[slot - 1]);
        // Windows take the small text font with its inline icons.
        SetGuiFont(g_fonts[FONT_MAIN].get());
    }

    const int width = game->renderer_ ? game->renderer_->Width() : 1024;
    const int height = game->renderer_ ? game->renderer_->Height() : 768;
    game->camera_ = std::make_unique<SkyCamera>(IntRect{0, 0, width, height}, 0.0f, 0.1f, 80.0f);
    game->renderList_ = std::make_unique<RenderList>();
    if (drawing)
        game->renderList_->SetSkyBox("Common/Calm");
    game->world_ = new SceneNode(NodeTransform, "MainWorld");
    game->explosions_ = new SceneNode(NodeTransform, "MainExplosions");
    if (drawing)
        game->moveMarker_ = LoadModel("Markers/Movement/Marker");
    game->cameraController_->Attach(game->camera_->GetView());
    game->renderList_->SetRoot(game->world_);
    AttachChild(game->world_, game->explosions_);

    Call(g_hooks.initTeamColours);
    Call(g_hooks.loadMarkerModels);
    Call(g_hooks.loadUnitResources);
    Call(g_hooks.initRoutePools);
    Call(g_hooks.createScreens);
    Call(g_hooks.loadProjectileModels);
    Call(g_hooks.loadStructureModels);
    Call(g_hooks.coinEffectInit);
    Call(g_hooks.weatherAssetsInit);
    Call(g_hooks.loadHelpIconModels);
    if (g_hooks.loadSoundBanks)
        g_hooks.loadSoundBanks();
    else
        game->sound_->LoadBanks();

    if (drawing) {
        game->spannerMesh_ = LoadMesh("Suckage/spanner");
        game->spannerTexture_ = LoadTexture("Suckage/MRWK_countdown_spanner_grey", 1);
    }
}

void Game::ReleaseGlobalAssets()
{
    if (!globalAssetsLoaded_)
        return;
    globalAssetsLoaded_ = false;
    Call(g_hooks.releaseProjectileModels);
    Call(g_hooks.releaseStructureModels);
    Call(g_hooks.releaseRoutePools);
    Call(g_hooks.releaseUnitResources);
    Call(g_hooks.destroyScreens);
    Call(g_hooks.coinEffectShutdown);
    Call(g_hooks.releaseHelpIconModels);
    // No window may draw with a font that is gone.
    SetGuiFont(nullptr);
    for (int slot : {FONT_EPIC, FONT_LARGE, FONT_MAIN, FONT_TINY, FONT_COMIC, FONT_MED, FONT_TITLE})
        g_fonts[slot].reset();
    ClearDefaultFont();
    if (moveMarker_) {
        DetachNode(moveMarker_);
        delete moveMarker_;
        moveMarker_ = nullptr;
    }
}

int DrawLargeIconGlyph(Font& font, int x, int y, ArgbColour colour, int icon, int measureOnly,
                       RenderTarget* target)
{
    (void)font;
    (void)colour;
    constexpr int kAdvance = 52;
    if (measureOnly || !target)
        return kAdvance;
    target->DrawTextureRect(IntRect{x, y, 52, 52}, IntRect{icon * 56, 790, 52, 52},
                            GetGuiAtlas(ATLAS_BUTTON_BITS), 0xFFFFFFFFu, kBlendAlpha, 0);
    return kAdvance;
}

int DrawSmallIconGlyph(Font& font, int x, int y, ArgbColour colour, int icon, int measureOnly,
                       RenderTarget* target)
{
    (void)font;
    if (measureOnly)
        return icon >= 12 ? 16 : 32;
    if (target)
        target->DrawTextureRect(IntRect{x, y - 5, 32, 32}, IntRect{icon * 32, 120, 32, 32},
                                GetGuiAtlas(ATLAS_INGAME_UI), icon >= 12 ? colour : 0xFFFFFFFFu, kBlendAlpha,
                                0);
    return 32;
}
