/*
 * Marks where a unit may move, attack, board, unload or land on the hex map, using plain recursive
 * walks. The results go to one shared scratch layer: movePoints holds the best budget left per
 * hex, stepMark the step count of the last accepted walk, overlay the result bits. Walks read what
 * earlier calls left in that layer, so clearing it and the order of calls matter. MarkUnitRanges
 * runs a whole pass for one unit: moves, attack fill, line of fire, target check, unloading, then
 * the unit's own hex. The attack fill also switches odds displays and structure selection.
 */
#include "LiteralFills.h"

#include <cmath>

#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "battle/Unit.h"
#include "battle/UnitServices.h"

namespace {

// (column delta, row delta) per direction: odd columns, then even columns.
const int kOdd[6][2] = {{0, -1}, {1, -1}, {1, 0}, {0, 1}, {-1, 0}, {-1, -1}};
// Directions d and (d + 3) % 6 undo each other across the two tables. From (1, 5), an odd column,
// direction 1 leads to (2, 4); column 2 is even, and direction 4 there leads back to (1, 5).
const int kEven[6][2] = {{0, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

} // namespace

// Odd columns have one row more than even ones: (1, 37) is on the map, (0, 37) is not. Index still
// reserves 38 slots for each column, so loops over all slots must skip the gaps with this test.
bool LiteralFills::Valid(HexCoord h) const
{
    if (h.column < 0 || h.column > 47 || h.row < 0)
        return false;
    return (h.column & 1) ? h.row <= 37 : h.row <= 36;
}

// out is written even when the result is false: it holds the off-map neighbour, or h itself when h
// or dir is out of range. The attack fills ignore the result and test out with Valid, so no path
// may leave it unset.
bool LiteralFills::Neighbour(HexCoord h, int dir, HexCoord& out) const
{
    if (!Valid(h) || dir < 0 || dir > 5) {
        out = h;
        return false;
    }
    const int* d = (h.column & 1) ? kOdd[dir] : kEven[dir];
    out = MakeHexCoord(h.column + d[0], h.row + d[1]);
    return Valid(out);
}

// A cost of 0 means the type cannot enter, and callers compare with exactly 0. The object on the
// cell is looked at before the terrain: a structure blocks unless its subtype is 1, and a feature
// has its own cost, except that subtypes 6 to 8 fall through to the terrain switch.
float LiteralFills::TerrainCost(HexCoord h, UnitType type) const
{
    if (!Valid(h))
        return 0.0f;
    UnitTerrainCosts c = costs_.GetTerrainCosts(type);
    const HexCell& cell = Cell(h);
    bool terrain = false;
    if (cell.objectKind == 1) {
        if (cell.subType == 2)
            return c.feature2;
        if (cell.subType == 6 || cell.subType == 7 || cell.subType == 8)
            terrain = true;
        else
            return c.feature;
    } else if (cell.objectKind == 3) {
        // Doubling keeps a 0 at 0, so a type that cannot enter the ground below is still kept out.
        if (cell.subType == 1)
            return cell.terrain == 1 ? 2.0f * c.sea : 2.0f * c.paved;
        return 0.0f;
    }
    (void)terrain;
    switch (cell.terrain) {
    case 1:
        // The bit comes from MarkFerryLandings and opens the hex at a cost of 20, even to a type
        // whose sea cost is 0. The marks must be in place before a move fill asks for costs.
        return (layer_.overlay[Index(h)] & 0x0100) ? 20.0f : c.sea;
    case 3:
        return cell.paved ? c.paved : c.land;
    case 4:
        return cell.paved ? c.paved : c.shore;
    case 5:
        return c.river;
    default:
        return 0.0f;
    }
}

// The cost is the mean of both hexes' costs, scaled by slope, and 0 means no step. From cost 1 to
// cost 3 on the level is 2; one level up makes it 2.4, one level down 1.666.
float LiteralFills::StepCost(HexCoord from, HexCoord to, UnitType type) const
{
    if (!Valid(to))
        return 0.0f;
    float c = TerrainCost(to, type);
    // Types 11 to 13 pay the full cost of the target hex and skip the shore, APC and level rules
    // below.
    if (type >= 11 && type <= 13)
        return c;
    if (c == 0.0f)
        return 0.0f;
    int fromTerrain = Cell(from).terrain;
    // Terrain 1 is entered only from terrain 4 or from terrain 1, whatever the costs say.
    if (Cell(to).terrain == 1 && fromTerrain != 4 && fromTerrain != 1)
        return 0.0f;
    float cost = (TerrainCost(from, type) + c) * 0.5f;
    Unit* u = teams_.FindUnitAt(to);
    // The surcharge goes in before the slope factor, so a step of cost 2 one level up into an
    // APC's hex costs (2 + 10) * 1.2 = 14.4.
    if (u && u->GetType() == UT_APC)
        cost += 10.0f;
    int d = Cell(to).level - Cell(from).level;
    if (d == 0)
        return cost;
    if (d > 1 || d < -1)
        return 0.0f;
    return d == 1 ? cost * 1.2f : cost * 0.833f;
}

void LiteralFills::ClearAll(uint16_t mask)
{
    for (uint16_t& f : layer_.overlay)
        f = uint16_t(f & ~mask);
}

// p is the budget left on arrival. A worse walk does not lower the stored value, but it is still
// followed to its end, so the work grows steeply with the budget.
void LiteralFills::FloodMoveRange(HexCoord hex, Unit& unit, float p)
{
    ++entries;
    if (p < 0.0f || Cell(hex).terrain == 0 || TerrainCost(hex, unit.GetType()) == 0.0f)
        return;
    float& left = layer_.movePoints[Index(hex)];
    if (p >= left)
        left = p;
    Unit* u = teams_.FindUnitAt(hex);
    // The budget was stored before this stop, so a blocked hex still counts as reached;
    // ComputeMoveRange decides later whether it keeps its move bit. A unit carried by the mover
    // does not stop it.
    if (u && u != &unit && unit.IsBlockedBy(u) && u->Fields().carrierId != unit.GetId())
        return;
    bool air = unit.IsAirborne();
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        if (!Neighbour(hex, dir, n))
            continue;
        float c = StepCost(hex, n, unit.GetType());
        if (c == 0.0f || p - c < 0.0f)
            continue;
        Unit* v = teams_.FindUnitAt(n);
        if (v && v != &unit) {
            // Only a unit on the same plane, both airborne or both not, can bar the step. Between
            // ground units the hex is entered only if the unit there can carry the mover.
            if (v->IsAirborne() == air) {
                if (air)
                    continue;
                if (!v->CanCarryType(unit.GetType()))
                    continue;
                if (v->GetType() == UT_FERRY && Cell(hex).terrain != 4)
                    continue;
                // StepCost already refuses larger level differences, except for types 11 to 13, so
                // this test matters for those.
                if (v->GetType() == UT_APC && std::abs(Cell(n).level - Cell(hex).level) > 1)
                    continue;
            }
        }
        if (air) {
            Unit* a = teams_.FindAirUnitAt(n);
            if (a && a != &unit)
                continue;
        }
        // The top-up leaves 0.00001 when a budget is spent exactly, say 2 on a step of 2. Without
        // it the hex would hold 0, which ComputeMoveRange reads as not reached.
        FloodMoveRange(n, unit, p - c + 0.00001f);
    }
}

// Same walk as FloodMoveRange without the tests for units in the way. StepCost still adds its APC
// surcharge.
void LiteralFills::FloodCargoRange(HexCoord hex, Unit& unit, float p)
{
    ++entries;
    if (p < 0.0f || Cell(hex).terrain == 0 || TerrainCost(hex, unit.GetType()) == 0.0f)
        return;
    float& left = layer_.movePoints[Index(hex)];
    if (p >= left)
        left = p;
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        if (!Neighbour(hex, dir, n))
            continue;
        float c = StepCost(hex, n, unit.GetType());
        if (c == 0.0f || p - c < 0.0f)
            continue;
        // The bit goes on the hex being entered, so the start hex gets it only when a walk comes
        // back to it.
        Flags(n) |= 0x0001;
        FloodCargoRange(n, unit, p - c + 0.00001f);
    }
}

