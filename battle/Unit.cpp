// The base bodies of the battle's unit: the order queue, links by id and the answers by type.
#include "battle/Unit.h"

#include "battle/HexGrid.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "battle/UnitServices.h"
#include "core/RandomStream.h"

namespace {

// Runs a battle unit's order queue in fixed steps, and works out its place, links and abilities
// from its fields and its type's table row. Orders enter through QueueAction or SetAction, which
// set Acting; UpdateOrders steps only the head and shifts the queue when that order reports done.
// Carrier and cargo are ids looked up through the team at each use, so a unit without a team has
// neither. SetHex and a finished death advance a generation counter shared by all units.
std::atomic<int> gActionSerial{0};
std::atomic<uint32_t> gPlacementGeneration{1};

// Longest carrier chain followed; a real one has two links at most, anything longer comes
// from damaged links.
constexpr int kMaxCarrierHops = 8;

} // namespace

// fetch_add returns the old value, so the + 1 makes the first serial 1. That leaves 0 free for
// lastRunSerial_ to mean that no order has run.
UnitAction::UnitAction() : serial_(gActionSerial.fetch_add(1, std::memory_order_relaxed) + 1) {}

Unit::Unit(Team* team, int unitId)
{
    fields_.team = team;
    fields_.id = unitId;
}

Unit::~Unit() = default;

uint32_t Unit::PlacementGeneration()
{
    return gPlacementGeneration.load(std::memory_order_acquire);
}

void Unit::NotePlacementChange()
{
    gPlacementGeneration.fetch_add(1, std::memory_order_acq_rel);
}

bool Unit::QueueAction(std::unique_ptr<UnitAction> order)
{
    if (!order || actionCount_ >= UNIT_ORDER_SLOTS)
        return false;
    // The owner must be set before the move below, which leaves order null.
    order->SetOwner(this);
    orders_[actionCount_++] = std::move(order);
    fields_.state = UNIT_ACTING;
    return true;
}

bool Unit::SetAction(std::unique_ptr<UnitAction> order, int index)
{
    // An index equal to actionCount_ appends: with two orders queued, 0 to 2 are accepted and 3 is
    // refused, so the queue never gets a gap.
    if (!order || index < 0 || index >= UNIT_ORDER_SLOTS || index > actionCount_)
        return false;
    order->SetOwner(this);
    // The old order leaves through Retire first; overwriting the slot directly would destroy an
    // order whose Update may still be on the call stack.
    Retire(std::move(orders_[index]));
    orders_[index] = std::move(order);
    if (index == actionCount_)
        ++actionCount_;
    fields_.state = UNIT_ACTING;
    return true;
}

UnitAction* Unit::FindLastMoveAction(int count, int& index) const
{
    // A count above the queue's length is cut down, and one of 0 or less finds nothing. index is
    // written only when a move is found.
    if (count > actionCount_)
        count = actionCount_;
    for (int i = count - 1; i >= 0; --i) {
        if (orders_[i] && orders_[i]->GetKind() == UNIT_ACTION_MOVE) {
            index = i;
            return orders_[i].get();
        }
    }
    return nullptr;
}

void Unit::CancelActions()
{
    for (std::unique_ptr<UnitAction>& order : orders_)
        Retire(std::move(order));
    actionCount_ = 0;
    // With no serial remembered, the next order to run is told that its step is the first.
    lastRunSerial_ = 0;
    fields_.state = UNIT_IDLE;
    // Called last, so the unit sees an empty queue and Idle, and an order it queues here is not
    // wiped.
    OnActionsCancelled();
}

UnitAction* Unit::GetAction(int index) const
{
    return index >= 0 && index < actionCount_ ? orders_[index].get() : nullptr;
}

// Takes ownership in every case: an order that is not running is destroyed on return, while the
// running one is parked in retiring_, where UpdateOrders finds it after the step.
void Unit::Retire(std::unique_ptr<UnitAction> order)
{
    // The order whose step is running lives until that step returns: a trigger script it runs
    // may cancel or replace it.
    if (order && order.get() == running_)
        retiring_ = std::move(order);
}

int Unit::GetTeamKind() const
{
    return fields_.team ? fields_.team->GetKind() : 0;
}

