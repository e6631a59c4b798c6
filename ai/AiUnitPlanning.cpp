// The planners of one unit: its target choice, its free move and attack, its walk towards a
// goal, its attack where it stands, its walk up to a carrier and an aircraft's landing test.
//
// They run on the planning thread over the player's own layer and view, with the display
// effects of the fills off. A target choice from another hex asks the combat queries from a
// pose; the unit never moves.
#include <algorithm>

#include "ai/AiUnitRecord.h"
#include "ai/ComputerPlayer.h"
#include "battle/HexGrid.h"
#include "battle/PathSearch.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "units/UnitBase.h"
#include "units/UnitOrders.h"
#include "units/UnitTables.h"
#include "units/UnitTypes.h"

namespace {

// Plans one unit's orders by scoring hexes and targets, then queues moves and attacks on its
// record. PlanUnit chooses freely among the hexes in reach, while PlanMoveTo follows a route to a
// goal and PlanBoarding uses that walk to meet a carrier. PlanUnit and PlanMoveTo ask ChooseTarget
// what can be hit from a hex and finish through PlanMove and PlanAttack. They share the owner's
// scratch layer, which each fill overwrites, so the order of fills and reads matters. Planned
// damage and destinations go to the owner, where plans made later find them.
constexpr int kMaxCandidates = 128;

// A carrier also counts as the type of its cargo, so a general is still recognised while it rides
// inside another unit.
bool CountsAs(const Unit& unit, UnitType type)
{
    if (unit.GetType() == type)
        return true;
    if (!unit.CanCarryType(type))
        return false;
    const Unit* cargo = unit.GetCargo();
    return cargo && cargo->GetType() == type;
}

// Cargo adds its own cost: a carrier costing 30 with a cargo costing 50 is worth 80.
float ValueOf(const Unit& unit)
{
    float value = float(GetUnitCost(unit.GetType()));
    if (const Unit* cargo = unit.GetCargo())
        value += float(GetUnitCost(cargo->GetType()));
    return value;
}

// A unit that is not a UnitBase counts as unable to fire after a move.
bool CanFireAfterMove(const Unit& unit)
{
    const auto* base = dynamic_cast<const UnitBase*>(&unit);
    return base && base->CanFireAfterMove();
}

} // namespace

