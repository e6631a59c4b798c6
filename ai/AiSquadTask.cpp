// The squad task: its enemies, its members, its reinforcements, its plan and its steps.
#include "ai/AiSquadTask.h"

#include <algorithm>

#include "ai/AiUnitTasks.h"
#include "ai/ComputerPlayer.h"
#include "ai/WeightedBag.h"
#include "battle/HexGrid.h"
#include "battle/MapObjectList.h"
#include "battle/Structure.h"
#include "battle/StructureManager.h"
#include "battle/Team.h"
#include "battle/TeamList.h"
#include "units/UnitBase.h"
#include "units/UnitTables.h"
#include "units/UnitTypes.h"

namespace {

// Stands in for the cost of a unit without a route. It is finite, so the mean distance added in
// RefreshMembers still orders such members among themselves, far behind members with ordinary
// route costs.
constexpr float kNoRoute = 100000.0f;
// Reinforcement requests of one pass: the production list holds no more.
constexpr int kMaxReinforcements = AI_PRODUCTION_SLOTS;

// Takes null, so the result of an id lookup can be passed straight in. An unplaced purchase counts
// as alive.
bool IsAlive(const Unit* unit)
{
    return unit && unit->GetState() != UNIT_DEAD && unit->GetState() != UNIT_DYING;
}

// The nearest valid hex: a mean of valid hexes may fall below the last row of an even column.
HexCoord ClampToValidHex(int column, int row)
{
    column = std::clamp(column, 0, HEX_COLUMNS - 1);
    row = std::clamp(row, 0, HEX_ROWS - 1);
    HexCoord h = MakeHexCoord(column, row);
    if (!IsValidHex(h))
        h = MakeHexCoord(column, row - 1);
    return h;
}

} // namespace

// Equal costs give 0, which lets the stable sort in RefreshMembers keep their present order.
int CompareSquadMembers(const SquadMember& a, const SquadMember& b)
{
    return a.cost < b.cost ? -1 : (a.cost > b.cost ? 1 : 0);
}

// Stores its arguments and nothing more: no enemy is claimed and no unit tagged until Evaluate
// runs or a purchase is handed over. The strength is added to the weight once the squad has
// members.
AiSquadTask::AiSquadTask(ComputerPlayer& player, int teamKind, float strength, HexCoord hex)
    : player_(player), teamKind_(teamKind), hex_(hex), strength_(strength)
{
}

// Members still carry this task's serial as their tag; unless it is cleared here, Recruit in other
// squads would pass them over.
AiSquadTask::~AiSquadTask()
{
    ReleaseMembers();
}

// Prices the trip from the unit's hex to the squad's present hex_, so the result goes stale when
// RefreshEnemies moves hex_. Without a route it returns kNoRoute and sets found to false, which
// leaves the caller to keep or refuse the unit.
float AiSquadTask::RouteCostLenient(const Unit& unit, bool& found)
{
    Route route;
    found = player_.FindRouteLenient(unit.GetHex(), hex_, route, unit.GetType(), 0, true);
    return found ? route.totalCost : kNoRoute;
}

// Purchases arrive here through TakePurchase. A unit without a route is still taken, at kNoRoute.
// There is no check for duplicates or for another task's tag, so the caller must offer a unit that
// is not yet a member. An unknown id or a full squad returns false and leaves the unit untouched.
bool AiSquadTask::AddMember(int unitId)
{
    Unit* unit = player_.GetTeam().FindUnitById(unitId);
    if (!unit || memberCount_ >= AI_SQUAD_MEMBERS)
        return false;
    // RefreshMembers drops a member whose tag differs from the serial, so the tag and the list
    // entry must be set together.
    unit->SetAiTag(GetSerial());
    bool found = false;
    float cost = RouteCostLenient(*unit, found);
    members_[memberCount_++] = {unitId, cost, unit->GetType()};
    if (IsValidUnitType(unit->GetType()))
        ++memberTypes_[unit->GetType()];
    return true;
}

