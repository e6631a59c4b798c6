// The team list: turn order, days, undo and the queries across all teams.
#include "battle/TeamList.h"

#include "battle/Structure.h"
#include "battle/StructureManager.h"

#include <cstring>
#include <utility>

namespace {

// Null is the normal answer for an empty hex: it gives false and leaves out untouched, so a caller
// must test the result before it reads any field.
bool FillOccupant(const Unit* u, HexOccupant& out)
{
    if (!u)
        return false;
    out.unit = u;
    out.type = u->GetType();
    out.inGroundLayer = u->IsInLayer(0);
    out.inAirLayer = u->IsInLayer(1);
    return true;
}

} // namespace

// Per team: the first slot of each cell's chain and the next slot on the same cell. A carried
// unit is chained on its carrier's hex as it was when the index was built; a carrier's move
// changes the generation like any other.
struct TeamList::HexIndex
{
    uint32_t generation = 0;
    bool built = false;
    // The generation seen by the last lookup that had to scan; FreshIndex builds only when a later
    // lookup meets the same one again.
    uint32_t staleGeneration = 0;
    // -1 ends a chain, and slots 0..47 fit in int8_t.
    int8_t head[TEAM_LIST_SLOTS][HEX_CELL_COUNT];
    // Not cleared by a rebuild: an entry is read only for a slot reached from head, and chaining
    // that slot has just written it.
    int8_t next[TEAM_LIST_SLOTS][TEAM_UNIT_SLOTS];
};

TeamList::TeamList(const BattleHosts& hosts) : hosts_(hosts) {}

TeamList::~TeamList()
{
    Destroy();
}

// An up-to-date index is returned even while a planner thinks, since reading it changes nothing.
// Otherwise null sends Lookup to the full scan. With an index built for generation 6 and the world
// now at 7, the first lookup notes 7 and scans, the second builds, and the third returns at once.
const TeamList::HexIndex* TeamList::FreshIndex() const
{
    uint32_t generation = Unit::PlacementGeneration();
    if (index_ && index_->built && index_->generation == generation)
        return index_.get();
    // Must come before anything is written to the index, because the planning thread may be in a
    // lookup of its own at this moment.
    if (IsAnyPlayerThinking())
        return nullptr;
    if (!index_)
        index_ = std::make_unique<HexIndex>();
    HexIndex& ix = *index_;
    // The first lookup after a change scans; a second one with nothing changed in between
    // builds the index, so a run of moves does not rebuild it for every lookup.
    if (ix.staleGeneration != generation) {
        ix.staleGeneration = generation;
        return nullptr;
    }
    // Filling each byte with 0xFF makes every int8_t head -1, so all chains start empty.
    std::memset(ix.head, -1, sizeof(ix.head));
    for (int t = 0; t < TEAM_LIST_SLOTS; ++t) {
        const Team* team = teams_[t].get();
        if (!team)
            continue;
        // Each slot is put in front of its chain, so going downwards leaves the chain ascending,
        // as the team's slot lookups require. With slots 3 and 9 on one cell, 9 goes in first,
        // then 3 with next 9, and the chain reads 3, 9.
        for (int slot = TEAM_UNIT_SLOTS - 1; slot >= 0; --slot) {
            const Unit* u = team->GetUnit(slot);
            if (!u)
                continue;
            HexCoord h = u->Fields().carrierId != 0 ? u->GetHex() : u->Fields().hex;
            // A unit with an invalid hex has no cell to be chained on. Nothing is lost, as Lookup
            // never uses the index for an invalid hex.
            if (IsValidHex(h)) {
                int cell = HexCellIndex(h);
                ix.next[t][slot] = ix.head[t][cell];
                ix.head[t][cell] = int8_t(slot);
            }
        }
    }
    ix.generation = generation;
    ix.built = true;
    return &ix;
}

// The buffer needs room for TEAM_UNIT_SLOTS entries. A slot is on one chain at most, so that is
// enough even with the whole team on one hex.
int TeamList::GatherSlots(const HexIndex& ix, int t, int cell, int8_t* slots) const
{
    int n = 0;
    for (int slot = ix.head[t][cell]; slot >= 0; slot = ix.next[t][slot])
        slots[n++] = int8_t(slot);
    return n;
}

void TeamList::Destroy()
{
    // The planner looks up units in all teams, so its thread has to end before the first team is
    // freed.
    Team* current = GetCurrentTeam();
    if (current && current->GetAiPlayer())
        current->GetAiPlayer()->StopThread();
    for (std::unique_ptr<Team>& team : teams_) {
        if (team)
            team->Destroy();
        team.reset();
    }
    undoUnitId_ = 0;
}

