// Production requests and purchases: what the tasks ask for, what the pass buys at which
// producer, and what carries over to the next pass.
#include <algorithm>

#include "ai/ComputerPlayer.h"
#include "battle/HexGrid.h"
#include "battle/MapObjectList.h"
#include "battle/Structure.h"
#include "battle/Team.h"
#include "battle/UnitServices.h"
#include "units/UnitTypes.h"

namespace {

// No producer's route costs this much.
constexpr float kNoProducerCost = 1000000.0f;
// A pad that already holds a purchase of this pass costs this much more.
constexpr float kTakenPadCost = 100.0f;
// BuyNext stops above this number, so a purchase at 35 units still goes through and 36 is the
// highest count it reaches. TopUpPurchases tests for 36 directly.
constexpr int kMaxLiveUnits = 35;

} // namespace

// The heavier request comes first; equal weights keep the order in which they were asked for.
int CompareProduction(const ProductionEntry& a, const ProductionEntry& b)
{
    if (a.weight != b.weight)
        return a.weight > b.weight ? -1 : 1;
    return 0;
}

// Queues a request for BuyNext. Requests beyond the slot limit are dropped without notice to the
// caller.
void ComputerPlayer::AddProduction(int type, float weight, int requester, HexCoord near)
{
    if (int(production_.size()) >= AI_PRODUCTION_SLOTS)
        return;
    // Other types are scaled by the setting for air, sea or land units: weight 0.5 with ratio 2 is
    // queued as 1.0. An Engineer keeps the weight its task gave.
    if (type != UT_ENGINEER) {
        int key = IsAirType(type)   ? AICFG_AIRUNITS_RATIO
                  : IsSeaType(type) ? AICFG_SEAUNITS_RATIO
                                    : AICFG_LANDUNITS_RATIO;
        weight *= GetAiConfig(key);
    }
    // Grunts and light tanks, the cheap fillers, at most four requests a pass.
    if (type == UT_GRUNT || type == UT_LIGHT_TANK) {
        if (cheapCount_ > 3)
            return;
        ++cheapCount_;
    }
    production_.push_back({type, weight, near, requester});
}

// Adds one or two filler requests when nothing is queued, provided there is cash and room for more
// units.
void ComputerPlayer::TopUpPurchases()
{
    Team& team = GetTeam();
    if (!production_.empty() || team.GetCash() < 50 || team.CountLiveUnits() >= 36)
        return;
    int k = RandomInt(1, 2, random_);
    int cash = team.GetCash();
    WeightedBag bag(13);
    // With all four types in the bag the weights are 4, 4, 4 and 1, which makes the Destroyer the
    // rare pick.
    if (IsUnitTypeBuyable(UT_GRUNT))
        bag.Add(UT_GRUNT, 4);
    if (IsUnitTypeBuyable(UT_TROOPER) && cash >= 100)
        bag.Add(UT_TROOPER, 4);
    if (IsUnitTypeBuyable(UT_LIGHT_TANK) && cash >= 125)
        bag.Add(UT_LIGHT_TANK, 4);
    if (IsUnitTypeBuyable(UT_DESTROYER) && cash >= 200)
        bag.Add(UT_DESTROYER, 1);
    for (int i = 0; i < k; ++i)
        if (int type = bag.Draw(random_); type != 0) // an empty bag wants nothing
            AddProductionAnywhere(type, 0.01f, 0);
}

// Handles at most one request per call, heaviest first. True means a request was used up; false
// means none of the queued ones can be bought now.
bool ComputerPlayer::BuyNext()
{
    if (production_.empty())
        return false;
    if (production_.size() > 1)
        std::stable_sort(
            production_.begin(), production_.end(),
            [](const ProductionEntry& a, const ProductionEntry& b) { return CompareProduction(a, b) < 0; });
    Team& team = GetTeam();
    int live = team.CountLiveUnits();
    for (size_t e = 0; e < production_.size(); ++e) {
        if (live > kMaxLiveUnits)
            return false;
        const ProductionEntry entry = production_[e];
        const UnitBasicParams* params = GetBasicParams(entry.type);
        // A request that is too dear stays queued and the next one is tried. With a budget of 100,
        // a unit at 125 is passed over for a lighter request at 50.
        if (!params || budget_ < params->price)
            continue;
        MapObjectList producers;
        producers.AddStructures(GetStructures(), UnitCategoryOfType(entry.type), team.GetKind());
        if (producers.GetCount() == 0)
            continue;
        Structure* chosen = nullptr;
        // Without a target hex one producer is picked at random. If its pad is missing or
        // occupied, the request waits; the other producers are not tried.
        if (!IsValidHex(entry.near)) {
            Structure* s = producers.GetStructure(RandomInt(0, producers.GetCount() - 1, random_));
            Structure* pad = s ? s->GetFirstPad() : nullptr;
            if (!pad || !pad->IsHexFree(this))
                continue;
            chosen = s;
        } else {
            float best = kNoProducerCost;
            for (int i = 0; i < producers.GetCount(); ++i) {
                Structure* s = producers.GetStructure(i);
                Structure* pad = s ? s->GetFirstPad() : nullptr;
                if (!pad || !pad->IsHexFree(this))
                    continue;
                Route route;
                if (!FindRouteLenient(pad->GetHex(), entry.near, route, entry.type, PATH_IGNORE_UNITS, true))
                    continue;
                float cost = route.totalCost;
                // Spreads purchases over the pads. A pad at route cost 30 with one purchase counts
                // as 130 and loses to an unused pad at 90.
                for (const PurchaseSlot& p : purchases_)
                    if (p.padHex == pad->GetHex())
                        cost += kTakenPadCost;
                if (cost < best) {
                    best = cost;
                    chosen = s;
                }
            }
            if (!chosen)
                continue;
        }
        if (entry.type == UT_ENGINEER) {
            // At most two Engineers a pass. The count is tested after a producer was found, so a
            // request no producer can serve does not use up the allowance.
            if (engineerCount_ >= 2)
                continue;
            ++engineerCount_;
        }
        HexCoord padHex = chosen->GetFirstPad()->GetHex();
        // An id of 0 means no unit was created, and the budget stays as it was.
        if (int id = team.CreateUnplacedUnit(UnitType(entry.type), padHex); id != 0) {
            purchases_.push_back({padHex, id, entry.requester});
            ++live;
            budget_ -= params->price;
        }
        // The request goes even if creation failed, so it is not tried again. Erasing shifts the
        // entries, which is why the loop ends here.
        production_.erase(production_.begin() + e);
        return true;
    }
    return false;
}

// Resets the counters for cheap units and Engineers along with the purchase list, so the limits
// apply afresh to each pass.
void ComputerPlayer::PrunePurchases()
{
    purchases_.clear();
    cheapCount_ = 0;
    engineerCount_ = 0;
    // Repair and transport requests carry over; every other task asks again each pass.
    std::erase_if(production_, [this](const ProductionEntry& e) {
        // Requester 0, used by the filler requests, and tasks that no longer exist both give null,
        // and their requests are dropped.
        const AiTask* task = e.requester ? FindTask(e.requester) : nullptr;
        return !task || (task->GetType() != AI_TASK_REPAIR && task->GetType() != AI_TASK_TRANSPORT);
    });
}