bool Unit::AreWaitsShortened() const
{
    return fields_.team && (fields_.team->GetHosts().Profile().GetFlags() & PROFILE_FLAG_INSTANT_MOVE) != 0;
}

bool Unit::IsBusy() const
{
    // Asking is what cuts the wait short: the runner and every caller that waits for the unit
    // see the timer cleared at the same moment. Units are never const objects, only const views.
    if (fields_.waitTimer > 0.0f && AreWaitsShortened())
        const_cast<Unit*>(this)->fields_.waitTimer = 0.0f;
    // The timer counts whatever the state, so an Idle unit with half a second left is still busy.
    return fields_.waitTimer > 0.0f || fields_.state == UNIT_ACTING || fields_.state == UNIT_DYING;
}

void Unit::Die(int finished, Unit* killer)
{
    (void)killer;
    if (!finished) {
        // Only marks the unit; UpdateOrders calls Die again with finished 1 once IsDeathFinished
        // agrees.
        fields_.state = UNIT_DYING;
        return;
    }
    DieFinished();
}

void Unit::DieFinished()
{
    // Cargo dies inside its carrier's death; the chain is bounded however the links were
    // damaged.
    static thread_local int depth = 0;
    NotePlacementChange();
    // Dead is set before the cargo is followed, so a chain that leads back here fails the state
    // test below instead of killing this unit again.
    fields_.state = UNIT_DEAD;
    // Both units are looked up before the ids are cleared, because the lookups read those ids.
    Unit* carrier = GetCarrier();
    Unit* cargo = GetCargo();
    fields_.carrierId = 0;
    fields_.cargoId = 0;
    // The other side is unlinked only if it still names this unit; a link to some third unit is
    // left as it is.
    if (carrier && carrier->fields_.cargoId == fields_.id)
        carrier->fields_.cargoId = 0;
    if (!cargo || cargo == this)
        return;
    if (cargo->fields_.carrierId == fields_.id)
        cargo->fields_.carrierId = 0;
    // A cargo dies with its transport; links that come back on themselves (a damaged save) end
    // with the chain's length.
    if (depth < kMaxCarrierHops && cargo->fields_.state != UNIT_DEAD) {
        // depth counts nested deaths on this thread: the first unit runs at 0, and up to eight
        // levels of cargo can die beneath it.
        ++depth;
        cargo->Die(1, nullptr);
        --depth;
    }
}

void Unit::SetShowOdds(int flag, Unit* attacker)
{
    (void)attacker;
    fields_.showOdds = flag;
}

HexCoord Unit::GetHex() const
{
    const Unit* top = this;
    for (int hop = 0; hop < kMaxCarrierHops; ++hop) {
        const Unit* carrier = top->GetCarrier();
        // This catches only loops that pass through this unit; others end at the hop limit. For a
        // soldier in an APC on a ferry, the climb stops at the ferry and its hex is the answer.
        if (!carrier || carrier == this)
            break;
        top = carrier;
    }
    return top->fields_.hex;
}

void Unit::SetHex(HexCoord hex)
{
    NotePlacementChange();
    fields_.hex = hex;
    const TeamList* list = fields_.team ? fields_.team->GetTeamList() : nullptr;
    const HexGrid* grid = list ? list->GetGrid() : nullptr;
    if (grid && IsValidHex(hex)) {
        fields_.position = grid->HexToWorldAtLevel(hex);
    } else {
        // Without a grid, or for an invalid hex, the unit is put at height 0, with the plane's y
        // used as the world's z.
        Vec2 w = HexToWorld(hex);
        fields_.position = Vec3(w.x, 0.0f, w.y);
    }
}

Unit* Unit::GetCarrier() const
{
    return fields_.carrierId != 0 && fields_.team ? fields_.team->FindUnitInBattle(fields_.carrierId)
                                                  : nullptr;
}

Unit* Unit::GetCargo() const
{
    return fields_.cargoId != 0 && fields_.team ? fields_.team->FindUnitInBattle(fields_.cargoId) : nullptr;
}

