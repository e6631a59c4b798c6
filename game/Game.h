// The game object: the one object that holds a run of the program together. It owns the
// presentation parts of a battle (camera controller, turn announcer, message banner,
// projectiles, turn-start queue, unit info panel), the camera, the world's scenes and render
// list, the sound manager, the profile and the achievements, the current campaign and, while a
// battle runs, its level and team list. Its state decides what each pass of the main loop does;
// SetGameState enters a state and runs that state's entry work, which may enter further states
// within the same call (boot, profile, front end).
//
// The game answers the battle's hosts (BattleHosts: game, profile, camera, campaign, banner,
// announcer, music, the level's and the structures' scene work) and the units' host, which it
// installs for as long as it lives. Main thread only, but for NextUnitId.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "battle/BattleHosts.h"
#include "battle/Mission.h"
#include "core/Colour.h"
#include "core/EngineString.h"
#include "core/MathTypes.h"
#include "core/Utility.h"
#include "game/GameParts.h"

class Engine;
class FrameTimer;
class InputDevice;
class Level;
class Structure;
class Unit;
class LevelSceneDrawing;
class ProjectileManager;
class RenderList;
class RenderTarget;
class SceneNode;
class SkyCamera;
class SoundManager;
class StructureSceneDrawing;
class TeamList;
class Team;

enum GameState : int32_t
{
    STATE_NONE = 0,
    STATE_WON = 1,
    STATE_LOST = 2,
    STATE_BOOT = 3,
    STATE_LOAD_PROFILE = 4,
    STATE_FRONT_END = 5,
    STATE_TURN_START = 6,
    STATE_TURN = 7,
    STATE_LOAD_CAMPAIGN_MISSION = 8,
    STATE_LOAD_PASS_AND_PLAY_MAP = 9,
    STATE_LOAD_SKIRMISH_MAP = 10,
    STATE_UNIT_SHOP = 11,
    STATE_SHOP_CLOSED = 12,
    STATE_QUIT_TO_MENU = 13,
    STATE_TURN_START_EVENTS = 14,
    STATE_MISSION_COMPLETE = 15,
    STATE_MODE_GAME_OVER = 16,
    STATE_RESTART = 17,
    STATE_PASS_AND_PLAY_SETUP = 18,
    STATE_SKIRMISH_SETUP = 19,
};

// The front-end and loading states: no fixed steps, a front-end frame.
bool IsFrontEndState(int state);

// The result fade's colours.
inline constexpr ArgbColour kWonFadeColour = 0xFF1096DCu;
inline constexpr ArgbColour kLostFadeColour = 0xFFC04040u;
inline constexpr ArgbColour kNoFadeColour = 0xFFFFFFFFu; // -1

// The main loop's fixed step.
inline constexpr int kFixedStepMs = 20;

class Game
{
public:
    // engine: null runs without one (no drawing, no timer, no input, no audio).
    explicit Game(Engine* engine);
    virtual ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    static Game* Instance();

    // ---- States ------------------------------------------------------------------------------
    void SetGameState(int state);
    int GetGameState() const { return state_; }
    int GetPreviousState() const { return previousState_; }
    // Ends a running battle: teams, level, projectiles, effects scene, battle resources and
    // selection go; the autosave slot is cleared.
    void EndBattle();
    int SelectCampaign(std::string_view name);
    void CountSkirmishWin();
    void CheckCampaignAchievements(int flag);
    void ApplyLightLayer();

    // ---- Main loop (MainLoop.cpp) ------------------------------------------------------------
    // One pass of the main loop; false when the loop ends (quit event or quit flag).
    bool RunPass();
    void UpdateFixedStep();
    int GameStep();
    bool IsSkirmishWon();
    bool IsSkirmishLost();
    // The battle of the loading states 8, 9 and 10; false when the map did not load (the game
    // is then back in the front end).
    bool LoadBattle(int state);

    // ---- Frame (FrameRendering.cpp) ----------------------------------------------------------
    int RenderFrame(int frontEnd, int loading);
    void StartFade(float seconds, ArgbColour colour);
    void DrawFade();
    float GetFadeTimeLeft() const { return fadeTimeLeft_; }
    float GetFadeDuration() const { return fadeDuration_; }
    ArgbColour GetFadeColour() const { return fadeColour_; }
    bool IsFadingOut() const { return fadeOut_; }

    // ---- Human turn input (TurnInput.cpp) ----------------------------------------------------
    // The unit under the pointer (its carrier for a carried one), the structure under it.
    Unit* GetPressedUnit();
    Structure* GetPressedStructure();
    // 1 with the hover hex when it is a hex the unit may be sent to.
    int GetRouteTarget(HexCoord& out, const Unit* unit);
    int AreEnemies(const Team* a, const Team* b) const;
    void ClearOverlays();
    void ClearSelectionDisplay();
    void ClearSelection();
    void ClearOverlaysAndMarks();
    TurnInputState& GetTurnInput() { return turnInput_; }
    int GetPressedUnitId() const { return pressedUnit_; }
    int GetInspectedUnit() const { return inspectedUnit_; }
    int GetSelectedStructure() const { return selectedStructure_; }

