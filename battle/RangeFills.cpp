// The range fills, the line-of-fire filter and the threat map.
//
// The fills are written as recursions over the cells, as they are meant, with two prunings that
// leave every result unchanged:
// - The move fills keep, per fill, the best move points brought to each cell and return when a
//   walk arrives with no more. Whatever a walk with fewer points could reach or store, the one
//   with more has reached and stored already: every skip depends only on the hex, the unit and
//   whether the points suffice.
// - The attack fills enter a cell when its step mark is 0, when the step is smaller than the
//   mark, or when it equals the mark and the cell has not been entered in this fill. The equal
//   case still counts across fills: a second fill without clearing the marks re-marks every
//   hex the first one reached.
// Ranges are capped at the number of cells (no walk the fills take is longer), so 16-bit marks
// never wrap.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "battle/HexGrid.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "battle/Unit.h"
#include "battle/UnitServices.h"

namespace {

constexpr int kRangeCap = HEX_CELL_COUNT;
// Step costs below this would let a walk go on almost for ever (below 0.00001 they would even
// raise the points left).
constexpr float kStepCostFloor = 0.001f;
constexpr uint16_t kAllFlags = 0xFFFF;
// Origin levels beyond this give the same reach as this (cell levels stay within a few hundred,
// and a bonus past the cell count reaches everything), and no difference overflows.
constexpr int kLevelClamp = 8 * HEX_CELL_COUNT;

// Every cell the fills look at goes through the read-only lookup: the writable one would make
// the next route search look the cells over for changes.
const HexCell& ReadCell(const HexGrid& grid, HexCoord h)
{
    return *grid.GetCell(h);
}

int CapRange(int range)
{
    return std::min(range, kRangeCap);
}

bool IsEngineer(const Unit* unit)
{
    return unit && unit->GetType() == UT_ENGINEER;
}

// The structure can be taken by the unit's team: foreign, or its own but being captured by
// another team.
bool IsCaptureTarget(const Structure& s, int kind)
{
    return s.GetTeam() != kind || (s.GetCapturingTeam() != 0 && s.GetCapturingTeam() != kind);
}

} // namespace

// What one fill call needs at hand.
struct FillRun
{
    HexGrid& grid;
    HexScratchLayer& layer;
    const FillContext& context;
    TeamList* teams;
    StructureManager* structures;
    std::optional<ViewOccupancy> occupancy;
    uint32_t number = 0;
    // With effects off, where the odds switches the fill would make are noted instead.
    std::vector<std::pair<Unit*, int>>* oddsLog = nullptr;

    FillRun(HexGrid& g, const FillContext& c)
        : grid(g), layer(c.layer ? *c.layer : g.MainLayer()), context(c), teams(g.GetTeamList()),
          structures(teams ? teams->GetStructures() : nullptr)
    {
        if (teams)
            occupancy.emplace(*teams, c.view);
    }
    void SetOdds(Unit& target, int flag, Unit* attacker) const
    {
        if (context.effects)
            target.SetShowOdds(flag, attacker);
        else if (oddsLog)
            oddsLog->emplace_back(&target, flag);
    }
    Unit* UnitAt(HexCoord h) const { return teams ? teams->FindUnitAt(h, context.view) : nullptr; }
    Unit* AirUnitAt(HexCoord h) const { return teams ? teams->FindAirUnitAt(h, context.view) : nullptr; }
    const HexOccupancy* Occupancy() const { return occupancy ? &*occupancy : nullptr; }
    Structure* StructureAt(HexCoord h) const { return structures ? structures->FindAt(h) : nullptr; }
};

namespace {

// ---- Move fills -------------------------------------------------------------------------------

struct MoveFill
{
    FillRun& run;
    Unit& mover;
    UnitType type;
    bool moverAir;
    bool cargo; // units ignored, 0x0001 set on every hex stepped into

    // True when the walk goes on from the hex (the points stored when best).
    bool Arrive(HexCoord h, float p)
    {
        ++run.layer.fillEntries;
        if (!(p >= 0.0f)) // a NaN budget stops like a negative one
            return false;
        const HexCell& cell = ReadCell(run.grid, h);
        if (cell.terrain == TERRAIN_NONE || run.grid.GetTerrainCost(h, type, &run.layer) == 0.0f)
            return false;
        int i = HexCellIndex(h);
        if (p >= run.layer.movePoints[i])
            run.layer.movePoints[i] = p;
        if (run.layer.fillStamp[i] == run.number && p <= run.layer.fillBest[i])
            return false;
        run.layer.fillStamp[i] = run.number;
        run.layer.fillBest[i] = p;
        return true;
    }