// Height adds one step for every two full levels the origin stands above the cell: origin 5, cell
// 2 and maximum 4 give 3 >> 1 = 1 and a reach of 5. A cell above the origin takes nothing away.
// The strike form asks IsAircraft where the other asks IsAirborne.
int LiteralFills::Reach(const HexCell& cell, int maximum, int originLevel, Unit* unit, bool strike) const
{
    int bonus = (originLevel - cell.level) >> 1;
    if (bonus < 0)
        bonus = 0;
    int reach = maximum;
    bool noBonus = false;
    if (unit) {
        noBonus = strike ? unit->IsAircraft() : unit->IsAirborne();
        noBonus = noBonus || unit->GetType() == UT_ANTIAIR || unit->GetType() == UT_ENGINEER;
    }
    if (!noBonus)
        reach += bonus;
    return reach;
}

// Every hex the attack fill would enter if no cell held a mark: its marks are cleared. Walks
// that arrive at a hex by no fewer steps than an earlier one are not followed again.
void LiteralFills::ClearReach(HexCoord hex, int s, int minimum, int maximum, int originLevel, Unit* unit,
                              std::vector<int>& fewest)
{
    const HexCell& cell = *grid_.GetCell(hex);
    if (cell.terrain == 0)
        return;
    int reach = Reach(cell, maximum, originLevel, unit, false);
    if (reach < minimum || s > reach)
        return;
    // -1 stands for not visited, because 0 is the origin's real step count.
    int& best = fewest[size_t(Index(hex))];
    if (best >= 0 && best <= s)
        return;
    best = s;
    layer_.stepMark[Index(hex)] = 0;
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        Neighbour(hex, dir, n);
        if (Valid(n))
            ClearReach(n, s + 1, minimum, maximum, originLevel, unit, fewest);
    }
}