// Slot order is turn order, so the order in which teams are first asked for decides who plays
// first. Null also comes back when all slots are taken.
Team* TeamList::FindOrCreateTeam(int kind)
{
    if (!IsValidTeamKind(kind))
        return nullptr;
    if (Team* t = FindTeam(kind))
        return t;
    int slot = FindFreeSlot();
    if (slot < 0)
        return nullptr;
    teams_[slot] = std::make_unique<Team>(kind, this);
    // Index chains are kept per team slot, so a change of what a slot holds must make the index
    // out of date.
    Unit::NotePlacementChange();
    return teams_[slot].get();
}

int TeamList::FindFreeSlot() const
{
    for (int i = 0; i < TEAM_LIST_SLOTS; ++i)
        if (!teams_[i])
            return i;
    return -1;
}

Team* TeamList::FindTeam(int kind) const
{
    for (const std::unique_ptr<Team>& t : teams_)
        if (t && t->GetKind() == kind)
            return t.get();
    return nullptr;
}

// Goes by slot alone, not by side: another human team can be the answer, and a team in slot 0
// never is.
Team* TeamList::FindOpponent(const Team* team) const
{
    for (int i = 1; i < TEAM_LIST_SLOTS; ++i)
        if (teams_[i] && teams_[i].get() != team)
            return teams_[i].get();
    return nullptr;
}

// With the starting values, day 1 and last announced 0, the first call gives true and the next
// ones false until the day changes. dayOut is written either way.
bool TeamList::TakeNewDay(int& dayOut)
{
    dayOut = day_;
    if (lastAnnouncedDay_ == day_)
        return false;
    lastAnnouncedDay_ = day_;
    return true;
}

// Call it before the move alters the unit. There is one snapshot only, so a new one replaces the
// last. The unit is kept by id, not by pointer, so that one deleted later is simply not found.
void TeamList::TakeUndoSnapshot(Unit* unit)
{
    if (!unit) {
        undoUnitId_ = 0;
        return;
    }
    const UnitFields& f = std::as_const(*unit).Fields();
    undoUnitId_ = f.id;
    undoHex_ = f.hex;
    undoPosition_ = f.position;
    undoFacing_ = f.facing;
    undoMoveStep_ = f.moveStep;
    undoMovePoints_ = f.movePoints;
    undoAirborne_ = f.airborne;
    undoGroundHeight_ = f.groundHeight;
    undoFuel_ = f.fuel;
    undoMoveStartPoints_ = f.moveStartPoints;
    undoHealth_ = f.health;
    undoAmmo_ = f.ammo;
    SaveCurrentSupplies();
}

bool TeamList::RestoreUndoSnapshot()
{
    if (undoUnitId_ == 0)
        return false;
    Unit* unit = FindUnitById(undoUnitId_);
    // Cleared before the checks, so a snapshot serves for one attempt, whether or not that
    // succeeds.
    undoUnitId_ = 0;
    // The unit may have died or been removed since the move: nothing to write back into.
    if (!unit || unit->GetState() == UNIT_DYING || unit->GetState() == UNIT_DEAD)
        return false;
    UnitFields& f = unit->Fields();
    f.hex = undoHex_;
    f.position = undoPosition_;
    f.facing = undoFacing_;
    f.moveStep = undoMoveStep_;
    f.movePoints = undoMovePoints_;
    f.airborne = undoAirborne_;
    f.groundHeight = undoGroundHeight_;
    f.fuel = undoFuel_;
    f.moveStartPoints = undoMoveStartPoints_;
    f.health = undoHealth_;
    f.ammo = undoAmmo_;
    hosts_.Game().ClearSelection();
    // Goes to the current team, as the save did; NextTeam drops the snapshot before it moves the
    // turn on, which keeps the two matched.
    RestoreCurrentSupplies();
    return true;
}

void TeamList::SaveCurrentSupplies()
{
    if (Team* t = GetCurrentTeam())
        t->SaveSupplies();
}

void TeamList::RestoreCurrentSupplies()
{
    if (Team* t = GetCurrentTeam())
        t->RestoreSupplies();
}

void TeamList::Step()
{
    ForEachTeam([](Team& t) { t.Step(); });
}

void TeamList::UpdateUnitVisuals()
{
    ForEachTeam([](Team& t) { t.UpdateUnitVisuals(); });
}