    float StepCost(HexCoord from, HexCoord to) const
    {
        float c = run.grid.GetStepCost(from, to, type, run.Occupancy(), &run.layer);
        return c != 0.0f && c < kStepCostFloor ? kStepCostFloor : c;
    }

    // Walks in order of the points left, best first, so that each hex goes on once, with the
    // most points any walk brings there: what a recursion over every walk stores, since the
    // points only fall along a walk and every rule depends on the hex and the points alone.
    void Flood(HexCoord start, float p)
    {
        using Entry = std::pair<float, int>;
        std::vector<Entry> open;
        open.reserve(256);
        if (Arrive(start, p))
            open.emplace_back(p, HexCellIndex(start));
        while (!open.empty()) {
            std::pop_heap(open.begin(), open.end());
            auto [left, i] = open.back();
            open.pop_back();
            if (left < run.layer.fillBest[i])
                continue; // a better walk came here since
            HexCoord h = HexFromCellIndex(i);
            if (!cargo) {
                Unit* u = run.UnitAt(h);
                if (u && u != &mover && mover.IsBlockedBy(u) && u->Fields().carrierId != mover.GetId())
                    continue;
            }
            for (int dir = 0; dir < 6; ++dir) {
                HexCoord n;
                if (!HexNeighbour(h, dir, n))
                    continue;
                float c = StepCost(h, n);
                if (c == 0.0f || left - c < 0.0f)
                    continue;
                if (cargo) {
                    run.layer.overlay[HexCellIndex(n)] |= HEX_OVERLAY_MOVE;
                } else if (!MayStepOnto(h, n)) {
                    continue;
                }
                float next = left - c + 0.00001f;
                if (Arrive(n, next)) {
                    open.emplace_back(next, HexCellIndex(n));
                    std::push_heap(open.begin(), open.end());
                }
            }
        }
    }

    bool MayStepOnto(HexCoord from, HexCoord n) const
    {
        Unit* v = run.UnitAt(n);
        if (v && v != &mover && v->IsAirborne() == moverAir) {
            if (moverAir || !v->CanCarryType(type))
                return false;
            const HexCell& a = ReadCell(run.grid, from);
            const HexCell& b = ReadCell(run.grid, n);
            if (v->GetType() == UT_FERRY && a.terrain != TERRAIN_SHORE)
                return false;
            if (v->GetType() == UT_APC && std::abs(a.level - b.level) > 1)
                return false;
        }
        if (moverAir) {
            Unit* air = run.AirUnitAt(n);
            if (air && air != &mover)
                return false;
        }
        return true;
    }
};

// ---- Attack fills ------------------------------------------------------------------------------

struct AttackFill
{
    FillRun& run;
    Unit* unit;
    int minimum;
    int maximum;
    int originLevel;
    bool targets; // the attack fill proper: odds and selection; else the strike fill
    bool withBonus;
    uint16_t bit;

    AttackFill(FillRun& r, Unit* u, int mn, int mx, int level, bool attack)
        : run(r), unit(u), minimum(CapRange(mn)), maximum(CapRange(mx)),
          originLevel(std::clamp(level, -kLevelClamp, kLevelClamp)), targets(attack)
    {
        bit = IsEngineer(u) ? HEX_OVERLAY_CAPTURE : HEX_OVERLAY_ATTACK;
        if (!u) {
            withBonus = true;
        } else if (attack) {
            bool air = r.context.pose.airborne >= 0 ? r.context.pose.airborne != 0 : u->IsAirborne();
            withBonus = !air && u->GetType() != UT_ANTIAIR && u->GetType() != UT_ENGINEER;
        } else {
            withBonus = !u->IsAircraft() && u->GetType() != UT_ANTIAIR && u->GetType() != UT_ENGINEER;
        }
    }

    // Whether the hex may be entered at step s, as the recursion's rule has it: a cell with
    // terrain within reach, whose mark is 0 or not below s. Once entered in this fill only a
    // smaller step enters again.
    bool MayEnter(HexCoord h, int s) const
    {
        if (!WithinReach(h, s))
            return false;
        int i = HexCellIndex(h);
        uint16_t mark = run.layer.stepMark[i];
        return mark == 0 || s < mark || (s == mark && run.layer.fillStamp[i] != run.number);
    }