    // ---- Global assets (GlobalAssets.cpp) ----------------------------------------------------
    void ReleaseGlobalAssets();

    // ---- Accessors ---------------------------------------------------------------------------
    Engine* GetEngine() const { return engine_; }
    RenderTarget* GetRenderer() const { return renderer_; }
    // The target the game draws into (the engine's main render target unless replaced).
    void SetRenderer(RenderTarget* target) { renderer_ = target; }
    SkyCamera* GetCamera() const { return camera_.get(); }
    RenderList* GetLightSet() const { return renderList_.get(); }
    SceneNode* GetWorldScene() const { return world_; }
    SceneNode* GetExplosionScene() const { return explosions_; }
    SceneNode* GetMoveMarker() const { return moveMarker_; }
    CameraController* GetCameraController() const { return cameraController_.get(); }
    Level* GetLevel() const { return level_.get(); }
    TeamList* GetTeamList() const { return teams_.get(); }
    ProjectileManager* GetProjectiles() const { return projectiles_.get(); }
    Campaign* GetCampaign() const { return campaign_.get(); }
    MessageBanner* GetMessageBanner() const { return banner_.get(); }
    TurnAnnouncer* GetTurnAnnouncer() const { return announcer_.get(); }
    UnitInfoPanel* GetUnitInfoPanel() const { return unitInfoPanel_.get(); }
    TurnStartQueue* GetTurnStartQueue() const { return turnStartQueue_.get(); }
    SoundManager* GetSoundManager() const { return sound_.get(); }
    Profile* GetProfile() const { return profile_.get(); }
    Achievements* GetAchievements() const { return achievements_.get(); }
    SavedBattles* GetSavedBattles() const { return savedBattles_.get(); }
    int GetSecondSelection() const { return buildPad_; }
    int GetShopStructure() const { return shopStructure_; }
    // The producer whose shop opens and the free build pad it places on (structure ids, 0: none).
    void SetShopSelection(int structure, int pad) { shopStructure_ = structure, buildPad_ = pad; }
    int GetSelectedUnit() const { return selectedUnit_; }
    int GetGameOverReason() const { return gameOverReason_; }
    void SetGameOverReason(int reason) { gameOverReason_ = reason; }
    int GetMenuPicture() const { return menuPicture_; }
    void SetMenuPicture(int texture) { menuPicture_ = texture; }
    GameMode GetGameMode() const { return mode_; }
    void SetGameMode(GameMode mode) { mode_ = mode; }
    bool IsPaused() const { return paused_; }
    void SetPaused(bool paused);
    void StartFastForward() { fastForward_ = true; }
    bool IsFastForward() const { return fastForward_; }
    int NextUnitId() { return ++unitSerial_; }
    void RaiseUnitIdAbove(int id);
    void RequestQuit() { quit_ = true; }
    bool IsQuitRequested() const { return quit_; }
    static IntRect MedalRect(int medal);
    const std::string& GetCampaignName() const { return campaignName_; }
    int GetResultPhase() const { return resultPhase_; }
    float GetResultTimer() const { return resultTimer_; }
    int GetAccumulatorMs() const { return accumulatorMs_; }
    bool IsSkipFrame() const { return skipFrame_; }
    void SetSkipFrame(bool skip) { skipFrame_ = skip; }
    const BattleHosts& GetHosts() const { return hosts_; }

    // The parts tests and later work put in place of the neutral ones; each takes ownership.
    void SetTurnAnnouncer(std::unique_ptr<TurnAnnouncer> part) { announcer_ = std::move(part); }
    void SetMessageBanner(std::unique_ptr<MessageBanner> part) { banner_ = std::move(part); }
    void SetTurnStartQueue(std::unique_ptr<TurnStartQueue> part)
    {
        turnStartQueue_ = std::move(part);
        if (turnStartQueue_)
            turnStartQueue_->SetGame(this);
    }
    void SetCameraController(std::unique_ptr<CameraController> part);
    void SetSavedBattles(std::unique_ptr<SavedBattles> part) { savedBattles_ = std::move(part); }
    void SetUnitInfoPanel(std::unique_ptr<UnitInfoPanel> part) { unitInfoPanel_ = std::move(part); }
    // What the profile-loading state creates (default: the profile and achievements above).
    void SetProfileMaker(std::function<std::unique_ptr<Profile>()> maker)
    {
        profileMaker_ = std::move(maker);
    }
    void SetAchievementsMaker(std::function<std::unique_ptr<Achievements>()> maker)
    {
        achievementsMaker_ = std::move(maker);
    }
    // What a campaign name makes (default: the neutral campaign).
    void SetCampaignMaker(std::function<std::unique_ptr<Campaign>(std::string_view)> maker)
    {
        campaignMaker_ = std::move(maker);
    }
    // Where the game plays its music (default: the sound manager).
    void SetMusic(MusicHost* music);
    MusicHost& Music() const;
    // Adopts a loaded battle (the loading states and saved battles use it).
    void AdoptBattle(std::unique_ptr<Level> level, std::unique_ptr<TeamList> teams);

private:
    friend void LoadGlobalAssets();
    friend class GameHostsImpl;
    friend class TurnInputPass;
    // Saved battles tear a battle down and rebuild one as the loading states do.
    friend class SavedBattles;

