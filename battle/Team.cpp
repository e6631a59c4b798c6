// Teams: unit creation under the team's lock, the lookups with the computer player's view, the
// can-still-act test and the per-turn fan-out.
#include "battle/Team.h"

#include <cassert>

#include "battle/HexGrid.h"
#include "battle/StructureManager.h"
#include "battle/TeamList.h"
#include "battle/UnitServices.h"

namespace {

constexpr ArgbColour kDefaultTeamColours[TEAM_KIND_COUNT] = {0xFFC8C896u, 0xFF3C3CFFu, 0xFF148C14u,
                                                             0xFFFFFF3Cu, 0xFFFF3C3Cu};
ArgbColour gTeamColours[TEAM_KIND_COUNT] = {0xFFC8C896u, 0xFF3C3CFFu, 0xFF148C14u, 0xFFFFFF3Cu, 0xFFFF3C3Cu};

constexpr std::string_view kTeamNames[TEAM_KIND_COUNT] = {"NEUTRAL TEAM", "BLUE TEAM", "GREEN TEAM",
                                                          "YELLOW TEAM", "ENEMY TEAM"};

struct AllSlots
{
    int8_t slots[TEAM_UNIT_SLOTS];
    constexpr AllSlots() : slots()
    {
        for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
            slots[i] = int8_t(i);
    }
};
constexpr AllSlots kAllSlots;

// Routes costing this much or more are no route at all.
constexpr float kNoRouteCost = 10000.0f;

bool IsOnMap(const Unit& u)
{
    UnitState s = u.GetState();
    return s != UNIT_UNPLACED && s != UNIT_DYING && s != UNIT_DEAD;
}

// The hex test first, from the field itself unless the unit is carried: most units of a scan
// stand elsewhere, and this keeps the scan inside the fields it must read anyway.
bool StandsOn(const Unit& u, HexCoord hex)
{
    const UnitFields& f = u.Fields();
    return (f.carrierId == 0 ? f.hex : u.GetHex()) == hex;
}

} // namespace

void InitTeamColours()
{
    for (int i = 0; i < TEAM_KIND_COUNT; ++i)
        gTeamColours[i] = kDefaultTeamColours[i];
}

ArgbColour GetTeamColour(int kind)
{
    return gTeamColours[IsValidTeamKind(kind) ? kind : TEAM_NEUTRAL];
}

Team::Team(int kind, TeamList* list) : kind_(IsValidTeamKind(kind) ? kind : TEAM_NEUTRAL), list_(list)
{
    // The maker decides which sides it seats a computer player at.
    if (kind_ != TEAM_NEUTRAL)
        ai_ = GetHosts().AiMaker().MakeAiPlayer(*this);
}

Team::~Team()
{
    Destroy();
}

void Team::Destroy()
{
    // The planner may still be reading these units: stop it before anything is deleted.
    if (ai_) {
        ai_->StopThread();
        ai_.reset();
    }
    for (std::atomic<Unit*>& slot : units_)
        delete slot.exchange(nullptr, std::memory_order_acq_rel);
    Unit::NotePlacementChange();
}

TeamSide Team::GetSide() const
{
    if (kind_ == TEAM_NEUTRAL)
        return TEAM_SIDE_NEUTRAL;
    return kind_ == TEAM_ENEMY ? TEAM_SIDE_COMPUTER : TEAM_SIDE_HUMAN;
}

std::string_view Team::GetName() const
{
    return kTeamNames[kind_];
}

const BattleHosts& Team::GetHosts() const
{
    static const BattleHosts kNone;
    return list_ ? list_->GetHosts() : kNone;
}

Unit* Team::GetUnit(int slot) const
{
    if (slot < 0 || slot >= TEAM_UNIT_SLOTS)
        return nullptr;
    return units_[slot].load(std::memory_order_acquire);
}

int Team::FindFreeUnitSlot() const
{
    for (int i = 0; i < TEAM_UNIT_SLOTS; ++i)
        if (!units_[i].load(std::memory_order_acquire))
            return i;
    return -1;
}

Unit* Team::FindUnitById(int id) const
{
    if (id == 0)
        return nullptr;
    for (int i = 0; i < TEAM_UNIT_SLOTS; ++i) {
        Unit* u = GetUnit(i);
        if (u && u->GetId() == id)
            return u;
    }
    return nullptr;
}

Unit* Team::FindUnitInBattle(int id) const
{
    return list_ ? list_->FindUnitById(id) : FindUnitById(id);
}

void Team::Publish(int slot, std::unique_ptr<Unit> unit)
{
    // Release: a reader that sees the pointer sees the unit as it was built.
    units_[slot].store(unit.release(), std::memory_order_release);
    Unit::NotePlacementChange();
}

