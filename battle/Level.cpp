// Loading, stepping and tearing down one battle; the mission's conditions and the crater decals.
#include "battle/Level.h"

#include <cmath>
#include <limits>

#include "battle/LevelParts.h"
#include "battle/MapObjectList.h"
#include "battle/MissionScript.h"
#include "battle/SaveSlot.h"
#include "battle/StructureManager.h"
#include "battle/TeamList.h"
#include "battle/UnitServices.h"
#include "core/AsciiText.h"
#include "core/RandomStream.h"
#include "core/ScriptReader.h"

namespace {

// A placed decal's time is never 0, which marks an empty slot: a clock that has not started
// yet (a headless battle) would otherwise lose every decal.
constexpr float kEarliestDecalTime = 1.0e-6f;

// RestoreFromSaveSlot reads the cargo link of a saved unit only when its type is one of these
// three; a cargo id in another unit's record is ignored.
bool IsCarrierType(int type)
{
    return type == UT_FERRY || type == UT_SKYHOOK || type == UT_APC;
}

// Casting a double outside the int range is undefined in C++, so the limits are tested before the
// cast. A mission value of 3e9 becomes 2147483647, and 2.9 is cut to 2.
int ClampToInt(double v)
{
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}

} // namespace

// The low two bits of the cell pick the column and the third bit the row, in steps of a quarter of
// the texture. Cell 6 of set A gives u = 2 * 0.25 = 0.5 and v = 0.25 + 0.5 = 0.75; in set B the
// same cell has v = 0.25.
DecalRect CraterDecalRect(int atlasCell, bool setA)
{
    return {float(atlasCell & 3) * 0.25f, float((atlasCell >> 2) & 1) * 0.25f + (setA ? 0.5f : 0.0f), 0.25f,
            0.25f};
}

Level::Level(const BattleHosts& hosts) : hosts_(hosts), grid_(std::make_unique<HexGrid>())
{
    for (int k = 0; k < AI_CONFIG_KEYS; ++k)
        aiConfig_[k] = GetDefaultAiConfig(k);
    // These three parts are made before any map is loaded. Destroy frees them, so
    // ReleaseLoadedLevel has to make the same three again; a part added here belongs there too.
    LevelPartsMaker& parts = hosts_.LevelParts();
    floatingText_ = parts.MakeFloatingText();
    fader_ = parts.MakeSceneryFader();
    helpIcons_ = parts.MakeHelpIcons(*this);
    ClearTeamMaterialCache();
}

Level::~Level()
{
    Destroy();
}

// Takes the level apart so that whatever points at something is cleared before the thing itself
// goes. The order of the steps matters more than it seems, above all around the team list and the
// map scene.
void Level::Destroy()
{
    // The flag makes a second call, such as the destructor's after an explicit Destroy, do
    // nothing. LoadAfterMap clears it again, so a reloaded level can be torn down once more.
    if (destroyed_)
        return;
    destroyed_ = true;
    LevelSceneHost& scene = hosts_.LevelScene();
    // Fixture units (the gates) hang their models under the map scene, which goes with the
    // level; the units keep their models and free them themselves.
    if (teams_ && mapScene_)
        scene.DetachUnitModels(mapScene_, *teams_);
    // Clearing the links needs the grid and the structures still alive, and it sets teams_ to
    // null. So it comes after the unit models are detached, which needs the list, and before
    // structures_ is reset.
    AttachTeamList(nullptr);
    floatingText_.reset();
    fader_.reset();
    helpIcons_.reset();
    if (structures_)
        structures_->Destroy();
    structures_.reset();
    scene.DestroyBatch(craterBatch_);
    scene.DestroyBatch(shadowBatch_);
    // DrawCraterDecals takes a batch id of 0 as nothing to draw, so a Draw after this point does
    // not touch a freed batch.
    craterBatch_ = shadowBatch_ = 0;
    if (marker_)
        scene.DestroyMapNode(marker_);
    marker_ = nullptr;
    weather_.reset();
    // The grid object stays (the team list may still point at it); its cells go, and with
    // them every trigger naming a script.
    grid_->ClearCells();
    scripts_.reset();
    if (mapScene_) {
        // The grid lets go of the scene's line-of-fire test before the map node behind it is
        // destroyed. A provider that someone else has put on the grid since then is left in place.
        if (sceneLineOfFire_ && grid_->GetLineOfFire() == sceneLineOfFire_)
            grid_->SetLineOfFire(nullptr);
        sceneLineOfFire_ = nullptr;
        scene.SetLineOfFireScene(nullptr);
        scene.DestroyMapNode(mapScene_);
    }
    mapScene_ = nullptr;
    // The node was found inside the map scene, so the pointer is dropped together with it.
    treeTop_ = nullptr;
    hosts_.Music().FadeOutMusic();
}