// Marks the hexes that can be attacked from the given hex, or from the unit's own when that is not
// valid, then scores the units on them. With no target the answer is null and a score of 0. A sure
// kill scores 1, a general or engineer 100, and an uncertain target its odds as a fraction with
// small corrections.
Unit* AiUnitRecord::ChooseTarget(float& score, HexCoord from)
{
    score = 0.0f;
    auto* self = dynamic_cast<UnitBase*>(unit_);
    HexGrid* grid = owner_ ? owner_->GetGrid() : nullptr;
    TeamList* list = owner_ ? owner_->GetTeamList() : nullptr;
    if (!self || !grid || !list)
        return nullptr;
    HexCoord at = IsValidHex(from) ? from : unit_->GetHex();
    if (!IsValidHex(at))
        return nullptr;
    FillContext context = owner_->GetFillContext();
    context.pose.hex = at;
    context.pose.airborne = IsAirType(unit_->GetType()) ? 1 : -1;
    HexScratchLayer& layer = *context.layer;
    // The marks of the last hex tried must go first, or its targets would show up for this one
    // too.
    grid->ClearStepMarks(&layer);
    grid->ClearOverlayFlags(HEX_OVERLAY_ATTACK, &layer);
    grid->MarkAttackRangeFrom(*unit_, at, false, false, context);

    HexCoord listed[kMaxCandidates];
    int count = 0;
    // The marks are copied into a list before any target is questioned, because those queries work
    // with the same layer. At most 128 hexes are taken, in row order.
    for (int r = 0; r < HEX_ROWS && count < kMaxCandidates; ++r)
        for (int c = 0; c < HEX_COLUMNS && count < kMaxCandidates; ++c) {
            HexCoord h = MakeHexCoord(c, r);
            if (IsValidHex(h) && (layer.overlay[HexCellIndex(h)] & HEX_OVERLAY_ATTACK))
                listed[count++] = h;
        }

    Unit* best = nullptr;
    float bestScore = 0.0f;
    float bestValue = 0.0f;
    for (int i = 0; i < count; ++i) {
        Unit* candidate = list->FindUnitAt(listed[i], owner_);
        auto* target = dynamic_cast<UnitBase*>(candidate);
        if (!target || !target->GetTeam() || target->GetTeam()->GetKind() == TEAM_NEUTRAL)
            continue;
        if (!self->CanAttackTarget(target, context.pose))
            continue;
        float planned = owner_->GetPlannedDamage(target->GetId());
        // Planned damage is a fraction of the target's full strength. At 1 earlier plans already
        // account for all of it, and another shot would be wasted.
        if (planned >= 1.0f)
            continue;
        bool general = CountsAs(*target, UT_GENERAL);
        bool engineer = !general && CountsAs(*target, UT_ENGINEER);
        float value = ValueOf(*target);
        int odds = target->GetOddsPercent(*self);
        // Odds of 60 with 0.5 already planned make 110, which counts as a sure kill. The first one
        // replaces any choice that scored below 1; a later one must be worth more than the choice
        // it replaces.
        if (odds == 100 || float(odds) + 100.0f * planned >= 100.0f || general || engineer) {
            if (value > bestValue || bestScore < 1.0f) {
                best = target;
                bestScore = 1.0f;
                bestValue = general ? 10000.0f : (engineer ? 999.0f : value);
            }
            // The scan ends here, and the score of 100 swamps the safety and distance terms that
            // the callers add.
            if (general || engineer) {
                bestScore = 100.0f;
                break;
            }
            continue;
        }
        // Odds of 40 with 0.25 planned give 0.65. If the target's answer would surely kill a
        // Grunt, that falls to 0.065, except against a Sniper or Supersoldier. A counter chance of
        // 10 percent or less adds 0.1 instead.
        float s = float(odds) * 0.01f + planned;
        if (target->CanCounterAttack(unit_, context)) {
            float c = float(self->GetOddsPercent(*target)) * 0.01f;
            if (c >= 1.0f && unit_->GetType() == UT_GRUNT && target->GetType() != UT_SNIPER &&
                target->GetType() != UT_SUPERSOLDIER)
                s *= 0.1f;
            else if (c <= 0.1f)
                s += 0.1f;
        } else {
            // A target that cannot hit back is worth a little more, and a truck the most.
            s += target->GetType() == UT_TRUCK ? 0.2f : 0.1f;
        }
        if (s > bestScore) {
            best = target;
            bestScore = s;
            bestValue = value;
        }
    }
    score = bestScore;
    return best;
}

void AiUnitRecord::PlanAttack(Unit& target)
{
    QueueAction(std::make_unique<AttackAction>(target.GetId(), false));
    auto* self = dynamic_cast<UnitBase*>(unit_);
    auto* victim = dynamic_cast<UnitBase*>(&target);
    // The estimate takes the damage planned so far into account and is then added to it, so the
    // next unit's target choice sees the sum.
    if (self && victim && owner_)
        owner_->AddPlannedDamage(target.GetId(),
                                 victim->EstimateDamageFrom(*self, owner_->GetPlannedDamage(target.GetId())));
}

void AiUnitRecord::PlanMove(const Route& route)
{
    // A route without steps queues nothing and leaves the recorded destination as it was.
    if (route.stepCount <= 0)
        return;
    RouteHexList hexes;
    HexGrid::RouteToHexList(hexes, route);
    QueueAction(std::make_unique<RouteMoveAction>(route));
    if (owner_ && hexes.count > 0)
        owner_->SetUnitDestination(unitId_, hexes.hexes[hexes.count - 1]);
}

