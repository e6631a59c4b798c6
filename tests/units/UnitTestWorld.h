// A headless battle for the unit tests: the unit tables from rows the test can change, a level
// with a small map, real teams of real units, and hosts that record what the units asked of
// the game (sounds, speech, floating texts, achievements, kills).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "battle/BattleTestSupport.h"
#include "battle/Level.h"
#include "battle/LevelParts.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "core/EngineTestSupport.h"
#include "core/ScriptReader.h"
#include "scene/Animation.h"
#include "scene/SceneNode.h"
#include "units/UnitBase.h"
#include "units/UnitTables.h"

// Its own namespace: the folder's other test supports have recording hosts of the same names.
namespace unitworld {

// Stands in for the game around the units: the plain fields are answers a test can set, and the
// vectors keep what the units asked for, in call order.
class RecordingUnitsHost : public UnitsHost
{
public:
    bool IsFastForward() const override { return fastForward; }
    int GetDifficulty() const override { return difficulty; }
    void AddKill() override { ++kills; }
    int GetKills() const override { return kills; }
    void AddSniperKill() override { ++sniperKills; }
    int GetSniperKills() const override { return sniperKills; }
    UnitSoundHandle PlayLevelSound(int id, bool loop) override
    {
        sounds.emplace_back(id, loop);
        // Looped sounds get handles 1, 2, 3 and so on, while a one-shot gets 0. An entry in
        // stopped or faded can thus be matched to the loop it ended: handle 2 is the second looped
        // sound.
        return loop ? nextHandle++ : 0;
    }
    void PlaySpeech(int id, int teamKind) override { speech.emplace_back(id, teamKind); }
    void StopSound(UnitSoundHandle handle) override { stopped.push_back(handle); }
    void FadeOutSound(UnitSoundHandle handle, float seconds) override
    {
        (void)seconds;
        faded.push_back(handle);
    }
    const FrameTimer* GetFrameTimer() const override { return timer; }

    bool fastForward = false;
    int difficulty = 0;
    int kills = 0;
    int sniperKills = 0;
    int nextHandle = 1;
    const FrameTimer* timer = nullptr;
    std::vector<std::pair<int, bool>> sounds; // id, looped
    std::vector<std::pair<int, int>> speech;  // id, team kind
    std::vector<UnitSoundHandle> stopped;
    std::vector<UnitSoundHandle> faded;
};

// Writes texts to a log it does not own. The log must outlive this object, which holds in
// UnitWorld because parts is declared before level and so is destroyed after it.
class RecordingTexts : public FloatingText
{
public:
    explicit RecordingTexts(std::vector<std::string>* log) : log_(log) {}
    void Add(std::string_view text, const Vec3& position) override
    {
        (void)position;
        log_->emplace_back(text);
    }

private:
    std::vector<std::string>* log_;
};

class RecordingParts : public LevelPartsMaker
{
public:
    std::unique_ptr<FloatingText> MakeFloatingText() override
    {
        // Each object made here shares the one log, so a test reads the texts from one place
        // whichever object received them.
        return std::make_unique<RecordingTexts>(&texts);
    }
    std::vector<std::string> texts;
};

// The state is fixed at a turn in progress; a test changes only the mode.
class TestGame : public GameHost
{
public:
    GameMode GetGameMode() const override { return mode; }
    int GetGameState() const override { return GAME_STATE_TURN; }
    GameMode mode = GAME_MODE_CAMPAIGN;
};

class TestProfile : public ProfileHost
{
public:
    uint32_t GetFlags() const override { return flags; }
    // Repeats are kept, so a test can tell an achievement awarded twice from one awarded once.
    void AwardAchievement(int id) override { awarded.push_back(id); }
    uint32_t flags = 0;
    std::vector<int> awarded;
};

// Cell rows of the two tables: every type may fight most others, some cells are 0, the anti-air
// types hit only aircraft, aircraft hit the APC column (landed aircraft).
struct TestTableRows
{
    // Index 0 is a header in both tables, so basic[t] is type t and damage[a][k] is attacker a
    // against target k. A test edits the cells before it hands the rows to UnitWorld, which loads
    // them in its constructor.
    TableCellRows basic;
    TableCellRows damage;