    // The rule without the marks: a cell with terrain that step s still reaches.
    bool WithinReach(HexCoord h, int s) const
    {
        const HexCell& cell = ReadCell(run.grid, h);
        if (cell.terrain == TERRAIN_NONE)
            return false;
        int reach = maximum;
        if (withBonus)
            reach += std::max((originLevel - cell.level) >> 1, 0); // levels are clamped on load
        return reach >= minimum && s <= reach;
    }

    // Clears the step marks of every hex the fill from start would enter on a layer without
    // marks, so that marks an earlier fill left cannot cut it short. Hexes beyond that are
    // never entered, whatever their marks say.
    void ClearMarksAhead(HexCoord start, int s0)
    {
        if (!WithinReach(start, s0))
            return;
        std::vector<uint8_t> seen(HEX_CELL_COUNT, 0);
        std::vector<std::pair<HexCoord, int>> order;
        order.reserve(512);
        seen[HexCellIndex(start)] = 1;
        order.push_back({start, s0});
        for (size_t next = 0; next < order.size(); ++next) {
            auto [h, s] = order[next];
            run.layer.stepMark[HexCellIndex(h)] = 0;
            for (int dir = 0; dir < 6; ++dir) {
                HexCoord n;
                if (!HexNeighbour(h, dir, n) || seen[HexCellIndex(n)] || !WithinReach(n, s + 1))
                    continue;
                seen[HexCellIndex(n)] = 1;
                order.push_back({n, s + 1});
            }
        }
    }

    // Breadth first, so each hex is entered at the smallest step any walk of the recursion
    // enters it with, which is the step its last entry there has; the marks, bits, odds and
    // selections the recursion leaves are those of each hex's last entry.
    void Flood(HexCoord start, int s0)
    {
        ++run.layer.fillEntries;
        if (!MayEnter(start, s0))
            return;
        std::vector<HexCoord> order;
        order.reserve(512);
        auto enter = [&](HexCoord h, int s) {
            int i = HexCellIndex(h);
            run.layer.stepMark[i] = uint16_t(s);
            run.layer.fillStamp[i] = run.number;
            order.push_back(h);
        };
        enter(start, s0);
        bool originNeighbour = false;
        for (size_t next = 0; next < order.size(); ++next) {
            HexCoord h = order[next];
            int s = run.layer.stepMark[HexCellIndex(h)];
            for (int dir = 0; dir < 6; ++dir) {
                HexCoord n;
                if (!HexNeighbour(h, dir, n))
                    continue;
                ++run.layer.fillEntries;
                if (n == start && s0 == 0 && s == 1)
                    originNeighbour = true;
                if (n != start && MayEnter(n, s + 1))
                    enter(n, s + 1);
            }
        }
        // The origin's mark of 0 reads as unvisited: the recursion comes back to it at step 2,
        // after its entry at step 0, whose effects a later entry need not undo.
        int i0 = HexCellIndex(start);
        bool again = s0 == 0 && originNeighbour && run.layer.stepMark[i0] == 0 && MayEnter(start, 2);
        if (again) {
            Mark(start, i0, 0);
            run.layer.stepMark[i0] = 2;
        }
        for (HexCoord h : order)
            Mark(h, HexCellIndex(h), run.layer.stepMark[HexCellIndex(h)]);
    }

    Unit* TargetAt(HexCoord h) const
    {
        Unit* target = run.UnitAt(h);
        Unit* air = run.AirUnitAt(h);
        if (air && unit && unit->CanAttackTarget(air))
            target = air;
        return target;
    }

    void Mark(HexCoord h, int i, int s)
    {
        uint16_t& flags = run.layer.overlay[i];
        if (s >= minimum) {
            if (unit)
                flags |= bit;
        } else {
            flags = uint16_t(flags & ~bit);
        }
        if (!targets || !unit || (!run.context.effects && !run.oddsLog))
            return;
        Unit* target = TargetAt(h);
        bool attackable = target && unit->CanAttackTarget(target);
        Structure* structure = run.StructureAt(h);
        int kind = unit->GetTeamKind();
        bool select = run.context.effects && structure;
        if (s >= minimum) {
            if (attackable)
                run.SetOdds(*target, 1, unit);
            if (select && IsEngineer(unit) && CanSelect(*structure, kind))
                structure->SetSelected(true, unit);
        } else {
            if (attackable)
                run.SetOdds(*target, 0, unit);
            if (select && structure->GetTeam() != kind)
                structure->SetSelected(false, unit);
        }
    }

