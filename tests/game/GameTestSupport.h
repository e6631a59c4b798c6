// Fakes for the game object's tests: a log every fake writes to, recording parts and screens, a
// headless engine with a timer and input the test drives, and skirmish battles built from map
// bytes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "battle/BattleTestSupport.h"
#include "battle/Level.h"
#include "battle/TeamList.h"
#include "core/EngineTestSupport.h"
#include "game/Game.h"
#include "game/GlobalAssets.h"
#include "game/ScreenEntryPoints.h"
#include "units/UnitTestWorld.h"

namespace gametest {

// The test unit tables and the units' entry points, for as long as it lives.
struct UnitTablesFixture
{
    UnitTablesFixture()
    {
        unitworld::TestTableRows rows;
        GetUnitTables().LoadBasicParams(rows.basic);
        GetUnitTables().LoadDamage(rows.damage);
        InstallUnitEntryPoints();
    }
    ~UnitTablesFixture() { GetUnitTables().Clear(); }
};

inline std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}
inline void Note(const std::string& s)
{
    Log().push_back(s);
}
inline int Count(const std::string& s)
{
    int n = 0;
    for (const std::string& e : Log())
        n += e == s;
    return n;
}

inline ScreenEntryPoints RecordingScreens()
{
    ScreenEntryPoints s;
    s.openScreen = [](int type, int, int) { Note("open " + std::to_string(type)); };
    s.showMissionLose = [] { Note("lose screen"); };
    s.showGameOver = [] { Note("game over screen"); };
    s.showMissionWin = [](int medal, int turns) {
        Note("win screen " + std::to_string(medal) + " " + std::to_string(turns));
    };
    s.openBattleBars = [] { Note("bars open"); };
    s.hideBattleBars = [] { Note("bars hide"); };
    s.openPlayBar = [] { Note("play bar"); };
    s.closeAllWindows = [] { Note("close all"); };
    s.selectMap = [](std::string_view path) { Note("select map " + std::string(path)); };
    return s;
}

// Every module hook noted, no real assets.
inline GlobalAssetHooks RecordingHooks()
{
    GlobalAssetHooks h;
    h.initTeamColours = [] { Note("InitTeamColours"); };
    h.loadMarkerModels = [] { Note("LoadMarkerModels"); };
    h.loadUnitResources = [] { Note("LoadUnitResources"); };
    h.initRoutePools = [] { Note("InitRoutePools"); };
    h.createScreens = [] { Note("CreateScreens"); };
    h.loadProjectileModels = [] { Note("LoadProjectileModels"); };
    h.loadStructureModels = [] { Note("LoadStructureModels"); };
    h.coinEffectInit = [] { Note("CoinEffectInit"); };
    h.weatherAssetsInit = [] { Note("WeatherAssetsInit"); };
    h.loadHelpIconModels = [] { Note("LoadHelpIconModels"); };
    h.loadSoundBanks = [] { Note("LoadBanks"); };
    h.releaseProjectileModels = [] { Note("ReleaseProjectileModels"); };
    h.releaseStructureModels = [] { Note("ReleaseStructureModels"); };
    h.releaseRoutePools = [] { Note("ReleaseRoutePools"); };
    h.releaseUnitResources = [] { Note("ReleaseUnitResources"); };
    h.destroyScreens = [] { Note("DestroyScreens"); };
    h.coinEffectShutdown = [] { Note("CoinEffectShutdown"); };
    h.releaseHelpIconModels = [] { Note("ReleaseHelpIconModels"); };
    return h;
}

class RecordingMusic : public MusicHost
{
public:
    void PlayMusic(int track) override { Note("music " + std::to_string(track)); }
    void FadeOutMusic() override { Note("music fade"); }
};

class RecordingAnnouncer : public TurnAnnouncer
{
public:
    void Show(const EngineString& text, int computer) override
    {
        (void)text;
        Note(computer ? "announce cpu" : "announce human");
    }
};

