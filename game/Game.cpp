/*
 * Runs the game around a battle: it builds the long-lived parts, answers what those parts ask,
 * switches between states, and loads and tears down battles. SetGameState records a state and does
 * its entry work, which may itself enter the next state. LoadBattle builds a level and its teams
 * on hosts_, a table of raw pointers to the parts, and hands over to the turn-start state.
 * TearDownBattle undoes this in a fixed order, because projectiles, effects and scenes refer to
 * one another. Profile, campaign, level, teams and renderer may be absent, so the code tests for
 * them.
 */
#include "game/Game.h"

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/LevelSceneDrawing.h"
#include "battle/MapObjectList.h"
#include "battle/MissionScript.h"
#include "battle/StringTable.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/StructureSceneDrawing.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "battle/UnitServices.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputDevice.h"
#include "game/GlobalAssets.h"
#include "game/PresentationParts.h"
#include "game/ScreenEntryPoints.h"
#include "game/SettingsFile.h"
#include "game/SoundManager.h"
#include "render/RenderDevice.h"
#include "render/RenderTarget.h"
#include "render/TextureTable.h"
#include "scene/Camera.h"
#include "scene/RenderList.h"
#include "scene/SceneNode.h"
#include "units/ProjectileManager.h"
#include "units/UnitResources.h"
#include "units/UnitTables.h"
#include "units/UnitsHost.h"

#include <cstdio>

namespace {

// The first Game constructed, until it is destroyed; a second one alive at the same time does not
// replace it.
Game* g_game = nullptr;
ScreenMetrics g_metrics;

// The function entries in this table may be null, so test each one before calling it.
const ScreenEntryPoints& Screens()
{
    return GetScreenEntryPoints();
}

} // namespace

const ScreenMetrics& GetScreenMetrics()
{
    return g_metrics;
}

// Without a target the last known size stays in force. The halves round down: a width of 1365
// gives a halfWidth of 682.
void RefreshScreenMetrics(const RenderTarget* target)
{
    if (!target)
        return;
    g_metrics.width = target->Width();
    g_metrics.height = target->Height();
    g_metrics.halfWidth = g_metrics.width >> 1;
    g_metrics.halfHeight = g_metrics.height >> 1;
}

// The order matters: the engine switches first, then the metrics are read from its render target,
// and the screens and both cameras are laid out from those new numbers. The setting written at the
// end is the mode the engine reports after the switch, not the one asked for.
void ToggleFullscreen()
{
    Game* game = Game::Instance();
    Engine* engine = game ? game->GetEngine() : GetEngine();
    if (!engine)
        return;
    engine->ToggleFullScreen();
    RefreshScreenMetrics(engine->MainRenderTarget());
    const ScreenMetrics& m = g_metrics;
    if (GetScreenEntryPoints().relayout)
        GetScreenEntryPoints().relayout(m.width, m.height);
    if (game && game->GetCamera()) {
        game->GetCamera()->SetViewport(0, 0, m.width, m.height);
        // A height of 0 would divide by zero, so the aspect falls back to 1.
        game->GetCamera()->SetAspect(m.height ? float(m.width) / float(m.height) : 1.0f);
    }
    if (game && game->GetTurnAnnouncer() && game->GetTurnAnnouncer()->GetCamera()) {
        game->GetTurnAnnouncer()->GetCamera()->SetViewport(0, 0, m.width, m.height);
        game->GetTurnAnnouncer()->GetCamera()->SetAspect(m.height ? float(m.width) / float(m.height) : 1.0f);
    }
    WriteFullscreenSetting(engine->IsFullScreen());
}

bool IsFrontEndState(int state)
{
    return state == STATE_LOAD_PROFILE || state == STATE_FRONT_END || state == STATE_LOAD_CAMPAIGN_MISSION ||
           state == STATE_LOAD_PASS_AND_PLAY_MAP || state == STATE_LOAD_SKIRMISH_MAP;
}