    bool CanSelect(const Structure& s, int kind) const
    {
        return unit->CanAttackNow() && s.GetType() != STRUCTURE_BUILD_PAD && IsCaptureTarget(s, kind);
    }

    // A structure of several hexes whose hexes end the fill on both sides of the minimum is
    // selected: it can be captured from here.
    void SelectStraddlers()
    {
        if (!targets || !IsEngineer(unit) || !run.context.effects || !run.structures)
            return;
        int kind = unit->GetTeamKind();
        for (int i = 0; i < HEX_CELL_COUNT; ++i) {
            if (run.layer.fillStamp[i] != run.number || run.layer.stepMark[i] < minimum)
                continue;
            Structure* s = run.StructureAt(HexFromCellIndex(i));
            if (s && CanSelect(*s, kind))
                s->SetSelected(true, unit);
        }
    }
};

void WithinFill(HexScratchLayer& layer, uint32_t number, HexCoord h, int s, int steps)
{
    ++layer.fillEntries;
    // Hexes off the map have no cell to mark.
    if (steps < s || !IsValidHex(h))
        return;
    int i = HexCellIndex(h);
    uint16_t mark = layer.stepMark[i];
    if (!(mark == 0 || s < mark || (s == mark && layer.fillStamp[i] != number)))
        return;
    layer.stepMark[i] = uint16_t(s);
    layer.fillStamp[i] = number;
    layer.overlay[i] |= HEX_OVERLAY_ATTACK;
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        HexNeighbour(h, dir, n);
        WithinFill(layer, number, n, s + 1, steps);
    }
}

template <typename F> void ForEachValidCell(F f)
{
    // Rows outer, columns inner.
    for (int row = 0; row < HEX_ROWS; ++row)
        for (int column = 0; column < HEX_COLUMNS; ++column) {
            HexCoord h = MakeHexCoord(column, row);
            if (IsValidHex(h))
                f(h, HexCellIndex(h));
        }
}

// Every bit in from also set as to (to cleared first where from is clear: copies).
void CopyBit(HexScratchLayer& layer, uint16_t from, uint16_t to)
{
    for (uint16_t& f : layer.overlay)
        f = uint16_t((f & ~to) | ((f & from) ? to : 0));
}

void GetCappedRange(const Unit& unit, int& minimum, int& maximum)
{
    unit.GetAttackRange(minimum, maximum);
    minimum = CapRange(minimum);
    maximum = CapRange(maximum);
}

} // namespace

void HexGrid::FloodMoveRange(HexCoord hex, Unit& unit, float p, const FillContext& context)
{
    FillRun run(*this, context);
    run.number = run.layer.BeginFill();
    MoveFill fill{run, unit, unit.GetType(), unit.IsAirborne(), false};
    fill.Flood(hex, p);
}

void HexGrid::FloodCargoRange(HexCoord hex, Unit& unit, float p, const FillContext& context)
{
    FillRun run(*this, context);
    run.number = run.layer.BeginFill();
    MoveFill fill{run, unit, unit.GetType(), unit.IsAirborne(), true};
    fill.Flood(hex, p);
}

void HexGrid::FloodAttackRange(HexCoord hex, int step, int minimum, int maximum, int originLevel, Unit* unit,
                               const FillContext& context)
{
    FillRun run(*this, context);
    run.number = run.layer.BeginFill();
    AttackFill fill(run, unit, minimum, maximum, originLevel, true);
    fill.Flood(hex, std::max(step, 0));
    fill.SelectStraddlers();
}

void HexGrid::FloodStrikeRange(HexCoord hex, int step, int minimum, int maximum, int originLevel, Unit* unit,
                               const FillContext& context)
{
    FillRun run(*this, context);
    run.number = run.layer.BeginFill();
    AttackFill fill(run, unit, minimum, maximum, originLevel, false);
    fill.Flood(hex, std::max(step, 0));
}