class RecordingSaves : public SavedBattles
{
public:
    bool SaveGameToSlot(Game&, int slot) override
    {
        Note("autosave " + std::to_string(slot));
        return true;
    }
};

class CountingCamera : public CameraController
{
public:
    void Step() override { ++steps; }
    int steps = 0;
};

// A profile whose storage answers the given states in turn (then ready).
class ScriptedProfile : public Profile
{
public:
    explicit ScriptedProfile(std::vector<ProfileState> states) : states_(std::move(states)) {}
    void LoadProfile() override {}
    ProfileState PollStorage() override
    {
        if (next_ < states_.size())
            return states_[next_++];
        return PROFILE_STATE_READY;
    }
    void Save() override
    {
        Note("profile save");
        Profile::Save();
    }

private:
    std::vector<ProfileState> states_;
    size_t next_ = 0;
};

class TestEngine : public HeadlessEngine
{
public:
    TestEngine()
    {
        Parts().timer = &clock;
        Parts().inputDevices[0] = &input;
    }
    ~TestEngine() override
    {
        Parts().timer = nullptr;
        Parts().inputDevices[0] = nullptr;
    }
    int Frame(const FrameRect* rects, int count) override
    {
        ++frames;
        const int ok = RunFrameSequence(rects, count);
        return failFrames > 0 ? (--failFrames, 0) : ok;
    }
    ManualTimer clock;
    ScriptedInput input;
    int frames = 0;
    int failFrames = 0;
};

// A game with recording parts, screens and hooks, its global assets loaded.
struct GameFixture
{
    std::unique_ptr<TestEngine> engine;
    std::unique_ptr<Game> game;
    RecordingMusic music;
    CountingCamera* camera = nullptr;

    explicit GameFixture(bool withEngine = true)
    {
        Log().clear();
        InstallScreenEntryPoints(RecordingScreens());
        InstallGlobalAssetHooks(RecordingHooks());
        if (withEngine)
            engine = std::make_unique<TestEngine>();
        game = std::make_unique<Game>(engine.get());
        game->SetMusic(&music);
        game->SetTurnAnnouncer(std::make_unique<RecordingAnnouncer>());
        game->SetSavedBattles(std::make_unique<RecordingSaves>());
        auto cam = std::make_unique<CountingCamera>();
        camera = cam.get();
        game->SetCameraController(std::move(cam));
    }
    ~GameFixture()
    {
        game.reset();
        engine.reset();
        InstallScreenEntryPoints({});
        InstallGlobalAssetHooks(DefaultGlobalAssetHooks());
    }
    // Boot to the front end and clear the log.
    void Boot()
    {
        game->SetGameState(STATE_BOOT);
        Log().clear();
    }
    // One pass after ms of frame time.
    bool Pass(double ms)
    {
        engine->clock.TickTo(engine->clock.nowMs + ms);
        return game->RunPass();
    }
};

// 12 x 12 land; each listed structure as (column, row, type, owner kind as the map stores it).
struct MapStructure
{
    int column, row, type, owner;
};
inline std::vector<uint8_t> SkirmishMap(const std::vector<MapStructure>& structures)
{
    return WriteMapFile(12, 12, 12, 2, [&](int c, int r) {
        MapRecord m;
        for (const MapStructure& s : structures)
            if (s.column == c && s.row == r) {
                m.objectKind = CELL_OBJECT_STRUCTURE;
                m.subType = uint8_t(s.type);
                m.owner = uint8_t(s.owner);
            }
        return m;
    });
}

// A battle of the game's mode over the map bytes, adopted by the game; the teams the map makes.
inline void AdoptMap(Game& game, const std::vector<uint8_t>& bytes)
{
    auto level = std::make_unique<Level>(game.GetHosts());
    level->LoadLevelWithMap("GameTests/NoSuchFolder", bytes);
    auto teams = std::make_unique<TeamList>(game.GetHosts());
    level->CreateTeams(*teams);
    game.AdoptBattle(std::move(level), std::move(teams));
}

} // namespace gametest