bool AiSquadTask::HasMember(int unitId) const
{
    for (int i = 0; i < memberCount_; ++i)
        if (members_[i].unitId == unitId)
            return true;
    return false;
}

// Keeps the order of the remaining members, which is the order Plan and Step work in. The unit's
// tag is left alone: a caller that wants the unit free for other tasks clears it as well.
bool AiSquadTask::RemoveMember(int unitId)
{
    for (int i = 0; i < memberCount_; ++i)
        if (members_[i].unitId == unitId) {
            // Uses the type stored on joining, because the unit itself may already be gone from
            // the team.
            if (IsValidUnitType(members_[i].type) && memberTypes_[members_[i].type] > 0)
                --memberTypes_[members_[i].type];
            // Closes the gap: removing index 1 of 4 moves entries 2 and 3 to 1 and 2, and the
            // count falls to 3.
            std::move(members_ + i + 1, members_ + memberCount_, members_ + i);
            --memberCount_;
            return true;
        }
    return false;
}

// Clears a tag only where it still holds this serial, since a unit may have been taken over by
// another task in the meantime.
void AiSquadTask::ReleaseMembers()
{
    for (int i = 0; i < memberCount_; ++i)
        if (Unit* unit = player_.GetTeam().FindUnitById(members_[i].unitId);
            unit && unit->GetAiTag() == GetSerial())
            unit->SetAiTag(0);
    memberCount_ = 0;
    std::fill(std::begin(memberTypes_), std::end(memberTypes_), int16_t(0));
}

bool AiSquadTask::IsListedEnemy(int unitId) const
{
    for (int i = 0; i < enemyCount_; ++i)
        if (enemies_[i].unitId == unitId)
            return true;
    return false;
}

// Later entries move down by one, so a loop that removes while walking must run from the end, as
// RefreshEnemies does.
void AiSquadTask::RemoveEnemyAt(int i)
{
    if (IsValidUnitType(enemies_[i].type) && enemyTypes_[enemies_[i].type] > 0)
        --enemyTypes_[enemies_[i].type];
    std::move(enemies_ + i + 1, enemies_ + enemyCount_, enemies_ + i);
    --enemyCount_;
}

// Rebuilds the nearby list from nothing but only adds to the enemy list; dropping enemies is left
// to RefreshEnemies. Both work around hex_ with a radius of 3.
void AiSquadTask::ScanArea()
{
    nearbyCount_ = 0;
    HexGrid* grid = player_.GetGrid();
    TeamList* list = player_.GetTeamList();
    if (!grid || !list || !IsValidHex(hex_))
        return;
    FillContext context = player_.GetFillContext();
    HexScratchLayer& layer = *context.layer;
    // The scratch layer is also used by EnemyInReach; flags left from an earlier fill would read
    // as hexes in range.
    grid->ClearOverlayFlags(0xFFFF, &layer);
    grid->ClearStepMarks(&layer);
    grid->MarkHexesWithin(hex_, 0, 3, context);
    for (int r = 0; r < HEX_ROWS; ++r)
        for (int c = 0; c < HEX_COLUMNS; ++c) {
            HexCoord h = MakeHexCoord(c, r);
            if (!IsValidHex(h) || !(layer.overlay[HexCellIndex(h)] & HEX_OVERLAY_ATTACK))
                continue;
            Unit* unit = list->FindUnitAt(h, &player_);
            if (!unit || !unit->GetTeam() || unit->GetTeam()->GetKind() == TEAM_NEUTRAL)
                continue;
            if (unit->GetTeam()->GetKind() == teamKind_) {
                // Own units are only noted here. Recruit checks them again for tag, hold, route
                // and usefulness before taking them.
                if (unit->HasWeapon() && unit->GetAiTag() == 0 && unit->GetState() == UNIT_IDLE &&
                    nearbyCount_ < AI_SQUAD_NEARBY)
                    nearby_[nearbyCount_++] = unit->GetId();
                continue;
            }
            // A claim keeps two squads from answering the same enemy. The list check still
            // prevents a double entry when a listed enemy's claim reads 0.
            if (player_.GetClaim(unit->GetId()) != 0 || IsListedEnemy(unit->GetId()))
                continue;
            enemies_[enemyCount_++] = {unit->GetId(), unit->GetType()};
            if (IsValidUnitType(unit->GetType()))
                ++enemyTypes_[unit->GetType()];
            player_.SetClaim(unit->GetId(), GetSerial());
            if (enemyCount_ >= AI_SQUAD_ENEMIES)
                return;
        }
}

