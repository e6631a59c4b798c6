// The level: who is created with which units and cash, crater decals, map object lists, the
// presentation hooks and a saved battle's restore from a slot built by offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "LevelFixture.h"
#include "battle/MapObjectList.h"
#include "battle/SaveSlot.h"

namespace {

// Drives a Level through loading, team setup, craters, music, teardown and battle restore, then
// checks the teams, grid, structures and fakes it leaves behind. A test usually builds a
// LevelWorld, whose cell function gives the MapRecord for each column and row, and then calls
// either CreateTeams or RestoreFromSaveSlot on the loaded level, since a restore takes the place
// of the normal start. Restore tests fill a zeroed slot through SlotBuilder. The scene test wires
// up its own hosts, and its recording scene returns numbered nodes and batches so that calls can
// be matched by identity.
HexCoord H(int c, int r)
{
    return MakeHexCoord(c, r);
}

TEST(Level, LoadsHeadlessAndRefusesAMissingMap)
{
    LevelWorld w;
    ASSERT_TRUE(w.loaded);
    // There is no map model here, yet the structure manager and script set must exist, so the
    // battle rules can run with nothing to draw.
    EXPECT_EQ(w.level->GetMapScene(), nullptr);
    ASSERT_NE(w.level->GetStructureManager(), nullptr);
    ASSERT_NE(w.level->GetScriptSet(), nullptr);
    EXPECT_EQ(w.level->GetUnlockMask(), LEVEL_START_UNLOCKS);
    EXPECT_FLOAT_EQ(w.level->GetAiConfig(0), 0.4f);

    // This second level shares the first one's hosts but gets no valid map: three bytes cannot be
    // read as one, and the folder does not exist. After the failures it must still have no
    // structure manager.
    Level empty(w.Hosts());
    EXPECT_FALSE(empty.LoadLevelWithMap("x", std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(empty.LoadLevel("Tests/NoSuchFolder"));
    EXPECT_FALSE(LoadLevel(empty, "Tests/NoSuchFolder"));
    EXPECT_EQ(empty.GetStructureManager(), nullptr);
}

TEST(Level, WeatherFollowsTheTheme)
{
    const struct
    {
        int theme;
        bool rain, snow;
    } cases[] = {{0, true, false}, {1, true, false}, {2, false, false}, {3, false, true}, {4, false, false}};
    for (const auto& c : cases) {
        // The theme is fixed when the world is built, so each row needs a fresh one. Themes 2 and
        // 4 are dry but must still have a weather object.
        LevelWorld w(GAME_MODE_CAMPAIGN, LandCell, c.theme);
        ASSERT_NE(w.level->GetWeather(), nullptr);
        // The weather is made with the theme itself as its kind.
        EXPECT_EQ(w.level->GetWeather()->GetKind(), c.theme);
        EXPECT_EQ(w.level->GetWeather()->IsRain(), c.rain) << c.theme;
        EXPECT_EQ(w.level->GetWeather()->IsSnow(), c.snow) << c.theme;
    }
}

// Green and the enemy both get a start, with different unit types, so a test can tell by hex and
// by type whose start was used. Other cells are plain default records.
MapRecord SkirmishCells(int c, int r)
{
    if (c == 3 && r == 3)
        return UnitStart(UT_LIGHT_TANK, TEAM_GREEN);
    if (c == 20 && r == 20)
        return UnitStart(UT_GRUNT, TEAM_ENEMY);
    if (c == 8 && r == 8)
        return StructureCell(STRUCTURE_RADIO, TEAM_GREEN);
    if (c == 2 && r == 2)
        return UnitStart(UT_TROOPER, TEAM_BLUE);
    return MapRecord();
}

TEST(Level, SkirmishEnemyTakesGreensStartsAndStructures)
{
    LevelWorld w(GAME_MODE_SKIRMISH, SkirmishCells);
    // Must be set before CreateTeams, which hands the cash out: blue gets the first entry, 1000,
    // and the enemy the second, 800.
    w.hosts.profile.cash = {1000, 800, 0, 0};
    w.level->CreateTeams(*w.list);
    EXPECT_NE(w.list->FindTeam(TEAM_BLUE), nullptr);
    EXPECT_EQ(w.list->FindTeam(TEAM_GREEN), nullptr);
    Team* enemy = w.list->FindTeam(TEAM_ENEMY);
    ASSERT_NE(enemy, nullptr);
    Unit* tank = enemy->FindUnitAt(H(3, 3));
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(tank->GetType(), UT_LIGHT_TANK);
    EXPECT_EQ(w.list->FindUnitAt(H(20, 20)), nullptr); // the map's own enemy starts stay unused
    EXPECT_EQ(w.level->GetStructureManager()->FindAt(H(8, 8))->GetTeam(), TEAM_ENEMY);
    // A start that has spawned its unit is wiped from the cell, so it cannot spawn a second time.
    EXPECT_EQ(w.level->GetHexGrid().GetCell(H(3, 3))->objectKind, CELL_OBJECT_NONE);
    EXPECT_EQ(w.list->FindTeam(TEAM_BLUE)->GetCash(), 1000);
    EXPECT_EQ(enemy->GetCash(), 800);
    EXPECT_FALSE(w.list->IsSettingUp());
}

// The grid's own spawn takes the game mode from the team's game.
TEST(Level, GridSpawnsStartUnitsForTheTeamsMode)
{
    LevelWorld w(GAME_MODE_SKIRMISH, SkirmishCells);
    // The team has to exist first, because the spawn takes the team to fill as its argument.
    // CreateTeams is not called, so this covers the grid's part alone.
    Team* enemy = w.list->FindOrCreateTeam(TEAM_ENEMY);
    ASSERT_NE(enemy, nullptr);
    w.level->GetHexGrid().SpawnStartUnits(*enemy);
    ASSERT_NE(enemy->FindUnitAt(H(3, 3)), nullptr);
    EXPECT_EQ(enemy->FindUnitAt(H(3, 3))->GetType(), UT_LIGHT_TANK);
    EXPECT_EQ(w.list->FindUnitAt(H(20, 20)), nullptr);
    EXPECT_EQ(w.level->GetHexGrid().GetCell(H(3, 3))->objectKind, CELL_OBJECT_NONE);
    // Only starts that were used are wiped; the enemy's own start is passed over in a skirmish and
    // keeps its mark.
    EXPECT_EQ(w.level->GetHexGrid().GetCell(H(20, 20))->objectKind, CELL_OBJECT_UNIT_START);
}

MapRecord CampaignCells(int c, int r)
{
    if (c == 20 && r == 20)
        return UnitStart(UT_GRUNT, TEAM_ENEMY);
    // The door is a feature on the map, not a unit start, but it must still become a UT_DOOR unit
    // of its owner. Unlike a start, the cell keeps its subtype afterwards.
    if (c == 5 && r == 6) {
        MapRecord m;
        m.objectKind = CELL_OBJECT_FEATURE;
        m.subType = FEATURE_DOOR_PLACE;
        m.owner = TEAM_ENEMY;
        return m;
    }
    return MapRecord();
}

TEST(Level, CampaignMakesOnlyTheSidesTheMapHasAndBlue)
{
    LevelWorld w(GAME_MODE_CAMPAIGN, CampaignCells);
    w.level->CreateTeams(*w.list);
    // No cell names green, so that side is not made. No cell names blue either, yet blue must
    // exist.
    EXPECT_EQ(w.list->FindTeam(TEAM_GREEN), nullptr);
    ASSERT_NE(w.list->FindTeam(TEAM_BLUE), nullptr);
    ASSERT_NE(w.list->FindTeam(TEAM_ENEMY), nullptr);
    EXPECT_EQ(w.list->FindTeam(TEAM_NEUTRAL), nullptr);
    EXPECT_EQ(w.list->FindTeam(TEAM_BLUE)->GetCash(), 700);
    EXPECT_EQ(w.list->FindTeam(TEAM_ENEMY)->GetCash(), 300);
    Unit* door = w.list->FindTeam(TEAM_ENEMY)->FindUnitAt(H(5, 6));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->GetType(), UT_DOOR);
    EXPECT_EQ(w.level->GetHexGrid().GetCell(H(5, 6))->subType, FEATURE_DOOR_PLACE);
}

TEST(Level, DecalRectanglesFromTheAtlasCell)
{
    // Quarter-size cells, four to a row: set A in the lower half of the texture, set B in the
    // upper. A cell above 7 (from a damaged save, say) stays inside its set's half.
    const struct
    {
        int cell;
        bool setA;
        float u, v;
    } cases[] = {
        {0, true, 0.0f, 0.5f},  {3, true, 0.75f, 0.5f},   {4, true, 0.0f, 0.75f},    {6, true, 0.5f, 0.75f},
        {0, false, 0.0f, 0.0f}, {2, false, 0.5f, 0.0f},   {5, false, 0.25f, 0.25f},  {7, false, 0.75f, 0.25f},
        {9, true, 0.25f, 0.5f}, {14, false, 0.5f, 0.25f}, {255, true, 0.75f, 0.75f},
    };
    // Worked through for cell 6 of set A: column 6 % 4 = 2 gives u 0.5, and row 1 gives v 0.5 +
    // 0.25 = 0.75. Out-of-range cells wrap by eights, so 9 acts as 1, 14 as 6 and 255 as 7.
    for (const auto& c : cases) {
        DecalRect r = CraterDecalRect(c.cell, c.setA);
        EXPECT_FLOAT_EQ(r.u, c.u) << c.cell << " " << c.setA;
        EXPECT_FLOAT_EQ(r.v, c.v) << c.cell << " " << c.setA;
        EXPECT_FLOAT_EQ(r.w, 0.25f) << c.cell;
        EXPECT_FLOAT_EQ(r.h, 0.25f) << c.cell;
    }
}

TEST(Level, SeventeenthCraterReplacesTheOldest)
{
    LevelWorld w;
    for (int i = 0; i < 17; ++i) {
        // An untouched slot also reads time 0, so a crater placed at clock 0 must still count as
        // taken. If it did not, the crater for i = 1 could land in slot 0 and the x values checked
        // below would no longer match their slots.
        w.game.now = i == 0 ? 0.0f : 10.0f + float(i); // the first one placed before the clock ran
        w.level->AddCraterDecal(0, Vec3{float(i), 0.0f, 0.0f});
    }
    // Craters 0 to 15 fill the slots in order; the last, i = 16 at time 10 + 16 = 26, goes into
    // slot 0, which held the oldest.
    EXPECT_FLOAT_EQ(w.level->GetDecal(false, 0).position.x, 16.0f);
    EXPECT_FLOAT_EQ(w.level->GetDecal(false, 0).time, 26.0f);
    for (int i = 1; i < CRATER_DECAL_SLOTS; ++i)
        EXPECT_FLOAT_EQ(w.level->GetDecal(false, i).position.x, float(i));
    for (int i = 0; i < CRATER_DECAL_SLOTS; ++i) {
        EXPECT_EQ(w.level->GetDecal(true, i).time, 0.0f); // set A untouched
        EXPECT_GE(w.level->GetDecal(false, i).angle, 0.0f);
        EXPECT_LE(w.level->GetDecal(false, i).angle, 360.0f);
        EXPECT_LT(w.level->GetDecal(false, i).atlasCell, 8);
    }
    // The clock still reads 26, so a placed decal shows a nonzero time. Kind 1 goes to set A,
    // while the out-of-range kind 7 must not take set A's next slot.
    w.level->AddCraterDecal(1, Vec3{});
    w.level->AddCraterDecal(7, Vec3{});
    EXPECT_NE(w.level->GetDecal(true, 0).time, 0.0f);
    EXPECT_EQ(w.level->GetDecal(true, 1).time, 0.0f);
}

TEST(Level, MapObjectListsStayWithinTheirSides)
{
    LevelWorld w;
    w.Spawn(TEAM_BLUE, UT_TROOPER, 1, 1);
    w.Spawn(TEAM_BLUE, UT_GRUNT, 2, 1);
    w.Spawn(TEAM_BLUE, UT_TROOPER, 3, 1);
    MapObjectList l;
    l.AddUnitsOfType(w.list.get(), UT_TROOPER, TEAM_GREEN);
    EXPECT_EQ(l.GetCount(), 0);
    l.AddUnitsOfType(w.list.get(), UT_TROOPER, TEAM_BLUE);
    ASSERT_EQ(l.GetCount(), 2);
    // The grunt between the two troopers is skipped and the order of spawning is kept, so entry 1
    // is the trooper at column 3.
    EXPECT_EQ(l.GetHex(1), H(3, 1));
    EXPECT_EQ(l.GetKind(0), MAP_OBJECT_UNIT);
    // Two entries are already in the list, and adding goes on past its capacity. The surplus must
    // be dropped without writing beyond the array.
    for (int i = 0; i < 200; ++i)
        l.AddHex(i % 40, 2);
    EXPECT_EQ(l.GetCount(), MAP_OBJECT_LIST_SIZE);
    // An index past the end answers null instead of reading outside the list.
    EXPECT_EQ(l.GetUnit(500), nullptr);
    l.Clear();
    EXPECT_EQ(l.GetCount(), 0);
}

TEST(Level, MusicAndTeardown)
{
    LevelWorld w;
    w.level->StartMusic();
    EXPECT_EQ(w.extra.music, std::vector<int>{0});
    w.level->Step();
    w.level->Draw();
    w.level->SetTreeTopsFlag(true);
    w.level->Destroy();
    // A second Destroy must do nothing more, which the single music fade below confirms.
    w.level->Destroy();
    EXPECT_EQ(w.extra.fades, 1);
    // The list no longer reaches into the level.
    EXPECT_EQ(w.list->GetStructures(), nullptr);
    EXPECT_EQ(w.list->GetGrid(), nullptr);
    EXPECT_FALSE(w.list->IsAnyScriptRunning());
    EXPECT_TRUE(w.list->GetBuyableTest() == nullptr);
}

// ---- Saved battles ---------------------------------------------------------------------------

struct SlotBuilder
{
    // A full slot of zeros, so a test writes only the fields it cares about and the rest read as
    // 0.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(SAVE_SLOT_SIZE, 0);
    void I32(size_t at, int32_t v) { StoreU32LE(&bytes[at], uint32_t(v)); }
    void F32(size_t at, float v)
    {
        // The bits are copied as they are, so a NaN reaches the slot unchanged.
        uint32_t u;
        std::memcpy(&u, &v, 4);
        StoreU32LE(&bytes[at], u);
    }
    void Team(int t, int kind, int live, int cash, int kills)
    {
        // The team fields are parallel arrays of 4-byte values. Here t is the position in the
        // slot, not the side; the side is the kind stored in the first array.
        I32(SaveSlotOffset::TEAM_KINDS + 4 * t, kind);
        I32(SaveSlotOffset::TEAM_LIVE_UNITS + 4 * t, live);
        I32(SaveSlotOffset::TEAM_CASH + 4 * t, cash);
        I32(SaveSlotOffset::TEAM_KILLS + 4 * t, kills);
    }
    // type, id, hex, facing, cargo, carrier, health, move points, hold, promotion, attacks,
    // kills, fuel, ammo, airborne at offsets 0..56.
    void Unit(int t, int u, int type, int id, HexCoord hex, int facing = 2, int cargo = 0, int carrier = 0,
              float health = 0.5f, float move = 3.0f, int hold = 0, int airborne = 0)
    {
        // The index u picks the record directly, so a test can leave gaps between units.
        size_t at = SaveSlotOffset::UnitRecord(t, u);
        I32(at + 0, type);
        I32(at + 4, id);
        I32(at + 8, int32_t(hex.Pack()));
        I32(at + 12, facing);
        I32(at + 16, cargo);
        I32(at + 20, carrier);
        F32(at + 24, health);
        F32(at + 28, move);
        I32(at + 32, hold);
        // From here to ammo the values are fixed, and they differ from one another, so a
        // promotion, kill or ammo count read from another of these offsets fails the restore test.
        I32(at + 36, 2);
        I32(at + 40, 1);
        I32(at + 44, 5);
        F32(at + 48, 40.0f);
        I32(at + 52, 7);
        I32(at + 56, airborne);
    }
};

// Both cells are there to be overruled by the slot: the grunt must not spawn, and the neutral
// radio must change hands.
MapRecord OneBlueStart(int c, int r)
{
    if (c == 4 && r == 4)
        return UnitStart(UT_GRUNT, TEAM_BLUE);
    if (c == 10 && r == 10)
        return StructureCell(STRUCTURE_RADIO, TEAM_NEUTRAL);
    return MapRecord();
}

TEST(Level, RestoresTeamsUnitsLinksAndOwnersFromASlot)
{
    LevelWorld w(GAME_MODE_CAMPAIGN, OneBlueStart);
    SlotBuilder s;
    s.I32(SaveSlotOffset::TEAM_COUNT, 2);
    // Three live units, with record 1 left empty. The empty record does not use up the count, so
    // records 0, 2 and 3 are restored and record 4 is not.
    s.Team(0, TEAM_BLUE, 3, 1200, 4);
    // The skyhook names 32 as its cargo and the trooper below names 31 as its carrier, so the link
    // is stored on both sides and both stand on the same hex.
    s.Unit(0, 0, UT_SKYHOOK, 31, H(6, 6), 1, 32, 0, 0.5f, 3.0f, 0, 1);
    s.Unit(0, 2, UT_TROOPER, 32, H(6, 6), 9, 0, 31, std::numeric_limits<float>::quiet_NaN());
    s.Unit(0, 3, UT_GRUNT, 33, H(7, 7));
    s.Unit(0, 4, UT_GRUNT, 34, H(8, 7)); // beyond the live count
    s.Team(1, TEAM_ENEMY, 1, 50, 0);
    s.Unit(1, 0, UT_GRUNT, 40, H(12, 12), 0, 0, 0, 1.0f, 1.0f, 1);
    // A structure record starts with type, owner and packed hex. The hex is that of the map's
    // radio, which is how the new owner is checked below.
    size_t st = SaveSlotOffset::StructureRecord(0);
    s.I32(st, STRUCTURE_RADIO);
    s.I32(st + 4, TEAM_ENEMY);
    s.I32(st + 8, int32_t(H(10, 10).Pack()));

    ASSERT_TRUE(w.level->RestoreFromSaveSlot(*w.list, s.bytes));
    EXPECT_EQ(w.list->FindUnitAt(H(4, 4)), nullptr); // start units do not spawn
    Team* blue = w.list->FindTeam(TEAM_BLUE);
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->GetCash(), 1200);
    EXPECT_EQ(blue->GetKillCount(), 4);
    EXPECT_NE(blue->FindUnitById(33), nullptr);
    EXPECT_EQ(blue->FindUnitById(34), nullptr);
    FakeUnit* hook = AsFake(blue->FindUnitById(31));
    FakeUnit* cargo = AsFake(blue->FindUnitById(32));
    ASSERT_TRUE(hook && cargo);
    EXPECT_EQ(hook->Fields().cargoId, 32);
    EXPECT_EQ(cargo->Fields().carrierId, 31);
    // Restoring the link must also put the cargo into its hanging pose, once and with no other
    // action.
    EXPECT_EQ(cargo->actions, std::vector<std::string>{"dangle"});
    EXPECT_EQ(cargo->GetFacing(), 0);    // facing 9 reads 0
    EXPECT_EQ(cargo->GetHealth(), 0.0f); // NaN reads 0
    EXPECT_FLOAT_EQ(hook->GetMovePoints(), 3.0f);
    EXPECT_EQ(hook->Fields().ammo, 7);
    EXPECT_EQ(hook->Fields().promotion, 2);
    EXPECT_EQ(hook->Fields().kills, 5);
    EXPECT_TRUE(hook->IsAirborne());
    EXPECT_EQ(w.level->GetStructureManager()->FindAt(H(10, 10))->GetTeam(), TEAM_ENEMY);
}

TEST(Level, DamagedSlotsNeverLinkBadlyOrCrash)
{
    LevelWorld w;
    SlotBuilder s;
    // The count is far above the two teams written here, and the 48 live units below exceed the
    // four records filled in. Neither number may steer the restore into reading outside the slot.
    s.I32(SaveSlotOffset::TEAM_COUNT, 99);
    s.Team(0, TEAM_BLUE, 48, 0, 0);
    s.Unit(0, 0, UT_APC, 1, H(3, 3), 0, 1);          // carries itself
    s.Unit(0, 1, UT_APC, 2, H(4, 4), 0, 3);          // 2 carries 3 ...
    s.Unit(0, 2, UT_APC, 3, H(4, 4), 0, 2);          // ... and 3 carries 2
    s.Unit(0, 3, UT_GRUNT, 4, MakeHexCoord(60, 90)); // off the map
    s.Team(1, 7, 1, 0, 0);                           // kind 7
    s.Unit(1, 0, UT_GRUNT, 5, H(5, 5));
    ASSERT_TRUE(w.level->RestoreFromSaveSlot(*w.list, s.bytes));
    Unit* one = w.list->FindUnitById(1);
    ASSERT_NE(one, nullptr);
    // A unit that names itself as cargo is kept, but the link is dropped.
    EXPECT_EQ(one->Fields().cargoId, 0);
    Unit* two = w.list->FindUnitById(2);
    Unit* three = w.list->FindUnitById(3);
    ASSERT_TRUE(two && three);
    // At least one direction of the loop has to be cut. With both links in place, following
    // carriers upwards would never end.
    EXPECT_FALSE(two->GetCarrier() && three->GetCarrier());
    EXPECT_EQ(w.list->FindUnitById(4), nullptr);
    // Kind 7 is no side, so the unit stored under it is not restored.
    EXPECT_EQ(w.list->FindUnitById(5), nullptr);
    (void)two->IsAirborne();

    // One byte too few refuses the whole slot, before any team has been made.
    std::vector<uint8_t> shortSlot(SAVE_SLOT_SIZE - 1, 0);
    LevelWorld w2;
    EXPECT_FALSE(w2.level->RestoreFromSaveSlot(*w2.list, shortSlot));
    EXPECT_EQ(w2.list->FindTeam(TEAM_BLUE), nullptr);
}

TEST(Level, HeldUnitsOfAComputerSideStayHeld)
{
    LevelWorld w;
    SlotBuilder s;
    s.I32(SaveSlotOffset::TEAM_COUNT, 1);
    s.Team(0, TEAM_ENEMY, 1, 0, 0);
    // The last argument but one here is the hold field, set to 1. The restore has to pass it on to
    // the side's computer player under the unit's id, 40.
    s.Unit(0, 0, UT_GRUNT, 40, H(12, 12), 0, 0, 0, 1.0f, 1.0f, 1);
    ASSERT_TRUE(w.level->RestoreFromSaveSlot(*w.list, s.bytes));
    // The cast holds because the fixture's computer players are FakeAiPlayer objects; a null
    // pointer stays null through it, so the check that follows still works.
    auto* ai = static_cast<FakeAiPlayer*>(w.list->FindTeam(TEAM_ENEMY)->GetAiPlayer());
    ASSERT_NE(ai, nullptr);
    EXPECT_TRUE(ai->IsUnitHeld(40));
}

} // namespace