bool Unit::IsAirborne() const
{
    const Unit* seen[kMaxCarrierHops + 1] = {this};
    int count = 1;
    const Unit* u = this;
    // seen holds this unit and up to eight carriers, so count may reach 9 but the last index
    // written is 8.
    while (count <= kMaxCarrierHops) {
        const Unit* carrier = u->GetCarrier();
        if (!carrier)
            break;
        for (int i = 0; i < count; ++i)
            if (seen[i] == carrier)
                return fields_.airborne != 0;
        // One airborne carrier anywhere up the chain is enough; the unit's own flag counts only
        // when none is found.
        if (carrier->fields_.airborne != 0)
            return true;
        seen[count++] = carrier;
        u = carrier;
    }
    return fields_.airborne != 0;
}

void Unit::SetAirborne(int flag)
{
    // Ignored for other types, which this call cannot make airborne; they count as flying through
    // their carrier.
    if (IsAircraft())
        fields_.airborne = flag != 0 ? 1 : 0;
}

float Unit::GetMaxMovePoints() const
{
    const UnitBasicParams& p = *GetBasicParams(GetType());
    // With 6 move points and 4 fuel the result is 4, with negative fuel 0. A type whose maxFuel is
    // 0 gets the full 6 whatever its fuel.
    if (p.maxFuel > 0.0f && fields_.fuel < p.movePoints)
        return fields_.fuel < 0.0f ? 0.0f : fields_.fuel;
    return p.movePoints;
}

void Unit::ResetTurn()
{
    // The cap uses the fuel held at this moment, so refuelling counts for the turn only if it
    // happens before this call.
    fields_.movePoints = GetMaxMovePoints();
    fields_.turnStartHealth = fields_.health;
    fields_.actionsTaken = 0;
    fields_.lastTargetId = 0;
}

void Unit::SaveSupplies()
{
    // There is one snapshot: a second save replaces the first, and restoring without a save gives
    // zero fuel and ammo.
    fields_.savedFuel = fields_.fuel;
    fields_.savedAmmo = fields_.ammo;
}

void Unit::RestoreSupplies()
{
    fields_.fuel = fields_.savedFuel;
    fields_.ammo = fields_.savedAmmo;
}

void Unit::Deploy()
{
    // Makes a repeated call harmless; the price is charged once.
    if (fields_.state != UNIT_UNPLACED)
        return;
    fields_.facing = RandomInt(0, 5, 0);
    // The hex is already in the field; setting it again derives the world position from it.
    SetHex(fields_.hex);
    fields_.state = UNIT_IDLE;
    PlayBuildEffect();
    if (fields_.team)
        AddTeamCash(*fields_.team, -GetBasicParams(GetType())->price);
}

void Unit::UpdateOrders()
{
    UpdateFlightHeight();
    if (fields_.waitTimer > 0.0f) {
        // Each step takes 0.02 seconds. A wait of 0.05 blocks two steps, and the third clears it
        // and carries on with the unit's work.
        fields_.waitTimer -= 0.02f;
        if (fields_.waitTimer > 0.0f)
            return;
        fields_.waitTimer = 0.0f;
    }
    if (fields_.state == UNIT_DYING) {
        if (IsDeathFinished())
            Die(1, nullptr);
        return;
    }
    if (fields_.state == UNIT_IDLE) {
        UpdateIdle();
        // UpdateIdle may have changed the state, the queue or the timer, so all are tested again.
        // Clearing the serial makes the head order start with first set, in the next step.
        if (fields_.state == UNIT_IDLE && actionCount_ > 0 && !IsBusy()) {
            lastRunSerial_ = 0;
            fields_.state = UNIT_ACTING;
        }
        return;
    }
    if (fields_.state != UNIT_ACTING)
        return;
    if (actionCount_ == 0 || !orders_[0]) {
        fields_.state = UNIT_IDLE;
        return;
    }
    UnitAction* order = orders_[0].get();
    // Serials are compared rather than addresses, since a new order may be allocated where a
    // destroyed one was.
    bool first = order->GetSerial() != lastRunSerial_;
    lastRunSerial_ = order->GetSerial();
    running_ = order;
    bool done = order->Update(first);
    running_ = nullptr;
    // Returning here also ignores done, because the shift below would drop an order that belongs
    // to the new queue.
    if (retiring_) {
        // The order was cancelled or replaced during its own step; the queue is already new.
        retiring_.reset();
        return;
    }
    if (!done)
        return;
    // With three orders, 1 moves to 0 and 2 to 1, then the emptied slot 2 is reset and the count
    // becomes 2.
    for (int i = 0; i + 1 < actionCount_; ++i)
        orders_[i] = std::move(orders_[i + 1]);
    orders_[--actionCount_].reset();
    // A state the order set itself, such as Dying, is kept.
    if (actionCount_ == 0 && fields_.state == UNIT_ACTING)
        fields_.state = UNIT_IDLE;
}