// The game's answers to the battle's hosts, the units' host and the sound manager's host.
class GameHostsImpl : public GameHost,
                      public ProfileHost,
                      public CameraHost,
                      public CampaignHost,
                      public BannerHost,
                      public TurnAnnouncerHost
{
public:
    // The nested hosts are members, so the pointers that the constructor of Game hands out to them
    // stay good for as long as this object lives.
    explicit GameHostsImpl(Game& game) : game_(game), units_(game), sound_(game), camera_(game) {}

    // GameHost
    int GetGameState() const override { return game_.GetGameState(); }
    GameMode GetGameMode() const override { return game_.GetGameMode(); }
    void ClearSelection() override { game_.ClearSelection(); }
    SceneNode* GetWorldScene() const override { return game_.GetWorldScene(); }
    SceneNode* GetExplosionScene() const override { return game_.GetExplosionScene(); }
    // Hands out the light set's transparent list, or null while there is no light set.
    RenderItems* GetLightSetItems() const override
    {
        return game_.GetLightSet() ? &game_.GetLightSet()->GetItems(true) : nullptr;
    }
    float GetNowSeconds() const override
    {
        FrameTimer* t = game_.Timer();
        return t ? t->Seconds(0) : 0.0f;
    }
    float GetDeltaSeconds() const override { return game_.FrameSeconds(); }

    // ProfileHost
    CashOptions GetCashOptions() const override
    {
        return game_.GetProfile() ? game_.GetProfile()->GetCashOptions() : CashOptions{};
    }
    uint32_t GetFlags() const override { return game_.GetProfile() ? game_.GetProfile()->GetFlags() : 0; }
    int GetGraphicsLevel() const override
    {
        return game_.GetProfile() ? game_.GetProfile()->GetGraphicsLevel() : 0;
    }
    void AwardAchievement(int id) override
    {
        if (game_.GetAchievements())
            game_.GetAchievements()->AwardAchievement(id);
    }

    // CameraHost
    // The controller's own rule decides whose view hex the flight becomes: the current team's.
    void FlyToUnit(Team& team, Unit& unit) override
    {
        (void)team;
        game_.GetCameraController()->FlyToUnit(unit);
    }
    void FlyToHex(HexCoord hex) override { game_.GetCameraController()->FlyToHex(hex); }
    void FollowUnit(Team& team, Unit& unit) override
    {
        (void)team;
        game_.GetCameraController()->FollowUnit(unit);
    }

    // CampaignHost
    int GetStartCash(bool human) const override
    {
        return game_.GetCampaign() ? game_.GetCampaign()->GetStartCash(human ? 1 : 0) : 0;
    }

    // BannerHost
    void Show(const EngineString& text, float seconds) override
    {
        game_.GetMessageBanner()->Show(text, seconds);
    }
    bool IsShowing() const override { return game_.GetMessageBanner()->IsShowing(); }

    // TurnAnnouncerHost
    bool IsActive() const override { return game_.GetTurnAnnouncer()->IsActive(); }

    class Units : public UnitsHost
    {
    public:
        explicit Units(Game& game) : game_(game) {}
        int NextUnitId() override { return game_.NextUnitId(); }
        void RaiseUnitIdAbove(int id) override { game_.RaiseUnitIdAbove(id); }
        bool IsFastForward() const override { return game_.IsFastForward(); }
        ProjectileManager* GetProjectiles() const override { return game_.GetProjectiles(); }
        int GetDifficulty() const override
        {
            return game_.GetProfile() ? game_.GetProfile()->GetDifficulty() : 0;
        }
        void AddKill() override
        {
            if (game_.GetProfile())
                game_.GetProfile()->AddKill();
        }
        int GetKills() const override { return game_.GetProfile() ? game_.GetProfile()->GetKills() : 0; }
        void AddSniperKill() override
        {
            if (game_.GetProfile())
                game_.GetProfile()->AddSniperKill();
        }
        int GetSniperKills() const override
        {
            return game_.GetProfile() ? game_.GetProfile()->GetSniperKills() : 0;
        }
        void EndBattleZoom() override { game_.GetCameraController()->EndBattleZoom(); }
        void StartBattleZoom(Unit& attacker, Unit& target) override
        {
            game_.GetCameraController()->StartBattleZoom(attacker, target);
        }
        bool IsBattleZoomActive() const override
        {
            return game_.GetCameraController()->IsBattleZoomActive() != 0;
        }
        // The sound manager's number travels inside a UnitSoundHandle; StopSound and FadeOutSound
        // cast it back to uint32_t, so units need not know what it holds.
        UnitSoundHandle PlayLevelSound(int id, bool loop) override
        {
            return UnitSoundHandle(game_.GetSoundManager()->PlayLevelSound(id, loop ? 1 : 0));
        }
        void PlaySpeech(int id, int teamKind) override { game_.GetSoundManager()->PlaySpeech(id, teamKind); }
        void StopSound(UnitSoundHandle handle) override
        {
            game_.GetSoundManager()->StopSound(uint32_t(handle));
        }
        void FadeOutSound(UnitSoundHandle handle, float seconds) override
        {
            game_.GetSoundManager()->FadeOutSound(uint32_t(handle), seconds);
        }
        void ForgetUnit(const Unit& unit) override { game_.GetUnitInfoPanel()->ForgetUnit(unit); }
        RenderTarget* GetHudTarget() const override { return game_.GetRenderer(); }
        Camera* GetCamera() const override;
        const FrameTimer* GetFrameTimer() const override { return game_.Timer(); }

    private:
        Game& game_;
    };

    class Sound : public SoundManagerHost
    {
    public:
        explicit Sound(Game& game) : game_(game) {}
        // The sound manager is built in the constructor of Game, long before ProfileLoading makes
        // a profile. Until then the volumes are read from and written to the base class;
        // afterwards the profile holds them.
        int GetSfxVolume() const override
        {
            return game_.GetProfile() ? game_.GetProfile()->GetSfxVolume() : SoundManagerHost::GetSfxVolume();
        }
        int GetMusicVolume() const override
        {
            return game_.GetProfile() ? game_.GetProfile()->GetMusicVolume()
                                      : SoundManagerHost::GetMusicVolume();
        }
        void SetSfxVolume(int volume) override
        {
            if (game_.GetProfile())
                game_.GetProfile()->SetSfxVolume(volume);
            else
                SoundManagerHost::SetSfxVolume(volume);
        }
        void SetMusicVolume(int volume) override
        {
            if (game_.GetProfile())
                game_.GetProfile()->SetMusicVolume(volume);
            else
                SoundManagerHost::SetMusicVolume(volume);
        }
        uint32_t GetProfileFlags() const override
        {
            return game_.GetProfile() ? game_.GetProfile()->GetFlags() : 0;
        }
        GameMode GetGameMode() const override { return game_.GetGameMode(); }

    private:
        Game& game_;
    };

    // What the camera controller asks of the game.
    class CameraPart : public CameraControllerHost
    {
    public:
        explicit CameraPart(Game& game) : game_(game) {}
        int GetGameState() const override { return game_.GetGameState(); }
        bool IsCampaign() const override { return game_.GetGameMode() == GAME_MODE_CAMPAIGN; }
        int GetDay() const override { return game_.GetTeamList() ? game_.GetTeamList()->GetDay() : 0; }
        uint32_t GetProfileFlags() const override
        {
            return game_.GetProfile() ? game_.GetProfile()->GetFlags() : 0;
        }
        bool IsFastForward() const override { return game_.IsFastForward(); }
        const HexGrid* GetGrid() const override
        {
            return game_.GetLevel() ? &game_.GetLevel()->GetHexGrid() : nullptr;
        }
        SceneryFader* GetSceneryFader() const override
        {
            return game_.GetLevel() ? game_.GetLevel()->GetSceneryFader() : nullptr;
        }
        bool IsActionInProgress() const override
        {
            return game_.GetTeamList() && game_.GetTeamList()->IsActionInProgress();
        }
        Team* GetCurrentTeam() const override
        {
            return game_.GetTeamList() ? game_.GetTeamList()->GetCurrentTeam() : nullptr;
        }
        Unit* FindUnitById(int id) const override
        {
            return game_.GetTeamList() ? game_.GetTeamList()->FindUnitById(id) : nullptr;
        }
        // NO_HEX outside campaign mode, even if a campaign is still selected from an earlier game.
        HexCoord GetCampaignStartHex() const override
        {
            return game_.GetGameMode() == GAME_MODE_CAMPAIGN && game_.GetCampaign()
                       ? game_.GetCampaign()->GetStartHex()
                       : NO_HEX;
        }
        float GetFrameSeconds() const override { return game_.FrameSeconds(); }

    private:
        Game& game_;
    };

    Units& UnitsPart() { return units_; }
    Sound& SoundPart() { return sound_; }
    CameraPart& CameraControllerPart() { return camera_; }

private:
    Game& game_;
    Units units_;
    Sound sound_;
    CameraPart camera_;
};