// Drops enemies that died or strayed, renews the claims on the rest, adds their weight and moves
// hex_ to their mean position. It adds to weight_, so Evaluate must reset that first.
void AiSquadTask::RefreshEnemies()
{
    TeamList* list = player_.GetTeamList();
    for (int i = enemyCount_ - 1; i >= 0; --i) {
        Unit* unit = list ? list->FindUnitById(enemies_[i].unitId) : nullptr;
        // The distance is measured from the hex of the previous pass, because hex_ moves only
        // after this loop.
        if (!IsAlive(unit) || HexDistance(unit->GetHex(), hex_) > 3) {
            RemoveEnemyAt(i);
            continue;
        }
        player_.SetClaim(unit->GetId(), GetSerial());
    }
    // Guards the divisions below. It also covers a null team list, for which the loop above has
    // removed each entry.
    if (enemyCount_ == 0)
        return;
    int columns = 0, rows = 0;
    for (int i = 0; i < enemyCount_; ++i) {
        Unit* unit = list->FindUnitById(enemies_[i].unitId);
        columns += unit->GetHex().column;
        rows += unit->GetHex().row;
        // With the starting 0.2 from Evaluate, one bomber and two other units give 0.2 + 2.0 + 0.4
        // = 2.6.
        weight_ += enemies_[i].type == UT_BOMBER ? 2.0f : 0.2f;
    }
    // Integer division rounds down: columns 4, 5 and 7 sum to 16 and give column 5.
    hex_ = ClampToValidHex(columns / enemyCount_, rows / enemyCount_);
}

// Drops lost or useless members, fills the gaps through Recruit, then sorts by route cost plus
// mean distance to the squad, so members that are close to both target and comrades act first.
// RefreshEnemies must have run, since the costs and the usefulness test depend on hex_ and the
// enemy list.
void AiSquadTask::RefreshMembers()
{
    Team& team = player_.GetTeam();
    for (int i = memberCount_ - 1; i >= 0; --i) {
        Unit* unit = team.FindUnitById(members_[i].unitId);
        // A changed tag means another task has taken the unit, so it leaves the list without its
        // tag being touched.
        if (!IsAlive(unit) || unit->GetAiTag() != GetSerial()) {
            RemoveMember(members_[i].unitId);
        } else if (unit->GetState() != UNIT_UNPLACED && !CanHurtAnEnemy(*unit)) {
            // A member that can hurt none of the enemies (a tank under aircraft) would wait
            // beside them for ever: it is let go to fight elsewhere.
            unit->SetAiTag(0);
            RemoveMember(members_[i].unitId);
        }
    }
    int before = memberCount_;
    if (memberCount_ < AI_SQUAD_MEMBERS)
        Recruit();
    // Members from before Recruit need new prices because hex_ may have moved, and the new price
    // also wipes out the mean distance added last time. With 3 old members and 2 recruits, indexes
    // 0 to 2 are priced again and 3 and 4 keep the cost Recruit gave them. A squad that was empty
    // has all its recruits priced again.
    int repriced = before == 0 ? memberCount_ : before;
    Vec2 at[AI_SQUAD_MEMBERS];
    for (int i = 0; i < memberCount_; ++i) {
        Unit* unit = team.FindUnitById(members_[i].unitId);
        if (!unit)
            continue;
        unit->SetAiTag(GetSerial());
        at[i] = HexToWorld(unit->GetHex());
        if (i < repriced) {
            bool found = false;
            members_[i].cost = RouteCostLenient(*unit, found);
        }
    }
    for (int i = 0; i < memberCount_; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < memberCount_; ++k)
            sum += at[i].Distance(at[k]);
        // The sum includes the member's zero distance to itself: two members 6 apart each gain (0
        // + 6) / 2 = 3.
        members_[i].cost += sum / float(memberCount_);
    }
    std::stable_sort(members_, members_ + memberCount_, [](const SquadMember& a, const SquadMember& b) {
        return CompareSquadMembers(a, b) < 0;
    });
}