    TestTableRows()
    {
        basic.push_back({"Type"});
        damage.push_back({"Damage"});
        for (int t = 1; t <= 24; ++t) {
            const bool infantry = IsInfantryType(t);
            const bool air = IsAirType(t);
            const bool sea = t == UT_FERRY || (t >= UT_SUBMARINE && t <= UT_AEGIS);
            // The first matching class decides: infantry, then air, then sea, and what remains is
            // a land vehicle with 6 move points.
            float move = infantry ? 3 : air ? 7 : sea ? 5 : 6;
            // By default a unit reaches only range 1. The types below get a longer reach, and
            // those with a minimum of 2 have range 1 excluded.
            int minRange = 1, maxRange = 1, lof = 0;
            if (t == UT_SNIPER)
                maxRange = 3, lof = 1;
            if (t == UT_ARTILLERY)
                minRange = 2, maxRange = 3;
            if (t == UT_MLRS)
                minRange = 2, maxRange = 4;
            if (t == UT_CRUISER)
                minRange = 2, maxRange = 4;
            float fuel = infantry ? 0 : air ? 40 : sea ? 80 : 60;
            // Among the infantry only the grenadier carries ammunition, 3 rounds.
            int ammo = infantry ? (t == UT_GRENADIER ? 3 : 0) : air ? 4 : 7;
            int steps = infantry ? 15 : sea ? 12 : 10;
            float land = sea ? 0 : 1, seaCost = sea || air ? 1 : 0, river = infantry ? 2 : air ? 1 : 0;
            std::vector<std::string> row = {"T" + std::to_string(t)};
            // Fills columns 1 to 8: move, feature, feature2, raised, land, sea, shore and river.
            // to_string writes a float as "3.000000", so these cells also exercise the parsing of
            // decimals. Of the ships, only the ferry gets a shore cost.
            for (float v : {move, 2.0f, infantry ? 0.0f : 1.0f, 1.0f, land, seaCost,
                            sea && t != UT_FERRY ? 0 : 1.0f, river})
                row.push_back(std::to_string(v));
            // Columns 9 to 12, with a price of 100 plus ten times the type: type 8 costs 180.
            for (int v : {100 + t * 10, minRange, maxRange, lof})
                row.push_back(std::to_string(v));
            row.push_back(std::to_string(fuel));
            for (int v : {ammo, steps, 1, 2, 3, 4})
                row.push_back(std::to_string(v));
            // The door replaces the finished row with a shorter one of 16 cells: price 99999 in
            // column 9 and one step per hex in column 15. Its last four columns are absent and
            // rely on the table's fallback for missing cells.
            if (t == UT_DOOR)
                row = {"Door", "0", "0", "0", "0", "0", "0", "0", "0", "99999", "0", "0", "0", "0", "0", "1"};
            basic.push_back(row);

            std::vector<std::string> d = {"A" + std::to_string(t)};
            for (int k = 1; k <= 24; ++k)
                d.push_back(std::to_string(DamageCell(t, k)));
            damage.push_back(d);
        }
    }

    // Damage in hundredths for attacker a against target k. The order of the checks matters, since
    // each one assumes that those above did not match.
    static int DamageCell(int a, int k)
    {
        if (a == UT_ENGINEER || a == UT_APC || a == UT_TRUCK || a == UT_FERRY || a == UT_SKYHOOK ||
            a == UT_DOOR)
            return 0;
        // Must come before the general rule on aircraft below, which would give these two types 0
        // against the only targets they can hit.
        if (a == UT_ANTIAIR || a == UT_AEGIS)
            return IsAirType(k) ? 70 + k : 0;
        // The fighter is the only other attacker that can harm aircraft, so it goes on to the
        // rules below.
        if (IsAirType(k) && a != UT_FIGHTER)
            return 0;
        // Set before the pattern of zeros, so that every armed aircraft can hurt this column.
        if (IsAirType(a) && k == UT_APC)
            return 45;
        // Scatters some pairs that cannot fight: a = 1 and k = 5 give 7 + 15 = 22, a multiple of
        // 11.
        if ((a * 7 + k * 3) % 11 == 0)
            return 0;
        // Ranges from 10 to 89, so a pair that gets this far never reads as unable to fight. For a
        // = 1 and k = 1 the sum is 42, which gives 52.
        return 10 + (a * 13 + k * 29) % 80;
    }
};

inline std::vector<uint8_t> TestMapBytes()
{
    // 16 x 16: land at level 0 with a raised band (level 1 in the file), a river column, a
    // strip of sea, a few features.
    return WriteMapFile(12, 16, 16, 2, [](int c, int r) {
        // Later assignments win, so column 5 is river from row 0 to row 12 and sea from row 13 on.
        // The raised band and the two features lie clear of both.
        MapRecord m;
        if (c == 5)
            m.terrain = TERRAIN_RIVER;
        if (r >= 13)
            m.terrain = TERRAIN_SEA;
        if (c >= 9 && c <= 11 && r >= 2 && r <= 6)
            m.level = 1;
        if ((c == 2 && r == 8) || (c == 12 && r == 10)) {
            m.objectKind = CELL_OBJECT_FEATURE;
            m.subType = 1;
        }
        return m;
    });
}

// Owns the whole battle. The hosts and the clock are declared before the level and the list, so
// they are destroyed after the objects that use them.
struct UnitWorld
{
    TestGame game;
    TestProfile profile;
    RecordingParts parts;
    RecordingUnitsHost host;
    ManualTimer clock;
    std::unique_ptr<Level> level;
    std::unique_ptr<TeamList> list;