Camera* GameHostsImpl::Units::GetCamera() const
{
    return game_.GetCamera();
}

// The host object must exist before the camera controller, the sound manager and the hosts_ table
// are given pointers into it. No profile, campaign, level or team list is made here:
// ProfileLoading, SelectCampaign and LoadBattle bring those later, which is why the host answers
// cope with their absence.
Game::Game(Engine* engine) : engine_(engine)
{
    renderer_ = engine_ ? engine_->MainRenderTarget() : nullptr;
    RefreshScreenMetrics(renderer_);
    cameraController_ = std::make_unique<CameraController>();
    if (renderer_)
        cameraController_->SetScreenWidth(renderer_->Width());
    announcer_ = std::make_unique<TurnAnnouncer>();
    banner_ = std::make_unique<MessageBanner>(this);
    projectiles_ = std::make_unique<ProjectileManager>();
    turnStartQueue_ = std::make_unique<TurnStartQueue>();
    turnStartQueue_->SetGame(this);
    unitInfoPanel_ = std::make_unique<UnitInfoPanel>(this);
    savedBattles_ = std::make_unique<SavedBattles>();
    hostsImpl_ = std::make_unique<GameHostsImpl>(*this);
    cameraController_->SetHost(&hostsImpl_->CameraControllerPart());
    sound_ =
        std::make_unique<SoundManager>(engine_ ? engine_->Parts().audio : nullptr, &hostsImpl_->SoundPart());
    fadeColour_ = 0;

    hosts_.game = hostsImpl_.get();
    hosts_.profile = hostsImpl_.get();
    hosts_.camera = hostsImpl_.get();
    hosts_.campaign = hostsImpl_.get();
    hosts_.banner = hostsImpl_.get();
    hosts_.announcer = hostsImpl_.get();
    // The game's own sound manager plays the music until SetMusic puts another host in its place.
    hosts_.music = sound_.get();
    hosts_.buttonBar = Screens().buttonBarHost;
    hosts_.statusBar = Screens().statusBarHost;
    levelParts_ = std::make_unique<GameLevelParts>(*this);
    hosts_.levelParts = levelParts_.get();
    InstallUnitsHost(&hostsImpl_->UnitsPart());
    if (!g_game)
        g_game = this;
}

// Takes the parts down by hand, as they hold raw pointers to one another. A battle closed here
// keeps its autosave slot, because EndBattle, which clears the slot, is not called; ProfileLoading
// can then resume it at the next start.
Game::~Game()
{
    // A battle still running (the program closed mid-battle) goes first: its projectiles, teams
    // and level look up the parts below.
    if (teams_ || level_) {
        // Open windows close first: a screen may hold units made for the battle's teams.
        if (Screens().closeAllWindows)
            Screens().closeAllWindows();
        projectiles_->Clear();
        if (teams_)
            teams_->Destroy();
        // The level goes before the teams below, and drops its link to them first.
        if (level_)
            level_->AttachTeamList(nullptr);
        level_.reset();
        teams_.reset();
        // The units' effect clones hang under the scenes, which delete their children.
        ReleaseUnitEffects();
        DropBattleScenes();
    }
    cameraController_.reset();
    announcer_.reset();
    banner_.reset();
    // Runs on both paths, so projectiles are also cleared when no battle was standing.
    projectiles_->Clear();
    projectiles_.reset();
    turnStartQueue_.reset();
    unitInfoPanel_.reset();
    campaign_.reset();
    camera_.reset();
    renderList_.reset();
    // Unit effects still playing hang under the scenes: they go first, or the unit resources'
    // release would free them a second time.
    ReleaseUnitEffects();
    // A move marker still showing hangs under the world, but the global assets own it.
    if (moveMarker_ && moveMarker_->parent)
        DetachNode(moveMarker_);
    if (world_) {
        delete world_; // the explosions scene with it
        world_ = explosions_ = nullptr;
    }
    // The sound manager's host reads the profile through this game, so it goes while the profile
    // is still there.
    sound_.reset();
    profile_.reset();
    achievements_.reset();
    ReleaseGlobalAssets();
    // The units' host lives inside hostsImpl_, which is a member and outlasts this body; it is
    // uninstalled before that object goes.
    InstallUnitsHost(nullptr);
    if (g_game == this)
        g_game = nullptr;
}

