// The recording fakes' bodies.
#include "BattleFakes.h"

#include <algorithm>

// Supplies the bodies of the battle fakes. The factory installs a table of callbacks that make
// fake units and orders from values the test sets, and puts an empty table back when it is
// destroyed. The fake computer player answers from per-unit records that are read and written
// under its own lock. The scene hands out rising numbers as nodes and materials and remembers
// where each came from, so a test can follow a clone back to its source.
FakeUnitFactory::FakeUnitFactory()
{
    UnitEntryPoints e;
    e.createUnit = [this](UnitType type, Team* team, int id) -> std::unique_ptr<Unit> {
        LockGuard guard(factoryLock);
        // A refused creation uses up no id and is not counted.
        if (refuse)
            return nullptr;
        if (!IsValidUnitType(type))
            type = UT_LIGHT_TANK;
        // An id of 0 asks for the next serial, from 1 up; any other id is kept as given.
        if (id == 0)
            id = nextId++;
        ++created;
        return std::make_unique<FakeUnit>(type, team, id);
    };
    e.moveAction = [](HexCoord h) -> std::unique_ptr<UnitAction> {
        return std::make_unique<FakeAction>(UNIT_ACTION_MOVE, 1, h);
    };
    e.routeMoveAction = [](const Route&) -> std::unique_ptr<UnitAction> {
        return std::make_unique<FakeAction>(UNIT_ACTION_ROUTE_MOVE);
    };
    e.loadCargoAction = [](Unit*) -> std::unique_ptr<UnitAction> {
        return std::make_unique<FakeAction>(UNIT_ACTION_LOAD_CARGO);
    };
    e.killAction = [](int) -> std::unique_ptr<UnitAction> {
        return std::make_unique<FakeAction>(UNIT_ACTION_KILL);
    };
    e.basicParams = rows;
    e.cheapestCost = [this](UnitShopCategory shop, const UnitBuyableTest&) {
        // A shop outside 0 to 3 has no entry and reports UNIT_COST_NONE.
        return shop >= 0 && shop < 4 ? cheapest[shop] : UNIT_COST_NONE;
    };
    e.projectilesBusy = [this] { return projectilesBusy; };
    InstallUnitEntryPoints(e);
}

FakeUnitFactory::~FakeUnitFactory()
{
    // The installed callbacks hold a pointer to this factory, so they must be replaced before it
    // is gone.
    InstallUnitEntryPoints(UnitEntryPoints());
}

// The first ground unit in record order wins at once; an airborne one is only remembered. With
// records 3 (air), 5 (ground) and 7 (air) all heading to the hex, the answer is 5, or 7 when
// airborneOnly is set.
Unit* FakeAiPlayer::FindUnitHeadingTo(HexCoord hex, bool airborneOnly) const
{
    LockGuard guard(lock_);
    Unit* lastAirborne = nullptr;
    for (int id : records_) {
        auto d = destinations_.find(id);
        if (d == destinations_.end() || !(d->second == hex))
            continue;
        Unit* u = GetTeam().FindUnitById(id);
        // A record can outlive its unit in the team, and such an id is skipped.
        if (!u)
            continue;
        if (u->IsAirborne())
            lastAirborne = u;
        else if (!airborneOnly)
            return u;
    }
    return lastAirborne;
}

bool FakeAiPlayer::GetUnitDestination(int unitId, HexCoord& out) const
{
    LockGuard guard(lock_);
    auto d = destinations_.find(unitId);
    if (d == destinations_.end())
        return false;
    out = d->second;
    return true;
}

float FakeAiPlayer::GetPlannedDamage(int unitId) const
{
    LockGuard guard(lock_);
    auto d = damage_.find(unitId);
    return d == damage_.end() ? 0.0f : d->second;
}

bool FakeAiPlayer::IsUnitHeld(int unitId) const
{
    LockGuard guard(lock_);
    return held_.count(unitId) != 0;
}

void FakeAiPlayer::AddUnit(Unit& unit)
{
    LockGuard guard(lock_);
    // At 48 records further units are silently left out, and SetUnitHold then ignores them.
    if (records_.size() < 48)
        records_.push_back(unit.GetId());
}

void FakeAiPlayer::RemoveUnit(int unitId)
{
    LockGuard guard(lock_);
    records_.erase(std::remove(records_.begin(), records_.end(), unitId), records_.end());
    destinations_.erase(unitId);
}

void FakeAiPlayer::SetUnitHold(int unitId, bool hold)
{
    LockGuard guard(lock_);
    if (std::find(records_.begin(), records_.end(), unitId) == records_.end())
        return;
    if (hold)
        held_.insert(unitId);
    else
        held_.erase(unitId);
}

// The id needs no record here, but FindUnitHeadingTo visits recorded units only.
void FakeAiPlayer::SetDestination(int unitId, HexCoord hex)
{
    LockGuard guard(lock_);
    destinations_[unitId] = hex;
}

void FakeAiPlayer::SetPlannedDamage(int unitId, float damage)
{
    LockGuard guard(lock_);
    damage_[unitId] = damage;
}

std::vector<int> FakeAiPlayer::Records() const
{
    LockGuard guard(lock_);
    return records_;
}

SceneNode* RecordingScene::CloneStructureModel(int type)
{
    // A failed clone uses up no node number.
    if (missingModels)
        return nullptr;
    SceneNode* n = Node(nextNode++);
    live.insert(n);
    modelType[n] = type;
    return n;
}

void RecordingScene::DestroyNode(SceneNode* node)
{
    live.erase(node);
}

int RecordingScene::FindMaterialInTree(SceneNode* model, std::string_view name)
{
    if (missingTint || !live.count(model))
        return 0;
    // One base material per type and name, the way clones of one model share it.
    return 10 + modelType[model] + (name == "Material" ? 50 : 0);
}

int RecordingScene::CloneMaterial(int material)
{
    if (material == 0)
        return 0;
    int m = nextMaterial++;
    cloneOf[m] = material;
    return m;
}

int RecordingScene::MakeSpannerMaterial(int nodeIndex)
{
    // The entry is stored under the number about to be returned, so it must come before the
    // increment.
    spannerNodeIndex[nextMaterial] = nodeIndex;
    return nextMaterial++;
}

SceneNode* RecordingScene::CloneFireworks(FireworksColour colour, const Matrix4& m)
{
    SceneNode* n = Node(nextNode++);
    live.insert(n);
    launches.push_back({colour, m, n});
    return n;
}

SceneNode* RecordingScene::PartOf(SceneNode* model)
{
    SceneNode* n = Node(nextNode++);
    parts[n] = model;
    return n;
}