void HexGrid::MarkHexesWithin(HexCoord hex, int step, int steps, const FillContext& context)
{
    HexScratchLayer& layer = context.layer ? *context.layer : MainLayer();
    WithinFill(layer, layer.BeginFill(), hex, std::max(step, 0), CapRange(steps));
}

void HexGrid::MarkFerryLandings(int teamKind, const FillContext& context)
{
    Team* team = teams_ ? teams_->FindTeam(teamKind) : nullptr;
    if (!team)
        return;
    HexScratchLayer& layer = context.layer ? *context.layer : MainLayer();
    layer.ClearOverlayFlags(HEX_OVERLAY_FERRY_LANDING);
    ForEachValidCell([&](HexCoord h, int i) {
        if (cells_[i].terrain != TERRAIN_SEA)
            return;
        Unit* u = team->FindUnitAt(h, context.view);
        if (u && u->GetType() == UT_FERRY && u->Fields().cargoId == 0)
            layer.overlay[i] |= HEX_OVERLAY_FERRY_LANDING;
    });
}

void HexGrid::ComputeMoveRange(Unit& unit, const FillContext& context)
{
    FillRun run(*this, context);
    HexScratchLayer& layer = run.layer;
    MarkFerryLandings(unit.GetTeamKind(), context);
    HexCoord own = unit.GetHex();
    FloodMoveRange(own, unit, unit.GetMovePoints(), context);
    bool moverAir = unit.IsAirborne();
    UnitType type = unit.GetType();
    ForEachValidCell([&](HexCoord h, int i) {
        uint16_t& flags = layer.overlay[i];
        if (layer.movePoints[i] != 0.0f)
            flags |= HEX_OVERLAY_MOVE;
        else if (h != own)
            return;
        Unit* u = run.UnitAt(h);
        if (!u || u == &unit)
            return;
        Unit* a = run.AirUnitAt(h);
        if (a == u)
            a = nullptr;
        bool enoughForApc = u->GetType() != UT_APC || unit.GetMovePoints() >= 10.0f;
        if (moverAir) {
            if (u->IsAirborne())
                flags = uint16_t(flags & ~HEX_OVERLAY_MOVE);
            else if (unit.CanCarryType(u->GetType()) && unit.Fields().cargoId == 0 &&
                     unit.GetTeam() == u->GetTeam() && enoughForApc)
                flags |= HEX_OVERLAY_EMBARK;
        } else if (u->CanCarryType(type) && u->Fields().cargoId == 0) {
            if (!(u->IsAircraft() && a)) {
                if (enoughForApc)
                    flags |= HEX_OVERLAY_EMBARK;
                if (u->GetTeam() != unit.GetTeam())
                    flags = uint16_t(flags & ~HEX_OVERLAY_EMBARK);
            }
            if (!u->IsAirborne())
                flags = uint16_t(flags & ~HEX_OVERLAY_MOVE);
        } else {
            Unit* carrier = u->GetCarrier();
            if (!u->IsAirborne() && !(carrier && carrier->IsAirborne()))
                flags = uint16_t(flags & ~HEX_OVERLAY_MOVE);
        }
    });
}

void HexGrid::MarkUnloadHexes(Unit& unit, const FillContext& context)
{
    Unit* cargo = unit.GetCargo();
    if (!unit.IsTransport() || !cargo || IsAirType(unit.GetType()))
        return;
    FillRun run(*this, context);
    HexCoord h = unit.GetHex();
    int level = ReadCell(*this, h).level;
    for (int dir = 0; dir < 6; ++dir) {
        HexCoord n;
        if (!HexNeighbour(h, dir, n))
            continue;
        if (GetTerrainCost(n, cargo->GetType(), &run.layer) == 0.0f)
            continue;
        Unit* g = run.UnitAt(n);
        if (g && !g->IsAirborne())
            continue;
        int nl = ReadCell(*this, n).level;
        if (nl == level || (nl == 1 && level == 0))
            run.layer.overlay[HexCellIndex(n)] |= HEX_OVERLAY_UNLOAD;
    }
}