Game* Game::Instance()
{
    return g_game;
}

// Null goes back to the game's own sound manager. The hosts_ table is updated as well, so that the
// battle parts and the game use the same player.
void Game::SetMusic(MusicHost* music)
{
    music_ = music;
    hosts_.music = &Music();
}

MusicHost& Game::Music() const
{
    return music_ ? *music_ : *sound_;
}

// The new controller takes over the camera view of the old one, so this must happen before the old
// one is freed by the assignment. After a null part the game has no controller, and the turn and
// result code calls it unchecked, so another must be set before a battle runs.
void Game::SetCameraController(std::unique_ptr<CameraController> part)
{
    if (part && cameraController_)
        part->Attach(cameraController_->GetCameraView());
    if (part && hostsImpl_)
        part->SetHost(&hostsImpl_->CameraControllerPart());
    cameraController_ = std::move(part);
}

FrameTimer* Game::Timer() const
{
    return engine_ ? engine_->Timer() : nullptr;
}

InputDevice* Game::Input() const
{
    return engine_ ? engine_->Input() : nullptr;
}

// Length of the frame in seconds: a delta of 16 milliseconds gives 0.016. Without a timer it is 0,
// so whatever is animated from it stands still.
float Game::FrameSeconds() const
{
    FrameTimer* t = Timer();
    return t ? float(t->DeltaMilliseconds(0)) * 0.001f : 0.0f;
}

// Lifts the counter to id if it is lower and never lowers it: from 5 with id 9 it becomes 9, from
// 12 it stays 12. A failed exchange reloads current, so the loop ends as soon as this thread, or
// another one, has brought the counter to id or beyond.
void Game::RaiseUnitIdAbove(int id)
{
    int current = unitSerial_.load();
    while (current < id && !unitSerial_.compare_exchange_weak(current, id)) {
    }
}

// Medals count from 1 and lie side by side in one row: medal 1 starts at x 0, medal 2 at 50, medal
// 3 at 100.
IntRect Game::MedalRect(int medal)
{
    return IntRect{50 * (medal - 1), 416, 50, 50};
}

void Game::SetPaused(bool paused)
{
    paused_ = paused;
    sound_->StopEffects(paused ? 1 : 0);
}

void Game::RestartTimer()
{
    if (FrameTimer* t = Timer())
        t->Restart();
}

void Game::ShowMouse()
{
    if (InputDevice* input = Input())
        input->SetMouseCursor(0, 1);
}

// A duration of 0 makes DrawFade return before it divides by it, so this stops a fade in either
// direction at once.
void Game::ClearFade()
{
    fadeDuration_ = 0.0f;
    fadeTimeLeft_ = 0.0f;
    fadeColour_ = kNoFadeColour;
}

// In these fields 0 means nothing chosen. The planned route goes with them, as it belongs to the
// unit that was selected.
void Game::ClearSelectionFields()
{
    selectedUnit_ = pressedUnit_ = inspectedUnit_ = 0;
    selectedStructure_ = shopStructure_ = 0;
    turnInput_.plannedRoute.Clear();
}

// ---- States ----------------------------------------------------------------------------------

void Game::SetGameState(int state)
{
    // Both fields are set before the entry work, which looks at previousState_. Entry work may
    // call this method again, so state_ can already differ from the argument on return:
    // STATE_RESTART, for one, ends in a loading state.
    previousState_ = state_;
    state_ = state;
    EnterState(state);
}

