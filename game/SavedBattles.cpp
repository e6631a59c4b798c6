// Writing the running battle into a save slot, checking a slot, and rebuilding a battle from it.
#include "game/SavedBattles.h"

#include "battle/HexGrid.h"
#include "battle/Level.h"
#include "battle/LevelParts.h"
#include "battle/SaveSlot.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "battle/Unit.h"
#include "core/ByteReader.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "game/Game.h"
#include "game/ScreenEntryPoints.h"
#include "game/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

namespace {

constexpr int kHelpIconSlots = 16;
constexpr size_t kFolderField = 128;
constexpr size_t kTextField = 64;
constexpr std::string_view kCampaignPrefix = "Campaigns\\";

// Writes exactly width bytes whatever the text's length, so the fields after it keep their
// offsets. The field starts zeroed.
void FixedText(ByteWriter& w, size_t width, std::string_view text)
{
    std::vector<uint8_t> field(width);
    WriteFixedText(field.data(), width, text);
    w.Bytes(field.data(), width);
}

// Fills with zeros up to an absolute size, not by a count; callers that want to skip a record pass
// the current size plus the record's size. Does nothing when the writer is already there.
void Pad(ByteWriter& w, size_t to)
{
    while (w.Size() < to)
        w.U8(0);
}

// Looks for the terminator inside the field only. The caller must already know that the whole
// field lies within the slot, as this and the readers below do no bounds test.
bool HasNul(std::span<const uint8_t> slot, size_t at, size_t width)
{
    return std::memchr(slot.data() + at, 0, width) != nullptr;
}

int32_t I32At(std::span<const uint8_t> slot, size_t at)
{
    return int32_t(LoadU32LE(slot.data() + at));
}

// Copies the bits through memcpy, since reading an integer through a float pointer would be
// undefined. Any bit pattern can come out, NaN and infinity included, so callers must test the
// value themselves.
float F32At(std::span<const uint8_t> slot, size_t at)
{
    const uint32_t u = LoadU32LE(slot.data() + at);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

HexCoord HexAt(std::span<const uint8_t> slot, size_t at)
{
    return HexCoord::FromPacked(LoadU32LE(slot.data() + at));
}

std::string TextAt(std::span<const uint8_t> slot, size_t at, size_t width)
{
    return ReadFixedText(slot.data() + at, width);
}

// The map list's title of a folder, else the folder's last part.
std::string MapTitle(const std::string& folder)
{
    if (GetScreenEntryPoints().getMapTitle)
        return GetScreenEntryPoints().getMapTitle(folder);
    const size_t cut = folder.find_last_of("\\/");
    return cut == std::string::npos ? folder : folder.substr(cut + 1);
}

bool IsSavedUnit(const Unit& u)
{
    // Dying units are left out: a resume would bring them back alive.
    const UnitState s = u.GetState();
    // The health test also leaves out a unit whose health is NaN, because that comparison is
    // false.
    return s != UNIT_UNPLACED && s != UNIT_DYING && s != UNIT_DEAD && u.GetHealth() > 0.0f;
}

} // namespace

// ---- The check -----------------------------------------------------------------------------------

std::string CheckSaveSlot(std::span<const uint8_t> slot, int missionCount)
{
    using namespace SaveSlotOffset;
    // Must come first: every later read uses fixed offsets with no bounds test. A longer slot is
    // accepted.
    if (slot.size() < SAVE_SLOT_SIZE)
        return "the slot is short";
    if (I32At(slot, IN_USE) == 0)
        return "the slot is empty";
    const int mode = I32At(slot, GAME_MODE);
    if (mode < 0 || mode > 2)
        return "game mode outside 0-2";
    // The terminators are tested before a text is used, so an unended field is refused instead of
    // being read as a cut text.
    for (size_t at : {TITLE, MISSION_NAME, DATE})
        if (!HasNul(slot, at, kTextField))
            return "a text without its end";
    if (!HasNul(slot, MAP_FOLDER, kFolderField))
        return "the map folder without its end";
    const std::string folder = TextAt(slot, MAP_FOLDER, kFolderField);
    if (folder.empty() || !IsSafeDataPathText(folder))
        return "the map folder leads outside the data";
    if (mode == 0) {
        // The size test refuses the bare prefix, which would leave an empty campaign name.
        // "Campaigns\Alpha" passes and yields "Alpha"; "Campaigns\Alpha\Beta" fails the separator
        // test below.
        if (folder.size() <= kCampaignPrefix.size() ||
            folder.compare(0, kCampaignPrefix.size(), kCampaignPrefix) != 0)
            return "a campaign slot without a campaign folder";
        if (folder.find_first_of("\\/", kCampaignPrefix.size()) != std::string::npos)
            return "a campaign name with a separator";
        const int mission = I32At(slot, MISSION_INDEX);
        // A negative missionCount means the campaign's length is not known yet, and only the fixed
        // limit of 20 applies. The loader compares the index with the real count once the campaign
        // is selected.
        if (mission < 0 || mission >= 20 || (missionCount >= 0 && mission >= missionCount))
            return "mission index outside the campaign";
    }
    const int teams = I32At(slot, TEAM_COUNT);
    if (teams < 0 || teams > int(SAVE_SLOT_TEAMS))
        return "team count outside 0-5";
    const int current = I32At(slot, CURRENT_TEAM);
    // With a team count of 0 this refuses every index, so a slot that passes has at least one
    // team.
    if (current < 0 || current >= teams)
        return "current team outside the teams";
    if (I32At(slot, DAY) < 1)
        return "day below 1";
    const int serial = I32At(slot, NEXT_UNIT_ID);
    // One bit for each team kind seen so far: a team of kind 2 sets bit value 4, and a second team
    // of kind 2 finds it set.
    unsigned kinds = 0;
    // Declared outside the team loop, so that ids must be unique across all teams. Cargo and
    // carrier links name units by id alone and would be ambiguous otherwise.
    std::set<int32_t> ids;
    for (int t = 0; t < teams; ++t) {
        const int kind = I32At(slot, TEAM_KINDS + 4 * size_t(t));
        if (kind < 0 || kind > 4)
            return "team kind outside 0-4";
        if (kinds & (1u << kind))
            return "two teams of one kind";
        kinds |= 1u << kind;
        const int live = I32At(slot, TEAM_LIVE_UNITS + 4 * size_t(t));
        if (live < 0 || live > int(SAVE_SLOT_UNITS_PER_TEAM))
            return "live units outside 0-48";
        for (size_t u = 0; u < SAVE_SLOT_UNITS_PER_TEAM; ++u) {
            const size_t at = UnitRecord(size_t(t), u);
            const int type = I32At(slot, at);
            // Type 0 marks an empty record, which WriteSlot leaves as zeros; its other fields are
            // not looked at.
            if (type == 0)
                continue;
            if (type < 1 || type > 24)
                return "unit type outside 1-24";
            if (!IsValidHex(HexAt(slot, at + 8)))
                return "a unit off the map";
            const int32_t id = I32At(slot, at + 4);
            // The serial is the next id to hand out, so a stored unit must lie below it. With a
            // serial of 42, id 41 passes and id 42 is refused.
            if (id == 0 || id >= serial)
                return "a unit id that is zero or not below the serial";
            if (!ids.insert(id).second)
                return "two units with one id";
        }
    }
    for (int i = 0; i < SAVED_STRUCTURE_RECORDS; ++i) {
        const int type = I32At(slot, StructureRecord(size_t(i)));
        if (type < 0 || type > 11)
            return "structure type outside 0-11";
    }
    for (int i = 0; i < kHelpIconSlots; ++i) {
        const size_t at = HELP_ICONS + size_t(i) * SAVE_SLOT_HELP_ICON_RECORD_SIZE;
        if (!HasNul(slot, at, kTextField))
            return "a help icon text without its end";
        // An empty text means no icon in this record, so its position and time are not judged.
        if (slot[at] == 0)
            continue;
        // The time follows 64 bytes of text and two 16-bit coordinates, hence offset 68. NaN is
        // not below zero, so the finite test is needed as well.
        const float seconds = F32At(slot, at + 68);
        if (!std::isfinite(seconds) || seconds < 0.0f)
            return "a help icon time that is not a time";
    }
    return {};
}

// ---- Saving --------------------------------------------------------------------------------------

std::vector<uint8_t> SavedBattles::WriteSlot(Game& game, const std::string& date)
{
    using namespace SaveSlotOffset;
    Level* level = game.GetLevel();
    TeamList* teams = game.GetTeamList();
    Profile* profile = game.GetProfile();
    if (!level || !teams)
        return {};
    ByteWriter w;
    w.Bytes().reserve(SAVE_SLOT_SIZE);
    const GameMode mode = game.GetGameMode();
    std::string folder, title, missionName;
    int mission = 0;
    if (mode == GAME_MODE_CAMPAIGN) {
        if (Campaign* c = game.GetCampaign()) {
            folder = c->GetFolderPath();
            mission = c->GetCurrentMission();
            title = c->GetTitle();
            missionName = c->GetMission(mission).title;
        }
    } else {
        folder = profile ? profile->GetMapPath() : std::string();
        title = mode == GAME_MODE_PASS_AND_PLAY ? "Pass & Play" : "Skirmish";
        missionName = MapTitle(folder);
    }

    // Units of each team slot: only those that are there to come back; links to units that
    // are not saved are dropped with them.
    struct TeamPart
    {
        Team* team = nullptr;
        const Unit* units[SAVE_SLOT_UNITS_PER_TEAM] = {};
        int live = 0;
    };
    TeamPart parts[SAVE_SLOT_TEAMS];
    // Ids of every unit that will be written. This pass over all teams must finish before any
    // record is written, since a link may point to a unit whose record comes later.
    std::set<int> saved;
    int teamCount = 0;
    for (size_t t = 0; t < SAVE_SLOT_TEAMS; ++t) {
        Team* team = teams->GetTeam(int(t));
        if (!team)
            continue;
        parts[t].team = team;
        // The highest filled slot plus one, not a count of teams, so that every filled slot index
        // lies below it.
        teamCount = int(t) + 1;
        for (size_t u = 0; u < SAVE_SLOT_UNITS_PER_TEAM; ++u) {
            const Unit* unit = team->GetUnit(int(u));
            if (!unit || !IsSavedUnit(*unit))
                continue;
            // Units keep their slot index, and skipped ones leave a null that becomes an empty
            // record.
            parts[t].units[u] = unit;
            ++parts[t].live;
            saved.insert(unit->GetId());
        }
    }
    // Turns a link to an unsaved unit into 0, meaning no link. If a carrier is dying, its cargo is
    // written with carrier id 0, not with an id that no record holds.
    const auto linked = [&](int id) { return id != 0 && saved.count(id) ? id : 0; };

    w.I32(0); // in use: set once the slot is whole
    FixedText(w, kFolderField, folder);
    w.I32(mission);
    w.I32(teams->GetCurrentIndex());
    w.I32(teams->GetDay());
    w.I32(teams->GetLastAnnouncedDay());
    // Stored as the next id to give: a counter at 41 is written as 42, and the loader subtracts
    // the one again.
    w.I32(game.unitSerial_.load() + 1);
    w.I32(teamCount);
    // Stays -1, -1 when there is no current team; the loader ignores a view that is not a valid
    // hex.
    int viewColumn = -1, viewRow = -1;
    if (Team* current = teams->GetCurrentTeam())
        current->GetViewHex(viewColumn, viewRow);
    w.I16(int16_t(viewColumn));
    w.I16(int16_t(viewRow));
    // Per-team values are stored as separate runs, one value for each team slot, and not as one
    // record per team. Missing teams still write a 0, which keeps each run at its full length.
    for (const TeamPart& p : parts)
        w.I32(p.team ? p.team->GetKind() : 0);
    for (const TeamPart& p : parts)
        w.I32(p.live);
    for (const TeamPart& p : parts) {
        // Only a computer side has an AI player to ask about held units; for other teams the hold
        // field is written as 0.
        AiPlayer* ai = p.team && p.team->GetSide() == TEAM_SIDE_COMPUTER ? p.team->GetAiPlayer() : nullptr;
        for (const Unit* unit : p.units) {
            if (!unit) {
                // A zeroed record keeps the following units at their own positions and reads back
                // as type 0, no unit.
                Pad(w, w.Size() + SAVE_SLOT_UNIT_RECORD_SIZE);
                continue;
            }
            const UnitFields& f = unit->Fields();
            // Fifteen fields of four bytes each. CheckSaveSlot reads the type at offset 0, the id
            // at 4 and the hex at 8, so these three must stay first and in this order.
            w.I32(int32_t(unit->GetType()));
            w.I32(unit->GetId());
            w.U32(f.hex.Pack());
            w.I32(f.facing);
            w.I32(linked(f.cargoId));
            w.I32(linked(f.carrierId));
            w.F32(f.health);
            w.F32(f.movePoints);
            int hold = 0;
            if (ai) {
                // The team's lock covers just the question to the AI player and is released before
                // the next field is written.
                LockGuard guard(p.team->GetLock());
                hold = ai->IsUnitHeld(unit->GetId()) ? 1 : 0;
            }
            w.I32(hold);
            w.I32(f.promotion);
            w.I32(f.actionsTaken);
            w.I32(f.kills);
            w.F32(f.fuel);
            w.I32(f.ammo);
            w.I32(unit->IsAirborne() ? 1 : 0);
        }
    }
    for (const TeamPart& p : parts)
        w.I32(p.team ? p.team->GetCash() : 0);
    StructureManager* structures = level->GetStructureManager();
    for (int i = 0; i < STRUCTURE_SLOTS; ++i) {
        const Structure* s = structures ? structures->GetStructure(i) : nullptr;
        if (!s) {
            // A missing structure, or a missing manager, gives zeroed records, and CheckSaveSlot
            // accepts type 0.
            Pad(w, w.Size() + SAVE_SLOT_STRUCTURE_RECORD_SIZE);
            continue;
        }
        w.I32(s->GetType());
        w.I32(s->GetTeam());
        w.U32(s->GetHex().Pack());
        w.F32(s->GetCapturePoints());
        w.I32(s->GetCapturingTeam());
    }
    // The icons in slot order, without the gaps taps left: a restore adds them into the first
    // free slots, so a battle saved again after its restore writes the same records.
    HelpIcons* icons = level->GetHelpIcons();
    const size_t iconsEnd = HELP_ICONS + kHelpIconSlots * SAVE_SLOT_HELP_ICON_RECORD_SIZE;
    for (int i = 0; i < kHelpIconSlots; ++i) {
        HexCoord hex;
        EngineString text;
        float seconds = 0.0f;
        std::string utf8;
        if (icons && icons->ReadSlot(i, hex, text, seconds))
            utf8 = text.ToUtf8();
        // Skipped without padding, which closes the gaps: icons in slots 0 and 3 become records 0
        // and 1. The space left over is filled in one go after the loop.
        if (utf8.empty())
            continue;
        // A longer text is cut at the field, at a character's start.
        if (utf8.size() > kTextField - 1) {
            // Room is kept for the terminator, so at most 63 bytes remain. Bytes of the form
            // 10xxxxxx continue a UTF-8 character, and the cut steps back past them. If a
            // three-byte character fills bytes 62 to 64, the cut moves from 63 to 62 and the whole
            // character goes.
            size_t cut = kTextField - 1;
            while (cut > 0 && (uint8_t(utf8[cut]) & 0xC0) == 0x80)
                --cut;
            utf8.resize(cut);
        }
        FixedText(w, kTextField, utf8);
        w.I16(hex.column);
        w.I16(hex.row);
        // A negative or non-finite time is written as 0, because CheckSaveSlot would refuse the
        // whole slot over it.
        w.F32(std::isfinite(seconds) && seconds >= 0.0f ? seconds : 0.0f);
    }
    Pad(w, iconsEnd);
    const HexGrid& grid = level->GetHexGrid();
    size_t hotspots = 0;
    for (int row = 0; row < HEX_ROWS; ++row)
        for (int column = 0; column < HEX_COLUMNS && hotspots < SAVE_SLOT_HOTSPOTS; ++column) {
            const HexCoord hex = MakeHexCoord(column, row);
            const HexCell* cell = IsValidHex(hex) ? grid.GetCell(hex) : nullptr;
            if (cell && cell->hotspot != 0) {
                w.U32(hex.Pack());
                ++hotspots;
            }
        }
    // Unused places get all bits set instead of zeros, since a packed value of 0 could be read as
    // a position. The loader passes over coordinates of -1.
    for (; hotspots < SAVE_SLOT_HOTSPOTS; ++hotspots)
        w.U32(0xFFFFFFFFu);
    w.I32(int32_t(mode));
    FixedText(w, kTextField, title);
    FixedText(w, kTextField, missionName);
    FixedText(w, kTextField, date);
    // Written in every mode to keep the layout fixed, though the loader takes these values back
    // only outside a campaign.
    const CashOptions cash = profile ? profile->GetCashOptions() : CashOptions{};
    w.I32(cash.blueStartCash);
    w.I32(cash.otherStartCash);
    w.I32(cash.blueTurnBonus);
    w.I32(cash.otherTurnBonus);
    for (const TeamPart& p : parts)
        w.I32(p.team ? p.team->GetKillCount() : 0);
    w.I32(profile ? profile->GetDifficulty() : 0);
    std::vector<uint8_t> bytes = std::move(w.Bytes());
    // Brings the slot to its exact size, with zeros behind the last field. The in-use flag is set
    // after that, as the final step.
    bytes.resize(SAVE_SLOT_SIZE, 0);
    StoreU32LE(bytes.data() + IN_USE, 1);
    return bytes;
}

// Copies a finished slot into the profile in memory and marks the profile as changed; the writing
// to disk happens when the profile is saved, for instance in EndProgram. Returns false without a
// profile, for a slot number out of range, or when there is no battle to write.
bool SavedBattles::SaveGameToSlot(Game& game, int slot)
{
    Profile* profile = game.GetProfile();
    if (!profile || slot < 0 || slot >= PROFILE_SAVE_SLOTS)
        return false;
    std::string date;
    if (FrameTimer* timer = game.Timer())
        date = timer->DateText();
    else {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        date = FormatDateText(local);
    }
    const std::vector<uint8_t> bytes = WriteSlot(game, date);
    // WriteSlot gives either a full slot or nothing. Testing before the copy means a failed save
    // leaves the slot's earlier contents as they were.
    if (bytes.size() != SAVE_SLOT_SIZE)
        return false;
    std::span<uint8_t> target = profile->GetSaveSlot(slot);
    std::memcpy(target.data(), bytes.data(), SAVE_SLOT_SIZE);
    profile->MarkDirty();
    return true;
}

// ---- Loading -------------------------------------------------------------------------------------

bool SavedBattles::LoadGameFromSlot(Game& game, int slot)
{
    using namespace SaveSlotOffset;
    Profile* profile = game.GetProfile();
    if (!profile || !profile->IsSaveSlotInUse(slot))
        return false;
    const std::span<const uint8_t> stored = profile->GetSaveSlot(slot);
    // Works from its own copy, because the steps below change the profile and may clear this very
    // slot.
    const std::vector<uint8_t> bytes(stored.begin(), stored.end());
    if (const std::string why = CheckSaveSlot(bytes); !why.empty()) {
        std::fprintf(stderr, "marrowick: saved battle %d not loaded: %s\n", slot, why.c_str());
        return false;
    }

    // The running battle goes, as at its end, but the autosave stays.
    game.TearDownBattle();
    game.LeaveBattle();
    if (game.sound_)
        game.sound_->StopMusic();
    if (game.GetRenderer())
        game.RenderFrame(1, 0);

    const GameMode mode = GameMode(I32At(bytes, GAME_MODE));
    game.SetGameMode(mode);
    const std::string folder = TextAt(bytes, MAP_FOLDER, kFolderField);
    std::string path;
    if (mode == GAME_MODE_CAMPAIGN) {
        // The check has already made sure that the folder starts with the prefix and has a name
        // behind it.
        const std::string name = folder.substr(kCampaignPrefix.size());
        if (!game.SelectCampaign(name) || !game.GetCampaign()) {
            std::fprintf(stderr, "marrowick: saved battle %d not loaded: its campaign did not load\n", slot);
            return false;
        }
        const int mission = I32At(bytes, MISSION_INDEX);
        // The check ran without a mission count, so the index is compared with the campaign's real
        // length here, before SelectMission uses it.
        if (mission >= game.GetCampaign()->GetMissionCount()) {
            std::fprintf(stderr, "marrowick: saved battle %d not loaded: mission outside its campaign\n",
                         slot);
            return false;
        }
        game.GetCampaign()->SelectMission(mission);
        path = game.GetCampaign()->GetMissionPath();
    } else {
        // Outside a campaign the cash rules and the map belong to the profile, so the stored ones
        // are put back there, replacing its present choices.
        CashOptions cash;
        cash.blueStartCash = I32At(bytes, CASH_OPTIONS);
        cash.otherStartCash = I32At(bytes, CASH_OPTIONS + 4);
        cash.blueTurnBonus = I32At(bytes, CASH_OPTIONS + 8);
        cash.otherTurnBonus = I32At(bytes, CASH_OPTIONS + 12);
        profile->SetCashOptions(cash);
        path = folder;
        profile->SetMapPath(path);
        if (GetScreenEntryPoints().selectMap)
            GetScreenEntryPoints().selectMap(path);
    }
    // CheckSaveSlot does not look at the difficulty, so it is forced into range instead of
    // refusing the slot: 7 becomes 3 and -1 becomes 0.
    profile->SetDifficulty(std::clamp(I32At(bytes, DIFFICULTY), 0, 3));

    Engine* engine = game.GetEngine();
    // Group 1 is current while the battle's resources load, so that a failed load can purge them
    // together. Every way out below this point must set group 0 again.
    if (engine)
        SetResourceGroup(1);
    game.MakeBattleScenes();
    auto level = std::make_unique<Level>(game.GetHosts());
    if (!level->LoadLevel(path)) {
        std::fprintf(stderr, "marrowick: saved battle %d not loaded: the map \"%s\" did not load\n", slot,
                     path.c_str());
        // The unfinished level goes first, then the scenes made for it, then the resources loaded
        // for both.
        level.reset();
        game.DropBattleScenes();
        if (engine) {
            PurgeResourceGroup(1);
            SetResourceGroup(0);
        }
        // A slot whose map cannot be loaded is emptied. The campaign failures above leave their
        // slot in place.
        profile->ClearSaveSlot(slot);
        return false;
    }
    auto teams = std::make_unique<TeamList>(game.GetHosts());
    teams->SetDay(I32At(bytes, DAY));
    teams->SetLastAnnouncedDay(I32At(bytes, LAST_ANNOUNCED_DAY));
    teams->SetCurrentIndex(I32At(bytes, CURRENT_TEAM));
    level->RestoreFromSaveSlot(*teams, bytes);
    // The next id given is the stored one, and never one a restored unit holds.
    int highest = 0;
    for (int t = 0; t < TEAM_LIST_SLOTS; ++t)
        if (Team* team = teams->GetTeam(t))
            for (int u = 0; u < TEAM_UNIT_SLOTS; ++u)
                if (Unit* unit = team->GetUnit(u))
                    highest = std::max(highest, unit->GetId());
    // The counter holds the last id given. A stored 42 gives 41, unless a restored unit has a
    // higher id, which then wins.
    game.unitSerial_ = std::max(I32At(bytes, NEXT_UNIT_ID) - 1, highest);
    game.GetCameraController()->Reset(&level->GetHexGrid());
    HexGrid& grid = level->GetHexGrid();
    if (HelpIcons* icons = level->GetHelpIcons()) {
        for (int i = 0; i < kHelpIconSlots; ++i) {
            const size_t at = HELP_ICONS + size_t(i) * SAVE_SLOT_HELP_ICON_RECORD_SIZE;
            const std::string text = TextAt(bytes, at, kTextField);
            if (text.empty())
                continue;
            // The casts to int16_t bring back the sign, so a stored 0xFFFF reads as -1 and not as
            // 65535.
            const HexCoord hex = MakeHexCoord(int16_t(LoadU16LE(bytes.data() + at + 64)),
                                              int16_t(LoadU16LE(bytes.data() + at + 66)));
            icons->Add(hex, EngineString::FromUtf8(text), F32At(bytes, at + 68));
        }
    }
    // Taken before the move below, which hands over ownership and leaves the local pointer
    // unusable. The grid reference from above likewise refers to the level itself, not to that
    // pointer.
    Level* levelPtr = level.get();
    game.AdoptBattle(std::move(level), std::move(teams));
    const HexCoord view = MakeHexCoord(int16_t(LoadU16LE(bytes.data() + VIEW_COLUMN)),
                                       int16_t(LoadU16LE(bytes.data() + VIEW_ROW)));
    // Has to follow AdoptBattle, since the current team is looked up through the game's own team
    // list.
    if (IsValidHex(view)) {
        if (Team* current = game.GetTeamList()->GetCurrentTeam())
            current->SetViewHex(view.column, view.row);
        game.GetCameraController()->FlyToHex(&grid, view);
    }
    game.GetCameraController()->EndBattleZoom();
    for (size_t i = 0; i < SAVE_SLOT_HOTSPOTS; ++i) {
        const HexCoord hex = HexAt(bytes, HOTSPOTS + 4 * i);
        // Passes over the unused places that WriteSlot filled with all bits set.
        if (hex.column != -1 && hex.row != -1)
            grid.SetHotspot(hex, 1);
    }
    if (GetScreenEntryPoints().openBattleBars)
        GetScreenEntryPoints().openBattleBars();
    levelPtr->StartMusic();
    if (engine)
        SetResourceGroup(0);
    // The turn state comes last, when the level, teams, camera, hotspots and battle bars are in
    // place.
    game.SetGameState(STATE_TURN);
    return true;
}