// A hex is decided again whenever a walk arrives with no more steps than its mark, so the shortest
// walk has the last word. With minimum 2, a hex beside the origin may first be reached through
// another neighbour at step 2 and get the bit; the direct walk then arrives at step 1 and takes it
// away.
void LiteralFills::Fill(HexCoord hex, int s, int minimum, int maximum, int originLevel, Unit* unit,
                        bool strike)
{
    ++entries;
    const HexCell& cell = *grid_.GetCell(hex);
    if (cell.terrain == 0)
        return;
    int reach = Reach(cell, maximum, originLevel, unit, strike);
    if (reach < minimum || s > reach)
        return;
    uint16_t& mark = layer_.stepMark[Index(hex)];
    // 0 means unmarked but is also the origin's own count. A walk can therefore return to the
    // origin at step 2 and give it the attack bit, which is why callers strip that bit afterwards.
    // Low marks left by an earlier fill would stop walks too soon.
    if (!(mark == 0 || s <= mark))
        return;
    mark = uint16_t(s);
    uint16_t bit = (unit && unit->GetType() == UT_ENGINEER) ? 0x0010 : 0x0002;
    Unit* target = nullptr;
    Structure* structure = nullptr;
    if (!strike) {
        target = teams_.FindUnitAt(hex);
        Unit* air = teams_.FindAirUnitAt(hex);
        // An air unit that can be attacked takes the place of the ground unit as the target.
        if (air && unit && unit->CanAttackTarget(air))
            target = air;
        structure = teams_.GetStructures() ? teams_.GetStructures()->FindAt(hex) : nullptr;
    }
    if (s >= minimum) {
        if (unit)
            Flags(hex) |= bit;
        if (!strike && unit) {
            if (target && unit->CanAttackTarget(target))
                target->SetShowOdds(1, unit);
            if (unit->GetType() == UT_ENGINEER && unit->CanAttackNow() && structure &&
                structure->GetType() != 1) {
                // An engineer may select a structure of another team kind, or one of its own that
                // another kind is capturing.
                int k = unit->GetTeamKind();
                bool foreign = structure->GetTeam() != k;
                bool captured = structure->GetCapturingTeam() != 0 && structure->GetCapturingTeam() != k;
                if (foreign || captured)
                    structure->SetSelected(true, unit);
            }
        }
    } else {
        Flags(hex) &= uint16_t(~bit);
        if (!strike && unit) {
            if (target && unit->CanAttackTarget(target))
                target->SetShowOdds(0, unit);
            if (structure && structure->GetTeam() != unit->GetTeamKind())
                structure->SetSelected(false, unit);
        }
    }
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        Neighbour(hex, dir, n);
        if (Valid(n))
            Fill(n, s + 1, minimum, maximum, originLevel, unit, strike);
    }
}