// Does the work that is due once when a state is entered. Some states are mere passages that end
// in another one. Where state_ is assigned directly instead of through SetGameState, the entry
// work of the new state is skipped on purpose.
void Game::EnterState(int state)
{
    const ScreenEntryPoints& screens = Screens();
    switch (state) {
    // Flag 0 checks for the campaign's last mission at the moment of victory.
    // STATE_MISSION_COMPLETE checks again with 1 once the medal is recorded, since that medal may
    // complete an all-gold campaign.
    case STATE_WON:
        ResultSetup(MUSIC_WON, 1);
        CountSkirmishWin();
        CheckCampaignAchievements(0);
        break;
    case STATE_LOST:
        ResultSetup(MUSIC_LOST, 0);
        break;
    case STATE_BOOT: {
        if (renderer_) {
            // The splash is drawn and presented before LoadGlobalAssets, so it is what the player
            // sees during that load. It is centred by halves: on a screen 1280 wide, a picture 512
            // wide starts at x 640 - 256 = 384. Its texture is freed once the frame is out; a
            // missing picture leaves plain black.
            const int splash = LoadTexture("Common/at", 0);
            renderer_->BeginClear(0xFF000000u);
            if (splash) {
                const float x = float(renderer_->Width() / 2 - GetTextureWidth(splash) / 2);
                const float y = float(renderer_->Height() / 2 - GetTextureHeight(splash) / 2);
                renderer_->DrawTexture(x, y, splash, 0xFFFFFFFFu, kBlendOff, 0);
            }
            renderer_->End();
            if (engine_)
                engine_->Frame(nullptr, 0);
            if (splash)
                DeleteTexture(splash);
        }
        LoadGlobalAssets();
        SetGameState(STATE_LOAD_PROFILE);
        break;
    }
    case STATE_LOAD_PROFILE:
        ProfileLoading();
        break;
    case STATE_FRONT_END:
        // Entering the menu from the menu lets the music play on instead of starting it again.
        if (previousState_ != STATE_FRONT_END)
            Music().PlayMusic(MUSIC_MENU);
        RestartTimer();
        ShowMouse();
        if (screens.openScreen)
            screens.openScreen(SCREEN_MAIN_MENU, 0, 0);
        ClearFade();
        break;
    case STATE_TURN_START:
        TurnStartEntry();
        break;
    case STATE_TURN:
        TurnEntry();
        break;
    case STATE_UNIT_SHOP:
        OpenShopScreen();
        break;
    // Entering STATE_TURN through SetGameState would run TurnEntry in the middle of a turn: the
    // camera would fly off, the autosave would be written and the turn announced again.
    case STATE_SHOP_CLOSED:
        buildPad_ = 0;
        shopStructure_ = 0;
        state_ = STATE_TURN; // without the turn entry work
        break;
    // Windows close before the battle ends, as a screen may still hold its units. EndBattle also
    // clears the autosave, so a battle quit this way is not resumed at the next start.
    case STATE_QUIT_TO_MENU:
        SetPaused(false);
        if (screens.closeAllWindows)
            screens.closeAllWindows();
        EndBattle();
        banner_->Clear();
        SetGameState(STATE_FRONT_END);
        break;
    // Day, survivor turns and medal are read before EndBattle, which destroys the teams and the
    // level they come from. A survivor mission keeps medal 1 and stores the turns survived. A
    // non-zero answer from RecordMissionResult leads on to the play bar, zero to the credits.
    case STATE_MISSION_COMPLETE: {
        int medal = 1, turns = 0;
        if (campaign_) {
            const int day = teams_ ? teams_->GetDay() : 0;
            if (level_ && level_->IsSurvivorMode())
                turns = level_->GetSurvivorTurns();
            else {
                // The score kept is the turns left within the medal's window.
                medal = campaign_->MedalForTurns(day, turns);
            }
        }
        EndBattle();
        Music().PlayMusic(MUSIC_MENU);
        LeaveBattle();
        if (campaign_ && campaign_->RecordMissionResult(medal, turns)) {
            if (screens.openPlayBar)
                screens.openPlayBar();
        } else if (screens.openScreen) {
            screens.openScreen(SCREEN_CREDITS, 0, 0);
        }
        CheckCampaignAchievements(1);
        break;
    }
    case STATE_MODE_GAME_OVER:
        EndBattle();
        Music().PlayMusic(MUSIC_MENU);
        LeaveBattle();
        if (mode_ == GAME_MODE_CAMPAIGN) {
            if (screens.openPlayBar)
                screens.openPlayBar();
        } else if (screens.openScreen) {
            screens.openScreen(SCREEN_GAME_TYPE, 0, 0);
        }
        break;
    // The mode chosen by the last LoadBattle outlives the teardown and picks the loading state.
    // The autosave goes too, so the restarted battle begins without the old one's save.
    case STATE_RESTART:
        EndBattle();
        LeaveBattle();
        SetGameState(mode_ == GAME_MODE_CAMPAIGN        ? STATE_LOAD_CAMPAIGN_MISSION
                     : mode_ == GAME_MODE_PASS_AND_PLAY ? STATE_LOAD_PASS_AND_PLAY_MAP
                                                        : STATE_LOAD_SKIRMISH_MAP);
        break;
    case STATE_PASS_AND_PLAY_SETUP:
    case STATE_SKIRMISH_SETUP:
        EndBattle();
        Music().PlayMusic(MUSIC_MENU);
        LeaveBattle();
        if (screens.openScreen)
            screens.openScreen(
                state == STATE_PASS_AND_PLAY_SETUP ? SCREEN_PASS_AND_PLAY : SCREEN_SKIRMISH_OPTIONS, 0, 0);
        break;
    default:
        // 8, 9, 10 load in the main loop; 14 plays in the fixed step.
        break;
    }
}

void Game::OpenShopScreen()
{
    StructureManager* structures = level_ ? level_->GetStructureManager() : nullptr;
    // The field holds the structure's index plus one, leaving 0 for none: a value of 3 means
    // structure 2.
    Structure* shop =
        structures && shopStructure_ > 0 ? structures->GetStructure(shopStructure_ - 1) : nullptr;
    const ScreenEntryPoints& screens = GetScreenEntryPoints();
    if (!shop) {
        // No producer to buy from: straight back to the turn.
        SetGameState(STATE_SHOP_CLOSED);
        return;
    }
    if (!screens.openScreen)
        return;
    const ScreenMetrics& m = GetScreenMetrics();
    // The screen opens at the middle of the display unless the shop's hex can be projected.
    int x = m.halfWidth, y = m.halfHeight;
    if (camera_) {
        int px = 0, py = 0;
        if (camera_->WorldToScreen(level_->GetHexGrid().HexToWorldAtLevel(shop->GetHex()), px, py)) {
            // The projected point counts from the viewport's corner, so the corner is added to get
            // a screen position.
            x = camera_->Viewport().x + px;
            y = camera_->Viewport().y + py;
        }
    }
    screens.openScreen(shop->GetShopScreenType(), x, y);
}

// Puts the game in the front end without opening the main menu, because the callers open a screen
// of their own or go on to load. previousState_ is left alone.
void Game::LeaveBattle()
{
    RestartTimer();
    ShowMouse();
    ClearFade();
    state_ = STATE_FRONT_END; // without the front end's entry work
}

// Common start of the won and lost states. The loss can come from TurnStartEntry when there are no
// teams at all, so teams and level are both tested here.
void Game::ResultSetup(int music, int won)
{
    if (Screens().hideBattleBars)
        Screens().hideBattleBars();
    cameraController_->EndBattleZoom();
    banner_->Clear();
    resultTimer_ = 1.0f;
    resultPhase_ = 1;
    Music().PlayMusic(music);
    if (teams_)
        teams_->PlayBattleEndAnims(won);
    if (level_ && level_->GetStructureManager())
        level_->GetStructureManager()->StartBattleEndEffects(won != 0);
}