void Level::ReleaseLoadedLevel()
{
    // A level that holds a battle lets it go whole, as Destroy takes it, before the next one
    // loads: nothing of it (its map node, its structures' materials) is left behind or lost
    // track of. Only a load makes structures. The team list stays attached.
    if (structures_) {
        // Destroy sets teams_ to null through AttachTeamList. The pointer is put back bare,
        // without its links; LoadAfterMap wires it again once the new structures exist.
        TeamList* list = teams_;
        Destroy();
        teams_ = list;
    }
    // On the first load nothing has been destroyed, and the parts made by the constructor are
    // still unused, so they are kept.
    if (!destroyed_)
        return;
    // What the level was made with goes with Destroy; a level loaded again gets it afresh.
    LevelPartsMaker& parts = hosts_.LevelParts();
    floatingText_ = parts.MakeFloatingText();
    fader_ = parts.MakeSceneryFader();
    helpIcons_ = parts.MakeHelpIcons(*this);
    // Loading a mission adds to the unlock mask and does not reset it, so the start value is put
    // back here; otherwise units unlocked by the previous mission would stay buyable.
    unlockMask_ = LEVEL_START_UNLOCKS;
    for (int i = 0; i < CRATER_DECAL_SLOTS; ++i)
        decalsA_[i] = decalsB_[i] = CraterDecal();
}

bool Level::LoadLevel(std::string_view folder)
{
    // The old battle is released before the new map is read, because both use the same grid
    // object. A load that fails therefore does not bring the earlier battle back.
    ReleaseLoadedLevel();
    if (!grid_->LoadHexMap(folder))
        return false;
    return LoadAfterMap(folder);
}

bool Level::LoadLevelWithMap(std::string_view folder, std::span<const uint8_t> mapBytes)
{
    ReleaseLoadedLevel();
    if (!grid_->LoadHexMapBytes(mapBytes))
        return false;
    return LoadAfterMap(folder);
}

bool Level::LoadAfterMap(std::string_view folder)
{
    // From here on the level holds things to free, so Destroy has to work again even if it ran
    // before this load.
    destroyed_ = false;
    // The weather depends on the map's theme, so the grid must be filled first.
    weather_ = hosts_.LevelParts().MakeWeather(grid_->GetTheme());
    LevelSceneHost& scene = hosts_.LevelScene();
    if (hosts_.Game().GetWorldScene()) {
        mapScene_ = scene.LoadMapModel(folder);
        treeTop_ = mapScene_ ? scene.FindNode(mapScene_, "MapTopTree") : nullptr;
        craterBatch_ = scene.MakeDecalBatch(true);
        shadowBatch_ = scene.MakeDecalBatch(false);
        // The range fills' line of fire then sees the map; without a test the grid's stays.
        if (mapScene_)
            if ((sceneLineOfFire_ = scene.SetLineOfFireScene(mapScene_)))
                grid_->SetLineOfFire(sceneLineOfFire_);
    }
    structures_ = std::make_unique<StructureManager>(hosts_);
    // A list attached before the load was given a null structure manager. Attaching the same list
    // again skips the detach part and links it with the new manager, before the structures are
    // built from the grid.
    if (teams_)
        AttachTeamList(teams_);
    structures_->BuildFromGrid(*grid_);
    scripts_ = std::make_unique<MissionScriptSet>(*this, folder);
    scripts_->Load();
    if (fader_)
        fader_->Collect(mapScene_);
    // A mission that cannot be opened does not fail the load: the level then has no win or lose
    // conditions and uses the default computer-player settings.
    LoadMission(folder);
    ApplyGraphicsLevel(hosts_.Profile().GetGraphicsLevel());
    return true;
}

