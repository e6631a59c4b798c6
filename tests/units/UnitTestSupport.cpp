/*
 * Builds and takes down a headless battle whose unit values are simple enough to predict. The
 * constructor loads the unit tables and installs the units host before it makes the level and the
 * team list, then attaches the list to the level; the destructor undoes these links before the
 * objects go. Frame moves the manual clock and updates the visuals, while Steps runs fixed steps
 * of the list and leaves the clock alone. Tables, materials and the installed host are
 * process-wide, so two battles alive at once would share them.
 */
#include "UnitTestSupport.h"

#include "battle/HexCell.h"
#include "render/MaterialTable.h"
#include "units/UnitResources.h"
#include "units/UnitTables.h"

namespace {

std::vector<std::string> Row(const char* name, std::vector<int> cells)
{
    std::vector<std::string> row{name};
    for (int c : cells)
        row.push_back(std::to_string(c));
    return row;
}

} // namespace

void LoadTestUnitTables()
{
    TableCellRows rows;
    // The header fills index 0, which puts the row of type t at index t.
    rows.push_back(Row("header", std::vector<int>(19, 0)));
    for (int t = UT_TROOPER; t <= UT_DOOR; ++t) {
        const bool infantry = IsInfantryType(t);
        const bool air = IsAirType(t);
        const bool sea = t == UT_FERRY || (t >= UT_SUBMARINE && t <= UT_AEGIS);
        // move, feature, feature2, raised, land, sea, shore, river, price, min, max, los,
        // fuel, ammo, steps, versus x4
        std::vector<int> c = {5, 2, 0, 1, 1, 0, 1, 0, 100 + t, 1, 1, 0, 60, 6, 10, 1, 1, 1, 1};
        // These blocks replace the whole row, so a later match wins over an earlier one and over
        // the vehicle defaults.
        if (infantry)
            c = {3, 2, 0, 1, 1, 0, 1, 2, 50 + t, 1, 1, 0, 0, 0, 15, 1, 1, 1, 1};
        if (air)
            c = {7, 1, 1, 1, 1, 1, 1, 1, 300 + t, 1, 1, 0, 40, 4, 10, 1, 1, 1, 1};
        if (sea)
            c = {5, 0, 0, 0, 0, 1, 0, 0, 400 + t, 1, 2, 0, 80, 6, 12, 1, 1, 1, 1};
        // Cell 8 is the price, as the name is added in front later; all the other door values are
        // zero.
        if (t == UT_DOOR)
            c = std::vector<int>(19, 0), c[8] = 99999;
        rows.push_back(Row("type", c));
    }
    GetUnitTables().LoadBasicParams(rows);
    TableCellRows damage;
    damage.push_back(Row("header", std::vector<int>(24, 0)));
    for (int a = UT_TROOPER; a <= UT_DOOR; ++a)
        damage.push_back(Row("type", std::vector<int>(24, 50)));
    GetUnitTables().LoadDamage(damage);
}

SceneNode* MakeTestPrototype(const char* name, const char* materialName)
{
    SceneNode* root = NodeInit(NodeTransform, name);
    SceneNode* body = NodeInit(NodeTransform, "body");
    if (materialName && *materialName)
        body->material = NewMaterial(materialName, 0, 0, 0, 0);
    AttachChild(root, body);
    return root;
}

UnitBattle::UnitBattle()
{
    // A GL test's engine brings its own table and frees it again.
    ownsMaterials_ = MaterialTableSize() == 0;
    if (ownsMaterials_)
        InitMaterials(4096);
    InstallUnitEntryPoints();
    LoadTestUnitTables();
    // The host is installed by address, so the destructor has to install null before this member
    // dies.
    InstallUnitsHost(&host);
    host.timer = &timer;
    world = std::unique_ptr<SceneNode>(NodeInit(NodeTransform, "MainWorld"));
    effects = std::unique_ptr<SceneNode>(NodeInit(NodeTransform, "MainExplosions"));
    game.world = world.get();
    game.effects = effects.get();
    hosts.game = &game;
    hosts.profile = &profile;
    level = std::make_unique<Level>(hosts);
    list = std::make_unique<TeamList>(hosts);
    level->AttachTeamList(list.get());
    for (int c = 0; c < 12; ++c)
        for (int r = 0; r < 12; ++r)
            SetTerrain(MakeHexCoord(c, r), TERRAIN_LAND);
    timer.TickTo(0.0);
}

UnitBattle::~UnitBattle()
{
    // Runs while the level and the installed host still exist; the list object itself is freed
    // later, with the members.
    list->Destroy();
    level->AttachTeamList(nullptr);
    level.reset();
    ReleaseUnitEffects();
    InstallUnitsHost(nullptr);
    ClearUnitTeamMaterialCache();
    if (ownsMaterials_)
        ShutdownMaterials();
}

UnitBase* UnitBattle::Spawn(int kind, UnitType type, HexCoord hex)
{
    const int id = TeamOf(kind).SpawnUnit(type, hex, 0, false, 1.0f);
    return static_cast<UnitBase*>(list->FindUnitById(id));
}

void UnitBattle::SetCurrent(int kind)
{
    // A team's slot is not its kind, so the team is found or made first and its slot is then
    // searched by address.
    Team& team = TeamOf(kind);
    for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot)
        if (list->GetTeam(slot) == &team)
            list->SetCurrentIndex(slot);
}

void UnitBattle::Frame(double milliseconds)
{
    // The clock moves before the update, so the visuals see the new time: the first default frame
    // runs at 20 ms.
    nowMs += milliseconds;
    timer.TickTo(nowMs);
    list->UpdateUnitVisuals();
}

void UnitBattle::Steps(int n)
{
    for (int i = 0; i < n; ++i)
        list->Step();
}
