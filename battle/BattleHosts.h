// What the battle calls of the game flow, the profile, the camera, the in-battle screens, the
// scene and the computer player, declared here as small interfaces grouped by service and
// implemented by the folder that owns each service.
//
// A TeamList and a StructureManager are given one BattleHosts record; a lone Team (a display
// unit's owner outside any battle) answers through the defaults. Every default does nothing and
// answers neutrally: game state 0, campaign mode, no selection to clear, no battle zoom, no
// scenes, profile flags 0, zero cash options, no achievement, no camera flight, no announcer,
// no computer player, no models or materials.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "battle/HexCoord.h"
#include "battle/UnitServices.h"
#include "core/Colour.h"
#include "core/EngineString.h"
#include "core/MathTypes.h"

class AiPlayer;
class HelpIcons;
class FloatingText;
class Level;
class LineOfFireProvider;
class SceneryFader;
class Weather;
class RenderItems;
class SceneNode;
class Team;
class TeamList;
class Unit;

// Game states and modes the battle tests.
inline constexpr int GAME_STATE_TURN = 7;
enum GameMode : int32_t
{
    GAME_MODE_CAMPAIGN = 0,
    GAME_MODE_PASS_AND_PLAY = 1,
    GAME_MODE_SKIRMISH = 2,
};

// The screens' types: what a screen was opened as, which chooses its title. Id 0 is the
// settings screen of the main menu, so "no shop" lies outside the ids.
enum ScreenType : int32_t
{
    SCREEN_NONE = -1,
    SCREEN_SETTINGS_FROM_MENU = 0,
    SCREEN_SETTINGS_FROM_PAUSE = 1,
    SCREEN_AIRPORT_SHOP = 4,
    SCREEN_BARRACKS_SHOP = 5,
    SCREEN_FACTORY_SHOP = 6,
    SCREEN_DOCKYARD_SHOP = 7,
    SCREEN_MAIN_MENU = 8,
    SCREEN_PAUSE = 9,
    SCREEN_MISSION_WIN = 10,
    SCREEN_MISSION_LOSE = 11,
    SCREEN_CREDITS = 14,
    SCREEN_OBJECTIVE = 15,
    SCREEN_TURN_MENU = 16,
    SCREEN_SPEECH_PICKER = 21,
    SCREEN_CAMPAIGN_PICKER = 22,
    SCREEN_GAME_TYPE = 23,
    SCREEN_PASS_AND_PLAY = 24,
    SCREEN_SKIRMISH_OPTIONS = 25,
    SCREEN_PICK_MAP_PASS_AND_PLAY = 26,
    SCREEN_PICK_MAP_SKIRMISH = 27,
    SCREEN_CASH_OPTIONS_PASS_AND_PLAY = 28,
    SCREEN_CASH_OPTIONS_SKIRMISH = 29,
    SCREEN_LOAD = 30,
    SCREEN_SAVE = 31,
    SCREEN_ACHIEVEMENTS = 32,
    SCREEN_CONFIRM = 33,
    SCREEN_DIFFICULTY = 35,
};

// Profile option bits the battle reads.
inline constexpr uint32_t PROFILE_FLAG_BATTLE_ZOOM = 0x01;
inline constexpr uint32_t PROFILE_FLAG_QUALITY_EFFECTS = 0x10;
inline constexpr uint32_t PROFILE_FLAG_INSTANT_MOVE = 0x40;

// Achievements the battle awards.
inline constexpr int ACHIEVEMENT_ALL_STRUCTURES = 12;
inline constexpr int ACHIEVEMENT_BANK_5000 = 15;

struct CashOptions
{
    int32_t blueStartCash = 0;
    int32_t otherStartCash = 0;
    int32_t blueTurnBonus = 0;
    int32_t otherTurnBonus = 0;
};

class GameHost
{
public:
    virtual ~GameHost() = default;
    virtual int GetGameState() const { return 0; }
    virtual GameMode GetGameMode() const { return GAME_MODE_CAMPAIGN; }
    // Clears the grid's overlays, the odds badges, the structure highlight and the selection.
    virtual void ClearSelection() {}
    virtual bool IsBattleZoomPending() const { return false; }
    // "MainWorld" and "MainExplosions".
    virtual SceneNode* GetWorldScene() const { return nullptr; }
    virtual SceneNode* GetExplosionScene() const { return nullptr; }
    // The render list of the world's light set, which drawn batches join.
    virtual RenderItems* GetLightSetItems() const { return nullptr; }
    // Seconds of the game clock: now, and the last step's share (at most 0.1).
    virtual float GetNowSeconds() const { return 0.0f; }
    virtual float GetDeltaSeconds() const { return 0.0f; }
};

class ProfileHost
{
public:
    virtual ~ProfileHost() = default;
    virtual CashOptions GetCashOptions() const { return {}; }
    virtual uint32_t GetFlags() const { return 0; }
    virtual int GetGraphicsLevel() const { return 0; }
    // Awards an achievement not held yet; nothing when it is.
    virtual void AwardAchievement(int id) { (void)id; }
};