// Scores the present hex and each hex in reach, and keeps two winners: the best hex to attack from
// and the best to move to. An attack with a positive score is taken even when the move scored
// higher. On false nothing has been queued.
bool AiUnitRecord::PlanUnit()
{
    HexGrid* grid = owner_ ? owner_->GetGrid() : nullptr;
    if (!unit_ || !grid)
        return false;
    const HexGrid& cgrid = *grid;
    HexCoord h0 = unit_->GetHex();
    if (!IsValidHex(h0))
        return false;
    int type = unit_->GetType();
    HexScratchLayer& layer = owner_->GetLayer();
    float t0 = grid->GetThreat(h0, type, &layer);
    float m = unit_->GetMovePoints();
    bool mustLeave = cgrid.GetCell(h0)->hotspot != 0;

    // Both fields are cleared even for a held unit. It gets no range fill, so no hex carries the
    // move flag and its own hex remains the only candidate.
    grid->FillMovePoints(0.0f, &layer);
    grid->ClearOverlayFlags(0xFFFF, &layer);
    if (!held_)
        grid->ComputeMoveRange(*unit_, owner_->GetFillContext());
    HexCoord candidates[kMaxCandidates];
    float points[kMaxCandidates];
    int count = 0;
    candidates[count] = h0;
    points[count++] = layer.movePoints[HexCellIndex(h0)];
    for (int r = 0; r < HEX_ROWS && count < kMaxCandidates; ++r)
        for (int c = 0; c < HEX_COLUMNS && count < kMaxCandidates; ++c) {
            HexCoord h = MakeHexCoord(c, r);
            if (IsValidHex(h) && (layer.overlay[HexCellIndex(h)] & HEX_OVERLAY_MOVE)) {
                candidates[count] = h;
                // Read now: the target choices below reuse the layer's fields.
                points[count++] = layer.movePoints[HexCellIndex(h)];
            }
        }

    bool fireAfterMove = CanFireAfterMove(*unit_);
    bool armed = unit_->HasWeapon();
    Unit* attackTarget = nullptr;
    int attackTargetId = 0;
    HexCoord attackHex = NO_HEX;
    float bestAttack = 0.0f;
    HexCoord moveHex = NO_HEX;
    float bestMove = 0.0f;
    for (int i = 0; i < count; ++i) {
        // Asked before anything is queued, so a stopped plan leaves no partial orders.
        if (owner_->IsStopRequested())
            return false;
        HexCoord h = candidates[i];
        float b = 0.0f;
        // Positive where the hex is less threatened than the present one.
        float safety = t0 - grid->GetThreat(h, type, &layer);
        // With 6 move points and 2 left at the hex, 0.67 is taken off for the walk. A unit that
        // has to leave gains 3.7 for a hex three away, and less the farther it goes. The test for
        // zero points also guards the division.
        if (m != 0.0f && h != h0 && !cgrid.GetCell(h)->hotspot) {
            float spent = 1.0f - points[i] / m;
            if (leaveMark_ || mustLeave)
                b += 4.0f - 0.1f * float(HexDistance(h0, h));
            b -= spent;
        }
        Unit* target = nullptr;
        float ts = 0.0f;
        if (armed)
            target = ChooseTarget(ts, h);
        // A unit that cannot fire after moving counts a target only from where it stands.
        // Elsewhere the hex is scored as a plain move, in which safety weighs half.
        if (target && (fireAfterMove || h == h0)) {
            float s = ts + safety + b;
            if (s > bestAttack) {
                bestAttack = s;
                attackTarget = target;
                attackTargetId = target->GetId();
                attackHex = h;
            }
        } else {
            float s = 0.5f * safety + b;
            if (s > bestMove && h != h0) {
                bestMove = s;
                moveHex = h;
            }
        }
    }
    if (bestAttack <= 0.0f && bestMove <= 0.0f)
        return false;
    bool attack = attackTarget && bestAttack > 0.0f;
    HexCoord goal = attack ? attackHex : moveHex;
    if (!IsValidHex(goal))
        return false;
    Route route;
    // The range fill showed what is in reach but gave no path. If none is found, the attack is
    // dropped as well.
    if (!owner_->FindRoute(h0, goal, route, type, 2, false))
        return false;
    // The move goes into the queue ahead of the attack, since the target was chosen from the goal
    // hex.
    PlanMove(route);
    if (attack && attackTargetId != 0)
        PlanAttack(*attackTarget);
    return true;
}

