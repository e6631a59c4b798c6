// Fronts: clusters of own and enemy influence, the enemy clusters no squad covers yet, their
// scores, and one new squad for each.
#include <algorithm>

#include "ai/ComputerPlayer.h"
#include "battle/HexGrid.h"
#include "battle/Team.h"
#include "battle/TeamList.h"

namespace {

// Greatest hex distance at which a cell still joins an existing cluster.
constexpr int kMergeReach = 4;
// Used twice: a squad covers enemy clusters this close to its front, and ScoreTargetsNear counts
// units this close to a cluster.
constexpr int kCoverReach = 3;
// Added for an own cluster that has no route to the enemy cluster, which pushes unreachable fronts
// to the end of the order.
constexpr float kNoRouteScore = 1000000.0f;

} // namespace

// The lower score comes first. Equal scores return 0, so the stable sort keeps them in list order.
int CompareClusters(const ClusterEntry& a, const ClusterEntry& b)
{
    if (a.score != b.score)
        return a.score < b.score ? -1 : 1;
    return 0;
}

// Gathers the cells of one sign of unitWeight into at most capacity clusters in a single scan by
// rows, so the result depends on scan order. Strength 0 marks an empty entry; entries passed in
// must be empty because the count starts at 0.
int ComputerPlayer::BuildClusters(bool own, int capacity, std::vector<ClusterEntry>& list) const
{
    const HexGrid* grid = GetGrid();
    if (!grid || capacity <= 0)
        return 0;
    if (int(list.size()) < capacity)
        list.resize(capacity);
    const HexScratchLayer& layer = *layer_;
    int count = 0;
    for (int row = 0; row < HEX_ROWS; ++row)
        for (int column = 0; column < HEX_COLUMNS; ++column) {
            HexCoord h = MakeHexCoord(column, row);
            if (!IsValidHex(h) || grid->GetCell(h)->terrain == TERRAIN_NONE)
                continue;
            float v = layer.unitWeight[HexCellIndex(h)];
            float s;
            if (own) {
                if (!(v > 0.0f))
                    continue;
                s = v;
            } else {
                if (!(v < 0.0f))
                    continue;
                s = -v;
            }
            int slot = -1;
            // While there is room the first empty entry is taken. Once the list is full, the first
            // entry weaker than this cell is replaced, and if there is none the cell is dropped
            // unless it joins a cluster nearby.
            for (int i = 0; i < capacity && slot < 0; ++i)
                if (count < capacity ? list[i].strength == 0.0f : list[i].strength < s)
                    slot = i;
            for (int i = 0; i < capacity; ++i) {
                ClusterEntry& e = list[i];
                if (e.strength == 0.0f || HexDistance(e.hex, h) > kMergeReach)
                    continue;
                // The cell joins the first cluster within reach, and the stronger of the two gives
                // the position. A cluster of 3 meeting a cell of 5 becomes 8 at the new hex; a
                // following cell of 6 makes it 14 without moving it.
                if (e.strength < s) {
                    s += e.strength;
                    slot = i;
                } else {
                    e.strength += s;
                    slot = -1;
                }
                break;
            }
            if (slot < 0)
                continue;
            if (list[slot].strength == 0.0f)
                ++count;
            list[slot].strength = s;
            list[slot].hex = h;
        }
    return count;
}

// Adds up the value of enemy units around the hex. It overwrites the overlay flags and step marks
// of the shared layer.
int ComputerPlayer::ScoreTargetsNear(HexCoord hex)
{
    HexGrid* grid = GetGrid();
    const TeamList* list = GetTeamList();
    if (!grid || !list)
        return 0;
    FillContext context = GetFillContext();
    grid->ClearOverlayFlags(0xFFFF, layer_.get());
    grid->ClearStepMarks(layer_.get());
    grid->MarkHexesWithin(hex, 0, kCoverReach, context);
    int sum = 0;
    for (int i = 0; i < HEX_CELL_COUNT; ++i) {
        if (!(layer_->overlay[i] & HEX_OVERLAY_ATTACK))
            continue;
        Unit* u = list->FindUnitAt(HexFromCellIndex(i), this);
        const Team* team = u ? u->GetTeam() : nullptr;
        if (!team || team->GetKind() == TEAM_NEUTRAL || team == &GetTeam())
            continue;
        switch (u->GetType()) {
        case UT_ENGINEER:
            sum += 500;
            break;
        case UT_GENERAL:
            sum += 900;
            break;
        case UT_APC:
        case UT_FERRY:
        case UT_SKYHOOK:
            sum += 10;
            // Cargo counts on top of the transport: with a General aboard it is 10 + 900 = 910,
            // with ordinary cargo 30.
            if (const Unit* cargo = u->GetCargo())
                sum += cargo->GetType() == UT_GENERAL ? 900 : cargo->GetType() == UT_ENGINEER ? 500 : 20;
            break;
        default:
            sum += 10;
            break;
        }
    }
    return sum;
}

// Builds the clusters of both sides, removes enemy clusters a squad already covers, scores the
// rest and adds one squad task for each, best first.
void ComputerPlayer::PlanFronts()
{
    std::vector<ClusterEntry> enemy(AI_FRONT_CLUSTERS), own(AI_FRONT_CLUSTERS);
    int enemyCount = BuildClusters(false, AI_FRONT_CLUSTERS, enemy);
    int ownCount = BuildClusters(true, AI_FRONT_CLUSTERS, own);
    // The clusters are the non-empty entries, in list order.
    std::erase_if(enemy, [](const ClusterEntry& e) { return e.strength == 0.0f; });
    std::erase_if(own, [](const ClusterEntry& e) { return e.strength == 0.0f; });
    (void)enemyCount;
    (void)ownCount;
    int squads = 0;
    for (const std::unique_ptr<AiTask>& t : tasks_) {
        if (t->GetType() != AI_TASK_SQUAD)
            continue;
        // A squad without a valid front removes no cluster but still counts towards the limit
        // below.
        ++squads;
        HexCoord front = t->GetFrontHex();
        std::erase_if(enemy, [front](const ClusterEntry& e) {
            return IsValidHex(front) && HexDistance(e.hex, front) <= kCoverReach;
        });
    }
    // With 3 own clusters a third squad does not stop planning, but a fourth does. The test for an
    // empty list also protects the division by own.size().
    if (own.empty() || squads > int(own.size()))
        return;
    for (ClusterEntry& e : enemy) {
        float sum = 0.0f;
        for (const ClusterEntry& o : own) {
            Route route;
            if (FindRouteLenient(o.hex, e.hex, route, UT_LIGHT_TANK, PATH_IGNORE_UNITS, false))
                sum += float(route.stepCount) + 0.2f * route.totalCost;
            else
                sum += kNoRouteScore;
        }
        // Lower is better: the mean route cost, less the cluster's strength and the targets near
        // it. One own cluster 10 steps away at cost 20 gives 14; with strength 6 and a General
        // nearby the score is 14 - 6 - 900 = -892.
        e.score = sum / float(own.size()) - e.strength - float(ScoreTargetsNear(e.hex));
        // Leaves before any squad is added, so a stopped pass never creates squads from partial
        // scores.
        if (IsStopRequested())
            return;
    }
    std::stable_sort(enemy.begin(), enemy.end(),
                     [](const ClusterEntry& a, const ClusterEntry& b) { return CompareClusters(a, b) < 0; });
    const AiTaskMakers& makers = GetAiTaskMakers();
    if (!makers.squad)
        return;
    for (const ClusterEntry& e : enemy)
        PushTask(makers.squad(*this, e.strength, e.hex));
}