void TeamList::DrawUnitHuds()
{
    // Nothing is drawn while the current index names no team, as before the first turn.
    if (GetCurrentTeam())
        ForEachTeam([](Team& t) { t.DrawUnitHuds(); });
}

void TeamList::RemoveDeadUnits()
{
    ForEachTeam([](Team& t) { t.RemoveDeadUnits(); });
}

void TeamList::ClearOddsDisplay()
{
    ForEachTeam([](Team& t) { t.ClearOddsDisplay(); });
}

void TeamList::PlayBattleEndAnims(int flag)
{
    // With flag 1 human teams get 1 and the rest, neutral included, get 0; with flag 0 it is the
    // reverse.
    ForEachTeam([flag](Team& t) { t.PlayEndAnims(t.GetSide() == TEAM_SIDE_HUMAN ? flag : !flag); });
}

Unit* TeamList::FindUnitById(int id) const
{
    // 0 stands for no unit, as in a failed Team::SpawnUnit, so such a result can be passed in
    // unchecked.
    if (id == 0)
        return nullptr;
    for (const std::unique_ptr<Team>& t : teams_)
        if (t)
            if (Unit* u = t->FindUnitById(id))
                return u;
    return nullptr;
}

Unit* TeamList::FindUnitByNode(const SceneNode* node) const
{
    for (const std::unique_ptr<Team>& t : teams_)
        if (t)
            if (Unit* u = t->FindUnitByNode(node))
                return u;
    return nullptr;
}

// Teams are asked in slot order. If an airborne unit is found in team slot 1 and a grounded one in
// slot 3, the ground lookup answers the one in slot 3 and the air lookup the one in slot 1.
Unit* TeamList::Lookup(HexCoord hex, const AiView* view, bool air, bool scan) const
{
    const HexIndex* ix = !scan && IsValidHex(hex) ? FreshIndex() : nullptr;
    int8_t slots[TEAM_UNIT_SLOTS];
    Unit* airborne = nullptr;
    for (int t = 0; t < TEAM_LIST_SLOTS; ++t) {
        const Team* team = teams_[t].get();
        if (!team)
            continue;
        Unit* u = nullptr;
        if (ix) {
            int n = GatherSlots(*ix, t, HexCellIndex(hex), slots);
            // An empty chain rules a team out, except the view's own: its units planned to arrive
            // here are still chained on the hex they stand on, so that team must be asked even
            // with no slots.
            if (n == 0 && !(view && view->GetViewTeam() == team))
                continue;
            u = air ? team->FindAirUnitAtSlots(hex, view, slots, n)
                    : team->FindUnitAtSlots(hex, view, slots, n);
        } else {
            u = air ? team->FindAirUnitAt(hex, view) : team->FindUnitAt(hex, view);
        }
        if (!u)
            continue;
        // The first airborne unit answers the air lookup; the ground lookup goes on for a unit
        // on the ground, keeping the last airborne one.
        if (air || !u->IsAirborne())
            return u;
        airborne = u;
    }
    return airborne;
}

Unit* TeamList::FindAirUnitAt(HexCoord hex, const AiView* view) const
{
    return Lookup(hex, view, true, false);
}

Unit* TeamList::ScanAirUnitAt(HexCoord hex, const AiView* view) const
{
    return Lookup(hex, view, true, true);
}

Unit* TeamList::FindUnitAt(HexCoord hex, const AiView* view) const
{
    return Lookup(hex, view, false, false);
}

