// Recording fakes of what the battle calls above itself: units and orders, the units' entry
// points (with the unit-factory lock and serial ids), the hosts, a computer player with a lock
// of its own, and a scene that hands out numbered nodes and materials. Tests of later folders
// (the level, scripts) reuse them.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "battle/AiPlayer.h"
#include "battle/BattleHosts.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "battle/Unit.h"
#include "battle/UnitServices.h"
#include "core/Lock.h"

// A unit of a fixed type that counts what was asked of it.
class FakeUnit : public Unit
{
public:
    FakeUnit(UnitType type, Team* team, int id) : Unit(team, id), type_(type) {}

    UnitType GetType() const override { return type_; }
    void ResetTurn() override
    {
        Unit::ResetTurn();
        ++resetTurns;
    }
    void UpdateOrders() override
    {
        ++orderSteps;
        Unit::UpdateOrders();
    }
    void Celebrate(int flag) override { celebrated.push_back(flag); }
    void PlayBuildEffect() override { ++buildEffects; }
    void PlayAction(std::string_view action) override { actions.emplace_back(action); }
    void StartIdle() override { ++idleStarts; }
    void SetShowOdds(int flag, Unit* attacker) override
    {
        ++oddsCalls;
        Unit::SetShowOdds(flag, attacker);
    }

    int resetTurns = 0;
    int oddsCalls = 0;
    int orderSteps = 0;
    int buildEffects = 0;
    int idleStarts = 0;
    std::vector<int> celebrated;
    std::vector<std::string> actions;

private:
    UnitType type_;
};

// An order of a given kind that counts its steps and ends after a number of them.
class FakeAction : public UnitAction
{
public:
    FakeAction(int kind, int steps = 1, HexCoord destination = NO_HEX)
        : kind_(kind), steps_(steps), destination_(destination)
    {
        ++Alive();
    }
    ~FakeAction() override { --Alive(); }
    bool Update(bool first) override
    {
        firsts += first ? 1 : 0;
        ++updates;
        return updates >= steps_;
    }
    int GetKind() const override { return kind_; }
    bool GetDestination(HexCoord& out) const override
    {
        if (kind_ != UNIT_ACTION_MOVE)
            return false;
        out = destination_;
        return true;
    }
    // Orders made and not yet disposed of, over all tests of the process.
    static int& Alive()
    {
        static int alive = 0;
        return alive;
    }

    int updates = 0;
    int firsts = 0;

private:
    int kind_;
    int steps_;
    HexCoord destination_;
};

// Installs entry points that make FakeUnits under a factory lock with serial ids, fake orders,
// rows and prices set by the test; restores the neutral table on destruction.
class FakeUnitFactory
{
public:
    FakeUnitFactory();
    ~FakeUnitFactory();
    FakeUnitFactory(const FakeUnitFactory&) = delete;
    FakeUnitFactory& operator=(const FakeUnitFactory&) = delete;

    // Per-type rows (price, move points, fuel) and the cheapest price per shop (UNIT_COST_NONE
    // until set).
    UnitBasicParams rows[UNIT_TYPE_COUNT] = {};
    int cheapest[4] = {UNIT_COST_NONE, UNIT_COST_NONE, UNIT_COST_NONE, UNIT_COST_NONE};
    bool projectilesBusy = false;
    // While set, creation fails.
    std::atomic<bool> refuse{false};

    Lock factoryLock;
    std::atomic<int> nextId{1};
    std::atomic<int> created{0};
};

class RecordingGame : public GameHost
{
public:
    int GetGameState() const override { return state; }
    GameMode GetGameMode() const override { return mode; }
    void ClearSelection() override { ++selectionClears; }
    bool IsBattleZoomPending() const override { return zoomPending; }
    int state = GAME_STATE_TURN;
    GameMode mode = GAME_MODE_CAMPAIGN;
    bool zoomPending = false;
    int selectionClears = 0;
};