// One suitable enemy is enough. With no enemies or no team list the answer is false, so nobody is
// recruited.
bool AiSquadTask::CanHurtAnEnemy(const Unit& unit) const
{
    const TeamList* list = player_.GetTeamList();
    for (int i = 0; list && i < enemyCount_; ++i)
        if (const Unit* enemy = list->FindUnitById(enemies_[i].unitId); enemy && unit.CanAttackTarget(enemy))
            return true;
    return false;
}

// Fills the squad in three stages: units noted by ScanArea, then idle armed units from the whole
// team, then production requests if places are still free.
void AiSquadTask::Recruit()
{
    Team& team = player_.GetTeam();
    for (int i = 0; i < nearbyCount_ && memberCount_ < AI_SQUAD_MEMBERS; ++i) {
        Unit* unit = team.FindUnitById(nearby_[i]);
        if (!unit || unit->GetAiTag() != 0 || player_.IsUnitHeld(unit->GetId()) || HasMember(unit->GetId()) ||
            !CanHurtAnEnemy(*unit))
            continue;
        Route route;
        // Nearby units need a route by the strict search, while the team-wide pass below accepts
        // the lenient one.
        if (!player_.FindRoute(unit->GetHex(), hex_, route, unit->GetType(), 0, true))
            continue;
        unit->SetAiTag(GetSerial());
        members_[memberCount_++] = {unit->GetId(), route.totalCost, unit->GetType()};
        if (IsValidUnitType(unit->GetType()))
            ++memberTypes_[unit->GetType()];
    }
    SquadMember candidates[AI_SQUAD_MEMBERS];
    int held = 0;
    for (int slot = 0; slot < TEAM_UNIT_SLOTS && memberCount_ < AI_SQUAD_MEMBERS; ++slot) {
        // Leaving here drops the candidates, but none has been tagged yet, so nothing needs
        // undoing.
        if (player_.IsStopRequested())
            return;
        Unit* unit = team.GetUnit(slot);
        if (!unit || unit->GetState() != UNIT_IDLE || !unit->HasWeapon() || unit->GetAiTag() != 0 ||
            player_.IsUnitHeld(unit->GetId()) || HasMember(unit->GetId()) ||
            player_.IsDiscarded(unit->GetId()) || !CanHurtAnEnemy(*unit))
            continue;
        bool found = false;
        float cost = RouteCostLenient(*unit, found);
        if (!found)
            continue;
        // A unit already aboard a carrier is priced low, so it can displace dearer candidates. A
        // route must still have been found.
        if (unit->GetCarrier())
            cost = 1.0f;
        SquadMember candidate{unit->GetId(), cost, unit->GetType()};
        if (held < AI_SQUAD_MEMBERS) {
            candidates[held++] = candidate;
            continue;
        }
        // With the list full, a newcomer takes the place of the first entry that costs more: a
        // cost of 8 against 5, 9 and 20 replaces the 9.
        for (SquadMember& c : candidates)
            if (c.cost > cost) {
                c = candidate;
                break;
            }
    }
    for (int i = 0; i < held && memberCount_ < AI_SQUAD_MEMBERS; ++i) {
        Unit* unit = team.FindUnitById(candidates[i].unitId);
        if (!unit)
            continue;
        // Tagging waits until a candidate really joins, so those displaced or left over stay free
        // for other tasks.
        unit->SetAiTag(GetSerial());
        members_[memberCount_++] = candidates[i];
        if (IsValidUnitType(candidates[i].type))
            ++memberTypes_[candidates[i].type];
    }
    if (memberCount_ < AI_SQUAD_MEMBERS)
        OrderReinforcements();
}

