// A headless battle for the computer player's tests: the unit tables of the unit tests, a level
// with a 16 x 16 map holding a computer Factory and Barracks with their pads and a Refinery,
// real teams of real units, recording hosts, and scripted tasks whose weights and step answers
// the test writes.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai/ComputerPlayer.h"
#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "units/UnitTestWorld.h"
#include "units/UnitsHost.h"

namespace aiworld {

inline constexpr HexCoord kFactory = MakeHexCoord(3, 5);
inline constexpr HexCoord kFactoryPad = MakeHexCoord(3, 4);
inline constexpr HexCoord kBarracks = MakeHexCoord(8, 5);
inline constexpr HexCoord kBarracksPad = MakeHexCoord(8, 4);
inline constexpr HexCoord kRefinery = MakeHexCoord(12, 2);
inline constexpr HexCoord kRefinery2 = MakeHexCoord(14, 2);

class AiGame : public GameHost
{
public:
    GameMode GetGameMode() const override { return mode; }
    int GetGameState() const override { return GAME_STATE_TURN; }
    bool IsBattleZoomPending() const override { return zoomPending; }
    GameMode mode = GAME_MODE_CAMPAIGN;
    std::atomic<bool> zoomPending{false};
};

class AiProfile : public ProfileHost
{
public:
    CashOptions GetCashOptions() const override { return cash; }
    uint32_t GetFlags() const override { return flags; }
    CashOptions cash;
    uint32_t flags = 0;
};

class AiCamera : public CameraHost
{
public:
    void FlyToUnit(Team&, Unit& unit) override { flights.push_back(unit.GetId()); }
    void FollowUnit(Team&, Unit& unit) override { follows.push_back(unit.GetId()); }
    std::vector<int> flights;
    std::vector<int> follows;
};

class AiUnitsHost : public unitworld::RecordingUnitsHost
{
public:
    void EndBattleZoom() override { ++zoomEnds; }
    int zoomEnds = 0;
};

// What scripted tasks did, in order, across threads.
struct TaskLog
{
    std::mutex lock;
    std::vector<std::string> events;
    void Add(const std::string& e)
    {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(e);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::move(events);
    }
};

// A task whose weight and step answers the test writes.
class ScriptedTask : public AiTask
{
public:
    ScriptedTask(AiTaskType type, std::vector<int> results, TaskLog* log = nullptr)
        : type_(type), results_(std::move(results)), log_(log)
    {
    }
    AiTaskType GetType() const override { return type_; }
    void Evaluate() override
    {
        weight_ = evalWeight;
        Note("E");
        if (onEvaluate)
            onEvaluate();
    }
    void Plan() override
    {
        Note("P");
        if (onPlan)
            onPlan();
    }
    int Step(bool first) override
    {
        Note(first ? "S1" : "S0");
        int r = results_.empty() ? AI_STEP_DONE : results_[std::min<size_t>(steps, results_.size() - 1)];
        ++steps;
        return r;
    }
    bool TakePurchase(int unitId) override
    {
        if (!takes)
            return false;
        taken.push_back(unitId);
        return true;
    }
    HexCoord GetFrontHex() const override { return front; }
    bool DropMember(int unitId) override
    {
        auto it = std::find(members.begin(), members.end(), unitId);
        if (it == members.end())
            return false;
        members.erase(it);
        return true;
    }

    void Note(const char* what)
    {
        if (log_)
            log_->Add(std::string(what) + ":" + std::to_string(GetSerial()));
    }

    float evalWeight = 0.5f;
    size_t steps = 0;
    bool takes = true;
    std::vector<int> taken;
    std::vector<int> members;
    HexCoord front = NO_HEX;
    std::function<void()> onEvaluate;
    std::function<void()> onPlan;

private:
    AiTaskType type_;
    std::vector<int> results_;
    TaskLog* log_;
};

struct AiMapStructure
{
    HexCoord hex;
    int type;
    int owner;
};

// A 16 x 16 map of land with the structures listed; sea from row seaFromRow down (none at 16).
inline std::vector<uint8_t> AiStructureMapBytes(std::vector<AiMapStructure> structures, int seaFromRow = 16)
{
    return WriteMapFile(12, 16, 16, 2, [&](int c, int r) {
        MapRecord m;
        const HexCoord h = MakeHexCoord(c, r);
        for (const AiMapStructure& s : structures)
            if (s.hex == h) {
                m.objectKind = CELL_OBJECT_STRUCTURE;
                m.subType = uint8_t(s.type);
                m.owner = uint8_t(s.owner);
                break;
            }
        if (r >= seaFromRow)
            m.terrain = TERRAIN_SEA;
        return m;
    });
}

// The enemy's Factory and Barracks with their pads and two Refineries; sea on the last two rows.
inline std::vector<uint8_t> AiMapBytes()
{
    return AiStructureMapBytes({{kFactory, STRUCTURE_FACTORY, TEAM_ENEMY},
                                {kBarracks, STRUCTURE_BARRACKS, TEAM_ENEMY},
                                {kFactoryPad, STRUCTURE_BUILD_PAD, TEAM_ENEMY},
                                {kBarracksPad, STRUCTURE_BUILD_PAD, TEAM_ENEMY},
                                {kRefinery, STRUCTURE_REFINERY, TEAM_ENEMY},
                                {kRefinery2, STRUCTURE_REFINERY, TEAM_ENEMY}},
                               14);
}

// A full 48 x 38 map: sea round the edge, land inside, a river and the small map's structures in the
// north-west.
inline std::vector<uint8_t> AiFullMapBytes()
{
    return WriteMapFile(12, 48, 38, 2, [](int c, int r) {
        MapRecord m;
        HexCoord h = MakeHexCoord(c, r);
        if (c < 1 || c > 46 || r < 1 || r > 35)
            m.terrain = TERRAIN_SEA;
        else if (c == 24 && r > 4)
            m.terrain = TERRAIN_RIVER;
        auto structure = [&](int type) {
            m.objectKind = CELL_OBJECT_STRUCTURE;
            m.subType = uint8_t(type);
            m.owner = TEAM_ENEMY;
        };
        if (h == kFactory)
            structure(STRUCTURE_FACTORY);
        else if (h == kBarracks)
            structure(STRUCTURE_BARRACKS);
        else if (h == kFactoryPad || h == kBarracksPad)
            structure(STRUCTURE_BUILD_PAD);
        return m;
    });
}

struct AiWorld
{
    AiGame game;
    AiProfile profile;
    AiCamera camera;
    AiUnitsHost host;
    unitworld::RecordingParts parts;
    ComputerPlayerMaker maker;
    std::unique_ptr<Level> level;
    std::unique_ptr<TeamList> list;
    TaskLog log;