class CameraHost
{
public:
    virtual ~CameraHost() = default;
    // Flies to the unit's hex and records it as the team's view hex.
    virtual void FlyToUnit(Team& team, Unit& unit)
    {
        (void)team;
        (void)unit;
    }
    virtual void FlyToHex(HexCoord hex) { (void)hex; }
    // Keeps the camera on the unit while its orders run (a computer side's move).
    virtual void FollowUnit(Team& team, Unit& unit)
    {
        (void)team;
        (void)unit;
    }
};

// The running campaign's mission: its start cash for the human sides and for the others.
class CampaignHost
{
public:
    virtual ~CampaignHost() = default;
    virtual int GetStartCash(bool human) const
    {
        (void)human;
        return 0;
    }
};

// MessageBanner::Show and IsShowing: the intelligence banner of the scripts.
class BannerHost
{
public:
    virtual ~BannerHost() = default;
    virtual void Show(const EngineString& text, float seconds)
    {
        (void)text;
        (void)seconds;
    }
    virtual bool IsShowing() const { return false; }
};

// The sound manager's music.
class MusicHost
{
public:
    virtual ~MusicHost() = default;
    virtual void PlayMusic(int track) { (void)track; }
    virtual void FadeOutMusic() {}
};

// TurnAnnouncer::IsActive: the announcer's banner is showing.
class TurnAnnouncerHost
{
public:
    virtual ~TurnAnnouncerHost() = default;
    virtual bool IsActive() const { return false; }
};

// InGameButtonBar::OnTurnStart.
class ButtonBarHost
{
public:
    virtual ~ButtonBarHost() = default;
    virtual void OnTurnStart() {}
};

// TopStatusBar::SyncCash: the bar shows the cash of the list's current team.
class StatusBarHost
{
public:
    virtual ~StatusBarHost() = default;
    virtual void SyncCash(const TeamList* list) { (void)list; }
};

class AiPlayerMaker
{
public:
    virtual ~AiPlayerMaker() = default;
    // The computer player of a computer team; null: the team plays without one.
    // Defined where `AiPlayer` is complete, so this header stands on its own.
    virtual std::unique_ptr<AiPlayer> MakeAiPlayer(Team& team);
};

// The program's computer player maker, used by every BattleHosts record that names none; null
// restores the default (no computer player).
void InstallAiPlayerMaker(AiPlayerMaker* maker);

// The scene work of the structures: their model clones, tinted materials, effects and the
// capture marker. Material indices are the engine's (0 = none); a null node is no model.
class StructureSceneHost
{
public:
    virtual ~StructureSceneHost() = default;
    // A clone of the type's model (1..11) attached under the world scene; null when the model
    // is missing (the structure is then not drawn).
    virtual SceneNode* CloneStructureModel(int type)
    {
        (void)type;
        return nullptr;
    }
    // Detaches and frees a clone made here (model or effect).
    virtual void DestroyNode(SceneNode* node) { (void)node; }
    virtual void SetLocalMatrix(SceneNode* node, const Matrix4& m)
    {
        (void)node;
        (void)m;
    }
    // Recomputes the world matrices below the node.
    virtual void UpdateWorldMatrices(SceneNode* node) { (void)node; }
    // Enables or disables the node named exactly "snow", if the model has one.
    virtual void SetSnow(SceneNode* model, bool on)
    {
        (void)model;
        (void)on;
    }
    virtual bool ContainsNode(const SceneNode* model, const SceneNode* node) const
    {
        (void)model;
        (void)node;
        return false;
    }
    // The first material of the model tree whose name contains the text; 0 when none.
    virtual int FindMaterialInTree(SceneNode* model, std::string_view name)
    {
        (void)model;
        (void)name;
        return 0;
    }
    // A copy of a material (sharing its textures); 0 for material 0 or when none can be made.
    virtual int CloneMaterial(int material)
    {
        (void)material;
        return 0;
    }
    virtual void SetMaterialColour(int material, ArgbColour colour)
    {
        (void)material;
        (void)colour;
    }
    virtual void FreeMaterial(int material) { (void)material; }
    // What tells the material now at the id from every other that held it or will (0: none to
    // tell). An owner keeps it with the id and frees the id only while it still matches: a
    // purge of the battle's resource group may have freed the material first and a later one
    // taken its id.
    virtual uint32_t MaterialSerial(int material) const
    {
        (void)material;
        return 0;
    }
    // Every node of the model that shows baseMaterial shows material instead: its swap pair
    // (base in the low half, material in the high half) goes into the node's user data, so the
    // clones keep sharing their meshes.
    virtual void ReplaceNodeMaterial(SceneNode* model, int baseMaterial, int material)
    {
        (void)model;
        (void)baseMaterial;
        (void)material;
    }
    // A material "Suck" with the game's spanner texture "Suckage/MRWK_countdown_spanner_grey" in
    // slot 0 and flags 1, for the given node index (1, for the producers and the HQ alike).
    virtual int MakeSpannerMaterial(int nodeIndex)
    {
        (void)nodeIndex;
        return 0;
    }
    // A clone of a one-shot fireworks prototype under the effects scene; null when missing.
    virtual SceneNode* CloneFireworks(FireworksColour colour, const Matrix4& m)
    {
        (void)colour;
        (void)m;
        return nullptr;
    }
    // Every emitter of the effect clone has finished.
    virtual bool IsEffectFinished(const SceneNode* effect) const
    {
        (void)effect;
        return true;
    }
    // The spanner mesh "Suckage/spanner" with the material, into the caller's render items.
    virtual void AddSpannerMesh(RenderItems* items, int material, const Matrix4& m)
    {
        (void)items;
        (void)material;
        (void)m;
    }
};