class RecordingProfile : public ProfileHost
{
public:
    CashOptions GetCashOptions() const override { return cash; }
    uint32_t GetFlags() const override { return flags; }
    void AwardAchievement(int id) override { awarded.push_back(id); }
    CashOptions cash;
    uint32_t flags = 0;
    std::vector<int> awarded;
};

class RecordingCamera : public CameraHost
{
public:
    void FlyToUnit(Team& team, Unit& unit) override { flights.push_back({team.GetKind(), unit.GetId()}); }
    std::vector<std::pair<int, int>> flights; // team kind, unit id
};

class RecordingScreens : public TurnAnnouncerHost, public ButtonBarHost, public StatusBarHost
{
public:
    bool IsActive() const override { return announcerActive; }
    void OnTurnStart() override { ++turnStarts; }
    void SyncCash(const TeamList* list) override
    {
        (void)list;
        ++cashSyncs;
    }
    bool announcerActive = false;
    int turnStarts = 0;
    int cashSyncs = 0;
};

// A computer player whose plan the test writes: destinations, planned damage and holds by unit
// id. Its records and counters are guarded by its own lock, the innermost of the battle's.
class FakeAiPlayer : public AiPlayer
{
public:
    explicit FakeAiPlayer(Team& team) : AiPlayer(team) {}
    ~FakeAiPlayer() override { ++Log().destroyed; }

    Unit* FindUnitHeadingTo(HexCoord hex, bool airborneOnly) const override;
    bool GetUnitDestination(int unitId, HexCoord& out) const override;
    float GetPlannedDamage(int unitId) const override;
    bool IsUnitHeld(int unitId) const override;

    void BeginTurn() override { ++beginTurns; }
    void StepTurn() override { ++stepTurns; }
    void StopThread() override
    {
        ++stops;
        Log().order.push_back("stop");
    }
    bool IsThinking() const override { return thinking; }
    void AddUnit(Unit& unit) override;
    void RemoveUnit(int unitId) override;
    void SetUnitHold(int unitId, bool hold) override;

    void SetDestination(int unitId, HexCoord hex);
    void SetPlannedDamage(int unitId, float damage);
    std::vector<int> Records() const;

    std::atomic<bool> thinking{false};
    int beginTurns = 0;
    int stepTurns = 0;
    int stops = 0;

    // What happened to the fake players of the process, in order.
    struct EventLog
    {
        std::vector<std::string> order;
        int destroyed = 0;
    };
    static EventLog& Log()
    {
        static EventLog log;
        return log;
    }

private:
    mutable Lock lock_;
    std::vector<int> records_; // unit ids in record order
    std::map<int, HexCoord> destinations_;
    std::map<int, float> damage_;
    std::set<int> held_;
};

class FakeAiMaker : public AiPlayerMaker
{
public:
    std::unique_ptr<AiPlayer> MakeAiPlayer(Team& team) override
    {
        if (team.GetKind() != TEAM_ENEMY)
            return nullptr;
        auto ai = std::make_unique<FakeAiPlayer>(team);
        made.push_back(ai.get());
        return ai;
    }
    std::vector<FakeAiPlayer*> made;
};

// A scene that hands out numbered nodes and materials and records what was set on them.
class RecordingScene : public StructureSceneHost
{
public:
    struct Spanner
    {
        int material;
        Matrix4 m;
    };
    struct Launch
    {
        FireworksColour colour;
        Matrix4 m;
        SceneNode* node;
    };