void LiteralFills::FloodAttackRange(HexCoord hex, int s, int minimum, int maximum, int originLevel,
                                    Unit* unit)
{
    Fill(hex, s, minimum, maximum, originLevel, unit, false);
}

void LiteralFills::FloodStrikeRange(HexCoord hex, int s, int minimum, int maximum, int originLevel,
                                    Unit* unit)
{
    Fill(hex, s, minimum, maximum, originLevel, unit, true);
}

// Off-map hexes are refused on entry, so neighbours are passed on untested. The start hex is
// marked too, and is the only one when steps equals s. stepMark has to be clear beforehand.
void LiteralFills::MarkHexesWithin(HexCoord hex, int s, int steps)
{
    ++entries;
    if (steps < s || !Valid(hex))
        return;
    uint16_t& mark = layer_.stepMark[Index(hex)];
    if (!(mark == 0 || s <= mark))
        return;
    mark = uint16_t(s);
    Flags(hex) |= 0x0002;
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        Neighbour(hex, dir, n);
        MarkHexesWithin(n, s + 1, steps);
    }
}

// With no such team the method returns before clearing, so earlier 0x0100 marks stay.
void LiteralFills::MarkFerryLandings(int teamKind)
{
    Team* team = teams_.FindTeam(teamKind);
    if (!team)
        return;
    ClearAll(0x0100);
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        // This inverts Index: 75 gives (1, 37), while 37 gives (0, 37), a slot that Valid rejects.
        HexCoord h = MakeHexCoord(i / 38, i % 38);
        if (!Valid(h) || Cell(h).terrain != 1)
            continue;
        Unit* u = team->FindUnitAt(h);
        if (u && u->GetType() == UT_FERRY && !u->GetCargo() && u->Fields().cargoId == 0)
            Flags(h) |= 0x0100;
    }
}

void LiteralFills::ComputeMoveRange(Unit& unit)
{
    MarkFerryLandings(unit.GetTeamKind());
    // movePoints must be zero on entry, since the flood only raises values and any nonzero one
    // counts as reached below.
    FloodMoveRange(unit.GetHex(), unit, unit.GetMovePoints());
    for (int row = 0; row < 38; ++row) {
        for (int column = 0; column < 48; ++column) {
            HexCoord h = MakeHexCoord(column, row);
            if (!Valid(h))
                continue;
            float left = layer_.movePoints[Index(h)];
            if (left != 0.0f)
                Flags(h) |= 0x0001;
            // The unit's own hex is examined even with no budget, because a carrier may be
            // standing there.
            if (left == 0.0f && h != unit.GetHex())
                continue;
            Unit* u = teams_.FindUnitAt(h);
            if (!u || u == &unit)
                continue;
            Unit* a = teams_.FindAirUnitAt(h);
            if (a == u)
                a = nullptr;
            if (unit.IsAirborne()) {
                if (u->IsAirborne()) {
                    Flags(h) &= uint16_t(~0x0001);
                } else if (unit.CanCarryType(u->GetType()) && unit.Fields().cargoId == 0 &&
                           u->GetTeam() == unit.GetTeam() &&
                           (u->GetType() != UT_APC || unit.GetMovePoints() >= 10.0f)) {
                    // The loading bit is added beside the move bit, so the hex stays a place to
                    // fly to.
                    Flags(h) |= 0x0040;
                }
            } else if (u->CanCarryType(unit.GetType()) && u->Fields().cargoId == 0) {
                if (!(u->IsAircraft() && a != nullptr)) {
                    // The 10 points match the surcharge StepCost puts on entering an APC's hex.
                    if (u->GetType() != UT_APC || unit.GetMovePoints() >= 10.0f)
                        Flags(h) |= 0x0040;
                    if (u->GetTeam() != unit.GetTeam())
                        Flags(h) &= uint16_t(~0x0040);
                }
                // A grounded carrier fills its hex, so the mover can board there at most; the move
                // bit goes even if boarding was refused.
                if (!u->IsAirborne())
                    Flags(h) &= uint16_t(~0x0001);
            } else {
                bool keep = u->IsAirborne() || (u->GetCarrier() && u->GetCarrier()->IsAirborne());
                if (!keep)
                    Flags(h) &= uint16_t(~0x0001);
            }
        }
    }
}