void Level::AttachTeamList(TeamList* list)
{
    // Attaching the list that is already attached skips the detaching and just refreshes its
    // pointers, which LoadAfterMap relies on.
    if (teams_ && teams_ != list) {
        teams_->SetScriptQuery(nullptr);
        teams_->SetBuyableTest(nullptr);
        teams_->SetStructures(nullptr);
        // The grid, occupancy and level links are cleared only when they still point at this
        // level's objects, so a list that has meanwhile been given to another level keeps its new
        // links there.
        if (teams_->GetGrid() == grid_.get())
            teams_->SetGrid(nullptr);
        if (grid_->GetOccupancy() == teams_)
            grid_->SetOccupancy(nullptr);
        if (structures_)
            structures_->SetTeamList(nullptr);
        if (teams_->GetLevel() == this)
            teams_->SetLevel(nullptr);
    }
    teams_ = list;
    if (!list)
        return;
    list->SetLevel(this);
    list->SetGrid(grid_.get());
    list->SetStructures(structures_.get());
    // Both callbacks hold a bare pointer to this level, which is why the list must be detached
    // before the level dies. scripts_ is looked up at call time, so the callback gives false while
    // there are no scripts and sees a new set after a reload.
    list->SetScriptQuery([this] { return scripts_ && scripts_->IsAnyRunning() != 0; });
    list->SetBuyableTest([this](UnitType type) { return IsUnitTypeBuyable(type); });
    grid_->SetOccupancy(list);
    if (structures_)
        structures_->SetTeamList(list);
}

// ---- Teams -------------------------------------------------------------------------------------

void Level::CreateTeams(TeamList& list)
{
    AttachTeamList(&list);
    const bool skirmish = GetGameMode() == GAME_MODE_SKIRMISH;
    // The flag covers both the spawning and the cash pass below. There is no return in between, so
    // it is always cleared at the end.
    list.SetSettingUp(true);
    for (int k = TEAM_NEUTRAL; k <= TEAM_ENEMY; ++k) {
        // In a skirmish the enemy team is made in the green step of this loop, so its own step is
        // skipped.
        if (skirmish && k == TEAM_ENEMY)
            continue;
        // Blue, and green's place in a skirmish, get a team even on a map without cells for them.
        // Other kinds need at least one start unit or structure cell.
        bool always = k == TEAM_BLUE || (skirmish && k == TEAM_GREEN);
        if (!always && grid_->CountUnitStartCells(k) == 0 && grid_->CountStructureCells(k) == 0)
            continue;
        // Green's cells decide where the skirmish opponent starts, but the team made for them is
        // of the enemy kind. MakeGreenEnemy below then deals with the structures on the same
        // terms.
        int kind = skirmish && k == TEAM_GREEN ? TEAM_ENEMY : k;
        Team* team = list.FindOrCreateTeam(kind);
        if (!team)
            continue;
        SpawnStartUnits(*team);
        if (skirmish && kind == TEAM_ENEMY && structures_)
            structures_->MakeGreenEnemy();
    }
    const GameMode mode = GetGameMode();
    const CashOptions cash = hosts_.Profile().GetCashOptions();
    for (int slot = 0; slot < TEAM_LIST_SLOTS; ++slot) {
        Team* team = list.GetTeam(slot);
        if (!team)
            continue;
        int kind = team->GetKind();
        // In these two modes the cash comes from the profile's options, and a team that is not
        // blue, green or enemy gets none. In other modes each team in the list gets the campaign's
        // amount, chosen by whether its kind lies between blue and yellow.
        if (mode == GAME_MODE_PASS_AND_PLAY || mode == GAME_MODE_SKIRMISH) {
            if (kind == TEAM_BLUE)
                AddTeamCash(*team, cash.blueStartCash);
            else if (kind == TEAM_GREEN || kind == TEAM_ENEMY)
                AddTeamCash(*team, cash.otherStartCash);
        } else {
            bool human = kind >= TEAM_BLUE && kind <= TEAM_YELLOW;
            AddTeamCash(*team, hosts_.Campaign().GetStartCash(human));
        }
    }
    list.SetSettingUp(false);
}

void Level::SpawnStartUnits(Team& team)
{
    grid_->SpawnStartUnits(team, GetGameMode() == GAME_MODE_SKIRMISH);
}