// Compares both sides' make-up, fills a weighted bag with types that answer the enemy, then draws
// requests from it within the team's cash. The first loop only decides what goes into the bag;
// nothing is requested until drawRequests runs.
void AiSquadTask::OrderReinforcements()
{
    auto countOf = [](const int16_t* counts, std::initializer_list<int> types) {
        int n = 0;
        for (int t : types)
            n += counts[t];
        return n;
    };
    int ownLand = countOf(memberTypes_, {1, 3, 4, 5, 6, 7, 14, 15, 16, 17, 22, 23});
    int ownInfantry = countOf(memberTypes_, {1, 14, 16, 17, 22, 23});
    int ownAir = countOf(memberTypes_, {12, 13});
    int ownSea = countOf(memberTypes_, {18, 19, 20, 21});
    int enemyLand = countOf(enemyTypes_, {1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 22, 23});
    int enemyInfantry = countOf(enemyTypes_, {1, 2, 14, 16, 17, 22, 23});
    int enemySea = countOf(enemyTypes_, {10, 18, 19, 20, 21});
    int enemyAir = countOf(enemyTypes_, {11, 12, 13});
    // The infantry types are a subset of the land types on both sides, so the difference is the
    // remaining land units.
    int ownVehicles = ownLand - ownInfantry;
    int enemyVehicles = enemyLand - enemyInfantry;
    // Any enemy aircraft asks for one defender more than their number: 2 count as 3.
    if (enemyAir != 0)
        ++enemyAir;

    StructureManager* structures = player_.GetStructures();
    MapObjectList barracks, airports, factories, dockyards;
    barracks.AddStructures(structures, STRUCTURE_BARRACKS, teamKind_);
    airports.AddStructures(structures, STRUCTURE_AIRPORT, teamKind_);
    factories.AddStructures(structures, STRUCTURE_FACTORY, teamKind_);
    dockyards.AddStructures(structures, STRUCTURE_DOCKYARD, teamKind_);
    bool hasBarracks = barracks.GetCount() > 0, hasAirport = airports.GetCount() > 0;
    bool hasFactory = factories.GetCount() > 0, hasDockyard = dockyards.GetCount() > 0;
    const HexGrid* grid = player_.GetGrid();
    // Used to tell whether a factory or dockyard shares the target's land mass. Without a grid,
    // inArea answers false.
    int area = grid ? grid->GetCell(hex_)->landMass : 0;
    auto inArea = [&](const MapObjectList& list) {
        for (int i = 0; grid && i < list.GetCount(); ++i)
            if (const Structure* s = list.GetStructure(i); s && grid->GetCell(s->GetHex())->landMass == area)
                return true;
        return false;
    };
    bool factoryInArea = inArea(factories), dockyardInArea = inArea(dockyards);
    int cash = player_.GetTeam().GetCash();

    // Aggro from a mission file may be anything: the count is held to what a pass can request.
    double n = enemyCount_ - memberCount_;
    // Small shortfalls are padded by 2: 5 enemies against 2 members give 3, then 5. A shortfall of
    // 9 becomes 11, but 10 stays 10 because 12 is not below 12. A surplus of members ends at 0
    // after the clamp.
    if (n + 2 < 12)
        n += 2;
    n = std::clamp(n * double(player_.GetAiConfig(AICFG_OFFENCE_AGGRO)), 0.0, double(kMaxReinforcements));
    int count = int(n);

    auto may = [&](int type) { return player_.IsUnitTypeBuyable(type); };
    int antiAirMembers = memberTypes_[UT_ANTIAIR];
    WeightedBag bag(64);
    // Each round stands for one imagined purchase and takes the first need that applies: air, then
    // sea, then land. The cash used here only steers the 250 threshold.
    for (int it = 0; it < count; ++it) {
        // With enemyAir at 3, one anti-air member and no aircraft, two rounds come here, since
        // ownAir rises by one each time; the third finds 3 > 3 false and moves on.
        if (enemyAir > antiAirMembers + ownAir && (may(UT_ANTIAIR) || may(UT_FIGHTER) || may(UT_AEGIS)) &&
            (hasAirport || hasFactory)) {
            if (factoryInArea && may(UT_ANTIAIR))
                bag.Add(UT_ANTIAIR, 3);
            if (dockyardInArea && may(UT_AEGIS))
                bag.Add(UT_AEGIS, 1);
            if (hasAirport && may(UT_FIGHTER))
                bag.Add(UT_FIGHTER, 1);
            cash -= 100;
            ++ownAir;
            continue;
        }
        if (enemySea > ownSea && (hasDockyard || hasAirport) &&
            (may(UT_DESTROYER) || may(UT_CRUISER) || may(UT_BOMBER))) {
            if (hasDockyard) {
                if (may(UT_DESTROYER))
                    bag.Add(UT_DESTROYER, 2);
                if (may(UT_CRUISER))
                    bag.Add(UT_CRUISER, 2);
            }
            // Bombers are not offered while an Aegis is among the listed enemies.
            if (hasAirport && may(UT_BOMBER) && enemyTypes_[UT_AEGIS] == 0)
                bag.Add(UT_BOMBER, 1);
            ++ownSea;
            continue;
        }
        // Charges the imagined cash for each type offered, not for each one bought, so a few rich
        // rounds can bring it below 250 and turn later rounds to the cheaper types.
        auto take = [&](int type) {
            if (may(type)) {
                bag.AddOne(type);
                cash -= GetUnitCost(type);
            }
        };
        if (cash >= 250) {
            // A tie between infantry and vehicles is answered as a vehicle threat.
            if (enemyInfantry > enemyVehicles) {
                if (hasBarracks) {
                    take(UT_GRENADIER);
                    take(UT_SNIPER);
                    take(UT_SUPERSOLDIER);
                }
                if (hasFactory)
                    take(UT_ARTILLERY);
            } else {
                if (hasAirport)
                    take(UT_BOMBER);
                if (hasFactory) {
                    take(UT_HEAVY_TANK);
                    take(UT_MED_TANK);
                    take(UT_MLRS);
                }
                if (hasBarracks) {
                    take(UT_GRENADIER);
                    take(UT_TROOPER);
                }
            }
            continue;
        }
        // These rounds change neither cash nor the counts, so further rounds that reach this point
        // offer the same types and raise their share of the bag.
        if (hasBarracks) {
            if (enemyInfantry >= ownInfantry && may(UT_GRUNT))
                bag.AddOne(UT_GRUNT);
            if (enemyVehicles > ownVehicles && may(UT_TROOPER))
                bag.AddOne(UT_TROOPER);
        }
        if (hasFactory && enemyVehicles >= ownVehicles && may(UT_LIGHT_TANK))
            bag.AddOne(UT_LIGHT_TANK);
    }

    // Starts again from the team's real cash, as the loop above only spent imagined money.
    cash = player_.GetTeam().GetCash();
    auto drawRequests = [&](int draws) {
        for (int i = 0; i < draws && bag.GetCount() > 0; ++i) {
            int type = bag.Draw(player_.GetRandom());
            if (type == 0)
                break;
            int cost = GetUnitCost(type);
            // A type that costs too much uses up its draw, so fewer requests than draws may
            // result.
            if (cost > cash)
                continue;
            // The serial ties the request to this squad. In a pass started by Evaluate, weight_
            // already holds the enemies' part but not yet the share for members or strength.
            player_.AddProduction(type, weight_, GetSerial(), hex_);
            cash -= cost;
        }
    };
    drawRequests(count);
    bag.Clear();
    // Up to ten more draws put what is left of the cash into light tanks. The lambda holds cash by
    // reference, so the first requests are already deducted.
    if (hasFactory && enemyVehicles > 0 && may(UT_LIGHT_TANK)) {
        bag.AddOne(UT_LIGHT_TANK);
        drawRequests(10);
    }
}