// The cargo needs a hex it can enter, free of ground units and level with the carrier. The one
// climb allowed is from level 0 to 1; from level 1, both 0 and 2 are refused.
void LiteralFills::MarkUnloadHexes(Unit& unit)
{
    Unit* cargo = unit.GetCargo();
    if (!unit.IsTransport() || !cargo || unit.IsAircraft())
        return;
    HexCoord h = unit.GetHex();
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        if (!Neighbour(h, dir, n))
            continue;
        if (TerrainCost(n, cargo->GetType()) == 0.0f)
            continue;
        Unit* g = teams_.FindUnitAt(n);
        if (g && !g->IsAirborne())
            continue;
        int l = Cell(n).level, own = Cell(h).level;
        if (l == own || (l == 1 && own == 0))
            Flags(n) |= 0x0080;
    }
}

// Each mask pairs the bit for reach from here with the bit for reach after moving. With staticOnly
// just the map objects strike hexes out; otherwise a hex must also hold a fitting target.
void LiteralFills::ClearAttackMarks(Unit& unit, bool staticOnly)
{
    bool engineer = unit.GetType() == UT_ENGINEER;
    uint16_t mask = engineer ? 0x0810 : 0x1002;
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        HexCoord h = MakeHexCoord(i / 38, i % 38);
        if (!Valid(h))
            continue;
        // An unmarked hex also switches off the odds of its unit, even with staticOnly.
        if (!(Flags(h) & mask)) {
            if (Unit* u = teams_.FindUnitAt(h))
                u->SetShowOdds(0, nullptr);
            continue;
        }
        const HexCell& c = Cell(h);
        if (c.objectKind == 3 && c.subType != 1 && !engineer)
            Flags(h) &= uint16_t(~mask);
        if (c.objectKind == 1 && c.subType != 2 && c.subType != 6)
            Flags(h) &= uint16_t(~mask);
        if (staticOnly)
            continue;
        if (engineer) {
            Structure* s = teams_.GetStructures() ? teams_.GetStructures()->FindAt(h) : nullptr;
            int k = unit.GetTeamKind();
            bool keep = s && s->GetType() != 1 &&
                        (s->GetTeam() != k || (s->GetCapturingTeam() != 0 && s->GetCapturingTeam() != k));
            if (!keep)
                Flags(h) &= uint16_t(~mask);
        } else {
            Unit* target = teams_.FindUnitAt(h);
            Unit* a = teams_.FindAirUnitAt(h);
            if (a && unit.CanAttackTarget(a))
                target = a;
            if (target && unit.CanAttackTarget(target)) {
                if (unit.GetTeam() && unit.GetTeam()->GetSide() == TEAM_SIDE_HUMAN)
                    target->SetShowOdds(1, &unit);
            } else {
                Flags(h) &= uint16_t(~mask);
            }
        }
    }
}

// Removes the attack bit from hexes the shot cannot reach. A unit type whose lineOfFire is 0 keeps
// all its marks, and an invalid from means the unit's own hex.
void LiteralFills::FilterByLineOfFire(Unit& unit, HexCoord from)
{
    if (GetBasicParams(unit.GetType())->lineOfFire == 0)
        return;
    uint16_t bit = unit.GetType() == UT_ENGINEER ? 0x0010 : 0x0002;
    HexCoord o = Valid(from) ? from : unit.GetHex();
    Vec3 origin(HexToWorld(o).x, Cell(o).level * 0.25f + 0.5f, HexToWorld(o).y);
    for (int row = 0; row < 38; ++row) {
        for (int column = 0; column < 48; ++column) {
            HexCoord h = MakeHexCoord(column, row);
            // 0x2000 records a passed test, so that hex is not tested again until the bit is
            // cleared.
            if (!Valid(h) || !(Flags(h) & bit) || (Flags(h) & 0x2000))
                continue;
            Unit* u = teams_.FindUnitAt(h);
            if (u && u->IsFixture())
                continue;
            Vec3 to = grid_.HexToWorldOnSurface(h) + Vec3(0.0f, 0.5f, 0.0f);
            // With no provider every tested hex passes.
            if (!lineOfFire_ || lineOfFire_->HasLineOfFire(origin, to))
                Flags(h) |= 0x2000;
            else
                Flags(h) &= uint16_t(~bit);
        }
    }
}