namespace {

// A scene that hands out numbered nodes and batches and records the calls.
class RecordingLevelScene : public LevelSceneHost
{
public:
    SceneNode* LoadMapModel(std::string_view folder) override
    {
        folders.emplace_back(folder);
        return RecordingScene::Node(1);
    }
    SceneNode* FindNode(SceneNode* root, std::string_view name) override
    {
        // Finds the tree tops only under the map's own root, so a search from another node or for
        // another name gets null.
        return root == RecordingScene::Node(1) && name == "MapTopTree" ? RecordingScene::Node(2) : nullptr;
    }
    void SetSubtreeEnabled(SceneNode* node, bool on) override { enabled.push_back({node, on}); }
    // Different numbers for the two batches let the test see which one was filled, queued or
    // destroyed.
    int MakeDecalBatch(bool craters) override { return craters ? 11 : 12; }
    void ClearBatch(int batch) override { cleared.push_back(batch); }
    void AddParticleRect(int batch, const Vec3& p, float angle, float u, float v, float w, float h) override
    {
        (void)angle;
        rects.push_back({batch, p.x, u, v, w, h});
    }
    void QueueBatch(int batch, RenderItems*) override { queued.push_back(batch); }
    void DestroyBatch(int batch) override { destroyedBatches.push_back(batch); }
    SceneNode* CloneFlareMarker(const Vec3& position) override
    {
        markerAt = position;
        return RecordingScene::Node(3);
    }
    void DestroyMapNode(SceneNode* node) override { destroyedNodes.push_back(node); }
    const LineOfFireProvider* SetLineOfFireScene(SceneNode* map) override
    {
        lineOfFire.push_back(map);
        // Null means no line-of-fire provider, and the level must load with that.
        return nullptr;
    }

