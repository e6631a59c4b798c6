// A headless battle for the level's fuzz targets: plain units and orders installed as the
// units' entry points, a small land map (hexes beyond it have no terrain), a level and its team
// list.
#pragma once

#include <memory>
#include <vector>

#include "../battle/BattleTestSupport.h"
#include "battle/Level.h"
#include "battle/MissionScript.h"
#include "battle/TeamList.h"
#include "battle/UnitServices.h"
#include "core/ScriptReader.h"

// Sets up a fresh battle in memory for each input. The FuzzBattle constructor installs the unit
// and order factories before it makes the level and list, then loads a generated map and joins the
// two. FuzzGame supplies the mode and a fixed time step through the hosts, and a target may change
// the mode during a run. No teams are created here, so a target that needs them calls CreateTeams
// itself.
class FuzzUnit : public Unit
{
public:
    FuzzUnit(UnitType type, Team* team, int id) : Unit(team, id), type_(type) {}
    UnitType GetType() const override { return type_; }

private:
    UnitType type_;
};

class FuzzAction : public UnitAction
{
public:
    FuzzAction(int kind, HexCoord destination) : kind_(kind), destination_(destination) {}
    // Returns false on the first call and true from the second on, so an order lasts beyond a
    // single update.
    bool Update(bool) override { return ++steps_ >= 2; }
    int GetKind() const override { return kind_; }
    bool GetDestination(HexCoord& out) const override
    {
        // Other kinds, the route move included, are built with NO_HEX; they return false and leave
        // out untouched.
        if (kind_ != UNIT_ACTION_MOVE)
            return false;
        out = destination_;
        return true;
    }

private:
    int kind_;
    HexCoord destination_;
    int steps_ = 0;
};

inline void InstallFuzzUnits()
{
    // The entry points outlive a single battle, so later inputs in the same process reuse them.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    UnitEntryPoints e;
    static int nextId = 1;
    e.createUnit = [](UnitType type, Team* team, int id) -> std::unique_ptr<Unit> {
        // An invalid type becomes a light tank, so the caller still gets a unit.
        if (!IsValidUnitType(type))
            type = UT_LIGHT_TANK;
        // Id 0 asks for a new number. The counter runs on across battles, so the number depends on
        // earlier inputs.
        return std::make_unique<FuzzUnit>(type, team, id ? id : nextId++);
    };
    e.moveAction = [](HexCoord h) -> std::unique_ptr<UnitAction> {
        return std::make_unique<FuzzAction>(UNIT_ACTION_MOVE, h);
    };
    e.routeMoveAction = [](const Route&) -> std::unique_ptr<UnitAction> {
        return std::make_unique<FuzzAction>(UNIT_ACTION_ROUTE_MOVE, NO_HEX);
    };
    e.loadCargoAction = [](Unit*) -> std::unique_ptr<UnitAction> {
        return std::make_unique<FuzzAction>(UNIT_ACTION_LOAD_CARGO, NO_HEX);
    };
    e.killAction = [](int) -> std::unique_ptr<UnitAction> {
        return std::make_unique<FuzzAction>(UNIT_ACTION_KILL, NO_HEX);
    };
    InstallUnitEntryPoints(e);
}

class FuzzGame : public GameHost
{
public:
    GameMode GetGameMode() const override { return mode; }
    float GetDeltaSeconds() const override { return 0.05f; }
    GameMode mode = GAME_MODE_CAMPAIGN;
};

struct FuzzBattle
{
    // The grid and the hosts are given pointers to costs and game, so both are declared before
    // level and list and are destroyed after them.
    TestCosts costs;
    FuzzGame game;
    std::unique_ptr<Level> level;
    std::unique_ptr<TeamList> list;

    FuzzBattle()
    {
        InstallFuzzUnits();
        costs.SetAll(1.0f);
        BattleHosts hosts;
        hosts.game = &game;
        level = std::make_unique<Level>(hosts);
        list = std::make_unique<TeamList>(hosts);
        level->GetHexGrid().SetCostProvider(&costs);
        // Static, so the map bytes are built once and shared by all battles in the process.
        static const std::vector<uint8_t> map = WriteMapFile(12, 16, 12, 2, [](int c, int r) {
            MapRecord m;
            if (c == 10 && r == 10) {
                m.objectKind = CELL_OBJECT_STRUCTURE;
                m.subType = 6;
                m.owner = 4;
            } else if (c == 3 && r == 3) {
                m.objectKind = CELL_OBJECT_UNIT_START;
                m.subType = UT_GENERAL;
                m.owner = 1;
            } else if (c == 12 && r == 8) {
                m.terrain = TERRAIN_SEA;
            }
            return m;
        });
        level->LoadLevelWithMap("Fuzz/NoSuchFolder", map);
        level->AttachTeamList(list.get());
    }
    ~FuzzBattle()
    {
        // Destroy runs while the level still exists, and the level is freed before the list
        // attached to it.
        list->Destroy();
        level.reset();
        list.reset();
    }
    static void Open(ScriptReader& reader, const uint8_t* data, size_t size)
    {
        reader.OpenBytes(std::span<const uint8_t>(data, size), "fuzz");
    }
};