void HexGrid::ClearAttackMarks(Unit& unit, bool staticOnly, const FillContext& context)
{
    FillRun run(*this, context);
    bool engineer = IsEngineer(&unit);
    uint16_t mask = engineer ? (HEX_OVERLAY_CAPTURE_AFTER_MOVE | HEX_OVERLAY_CAPTURE)
                             : (HEX_OVERLAY_ATTACK_AFTER_MOVE | HEX_OVERLAY_ATTACK);
    bool effects = context.effects;
    int kind = unit.GetTeamKind();
    bool human = unit.GetTeam() && unit.GetTeam()->GetSide() == TEAM_SIDE_HUMAN;
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        HexCoord h = HexFromCellIndex(i);
        if (!IsValidHex(h))
            continue;
        uint16_t& flags = run.layer.overlay[i];
        if (!(flags & mask)) {
            if (effects)
                if (Unit* u = run.UnitAt(h))
                    u->SetShowOdds(0, nullptr);
            continue;
        }
        const HexCell& c = cells_[i];
        if ((c.objectKind == CELL_OBJECT_STRUCTURE && c.subType != STRUCTURE_BUILD_PAD && !engineer) ||
            (c.objectKind == CELL_OBJECT_FEATURE && c.subType != FEATURE_RAISED &&
             c.subType != FEATURE_DOOR_PLACE))
            flags = uint16_t(flags & ~mask);
        if (staticOnly)
            continue;
        bool keep = false;
        if (engineer) {
            Structure* s = run.StructureAt(h);
            keep = s && s->GetType() != STRUCTURE_BUILD_PAD && IsCaptureTarget(*s, kind);
        } else {
            Unit* target = run.UnitAt(h);
            Unit* air = run.AirUnitAt(h);
            if (air && unit.CanAttackTarget(air))
                target = air;
            if (target && unit.CanAttackTarget(target)) {
                keep = true;
                if (human && effects)
                    target->SetShowOdds(1, &unit);
            }
        }
        if (!keep)
            flags = uint16_t(flags & ~mask);
    }
}

void HexGrid::FilterByLineOfFire(Unit& unit, HexCoord from, const FillContext& context)
{
    const UnitBasicParams* params = GetBasicParams(unit.GetType());
    if (!params || params->lineOfFire == 0)
        return;
    FillRun run(*this, context);
    uint16_t bit = IsEngineer(&unit) ? HEX_OVERLAY_CAPTURE : HEX_OVERLAY_ATTACK;
    HexCoord originHex = IsValidHex(from) ? from : unit.GetHex();
    Vec3 origin = HexToWorldAtLevel(originHex) + Vec3(0.0f, 0.5f, 0.0f);
    ForEachValidCell([&](HexCoord h, int i) {
        uint16_t& flags = run.layer.overlay[i];
        if (!(flags & bit) || (flags & HEX_OVERLAY_LINE_TESTED))
            return;
        Unit* u = run.UnitAt(h);
        if (u && u->IsFixture())
            return;
        if (HasLineOfFire(origin, HexToWorldOnSurface(h) + Vec3(0.0f, 0.5f, 0.0f)))
            flags |= HEX_OVERLAY_LINE_TESTED;
        else
            flags = uint16_t(flags & ~bit);
    });
}

void HexGrid::MarkAttackRangeFrom(Unit& unit, HexCoord hex, bool skipLineOfFire, bool withTargetCheck,
                                  const FillContext& context)
{
    int minimum, maximum;
    GetCappedRange(unit, minimum, maximum);
    FloodAttackRange(hex, 0, minimum, maximum, ReadCell(*this, hex).level, &unit, context);
    if (!skipLineOfFire)
        FilterByLineOfFire(unit, context.pose.hex, context);
    ClearAttackMarks(unit, !withTargetCheck, context);
    if (IsValidHex(hex)) {
        HexScratchLayer& layer = context.layer ? *context.layer : MainLayer();
        layer.overlay[HexCellIndex(hex)] &= uint16_t(~(HEX_OVERLAY_ATTACK | HEX_OVERLAY_CAPTURE));
    }
}

void HexGrid::MarkAttackRange(Unit& unit, bool skipLineOfFire, bool withTargetCheck,
                              const FillContext& context)
{
    MarkAttackRangeFrom(unit, unit.GetHex(), skipLineOfFire, withTargetCheck, context);
}