// Follows the route until something stops the walk, then cuts it at the best scoring hex. True
// means that the move uses the whole route; a stop on the way gives false, and the caller plans on
// next turn.
bool AiUnitRecord::PlanMoveTo(HexCoord goal, bool noAttack, bool stopShort, int occupiedMode)
{
    HexGrid* grid = owner_ ? owner_->GetGrid() : nullptr;
    TeamList* list = owner_ ? owner_->GetTeamList() : nullptr;
    if (!unit_ || !grid || !list)
        return false;
    const HexGrid& cgrid = *grid;
    HexCoord start = unit_->GetHex();
    if (!IsValidHex(start))
        return false;
    int type = unit_->GetType();
    HexScratchLayer& layer = owner_->GetLayer();
    float w = 0.05f;
    float h0 = 0.5f * grid->GetThreat(start, type, &layer);

    Route route;
    // Danger cost is on for this one search only. It is switched off before the result is looked
    // at, so no path through the method leaves it on for other searches.
    owner_->GetRouteContext().SetDangerCost(true);
    // A ground or sea unit with a goal on another land mass gets the lenient search, so that it
    // can at least go part of the way. Aircraft do not need it.
    bool lenient =
        cgrid.GetCell(start)->landMass != cgrid.GetCell(goal)->landMass && !IsAirType(UnitType(type));
    bool found = lenient ? owner_->FindRouteLenient(start, goal, route, type, occupiedMode, stopShort)
                         : owner_->FindRoute(start, goal, route, type, occupiedMode, stopShort);
    owner_->GetRouteContext().SetDangerCost(false);
    if (!found) {
        // Only the start hex is left to choose from.
        route.Clear();
        route.start = start;
    }

    grid->FillMovePoints(0.0f, &layer);
    grid->ClearOverlayFlags(0xFFFF, &layer);
    grid->FloodMoveRange(start, *unit_, unit_->GetMovePoints(), owner_->GetFillContext());
    RouteHexList hexes;
    HexGrid::RouteToHexList(hexes, route);
    // The walk reads the move points before the target choices reuse the layer.
    float points[ROUTE_DIRECTION_SLOTS];
    for (int i = 0; i < hexes.count; ++i)
        points[i] = IsValidHex(hexes.hexes[i]) ? layer.movePoints[HexCellIndex(hexes.hexes[i])] : 0.0f;

    const auto* self = dynamic_cast<const UnitBase*>(unit_);
    bool waterCapable = self && self->IsWaterCapable();
    bool fireAfterMove = CanFireAfterMove(*unit_);
    bool armed = unit_->HasWeapon();
    bool airborne = unit_->IsAirborne();
    bool marked = owner_->IsUnitMarked(unitId_);
    int carrierId = 0;
    bool hasCarrier = GetCarrierTarget(carrierId);
    int best = -1;
    float bestScore = 0.0f;
    Unit* bestTarget = nullptr;
    for (int i = 0; i < hexes.count; ++i) {
        HexCoord h = hexes.hexes[i];
        if (!IsValidHex(h))
            break;
        Unit* there = list->FindUnitAt(h, owner_);
        // The mover itself stands on the start hex.
        if (there && there != unit_ && unit_->IsBlockedBy(there)) {
            bool ownTeam = there->GetTeam() == unit_->GetTeam();
            if (!ownTeam)
                break;
            // On the start hex the unit's own carrier is no obstacle; otherwise the walk would end
            // before its first step.
            if (!(i == 0 && hasCarrier && there->GetId() == carrierId)) {
                owner_->MarkUnit(there->GetId());
                break;
            }
        }
        if (airborne) {
            Unit* air = list->FindAirUnitAt(h, owner_);
            if (air && air != unit_)
                break;
        }
        if (cgrid.GetCell(h)->terrain == TERRAIN_SEA && !waterCapable)
            break;
        // A hex reached with exactly 1 point left already ends the walk and is not scored.
        if (!(points[i] > 1.0f))
            break;
        float s = float(i) * w + std::max(0.0f, 0.5f * grid->GetThreat(h, type, &layer) - h0);
        Unit* target = nullptr;
        if (armed && !noAttack) {
            // The hex in hand still gets its target choice, as the flag works from the next one
            // on. Such a unit can therefore attack only from index 0, where it stands.
            if (!fireAfterMove)
                noAttack = true; // for the hexes after this one
            float ts = 0.0f;
            target = ChooseTarget(ts, h);
            if (target) {
                s += ts;
                // Until now each step added 0.05, or 0.2 at the fourth hex. Once a target is
                // found, going farther earns nothing by itself, and a later hex must win on its
                // other terms.
                w = 0.0f;
            }
        }
        if (i > 0 && marked && fireAfterMove)
            s += 1.0f;
        if (s > bestScore) {
            bestScore = s;
            best = i;
            bestTarget = target;
        }
    }
    bool reached = false;
    if (best > 0) {
        int full = route.stepCount;
        // Index 0 is the start hex, so the index of the best hex is also its number of steps. With
        // 3 on a route of 5 the move ends after three steps and the goal is not reached.
        route.stepCount = best;
        PlanMove(route);
        reached = best == full;
    } else if (unit_->GetState() == UNIT_UNPLACED) {
        // A unit still to be placed that stays put records its hex all the same, so other plans
        // can tell where it will stand.
        owner_->SetUnitDestination(unitId_, start);
    }
    if (bestTarget)
        PlanAttack(*bestTarget);
    return reached;
}