// Marks the unit's attack range on the shared scratch layer and looks for a listed enemy inside
// it. The marks of an earlier fill are lost.
bool AiSquadTask::EnemyInReach(Unit& unit)
{
    HexGrid* grid = player_.GetGrid();
    TeamList* list = player_.GetTeamList();
    if (!grid || !list)
        return false;
    FillContext context = player_.GetFillContext();
    HexScratchLayer& layer = *context.layer;
    grid->ClearOverlayFlags(0xFFFF, &layer);
    grid->ClearStepMarks(&layer);
    grid->MarkAttackRange(unit, false, false, context);
    for (int i = 0; i < enemyCount_; ++i) {
        Unit* enemy = list->FindUnitById(enemies_[i].unitId);
        if (!enemy || enemy->GetState() == UNIT_DEAD || !IsValidHex(enemy->GetHex()))
            continue;
        // Enemies whose planned damage has reached 1.0 are passed over, so later members look for
        // another target or move on.
        if ((layer.overlay[HexCellIndex(enemy->GetHex())] & HEX_OVERLAY_ATTACK) &&
            player_.GetPlannedDamage(enemy->GetId()) < 1.0f)
            return true;
    }
    return false;
}

// The order matters: the scan adds enemies, RefreshEnemies prunes them and moves hex_, and only
// then can members be priced and reinforcements weighted.
void AiSquadTask::Evaluate()
{
    weight_ = 0.2f;
    ScanArea();
    RefreshEnemies();
    // Weight 0 makes the next Step report the task as done, and releasing the members frees them
    // for other squads.
    if (enemyCount_ == 0) {
        weight_ = 0.0f;
        ReleaseMembers();
        return;
    }
    // A general hides the engineer bonus; the two are not added together.
    if (enemyTypes_[UT_GENERAL] > 0)
        weight_ += 10.0f;
    else if (enemyTypes_[UT_ENGINEER] > 0)
        weight_ += 1.0f;
    RefreshMembers();
    // A squad without members gets 5.0 instead of its strength: one ordinary enemy then gives 0.2
    // + 0.2 + 5.0 = 5.4.
    weight_ += memberCount_ == 0 ? 5.0f : strength_;
}