void Team::RegisterWithAi(Unit& unit, HexCoord hex)
{
    if (!ai_)
        return;
    ai_->AddUnit(unit);
    const HexGrid* grid = list_ ? list_->GetGrid() : nullptr;
    if (grid && IsValidHex(hex) && grid->GetCell(hex)->hold)
        ai_->SetUnitHold(unit.GetId(), true);
}

Unit* Team::AddUnit(std::unique_ptr<Unit> unit)
{
    if (!unit)
        return nullptr;
    LockGuard guard(lock_);
    int slot = FindFreeUnitSlot();
    if (slot < 0)
        return nullptr;
    unit->SetTeam(this);
    Unit* u = unit.get();
    Publish(slot, std::move(unit));
    return u;
}

bool Team::TransferUnit(Unit* unit, int kind)
{
    Team* other = list_ ? list_->FindTeam(kind) : nullptr;
    if (!unit || !other || other == this || !other->HasFreeUnitSlot())
        return false;
    for (int i = 0; i < TEAM_UNIT_SLOTS; ++i) {
        if (GetUnit(i) != unit)
            continue;
        units_[i].store(nullptr, std::memory_order_release);
        Unit::NotePlacementChange();
        // The record goes with the unit: one left behind would outlive it.
        if (ai_)
            ai_->RemoveUnit(unit->GetId());
        if (Unit* moved = other->AddUnit(std::unique_ptr<Unit>(unit)); moved && other->ai_)
            other->ai_->AddUnit(*moved);
        return true;
    }
    return false;
}

Unit* Team::RestoreUnit(const SavedUnitRecord& record, int wanted)
{
    LockGuard guard(lock_);
    int slot = wanted >= 0 && wanted < TEAM_UNIT_SLOTS && !GetUnit(wanted) ? wanted : FindFreeUnitSlot();
    if (slot < 0 || record.type == UT_NONE || !IsValidHex(record.hex))
        return nullptr;
    std::unique_ptr<Unit> unit = CreateUnit(UnitType(record.type), this, record.id);
    if (!unit)
        return nullptr;
    unit->SetFacing(record.facing);
    unit->SetHex(record.hex);
    unit->Fields().groundHeight = unit->Fields().position.y;
    unit->SetHealth(record.health);
    unit->StartIdle();
    Unit* u = unit.get();
    Publish(slot, std::move(unit));
    RegisterWithAi(*u, record.hex);
    return u;
}

int Team::SpawnUnit(UnitType type, HexCoord hex, int facing, bool show, float health)
{
    LockGuard guard(lock_);
    int slot = FindFreeUnitSlot();
    if (slot < 0 || type == UT_NONE || !IsValidHex(hex))
        return 0;
    // Main-thread spawns see the world as it is.
    Unit* there = list_ ? list_->FindUnitAt(hex) : FindUnitAt(hex);
    std::unique_ptr<Unit> unit = CreateUnit(type, this, 0);
    if (!unit)
        return 0;
    unit->SetFacing(facing);
    unit->SetHex(hex);
    unit->Fields().groundHeight = unit->Fields().position.y;
    unit->SetAirborne(1);
    unit->SetHealth(health);
    if (there && there->GetTeam() == this) {
        UnitFields& a = unit->Fields();
        UnitFields& b = there->Fields();
        if (b.cargoId == 0 && there->CanCarryType(unit->GetType())) {
            a.carrierId = b.id;
            b.cargoId = a.id;
            if (there->IsAircraft())
                unit->PlayAction("dangle");
        } else if (a.cargoId == 0 && b.carrierId == 0 && b.cargoId == 0 &&
                   unit->CanCarryType(there->GetType())) {
            b.carrierId = a.id;
            a.cargoId = b.id;
            if (unit->IsAircraft())
                there->PlayAction("dangle");
        }
    }
    Unit* u = unit.get();
    Publish(slot, std::move(unit));
    if (show && list_) {
        GetHosts().Camera().FlyToUnit(*this, *u);
        u->PlayBuildEffect();
    }
    RegisterWithAi(*u, hex);
    return u->GetId();
}

int Team::CreateUnplacedUnit(UnitType type, HexCoord hex)
{
    LockGuard guard(lock_);
    int slot = FindFreeUnitSlot();
    if (slot < 0 || type == UT_NONE || !IsValidHex(hex))
        return 0;
    std::unique_ptr<Unit> unit = CreateUnit(type, this, 0);
    if (!unit)
        return 0;
    unit->SetState(UNIT_UNPLACED);
    unit->Fields().hex = hex;
    Unit* u = unit.get();
    Publish(slot, std::move(unit));
    if (ai_)
        ai_->AddUnit(*u);
    return u->GetId();
}