    explicit UnitWorld(const TestTableRows& rows = TestTableRows())
    {
        // The tables are process-wide, so the rows given here replace whatever an earlier test had
        // loaded.
        GetUnitTables().LoadBasicParams(rows.basic);
        GetUnitTables().LoadDamage(rows.damage);
        InstallUnitEntryPoints();
        InstallUnitsHost(&host);
        BattleHosts hosts;
        hosts.game = &game;
        hosts.profile = &profile;
        hosts.levelParts = &parts;
        level = std::make_unique<Level>(hosts);
        list = std::make_unique<TeamList>(hosts);
        // The grid takes its terrain costs from the shared unit tables, so the rows passed in
        // decide what each type can cross.
        level->GetHexGrid().SetCostProvider(&GetUnitTables());
        level->LoadLevelWithMap("UnitTests/NoSuchFolder", TestMapBytes());
        level->AttachTeamList(list.get());
        // The level and the grid are each given a raw pointer to the list, and the destructor has
        // to clear both.
        Grid().SetTeamList(list.get());
    }
    ~UnitWorld()
    {
        // The list is destroyed while the level, the grid and the host are still in place; then
        // the pointers to it are cleared, and only after that are the objects freed. Clearing the
        // tables last keeps their values from leaking into the next test.
        list->Destroy();
        Grid().SetTeamList(nullptr);
        level->AttachTeamList(nullptr);
        level.reset();
        list.reset();
        InstallUnitsHost(nullptr);
        GetUnitTables().Clear();
    }
    HexGrid& Grid() { return level->GetHexGrid(); }
    UnitBase* Spawn(int kind, UnitType type, int column, int row, float health = 1.0f)
    {
        Team* team = list->FindOrCreateTeam(kind);
        int id = team->SpawnUnit(type, MakeHexCoord(column, row), 0, false, health);
        // SpawnUnit gives back an id, not a pointer, so the new unit is looked up in the same
        // team.
        return static_cast<UnitBase*>(team->FindUnitById(id));
    }
    // Kills and removes every unit.
    void Clear()
    {
        // All units of a team are marked dead before RemoveDeadUnits runs, so the slots are not
        // changed while the loop walks them. Unused team and unit slots are null and are skipped.
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot) {
            Team* team = list->GetTeam(slot);
            if (!team)
                continue;
            for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
                if (Unit* u = team->GetUnit(i))
                    u->SetState(UNIT_DEAD);
            team->RemoveDeadUnits();
        }
    }
    // One fixed step of every unit.
    void Step()
    {
        // Calls UpdateOrders on the units directly instead of stepping the list, and does not move
        // the clock; a test that needs time to pass must advance it itself.
        for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
            if (Team* team = list->GetTeam(slot))
                for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
                    if (Unit* u = team->GetUnit(i))
                        u->UpdateOrders();
    }
};

// A unit of a type whose model plays the animation text given, on the test's clock.
class AnimatedUnit : public UnitBase
{
public:
    AnimatedUnit(UnitType type, Team* team, FrameTimer* clock, const std::string& animText)
        : UnitBase(team), type_(type)
    {
        SceneNode* node = NodeInit(NodeAnimatedMesh, "Unit");
        // The node's own controller is replaced by one on the given clock; the old one is deleted
        // first, as overwriting the pointer would leak it.
        delete node->controller;
        node->controller = new AnimController(node, clock);
        ScriptReader reader;
        // The closing tag is joined straight to the caller's text, so animText has to end with a
        // line break or its last line would run into the tag.
        const std::string text = "[ANIMATION_V1]\n" + animText + "[ENDANIMATION]\n";
        reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                         "anim");
        if (std::unique_ptr<ScriptReader> section = reader.SubReader(true, "ANIMATION_V1", "ENDANIMATION"))
            ParseAnimActions(node, *section);
        // The model is set once its actions are parsed. Init is called here and not in the base
        // constructor, where a virtual call to GetType would not yet reach this class.
        SetModel(node);
        Init(GetMaterialName(), 0);
    }
    UnitType GetType() const override { return type_; }

private:
    UnitType type_;
};

// Adds an animated unit to the team of the kind at the hex.
inline AnimatedUnit* AddAnimated(UnitWorld& w, int kind, UnitType type, HexCoord hex,
                                 const std::string& animText)
{
    Team* team = w.list->FindOrCreateTeam(kind);
    // The team takes ownership and hands back the same object, which is why the cast holds. A null
    // result means the unit was not added; it is passed on to the caller, who must check it.
    auto* u = static_cast<AnimatedUnit*>(
        team->AddUnit(std::make_unique<AnimatedUnit>(type, team, &w.clock, animText)));
    if (u)
        u->SetHex(hex);
    return u;
}

} // namespace unitworld