bool Level::RestoreFromSaveSlot(TeamList& list, std::span<const uint8_t> slot)
{
    auto saved = std::make_unique<SavedBattleData>();
    // The slot is decoded whole before the list or the grid is touched, so a refused slot cannot
    // leave a half-restored battle.
    if (!DecodeSaveSlot(slot, *saved))
        return false;
    AttachTeamList(&list);
    bool cleared = false;
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        HexCoord hex = HexFromCellIndex(i);
        // The units come from the save, so the map's own start cells are emptied. Structure cells
        // stay as they are; their owners are restored at the end.
        if (!IsValidHex(hex) || grid_->CellData()[i].objectKind != CELL_OBJECT_UNIT_START)
            continue;
        HexCell& c = *grid_->GetCell(hex);
        c.objectKind = CELL_OBJECT_NONE;
        c.subType = 0;
        c.owner = 0;
        cleared = true;
    }
    // The route regions depend on the cells, so they are rebuilt once after all the changes, and
    // not at all when no cell changed.
    if (cleared)
        grid_->BuildRouteRegions();
    for (int t = 0; t < saved->teamCount; ++t) {
        const SavedTeamData& side = saved->teams[t];
        if (!IsValidTeamKind(side.kind))
            continue;
        Team* team = list.FindOrCreateTeam(side.kind);
        if (!team)
            continue;
        AddTeamCash(*team, side.cash);
        team->SetKillCount(side.kills);
        const bool computer = team->GetSide() == TEAM_SIDE_COMPUTER;
        int restored = 0;
        // Stops at the end of the record table or once the saved number of live units is back.
        // Empty records and units that could not be made do not count: with liveUnits 2 and units
        // in records 0, 3 and 5, the loop ends after record 3.
        for (size_t u = 0; u < SAVE_SLOT_UNITS_PER_TEAM && restored < side.liveUnits; ++u) {
            const SavedUnitRecord& r = side.units[u];
            if (r.type == UT_NONE)
                continue;
            Unit* unit = team->RestoreUnit(r, int(u));
            if (!unit)
                continue;
            ++restored;
            unit->SetMovePoints(r.movePoints);
            unit->SetFuel(r.fuel);
            UnitFields& f = unit->Fields();
            f.ammo = r.ammo;
            f.promotion = r.promotion;
            f.actionsTaken = r.actionsTaken;
            f.kills = r.kills;
            unit->SetAirborne(r.airborne != 0 ? 1 : 0);
            // Only a computer team with an AI player takes the hold mark, and the team's lock is
            // held while it is set.
            if (r.hold && computer && team->GetAiPlayer()) {
                LockGuard guard(team->GetLock());
                team->GetAiPlayer()->SetUnitHold(unit->GetId(), true);
            }
        }
        // Linking needs a second pass, because a carrier's record may come before that of its
        // cargo and both units must exist to be found by id.
        for (const SavedUnitRecord& r : side.units) {
            if (!IsCarrierType(r.type) || r.cargoId == 0 || r.cargoId == r.id)
                continue;
            Unit* carrier = team->FindUnitById(r.id);
            Unit* cargo = team->FindUnitById(r.cargoId);
            // A damaged save may link a unit to itself or close a ring of carriers; a unit
            // gets one link each way at most, so neither can happen.
            if (!carrier || !cargo || carrier == cargo || carrier->Fields().cargoId != 0 ||
                carrier->Fields().carrierId != 0 || cargo->Fields().carrierId != 0 ||
                cargo->Fields().cargoId != 0)
                continue;
            // Both ends are set together, and the test above relies on that. If unit 5 claims 7
            // and 7 claims 5, the first link gives 7 a carrier, so the second claim is refused
            // when 7 comes up as the carrier.
            carrier->Fields().cargoId = cargo->GetId();
            cargo->Fields().carrierId = carrier->GetId();
            if (carrier->IsAircraft())
                cargo->PlayAction("dangle");
        }
    }
    if (structures_)
        structures_->RestoreOwners(*grid_, *saved);
    return true;
}

// ---- Steps and drawing ----------------------------------------------------------------------------

void Level::Step()
{
    if (structures_)
        structures_->Step();
    if (helpIcons_)
        helpIcons_->Update();
}