void Team::RemoveDeadUnits()
{
    assert(!list_ || !list_->IsAnyPlayerThinking());
    for (std::atomic<Unit*>& slot : units_) {
        Unit* u = slot.load(std::memory_order_acquire);
        if (!u || (u->GetState() != UNIT_DEAD && u->GetState() != UNIT_UNPLACED))
            continue;
        if (ai_)
            ai_->RemoveUnit(u->GetId());
        slot.store(nullptr, std::memory_order_release);
        Unit::NotePlacementChange();
        delete u;
    }
}

int Team::CountLiveUnits() const
{
    return CountUnits([](const Unit& u) {
        return u.GetState() != UNIT_UNPLACED && u.GetState() != UNIT_DEAD && u.GetHealth() > 0.0f;
    });
}

int Team::CountNotDeadOfType(UnitType type) const
{
    return CountUnits([type](const Unit& u) { return u.GetState() != UNIT_DEAD && u.GetType() == type; });
}

int Team::CountUnitsShowingOdds() const
{
    return CountUnits([](const Unit& u) { return u.GetShowOdds() != 0; });
}

bool Team::HasBusyUnit() const
{
    return CountUnits([](const Unit& u) { return u.IsBusy(); }) > 0;
}

Unit* Team::FindUnitByNode(const SceneNode* node) const
{
    for (int i = 0; i < TEAM_UNIT_SLOTS; ++i) {
        Unit* u = GetUnit(i);
        if (u && u->GetState() != UNIT_DYING && u->GetState() != UNIT_DEAD && u->ContainsNode(node))
            return u;
    }
    return nullptr;
}

bool Team::OwnsUnit(const Unit* unit) const
{
    return unit && FindUnitById(unit->GetId()) == unit;
}

bool Team::IsHiddenFrom(const Unit& unit, const AiView* view, bool own) const
{
    if (!view)
        return false;
    if (own) {
        // Planned to leave: the view finds it where it is heading instead.
        HexCoord destination;
        return view->GetUnitDestination(unit.GetId(), destination);
    }
    return view->GetPlannedDamage(unit.GetId()) >= 1.0f;
}

Unit* Team::FindAirUnitAt(HexCoord hex, const AiView* view) const
{
    return FindAirUnitAtSlots(hex, view, kAllSlots.slots, TEAM_UNIT_SLOTS);
}

Unit* Team::FindUnitAt(HexCoord hex, const AiView* view) const
{
    return FindUnitAtSlots(hex, view, kAllSlots.slots, TEAM_UNIT_SLOTS);
}

Unit* Team::FindAirUnitAtSlots(HexCoord hex, const AiView* view, const int8_t* slots, int count) const
{
    bool own = view && view->GetViewTeam() == this;
    if (own) {
        Unit* heading = view->FindUnitHeadingTo(hex, true);
        if (OwnsUnit(heading) && heading->IsAirborne())
            return heading;
    }
    for (int k = 0; k < count; ++k) {
        Unit* u = GetUnit(slots[k]);
        if (!u || !StandsOn(*u, hex) || !IsOnMap(*u) || !u->IsAirborne() || IsHiddenFrom(*u, view, own))
            continue;
        Unit* carrier = u->GetCarrier();
        return carrier && carrier->IsAirborne() ? carrier : u;
    }
    return nullptr;
}

Unit* Team::FindUnitAtSlots(HexCoord hex, const AiView* view, const int8_t* slots, int count) const
{
    bool own = view && view->GetViewTeam() == this;
    Unit* candidate = nullptr;
    if (own) {
        Unit* heading = view->FindUnitHeadingTo(hex, false);
        if (OwnsUnit(heading)) {
            if (!heading->IsAirborne())
                return heading;
            candidate = heading;
        }
    }
    for (int k = 0; k < count; ++k) {
        Unit* u = GetUnit(slots[k]);
        if (!u || !StandsOn(*u, hex) || !IsOnMap(*u) || IsHiddenFrom(*u, view, own))
            continue;
        if (u->IsAirborne()) {
            candidate = u;
            continue;
        }
        Unit* carrier = u->GetCarrier();
        if (!carrier)
            return u;
        if (!carrier->IsAirborne())
            return carrier;
        candidate = carrier;
    }
    if (!candidate)
        return nullptr;
    Unit* carrier = candidate->GetCarrier();
    return carrier ? carrier : candidate;
}