    struct Rect
    {
        int batch;
        float x, u, v, w, h;
    };
    std::vector<std::string> folders;
    std::vector<std::pair<SceneNode*, bool>> enabled;
    std::vector<int> cleared, queued, destroyedBatches;
    std::vector<Rect> rects;
    Vec3 markerAt;
    std::vector<SceneNode*> destroyedNodes, lineOfFire;
};

class WorldGame : public ClockGame
{
public:
    // A world node that is not null, so the level has somewhere to put its map model, batches and
    // marker.
    SceneNode* GetWorldScene() const override { return RecordingScene::Node(99); }
};

TEST(Level, SceneWorkGoesThroughTheHostWhenThereIsAWorld)
{
    // The level keeps using these objects through the hosts, so they are declared before it and
    // are destroyed after it.
    FakeUnitFactory factory;
    WorldGame game;
    RecordingLevelScene scene;
    BattleHosts hosts;
    hosts.game = &game;
    hosts.levelScene = &scene;
    TestCosts costs;
    costs.SetAll(1.0f);
    Level level(hosts);
    level.GetHexGrid().SetCostProvider(&costs);
    ASSERT_TRUE(level.LoadLevelWithMap("Maps/Here", WriteMapFile(12, HEX_COLUMNS, HEX_ROWS, 2, LandCell)));
    EXPECT_EQ(scene.folders, std::vector<std::string>{"Maps/Here"});
    EXPECT_EQ(level.GetMapScene(), RecordingScene::Node(1));
    ASSERT_EQ(scene.lineOfFire.size(), 1u);
    EXPECT_EQ(scene.lineOfFire[0], RecordingScene::Node(1));

    ScriptReader r;
    // Two tiles are named, C5 for any unit and D6 for the general. The marker is expected on C5.
    OpenText(r, "[WIN]\nWLC_NO_ENEMY_HQ\nWLC_REACHTILE_ANY,C5\nWLC_REACHTILE_GENERAL,D6\n[ENDWIN]\n");
    level.LoadMissionFrom(r);
    HexCoord c5;
    ASSERT_TRUE(ParseHexCoord("C5", c5));
    EXPECT_EQ(level.GetReachTileMarker(), RecordingScene::Node(3));
    Vec3 at = level.GetHexGrid().HexToWorldAtLevel(c5);
    EXPECT_FLOAT_EQ(scene.markerAt.x, at.x);
    EXPECT_FLOAT_EQ(scene.markerAt.z, at.z);

    level.SetTreeTopsFlag(false);
    ASSERT_EQ(scene.enabled.size(), 1u);
    EXPECT_EQ(scene.enabled[0].first, RecordingScene::Node(2));

    // Moves the clock off 0, the time that an unused decal slot reads.
    game.now = 5.0f;
    level.AddCraterDecal(1, Vec3{1.0f, 0.0f, 0.0f});
    level.AddCraterDecal(0, Vec3{2.0f, 0.0f, 0.0f});
    level.Draw();
    // Both craters share batch 11, which is cleared once and queued once per draw. Set A's
    // rectangle is added before set B's.
    EXPECT_EQ(scene.cleared, std::vector<int>{11});
    EXPECT_EQ(scene.queued, std::vector<int>{11});
    ASSERT_EQ(scene.rects.size(), 2u);
    // The expected rectangle is worked out from the cell the level stored, since the test does not
    // choose which picture a crater gets.
    DecalRect a = CraterDecalRect(level.GetDecal(true, 0).atlasCell, true);
    DecalRect b = CraterDecalRect(level.GetDecal(false, 0).atlasCell, false);
    EXPECT_FLOAT_EQ(scene.rects[0].x, 1.0f);
    EXPECT_FLOAT_EQ(scene.rects[0].v, a.v);
    EXPECT_FLOAT_EQ(scene.rects[1].x, 2.0f);
    EXPECT_FLOAT_EQ(scene.rects[1].u, b.u);
    EXPECT_FLOAT_EQ(scene.rects[1].v, b.v);

    level.Destroy();
    EXPECT_EQ(scene.destroyedBatches, (std::vector<int>{11, 12}));
    // The flare marker goes first and the map model after it.
    EXPECT_EQ(scene.destroyedNodes,
              (std::vector<SceneNode*>{RecordingScene::Node(3), RecordingScene::Node(1)}));
    // The last call must pass null, so that line-of-fire tests let go of the map node that was
    // destroyed.
    EXPECT_EQ(scene.lineOfFire.back(), nullptr);
}

} // namespace
