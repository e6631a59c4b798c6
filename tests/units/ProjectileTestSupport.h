// A small battle for the projectile tests: a units' host that records the sounds and owns the
// projectiles, a game host with a world scene (or none), a team list on a blank map, and units
// that record what the projectiles do to them, each step numbered by the fixture.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/BattleHosts.h"
#include "battle/HexGrid.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "scene/SceneNode.h"
#include "units/ProjectileManager.h"
#include "units/UnitBase.h"
#include "units/UnitsHost.h"

namespace projtest {

struct SoundEvent
{
    int step;
    int id;
};

class RecordingUnitsHost : public UnitsHost
{
public:
    RecordingUnitsHost() { InstallUnitsHost(this); }
    ~RecordingUnitsHost() override
    {
        projectiles.Clear();
        InstallUnitsHost(nullptr);
    }
    ProjectileManager* GetProjectiles() const override { return &projectiles; }
    UnitSoundHandle PlayLevelSound(int id, bool loop) override
    {
        EXPECT_FALSE(loop);
        sounds.push_back({*clock, id});
        return 0;
    }
    std::vector<int> SoundIds() const
    {
        std::vector<int> ids;
        for (const SoundEvent& s : sounds)
            ids.push_back(s.id);
        return ids;
    }

    mutable ProjectileManager projectiles;
    std::vector<SoundEvent> sounds;
    const int* clock = nullptr;
};

class WorldGame : public GameHost
{
public:
    SceneNode* GetWorldScene() const override { return world; }
    SceneNode* world = nullptr;
};

struct Hit
{
    int step;
    float damage;
    int attackerId;
};

// A unit of the units' classes that records its hits, shots fired and cowers, and deals a fixed
// damage.
class RecordingUnit : public UnitBase
{
public:
    RecordingUnit(UnitType type, bool infantry, float damage, const int* clock)
        : UnitBase(nullptr), type_(type), infantry_(infantry), damage_(damage), clock_(clock)
    {
    }
    UnitType GetType() const override { return type_; }
    bool IsInfantry() const override { return infantry_; }
    float GetAttackDamage(const Unit& target) const override
    {
        (void)target;
        return damage_;
    }
    void TakeDamage(float damage, Unit* attacker) override
    {
        hits.push_back({*clock_, damage, attacker ? attacker->GetId() : 0});
        if (dieOnHit)
            SetState(UNIT_DYING);
    }
    void OnWeaponFired() override { fired.push_back(*clock_); }
    void Cower(Unit* attacker) override { cowers.push_back(attacker ? attacker->GetId() : 0); }

    std::vector<Hit> hits;
    std::vector<int> fired;
    std::vector<int> cowers;
    bool dieOnHit = false;

private:
    UnitType type_;
    bool infantry_;
    float damage_;
    const int* clock_;
};

// Two sides on a blank map with a world scene (withScene false: none, as in a headless battle).
class ProjectileBattle
{
public:
    explicit ProjectileBattle(bool withScene = true)
    {
        host.clock = &step;
        if (withScene)
            game.world = NodeInit(NodeTransform, "MainWorld");
        hosts.game = &game;
        list = std::make_unique<TeamList>(hosts);
        list->SetGrid(&grid);
        grid.SetTeamList(list.get());
        list->FindOrCreateTeam(TEAM_BLUE);
        list->FindOrCreateTeam(TEAM_GREEN);
    }
    ~ProjectileBattle()
    {
        // Projectiles go before the teams they name and the scene their nodes hang under.
        host.projectiles.Clear();
        list->Destroy();
        delete game.world;
    }
    ProjectileBattle(const ProjectileBattle&) = delete;
    ProjectileBattle& operator=(const ProjectileBattle&) = delete;

    RecordingUnit& Spawn(int kind, UnitType type, int column, int row, bool infantry = false,
                         float damage = 0.6f)
    {
        auto unit = std::make_unique<RecordingUnit>(type, infantry, damage, &step);
        unit->Fields().id = nextId++;
        RecordingUnit* u = unit.get();
        Team* team = list->FindTeam(kind);
        EXPECT_NE(team->AddUnit(std::move(unit)), nullptr);
        u->SetHex(MakeHexCoord(column, row));
        return *u;
    }
    // Removes a unit from its team for good, as RemoveDeadUnits would.
    void Remove(RecordingUnit& unit)
    {
        unit.SetState(UNIT_DEAD);
        unit.GetTeam()->RemoveDeadUnits();
    }
    ProjectileManager& Projectiles() { return host.projectiles; }
    // One fixed step of the projectiles, numbered from 1.
    void StepOnce()
    {
        ++step;
        host.projectiles.Step();
    }
    // Steps until nothing flies (at most the limit); the number of steps taken.
    int RunUntilIdle(int limit = 400)
    {
        int n = 0;
        while (host.projectiles.IsBusy() && n < limit) {
            StepOnce();
            ++n;
        }
        return n;
    }

    int step = 0;
    RecordingUnitsHost host;
    WorldGame game;
    BattleHosts hosts;
    HexGrid grid;
    std::unique_ptr<TeamList> list;
    int nextId = 100;
};

// A launch transform at the point, looking along the direction.
inline Matrix4 LaunchAt(const Vec3& point, const Vec3& forward)
{
    Matrix4 m;
    m.SetIdentity();
    m.SetFromDirection(forward);
    m.row[3].Assign(point);
    return m;
}

} // namespace projtest