Unit* Team::FindClosestUnitOfType(HexCoord goal, UnitType type, Route& routeOut, int mode, bool target,
                                  bool onlyFree) const
{
    const HexGrid* grid = list_ ? list_->GetGrid() : nullptr;
    if (!grid)
        return nullptr;
    float best = kNoRouteCost;
    Unit* found = nullptr;
    Route route;
    for (int i = 0; i < TEAM_UNIT_SLOTS; ++i) {
        Unit* u = GetUnit(i);
        if (!u || u->GetType() != type || u->GetState() != UNIT_IDLE)
            continue;
        if (onlyFree) {
            if (u->GetAiTag() != 0 || (u->IsTransport() && u->GetCargo()))
                continue;
            // A unit the computer player holds in place is not free for its tasks either.
            if (ai_ && ai_->IsUnitHeld(u->GetId()))
                continue;
        }
        if (grid->FindRouteLenient(u->GetHex(), goal, route, type, mode, target) && route.totalCost < best) {
            best = route.totalCost;
            found = u;
            routeOut = route;
        }
    }
    return found;
}

void Team::BeginTurn()
{
    ForEachUnit([&](Unit& u) { u.ResetTurn(); });
    if (ai_) {
        ai_->BeginTurn();
        return;
    }
    GetHosts().StatusBar().SyncCash(list_);
    GetHosts().ButtonBar().OnTurnStart();
}

void Team::Step()
{
    if (ai_ && list_ && list_->GetCurrentTeam() == this &&
        GetHosts().Game().GetGameState() == GAME_STATE_TURN && !GetHosts().Announcer().IsActive())
        ai_->StepTurn();
    ForEachUnit([&](Unit& u) { u.UpdateOrders(); });
}

void Team::UpdateUnitVisuals()
{
    ForEachUnit([&](Unit& u) { u.UpdateFrame(); });
}

void Team::DrawUnitHuds()
{
    ForEachUnit([&](Unit& u) { u.DrawHud(); });
}

void Team::ClearOddsDisplay()
{
    ForEachUnit([&](Unit& u) { u.SetShowOdds(0, nullptr); });
}

void Team::PlayEndAnims(int flag)
{
    for (int i = 0; i < TEAM_UNIT_SLOTS; ++i) {
        Unit* u = GetUnit(i);
        if (u && u->GetState() != UNIT_DEAD)
            u->Celebrate(flag);
    }
}

void Team::ReleaseScriptedUnits()
{
    ForEachUnit([&](Unit& u) { u.SetScripted(0); });
}

void Team::SaveSupplies()
{
    ForEachUnit([&](Unit& u) { u.SaveSupplies(); });
}

void Team::RestoreSupplies()
{
    ForEachUnit([&](Unit& u) { u.RestoreSupplies(); });
}

void Team::AddThreat(HexGrid& grid, const FillContext& context)
{
    ForEachUnit([&](Unit& u) { u.AddThreat(grid, context); });
}

void Team::AddUnitWeights(HexGrid& grid, int flag, HexScratchLayer* layer)
{
    for (int i = 0; i < TEAM_UNIT_SLOTS; ++i) {
        Unit* u = GetUnit(i);
        if (!u || (flag && ai_ && ai_->IsUnitHeld(u->GetId())))
            continue;
        u->AddWeightToGrid(grid, flag, layer);
    }
}

void AddTeamCash(Team& team, int amount)
{
    team.cash_ += amount;
    if (team.kind_ == TEAM_BLUE && team.cash_ > 4999 &&
        team.GetHosts().Game().GetGameMode() == GAME_MODE_CAMPAIGN)
        team.GetHosts().Profile().AwardAchievement(ACHIEVEMENT_BANK_5000);
}

bool TeamCanStillAct(const Team& team)
{
    const TeamList* list = team.GetTeamList();
    if (team.CountLiveUnits() > 0 || (list && list->IsAnyScriptRunning()))
        return true;
    const StructureManager* structures = list ? list->GetStructures() : nullptr;
    if (!structures)
        return false;
    int kind = team.GetKind();
    bool barracks = structures->CountOwned(STRUCTURE_BARRACKS, kind) > 0;
    bool factory = structures->CountOwned(STRUCTURE_FACTORY, kind) > 0;
    bool airport = structures->CountOwned(STRUCTURE_AIRPORT, kind) > 0;
    bool dockyard = structures->CountOwned(STRUCTURE_DOCKYARD, kind) > 0;
    if (!barracks && !factory && !airport && !dockyard)
        return false;
    if (structures->CountOwned(STRUCTURE_REFINERY, kind) > 0)
        return true;
    const UnitBuyableTest& buyable = list->GetBuyableTest();
    int cash = team.GetCash();
    return (barracks && cash >= CheapestInfantryCost(buyable)) ||
           (factory && cash >= CheapestVehicleCost(buyable)) ||
           (airport && cash >= CheapestAirUnitCost(buyable)) ||
           (dockyard && cash >= CheapestSeaUnitCost(buyable));
}