void Level::Draw()
{
    if (weather_)
        weather_->Update();
    DrawCraterDecals();
    DrawExtra();
}

void Level::StartMusic()
{
    hosts_.Music().PlayMusic(0);
}

bool Level::AreStructuresBusy() const
{
    return structures_ && structures_->AnyBusy();
}

void Level::SetTreeTopsFlag(bool on)
{
    // There is no such node in a headless battle or on a map without a "MapTopTree" node; the call
    // then does nothing.
    if (treeTop_)
        hosts_.LevelScene().SetSubtreeEnabled(treeTop_, on);
}

void Level::AddCraterDecal(int kind, const Vec3& position)
{
    // Kind 0 goes to set B and kind 1 to set A; other kinds leave no decal.
    CraterDecal* set = kind == 0 ? decalsB_ : (kind == 1 ? decalsA_ : nullptr);
    if (!set)
        return;
    CraterDecal* slot = nullptr;
    for (int i = 0; i < CRATER_DECAL_SLOTS && !slot; ++i)
        if (set[i].time == 0.0f)
            slot = &set[i];
    // With all 16 slots taken, the decal with the smallest time, the oldest, is replaced. On equal
    // times the lower slot goes first, since the comparison is strict.
    if (!slot) {
        slot = &set[0];
        for (int i = 1; i < CRATER_DECAL_SLOTS; ++i)
            if (set[i].time < slot->time)
                slot = &set[i];
    }
    float now = hosts_.Game().GetNowSeconds();
    slot->position = position;
    slot->time = now > kEarliestDecalTime ? now : kEarliestDecalTime;
    // Three random bits give a cell from 0 to 7, the range that CraterDecalRect can tell apart.
    slot->atlasCell = int(RandomRaw(0) & 7u);
    slot->angle = RandomFloat(0.0f, 360.0f, 0);
}

void Level::DrawCraterDecals()
{
    if (!craterBatch_)
        return;
    LevelSceneHost& scene = hosts_.LevelScene();
    // The batch is filled anew from the slots on each draw, so a replaced decal disappears without
    // any further bookkeeping.
    scene.ClearBatch(craterBatch_);
    for (int i = 0; i < CRATER_DECAL_SLOTS; ++i)
        for (bool setA : {true, false}) {
            const CraterDecal& d = (setA ? decalsA_ : decalsB_)[i];
            if (d.time == 0.0f)
                continue;
            DecalRect r = CraterDecalRect(d.atlasCell, setA);
            scene.AddParticleRect(craterBatch_, d.position, d.angle, r.u, r.v, r.w, r.h);
        }
    scene.QueueBatch(craterBatch_, hosts_.Game().GetLightSetItems());
}

// ---- Mission ----------------------------------------------------------------------------------------

void Level::LoadMission(std::string_view folder)
{
    // Reset before the file is opened, since the early return below must not leave the previous
    // mission's conditions or settings in force.
    winCount_ = loseCount_ = 0;
    for (int k = 0; k < AI_CONFIG_KEYS; ++k)
        aiConfig_[k] = GetDefaultAiConfig(k);
    ScriptReader reader;
    if (!reader.Open(std::string(folder) + "/Mission"))
        return;
    LoadMissionFrom(reader);
}

void Level::LoadMissionFrom(ScriptReader& reader)
{
    // Repeated here because a caller may come in with its own reader and skip LoadMission.
    winCount_ = loseCount_ = 0;
    survivor_ = false;
    survivorTurns_ = 0;
    // Every section is searched from the start, so their order in the file does not matter.
    if (reader.FindBlock("GAMEMODE", true)) {
        EngineString key, value;
        // Just the first key and value of the block are looked at, so SURVIVOR has to come first
        // in it.
        if (reader.ReadKeyValue(key, value) && EqualsNoCaseAscii(key.ToBytes(), "SURVIVOR")) {
            int n = ClampToInt(ParseMissionNumber(value.ToBytes()));
            // A turn count of 0 or less leaves survivor mode off, and the WIN block is then read
            // as usual.
            if (n > 0) {
                survivor_ = true;
                survivorTurns_ = n;
            }
        }
    }
    // A survivor mission ignores its WIN block, so EvaluateWinLose(true) finds no entry and gives
    // WLC_NULL. The LOSE block still applies.
    if (!survivor_)
        if (auto sub = reader.SubReader(true, "WIN", "ENDWIN"))
            ReadConditionBlock(*sub, true);
    if (auto sub = reader.SubReader(true, "LOSE", "ENDLOSE"))
        ReadConditionBlock(*sub, false);
    if (auto sub = reader.SubReader(true, "UNLOCK", "ENDUNLOCK"))
        ReadUnlockBlock(*sub);
    for (int k = 0; k < AI_CONFIG_KEYS; ++k)
        aiConfig_[k] = GetDefaultAiConfig(k);
    if (auto sub = reader.SubReader(true, "AICONFIG", "ENDAICONFIG"))
        ReadAiConfigBlock(*sub);
    // Uses the win list just read, so it has to come after the WIN block.
    MakeReachTileMarker();
}