bool AiUnitRecord::PlanAttackInPlace()
{
    float score = 0.0f;
    // NO_HEX makes the choice fall back to the present hex, so no move is needed before the
    // attack.
    Unit* target = ChooseTarget(score, NO_HEX);
    if (!target)
        return false;
    PlanAttack(*target);
    return true;
}

// True means that the unit has a living link to a carrier, not that it boards this turn: the walk
// may fall short, or the carrier may be of a type that does the loading itself.
bool AiUnitRecord::PlanBoarding()
{
    int carrierId = 0;
    if (!unit_ || !owner_ || !GetCarrierTarget(carrierId))
        return false;
    Team* team = unit_->GetTeam();
    Unit* carrier = team ? team->FindUnitById(carrierId) : nullptr;
    if (!carrier)
        return false;
    if (unit_->GetCarrier())
        return true;
    HexCoord meeting;
    // The meeting point is where the carrier is going, if that is known. The answer is therefore
    // better when the carrier has been planned first.
    if (!owner_->GetUnitDestination(carrierId, meeting))
        meeting = carrier->GetHex();
    if (carrier->GetType() == UT_APC || carrier->GetType() == UT_FERRY) {
        PlanMoveTo(meeting, true, true, 2);
        HexCoord dest;
        // The board order is queued only when the walk ends on one of the six hexes around the
        // meeting point. From farther off the unit just comes closer.
        if (GetDestination(dest))
            for (int dir = 0; dir < 6; ++dir) {
                HexCoord n;
                if (HexNeighbour(meeting, dir, n) && n == dest && IsValidHex(n)) {
                    QueueAction(std::make_unique<BoardAction>(carrierId));
                    // Replaces the destination that the walk recorded, because after boarding the
                    // unit will be on the carrier's hex.
                    owner_->SetUnitDestination(unitId_, meeting);
                    break;
                }
            }
    }
    return true;
}

bool AiUnitRecord::ShouldLand() const
{
    HexGrid* grid = owner_ ? owner_->GetGrid() : nullptr;
    TeamList* list = owner_ ? owner_->GetTeamList() : nullptr;
    if (!unit_ || !grid || !list || !IsAirType(unit_->GetType()))
        return false;
    HexCoord h = unit_->GetHex();
    if (!IsValidHex(h))
        return false;
    Unit* there = list->FindUnitAt(h);
    // Either lookup may return the aircraft itself; only another unit on the hex or in the air
    // above it forbids landing.
    if (there && there != unit_)
        return false;
    Unit* air = list->FindAirUnitAt(h);
    if (air && air != unit_)
        return false;
    const HexGrid& cgrid = *grid;
    const HexCell* cell = cgrid.GetCell(h);
    // Sea and river are ruled out, and so is a land hex with a feature on it.
    if (cell->terrain == TERRAIN_SEA || cell->terrain == TERRAIN_RIVER ||
        (cell->terrain == TERRAIN_LAND && cell->objectKind == CELL_OBJECT_FEATURE))
        return false;
    const HexScratchLayer& layer = owner_->GetLayer();
    // A light tank stands for the aircraft once it is on the ground. A ground threat of 0.4
    // against 0.7 in the air says land; 1.2 against 1.5 does not, because the ground threat must
    // also be below 1.
    float ground = grid->GetThreat(h, UT_LIGHT_TANK, &layer);
    float own = grid->GetThreat(h, unit_->GetType(), &layer);
    return ground < own && ground < 1.0f;
}