Unit* TeamList::ScanUnitAt(HexCoord hex, const AiView* view) const
{
    return Lookup(hex, view, false, true);
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything.
int TeamList::SumOverHumans(int (*value)(const Team&)) const
{
    int sum = 0;
    ForEachTeam([&](Team& t) { sum += t.GetSide() == TEAM_SIDE_HUMAN ? value(t) : 0; });
    return sum;
}

int TeamList::GetHumanCash() const
{
    return SumOverHumans([](const Team& t) { return t.GetCash(); });
}

int TeamList::CountHumanTeams() const
{
    return SumOverHumans([](const Team&) { return 1; });
}

int TeamList::CountHumanLiveUnits() const
{
    return SumOverHumans([](const Team& t) { return t.CountLiveUnits(); });
}

bool TeamList::CanAnyHumanTeamAct() const
{
    for (const std::unique_ptr<Team>& t : teams_)
        if (t && t->GetSide() == TEAM_SIDE_HUMAN && TeamCanStillAct(*t))
            return true;
    return false;
}

int TeamList::CountUnitsShowingOdds() const
{
    int n = 0;
    ForEachTeam([&](Team& t) { n += t.CountUnitsShowingOdds(); });
    return n;
}

bool TeamList::IsActionInProgress() const
{
    // A pending zoom counts only while the profile has battle zoom switched on.
    if ((hosts_.Profile().GetFlags() & PROFILE_FLAG_BATTLE_ZOOM) && hosts_.Game().IsBattleZoomPending())
        return true;
    for (const std::unique_ptr<Team>& t : teams_)
        if (t && t->HasBusyUnit())
            return true;
    return AreProjectilesBusy();
}

// While the planner still thinks this is null, so main-thread lookups then see the world as it is.
const AiView* TeamList::GetPlayingView() const
{
    const Team* t = GetCurrentTeam();
    const AiPlayer* ai = t ? t->GetAiPlayer() : nullptr;
    return ai && !ai->IsThinking() ? ai : nullptr;
}

bool TeamList::IsAnyPlayerThinking() const
{
    for (const std::unique_ptr<Team>& t : teams_)
        if (t && t->GetAiPlayer() && t->GetAiPlayer()->IsThinking())
            return true;
    return false;
}

bool TeamList::FindUnitAt(HexCoord hex, HexOccupant& out) const
{
    return FillOccupant(FindUnitAt(hex, static_cast<const AiView*>(nullptr)), out);
}

bool TeamList::FindAirUnitAt(HexCoord hex, HexOccupant& out) const
{
    return FillOccupant(FindAirUnitAt(hex, static_cast<const AiView*>(nullptr)), out);
}

const Structure* TeamList::FindStructureAt(HexCoord hex) const
{
    return structures_ ? structures_->FindAt(hex) : nullptr;
}

// A null structure answers 0, the same number as TEAM_NEUTRAL.
int TeamList::GetStructureOwner(const Structure* structure) const
{
    return structure ? structure->GetTeam() : 0;
}

// Differs from the list's own version only in passing the view, so planned moves and kills show in
// the route search.
bool ViewOccupancy::FindUnitAt(HexCoord hex, HexOccupant& out) const
{
    return FillOccupant(list_.FindUnitAt(hex, view_), out);
}

bool ViewOccupancy::FindAirUnitAt(HexCoord hex, HexOccupant& out) const
{
    return FillOccupant(list_.FindAirUnitAt(hex, view_), out);
}

// Tries each slot at most once, starting after the current one. From slot 3 with slot 4 empty, a
// neutral team in 0 and blue in 1: 4 is passed over, the wrap to 0 adds a day, neutral has its
// turn reset, and blue is chosen if it can act.
int NextTeam(TeamList& list)
{
    list.TakeUndoSnapshot(nullptr);
    for (int step = 0; step < TEAM_LIST_SLOTS; ++step) {
        // The starting index -1 becomes 0 without a wrap, so the first round is still day 1. An
        // index out of range, as from a damaged save, lands on slot 0 and counts as a wrap.
        if (++list.current_ > TEAM_LIST_SLOTS - 1 || list.current_ < 0) {
            list.current_ = 0;
            ++list.day_;
        }
        Team* t = list.teams_[list.current_].get();
        if (!t)
            continue;
        if (t->GetSide() == TEAM_SIDE_NEUTRAL) {
            t->BeginTurn(); // its units' turn reset; neutral teams never play
            continue;
        }
        // Computer teams play regardless; a human team that cannot act is passed over without
        // BeginTurn or bonus, except on day 1.
        if (t->GetSide() != TEAM_SIDE_HUMAN || TeamCanStillAct(*t) || list.day_ == 1) {
            t->BeginTurn();
            GameMode mode = list.hosts_.Game().GetGameMode();
            // No bonus on day 1. From day 2 it is paid in these two modes, to blue and green teams
            // only.
            if (list.day_ >= 2 && (mode == GAME_MODE_PASS_AND_PLAY || mode == GAME_MODE_SKIRMISH)) {
                CashOptions cash = list.hosts_.Profile().GetCashOptions();
                if (t->GetKind() == TEAM_BLUE)
                    AddTeamCash(*t, cash.blueTurnBonus);
                else if (t->GetKind() == TEAM_GREEN)
                    AddTeamCash(*t, cash.otherTurnBonus);
            }
            return 0;
        }
    }
    // No team was chosen. The index is moved to slot 0 if it stopped on an empty slot; the day may
    // already have gone up.
    if (!list.GetTeam(list.current_))
        list.current_ = 0;
    return 1;
}