bool Unit::CanMove() const
{
    return (fields_.state == UNIT_IDLE || fields_.state == UNIT_ACTING) && GetMovePoints() > 0.0f;
}

bool Unit::CanAttackNow() const
{
    const UnitBasicParams& p = *GetBasicParams(GetType());
    bool ammoLeft = p.maxAmmo == 0 || fields_.ammo > 0;
    // Engineers count as able to attack although HasWeapon is false for them. Any action taken
    // blocks further attacks until ResetTurn.
    return (HasWeapon() || GetType() == UT_ENGINEER) && ammoLeft && fields_.actionsTaken == 0;
}

bool Unit::CanAttackTarget(const Unit* target, const AttackerPose& pose) const
{
    (void)pose;
    // Range and line of fire play no part in this answer.
    return target && target != this && target->GetTeam() != GetTeam() && target->GetState() != UNIT_DYING &&
           target->GetState() != UNIT_DEAD && target->GetState() != UNIT_UNPLACED;
}

void Unit::GetAttackRange(int& minimum, int& maximum) const
{
    const UnitBasicParams& p = *GetBasicParams(GetType());
    minimum = p.minRange;
    maximum = p.maxRange;
}

bool Unit::HasWeapon() const
{
    switch (GetType()) {
    case UT_ENGINEER:
    case UT_APC:
    case UT_TRUCK:
    case UT_FERRY:
    case UT_SKYHOOK:
    case UT_DOOR:
        return false;
    // A type not listed above counts as armed, so a new unarmed type must be added to the list.
    default:
        return true;
    }
}

bool Unit::IsTransport() const
{
    UnitType t = GetType();
    return t == UT_APC || t == UT_FERRY || t == UT_SKYHOOK;
}

bool Unit::CanLoadUnitOnHex() const
{
    if (!IsTransport() || fields_.cargoId != 0 || !fields_.team)
        return false;
    const Team& team = *fields_.team;
    HexCoord hex = GetHex();
    for (int slot = 0; slot < TEAM_UNIT_SLOTS; ++slot) {
        const Unit* u = team.GetUnit(slot);
        // Carried units are skipped here, so the hex comparison below can read the field directly.
        if (!u || u == this || u->fields_.carrierId != 0 || u->fields_.cargoId != 0)
            continue;
        if (u->GetState() == UNIT_UNPLACED || u->GetState() == UNIT_DYING || u->GetState() == UNIT_DEAD)
            continue;
        if (u->fields_.hex == hex && CanCarryType(u->GetType()))
            return true;
    }
    return false;
}

bool Unit::IsInLayer(int airborne) const
{
    if (IsAircraft())
        return IsAirborne() == (airborne != 0);
    // A ground unit carried through the air is in neither layer, so it blocks nobody.
    return airborne == 0 && !IsAirborne();
}

bool Unit::IsBlockedBy(const Unit* other) const
{
    return other && other != this && other->IsInLayer(IsAirborne() ? 1 : 0);
}

void Unit::AddWeightToGrid(HexGrid& grid, int own, HexScratchLayer* layer) const
{
    HexScratchLayer& l = layer ? *layer : grid.MainLayer();
    HexCoord hex = GetHex();
    if (!IsValidHex(hex))
        return;
    // Two kills give 1.0 on the own hex and 0.75 on each open Land neighbour, or -1.0 and -0.75
    // when own is 0. The values add to what the layer already holds.
    float w = float(fields_.kills) * 0.25f + 0.5f;
    if (own == 0)
        w = -w;
    l.unitWeight[HexCellIndex(hex)] += w;
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        if (!HexNeighbour(hex, dir, n))
            continue;
        const HexCell& c = *grid.GetCell(n);
        if (c.terrain == TERRAIN_LAND && c.objectKind != CELL_OBJECT_FEATURE &&
            c.objectKind != CELL_OBJECT_STRUCTURE)
            l.unitWeight[HexCellIndex(n)] += w * 0.75f;
    }
}
