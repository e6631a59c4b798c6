// A headless level over a written map, with recording hosts, fake units and a team list, and
// helpers that read mission and script texts from memory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "BattleFakes.h"
#include "BattleTestSupport.h"
#include "battle/Level.h"
#include "battle/LevelParts.h"
#include "battle/MissionScript.h"
#include "battle/StructureManager.h"
#include "core/ScriptReader.h"

// Stands in for the game around a level and writes down what the level asks of it, so tests can
// check calls without a screen, sound or clock. A world object joins these recorders to a real
// level and team list, loads a map built in memory and attaches the list afterwards. Tests then
// feed it mission or script text, spawn units and read the recorded vectors. The level keeps
// pointers into the world object, so that object must stay where it was built.
class RecordingLevelHosts : public BannerHost, public MusicHost, public CampaignHost, public RecordingCamera
{
public:
    void Show(const EngineString& text, float seconds) override
    {
        banners.push_back({text.ToBytes(), seconds});
        showing = true;
    }
    // Show switches this on and nothing here switches it off; a test clears the field itself to
    // let a banner end.
    bool IsShowing() const override { return showing; }
    void PlayMusic(int track) override { music.push_back(track); }
    void FadeOutMusic() override { ++fades; }
    int GetStartCash(bool human) const override { return human ? 700 : 300; }
    void FlyToHex(HexCoord hex) override { hexFlights.push_back(hex); }

    std::vector<std::pair<std::string, float>> banners;
    bool showing = false;
    std::vector<int> music;
    int fades = 0;
    std::vector<HexCoord> hexFlights;
};

class ClockGame : public RecordingGame
{
public:
    float GetNowSeconds() const override { return now; }
    float GetDeltaSeconds() const override { return delta; }
    // Time stands still until a test changes this value; delta does not advance it.
    float now = 0.0f;
    float delta = 0.02f;
};

class RecordingHelpIcons : public HelpIcons
{
public:
    struct Icon
    {
        HexCoord hex;
        std::string text;
        float seconds;
    };
    // The list belongs to the parts maker, so the records can still be read after the level has
    // dropped its icons object. The list must outlive that object.
    explicit RecordingHelpIcons(std::vector<Icon>& out) : out_(out) {}
    void Add(HexCoord hex, const EngineString& text, float seconds) override
    {
        out_.push_back({hex, text.ToBytes(), seconds});
    }

private:
    std::vector<Icon>& out_;
};

class RecordingParts : public LevelPartsMaker
{
public:
    std::unique_ptr<HelpIcons> MakeHelpIcons(Level&) override
    {
        return std::make_unique<RecordingHelpIcons>(icons);
    }
    std::vector<RecordingHelpIcons::Icon> icons;
};

// A cell of the written map.
using MapCellFn = std::function<MapRecord(int column, int row)>;

inline MapRecord LandCell(int, int)
{
    return MapRecord();
}
inline MapRecord UnitStart(UnitType type, int owner)
{
    // Fields not set below keep the record's defaults. Type and owner are cut to one byte, so an
    // owner of -1 would be stored as 255.
    MapRecord m;
    m.objectKind = CELL_OBJECT_UNIT_START;
    m.subType = uint8_t(type);
    m.owner = uint8_t(owner);
    return m;
}
inline MapRecord StructureCell(int type, int owner)
{
    MapRecord m;
    m.objectKind = CELL_OBJECT_STRUCTURE;
    m.subType = uint8_t(type);
    m.owner = uint8_t(owner);
    return m;
}

inline void OpenText(ScriptReader& reader, const std::string& text)
{
    // The span points at the string's own bytes and no copy is made here, so keep the text alive
    // while the reader is in use.
    reader.OpenBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                     "test");
}

struct LevelWorld
{
    FakeUnitFactory factory;
    RecordingHosts hosts;
    ClockGame game;
    RecordingLevelHosts extra;
    RecordingParts parts;
    TestCosts costs;
    std::unique_ptr<Level> level;
    std::unique_ptr<TeamList> list;

    explicit LevelWorld(GameMode mode = GAME_MODE_CAMPAIGN, MapCellFn cell = LandCell, int theme = 2)
        : LevelWorld(mode, WriteMapFile(12, HEX_COLUMNS, HEX_ROWS, theme, cell))
    {
    }
    LevelWorld(GameMode mode, const std::vector<uint8_t>& map)
    {
        // The mode is set before the level is built, so the level cannot see the default first.
        game.mode = mode;
        costs.SetAll(1.0f);
        BattleHosts h = Hosts();
        level = std::make_unique<Level>(h);
        list = std::make_unique<TeamList>(h);
        level->GetHexGrid().SetCostProvider(&costs);
        // The map comes from the bytes given, not from the folder. The result is only stored,
        // since a constructor cannot use gtest's ASSERT macros; tests check the field.
        loaded = level->LoadLevelWithMap("Tests/NoSuchFolder", map);
        level->AttachTeamList(list.get());
    }
    ~LevelWorld()
    {
        // The teams are taken down while the level still exists. The level goes next, before the
        // list it was attached to is freed.
        list->Destroy();
        level.reset();
        list.reset();
    }
    BattleHosts Hosts()
    {
        BattleHosts h = hosts.Hosts();
        h.game = &game;
        // One recorder serves as camera, banner, music and campaign, so their calls are all read
        // from the same object.
        h.camera = &extra;
        h.banner = &extra;
        h.music = &extra;
        h.campaign = &extra;
        h.levelParts = &parts;
        return h;
    }
    void Mission(const std::string& text)
    {
        ScriptReader r;
        OpenText(r, text);
        level->LoadMissionFrom(r);
    }
    MissionScriptSet& Scripts(const std::string& text)
    {
        ScriptReader r;
        OpenText(r, text);
        // The text goes into the level's own script set, and that same set is returned for the
        // test to drive.
        level->GetScriptSet()->LoadFrom(r);
        return *level->GetScriptSet();
    }
    MissionScriptSet& Set() { return *level->GetScriptSet(); }
    FakeUnit* Spawn(int kind, UnitType type, int column, int row)
    {
        // The first spawn for a kind also creates its team.
        Team* team = list->FindOrCreateTeam(kind);
        int id = team->SpawnUnit(type, MakeHexCoord(column, row), 0, false, 1.0f);
        return AsFake(team->FindUnitById(id));
    }
    bool loaded = false;
};