// Writes orders into the unit records in member order, cheapest first; Step issues them later.
// Members in reach of an enemy attack, the others head for hex_ or ask for transport.
void AiSquadTask::Plan()
{
    Team& team = player_.GetTeam();
    TeamList* list = player_.GetTeamList();
    const HexGrid* grid = player_.GetGrid();
    if (!list || !grid)
        return;
    for (int i = 0; i < memberCount_; ++i) {
        if (player_.IsStopRequested())
            return;
        Unit* unit = team.FindUnitById(members_[i].unitId);
        AiUnitRecord* record = unit ? player_.FindUnitRecord(unit->GetId()) : nullptr;
        if (!IsAlive(unit) || !record || player_.IsDiscarded(unit->GetId()))
            continue;
        int carrierId = 0;
        bool hasCarrier = record->GetCarrierTarget(carrierId);
        // A unit aboard a carrier gets no move of its own. A transport is requested only when its
        // record names no carrier yet.
        if (unit->GetCarrier()) {
            if (!hasCarrier)
                record->RequestTransport(hex_);
            continue;
        }
        bool unplaced = unit->GetState() == UNIT_UNPLACED;
        if (unplaced) {
            Unit* there = list->FindUnitAt(unit->GetHex(), &player_);
            // The purchase cannot be placed on a hex that another unit holds, so it is given up.
            if (there && there != unit) {
                player_.DiscardUnit(unit->GetId());
                continue;
            }
        }
        if (hasCarrier && record->PlanBoarding())
            continue;
        // A grounded aircraft waits while another one flies over its hex.
        if (IsAirType(unit->GetType()) && !unit->IsAirborne()) {
            Unit* above = list->FindAirUnitAt(unit->GetHex(), &player_);
            if (above && above != unit)
                continue;
        }
        if (EnemyInReach(*unit)) {
            if (!unplaced) {
                record->PlanAttackInPlace();
            } else {
                const StructureManager* structures = player_.GetStructures();
                const Structure* s = structures ? structures->FindAt(unit->GetHex()) : nullptr;
                // A purchase still on the side's own build pad is marked to leave it before its
                // orders are planned.
                if (s && s->GetType() == STRUCTURE_BUILD_PAD && s->GetTeam() == teamKind_) {
                    record->MarkLeave();
                    record->PlanUnit();
                }
            }
            HexCoord dest;
            // A unit that attacks without moving registers its own hex as its destination.
            if (!record->GetDestination(dest))
                dest = unit->GetHex();
            player_.SetUnitDestination(unit->GetId(), dest);
            continue;
        }
        record->PlanMoveTo(hex_, false, true, 1);
        // Being on another land mass, the unit cannot get there by ground alone; aircraft are
        // exempt.
        if (grid->GetCell(unit->GetHex())->landMass != grid->GetCell(hex_)->landMass &&
            !IsAirType(unit->GetType())) {
            // hex_ is a mean position and may fall on water between enemies on land. A land unit
            // cannot be set down there, so the transport is sent to the first listed enemy that is
            // neither air nor sea.
            if (grid->GetCell(hex_)->terrain != TERRAIN_SEA || IsSeaType(unit->GetType())) {
                record->RequestTransport(hex_);
            } else {
                for (int k = 0; k < enemyCount_; ++k) {
                    if (IsAirType(enemies_[k].type) || IsSeaType(enemies_[k].type))
                        continue;
                    Unit* enemy = list->FindUnitById(enemies_[k].unitId);
                    if (!enemy)
                        continue;
                    record->RequestTransport(enemy->GetHex());
                    break;
                }
                // Facing only sea and air, no transport can bring the unit there.
            }
        }
    }
}