bool Level::ReadConditionBlock(ScriptReader& reader, bool win)
{
    WinLoseEntry* list = win ? winList_ : loseList_;
    int& count = win ? winCount_ : loseCount_;
    EngineString key, value;
    while (reader.ReadKeyValue(key, value)) {
        int id = ParseWinLoseCondition(key.ToBytes());
        // An unknown condition name ends the block. The entries read before it stay in the list
        // and are tested, as LoadMissionFrom does not look at the result.
        if (id == WLC_NULL)
            return false;
        // Entries beyond the list size are dropped, but reading goes on, so an unknown name
        // further down is still reported.
        if (count >= WIN_LOSE_LIST_SIZE)
            continue;
        WinLoseEntry& e = list[count++];
        // The slot may hold an entry of an earlier mission, whose hex or amount must not carry
        // over to a condition that does not set them.
        e = WinLoseEntry{};
        e.id = id;
        e.parameter = value;
        // Parsed once: a hex that does not parse or lies off the map makes an entry that is
        // never met, and the entries after it are still tested.
        if (id >= WLC_REACHTILE_GENERAL && id <= WLC_REACHTILE_ANY) {
            if (!ParseHexCoord(value.ToBytes(), e.hex) || !IsValidHex(e.hex))
                e.hex = NO_HEX;
        }
        if (id == WLC_CASHGRAB)
            e.amount = ClampToInt(ParseMissionNumber(value.ToBytes()));
    }
    return true;
}

bool Level::ReadUnlockBlock(ScriptReader& reader)
{
    for (;;) {
        EngineString line = reader.ReadLine();
        // An empty line ends the block, so types listed below one are not unlocked.
        if (line.IsEmpty())
            return true;
        int type = ParseUnitType(line.ToBytes());
        // An unknown type name stops the reading; types unlocked before it stay unlocked.
        if (type == UT_NONE)
            return false;
        UnlockUnitType(UnitType(type));
    }
}

bool Level::ReadAiConfigBlock(ScriptReader& reader)
{
    EngineString key, value;
    while (reader.ReadKeyValue(key, value)) {
        int k = ParseAiConfigKey(key.ToBytes());
        // Unlike in the condition block, an unknown key is skipped and reading goes on. When a key
        // appears twice, the later value counts.
        if (k >= 0)
            aiConfig_[k] = float(ParseMissionNumber(value.ToBytes()));
    }
    return true;
}

void Level::MakeReachTileMarker()
{
    for (int i = 0; i < winCount_; ++i) {
        int id = winList_[i].id;
        if (id < WLC_REACHTILE_GENERAL || id > WLC_REACHTILE_ANY)
            continue;
        HexCoord hex = winList_[i].hex;
        if (!marker_ && IsValidHex(hex) && hosts_.Game().GetWorldScene())
            marker_ = hosts_.LevelScene().CloneFlareMarker(grid_->HexToWorldAtLevel(hex));
        // The first reach-tile condition decides alone: if its hex is not valid, no marker is
        // made, even when a later condition has a good one.
        return;
    }
}