// Builds and loads the profile, then passes its contents on to the parts that were made without
// one: achievements, volumes, map path, speech packs and light layer. It ends in a resumed battle
// or in the front end. The makers, when set, supply the profile and achievements objects instead
// of the standard classes.
void Game::ProfileLoading()
{
    profile_ = profileMaker_ ? profileMaker_() : std::make_unique<Profile>();
    profile_->LoadProfile();
    achievements_ = achievementsMaker_ ? achievementsMaker_() : std::make_unique<Achievements>();
    achievements_->Attach(profile_.get(), sound_.get(), Timer());
    achievements_->Init();
    // A finished write counts as ready whether it worked or not, so that a read-only or full disk
    // cannot stall the start-up; the profile stays in memory and dirty.
    for (;;) {
        // Polls until the storage is ready or nothing was started. A new or damaged profile is
        // first saved and then polled again; other states simply go round once more.
        const ProfileState s = profile_->PollStorage();
        if (s == PROFILE_STATE_READY)
            break;
        if (s == PROFILE_STATE_NEW || s == PROFILE_STATE_DAMAGED) {
            profile_->Save();
            continue;
        }
        if (s == PROFILE_STATE_MADE)
            break; // nothing was started: nothing to wait for
    }
    // The loaded volumes reach the mixer (the sound manager clamps them).
    sound_->SetSfxVolume(profile_->GetSfxVolume());
    sound_->SetMusicVolume(profile_->GetMusicVolume());
    if (!profile_->IsLaunchCountStopped())
        profile_->SetLaunchCount(profile_->GetLaunchCount() + 1);
    if (Screens().selectMap)
        Screens().selectMap(profile_->GetMapPath());
    sound_->SetSpeechPack(1, profile_->GetSpeechPack(1));
    sound_->SetSpeechPack(0, profile_->GetSpeechPack(0));
    // The choice of layer depends on the quality flag, which is known only once the profile is
    // loaded.
    ApplyLightLayer();
    // An autosave in use means the last battle was never ended, so it is resumed and the front end
    // skipped. If it cannot be loaded, the start-up falls through to the menu.
    if (profile_->IsSaveSlotInUse(AUTOSAVE_SLOT)) {
        RestartTimer();
        ShowMouse();
        if (savedBattles_->LoadGameFromSlot(*this, AUTOSAVE_SLOT))
            return;
    }
    SetGameState(STATE_FRONT_END);
}

// Clears what the last turn left behind, then makes the next team current. When there are no
// teams, or NextTeam answers non-zero, the battle is lost with its own reason. This method does
// not itself enter STATE_TURN.
void Game::TurnStartEntry()
{
    fastForward_ = false;
    if (level_)
        level_->GetHexGrid().ClearOverlayFlags(0xFFFF);
    ClearSelectionFields();
    if (!teams_) {
        gameOverReason_ = WLC_UNABLE_TO_TAKE_A_TURN;
        SetGameState(STATE_LOST);
        return;
    }
    // The dead leave before NextTeam looks for a team that can still take a turn.
    teams_->RemoveDeadUnits();
    cameraController_->EndBattleZoom();
    if (NextTeam(*teams_) != 0) {
        // No team can take a turn: the battle is lost for a reason of its own, not a stale one.
        gameOverReason_ = WLC_UNABLE_TO_TAKE_A_TURN;
        SetGameState(STATE_LOST);
        return;
    }
    Team* team = teams_->GetCurrentTeam();
    // Maps outside the campaign give each team its first headquarters as the opening view, which
    // TurnEntry then flies to for a human player. Without a headquarters the team's view hex is
    // left as it was. Campaign missions use the campaign's start hex instead.
    if (team && teams_->GetDay() == 1 && (mode_ == GAME_MODE_PASS_AND_PLAY || mode_ == GAME_MODE_SKIRMISH) &&
        level_ && level_->GetStructureManager()) {
        MapObjectList hqs;
        hqs.AddStructures(level_->GetStructureManager(), STRUCTURE_HQ, team->GetKind());
        if (hqs.GetCount() > 0) {
            const HexCoord hex = hqs.GetHex(0);
            team->SetViewHex(hex.column, hex.row);
        }
    }
    int day = 0;
    // Day-start work runs for the turn that opens a new day, not for every team's turn. It comes
    // after NextTeam, so scripts find the new team already current.
    if (teams_->TakeNewDay(day)) {
        if (level_) {
            level_->GetHexGrid().ClearStepMarks();
            if (MissionScriptSet* scripts = level_->GetScriptSet())
                scripts->RunDayStart(day);
        }
    }
}

// Opens the turn of the current team. A computer team is announced and set planning, then the
// method returns, so the camera flight and autosave below happen for human teams alone.
void Game::TurnEntry()
{
    Team* team = teams_ ? teams_->GetCurrentTeam() : nullptr;
    if (!team)
        return;
    if (team->GetSide() == TEAM_SIDE_COMPUTER || team->GetAiPlayer()) {
        announcer_->Show(LookupString("ANN_CPUTURN"), 1);
        // The turn-start events and the day-start script are done: the planner may start, once
        // nothing on the map still plays out (a death or an order finishing would change the
        // world it reads); else its turn machine starts it at its first step after that.
        const StructureManager* structures = level_ ? level_->GetStructureManager() : nullptr;
        if (AiPlayer* ai = team->GetAiPlayer();
            ai && !teams_->IsActionInProgress() && !(structures && structures->AnyBusy()))
            ai->StartPlanning();
        return;
    }
    int column = 0, row = 0;
    team->GetViewHex(column, row);
    HexCoord view = MakeHexCoord(column, row);
    // In a campaign, a team without a valid view hex starts at the campaign's start hex, and keeps
    // it as its view from then on.
    if (mode_ == GAME_MODE_CAMPAIGN && !IsValidHex(view) && campaign_) {
        view = campaign_->GetStartHex();
        if (IsValidHex(view))
            team->SetViewHex(view.column, view.row);
    }
    if (IsValidHex(view))
        cameraController_->FlyToHex(level_ ? &level_->GetHexGrid() : nullptr, view);
    // Released before the autosave, so a resumed battle does not hold them back again. The profile
    // is written after the slot is filled, not before.
    team->ReleaseScriptedUnits();
    savedBattles_->SaveGameToSlot(*this, AUTOSAVE_SLOT);
    if (profile_)
        profile_->Save();
    const char* key = "ANN_YOURTURN";
    // A lone human player is told it is their turn; with several, the message names the team. With
    // two humans, kind 2 gets ANN_ALLY2TURN, while a kind outside 1 to 3 keeps the general text.
    if (teams_->CountHumanTeams() != 1) {
        switch (team->GetKind()) {
        case 1:
            key = "ANN_ALLY1TURN";
            break;
        case 2:
            key = "ANN_ALLY2TURN";
            break;
        case 3:
            key = "ANN_ALLY3TURN";
            break;
        default:
            break;
        }
    }
    announcer_->Show(LookupString(key), 0);
}