void LiteralFills::MarkAttackRangeFrom(Unit& unit, HexCoord hex, bool skipLineOfFire, bool withTargetCheck)
{
    int minimum, maximum;
    unit.GetAttackRange(minimum, maximum);
    FloodAttackRange(hex, 0, minimum, maximum, Cell(hex).level, &unit);
    if (!skipLineOfFire)
        FilterByLineOfFire(unit, NO_HEX);
    ClearAttackMarks(unit, !withTargetCheck);
    Flags(hex) &= uint16_t(~0x0012);
}

// Doors, and unarmed units other than engineers, leave before the layer is cleared, so old marks
// survive the call.
void LiteralFills::MarkStrikeReach(Unit& unit)
{
    if (unit.GetType() == UT_DOOR || (!unit.HasWeapon() && unit.GetType() != UT_ENGINEER))
        return;
    for (float& p : layer_.movePoints)
        p = 0.0f;
    for (uint16_t& m : layer_.stepMark)
        m = 0;
    ClearAll(0xFFFF);
    float p = GetBasicParams(unit.GetType())->movePoints;
    bool forced = false;
    Team* team = unit.GetTeam();
    // A held unit gets no budget, and the loop over other firing positions is skipped.
    if (team && team->GetAiPlayer() && team->GetAiPlayer()->IsUnitHeld(unit.GetId())) {
        p = 0.0f;
        forced = true;
    }
    HexCoord own = unit.GetHex();
    FloodCargoRange(own, unit, p);
    int minimum, maximum;
    unit.GetAttackRange(minimum, maximum);
    FloodStrikeRange(own, 0, minimum, maximum, Cell(own).level, &unit);
    Flags(own) &= uint16_t(~0x0012);
    FilterByLineOfFire(unit, NO_HEX);
    for (uint16_t& f : layer_.overlay) {
        // Saves the reach from the present hex in 0x0200 and 0x0400, because the loop below reuses
        // the two plain bits for each new position.
        f = uint16_t((f & ~0x0600) | ((f & 0x0002) ? 0x0200 : 0) | ((f & 0x0010) ? 0x0400 : 0));
    }
    if (!forced) {
        for (int row = 0; row < 38; ++row) {
            for (int column = 0; column < 48; ++column) {
                HexCoord h = MakeHexCoord(column, row);
                if (!Valid(h) || !(Flags(h) & 0x0001))
                    continue;
                // Marks from the previous position would cut this fill short.
                for (uint16_t& m : layer_.stepMark)
                    m = 0;
                ClearAll(0x0012);
                FloodStrikeRange(h, 0, minimum, maximum, Cell(h).level, &unit);
                Flags(h) &= uint16_t(~0x0012);
                FilterByLineOfFire(unit, h);
                for (uint16_t& f : layer_.overlay) {
                    if (f & 0x0002)
                        f |= 0x1000;
                    if (f & 0x0010)
                        f |= 0x0800;
                }
            }
        }
    }
    ClearAll(0x0012);
    for (uint16_t& f : layer_.overlay) {
        // A hex in reach without moving keeps the direct bit alone: 0x1200 becomes 0x0202. What
        // remains of 0x1000 and 0x0800 is reach gained only by moving.
        if (f & 0x0200)
            f = uint16_t((f | 0x0002) & ~0x1000);
        if (f & 0x0400)
            f = uint16_t((f | 0x0010) & ~0x0800);
    }
    ClearAttackMarks(unit, true);
}