// The scene and render work of a level: the map model, its tree tops, the crater and shadow
// batches, the reach-tile marker and the collision snapshot of the map for line of fire. A
// batch is an opaque handle (0 = none). Without a world scene nothing is made and the level
// loads headless.
class LevelSceneHost
{
public:
    virtual ~LevelSceneHost() = default;
    // "<folder>/Map" loaded and attached under the world scene; null when missing.
    virtual SceneNode* LoadMapModel(std::string_view folder)
    {
        (void)folder;
        return nullptr;
    }
    virtual SceneNode* FindNode(SceneNode* root, std::string_view name)
    {
        (void)root;
        (void)name;
        return nullptr;
    }
    // Sets or clears the subtree-enabled flag of the node.
    virtual void SetSubtreeEnabled(SceneNode* node, bool on)
    {
        (void)node;
        (void)on;
    }
    // The "Craters" batch (capacity 32) or the "Shadows" batch (capacity 240), flat.
    virtual int MakeDecalBatch(bool craters)
    {
        (void)craters;
        return 0;
    }
    virtual void ClearBatch(int batch) { (void)batch; }
    virtual void AddParticleRect(int batch, const Vec3& position, float angle, float u, float v, float w,
                                 float h)
    {
        (void)batch;
        (void)position;
        (void)angle;
        (void)u;
        (void)v;
        (void)w;
        (void)h;
    }
    // Queues the batch as one kind-8 render item with the identity transform.
    virtual void QueueBatch(int batch, RenderItems* items)
    {
        (void)batch;
        (void)items;
    }
    virtual void DestroyBatch(int batch) { (void)batch; }
    // A clone of the flare template under the world scene, turned -90 degrees about X, at the
    // position; null when there is no template.
    virtual SceneNode* CloneFlareMarker(const Vec3& position)
    {
        (void)position;
        return nullptr;
    }
    virtual void DestroyMapNode(SceneNode* node) { (void)node; }
    // Takes the models of the list's units out of the map scene (they are the units' own).
    virtual void DetachUnitModels(SceneNode* map, const TeamList& teams)
    {
        (void)map;
        (void)teams;
    }
    // Builds the map scene's collision snapshot and gives the line-of-fire test over it (the
    // host's, kept until the next call); null frees it. Null: the grid's test stays as it is.
    virtual const LineOfFireProvider* SetLineOfFireScene(SceneNode* map)
    {
        (void)map;
        return nullptr;
    }
};

// The makers of the level's presentation parts; the defaults make parts that do nothing.
class LevelPartsMaker
{
public:
    virtual ~LevelPartsMaker() = default;
    virtual std::unique_ptr<HelpIcons> MakeHelpIcons(Level& level);
    virtual std::unique_ptr<FloatingText> MakeFloatingText();
    virtual std::unique_ptr<SceneryFader> MakeSceneryFader();
    // kind: the map theme (0 and 1 rain, 3 snow, any other none).
    virtual std::unique_ptr<Weather> MakeWeather(int kind);
};

// One record of host pointers; a null entry answers through the neutral default.
struct BattleHosts
{
    GameHost* game = nullptr;
    ProfileHost* profile = nullptr;
    CameraHost* camera = nullptr;
    TurnAnnouncerHost* announcer = nullptr;
    ButtonBarHost* buttonBar = nullptr;
    StatusBarHost* statusBar = nullptr;
    AiPlayerMaker* aiMaker = nullptr;
    StructureSceneHost* scene = nullptr;
    CampaignHost* campaign = nullptr;
    BannerHost* banner = nullptr;
    MusicHost* music = nullptr;
    LevelSceneHost* levelScene = nullptr;
    LevelPartsMaker* levelParts = nullptr;

    GameHost& Game() const;
    ProfileHost& Profile() const;
    CameraHost& Camera() const;
    TurnAnnouncerHost& Announcer() const;
    ButtonBarHost& ButtonBar() const;
    StatusBarHost& StatusBar() const;
    AiPlayerMaker& AiMaker() const;
    StructureSceneHost& Scene() const;
    CampaignHost& Campaign() const;
    BannerHost& Banner() const;
    MusicHost& Music() const;
    LevelSceneHost& LevelScene() const;
    LevelPartsMaker& LevelParts() const;
};