    void EnterState(int state);
    void ResultSetup(int music, int won);
    // The shop of the shop structure, opened at the structure's place on the screen.
    void OpenShopScreen();
    void ProfileLoading();
    void TurnStartEntry();
    void TurnEntry();
    void LeaveBattle();
    // EndBattle's teardown without clearing the autosave.
    void TearDownBattle();
    void ClearFade();
    void ClearSelectionFields();
    void ShowMouse();
    void RestartTimer();
    FrameTimer* Timer() const;
    InputDevice* Input() const;
    float FrameSeconds() const;
    void PassKeys();
    void PassTurnStart();
    void PassTurn();
    void PassResult();
    void MakeBattleScenes();
    void DropBattleScenes();
    bool EndTest();

    Engine* engine_ = nullptr;
    RenderTarget* renderer_ = nullptr;
    int state_ = STATE_NONE;
    int previousState_ = STATE_NONE;
    bool quit_ = false;
    int accumulatorMs_ = 0;
    std::unique_ptr<Level> level_;
    std::unique_ptr<SkyCamera> camera_;
    std::unique_ptr<RenderList> renderList_;
    SceneNode* world_ = nullptr;
    SceneNode* explosions_ = nullptr;
    SceneNode* moveMarker_ = nullptr;
    std::unique_ptr<CameraController> cameraController_;
    std::unique_ptr<TeamList> teams_;
    // Units and structures are held by id (0: none), never by a pointer kept across passes.
    int selectedUnit_ = 0;
    int pressedUnit_ = 0;
    int inspectedUnit_ = 0;
    int selectedStructure_ = 0;
    int shopStructure_ = 0;
    int buildPad_ = 0;
    TurnInputState turnInput_;
    std::unique_ptr<TurnAnnouncer> announcer_;
    std::unique_ptr<MessageBanner> banner_;
    std::unique_ptr<ProjectileManager> projectiles_;
    std::atomic<int> unitSerial_{1};
    std::unique_ptr<Campaign> campaign_;
    std::unique_ptr<TurnStartQueue> turnStartQueue_;
    std::unique_ptr<UnitInfoPanel> unitInfoPanel_;
    float resultTimer_ = 0.0f;
    float fadeTimeLeft_ = 0.0f;
    float fadeDuration_ = 0.0f;
    ArgbColour fadeColour_ = 0;
    bool fadeOut_ = false;
    int resultPhase_ = 0;
    int menuPicture_ = 0;
    int gameOverReason_ = 0;
    std::string campaignName_ = "Uninitialised";
    bool paused_ = false;
    GameMode mode_ = GAME_MODE_CAMPAIGN;
    bool fastForward_ = false;
    bool skipFrame_ = false;
    int spannerMesh_ = 0;
    int spannerTexture_ = 0;

    std::unique_ptr<SoundManager> sound_;
    std::unique_ptr<Profile> profile_;
    std::unique_ptr<Achievements> achievements_;
    std::unique_ptr<SavedBattles> savedBattles_;
    std::function<std::unique_ptr<Profile>()> profileMaker_;
    std::function<std::unique_ptr<Achievements>()> achievementsMaker_;
    std::function<std::unique_ptr<Campaign>(std::string_view)> campaignMaker_;
    MusicHost* music_ = nullptr;

    std::unique_ptr<class GameHostsImpl> hostsImpl_;
    BattleHosts hosts_;
    std::unique_ptr<LevelSceneDrawing> levelScene_;
    std::unique_ptr<StructureSceneDrawing> structureScene_;
    bool globalAssetsLoaded_ = false;
    std::unique_ptr<LevelPartsMaker> levelParts_; // the level's presentation parts
};

// The screen's size and its halves, taken from the main render target by the game's constructor
// and again by ToggleFullscreen.
struct ScreenMetrics
{
    int width = 0;
    int height = 0;
    int halfWidth = 0;
    int halfHeight = 0;
};
const ScreenMetrics& GetScreenMetrics();
void RefreshScreenMetrics(const RenderTarget* target);

// Switches between full screen and a window, lays out what depends on the screen's size and
// writes the new mode to "settings.dat" (a failed write is told on stderr; the mode stands).
void ToggleFullscreen();

// Runs the main loop until the quit event arrives or the quit flag is set.
void RunMainLoop(Game& game);