// For a battle that is over for good: besides the teardown it frees the autosave slot and saves
// the profile, or the next start would resume the finished battle. LoadBattle calls TearDownBattle
// directly and leaves the slot alone.
void Game::EndBattle()
{
    TearDownBattle();
    if (profile_) {
        profile_->ClearSaveSlot(AUTOSAVE_SLOT);
        profile_->Save();
    }
}

// Frees the battle and leaves an empty world for the next one. It also copes with a battle that is
// only partly there, or not there at all. The steps run from the things that refer to others down
// to the things referred to, so keep their order.
void Game::TearDownBattle()
{
    announcer_->Reset();
    // Its events name the battle's units and its coins stand in the effects scene.
    turnStartQueue_->Clear();
    // Projectiles look their units up in the teams: they go first.
    projectiles_->Clear();
    if (teams_)
        teams_->Destroy();
    if (level_)
        level_->AttachTeamList(nullptr);
    teams_.reset();
    level_.reset();
    // Unit effects still playing hang under the battle's scenes: freed with them, they must
    // leave the unit resources' list first.
    ReleaseUnitEffects();
    // The structure drawing was given explosions_, so it must go before that node is deleted
    // below.
    DropBattleScenes();
    // Detached first, because the world deletes its children and would otherwise free the node
    // again. A fresh one is hung in its place, so MakeBattleScenes has an effects scene to pass
    // on.
    if (explosions_) {
        DetachNode(explosions_);
        delete explosions_;
        explosions_ = nullptr;
    }
    if (world_) {
        explosions_ = new SceneNode(NodeTransform, "MainExplosions");
        AttachChild(world_, explosions_);
    }
    if (engine_) {
        // Group 1 is the one LoadBattle makes current while it loads, so this drops the battle's
        // resources and keeps the others. Later loads go to group 0 again.
        PurgeResourceGroup(1);
        ClearTeamMaterialCache();
        SetResourceGroup(0);
    }
    ClearSelectionFields();
    buildPad_ = 0;
}

// Asking for the campaign already loaded returns 1 without reading it again. After a failure
// campaign_ still holds the campaign that failed to load, so callers must go by the result and not
// by whether a campaign exists.
int Game::SelectCampaign(std::string_view name)
{
    if (campaign_ && name == campaignName_)
        return 1;
    campaign_.reset();
    std::unique_ptr<Campaign> campaign =
        campaignMaker_ ? campaignMaker_(name) : std::make_unique<Campaign>(name, profile_.get());
    const int loaded = campaign->LoadCampaign();
    campaign_ = std::move(campaign);
    // The name is kept only for a campaign that loaded, so that asking again after a failure
    // tries again instead of answering with a broken campaign.
    if (loaded) {
        campaignName_ = std::string(name);
        if (profile_)
            profile_->SetCampaignNameText(name);
    } else {
        campaignName_ = "Uninitialised";
    }
    return loaded;
}

// The awards compare with ==, so they fall on the win that brings the count to exactly 10 or 100,
// and the wins in between ask for nothing.
void Game::CountSkirmishWin()
{
    if (mode_ != GAME_MODE_SKIRMISH || !profile_)
        return;
    profile_->AddSkirmishWin();
    const int wins = profile_->GetSkirmishWins();
    if (achievements_ && wins == 10)
        achievements_->AwardAchievement(ACHIEVEMENT_SKIRMISH_10);
    if (achievements_ && wins == 100)
        achievements_->AwardAchievement(ACHIEVEMENT_SKIRMISH_100);
}

// With flag 0 it looks at both the last mission and the medals; with any other value at the medals
// alone. Titles must match exactly, capitals included, so changing a campaign's title also cuts it
// off from its achievements.
void Game::CheckCampaignAchievements(int flag)
{
    if (mode_ != GAME_MODE_CAMPAIGN || !campaign_ || !achievements_)
        return;
    const std::string title = campaign_->GetTitle();
    const bool last = campaign_->IsLastMission() && flag == 0;
    if (title == "Standard Campaign") {
        if (last)
            achievements_->AwardAchievement(ACHIEVEMENT_CAMPAIGN_COMPLETE);
        if (campaign_->IsAllGold())
            achievements_->AwardAchievement(ACHIEVEMENT_CAMPAIGN_ALLGOLD);
    } else if (title == "Vantreth") {
        if (last)
            achievements_->AwardAchievement(ACHIEVEMENT_VANTRETH);
    } else if (title == "Ossalind") {
        if (last)
            achievements_->AwardAchievement(ACHIEVEMENT_OSSALIND);
    }
}