// The fill switches odds on as a side effect and the count is read from those. Line of fire plays
// no part, and the whole overlay is wiped at the end.
int LiteralFills::CountTargetsInRange(Unit& unit)
{
    int minimum, maximum;
    unit.GetAttackRange(minimum, maximum);
    std::vector<int> fewest(HEX_CELL_COUNT, -1);
    ClearReach(unit.GetHex(), 0, minimum, maximum, Cell(unit.GetHex()).level, &unit, fewest);
    FloodAttackRange(unit.GetHex(), 0, minimum, maximum, Cell(unit.GetHex()).level, &unit);
    int n = teams_.CountUnitsShowingOdds();
    teams_.ClearOddsDisplay();
    if (teams_.GetStructures())
        teams_.GetStructures()->ClearSelection();
    ClearAll(0xFFFF);
    return n;
}

void LiteralFills::MarkUnitRanges(Unit& unit, bool withTargetCheck)
{
    ClearAll(0xFFFF);
    for (float& p : layer_.movePoints)
        p = 0.0f;
    for (uint16_t& m : layer_.stepMark)
        m = 0;
    teams_.ClearOddsDisplay();
    HexCoord own = unit.GetHex();
    bool move = unit.CanMove();
    Unit* lift = teams_.FindAirUnitAt(own);
    // A unit that cannot move still gets a move pass when an empty air transport that can carry it
    // hovers over its hex.
    if (!move && lift && lift != &unit && lift->IsTransport() && !lift->GetCargo() &&
        lift->Fields().cargoId == 0 && lift->CanCarryType(unit.GetType()))
        move = true;
    if (move)
        ComputeMoveRange(unit);
    // Only a unit of the current team that cannot attack now goes without attack marks; other
    // teams' units show theirs regardless.
    if (!(unit.GetTeam() == teams_.GetCurrentTeam() && teams_.GetCurrentTeam() && !unit.CanAttackNow())) {
        int minimum, maximum;
        unit.GetAttackRange(minimum, maximum);
        FloodAttackRange(own, 0, minimum, maximum, Cell(own).level, &unit);
        FilterByLineOfFire(unit, NO_HEX);
        if (withTargetCheck)
            ClearAttackMarks(unit, false);
    }
    MarkUnloadHexes(unit);
    // Must follow all the passes above, since it strips their move, attack and unload bits from
    // the unit's own hex and leaves the boarding bit.
    Flags(own) &= 0x0048;
    if (!unit.IsAirborne())
        return;
    const HexCell& c = Cell(own);
    Unit* cargo = unit.GetCargo();
    Unit* g = teams_.FindUnitAt(own);
    bool otherGround = g && g != &unit && g != cargo && !g->IsAirborne();
    // Landing needs ground with no feature, no sea and no other ground unit; a river is allowed
    // for a skyhook only. Cargo on board must also be able to stand there.
    bool may = c.objectKind != 1 && c.terrain != 1 && (c.terrain != 5 || unit.GetType() == UT_SKYHOOK) &&
               !otherGround && (!cargo || TerrainCost(own, cargo->GetType()) != 0.0f) &&
               TerrainCost(own, unit.GetType()) != 0.0f;
    if (may)
        Flags(own) = cargo ? 0x0080 : 0x0008;
    // Loading replaces the whole word, so it wins over the landing or unloading bit set just
    // before.
    if (g && g != &unit && unit.CanLoadUnitOnHex())
        Flags(own) = 0x0040;
}

void LiteralFills::AddThreatSequence(Unit& unit)
{
    for (uint16_t& m : layer_.stepMark)
        m = 0;
    for (float& p : layer_.movePoints)
        p = 0.0f;
    ClearAll(0xFFFF);
    HexCoord own = unit.GetHex();
    MarkAttackRangeFrom(unit, own, false, false);
    int minimum, maximum;
    unit.GetAttackRange(minimum, maximum);
    // Runs over the marks the first fill left. Equal step counts pass the mark test, so it walks
    // the shortest ways again and restores attack bits the filters took off, while 0x2000 stays
    // where the line of fire passed.
    FloodAttackRange(own, 0, minimum, maximum, Cell(own).level, &unit);
}