void HexGrid::MarkStrikeReach(Unit& unit, const FillContext& context)
{
    if (unit.GetType() == UT_DOOR || (!unit.HasWeapon() && unit.GetType() != UT_ENGINEER))
        return;
    HexScratchLayer& layer = context.layer ? *context.layer : MainLayer();
    layer.FillMovePoints(0.0f);
    layer.ClearStepMarks();
    layer.ClearOverlayFlags(kAllFlags);
    const UnitBasicParams* params = GetBasicParams(unit.GetType());
    float p = params ? params->movePoints : 0.0f;
    Team* team = unit.GetTeam();
    bool held = team && team->GetAiPlayer() && team->GetAiPlayer()->IsUnitHeld(unit.GetId());
    if (held)
        p = 0.0f;
    HexCoord own = unit.GetHex();
    FloodCargoRange(own, unit, p, context);
    int minimum, maximum;
    GetCappedRange(unit, minimum, maximum);
    const uint16_t strikeBits = HEX_OVERLAY_ATTACK | HEX_OVERLAY_CAPTURE;
    FloodStrikeRange(own, 0, minimum, maximum, ReadCell(*this, own).level, &unit, context);
    if (IsValidHex(own))
        layer.overlay[HexCellIndex(own)] &= uint16_t(~strikeBits);
    FilterByLineOfFire(unit, NO_HEX, context);
    CopyBit(layer, HEX_OVERLAY_ATTACK, HEX_OVERLAY_ATTACK_COPY);
    CopyBit(layer, HEX_OVERLAY_CAPTURE, HEX_OVERLAY_CAPTURE_COPY);
    if (!held) {
        ForEachValidCell([&](HexCoord h, int i) {
            if (!(layer.overlay[i] & HEX_OVERLAY_MOVE))
                return;
            layer.ClearStepMarks();
            layer.ClearOverlayFlags(strikeBits);
            FloodStrikeRange(h, 0, minimum, maximum, cells_[i].level, &unit, context);
            layer.overlay[i] &= uint16_t(~strikeBits);
            FilterByLineOfFire(unit, h, context);
            for (uint16_t& f : layer.overlay) {
                if (f & HEX_OVERLAY_ATTACK)
                    f |= HEX_OVERLAY_ATTACK_AFTER_MOVE;
                if (f & HEX_OVERLAY_CAPTURE)
                    f |= HEX_OVERLAY_CAPTURE_AFTER_MOVE;
            }
        });
    }
    layer.ClearOverlayFlags(strikeBits);
    for (uint16_t& f : layer.overlay) {
        if (f & HEX_OVERLAY_ATTACK_COPY)
            f = uint16_t((f | HEX_OVERLAY_ATTACK) & ~HEX_OVERLAY_ATTACK_AFTER_MOVE);
        if (f & HEX_OVERLAY_CAPTURE_COPY)
            f = uint16_t((f | HEX_OVERLAY_CAPTURE) & ~HEX_OVERLAY_CAPTURE_AFTER_MOVE);
    }
    ClearAttackMarks(unit, true, context);
}

int HexGrid::CountTargetsInRange(Unit& unit, const FillContext& context)
{
    int minimum, maximum;
    GetCappedRange(unit, minimum, maximum);
    HexCoord own = unit.GetHex();
    HexScratchLayer& layer = context.layer ? *context.layer : MainLayer();
    const int originLevel = ReadCell(*this, own).level;
    {
        // The count is that of a fill of its own: marks an earlier fill left (a move's reach
        // from another hex, say) would keep it from entering hexes it reaches.
        FillRun run(*this, context);
        AttackFill(run, &unit, minimum, maximum, originLevel, true).ClearMarksAhead(own, 0);
    }
    int count = 0;
    if (context.effects) {
        FloodAttackRange(own, 0, minimum, maximum, originLevel, &unit, context);
        count = teams_ ? teams_->CountUnitsShowingOdds() : 0;
        if (teams_)
            teams_->ClearOddsDisplay();
        if (teams_ && teams_->GetStructures())
            teams_->GetStructures()->ClearSelection();
    } else {
        // The same count without reading or touching any display (the main thread may be
        // switching them): the units the fill would leave showing odds, the last switch per
        // unit holding. Units that showed odds before the call are not counted for that.
        std::vector<std::pair<Unit*, int>> log;
        FillRun run(*this, context);
        run.number = run.layer.BeginFill();
        run.oddsLog = &log;
        AttackFill fill(run, &unit, minimum, maximum, originLevel, true);
        fill.Flood(own, 0);
        for (size_t i = 0; i < log.size(); ++i) {
            bool last = true;
            for (size_t j = i + 1; j < log.size() && last; ++j)
                last = log[j].first != log[i].first;
            count += last && log[i].second != 0 ? 1 : 0;
        }
    }
    layer.ClearOverlayFlags(kAllFlags);
    return count;
}