// Layer 0 serves the quality setting and layer 1 the plain one. Both are switched off before the
// chosen one is set up, so changing the setting cannot leave two lights on. It can be called again
// whenever the profile's flag changes.
void Game::ApplyLightLayer()
{
    if (!renderList_)
        return;
    RenderLayer* l0 = renderList_->GetLayer(0);
    RenderLayer* l1 = renderList_->GetLayer(1);
    if (!l0 || !l1)
        return;
    l0->SetEnabled(0);
    l1->SetEnabled(0);
    const bool quality = profile_ && (profile_->GetFlags() & PROFILE_FLAG_QUALITY_EFFECTS);
    RenderLayer& layer = quality ? *l0 : *l1;
    layer.SetColour(quality ? 0x80FFFFE6u : 0xFFFFFFE6u);
    layer.SetEnabled(1);
    Matrix4 m;
    // Turns by 135 degrees about the vertical axis and tilts by 70. Row 2 of the result is the
    // direction the light looks along.
    MultiplyAffine(RotationYMatrix(135.0f), m, RotationXMatrix(70.0f));
    const Vec3 forward = m.row[2];
    // Sets the light 60 units back along its own direction, so that it looks through the origin: a
    // forward of (0, -1, 0) would put it at (0, 60, 0).
    m.SetTranslation(-60.0f * forward.x, -60.0f * forward.y, -60.0f * forward.z);
    layer.SetViewMatrix(m);
    layer.SetFlag(1);
    layer.SetDistance(5000.0f);
    layer.SetAngle(35.0f);
    layer.SetScale(0.5f);
}

// ---- Battles ---------------------------------------------------------------------------------

void Game::MakeBattleScenes()
{
    // Must run before the Level and the TeamList are built, since both are constructed from
    // hosts_. Without a world the two scene hosts stay null.
    levelScene_ = std::make_unique<LevelSceneDrawing>(*hostsImpl_);
    structureScene_ =
        std::make_unique<StructureSceneDrawing>(world_, explosions_, LoadStructureMarkerAssets());
    hosts_.levelScene = world_ ? levelScene_.get() : nullptr;
    hosts_.scene = world_ ? structureScene_.get() : nullptr;
    // Read again here, because the entry points may have been filled in after the constructor
    // copied them.
    hosts_.buttonBar = Screens().buttonBarHost;
    hosts_.statusBar = Screens().statusBarHost;
}

// The table is cleared before the objects are freed, so that hosts_ never points at a drawing that
// is gone.
void Game::DropBattleScenes()
{
    hosts_.levelScene = nullptr;
    hosts_.scene = nullptr;
    structureScene_.reset();
    levelScene_.reset();
}

void Game::AdoptBattle(std::unique_ptr<Level> level, std::unique_ptr<TeamList> teams)
{
    // Routes cost by the unit tables and step round the battle's units.
    if (level) {
        level->GetHexGrid().SetCostProvider(&GetUnitTables());
        // The grid gets the raw pointer before the list is moved into teams_; moving a unique_ptr
        // leaves the list at the same address, so the pointer stays good.
        level->GetHexGrid().SetTeamList(teams.get());
    }
    level_ = std::move(level);
    teams_ = std::move(teams);
}

// Loads the map for one of the three loading states and starts its first turn. On failure it
// returns false with the game already back in the front end, so the caller has no clean-up to do.
bool Game::LoadBattle(int state)
{
    // A state other than the campaign and pass-and-play ones counts as a skirmish.
    mode_ = state == STATE_LOAD_CAMPAIGN_MISSION    ? GAME_MODE_CAMPAIGN
            : state == STATE_LOAD_PASS_AND_PLAY_MAP ? GAME_MODE_PASS_AND_PLAY
                                                    : GAME_MODE_SKIRMISH;
    Music().FadeOutMusic();
    // A battle still standing (one resumed at start-up, then a new one chosen) goes first: the
    // new level and teams must not be adopted over it.
    if (level_ || teams_)
        TearDownBattle();
    // What is loaded from here on belongs to group 1, which the teardown purges. Both ways out of
    // this method set group 0 again.
    if (engine_)
        SetResourceGroup(1);
    MakeBattleScenes();
    // Held in a local until the map has loaded, so a failure leaves level_ and teams_ empty.
    auto level = std::make_unique<Level>(hosts_);
    const std::string folder = state == STATE_LOAD_CAMPAIGN_MISSION
                                   ? (campaign_ ? campaign_->GetMissionPath() : "")
                                   : (profile_ ? profile_->GetMapPath() : "");
    // A campaign state without a campaign, or another state without a profile, gives an empty
    // folder and takes the same way out as an unreadable map.
    if (folder.empty() || !level->LoadLevel(folder)) {
        // Without its map there is no battle: back to the front end with the failure sound.
        std::fprintf(stderr, "marrowick: the map \"%s\" could not be loaded\n", folder.c_str());
        // The level was built on hosts_ with the scene drawings in it, so it goes before they do.
        level.reset();
        DropBattleScenes();
        if (engine_) {
            PurgeResourceGroup(1);
            SetResourceGroup(0);
        }
        sound_->PlayUiSound(6);
        SetGameState(STATE_FRONT_END);
        return false;
    }
    auto teams = std::make_unique<TeamList>(hosts_);
    level->CreateTeams(*teams);
    level->StartMusic();
    // Done while level is still the local pointer; the next line moves it away and leaves it null.
    cameraController_->Reset(&level->GetHexGrid());
    AdoptBattle(std::move(level), std::move(teams));
    if (engine_)
        SetResourceGroup(0);
    // The battle must be adopted by now: TurnStartEntry runs inside this call and would declare
    // the battle lost if it found no teams.
    SetGameState(STATE_TURN_START);
    return true;
}