// Plays out one member's orders at a time over repeated calls. stepIndex_ is the place in the
// list, and stepUnit_ is nonzero while that member is still acting.
int AiSquadTask::Step(bool first)
{
    if (weight_ <= 0.0f)
        return AI_STEP_DONE;
    if (first) {
        stepIndex_ = 0;
        stepUnit_ = 0;
    }
    Team& team = player_.GetTeam();
    if (stepUnit_ == 0) {
        if (stepIndex_ >= memberCount_)
            return AI_STEP_NEXT_NOW;
        Unit* unit = team.FindUnitById(members_[stepIndex_].unitId);
        AiUnitRecord* record = unit ? player_.FindUnitRecord(unit->GetId()) : nullptr;
        if (!IsAlive(unit)) {
            ++stepIndex_;
            return AI_STEP_AGAIN;
        }
        if (unit->GetState() == UNIT_UNPLACED) {
            // After a successful placement the index stays put, so the next call finds the same
            // member and issues its orders. A failed one loses its orders and is skipped.
            if (!DeployPurchase(*unit)) {
                if (record)
                    record->DropOrders();
                ++stepIndex_;
                return AI_STEP_AGAIN;
            }
            return AI_STEP_PAUSE_THEN_AGAIN;
        }
        if (!record || !record->IssueOrders()) {
            ++stepIndex_;
            return AI_STEP_AGAIN;
        }
        // A grounded aircraft takes off once it has orders; ShouldLand decides at the end whether
        // it comes down again.
        if (IsAirType(unit->GetType()) && !unit->IsAirborne())
            unit->SetAirborne(1);
        if (auto* base = dynamic_cast<UnitBase*>(unit))
            base->StartWaitTimer();
        stepUnit_ = unit->GetId();
        return AI_STEP_AGAIN;
    }
    Unit* unit = team.FindUnitById(stepUnit_);
    // A dead or vanished unit counts as finished, otherwise the squad would wait for it for ever.
    // Combat still playing out holds up the next member too.
    bool done = !IsAlive(unit) || !unit->IsBusy();
    if (!done || IsCombatBusy(player_))
        return AI_STEP_AGAIN;
    if (unit && unit->GetState() != UNIT_DEAD)
        if (AiUnitRecord* record = player_.FindUnitRecord(stepUnit_); record && record->ShouldLand())
            unit->SetAirborne(0);
    ++stepIndex_;
    stepUnit_ = 0;
    return AI_STEP_PAUSE_THEN_AGAIN;
}