    SceneNode* CloneStructureModel(int type) override;
    void DestroyNode(SceneNode* node) override;
    void SetLocalMatrix(SceneNode* node, const Matrix4& m) override { matrices[node] = m; }
    void SetSnow(SceneNode* model, bool on) override { snow[model] = on; }
    bool ContainsNode(const SceneNode* model, const SceneNode* node) const override
    {
        return model == node || (parts.count(node) && parts.at(node) == model);
    }
    int FindMaterialInTree(SceneNode* model, std::string_view name) override;
    int CloneMaterial(int material) override;
    void SetMaterialColour(int material, ArgbColour colour) override { colours[material] = colour; }
    void FreeMaterial(int material) override { freed.push_back(material); }
    void ReplaceNodeMaterial(SceneNode* model, int base, int material) override
    {
        shown[model] = material;
        (void)base;
    }
    int MakeSpannerMaterial(int nodeIndex) override;
    SceneNode* CloneFireworks(FireworksColour colour, const Matrix4& m) override;
    bool IsEffectFinished(const SceneNode* effect) const override { return finished.count(effect) != 0; }
    void AddSpannerMesh(RenderItems* items, int material, const Matrix4& m) override
    {
        (void)items;
        spanners.push_back({material, m});
    }

    // A node of a model's tree, for picking.
    SceneNode* PartOf(SceneNode* model);
    static SceneNode* Node(int n) { return reinterpret_cast<SceneNode*>(static_cast<uintptr_t>(n) * 16); }

    bool missingModels = false;
    bool missingTint = false;
    int nextNode = 1;
    int nextMaterial = 100;
    std::set<SceneNode*> live;
    std::map<const SceneNode*, SceneNode*> parts; // part -> model
    std::map<SceneNode*, int> modelType;
    std::map<SceneNode*, Matrix4> matrices;
    std::map<SceneNode*, bool> snow;
    std::map<SceneNode*, int> shown; // model -> material shown in place of its base
    std::map<int, ArgbColour> colours;
    std::map<int, int> cloneOf;
    std::map<int, int> spannerNodeIndex; // spanner material -> its node index
    std::vector<int> freed;
    std::vector<Spanner> spanners;
    std::vector<Launch> launches;
    std::set<const SceneNode*> finished;
};

// All hosts recording, wired into one record.
struct RecordingHosts
{
    RecordingGame game;
    RecordingProfile profile;
    RecordingCamera camera;
    RecordingScreens screens;
    FakeAiMaker ai;
    RecordingScene scene;

    BattleHosts Hosts()
    {
        BattleHosts h;
        h.game = &game;
        h.profile = &profile;
        h.camera = &camera;
        h.announcer = &screens;
        h.buttonBar = &screens;
        h.statusBar = &screens;
        h.aiMaker = &ai;
        h.scene = &scene;
        return h;
    }
};

// The fake unit behind a pointer the battle hands out.
inline FakeUnit* AsFake(Unit* u)
{
    return static_cast<FakeUnit*>(u);
}

#include "BattleTestSupport.h"
#include "battle/StructureManager.h"

// A land map with unit costs of 1, a team list and a structure manager wired to each other and
// to recording hosts and fake units.
struct BattleWorld
{
    FakeUnitFactory factory;
    RecordingHosts hosts;
    TestBattlefield field;
    StructureManager structures{hosts.Hosts()};
    TeamList list{hosts.Hosts()};

    BattleWorld()
    {
        field.FillLand();
        field.costs.SetAll(1.0f);
        field.grid->SetOccupancy(&list);
        list.SetGrid(field.grid.get());
        list.SetStructures(&structures);
        structures.SetTeamList(&list);
    }
    HexGrid& Grid() { return *field.grid; }
    // A unit spawned for the team at (column, row), as a fake.
    FakeUnit* Spawn(int kind, UnitType type, int column, int row)
    {
        Team* team = list.FindOrCreateTeam(kind);
        int id = team->SpawnUnit(type, MakeHexCoord(column, row), 0, false, 1.0f);
        return AsFake(team->FindUnitById(id));
    }
    FakeAiPlayer* Ai(int kind)
    {
        return static_cast<FakeAiPlayer*>(list.FindOrCreateTeam(kind)->GetAiPlayer());
    }
};