void HexGrid::MarkRoute(const Route& route, HexScratchLayer* layer)
{
    HexScratchLayer& l = layer ? *layer : MainLayer();
    l.ClearOverlayFlags(HEX_OVERLAY_ROUTE);
    HexCoord h = route.start;
    if (IsValidHex(h))
        l.overlay[HexCellIndex(h)] |= HEX_OVERLAY_ROUTE;
    int steps = std::clamp(int(route.stepCount), 0, ROUTE_DIRECTION_SLOTS);
    for (int i = 0; i < steps; ++i) {
        HexCoord n;
        HexNeighbour(h, route.directions[i], n);
        h = n;
        if (IsValidHex(h))
            l.overlay[HexCellIndex(h)] |= HEX_OVERLAY_ROUTE;
    }
}

void HexGrid::MarkUnitRanges(Unit& unit, bool withTargetCheck, const FillContext& context)
{
    FillRun run(*this, context);
    HexScratchLayer& layer = run.layer;
    layer.ClearOverlayFlags(kAllFlags);
    layer.FillMovePoints(0.0f);
    layer.ClearStepMarks();
    if (context.effects && teams_)
        teams_->ClearOddsDisplay();
    HexCoord own = unit.GetHex();
    bool mayMove = unit.CanMove();
    if (!mayMove) {
        Unit* lift = run.AirUnitAt(own);
        mayMove = lift && lift != &unit && lift->IsTransport() && lift->Fields().cargoId == 0 &&
                  lift->CanCarryType(unit.GetType());
    }
    if (mayMove)
        ComputeMoveRange(unit, context);
    Team* current = teams_ ? teams_->GetCurrentTeam() : nullptr;
    if (!(unit.GetTeam() == current && current && !unit.CanAttackNow())) {
        int minimum, maximum;
        GetCappedRange(unit, minimum, maximum);
        FloodAttackRange(own, 0, minimum, maximum, ReadCell(*this, own).level, &unit, context);
        FilterByLineOfFire(unit, NO_HEX, context);
        if (withTargetCheck)
            ClearAttackMarks(unit, false, context);
    }
    MarkUnloadHexes(unit, context);
    if (!IsValidHex(own))
        return;
    uint16_t& flags = layer.overlay[HexCellIndex(own)];
    flags &= uint16_t(HEX_OVERLAY_LANDING | HEX_OVERLAY_EMBARK);
    if (!unit.IsAirborne())
        return;
    const HexCell& cell = ReadCell(*this, own);
    Unit* cargo = unit.GetCargo();
    Unit* ground = run.UnitAt(own);
    bool groundUnit = ground && ground != &unit && ground != cargo && !ground->IsAirborne();
    bool mayLand = cell.objectKind != CELL_OBJECT_FEATURE && cell.terrain != TERRAIN_SEA &&
                   (cell.terrain != TERRAIN_RIVER || unit.GetType() == UT_SKYHOOK) && !groundUnit &&
                   (!cargo || GetTerrainCost(own, cargo->GetType(), &layer) != 0.0f) &&
                   GetTerrainCost(own, unit.GetType(), &layer) != 0.0f;
    if (mayLand)
        flags = cargo ? HEX_OVERLAY_UNLOAD : HEX_OVERLAY_LANDING;
    if (ground && ground != &unit && unit.CanLoadUnitOnHex())
        flags = HEX_OVERLAY_EMBARK;
}

void HexGrid::BuildThreatMap(const Team& ownTeam, const FillContext& context)
{
    HexScratchLayer& layer = context.layer ? *context.layer : MainLayer();
    layer.ClearThreatAndWeight();
    if (!teams_)
        return;
    FillContext inner = context;
    inner.layer = &layer;
    for (int kind = 0; kind < TEAM_KIND_COUNT; ++kind) {
        Team* team = teams_->FindTeam(kind);
        if (!team || team->GetSide() == TEAM_SIDE_NEUTRAL)
            continue;
        if (team == &ownTeam) {
            team->AddUnitWeights(*this, 1, &layer);
        } else {
            team->AddThreat(*this, inner);
            team->AddUnitWeights(*this, 0, &layer);
        }
    }
}