namespace {

// Sums of a count over the existing teams of one side or the others.
template <typename F> int SumOverTeams(const TeamList* list, bool human, F count)
{
    int n = 0;
    if (!list)
        return 0;
    // Kinds without a team add nothing, so a side with no teams sums to 0 and conditions that ask
    // for none left are met for it.
    for (int k = TEAM_NEUTRAL; k <= TEAM_ENEMY; ++k)
        if (const Team* t = list->FindTeam(k))
            if ((t->GetSide() == TEAM_SIDE_HUMAN) == human)
                n += count(*t);
    return n;
}

// The list built here has a fixed capacity, so the count suits a test for none or some, which is
// how the callers use it.
int CountHqs(const StructureManager* structures, int kind)
{
    MapObjectList hqs;
    hqs.AddStructures(structures, STRUCTURE_HQ, kind);
    return hqs.GetCount();
}

} // namespace

bool Level::ConditionMet(const WinLoseEntry& e) const
{
    const TeamList* list = teams_;
    const StructureManager* sm = structures_.get();
    auto live = [](const Team& t) { return t.CountLiveUnits(); };
    auto engineers = [](const Team& t) { return t.CountEngineers(); };
    auto soldiers = [](const Team& t) { return t.CountSuperSoldiers(); };
    auto generals = [](const Team& t) { return t.CountGenerals(); };
    int allied = 0, neutral = 0, enemy = 0;
    switch (e.id) {
    case WLC_NO_ALLIED_ENGINEER:
        return SumOverTeams(list, true, engineers) == 0;
    case WLC_NO_ENEMY_HQ:
        // The enemy team must exist; otherwise a map without one would be won at once for lack of
        // an enemy HQ.
        return list && list->FindTeam(TEAM_ENEMY) && CountHqs(sm, TEAM_ENEMY) == 0;
    case WLC_NO_ALLIED_HQ:
        // One human team without an HQ is enough to meet this, even if its allies still hold
        // theirs.
        for (int k = TEAM_BLUE; list && k <= TEAM_YELLOW; ++k)
            if (const Team* t = list->FindTeam(k))
                if (t->GetSide() == TEAM_SIDE_HUMAN && CountHqs(sm, k) == 0)
                    return true;
        return false;
    case WLC_NO_ALLIED_SUPERSOLDIER:
        return SumOverTeams(list, true, soldiers) == 0;
    case WLC_NO_ENEMY_SUPERSOLDIER:
        return SumOverTeams(list, false, soldiers) == 0;
    case WLC_NO_ALLIED_GENERAL:
        return SumOverTeams(list, true, generals) == 0;
    case WLC_NO_ENEMY_GENERAL:
        return SumOverTeams(list, false, generals) == 0;
    case WLC_NO_ALLIED_UNITS:
        return SumOverTeams(list, true, live) == 0;
    case WLC_NO_ENEMY_UNITS:
        return SumOverTeams(list, false, live) == 0;
    case WLC_REACHTILE_GENERAL:
    case WLC_REACHTILE_SUPERSOLDIER:
    case WLC_REACHTILE_ANY: {
        if (!IsValidHex(e.hex))
            return false;
        const HexCoord hex = e.hex;
        const int id = e.id;
        // A unit of any human team on the hex will do, not just one of the team whose turn it is.
        return SumOverTeams(list, true, [hex, id](const Team& t) {
                   const Unit* u = t.FindUnitAt(hex);
                   if (!u)
                       return 0;
                   if (id == WLC_REACHTILE_ANY)
                       return 1;
                   return u->GetType() == (id == WLC_REACHTILE_GENERAL ? UT_GENERAL : UT_SUPERSOLDIER) ? 1
                                                                                                       : 0;
               }) > 0;
    }
    case WLC_NO_ENEMY_STRUCTURES:
    case WLC_NO_ALLIED_STRUCTURES:
    case WLC_ALL_ENEMY_STRUCTURES:
    case WLC_ALL_ALLIED_STRUCTURES:
        // Without a structure manager the three counts stay 0, and each of the four tests below is
        // then met.
        if (sm)
            sm->CountBySide(allied, neutral, enemy);
        if (e.id == WLC_NO_ENEMY_STRUCTURES)
            return enemy == 0;
        if (e.id == WLC_NO_ALLIED_STRUCTURES)
            return allied == 0;
        // "All enemy" means that nobody else holds one: allied 0, neutral 0 and enemy 5 meet it,
        // while a single neutral structure does not.
        if (e.id == WLC_ALL_ENEMY_STRUCTURES)
            return allied == 0 && neutral == 0;
        return enemy == 0 && neutral == 0;
    case WLC_NO_ENEMY_SHOPS:
    case WLC_NO_ALLIED_SHOPS:
        if (sm)
            sm->CountShopsBySide(allied, neutral, enemy);
        return (e.id == WLC_NO_ENEMY_SHOPS ? enemy : allied) == 0;
    case WLC_CASHGRAB:
        // No amount (or none above 0) would be met at once: such an entry is never met.
        return e.amount > 0 && list && list->GetHumanCash() >= e.amount;
    default:
        return false;
    }
}