    explicit AiWorld(std::vector<uint8_t> map = AiMapBytes(), GameMode mode = GAME_MODE_CAMPAIGN)
    {
        game.mode = mode;
        unitworld::TestTableRows rows;
        GetUnitTables().LoadBasicParams(rows.basic);
        GetUnitTables().LoadDamage(rows.damage);
        InstallUnitEntryPoints();
        InstallUnitsHost(&host);
        BattleHosts hosts;
        hosts.game = &game;
        hosts.profile = &profile;
        hosts.camera = &camera;
        hosts.levelParts = &parts;
        hosts.aiMaker = &maker;
        level = std::make_unique<Level>(hosts);
        list = std::make_unique<TeamList>(hosts);
        level->GetHexGrid().SetCostProvider(&GetUnitTables());
        level->LoadLevelWithMap("AiTests/NoSuchFolder", map);
        level->AttachTeamList(list.get());
        Grid().SetTeamList(list.get());
        list->FindOrCreateTeam(TEAM_BLUE);
        list->FindOrCreateTeam(TEAM_ENEMY);
        list->SetCurrentIndex(SlotOf(TEAM_ENEMY));
        InstallAiTaskMakers(AiTaskMakers{});
        // Past day 1, with the tasks made: the tasks a test pushes stay in the list.
        Ai().InitTasks();
        list->SetDay(2);
    }
    ~AiWorld()
    {
        list->Destroy();
        Grid().SetTeamList(nullptr);
        level->AttachTeamList(nullptr);
        level.reset();
        list.reset();
        InstallAiTaskMakers(MakePlaceholderTaskMakers());
        InstallUnitsHost(nullptr);
        GetUnitTables().Clear();
    }
    int SlotOf(int kind) const
    {
        for (int i = 0; i < TEAM_LIST_SLOTS; ++i)
            if (list->GetTeam(i) && list->GetTeam(i)->GetKind() == kind)
                return i;
        return -1;
    }
    HexGrid& Grid() { return level->GetHexGrid(); }
    Team& Enemy() { return *list->FindTeam(TEAM_ENEMY); }
    Team& Blue() { return *list->FindTeam(TEAM_BLUE); }
    ComputerPlayer& Ai() { return *static_cast<ComputerPlayer*>(Enemy().GetAiPlayer()); }
    Unit* Spawn(int kind, UnitType type, int column, int row, float health = 1.0f)
    {
        Team* team = list->FindOrCreateTeam(kind);
        int id = team->SpawnUnit(type, MakeHexCoord(column, row), 0, false, health);
        return team->FindUnitById(id);
    }
    // A scripted task pushed to the list.
    ScriptedTask* Push(AiTaskType type, std::vector<int> results, float weight = 0.5f)
    {
        auto task = std::make_unique<ScriptedTask>(type, std::move(results), &log);
        task->evalWeight = weight;
        task->SetWeight(weight);
        ScriptedTask* t = task.get();
        return Ai().PushTask(std::move(task)) ? t : nullptr;
    }
    // Steps the machine until TurnOver, at most n steps; the number of steps taken.
    int StepUntilOver(int n = 2000)
    {
        int steps = 0;
        while (!Ai().IsTurnOver() && steps < n) {
            Ai().StepTurn();
            ++steps;
        }
        return steps;
    }
    // A turn whose planner is waited for: begin, plan, step to the end.
    int PlayTurn()
    {
        Ai().SetWaitForPlanner(true);
        Ai().BeginTurn();
        Ai().StartPlanning();
        return StepUntilOver();
    }
};

} // namespace aiworld