int Level::EvaluateWinLose(bool win) const
{
    const WinLoseEntry* list = win ? winList_ : loseList_;
    int count = win ? winCount_ : loseCount_;
    // One met condition is enough. When several are met at once, their order in the mission
    // decides which id is returned.
    for (int i = 0; i < count; ++i)
        if (ConditionMet(list[i]))
            return list[i].id;
    return WLC_NULL;
}

int Level::CheckOpponentHqLost() const
{
    if (!teams_)
        return WLC_NULL;
    const Team* opponent = teams_->FindOpponent(teams_->GetCurrentTeam());
    if (!opponent)
        return WLC_NULL;
    // Works from the team whose turn it is and does not consult the mission's lists. The result is
    // WLC_NO_ENEMY_HQ whichever kind the opponent is.
    return CountHqs(structures_.get(), opponent->GetKind()) > 0 ? WLC_NULL : WLC_NO_ENEMY_HQ;
}

float Level::GetAiConfig(int key) const
{
    if (key < 0 || key >= AI_CONFIG_KEYS)
        return 0.0f;
    GameMode mode = GetGameMode();
    // These modes use fixed values in place of the mission's: 0.5 for key 0, 0 for key 1 and 1 for
    // the rest.
    if (mode == GAME_MODE_PASS_AND_PLAY || mode == GAME_MODE_SKIRMISH)
        return key == 0 ? 0.5f : (key == 1 ? 0.0f : 1.0f);
    // A value from a damaged mission file that is no number at all steers nothing.
    return std::isfinite(aiConfig_[key]) ? aiConfig_[key] : 0.0f;
}

bool Level::IsUnitTypeBuyable(UnitType type) const
{
    // Tested before the mode, so the submarine cannot be bought even where all other types can.
    if (type == UT_SUBMARINE)
        return false;
    GameMode mode = GetGameMode();
    if (mode == GAME_MODE_PASS_AND_PLAY || mode == GAME_MODE_SKIRMISH)
        return true;
    // Each type has one bit in the mask. With the start value 0x20004, bits 2 and 17 are set:
    // shifting by 17 leaves 1, so that type is buyable, while shifting by 3 leaves 0x4000, whose
    // lowest bit is 0.
    return (unlockMask_ >> (uint32_t(type) & 31u)) & 1u;
}

// ---- MapObjectList ------------------------------------------------------------------------------------

void MapObjectList::AddUnitsOfType(const TeamList* list, UnitType type, int teamKind)
{
    const Team* team = list ? list->FindTeam(teamKind) : nullptr;
    if (!team)
        return;
    // New entries go after those already in the list, so several calls can be combined. Once the
    // list is full the remaining units are left out without notice.
    for (int s = 0; s < TEAM_UNIT_SLOTS && !Full(); ++s) {
        Unit* u = team->GetUnit(s);
        if (u && u->GetType() == type)
            entries_[count_++] = Entry{u->GetHex(), MAP_OBJECT_UNIT, u, nullptr};
    }
}

void MapObjectList::AddStructures(const StructureManager* structures, int type, int teamKind)
{
    if (!structures)
        return;
    for (int s = 0; s < STRUCTURE_SLOTS && !Full(); ++s) {
        Structure* st = structures->GetStructure(s);
        // The entry keeps a plain pointer to the structure, so the list should not be used after
        // the structures are freed.
        if (st && st->GetType() == type && st->GetTeam() == teamKind)
            entries_[count_++] = Entry{st->GetHex(), MAP_OBJECT_STRUCTURE, nullptr, st};
    }
}

void MapObjectList::AddHex(int column, int row)
{
    if (!Full())
        entries_[count_++] = Entry{MakeHexCoord(column, row), MAP_OBJECT_HEX, nullptr, nullptr};
}
